// A gradient as the panels and swatches describe it: kind, stops, units,
// named coordinates and angle.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct VXMSwatchGradientStop {
  double offset = 0;
  std::string color = "#000000";
  std::optional<double> opacity;

  bool operator==(const VXMSwatchGradientStop&) const = default;
};

struct VXMGradientPayload {
  std::string type;  // "linear", "radial", "sweep" or "conical"
  std::vector<VXMSwatchGradientStop> stops;
  std::optional<std::string> units;
  std::optional<std::map<std::string, double>> coords;
  std::optional<double> angle;

  // Derived from coords for conical gradients:
  // "r0" clamped to 0 ... 2; 0 when absent or not finite.
  double innerRadius() const;
  // "r" clamped to 0.01 ... 2; 0.5 when absent or not finite.
  double radius() const;
  // "focus" clamped to 0 ... 2 (0 when not finite); without it the distance
  // from ("fx", "fy") to ("cx", "cy"), at most 2, with "cx" and "cy" 0.5 and
  // "fx" and "fy" the centre when absent and every coordinate clamped to
  // -10 ... 10; 0 when that distance is not finite.
  double focusOffset() const;

  bool operator==(const VXMGradientPayload&) const = default;
};
