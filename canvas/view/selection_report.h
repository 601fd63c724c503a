// What the canvas last told the controller of the selection
// (skia_view_selection.cpp): the ids it reported, whether one was dropped,
// and whether the next report goes out even when nothing changed.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct VXMSelectionReport {
  std::vector<std::string> lastEmittedSelNids_;
  bool lastEmitDroppedNid_ = false, forceNextSelEmit_ = false;

  // The next report goes out even when the selection is what was reported last.
  void forceNext() { forceNextSelEmit_ = true; }
  // Notes the ids reported (without sending them).
  void noteReported(std::vector<std::string> nids) { lastEmittedSelNids_ = std::move(nids); }
};
