/*
 * Gathers every cuttable outline of the scene once, then answers pointer queries from that list.
 * Gathering stores for each outline its matrix, the inverse and a world box; a pick uses the box
 * to skip outlines, the inverse to search in local coordinates and the matrix to bring the found
 * point back. Distances are compared in device pixels after the camera, so the tolerance means the
 * same at each zoom. The list holds copies, so it has to be gathered again after the scene
 * changes.
 */
#include "canvas/core/scissor_pick.h"

#include <algorithm>
#include <cmath>

#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/scissor.h"
#include "scene/geometry/shape_text.h"

namespace {

bool scissorExcluded(std::string_view local) {
  return local == "defs" || local == "clipPath" || local == "mask" || local == "pattern" || local == "marker" ||
         local == "symbol";
}

svgscene::Mat3 scissorInverse(const svgscene::Mat3& m) {
  svgscene::Mat3 inv;
  if (std::fabs(m.determinant()) < 1e-12 || !m.invert(inv)) return {};
  return inv;
}

// The distance from p to the box, 0 inside it.
double scissorBoxDistance(const svgscene::Rect& b, svgscene::Point p) {
  // At most one of the outer two terms is positive, and 0 wins between the edges. For a box 0..10
  // on both axes and the point (13, 14), dx is 3, dy is 4 and the distance 5.
  const double dx = std::max({b.xmin - p.x, 0.0, p.x - b.xmax});
  const double dy = std::max({b.ymin - p.y, 0.0, p.y - b.ymax});
  return std::hypot(dx, dy);
}

svgscene::Rect scissorMappedBox(const svgscene::Rect& b, const svgscene::Mat3& m) {
  svgscene::Rect out;
  // An empty box has no real corners, so mapping them would turn it into a box that covers
  // something.
  if (b.empty()) return out;
  for (double x : {b.xmin, b.xmax})
    for (double y : {b.ymin, b.ymax}) {
      const svgscene::Point p = m.apply(x, y);
      out.add_point(p.x, p.y);
    }
  return out;
}

}  // namespace

std::vector<VXMScissorCandidate> vxm_scissor_candidates(const svgscene::Node& root, bool spine) {
  std::vector<VXMScissorCandidate> out;
  struct Item {
    const svgscene::Node* node;
    svgscene::Mat3 world;
  };
  std::vector<Item> stack{{&root, svgscene::node_transform(root)}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const svgscene::Node& n = *it.node;
    if (n.is_element()) {
      // Skips the subtree too, as its children are never pushed.
      if (scissorExcluded(svgscene::local_name(n.name))) continue;
      std::string d = n.tag == svgscene::kTagPath ? n.attr("d") : svgscene::shape_to_d(n);
      if (d.empty() && spine && n.tag == svgscene::kTagLine) d = svgscene::leaf_to_d(n);
      if (!d.empty()) {
        VXMScissorCandidate c;
        c.nid = n.nid;
        c.world = it.world;
        c.inv = scissorInverse(it.world);
        c.worldBox = scissorMappedBox(svgscene::path_bounds(svgscene::parse_path(d)), it.world);
        // The segments are read from d before the next line moves it away.
        svgscene::read_pick_segments(d, c.segs);
        c.d = std::move(d);
        out.push_back(std::move(c));
      }
    }
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, it.world * svgscene::node_transform(*c)});
  }
  return out;
}

VXMScissorPick vxm_scissor_pick(const std::vector<VXMScissorCandidate>& candidates, svgscene::Point pointer,
                                const svgscene::Mat3& camera, double tol, const std::vector<uint64_t>& lock) {
  VXMScissorPick pick;
  const svgscene::Point pd = camera.apply(pointer);
  double best = tol;
  for (const VXMScissorCandidate& c : candidates) {
    // An empty lock means no restriction, not that nothing may be picked.
    if (!lock.empty() && std::find(lock.begin(), lock.end(), c.nid) == lock.end()) continue;
    // The nearest point lies inside the box: a box farther than the best cannot win.
    if (c.worldBox.empty() || scissorBoxDistance(scissorMappedBox(c.worldBox, camera), pd) > best) continue;
    const svgscene::Point local = c.inv.apply(pointer);
    const svgscene::PathPick p = svgscene::nearest_path_point(c.segs, local.x, local.y);
    if (!p.found) continue;
    const svgscene::Point w = c.world.apply(p.x, p.y);
    const svgscene::Point d = camera.apply(w);
    const double dist = std::hypot(d.x - pd.x, d.y - pd.y);
    // Inclusive, so a later candidate at the same distance replaces the earlier one. The box test
    // above must therefore skip only what is strictly farther. With a tolerance of 6 and a camera
    // that doubles lengths, a point 2.5 world units away is 5 pixels off and is taken; one 4 units
    // away is 8 off and is not.
    if (dist <= best) {
      best = dist;
      pick = {true, c.nid, p.segment, p.t, w};
    }
  }
  return pick;
}
