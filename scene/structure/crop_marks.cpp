/*
 * Draws eight short lines outside the corners of a box, two per corner, inside a g marked by an
 * attribute, and finds or removes that group later by the mark alone. Making new marks first
 * removes the group found in the document, in the same transaction, so a failed insertion rolls
 * both back. The query functions tell whether an element belongs to such a group.
 */
#include "scene/structure/crop_marks.h"

#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/structure/guides.h"

namespace svgscene {

namespace {

constexpr double kGap = 3;      // from the box edge to the mark
constexpr double kLength = 18;  // of each mark

Node make_mark(double x1, double y1, double x2, double y2, const std::string& id) {
  std::vector<std::pair<std::string, std::string>> attrs = {{"x1", fmt_num(x1)}, {"y1", fmt_num(y1)},
                                                            {"x2", fmt_num(x2)}, {"y2", fmt_num(y2)},
                                                            {"fill", "none"},    {"stroke", "#000000"},
                                                            {"stroke-width", fmt_num(0.3)}};
  if (!id.empty()) attrs.push_back({"id", id});
  return make_empty_element("line", attrs);
}

bool chain_in_marks(const std::vector<const Node*>& chain) {
  for (const Node* n : chain)
    if (is_crop_marks_group(*n)) return true;
  return false;
}

}  // namespace

bool is_crop_marks_group(const Node& node) {
  return node.is_element() && local_name(node.name) == "g" && !node.attr("data-vxm-crop-marks").empty();
}

Node make_crop_marks_group(const std::string& id) {
  std::vector<std::pair<std::string, std::string>> attrs;
  if (!id.empty()) attrs.push_back({"id", id});
  // The value has to be non-empty, since is_crop_marks_group tests for just that.
  attrs.push_back({"data-vxm-crop-marks", "1"});
  return make_element("g", attrs);
}

const Node* find_crop_marks_group(const Node& node) {
  // Depth first from the node itself, with children pushed in reverse, so the first marked group
  // in document order is returned.
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (is_crop_marks_group(*n)) return n;
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return nullptr;
}

// True for a marked group and for whatever lies beneath it; false when nid is not found under
// node.
bool in_crop_marks_group(const Node& node, uint64_t nid) {
  if (node.nid == nid) return is_crop_marks_group(node);
  std::vector<const Node*> chain;
  if (!node_chain(node, nid, chain)) return false;
  return is_crop_marks_group(node) || chain_in_marks(chain);
}

std::vector<uint64_t> outside_crop_marks(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> out;
  std::vector<const Node*> chain;
  // A nid for which the scene finds no chain is kept: only elements known to be in the marks are
  // filtered out.
  for (uint64_t n : nids)
    if (!scene.node_chain(n, chain) || !chain_in_marks(chain)) out.push_back(n);
  return out;
}

CropMarksResult crop_marks_make(Scene& scene, const Rect& b, const IdSource& ids) {
  CropMarksResult r;
  // This has to come before the order check, because comparisons with NaN are false and would let
  // it through. A box of zero width or height is accepted.
  for (double v : {b.xmin, b.ymin, b.xmax, b.ymax})
    if (!std::isfinite(v)) return r;
  if (b.xmin > b.xmax || b.ymin > b.ymax) return r;
  const Node* root = scene.svg_root();
  if (!root) return r;
  // The marks go into the last g directly under the root that has a title and is neither the
  // guides layer nor a marks group. Without one they go into the root itself.
  uint64_t target = root->nid;
  for (const Node& c : root->children) {
    if (!c.is_element() || local_name(c.name) != "g") continue;
    if (is_guides_layer_node(c)) continue;
    if (is_crop_marks_group(c) || !find_title(c)) continue;
    target = c.nid;
  }
  const Node* existing = find_crop_marks_group(scene.root());
  // The nid is saved because the pointer must not be used once the group is removed.
  const uint64_t old = existing ? existing->nid : 0;

  Transaction tx = scene.begin("Make Crop Marks");
  if (existing) {
    tx.remove_node(old);
    r.replaced = true;
  }
  auto next_id = [&] { return ids ? ids() : std::string(); };
  // Counted after the removal, as the old group may have stood in the target: five children with
  // it leave an end index of 4.
  const size_t end = scene.find(target)->children.size();
  const uint64_t group = tx.insert_node(target, end, make_crop_marks_group(next_id()));
  // A nid of 0 means the insertion failed. The rollback brings the old marks back, and the fresh
  // result keeps replaced from being reported as true.
  if (group == 0) {
    scene.rollback(tx);
    return {};
  }
  const double x0 = b.xmin, y0 = b.ymin, x1 = b.xmax, y1 = b.ymax;
  // Each mark runs from 3 to 21 units away from the box. With xmin at 0, the top left horizontal
  // mark goes from x = -21 to x = -3 at the height of ymin.
  const double near = kGap, far = kGap + kLength;
  const double marks[8][4] = {
      {x0 - far, y0, x0 - near, y0}, {x0, y0 - far, x0, y0 - near}, {x1 + near, y0, x1 + far, y0},
      {x1, y0 - far, x1, y0 - near}, {x0 - far, y1, x0 - near, y1}, {x0, y1 + near, x0, y1 + far},
      {x1 + near, y1, x1 + far, y1}, {x1, y1 + near, x1, y1 + far},
  };
  r.nids.push_back(group);
  for (const auto& m : marks) {
    // The running count doubles as the insertion index, so the marks stand in table order, and
    // nids lists the group first and then the marks.
    const uint64_t mark = tx.insert_node(group, size_t(r.count), make_mark(m[0], m[1], m[2], m[3], next_id()));
    if (mark == 0) {
      scene.rollback(tx);
      return {};
    }
    r.nids.push_back(mark);
    ++r.count;
  }
  scene.commit(tx);
  r.ok = true;
  r.group = group;
  return r;
}

bool crop_marks_release(Scene& scene) {
  const Node* group = find_crop_marks_group(scene.root());
  if (!group || group->nid == 0) return false;
  const uint64_t nid = group->nid;
  Transaction tx = scene.begin("Release Crop Marks");
  tx.remove_node(nid);
  // If the removal recorded no change, the transaction is rolled back so that no empty step is
  // committed.
  if (tx.changes().empty()) {
    scene.rollback(tx);
    return false;
  }
  scene.commit(tx);
  return true;
}

}  // namespace svgscene
