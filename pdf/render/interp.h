// The content interpreter: one render call's state and the operations the
// render files share. Private to pdf/render (and its tests).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/blend_mode.h"
#include "gfx/canvas.h"
#include "gfx/path.h"
#include "pdf/colour/color_spec.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/filters.h"
#include "pdf/render/render.h"
#include "pdf/render/render_cache.h"

namespace colr {
class PreparedFn;
}
namespace pdft {
class ToUnicodeMap;
}

namespace pdfi::detail {

// ---------------------------------------------------------------------------
// Limits for hostile input. Nesting past a depth is skipped and counted in
// nesting_limited; work past a budget is skipped and counted in the
// *_over_budget counters.
// ---------------------------------------------------------------------------

inline constexpr int kMaxFormDepth = 12;          // forms inside forms
// Forms one render draws, each use counted (nested ones and those of the
// soft masks played back included). Forms that each draw several others
// grow the work by that factor a level, which the depth alone leaves at
// millions of draws; a page that draws forms without that takes a form
// operator in its bytes for each (pages of the PDF corpus draw 317 at most).
inline constexpr uint64_t kMaxFormsPerRender = 100'000;
inline constexpr int kMaxGlyphProcDepth = 8;      // Type 3 procedures inside procedures
inline constexpr int kMaxSoftMaskDepth = 4;       // recordings above this depth are refused (five nest)
inline constexpr int kMaxPatternDepth = 4;        // pattern cells recorded inside pattern cells
inline constexpr int kMaxStateDepth = 1024;       // q without Q
inline constexpr int kMaxColorComponents = 32;
// Clips kept to be set again over a soft mask's layer begun anew.
inline constexpr size_t kMaxClipRecords = 4096;
// Malformed operators after which the rest of one content stream is taken
// for noise and skipped (counted in ops_skipped_damaged).
inline constexpr int kMaxMalformedPerStream = 100;

// An operator that fails for what its operands name or are, not for the
// stream's bytes: a resource its scope lacks, an operand of another type.
// It is skipped and counted with the malformed ones, but never taken for a
// sign of noise: the stream goes on, however many there are, as the readers
// draw pages whose resources were left out.
struct OperatorSkipped : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Operators one render executes, forms, glyph procedures and cells included.
inline constexpr uint64_t kMaxOpsPerRender = 30'000'000;
// Pixels of one image, and decoded image bytes one render may hold.
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;
// Pixels of an image that is reduced while it decodes to the first level
// within kMaxImagePixels (a large scan): the work its samples take.
inline constexpr uint64_t kMaxReducedImagePixels = uint64_t(1) << 30;
inline constexpr uint64_t kMaxImageBytesPerRender = uint64_t(1) << 30;
// Bytes of recorded pictures (soft masks, pattern cells) one render may make,
// and device pixels the soft masks of one render may cover in all (each use
// of a mask counts, cached or not, with the masks its group uses: each is
// rasterised again where it is played back).
inline constexpr uint64_t kMaxRecordedBytes = uint64_t(256) << 20;
inline constexpr uint64_t kMaxSoftMaskArea = uint64_t(1) << 31;
// Raster work of one shading or function-based image (device pixels).
inline constexpr uint64_t kMaxShadingPixels = uint64_t(1) << 26;
// Patches or triangles of one mesh shading.
inline constexpr size_t kMaxMeshPatches = 200000;

// The budgets of one render (the limits above; tests lower them).
// Marks a content stream open in `open` (Interp::streams_open) while it is
// run; `cycle` when it was open already, and then nothing is marked. Direct
// streams have no identity to meet again and are not marked.
class OpenStream {
   public:
    OpenStream(std::vector<std::pair<const QPDF*, QPDFObjGen>>& open, QPDFObjectHandle stream)
        : open_(open)
    {
        if (!stream.isIndirect())
            return;
        const std::pair<const QPDF*, QPDFObjGen> id{stream.getOwningQPDF(), stream.getObjGen()};
        cycle = std::find(open.begin(), open.end(), id) != open.end();
        if (!cycle) {
            open.push_back(id);
            marked_ = true;
        }
    }
    ~OpenStream()
    {
        if (marked_)
            open_.pop_back();
    }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;
    bool cycle = false;

