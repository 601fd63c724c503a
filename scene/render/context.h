// The render context of one draw and the element drawers that receive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gfx/blend_mode.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/shader.h"
#include "scene/core/node.h"
#include "scene/geometry/aspect_ratio.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/lengths.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/transform.h"
#include "scene/render/filter.h"
#include "scene/render/renderer.h"
#include "scene/render/style.h"

namespace svgscene {

// The elements by "id", the first in document order winning: views of the
// elements' own values, sorted (one allocation per draw in place of one per
// element), valid only while the tree is unchanged.
struct IdMap {
  std::vector<std::pair<std::string_view, const Node*>> entries;
  // When set, the keys view these copies instead of the elements' values
  // (a map kept across draws, whose elements' attributes may be rewritten).
  std::vector<std::string> keys;
  // With keys: the id each element had when the map was made.
  std::unordered_map<const Node*, std::string_view> idOf;
  const Node* find(std::string_view id) const;
};
using WorldBoundsCache = std::unordered_map<uint64_t, SubtreeBounds>;

// What an element draws, in its own user space, as drawing_bounds answers
// it; valid false when it cannot be bounded.
struct LayerBounds {
  Rect box;
  bool valid = false;
};
// Per draw, by nid × 2 + (with the element's own filter).
using LayerBoundsCache = std::unordered_map<uint64_t, LayerBounds>;

// A mask being applied: opened by begin_mask, drawn and closed by end_mask.
struct MaskScope {
  const Node* mask = nullptr;
  gfx::Rect region;  // in the masked element's user space, 32-bit float values
  Rect box;          // the masked element's object bounding box
};

// What one element and its subtree drew, in world units, while a full draw
// keeps the drawn bounds: unbounded when some of it cannot be bounded (text,
// filters, markers).
struct DrawnAcc {
  Rect box;
  bool unbounded = false;
};

// Where a paint server is laid out when "context-fill" or "context-stroke"
// took it from another element: that element's object bounding box, in its
// user space, and the canvas matrix of that user space.
struct PaintSpace {
  Rect bbox;
  gfx::Matrix ctm;
};

// The paints "context-fill" and "context-stroke" take inside a marker's or
// a "use" instance's content: the resolved fill and stroke of the marked
// element or of the "use" element, and where their servers are laid out.
struct ContextPaint {
  bool none = true;
  uint32_t color = 0xFF000000u;
  std::string ref;  // a paint server's id, or empty for the colour
  bool fallback = false;
  std::shared_ptr<const PaintSpace> space;  // with a server: where it is laid out
};
struct ContextPaints {
  ContextPaint fill, stroke;
};

struct TextPositions;

// A gradient's shader as a draw made it once for every shape that paints
// with it: whole for user-space units; for bounding-box units without the
// box, each shape adding its own box to the gradient's transform.
struct GradientShader {
  double multiplier = 1;
  LengthBasis basis;  // percentages in user space are of this viewport
  bool userSpace = false;
  bool oneStop = false;  // a single colour, painted on any box
  Mat3 gradientTransform;
  gfx::ShaderRef shader;  // null: the gradient paints nothing
};
using GradientShaderCache = std::unordered_map<const Node*, std::vector<GradientShader>>;

struct Ctx {
  gfx::Canvas* canvas = nullptr;
  DrawResult* result = nullptr;
  const IdMap* ids = nullptr;
  std::unordered_map<uint64_t, Rect>* drawnBounds = nullptr;
  std::unordered_map<uint64_t, uint8_t>* drawnFlags = nullptr;
  DrawnAcc* drawnAcc = nullptr;  // of the element being drawn
  // Inside content whose edits can change pixels outside its own bounds
  // (a filter, a marker, a "use" instance, a switch).
  bool drawnElsewhere = false;
  int instanceDepth = 0;  // "use" instances being drawn
  PathCache* pathCache = nullptr;
  ImageCache* imageCache = nullptr;
  MeshCache* meshCache = nullptr;
  const std::string* baseDir = nullptr;
  PlacedGraphicProvider* placedGraphics = nullptr;
  double viewportWidth = 0, viewportHeight = 0;
  // The outermost viewport and the root element's font size (viewport units
  // and rem).
  double rootViewportWidth = 0, rootViewportHeight = 0;
  double rootFontSize = Style{}.fontSize;
  bool pdfOutput = false, wireframe = false;
  double wireframeWidth = 1, strokeUnit = 1;
  double textStrokeScale = 1;
  // While text is collected: the baseline shift, positive up, that the
  // spans around the current one add up to.
  double textShiftAbove = 0;
  // While text is collected: the per-character position lists in force.
  TextPositions* textPositions = nullptr;
  bool doubleTextFill = false, gpuMesh = false;
  int quality = 1;
  const std::unordered_set<uint64_t>* nodeSet = nullptr;
  int nodeMode = 0;
  const PaintIntervals* paintIntervals = nullptr;
  int32_t paintFrom = 0, paintTo = 0;
  std::unordered_set<const Node*> activeMasks;
  std::vector<MaskScope> maskScopes;  // masks begun and not yet ended, innermost last
  const Rect* paintBox = nullptr;
  const std::unordered_set<uint64_t>* recolorNids = nullptr;
  const RecolorFn* recolorFn = nullptr;
  bool recolorActive = false;
  bool knockoutPass = false;
  std::vector<const Node*>* spanSources = nullptr;
  const Rect* cullRect = nullptr;
  LocalBoundsCache* localBoundsCache = nullptr;
  // Of a draw on a thread of its own: the renderer's caches, only read (a
  // miss is kept in pathCache and localBoundsCache, the draw's own).
  const PathCache* sharedPathCache = nullptr;
  const LocalBoundsCache* sharedLocalBoundsCache = nullptr;
  TextCache* textCache = nullptr;
  WorldBoundsCache* worldBoundsCache = nullptr;
  LayerBoundsCache* layerBoundsCache = nullptr;
  // Per draw: the "use" elements an instance of an element holds.
  std::unordered_map<const Node*, std::unordered_set<const Node*>>* usesHeld = nullptr;
  // Per draw: the "color" a gradient hands its stops.
  std::unordered_map<const Node*, uint32_t>* inheritedColors = nullptr;
  // Per draw: each gradient's shader (not kept for PDF output).
  GradientShaderCache* gradientShaders = nullptr;
  // Per draw: the clip rule and visibility a clip path hands its children.
  std::unordered_map<const Node*, std::pair<bool, bool>>* clipPropsCache = nullptr;
  // Per draw: the font size elements have where they stand (element_font_size).
  std::unordered_map<const Node*, double>* fontSizes = nullptr;
  bool cullEnabled = true;
  // Brackets each element's calls with Canvas::markElement (its nid).
  bool markElements = false;
  const Node* root = nullptr;
  // Of a full draw recorded on several threads (SceneRenderer::record): the
  // plain group whose children splitChildren draws in the group's place.
  const Node* splitGroup = nullptr;
  const std::function<void(Ctx&, const Node&, const Style&, const Mat3&, int)>* splitChildren = nullptr;

