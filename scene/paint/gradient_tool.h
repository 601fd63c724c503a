// The canvas's gradient tool: a dragged axis becomes a new two-stop linear
// gradient (on one element in its bounding-box units, or across several
// elements in user space), or edits the geometry of an existing gradient in
// place (every element sharing it changes). Each is one "Gradient Tool"
// step; numbers are written with fmt_fixed5. Refusals open no transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/paint/paint_server.h"

namespace svgscene {

// The attributes a drag changed; absent values are left alone.
struct GradientEdit {
  std::optional<double> x1, y1, x2, y2, cx, cy, r, fx, fy;
};

// Writes the present values into the linearGradient or radialGradient with
// that nid. False (no step) when it is no gradient or the edit is empty.
bool gradient_tool_edit(Scene& scene, uint64_t gradient, const GradientEdit& edit);
// A new objectBoundingBox gradient from start_color ("#808080" when empty)
// to white along (x1, y1)-(x2, y2) paints the element. Refusal: "bad element".
PaintServerResult gradient_tool_create(Scene& scene, uint64_t nid, PaintTarget target, const std::string& start_color,
                                       const std::string& id, double x1, double y1, double x2, double y2);
// The same in userSpaceOnUse across at least two existing elements.
// Refusal: "multi gradient needs >= 2 elements".
PaintServerResult gradient_tool_create_multi(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                                             const std::string& start_color, const std::string& id, double x1,
                                             double y1, double x2, double y2);

}  // namespace svgscene
