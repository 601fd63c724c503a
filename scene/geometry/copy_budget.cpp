/*
 * Counts a subtree's nodes, the root included, by visiting them in preorder.
 */
#include "scene/geometry/copy_budget.h"

#include "scene/geometry/node_walk.h"

namespace svgscene {

size_t count_nodes(const Node& node) {
  size_t count = 0;
  walk_preorder(node, [&](const Node&) {
    ++count;
    return Walk::Continue;
  });
  return count;
}

}  // namespace svgscene
