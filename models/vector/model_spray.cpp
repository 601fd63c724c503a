// Spray strokes and erase strokes.
#include <cmath>
#include <utility>
#include <nlohmann/json.hpp>
#include <random>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/model_limits.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/eraser.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/spray.h"
#include "scene/geometry/transform.h"
#include "scene/structure/arrange.h"
#include "scene/structure/layers.h"

using nlohmann::json;

namespace {

// The spray record from the parameter dictionary: numbers (strings for
// shape, origin and rotate) clamped as the tool expects; other values keep
// the defaults.
svgscene::SprayParams spray_params(const json& dict, std::optional<uint64_t>& seed) {
  // Starts from the record's defaults and overwrites just what the dictionary supplies in usable
  // form; anything but an object leaves the defaults and no seed.
  svgscene::SprayParams p;
  if (!dict.is_object()) return p;
  auto number = [&](const char* key, double& out) {
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_number()) return false;
    out = it->get<double>();
    // False for an infinite value even though out has been written, so callers may use v only
    // after a true result.
    return std::isfinite(out);
  };
  auto text = [&](const char* key) -> std::string {
    auto it = dict.find(key);
    return it != dict.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  double v = 0;
  if (number("width", v) && v > 0) p.width = v;
  // The lower bound of 1 matters because masterSprayStroke divides by the density. Clamping
  // precedes the cast, which keeps a huge number within int32_t: 2.6 becomes 3 and 0 becomes 1.
  if (number("density", v)) p.density = int32_t(std::clamp(std::round(v), 1.0, double(kMaxSprayAttempts)));
  if (number("dotWidth", v)) p.dot_width = std::max(v, 0.25);
  if (number("dotVariance", v)) p.dot_variance = std::max(v, 0.0);
  if (number("opacity", v)) p.opacity = std::clamp(v, 0.05, 1.0);
  if (number("opacityVar", v)) p.opacity_var = std::clamp(v, 0.0, 1.0);
  if (number("edgeFade", v)) p.edge_fade = std::clamp(v, 0.0, 1.0);
  if (number("direction", v)) p.direction = v;
  if (number("spread", v)) p.spread = std::clamp(v, 1.0, 360.0);
  static const char* const kShapes[] = {"square", "triangle", "diamond", "star", "cross", "hexagon"};
  const std::string shape = text("shape");
  // The enumerator value is the list position plus one, so "star" at position 3 becomes 4. The
  // order of this list must therefore match SprayShape. Unknown or missing text keeps the default
  // shape.
  for (int i = 0; i < 6; ++i)
    if (shape == kShapes[i]) p.shape = svgscene::SprayShape(i + 1);
  const std::string origin = text("origin");
  // Unlike the numbers, origin and rotate are assigned for any dictionary object, so missing or
  // unknown text gives 0 whatever the record's defaults are.
  p.origin = origin == "center" ? 1 : origin == "edges" ? 2 : 0;
  p.rotate = text("rotate") == "random" ? 1 : 0;
  // Converting a double of 2^64 or more to uint64_t is undefined, so such seeds become UINT64_MAX.
  // Smaller ones lose their fraction, 7.9 becoming 7, and zero or negative values count as no
  // seed.
  if (number("seed", v) && v > 0) seed = v >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(v);
  return p;
}

// Paint an erased shape hands on to the path that replaces it.
const char* const kErasePaint[] = {"fill",          "fill-opacity",     "stroke",          "stroke-width", "stroke-opacity",
                                   "stroke-dasharray", "stroke-linecap", "stroke-linejoin", "opacity"};

// Boxes that merely touch count as overlapping: x ranges 0 to 10 and 10 to 20 meet if the y ranges
// do too. An empty box overlaps nothing.
bool overlaps(const svgscene::Rect& a, const svgscene::Rect& b) {
  return !a.empty() && !b.empty() && a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

}  // namespace

// Scatters dots around each pointer position, gathers them in one list and hands that list to
// spray_stroke as a single new item on the layer. Returns the item's nid text, or nothing if the
// stroke was refused or left no dots.
VXMOptString VXMSkiaModel::masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer,
                                             const json& params) {
  if (!_master || points.empty()) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const uint64_t target = vxm_resolve_layer(*_master, layer.value_or(""), _currentLayer);
    if (target == 0) return std::nullopt;
    std::optional<uint64_t> seed;
    const svgscene::SprayParams p = spray_params(params, seed);
    // Refused rather than left to fill memory: more tries than the budget.
    if (int64_t(points.size()) > kMaxSprayAttempts / p.density) return std::nullopt;
    const double width = p.width > 0 ? p.width : 10;
    const std::string colour = svgscene::spray_colour(_curShapeFill, _curShapeStroke);
    // A given seed makes the stroke repeatable, since the generator's sequence is fixed by the C++
    // standard. Without one, each stroke starts from a fresh random_device value.
    std::mt19937_64 gen(seed ? *seed : uint64_t(std::random_device{}()));
    // Scales a 64-bit draw to the range 0 to 1 with plain arithmetic, so the result does not
    // depend on how a library implements its distributions.
    const svgscene::SprayRandom random = [&gen] { return double(gen()) * 0x1p-64; };
    // The keys and the dot list are shared by the calls for all points, so each call sees what
    // earlier points in the stroke left there.
    svgscene::SprayKeys used;
    std::vector<svgscene::SprayDot> dots;
    for (const VXMPoint& pt : points) svgscene::spray_dots(p, random, used, dots, pt.x, pt.y, width);
    // Tested before the preview is dropped or an id is taken, so a stroke without dots changes
    // nothing.
    if (dots.empty()) return std::nullopt;
    const svgscene::Node* group = std::as_const(*_master).find(target);
    svgscene::IdAllocator& ids = _nids->ids();
    dropPreview();
    // No transaction is opened here: spray_stroke is given the scene itself, the end of the layer
    // as position, and a callback for ids.
    const svgscene::SprayResult r =
        svgscene::spray_stroke(*_master, target, group ? group->children.size() : 0, dots, colour, p.shape,
                               [&ids] { return ids.next(); }, p.opacity);
    if (!r.ok || r.nid == 0) return std::nullopt;
    const std::string text = textFor(r.nid);
    if (text.empty()) return std::nullopt;
    return text;
  });
}

