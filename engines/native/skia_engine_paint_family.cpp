// The paint family (shapes or text) and the defaults new objects receive,
// kept in step between the model and the application settings (through the
// settings port; without one, the settings read as empty and writes are dropped).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engines/core/text_edit_state.h"
#include "engines/native/skia_engine_road.h"
#include "engines/panel/selected_panel.h"
#include "platform/tolvendi/text.h"

namespace {

// Keeps the current paint family, "text" or "shape", and sends a paint change to that family's
// fields in the settings and to its setter in the model. The setters of defaults read the whole
// settings record, change one field and write the record back, so that the other defaults stay as
// they were. applyStoredDefaults runs the other way, from the settings into the model. Paint to be
// shown goes to the controller through applyPaintSummary; setPaintFamily takes it from the
// selection when there is one, otherwise from the defaults.
std::optional<std::string> json_text(const VXMJSON& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> display_or_mixed(const std::string& display, bool mixed) {
  return mixed ? std::string("mixed") : display;
}

}  // namespace

// The name must match exactly, case included: "textpath" gives "text", while "Text", an empty name
// or an unknown tool gives "shape".
std::string VXMSkiaEngine::paintFamilyForTool(std::string_view tool) {
  for (std::string_view text : {"text", "textparagraph", "textparagraphskia", "textpath", "textedit", "textpencil"})
    if (tool == text) return "text";
  return "shape";
}

// An empty optional means that no paint is given, which lets a caller fall back to another source.
// Blank text counts as that too. " ff0000 " becomes "#ff0000", "None" becomes "none", and "#aBc"
// keeps its case.
std::optional<std::string> VXMSkiaEngine::normalizedPaint(const std::optional<std::string>& paint) {
  if (!paint) return std::nullopt;
  std::string trimmed = tolvendi::trim(*paint);
  if (trimmed.empty()) return std::nullopt;
  std::string lower = trimmed;
  // std::tolower is undefined for negative values other than EOF, so a char is made unsigned
  // first.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "none") return std::string("none");
  if (trimmed.front() == '#') return trimmed;
  return "#" + trimmed;
}

std::optional<std::string> VXMSkiaEngine::hexOfColor(const std::optional<VXMColor>& color) {
  if (!color) return std::nullopt;
  const double parts[3] = {color->red, color->green, color->blue};
  int bytes[3];
  for (int i = 0; i < 3; ++i) {
    // Must come before the clamp, which lets NaN through; lround has no defined result for it.
    if (!std::isfinite(parts[i])) return std::nullopt;
    bytes[i] = int(std::lround(std::clamp(parts[i], 0.0, 1.0) * 255.0));
  }
  // The clamp keeps each part at two digits, so "#", six digits and the closing zero fill the
  // eight chars exactly.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
  const std::string text(buf);
  if (text.size() <= 2) return std::nullopt;
  return text.substr(1);
}

// A name other than "text" counts as "shape". The member and the shared text edit state are set on
// each call, but the panel is refreshed just when the family changes and a drawing is loaded.
void VXMSkiaEngine::setPaintFamily(const std::string& family) {
  const std::string next = family == "text" ? "text" : "shape";
  const bool changed = next != gpu_paint_family;
  gpu_paint_family = next;
  VXMTextEditState::shared().set_paint_family(next);
  if (!changed || !model().hasMaster()) return;
  std::shared_ptr<VXMDocManagerProtocol> c = controller();
  const VXMStrings selection = selectionNids();
  if (!selection.empty()) {
    // The model decides which nids carry the paint of the new family. A summary is built just when
    // they differ from the selection.
    const VXMStrings targets = model().masterPaintTargetNids(selection, next);
    if (targets == selection) return;
    std::optional<std::string> text = model().selectedPanelJSONForNids(targets, false);
    std::shared_ptr<const SVGSelectedPanel> panel = text ? SVGSelectedPanel::fromJSONText(*text) : nullptr;
    if (!panel || !c) return;
    c->applyPaintSummary(display_or_mixed(panel->fillDisplay(), panel->fill_mixed),
                         display_or_mixed(panel->strokeDisplay(), panel->stroke_mixed));
    return;
  }
  const VXMJSON current = model().currentPaintForFamily(next);
  const VXMDrawingDefaults stored = settings_port ? settings_port->drawingDefaults() : VXMDrawingDefaults();
  const bool text = next == "text";
  // The stored paint wins over the model's current one. A blank stored fill normalizes to nothing,
  // so a current "ff0000" is then shown as "#ff0000"; with neither, the fill is passed on empty.
  std::optional<std::string> fill = normalizedPaint(text ? stored.paint_fill_text : stored.paint_fill_shape);
  if (!fill) fill = normalizedPaint(json_text(current, "fill"));
  std::optional<std::string> stroke = normalizedPaint(text ? stored.paint_stroke_text : stored.paint_stroke_shape);
  if (!stroke) stroke = normalizedPaint(json_text(current, "stroke"));
  if (c) c->applyPaintSummary(fill, stroke);
}

// The callback may be unset, and it may name no target; both answer false. In the text family
// neither it nor the model is asked.
bool VXMSkiaEngine::areaTextFrameOfEditTarget() {
  if (gpu_paint_family != "shape" || !textEditTargetNid) return false;
  std::optional<std::string> nid = textEditTargetNid();
  if (!nid || nid->empty()) return false;
  return model().masterIsAreaTextWithFrame(*nid);
}

void VXMSkiaEngine::setCurrentPaint(const std::string& target, const std::string& value, bool refresh) {
  if ((target != "fill" && target != "stroke") || value.empty()) return;
  const bool text = gpu_paint_family == "text";
  const bool fill = target == "fill";
  if (settings_port) {
    VXMDrawingDefaults defaults = settings_port->drawingDefaults();
    // Refers into the local copy, so the settings change only with setDrawingDefaults below. The
    // value is stored as given; normalizedPaint is applied when it is read back.
    std::optional<std::string>& field = text ? (fill ? defaults.paint_fill_text : defaults.paint_stroke_text)
                                             : (fill ? defaults.paint_fill_shape : defaults.paint_stroke_shape);
    field = value;
    settings_port->setDrawingDefaults(defaults);
  }
  // Just one side carries a value: setting the stroke passes an empty fill to the model, and to
  // the controller on refresh.
  const VXMOptString fillValue = fill ? VXMOptString(value) : std::nullopt;
  const VXMOptString strokeValue = fill ? std::nullopt : VXMOptString(value);
  if (text)
    model().setCurrentTextPaintFill(fillValue, strokeValue);
  else
    model().setCurrentShapePaintFill(fillValue, strokeValue);
  if (refresh) {
    if (std::shared_ptr<VXMDocManagerProtocol> c = controller()) c->applyPaintSummary(fillValue, strokeValue);
  }
}

// Zero is a valid width here, unlike a font size of 0. The model is set before the port is
// checked, so the default also works without settings.
void VXMSkiaEngine::setDefaultStrokeWidth(double width) {
  if (!std::isfinite(width) || width < 0) return;
  model().setCurrentShapeStrokeWidth(width);
  if (!settings_port) return;
  VXMDrawingDefaults defaults = settings_port->drawingDefaults();
  defaults.stroke_width_shape = width;
  settings_port->setDrawingDefaults(defaults);
}

void VXMSkiaEngine::setDefaultFontFamily(const std::string& family) {
  if (family.empty()) return;
  model().setCurrentTextFontFamily(family);
  if (!settings_port) return;
  VXMDrawingDefaults defaults = settings_port->drawingDefaults();
  defaults.font_family_text = family;
  settings_port->setDrawingDefaults(defaults);
}

void VXMSkiaEngine::setDefaultFontSize(double size) {
  if (!std::isfinite(size) || size <= 0) return;
  model().setCurrentTextFontSize(size);
  if (!settings_port) return;
  VXMDrawingDefaults defaults = settings_port->drawingDefaults();
  defaults.font_size_text = size;
  settings_port->setDrawingDefaults(defaults);
}

// Writes nothing back to the settings. Absent or blank paints still reach the model as empty
// optionals, whereas an absent or unusable width, font family or size leaves its setter uncalled.
// The limits match those of the setDefault methods: width 0 passes, size 0 does not.
void VXMSkiaEngine::applyStoredDefaults() {
  const VXMDrawingDefaults stored = settings_port ? settings_port->drawingDefaults() : VXMDrawingDefaults();
  model().setCurrentShapePaintFill(normalizedPaint(stored.paint_fill_shape), normalizedPaint(stored.paint_stroke_shape));
  model().setCurrentTextPaintFill(normalizedPaint(stored.paint_fill_text), normalizedPaint(stored.paint_stroke_text));
  if (stored.stroke_width_shape && std::isfinite(*stored.stroke_width_shape) && *stored.stroke_width_shape >= 0)
    model().setCurrentShapeStrokeWidth(*stored.stroke_width_shape);
  if (stored.font_family_text && !stored.font_family_text->empty())
    model().setCurrentTextFontFamily(*stored.font_family_text);
  if (stored.font_size_text && std::isfinite(*stored.font_size_text) && *stored.font_size_text > 0)
    model().setCurrentTextFontSize(*stored.font_size_text);
}
