/*
 * Carries what the editor page asks for to the document controller, or to the shared brushes,
 * symbols, palettes and error window where no controller is needed. The controller is held weakly
 * and locked anew in each call that uses it, so once it is gone reads answer empty values and
 * writes do nothing. Paints travel both ways: rememberPaint() stores them in the settings and
 * paintMemory() reads them back. vxmAttachWebEditor() builds the host and ties the engine, the
 * port and the controller together.
 */
#include "app/webeditor/web_editor_host.h"

#include <QSysInfo>
#include <string>
#include <utility>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/palette_manager.h"
#include "app/settings/kd_settings.h"
#include "app/settings/pref_ui_obj.h"
#include "app/shell/error_window.h"
#include "app/shell/url_utility.h"
#include "app/stores/brushes/brushes_store.h"
#include "app/stores/symbols/symbols_store.h"
#include "app/webeditor/web_page_port.h"
#include "engines/core/reporting.h"
#include "engines/web/web_editor_engine.h"

namespace {

// The remembered paints of one family as an object of the given ones.
void web_editor_host_paints(nlohmann::json& out, const char* family, const std::optional<std::string>& fill,
                            const std::optional<std::string>& stroke) {
  // An unset paint and an empty one are both left out, and a family with neither gets no key at
  // all: a shape fill of "red" with an empty stroke gives {"shape":{"fill":"red"}}.
  nlohmann::json inner = nlohmann::json::object();
  if (fill && !fill->empty()) inner["fill"] = *fill;
  if (stroke && !stroke->empty()) inner["stroke"] = *stroke;
  if (!inner.empty()) out[family] = std::move(inner);
}

}  // namespace

nlohmann::json VXMWebEditorControllerHost::paintMemory() {
  nlohmann::json out = nlohmann::json::object();
  auto controller = controller_.lock();
  if (!controller) return out;
  const vxm::KDSettings s = controller->prefs().settings();
  web_editor_host_paints(out, "shape", s.paint_fill_shape, s.paint_stroke_shape);
  web_editor_host_paints(out, "text", s.paint_fill_text, s.paint_stroke_text);
  return out;
}

std::optional<std::string> VXMWebEditorControllerHost::preferencesJSON() {
  auto controller = controller_.lock();
  if (!controller) return std::nullopt;
  return vxm::encode_settings(controller->prefs().settings());
}

void VXMWebEditorControllerHost::editorDidLoad(VXMDone done) {
  auto controller = controller_.lock();
  // The callback is completed here too, so that a caller waiting for it is not left hanging when
  // the controller is gone.
  if (!controller) return vxm_complete(done);
  controller->editorDidLoad(std::move(done));
}

std::optional<std::string> VXMWebEditorControllerHost::brushLibraryPayload() {
  return VXMBrushesStore::shared().libraryJSONBase64();
}

std::optional<VXMBrushDef> VXMWebEditorControllerHost::activeBrush() { return VXMBrushesStore::shared().activeBrush(); }

std::optional<std::filesystem::path> VXMWebEditorControllerHost::applicationDataFolder() {
  return VXMURLUtility::folderURL("VXMData");
}

void VXMWebEditorControllerHost::editorTextSaved(const std::string& svg) {
  if (auto controller = controller_.lock()) controller->editorTextSaved(svg);
}

void VXMWebEditorControllerHost::setCurrentZoom(float zoom) {
  if (auto controller = controller_.lock()) controller->setCurrentZoom(zoom);
}

void VXMWebEditorControllerHost::togglePalettes(bool exceptTools) {
  if (exceptTools)
    VXMPaletteManager::shared().toggleAllPaletteWindowsExceptTools();
  else
    VXMPaletteManager::shared().toggleAllPaletteWindows();
}

void VXMWebEditorControllerHost::rememberPaint(const nlohmann::json& payload) {
  auto controller = controller_.lock();
  if (!controller) return;
  // Answers nothing for a missing key or a value that is not a string, so a partial payload
  // changes only the paints it names. A payload that is not an object finds no key either.
  const auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto familyText = text("family");
  // Anything but "text", a missing family included, counts as a shape.
  const bool forText = familyText && *familyText == "text";
  vxm::KDSettings settings = controller->prefs().settings();
  // Kept to tell afterwards whether the payload changed anything.
  const vxm::KDSettings before = settings;
  // An empty string is stored as given; paintMemory() then leaves that paint out, so sending one
  // forgets the remembered colour.
  if (auto fill = text("fill")) (forText ? settings.paint_fill_text : settings.paint_fill_shape) = *fill;
  if (auto stroke = text("stroke")) (forText ? settings.paint_stroke_text : settings.paint_stroke_shape) = *stroke;
  // Repeating the paints already remembered does not write the settings again.
  if (!(settings == before)) controller->prefs().setSettings(settings);
}

void VXMWebEditorControllerHost::measure(const std::map<std::string, double>& values) {
  if (auto controller = controller_.lock()) controller->showMeasure(values);
}

void VXMWebEditorControllerHost::adoptEditorTool(vxm_tool tool) {
  if (auto controller = controller_.lock()) controller->applyToolFromEngine(tool);
}

void VXMWebEditorControllerHost::brushDefined(const nlohmann::json& brush) {
  VXMBrushesStore::shared().addDefinedBrush(brush);
}

void VXMWebEditorControllerHost::symbolsChanged() { VXMSymbolsStore::shared().reload(); }

void VXMWebEditorControllerHost::debugLine(const std::string& text) { vxmDebugLog("JS", text); }

// The page's error goes to the Errors panel and to the script-error
// reporter, with this computer's name.
void VXMWebEditorControllerHost::pageError(const std::string& text) {
  VXMErrorWindow::post(text);
  std::string host = QSysInfo::machineHostName().toStdString();
  // The report always carries some host name, even where the system gives none.
  if (host.empty()) host = "unknown";
  reportScriptErrorRemotely(text, host);
}

std::shared_ptr<VXMWebEditorControllerHost> vxmAttachWebEditor(const std::shared_ptr<VXMDocManager>& controller,
                                                                const std::shared_ptr<VXMWebEditorEngine>& engine,
                                                                const std::shared_ptr<VXMWebPagePort>& port) {
  auto host = std::make_shared<VXMWebEditorControllerHost>(controller);
  port->attach(engine);
  engine->gui_delegatex = controller;
  // The view controller is taken as it stands at this call, so the controller needs its current_vc
  // set before the wiring.
  engine->error_delegatex = controller->current_vc;
  // The caller has to keep the returned pointer, as the engine's own hold does not keep the host
  // alive.
  engine->host = host;
  controller->current_js_webview = engine;
  return host;
}
