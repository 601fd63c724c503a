/*
 * Finds the small correction that lines a dragged box or point set up with nearby geometry. Smart
 * guides compare three positions per axis against candidate coordinates and settle x and y
 * separately, while point snapping moves both axes at once towards one candidate. Each has a plain
 * scan and an indexed form that must choose the same candidate, so a change to the tie rules of
 * one has to be made in the other. Anchor points come from walks over the scene and are mapped to
 * world units before they are compared. The last two functions measure in device pixels instead
 * and share a running best distance.
 */
#include "canvas/core/snapping.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/transform.h"

namespace {

// One pair of the scan: the first within tol is kept; a later one wins only
// when nearer by more than 1e-9.
inline void snapping_axis_consider(double d, double c, double tol, bool& found, double* diff, double* cand) {
  // Negated so that a NaN difference is dropped as well.
  if (!(std::fabs(d) <= tol)) return;
  // diff is read only once found is set, so callers may pass in a stale value from the other axis.
  if (!found || std::fabs(d) < std::fabs(*diff) - 1e-9) {
    *diff = d;
    *cand = c;
    found = true;
  }
}

// Tries the low edge, then the middle, then the high edge, each against the candidates in list
// order. For values 0, 5, 10 and candidates 2 and 12 with tolerance 3, both edges are 2 away; the
// low edge came first, so candidate 2 is kept.
bool snapping_axis(const double values[3], const std::vector<double>& cands, double tol, double* diff, double* cand) {
  bool found = false;
  for (int i = 0; i < 3; ++i)
    for (double c : cands) snapping_axis_consider(c - values[i], c, tol, found, diff, cand);
  return found;
}

// The same scan over the sorted candidates: the pairs within tol of each value
// lie in one run (c - v grows with c), visited in the plain scan's order. An
// infinite value or tolerance takes the plain scan.
bool snapping_axis_indexed(const double values[3], const std::vector<double>& cands, const VXMSnapAxisIndex& index,
                           double tol, double* diff, double* cand) {
  if (!std::isfinite(tol) || !std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2]))
    return snapping_axis(values, cands, tol, diff, cand);
  bool found = false;
  std::vector<std::pair<uint32_t, double>> run;
  const std::vector<double>& vs = index.values;
  for (int i = 0; i < 3; ++i) {
    const double v = values[i];
    // The first candidate not below v - tol. For v 10 and tolerance 2, values 7, 8, 11, 13 give
    // the run 8, 11. Both bounds use the subtraction of the plain scan, so rounding decides
    // borderline pairs alike.
    const size_t lo = std::partition_point(vs.begin(), vs.end(), [&](double c) { return c - v < -tol; }) - vs.begin();
    const size_t hi = std::partition_point(vs.begin() + lo, vs.end(), [&](double c) { return c - v <= tol; }) - vs.begin();
    if (hi <= lo) continue;
    run.clear();
    for (size_t k = lo; k < hi; ++k) run.push_back({index.order[k], vs[k]});
    // Sorting by original position restores list order. It matters because of the 1e-9 margin:
    // among nearly equal distances the winner depends on which was seen first.
    std::sort(run.begin(), run.end());
    for (const auto& [n, c] : run) snapping_axis_consider(c - v, c, tol, found, diff, cand);
  }
  return found;
}

bool snapping_excluded_tag(std::string_view local) {
  return local == "defs" || local == "clipPath" || local == "mask" || local == "pattern" || local == "marker" ||
         local == "symbol";
}

}  // namespace

// A box from 10 to 30 offers 10, 20 and 30 on its axis, so edges and centres can line up with one
// another. An empty box offers nothing.
void vxm_sg_add_box(const svgscene::Rect& box, std::vector<double>& xs, std::vector<double>& ys) {
  if (box.empty()) return;
  xs.insert(xs.end(), {box.xmin, (box.xmin + box.xmax) / 2, box.xmax});
  ys.insert(ys.end(), {box.ymin, (box.ymin + box.ymax) / 2, box.ymax});
}

// delta is both the drag so far and the result. A box 0..10 dragged by 4 stands at 4, 9, 14; with
// a candidate at 15 and tolerance 2 the high edge is 1 short, so delta.x becomes 5 and hit.x 15.
// An axis without a hit keeps its delta.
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

