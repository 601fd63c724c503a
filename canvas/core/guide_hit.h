// Picking a guide under a view point: the guides of the scene's guides layer
// (a g child of the root) measured in view points through the layer's world
// transform and the camera.
#pragma once

#include <string>

#include "canvas/core/camera.h"

namespace svgscene {
class Scene;
}

struct VXMGuideHit {
  std::string id;
  std::string kind;  // the "data-vxm-guide" value
  double coord = 0;  // x1 for kind "v", else y1, as written
};

// The guide within 5 view points of the point; among several, the later in
// document order at the same or a smaller distance. False without a guides
// layer, when the layer has display "none", or when backingScale is not
// positive. cameraMatrix maps world units to device pixels.
bool vxmGuideHitAtView(const svgscene::Scene& scene, const gfx::Matrix& cameraMatrix, double backingScale,
                       VXMViewPoint at, VXMGuideHit* out);
