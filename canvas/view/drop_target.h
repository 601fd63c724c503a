// The element a swatch dragged over the canvas would land on
// (skia_view_hover.cpp), highlighted while the drag is over it. Main thread
// only.
#pragma once

#include <cstdint>

class VXMSwatchDropTarget {
 public:
  bool shown() const { return shown_; }
  uint64_t node() const { return node_; }
  // The target becomes node; false when it was already.
  bool show(uint64_t node) {
    if (shown_ && node_ == node) return false;
    shown_ = true;
    node_ = node;
    return true;
  }
  // No target; false when there was none.
  bool clear() {
    if (!shown_) return false;
    shown_ = false;
    node_ = 0;
    return true;
  }

 private:
  bool shown_ = false;
  uint64_t node_ = 0;
};
