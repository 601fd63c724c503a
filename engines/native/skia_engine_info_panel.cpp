// The selection panels' requests other than the undo gesture: each setter
// hands its arguments to one panel command in a later turn of the main queue;
// the colour picker, the canvas's path edit and the round-corners dialog are
// reached through the document controller, and need it to be there.
#include "engines/core/engine_values.h"
#include "engines/native/skia_engine_road.h"
#include "engines/panel/selected_panel.h"

void VXMSkiaEngine::svg_align_element(const std::string& code) {
  panelTask([this, code]() { alignElement(code, nullptr); });
}

void VXMSkiaEngine::svg_distribute(const std::string& type) {
  panelTask([this, type]() { distribute(type, nullptr); });
}

void VXMSkiaEngine::svg_change_stroke_style(const std::string& dash) {
  panelTask([this, dash]() { changeStrokeStyle(dash, nullptr); });
}

void VXMSkiaEngine::svg_set_text_anchor(const std::string& anchor) {
  panelTask([this, anchor]() { setTextAnchor(anchor, nullptr); });
}

void VXMSkiaEngine::svg_set_stroke_attr(const std::string& attribute, const std::string& value) {
  panelTask([this, attribute, value]() { setStrokeAttr(attribute, value, nullptr); });
}

void VXMSkiaEngine::svg_set_stroke_align(const std::string& mode) {
  panelTask([this, mode]() { setStrokeAlign(mode, nullptr); });
}

void VXMSkiaEngine::svg_set_marker(const std::string& pos, const std::string& type) {
  panelTask([this, pos, type]() { setMarker(pos, type, nullptr); });
}

void VXMSkiaEngine::svg_set_marker_scale(double percent) {
  panelTask([this, percent]() { setMarkerScale(percent, nullptr); });
}

void VXMSkiaEngine::svg_set_blend_mode(const std::string& mode) {
  panelTask([this, mode]() { setBlendMode(mode, nullptr); });
}

void VXMSkiaEngine::svg_set_nonscaling_stroke(bool on) {
  panelTask([this, on]() { setNonScalingStroke(on, nullptr); });
}

void VXMSkiaEngine::svg_open_color_picker(const std::string& initial, SVGPanelEnumColorType side) {
  const std::shared_ptr<VXMDocManagerProtocol> manager = gui_delegatex_store.lock();
  if (!manager) return;
  const bool stroke = side == SVGPanelEnumColorType::stroke;
  const std::string target = stroke ? "stroke" : "fill";
  const Life alive = life();
  // Each colour goes to the engine at once: a live colour applied a turn
  // later could land after the picker's Cancel ended the preview, as an
  // undoable change.
  manager->showColorPickerPanel(initial, stroke ? "Stroke Color" : "Fill Color", target, nullptr,
                                [this, alive, target](const VXMColor& colour) {
                                  if (!alive.gone()) js_set_color_a(target, colour, nullptr);
                                });
}

void VXMSkiaEngine::svg_switch_paint() {
  panelTask([this]() { switchPaint(nullptr); });
}

void VXMSkiaEngine::svg_set_paint(const std::string& target, const std::string& colour) {
  panelTask([this, target, colour]() { setPaint(target, colour, nullptr); });
}

void VXMSkiaEngine::svg_set_segtype(VXMPPointEnum type) {
  if (auto manager = gui_delegatex_store.lock())
    manager->pathEditSetSegType(type == VXMPPointEnum::ep_curve ? 6 : 4);
}

void VXMSkiaEngine::svg_set_font_family(const std::string& family) {
  panelTask([this, family]() { setFontFamily(family, nullptr); });
}

void VXMSkiaEngine::svg_set_font_size(int64_t points) {
  panelTask([this, points]() { setFontSize(double(points), nullptr); });
}

void VXMSkiaEngine::svg_nudge_font_size(double step) {
  panelTask([this, step]() { js_nudge_font_size_a(step, nullptr); });
}

void VXMSkiaEngine::svg_set_font_bold_italic(bool bold, bool italic) {
  panelTask([this, bold, italic]() { setFontBoldItalic(bold, italic, nullptr); });
}

void VXMSkiaEngine::svg_node_clone() {
  if (auto manager = gui_delegatex_store.lock()) manager->pathEditCloneSelectedNodes();
}

void VXMSkiaEngine::svg_node_delete() {
  if (auto manager = gui_delegatex_store.lock()) manager->pathEditDeleteSelectedNodes();
}

void VXMSkiaEngine::svg_open_close_path() {
  if (auto manager = gui_delegatex_store.lock()) manager->pathEditOpenCloseSubpath();
}

void VXMSkiaEngine::svg_round_selected_corners() {
  if (auto manager = gui_delegatex_store.lock()) manager->showRoundCornersDialog();
}
