/*
 * Restacks siblings and shifts objects, with each command opening one transaction, recording its
 * edits and handing the result to commit_recorded. The stacking commands edit child order through
 * a NodeBatch; move_up, move_down and reorder share reorder_pass, which works inside a transaction
 * its caller owns. Alignment and distribution first measure all units with visual_bounds, then
 * compute deltas, and only then move nodes through translate_by. That order matters: the deltas
 * describe the layout before any node has moved.
 */
#include "scene/structure/arrange.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/move.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/render/context.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// Passed over when sending to the back and when stepping.
bool skippable(const Node& n) {
  if (!n.is_element()) return true;
  const std::string_view name = local_name(n.name);
  return name == "title" || name == "defs";
}

// Paint servers, definitions and filters have no place on the page.
bool without_box(const Node& n) { return structure::is_definition_tag(n.tag) || n.tag == kTagFilterPrimitive; }

// The path is transformed before it is measured, so a rotated shape gets the bounds of its rotated
// outline, not the larger box around a rotated rectangle. A node without a shape path gives an
// empty box.
Rect world_geometry_box(const Node& n, const Mat3& world) {
  PathData p = structure::shape_path(n);
  if (p.empty()) return {};
  transform_path(p, world);
  return path_bounds(p);
}

// Moves the node by a world delta: its geometry attributes when they can be
// rewritten, else a translation before its transform.
void translate_by(Scene& scene, Transaction& tx, uint64_t nid, double dx, double dy) {
  // The transform is touched only when no geometry was rewritten and translate_node reported a
  // fallback; applying both would shift the node twice.
  const Node& root = scene.root();
  const MoveResult m = translate_node(root, tx, nid, dx, dy);
  if (m.moved.empty() && !m.fallback.empty()) translate_by_transform(root, tx, nid, dx, dy);
}

// Points into the caller's unit list, so that list must outlive the entries and must not be
// resized meanwhile.
struct Entry {
  const std::vector<uint64_t>* nids;
  Rect box;
};

Rect unit_box(const Scene& scene, const std::vector<uint64_t>& nids) {
  Rect box;
  for (uint64_t n : nids) box.add_rect(visual_bounds(scene, n));
  return box;
}

double extent(const Rect& r, bool horizontal) {
  if (r.empty()) return 0;
  return horizontal ? r.width() : r.height();
}


}  // namespace

Rect visual_bounds(const Scene& scene, uint64_t nid) {
  const Node* top = scene.find(nid);
  if (!top) return {};
  Rect out;
  // An explicit stack replaces recursion. Each entry carries its own world matrix, so only the top
  // node needs the walk up its ancestors; a child's matrix is its parent's times its own
  // transform.
  std::vector<std::pair<const Node*, Mat3>> stack{{top, world_transform(scene, nid)}};
  while (!stack.empty()) {
    auto [n, world] = stack.back();
    stack.pop_back();
    // Skipping here happens before the children are pushed, so the whole subtree of a definition
    // is left out, not just the node itself.
    if (!n->is_element() || without_box(*n)) continue;
    Rect own = world_geometry_box(*n, world);
    if (own.empty()) {
      Rect text;
      if (text_bbox(scene, *n, text)) own = transform_rect(text, world);
    }
    if (!own.empty()) {
      // The square root of the determinant is the mean scale of the matrix: scaling by 2 and 8
      // gives 16, hence a stroke factor of 4. A matrix that flattens to a line has determinant 0
      // and uses factor 1 instead.
      const double det = std::fabs(world.determinant());
      const double grow = vxm_scaled_stroke_width(*n, det == 0 ? 1 : std::sqrt(det));
      own.xmin -= grow;
      own.ymin -= grow;
      own.xmax += grow;
      own.ymax += grow;
      out.add_rect(own);
    }
    for (const Node& c : n->children)
      if (c.is_element()) stack.push_back({&c, world * node_transform(c)});
  }
  return out;
}

Rect node_world_bounds(const Scene& scene, uint64_t nid) {
  const Node* n = scene.find(nid);
  if (!n) return {};
  return world_geometry_box(*n, world_transform(scene, nid));
}

bool move_to_top(Scene& scene, const std::vector<uint64_t>& nids) {
  Transaction tx = scene.begin("Move to top");
  {
    NodeBatch batch(tx);
    // Walking backwards while appending puts the first nid last among its siblings: with {a, b}
    // under one parent, b is appended, then a, so a ends on top.
    for (size_t i = nids.size(); i-- > 0;) {
      uint64_t parent = 0;
      size_t index = 0;
      if (batch.parent_and_index(nids[i], parent, index)) batch.reorder_node(nids[i], parent, SIZE_MAX);
    }
  }
  return structure::commit_recorded(scene, tx);
}

