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

  bool operator==(const VXMGradientPayload&) const = default;
};
