/*
 * Makes and undoes clipping groups by moving the existing elements, not copies, so they keep their
 * nids. Making puts the top-most element into a clipPath under defs and the rest into a g that
 * refers to it by id. Releasing follows that reference back, multiplies the group's transform into
 * the elements and lifts them to the group's position. Each command checks its refusals first,
 * then does its edits in one transaction that also sets the selection.
 */
#include "scene/structure/clip_mask.h"

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/structure/layers.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

const Node* root_element(const Scene& scene) {
  if (const Node* svg = scene.svg_root()) return svg;
  for (const Node& c : scene.root().children)
    if (c.is_element()) return &c;
  return nullptr;
}

uint64_t find_defs(const Scene& scene) {
  const Node* root = root_element(scene);
  if (!root) return 0;
  for (const Node& c : root->children)
    if (c.is_element() && local_name(c.name) == "defs") return c.nid;
  return 0;
}

uint64_t ensure_defs(Scene& scene, Transaction& tx) {
  if (const uint64_t defs = find_defs(scene)) return defs;
  const Node* root = root_element(scene);
  // A new defs goes in at index 0 and shifts the root's other children up by one, so an index
  // under the root taken earlier is stale after this call.
  return root ? tx.insert_node(root->nid, 0, new_element("defs")) : 0;
}

NodePairResult make_clip_mask(Scene& scene, const std::vector<uint64_t>& nids, const std::string& group_id,
                              const std::string& clip_id) {
  NodePairResult r;
  std::vector<uint64_t> kept = structure::elements_in_order(scene, nids);
  if (kept.size() < 2) {
    r.reason = "need >=2 selected elements";
    return r;
  }
  // The list is in document order and later elements paint on top, so the last one is the clipper.
  const uint64_t clipper = kept.back();
  kept.pop_back();
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(kept.front(), parent, index)) {
    r.reason = "no parent";
    return r;
  }
  Transaction tx = scene.begin("Make mask");
  // Inserted while parent and index are still exact. The bottom-most element is pushed one place
  // up and then moved into the group below.
  const uint64_t group = tx.insert_node(parent, index, make_element("g", {{"id", group_id}}));
  {
    NodeBatch batch(tx);
    // Appending at the current child count keeps the elements in their stacking order.
    for (uint64_t n : kept) batch.reorder_node(n, group, batch.child_count(group));
  }
  // Must follow the group's insertion: a defs created at the front of the root would turn an index
  // of 2 under the root into 3.
  const uint64_t defs = ensure_defs(scene, tx);
  const size_t end = defs ? scene.find(defs)->children.size() : 0;
  const uint64_t clip =
      tx.insert_node(defs, end, make_element("clipPath", {{"id", clip_id}, {"clipPathUnits", "userSpaceOnUse"}}));
  tx.reorder_node(clipper, clip, 0);
  // The clip-path reference does the clipping and is what the release goes by; the second
  // attribute only records the clipPath's id.
  tx.set_attr(group, "clip-path", "url(#" + clip_id + ")");
  tx.set_attr(group, "data-vxm-mask", clip_id);
  tx.set_selection_after({group});
  scene.commit(tx);
  r.ok = true;
  r.first = group;
  r.second = clip;
  return r;
}

