// The information panel's requests served by the web editor engine: each one
// page call in a task of its own (the panel never waits), its error handed to
// the engine's error delegate.
#include <memory>
#include <string>
#include <utility>

#include "engines/core/doc_manager.h"
#include "engines/panel/selected_panel.h"
#include "engines/web/editor_calls.h"
#include "engines/web/web_editor_engine.h"

// Takes the script by value and moves it into the task, so it stays valid after the panel's call
// has returned. Callers get neither an answer nor an error; the done passed in by
// runReportingErrors receives the outcome.
void VXMWebEditorEngine::panelTask(std::string script) {
  runReportingErrors([this, script = std::move(script)](VXMDone done) {
    // done is copied into the inner callback, because the page's answer may arrive after the
    // task's own body has ended.
    run_editor_jsx(script, [done](VXMResult<VXMJSON> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done);
    });
  });
}

// Opening and closing an undo step are separate page calls, and nothing here pairs them: the panel
// must send svg_end_undo for the step it began, with its attribute changes in between.
void VXMWebEditorEngine::svg_begin_undo(const std::string& attr) { panelTask(vxmcalls::beginUndo(attr)); }
void VXMWebEditorEngine::svg_end_undo() { panelTask("main.js_end_undo()"); }
void VXMWebEditorEngine::svg_change_attribute(const std::string& name, double value, bool final) {
  panelTask(vxmcalls::changeAttribute(name, value, final));
}
void VXMWebEditorEngine::svg_change_angle(int64_t degrees) { panelTask(vxmcalls::changeAngle(degrees)); }
void VXMWebEditorEngine::svg_change_blur(double stdDeviation) { panelTask(vxmcalls::changeBlur(stdDeviation)); }
void VXMWebEditorEngine::svg_align_element(const std::string& code) { panelTask(vxmcalls::alignElement(code)); }
void VXMWebEditorEngine::svg_distribute(const std::string& type) { panelTask(vxmcalls::distribute(type)); }
void VXMWebEditorEngine::svg_change_stroke_style(const std::string& dash) {
  panelTask(vxmcalls::changeStrokeStyle(dash));
}
void VXMWebEditorEngine::svg_set_text_anchor(const std::string& anchor) { panelTask(vxmcalls::setTextAnchor(anchor)); }
void VXMWebEditorEngine::svg_set_stroke_attr(const std::string& attribute, const std::string& value) {
  panelTask(vxmcalls::setStrokeAttr(attribute, value));
}
// The alignment travels as a custom data attribute through the general stroke attribute call;
// renaming the key would break the agreement with whatever reads it.
void VXMWebEditorEngine::svg_set_stroke_align(const std::string& mode) {
  panelTask(vxmcalls::setStrokeAttr("data-vxm-stroke-align", mode));
}
void VXMWebEditorEngine::svg_set_marker(const std::string& pos, const std::string& type) {
  panelTask(vxmcalls::setMarker(pos, type));
}
void VXMWebEditorEngine::svg_set_marker_scale(double percent) { panelTask(vxmcalls::setMarkerScale(percent)); }
void VXMWebEditorEngine::svg_set_blend_mode(const std::string& mode) { panelTask(vxmcalls::setBlendMode(mode)); }
void VXMWebEditorEngine::svg_set_nonscaling_stroke(bool on) { panelTask(vxmcalls::setNonscalingStroke(on)); }
// Opens the host's colour picker and returns; without a GUI delegate nothing happens. The page is
// not called until a colour is picked.
void VXMWebEditorEngine::svg_open_color_picker(const std::string& initial, SVGPanelEnumColorType side) {
  auto gui = gui_delegatex.lock();
  if (!gui) return;
  // Sides other than stroke are treated as fill, for both the panel's title and the target sent to
  // the page.
  const bool stroke = side == SVGPanelEnumColorType::stroke;
  const std::string target = stroke ? "stroke" : "fill";
  // Each picked colour goes to the page in a task of its own; the picker
  // keeps the engine only weakly.
  std::weak_ptr<VXMEditorEngine> weak = weak_from_this();
  gui->showColorPickerPanel(initial, stroke ? "Stroke Color" : "Fill Color", target, nullptr,
                            [weak, target](const VXMColor& colour) {
                              // weak_from_this yields a pointer to the base class. The static cast
                              // back is valid because the pointer was made from this very web
                              // engine. Once the engine is gone, a later pick is ignored.
                              auto engine = std::static_pointer_cast<VXMWebEditorEngine>(weak.lock());
                              if (!engine) return;
                              engine->runReportingErrors([engine = engine.get(), target, colour](VXMDone done) {
                                engine->js_set_color_a(target, colour, std::move(done));
                              });
                            });
}
void VXMWebEditorEngine::svg_switch_paint() { panelTask("main.js_switch_paint()"); }
void VXMWebEditorEngine::svg_set_paint(const std::string& target, const std::string& colour) {
  panelTask(vxmcalls::setPaint(target, colour));
}
// ep_curve is sent as 6 and any other point type as 4, so a new enumerator would take the 4 branch
// unless it is handled here.
void VXMWebEditorEngine::svg_set_segtype(VXMPPointEnum type) {
  panelTask(vxmcalls::setSegType(type == VXMPPointEnum::ep_curve ? 6 : 4));
}
void VXMWebEditorEngine::svg_set_font_family(const std::string& family) { panelTask(vxmcalls::setFontFamily(family)); }
void VXMWebEditorEngine::svg_set_font_size(int64_t points) { panelTask(vxmcalls::setFontSize(points)); }
// Sends a relative step, which may be fractional, whereas svg_set_font_size sends an absolute
// whole number.
void VXMWebEditorEngine::svg_nudge_font_size(double step) { panelTask(vxmcalls::nudgeFontSize(step)); }
// Both styles go out together, so a panel that toggles bold must also pass the current italic
// state.
void VXMWebEditorEngine::svg_set_font_bold_italic(bool bold, bool italic) {
  panelTask(vxmcalls::setFontBoldItalic(bold, italic));
}
void VXMWebEditorEngine::svg_node_clone() { panelTask("main.js_node_clone()"); }
void VXMWebEditorEngine::svg_node_delete() { panelTask("main.js_node_delete()"); }
void VXMWebEditorEngine::svg_open_close_path() { panelTask("main.js_open_close_path()"); }
// Sends nothing to the page itself: it asks the host to show its dialog, and does nothing without
// a GUI delegate.
void VXMWebEditorEngine::svg_round_selected_corners() {
  if (auto gui = gui_delegatex.lock()) gui->showRoundCornersDialog();
}
