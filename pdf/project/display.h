// Where page content appears on screen: the page display matrix and the pick
// rectangle of a content object, both in a page's upright display space
// (origin at the top left of the displayed page box, y growing downwards,
// one unit per point).
#pragma once

#include <cstdint>
#include <optional>

#include "pdf/edit/segment.h"

namespace pdfi {
struct AnnotInfo;
}

namespace pdfm {
class Doc;

// Maps the row's user space to its display space. The display box is the
// crop box when the row's crop-in-use flag is set and it has one, else the
// media box; rotation 0: [1 0 0 -1 -x0 y1], 90: [0 1 1 0 -y0 -x0], 180:
// [-1 0 0 1 x1 -y0], 270: [0 -1 -1 0 y1 x1]. A row outside the table gives
// the identity.
pdfc::Matrix page_display_matrix(const Doc& doc, int32_t row);

}  // namespace pdfm

namespace pdfp {

struct DisplayRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The axis-aligned box of the four corners of `b` mapped by `m`.
pdfc::Bounds mapped_box(const pdfc::Matrix& m, const pdfc::Bounds& b);

// The rectangle an object's picture covers on a displayed page of `width` x
// `height`: the override box (already in display space, e.g. a measured
// text box) or the object's bounds mapped by `display`, grown by 4 (more for
// a mitred stroke), cut by the bounds of the clips in force (each grown by
// 4), clamped to the page; an empty result becomes a 1 x 1 box at its
// clamped corner. None for an index outside the objects, or without an
// override for an object whose bounds are missing or inexact.
std::optional<DisplayRect> object_display_rect(const pdfc::Segmentation& segmentation, int32_t index,
                                               const pdfc::Matrix& display,
                                               const std::optional<pdfc::Bounds>& override_box,
                                               double width, double height);

// The rectangle of annotation `index` of page row `row` (the renderer's
// order: stored /Annots first, then session annotations): its /Rect mapped by
// `display`, grown by 4 and clamped to the page. None for an annotation the
// renderer does not prepare or whose rectangle leaves no area. `info`, when
// given, receives the renderer's record.
std::optional<DisplayRect> annotation_display_rect(pdfm::Doc& doc, int32_t row, int32_t index,
                                                   const pdfc::Matrix& display, double width, double height,
                                                   pdfi::AnnotInfo* info = nullptr);
// The same from the renderer's record (annotation_infos gives a page's).
std::optional<DisplayRect> annotation_display_rect(const pdfi::AnnotInfo& info, const pdfc::Matrix& display,
                                                   double width, double height);

}  // namespace pdfp