VXMSnapAxisIndex vxm_sg_index(const std::vector<double>& cands) {
  std::vector<std::pair<double, uint32_t>> v;
  v.reserve(cands.size());
  // NaN would break the ordering the sort relies on, and an infinite candidate can never lie
  // within a finite tolerance. Positions still count the skipped entries, so they match the
  // original list.
  for (size_t i = 0; i < cands.size(); ++i)
    if (std::isfinite(cands[i])) v.push_back({cands[i], uint32_t(i)});
  std::sort(v.begin(), v.end());
  VXMSnapAxisIndex out;
  out.values.reserve(v.size());
  out.order.reserve(v.size());
  for (const auto& [c, i] : v) {
    out.values.push_back(c);
    out.order.push_back(i);
  }
  return out;
}

// Each index must be built from the very list passed beside it: its positions refer to that list,
// and the fallback scans the list itself. The steps mirror vxm_sg_apply.
VXMSmartGuideHit vxm_sg_apply_indexed(const svgscene::Rect& box, const std::vector<double>& xs,
                                      const VXMSnapAxisIndex& xi, const std::vector<double>& ys,
                                      const VXMSnapAxisIndex& yi, double tol, svgscene::Point& delta) {
  VXMSmartGuideHit hit;
  if (box.empty()) return hit;
  const double bx[3] = {box.xmin + delta.x, (box.xmin + box.xmax) / 2 + delta.x, box.xmax + delta.x};
  const double by[3] = {box.ymin + delta.y, (box.ymin + box.ymax) / 2 + delta.y, box.ymax + delta.y};
  double d = 0;
  if (snapping_axis_indexed(bx, xs, xi, tol, &d, &hit.x)) {
    delta.x += d;
    hit.hasX = true;
  }
  if (snapping_axis_indexed(by, ys, yi, tol, &d, &hit.y)) {
    delta.y += d;
    hit.hasY = true;
  }
  return hit;
}

// Points are in the element's own coordinates; callers apply the world matrix. Tags without a
// case, such as groups and text, give none.
std::vector<svgscene::Point> vxm_sp_anchor_points(const svgscene::Node& el) {
  std::vector<svgscene::Point> out;
  auto num = [&](const char* name) { return el.attr_num(name, 0); };
  switch (el.tag) {
    case svgscene::kTagPath:
      // No list takes more than a few thousand anchors: a huge path's first
      // ones are read, not all of it.
      for (const svgscene::PathCmd& c :
           (svgscene::is_huge_geometry(el) ? svgscene::parse_path_head(el.attr("d"), kVXMSnapAnchorTextBytes)
                                           : svgscene::node_path(el))
               .cmds) {
        // Closing only returns to a point already listed.
        if (c.op == svgscene::PathOp::Z) continue;
        // Curves give their end point, not their control points, and each kind of command stores
        // that end in different fields.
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
      // The four extreme points along the axes; the centre is not among them.
      out = {{cx + rx, cy}, {cx - rx, cy}, {cx, cy + ry}, {cx, cy - ry}};
      break;
    }
    case svgscene::kTagLine:
      out = {{num("x1"), num("y1")}, {num("x2"), num("y2")}};
      break;
    case svgscene::kTagPolyline:
    case svgscene::kTagPolygon:
      if (svgscene::is_huge_geometry(el)) {
        std::string_view text = el.attr("points");
        // Backs up to a separator so that no number is cut in two: cutting "10,20 30,45" at index
        // 10 would read 4 for 45, so the cut moves back to the comma at index 8. The text has to
        // be longer than the starting cut, as text[cut] is read.
        size_t cut = kVXMSnapAnchorTextBytes;
        while (cut > 0 && text[cut] != ' ' && text[cut] != ',' && text[cut] != '\n' && text[cut] != '\t') --cut;
        out = svgscene::parse_points(text.substr(0, cut));
        break;
      }
      for (const svgscene::PathCmd& c : svgscene::node_path(el).cmds)
        if (c.op != svgscene::PathOp::Z) out.push_back({c.x, c.y});
      break;
    default:
      break;
  }
  return out;
}

