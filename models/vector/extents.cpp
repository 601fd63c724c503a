/*
 * Measures elements in world coordinates: bare geometry, geometry grown by the stroke, filter
 * output and area text frames. An element's local box is mapped through its world matrix, and the
 * larger measures are unions of such boxes. Subtree measures carry the matrix and the current
 * viewport down an explicit stack, so each child needs only its own transform multiplied on. The
 * selection functions skip nids that no longer name a node, and an empty Rect stands for nothing
 * measurable.
 */
#include "models/vector/extents.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "models/vector/model_helpers.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

namespace {

// All four corners are mapped because a rotation or skew can make any of them the extreme one. A
// 10 by 10 box turned by 45 degrees comes out about 14.14 wide, which may be looser than the shape
// inside it.
Rect map_box(const Rect& box, const Mat3& m) {
  Rect out;
  if (box.empty()) return out;
  out.add(m.apply(box.xmin, box.ymin));
  out.add(m.apply(box.xmax, box.ymin));
  out.add(m.apply(box.xmax, box.ymax));
  out.add(m.apply(box.xmin, box.ymax));
  return out;
}

// sqrt(|det|) of the linear part; 1 when that is 0 or not a number.
double linear_scale(const Mat3& world) {
  // A mirrored matrix has a negative determinant, hence fabs. Uneven scaling yields the geometric
  // mean: 2 by 8 has determinant 16 and gives 4.
  const double det = std::fabs(world.determinant());
  return det == 0 || !std::isfinite(det) ? 1.0 : std::sqrt(det);
}

Rect geometry_box(const svgscene::Scene& scene, const Node& node, const Mat3& world) {
  if (!node.is_element()) return {};
  Rect local = svgscene::path_bounds(svgscene::node_path(node));
  // The path outline has priority, and text is measured only when there is no outline box. An
  // element with neither gives an empty box.
  if (local.empty()) {
    Rect text;
    if (!svgscene::text_bbox(scene, node, text)) return {};
    local = text;
  }
  return map_box(local, world);
}

Rect visual_box(const svgscene::Scene& scene, const Node& node, const Mat3& world) {
  Rect box = geometry_box(scene, node, world);
  // Leaving early keeps a stroke width alone from giving an extent to an element that has no
  // geometry.
  if (box.empty()) return box;
  // The full returned width is added on every side, so the box widens by twice that amount.
  const double grow = vxm_scaled_stroke_width(node, linear_scale(world));
  box.xmin -= grow;
  box.ymin -= grow;
  box.xmax += grow;
  box.ymax += grow;
  return box;
}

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

// Walks the element subtree of top with world matrices; visit answers whether
// to descend into a node's children.
template <typename Visit>
void walk_worlds(const svgscene::Scene& scene, const Node& top, Visit&& visit) {
  // Each node with the viewport its children stand in.
  const Node* root = nullptr;
  // The top node starts with its complete world matrix, ancestors included, so a walk begun deep
  // in the tree still reports world boxes.
  const Node* above = svgscene::viewport_above(scene, top.nid, &root);
  std::vector<std::tuple<const Node*, Mat3, const Node*>> stack{
      {&top, svgscene::drawn_world_transform(scene, top.nid), svgscene::child_viewport(top, above)}};
  while (!stack.empty()) {
    // The tuple is copied, not referenced: pop_back destroys the stack entry, and the pushes below
    // may move the storage.
    auto [n, world, viewport] = stack.back();
    stack.pop_back();
    if (!n->is_element() || !visit(*n, world)) continue;
    // Children are pushed last to first so that they are popped in document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element())
        stack.emplace_back(&*it, world * svgscene::drawn_node_transform(*it, viewport, root, &scene.root()),
                           svgscene::child_viewport(*it, viewport));
  }
}

// The element a "filter" value names, when it is a filter element.
const Node* filter_of(const svgscene::Scene& scene, const Node& node) {
  const std::string value = vxm_attr_or_style(node, "filter");
  if (value.empty() || value == "none") return nullptr;
  const size_t hash = value.find('#');
  if (hash == std::string::npos) return nullptr;
  const size_t close = value.find(')', hash + 1);
  // For url("#blur") the cut between "#" and ")" leaves blur with a trailing quote, which the loop
  // below strips. Without a closing bracket the rest of the value is taken.
  std::string id = value.substr(hash + 1, close == std::string::npos ? std::string::npos : close - hash - 1);
  while (!id.empty() && (svgscene::is_xml_space(id.back()) || id.back() == '"' || id.back() == '\'')) id.pop_back();
  if (id.empty()) return nullptr;
  const Node* f = svgscene::find_by_id(scene.root(), id);
  return f && f->name == "filter" ? f : nullptr;
}

// Reads one number at pos; false when none.
bool number_at(std::string_view text, size_t& pos, double& out) {
  const size_t end = svgscene::read_c_number(text, pos, out);
  // An unchanged position means that no number was read; pos then stays where it was for the
  // caller.
  if (end == pos) return false;
  pos = end;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && svgscene::is_xml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && svgscene::is_xml_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Rect vxm_element_bounds(const svgscene::Scene& scene, const Node& node) {
  return visual_box(scene, node, svgscene::drawn_world_transform(scene, node.nid));
}

// The caller supplies the node's full world matrix, which saves recomputing it from the ancestors.
// A matrix relative to the parent would give a box in the parent's space.
Rect vxm_element_bounds_at(const svgscene::Scene& scene, const Node& node, const Mat3& world) {
  return visual_box(scene, node, world);
}

Rect vxm_element_geometry_bounds(const svgscene::Scene& scene, const Node& node) {
  return geometry_box(scene, node, svgscene::drawn_world_transform(scene, node.nid));
}

// Each listed node counts with its own box only; its children are not walked.
Rect vxm_selection_visual_box(const svgscene::Scene& scene, const std::vector<uint64_t>& nids) {
  Rect out;
  for (uint64_t nid : nids)
    if (const Node* n = scene.find(nid)) out.add_rect(vxm_element_bounds(scene, *n));
  return out;
}

Rect vxm_selection_geometry_box(const svgscene::Scene& scene, const std::vector<uint64_t>& nids) {
  Rect out;
  for (uint64_t nid : nids)
    if (const Node* n = scene.find(nid)) out.add_rect(vxm_element_geometry_bounds(scene, *n));
  return out;
}

Rect vxm_subtree_visual_box(const svgscene::Scene& scene, const Node& node) {
  Rect out;
  walk_worlds(scene, node, [&](const Node& n, const Mat3& world) {
    // Returning false cuts off the whole subtree, so shapes inside a clip path or a pattern do not
    // count either.
    if (never_painted(n)) return false;
    out.add_rect(visual_box(scene, n, world));
    return true;
  });
  return out;
}

Rect vxm_ink_box(const svgscene::Scene& scene, const Node& node) {
  Rect out;
  walk_worlds(scene, node, [&](const Node& n, const Mat3& world) {
    const Rect own = visual_box(scene, n, world);
    out.add_rect(own);
    const Node* filter = filter_of(scene, n);
    if (!filter) return true;
    // An element without a box of its own, such as a group, has its filter measured against
    // everything painted below it.
    const Rect base = own.empty() ? vxm_subtree_visual_box(scene, n) : own;
    if (base.empty()) return true;
    const double w = base.width(), h = base.height();
    double x, y, width, height;
    if (filter->attr("filterUnits") == "userSpaceOnUse") {
      // The fallbacks add a tenth of the box on each side: a base from 50 to 150 gives x 40 and
      // width 120, thus 40 to 160.
      x = vxm_filter_region_number(*filter, "x", base.xmin - 0.1 * w);
      y = vxm_filter_region_number(*filter, "y", base.ymin - 0.1 * h);
      width = vxm_filter_region_number(*filter, "width", 1.2 * w);
      height = vxm_filter_region_number(*filter, "height", 1.2 * h);
    } else {
      // Here the numbers are fractions of the base box. With xmin 50 and width 100, an x of "-20%"
      // reads as -0.2 and gives 30.
      x = base.xmin + vxm_filter_region_number(*filter, "x", -0.1) * w;
      y = base.ymin + vxm_filter_region_number(*filter, "y", -0.1) * h;
      width = vxm_filter_region_number(*filter, "width", 1.2) * w;
      height = vxm_filter_region_number(*filter, "height", 1.2) * h;
    }
    double rx = 0, ry = 0;
    vxm_filter_reach(*filter, rx, ry);
    // The reach is summed in the filter's own units, so it is scaled to world size before it meets
    // the world box.
    const double s = linear_scale(world);
    rx *= s;
    ry *= s;
    // Takes the wider of the filter region and the base grown by the reach. A region of 40 to 160
    // around a base of 50 to 150 with reach 30 gives 20 to 180.
    Rect region{std::min(base.xmin - rx, x), std::min(base.ymin - ry, y), std::max(x + width, base.xmax + rx),
                std::max(y + height, base.ymax + ry)};
    // A region with an infinite or NaN edge is dropped whole; the element's own box has already
    // been added.
    if (std::isfinite(region.xmin) && std::isfinite(region.ymin) && std::isfinite(region.xmax) &&
        std::isfinite(region.ymax))
      out.add_rect(region);
    return true;
  });
  return out;
}

double vxm_filter_region_number(const Node& filter, std::string_view name, double fallback) {
  const std::string_view v = trimmed(filter.attr(name));
  if (v.empty()) return fallback;
  double n = 0;
  size_t pos = 0;
  if (!number_at(v, pos, n)) return fallback;
  // "120%" gives 1.2. The fallback is returned unchanged, so callers pass it already as a fraction
  // or a length.
  return v.back() == '%' ? n / 100 : n;
}

// Adds to both outputs without resetting them, so the caller must start them at 0. The reaches of
// all primitives are summed however they are connected: an feOffset with dx 4 and a blur with
// deviation 2 give 4 + 6 = 10 horizontally.
void vxm_filter_reach(const Node& filter, double& horizontal, double& vertical) {
  std::vector<const Node*> stack;
  for (auto it = filter.children.rbegin(); it != filter.children.rend(); ++it)
    if (it->is_element()) stack.push_back(&*it);
  while (!stack.empty()) {
    const Node& n = *stack.back();
    stack.pop_back();
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
      if (it->is_element()) stack.push_back(&*it);
    const std::string_view name = svgscene::local_name(n.name);
    const bool shadow = name == "feDropShadow";
    double sx = 0, sy = 0, dx = 0, dy = 0;
    if (name == "feOffset") {
      dx = n.attr_num("dx", 0);
      dy = n.attr_num("dy", 0);
    } else if (shadow || name == "feGaussianBlur") {
      const std::string_view dev = trimmed(n.attr("stdDeviation"));
      if (dev.empty()) {
        // A missing deviation means 2 for a drop shadow and 0 for a plain blur.
        sx = sy = shadow ? 2 : 0;
      } else {
        size_t pos = 0;
        if (!number_at(dev, pos, sx)) sx = 0;
        while (pos < dev.size() && (svgscene::is_xml_space(dev[pos]) || dev[pos] == ',')) ++pos;
        // A single number serves both axes: "3" gives 3 and 3, while "3 5" or "3,5" gives 3 and 5.
        if (pos >= dev.size() || !number_at(dev, pos, sy)) sy = sx;
      }
      if (shadow) {
        dx = n.attr_num("dx", 2);
        dy = n.attr_num("dy", 2);
      }
    } else {
      continue;
    }
    // Three deviations cover nearly all of a Gaussian's weight. Offsets count by magnitude because
    // the reach is applied to both sides.
    horizontal += std::fabs(dx) + 3 * std::fabs(sx);
    vertical += std::fabs(dy) + 3 * std::fabs(sy);
  }
}

namespace {

// Adds the frame corners of one area text at its world matrix to out
// (nothing for other texts).
void extents_add_area_frame(const Node& n, const Mat3& world, Rect& out) {
  if (n.tag != svgscene::kTagText) return;
  const std::string& area = n.attr("data-vxm-area");
  if (area.empty()) return;
  const size_t comma = area.find(',');
  double w = 0, h = 0;
  size_t pos = 0;
  // Without a comma, substr takes the whole value as the width and the height stays 0.
  const std::string_view head = std::string_view(area).substr(0, comma);
  if (!number_at(trimmed(head), pos, w)) w = 0;
  if (comma != std::string::npos) {
    pos = 0;
    if (!number_at(trimmed(std::string_view(area).substr(comma + 1)), pos, h)) h = 0;
  }
  if (!std::isfinite(w) || w < 0) w = 0;
  if (!std::isfinite(h) || h < 0) h = 0;
  // Bad or negative sizes have become 0 above, and the minimum of 1 still gives the frame an
  // extent: "200" measures 200 by 1.
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
  const double x = n.attr_num("x", 0), y = n.attr_num("y", 0);
  for (const auto& [px, py] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x, y + h}, std::pair{x + w, y + h}}) {
    const svgscene::Point p = world.apply(px, py);
    if (std::isfinite(p.x) && std::isfinite(p.y)) out.add(p);
  }
}

}  // namespace

