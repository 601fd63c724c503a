// The display units of the settings ("pt", "pc", "in", "mm", "cm") and their
// size in points. Any other text is points.
#pragma once

#include <string>
#include <string_view>

enum class VXMSetupUnits { points, picas, inches, millimeters, centimeters };

inline VXMSetupUnits vxmSetupUnitsFromShort(std::string_view text) {
  if (text == "pc") return VXMSetupUnits::picas;
  if (text == "in") return VXMSetupUnits::inches;
  if (text == "mm") return VXMSetupUnits::millimeters;
  if (text == "cm") return VXMSetupUnits::centimeters;
  return VXMSetupUnits::points;
}

inline double vxmPointsPerUnit(VXMSetupUnits unit) {
  switch (unit) {
    case VXMSetupUnits::picas:
      return 12;
    case VXMSetupUnits::inches:
      return 72;
    case VXMSetupUnits::millimeters:
      return 72 / 25.4;
    case VXMSetupUnits::centimeters:
      return 72 / 2.54;
    case VXMSetupUnits::points:
      break;
  }
  return 1;
}

inline std::string vxmUnitShortName(VXMSetupUnits unit) {
  switch (unit) {
    case VXMSetupUnits::picas:
      return "pc";
    case VXMSetupUnits::inches:
      return "in";
    case VXMSetupUnits::millimeters:
      return "mm";
    case VXMSetupUnits::centimeters:
      return "cm";
    case VXMSetupUnits::points:
      break;
  }
  return "pt";
}
