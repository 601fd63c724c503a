// The render entry points, the operator replayer, statistics and colour
// helpers.
#include <cmath>
#include <limits>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "pdf/colour/colorspace.h"
#include "pdf/colour/display_converter.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_names.h"
#include "pdf/render/interp.h"
#include "pdf/render/render_cache.h"
#include "pdf/render/render.h"

namespace pdfi {

// ---------------------------------------------------------------------------
// Statistics
// ---------------------------------------------------------------------------

const std::vector<StatField>& stat_fields()
{
    // The table is built once, on the first call. The list macro turns each counter name into its
    // text paired with a pointer to that member, so a counter added to VXM_PDF_RENDER_STATS
    // reaches the difference, the sum and the text below with no change here.
    static const std::vector<StatField> fields = {
#define VXM_PDF_STAT_ENTRY(name) {#name, &RenderStats::name},
        VXM_PDF_RENDER_STATS(VXM_PDF_STAT_ENTRY)
#undef VXM_PDF_STAT_ENTRY
    };
    return fields;
}

// Computes a minus b, so the later snapshot goes first: a counter at 7 in a and 5 in b gives 2.
RenderStats stats_difference(const RenderStats& a, const RenderStats& b)
{
    RenderStats d;
    for (const StatField& f : stat_fields())
        d.*f.field = a.*f.field - b.*f.field;
    return d;
}

void stats_add(RenderStats& into, const RenderStats& delta)
{
    for (const StatField& f : stat_fields())
        into.*f.field += delta.*f.field;
}

std::string stats_text(const RenderStats& s)
{
    std::string out;
    for (const StatField& f : stat_fields()) {
        // Counters at zero are left out, so statistics with nothing counted give an empty string;
        // otherwise the entries read name=value with one space between them.
        if (s.*f.field == 0)
            continue;
        if (!out.empty())
            out += ' ';
        out += f.name;
        out += '=';
        out += std::to_string(s.*f.field);
    }
    return out;
}

namespace {

// The row of a page index; -1 when it names none.
int row_of_index(const pdfm::Doc& doc, int page_index)
{
    if (!doc.is_open() || page_index < 0 || static_cast<size_t>(page_index) >= doc.page_order.size())
        return -1;
    // The order table maps a page index to a row: with page_order {2, 0}, index 0 gives row 2. The
    // entry itself is then checked against the rows, so one that points outside them also gives
    // -1.
    const int row = doc.page_order[static_cast<size_t>(page_index)];
    return row >= 0 && static_cast<size_t>(row) < doc.rows.size() ? row : -1;
}

bool row_valid(const pdfm::Doc& doc, int row)
{
    return doc.is_open() && row >= 0 && static_cast<size_t>(row) < doc.rows.size();
}

void render_row(pdfm::Doc& doc, int row, gfx::Canvas* canvas, const RenderOptions& options, RenderStats* stats)
{
    detail::render_page_row(doc, row, canvas, options, stats);
}

void render_row_ops(pdfm::Doc& doc, int row, int first, int end, gfx::Canvas* canvas, const RenderOptions& options,
                    RenderStats* stats)
{
    // Each call starts a new interpreter at the beginning of the page, which is why the operators
    // before the range have to be run again for their state. If the page can't be prepared, the
    // canvas and the caller's stats stay untouched.
    detail::Interp in(doc, canvas, options);
    if (!in.prepare_page(row))
        return;
    // The count taken here lets restoreToCount below undo the matrix, the clip and any saves the
    // operators left open.
    const int saved = canvas->save();
    canvas->setMatrix(in.base);
    canvas->clipRect(in.page_box, true);
    // The prefix runs without drawing; soft masks it sets are kept and put
    // into effect when drawing starts, so that an object drawn alone shows
    // through its mask as it does on the page.
    in.no_draw = true;
    in.defer_soft_masks = true;
    // Ranges include their first operator and stop before their end: with first 10 and end 12,
    // this call runs 0 to 9 for their state alone, and the later one draws 10 and 11.
    in.run_ops(*in.page_content, in.scope_of_page, 0, first);
    in.no_draw = false;
    in.defer_soft_masks = false;
    in.apply_deferred_soft_masks();
    in.run_ops(*in.page_content, in.scope_of_page, first, end);
    // Soft masks still in effect after the range are ended before the canvas goes back to its
    // saved state.
    in.pop_soft_masks(0);
    canvas->restoreToCount(saved);
    if (stats)
        *stats = in.stats;
}

// A canvas that keeps the matrix and clip and draws nothing.
class NullCanvas final : public gfx::Canvas {
public:
    // The bounds are far larger than a page, so that the clip comes from the content rather than
    // from the canvas edge.
    NullCanvas() : gfx::Canvas(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)) {}

protected:
    void onDrawPaint(const gfx::Paint&) override {}
    void onDrawPath(const gfx::Path&, const gfx::Paint&) override {}
    void onDrawImageRect(const gfx::ImageRef&, const gfx::Rect&, const gfx::Rect&, gfx::SamplingOptions,
                         const gfx::Paint*, gfx::SrcRectConstraint) override
    {
    }
    void onDrawPatch(const gfx::Point[12], const gfx::Color[4], const gfx::Paint&) override {}
    void onDrawGlyphRun(const gfx::GlyphRun&, const gfx::Paint&) override {}
    void onDrawPicture(const gfx::PictureRef&, const gfx::Matrix*, const gfx::Paint*) override {}
};

}  // namespace