   private:
    std::vector<std::pair<const QPDF*, QPDFObjGen>>& open_;
    bool marked_ = false;
};

struct RenderBudgets {
    uint64_t ops = kMaxOpsPerRender;
    uint64_t image_bytes = kMaxImageBytesPerRender;
    uint64_t recorded_bytes = kMaxRecordedBytes;
    uint64_t smask_area = kMaxSoftMaskArea;
    uint64_t forms = kMaxFormsPerRender;
};

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

enum class Res : int { XObject = 0, Font, ExtGState, ColorSpace, Shading, Pattern, Properties };
inline constexpr int kResCategories = 7;
// "/XObject", "/Font", ... in the order of Res.
const char* res_key(Res category);

// The seven resource maps of one content stream, and the scope consulted
// when a name is not found here. The page's scope reads the page row's name
// tables (inherited resources included); others read a /Resources dictionary.
struct ResScope {
    QPDFObjectHandle maps[kResCategories];
    const pdfm::PageNameTables* page = nullptr;
    const ResScope* parent = nullptr;

    // The named resource (name with its slash), searched outward; null when
    // no scope has it.
    QPDFObjectHandle lookup(Res category, const std::string& name) const;

private:
    QPDFObjectHandle lookup_exact(Res category, const std::string& name) const;
};

// Fills the scope's maps from a /Resources dictionary (left empty otherwise).
void make_res_scope(QPDFObjectHandle resources, ResScope& scope);
// The page row's scope (its name tables; no parent).
ResScope page_scope(const pdfm::PageRow& row);

// ---------------------------------------------------------------------------
// Colour
// ---------------------------------------------------------------------------

// A colour space resolved once: everything a conversion needs.
struct ColorSpace {
    pdfc::CsSpace family = pdfc::CsSpace::DeviceGray;
    int ncomps = 1;
    // ICCBased: the renderer converter's profile id (0: use the alternate).
    uint32_t profile = 0;
    // Indexed base, ICCBased alternate, Separation/DeviceN alternate, the
    // underlying space of an uncoloured pattern.
    std::shared_ptr<const ColorSpace> base;
    // Indexed: hival and the palette (base components, 8 bits each).
    int hival = 0;
    std::vector<uint8_t> palette;
    // Separation, DeviceN: colourant names and the tint transform.
    std::vector<std::string> names;
    std::shared_ptr<const colr::PreparedFn> tint;
    bool none = false;  // Separation /None: paints nothing
    // Lab: the /Range of a* and b*.
    double lab_range[4] = {-100, 100, -100, 100};
    // The object it was resolved from (for cache identity).
    QPDFObjGen id;

    // Default decode ranges of an image sample of `bits` per component.
    void default_decode(int bits, std::vector<double>& decode) const;
    // The initial colour of the space (black for device spaces, tint 1 ...).
    void initial_color(float* comps) const;
};
using ColorSpaceRef = std::shared_ptr<const ColorSpace>;

struct PatternInfo;

// The colour part of the graphics state for fills or strokes.
struct PaintState {
    ColorSpaceRef space;  // null: DeviceGray
    std::array<float, kMaxColorComponents> comps{};
    int ncomps = 1;
    gfx::Color4f rgb{0, 0, 0, 1};  // display colour, alpha 1
    std::shared_ptr<const PatternInfo> pattern;  // with a Pattern space
    // The pattern's space: the default space of the content stream that set
    // it (a glyph or form painted in the colour it inherits keeps it).
    gfx::Matrix pattern_base;
};

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

struct CMapData;

// The renderer's font record, built once per font dictionary.
struct FontRef {
    bool is_type3 = false;
    bool composite = false;
    bool has_program = false;
    bool vertical = false;
    gfx::TypefaceRef typeface;
    gfx::TypefaceRef substitute;
    bool synthetic_bold = false;
    bool substitute_bold = false;
    // One-byte codes.
    std::array<uint16_t, 256> glyph{};
    std::array<uint16_t, 256> substitute_glyph{};
    std::array<bool, 256> no_count{};
    std::array<bool, 256> cff_encoded{};
    std::array<float, 256> width{};
    // Composite fonts: widths per CID, the code map, CID to glyph id.
    double default_width = 1000;
    std::unordered_map<uint32_t, float> widths;
    std::shared_ptr<const CMapData> cmap;  // null: two-byte identity
    std::vector<uint16_t> cid_to_gid;     // empty: identity
    bool cid_to_gid_identity = true;
    std::unordered_map<uint32_t, uint16_t> cff_cid_gid;  // CID-keyed CFF charset
    std::unordered_map<uint32_t, uint32_t> to_unicode;   // code -> code point (substitutes)
    bool unicode_identity = false;                       // codes are code points
    // A font of an Adobe collection without /ToUnicode: CID -> text through
    // the collection's installed map (substitutes).
    std::shared_ptr<const pdft::ToUnicodeMap> collection_unicode;
    // A font of a character collection (Japanese, Chinese, Korean) drawn by
    // a stand-in: a code the stand-in has no glyph for draws its .notdef,
    // as the readers draw it, rather than nothing.
    bool notdef_stands_in = false;
    // Vertical metrics (composite fonts written top to bottom).
    double dw2_y = 880, dw2_w = -1000;
    struct VerticalMetrics {
        float w1 = -1000, vx = 0, vy = 880;  // advance (negative: down) and origin, thousandths
    };
    std::unordered_map<uint32_t, VerticalMetrics> vertical_metrics;  // /W2 entries
    // Type 3.
    mutable QPDFObjectHandle char_procs = QPDFObjectHandle::newNull();
    std::array<std::string, 256> glyph_name;
    double font_matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    mutable QPDFObjectHandle resources = QPDFObjectHandle::newNull();
    // No /Widths: each glyph advances by the width its procedure's d0 or d1
    // gives.
    bool widths_from_procs = false;

