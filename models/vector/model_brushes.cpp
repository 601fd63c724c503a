// Brushes and hatches from artwork: the active brush of the freehand tool,
// brush definitions made from the selection, brush strokes applied, rebuilt
// and removed, and hatch groups applied, removed and reported. The stamping
// and tiling are the scene's (scene/geometry/brush.h, hatch_tiles.h).
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/vector/extents.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/brush_expand.h"
#include "scene/geometry/copy_budget.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/hatch_tiles.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"

using nlohmann::json;
using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

namespace {

// Bytes of definitions a brush carries at most.
constexpr size_t kDefsBudget = 262144;
// use chains followed while artwork is measured, and elements visited at most
// in one measure (uses of what is already being measured are not followed, and
// uses that fan out stop at the budget instead of multiplying the work).
constexpr int kArtDepth = 24;
constexpr int64_t kArtVisits = 100000;

// What one measure of artwork follows: the use targets being expanded, the
// visits left, and the targets found by id (each id looked up once).
struct ArtWalk {
  // Used as a stack: a target is pushed before its content is measured and popped afterwards, so
  // it holds exactly the chain that led to the current element.
  std::vector<const Node*> expanding;
  int64_t visits = kArtVisits;
  std::unordered_map<std::string, const Node*> targets;
};

// The text as a JSON object; a null value for anything else.
json parse_object(const std::string& text) {
  // Exceptions are switched off in the parse, so broken text yields a discarded value. That is no
  // object, and the caller sees the same null as for an array or a plain number.
  if (text.empty()) return json();
  json j = json::parse(text, nullptr, false);
  return j.is_object() ? j : json();
}

// Writes out only on success. Callers set a default first and ignore the result, so a missing,
// non-numeric or infinite entry leaves that default standing.
bool number_of(const json& o, const char* key, double& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return false;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

// Follows the same rule as number_of: out is left alone unless the entry is a string. An empty
// string counts as success, so callers that need content test for it themselves.
bool string_of(const json& o, const char* key, std::string& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::vector<std::string> strings_of(const json& o, const char* key) {
  std::vector<std::string> out;
  const auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return out;
  // Entries of another type and empty strings are dropped without failing the rest: ["a", 3, ""]
  // gives one string.
  for (const json& e : *it)
    if (e.is_string() && !e.get_ref<const std::string&>().empty()) out.push_back(e.get<std::string>());
  return out;
}

// The brush record of a brush or hatch JSON object (markup may be empty).
svgscene::BrushDef brush_def_of(const json& o) {
  // Starts from the defaults of BrushDef and overwrites just the entries that are present with the
  // right type, so a brush with nothing but markup is still usable.
  svgscene::BrushDef def;
  string_of(o, "markup", def.markup);
  number_of(o, "spacing", def.spacing);
  number_of(o, "scale", def.scale);
  if (const auto it = o.find("follow"); it != o.end() && it->is_boolean()) def.follow = it->get<bool>();
  def.markups = strings_of(o, "markups");
  std::string text;
  if (string_of(o, "space_type", text)) def.space_type = svgscene::parse_brush_spacing(text);
  if (const auto it = o.find("count"); it != o.end() && it->is_number_integer()) {
    const int64_t n = it->get<int64_t>();
    // Clamping happens in 64 bits before the cast, so a count of 3000000000 becomes 2147483647 and
    // does not wrap to a negative number.
    def.count = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
  }
  number_of(o, "adjust_fit", def.adjust_fit);
  if (string_of(o, "cycle", text)) def.cycle = svgscene::parse_brush_cycle(text);
  number_of(o, "fade_start", def.fade_start);
  number_of(o, "fade_end", def.fade_end);
  if (string_of(o, "rot_style", text)) def.rot_style = svgscene::parse_brush_rotation(text);
  number_of(o, "rot_step", def.rot_step);
  number_of(o, "rot_jitter", def.rot_jitter);
  number_of(o, "rot_center_x", def.rot_center_x);
  number_of(o, "rot_center_y", def.rot_center_y);
  number_of(o, "offset_jitter", def.offset_jitter);
  number_of(o, "scale_jitter", def.scale_jitter);
  number_of(o, "opacity_jitter", def.opacity_jitter);
  number_of(o, "size_velocity", def.size_velocity);
  number_of(o, "opacity_velocity", def.opacity_velocity);
  number_of(o, "spacing_velocity", def.spacing_velocity);
  if (const auto it = o.find("seed"); it != o.end() && it->is_number()) {
    // The unsigned case has to come first, because is_number_integer is true for unsigned values
    // too. The cast keeps the low 32 bits: 4294967298 gives seed 2.
    if (it->is_number_unsigned()) {
      def.seed = static_cast<uint32_t>(it->get<uint64_t>());
    } else if (it->is_number_integer()) {
      const int64_t v = it->get<int64_t>();
      // A negative seed is ignored and the default stays.
      if (v >= 0) def.seed = static_cast<uint32_t>(static_cast<uint64_t>(v));
    } else {
      const double v = it->get<double>();
      // Converting a double beyond the range of uint32_t is undefined in C++, so the value is
      // reduced first: 4294967299.7 is cut to 4294967299 and leaves 3, the same wrap as for whole
      // numbers.
      if (std::isfinite(v) && v >= 0) def.seed = static_cast<uint32_t>(std::fmod(std::trunc(v), 4294967296.0));
    }
  }
  return def;
}

// The paint of an element a brush replaces, as it is drawn: the first plain
// fill and stroke of its subtree, else what it inherits from the nearest
// ancestor that declares one, else SVG's initial paint (a black fill, no
// stroke). A side declared "none" (or as a paint server) stays empty, so
// that single-colour art takes the other side's colour: a red stroke with
// no fill makes red stamps.
svgscene::PaintPair drawn_paint(const svgscene::Scene& scene, const Node& n) {
  // Paint found in the element's own subtree wins; the walk up the ancestors below fills in just
  // the sides still empty.
  svgscene::PaintPair paint = svgscene::first_paints(n);
  std::vector<const Node*> chain;  // the root first, the element last
  scene.node_chain(n.nid, chain);
  for (const auto& [side, initial] : {std::pair<const char*, const char*>{"fill", "#000000"}, {"stroke", ""}}) {
    // out refers to the field inside paint, so the assignment at the end of the loop body writes
    // straight into the result.
    std::string& out = std::string_view(side) == "fill" ? paint.fill : paint.stroke;
    if (!out.empty()) continue;
    std::string found = initial;
    // Walks from the element up to the root. The test compares i before lowering it, so the
    // unsigned index ends at 0 without wrapping inside the body.
    for (size_t i = chain.size(); i-- > 0;) {
      if (!chain[i]->is_element()) continue;
      const std::string v = svgscene::trim_lower(svgscene::style_or_attr(*chain[i], side));
      // "inherit" is treated like no declaration, and the search moves on to the parent.
      if (v.empty() || v == "inherit") continue;
      // The nearest declaration ends the search even when it is no plain colour: with fill "none"
      // on a group and red on the root the result is empty, not red. The test uses the lower-case
      // form, but the value is read again so that its spelling is kept.
      found = svgscene::is_plain_paint(v) ? svgscene::style_or_attr(*chain[i], side) : std::string();
      break;
    }
    out = found;
  }
  return paint;
}

// The box from x, y, w, h of the JSON when w and h are numbers and one of
// them is positive; empty otherwise.
Rect hinted_box(const json& o) {
  double x = 0, y = 0, w = 0, h = 0;
  // Both w and h have to be numbers, while x and y may be missing and then count as 0. One
  // positive side is enough, so w 10 and h 0 describe a horizontal line.
  if (!number_of(o, "w", w) || !number_of(o, "h", h) || !(w > 0 || h > 0)) return {};
  number_of(o, "x", x);
  number_of(o, "y", y);
  return {x, y, x + w, y + h};
}

// Maps all four corners, since under a rotation any of them can become the outermost. A box 0, 0,
// 10, 4 turned by 90 degrees reaches from -4 to 0 across and from 0 to 10 down; two opposite
// corners would not do for every angle.
void add_corners(Rect& box, const Rect& local, const Mat3& m) {
  if (local.empty()) return;
  for (const svgscene::Point p : {svgscene::Point{local.xmin, local.ymin}, svgscene::Point{local.xmax, local.ymin},
                                  svgscene::Point{local.xmin, local.ymax}, svgscene::Point{local.xmax, local.ymax}}) {
    const svgscene::Point q = m.apply(p);
    // One NaN or infinite corner would spoil the union for good, so it is left out and the other
    // corners still count.
    if (std::isfinite(q.x) && std::isfinite(q.y)) box.add(q);
  }
}

// Recursive measure of one element: its transform is added to the matrix, then either the target
// of a use is followed or the element's own geometry and its children are added. box and walk are
// shared by the whole recursion.
void accumulate_art(const svgscene::Scene& doc, const Node& node, const Mat3& current, int depth, Rect& box,
                    ArtWalk& walk) {
  // depth grows with each nested child as well as with each use followed. The visit is counted
  // last, so nodes that are not elements cost nothing; once the budget is spent each further call
  // returns at once and the box keeps what it has.
  if (depth > kArtDepth || !node.is_element() || --walk.visits < 0) return;
  const Mat3 m = current * svgscene::node_transform(node);
  if (svgscene::trim_lower(svgscene::local_name(node.name)) == "use") {
    // The x and y of a use act as a translation inside its own transform, hence on the right of m.
    const Mat3 at = m * Mat3::translate(node.attr_num("x", 0), node.attr_num("y", 0));
    const double w = node.attr_num("width", 0), h = node.attr_num("height", 0);
    // A use with both sizes given is taken as that rectangle and its target is not followed. With
    // only one of them given, the target is measured.
    if (w > 0 && h > 0) {
      add_corners(box, {0, 0, w, h}, at);
      return;
    }
    const std::string& href = node.href();
    // Only references within the drawing, a "#" followed by at least one character, are followed.
    if (href.size() < 2 || href[0] != '#') return;
    // A failed lookup is remembered too, as a null target, so many uses of a missing id search the
    // tree once.
    auto [found, fresh] = walk.targets.try_emplace(href.substr(1), nullptr);
    if (fresh) found->second = svgscene::find_by_id(doc.root(), std::string_view(href).substr(1));
    const Node* target = found->second;
    // A target that is already being expanded would lead back into itself without end. Using the
    // same target twice side by side is fine, because the first use has been popped by then.
    if (!target || std::find(walk.expanding.begin(), walk.expanding.end(), target) != walk.expanding.end()) return;
    walk.expanding.push_back(target);
    const std::string_view tag = svgscene::local_name(target->name);
    // For a symbol or svg the walk goes directly to the children, so a transform on the target
    // itself is not applied. Any other target is visited as an element and contributes its own
    // transform.
    if (tag == "symbol" || tag == "svg") {
      for (const Node& c : target->children) accumulate_art(doc, c, at, depth + 1, box, walk);
    } else {
      accumulate_art(doc, *target, at, depth + 1, box, walk);
    }
    walk.expanding.pop_back();
    return;
  }
  // An element without geometry gives an empty box, which add_corners passes over, so groups need
  // no case of their own.
  add_corners(box, svgscene::path_bounds(svgscene::node_path(node)), m);
  for (const Node& c : node.children) accumulate_art(doc, c, m, depth + 1, box, walk);
}

// The bounds of artwork markup measured without a document transform; uses
// are resolved in the drawing.
Rect markup_bounds(const svgscene::Scene& doc, const std::string& markup) {
  Rect box;
  if (markup.empty()) return box;
  // The markup is a bare fragment and may hold several elements side by side, so it is wrapped to
  // give the parser a single root.
  const svgscene::Document parsed = svgscene::parse_svg(vxm_wrap_svg_fragment(markup));
  ArtWalk walk;
  for (const Node& top : parsed.root.children) {
    // The first element is the wrapper. Its children are the artwork and start from the identity
    // matrix, with one walk and thus one visit budget between them; the break leaves out whatever
    // follows the wrapper.
    if (!top.is_element()) continue;
    for (const Node& c : top.children) accumulate_art(doc, c, Mat3::identity(), 0, box, walk);
    break;
  }
  return box;
}

// The definition stored on strokes and hatches: the JSON with the measured
// box, keys sorted, no blanks, "/" written "\/"; "" when it cannot be made.
std::string stored_definition(const std::string& text, const Rect& bounds) {
  json o = parse_object(text);
  if (!o.is_object()) return {};
  // A measured box replaces the numbers the JSON came with; with an empty box the original entries
  // stay as they were.
  if (!bounds.empty()) {
    o["x"] = bounds.xmin;
    o["y"] = bounds.ymin;
    o["w"] = std::max(0.0, bounds.width());
    o["h"] = std::max(0.0, bounds.height());
  }
  std::string out;
  // dump throws on text that is not valid UTF-8; that ends in an empty definition and does not
  // abort the whole command.
  try {
    const std::string plain = o.dump();
    out.reserve(plain.size());
    for (char c : plain) {
      // A slash can occur only inside strings of the dumped JSON, so escaping each one keeps the
      // text valid and its meaning unchanged: "<g/>" is written "<g\/>".
      if (c == '/') out += '\\';
      out += c;
    }
  } catch (...) {
    return {};
  }
  return out;
}

// The artwork box of a brush or hatch: the markup measured, else the JSON's
// hint; false when neither gives a box with a positive side.
bool art_box_of(const svgscene::Scene& doc, const json& o, const std::string& markup, Rect& box) {
  // Measured artwork takes precedence over the hint. A box that is flat in one direction is
  // accepted, so a single straight line can serve as a stamp.
  box = markup_bounds(doc, markup);
  if (box.empty()) box = hinted_box(o);
  return !box.empty() && (box.width() > 0 || box.height() > 0);
}

// A Rect holds two corners and an ArtBox a corner with sizes: 2, 3, 10, 8 becomes 2, 3, 8, 5.
svgscene::ArtBox art_box(const Rect& r) { return {r.xmin, r.ymin, r.width(), r.height()}; }

// The same kinds that the subtree visual box leaves out. Their content is drawn only through
// references, so it takes no room where it stands.
bool never_painted(const Node& n) {
  switch (n.tag) {
    case svgscene::kTagDefs:
    case svgscene::kTagLinearGradient:
    case svgscene::kTagRadialGradient:
    case svgscene::kTagStop:
    case svgscene::kTagPattern:
    case svgscene::kTagClipPath:
    case svgscene::kTagFilter:
    case svgscene::kTagFilterPrimitive:
      return true;
    default:
      return false;
  }
}

// Unites the world boxes of a node and its descendants into box. An unpainted element ends the
// descent, so shapes stored inside defs do not widen the result.
void world_bounds_of(const svgscene::Scene& scene, const Node& node, Rect& box) {
  if (!node.is_element() || never_painted(node)) return;
  box.add_rect(vxm_element_bounds(scene, node));
  for (const Node& c : node.children) world_bounds_of(scene, c, box);
}

// Both the class and a stored spine are required: without the spine there is nothing to rebuild
// the stroke from or to turn back into a path.
bool is_brush_stroke(const Node& node) {
  return node.is_element() && svgscene::has_class_word(node, "vxm-brush-stroke") &&
         !node.attr("data-vxm-brush-spine").empty();
}

}  // namespace

// ---- the active brush ---------------------------------------------------------

void VXMSkiaModel::setActiveBrushJSON(const VXMOptString& text) {
  // The old brush is cleared before the text is read, so a missing, broken or markup-free JSON
  // leaves no active brush behind and not the previous one.
  _brushMarkup.clear();
  _brushSpacing = 0;
  _brushScale = 1;
  _brushFollow = true;
  _brushBBoxHint = Rect{};
  _brushId.clear();
  _brushJSON.clear();
  _brushDef.reset();
  vxm_guarded_void([&] {
    const json o = parse_object(text.value_or(""));
    std::string markup;
    if (!o.is_object() || !string_of(o, "markup", markup) || markup.empty()) return;
    // The record is completed before any field is filled. The fields below copy from it, so it may
    // be moved into _brushDef only at the end.
    auto def = std::make_unique<svgscene::BrushDef>(brush_def_of(o));
    _brushMarkup = markup;
    _brushJSON = *text;
    string_of(o, "id", _brushId);
    _brushSpacing = def->spacing;
    _brushScale = def->scale;
    _brushFollow = def->follow;
    _brushBBoxHint = hinted_box(o);
    _brushDef = std::move(def);
  });
}

// Callers need a loaded scene, because uses inside the brush markup are looked up in it. The box
// is measured anew on each call, with the hint from the JSON as the fallback.
svgscene::Rect VXMSkiaModel::activeBrushBounds() const {
  Rect box = markup_bounds(*_master, _brushMarkup);
  if (box.empty()) box = _brushBBoxHint;
  return box;
}

// With no active brush the kept JSON is empty, and so is the result.
std::string VXMSkiaModel::storedBrushDefinition(const svgscene::Rect& bounds) const {
  return stored_definition(_brushJSON, bounds);
}

// Builds a brush record from artwork: the markup joined and per element, the definitions it refers
// to, and its box. It reads the scene without editing it, so no preview is dropped.
VXMOptString VXMSkiaModel::masterDefineBrushJSON(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    std::vector<uint64_t> list = resolve(nids);
    // With no usable nids from the caller the scene's selection is taken.
    if (list.empty()) list = _master->selection();
    if (list.empty()) return std::nullopt;
    std::string combined;
    json markups = json::array();
    size_t used = 0;
    Rect box;
    for (uint64_t nid : list) {
      const Node* n = std::as_const(*_master).find(nid);
      if (!n) continue;
      ++used;
      // The nids are stripped from a copy, because the scene's own node must keep them.
      Node copy = *n;
      vxm_strip_data_nids(copy);
      const std::string text = svgscene::serialize(copy);
      if (text.empty()) continue;
      combined += text;
      markups.push_back(text);
      // Measured on the node in place, not on the copy, since the world box depends on the
      // transforms of its ancestors.
      world_bounds_of(*_master, *n, box);
    }
    if (combined.empty()) return std::nullopt;
    // Fallback for artwork whose elements give no box of their own, such as a use; the markup
    // measure follows references, but knows nothing of ancestor transforms.
    if (box.empty()) box = markup_bounds(*_master, combined);
    const bool empty = box.empty();
    json out = {{"markup", combined},
                {"markups", markups},
                {"defs", svgscene::referenced_defs_markup(std::as_const(*_master).root(), combined, kDefsBudget)},
                {"x", empty ? 0.0 : box.xmin},
                {"y", empty ? 0.0 : box.ymin},
                {"w", empty ? 0.0 : box.width()},
                {"h", empty ? 0.0 : box.height()},
                {"count", used}};
    // Invalid UTF-8 is replaced here and does not throw, so an odd byte in a text cannot keep the
    // brush from being made. The count entry is the number of nodes found, which may exceed the
    // length of markups.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
  });
}

