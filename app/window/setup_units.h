// The display units of the settings ("pt", "pc", "in", "mm", "cm") and their
// size in points. Any other text is points. Lengths are formatted with a "."
// whatever the locale; the two decimal formatters of the page dialogs follow it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/window/named_values.h"

enum class VXMSetupUnits { points, picas, inches, millimeters, centimeters };

// A unit's display name, short name and size in points.
struct VXMSetupUnitFacts {
  VXMSetupUnits unit;
  std::string_view raw, shortName;
  double points;
};
inline constexpr VXMSetupUnitFacts kVXMSetupUnitFacts[] = {
    {VXMSetupUnits::points, "Points", "pt", 1},         {VXMSetupUnits::picas, "Picas", "pc", 12},
    {VXMSetupUnits::inches, "Inches", "in", 72},        {VXMSetupUnits::millimeters, "Millimeters", "mm", 72 / 25.4},
    {VXMSetupUnits::centimeters, "Centimeters", "cm", 72 / 2.54}};
// The facts of the unit (points' for a value out of range).
inline constexpr const VXMSetupUnitFacts& vxmSetupUnitFacts(VXMSetupUnits unit) {
  for (const VXMSetupUnitFacts& facts : kVXMSetupUnitFacts)
    if (facts.unit == unit) return facts;
  return kVXMSetupUnitFacts[0];
}

inline constexpr std::array<VXMSetupUnits, 5> kVXMSetupUnitsAll = {VXMSetupUnits::points, VXMSetupUnits::picas,
                                                                   VXMSetupUnits::inches, VXMSetupUnits::millimeters,
                                                                   VXMSetupUnits::centimeters};

// The display name ("Points", "Picas", ...), and the unit of one (exact match).
std::string_view vxmSetupUnitsRawValue(VXMSetupUnits unit);
std::optional<VXMSetupUnits> vxmSetupUnitsFromRaw(std::string_view raw);

// A length for labels and read-outs: whole points, else 1 or 2 decimals with
// trailing zeros dropped (72 pt in inches is "1", 36 pt "0.5").
std::string vxmFormatPoints(VXMSetupUnits unit, double points);
// The same with more decimals, for numeric fields.
std::string vxmFormatPointsPrecise(VXMSetupUnits unit, double points);

// Locale-following decimal texts with at most 2 and with no fraction digits.
std::string decimalFormatter2(double value);
std::string decimalFormatter0(double value);

// The reference-point cell (clamped to 0...8) as fractions of the selection's
// bounds: 0 top-left (0, 0), 4 the centre, 8 bottom-right (1, 1).
std::pair<double, double> vxmReferenceAnchorOfIndex(long long index);
// The reference point of the active document, (0, 0) without one.
std::pair<double, double> currentReferenceAnchor();

inline VXMSetupUnits vxmSetupUnitsFromShort(std::string_view text) {
  for (const VXMSetupUnitFacts& facts : kVXMSetupUnitFacts)
    if (facts.shortName == text) return facts.unit;
  return VXMSetupUnits::points;
}

inline double vxmPointsPerUnit(VXMSetupUnits unit) { return vxmSetupUnitFacts(unit).points; }

inline std::string vxmUnitShortName(VXMSetupUnits unit) { return std::string(vxmSetupUnitFacts(unit).shortName); }
