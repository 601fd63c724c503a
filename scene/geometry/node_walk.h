// Pre-order walks over node trees without recursion, so a tree of any depth
// is safe to visit.
#pragma once

#include <vector>

namespace svgscene {

enum class Walk { Continue, SkipChildren, Stop };

// Visits top and every node below it in document order; fn answers whether
// to go on, skip the node's children, or stop. N is Node or const Node.
template <typename N, typename Fn>
void walk_preorder(N& top, Fn&& fn) {
  std::vector<N*> stack{&top};
  while (!stack.empty()) {
    N* n = stack.back();
    stack.pop_back();
    const Walk w = fn(*n);
    if (w == Walk::Stop) return;
    if (w == Walk::SkipChildren) continue;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
}

}  // namespace svgscene