// Brush and hatch records share one layout, so the hatch command adds nothing of its own.
VXMOptString VXMSkiaModel::masterDefineHatchJSON(const VXMStrings& nids) { return masterDefineBrushJSON(nids); }

VXMOptString VXMSkiaModel::masterDefsMarkupForMarkup(const VXMOptString& markup) {
  if (!_master || !markup || markup->empty()) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    std::string text = svgscene::referenced_defs_markup(std::as_const(*_master).root(), *markup, kDefsBudget);
    // No referenced definitions and a missing scene look the same to the caller: nullopt, never an
    // empty string.
    if (text.empty()) return std::nullopt;
    return text;
  });
}

// ---- brush strokes ---------------------------------------------------------------

std::optional<VXMStrings> VXMSkiaModel::masterApplyBrushToSelection(const VXMStrings& nids,
                                                                    const VXMOptString& brushJSON) {
  if (!_master || !brushJSON) return std::nullopt;
  return vxm_guarded(std::optional<VXMStrings>{}, [&]() -> std::optional<VXMStrings> {
    // The JSON, its markup and the artwork box are all checked before the preview is dropped, so
    // an unusable brush leaves the drawing untouched.
    const json o = parse_object(*brushJSON);
    std::string markup;
    if (!o.is_object() || !string_of(o, "markup", markup) || markup.empty()) return std::nullopt;
    const svgscene::BrushDef def = brush_def_of(o);
    std::string brush_id;
    string_of(o, "id", brush_id);
    Rect bounds;
    if (!art_box_of(*_master, o, markup, bounds)) return std::nullopt;
    const std::string stored = stored_definition(*brushJSON, bounds);
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return std::nullopt;
    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::IdSource make_id = [&ids] { return ids.next(); };

    // Finished groups wait here until the whole selection has been read. The scene is edited only
    // after that, so the node pointers in the loop stay good and no transaction is opened when
    // nothing could be built.
    struct Made {
      uint64_t old;
      Node group;
    };
    std::vector<Made> made;
    // The strokes of the whole selection share one bound on the art they copy.
    svgscene::CopyBudget budget;
    for (uint64_t nid : list) {
      const Node* n = std::as_const(*_master).find(nid);
      if (!n || !n->is_element()) continue;
      uint64_t parent = 0;
      size_t index = 0;
      // A node needs a parent in which it can be replaced; one without is skipped.
      if (!_master->find_parent_and_index(nid, parent, index)) continue;
      svgscene::BrushRef ref;
      // An existing brush stroke is rebuilt along its stored spine. The stamps themselves are
      // never taken as the new spine.
      const bool rebuild = is_brush_stroke(*n) && svgscene::read_brush_ref(*n, ref);
      // A rebuilt stroke keeps the paint of its stamps; anything else takes
      // its own paint as it is drawn. Only what neither side paints takes
      // the document's current shape paint.
      svgscene::PaintPair paint = rebuild ? svgscene::first_paints(*n) : drawn_paint(*_master, *n);
      // Both sides have to be empty before the document's paint steps in. An element with just a
      // red stroke keeps its empty fill.
      if (paint.fill.empty() && paint.stroke.empty()) {
        paint.fill = _curShapeFill;
        paint.stroke = _curShapeStroke;
      }
      if (!rebuild) {
        // read_brush_ref may have written to ref before it failed, so it is reset for a fresh
        // stroke.
        ref = {};
        // A path keeps its d text exactly as written; other shapes are converted to path data
        // first.
        ref.spine = n->tag == svgscene::kTagPath ? n->attr("d") : svgscene::path_to_d_exact(svgscene::node_path(*n));
      }
      // Also on a rebuild, the id and definition now name the new brush, while the rest of the
      // stored reference, the spine above all, is carried over.
      ref.brush_id = brush_id;
      ref.def = stored;
      const std::unique_ptr<svgscene::ArcSampler> spine = svgscene::make_spine_sampler(ref.spine);
      // A spine that cannot be sampled skips this element and the others still get their stroke.
      if (!spine) continue;
      svgscene::BrushGroupResult g =
          svgscene::build_brush_group(*spine, art_box(bounds), def, make_id, &ref, nullptr, &paint, &budget);
      if (!g.ok) continue;
      // A rebuilt group takes over the old group's other attributes, transform included. Those
      // named below are left out, because the new group brings its own or, for the nid, must not
      // repeat the old one.
      if (rebuild) {
        std::vector<std::pair<std::string, std::string>> extra;
        for (const svgscene::Attr& a : n->attrs) {
          const std::string_view name = a.name;
          if (a.value.empty() || name == "id" || name == "class" || name == "style" || name == kDataNidAttr ||
              name.rfind("data-vxm-brush-", 0) == 0)
            continue;
          extra.emplace_back(a.name, a.value);
        }
        svgscene::merge_attrs(g.group, extra);
      } else if (const std::string& t = n->attr("transform"); !t.empty()) {
        g.group.put_attr("transform", t);
      }
      made.push_back({nid, std::move(g.group)});
    }
    if (made.empty()) return std::nullopt;
    svgscene::Transaction tx = _master->begin("Apply Brush");
    std::vector<uint64_t> groups;
    for (Made& m : made) {
      // replace_node answers the nid of the new node, or 0 when nothing was replaced; only real
      // ones are selected and returned.
      const uint64_t fresh = tx.replace_node(m.old, std::move(m.group));
      if (fresh) groups.push_back(fresh);
    }
    tx.set_selection_after(groups);
    if (groups.empty() || !vxm_commit_if_changed(*_master, tx)) return std::nullopt;
    return textsFor(groups);
  });
}

