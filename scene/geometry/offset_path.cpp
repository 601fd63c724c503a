/*
 * Turns each leaf shape of a selection into the text of a new path and queues it for the place
 * above that shape. Geometry goes from node_path through the shape's transform, offset_outline,
 * result_path_d and smooth_path_d, and empty text at the end counts the shape as skipped. The
 * queued paths enter the scene together through one transaction, and their ids become the
 * selection after it.
 */
#include "scene/geometry/offset_path.h"

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_boolean.h"
#include "scene/geometry/path_smooth.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/selection_effects.h"
#include "scene/geometry/transform.h"

namespace svgscene {

OffsetPathResult offset_selection(Scene& scene, const std::vector<uint64_t>& nids, std::string_view join,
                                  const IdSource& make_id, double distance) {
  OffsetPathResult r;
  if (distance == 0) return r;
  std::vector<uint64_t> leaves;
  for (uint64_t nid : sort_in_document_order(scene, nids))
    if (const Node* n = scene.find(nid)) collect_leaf_shapes(*n, leaves);
  if (leaves.empty()) return r;
  const bool join_keyword = join == "round" || join == "bevel" || join == "miter";
  static constexpr const char* kPaint[] = {"fill",           "fill-opacity",     "stroke",
                                           "stroke-width",   "stroke-opacity",   "stroke-dasharray",
                                           "stroke-linecap", "stroke-linejoin", "opacity"};
  Transaction tx = scene.begin("Offset Path", false);
  // Inserts wait here until flush, so the parent and index read for one leaf are not shifted by a
  // path made for an earlier one.
  AboveInserts inserts;
  for (uint64_t nid : leaves) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) continue;
    PathData geometry = node_path(*node);
    if (geometry.empty()) {
      ++r.skipped;
      continue;
    }
    const Mat3 m = node_transform(*node);
    // The new path gets no transform attribute, so the shape's own transform has to go into the
    // coordinates. Doing it before the offset keeps the distance in the parent's units, unscaled
    // by that transform.
    if (!m.is_identity()) transform_path(geometry, m);
    const bool even_odd = trim_lower(node->attr("fill-rule")) == "evenodd";
    const PathData offset = offset_outline(geometry, join, even_odd, distance, 4);
    const std::string text = offset.empty() ? std::string() : result_path_d(offset);
    std::string d = text.empty() ? std::string() : smooth_path_d(text, 0.1);
    if (d.empty()) {
      ++r.skipped;
      continue;
    }
    // make_id runs only once there is text, so a skipped shape uses up no id.
    AttrPairs attrs{{"d", std::move(d)}, {"id", make_id()}, {"fill-rule", "evenodd"}};
    bool has_join = false;
    for (const char* name : kPaint) {
      std::string value = node->attr(name);
      if (value.empty()) continue;
      if (std::string_view(name) == "stroke-linejoin") {
        has_join = true;
        // With join "bevel" a shape's own "round" is written as "bevel"; with a join that is no
        // keyword it stays "round".
        if (join_keyword) value = std::string(join);
      }
      attrs.emplace_back(name, std::move(value));
    }
    if (join_keyword && !has_join) attrs.emplace_back("stroke-linejoin", std::string(join));
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(nid, parent, index)) continue;
    inserts.add(parent, index, make_path_node(attrs));
  }
  for (uint64_t fresh : inserts.flush(tx))
    if (fresh != 0) r.nids.push_back(fresh);
  if (r.nids.empty()) {
    scene.commit(tx);  // holds no change: no history entry
    return r;
  }
  tx.set_selection_after(r.nids);
  scene.commit(tx);
  r.applied = true;
  r.created = static_cast<int32_t>(r.nids.size());
  return r;
}

}  // namespace svgscene