void render_page(pdfm::Doc& doc, int page_index, gfx::Canvas* canvas, const RenderOptions& options,
                 RenderStats* stats)
{
    const int row = row_of_index(doc, page_index);
    // With no such page or no canvas, nothing is drawn and the stats are not written.
    if (row < 0 || !canvas)
        return;
    render_row(doc, row, canvas, options, stats);
}

// The outputs are written only when the row is valid. The user unit multiplies both: a display
// size of 612 by 792 with a unit of 2 gives 1224 by 1584.
bool page_display_size(const pdfm::Doc& doc, int row, double* width, double* height)
{
    if (!row_valid(doc, row))
        return false;
    const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
    pdfm::display_size(r, width, height);
    const double unit = detail::page_user_unit(r);
    *width *= unit;
    *height *= unit;
    return true;
}

gfx::PictureRef render_page_image(pdfm::Doc& doc, int row, const RenderOptions& options, RenderStats* stats)
{
    double w = 0, h = 0;
    if (!page_display_size(doc, row, &w, &h))
        return nullptr;
    // A zero, negative, infinite or NaN scale counts as 1 when sizing the recording. A 612 by 792
    // page at 1.5 is recorded in bounds of 918 by 1188.
    const double s = options.scale > 0 && std::isfinite(options.scale) ? options.scale : 1.0;
    gfx::PictureRecorder recorder;
    gfx::Canvas* c = recorder.beginRecording(gfx::Rect::WH(w * s, h * s));
    render_row(doc, row, c, options, stats);
    return recorder.finishRecordingAsPicture();
}

void render_page_ops(pdfm::Doc& doc, int page_index, int first, int end, gfx::Canvas* canvas,
                     const RenderOptions& options, RenderStats* stats)
{
    const int row = row_of_index(doc, page_index);
    if (row < 0 || !canvas)
        return;
    render_row_ops(doc, row, first, end, canvas, options, stats);
}

// Takes a row directly, where render_page_ops takes a page index and looks it up in the page
// order.
void draw_page_ops(pdfm::Doc& doc, int row, int first, int end, gfx::Canvas* canvas, const RenderOptions& options,
                   RenderStats* stats)
{
    if (!row_valid(doc, row) || !canvas)
        return;
    render_row_ops(doc, row, first, end, canvas, options, stats);
}

