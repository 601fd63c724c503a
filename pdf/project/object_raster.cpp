#include "pdf/project/object_raster.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/project/display.h"
#include "pdf/render/render.h"

namespace pdfp {

namespace {

// One segmentation per thread, reused while the document token, the page and
// the history stamp match.
struct SegmentationCache {
    int token = 0;
    int32_t page = -1;
    int64_t stamp = -1;
    pdfc::Segmentation segmentation;
};

thread_local SegmentationCache t_cache;

int64_t history_stamp(pdfm::Doc& doc)
{
    if (!doc.has_history())
        return 0;
    const pdfm::History& h = pdfm::Doc::history(doc);
    return static_cast<int64_t>(h.step_count()) * 1000003 + h.cursor;
}

// Leading decimal digits (none reads as 0), capped well inside int32.
int32_t leading_number(const std::string& s, size_t from)
{
    int64_t n = 0;
    for (size_t i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        if (n > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(n);
}

}  // namespace

gfx::ImageRef render_object_image(pdfm::Doc& doc, int token, const std::string& path, double scale)
{
    if (path.size() < 4 || path[0] != 'p')
        return nullptr;
    const size_t slash = path.find('/');
    if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos)
        return nullptr;
    const int32_t page = leading_number(path, 1);
    if (page < 0 || static_cast<size_t>(page) >= doc.rows.size() || !(scale > 0) || !std::isfinite(scale))
        return nullptr;
    const std::string key = path.substr(slash + 1);
    const pdfc::Matrix display = pdfm::page_display_matrix(doc, page);
    double width = 0, height = 0;
    pdfm::display_size(doc.rows[static_cast<size_t>(page)], &width, &height);

    std::optional<DisplayRect> rect;
    bool annotation = !key.empty() && key[0] == 'a';
    int32_t index = 0;
    int32_t first = 0, end = 0;
    if (annotation) {
        index = leading_number(key, 1);
        rect = annotation_display_rect(doc, page, index, display, width, height);
        if (!rect)
            return nullptr;
    } else {
        index = leading_number(key, 0);
        const int64_t stamp = history_stamp(doc);
        if (t_cache.token != token || t_cache.page != page || t_cache.stamp != stamp) {
            t_cache.segmentation = pdfw::segment_page(doc, page);
            t_cache.token = token;
            t_cache.page = page;
            t_cache.stamp = stamp;
        }
        const pdfc::Segmentation& seg = t_cache.segmentation;
        if (index < 0 || static_cast<size_t>(index) >= seg.objects.size())
            return nullptr;
        const pdfc::CObj& o = seg.objects[static_cast<size_t>(index)];
        first = o.first;
        end = o.end;
        std::optional<pdfc::Bounds> override_box;
        if (o.kind == pdfc::kind::Text) {
            const std::unique_ptr<pdfi::OpReplayer> replayer = pdfi::open_replayer(doc, page);
            const pdfi::ReplayResult r = pdfi::replay_range(*replayer, o.first, o.end);
            if (r.usable && !r.outline.isEmpty()) {
                const gfx::Rect b = r.outline.bounds();
                override_box = pdfc::Bounds{b.left, b.top, b.right, b.bottom};
            }
        }
        rect = object_display_rect(seg, index, display, override_box, width, height);
        if (!rect)
            rect = DisplayRect{0, 0, width, height};
    }
    const double pw = std::ceil(scale * rect->width), ph = std::ceil(scale * rect->height);
    if (!(pw >= 1) || !(ph >= 1) || pw > 1e5 || ph > 1e5)
        return nullptr;
    std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(static_cast<int>(pw), static_cast<int>(ph));
    if (!surface)
        return nullptr;
    gfx::Canvas* canvas = surface->getCanvas();
    canvas->clear(gfx::kColorTransparent);
    // The picture is drawn stretched into the object's display rectangle, so
    // that rectangle fills the whole pixel grid: with the size rounded up and
    // the scale alone, the object came out shrunk towards the top left by up
    // to a pixel (a frame drawn at the rectangle then sat below the shape).
    canvas->scale(static_cast<float>(pw / (scale * rect->width)), static_cast<float>(ph / (scale * rect->height)));
    canvas->translate(static_cast<float>(-rect->x * scale), static_cast<float>(-rect->y * scale));
    // The renderer draws a page with /UserUnit at the unit's scale; its
    // rectangles here, like its band on the canvas, are in the page's units.
    double unitW = 0, unitH = 0;
    if (pdfi::page_display_size(doc, page, &unitW, &unitH) && width > 0 && unitW > 0 && unitW != width)
        canvas->scale(static_cast<float>(width / unitW), static_cast<float>(width / unitW));
    pdfi::RenderOptions options;
    options.scale = static_cast<float>(scale);
    if (annotation) {
        options.draw_annotations = true;
        pdfi::draw_annotation_at(doc, page, index, canvas, options);
    } else {
        pdfi::draw_page_ops(doc, page, first, end, canvas, options);
    }
    return surface->makeImageSnapshot();
}

}  // namespace pdfp
