// A stack for the tree walks that starts in place and moves to the heap only
// when it outgrows that: most walks cover a handful of nodes (an element,
// a filter and its primitives, a group and its two children), and a heap
// allocation per walk was a measurable share of commands that walk each of
// thousands of small subtrees.
#pragma once

#include <cstddef>
#include <vector>

namespace svgscene::detail {

template <typename T, size_t Inline = 32>
class SmallStack {
 public:
  bool empty() const { return size_ == 0 && spill_.empty(); }
  void push(const T& v) {
    if (spill_.empty() && size_ < Inline) {
      inline_[size_++] = v;
      return;
    }
    if (spill_.empty()) {
      // Everything moves over, so the order of what is held stays.
      spill_.reserve(2 * Inline);
      spill_.assign(inline_, inline_ + size_);
      size_ = 0;
    }
    spill_.push_back(v);
  }
  T pop() {
    if (!spill_.empty()) {
      T v = spill_.back();
      spill_.pop_back();
      return v;
    }
    return inline_[--size_];
  }

 private:
  T inline_[Inline];
  size_t size_ = 0;
  std::vector<T> spill_;  // everything, once it outgrew the place
};

}  // namespace svgscene::detail
