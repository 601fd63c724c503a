// A transform tool's gesture on selected anchors (skia_view_xform.cpp): the
// offset at which the pivot was grabbed, the edited path's and companions'
// segments when the gesture began, the plan of the numbers it moves, the
// draft it wrote last with its grips and handle lines, and what the last
// event wrote. Path editing drops the snapshots when its session ends
// (clearBase); the gesture's end drops them with the plan, draft and grips
// (endGesture). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/core/path_edit.h"
#include "canvas/core/xform_tools.h"
#include "gfx/geometry.h"

struct VXMXformPointsState {
  gfx::Point xformPivotGrabOff{0, 0};
  std::vector<RawSeg> xfPtsBase;
  std::vector<std::vector<RawSeg>> xfCoBase;
  // The gesture's plan of the edited path's moved numbers, and the segments
  // it wrote last (each preview writes only the moved numbers there).
  VXMXformPointsPlan xfPtsPlan;
  std::vector<RawSeg> xfPtsDraft;
  bool xfPtsDraftPlanned = false;
  // The grips and handle lines of xfPtsDraft, written again each event only
  // where the plan moves them (xfPtsGripsPlanned: they lie as the plan's do).
  std::vector<PEGrip> xfPtsGrips;
  std::vector<PELine> xfPtsLines;
  bool xfPtsGripsPlanned = false;
  // The renderer's feed count after the gesture's last feed of its draft
  // (while no other feed came since, the next is written in place).
  uint64_t xfPtsFed = ~uint64_t(0);
  // Which grips and lines the last event wrote (only the touched segments').
  VXMXformGripsWritten xfPtsGripsWritten;

  void clearBase() {
    xfPtsBase.clear();
    xfCoBase.clear();
  }
  // The gesture ended: its snapshots, plan, draft and grips go.
  void endGesture() {
    clearBase();
    xfPtsPlan = {};
    xfPtsDraft.clear();
    xfPtsDraftPlanned = false;
    xfPtsGrips.clear();
    xfPtsLines.clear();
    xfPtsGripsPlanned = false;
  }
};
