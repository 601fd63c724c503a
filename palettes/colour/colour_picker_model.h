// The colour picker without its widgets: the colour being chosen as hue,
// saturation and brightness, the CMYK and Lab values the user committed
// (shown instead of the ones computed from the colour), the axis the field
// and the strip present, the tab, and everything the user does: picks on the
// field and the strip, a swatch, an edit of one value row (hue, saturation,
// brightness, red, green, blue, L, a, b, cyan, magenta, yellow, black, hex),
// OK and Cancel. Every accepted change reports the colour as "#RRGGBB"
// through onChange; OK hands the final hex (and the committed CMYK to callers
// that ask for it) to its owner.
//
// A value edit whose component, rounded to a whole number in its row's unit,
// equals the current one changes nothing at all. Conversions that end in RGB
// keep the picker's hue when the result is a grey. Plain C++, main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/values/colour/colour_values.h"
#include "app/values/swatches/swatch.h"

namespace vxm::palettes {

class VXMColorPickerModel {
 public:
  enum class Tab { picker, swatches };

  using OnHex = std::function<void(const std::string& hex)>;
  using OnHexCMYK = std::function<void(const std::string& hex, const std::optional<VXMCMYK>& cmyk)>;

  // hex: the initial colour ("#000000" when absent, empty or exactly
  // "none"); cmyk: the starting CMYK values (percent), the override.
  VXMColorPickerModel(std::string title, std::optional<std::string> hex, std::function<void()> onCancel,
                      OnHex onChange, OnHex onOK, OnHexCMYK onOKCMYK, std::vector<VXMSwatch> swatches,
                      std::optional<VXMCMYK> cmyk);

  const std::string& title() const { return title_; }
  const VXMColorValue& initial() const { return initial_; }
  double hue() const { return hue_; }
  double sat() const { return sat_; }
  double bri() const { return bri_; }
  const std::optional<VXMCMYK>& cmykOverride() const { return cmyk_override_; }
  const std::optional<VXMLab>& labOverride() const { return lab_override_; }
  VXMColorAxis axis() const { return axis_; }
  Tab tab() const { return tab_; }
  const std::vector<VXMSwatch>& swatches() const { return swatches_; }

  // Derived at every call from (hue, sat, bri) and the overrides.
  VXMColorValue currentRGB() const;
  std::string currentHex() const;
  VXMLab currentLab() const;
  // Percentages.
  VXMCMYK currentCMYK() const;
  VXMAxisSpec axisSpec() const;
  // The swatches without "none" and without gradients, in their order.
  std::vector<VXMSwatch> pickableSwatches() const;

  // The field's pick (x and y in the axis spec's units) and the strip's (a value
  // of the fixed axis); both apply a point of the colour model.
  void pickInField(double x, double y);
  void pickInStrip(double value);
  void pickFromModel(double fixed, double x, double y);
  void chooseSwatch(const VXMSwatch& swatch);
  void setAxis(VXMColorAxis axis);
  void setTab(Tab tab);

  // The value rows: each supplies its own component, in its row's unit
  // before the division the row makes (hue in degrees, the rest 0...1; Lab
  // as is; CMYK in percent).
  void setHSB(std::optional<double> h, std::optional<double> s, std::optional<double> b);
  void setRGB(std::optional<double> r, std::optional<double> g, std::optional<double> b);
  void setLab(std::optional<double> L, std::optional<double> a, std::optional<double> b);
  void setCMYK(std::optional<double> c, std::optional<double> m, std::optional<double> y, std::optional<double> k);
  void commitHex(const std::string& text);

  // The pending commit of the focused field; flushFocusedField runs it (the
  // field commits typed text as on Return), then ends editing (endEditing).
  void registerFieldCommit(std::function<void()> flush) { flush_ = std::move(flush); }
  void flushFocusedField();
  // OK: a pending edit first, then onOKCMYK with the hex and the CMYK
  // override when it is set, else onOK. Cancel: a pending edit first, then
  // onCancel.
  void confirm();
  void cancel();

  // Told after every change of the state (the view redraws).
  std::function<void()> changed;
  // Ends text editing in the picker's window (the view installs it).
  std::function<void()> endEditing;

 private:
  void report();
  // A colour that is a grey (saturation 0, black too) keeps the hue.
  void storeHSBKeepingHue(const VXMColorValue& rgb);

  std::string title_;
  VXMColorValue initial_;
  std::function<void()> on_cancel_;
  OnHex on_change_, on_ok_;
  OnHexCMYK on_ok_cmyk_;
  std::vector<VXMSwatch> swatches_;
  double hue_ = 0, sat_ = 0, bri_ = 0;
  std::optional<VXMCMYK> cmyk_override_;
  std::optional<VXMLab> lab_override_;
  VXMColorAxis axis_ = VXMColorAxis::hue;
  Tab tab_ = Tab::picker;
  std::function<void()> flush_;
};

}  // namespace vxm::palettes
