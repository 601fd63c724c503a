// Shape creation, select all and element ids.
#include <cmath>
#include <utility>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/model_limits.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/numfmt.h"
#include "scene/structure/layers.h"

using svgscene::fmt_g;
using svgscene::Node;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Guards the numbers before they become attribute text, since "nan" and "inf" are not valid SVG
// numbers. Plain comparisons such as w <= 0 would let NaN through.
bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Rounded to thousandths, halves away from zero, then fmt_g.
std::string milli(double v) { return fmt_g(std::round(v * 1000) / 1000); }

// "M" x "," y, then "L" x "," y per further vertex, then "Z"; no blanks.
std::string vertex_path(const std::vector<svgscene::Point>& points) {
  std::string d;
  for (size_t i = 0; i < points.size(); ++i) {
    d += i == 0 ? 'M' : 'L';
    d += milli(points[i].x);
    d += ',';
    d += milli(points[i].y);
  }
  // "Z" draws the last edge back to the start, so the first vertex is not repeated. The two
  // callers pass at least three and six points.
  d += 'Z';
  return d;
}

}  // namespace

// Path data for a regular polygon. Angles are in radians and the first vertex lies at angle rot:
// with four sides and rot 0 the vertices stand at 0, π/2, π and 3π/2, beginning at (cx + r, cy).
// Fewer than three sides, including zero and negatives, become three. There is no upper limit
// here; masterCreatePolygon sets one before calling.
std::string vxm_polygon_d(double cx, double cy, double r, int64_t sides, double rot) {
  const int64_t n = sides > 3 ? sides : 3;
  std::vector<svgscene::Point> points;
  points.reserve(size_t(n));
  for (int64_t i = 0; i < n; ++i) {
    const double angle = rot + double(2 * i) * kPi / double(n);
    points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  return vertex_path(points);
}

// Path data for a star, with two vertices per tip at half the angular step of a polygon. Five tips
// give ten vertices 36 degrees apart. Even positions use r1 and odd ones r2, so the first vertex
// is a tip at angle rot when r1 is the larger. Fewer than three tips become three.
std::string vxm_star_d(double cx, double cy, double r1, double r2, int64_t tips, double rot) {
  const int64_t n = tips > 3 ? tips : 3;
  std::vector<svgscene::Point> points;
  points.reserve(size_t(2 * n));
  for (int64_t i = 0; i < 2 * n; ++i) {
    const double angle = rot + double(i) * kPi / double(n);
    const double radius = i % 2 == 0 ? r1 : r2;
    points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return vertex_path(points);
}

// Adds the finished element as the last child of the layer, which paints it above the layer's
// other content, and selects it. The caller must have checked _master and resolved the layer.
VXMOptString VXMSkiaModel::insertShape(uint64_t layer, const std::string& label, Node element) {
  dropPreview();
  svgscene::Transaction tx = _master->begin(label);
  // The layer is looked up after dropPreview because a rollback can change the tree, and the child
  // count must be the current one.
  const Node* group = std::as_const(*_master).find(layer);
  const uint64_t nid = tx.insert_node(layer, group ? group->children.size() : 0, std::move(element));
  // A nid of zero means the insertion was refused; the transaction is closed by a rollback so that
  // it does not stay open.
  if (nid == 0) {
    _master->rollback(tx);
    return std::nullopt;
  }
  tx.set_selection_after({nid});
  _master->commit(tx);
  const std::string text = textFor(nid);
  if (text.empty()) return std::nullopt;
  return text;
}

// Geometry, then "id", the current shape paint and "style"; a line writes
// its own order.
VXMOptString VXMSkiaModel::createShapeIn(const VXMOptString& layer, const std::string& label,
                                         const std::string& name, VXMAttrPairs geometry) {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    // An absent layer is passed as empty text, together with the model's current layer. Zero means
    // no layer was found, and the call ends before an id is taken or the preview is dropped.
    const uint64_t target = vxm_resolve_layer(*_master, layer.value_or(""), _currentLayer);
    if (target == 0) return std::nullopt;
    svgscene::IdAllocator& ids = _nids->ids();
    // The geometry pairs come first in the list, and the id and paint are appended behind them,
    // which fixes the attribute order in the markup.
    VXMAttrPairs attrs = std::move(geometry);
    attrs.emplace_back("id", ids.next());
    const std::string width = vxm_stroke_width_text(_curShapeStrokeWidth, "1.5");
    // A line has no interior, so the current fill is ignored and "none" is written. Without a
    // stroke paint the width is still recorded, but the join and cap are left out.
    if (name == "line") {
      const bool stroke = !vxm_is_no_paint(_curShapeStroke);
      if (stroke) attrs.emplace_back("stroke", _curShapeStroke);
      attrs.emplace_back("stroke-width", width);
      if (stroke) {
        attrs.emplace_back("stroke-linejoin", "round");
        attrs.emplace_back("stroke-linecap", "round");
      }
      attrs.emplace_back("fill", "none");
    } else {
      vxm_add_paint_attrs(attrs, _curShapeFill, _curShapeStroke, width, true);
    }
    return insertShape(target, label, svgscene::make_empty_element(name, attrs));
  });
}