// Narrows the nids to strokes made with the brush of this id and passes them to
// masterApplyBrushToSelection, which rebuilds them in one step. A brush without an id is refused,
// since it could not be matched.
std::optional<VXMStrings> VXMSkiaModel::masterUpdateBrushOnSelection(const VXMStrings& nids,
                                                                     const VXMOptString& brushJSON) {
  if (!_master || !brushJSON || brushJSON->empty() || nids.empty()) return std::nullopt;
  return vxm_guarded(std::optional<VXMStrings>{}, [&]() -> std::optional<VXMStrings> {
    const json o = parse_object(*brushJSON);
    std::string id;
    if (!o.is_object() || !string_of(o, "id", id) || id.empty()) return std::nullopt;
    VXMStrings matching;
    for (const std::string& text : nids) {
      // Resolved one at a time so that each text stays paired with its node; the apply call needs
      // the texts again.
      const std::vector<uint64_t> one = resolve({text});
      if (one.empty()) continue;
      const Node* n = std::as_const(*_master).find(one.front());
      if (n && is_brush_stroke(*n) && n->attr("data-vxm-brush-id") == id) matching.push_back(text);
    }
    if (matching.empty()) return std::nullopt;
    return masterApplyBrushToSelection(matching, brushJSON);
  });
}