    // Glyph id for a composite code in the drawing typeface (0 none).
    uint16_t composite_glyph(uint32_t cid) const;
    // Width of a CID in thousandths.
    double composite_width(uint32_t cid) const;
};
using FontRefPtr = std::shared_ptr<FontRef>;

// ---------------------------------------------------------------------------
// Graphics state
// ---------------------------------------------------------------------------

struct GraphicsState {
    gfx::Matrix ctm;
    PaintState fill;
    PaintState stroke;
    double line_width = 1.0;
    int line_cap = 0;
    int line_join = 0;
    double miter_limit = 10.0;
    std::vector<double> dash;
    double dash_phase = 0;
    double fill_alpha = 1.0;
    double stroke_alpha = 1.0;
    gfx::BlendMode blend = gfx::BlendMode::SrcOver;
    bool fill_overprint = false;
    bool stroke_overprint = false;
    int overprint_mode = 0;
    // A clip was set since the state was pushed.
    bool clipped = false;
    // Text state.
    double char_spacing = 0;
    double word_spacing = 0;
    double hscale = 100;
    double leading = 0;
    double rise = 0;
    int render_mode = 0;
    QPDFObjectHandle font_dict = QPDFObjectHandle::newNull();
    FontRefPtr font;
    double font_size = 0;
};

// A soft mask waiting to be applied when its graphics-state level ends.
struct PendingSoftMask {
    int level = 0;
    gfx::PictureRef mask;
    int restore_count = 0;
    int layer_count = 0;      // the save count with the mask's layer on top
    bool layer_mask = false;  // the layer goes back through the mask (else cut by it)
    gfx::Rect bounds;         // the layer's bounds, in device space
    uint64_t clip_serial = 0; // Interp::clip_serial when the layer began
    gfx::BlendMode blend = gfx::BlendMode::SrcOver;  // set with the mask: the layer meets the backdrop in it
    // Out of force from this graphics-state depth on (a state deeper than
    // the mask's set another mask or /None): its layer is ended, two plain
    // saves hold its place in the save stack, and it begins again over what
    // was drawn meanwhile when the state that took it away is restored. 0:
    // in force.
    int suspended_at = 0;
};

// A clip the content set (W n, a text clip, a form's box), kept so that it
// can be set again over a layer begun anew under it: where the canvas's save
// count was and the matrix it was set under.
struct ClipRecord {
    int count = 0;
    gfx::Matrix matrix;
    bool is_rect = false;
    gfx::Rect rect;
    gfx::Path path;
    bool anti_alias = true;
};

// A soft mask set while operators only run (no_draw), kept to be put into
// effect when drawing starts in its scope (render_row_ops): the dictionary,
// the graphics-state dictionary that set it, its scope, and the CTM and
// canvas matrix then.
struct DeferredSoftMask {
    int level = 0;
    QPDFObjectHandle smask;
    QPDFObjectHandle gs_dict;
    const ResScope* scope = nullptr;
    gfx::Matrix ctm;
    gfx::Matrix matrix;
    gfx::BlendMode blend = gfx::BlendMode::SrcOver;
    int suspended_at = 0;  // as PendingSoftMask's
};

// Collects what operators draw as outlines instead of drawing them.
struct OutlineCollector {
    gfx::Path path;
    bool incomplete = false;
    std::string reason;
    bool have_paint = false;
    gfx::Color4f color;
    bool pattern = false;
    double alpha = 1;
    gfx::BlendMode blend = gfx::BlendMode::SrcOver;
    size_t soft_masks = 0;

