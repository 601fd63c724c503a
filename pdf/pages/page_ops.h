// Page operations on an open document: add, delete, duplicate, move, rotate
// and crop pages. Each successful operation is one history step; a refusal
// changes nothing and says why in a text that begins with "pdf: ".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pdf/core/doc.h"

namespace pdfm {

// Outcome of a page operation (and of set_security and import).
struct PageOpResult {
    bool ok = false;
    // The refusal, "pdf: " followed by the reason; empty on success.
    std::string error;
    // The label of the committed step (what undo and redo show).
    std::string undo_label;
};

// Inserts a blank page (media box 0 0 width height, no content) at position
// index + 1 as one step "Add Page"; index -1 makes it the first page.
PageOpResult page_add(Doc& doc, int32_t index, double width, double height);

// Removes the distinct valid pages as one step "Delete Page" / "Delete Pages".
// A document keeps at least one page.
PageOpResult page_delete(Doc& doc, const std::vector<int32_t>& indexes);

// Inserts a copy of the page directly after it as one step "Duplicate Page".
// The copy shows what the page shows: each of its annotations is copied as
// a new object listed on the copy (a popup and its parent, and a reply and
// the annotation it answers, name each other's copies), and a form field's
// widget is copied as one more widget of the same field, except a signature
// field's, which stays its field's only widget (the copy shows its
// appearance as a stamp). Undo takes the copies away with the page.
PageOpResult page_duplicate(Doc& doc, int32_t index);

// For each distinct valid index, ascending, inserts a copy directly after that
// page (as page_duplicate does), as one step "Duplicate Page" / "Duplicate
// Pages".
PageOpResult page_duplicate_pages(Doc& doc, const std::vector<int32_t>& indexes);

// Moves one page so that it ends at position `to` (clamped to the pages), as
// one step "Move Page".
PageOpResult page_move(Doc& doc, int32_t from, int32_t to);

// Takes the distinct valid pages out (keeping their order) and puts them back
// together at `gap` (0 .. page count, counted before the move), as one step
// "Move Page" / "Move Pages".
PageOpResult page_move_to_gap(Doc& doc, const std::vector<int32_t>& indexes, int32_t gap);

// Turns each distinct valid page by `degrees` (a multiple of 90), as one step
// "Rotate Page" / "Rotate Pages".
PageOpResult page_rotate(Doc& doc, const std::vector<int32_t>& indexes, int32_t degrees);

// Crops the distinct valid pages by margins measured on the page as
// displayed, as one step "Crop Page" / "Crop Pages". All margins below 1e-6
// remove the crop boxes instead.
PageOpResult crop_pages(Doc& doc, const std::vector<int32_t>& indexes, double top, double left,
                        double bottom, double right);

// Distances between a page row's media box and crop box on the page as
// displayed; all 0 without a crop box or for an invalid row.
Margins crop_margins(const Doc& doc, int32_t row);

// The displayed size a page row would have with these margins:
// width - left - right, height - top - bottom; 0 and 0 for an invalid row.
// Answers the pair and writes each output that is given.
std::pair<double, double> cropped_size(const Doc& doc, int32_t row, const Margins& margins,
                                       double* width = nullptr, double* height = nullptr);
void cropped_size(const Doc& doc, int32_t row, const Margins& margins, double& width,
                  double& height);

// 0-based page indexes, ascending, of the 1-based page numbers from .. to:
// from below 2 starts at the first page, to is clamped to the page count, to
// below from gives none. parity 1 keeps odd page numbers, 2 even ones, any
// other value all.
std::vector<int32_t> pages_in_range(const Doc& doc, int32_t from, int32_t to, int32_t parity);

}  // namespace pdfm
