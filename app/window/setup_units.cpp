/*
 * Converts lengths in points into display text and grid cells into anchor fractions. The unit
 * formatters share format_length, which divides by the unit's size, rounds and trims, and the two
 * decimal formatters share a helper that goes through QLocale. Both paths first pass values
 * through tame, so odd input still yields a number.
 */
#include "app/window/setup_units.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"

namespace {

// Out of the formatters' domain (not finite, beyond 64 bits) reads as 0 or
// is clamped, so no conversion below is undefined.
double tame(double v) {
  if (!std::isfinite(v)) return 0;
  // The bounds lie just inside the 64-bit range (about 9.22e18), so the cast in whole stays
  // defined.
  return std::clamp(v, -9.2e18, 9.2e18);
}

std::string whole(double v) { return std::to_string(static_cast<long long>(tame(v))); }

std::string format_length(VXMSetupUnits unit, double points, int decimals, bool wholePoints) {
  const double value = tame(tame(points) / vxmPointsPerUnit(unit));
  if (wholePoints) return whole(std::round(value));
  const double scale = std::pow(10.0, decimals);
  // 100 pt in millimeters is 35.277..., times 10 rounds to 353, giving 35.3.
  const double rounded = tame(std::round(value * scale) / scale);
  // Whole results leave here as integers, which also turns a rounded -0.0 into "0" without a sign.
  if (rounded == std::trunc(rounded)) return whole(rounded);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
  std::string text = ec == std::errc() ? std::string(buf, end) : whole(rounded);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string_view vxmSetupUnitsRawValue(VXMSetupUnits unit) { return vxmSetupUnitFacts(unit).raw; }

std::optional<VXMSetupUnits> vxmSetupUnitsFromRaw(std::string_view raw) {
  for (const VXMSetupUnitFacts& facts : kVXMSetupUnitFacts)
    if (facts.raw == raw) return facts.unit;
  return std::nullopt;
}

std::string vxmFormatPoints(VXMSetupUnits unit, double points) {
  switch (unit) {
    case VXMSetupUnits::points:
      return format_length(unit, points, 0, true);
    case VXMSetupUnits::millimeters:
      return format_length(unit, points, 1, false);
    // Picas, inches and centimeters take two decimals.
    default:
      return format_length(unit, points, 2, false);
  }
}

std::string vxmFormatPointsPrecise(VXMSetupUnits unit, double points) {
  const bool three = unit == VXMSetupUnits::inches || unit == VXMSetupUnits::centimeters;
  return format_length(unit, points, three ? 3 : 2, false);
}

namespace {

std::string decimal(double value, int digits) {
  const QString text = QLocale().toString(tame(value), 'f', digits);
  // At most `digits` fraction digits: trailing zeros and a bare separator go.
  QString t = text;
  const QString point = QLocale().decimalPoint();
  // With no fraction digits the zeros belong to the number: 100 must not shrink to 1.
  if (digits > 0 && t.contains(point)) {
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(point)) t.chop(point.size());
  }
  return t.toStdString();
}

}  // namespace

std::string decimalFormatter2(double value) { return decimal(value, 2); }
std::string decimalFormatter0(double value) { return decimal(value, 0); }

std::pair<double, double> vxmReferenceAnchorOfIndex(long long index) {
  index = std::clamp(index, 0LL, 8LL);
  // Column and row of a 3 by 3 grid counted row by row: index 5 is column 2, row 1, so (1, 0.5).
  return {double(index % 3) * 0.5, double(index / 3) * 0.5};
}

std::pair<double, double> currentReferenceAnchor() {
  std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
  if (!doc) return {0, 0};
  return vxmReferenceAnchorOfIndex(doc->panelState().svg_info_panel_sui_vm.reference_anchor_index());
}
