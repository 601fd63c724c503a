// The transform ghost: the matrix and pivot of a resize, rotate or
// transform-tool gesture, and the outlines of the selection it moves (in
// device pixels), drawn instead of the document while a drag is not live.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
struct Node;
}

// What the gesture state says about the ghost (the tool fields of the view).
struct VXMGhostGesture {
  bool xformTool = false;
  std::string xformKind;        // "scale", "rotate", "shear", "reflect"
  svgscene::Point xformPivot;
  double xformShear = 0;        // skew of the shear tool, degrees
  double xformReflect = 0;      // reflection axis, degrees
  bool resizing = false, rotating = false;
  double sx = 1, sy = 1, ax = 0, ay = 0;  // resize factors and fixed point
  double angle = 0, rotCx = 0, rotCy = 0; // rotation, degrees, about its centre
};

// The gesture's world matrix (identity without a gesture).
svgscene::Mat3 vxm_gesture_matrix(const VXMGhostGesture& g);
// The gesture's pivot; false without a gesture (the selection's centre then).
bool vxm_gesture_pivot(const VXMGhostGesture& g, svgscene::Point* pivot);
// The reflection across the line through the origin at the angle (degrees).
svgscene::Mat3 vxm_reflect_core(double degrees);

// The outlines of the selected nodes and their descendants mapped by m (the
// camera times the gesture) after each element's world transform: shapes
// flattened at tol world units, texts as their local box's quadrilateral
// (closed: its first point repeated) from textBox.
using VXMGhostTextBox = std::function<bool(const svgscene::Node& text, svgscene::Rect* local)>;
std::vector<std::vector<svgscene::Point>> vxm_ghost_outlines(const svgscene::Node& root,
                                                             const std::vector<uint64_t>& selection,
                                                             const svgscene::Mat3& m, double tol,
                                                             const VXMGhostTextBox& textBox);
// The same outlines in two steps, so that a gesture measures its selection
// once and maps it each frame: each element's polylines in its own units with
// its world matrix, then (vxm_ghost_map) every point by m times that matrix.
struct VXMGhostShape {
  svgscene::Mat3 world;
  std::vector<std::vector<svgscene::Point>> lines;
};
std::vector<VXMGhostShape> vxm_ghost_shapes(const svgscene::Node& root, const std::vector<uint64_t>& selection,
                                            double tol, const VXMGhostTextBox& textBox);
std::vector<std::vector<svgscene::Point>> vxm_ghost_map(const std::vector<VXMGhostShape>& shapes,
                                                        const svgscene::Mat3& m);
// The same into *out, whose polylines' memory is used again (a gesture maps
// its outlines every frame).
void vxm_ghost_map_into(const std::vector<VXMGhostShape>& shapes, const svgscene::Mat3& m,
                        std::vector<std::vector<svgscene::Point>>* out);
// Half a drawable pixel in world units at the camera scale (0.5 when the scale is not above 1e-6).
double vxm_ghost_tolerance(double cameraScale);