    void fail(const char* why)
    {
        if (!incomplete) {
            incomplete = true;
            reason = why;
        }
    }
};

// The working state of one text string (one Tj, or one string of a TJ).
struct GlyphRunBuilder {
    double advance = 0;
    const FontRef* font = nullptr;
    bool invisible = false;
    std::vector<uint16_t> glyphs, sub_glyphs;
    std::vector<GlyphPos> positions, sub_positions;
    // While outlines are collected: where a code of a font with a program
    // has no glyph there (other readers draw the program's .notdef).
    std::vector<GlyphPos> notdef_positions;
};

// What a glyph run is drawn with.
struct RunContext {
    int mode = 0;                 // render mode modulo 4
    gfx::Matrix blob_matrix;      // CTM x Tm x [Th 0 0 -1 0 rise]
    gfx::Matrix outline_matrix;   // Tm x [Th 0 0 -1 0 rise]
    double size = 0;              // the runs' font size (never negative)
};

// ---------------------------------------------------------------------------
// The interpreter
// ---------------------------------------------------------------------------

class Interp {
public:
    Interp(pdfm::Doc& doc, gfx::Canvas* canvas, const RenderOptions& options);
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // Page set-up for a page row: parses its content, sets the base matrix,
    // the initial user matrix and the page scope. False when it cannot run.
    bool prepare_page(int row);
    // Runs the prepared page: content at depth 0, pending soft masks, then
    // the annotation pass when the options ask for it.
    void run_page();
    // Runs operators [first, end) of a content list at depth 0.
    void run_ops(const pdfc::ContentList& list, const ResScope& scope, int first, int end);
    // Runs a whole list at a nesting depth, passing over damaged ranges.
    void run_content(const pdfc::ContentList& list, const ResScope& scope, int depth);
    // Operators [first, end) of a list with the skip-and-count rule; a
    // stream stops after too many malformed operators when asked.
    void run_op_range(const pdfc::ContentList& list, const ResScope& scope, int depth, int first, int end,
                      bool stop_when_broken);

    // Graphics state.
    void push_state();
    void pop_state();
    void reset_state();  // the defaults, CTM = initial user matrix

    // Forms, gs dictionaries, soft masks (forms.cpp).
    void draw_form(QPDFObjectHandle form, const ResScope& scope, int depth);
    void apply_ext_gstate(const std::string& name, const ResScope& scope);
    void pop_soft_masks(int level);
    // Calls draw outside the soft mask the current stream set last, when it
    // can (see forms.cpp); false, having drawn nothing, when it cannot.
    bool draw_outside_soft_mask(const std::function<void()>& draw);
    // Starts every soft mask kept while running without drawing (see
    // DeferredSoftMask), in the order they were set.
    void apply_deferred_soft_masks();
    // Records the soft mask and opens its layer at graphics-state `level`.
    void start_soft_mask(QPDFObjectHandle smask, QPDFObjectHandle gs_dict, const ResScope& scope, int level,
                         gfx::BlendMode blend);
    // Takes out of force the masks in force that were set at depths below
    // `depth` (and at or above mask_floor), as a state at `depth` sets
    // another mask or /None; puts back those whose suspending state the
    // graphics-state stack has left (after a Q).
    void suspend_soft_masks(int depth);
    void resume_soft_masks();
    // Clips set by the content, kept in clip_log (see ClipRecord).
    void clip_path(const gfx::Path& path, bool anti_alias);
    void clip_rect(const gfx::Rect& rect, bool anti_alias);
    void forget_clips_above(int count);
    // Runs body with the interpreter drawing on rc from an empty stack (no
    // saved states, masks, layers, clips or path), then puts all of it back;
    // the streams open stay marked when keep_streams.
    void run_on_recording(gfx::Canvas* rc, bool keep_streams, const std::function<void()>& body);
    // Draws an isolated group that blends in CMYK by running its content
    // (run) once for each ink pass (see forms.cpp); false, having drawn
    // nothing, where the group is too large for it.
    bool draw_in_inks(const ColorSpace& space, QPDFObjectHandle form_dict, const std::function<void()>& run);
    gfx::PictureRef render_soft_mask(QPDFObjectHandle smask, const ResScope& scope, gfx::Rect* bounds,
                                     QPDFObjectHandle gs_dict);
    bool soft_mask_cache_key(QPDFObjectHandle smask, QPDFObjectHandle gs_dict, const ResScope& scope,
                             CacheKey& key);
    // Parsed content of a form or glyph procedure (cached for document objects).
    std::shared_ptr<const pdfc::ContentList> stream_content(QPDFObjectHandle stream, bool* failed);

