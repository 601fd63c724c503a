/*
 * Keeps one colour as hue, saturation and brightness and derives the hex, RGB, Lab and CMYK
 * readings from it. Beside it stand two optional overrides that hold Lab or CMYK numbers exactly
 * as given, because a trip through RGB would alter them. An edit updates the base colour, keeps at
 * most the override of its own notation, drops the other, and ends in report(), which tells the
 * view first and then the client. Changing the axis or tab only tells the view.
 */
#include "palettes/colour/colour_picker_model.h"

#include <algorithm>
#include <cmath>

namespace vxm::palettes {

namespace {

// Limits a fraction to 0 to 1; hue is not passed through it.
double pickerModelUnit(double v) { return std::clamp(v, 0.0, 1.0); }

// The unchanged test: both sides rounded to whole numbers (halves away from zero).
bool pickerModelSameWhole(double a, double b) { return std::round(a) == std::round(b); }

}  // namespace

VXMColorPickerModel::VXMColorPickerModel(std::string title, std::optional<std::string> hex,
                                         std::function<void()> onCancel, OnHex onChange, OnHex onOK,
                                         OnHexCMYK onOKCMYK, std::vector<VXMSwatch> swatches,
                                         std::optional<VXMCMYK> cmyk)
    : title_(std::move(title)),
      on_cancel_(std::move(onCancel)),
      on_change_(std::move(onChange)),
      on_ok_(std::move(onOK)),
      on_ok_cmyk_(std::move(onOKCMYK)),
      swatches_(std::move(swatches)) {
  // A missing, empty or "none" colour starts the picker at black. Nothing is reported during
  // construction.
  const std::string text = !hex || hex->empty() || *hex == "none" ? std::string("#000000") : *hex;
  initial_ = rgbFromHex(text);
  const VXMHSB hsb = hsbFromRGB(initial_.r, initial_.g, initial_.b);
  hue_ = hsb.h, sat_ = hsb.s, bri_ = hsb.b;
  // Starting inks are kept as percentages, so confirming without an edit hands them back
  // unchanged.
  cmyk_override_ = cmyk;
}

VXMColorValue VXMColorPickerModel::currentRGB() const { return rgbFromHSB(hue_, sat_, bri_); }

std::string VXMColorPickerModel::currentHex() const {
  const VXMColorValue c = currentRGB();
  return hexStringFromRGB(c.r, c.g, c.b);
}

VXMLab VXMColorPickerModel::currentLab() const {
  // Preferring the override means that editing one Lab component later starts from the exact other
  // two.
  if (lab_override_) return *lab_override_;
  const VXMColorValue c = currentRGB();
  return labFromRGB(c.r, c.g, c.b);
}

VXMCMYK VXMColorPickerModel::currentCMYK() const {
  if (cmyk_override_) return *cmyk_override_;
  const VXMColorValue c = currentRGB();
  const VXMCMYK f = cmykFromRGB(c.r, c.g, c.b);
  // The conversion gives fractions while this class keeps percentages, so 0.25 becomes 25. An
  // override is already in percent.
  return {f.c * 100, f.m * 100, f.y * 100, f.k * 100};
}

VXMAxisSpec VXMColorPickerModel::axisSpec() const { return VXMAxisSpec::of(axis_, hue_, sat_, bri_, lab_override_); }

// Leaves out entries that have no single colour to pick.
std::vector<VXMSwatch> VXMColorPickerModel::pickableSwatches() const {
  std::vector<VXMSwatch> out;
  for (const VXMSwatch& s : swatches_)
    if (!s.isNone() && !s.isGradient()) out.push_back(s);
  return out;
}

void VXMColorPickerModel::report() {
  if (changed) changed();
  if (on_change_) on_change_(currentHex());
}

void VXMColorPickerModel::storeHSBKeepingHue(const VXMColorValue& rgb) {
  VXMHSB hsb = hsbFromRGB(rgb.r, rgb.g, rgb.b);
  // Channels equal but for the rounding of the HSB round trip are a grey:
  // a hue read from that noise would jump.
  if (hsb.s < 1e-9) hsb.s = 0;
  // A grey has no hue of its own, so the last one stays: with hue 210, going to grey and then
  // raising the saturation returns to 210 instead of jumping.
  if (hsb.s > 0) hue_ = hsb.h;
  sat_ = hsb.s;
  bri_ = hsb.b;
}

// ---- picks ------------------------------------------------------------------------------------------------

void VXMColorPickerModel::pickInField(double x, double y) { pickFromModel(axisSpec().fixed, x, y); }

// The strip changes the fixed component and keeps the field's position; pickInField() does the
// reverse.
void VXMColorPickerModel::pickInStrip(double value) {
  const VXMAxisSpec spec = axisSpec();
  pickFromModel(value, spec.x, spec.y);
}

// On the HSB axes the components are written directly, so a hue can be set even while the colour
// is grey. The other axes go through RGB and storeHSBKeepingHue().
void VXMColorPickerModel::pickFromModel(double fixed, double x, double y) {
  switch (axis_) {
    case VXMColorAxis::hue:
      hue_ = fixed, sat_ = pickerModelUnit(x), bri_ = pickerModelUnit(y);
      lab_override_.reset();
      break;
    case VXMColorAxis::sat:
      hue_ = x, sat_ = pickerModelUnit(fixed), bri_ = pickerModelUnit(y);
      lab_override_.reset();
      break;
    case VXMColorAxis::bri:
      hue_ = x, sat_ = pickerModelUnit(y), bri_ = pickerModelUnit(fixed);
      lab_override_.reset();
      break;
    default: {
      // The override must follow the field's layout: x and y are a and b when L is fixed, b and L
      // when a is fixed, and a and L when b is fixed. The remaining axes keep no Lab override.
      const VXMAxisSpec spec = axisSpec();
      storeHSBKeepingHue(spec.make(fixed, x, y));
      if (axis_ == VXMColorAxis::labL)
        lab_override_ = VXMLab{fixed, x, y};
      else if (axis_ == VXMColorAxis::labA)
        lab_override_ = VXMLab{y, fixed, x};
      else if (axis_ == VXMColorAxis::labB)
        lab_override_ = VXMLab{y, x, fixed};
      else
        lab_override_.reset();
      break;
    }
  }
  cmyk_override_.reset();
  report();
}

void VXMColorPickerModel::chooseSwatch(const VXMSwatch& swatch) {
  storeHSBKeepingHue(rgbFromHex(swatch.hex));
  cmyk_override_.reset();
  // A process swatch keeps its own ink values instead of ones derived from its hex. This relies on
  // isProcess() holding only when all four inks are set.
  if (swatch.isProcess()) cmyk_override_ = VXMCMYK{*swatch.c, *swatch.m, *swatch.y, *swatch.k};
  lab_override_.reset();
  report();
}

void VXMColorPickerModel::setAxis(VXMColorAxis axis) {
  // The colour and its overrides are untouched, so only the view is told and on_change_ is not
  // called.
  if (axis_ == axis) return;
  axis_ = axis;
  if (changed) changed();
}

void VXMColorPickerModel::setTab(Tab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  if (changed) changed();
}

// ---- value rows -------------------------------------------------------------------------------------------

void VXMColorPickerModel::setHSB(std::optional<double> h, std::optional<double> s, std::optional<double> b) {
  // Fields work in whole numbers, so committing an untouched one must not round the colour: a
  // saturation of 0.456 reads 46, and 0.46 coming back is taken as unchanged. One match ends the
  // call even if another component differs, so pass one component at a time.
  if ((h && pickerModelSameWhole(*h, hue_)) || (s && pickerModelSameWhole(*s * 100, sat_ * 100)) ||
      (b && pickerModelSameWhole(*b * 100, bri_ * 100)))
    return;
  cmyk_override_.reset();
  lab_override_.reset();
  if (h) hue_ = *h;
  if (s) sat_ = pickerModelUnit(*s);
  if (b) bri_ = pickerModelUnit(*b);
  report();
}

void VXMColorPickerModel::setRGB(std::optional<double> r, std::optional<double> g, std::optional<double> b) {
  const VXMColorValue now = currentRGB();
  // Compared on the 0 to 255 scale though the arguments are fractions: 0.502 against 0.5 gives 128
  // on both sides and changes nothing.
  if ((r && pickerModelSameWhole(*r * 255, now.r * 255)) || (g && pickerModelSameWhole(*g * 255, now.g * 255)) ||
      (b && pickerModelSameWhole(*b * 255, now.b * 255)))
    return;
  cmyk_override_.reset();
  lab_override_.reset();
  storeHSBKeepingHue({pickerModelUnit(r.value_or(now.r)), pickerModelUnit(g.value_or(now.g)),
                      pickerModelUnit(b.value_or(now.b))});
  report();
}

void VXMColorPickerModel::setLab(std::optional<double> L, std::optional<double> a, std::optional<double> b) {
  const VXMLab now = currentLab();
  if ((L && pickerModelSameWhole(*L, now.L)) || (a && pickerModelSameWhole(*a, now.a)) ||
      (b && pickerModelSameWhole(*b, now.b)))
    return;
  cmyk_override_.reset();
  const VXMLab lab{L.value_or(now.L), a.value_or(now.a), b.value_or(now.b)};
  // The override keeps the numbers as entered, without limits, while the base colour takes what
  // rgbFromLab() makes of them.
  lab_override_ = lab;
  storeHSBKeepingHue(rgbFromLab(lab.L, lab.a, lab.b));
  report();
}

void VXMColorPickerModel::setCMYK(std::optional<double> c, std::optional<double> m, std::optional<double> y,
                                  std::optional<double> k) {
  const VXMCMYK now = currentCMYK();
  if ((c && pickerModelSameWhole(*c, now.c)) || (m && pickerModelSameWhole(*m, now.m)) ||
      (y && pickerModelSameWhole(*y, now.y)) || (k && pickerModelSameWhole(*k, now.k)))
    return;
  const VXMCMYK cmyk{c.value_or(now.c), m.value_or(now.m), y.value_or(now.y), k.value_or(now.k)};
  // Many ink mixes share one RGB colour, so the entered mix is kept; deriving it again could move
  // ink between black and the other three.
  cmyk_override_ = cmyk;
  lab_override_.reset();
  const VXMColorValue rgb = rgbFromCMYK(cmyk.c / 100, cmyk.m / 100, cmyk.y / 100, cmyk.k / 100);
  storeHSBKeepingHue({pickerModelUnit(rgb.r), pickerModelUnit(rgb.g), pickerModelUnit(rgb.b)});
  report();
}

void VXMColorPickerModel::commitHex(const std::string& text) {
  const VXMColorValue rgb = rgbFromHex(text);
  // Both sides are compared in the same written form, so another spelling that parses to the
  // current colour keeps the overrides.
  if (hexStringFromRGB(rgb.r, rgb.g, rgb.b) == currentHex()) return;
  cmyk_override_.reset();
  lab_override_.reset();
  storeHSBKeepingHue(rgb);
  report();
}

// ---- OK and Cancel ------------------------------------------------------------------------------------------

void VXMColorPickerModel::flushFocusedField() {
  // Commits the pending text before editing is ended.
  if (flush_) flush_();
  if (endEditing) endEditing();
}

void VXMColorPickerModel::confirm() {
  // The flush comes first so that text typed but not yet committed is in the hex and inks read
  // below. If both OK callbacks are set, only the CMYK one runs; its second argument is empty when
  // no ink values are held.
  flushFocusedField();
  if (on_ok_cmyk_)
    on_ok_cmyk_(currentHex(), cmyk_override_);
  else if (on_ok_)
    on_ok_(currentHex());
}

void VXMColorPickerModel::cancel() {
  // A pending edit is committed here too and may still reach on_change_. on_cancel_ runs after it,
  // so a client that restores the old colour there has the last word.
  flushFocusedField();
  if (on_cancel_) on_cancel_();
}

}  // namespace vxm::palettes
