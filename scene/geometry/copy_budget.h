// The bound on artwork copies: a brush stroke copies its art into every
// stamp and an expanded "use" copies what it refers to, so a few kilobytes of
// markup could otherwise ask for millions of nodes. One command shares one
// budget; when it runs out the command answers as it does for no result.
// Its brush strokes share one bound on their stamps too.
#pragma once

#include <cstddef>

#include "scene/core/node.h"

namespace svgscene {

// Nodes one command may copy into a drawing.
inline constexpr size_t kCopyNodeBudget = 1'000'000;
// Brush stamps one command may place in all, those of two and a half
// strokes at their bound (kMaxBrushStamps): each is a group of its own
// around its copy of the art, a few kilobytes once inserted, so that a
// command's stamps hold some 600 MB at most where the copies alone let
// 500,000 of them through.
inline constexpr size_t kCopyStampBudget = 250'000;

class CopyBudget {
 public:
  explicit CopyBudget(size_t nodes = kCopyNodeBudget, size_t stamps = kCopyStampBudget)
      : left_(nodes), stampsLeft_(stamps) {}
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
  // The brush stamps the command may still place; a stroke lays out at most
  // these (spread over its whole spine) and takes what it places.
  size_t stamps_left() const { return stampsLeft_; }
  void take_stamps(size_t n) { stampsLeft_ -= n < stampsLeft_ ? n : stampsLeft_; }

 private:
  size_t left_;
  size_t stampsLeft_;
  bool exhausted_ = false;
};

// Nodes of the subtree, the node itself included.
size_t count_nodes(const Node& node);

}  // namespace svgscene
