// What the transform tools keep from frame to frame for the scene as it is
// (skia_view_xform.cpp, skia_view_rotate.cpp, skia_view_scissor.cpp): the
// measured vertices, the pivot's vertices, the scissor's candidates and the
// rotated box.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/core/scissor_pick.h"
#include "canvas/view/scene_memo.h"
#include "scene/geometry/geom.h"

struct VXMToolMemos {
  // selectionIsRotated's answer, for a selection, scene and scene state
  // (asked at every resize event).
  struct RotatedMemo {
    std::vector<uint64_t> selection;
    const void* scene = nullptr;
    uint64_t changes = 0;
    bool rotated = false, valid = false;
  };

  mutable RotatedMemo rotatedMemo_;
  // Cached against the scene's changes: the measure tool's vertices and the
  // scissor's candidates (skia_view_xform.cpp, skia_view_scissor.cpp).
  mutable VXMSceneMemo<std::vector<svgscene::Point>> measureVerts_;
  // The pivot's vertices, gathered once per scene state and selection.
  mutable VXMSceneMemo<std::vector<svgscene::Point>, std::vector<uint64_t>> pivotVerts_;
  mutable VXMSceneMemo<std::vector<VXMScissorCandidate>> scissorCands_;
};
