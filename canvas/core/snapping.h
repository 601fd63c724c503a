// Smart guides and point snapping of a move drag, as plain arithmetic: the
// candidate lines and points gathered once per drag, and the adjustment of
// the drag offset on every event.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
struct Node;
}

inline constexpr size_t kVXMSnapMaxCandidates = 4000;
inline constexpr size_t kVXMSnapMaxSelectionPoints = 64;

// The box's left, centre and right join xs, its top, middle and bottom ys.
void vxm_sg_add_box(const svgscene::Rect& box, std::vector<double>& xs, std::vector<double>& ys);

struct VXMSmartGuideHit {
  bool hasX = false, hasY = false;
  double x = 0, y = 0;  // the candidates snapped to
};
// Moves delta so that an edge or the centre of the moved box meets the
// nearest candidate within tol (inclusive) on each axis; ties keep the
// earlier box value and the earlier candidate.
VXMSmartGuideHit vxm_sg_apply(const svgscene::Rect& box, const std::vector<double>& xs, const std::vector<double>& ys,
                              double tol, svgscene::Point& delta);

// The anchor points of one element in its own coordinates (path command
// ends, rect corners, the four extreme points of circles and ellipses, line
// ends, polyline and polygon points); none for other elements.
std::vector<svgscene::Point> vxm_sp_anchor_points(const svgscene::Node& el);
// Walks the tree: points of elements outside definitions, guides and "vxm_"
// ids, in world coordinates; those of selected subtrees go to selected (at
// most 64), the others to candidates (at most 4,000).
void vxm_sp_collect(const svgscene::Node& root, const std::vector<uint64_t>& selection,
                    std::vector<svgscene::Point>& candidates, std::vector<svgscene::Point>& selected);
// The nearest pair (strictly within tol) of a moving point, moved by delta,
// and a candidate: delta grows by their offset and hit receives the candidate.
bool vxm_sp_apply(const std::vector<svgscene::Point>& movingPts, const std::vector<svgscene::Point>& candidates,
                  double tol, svgscene::Point& delta, svgscene::Point* hit);
