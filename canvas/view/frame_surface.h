// The surface the canvas's frames are drawn into (skia_view.cpp: renderNow,
// paintEvent, resizing): the surface and its size, the one made ahead for
// the next size, whether the last frame had the scene, whether frames are
// held, the frames drawn, and the scene's change count the last frame took in.
#pragma once

#include <cstdint>
#include <memory>

#include "canvas/core/surface_ahead.h"

namespace gfx {
class Surface;
}

struct VXMFrameSurface {
  bool holdsFrames_ = false;
  std::unique_ptr<gfx::Surface> cpuSurface_;
  // The first frame's surface, made on a worker while frames are held.
  VXMSurfaceAhead surfaceAhead_;
  bool surfaceShowsScene_ = false;  // the last frame drawn into cpuSurface_ had the scene
  int cpuW_ = 0, cpuH_ = 0;
  int renderCount_ = 0;
  bool settleArmed_ = false;
  // The scene's change count when masterSceneMutated last took the scene in.
  uint64_t mutatedChanges_ = 0;
};