Rect vxm_area_frame_bounds(const svgscene::Scene& scene, const Node& node) {
  Rect out;
  walk_worlds(scene, node, [&](const Node& n, const Mat3& world) {
    extents_add_area_frame(n, world, out);
    return true;
  });
  return out;
}

Rect vxm_crop_marks_bounds(const svgscene::Scene& scene, const std::vector<uint64_t>& nids) {
  Rect out;
  // A node inside another listed node adds nothing its ancestor's subtree
  // has not: measuring each subtree once keeps nested lists linear.
  // The listed nids sorted once (the refresh asks this of a thousand
  // selected objects: a sorted list costs less than hashing them), with a
  // mark for each one measured.
  std::vector<uint64_t> listed(nids);
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  std::vector<char> done(listed.size(), 0);
  std::vector<const Node*> chain;
  // One walk per listed subtree gives both its visual box (painted nodes
  // only, as vxm_subtree_visual_box) and its area-text frames (every element,
  // as vxm_area_frame_bounds), from the one chain the cover test reads.
  std::vector<std::tuple<const Node*, Mat3, bool, const Node*>> stack;
  for (uint64_t nid : nids) {
    const Node* n = scene.find(nid);
    if (!n) continue;
    // The search always hits, because listed holds every value of nids; the index then addresses
    // the matching mark in done.
    char& measured = done[size_t(std::lower_bound(listed.begin(), listed.end(), nid) - listed.begin())];
    if (measured) continue;
    measured = 1;
    chain.clear();
    bool covered = false;
    Mat3 world;
    // The chain runs from the root down to the node itself, so the cover test stops one short of
    // the end. With group 4 and its child 9 both listed, 9 is skipped because the walk of 4
    // reaches it.
    if (scene.node_chain(nid, chain)) {
      for (size_t i = 0; i + 1 < chain.size() && !covered; ++i)
        covered = std::binary_search(listed.begin(), listed.end(), chain[i]->nid);
      const Node* viewport = nullptr;
      for (const Node* link : chain) {
        // Each ancestor's transform is multiplied on the right, from the root down, and the
        // viewport moves along with it. The first link has no viewport above it and stands in for
        // its own.
        world = world * svgscene::drawn_node_transform(*link, viewport ? viewport : link, chain[0], &scene.root());
        viewport = svgscene::child_viewport(*link, viewport);
      }
    }
    if (covered) continue;
    Rect visual, frames;
    const Node* root = chain.empty() ? nullptr : chain[0];
    stack.assign(1, {n, world, true, svgscene::child_viewport(*n, svgscene::viewport_above(scene, nid))});
    while (!stack.empty()) {
      auto [e, at, painted, viewport] = stack.back();
      stack.pop_back();
      if (!e->is_element()) continue;
      // Once false, the flag stays false for all descendants. The walk still goes on below,
      // because area text frames there count even where nothing is painted.
      painted = painted && !never_painted(*e);
      if (painted) visual.add_rect(visual_box(scene, *e, at));
      extents_add_area_frame(*e, at, frames);
      for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
        if (it->is_element())
          stack.emplace_back(&*it, at * svgscene::drawn_node_transform(*it, viewport, root, &scene.root()), painted,
                             svgscene::child_viewport(*it, viewport));
    }
    out.add_rect(visual);
    out.add_rect(frames);
  }
  return out;
}
