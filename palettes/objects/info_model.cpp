/*
 * Turns a selection record or a gesture's box into label and value rows. Both apply calls
 * overwrite one stored box, kept in points less the origin, so the latest call wins. The row
 * builders convert to the display unit when called, so a change of unit needs no new apply call.
 * The measurement functions are static and use no stored state.
 */
#include "palettes/objects/info_model.h"

#include <cmath>
#include <cstdio>

#include "app/fields/length_text.h"
#include "app/window/setup_units.h"
#include "engines/panel/selected_panel.h"

namespace vxm::palettes {
namespace {

const char* const kInfoDash = "\u2014";

}  // namespace

void VXMInfoPaletteModel::applySelection(const SVGSelectedPanel* panel, Origin origin) {
  if (!panel || !panel->has_selection) {
    has_sel_ = false;
    x_ = y_ = w_ = h_ = 0;
    return;
  }
  has_sel_ = true;
  VXMPanelRect frame;
  // A count without a frame of its own falls through to the single element's frame.
  if (panel->multiselected >= 1 && panel->svgMultiElementsFrame)
    frame = *panel->svgMultiElementsFrame;
  else if (!panel->svgElementFrame)
    frame = panel->elementFrame();
  else
    frame = *panel->svgElementFrame;
  x_ = frame.x - origin.x;
  y_ = frame.y - origin.y;
  w_ = frame.width;
  h_ = frame.height;
}

void VXMInfoPaletteModel::applyLiveMetrics(double x, double y, double w, double h, std::optional<double> angle,
                                           Origin origin) {
  has_sel_ = true;
  x_ = x - origin.x;
  y_ = y - origin.y;
  w_ = w;
  h_ = h;
  live_angle_ = angle;
}

std::vector<VXMInfoRow> VXMInfoPaletteModel::geometryRows(const std::string& units) const {
  const VXMSetupUnits unit = vxmSetupUnitsFromShort(units);
  auto value = [&](double points) {
    return has_sel_ ? vxm::fields::formatPoints(unit, points) + " " + vxmUnitShortName(unit) : std::string(kInfoDash);
  };
  return {{"X:", value(x_)}, {"Y:", value(y_)}, {"W:", value(w_)}, {"H:", value(h_)}};
}

std::optional<VXMInfoRow> VXMInfoPaletteModel::angleRow(const std::string& units) const {
  if (!live_angle_) return std::nullopt;
  return VXMInfoRow{"\u2220:", measureNumber(*live_angle_, units) + " \u00B0"};
}

std::vector<VXMInfoRow> VXMInfoPaletteModel::measureRows(const VXMInfoMeasurement& m, const std::string& units) {
  const VXMSetupUnits unit = vxmSetupUnitsFromShort(units);
  // Lengths arrive in points, so 144 points read 2 in inches; the angle is in degrees and is not
  // divided.
  const double per = vxmPointsPerUnit(unit);
  const std::string abbr = " " + vxmUnitShortName(unit);
  return {{"D:", measureNumber(m.dist / per, units) + abbr},
          {"\u2220:", measureNumber(m.angle, units) + " \u00B0"},
          {"W:", measureNumber(m.dx / per, units) + abbr},
          {"H:", measureNumber(m.dy / per, units) + abbr}};
}

std::string VXMInfoPaletteModel::measureNumber(double value, const std::string& units) {
  char out[64];
  if (!std::isfinite(value)) {
    std::snprintf(out, sizeof out, "%g", value);
    return out;
  }
  // This covers the angle too: 44.6 degrees reads 45 here and 44.60 in other units.
  if (units == "mm") {
    const double r = std::round(value);
    // Rounding -0.3 gives negative zero, which would print as -0; the comparison swaps it for
    // plain zero.
    std::snprintf(out, sizeof out, "%.0f", r == 0 ? 0.0 : r);
    return out;
  }
  if (value == std::trunc(value)) {
    std::snprintf(out, sizeof out, "%.0f", value == 0 ? 0.0 : value);
    return out;
  }
  std::snprintf(out, sizeof out, "%.2f", value);
  return out;
}

}  // namespace vxm::palettes
