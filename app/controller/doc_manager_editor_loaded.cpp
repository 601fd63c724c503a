// The web editor's side of the document controller: the sequence that brings
// a freshly loaded editor page up to date with the document, the script
// bridge into the page, and the page's reports of the drawing's text.
#include <QSysInfo>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/gpu_window_port.h"
#include "app/controller/palette_manager.h"
#include "app/feedback/feedback_backend.h"
#include "app/settings/debug_pane.h"
#include "canvas/view/skia_view.h"
#include "engines/core/reporting.h"
#include "engines/core/web_engine.h"
#include "engines/native/skia_engine.h"
#include "engines/web/cursor_sheet.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

// One step of the sequence: its name (none for the steps that cannot fail)
// and its body, which completes once.
struct EditorLoadedStep {
  std::string name;
  // The body must call its VXMDone once: the next step starts from that completion, so a body that
  // skips it stops the sequence and finish is not reached.
  std::function<void(VXMDone)> run;
};

// Runs the steps one after another; a failing named step is logged and
// reported to the page, then the next one runs.
void editor_loaded_run(std::shared_ptr<std::vector<EditorLoadedStep>> steps, size_t at,
                       std::shared_ptr<VXMEditorEngine> engine, VXMDone finish) {
  // Running past the last index is the normal end. finish gets a success value even when steps
  // failed, since failures are dealt with one by one below.
  if (at >= steps->size()) return finish(VXMResult<void>());
  EditorLoadedStep& step = (*steps)[at];
  // The callback copies the shared pointers, so the step list and the engine stay alive however
  // late the step completes. The name is looked up again by index for the same reason, rather than
  // through the local reference.
  step.run([steps, at, engine, finish](VXMResult<void> r) {
    const std::string& name = (*steps)[at].name;
    // A step with an empty name moves on whatever its result, so a failure there leaves no trace
    // in the log or the page.
    if (r.ok() || name.empty()) return editor_loaded_run(steps, at + 1, engine, finish);
    const std::string reason = tolvendi::describe(r.error());
    tolvendi::ALog.generic_log("editor_loaded " + name + " " + reason, tolvendi::tlog_level::error);
    // The next step waits until the page has taken the message, which keeps the message ahead of
    // that step's own page calls. The result of sending it is ignored, so a page that cannot show
    // it does not end the sequence.
    engine->js_vxm_debug_a("INIT fail " + name + " " + reason,
                           [steps, at, engine, finish](VXMResult<void>) { editor_loaded_run(steps, at + 1, engine, finish); });
  });
}

}  // namespace

void VXMDocManager::evaluateEditorScript(const std::string& script, VXMCompletion<nlohmann::json> done) {
  // Without a web view the script is reported as a dead path and the caller is completed with a
  // null JSON value. The callback is still answered, so a sequence waiting on it, such as the tool
  // cursor step of editorDidLoad, goes on.
  if (!current_js_webview) {
    reportDeadPath("rawjs:" + scriptPreview(script), std::nullopt, std::string(vxm_tool_raw_value(current_tool)));
    return vxm_complete(done, nlohmann::json());
  }
  current_js_webview->run_editor_jsx(script, std::move(done));
}