  // Guards of this implementation against runaway input: the depth of the
  // element walk, the number of "use" instances drawn in one draw, and the
  // nesting of marker content.
  int treeDepth = 0;
  int64_t useBudget = 0;
  int64_t cyclicUseBudget = 0;
  std::vector<const Node*> useChain;  // elements being instanced by enclosing "use" elements
  std::vector<const Node*> useElements;  // the "use" elements drawing them, in the same order
  int markerDepth = 0;
  std::vector<const Node*> activeMarkers;  // markers whose content is being drawn
  // Inside content drawn once for each reference to it (a marker's at each
  // vertex, a "use" instance, a mask's for each element it masks, a
  // pattern's tile, an feImage's picture): its filtered layers spend the
  // budget the whole draw shares (gfx::SaveLayerRec::sharedFilterBudget).
  bool repeatedContent = false;
  // Inside a marker's or a "use" instance's content: the paints its
  // "context-fill" and "context-stroke" name (null elsewhere).
  std::shared_ptr<const ContextPaints> contextPaints;
  std::vector<const Node*> activeClips;    // clip paths being applied (a clip path's own clip-path)
  std::vector<const Node*> activePatterns;  // patterns whose content is being recorded
  std::vector<const Node*> activeFilters;   // filters whose feImage content is being recorded
  // The clip of a nested viewport that has a filter, in the space of its
  // content: its group sets it inside the filter's layer, so that the filter
  // works on the clipped content and what it draws is not clipped again.
  bool viewportClipPending = false;
  gfx::Rect viewportClip;
  int64_t maskBudget = 0;                   // masks that may still be applied in this draw
  int64_t patternBudget = 0;                // pattern tiles that may still be recorded in this draw
};

// The path and the own box an element's nid has in the draw's caches
// (its own, then the shared ones it only reads), or null.
inline const gfx::Path* cached_path(const Ctx& ctx, uint64_t nid) {
  if (ctx.pathCache) {
    auto it = ctx.pathCache->find(nid);
    if (it != ctx.pathCache->end()) return &it->second;
  }
  if (ctx.sharedPathCache) {
    auto it = ctx.sharedPathCache->find(nid);
    if (it != ctx.sharedPathCache->end()) return &it->second;
  }
  return nullptr;
}
inline const LocalBounds* cached_local_bounds(const Ctx& ctx, uint64_t nid) {
  if (ctx.localBoundsCache) {
    auto it = ctx.localBoundsCache->find(nid);
    if (it != ctx.localBoundsCache->end()) return &it->second;
  }
  if (ctx.sharedLocalBoundsCache) {
    auto it = ctx.sharedLocalBoundsCache->find(nid);
    if (it != ctx.sharedLocalBoundsCache->end()) return &it->second;
  }
  return nullptr;
}

// Deepest element nesting that is drawn; deeper content adds "nesting".
inline constexpr int kMaxTreeDepth = 256;
// Most "use" instances drawn in one draw call, and most instances of an
// element inside an instance of itself (reference cycles).
inline constexpr int64_t kMaxUseInstances = 100000;
inline constexpr int64_t kMaxCyclicUseInstances = 1000;
// Most masks applied in one draw (masks whose content is masked again
// multiply the work); later masked elements are drawn unmasked.
inline constexpr int64_t kMaxMaskApplications = 10000;
// Most pattern tiles recorded in one draw (patterns whose content is painted
// with other patterns multiply the work).
inline constexpr int64_t kMaxPatternTiles = 10000;

// A copy of the context for drawing referenced content (marker and pattern
// content): no bounds recorded, no node selection, no culling. The budgets
// it spends go back to the original with return_budgets.
Ctx content_context(const Ctx& ctx);
void return_budgets(Ctx& ctx, const Ctx& sub);

// The style with "context-fill" and "context-stroke" replaced by the paints
// they name in this context: none outside marker and "use" content.
void take_context_paints(const Ctx& ctx, Style& s);
// The paints content drawn for an element takes from it: its resolved style
// (context paints taken), its object bounding box in its user space and the
// canvas matrix there.
std::shared_ptr<const ContextPaints> context_paints_of(const Style& s, const Rect& bbox, const gfx::Matrix& ctm);
// A shader laid out in another user space (canvas matrix `from`), drawn in
// the canvas's current one: the same pattern on the page.
gfx::ShaderRef in_current_space(const gfx::Canvas& cv, gfx::ShaderRef sh, const gfx::Matrix& from);

// Tree services.
const Node* findSvgRoot(const Node& node);
void build_id_map(const Node& node, IdMap& map);
const Node* lookup_id(const Ctx& ctx, std::string_view id);
void subtree_shape_bounds(const Node& el, const Mat3& m, Rect& box, const LengthBasis& basis = LengthBasis{});
// What lengths in the drawing's geometry are relative to: the root viewport
// and a font size.
LengthBasis length_basis(const Ctx& ctx, double fontSize = Style{}.fontSize);
// The font size an element has where it stands in the document (its own,
// else inherited from its ancestors): what em in the lengths of an element
// drawn for others (a mask, a filter, a clip path, a marker) is of.
double element_font_size(const Ctx& ctx, const Node& el);
// The style an element has where it stands, inherited from its ancestors:
// what the content of a pattern or a marker inherits (never anything of the
// element painted or marked).
Style style_where_it_stands(const Ctx& ctx, const Node& el);
// What its ancestors hand down to an element where it stands: the style an
// element drawn for others (the element of an feImage) is resolved over.
Style style_handed_down_to(const Ctx& ctx, const Node& el);
// The font sizes and the "color" a filter element's values are read against.
FilterBasis filter_basis(const Ctx& ctx, const Node& filter);
// The font size the value of el's own "font-size" gives over the parent's
// (the parent's when it sets none or none that reads).
double own_font_size(const Node& el, double parentSize, double rootSize);
// The element's own transform as drawn: its "transform" about the point its
// "transform-origin" names (keywords and percentages of the viewport, or of
// the box its "transform-box" names: transform_reference_box, which finds a
// use's target and the strokes inherited from above in root).
Mat3 own_transform(const Node& el, const LengthBasis& basis, const Node* root = nullptr);
inline Mat3 own_transform(const Ctx& ctx, const Node& el) { return own_transform(el, length_basis(ctx), ctx.root); }
void apply_recolor(const Ctx& ctx, gfx::Paint& paint);
void draw_node(Ctx& ctx, const Node& el, const Style& parent, const Mat3& parentWorld, int depth);

// Shapes and markers.
void draw_shape(Ctx& ctx, const Node& el, const Style& style, const Mat3& world);
bool is_non_scaling_stroke(const Node& el);
// An element's "overflow" in lower case (empty when it declares none), with
// "inherit" resolved up its ancestors, or from `from` and its ancestors (a
// use element, for the element it instances).
std::string overflow_of(const Ctx& ctx, const Node& el, const Node* from = nullptr);
// Shapes that draw markers at their vertices.
bool takes_markers(const Node& el);
Rect transform_rect(const Rect& box, const Mat3& m);
struct MarkerVertex {
  double x = 0, y = 0;
  double inAngle = 0, outAngle = 0;
  bool hasIn = false, hasOut = false;
};
std::vector<MarkerVertex> marker_vertices(const PathData& path);
void draw_markers(Ctx& ctx, const Node& el, const Style& style, const PathData& path);

// transform_list_valid and read_transform_list: geometry/transform.h.

// Clips the canvas to a viewport's rectangle (a nested svg's, an instanced
// symbol's, a marker's): with smooth edges where the canvas turns or skews
// it, so that shapes crossing a slanted edge blend there as they do at any
// edge of their own; on whole pixels where its sides stay level.
void clip_to_viewport(gfx::Canvas& cv, const gfx::Rect& r);

// Culling.
bool is_display_none(const Node& el);
// The id "vxm_guides_layer" or any "data-vxm-guides-layer", even an empty
// one, keeps a subtree from being drawn. Wider on purpose than structure's
// is_guides_layer_node (a non-empty mark), which the commands share.
bool is_guides_layer(const Node& el);
bool has_unbounded_effects(const Node& el);
// The stroke an element paints, as far as its reach goes: from its style
// declarations and attributes over what it inherits.
struct StrokeReach {
  bool stroked = false;
  double width = 1;
  double miterLimit = 4;
};
StrokeReach stroke_reach(const Node& el, const StrokeReach& inherited);
StrokeReach stroke_reach(const Style& style);
double stroke_outset(const Ctx& ctx, const Node& el, const Mat3& world, const StrokeReach& inherited = {});
// How far the transform stretches a unit length at most.
double largest_stretch(const Mat3& m);
// The world box of what the element's subtree draws, for culling; inherited:
// the stroke of the element's parent.
SubtreeBounds world_bounds(Ctx& ctx, const Node& el, const Mat3& world, const StrokeReach& inherited = {});

// Conditional processing: false when the element's "systemLanguage" or
// "requiredExtensions" keeps it from being drawn; the child a "switch" draws.
bool passes_conditions(const Node& el);
const Node* switch_choice(const Node& sw);

// Layer bounds: what an element draws (with or without the region of its
// own filter; markers, text, non-scaling strokes, filter functions and
// pictures of unknown size cannot be bounded), and what a container's
// children draw, in the element's own user space; false when unknown. A
// layer bounded so holds every pixel the element can touch.
bool drawing_bounds(Ctx& ctx, const Node& el, const Style& parent, bool withFilter, Rect& out);
bool content_bounds(Ctx& ctx, const Node& el, const Style& style, Rect& out);
// The same for a shape whose style is resolved.
bool shape_drawing_bounds(Ctx& ctx, const Node& el, const Style& style, bool withFilter, Rect& out);
// What the element's own filter can draw for the object bounding box bbox:
// out becomes its region (left as it is when no filter is drawn); false when
// that is unknown (filter functions).
bool filter_bounds(Ctx& ctx, const Node& el, const Rect& bbox, Rect& out);
// The bounds a layer takes from such a box (an empty box: an empty layer).
gfx::Rect layer_rect(const Rect& box);

// Groups and compositing.
// The element's own opacity, as authored.
double element_opacity(const Node& el);
// Its opacity as drawn: "inherit" takes the parent's.
double element_opacity(const Ctx& ctx, const Node& el);
bool push_filter_layer(Ctx& ctx, const Node& el, const Rect& bbox);
// A "filter" value that lists filter functions (blur(), drop-shadow(),
// grayscale(), ... and url() references) as one image filter; valid false
// when the list cannot be read.
gfx::ImageFilterRef build_filter_functions(Ctx& ctx, const Node& el, std::string_view value, const Rect& bbox,
                                           bool& unsupported, bool& valid);
bool blend_mode_of(const Node& el, gfx::BlendMode& mode);
// The same where mix-blend-mode "inherit" takes the parent's.
bool blend_mode_of(const Ctx& ctx, const Node& el, gfx::BlendMode& mode);
// Whether the element's style declares "isolation: isolate" (a group then
// blends what it holds apart from its backdrop).
bool isolates_its_content(const Node& el);
// The same where "isolation: inherit" takes the parent's.
bool isolates_its_content(const Ctx& ctx, const Node& el);
// The blend mode a CSS mix-blend-mode keyword names ("normal" is source over);
// false for any other text.
bool blend_mode_named(std::string_view keyword, gfx::BlendMode& mode);
void draw_group(Ctx& ctx, const Node& el, const Style& style, const Mat3& world, int depth);
// The object bounding box a container gives its filter, clip path and mask:
// its shapes, and the texts and sized images it holds, in its user space.
Rect group_box(Ctx& ctx, const Node& el, const Style& style);
Mat3 viewport_transform(const Node& svg);
// The viewBox fit of (vx, vy, vw, vh) into w × h.
Mat3 viewbox_fit(double vx, double vy, double vw, double vh, double w, double h, const AspectRatio& par);
// Exactly four numbers with positive width and height.
bool read_viewbox(const Node& el, double v[4]);
// A viewBox of zero width or height (and neither negative): the element it
// stands on is not rendered.
bool viewbox_disables(const Node& el);

// Masks. begin_mask answers the number of masks it began (0 or 1), which
// the drawer hands to end_mask after drawing the element's content.
int begin_mask(Ctx& ctx, const Node& el, const Rect& bbox);
void end_mask(Ctx& ctx, int pushed);

// The viewport of one nested viewport (a nested "svg", an instanced symbol):
// percentages and viewport units inside it refer to it. Restores the
// enclosing one when it goes out of scope.
struct ViewportScope {
  Ctx& ctx;
  double width = ctx.viewportWidth, height = ctx.viewportHeight;
  void enter(double w, double h) {
    if (w > 0 && h > 0) {
      ctx.viewportWidth = w;
      ctx.viewportHeight = h;
    }
  }
  ~ViewportScope() {
    ctx.viewportWidth = width;
    ctx.viewportHeight = height;
  }
};
// The viewport a "use" gives the symbol or "svg" it instances: the use's
// width and height where written, else the referenced element's, else the
// whole viewport around it; -1 for a side written as 0 or less (nothing is
// shown).
void instance_size(const Ctx& ctx, const Node& use, const Node& ref, double& w, double& h);

// Use instances, clipping, gradients.
// The instance of the use (of ref) would hold the use itself.
bool use_is_recursive(const Ctx& ctx, const Node& use, const Node& ref);
void draw_use(Ctx& ctx, const Node& use, const Style& parent, const Mat3& world, int depth);
void applyClip(Ctx& ctx, const Node& clipPath, const Rect& bbox);
// An effect property that the resolved style does not carry ("filter",
// "clip-path", "mask", ...): the element's style declaration, else its
// attribute; trimmed, and empty when absent or "none".
std::string effect_property(const Node& el, std::string_view name);
// A property that does not inherit (opacity, clip-path, mix-blend-mode, ...) as
// it holds for the element: its style declaration or attribute, where
// "inherit" takes the parent's (up the document, through further "inherit"s);
// nothing when absent, or when "inherit" reaches the root or an element the
// document does not hold.
// `read` reads one element's declared value (the style declaration, else the
// attribute, when not given).
std::optional<std::string> uninherited_value(const Ctx& ctx, const Node& el, std::string_view name,
                                             std::optional<std::string> (*read)(const Node&, std::string_view) = nullptr);
// Resolves an element's "clip-path" property (an "inherit" taking the
// parent's) to a "clipPath" element.
const Node* clip_path_of(const Ctx& ctx, const Node& el);
gfx::ShaderRef make_gradient_shader(Ctx& ctx, const Node& grad, const Rect& bbox, double multiplier);
// Images and placed graphics.
void draw_image(Ctx& ctx, const Node& el, const Style& parent, const Mat3& world);
// The rectangle an image element is laid in, its lengths read with basis: a
// width or height that is absent, "auto" or no length it can be (negative,
// unreadable) is the picture's (its size, or its proportions with the other
// side given). The picture is decoded (and cached) only for such a side.
Rect image_element_rect(Ctx& ctx, const Node& el, const LengthBasis& basis);
// floor(log2(1 / strokeUnit)) limited to -16..16: placed graphics are asked
// for anew at every doubling or halving of the zoom.
int zoom_level(double strokeUnit);
// The key a placed graphic is asked for and cached by: its link, "#page=" and
// the page when one is named, a unit separator and the zoom level.
std::string placed_graphic_key(const Node& el, double strokeUnit);
// Patterns and mesh paints.
gfx::ShaderRef make_pattern_shader(Ctx& ctx, const Node& pattern, const Rect& bbox);
bool draw_mesh_paint(Ctx& ctx, const Node& mesh, const Rect& bbox, const gfx::Path& path, double opacity);
std::string gradient_attr(const std::unordered_map<std::string, std::string>& inherited, const std::string& name,
                          const std::string& def);
std::vector<double> parse_number_run(std::string_view s);
std::string stop_property(const StyleDecls& decls, const Node& stop, std::string_view name);

// The element's reference: a plain "href" attribute wins over "xlink:href".
std::string_view href_of(const Node& el);
// The element of this document an href names ("#id"); none for a URL of
// another document (a bare name, a file's name), which is never read.
const Node* href_target(const Ctx& ctx, const Node& el);

// Hand-over helpers.
gfx::Color4f color4f_of(uint32_t argb);

}  // namespace svgscene
