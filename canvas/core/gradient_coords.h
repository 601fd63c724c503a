// The gradient tool's arithmetic: which gradient paints an element, how its
// handle coordinates map to the world (user space, or fractions of the
// element's own box through its own transform), the handles and which one a
// press hits, the edit a dragged position makes and whether it changes the
// gradient's attributes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/paint/gradient_tool.h"

namespace svgscene {
struct Node;
}

// The gradient an element's fill (else its stroke) names by url(#id).
struct VXMGradRef {
  uint64_t def = 0;         // the gradient element
  int type = 0;             // 0 linear, 1 radial
  std::string target;       // "fill" or "stroke"
};
bool vxm_grad_of_element(const svgscene::Node& root, const svgscene::Node& el, VXMGradRef* out);

// gradientUnits "userSpaceOnUse" and no gradientTransform.
bool vxm_grad_user_space(const svgscene::Node& gradient);

// The gradient's geometry: each attribute's leading number (a percentage
// as its fraction in bounding-box units), else its default (x1 0, y1 0,
// x2 1, y2 0, cx cy r 0.5, fx fy the centre).
struct VXMGradGeom {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0, cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;
  bool hadFocal = false;  // fx or fy is written
};
VXMGradGeom vxm_grad_geom(const svgscene::Node& gradient);

// Where gradient coordinates lie: world units, or fractions of the element's
// own box (vxm_shape_box) through its own transform. ok false for a box of
// zero width or height.
struct VXMGradSpace {
  bool ok = false;
  bool userSpace = false;
  svgscene::Rect box;
  svgscene::Mat3 m, inv;  // local to world by the element's own transform, and back
};
VXMGradSpace vxm_grad_space(const svgscene::Node& el, bool userSpace);
bool vxm_grad_to_world(const VXMGradSpace& s, svgscene::Point coord, svgscene::Point* world);
bool vxm_grad_from_world(const VXMGradSpace& s, svgscene::Point world, svgscene::Point* coord);

// The handles in hit order: radial "c", "r" (cx + r, cy), "f"; linear "p1", "p2".
std::vector<std::pair<std::string, svgscene::Point>> vxm_grad_handles(const VXMGradGeom& g, int type);
// The nearest handle within tol world units, the later winning ties; "" for none.
std::string vxm_grad_hit_handle(const std::vector<std::pair<std::string, svgscene::Point>>& handles,
                                const VXMGradSpace& s, svgscene::Point world, double tol);

// The edit a position makes. Radial: "c" moves the centre (and a written
// focal point with it), "r" sets the radius (at least 0.001), else the focal
// point. Linear: a fresh axis starts where it is first moved to (axisStart
// and haveStart keep it), "p1" moves the start, else the end.
struct VXMGradAxis {
  bool fresh = false;
  bool haveStart = false;
  svgscene::Point start;
};
svgscene::GradientEdit vxm_grad_edit_for(const VXMGradGeom& g, int type, const std::string& key, VXMGradAxis& axis,
                                         svgscene::Point pos);
// Whether any present value, written with five decimals at most, differs
// from the text of the gradient's attribute (absent counts as "").
bool vxm_grad_edit_differs(const svgscene::GradientEdit& edit, const svgscene::Node& gradient);
// Non-finite numbers in the edit (nothing is written then).
bool vxm_grad_edit_finite(const svgscene::GradientEdit& edit);
