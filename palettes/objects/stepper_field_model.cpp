/*
 * Turns typed text, arrow steps and presets into one bounded value, and that value back into text.
 * Lengths stay in points and are converted only at the edges, when text is read or written or a
 * step is taken. Steps, presets and accepted text all end in apply, which writes through the hooks
 * and records the value. commitText compares with that record, so Return followed by a focus loss
 * commits once; focusIn clears it and must open each editing period.
 */
#include "palettes/objects/stepper_field_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/fields/length_text.h"
#include "app/fields/numeric_input.h"

namespace vxm::palettes {
namespace {

std::string stepperFieldTrimmed(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// A plain finite number typed into the field (commas as points), or none.
std::optional<double> stepperFieldNumber(const std::string& text) {
  const std::optional<double> v = parseDoubleCLocale(stepperFieldTrimmed(text));
  // An infinity or NaN counts as unreadable text.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::string plainNumberText(double value) {
  char out[64];
  if (!std::isfinite(value)) {
    std::snprintf(out, sizeof out, "%g", value);
    return out;
  }
  if (value == std::trunc(value)) {
    std::snprintf(out, sizeof out, "%.0f", value == 0 ? 0.0 : value);
    return out;
  }
  // Whole values have returned above, so this text has a decimal point and trimming zeros cannot
  // eat into the integer part: 100.001 gives 100.00, then 100.
  std::snprintf(out, sizeof out, "%.2f", value);
  std::string s = out;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // -0.001 prints as -0.00 and trims to -0, so the sign is dropped last.
  if (s == "-0") s = "0";
  return s;
}

bool displayUnitIsPoints(const std::string& unitName) {
  return vxmSetupUnitsFromShort(unitName) == VXMSetupUnits::points;
}

std::vector<double> strokeWeightPresets(const std::string& unitName) {
  const VXMSetupUnits unit = vxmSetupUnitsFromShort(unitName);
  std::vector<double> listed;
  switch (unit) {
    case VXMSetupUnits::points: listed = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20}; break;
    case VXMSetupUnits::picas:
      for (double pt : {0.25, 0.5, 0.75, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0, 12.0, 16.0, 20.0})
        listed.push_back(pt / 12);
      break;
    case VXMSetupUnits::inches: listed = {0.005, 0.01, 0.02, 0.03, 0.05, 0.08, 0.1, 0.15, 0.2, 0.25}; break;
    case VXMSetupUnits::millimeters: listed = {0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6, 8}; break;
    case VXMSetupUnits::centimeters: listed = {0.01, 0.025, 0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8}; break;
  }
  // The lists are in display units and leave in points: 0.25 inch becomes 18.
  for (double& v : listed) v *= vxmPointsPerUnit(unit);
  return listed;
}

double strokeWeightStep(const std::string& unitName) {
  const VXMSetupUnits unit = vxmSetupUnitsFromShort(unitName);
  return unit == VXMSetupUnits::points ? 1.0 : vxm::fields::fineStep(unit);
}

VXMStepperFieldModel::VXMStepperFieldModel(VXMStepperFieldConfig config, Hooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)) {}

void VXMStepperFieldModel::setConfig(VXMStepperFieldConfig config) {
  // Compares only what alters the text or its label; a new step, range or preset list leaves the
  // text alone. It has to run before the move below replaces the old configuration.
  const bool refresh = config.isMixed != config_.isMixed || config.mixedText != config_.mixedText ||
                       config.isLength != config_.isLength || config.isWholeUnit != config_.isWholeUnit ||
                       config.isFineLength != config_.isFineLength || config.unit != config_.unit;
  config_ = std::move(config);
  if (refresh) valueChanged();
}

VXMSetupUnits VXMStepperFieldModel::units() const {
  return vxmSetupUnitsFromShort(hooks_.displayUnit ? hooks_.displayUnit() : std::string("pt"));
}

std::string VXMStepperFieldModel::unitLabel() const {
  return config_.isLength ? vxmUnitShortName(units()) : config_.unit;
}

double VXMStepperFieldModel::toDisplay(double v) const {
  return config_.isLength ? v / vxmPointsPerUnit(units()) : v;
}

double VXMStepperFieldModel::fromDisplay(double v) const {
  return config_.isLength ? v * vxmPointsPerUnit(units()) : v;
}

double VXMStepperFieldModel::snap(double v) const {
  if (!config_.isWholeUnit) return v;
  if (!config_.isLength) return std::round(v);
  const double per = vxmPointsPerUnit(units());
  // Rounds in display units, not in points: 10 points is about 3.53 mm, snaps to 4 mm and is held
  // as about 11.34 points.
  return std::round(v / per) * per;
}

std::string VXMStepperFieldModel::formatValue(double v) const {
  if (config_.isWholeUnit) {
    const double d = std::round(toDisplay(v));
    if (d == 0 || !std::isfinite(d)) return d == 0 ? "0" : plainNumberText(d);
    char out[64];
    std::snprintf(out, sizeof out, "%.0f", d);
    return out;
  }
  if (!config_.isLength) return plainNumberText(v);
  return config_.isFineLength ? vxm::fields::formatPointsFine(units(), v) : vxm::fields::formatPoints(units(), v);
}

std::vector<std::string> VXMStepperFieldModel::presetTitles() const {
  std::vector<std::string> out;
  const std::string label = unitLabel();
  for (double p : config_.presets) out.push_back(label.empty() ? formatValue(p) : formatValue(p) + " " + label);
  return out;
}

void VXMStepperFieldModel::refreshText() {
  text_ = config_.isMixed ? config_.mixedText : formatValue(hooks_.get ? hooks_.get() : 0);
}

void VXMStepperFieldModel::valueChanged() {
  if (!focused_) refreshText();
}

void VXMStepperFieldModel::apply(double v) {
  // Snapping comes before the limits, so a limit that is no whole unit still holds: with a maximum
  // of 2.5, an entry of 2.6 snaps to 3 and ends at 2.5.
  v = snap(v);
  if (v <= config_.minValue) v = config_.minValue;
  if (config_.maxValue < v) v = config_.maxValue;
  if (hooks_.set) hooks_.set(v);
  text_ = formatValue(v);
  committed_in_session_ = v;
  if (hooks_.onCommit) hooks_.onCommit(v);
}

void VXMStepperFieldModel::applyPreset(size_t index) {
  if (index < config_.presets.size()) apply(config_.presets[index]);
}

void VXMStepperFieldModel::commitText() {
  const double value = hooks_.get ? hooks_.get() : 0;
  const double current = toDisplay(value);
  // The current value is passed in display units as the base for relative entries. Text refused
  // here gets a second try as a plain number.
  std::optional<double> r = parseUnitLength(text_, unitLabel(), current);
  if (!r) r = stepperFieldNumber(text_);
  if (!r) {
    text_ = config_.isMixed ? config_.mixedText : formatValue(value);
    return;
  }
  const double n = fromDisplay(*r);
  // With nothing committed yet in this focus period, the number is applied even if it equals the
  // bound value.
  if (!committed_in_session_) return apply(n);
  // std::clamp needs a lower bound no greater than the upper one, hence the inner max.
  const double clamped = std::clamp(n, config_.minValue, std::max(config_.minValue, config_.maxValue));
  // Compared as shown, so rounding is no edit: after 1.004 was committed the field reads 1, and
  // reading that 1 back writes nothing.
  if (formatValue(clamped) == formatValue(*committed_in_session_)) {
    text_ = formatValue(value);
    return;
  }
  apply(n);
}

void VXMStepperFieldModel::step(int direction, bool shift, bool option) {
  double base = hooks_.get ? hooks_.get() : 0;
  // Uncommitted typing is the base while focused: with a step of 1, typing 5 and stepping up gives
  // 6 whatever the bound value is.
  if (focused_)
    if (std::optional<double> typed = stepperFieldNumber(text_)) base = fromDisplay(*typed);
  // Shift and Alt together cancel out to a factor of 1.
  const double factor = shift && option ? 1.0 : shift ? 10.0 : option ? 0.1 : 1.0;
  double amount = config_.step * factor;
  // A length's step is in display units, so 0.1 mm becomes about 0.28 points before it is added.
  if (config_.isLength) amount = fromDisplay(amount);
  apply(base + direction * amount);
}

void VXMStepperFieldModel::focusIn() {
  focused_ = true;
  committed_in_session_.reset();
}

void VXMStepperFieldModel::focusOut() {
  focused_ = false;
  // The flag covers a single focus loss; clearing it here lets the next period commit again.
  if (reverting_) {
    reverting_ = false;
    return;
  }
  commitText();
}

void VXMStepperFieldModel::revert() {
  reverting_ = true;
  text_ = config_.isMixed ? config_.mixedText : formatValue(hooks_.get ? hooks_.get() : 0);
}

}  // namespace vxm::palettes
