/*
 * Small shared steps for the structural commands: narrowing a selection to elements the scene
 * holds, committing, reading shapes and parsing numbers. elements_in_order filters before it
 * sorts, so the sort sees only nids that resolve to elements.
 */
#include "scene/structure/structure_util.h"

#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"

namespace svgscene::structure {

std::vector<uint64_t> existing_elements(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> out;
  out.reserve(nids.size());
  for (uint64_t n : nids) {
    const Node* node = scene.find(n);
    // Unknown nids and non-element nodes such as text drop out silently; a repeated nid stays
    // repeated.
    if (node && node->is_element()) out.push_back(n);
  }
  return out;
}

std::vector<uint64_t> elements_in_order(const Scene& scene, const std::vector<uint64_t>& nids) {
  return sort_in_document_order(scene, existing_elements(scene, nids));
}

bool commit_recorded(Scene& scene, Transaction& tx) {
  // Read before the commit, which happens even when nothing was recorded.
  const bool recorded = !tx.changes().empty();
  scene.commit(tx);
  return recorded;
}

PathData shape_path(const Node& node) {
  if (!node.is_element() || node.tag == kTagImage) return {};
  return node_path(node);
}

bool is_definition_tag(int32_t tag) {
  switch (tag) {
    case kTagDefs:
    case kTagLinearGradient:
    case kTagRadialGradient:
    case kTagStop:
    case kTagPattern:
    case kTagClipPath:
    case kTagFilter:
      return true;
    default:
      return false;
  }
}

std::optional<double> leading_number(std::string_view text) {
  // The copy supplies the terminating null that a string_view lacks.
  const std::string s(text);
  const char* b = s.c_str();
  char* e = nullptr;
  const double v = c_strtod(b, &e);
  // "12px" gives 12; "px" consumes nothing and gives no value.
  if (e == b || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool parent_and_index(const Scene& scene, uint64_t nid, uint64_t& parent, size_t& index) {
  return scene.find_parent_and_index(nid, parent, index);
}

}  // namespace svgscene::structure