// Turns a dragged box into a shape. An ellipse is described by centre and radii: x = 10 and w = 40
// give cx = 30 and rx = 20. A kind that is neither "ellipse" nor "roundedrect" yields a plain
// rectangle.
VXMOptString VXMSkiaModel::masterCreateShape(const VXMOptString& kind, const VXMOptString& currentLayer, double x,
                                             double y, double w, double h) {
  if (!kind || !_master || !finite({x, y, w, h}) || w <= 0 || h <= 0) return std::nullopt;
  if (*kind == "ellipse")
    return createShapeIn(currentLayer, "Create ellipse", "ellipse",
                         {{"cx", fmt_g(x + w * 0.5)}, {"cy", fmt_g(y + h * 0.5)}, {"rx", fmt_g(w * 0.5)},
                          {"ry", fmt_g(h * 0.5)}});
  VXMAttrPairs geometry{{"x", fmt_g(x)}, {"y", fmt_g(y)}, {"width", fmt_g(w)}, {"height", fmt_g(h)}};
  if (*kind == "roundedrect") {
    // The corner radius is fixed here, even for small boxes; SVG itself limits rx and ry to half
    // the side when drawing. masterCreateRoundedRect takes a chosen radius.
    geometry.emplace_back("rx", "10");
    geometry.emplace_back("ry", "10");
    return createShapeIn(currentLayer, "Create rounded rect", "rect", std::move(geometry));
  }
  return createShapeIn(currentLayer, "Create rect", "rect", std::move(geometry));
}

VXMOptString VXMSkiaModel::masterCreateLine(const VXMOptString& layer, double x1, double y1, double x2, double y2) {
  if (!finite({x1, y1, x2, y2})) return std::nullopt;
  if (std::fabs(x2 - x1) < 0.0001 && std::fabs(y2 - y1) < 0.0001) return std::nullopt;
  return createShapeIn(layer, "Create line", "line",
                       {{"x1", fmt_g(x1)}, {"y1", fmt_g(y1)}, {"x2", fmt_g(x2)}, {"y2", fmt_g(y2)}});
}

VXMOptString VXMSkiaModel::masterCreateRoundedRect(const VXMOptString& layer, double x, double y, double w, double h,
                                                   double rx) {
  if (!finite({x, y, w, h, rx}) || w <= 0 || h <= 0) return std::nullopt;
  // The radius is held between zero and half the shorter side: w = 100, h = 30 and rx = 40 give
  // 15, and a negative rx gives 0.
  const std::string r = fmt_g(std::max(std::min(rx, std::min(w, h) * 0.5), 0.0));
  return createShapeIn(layer, "Create rounded rect", "rect",
                       {{"x", fmt_g(x)}, {"y", fmt_g(y)}, {"width", fmt_g(w)}, {"height", fmt_g(h)}, {"rx", r},
                        {"ry", r}});
}

// The form without a side count draws a hexagon.
VXMOptString VXMSkiaModel::masterCreatePolygon(const VXMOptString& layer, double cx, double cy, double r, double rot) {
  return masterCreatePolygon(layer, cx, cy, r, 6, rot);
}

VXMOptString VXMSkiaModel::masterCreatePolygon(const VXMOptString& layer, double cx, double cy, double r,
                                               int64_t sides, double rot) {
  // Only the upper bound on sides is refused, since it limits how much path text is built; low
  // counts are raised to three by vxm_polygon_d.
  if (!finite({cx, cy, r, rot}) || r <= 0 || sides > kMaxShapeVertices) return std::nullopt;
  return createShapeIn(layer, "Create polygon", "path", {{"d", vxm_polygon_d(cx, cy, r, sides, rot)}});
}

