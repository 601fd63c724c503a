// Page layout: where every visible page of a document sits in the one world
// space the canvas, the projected scene and the model's hit tests share.
//
// World units are points; x grows to the right, y downwards; the first page
// starts at y = 0. Four arrangements: 0 single pages in a column, 1 facing
// pages, 2 facing pages after a cover page, 3 the organise grid (any other
// mode is laid out as 0). Rows of pages are 180 points apart, so each row's
// cell reaches 90 points above and below its pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdfm {
class Doc;
}

namespace pdfp {

inline constexpr double kRowGap = 180;
inline constexpr double kCellMargin = 90;

struct LayoutRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool operator==(const LayoutRect&) const = default;
};

// One placed page.
struct PageBand {
    // The page's row in the document's page table.
    int32_t page_id = 0;
    // Index of the page among the visible pages in display order.
    int32_t position = 0;
    // Where the page's upright display box is drawn.
    LayoutRect page;
    // The area that belongs to the page for hit tests, chrome and grid cells.
    LayoutRect cell;
};

enum LayoutMode : int32_t {
    kLayoutSingle = 0,
    kLayoutFacing = 1,
    kLayoutCover = 2,
    kLayoutGrid = 3,
};

// The layout of the document's visible pages (rows marked deleted are left
// out) in display order. Reads only the page table; callers hold the
// document lock.
std::vector<PageBand> layout_pages(const pdfm::Doc& doc, int32_t mode, int64_t grid_columns);
// Pages placed left and right of a spine at x = 0, in pairs, the first page
// alone on the right with a cover.
std::vector<PageBand> layout_spreads(std::vector<PageBand> layout, bool cover);
// Rows: runs of elements with exactly the same y, each sorted by x (stable).
std::vector<std::vector<size_t>> layout_rows(const std::vector<PageBand>& layout);
// One rectangle per row: the union of its cells.
std::vector<LayoutRect> row_rects(const std::vector<PageBand>& layout);
// (largest width + 180, largest height + 180) of the single-page layout;
// (180, 180) without visible pages.
LayoutRect organize_cell_size(const pdfm::Doc& doc);
// floor(width / cell width), 1 .. 4096; 1 when either is not positive.
int64_t organize_columns_for_width(double width, double cell_width);
// Index of the first element whose cell (of positive size) holds the point,
// edges included; -1 when none does.
int32_t band_at(const std::vector<PageBand>& layout, double x, double y);
// The insertion position the organise grid shows for a point.
int32_t gap_at(const std::vector<PageBand>& layout, double x, double y);

}  // namespace pdfp
