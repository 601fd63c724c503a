// The PDF page renderer's public face: render options and statistics, the
// render entry points, the operator replayer, annotation queries and colour
// helpers. The interpreter itself is private (pdf/render/interp.h).
//
// Page numbering: a page *index* is a position in Doc::page_order, a page
// *row* an index into Doc::rows (see pdf/core/page_row.h). Each entry point
// says which it takes; invalid ones are silent refusals (nothing drawn, empty
// answers), never exceptions.
//
// Threading: a render runs on the calling thread. Renders of one document
// share its font and render caches, which have no locks: callers serialise
// them (the document model's lock). Different documents render in parallel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/path.h"
#include "pdf/colour/inks.h"

class QPDF;
class QPDFObjectHandle;

namespace gfx {
class Canvas;
class Picture;
using PictureRef = std::shared_ptr<const Picture>;
class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;
}  // namespace gfx

namespace pdfm {
class Doc;
}

namespace pdfi {

namespace detail {
class Interp;
}

// The statistics block: 64-bit counters, all zero at the start of a render.
// The list gives every counter its printed name (the field's own name).
#define VXM_PDF_RENDER_STATS(X)                                                                   \
    X(ops_executed) X(malformed_ops) X(forms_parsed) X(type3_glyphs_drawn) X(type3_glyphs_missing) \
    X(glyphs_drawn) X(glyphs_unmapped) X(glyphs_substituted) X(glyphs_synth_bold)                 \
    X(glyphs_cff_encoded) X(glyphs_symbolic_recoded) X(glyphs_named_ctfont) X(glyphs_tt_bycode)   \
    X(glyphs_fast_taken) X(fast_refused_fill_stroke) X(fast_refused_synth_bold)                   \
    X(fast_refused_glyph_proc) X(fast_refused_pattern) X(fast_refused_blend)                      \
    X(fast_refused_clip_level) X(fast_refused_clip_shape) X(fast_refused_by_sink)                 \
    X(annots_drawn) X(annots_no_ap) X(annots_synth_ap) X(annots_hidden) X(annots_popup_closed)    \
    X(annots_popup_open) X(annots_flags_ignored) X(oc_annots_hidden) X(oc_content_hidden)         \
    X(group_alpha_composites) X(blend_modes_used) X(smask_gs_skipped) X(smask_gs_applied)          \
    X(smask_groups_recorded) X(smask_recording_area) X(smask_gs_tr_ignored) X(images_drawn)       \
    X(images_failed) X(images_reduced) X(image_bytes_decoded) X(shadings_drawn) X(shadings_failed) \
    X(patterns_drawn) X(nesting_limited) X(ops_skipped_damaged) X(ops_over_budget) X(images_over_budget)                 \
    X(recordings_over_budget) X(knockout_groups) X(forms_drawn) X(forms_over_budget)

struct RenderStats {
#define VXM_PDF_STAT_FIELD(name) uint64_t name = 0;
    VXM_PDF_RENDER_STATS(VXM_PDF_STAT_FIELD)
#undef VXM_PDF_STAT_FIELD
};

// The counters by name, in declaration order.
struct StatField {
    const char* name;
    uint64_t RenderStats::*field;
};
const std::vector<StatField>& stat_fields();
// a - b, field by field (wrapping as unsigned arithmetic does).
RenderStats stats_difference(const RenderStats& a, const RenderStats& b);
// Adds a difference to a block.
void stats_add(RenderStats& into, const RenderStats& delta);
// "name=value" for every counter that is not zero, separated by spaces.
std::string stats_text(const RenderStats& stats);

// A glyph position in a run's text space.
struct GlyphPos {
    float x = 0;
    float y = 0;
};

// A run of plain filled text offered to the glyph-run sink. The arrays are
// valid only during the call.
struct GlyphRun {
    gfx::TypefaceRef typeface;  // may be absent
    float size = 0;
    const uint16_t* glyphs = nullptr;
    const GlyphPos* positions = nullptr;
    int count = 0;
    // Text space to the canvas's page space.
    gfx::Matrix matrix;
    // Unpremultiplied RGBA, alpha already multiplied by the fill opacity.
    float color[4] = {0, 0, 0, 1};
    // The device clip bounds at the time of the run.
    gfx::Rect clip;
};

// Answers true when it took the run (the renderer then draws nothing for it).
using GlyphRunSink = std::function<bool(const GlyphRun&)>;

struct RenderOptions {
    // Page scale: the page is drawn at this many canvas units per point.
    float scale = 1.0f;
    // Draw annotations and widgets after the content.
    bool draw_annotations = false;
    GlyphRunSink glyph_run_sink;
    // Plain filled text may be drawn from cached glyph masks placed to a
    // quarter pixel on raster canvases (thumbnails). Off, every glyph's
    // outline is filled where it lies, as the canvas draws projected pages.
    bool glyph_masks = false;
    // The scale images are drawn at on the final device; large images are
    // reduced to the level that still covers it. 0 or less: never reduced.
    double image_level_scale = 0;
    // Separation mode: draw only this plate (0 cyan, 1 magenta, 2 yellow,
    // 3 black, 4 + i the i-th spot ink), every colour as gray at its amount
    // of the plate. -1: normal colour.
    int32_t plate = -1;
    // The document's spot inks (separation mode).
    std::vector<pdfm::SpotInk> spot_inks;
    // Two doubles (low, high), initially 0 and +infinity: narrowed whenever
    // an image is drawn at a reduced level (see Interp::note_image_level).
    double* scale_range = nullptr;
};

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

// Draws page index `page_index` onto the canvas: content, then annotations
// when the options ask for them. Nothing for an invalid index or a null
// canvas (the statistics destination is then untouched).
void render_page(pdfm::Doc& doc, int page_index, gfx::Canvas* canvas, const RenderOptions& options,
                 RenderStats* stats = nullptr);

// The size in points of page row `row` as displayed (its crop box, or media
// box, turned by /Rotate, times the page's /UserUnit); false for an invalid
// row. Pages are drawn at this size.
bool page_display_size(const pdfm::Doc& doc, int row, double* width, double* height);

// Page row `row` recorded into a picture whose bounds are its displayed size
// times the options' scale; null for an invalid row.
gfx::PictureRef render_page_image(pdfm::Doc& doc, int row, const RenderOptions& options,
                                  RenderStats* stats = nullptr);

// Draws operators [first, end) of page index `page_index`, under the clip,
// matrix and colours that operators [0, first) set up (run without drawing).
void render_page_ops(pdfm::Doc& doc, int page_index, int first, int end, gfx::Canvas* canvas,
                     const RenderOptions& options, RenderStats* stats = nullptr);
// The same for page row `row`.
void draw_page_ops(pdfm::Doc& doc, int row, int first, int end, gfx::Canvas* canvas,
                   const RenderOptions& options, RenderStats* stats = nullptr);

// ---------------------------------------------------------------------------
// Operator replay: what ranges of a page's operators draw, as outlines in the
// page's display space (points, y down). The replayer moves forward only.
// ---------------------------------------------------------------------------

class OpReplayer;

struct OpRangeOutline {
    bool complete = false;
    // Why the outline is incomplete ("text-type3", "text-outline", ...);
    // empty when complete or when nothing was replayed.
    std::string reason;
    gfx::Path path;  // set when complete
};

// An owned replayer of page index `page_index` (never null; not ready for an
// invalid index or content that cannot be parsed).
OpReplayer* make_op_replayer(pdfm::Doc& doc, int page_index);
void destroy_op_replayer(OpReplayer* replayer);
bool op_replayer_ready(const OpReplayer* replayer);
// Replays [position, first) silently, then [first, end) collecting outlines;
// the position becomes `end`. Empty and incomplete, without a reason, when
// the replayer is not ready, end < first or first is behind the position.
OpRangeOutline op_range_outline(OpReplayer* replayer, int first, int end);
// What the replayer has run so far, its statistics as a render's (all zero
// when it is not ready).
RenderStats op_replayer_stats(const OpReplayer* replayer);

// The forms other callers use (one implementation with the above).
class OpReplayer {
public:
    struct State;
    explicit OpReplayer(std::unique_ptr<State> state);
    ~OpReplayer();
    // The page's content was loaded and can be replayed.
    bool usable() const;
    State& state() { return *state_; }
    const State& state() const { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Replayer of page row `row` (never null).
std::unique_ptr<OpReplayer> open_replayer(pdfm::Doc& doc, int row);

struct ReplayResult {
    bool usable = false;
    // The reason text of an incomplete outline ("" when complete).
    std::string error;
    gfx::Path outline;
};
// op_range_outline as {usable (replayed and complete), reason, outline}.
ReplayResult replay_range(OpReplayer& replayer, int first, int end);

// ---------------------------------------------------------------------------
// Annotations one at a time (page rows; stored /Annots entries first, then
// live session annotations)
// ---------------------------------------------------------------------------

struct AnnotInfo {
    bool prepared = false;
    double rect[4] = {0, 0, 0, 0};  // x0 y0 x1 y1, normalised
    bool no_zoom = false;
    bool no_rotate = false;
    std::string subtype;  // "/Widget", "/Popup" ...; empty when absent
    bool highlight = false;
};

int32_t annotation_count(pdfm::Doc& doc, int row);
AnnotInfo annotation_info(pdfm::Doc& doc, int row, int index);
// The record of every annotation of a row, in index order, as
// annotation_info gives each, worked out in one pass: each session
// annotation's popup parent is found through one index of the page, and the
// record of a session annotation that names no object of the file is
// remembered by the texts it is made of, so a page of many notes costs one
// look-up a note, not a parse of every note for each.
std::vector<AnnotInfo> annotation_infos(pdfm::Doc& doc, int row);
void draw_annotation_at(pdfm::Doc& doc, int row, int index, gfx::Canvas* canvas, const RenderOptions& options,
                        RenderStats* stats = nullptr);

// ---------------------------------------------------------------------------
// Colour and font helpers
// ---------------------------------------------------------------------------

// Converts components of a colour-space object (a family name or array) of
// `resolver` to display RGB 0..1. False for patterns, unresolved spaces, no
// components or a conversion that fails.
bool convert_resource_color(QPDF& resolver, QPDFObjectHandle space, const std::vector<double>& components,
                            float* red, float* green, float* blue);
// The same through an interpreter's converter (its separation mode included
// when given); false when an out pointer is missing.
bool display_rgb_for(QPDF& resolver, QPDFObjectHandle space, const std::vector<double>& components, float* red,
                     float* green, float* blue, detail::Interp* interp);

// ---------------------------------------------------------------------------
// Optional content
// ---------------------------------------------------------------------------

// The optional-content groups hidden in the document's default view (its
// /OCProperties /D: /OFF, or every group not listed /ON under /BaseState
// /OFF), sorted. Never throws.
std::vector<QPDFObjGen> hidden_optional_content_groups(QPDF& qpdf);
// Whether an optional-content group or membership dictionary (/OCGs with /P,
// or a /VE expression) is hidden, given the hidden groups. Non-dictionaries
// are shown.
bool optional_content_hidden(QPDFObjectHandle oc, const std::vector<QPDFObjGen>& hidden, int depth = 0);

// Installed family names under which a substitute for a standard font (or
// any base font name) is found; possibly empty.
std::vector<std::string> standard14_aliases(const std::string& base_font);

}  // namespace pdfi
