// A gradient as the panels and swatches describe it: kind, stops, units,
// named coordinates and angle. Gradient swatches and the gradient palette's
// presets store it as JSON (a stored format): every field under its own
// name, optional fields left out when empty and read as empty when absent or
// null; a missing required key or a value of the wrong type (a coordinate
// that is not a number) fails the whole value; undeclared keys are ignored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct VXMSwatchGradientStop {
  double offset = 0;
  std::string color = "#000000";
  std::optional<double> opacity;

  bool operator==(const VXMSwatchGradientStop&) const = default;

  static std::optional<VXMSwatchGradientStop> fromJSON(const nlohmann::json& value);
  nlohmann::ordered_json toJSON() const;
};

struct VXMUnitPoint {
  double x = 0, y = 0;
  bool operator==(const VXMUnitPoint&) const = default;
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
  double focusDistance() const;
  // Unit points of the view a preview fills (0 to 1 across, 0 to 1 down):
  // ("cx", "cy") each clamped to -10 ... 10, 0.5 when absent or not finite;
  // ("x1", "y1") likewise with 0 as the fallback; ("x2", "y2") with 1 and 0.
  VXMUnitPoint center() const;
  VXMUnitPoint startPoint() const;
  VXMUnitPoint endPoint() const;

  bool operator==(const VXMGradientPayload&) const = default;

  static std::optional<VXMGradientPayload> fromJSON(const nlohmann::json& value);
  static std::optional<VXMGradientPayload> fromJSONText(std::string_view text);
  nlohmann::ordered_json toJSON() const;
};