// Sorts anchors into two lists in one walk: what is selected or sits below a selected element goes
// to selected, the rest to candidates, so a selection is not offered its own points. Points are
// appended, and whatever the lists already hold counts towards their caps.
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
    // Guides and "vxm_" ids lose only their own anchors; their children are still visited.
    // Exclusion by tag is carried down in the flag and silences the whole subtree.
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
      stack.push_back({&*c, it.world * svgscene::drawn_node_transform_below(root, *c), excluded, sel});
    }
  }
}

// Looks for the single closest pair and shifts delta by its offset, so that one moving point lands
// exactly on a candidate. The moving points are given as they were before delta.
bool vxm_sp_apply(const std::vector<svgscene::Point>& movingPts, const std::vector<svgscene::Point>& candidates,
                  double tol, svgscene::Point& delta, svgscene::Point* hit) {
  double best = tol * tol;
  bool found = false;
  svgscene::Point off, at;
  for (const svgscene::Point& p : movingPts)
    for (const svgscene::Point& c : candidates) {
      const double ox = c.x - (p.x + delta.x), oy = c.y - (p.y + delta.y);
      const double d2 = ox * ox + oy * oy;
      // Compares squares to avoid a root, and strictly: with tolerance 5 an offset of (3, 3) gives
      // 18 and snaps, while (3, 4) gives exactly 25 and does not. On a tie the earlier pair stays.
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

// Keeps the points sorted by x, with order[k] giving the position of points[k] in the original
// list, which the tie rule of vxm_sp_apply_indexed needs.
VXMPointSnapIndex vxm_sp_index(const std::vector<svgscene::Point>& candidates) {
  std::vector<uint32_t> order;
  order.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i)
    if (std::isfinite(candidates[i].x) && std::isfinite(candidates[i].y)) order.push_back(uint32_t(i));
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return candidates[a].x < candidates[b].x; });
  VXMPointSnapIndex out;
  out.points.reserve(order.size());
  for (uint32_t i : order) out.points.push_back(candidates[i]);
  out.order = std::move(order);
  return out;
}

// A candidate wins with a distance below tol, so its x lies within tol of the
// moving point's: only that run of the sorted candidates is measured, with the
// plain scan's arithmetic, the earliest pair in its order taking a tie. (A
// non-finite point has no distance below tol and is not indexed.)
bool vxm_sp_apply_indexed(const std::vector<svgscene::Point>& movingPts, const std::vector<svgscene::Point>& candidates,
                          const VXMPointSnapIndex& index, double tol, svgscene::Point& delta, svgscene::Point* hit) {
  bool finite = std::isfinite(tol) && std::isfinite(delta.x) && std::isfinite(delta.y);
  for (const svgscene::Point& p : movingPts) finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
  // The search by x needs finite numbers to be ordered, so anything else goes to the plain scan,
  // which reads candidates rather than the index; both must describe the same points.
  if (!finite) return vxm_sp_apply(movingPts, candidates, tol, delta, hit);
  double best = tol * tol;
  bool found = false;
  size_t bestP = 0;
  uint32_t bestC = 0;
  svgscene::Point off, at;
  const std::vector<svgscene::Point>& cs = index.points;
  for (size_t pi = 0; pi < movingPts.size(); ++pi) {
    const svgscene::Point& p = movingPts[pi];
    const double px = p.x + delta.x, py = p.y + delta.y;
    // Skips the points at least tol to the left; the loop then stops at the first one at least tol
    // to the right. With px 50 and tol 5 only x strictly between 45 and 55 is measured.
    auto k = std::partition_point(cs.begin(), cs.end(), [&](const svgscene::Point& c) { return c.x - px <= -tol; });
    for (; k != cs.end(); ++k) {
      const double ox = k->x - px;
      if (!(ox < tol)) break;
      const double oy = k->y - py;
      const double d2 = ox * ox + oy * oy;
      const uint32_t ci = index.order[size_t(k - cs.begin())];
      // Points arrive by x here, not in list order, so a tie within one moving point goes to the
      // lower original position. A tie with an earlier moving point changes nothing, as the plain
      // scan would have met that pair first.
      if (d2 < best || (found && d2 == best && pi == bestP && ci < bestC)) {
        best = d2;
        off = {ox, oy};
        at = *k;
        bestP = pi;
        bestC = ci;
        found = true;
      }
    }
  }
  if (!found) return false;
  delta.x += off.x;
  delta.y += off.y;
  if (hit) *hit = at;
  return true;
}

