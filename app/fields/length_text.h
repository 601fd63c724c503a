// Lengths typed with a unit ("1in", "+5mm") and lengths written in the user's
// display unit. Plain C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/window/setup_units.h"

namespace vxm::fields {

// Points per typed unit: "px" and "pt" 1, "in" 72, "mm" 72/25.4, "cm" 72/2.54;
// none for any other name (lower case).
std::optional<double> lengthUnitPoints(std::string_view unit);

// The text's length in `default_unit`: the text must end in one of the typed
// units (any case); a leading "+" or "-" makes it relative to `current`
// (given in the default unit). None when the text has no such unit, the
// default unit is not one of them, or the result is not finite.
std::optional<double> parseLengthText(std::string_view text, std::string_view default_unit, double current);

// A length in points written in the unit: whole points, millimetres to 1
// decimal, picas, inches and centimetres to 2; trailing zeros dropped.
std::string formatPoints(VXMSetupUnits unit, double points);
// As formatPoints with 2 decimals for points, picas and millimetres, 3 for
// inches and centimetres.
std::string formatPointsFine(VXMSetupUnits unit, double points);

// The step of a fine length box in the unit (0.25 pt, 0.05 pc, 0.01 in, 0.1 mm, 0.01 cm).
double fineStep(VXMSetupUnits unit);

}  // namespace vxm::fields
