// Page segmentation: a parsed content stream cut, in one pass, into a flat
// list of content objects (paths, text objects, image and form placements,
// inline images, shadings, and the fillers between them), each carrying the
// graphics state in force after it, its key and its bounds.
//
// Invariant: the objects' operator ranges, in order, tile [0, op_count):
// every operator belongs to exactly one object. The segmenter never fails and
// never recurses on nesting: malformed operands make an operator ineffective,
// a missing ET runs the text object to the end, unknown operators and
// unclassifiable XObjects are counted, unbalanced marked content is recorded
// in `mc_balanced`. Time and memory are linear in the operator count.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/colour/color_spec.h"
#include "pdf/content/pdfc.h"

namespace pdfc {

// A 2x3 affine matrix [a b c d e f]: (x, y) maps to (a x + c y + e, b x + d y + f).
using Matrix = std::array<double, 6>;
inline constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

// A x B in the PDF order: A applied first, then B.
Matrix multiply(const Matrix& a, const Matrix& b);
void map_point(const Matrix& m, double x, double y, double& ox, double& oy);
// Largest singular value of the matrix's linear part (how far it stretches).
double max_stretch(const Matrix& m);

// Bounds of what one operator may put into the tracked state. Every object
// keeps a copy of the state, so an operator beyond them changes nothing (as
// one with operands of the wrong type does): hostile content cannot make each
// copy huge.
inline constexpr size_t kMaxNameBytes = 127;       // the longest name PDF allows
inline constexpr size_t kMaxColorComponents = 64;  // numbers of one colour
inline constexpr size_t kMaxDashEntries = 64;      // numbers of a dash array

// Bounds x0, y0, x1, y1.
using Bounds = std::array<double, 4>;

struct ColorState {
    CsSpace space = CsSpace::DeviceGray;
    // Resource name given to CS or cs; empty for the device families and
    // for /Pattern.
    std::string space_name;
    std::vector<double> components{0.0};
    // Name operand given to SC, SCN, sc or scn.
    std::string pattern_name;
};

// The graphics state as the segmenter tracks it, the text state included
// (text objects inherit it from the content before them, and q/Q save and
// restore it). The text matrices are not part of it: BT resets them.
struct GStateSnapshot {
    Matrix ctm = kIdentity;
    ColorState fill;
    ColorState stroke;
    double fill_alpha = 1.0;
    double stroke_alpha = 1.0;
    std::string blend_mode = "/Normal";
    bool soft_mask = false;
    // The last name given to gs.
    std::string ext_gstate;
    // The innermost clip in force (an id of Segmentation::clips), 0 for none.
    int32_t clip_id = 0;
    double line_width = 1.0;
    int32_t line_cap = 0;
    int32_t line_join = 0;
    double miter_limit = 10.0;
    std::vector<double> dash;
    double dash_phase = 0;
    // The Tf resource name with its slash, and the size.
    std::string font_name;
    double font_size = 0;
    // Tc, Tw, Tz (percent), TL (also set by TD, as minus its y), Ts, Tr; the
    // " operator sets Tw and Tc.
    double char_spacing = 0;
    double word_spacing = 0;
    double horizontal_scale = 100;
    double leading = 0;
    double rise = 0;
    int32_t render_mode = 0;
};

// The state in force before the first operator of a page (one shared
// immutable instance).
const GStateSnapshot& default_gstate();

// Object kinds. Below ClipChange an object is selectable; the rest are
// fillers that keep the list complete.
namespace kind {
enum : uint32_t {
    Path = 0,
    Text = 1,
    ImageXObject = 2,
    FormRef = 3,
    InlineImage = 4,
    Shading = 5,
    ClipChange = 6,
    GStateRun = 7,
    MarkedContentBoundary = 8,
};
}  // namespace kind

inline bool is_selectable(uint32_t k) { return k < kind::ClipChange; }

// Painting operators that fill (f, F, f*, B, B*, b, b*) / stroke (S, s, B,
// B*, b, b*).
bool paint_fills(int32_t code);
bool paint_strokes(int32_t code);

struct CObj {
    CObj() = default;
    CObj(uint32_t k, int32_t f, int32_t e, const GStateSnapshot& st, std::string name_key)
        : kind(k), first(f), end(e), state(st), key(std::move(name_key))
    {
    }

    uint32_t kind = kind::GStateRun;
    // Operator range [first, end).
    int32_t first = 0;
    int32_t end = 0;
    // State after the object's operators (for a path: at its painting operator).
    GStateSnapshot state;
    // Context prefix, "/", ordinal in Segmentation::objects.
    std::string key;
    // In the space the initial CTM maps to (a page's default user space).
    Bounds bounds{0, 0, 0, 0};
    bool has_bounds = false;
    // The bounds come from geometry (path, image unit square, form /BBox);
    // false for text (an estimate), shadings, fillers, forms without /BBox.
    bool bounds_exact = false;
    // XObject name of Do, shading name of sh, tag of a marked-content operator.
    std::string name;
    // Painting operator of a path; op::n for every other object.
    int32_t paint_op = op::n;
    // The path installs a clip (W or W* before its painting operator).
    bool clips = false;
    bool clip_even_odd = false;
};

struct McSpan {
    // Operator index of the BMC or BDC, and of its EMC (-1 while open or
    // never closed).
    int32_t begin = 0;
    int32_t end = -1;
    // Spans open when it began.
    int32_t depth = 0;
};

struct ClipEntry {
    // Counted from 1; entry i of Segmentation::clips has id i + 1.
    int32_t id = 0;
    // The clip in force before it, 0 for none.
    int32_t parent = 0;
    // Index of the installing object.
    int32_t object = 0;
    bool even_odd = false;
};

struct Segmentation {
    std::vector<CObj> objects;
    // In order of their begin.
    std::vector<McSpan> spans;
    std::vector<ClipEntry> clips;
    int32_t op_count = 0;
    // No EMC came without an open span and no span was left open.
    bool mc_balanced = true;
    // Do operators whose XObject stayed unclassified.
    int32_t unresolved_xobjects = 0;
    // Operators the tokeniser did not recognise.
    int32_t unknown_ops = 0;
};

// Answer of the XObject callback.
struct XObjInfo {
    // 0 image, 1 form, 2 unclassified.
    int32_t kind = 2;
    bool has_bbox = false;
    // Normalised so that x0 <= x1 and y0 <= y1.
    Bounds bbox{0, 0, 0, 0};
    Matrix matrix = kIdentity;
};

// What a segmentation runs with. An empty callback is skipped; a callback
// writes an output only when it knows the answer.
struct SegmentContext {
    std::string prefix;
    GStateSnapshot initial_state;
    // Colour-space resource name -> family and component count.
    std::function<void(const std::string&, CsSpace*, int*)> colorspace;
    // ExtGState name -> fill alpha, stroke alpha, blend mode.
    std::function<void(const std::string&, double*, double*, std::string*)> extgstate;
    // ExtGState name -> whether it installs a soft mask.
    std::function<void(const std::string&, bool*)> soft_mask;
    // XObject name -> what it is.
    std::function<XObjInfo(const std::string&)> xobject;
};

// Segments a content list; never fails.
Segmentation segment(const ContentList& list, const SegmentContext& context);

// "Path", "Text", ... ; "?" for any other value.
const char* cobj_kind_name(uint32_t kind);
// "Path=3 Text=1 GStateRun=4" in kind order, zero counts left out; "empty"
// for no objects.
std::string kind_histogram(const Segmentation& segmentation);

}  // namespace pdfc
