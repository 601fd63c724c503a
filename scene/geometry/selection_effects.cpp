/*
 * Runs path effects over a selection inside one transaction. The selected nids are expanded to
 * leaf shapes in document order and stripped of repeats, then each shape's geometry goes through
 * the caller's operation and result_path_d. The rewriting driver changes the tree as it goes,
 * while the deriving driver collects new nodes in AboveInserts and inserts them after the loop.
 * Both finish in end_command, which gets the new selection and whether anything changed.
 */
#include "scene/geometry/selection_effects.h"

#include <algorithm>
#include <unordered_set>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/transform.h"

namespace svgscene {

namespace {

bool is_leaf_shape_name(std::string_view local) {
  return local == "path" || local == "rect" || local == "circle" || local == "ellipse" || local == "line" ||
         local == "polyline" || local == "polygon";
}

// The geometry an effect works on: a path's own "d", any other shape's
// outline, in the element's user space.
PathData target_geometry(const Node& node) {
  return local_name(node.name) == "path" ? parse_path(node.attr("d")) : node_path(node);
}

}  // namespace

void collect_leaf_shapes(const Node& node, std::vector<uint64_t>& out) {
  walk_preorder(node, [&](const Node& n) {
    if (!n.is_element()) return Walk::SkipChildren;
    const std::string_view local = local_name(n.name);
    if (is_leaf_shape_name(local)) {
      out.push_back(n.nid);
      return Walk::SkipChildren;
    }
    // Only plain groups and links are entered, so shapes inside a defs, symbol or nested svg are
    // not reached from outside it.
    return local == "g" || local == "a" ? Walk::Continue : Walk::SkipChildren;
  });
}

std::vector<uint64_t> collect_effect_targets(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> out;
  // Selecting both a group and a shape inside it lists that shape twice; unique_effect_targets
  // removes the repeat.
  for (uint64_t nid : sort_in_document_order(scene, nids))
    if (const Node* n = scene.find(nid)) collect_leaf_shapes(*n, out);
  return out;
}

std::vector<uint64_t> unique_effect_targets(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> targets = collect_effect_targets(scene, nids);
  std::unordered_set<uint64_t> seen;
  seen.reserve(targets.size());
  std::vector<uint64_t> out;
  out.reserve(targets.size());
  for (uint64_t t : targets)
    if (seen.insert(t).second) out.push_back(t);
  return out;
}

uint64_t replace_with_path(Transaction& tx, const Node& shape, std::string_view d) {
  Node path = make_path_node({});
  path.attrs.reserve(shape.attrs.size() + 1);
  // The old geometry attributes must go, since the shape is now described by "d" alone; the rest
  // keep their order.
  for (const Attr& a : shape.attrs)
    if (!is_geometry_attr(a.name)) path.attrs.push_back(a);
  path.attrs.push_back(make_attr("d", d));
  return tx.replace_node(shape.nid, std::move(path));
}

void AboveInserts::add(uint64_t parent, size_t source_index, Node node) {
  // The current size becomes the item's order, which serves both as the tie-break in flush and as
  // its slot in the answer. The source index must be the one from before any of these inserts.
  items_.push_back({parent, source_index, items_.size(), std::move(node)});
}

std::vector<uint64_t> AboveInserts::flush(Transaction& tx) {
  // Slots start at 0 and keep it when the transaction makes no node for them.
  std::vector<uint64_t> nids(items_.size(), 0);
  // By parent, then source; above one source the latest added comes first.
  std::vector<size_t> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions rather than the nodes themselves. As order is unique, no two items compare
  // equal and the outcome is fully determined.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Item &p = items_[a], &q = items_[b];
    if (p.parent != q.parent) return p.parent < q.parent;
    if (p.source_index != q.source_index) return p.source_index < q.source_index;
    return p.order > q.order;
  });
  for (size_t from = 0; from < order.size();) {
    const uint64_t parent = items_[order[from]].parent;
    size_t to = from;
    std::vector<std::pair<size_t, Node>> batch;
    for (; to < order.size() && items_[order[to]].parent == parent; ++to) {
      Item& it = items_[order[to]];
      // Each earlier insert under this parent pushes later ones up by one, so to - from is added.
      // Sources at 2 and 5 give indices 3 and 7; two nodes above 2 and one above 5 give 3, 4 and
      // 8.
      batch.emplace_back(it.source_index + 1 + (to - from), std::move(it.node));
    }
    const std::vector<uint64_t> made = tx.insert_nodes(parent, std::move(batch));
    // Maps the sorted batch back to the order of the add calls, which is what the caller sees.
    for (size_t k = 0; k < made.size(); ++k) nids[items_[order[from + k]].order] = made[k];
    from = to;
  }
  // The nodes have been moved out, so the items are dropped and the object can gather a new set.
  items_.clear();
  return nids;
}