VXMOptString VXMSkiaModel::masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer,
                                             double width) {
  // A positive width becomes a dictionary with one key. Otherwise a null value is passed, which
  // spray_params answers with its defaults.
  return masterSprayStroke(points, layer, width > 0 ? json{{"width", width}} : json());
}

VXMOptString VXMSkiaModel::masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer) {
  return masterSprayStroke(points, layer, 0.0);
}

// Cuts the eraser's swept area out of the filled shapes it meets. The area is built once in world
// coordinates, then mapped into each shape's own coordinates for the cut. All changes share one
// transaction, so one undo restores the whole stroke.
bool VXMSkiaModel::masterEraseStroke(const std::vector<VXMPoint>& points, double width) {
  if (!_master || points.size() < 2) return false;
  return vxm_guarded(false, [&] {
    const double half = svgscene::eraser_width(width, 1.0) * 0.5;
    std::vector<svgscene::Point> stroke;
    stroke.reserve(points.size());
    for (const VXMPoint& p : points) stroke.push_back({p.x, p.y});
    const svgscene::PathData footprint = svgscene::eraser_footprint(stroke, half);
    if (footprint.empty()) return false;
    const svgscene::Rect reach = svgscene::path_bounds(footprint);

    std::vector<uint64_t> candidates;
    // Elements are gathered from visible, unlocked layers other than guides, so locked or hidden
    // artwork survives a stroke drawn across it.
    for (const svgscene::LayerInfo& l : svgscene::list_layers(*_master)) {
      const svgscene::Node* g = std::as_const(*_master).find(l.nid);
      if (!g || !l.visible || l.locked || vxm_is_guides_layer(*g)) continue;
      vxm_collect_selectable(*g, candidates);
    }
    if (candidates.empty()) return false;

    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    svgscene::Transaction tx = _master->begin("Erase");
    std::vector<uint64_t> made;
    for (uint64_t nid : candidates) {
      // A cheap box test in world coordinates comes first, which spares distant shapes the path
      // building and cutting below.
      if (!overlaps(svgscene::node_world_bounds(*_master, nid), reach)) continue;
      const svgscene::Node* el = std::as_const(*_master).find(nid);
      // Lines and shapes with fill "none" have no filled area to cut, so the eraser passes over
      // them.
      if (!el || el->tag == svgscene::kTagLine || vxm_attr_or_style(*el, "fill") == "none") continue;
      const svgscene::PathData shape = svgscene::node_path(*el);
      if (shape.empty()) continue;
      const svgscene::Mat3 m = svgscene::world_transform(*_master, nid);
      svgscene::Mat3 inv;
      // A transform that flattens the shape to almost no area cannot be inverted reliably, so the
      // footprint could not be mapped back into its coordinates.
      if (std::abs(m.determinant()) < 1e-12 || !m.invert(inv)) continue;
      // The footprint is copied for each shape because each has its own transform. Cutting in
      // local coordinates lets the result be written back under the unchanged transform attribute.
      svgscene::PathData local = footprint;
      svgscene::transform_path(local, inv);
      // The square root of the determinant turns an area factor into a length factor. For a shape
      // enlarged by 2 the inverse determinant is 0.25 and the scale 0.5, so a half width of 6
      // becomes 3 locally. Uneven scaling gives the geometric mean of both axes.
      const double scale = std::sqrt(std::abs(inv.determinant()));
      const double local_half = std::isfinite(scale) && scale != 0 ? half * scale : half;
      const bool even_odd = vxm_attr_or_style(*el, "fill-rule") == "evenodd";
      const svgscene::EraseResult cut = svgscene::erase_from_shape(shape, local, even_odd, local_half);
      // Status 0 leaves the shape as it is and status 1 brings a remaining path. Other results
      // leave d empty, and the element is then removed.
      if (cut.status == 0) continue;
      const std::string d = cut.status == 1 ? svgscene::result_path_d(cut.path) : std::string();
      if (d.empty()) {
        tx.remove_node(nid);
        continue;
      }
      // An existing path is edited in place and so keeps its id and other attributes. The fill
      // rule is written together with the new data, because under "nonzero" an erased hole could
      // fill in again.
      if (el->tag == svgscene::kTagPath) {
        tx.set_attr(nid, "d", d);
        tx.set_attr(nid, "fill-rule", std::string("evenodd"));
        continue;
      }
      // A rect, ellipse or other basic shape cannot hold the cut outline, so a path replaces it.
      // What it hands on, the listed paint and the transform, is copied before the element is
      // removed; the path gets a new id.
      VXMAttrPairs attrs;
      for (const char* name : kErasePaint) {
        std::string v = vxm_attr_or_style(*el, name);
        if (!v.empty()) attrs.emplace_back(name, std::move(v));
      }
      if (const std::string& t = el->attr("transform"); !t.empty()) attrs.emplace_back("transform", t);
      attrs.emplace_back("id", ids.next());
      attrs.emplace_back("d", d);
      attrs.emplace_back("fill-rule", "evenodd");
      uint64_t parent = 0;
      size_t index = 0;
      // The position is looked up inside the loop because removals made earlier in this stroke can
      // shift siblings. Removing the shape and inserting the path at the same index keeps the
      // stacking order.
      if (!_master->find_parent_and_index(nid, parent, index)) continue;
      svgscene::Node path = svgscene::make_empty_element("path", attrs);
      tx.remove_node(nid);
      if (const uint64_t added = tx.insert_node(parent, index, std::move(path))) made.push_back(added);
    }
    tx.set_selection_after({});
    // Returns false if no shape was altered, even though candidates existed.
    if (!vxm_commit_if_changed(*_master, tx)) return false;
    (void)textsFor(made);
    return true;
  });
}

// The form without a width passes 0 and leaves the choice of size to eraser_width.
bool VXMSkiaModel::masterEraseStroke(const std::vector<VXMPoint>& points) { return masterEraseStroke(points, 0.0); }