VXMOptString VXMSkiaModel::masterCreateStar(const VXMOptString& layer, double cx, double cy, double r, double rot) {
  if (!finite({cx, cy, r, rot}) || r <= 0) return std::nullopt;
  // The short form means five tips with an inner radius of half the outer one.
  return masterCreateStar(layer, cx, cy, r, r * 0.5, 5, rot);
}

VXMOptString VXMSkiaModel::masterCreateStar(const VXMOptString& layer, double cx, double cy, double r1, double r2,
                                            int64_t points, double rot) {
  // The limit is halved because each tip adds two vertices to the path.
  if (!finite({cx, cy, r1, r2, rot}) || r1 <= 0 || points > kMaxShapeVertices / 2) return std::nullopt;
  // A zero or negative inner radius is replaced by half of r1. An r2 above r1 is accepted, and
  // then the odd vertices are the outer ones.
  if (r2 <= 0) r2 = r1 * 0.5;
  return createShapeIn(layer, "Create star", "path", {{"d", vxm_star_d(cx, cy, r1, r2, points, rot)}});
}

// With a layer resolved, picks its selectable direct children and also the loose elements that sit
// beside the layers under the root. Without one, it offers the root's own children. A nested group
// is taken as a single item and its content is not visited.
VXMStrings VXMSkiaModel::masterSelectAllNids(const VXMOptString& layer) {
  if (!_master) return {};
  return vxm_guarded<VXMStrings>({}, [&] {
    const uint64_t target = vxm_resolve_layer(*_master, layer.value_or(""), _currentLayer);
    _nids->dedupe();
    const Node* root = std::as_const(*_master).svg_root();
    if (!root) return VXMStrings{};
    std::vector<uint64_t> picked;
    auto take = [&](const Node& n) {
      if (vxm_is_selectable(n)) picked.push_back(n.nid);
    };
    if (target != 0) {
      if (const Node* g = std::as_const(*_master).find(target))
        for (const Node& c : g->children) take(c);
      // Layer nids are gathered so that layers, the target included, are not picked as if they
      // were loose elements.
      std::vector<uint64_t> layers;
      for (const svgscene::LayerInfo& l : svgscene::list_layers(*_master)) layers.push_back(l.nid);
      for (const Node& c : root->children)
        if (std::find(layers.begin(), layers.end(), c.nid) == layers.end()) take(c);
    } else {
      for (const Node& c : root->children) take(c);
    }
    return textsFor(picked);
  });
}

// Gives ids to drawable elements that lack one and returns how many were added. It writes straight
// into the nodes, not through a transaction, so the change makes no undo step. Content under defs
// and tspan elements is passed over.
int64_t VXMSkiaModel::masterEnsureElementIds() {
  if (!_master) return 0;
  return vxm_guarded<int64_t>(0, [&] {
    svgscene::IdAllocator& ids = _nids->ids();
    int64_t count = 0;
    std::vector<std::pair<Node*, bool>> stack{{&_master->root(), false}};
    while (!stack.empty()) {
      auto [n, in_defs] = stack.back();
      stack.pop_back();
      const bool is_defs = n->is_element() && n->tag == svgscene::kTagDefs;
      if (n->is_element() && !in_defs && !is_defs && vxm_is_drawable_tag(*n) &&
          svgscene::local_name(n->name) != "tspan" && n->attr("id").empty()) {
        const std::string id = ids.next();
        // An element with an empty id attribute also reaches this point. It is left alone and not
        // counted, because a second id attribute on one element would be malformed XML.
        const bool has_id = std::any_of(n->attrs.begin(), n->attrs.end(),
                                        [](const svgscene::Attr& a) { return a.name == "id"; });
        if (!has_id) {
          n->attrs.push_back(svgscene::make_attr("id", id));
          ++count;
        }
      }
      // Children are pushed in reverse so that they are popped in document order, which is also
      // the order in which ids are handed out. The defs flag passes down to the whole subtree.
      // Adding attributes does not move nodes, so the stacked pointers stay valid.
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
        stack.push_back({&*it, in_defs || is_defs});
    }
    return count;
  });
}
