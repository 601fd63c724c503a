#include "canvas/core/snapping.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_data.h"

namespace {

// The first pair within tol; a later one wins only when nearer by more than 1e-9.
bool snapping_axis(const double values[3], const std::vector<double>& cands, double tol, double* diff, double* cand) {
  bool found = false;
  for (int i = 0; i < 3; ++i)
    for (double c : cands) {
      const double d = c - values[i];
      if (!(std::fabs(d) <= tol)) continue;
      if (!found || std::fabs(d) < std::fabs(*diff) - 1e-9) {
        *diff = d;
        *cand = c;
        found = true;
      }
    }
  return found;
}

bool snapping_excluded_tag(std::string_view local) {
  return local == "defs" || local == "clipPath" || local == "mask" || local == "pattern" || local == "marker" ||
         local == "symbol";
}

}  // namespace

void vxm_sg_add_box(const svgscene::Rect& box, std::vector<double>& xs, std::vector<double>& ys) {
  if (box.empty()) return;
  xs.insert(xs.end(), {box.xmin, (box.xmin + box.xmax) / 2, box.xmax});
  ys.insert(ys.end(), {box.ymin, (box.ymin + box.ymax) / 2, box.ymax});
}

VXMSmartGuideHit vxm_sg_apply(const svgscene::Rect& box, const std::vector<double>& xs, const std::vector<double>& ys,
                              double tol, svgscene::Point& delta) {
  VXMSmartGuideHit hit;
  if (box.empty()) return hit;
  const double bx[3] = {box.xmin + delta.x, (box.xmin + box.xmax) / 2 + delta.x, box.xmax + delta.x};
  const double by[3] = {box.ymin + delta.y, (box.ymin + box.ymax) / 2 + delta.y, box.ymax + delta.y};
  double d = 0;
  if (snapping_axis(bx, xs, tol, &d, &hit.x)) {
    delta.x += d;
    hit.hasX = true;
  }
  if (snapping_axis(by, ys, tol, &d, &hit.y)) {
    delta.y += d;
    hit.hasY = true;
  }
  return hit;
}

std::vector<svgscene::Point> vxm_sp_anchor_points(const svgscene::Node& el) {
  std::vector<svgscene::Point> out;
  auto num = [&](const char* name) { return el.attr_num(name, 0); };
  switch (el.tag) {
    case svgscene::kTagPath:
      for (const svgscene::PathCmd& c : svgscene::node_path(el).cmds) {
        if (c.op == svgscene::PathOp::Z) continue;
        if (c.op == svgscene::PathOp::Q)
          out.push_back({c.x2, c.y2});
        else if (c.op == svgscene::PathOp::C)
          out.push_back({c.x3, c.y3});
        else
          out.push_back({c.x, c.y});
      }
      break;
    case svgscene::kTagRect: {
      const double x = num("x"), y = num("y"), w = num("width"), h = num("height");
      out = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
      break;
    }
    case svgscene::kTagCircle:
    case svgscene::kTagEllipse: {
      const double cx = num("cx"), cy = num("cy");
      const double rx = el.tag == svgscene::kTagCircle ? num("r") : num("rx");
      const double ry = el.tag == svgscene::kTagCircle ? num("r") : num("ry");
      out = {{cx + rx, cy}, {cx - rx, cy}, {cx, cy + ry}, {cx, cy - ry}};
      break;
    }
    case svgscene::kTagLine:
      out = {{num("x1"), num("y1")}, {num("x2"), num("y2")}};
      break;
    case svgscene::kTagPolyline:
    case svgscene::kTagPolygon:
      for (const svgscene::PathCmd& c : svgscene::node_path(el).cmds)
        if (c.op != svgscene::PathOp::Z) out.push_back({c.x, c.y});
      break;
    default:
      break;
  }
  return out;
}

void vxm_sp_collect(const svgscene::Node& root, const std::vector<uint64_t>& selection,
                    std::vector<svgscene::Point>& candidates, std::vector<svgscene::Point>& selected) {
  struct Item {
    const svgscene::Node* node;
    svgscene::Mat3 world;
    bool excluded, sel;
  };
  // Looked up for every element of the drawing: a sorted copy, not a scan.
  std::vector<uint64_t> chosen(selection);
  std::sort(chosen.begin(), chosen.end());
  std::vector<Item> stack{{&root, svgscene::Mat3(), false, false}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const svgscene::Node& n = *it.node;
    if (n.is_element() && !it.excluded && n.attr("data-vxm-guide").empty() && n.attr("id").rfind("vxm_", 0) != 0) {
      std::vector<svgscene::Point>& to = it.sel ? selected : candidates;
      const size_t cap = it.sel ? kVXMSnapMaxSelectionPoints : kVXMSnapMaxCandidates;
      // A full list takes no more points: their anchors are not worked out.
      if (to.size() < cap)
        for (const svgscene::Point& p : vxm_sp_anchor_points(n)) {
          if (to.size() >= cap) break;
          to.push_back(it.world.apply(p));
        }
    }
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) {
      if (!c->is_element()) continue;
      const bool excluded = it.excluded || snapping_excluded_tag(svgscene::local_name(c->name));
      const bool sel = it.sel || std::binary_search(chosen.begin(), chosen.end(), c->nid);
      stack.push_back({&*c, it.world * svgscene::node_transform(*c), excluded, sel});
    }
  }
}