std::optional<VXMStrings> VXMSkiaModel::masterRemoveBrushFromSelection(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded(std::optional<VXMStrings>{}, [&]() -> std::optional<VXMStrings> {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return std::nullopt;
    svgscene::IdAllocator& ids = _nids->ids();
    svgscene::PencilStyle style;
    // The restored path gets the document's current shape paint, with width 1 when none is set;
    // the colours of the stamps are not read back.
    style.stroke = _curShapeStroke;
    style.fill = _curShapeFill;
    style.width = _curShapeStrokeWidth.value_or(1);
    const svgscene::StrokePaint paint = svgscene::stroke_paint_of(style);
    // As when applying, all replacements are built before the transaction begins, so an empty list
    // ends the command without a step.
    std::vector<std::pair<uint64_t, Node>> paths;
    for (uint64_t nid : list) {
      const Node* n = std::as_const(*_master).find(nid);
      svgscene::BrushRef ref;
      if (!n || !is_brush_stroke(*n) || !svgscene::read_brush_ref(*n, ref)) continue;
      uint64_t parent = 0;
      size_t index = 0;
      if (!_master->find_parent_and_index(nid, parent, index)) continue;
      // The id kept in the brush reference is given back to the path, so references to it hold
      // again; a new id is drawn only when none was stored.
      Node path = svgscene::make_pencil_path(ref.id.empty() ? ids.next() : ref.id, ref.spine, paint);
      if (const std::string& t = n->attr("transform"); !t.empty()) path.put_attr("transform", t);
      paths.emplace_back(nid, std::move(path));
    }
    if (paths.empty()) return std::nullopt;
    dropPreview();
    svgscene::Transaction tx = _master->begin("Remove Brush");
    std::vector<uint64_t> made;
    for (auto& [old, path] : paths)
      if (const uint64_t fresh = tx.replace_node(old, std::move(path))) made.push_back(fresh);
    // The restored paths become the selection, so the caller can go straight on with them.
    tx.set_selection_after(made);
    if (made.empty() || !vxm_commit_if_changed(*_master, tx)) return std::nullopt;
    return textsFor(made);
  });
}

