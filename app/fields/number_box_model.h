// The number box's behaviour without its widget: the text it shows, commit on
// Return and on loss of focus, Escape, steps with arrows and stepper, units
// and range. The widget forwards its events here and shows `text()`.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/window/setup_units.h"

namespace vxm::fields {

struct NumberBoxConfig {
  std::string unit;          // suffix and typed default unit of a plain box ("%", "pt", "")
  double min_value = 0;
  double max_value = 100;
  bool is_length = false;    // the value is in points, shown in the display unit
  bool is_fine_length = false;
  bool fractional = true;    // plain box: whole numbers while the display unit is "mm" when false
  bool is_mixed = false;
  std::string mixed_text = "\u2014";
  bool reject_out_of_range = false;
  std::string reject_alert_title;
  std::string reject_alert_message;
};

class NumberBoxModel {
 public:
  struct Hooks {
    std::function<double()> get;                  // the bound value
    std::function<void(double)> set;              // writes the bound value
    std::function<void(double)> on_commit;
    std::function<bool(double)> on_relative_step; // true: the owner handled the step
    std::function<void()> beep;
    // The alert with the box's title and message (only when the message is not empty).
    std::function<void(const std::string&, const std::string&)> alert;
    std::function<std::string()> display_unit;    // the settings' unit name
  };

  NumberBoxModel(NumberBoxConfig config, Hooks hooks);

  const std::string& text() const { return text_; }
  // The user's typing (not a commit).
  void setText(std::string text) { text_ = std::move(text); }
  std::string unitSuffix() const;
  std::string displayText(double value) const;
  const NumberBoxConfig& config() const { return config_; }
  bool focused() const { return focused_; }

  // The model changed: the bound value, the mixed flag or the display unit.
  // Rewrites the text only while the field is not focused.
  void boundValueChanged();
  void setMixed(bool mixed);
  void displayUnitChanged();

  void focusIn();
  // Commits unless Escape asked for a revert.
  void focusOut();
  // Return: commits; the widget then drops the focus and hands it to the canvas.
  void submit();
  void escape();
  // +1 or -1; Shift ten times, Alt a tenth (both: once).
  void step(int direction, bool shift, bool alt);
  void commit();

 private:
  VXMSetupUnits units() const;
  std::string revertText() const;
  std::optional<double> read(double current, const std::string& default_unit) const;

  NumberBoxConfig config_;
  Hooks hooks_;
  std::string text_;
  bool reverting_ = false;
  bool focused_ = false;
  std::optional<double> committed_in_session_;
};

}  // namespace vxm::fields