    // Annotations (annots.cpp).
    void draw_annotations();
    // `stored`: the annotation's object in the file, or the object minted
    // for it this session.
    void draw_annotation(QPDFObjectHandle annot, const ResScope& parent_scope, QPDFObjectHandle popup_parent,
                         QPDFObjGen stored = QPDFObjGen());
    void draw_synthesised_appearance(QPDFObjectHandle annot, const AnnotInfo& info, QPDFObjectHandle popup_parent);

    // Text (text.cpp).
    void show_text(const pdfc::Operand& what, const ResScope& scope, int depth);
    FontRefPtr font_for(QPDFObjectHandle font_dict);

    // Colour (colour.cpp).
    ColorSpaceRef color_space(QPDFObjectHandle object, const ResScope* scope, int depth = 0);
    ColorSpaceRef device_space(pdfc::CsSpace family);
    gfx::Color4f to_rgb(const ColorSpace* space, const float* comps);
    // The process inks of a colour (cyan, magenta, yellow, black, 0..1).
    void inks_of(const ColorSpace& space, const float* comps, float ink[4]);
    void set_color_space(PaintState& paint, ColorSpaceRef space);
    void set_color(PaintState& paint, const std::vector<pdfc::Operand>& operands, const ResScope& scope);
    // Converts 8-bit samples (one byte per component, already decoded to
    // 0..255 of the component range) of a space to opaque ARGB words.
    void convert_samples(const ColorSpace& space, const uint8_t* samples, size_t count, uint32_t* out);
    bool paint_draws_nothing(const PaintState& paint, double alpha) const;

    // Drawing (interp.cpp).
    void apply_matrix(const gfx::Matrix& m);  // canvas matrix = base x m
    gfx::Paint fill_paint(const PaintState& paint, double alpha);
    void paint_path(const gfx::Path& path, bool fill, bool evenodd, bool stroke);
    void fill_region(const gfx::Path& path, const PaintState& paint, double alpha, const gfx::Matrix& ctm);
    void stroke_style(gfx::Paint& paint, const gfx::Matrix& ctm) const;
    gfx::Path dashed(const gfx::Path& path) const;

    // Images, shadings, patterns (images.cpp, shading.cpp, pattern.cpp).
    void draw_image_xobject(QPDFObjectHandle image, const ResScope& scope);
    void draw_inline_image(const pdfc::Op& op, const ResScope& scope);
    void shade(const std::string& name, const ResScope& scope);
    bool draw_shading(QPDFObjectHandle shading, const gfx::Matrix& ctm, double alpha, bool use_background);
    std::shared_ptr<const PatternInfo> pattern_for(const std::string& name, const ResScope& scope);
    void note_image_level(double low, double high);

    // Budgets: true when the work may go on (else counted).
    bool take_ops(uint64_t n = 1);
    bool take_image_bytes(uint64_t n);

    // ---- state (fields the render files share) ----
    RenderStats stats;
    RenderBudgets budgets;
    pdfm::Doc& doc;
    QPDF* qpdf = nullptr;
    gfx::Canvas* canvas = nullptr;
    const RenderOptions& options;
    bool no_draw = false;
    // The page's user space unit scales what is drawn. Outlines measured for
    // the editor stay in the unscaled display space its page geometry uses.
    bool apply_user_unit = true;
    OutlineCollector* outline = nullptr;
    RenderCache* cache = nullptr;
    std::unique_ptr<RenderCache> own_cache;  // separation renders

