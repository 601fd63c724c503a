// The scissor's pick as plain arithmetic: the paths (and shapes as paths) a
// click could cut, gathered once per scene state with their world boxes, and
// the point of the nearest one within the tolerance. Candidates whose box
// lies farther from the pointer than the best distance so far are passed
// over before any nearest-point work, which never changes the answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/geometry/explicit_segments.h"
#include "scene/geometry/geom.h"

namespace svgscene {
struct Node;
}

struct VXMScissorCandidate {
  uint64_t nid = 0;
  std::string d;               // a path's data, or a shape's outline
  std::vector<svgscene::ExplicitSeg> segs;  // d as the pick reads it (empty when unreadable)
  svgscene::Mat3 world, inv;   // local to world and back (identity when singular)
  svgscene::Rect worldBox;     // what its geometry covers, world units
};

// The elements outside definitions (defs, clipPath, mask, pattern, marker,
// symbol and what they hold) with path data, in document order: a path's
// "d", a basic shape's outline, and with spine a line's segment too.
std::vector<VXMScissorCandidate> vxm_scissor_candidates(const svgscene::Node& root, bool spine);

struct VXMScissorPick {
  bool found = false;
  uint64_t nid = 0;
  int segment = 0;
  double t = 0;
  svgscene::Point world;  // the cut point
};

// The candidate whose nearest point lies within tol device pixels of the
// pointer (world units, mapped through camera), the later of equally near
// ones winning; with a lock only the locked nids are candidates.
VXMScissorPick vxm_scissor_pick(const std::vector<VXMScissorCandidate>& candidates, svgscene::Point pointer,
                                const svgscene::Mat3& camera, double tol, const std::vector<uint64_t>& lock);
