#include "scene/structure/structure_util.h"

#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"

namespace svgscene::structure {

std::vector<uint64_t> existing_elements(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> out;
  out.reserve(nids.size());
  for (uint64_t n : nids) {
    const Node* node = scene.find(n);
    if (node && node->is_element()) out.push_back(n);
  }
  return out;
}

PathData shape_path(const Node& node) {
  if (!node.is_element() || node.tag == kTagImage) return {};
  return node_path(node);
}

std::optional<double> leading_number(std::string_view text) {
  const std::string s(text);
  const char* b = s.c_str();
  char* e = nullptr;
  const double v = c_strtod(b, &e);
  if (e == b || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool parent_and_index(const Scene& scene, uint64_t nid, uint64_t& parent, size_t& index) {
  return scene.find_parent_and_index(nid, parent, index);
}

}  // namespace svgscene::structure
