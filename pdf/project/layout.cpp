/*
 * Places a document's visible pages in world space and answers hit tests on the result. A first
 * pass stacks the pages and measures the widest; the chosen mode then rewrites positions and gives
 * each page a cell. Everything after that works on the finished list of bands: rows are recovered
 * from equal y values, and points are matched against cells. The functions keep no state, so a
 * layout must be computed again when the page table changes.
 */
#include "pdf/project/layout.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/doc.h"

namespace pdfp {

namespace {

// First pass: every visible page stacked at x = 0 with its display size.
std::vector<PageBand> stacked_pages(const pdfm::Doc& doc, double* widest)
{
    std::vector<PageBand> out;
    double y = 0;
    *widest = 0;
    for (int32_t row : doc.page_order) {
        if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
            continue;
        const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
        if (r.deleted)
            continue;
        // This is the same box choice as in page_display_matrix. The two must agree, or a page's
        // content would not fit the band laid out for it.
        const pdfm::Box& box = r.crop_in_use && r.has_crop ? r.crop_box : r.media_box;
        double w = box.x1 - box.x0, h = box.y1 - box.y0;
        if (r.rotation == 90 || r.rotation == 270)
            std::swap(w, h);
        PageBand b;
        b.page_id = row;
        // Counting placed pages rather than table entries keeps positions free of gaps when
        // deleted or invalid rows are skipped.
        b.position = static_cast<int32_t>(out.size());
        b.page = {0, y, w, h};
        out.push_back(b);
        // Two pages 792 high start at y = 0 and y = 972.
        y += h + kRowGap;
        *widest = std::max(*widest, w);
    }
    return out;
}

}  // namespace

std::vector<PageBand> layout_pages(const pdfm::Doc& doc, int32_t mode, int64_t grid_columns)
{
    double widest = 0;
    std::vector<PageBand> bands = stacked_pages(doc, &widest);
    if (mode == kLayoutFacing || mode == kLayoutCover)
        return layout_spreads(std::move(bands), mode == kLayoutCover);
    if (mode == kLayoutGrid) {
        const int64_t columns = grid_columns < 2 ? 1 : grid_columns;
        double tallest = 0;
        for (const PageBand& b : bands)
            tallest = std::max(tallest, b.page.height);
        const double cw = widest + kRowGap, ch = tallest + kRowGap;
        for (PageBand& b : bands) {
            // With 3 columns, position 5 falls in column 2 of row 1, both counted from 0.
            const int64_t n = b.position;
            b.cell = {cw * static_cast<double>(n % columns), ch * static_cast<double>(n / columns), cw, ch};
            // Pages are centred across the cell but aligned at the top, so a grid row shares one y
            // value, which layout_rows depends on.
            b.page.x = b.cell.x + (cw - b.page.width) / 2;
            b.page.y = b.cell.y + kCellMargin;
        }
        return bands;
    }
    // Each cell extends past its page by the widest page's width on both sides, so points well
    // beside a page still hit it. The fallback keeps cells from having zero width.
    const double reach = widest > 0 ? widest : kRowGap;
    for (PageBand& b : bands) {
        b.page.x = (widest - b.page.width) / 2;
        b.cell = {b.page.x - reach, b.page.y - kCellMargin, b.page.width + 2 * reach, b.page.height + kRowGap};
    }
    return bands;
}

// Only the page sizes and order of the incoming bands are used; the stacked positions are
// overwritten.
std::vector<PageBand> layout_spreads(std::vector<PageBand> layout, bool cover)
{
    double top = 0;
    size_t i = 0;
    if (cover && !layout.empty()) {
        PageBand& b = layout[0];
        b.page.x = 0;
        b.page.y = 0;
        b.cell = {-kCellMargin, -kCellMargin, b.page.width + kRowGap, b.page.height + kRowGap};
        top = b.page.height + kRowGap;
        i = 1;
    }
    for (; i < layout.size(); i += 2) {
        PageBand& left = layout[i];
        PageBand* right = i + 1 < layout.size() ? &layout[i + 1] : nullptr;
        const double row_h = right ? std::max(left.page.height, right->page.height) : left.page.height;
        // The left page ends at the spine and the right one starts there, so pages of unequal
        // width still meet at x = 0.
        left.page.x = -left.page.width;
        left.page.y = top;
        // A last page without a partner gets the outer margin on its spine side as well, since no
        // neighbouring cell begins there.
        left.cell = {-kCellMargin - left.page.width, top - kCellMargin,
                     left.page.width + kCellMargin + (right ? 0 : kCellMargin), row_h + kRowGap};
        if (right) {
            right->page.x = 0;
            right->page.y = top;
            right->cell = {0, top - kCellMargin, right->page.width + kCellMargin, row_h + kRowGap};
        }
        top += row_h + kRowGap;
    }
    return layout;
}

std::vector<std::vector<size_t>> layout_rows(const std::vector<PageBand>& layout)
{
    std::vector<std::vector<size_t>> rows;
    for (size_t i = 0; i < layout.size(); ++i) {
        // Exact comparison works because pages of one row are assigned the same y value. A row is
        // created only together with its first index, so callers may read row[0].
        if (rows.empty() || layout[rows.back().back()].page.y != layout[i].page.y)
            rows.emplace_back();
        rows.back().push_back(i);
    }
    for (std::vector<size_t>& row : rows)
        std::stable_sort(row.begin(), row.end(),
                         [&](size_t a, size_t b) { return layout[a].page.x < layout[b].page.x; });
    return rows;
}

std::vector<LayoutRect> row_rects(const std::vector<PageBand>& layout)
{
    std::vector<LayoutRect> out;
    for (const std::vector<size_t>& row : layout_rows(layout)) {
        LayoutRect r = layout[row[0]].cell;
        for (size_t k = 1; k < row.size(); ++k) {
            const LayoutRect& c = layout[row[k]].cell;
            const double x0 = std::min(r.x, c.x), y0 = std::min(r.y, c.y);
            const double x1 = std::max(r.right(), c.right()), y1 = std::max(r.bottom(), c.bottom());
            r = {x0, y0, x1 - x0, y1 - y0};
        }
        out.push_back(r);
    }
    return out;
}

LayoutRect organize_cell_size(const pdfm::Doc& doc)
{
    double widest = 0, tallest = 0;
    // The single-page mode is enough, since only sizes are read. The result equals the cell size
    // the grid mode computes.
    for (const PageBand& b : layout_pages(doc, kLayoutSingle, 0)) {
        widest = std::max(widest, b.page.width);
        tallest = std::max(tallest, b.page.height);
    }
    return {0, 0, widest + kRowGap, tallest + kRowGap};
}

int64_t organize_columns_for_width(double width, double cell_width)
{
    // Written as negations so that NaN also gives one column.
    if (!(width > 0) || !(cell_width > 0))
        return 1;
    const double n = std::floor(width / cell_width);
    if (!(n >= 1))
        return 1;
    // The cap is applied before the cast, because converting a huge or infinite double to an
    // integer is undefined.
    return n > 4096 ? 4096 : static_cast<int64_t>(n);
}

int32_t band_at(const std::vector<PageBand>& layout, double x, double y)
{
    // Cells that touch share an edge, and a point on it goes to the earlier page.
    for (size_t i = 0; i < layout.size(); ++i) {
        const LayoutRect& c = layout[i].cell;
        if (c.width > 0 && c.height > 0 && x >= c.x && x <= c.right() && y >= c.y && y <= c.bottom())
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t gap_at(const std::vector<PageBand>& layout, double x, double y)
{
    if (layout.empty())
        return 0;
    const std::vector<std::vector<size_t>> rows = layout_rows(layout);
    // Points below every row use the last row, and points above the first use the first. The
    // bottom of a row is taken from its leftmost cell, which suits the grid, where all cells are
    // equally high.
    const std::vector<size_t>* target = &rows.back();
    for (const std::vector<size_t>& row : rows)
        if (y < layout[row[0]].cell.bottom()) {
            target = &row;
            break;
        }
    for (size_t i : *target) {
        const LayoutRect& c = layout[i].cell;
        // The left half of a cell means before its page. With cells 792 wide, x = 500 is past the
        // first middle at 396 but before the second at 1188, so the gap is 1.
        if (x < c.x + c.width / 2)
            return layout[i].position;
    }
    return layout[target->back()].position + 1;
}

}  // namespace pdfp