namespace {

// Walks the subtree in document order with world matrices (each element
// drawn about its transform-origin in the document), skipping definitions;
// guides and "vxm_" ids give no vertices when checkOwn is set.
void snapping_walk_vertices(const svgscene::Node& document, const svgscene::Node& top, const svgscene::Mat3& world,
                            bool checkOwn, std::vector<svgscene::Point>& out) {
  struct Item {
    const svgscene::Node* node;
    svgscene::Mat3 world;
  };
  std::vector<Item> stack{{&top, world}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const svgscene::Node& n = *it.node;
    // Tested on the start node as well, so a definition passed in directly gives no vertices.
    if (n.is_element() && snapping_excluded_tag(svgscene::local_name(n.name))) continue;
    if (n.is_element() &&
        !(checkOwn && (!n.attr("data-vxm-guide").empty() || n.attr("id").rfind("vxm_", 0) == 0)))
      for (const svgscene::Point& p : vxm_sp_anchor_points(n)) out.push_back(it.world.apply(p));
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, it.world * svgscene::drawn_node_transform_below(document, *c)});
  }
}

}  // namespace

// The walk expects a matrix that already includes the start node's transform, hence the root's own
// one is passed in.
std::vector<svgscene::Point> vxm_measure_vertices(const svgscene::Node& root) {
  std::vector<svgscene::Point> out;
  snapping_walk_vertices(root, root, svgscene::drawn_node_transform_below(root, root), true, out);
  return out;
}

// Ids that are not found are passed over. A node listed together with one of its ancestors gives
// its vertices twice. Guides and "vxm_" ids do count here, because the caller named the nodes.
std::vector<svgscene::Point> vxm_pivot_vertices(const svgscene::Node& root, const std::vector<uint64_t>& nodes) {
  std::vector<svgscene::Point> out;
  for (uint64_t nid : nodes)
    if (const svgscene::Node* n = root.find(nid))
      snapping_walk_vertices(root, *n, svgscene::drawn_world_transform(root, nid), false, out);
  return out;
}

// Candidates are world points, while the pointer and best are in device pixels. best goes in as
// the tolerance and comes out as the distance found, so further calls can go on from it; without a
// hit best and out are unchanged.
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
    // Slack is fixed from the starting tolerance and an equal distance passes, so the later of
    // equally near vertices wins. For a best of 10 the limit is 100 plus 0.0000001 in squared
    // pixels.
    if (d2 <= b2 + slack) {
      b2 = d2;
      *out = c;
      found = true;
    }
  }
  if (found) *best = std::sqrt(b2);
  return found;
}

// Tries the corners, edge middles and centre of a world box, nine points in all, against the same
// kind of running best as vxm_snap_nearest_vertex.
bool vxm_snap_box_points(const svgscene::Rect& box, const svgscene::Mat3& camera, svgscene::Point pointer,
                         double* best, svgscene::Point* out) {
  // Refuses inverted and NaN bounds but lets a box of zero width or height through; its repeated
  // points do no harm, since an equal distance never replaces the first.
  if (!(box.xmin <= box.xmax && box.ymin <= box.ymax)) return false;
  const double xs[3] = {box.xmin, (box.xmin + box.xmax) / 2, box.xmax};
  const double ys[3] = {box.ymin, (box.ymin + box.ymax) / 2, box.ymax};
  bool found = false;
  for (double y : ys)
    for (double x : xs) {
      const svgscene::Point d = camera.apply(x, y);
      const double dist = std::hypot(d.x - pointer.x, d.y - pointer.y);
      // Strict, unlike the vertex search: a box point takes over an earlier snap only when it is
      // really nearer, and one exactly at the tolerance does not count.
      if (dist < *best) {
        *best = dist;
        *out = {x, y};
        found = true;
      }
    }
  return found;
}
