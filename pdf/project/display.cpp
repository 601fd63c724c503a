/*
 * Turns geometry from page user space into rectangles in the page's upright display space. The
 * display matrix is built from the page row's box and rotation, and callers pass it into the
 * rectangle functions, which map a box's corners through it, grow the result by a margin and clamp
 * it to the page size. Objects are also cut by their chain of clips, annotations are not. No state
 * is kept between calls, so a matrix must be built again after a page's box or rotation changes.
 */
#include "pdf/project/display.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/doc.h"
#include "pdf/render/render.h"

namespace pdfm {

pdfc::Matrix page_display_matrix(const Doc& doc, int32_t row)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return pdfc::kIdentity;
    const PageRow& r = doc.rows[static_cast<size_t>(row)];
    const Box& b = r.crop_in_use && r.has_crop ? r.crop_box : r.media_box;
    switch (r.rotation) {
    case 90:
        // Here x' = y - y0 and y' = x - x0. On a 612 x 792 box at the origin, the top left corner
        // (0, 792) lands at (792, 0), the top right of the turned page.
        return {0, 1, 1, 0, -b.y0, -b.x0};
    case 180:
        return {-1, 0, 0, 1, b.x1, -b.y0};
    case 270:
        return {0, -1, -1, 0, b.y1, b.x1};
    default:
        return {1, 0, 0, -1, -b.x0, b.y1};
    }
}

}  // namespace pdfm

namespace pdfp {

pdfc::Bounds mapped_box(const pdfc::Matrix& m, const pdfc::Bounds& b)
{
    // All four corners are needed because a quarter turn swaps the axes and the y flip exchanges
    // top and bottom, so mapping two corners would not give the minimum and maximum directly.
    double xs[4], ys[4];
    pdfc::map_point(m, b[0], b[1], xs[0], ys[0]);
    pdfc::map_point(m, b[2], b[1], xs[1], ys[1]);
    pdfc::map_point(m, b[0], b[3], xs[2], ys[2]);
    pdfc::map_point(m, b[2], b[3], xs[3], ys[3]);
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4)};
}

std::optional<DisplayRect> object_display_rect(const pdfc::Segmentation& seg, int32_t index,
                                               const pdfc::Matrix& display,
                                               const std::optional<pdfc::Bounds>& override_box,
                                               double width, double height)
{
    if (index < 0 || static_cast<size_t>(index) >= seg.objects.size())
        return std::nullopt;
    const pdfc::CObj& o = seg.objects[static_cast<size_t>(index)];
    if (!override_box && !(o.has_bounds && o.bounds_exact))
        return std::nullopt;
    double margin = 4;
    const pdfc::GStateSnapshot& st = o.state;
    // A mitred corner can reach well past the line. Width 2, limit 10 and stretch 1 give a margin
    // of 4 + 9 * 0.5 * 2 = 13.
    if (o.kind == pdfc::kind::Path && pdfc::paint_strokes(o.paint_op) && st.line_join == 0 && st.miter_limit > 1)
        margin = 4 + (st.miter_limit - 1) * 0.5 * st.line_width * pdfc::max_stretch(st.ctm);
    pdfc::Bounds box = override_box ? *override_box : mapped_box(display, o.bounds);
    double x0 = box[0] - margin, y0 = box[1] - margin, x1 = box[2] + margin, y1 = box[3] + margin;

    int32_t clip = st.clip_id;
    // Clip ids are 1-based and 0 ends the chain. The step count stops a parent loop from running
    // forever.
    for (size_t steps = 0; clip > 0 && static_cast<size_t>(clip) <= seg.clips.size() && steps < seg.clips.size();
         ++steps) {
        const pdfc::ClipEntry& c = seg.clips[static_cast<size_t>(clip - 1)];
        if (c.object < 0 || static_cast<size_t>(c.object) >= seg.objects.size())
            break;
        const pdfc::CObj& installer = seg.objects[static_cast<size_t>(c.object)];
        // A clip whose installer has no bounds cuts nothing, but its parents still apply.
        if (installer.has_bounds) {
            const pdfc::Bounds cb = mapped_box(display, installer.bounds);
            x0 = std::max(x0, cb[0] - 4);
            y0 = std::max(y0, cb[1] - 4);
            x1 = std::min(x1, cb[2] + 4);
            y1 = std::min(y1, cb[3] + 4);
        }
        clip = c.parent;
    }
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    // The negated tests also catch NaN. On a page 612 wide, an object starting at 700 ends up as a
    // 1 x 1 box at x = 611.
    if (!(x1 > x0) || !(y1 > y0))
        return DisplayRect{std::min(std::max(width - 1, 0.0), x0), std::min(std::max(height - 1, 0.0), y0), 1, 1};
    return DisplayRect{x0, y0, x1 - x0, y1 - y0};
}

std::optional<DisplayRect> annotation_display_rect(pdfm::Doc& doc, int32_t row, int32_t index,
                                                   const pdfc::Matrix& display, double width, double height,
                                                   pdfi::AnnotInfo* info)
{
    const pdfi::AnnotInfo a = pdfi::annotation_info(doc, row, index);
    // The record is handed out even when no rectangle is returned.
    if (info)
        *info = a;
    return annotation_display_rect(a, display, width, height);
}

std::optional<DisplayRect> annotation_display_rect(const pdfi::AnnotInfo& a, const pdfc::Matrix& display,
                                                   double width, double height)
{
    if (!a.prepared)
        return std::nullopt;
    const pdfc::Bounds b = mapped_box(display, {a.rect[0], a.rect[1], a.rect[2], a.rect[3]});
    const double x0 = std::max(b[0] - 4, 0.0), y0 = std::max(b[1] - 4, 0.0);
    const double x1 = std::min(b[2] + 4, width), y1 = std::min(b[3] + 4, height);
    if (!(x1 > x0) || !(y1 > y0))
        return std::nullopt;
    return DisplayRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace pdfp
