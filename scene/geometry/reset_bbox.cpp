/*
 * Writes a rotated or skewed shape's transform into its outline and removes the transform.
 * Elements are handled in document order inside one transaction. A path is edited in place and
 * keeps its nid, while another shape is swapped for a path under a new nid. The list of nids
 * gathered on the way, with skipped elements under their old nids, is handed to the closing step.
 */
#include "scene/geometry/reset_bbox.h"

#include <algorithm>
#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/move.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/presentation.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/shape_text.h"
#include "scene/geometry/transform.h"

namespace svgscene {

bool has_resettable_transform(const Scene& scene, const Node& node) {
  if (!node.is_element()) return false;
  switch (node.tag) {
    case kTagPath: case kTagRect: case kTagCircle: case kTagEllipse:
    case kTagLine: case kTagPolyline: case kTagPolygon: break;
    default: return false;
  }
  const Attr* t = node.find_attr("transform");
  if (!t || t->value.empty()) return false;
  const Mat3 m = parse_transform(t->value);
  // The tolerance grows with the matrix but has a floor of 1e-9: with a largest entry of 1000, b
  // and c up to 1e-6 count as zero. Plain scaling and moving thus do not qualify.
  const double tol = 1e-9 * std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d), 1.0});
  if (std::fabs(m.b) <= tol && std::fabs(m.c) <= tol) return false;
  return !is_transform_only(scene.root(), node);
}

bool can_reset_bbox_selection(const Scene& scene, const std::vector<uint64_t>& nids) {
  for (uint64_t nid : nids)
    if (const Node* n = scene.find(nid); n && has_resettable_transform(scene, *n)) return true;
  return false;
}

PathCommandResult reset_bbox_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id) {
  PathCommandResult r;
  const std::vector<uint64_t> order = sort_in_document_order(scene, nids);
  Transaction tx = scene.begin("Reset Bounding Box", false);
  std::vector<uint64_t> out;
  auto skip = [&](uint64_t nid) {
    out.push_back(nid);
    ++r.skipped;
  };
  for (uint64_t nid : order) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) {
      // A nid without an element counts as skipped but is not added to the output list, unlike
      // elements that merely do not qualify.
      ++r.skipped;
      continue;
    }
    if (!has_resettable_transform(scene, *node)) {
      skip(nid);
      continue;
    }
    const Mat3 m = node_transform(*node);
    const std::string outline = leaf_to_d(*node);
    PathData path = parse_path(outline);
    transform_path(path, m);
    const std::string d = path.empty() ? std::string() : result_path_d(path);
    // Covers both an outline without commands and one whose numbers are not finite; no edit has
    // been made to the element yet.
    if (d.empty()) {
      skip(nid);
      continue;
    }
    std::string width;
    const double det = m.a * m.d - m.c * m.b;
    // The root of the determinant is the mean scale. For a = 0, b = 2, c = -2, d = 0 the
    // determinant is 4 and s is 2, so a width of 3 becomes 6. A pure rotation gives 1 and leaves
    // the width unwritten.
    const double s = std::sqrt(std::fabs(det));
    const std::string stroke = presentation_value(*node, "stroke");
    if (std::isfinite(s) && det != 0 && std::fabs(s - 1) > 1e-9 && !stroke.empty() && stroke != "none") {
      double w = 0;
      // A width that cannot be read or is not positive and finite counts as 1 before scaling.
      if (read_c_number(presentation_value(*node, "stroke-width"), 0, w) == 0 || !(w > 0) || !std::isfinite(w)) w = 1;
      width = fmt_short(s * w);
    }
    if (node->tag == kTagPath) {
      tx.set_attr(nid, "d", d);
      // The geometry now contains the transform, so keeping the attribute would apply it twice.
      tx.set_attr(nid, "transform", std::nullopt);
      if (!width.empty()) tx.set_attr(nid, "stroke-width", width);
      out.push_back(nid);
      ++r.changed;
      continue;
    }
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(nid, parent, index)) {
      skip(nid);
      continue;
    }
    Node copy = *node;
    make_path_element(copy);
    // The copy goes in as a new node, so the old node's identity is removed from it first.
    vxm_clear_node_ids(copy);
    copy.erase_attr("data-vxm-nid");
    copy.erase_attr("transform");
    copy.put_attr("d", d);
    if (!width.empty()) copy.put_attr("stroke-width", width);
    // An existing id stays on the copy, so references to it still resolve; a new one is made only
    // when there was none.
    if (!node->find_attr("id")) copy.put_attr("id", make_id());
    const uint64_t fresh = tx.replace_node(nid, std::move(copy));
    if (fresh == 0) {
      skip(nid);
      continue;
    }
    out.push_back(fresh);
    ++r.changed;
  }
  r.applied = end_command(scene, tx, out, r.changed > 0, r.nids);
  return r;
}

}  // namespace svgscene
