#include "scene/geometry/convert_to_path.h"

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/shape_text.h"

namespace svgscene {

void make_path_element(Node& node) {
  static constexpr const char* kShapeAttrs[] = {"x",  "y",  "width", "height", "rx", "ry", "cx",
                                                "cy", "r",  "x1",    "y1",     "x2", "y2", "points"};
  for (const char* name : kShapeAttrs) erase_attr(node, name);
  node.kind = NodeKind::Element;
  node.name = "path";
  node.tag = tag_of("path");
  node.children.clear();
  node.selfClosing = true;
  node.tail = "/>";
  node.endTag.clear();
}

bool end_command(Scene& scene, Transaction& tx, std::vector<uint64_t>& out, bool changed, std::vector<uint64_t>& nids) {
  if (!changed) {
    scene.rollback(tx);
    return false;
  }
  tx.set_selection_after(out);
  scene.commit(tx);
  nids = std::move(out);
  return true;
}

PathCommandResult convert_to_path_selection(Scene& scene, const std::vector<uint64_t>& nids,
                                            const IdSource& make_id) {
  PathCommandResult r;
  const std::vector<uint64_t> order = sort_in_document_order(scene, nids);
  Transaction tx = scene.begin("Convert to Path", false);
  std::vector<uint64_t> out;
  for (uint64_t nid : order) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) {
      ++r.skipped;
      continue;
    }
    std::string d = shape_to_d(*node);
    if (d.empty()) {
      ++r.skipped;
      continue;
    }
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(nid, parent, index)) {
      ++r.skipped;
      continue;
    }
    Node copy = *node;
    make_path_element(copy);
    vxm_clear_node_ids(copy);
    erase_attr(copy, "data-vxm-nid");
    put_attr(copy, "d", d);
    if (!node->find_attr("id")) put_attr(copy, "id", make_id());
    // In place, no sibling moving: linear over thousands of siblings.
    const uint64_t fresh = tx.replace_node(nid, std::move(copy));
    if (fresh == 0) {
      ++r.skipped;
      continue;
    }
    out.push_back(fresh);
    ++r.changed;
  }
  if (r.changed > 0) {
    tx.set_selection_after(out);
    scene.commit(tx);
    r.nids = std::move(out);
    r.applied = true;
  } else {
    scene.commit(tx);
  }
  return r;
}

}  // namespace svgscene