    int row = -1;
    std::shared_ptr<pdfc::ContentList> page_content;
    ResScope scope_of_page;
    gfx::Matrix base;          // canvas matrix of the page's device placement (scale included)
    // Where a recording (a tiling pattern's cell) is drawn later: its space
    // to device pixels and to the page's display space, identity on the page
    // itself. Stroke widths, image levels and image sampling are judged in
    // the pixels a cell is drawn at through them.
    gfx::Matrix recording_to_device, recording_to_page;
    gfx::Matrix initial_ctm;   // page user space -> display space
    gfx::Rect page_box;        // display space
    int page_save_count = 1;

    GraphicsState gs;
    struct SavedState {
        GraphicsState gs;
        int save_count = 0;
    };
    std::vector<SavedState> gs_stack;
    int skipped_q = 0;  // q refused at kMaxStateDepth, each eaten by a later Q
    // What the content stream being run may restore down to: a nested
    // stream's Q never restores what its caller saved.
    size_t state_floor = 0;
    int skipped_floor = 0;

    gfx::Path path;
    bool path_open = false;
    int pending_clip = 0;  // 0 none, 1 non-zero, 2 even-odd
    gfx::Matrix tm, tlm;
    bool in_text = false;
    bool in_glyph_proc = false;
    bool color_locked = false;
    gfx::Path text_clip;
    bool text_clip_pending = false;
    gfx::Matrix pattern_base;
    // The pattern spaces of the colours a glyph procedure inherits: a glyph
    // with colours of its own (d0) paints them in its glyph space, one
    // without (d1) in the space of the stream that set them.
    gfx::Matrix glyph_fill_base, glyph_stroke_base;
    std::vector<int> layers;
    // Counts the clips set without a save of their own (W n, text clips).
    uint64_t clip_serial = 0;
    std::vector<ClipRecord> clip_log;
    // The lowest save count at which a clip went unlogged (the log full).
    int unlogged_clip_count = std::numeric_limits<int>::max();
    // Masks set below this graphics-state depth are the surroundings of a
    // transparency group or glyph procedure being run, which is one object
    // under them: nothing inside takes them out of force.
    size_t mask_floor = 0;
    // The open knockout group: its canvas and the save count of its layer.
    // Objects painted straight onto that layer replace what earlier objects
    // of the group left under their shape (isolated knockout).
    gfx::Canvas* knockout_canvas = nullptr;
    int knockout_count = -1;
    // The open knockout group is not isolated: an object of it painted in a
    // blend mode blends with what lies under the group (its backdrop), never
    // with the earlier objects it replaces.
    bool knockout_blends = false;
    // Drawing a group's shape out of a knockout group's layer (draw_form).
    bool taking_out_shape = false;
    bool knockout_now() const
    {
        return knockout_canvas && canvas == knockout_canvas && !layers.empty() && layers.back() == knockout_count;
    }
    // The blend mode shapes, glyphs, images and pattern fills are painted in.
    gfx::BlendMode paint_blend() const { return knockout_now() ? gfx::BlendMode::Src : gs.blend; }
    std::vector<bool> marked_content;  // per open section: hidden by optional content
    int oc_hidden = 0;
    std::vector<PendingSoftMask> pending_masks;
    // Keep soft masks met while no_draw is set (only ranges drawn after a
    // silent prefix ask for it).
    bool defer_soft_masks = false;
    std::vector<DeferredSoftMask> deferred_masks;
    double* scale_range = nullptr;
    uint64_t recorded_bytes = 0;
    uint64_t smask_area = 0;
    int smask_depth = 0;
    // While a luminosity mask's group is recorded: device CMYK turns into
    // the gray its inks make (1 - min(1, 0.3 c + 0.59 m + 0.11 y + k)), not
    // through the display profile, whose rich black lets a tenth through.
    bool cmyk_as_gray_ink = false;
    // While a group that blends in CMYK is drawn (draw_cmyk_group): every
    // colour turns into the complements of its inks, 0 cyan, magenta and
    // yellow as red, green and blue, 1 black as gray; -1 otherwise.
    int ink_pass = -1;
    int pattern_depth = 0;
    int glyph_proc_depth = 0;
    int compat_depth = 0;  // open BX sections
    // The streams being run inside the page, outermost first: forms
    // (draw_form) and glyph procedures (run_glyph_procedure). One of them
    // met again inside itself is a cycle and is not run again (a glyph that
    // shows itself, or whose procedure is the page's contents and so shows
    // the glyph again, would draw without end). The page's own contents are
    // not marked: a save may write them as another stream, while the
    // objects they use keep theirs.
    std::vector<std::pair<const QPDF*, QPDFObjGen>> streams_open;
    bool type3_uncolored = false;  // d1 seen in the glyph being drawn
    uint64_t image_bytes = 0;

