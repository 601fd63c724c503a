// The transform ghost's outlines (skia_view_ghost.cpp): the selection's
// shapes measured once per selection, picture epoch, scene state, tolerance
// and scene, and mapped by the gesture's matrix each frame into lines kept
// for the next frame's mapping. Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "canvas/core/ghost.h"

namespace svgscene {
class Scene;
}

class VXMXformGhostOutlines {
 public:
  using Lines = std::vector<std::vector<svgscene::Point>>;
  // The outlines mapped by m; measure() answers the shapes (std::vector of
  // VXMGhostShape) and is called only when what they were measured for changed.
  template <class Measure>
  const Lines& map(const std::vector<uint64_t>& selection, uint64_t epoch, uint64_t changes, double tol,
                   const svgscene::Scene* scene, const svgscene::Mat3& m, Measure&& measure) {
    if (!(valid_ && sel_ == selection && epoch_ == epoch && changes_ == changes && tol_ == tol && scene_ == scene)) {
      shapes_ = std::forward<Measure>(measure)();
      sel_ = selection;
      epoch_ = epoch;
      changes_ = changes;
      tol_ = tol;
      scene_ = scene;
      valid_ = true;
    }
    vxm_ghost_map_into(shapes_, m, &lines_);
    return lines_;
  }

 private:
  std::vector<VXMGhostShape> shapes_;
  Lines lines_;  // mapped by the last frame's gesture
  std::vector<uint64_t> sel_;
  uint64_t epoch_ = 0, changes_ = 0;
  double tol_ = 0;
  const svgscene::Scene* scene_ = nullptr;
  bool valid_ = false;
};
