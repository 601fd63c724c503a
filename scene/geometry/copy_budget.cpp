#include "scene/geometry/copy_budget.h"

#include <vector>

namespace svgscene {

size_t count_nodes(const Node& node) {
  size_t count = 0;
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    ++count;
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return count;
}

}  // namespace svgscene