bool send_to_back(Scene& scene, const std::vector<uint64_t>& nids) {
  Transaction tx = scene.begin("Send to Back");
  {
    NodeBatch batch(tx);
    // Walking backwards keeps the list order at the back. For children title, x, a, b and nids {a,
    // b}, b goes to index 1, then a goes to index 1, giving title, a, b, x.
    for (size_t i = nids.size(); i-- > 0;) {
      uint64_t parent = 0;
      size_t index = 0;
      if (!batch.parent_and_index(nids[i], parent, index)) continue;
      // Counted anew for each nid, since the parent may differ and the previous move may have
      // changed which child comes first.
      const size_t count = batch.child_count(parent);
      size_t first = 0;
      while (first < count && skippable(*batch.child_at(parent, first))) ++first;
      batch.reorder_node(nids[i], parent, first);
    }
  }
  return structure::commit_recorded(scene, tx);
}

bool reorder_pass(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids, bool up) {
  // Position of each node in a walk of the tree, rebuilt on every pass because the previous pass
  // may have changed the order.
  std::unordered_map<uint64_t, size_t> position;
  {
    std::vector<uint64_t> order{scene.root().nid};
    collect_descendant_nids(scene.root(), order);
    position.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) position.emplace(order[i], i);
  }
  std::vector<std::pair<size_t, uint64_t>> keyed;
  for (uint64_t n : nids) {
    auto it = position.find(n);
    if (it != position.end()) keyed.push_back({it->second, n});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Nodes nearest the goal go first so that listed neighbours keep their order. With a, b, x and
  // {a, b} going up, b passes x, then a passes x, giving x, a, b; starting with a would end in x,
  // b, a.
  if (up) std::reverse(keyed.begin(), keyed.end());
  const std::unordered_set<uint64_t> selected(nids.begin(), nids.end());

  bool moved = false;
  NodeBatch batch(tx);
  for (const auto& [pos, nid] : keyed) {
    uint64_t parent = 0;
    size_t i = 0;
    if (!batch.parent_and_index(nid, parent, i)) continue;
    const size_t count = batch.child_count(parent);
    // Reads the batch at the moment of the call, so it sees the moves already made in this pass.
    auto other = [&](size_t j) {
      const Node* c = batch.child_at(parent, j);
      return c && !skippable(*c) && !selected.count(c->nid);
    };
    if (up) {
      // Skipped and listed siblings in between are passed along with the target: n, title, x going
      // up becomes title, x, n. With no target left the node stays put.
      for (size_t j = i + 1; j < count; ++j)
        if (other(j)) {
          batch.reorder_node(nid, parent, j);
          moved = true;
          break;
        }
    } else {
      for (size_t j = i; j-- > 0;)
        if (other(j)) {
          batch.reorder_node(nid, parent, j);
          moved = true;
          break;
        }
    }
  }
  return moved;
}

bool move_up(Scene& scene, const std::vector<uint64_t>& nids) {
  if (nids.empty()) return false;
  Transaction tx = scene.begin("Move Up");
  reorder_pass(scene, tx, nids, true);
  return structure::commit_recorded(scene, tx);
}

bool move_down(Scene& scene, const std::vector<uint64_t>& nids) {
  if (nids.empty()) return false;
  Transaction tx = scene.begin("Move Down");
  reorder_pass(scene, tx, nids, false);
  return structure::commit_recorded(scene, tx);
}

bool reorder(Scene& scene, const std::vector<uint64_t>& nids, bool up, int steps) {
  if (steps < 1 || nids.empty()) return false;
  Transaction tx = scene.begin("Reorder");
  // All passes share one transaction. Stopping after an idle pass also bounds the work when steps
  // is far larger than the number of siblings.
  for (int k = 0; k < steps; ++k)
    if (!reorder_pass(scene, tx, nids, up)) break;
  return structure::commit_recorded(scene, tx);
}