namespace detail {

void render_page_row(pdfm::Doc& doc, int row, gfx::Canvas* canvas, const RenderOptions& options, RenderStats* stats)
{
    if (!row_valid(doc, row) || !canvas)
        return;
    // The document's cache serves every page but its plates' (their own).
    RenderCache* shared = options.plate < 0 ? &document_render_cache(doc) : nullptr;
    // begin_page and end_page bracket the rendering and must stay paired; a plate has no shared
    // cache here and skips both.
    if (shared)
        shared->begin_page(row);
    {
        // The inner block destroys the interpreter before end_page is called on the cache. The
        // stats are copied even when the page could not be prepared, unlike in render_row_ops.
        Interp in(doc, canvas, options);
        if (in.prepare_page(row))
            in.run_page();
        if (stats)
            *stats = in.stats;
    }
    if (shared)
        shared->end_page(kRenderCacheCarryOver);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The replayer
// ---------------------------------------------------------------------------

struct OpReplayer::State {
    // The interpreter is given this canvas's address, so the state must not move once it is built.
    // Members are destroyed in reverse order, so the interpreter goes before the canvas and
    // options declared above it.
    NullCanvas canvas;
    RenderOptions options;
    std::unique_ptr<detail::Interp> interp;
    // The first operator not yet run; it only moves forward.
    int position = 0;
    bool ready = false;
};

OpReplayer::OpReplayer(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, after State, because deleting through the unique_ptr needs the complete type.
OpReplayer::~OpReplayer() = default;
bool OpReplayer::usable() const { return state_ && state_->ready; }

namespace {

OpReplayer* replayer_for_row(pdfm::Doc& doc, int row)
{
    auto st = std::make_unique<OpReplayer::State>();
    if (row_valid(doc, row)) {
        st->interp = std::make_unique<detail::Interp>(doc, &st->canvas, st->options);
        // Both flags are set before prepare_page, so that the page is prepared with them in force.
        st->interp->no_draw = true;
        st->interp->apply_user_unit = false;
        if (st->interp->prepare_page(row) && !st->interp->page_content->error) {
            st->ready = true;
            st->canvas.setMatrix(st->interp->base);
        }
    }
    // An object comes back even for a bad row or content with an error; it is just not ready, so
    // callers test op_replayer_ready rather than null. The caller owns it.
    return new OpReplayer(std::move(st));
}

}  // namespace

OpReplayer* make_op_replayer(pdfm::Doc& doc, int page_index)
{
    return replayer_for_row(doc, row_of_index(doc, page_index));
}

void destroy_op_replayer(OpReplayer* replayer) { delete replayer; }

bool op_replayer_ready(const OpReplayer* replayer) { return replayer && replayer->usable(); }

OpRangeOutline op_range_outline(OpReplayer* replayer, int first, int end)
{
    OpRangeOutline out;
    if (!op_replayer_ready(replayer))
        return out;
    OpReplayer::State& st = replayer->state();
    detail::Interp& in = *st.interp;
    // The interpreter's state can't be rewound, so a range starting before the position is
    // refused. After replaying 5 to 8, a call for 8 to 10 works, while one for 6 to 7 returns an
    // incomplete outline and runs nothing.
    if (!in.page_content || end < first || first < st.position)
        return out;
    // Operators skipped between the last range and this one still run for their state, before the
    // collector is attached, so they add nothing to the outline.
    in.run_ops(*in.page_content, in.scope_of_page, st.position, first);
    detail::OutlineCollector collector;
    in.outline = &collector;
    in.run_ops(*in.page_content, in.scope_of_page, first, end);
    // The collector is a local, so the interpreter must not keep its pointer after this call.
    in.outline = nullptr;
    // The position advances even when the outline turns out incomplete, since the operators have
    // run.
    st.position = end;
    if (collector.incomplete) {
        out.reason = collector.reason;
        return out;
    }
    out.complete = true;
    out.path = std::move(collector.path);
    return out;
}

// Returns a copy of the totals for everything replayed so far, including skipped operators;
// stats_difference of two such copies gives the share of one range.
RenderStats op_replayer_stats(const OpReplayer* replayer)
{
    if (!op_replayer_ready(replayer))
        return {};
    return replayer->state().interp->stats;
}

std::unique_ptr<OpReplayer> open_replayer(pdfm::Doc& doc, int row)
{
    return std::unique_ptr<OpReplayer>(replayer_for_row(doc, row));
}

ReplayResult replay_range(OpReplayer& replayer, int first, int end)
{
    ReplayResult r;
    OpRangeOutline o = op_range_outline(&replayer, first, end);
    r.usable = o.complete;
    r.error = o.reason;
    r.outline = std::move(o.path);
    return r;
}

// ---------------------------------------------------------------------------
// Colour and font helpers
// ---------------------------------------------------------------------------

namespace {

bool convert_with(QPDF& resolver, QPDFObjectHandle space, const std::vector<double>& comps, float* r, float* g,
                  float* b, detail::Interp* interp)
{
    if (!r || !g || !b || comps.empty())
        return false;
    try {
        pdfm::ColorSpaceRef ref = detail::resolve_colorspace_guarded(resolver, space);
        // Neither kind can be turned into one colour from components alone, so the caller gets
        // false and its outputs are left as they were.
        if (ref.kind == pdfc::CsSpace::Pattern || ref.kind == pdfc::CsSpace::Unresolved)
            return false;
        if (!interp)
            return false;
        detail::ColorSpaceRef cs = interp->color_space(space, nullptr);
        if (!cs)
            return false;
        // Missing components stay 0 and those beyond the maximum are dropped: a single 0.5 is
        // passed on as 0.5, 0, 0 and so on.
        float c[detail::kMaxColorComponents] = {};
        for (size_t i = 0; i < comps.size() && i < static_cast<size_t>(detail::kMaxColorComponents); ++i)
            c[i] = static_cast<float>(comps[i]);
        const gfx::Color4f rgb = interp->to_rgb(cs.get(), c);
        *r = rgb.r;
        *g = rgb.g;
        *b = rgb.b;
        return true;
    } catch (const std::exception&) {
        // An exception while resolving or converting the space is reported as no conversion.
        return false;
    }
}

}  // namespace

bool display_rgb_for(QPDF& resolver, QPDFObjectHandle space, const std::vector<double>& components, float* red,
                     float* green, float* blue, detail::Interp* interp)
{
    return convert_with(resolver, space, components, red, green, blue, interp);
}

bool convert_resource_color(QPDF& resolver, QPDFObjectHandle space, const std::vector<double>& components,
                            float* red, float* green, float* blue)
{
    // An interpreter of no document and no canvas converts with the code the
    // renderer draws with; each thread has its own.
    thread_local pdfm::Doc none;
    static const RenderOptions defaults;
    detail::Interp in(none, nullptr, defaults);
    // The empty document has no file of its own, so the interpreter is pointed at the caller's
    // resolver before it looks up the space.
    in.qpdf = &resolver;
    return convert_with(resolver, space, components, red, green, blue, &in);
}

std::vector<std::string> standard14_aliases(const std::string& base_font)
{
    return pdff::named_family_candidates(detail::normalize_font_name(base_font));
}

}  // namespace pdfi
