// The stepper combo field without its widget: the compact numeric entry of
// the Stroke palette (weight, miter limit, marker scale). It shows a number
// in the display unit (lengths are held in points), reads typed numbers with
// an optional unit suffix or a relative "+"/"-" form, steps by arrows with
// Shift (x10) and Alt (x0.1), snaps to whole units when asked, clamps, shows
// a caller's text while the selection is mixed, and hands every applied
// value to its commit callback. Plain C++, main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/setup_units.h"

namespace vxm::palettes {

// A whole number as its digits, anything else with two decimals less its
// trailing zeros and point: 3, 0.5, 1.25, 2 (for 2.001).
std::string plainNumberText(double value);
// Whether the display unit (the settings' unit name) is points.
bool displayUnitIsPoints(const std::string& unitName);
// The stroke weight presets of the display unit, in points.
std::vector<double> strokeWeightPresets(const std::string& unitName);
// The weight field's arrow step in display units: 1 pt, 0.05 pc, 0.01 in,
// 0.1 mm, 0.01 cm.
double strokeWeightStep(const std::string& unitName);

struct VXMStepperFieldConfig {
  std::string unit;             // label and default unit of a non-length field
  double step = 1;              // arrow step; display units for a length
  std::vector<double> presets;  // in the units of the value; none: no menu
  double minValue = 0, maxValue = 100;
  bool isLength = false, isFineLength = false, isWholeUnit = false;
  bool isMixed = false;
  std::string mixedText = "\u2014";

  // A plain number field: its arrow step, its range and whether the
  // selection mixes values.
  static VXMStepperFieldConfig plain(double step, double minValue, double maxValue, bool isMixed) {
    VXMStepperFieldConfig config;
    config.step = step;
    config.minValue = minValue;
    config.maxValue = maxValue;
    config.isMixed = isMixed;
    return config;
  }
};

class VXMStepperFieldModel {
 public:
  struct Hooks {
    std::function<double()> get;        // the bound value
    std::function<void(double)> set;    // writes it
    std::function<void(double)> onCommit;
    std::function<std::string()> displayUnit;  // the settings' unit name ("pt" when absent)
  };

  VXMStepperFieldModel(VXMStepperFieldConfig config, Hooks hooks);

  const VXMStepperFieldConfig& config() const { return config_; }
  // The parent rebuilt the field: step, presets, mixed state may differ.
  void setConfig(VXMStepperFieldConfig config);

  const std::string& text() const { return text_; }
  void setText(std::string typed) { text_ = std::move(typed); }
  bool focused() const { return focused_; }

  std::string unitLabel() const;
  double toDisplay(double v) const;
  double fromDisplay(double v) const;
  double snap(double v) const;
  std::string formatValue(double v) const;
  // The presets menu's item titles ("2 pt"), in order.
  std::vector<std::string> presetTitles() const;

  // The text from the value or the mixed state.
  void refreshText();
  // The value, the mixed state or the display unit changed: the text follows
  // unless the field is being typed in.
  void valueChanged();

  // The one way a value leaves the field: snapped, clamped, written, shown,
  // remembered for the focus period, reported.
  void apply(double v);
  void applyPreset(size_t index);
  // Return and the end of a focus period: reads the text.
  void commitText();
  // +1 up, -1 down.
  void step(int direction, bool shift, bool option);

  void focusIn();
  // Commits, unless Escape came first.
  void focusOut();
  // Escape: the old text back; the focus loss that follows commits nothing.
  void revert();

 private:
  VXMSetupUnits units() const;

  VXMStepperFieldConfig config_;
  Hooks hooks_;
  std::string text_;
  bool reverting_ = false;
  bool focused_ = false;
  std::optional<double> committed_in_session_;
};

}  // namespace vxm::palettes