// ---- hatches ---------------------------------------------------------------------

std::optional<VXMStrings> VXMSkiaModel::masterApplyHatchToSelection(const VXMStrings& nids,
                                                                    const VXMOptString& hatchJSON) {
  if (!_master || !hatchJSON) return std::nullopt;
  return vxm_guarded(std::optional<VXMStrings>{}, [&]() -> std::optional<VXMStrings> {
    // As for a brush, the definition has to carry markup and a measurable tile. Elements that
    // cannot be hatched are then skipped one by one, and the command fails only when none is left.
    const json o = parse_object(*hatchJSON);
    std::string markup;
    if (!o.is_object() || !string_of(o, "markup", markup) || markup.empty()) return std::nullopt;
    svgscene::HatchDefinition def;
    def.markup = markup;
    def.markups = strings_of(o, "markups");
    number_of(o, "spacing", def.spacing);
    number_of(o, "scale", def.scale);
    number_of(o, "angle", def.angle);
    std::string hatch_id;
    string_of(o, "id", hatch_id);
    Rect tile;
    if (!art_box_of(*_master, o, markup, tile)) return std::nullopt;
    const std::string stored = stored_definition(*hatchJSON, tile);
    std::vector<svgscene::HatchItem> items;
    for (uint64_t nid : resolve(nids)) {
      const Node* n = std::as_const(*_master).find(nid);
      if (!n || !n->is_element()) continue;
      svgscene::HatchItem item;
      item.nid = nid;
      svgscene::HatchRef ref;
      // An element that is a hatch already is replaced by the new one. Its stored outline, fill
      // rule and group id are used again, so changing a hatch does not wear down the shape.
      if (svgscene::read_hatch_ref(*n, ref)) {
        item.replace = true;
        item.outline = ref.src;
        item.ref.even_odd = ref.even_odd;
        item.ref.group_id = ref.group_id;
      } else {
        svgscene::PathData geometry = svgscene::node_path(*n);
        const Mat3 own = svgscene::node_transform(*n);
        // The outline is stored as bare path data with no transform beside it, so the element's
        // own transform is worked into the points.
        if (!own.is_identity()) svgscene::transform_path(geometry, own);
        item.outline = svgscene::path_to_d_exact(geometry);
        // Kept with the outline because the fill rule decides which inner parts are holes and stay
        // free of tiles.
        item.ref.even_odd = svgscene::trim_lower(vxm_attr_or_style(*n, "fill-rule")) == "evenodd";
      }
      if (item.outline.empty()) continue;
      // Measured from the outline text, so new and replaced hatches go through the same reading.
      item.box = svgscene::path_bounds(svgscene::parse_path(item.outline));
      // Both sides must be positive here, stricter than for the tile: a line encloses no area to
      // fill. Written as a negated comparison, the test turns away NaN as well.
      if (item.box.empty() || !(item.box.width() > 0) || !(item.box.height() > 0)) continue;
      item.ref.src = item.outline;
      item.ref.hatch_id = hatch_id;
      item.ref.def = stored;
      items.push_back(std::move(item));
    }
    if (items.empty()) return std::nullopt;
    // The preview is dropped only now that at least one item is ready.
    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::HatchApplyResult r = svgscene::apply_hatch(*_master, items, tile, def, [&ids] { return ids.next(); });
    if (!r.applied) return std::nullopt;
    return textsFor(r.nids);
  });
}

