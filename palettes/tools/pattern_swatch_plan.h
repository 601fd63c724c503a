// What a pattern swatch draws, without a canvas: for a built-in fill the
// cells its tile repeats in, for a classic kind the shapes of its tile
// repeated over the area. The swatch paints the plan (pattern_swatch.h).
// Plain C++.
#pragma once

#include <string_view>
#include <vector>

#include "gfx/geometry.h"

namespace VXMPatternFills {
struct Preset;
}

namespace vxm::palettes {

struct VXMSwatchShape {
  enum class Kind { rect, ellipse, segment };
  Kind kind = Kind::rect;
  double x = 0, y = 0, w = 0, h = 0;  // segment: from (x, y) to (x + w, y + h)
  bool operator==(const VXMSwatchShape&) const = default;
};

struct VXMSwatchPlan {
  double cell = 2;  // max(tile, 2)
  // A built-in fill: its preset, the cells' top-left corners row by row and
  // the scale from the preset's tile to a cell.
  const VXMPatternFills::Preset* preset = nullptr;
  std::vector<gfx::Point> cells;
  double scale = 1;
  // A classic kind: its shapes, filled, or stroked with lineWidth.
  std::vector<VXMSwatchShape> shapes;
  bool stroked = false;
  double lineWidth = 1;
};

// The plan of a swatch of w × h for the type; nothing but the background for
// an area without size. A "pf:" id not in the catalogue draws as dots.
VXMSwatchPlan patternSwatchPlan(std::string_view type, double w, double h, double tile);

}  // namespace vxm::palettes