bool align_units(Scene& scene, const std::vector<std::vector<uint64_t>>& units, int type, int reference,
                 const Rect& page) {
  std::vector<Entry> entries;
  for (const auto& u : units) {
    const Rect box = unit_box(scene, u);
    // Units without a box are neither moved nor considered when the reference is chosen.
    if (!box.empty()) entries.push_back({&u, box});
  }
  if (entries.empty()) return false;
  const bool horizontal = type >= 0 && type <= 2;
  Rect ref;
  if (reference == 0) {
    for (const Entry& e : entries) ref.add_rect(e.box);
  } else if (reference == 1) {
    ref = page;
  } else {  // 2 the smallest extent along the axis, any other the largest; the first wins ties
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
      const double x = extent(entries[i].box, horizontal), b = extent(entries[best].box, horizontal);
      if (reference == 2 ? x < b : x > b) best = i;
    }
    ref = entries[best].box;
  }
  Transaction tx = scene.begin("Align");
  for (const Entry& e : entries) {
    const double w = extent(e.box, true), h = extent(e.box, false);
    double dx = 0, dy = 0;
    // With a reference from 0 to 100 and a box from 10 to 30, type 0 gives -10, type 1 gives 50 -
    // 20 = 30 and type 2 gives 100 - 30 = 70. An unknown type leaves both deltas at 0, so nothing
    // moves.
    switch (type) {
      case 0: dx = ref.xmin - e.box.xmin; break;
      case 1: dx = (ref.xmin + ref.xmax) / 2 - (e.box.xmin + w / 2); break;
      case 2: dx = ref.xmax - (e.box.xmin + w); break;
      case 3: dy = ref.ymin - e.box.ymin; break;
      case 4: dy = (ref.ymin + ref.ymax) / 2 - (e.box.ymin + h / 2); break;
      case 5: dy = ref.ymax - (e.box.ymin + h); break;
      default: break;
    }
    if (dx == 0 && dy == 0) continue;
    for (uint64_t n : *e.nids) translate_by(scene, tx, n, dx, dy);
  }
  return structure::commit_recorded(scene, tx);
}

bool align_units(Scene& scene, const std::vector<uint64_t>& nids, int type, int reference, const Rect& page) {
  std::vector<std::vector<uint64_t>> units;
  units.reserve(nids.size());
  // The local list lives until the inner call returns, which the pointers held in its entries rely
  // on.
  for (uint64_t n : nids) units.push_back({n});
  return align_units(scene, units, type, reference, page);
}

bool distribute(Scene& scene, const std::vector<std::vector<uint64_t>>& units, int type) {
  std::vector<Entry> entries;
  for (const auto& u : units) {
    const Rect box = unit_box(scene, u);
    // One unmeasurable unit stops the whole command before a transaction is opened.
    if (box.empty()) return false;
    entries.push_back({&u, box});
  }
  if (entries.size() < 3) return false;
  const bool horizontal = type == 0 || type == 1 || type == 2 || type == 6;
  // The edge or centre that is sorted on and, outside the gap types, spaced evenly. Types not
  // listed use the bottom edge.
  auto key = [&](const Rect& r) {
    switch (type) {
      case 0: case 6: return r.xmin;
      case 1: return r.xmin + extent(r, true) / 2;
      case 2: return r.xmax;
      case 3: case 7: return r.ymin;
      case 4: return r.ymin + extent(r, false) / 2;
      default: return r.ymax;
    }
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return key(a.box) < key(b.box); });
  const size_t n = entries.size();
  std::vector<double> delta(n, 0);
  if (type == 6 || type == 7) {
    auto start = [&](const Rect& r) { return horizontal ? r.xmin : r.ymin; };
    auto end = [&](const Rect& r) { return horizontal ? r.xmax : r.ymax; };
    double sum = 0;
    for (const Entry& e : entries) sum += extent(e.box, horizontal);
    // Boxes 0–10, 20–50 and 90–100 span 100 and fill 50, so the gap is 50 / 2 = 25 and the middle
    // box moves by 15 to 35–65. Overlapping units can make the gap negative, which then spreads
    // the overlap evenly.
    const double gap = (end(entries.back().box) - start(entries.front().box) - sum) / double(n - 1);
    double cursor = start(entries.front().box) + extent(entries.front().box, horizontal);
    for (size_t i = 1; i + 1 < n; ++i) {
      cursor += gap;
      delta[i] = cursor - start(entries[i].box);
      cursor += extent(entries[i].box, horizontal);
    }
  } else {
    const double first = key(entries.front().box), last = key(entries.back().box);
    // The first and last entries keep delta 0 and anchor the rest. Keys 0, 10 and 100 put the
    // middle one at 50, a delta of 40.
    for (size_t i = 1; i + 1 < n; ++i) delta[i] = first + (last - first) / double(n - 1) * double(i) - key(entries[i].box);
  }
  Transaction tx = scene.begin("Distribute");
  for (size_t i = 0; i < n; ++i) {
    const double dx = horizontal ? delta[i] : 0, dy = horizontal ? 0 : delta[i];
    if (dx == 0 && dy == 0) continue;
    for (uint64_t nid : *entries[i].nids) translate_by(scene, tx, nid, dx, dy);
  }
  return structure::commit_recorded(scene, tx);
}

}  // namespace svgscene