SelectionEffectResult rewrite_selection_paths(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label,
                                              const RewritePathOp& op) {
  SelectionEffectResult r;
  const std::vector<uint64_t> targets = unique_effect_targets(scene, nids);
  // Returns before a transaction is opened, so an empty selection leaves nothing to commit or roll
  // back.
  if (targets.empty()) return r;
  Transaction tx = scene.begin(std::string(label), false);
  std::vector<uint64_t> out;
  for (uint64_t nid : targets) {
    // Looked up afresh on each turn because earlier turns may have replaced nodes in the tree.
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) continue;
    const PathData geometry = target_geometry(*node);
    std::string d;
    if (!geometry.empty()) {
      const PathData result = op(geometry, *node);
      if (!result.empty()) d = result_path_d(result);
    }
    // d is empty when the shape has no geometry, when the operation gives no result, and when the
    // result holds a number that is not finite.
    if (d.empty()) {
      out.push_back(nid);
      ++r.unchanged;
      continue;
    }
    if (local_name(node->name) == "path") {
      tx.set_attr(nid, "d", std::move(d));
      out.push_back(nid);
      ++r.changed;
      continue;
    }
    // The old nid gives way to a new one here, so the selection must take fresh, and node must not
    // be used after this call.
    const uint64_t fresh = replace_with_path(tx, *node, d);
    // Nothing was replaced: the shape stays selected but counts neither as changed nor as
    // unchanged.
    if (fresh == 0) {
      out.push_back(nid);
      continue;
    }
    out.push_back(fresh);
    ++r.changed;
  }
  r.applied = end_command(scene, tx, out, r.changed > 0, r.nids);
  return r;
}

SelectionEffectResult map_selection_paths(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label,
                                          const MapPathOp& op) {
  // Holding op by reference is enough, since the driver calls the lambda only before it returns.
  return rewrite_selection_paths(scene, nids, label, [&op](const PathData& p, const Node&) { return op(p); });
}

SelectionEffectResult derive_selection_paths(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label,
                                             const RewritePathOp& geometry_op, const PaintPairsOp& paint,
                                             const IdSource& make_id) {
  SelectionEffectResult r;
  const std::vector<uint64_t> targets = unique_effect_targets(scene, nids);
  if (targets.empty()) return r;
  Transaction tx = scene.begin(std::string(label), false);
  AboveInserts inserts;
  for (uint64_t nid : targets) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) continue;
    PathData geometry = target_geometry(*node);
    if (geometry.empty()) {
      ++r.unchanged;
      continue;
    }
    const Mat3 m = node_transform(*node);
    // The new path is a sibling of the target and does not inherit its transform, so the transform
    // is applied to the points: under a shift of 10 in x, (0,0) becomes (10,0).
    if (!m.is_identity()) transform_path(geometry, m);
    const PathData result = geometry_op(geometry, *node);
    std::string d = result.empty() ? std::string() : result_path_d(result);
    if (d.empty()) {
      ++r.unchanged;
      continue;
    }
    uint64_t parent = 0;
    size_t index = 0;
    // A target without a parent has no place to insert above and is passed over uncounted. An id
    // is requested only after this test, so none is used up for it.
    if (!scene.find_parent_and_index(nid, parent, index)) continue;
    AttrPairs attrs{{"d", std::move(d)}, {"id", make_id()}};
    for (auto& pair : paint(*node)) attrs.push_back(std::move(pair));
    // The insert waits until flush, so the indices read in later turns still describe the
    // unchanged tree.
    inserts.add(parent, index, make_path_node(attrs));
  }
  std::vector<uint64_t> out;
  // Nodes that could not be inserted are left out here, so changed counts paths that really exist.
  for (uint64_t fresh : inserts.flush(tx))
    if (fresh != 0) out.push_back(fresh);
  r.changed = static_cast<int32_t>(out.size());
  r.applied = end_command(scene, tx, out, r.changed > 0, r.nids);
  return r;
}

}  // namespace svgscene
