/*
 * Turns lengths in points into display text and gives the step for fine boxes. Both formatters
 * divide by the unit's points and hand the result to writeRounded, differing just in the decimals
 * they ask for.
 */
#include "app/fields/length_text.h"

#include <cmath>
#include <cstdio>

namespace vxm::fields {
namespace {

// Halves away from zero at `decimals` places, written without trailing zeros.
std::string writeRounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  // Testing after the rounding catches values that become whole: 2.996 at two decimals is written
  // "3", and -0.001 is written "0" without a minus sign.
  if (rounded == std::trunc(rounded)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(rounded));
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string formatPoints(VXMSetupUnits unit, double points) {
  const double value = points / vxmPointsPerUnit(unit);
  switch (unit) {
    case VXMSetupUnits::points: return writeRounded(value, 0);
    case VXMSetupUnits::millimeters: return writeRounded(value, 1);
    default: return writeRounded(value, 2);
  }
}

std::string formatPointsFine(VXMSetupUnits unit, double points) {
  const double value = points / vxmPointsPerUnit(unit);
  switch (unit) {
    case VXMSetupUnits::inches:
    case VXMSetupUnits::centimeters: return writeRounded(value, 3);
    default: return writeRounded(value, 2);
  }
}

// The step counts in the unit itself, not in points; NumberBoxModel::step adds it before
// converting.
double fineStep(VXMSetupUnits unit) {
  switch (unit) {
    case VXMSetupUnits::picas: return 0.05;
    case VXMSetupUnits::inches: return 0.01;
    case VXMSetupUnits::millimeters: return 0.1;
    case VXMSetupUnits::centimeters: return 0.01;
    case VXMSetupUnits::points: break;
  }
  return 0.25;
}

}  // namespace vxm::fields