// Keeps the listed nodes that carry a stored hatch outline and hands them to remove_hatch; other
// nodes in the list are passed over and do not make the command fail.
std::optional<VXMStrings> VXMSkiaModel::masterRemoveHatchFromSelection(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded(std::optional<VXMStrings>{}, [&]() -> std::optional<VXMStrings> {
    std::vector<uint64_t> groups;
    for (uint64_t nid : resolve(nids))
      if (const Node* n = std::as_const(*_master).find(nid); n && !n->attr("data-vxm-hatch-src").empty()) groups.push_back(nid);
    if (groups.empty()) return std::nullopt;
    dropPreview();
    const svgscene::HatchRemoveResult r = svgscene::remove_hatch(*_master, groups);
    if (!r.removed) return std::nullopt;
    return textsFor(r.nids);
  });
}

// Answers the definition shared by the whole list. One nid that names nothing, is no hatch or has
// another definition makes the answer nullopt.
VXMOptString VXMSkiaModel::masterHatchDefForSelection(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    std::optional<std::string> common;
    size_t named = 0;
    for (const std::string& text : nids) {
      const std::vector<uint64_t> one = resolve({text});
      if (one.empty()) return std::nullopt;
      const Node* n = std::as_const(*_master).find(one.front());
      if (!n || n->attr("data-vxm-hatch-src").empty()) return std::nullopt;
      const std::string& def = n->attr("data-vxm-hatch-def");
      // Definitions are compared as text. That works because stored_definition writes them in one
      // fixed form, with sorted keys and no blanks.
      if (def.empty() || (common && *common != def)) return std::nullopt;
      common = def;
      ++named;
    }
    // Reached with nothing counted only when the caller's list was empty.
    if (named == 0) return std::nullopt;
    return common;
  });
}
