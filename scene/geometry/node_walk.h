// Pre-order walks over node trees without recursion, so a tree of any depth
// is safe to visit.
#pragma once

#include "scene/core/small_stack.h"

namespace svgscene {

enum class Walk { Continue, SkipChildren, Stop };

// Visits top and every node below it in document order; fn answers whether
// to go on, skip the node's children, or stop. N is Node or const Node.
template <typename N, typename Fn>
void walk_preorder(N& top, Fn&& fn) {
  detail::SmallStack<N*> stack;
  stack.push(&top);
  while (!stack.empty()) {
    N* n = stack.pop();
    const Walk w = fn(*n);
    if (w == Walk::Stop) return;
    if (w == Walk::SkipChildren) continue;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push(&*it);
  }
}

}  // namespace svgscene
