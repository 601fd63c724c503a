// Smart guides and point snapping of a move drag, as plain arithmetic: the
// candidate lines and points gathered once per drag, and the adjustment of
// the drag offset on every event; the vertex snaps of the measure tool and
// of the transform tools' pivot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
struct Node;
}

inline constexpr size_t kVXMSnapMaxCandidates = 4000;
inline constexpr size_t kVXMSnapMaxSelectionPoints = 64;
// The anchors of a huge shape are read from this much of its geometry text
// (more than either list takes).
inline constexpr size_t kVXMSnapAnchorTextBytes = size_t(64) << 10;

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

// The candidates of one axis sorted once per drag (finite values only, each
// with its index in the gathered list), so that an event looks up only those
// near the moved box.
struct VXMSnapAxisIndex {
  std::vector<double> values;
  std::vector<uint32_t> order;
};
VXMSnapAxisIndex vxm_sg_index(const std::vector<double>& cands);
// vxm_sg_apply's answer through the sorted candidates; xs and ys are the
// lists the indexes were built from.
VXMSmartGuideHit vxm_sg_apply_indexed(const svgscene::Rect& box, const std::vector<double>& xs,
                                      const VXMSnapAxisIndex& xi, const std::vector<double>& ys,
                                      const VXMSnapAxisIndex& yi, double tol, svgscene::Point& delta);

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

// Point candidates sorted by x once per drag (finite points only, each with
// its index in the gathered list).
struct VXMPointSnapIndex {
  std::vector<svgscene::Point> points;
  std::vector<uint32_t> order;
};
VXMPointSnapIndex vxm_sp_index(const std::vector<svgscene::Point>& candidates);
// vxm_sp_apply's answer through the sorted candidates, of which candidates is
// the gathered list.
bool vxm_sp_apply_indexed(const std::vector<svgscene::Point>& movingPts, const std::vector<svgscene::Point>& candidates,
                          const VXMPointSnapIndex& index, double tol, svgscene::Point& delta, svgscene::Point* hit);

// ---- Measure and pivot snapping --------------------------------------------------

// Vertices the measure tool snaps to: those of every element outside
// definitions (defs, clipPath, mask, pattern, marker, symbol and what they
// hold), in world units and document order (a node before its children);
// guides and "vxm_" ids give none themselves, their children do.
std::vector<svgscene::Point> vxm_measure_vertices(const svgscene::Node& root);
// Vertices the pivot snaps to: those of each listed node and its descendants
// outside definitions, in the list's order, each subtree in document order.
std::vector<svgscene::Point> vxm_pivot_vertices(const svgscene::Node& root, const std::vector<uint64_t>& nodes);
// The candidate nearest the pointer in device pixels (through camera) whose
// distance is not above *best (the tolerance on entry); the later of equally
// near ones wins (distances equal to a billionth of the tolerance count as
// equal, so that an inclusive limit survives rounding). *best receives the
// winner's distance.
bool vxm_snap_nearest_vertex(const std::vector<svgscene::Point>& candidates, const svgscene::Mat3& camera,
                             svgscene::Point pointerDevice, double* best, svgscene::Point* out);
// The nine reference points of a box (corners, edge middles and centre, row
// by row), each winning only when strictly nearer than *best.
bool vxm_snap_box_points(const svgscene::Rect& box, const svgscene::Mat3& camera, svgscene::Point pointerDevice,
                         double* best, svgscene::Point* out);
