/*
 * Works out where a swatch's tile repeats, as cell corners for a built-in fill or as ready shapes
 * for a classic kind. Rows and columns start at the top left and go on until they pass the area,
 * so the last ones may overhang it.
 */
#include "palettes/tools/pattern_swatch_plan.h"

#include <algorithm>

#include "palettes/patterns/pattern_fills.h"

namespace vxm::palettes {

VXMSwatchPlan patternSwatchPlan(std::string_view type, double w, double h, double tile) {
  VXMSwatchPlan plan;
  // The minimum of 2 also guarantees that the loops below advance when the tile is zero or
  // negative.
  const double c = std::max(tile, 2.0);
  plan.cell = c;
  // Written as a negation so that a NaN size returns here too.
  if (!(w > 0) || !(h > 0)) return plan;
  using K = VXMSwatchShape::Kind;
  if (const VXMPatternFills::Preset* preset = VXMPatternFills::fromTileType(type)) {
    plan.preset = preset;
    plan.scale = c / std::max(preset->tile, 0.001);
    for (double y = 0; y < h; y += c)
      for (double x = 0; x < w; x += c) plan.cells.push_back({x, y});
    return plan;
  }
  // Half a cell for stripes, checks and dots, and a sixth, at least 1, for lines: a cell of 12
  // gives 6 and 2.
  const double o = c * 0.5, t = std::max(c / 6, 1.0);
  auto& s = plan.shapes;
  if (type == "stripes" || type == "stripes-v") {
    for (double x = 0; x < w; x += c) s.push_back({K::rect, x, 0, o, h});
  } else if (type == "stripes-h") {
    for (double y = 0; y < h; y += c) s.push_back({K::rect, 0, y, w, o});
  } else if (type == "stripes-d" || type == "crosshatch") {
    plan.stroked = true;
    plan.lineWidth = t;
    // Each line rises from (0, d) on the left edge to (d, 0) on the top. Running d to w + h
    // reaches the bottom right corner: an area of 20 × 10 needs d up to 30.
    for (double d = 0; d <= w + h; d += c) s.push_back({K::segment, 0, d, d, -d});
    // The falling lines start at -w, so that those entering through the top edge are covered as
    // well.
    if (type == "crosshatch")
      for (double u = -w; u <= h; u += c) s.push_back({K::segment, 0, u, w, w});
  } else if (type == "checker") {
    int row = 0;
    for (double y = 0; y < h; y += o, ++row) {
      int col = 0;
      for (double x = 0; x < w; x += o, ++col)
        if ((row + col) % 2 == 0) s.push_back({K::rect, x, y, o, o});
    }
  } else if (type == "grid") {
    for (double x = 0; x < w; x += c) s.push_back({K::rect, x, 0, t, h});
    for (double y = 0; y < h; y += c) s.push_back({K::rect, 0, y, w, t});
  } else {
    // Also the fallback for unknown types. A cell of 12 holds a circle 6 wide, inset by 3, so it
    // sits in the middle.
    for (double y = 0; y < h; y += c)
      for (double x = 0; x < w; x += c) s.push_back({K::ellipse, x + c / 4, y + c / 4, o, o});
  }
  return plan;
}

}  // namespace vxm::palettes
