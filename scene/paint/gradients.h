// Gradients: the request of the gradient palette and of scripts, the SVG form
// in which a gradient is stored, applying it to elements, and reading it back.
//
// Linear and sweep gradients are stored as linearGradient, radial and conical
// ones as radialGradient; the two added kinds carry data-vxm-gradient-type
// ("sweep" / "conical") with data-vxm-sweep ("cx,cy,start,end") or
// data-vxm-conical ("fx,fy,r0,cx,cy,r"), so other readers still draw an
// approximation. Applying never edits an existing gradient: an equivalent
// definition that has an id is referenced, otherwise a new one goes to the
// end of defs. Definitions that lose their last reference stay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/paint/paint_server.h"

namespace svgscene {

enum class GradientKind : int32_t { Linear = 0, Radial = 1, Sweep = 2, Conical = 3 };

struct GradientStop {
  double offset = 0;
  std::string color;  // written unchanged into stop-color
  double opacity = 1;
  bool operator==(const GradientStop&) const = default;
};

// The gradient asked for. Optional numbers are used only when present.
struct GradientSpec {
  int32_t kind = 0;  // GradientKind
  std::vector<GradientStop> stops;
  bool user_space = false;  // gradientUnits userSpaceOnUse instead of objectBoundingBox
  std::string spread;       // spreadMethod; empty writes none
  std::string transform;    // gradientTransform; empty writes none
  double angle = 0;         // degrees, counter-clockwise on screen
  std::optional<double> x1, y1, x2, y2;  // explicit axis (all four needed)
  std::optional<double> cx, cy, r, fx, fy;
  std::optional<double> sweep_span;
  std::optional<double> start_radius, end_radius, focus_offset;
  // Geometry written as these texts instead of the numbers above (a
  // gradient that keeps a geometry in percent or a default in user space),
  // then the further attributes kept as they stand (fr, transform-origin).
  std::vector<std::pair<std::string, std::string>> geometry_text;
  std::vector<std::pair<std::string, std::string>> kept;
};

// A gradient read back from an element.
struct GradientInfo {
  bool found = false;
  int32_t kind = 0;
  std::vector<GradientStop> stops;
  std::string spread = "pad";
  double angle = 0;
  double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;  // a linear gradient's axis
  bool user_space = false;                 // gradientUnits userSpaceOnUse
  std::string transform;                   // gradientTransform
  bool geometry_in_numbers = true;         // no percentage, nor a user-space default, in the geometry read
  // The geometry as the gradient states it, itself or through its chain
  // (name and text, those stated only), and the focal radius and transform
  // origin as they stand; empty texts when unstated.
  std::vector<std::pair<std::string, std::string>> geometry_text;
  std::string fr;
  std::string transform_origin;
  double sweep_span = 360;
  double start_radius = 0;
  double end_radius = 0.5;
  double focus_offset = 0;
};

// The gradient of the element's fill or stroke attribute ("url(#id)"; the
// style attribute is not read), with what it takes through its href chain.
// Never fails: anything missing gives the defaults with found false.
GradientInfo get_gradient(const Scene& scene, uint64_t nid, PaintTarget target);

// A request of the same kind as the element's gradient, with the same angle
// for a linear one and no geometry of its own (the palette's, which knows
// only kind, angle, spread and stops), takes the gradient's axis or centre,
// focus and radius, its units and transform: a change of stops or spread
// keeps where the gradient lies.
void keep_gradient_geometry(const Scene& scene, uint64_t nid, PaintTarget target, GradientSpec& spec);

// Paints the existing elements with the gradient inside the caller's
// transaction (neither committed nor rolled back). Several elements with a
// common box share one userSpaceOnUse gradient spanning it. Refusal:
// "empty selection".
PaintServerResult apply_gradient(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids,
                                 PaintTarget target, const GradientSpec& spec, const std::string& id);
// apply_gradient as one "Fill Color" / "Stroke Color" step that selects the
// painted elements. Refusal: "empty selection", with no transaction opened.
PaintServerResult set_gradient(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                               const GradientSpec& spec, const std::string& id);
// Stores a definition for scripts without painting anything (an equivalent
// one is reused). Refusal: "insertDef failed" when there is no root element.
PaintServerResult insert_gradient_def(Scene& scene, Transaction& tx, const GradientSpec& spec,
                                      const std::string& id);

// The unattached gradient element of a spec (no id).
Node build_gradient_element(const GradientSpec& spec);
// The first gradient of the document with the element's tag, attributes
// (ids aside, in any order) and stops, or null.
const Node* find_equivalent_gradient(const Scene& scene, const Node& gradient);

}  // namespace svgscene
