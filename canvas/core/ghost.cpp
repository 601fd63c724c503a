/*
 * Produces the outlines that follow the pointer while a selection is transformed. vxm_ghost_shapes
 * walks the tree and flattens the selected elements into polylines, stored in their own
 * coordinates beside a world matrix. vxm_gesture_matrix turns the gesture's state into one matrix,
 * and vxm_ghost_map_into applies both to the points. The flattened shapes do not depend on the
 * gesture matrix, so they can be kept while it changes.
 */
#include "canvas/core/ghost.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "canvas/core/scene_support.h"
#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"

namespace {

// The product works from right to left: the pivot moves to the origin, core acts there, and the
// pivot moves back, so it stays fixed.
svgscene::Mat3 ghost_about(const svgscene::Mat3& core, double px, double py) {
  return svgscene::Mat3::translate(px, py) * core * svgscene::Mat3::translate(-px, -py);
}

// The selected nodes under root (the first of each nid in document order)
// with their world matrices, found in one walk of the tree: a walk per node
// (root.find, then world_transform's chain) over a drawing of 10,000
// elements was most of a gesture's first frame for 1,000 of them. The
// matrices are the products world_transform makes, in its order.
std::unordered_map<uint64_t, std::pair<const svgscene::Node*, svgscene::Mat3>> ghost_selected_worlds(
    const svgscene::Node& root, const std::vector<uint64_t>& selection) {
  std::unordered_map<uint64_t, std::pair<const svgscene::Node*, svgscene::Mat3>> found;
  std::unordered_map<uint64_t, bool> want;
  // Repeated nids collapse into one entry, so left counts distinct nodes and can reach 0. The flag
  // turns true once a node is found.
  for (uint64_t nid : selection) want.emplace(nid, false);
  struct Frame {
    const svgscene::Node* node;
    svgscene::Mat3 world;
    size_t next;
  };
  std::vector<Frame> stack{{&root, {}, 0}};
  size_t left = want.size();
  while (!stack.empty() && left > 0) {
    // f refers into the stack, so next is advanced and world read before the push_back below,
    // which may move the frames.
    Frame& f = stack.back();
    if (f.next >= f.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const svgscene::Node* c = &f.node->children[f.next++];
    const auto w = want.find(c->nid);
    const bool wanted = w != want.end() && !w->second;
    // An unwanted leaf needs no matrix, which spares the product for most of a large flat drawing.
    if (!wanted && c->children.empty()) continue;
    const svgscene::Mat3 world = f.world * svgscene::drawn_node_transform_below(root, *c);
    if (wanted) {
      w->second = true;
      found.emplace(c->nid, std::make_pair(c, world));
      --left;
    }
    // Children are walked even below a found node, since a selected element may lie inside another
    // selected one.
    if (!c->children.empty()) stack.push_back({c, world, 0});
  }
  return found;
}

}  // namespace

// Reflects across a line through the origin at this angle, which takes twice the angle: 0° gives
// diagonal 1, -1 and flips y, while 90° gives -1, 1 and flips x.
svgscene::Mat3 vxm_reflect_core(double degrees) {
  const double t = 2 * degrees * M_PI / 180;
  return {std::cos(t), std::sin(t), std::sin(t), -std::cos(t), 0, 0};
}

// A transform tool outranks resizing, which outranks rotating; an unknown kind or no gesture gives
// the identity. vxm_gesture_pivot must test in the same order, or the pivot would not belong to
// the matrix.
svgscene::Mat3 vxm_gesture_matrix(const VXMGhostGesture& g) {
  if (g.xformTool) {
    const double px = g.xformPivot.x, py = g.xformPivot.y;
    if (g.xformKind == "scale") return ghost_about(svgscene::Mat3::scale(g.sx, g.sy), px, py);
    if (g.xformKind == "rotate") return svgscene::Mat3::rotate_about(g.angle, px, py);
    if (g.xformKind == "shear") return ghost_about(svgscene::Mat3::skew_x(g.xformShear), px, py);
    if (g.xformKind == "reflect") return ghost_about(vxm_reflect_core(g.xformReflect), px, py);
    return {};
  }
  if (g.resizing) return ghost_about(svgscene::Mat3::scale(g.sx, g.sy), g.ax, g.ay);
  if (g.rotating) return svgscene::Mat3::rotate_about(g.angle, g.rotCx, g.rotCy);
  return {};
}

bool vxm_gesture_pivot(const VXMGhostGesture& g, svgscene::Point* pivot) {
  svgscene::Point p;
  if (g.xformTool)
    p = g.xformPivot;
  else if (g.resizing)
    p = {g.ax, g.ay};
  else if (g.rotating)
    p = {g.rotCx, g.rotCy};
  else
    return false;
  // The pivot may be null when the caller only asks whether there is one.
  if (pivot) *pivot = p;
  return true;
}

// Half a screen pixel in world units: a scale of 4 gives 0.125. A scale near zero, negative or NaN
// falls back to 0.5 instead of a huge or negative tolerance.
double vxm_ghost_tolerance(double cameraScale) { return cameraScale > 1e-6 ? 0.5 / cameraScale : 0.5; }

std::vector<std::vector<svgscene::Point>> vxm_ghost_outlines(const svgscene::Node& root,
                                                             const std::vector<uint64_t>& selection,
                                                             const svgscene::Mat3& m, double tol,
                                                             const VXMGhostTextBox& textBox) {
  return vxm_ghost_map(vxm_ghost_shapes(root, selection, tol, textBox), m);
}

std::vector<VXMGhostShape> vxm_ghost_shapes(const svgscene::Node& root, const std::vector<uint64_t>& selection,
                                            double tol, const VXMGhostTextBox& textBox) {
  std::vector<VXMGhostShape> out;
  const auto worlds = ghost_selected_worlds(root, selection);
  for (uint64_t nid : selection) {
    // Each node with its world matrix; children accumulate their own
    // transforms. (The root itself is not a child of the walk.)
    const auto it = worlds.find(nid);
    // The walk starts at the root's children, so a selected root is matched here. A nid that is
    // nowhere in the tree is skipped.
    const svgscene::Node* n = it != worlds.end() ? it->second.first : root.nid == nid ? &root : nullptr;
    if (!n) continue;
    std::vector<std::pair<const svgscene::Node*, svgscene::Mat3>> stack{
        {n, it != worlds.end() ? it->second.second : svgscene::drawn_world_transform(root, nid)}};
    while (!stack.empty()) {
      // Copied by value, because pop_back destroys the entry that a reference would point to.
      auto [e, w] = stack.back();
      stack.pop_back();
      if (vxm_is_shape_tag(e->tag)) {
        VXMGhostShape shape{w, {}};
        for (std::vector<svgscene::Point>& line : svgscene::flatten_path(svgscene::node_path(*e), tol))
          if (!line.empty()) shape.lines.push_back(std::move(line));
        // A path that flattens to nothing adds no shape.
        if (!shape.lines.empty()) out.push_back(std::move(shape));
      } else if (e->tag == svgscene::kTagText && textBox) {
        svgscene::Rect b;
        // The box becomes a closed polyline of five points, the first repeated; when the callback
        // answers false the text gets no outline.
        if (textBox(*e, &b))
          out.push_back({w, {{{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}, {b.xmin, b.ymin}}}});
      }
      // Pushed in reverse so that the last-in, first-out stack visits children in document order.
      for (auto c = e->children.rbegin(); c != e->children.rend(); ++c)
        if (c->is_element()) stack.push_back({&*c, w * svgscene::drawn_node_transform_below(root, *c)});
    }
  }
  return out;
}

std::vector<std::vector<svgscene::Point>> vxm_ghost_map(const std::vector<VXMGhostShape>& shapes,
                                                        const svgscene::Mat3& m) {
  std::vector<std::vector<svgscene::Point>> out;
  vxm_ghost_map_into(shapes, m, &out);
  return out;
}

// Refills the caller's polylines in place, so that calls repeated through a gesture can reuse
// their memory. out must not be null; what it held is overwritten.
void vxm_ghost_map_into(const std::vector<VXMGhostShape>& shapes, const svgscene::Mat3& m,
                        std::vector<std::vector<svgscene::Point>>* out) {
  size_t n = 0;
  for (const VXMGhostShape& shape : shapes) {
    // The world matrix applies first and the gesture second, so m works in world coordinates.
    const svgscene::Mat3 mw = m * shape.world;
    for (const std::vector<svgscene::Point>& line : shape.lines) {
      if (n == out->size()) out->emplace_back();
      std::vector<svgscene::Point>& poly = (*out)[n++];
      poly.resize(line.size());
      for (size_t i = 0; i < line.size(); ++i) poly[i] = mw.apply(line[i]);
    }
  }
  // Cuts off polylines left from an earlier, larger call: with 5 held and 3 written, the last 2
  // go.
  out->resize(n);
}
