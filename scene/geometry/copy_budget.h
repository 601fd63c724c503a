// The bound on artwork copies: a brush stroke copies its art into every
// stamp and an expanded "use" copies what it refers to, so a few kilobytes of
// markup could otherwise ask for millions of nodes. One command shares one
// budget; when it runs out the command answers as it does for no result.
#pragma once

#include <cstddef>

#include "scene/core/node.h"

namespace svgscene {

// Nodes one command may copy into a drawing.
inline constexpr size_t kCopyNodeBudget = 1'000'000;

class CopyBudget {
 public:
  explicit CopyBudget(size_t nodes = kCopyNodeBudget) : left_(nodes) {}
  // Takes n nodes from the budget; false (taking nothing, and refusing every
  // later request) when fewer are left.
  bool take(size_t n) {
    if (exhausted_ || n > left_) {
      exhausted_ = true;
      return false;
    }
    left_ -= n;
    return true;
  }
  size_t left() const { return left_; }
  bool exhausted() const { return exhausted_; }

 private:
  size_t left_;
  bool exhausted_ = false;
};

// Nodes of the subtree, the node itself included.
size_t count_nodes(const Node& node);

}  // namespace svgscene
