/*
 * Turns the selection's paint, read through the port's callbacks, into what a well shows, and
 * turns clicks into calls on the active engine. Each read goes back to the port and the shared
 * text-editing state, so a caller sees a change by asking again; nothing here announces one. A
 * port callback may be left empty: reads then fall back to black or false, and the action it
 * serves is skipped. Opening the picker makes its target active first, then passes a throttle
 * shared by the whole process.
 */
#include "app/toolbox/fill_stroke_model.h"

#include <algorithm>
#include <cctype>

#include "app/toolbox/paint_colors.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"
#include "platform/core/main_actor.h"
#include "platform/core/main_queue.h"

namespace vxm::toolbox {
namespace {

// The open-picker throttle: one double click reaches the picker by more than
// one road; the second request for a target within 0.4 s of the last
// accepted one is dropped (and does not move the time).
struct FillStrokePickerThrottle {
  // Empty at first, which matches neither key, so the first request passes whatever the clock
  // reads.
  std::string lastTarget;
  double lastTime = 0;
};

FillStrokePickerThrottle& fillStrokeThrottle() {
  static FillStrokePickerThrottle throttle;
  return throttle;
}

// Doesn't trim, so "mixed " is not "mixed"; the size test comes first because std::equal reads as
// many characters of b as a has.
bool fillStrokeEqualsIgnoringCase(const std::string& a, const char* b) {
  const std::string_view other(b);
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The order is fixed by the calls below: an active well without paint reads "active,none".
std::string VXMPaintWellState::accessibilityValue() const {
  std::string out;
  auto add = [&out](bool on, const char* word) {
    if (!on) return;
    if (!out.empty()) out += ',';
    out += word;
  };
  add(active, "active");
  add(textTarget, "text");
  add(mixed, "mixed");
  add(none, "none");
  return out;
}

VXMFillStrokeModel::VXMFillStrokeModel(Port port, VXMTextEditState& textEdit)
    : port_(std::move(port)), text_edit_(textEdit) {}

const char* VXMFillStrokeModel::key(SVGPanelEnumColorType target) {
  return target == SVGPanelEnumColorType::stroke ? "stroke" : "fill";
}

std::string VXMFillStrokeModel::hexOf(SVGPanelEnumColorType target) const {
  const auto& read = target == SVGPanelEnumColorType::stroke ? port_.strokeHex : port_.fillHex;
  std::string hex = read ? read() : std::string();
  return hex.empty() ? "#000000" : hex;
}

VXMPaintWellState VXMFillStrokeModel::well(SVGPanelEnumColorType target) const {
  VXMPaintWellState w;
  w.target = target;
  w.hex = hexOf(target);
  const auto& preview = target == SVGPanelEnumColorType::stroke ? port_.strokeHasPreview : port_.fillHasPreview;
  w.hasPreview = preview && preview();
  w.none = isNoneOrTransparentPaint(w.hex);
  w.mixed = fillStrokeEqualsIgnoringCase(w.hex, "mixed");
  w.active = port_.activePaint && port_.activePaint() == target;
  w.textTarget = text_edit_.is_text_editing() && text_edit_.paint_family() == "text";
  return w;
}

// Compares two yes/no answers, so every family but "text" counts as the object one and exactly one
// of the two toggle buttons is on.
bool VXMFillStrokeModel::familySelected(const std::string& family) const {
  return (text_edit_.paint_family() == "text") == (family == "text");
}

void VXMFillStrokeModel::selectPaintTarget(SVGPanelEnumColorType target) {
  if (port_.setActivePaint) port_.setActivePaint(target);
}

void VXMFillStrokeModel::openPaintPicker(SVGPanelEnumColorType target) {
  selectPaintTarget(target);
  std::string hex = hexOf(target);
  if (fillStrokeEqualsIgnoringCase(hex, "mixed")) {
    // A mixed selection has no colour to start from; in text the picker starts black.
    if (!text_edit_.is_text_editing()) return;
    hex = "#000000";
  }
  // Only the last accepted target is remembered: fill accepted at 10.0 s drops fill at 10.3 s, but
  // stroke at 10.1 s passes and lets fill through again at 10.2 s. The return for a mixed paint
  // comes earlier and leaves the throttle untouched.
  FillStrokePickerThrottle& throttle = fillStrokeThrottle();
  const std::string k = key(target);
  const double now = platform::MainQueue::shared().clock();
  if (k == throttle.lastTarget && now - throttle.lastTime < 0.4) return;
  throttle.lastTarget = k;
  throttle.lastTime = now;
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = port_.delegate ? port_.delegate() : nullptr)
    d->svg_open_color_picker(hex, target);
}

void VXMFillStrokeModel::showSwatches(SVGPanelEnumColorType target) {
  selectPaintTarget(target);
  if (port_.showDocumentSwatches && port_.showDocumentSwatches()) return;
  if (port_.showSwatchesPalette) port_.showSwatchesPalette();
}

void VXMFillStrokeModel::swapFillAndStroke() {
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = port_.delegate ? port_.delegate() : nullptr) d->svg_switch_paint();
}

void VXMFillStrokeModel::applyDefaultPaint() {
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = port_.delegate ? port_.delegate() : nullptr) {
    d->svg_set_paint("stroke", "#000000");
    d->svg_set_paint("fill", "#ffffff");
  }
}

void VXMFillStrokeModel::applyPaintToActiveTarget(const std::string& paint) {
  // Without a reader for the active target the paint goes to the fill.
  const bool stroke = port_.activePaint && port_.activePaint() == SVGPanelEnumColorType::stroke;
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = port_.delegate ? port_.delegate() : nullptr)
    d->svg_set_paint(stroke ? "stroke" : "fill", paint);
}

void VXMFillStrokeModel::setPaintFamily(const std::string& family) {
  // Stored before the engine is looked up, so the toggle follows even with no engine. The task
  // holds its own engine pointer and family text, which keeps both alive until it runs.
  text_edit_.set_paint_family(family);
  std::shared_ptr<VXMEditorEngine> engine = port_.engine ? port_.engine() : nullptr;
  if (!engine) return;
  platform::startMainActorTaskNamed(std::nullopt, std::nullopt,
                                    [engine, family] { engine->js_set_paint_family_a(family, {}); });
}

}  // namespace vxm::toolbox
