/*
 * Keeps the box's text apart from the bound value and moves data between them through the hooks.
 * Typed text goes through read, conversion to points for a length box, the range check and
 * hooks_.set; the text is then rebuilt from the value. A session runs from focusIn and remembers
 * the last value written, so that Return followed by the loss of focus need not write twice. The
 * get and set hooks are called unchecked and must be present.
 */
#include "app/fields/number_box_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/fields/numeric_input.h"
#include "app/fields/length_text.h"

namespace vxm::fields {

NumberBoxModel::NumberBoxModel(NumberBoxConfig config, Hooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)) {
  text_ = revertText();
}

VXMSetupUnits NumberBoxModel::units() const {
  return vxmSetupUnitsFromShort(hooks_.display_unit ? hooks_.display_unit() : std::string("pt"));
}

std::string NumberBoxModel::unitSuffix() const {
  return config_.is_length ? vxmUnitShortName(units()) : config_.unit;
}

std::string NumberBoxModel::displayText(double x) const {
  if (config_.is_length) return config_.is_fine_length ? formatPointsFine(units(), x) : formatPoints(units(), x);
  char buf[64];
  // Such a box shows 2.6 as "3" under "mm"; otherwise a plain value shows one decimal unless it is
  // whole.
  const bool whole_mm = !config_.fractional && hooks_.display_unit && hooks_.display_unit() == "mm";
  if (whole_mm) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::round(x)));
  } else if (x == std::trunc(x)) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(x));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", x);
  }
  return buf;
}

std::string NumberBoxModel::revertText() const {
  return config_.is_mixed ? config_.mixed_text : displayText(hooks_.get());
}

void NumberBoxModel::boundValueChanged() {
  if (!focused_) text_ = revertText();
}

void NumberBoxModel::setMixed(bool mixed) {
  config_.is_mixed = mixed;
  if (!focused_) text_ = revertText();
}

void NumberBoxModel::displayUnitChanged() {
  if (!focused_) text_ = revertText();
}

void NumberBoxModel::focusIn() {
  focused_ = true;
  // Forgetting the last commit lets the first one of a new session write even an unchanged value.
  committed_in_session_.reset();
}

void NumberBoxModel::focusOut() {
  focused_ = false;
  if (reverting_) {
    reverting_ = false;
    return;
  }
  commit();
}

void NumberBoxModel::submit() { commit(); }

void NumberBoxModel::escape() {
  reverting_ = true;
  text_ = revertText();
}

std::optional<double> NumberBoxModel::read(double current, const std::string& default_unit) const {
  if (auto v = parseUnitLength(text_, default_unit, current)) return v;
  return evaluateArithmetic(text_);
}

void NumberBoxModel::commit() {
  const bool length = config_.is_length;
  const double factor = length ? vxmPointsPerUnit(units()) : 1.0;
  const double bound = hooks_.get();
  // A length box shows the bound value even while mixed.
  auto refusedText = [&] { return length ? displayText(bound) : revertText(); };
  auto value = read(bound / factor, length ? vxmUnitShortName(units()) : config_.unit);
  if (!value) {
    text_ = refusedText();
    return;
  }
  double v = *value * factor;
  // The tolerance absorbs rounding noise from the unit conversion; the clamp further down then
  // brings such a value exactly onto the limit.
  if (config_.reject_out_of_range && (v < config_.min_value - 1e-9 || v > config_.max_value + 1e-9)) {
    text_ = refusedText();
    if (hooks_.beep) hooks_.beep();
    if (!config_.reject_alert_message.empty() && hooks_.alert)
      hooks_.alert(config_.reject_alert_title, config_.reject_alert_message);
    return;
  }
  v = std::clamp(v, config_.min_value, config_.max_value);
  // Values compare as displayed, so in a plain fractional box 12.01 and 12.04 both read "12.0" and
  // count as the same.
  const bool same_as_committed = committed_in_session_ && displayText(*committed_in_session_) == displayText(v);
  const bool skip = same_as_committed && (length || !config_.is_mixed);
  if (!skip) {
    hooks_.set(v);
    committed_in_session_ = v;
    if (hooks_.on_commit) hooks_.on_commit(v);
  }
  // Reading back through get shows what the owner really stored, should its setter adjust the
  // value.
  text_ = displayText(hooks_.get());
}

void NumberBoxModel::step(int direction, bool shift, bool alt) {
  const bool length = config_.is_length;
  const double base = length && config_.is_fine_length ? fineStep(units()) : 1.0;
  double multiplier = shift ? 10.0 : 1.0;
  if (alt) multiplier /= 10.0;
  const double delta = multiplier * direction * base;
  // The handler gets the delta in display units, not points. When it returns true, the text and
  // the session record stay as they were.
  if (hooks_.on_relative_step && hooks_.on_relative_step(delta)) return;
  const double factor = length ? vxmPointsPerUnit(units()) : 1.0;
  // Stepping starts from the text, so an uncommitted "5" goes to 6; text that is no arithmetic
  // falls back to the bound value.
  const double current = evaluateArithmetic(text_).value_or(hooks_.get() / factor);
  // A step past the limit stops there without a beep or alert, even when reject_out_of_range is
  // set.
  const double v = std::clamp((current + delta) * factor, config_.min_value, config_.max_value);
  hooks_.set(v);
  text_ = displayText(v);
  committed_in_session_ = v;
  if (hooks_.on_commit) hooks_.on_commit(v);
}

}  // namespace vxm::fields
