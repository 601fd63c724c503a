// Lengths written in the user's display unit, as palettes show them (typed
// lengths are read by parseUnitLength, app/fields/numeric_input.h). Plain C++.
#pragma once

#include <string>
#include <string_view>

#include "app/window/setup_units.h"

namespace vxm::fields {

// A length in points written in the unit: whole points, millimetres to 1
// decimal, picas, inches and centimetres to 2; trailing zeros dropped.
std::string formatPoints(VXMSetupUnits unit, double points);
// As formatPoints with 2 decimals for points, picas and millimetres, 3 for
// inches and centimetres.
std::string formatPointsFine(VXMSetupUnits unit, double points);

// The step of a fine length box in the unit (0.25 pt, 0.05 pc, 0.01 in, 0.1 mm, 0.01 cm).
double fineStep(VXMSetupUnits unit);

}  // namespace vxm::fields
