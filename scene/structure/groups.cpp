#include "scene/structure/groups.h"

#include <cmath>
#include <unordered_set>

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

std::string matrix_string(const Mat3& m) {
  return "matrix(" + fmt_g(m.a) + "," + fmt_g(m.b) + "," + fmt_g(m.c) + "," + fmt_g(m.d) + "," + fmt_g(m.e) + "," +
         fmt_g(m.f) + ")";
}

std::vector<uint64_t> sort_document_order(const Scene& scene, const std::vector<uint64_t>& nids) {
  return sort_in_document_order(scene, nids);
}

NodeResult group_elements(Scene& scene, const std::vector<uint64_t>& nids, uint64_t target_parent,
                          const std::string& id) {
  NodeResult r;
  std::vector<uint64_t> kept = structure::existing_elements(scene, nids);
  if (kept.empty()) {
    r.reason = "empty selection";
    return r;
  }
  std::vector<const Node*> chain;
  if (!scene.node_chain(target_parent, chain)) {
    r.reason = "no layer";
    return r;
  }
  // The target and its ancestors cannot go into a group inside the target.
  std::unordered_set<uint64_t> above;
  for (const Node* n : chain) above.insert(n->nid);
  std::erase_if(kept, [&](uint64_t n) { return above.count(n) != 0; });
  if (kept.empty()) {
    r.reason = "empty selection";
    return r;
  }
  kept = sort_document_order(scene, kept);

  Transaction tx = scene.begin("Group Elements");
  const size_t end = scene.find(target_parent)->children.size();
  const uint64_t group = tx.insert_node(target_parent, end, make_element("g", {{"id", id}}));
  if (group == 0) {  // the target holds no children (text, a comment)
    scene.rollback(tx);
    r.reason = "no layer";
    return r;
  }
  {
    NodeBatch batch(tx);
    for (uint64_t n : kept) batch.reorder_node(n, group, batch.child_count(group));
  }
  tx.set_selection_after({group});
  scene.commit(tx);
  r.ok = true;
  r.nid = group;
  return r;
}

NodeListResult ungroup_elements(Scene& scene, const std::vector<uint64_t>& nids) {
  NodeListResult r;
  const std::vector<uint64_t> kept = structure::elements_in_order(scene, nids);
  if (kept.empty()) {
    r.reason = "empty selection";
    return r;
  }

  Transaction tx = scene.begin("Ungroup Elements");
  bool ungrouped = false;
  for (uint64_t h : kept) {
    const Node* group = scene.find(h);
    if (!group) continue;
    const std::string_view name = local_name(group->name);
    if (name != "g" && name != "a") {
      r.nids.push_back(h);
      continue;
    }
    const Mat3 g = node_transform(*group);
    std::optional<double> factor;
    if (const Attr* a = group->find_attr("opacity"); a && !a->value.empty()) factor = structure::leading_number(a->value);
    const bool push_opacity = factor && *factor != 1;
    std::vector<uint64_t> lifted;
    for (const Node& c : group->children)
      if (c.is_element() && local_name(c.name) != "title") lifted.push_back(c.nid);

    for (uint64_t c : lifted) {
      const Node* child = scene.find(c);
      if (!child) continue;
      if (!g.is_identity()) tx.set_attr(c, "transform", matrix_string(g * node_transform(*child)));
      if (push_opacity) {
        double own = 1;
        if (const Attr* a = child->find_attr("opacity"); a && !a->value.empty())
          own = structure::leading_number(a->value).value_or(1);
        tx.set_attr(c, "opacity", fmt_g(std::round(*factor * own * 100) / 100));
      }
    }
    NodeBatch batch(tx);
    uint64_t parent = 0;
    size_t index = 0;
    if (!batch.parent_and_index(h, parent, index)) {
      r.nids.push_back(h);
      continue;
    }
    for (uint64_t c : lifted) {
      batch.parent_and_index(h, parent, index);
      batch.reorder_node(c, parent, index);
      r.nids.push_back(c);
    }
    batch.remove_node(h);
    ungrouped = true;
  }
  return structure::finish_list(scene, tx, std::move(r), ungrouped, "no group in selection");
}

}  // namespace svgscene