bool vxm_sp_apply(const std::vector<svgscene::Point>& movingPts, const std::vector<svgscene::Point>& candidates,
                  double tol, svgscene::Point& delta, svgscene::Point* hit) {
  double best = tol * tol;
  bool found = false;
  svgscene::Point off, at;
  for (const svgscene::Point& p : movingPts)
    for (const svgscene::Point& c : candidates) {
      const double ox = c.x - (p.x + delta.x), oy = c.y - (p.y + delta.y);
      const double d2 = ox * ox + oy * oy;
      if (d2 < best) {
        best = d2;
        off = {ox, oy};
        at = c;
        found = true;
      }
    }
  if (!found) return false;
  delta.x += off.x;
  delta.y += off.y;
  if (hit) *hit = at;
  return true;
}

namespace {

// Walks the subtree in document order with world matrices, skipping
// definitions; guides and "vxm_" ids give no vertices when checkOwn is set.
void snapping_walk_vertices(const svgscene::Node& top, const svgscene::Mat3& world, bool checkOwn,
                            std::vector<svgscene::Point>& out) {
  struct Item {
    const svgscene::Node* node;
    svgscene::Mat3 world;
  };
  std::vector<Item> stack{{&top, world}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const svgscene::Node& n = *it.node;
    if (n.is_element() && snapping_excluded_tag(svgscene::local_name(n.name))) continue;
    if (n.is_element() &&
        !(checkOwn && (!n.attr("data-vxm-guide").empty() || n.attr("id").rfind("vxm_", 0) == 0)))
      for (const svgscene::Point& p : vxm_sp_anchor_points(n)) out.push_back(it.world.apply(p));
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, it.world * svgscene::node_transform(*c)});
  }
}

}  // namespace

std::vector<svgscene::Point> vxm_measure_vertices(const svgscene::Node& root) {
  std::vector<svgscene::Point> out;
  snapping_walk_vertices(root, svgscene::node_transform(root), true, out);
  return out;
}

std::vector<svgscene::Point> vxm_pivot_vertices(const svgscene::Node& root, const std::vector<uint64_t>& nodes) {
  std::vector<svgscene::Point> out;
  for (uint64_t nid : nodes)
    if (const svgscene::Node* n = root.find(nid))
      snapping_walk_vertices(*n, svgscene::world_transform(root, nid), false, out);
  return out;
}

bool vxm_snap_nearest_vertex(const std::vector<svgscene::Point>& candidates, const svgscene::Mat3& camera,
                             svgscene::Point pointer, double* best, svgscene::Point* out) {
  double b2 = *best * *best;
  // The tolerance is inclusive: a vertex exactly at it, give or take the
  // rounding of the view's round trip, still snaps.
  const double slack = b2 * 1e-9;
  bool found = false;
  for (const svgscene::Point& c : candidates) {
    const svgscene::Point d = camera.apply(c);
    const double dx = d.x - pointer.x, dy = d.y - pointer.y;
    const double d2 = dx * dx + dy * dy;
    if (d2 <= b2 + slack) {
      b2 = d2;
      *out = c;
      found = true;
    }
  }
  if (found) *best = std::sqrt(b2);
  return found;
}

bool vxm_snap_box_points(const svgscene::Rect& box, const svgscene::Mat3& camera, svgscene::Point pointer,
                         double* best, svgscene::Point* out) {
  if (!(box.xmin <= box.xmax && box.ymin <= box.ymax)) return false;
  const double xs[3] = {box.xmin, (box.xmin + box.xmax) / 2, box.xmax};
  const double ys[3] = {box.ymin, (box.ymin + box.ymax) / 2, box.ymax};
  bool found = false;
  for (double y : ys)
    for (double x : xs) {
      const svgscene::Point d = camera.apply(x, y);
      const double dist = std::hypot(d.x - pointer.x, d.y - pointer.y);
      if (dist < *best) {
        *best = dist;
        *out = {x, y};
        found = true;
      }
    }
  return found;
}