    // Memos of this render.
    std::map<QPDFObjGen, ColorSpaceRef> space_memo;
    std::map<QPDFObjGen, FontRefPtr> direct_fonts;
    std::map<QPDFObjGen, std::shared_ptr<const PatternInfo>> pattern_memo;
    std::map<const FontRef*, std::unordered_map<uint32_t, uint16_t>> substitute_memo;
    std::vector<QPDFObjGen> hidden_ocgs;
    bool ocgs_read = false;

    // Optional content: the group or membership dictionary is hidden.
    bool oc_hidden_by(QPDFObjectHandle oc, int depth = 0);

private:
    void open_mask_layer(PendingSoftMask& p);
    void end_mask_layer(const PendingSoftMask& p);
    void note_clip(ClipRecord&& record);
    // The operator paints one object (a path, text, an image, a shading).
    bool paints_one_object(const pdfc::Op& op, const ResScope& scope) const;
    // Paints it as an object of a knockout group that is not isolated, in
    // the blend mode set: see interp.cpp.
    void paint_over_knockout_backdrop(const pdfc::Op& op, const ResScope& scope, int depth);
    // The clips the log holds for save count `count`, set again; how many.
    int clips_again_at(int count);
    // Plain saves up to save count `to`, each level given back its clips;
    // how many were set.
    int saves_with_clips(int to);
    void execute(const pdfc::Op& op, const ResScope& scope, int depth);
    void do_xobject(const std::string& name, const ResScope& scope, int depth);
    void end_path();
    void read_ocgs();
};

// The interpreter's cache (the document's, or its own in separation mode).
RenderCache& render_cache(Interp& interp);

// render_page for a page row (nothing for an invalid row or canvas).
void render_page_row(pdfm::Doc& doc, int row, gfx::Canvas* canvas, const RenderOptions& options,
                     RenderStats* stats);

// The page's user space unit in points (/UserUnit; 1 when absent or not a
// number in (0, kMaxUserUnit]).
inline constexpr double kMaxUserUnit = 1000;
double page_user_unit(const pdfm::PageRow& row);

// Matrix helpers.
gfx::Matrix pdf_matrix(double a, double b, double c, double d, double e, double f);
bool read_matrix(QPDFObjectHandle array, gfx::Matrix& out);
// A × B, in the order the text code writes its products.
gfx::Matrix concat_matrices(const gfx::Matrix& a, const gfx::Matrix& b);

// Whether a graphics-state dictionary sets a blend mode other than the
// normal one (its /BM name, or the first name of a /BM array).
bool gs_sets_blend_mode(QPDFObjectHandle gs);

// Numbers of an array (non-numbers skipped); clamp to [0, 1].
std::vector<double> array_numbers(QPDFObjectHandle array);
double clamp_unit(double v);
// A number object's value, a document's number as an int and a hexadecimal
// digit's (pdf/core/filters.h).
using pdfm::hex_digit;
using pdfm::number_of;
using pdfm::int_in_range;

// Stream data decoded through its filters, partial data kept when the data is
// damaged (pdf/core/filters.h).
using pdfm::decode_filters;
using pdfm::decode_stream_data;
using pdfm::DecodedStream;

// The CCITT fax decoder: 1 bit per pixel rows (0 black unless BlackIs1 is
// false in the usual sense: the output follows the PDF convention that 0 is
// black after BlackIs1 is applied). False when nothing decoded.
struct CcittParams {
    int k = 0;
    bool end_of_line = false;
    bool byte_align = false;
    int columns = 1728;
    int rows = 0;
    bool end_of_block = true;
    bool black_is_1 = false;
    int damaged_rows_before_error = 0;
};
bool decode_ccitt(const std::string& data, const CcittParams& params, std::string& out, int* rows_out);
// The same, handing each row (its packed bytes) to `sink` as it is decoded,
// so that no more than one row is held.
using CcittRowSink = std::function<void(const uint8_t* row, size_t bytes)>;
bool decode_ccitt_rows(const std::string& data, const CcittParams& params, const CcittRowSink& sink, int* rows_out);

}  // namespace pdfi::detail
