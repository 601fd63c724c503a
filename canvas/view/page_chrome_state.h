// What the page chrome keeps between frames (skia_view_page_chrome.cpp): the
// page labels' typeface, made once, and the dashes of each margin drawn, in
// the order the frame draws the margins. Main thread only.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "canvas/core/page_drawing.h"
#include "gfx/typeface.h"

class VXMPageChromeState {
 public:
  // The labels' typeface: make() answers it on the first call; a null answer
  // is kept too (the labels are then not drawn).
  template <class Make>
  const gfx::TypefaceRef& labelFace(Make&& make) {
    if (!labelTried_) {
      labelTried_ = true;
      labelFace_ = std::forward<Make>(make)();
    }
    return labelFace_;
  }
  // The dashes kept for the slot-th margin the frame draws.
  VXMPageMarginDash* marginDash(size_t slot) {
    if (dashes_.size() <= slot) dashes_.resize(slot + 1);
    return &dashes_[slot];
  }
  // The frame drew count margins: those of the margins no longer shown go.
  void marginsDrawn(size_t count) {
    if (dashes_.size() > count) dashes_.resize(count);
  }

 private:
  gfx::TypefaceRef labelFace_;
  bool labelTried_ = false;
  std::vector<VXMPageMarginDash> dashes_;
};