NodeListResult release_clip_mask(Scene& scene, uint64_t group) {
  NodeListResult r;
  const Node* g = scene.find(group);
  if (!g || !g->is_element() || local_name(g->name) != "g") {
    r.reason = "not a <g>";
    return r;
  }
  const std::string& ref_text = g->attr("clip-path");
  if (ref_text.empty()) {
    r.reason = "no clip-path";
    return r;
  }
  std::string ref;
  // In "url(#c1)" the hash is at 4 and the bracket at 7, so two characters from 5 give "c1".
  // Without a closing bracket the rest of the text is taken. Without a hash the id stays empty,
  // and the release goes on with the group's content alone.
  if (const size_t hash = ref_text.find('#'); hash != std::string::npos) {
    const size_t close = ref_text.find(')', hash + 1);
    ref = ref_text.substr(hash + 1, close == std::string::npos ? std::string::npos : close - hash - 1);
  }
  uint64_t clip = 0;
  if (!ref.empty()) {
    // Searches the whole document, not just defs. Children are pushed in reverse so that they pop
    // in document order; with duplicate ids the first clipPath wins.
    std::vector<const Node*> stack{&scene.root()};
    while (!stack.empty() && !clip) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->is_element() && local_name(n->name) == "clipPath" && n->attr("id") == ref) clip = n->nid;
      for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
    }
  }
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(group, parent, index)) {
    r.reason = "no parent";
    return r;
  }
  // The group's matrix goes on the left of each element's own: under scale(2), a child translated
  // by 5 ends up scaled by 2 and translated by 10. The clip shapes need it as well, since
  // userSpaceOnUse coordinates include the group's transform.
  const Mat3 gm = node_transform(*g);
  std::vector<uint64_t> clippers, content;
  if (clip)
    for (const Node& c : scene.find(clip)->children)
      if (c.is_element()) clippers.push_back(c.nid);
  // Titles are not lifted; they go away with the group.
  for (const Node& c : scene.find(group)->children)
    if (c.is_element() && local_name(c.name) != "title") content.push_back(c.nid);

  Transaction tx = scene.begin("Release mask");
  // Transforms first (a node's own transform does not depend on where it
  // stands), then the moves in one pass.
  if (!gm.is_identity())
    for (const auto* list : {&clippers, &content})
      for (uint64_t n : *list) tx.set_attr(n, "transform", matrix_string(gm * node_transform(*scene.find(n))));
  {
    // The content first, then the clip shapes above it, where they stood
    // before the mask was made; the answer lists the clip shapes first.
    NodeBatch batch(tx);
    std::vector<uint64_t> lifted_content, lifted_clippers;
    // Each element is put at the group's current index, which pushes the group up by one. With the
    // group at 3, the first lands at 3 and the next at 4, so the order holds. Positions are asked
    // of the batch because they change with every move; parent and index of the outer scope are
    // overwritten here.
    auto lift = [&](uint64_t n, std::vector<uint64_t>& out) {
      uint64_t p = 0;
      size_t i = 0;
      if (!batch.parent_and_index(n, p, i) || !batch.parent_and_index(group, parent, index)) return;
      batch.reorder_node(n, parent, index);
      out.push_back(n);
    };
    for (uint64_t n : content) lift(n, lifted_content);
    for (uint64_t n : clippers) lift(n, lifted_clippers);
    // Both removals come after the lifting: the shapes must have left the clipPath, and the group
    // marks the target position until the end.
    if (clip) batch.remove_node(clip);
    batch.remove_node(group);
    r.nids = std::move(lifted_clippers);
    r.nids.insert(r.nids.end(), lifted_content.begin(), lifted_content.end());
  }
  tx.set_selection_after(r.nids);
  scene.commit(tx);
  r.ok = true;
  return r;
}

ClipCaps clip_caps(const Scene& scene, const std::vector<uint64_t>& nids) {
  ClipCaps caps;
  const std::vector<uint64_t> kept = structure::existing_elements(scene, nids);
  if (kept.size() >= 2) {
    caps.make = true;
  } else if (kept.size() == 1) {
    const Node* n = scene.find(kept.front());
    if (local_name(n->name) == "g") {
      // A group that already has a clip-path offers release only. Without one, make is offered
      // when it has at least two element children besides titles.
      if (!n->attr("clip-path").empty()) {
        caps.release = true;
      } else {
        int shapes = 0;
        for (const Node& c : n->children) shapes += c.is_element() && local_name(c.name) != "title";
        caps.make = shapes >= 2;
      }
    }
  }
  return caps;
}

}  // namespace svgscene