void VXMDocManager::editorDidLoad(VXMDone done) {
  editor_ready_ = true;
  const bool openedFromFile = bootState().opened_from_file;
  // The flag is read and cleared together, so a later load of the page does not hide the palettes
  // again for the same opening.
  bootState().opened_from_file = false;
  if (openedFromFile) VXMPaletteManager::shared().beginOpenHide();
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  // Both the early return and the full sequence end here. It closes the beginOpenHide made above,
  // starts the boot settling and then answers the caller; with the controller gone, just the
  // caller is answered.
  VXMDone finish = [weak, openedFromFile, done](VXMResult<void>) {
    if (std::shared_ptr<VXMDocManager> self = alive(weak)) {
      if (openedFromFile) {
        QWidget* view = self->current_vc ? self->current_vc->view() : nullptr;
        VXMPaletteManager::shared().endOpenHide(view ? view->window() : nullptr);
      }
      self->startBootSettle();
    }
    vxm_complete(done);
  };

  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  // With no document or engine the steps are skipped but finish still runs. editor_data_loaded is
  // not set on this path, so this call does not open editorTextSaved to text reports.
  if (!doc || !engine) return finish(VXMResult<void>());

  // The text is taken once here. The page receives this copy even if the document changes while
  // the earlier steps are running.
  const std::string svg = doc->svg_string();
  // Set while the list is built and read when initial_fit runs, after this function may have
  // returned, hence the shared allocation instead of a local.
  auto wantsFit = std::make_shared<bool>(false);
  auto steps = std::make_shared<std::vector<EditorLoadedStep>>();
  steps->push_back({"compact_mode", [engine](VXMDone d) { engine->js_set_compact_mode_a(1, d); }});
  steps->push_back({"set_svg_string", [engine, svg](VXMDone d) { engine->js_set_svg_string_a(svg, true, d); }});
  steps->push_back({"install_cursors", [engine](VXMDone d) { engine->js_set_cursor_uris_a({}, d); }});
  const std::string sheet = toolCursorStylesheet();
  if (!sheet.empty()) {
    // Base64 keeps quotes and line breaks of the stylesheet out of the script text it is placed
    // in.
    const std::string script = vxmCursorStateScript(tolvendi::to_base64(sheet));
    steps->push_back({"install_tool_cursors", [weak, script](VXMDone d) {
                        std::shared_ptr<VXMDocManager> self = alive(weak);
                        if (!self) return vxm_complete(d);
                        // The script's JSON value is dropped; what counts for the step is whether
                        // the call failed, so that the runner can log it under the step's name.
                        self->evaluateEditorScript(script, [d](VXMResult<nlohmann::json> r) {
                          if (!r.ok()) return vxm_fail(d, r.error());
                          vxm_complete(d);
                        });
                      }});
  }
  if (!svg.empty()) {
    // The colour mode is derived from existing text. A blank document keeps the mode it has, and
    // instead gets a canvas size and a fit: with svg empty, wantsFit becomes true, canvas_size is
    // queued here and initial_fit later zooms to it.
    document_color_mode = colorModeOfSVG(svg);
  } else {
    *wantsFit = true;
    steps->push_back({"canvas_size", [engine](VXMDone d) { engine->js_set_canvas_size_a(612, 792, true, d); }});
  }
  // This comes after the text was sent and before the preferences that follow. editor_data_loaded
  // turns true here, so text the page reports during the earlier steps is ignored by
  // editorTextSaved on a first load and cannot mark the document edited.
  steps->push_back({"", [weak, engine](VXMDone d) {
                      std::shared_ptr<VXMDocManager> self = alive(weak);
                      if (!self) return vxm_complete(d);
                      self->synchronizeWindowTitles();
                      self->panelState().svg_swatches_vm.setJs(engine);
                      self->panelState().svg_swatches_vm.reload(true);
                      self->panelState().svg_links_vm.setJs(engine);
                      // The model is asked which engine it holds after setJs, and the list is
                      // requested only when it is this one.
                      if (self->panelState().svg_links_vm.js() == engine) self->requestLinksListIfShown();
                      self->pushEnginePreferences();
                      self->editor_data_loaded = true;
                      self->pushDisplaySettings();
                      self->applyRulersVisibility();
                      vxm_complete(d);
                    }});
  std::string host = QSysInfo::machineHostName().toStdString();
  if (host.empty()) host = "unknown";
  steps->push_back({"host_name", [engine, host](VXMDone d) { engine->js_set_host_name_a(host, d); }});
  const bool diagnostics = sendDiagnosticLogsEnabled(userDefaults());
  steps->push_back(
      {"diagnostics_pref", [engine, diagnostics](VXMDone d) { engine->js_set_diagnostics_enabled_a(diagnostics, d); }});
  // The fit is queued after the text and canvas size steps, so it works on the final page. A
  // document with text completes at once and keeps its view.
  steps->push_back({"initial_fit", [engine, wantsFit](VXMDone d) {
                      if (!*wantsFit) return vxm_complete(d);
                      engine->js_zoom_fit_a(d);
                    }});
  steps->push_back({"", [weak, engine](VXMDone d) {
                      if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->rebindPanelsOnActivation();
                      // The probe's failure is not reported.
                      engine->js_init_probe_a([d](VXMResult<void>) { vxm_complete(d); });
                    }});
  editor_loaded_run(steps, 0, engine, std::move(finish));
}

void VXMDocManager::editorTextSaved(const std::string& svg) {
  // Reports that arrive before the load sequence has delivered the document are dropped, since
  // they would overwrite the document's text with the page's initial state.
  if (!editor_data_loaded) return;
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  if (std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia()) {
    // A visible second window whose native model has no master is bound again in a later turn.
    // That turn uses rebindGpuWindowMaster, which also tries to recover the master first.
    if (gpu_window && gpu_window->windowVisible() && !engine->native_model().hasMaster()) {
      platform::MainQueue::shared().post([weak] {
        if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->rebindGpuWindowMaster();
      });
    }
  }
  if (gpu_window) gpu_window->schedulePendingSVG(svg);
  applySnapSettings();
  // The setting is read once so that both canvases get the same lock state in this pass.
  const bool locked = lockGuidesSetting();
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->setGuidesLocked(locked);
  if (gpu_window)
    if (VXMSkiaView* canvas = gpu_window->skiaView()) canvas->setGuidesLocked(locked);
  // The GPU window's artboard follows the view settings with the rest.
  applyViewSettings();
  // The text is copied into the posted work because the caller's string may be gone by then. The
  // write to the document happens outside the page's report.
  platform::MainQueue::shared().post([weak, svg] {
    if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->storeDocumentText(svg);
  });
}

void VXMDocManager::rebindGpuWindowMaster() {
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (!engine) return;
  // Recovery comes before the window check, so the engine gets its master back even when no second
  // window is open.
  if (!engine->native_model().hasMaster()) engine->recoverMasterIfMissing();
  if (!gpu_window) return;
  // This shared pointer points at the model but shares ownership with the engine. A canvas that
  // keeps it therefore keeps the engine alive, and the model with it; without a model a null
  // pointer is passed on.
  std::shared_ptr<VXMSkiaMasterProviding> model =
      engine->skia_model() ? std::shared_ptr<VXMSkiaMasterProviding>(engine, engine->skia_model()) : nullptr;
  gpu_window->setMasterModel(model);
  if (VXMSkiaView* canvas = gpu_window->skiaView()) {
    canvas->setMasterModel(model);
    canvas->bindMasterScene();
  }
}

void VXMDocManager::storeDocumentText(const std::string& svg) {
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  // Equal text is not written, so a page that reports back the text it was given does not mark the
  // document edited.
  if (!doc || doc->svg_string() == svg) return;
  doc->set_svg_string(svg);
  doc->markEdited();
}
