// The document's second canvas window: opened beside the document window
// (at boot while the settings' gpu_window_open is set), wired to this
// controller, bound to the document's native model (both canvases draw one
// scene, so an edit in either shows in both) or seeded with a copy whose
// edits are written back to the document's engine. What its creation tools
// draw is made by the document's engine and selected on the second canvas;
// its nudges, editor actions, guide moves and ruler guides go to the native
// engine while it is the master, else to the web editor as page calls.
// Closing it clears gpu_window_open, so the next document does not open it
// again.
#include <QFileInfo>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/gpu_window_port.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/gpu_canvas_window.h"
#include "app/window/ruler_container.h"
#include "canvas/view/skia_view.h"
#include "engines/native/skia_engine.h"
#include "models/vector/model_commands.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

using GpuWeak = std::weak_ptr<VXMDocManager>;

void doc_manager_gpu_log(const std::string& line) { tolvendi::ALog.generic_log(line, tolvendi::tlog_level::debug); }

// Gives "true" only for a call that succeeded and answered true. A failed call and a refused edit
// both read "false" in the log; the value is not touched after a failure.
std::string doc_manager_gpu_ok(const VXMResult<bool>& r) { return r.ok() && r.value() ? "true" : "false"; }

// Gives null when there is no window or when the port is some other implementation, so callers
// test the result before using the concrete controller's members.
VXMGPUWindowController* doc_manager_gpu_controller(const std::shared_ptr<VXMGPUWindowPort>& port) {
  return dynamic_cast<VXMGPUWindowController*>(port.get());
}

// The engine edits are written back to: the PDF engine when set, else the drawing engine.
std::shared_ptr<VXMEditorEngine> doc_manager_gpu_engine(VXMDocManager& c) {
  if (c.current_pdf_engine) return c.current_pdf_engine;
  return c.current_skia_engine();
}

// The prefix of an editor action that opens a linked image's original.
const std::string kGpuEditOriginal = "editoriginal:";

// A report of the second canvas, applied in a later main-queue turn (the
// canvas's event handling ends first) while the controller exists.
// The window and its canvas resolve relative references against the document's folder (none while unsaved).
void doc_manager_gpu_base_dir(VXMGPUWindowController& w, const std::shared_ptr<VXMDocumentHost>& doc) {
  // The folder stays unset for a missing or unsaved document. For /a/b/c.svg it is /a/b. The
  // window receives the optional as it is, while the canvas takes a plain string and gets an empty
  // one for none.
  std::optional<std::string> folder;
  if (doc)
    if (std::optional<std::string> path = doc->fileURL())
      folder = QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString();
  w.documentBaseDir = folder;
  if (VXMSkiaView* canvas = w.skiaView()) canvas->documentBaseDir = folder.value_or("");
}

// The controller is locked for the duration of work, so the reference handed to it stays valid
// until work returns. If the controller has gone by then, the report is dropped.
void doc_manager_gpu_later(const GpuWeak& weak, std::function<void(VXMDocManager&)> work) {
  platform::MainQueue::shared().post([weak, work = std::move(work)] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) work(*self);
  });
}

}  // namespace

// The window is made and shown first, because the calls after it need it to exist. Binding or
// seeding follows in a later turn, while the guide lock and the artboard setting are applied
// straight away.
void VXMDocManager::openGpuWindowFromBinding() {
  showGpuWindow();
  const GpuWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->bindOrSeedGpuWindow();
  });
  applyGuidesLock();
  applyHideArtboardToGpuWindow();
}

// Building and wiring happen when there is no window yet. Calling this with a window already made
// just shows it and brings its tool, rulers and origin up to date. Closing the window releases the
// pointer, so the next call builds a new one.
void VXMDocManager::showGpuWindow() {
  const GpuWeak weak = weakSelf();
  if (!gpu_window) {
    auto made = std::make_shared<VXMGPUWindowController>();
    VXMSkiaView* canvas = made->skiaView();
    // The canvas reports as the document canvas does (commits, undo, the
    // drawing tools, dialogs), then the window's own rows replace those the
    // second window routes itself.
    installEngineCallbacks(canvas);
    installCanvasEditCallbacks(canvas);
    // The canvas and the window controller get the same callback, so an edit reported by either
    // takes one path. The arguments are copied into the posted work, as the references given to
    // the callback need not last until then. The edit callbacks below follow this pattern.
    canvas->onNativeMove = made->onNativeMove = [weak](const VXMStrings& nids, double dx, double dy) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeMove(nids, dx, dy); });
    };
    canvas->onNativeSetAttr = made->onNativeSetAttr = [weak](const VXMStrings& nids, const std::string& name,
                                                              const std::string& value) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeSetAttr(nids, name, value); });
    };
    canvas->onNativeResize = made->onNativeResize = [weak](const VXMStrings& nids, double sx, double sy, double ax,
                                                            double ay) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeResize(nids, sx, sy, ax, ay); });
    };
    canvas->onNativeRotate = made->onNativeRotate = [weak](const VXMStrings& nids, double angle) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeRotate(nids, angle); });
    };
    // Text, caret and id travel together in one posted turn, so the engine receives the caret that
    // belongs to this text.
    canvas->onNativeTextEdit = made->onNativeTextEdit = [weak](const std::string& nid, const std::string& text,
                                                                int64_t caret) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeTextEdit(nid, text, caret); });
    };
    canvas->onNativePathEdit = made->onNativePathEdit =
        [weak](const std::string& nid, const std::string& segs, const std::string& kind, int point, double dx,
               double dy, bool linked, const std::string& label) {
          doc_manager_gpu_later(weak, [=](VXMDocManager& self) {
            self.applyNativePathEdit(nid, segs, kind, point, dx, dy, linked, label);
          });
        };
    canvas->onNativePathOp = made->onNativePathOp = [weak](const std::string& nid, const std::string& segs,
                                                            const std::string& op, double a, double b) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativePathOp(nid, segs, op, a, b); });
    };
    canvas->onNativeTextEditBegin = made->onNativeTextEditBegin = [weak](const std::string& nid, int64_t caret) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeTextEditBegin(nid, caret); });
    };
    canvas->onNativeTextEditEnd = made->onNativeTextEditEnd = [weak](const std::string& nid) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeTextEditEnd(nid); });
    };
    // Selection, nudge, editor action and guide reports call the controller directly. Their
    // handlers do their own posting where it is needed, so wrapping them here would delay them by
    // a second turn.
    canvas->onNativeSelectionChanged = made->onNativeSelectionChanged = [weak](const VXMStrings& nids) {
      if (auto self = weak.lock()) self->gpuSelectionChanged(nids);
    };
    canvas->onNudge = made->onNudge = [weak](bool big, int dx, int dy) {
      if (auto self = weak.lock()) self->gpuNudge(big, dx, dy);
    };
    canvas->onEditorAction = made->onEditorAction = [weak](const std::string& action) {
      if (auto self = weak.lock()) self->gpuEditorAction(action);
    };
    canvas->onNativeCreateShape = made->onNativeCreateShape = [weak](const std::string& kind, double x, double y,
                                                                      double w, double h) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeCreateShape(kind, x, y, w, h); });
    };
    canvas->onNativeCreateLine = made->onNativeCreateLine = [weak](double x1, double y1, double x2, double y2) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeCreateLine(x1, y1, x2, y2); });
    };
    canvas->onNativeCreatePolygon = made->onNativeCreatePolygon = [weak](double cx, double cy, double r, double rot) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeCreatePolygon(cx, cy, r, rot); });
    };
    canvas->onNativeCreateStar = made->onNativeCreateStar = [weak](double cx, double cy, double r, double rot) {
      doc_manager_gpu_later(weak, [=](VXMDocManager& self) { self.applyNativeCreateStar(cx, cy, r, rot); });
    };
    canvas->onNativeGuideMove = made->onNativeGuideMove = [weak](const std::string& guideId, double coord) {
      if (auto self = weak.lock()) self->gpuGuideMove(guideId, coord);
    };
    // These callbacks were put on the canvas by the two install calls above, so they are copied
    // from the canvas to the window. The copies must follow the installs, or the window would
    // receive empty functions.
    made->onNativeGuideDialog = canvas->onNativeGuideDialog;
    made->onMasterCommit = canvas->onMasterCommit;
    made->onDocumentUndo = canvas->onDocumentUndo;
    made->onDocumentRedo = canvas->onDocumentRedo;
    made->onNativeShapeDialog = canvas->onNativeShapeDialog;
    // Either side can ask for the selection tool. The request goes through the controller, so that
    // the document's tool changes rather than the one of this canvas alone.
    made->onNativeRequestSelectTool = canvas->onNativeRequestSelectTool = [weak] {
      if (auto self = weak.lock()) self->ensureToolAvailable(vxm_tool::tool_selection);
    };
    // The window asks at the moment it needs the answer, instead of keeping a state that could go
    // stale. Without a controller both undo and redo are unavailable.
    made->undoRedoAvailable = [weak](bool redo) {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      return self ? self->canUndoOrRedo(redo) : false;
    };
    // Guides dragged out of the window's rulers, as from the document window's.
    made->onGuideCreateContent = [weak](const std::string& axis, double coord) {
      if (auto self = weak.lock()) self->createGuideFromRuler(axis, coord);
    };
    // Setting the origin goes to the model through setRulerOrigin, which then updates the rulers
    // of both windows.
    made->onRulerOriginSet = [weak](double x, double y) {
      if (auto self = weak.lock()) self->setRulerOrigin(x, y);
    };
    made->onGuideDialog = [weak](const std::string& label, double position) {
      if (auto self = weak.lock()) self->openGuideDialog(label, position, 0);
    };
    // Closing clears the setting, whether or not the controller is still there.
    vxm::KDPrefUIObj* prefsHolder = &prefs();
    made->onWindowClosed = [weak, prefsHolder] {
      if (auto self = weak.lock()) self->gpu_window.reset();
      // The settings are read as a whole, one field is changed and the whole is written back, so
      // the other settings keep their current values.
      vxm::KDSettings settings = prefsHolder->settings();
      settings.gpu_window_open = false;
      prefsHolder->setSettings(settings);
    };
    // Stored after all callbacks are in place, so code that finds gpu_window set sees a fully
    // wired window.
    gpu_window = made;
  }
  VXMGPUWindowController* window = doc_manager_gpu_controller(gpu_window);
  if (!window) return;
  QWidget* documentWindow = current_vc ? current_vc->view() : nullptr;
  // The window is shown relative to the document's top-level window, or to none while the
  // controller has no view.
  window->show(documentWindow ? documentWindow->window() : nullptr);
  // Applied on every call, since the tool may have changed since the window was last shown.
  if (VXMSkiaView* canvas = window->skiaView()) canvas->setActiveTool(std::string(vxm_tool_raw_value(current_tool)));
  if (VXMGPURulerContainerView* rulers = window->rulerContainer()) {
    const bool shown = prefs().settings().view_rulers;
    // The ruler layout is redone only when the visibility really differs from the setting.
    if (rulers->rulersVisible() != shown) {
      rulers->setRulersVisible(shown);
      rulers->layoutRulers();
    }
  }
  // The zeros are placeholders: with the last argument true the origin comes from the model.
  updateRulerOrigin(0, 0, true);
}

// Chooses between sharing and copying. With the native engine as master both canvases use one
// model, so no text is transferred. In the other case the second canvas gets a copy of the text,
// and its edits travel back through the applyNative methods.
void VXMDocManager::bindOrSeedGpuWindow() {
  if (engine_master == vxm::VXMRenderMaster::skia) {
    // If the native engine is the master but does not exist, control falls through to seeding
    // instead of leaving the window without content.
    if (std::shared_ptr<VXMSkiaEngine> engine = current_skia_engine()) {
      doc_manager_gpu_log("gpu window (master=skia): binding to shared master");
      rebindGpuWindowMaster();
      if (VXMGPUWindowController* w = doc_manager_gpu_controller(gpu_window)) {
        doc_manager_gpu_base_dir(*w, xdoc.lock());
      }
      return;
    }
  }
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  // Without an engine the window is still seeded, with a count of 0 and no text.
  if (!engine) return seedGpuWindow(0, std::nullopt);
  const GpuWeak weak = weakSelf();
  // The calls are nested so that the node ids are in place before the text is read: edits on the
  // copy name their elements by nid, and the engine must know the same ids. The engine is captured
  // to stay alive until the second call is made.
  engine->js_seed_node_ids_a([weak, engine](VXMResult<int64_t> counted) {
    // A failed count becomes 0 and the text is requested all the same, as the count is used for
    // the log line alone.
    const int64_t count = counted.ok() ? counted.value() : 0;
    engine->js_get_svg_string_nids_a([weak, count](VXMResult<VXMOptString> text) {
      if (auto self = weak.lock()) self->seedGpuWindow(count, text.ok() ? text.value() : std::nullopt);
    });
  });
}

void VXMDocManager::seedGpuWindow(int64_t count, const std::optional<std::string>& svg) {
  doc_manager_gpu_log("gpu window: seeded " + std::to_string(count) + " nid(s)");
  VXMGPUWindowController* w = doc_manager_gpu_controller(gpu_window);
  if (!w) return;
  // The base folder is set before the seed, so relative references in the text can be resolved
  // from the first load on.
  doc_manager_gpu_base_dir(*w, xdoc.lock());
  w->seed(svg);
}

void VXMDocManager::applyHideArtboardToGpuWindow() {
  // A hidden or missing window is skipped; openGpuWindowFromBinding calls this again after showing
  // it. A setting that was not stored counts as false, which leaves the artboard visible.
  if (!gpu_window || !gpu_window->windowVisible()) return;
  if (VXMSkiaView* canvas = gpu_window->skiaView())
    canvas->setArtboardHidden(userDefaults().boolean("vxm_hide_artboard").value_or(false));
}

// The engine is looked up when the report is applied, not when the canvas made it. Without one the
// edit is dropped and no line is logged. The other applyNative edits that go through the same
// lookup behave alike.
void VXMDocManager::applyNativeMove(const VXMStrings& nids, double dx, double dy) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  // The log needs only the number of ids, so the size is captured instead of a copy of the list.
  // The result is logged and has no further effect on the window here.
  engine->js_apply_native_move_a(nids, dx, dy, [n = nids.size(), dx, dy](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_move " + std::to_string(n) + " nid(s) delta=(" + scriptNumber(dx) + "," +
                        scriptNumber(dy) + ") ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativeResize(const VXMStrings& nids, double sx, double sy, double ax, double ay) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  // The scale factors and the anchor are passed on unchanged and belong together: the engine must
  // scale about the same anchor as the canvas did, or the copy and the document would differ.
  engine->js_apply_native_resize_a(nids, sx, sy, ax, ay, [n = nids.size(), sx, sy, ax, ay](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_resize " + std::to_string(n) + " nid(s) s=(" + scriptNumber(sx) + "," +
                        scriptNumber(sy) + ") anchor=(" + scriptNumber(ax) + "," + scriptNumber(ay) +
                        ") ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativeRotate(const VXMStrings& nids, double angle) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  engine->js_apply_native_rotate_a(nids, angle, [n = nids.size(), angle](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_rotate " + std::to_string(n) + " nid(s) angle=" + scriptNumber(angle) +
                        " ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativeSetAttr(const VXMStrings& nids, const std::string& name, const std::string& value) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  engine->js_apply_native_set_attr_a(nids, name, value, [n = nids.size(), name, value](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_set_attr " + std::to_string(n) + " nid(s) " + name + "=" + value +
                        " ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativeTextEdit(const std::string& nid, const std::string& text, int64_t caret) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  // The line carries the text's length in characters, never the text.
  const int64_t length = QString::fromStdString(text).toUcs4().size();
  engine->js_apply_native_text_edit_a(nid, text, caret, [nid, length, caret](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_text_edit nid=" + nid + " len=" + std::to_string(length) +
                        " caret=" + std::to_string(caret) + " ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativePathEdit(const std::string& nid, const std::string& segments,
                                       const std::string& pointKind, int64_t point, double dx, double dy, bool linked,
                                       const std::string& label) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  engine->js_apply_native_path_edit_a(
      nid, segments, pointKind, point, dx, dy, linked, label,
      [nid, segments, pointKind, point, dx, dy, linked, label](VXMResult<bool> r) {
        // The point's kind and index are joined by #, so index 3 of kind k reads k#3 in the line.
        doc_manager_gpu_log("apply_native_path_edit nid=" + nid + " segs=[" + segments + "] " + pointKind + "#" +
                            std::to_string(point) + " d=(" + scriptNumber(dx) + "," + scriptNumber(dy) +
                            ") linked=" + (linked ? "true" : "false") + " '" + label + "' ok=" + doc_manager_gpu_ok(r));
      });
}

void VXMDocManager::applyNativePathOp(const std::string& nid, const std::string& segments,
                                     const std::string& operation, double a, double b) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  // The capture copies the ids, segments and operation name, since the completion may run after
  // the caller's strings are gone.
  engine->js_apply_native_path_op_a(nid, segments, operation, a, b, [=](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_path_op nid=" + nid + " segs=[" + segments + "] op=" + operation + " p=(" +
                        scriptNumber(a) + "," + scriptNumber(b) + ") ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativeTextEditBegin(const std::string& nid, int64_t caret) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  // Opens the edit in the document's engine for the nid being typed in on the second canvas;
  // applyNativeTextEditEnd closes it with the same nid.
  engine->js_gpu_text_edit_begin_a(nid, caret, [nid, caret](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_text_edit_begin nid=" + nid + " caret=" + std::to_string(caret) +
                        " ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativeTextEditEnd(const std::string& nid) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  engine->js_gpu_text_edit_end_a(nid, [nid](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_text_edit_end nid=" + nid + " ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::gpuCreated(const std::string& nid, bool selectTool) {
  // An empty nid means nothing was made, and a hidden window has no selection to show. Both skip
  // the selection but still reach the tool change below.
  if (!nid.empty() && gpu_window && gpu_window->windowVisible())
    if (VXMSkiaView* canvas = gpu_window->skiaView()) canvas->selectCreatedNid(nid);
  if (selectTool) ensureToolAvailable(vxm_tool::tool_selection);
}

// A polygon or star made in the native model (recovered once when it lost its
// document), synced when made, logged with its nid (empty when nothing was
// made); the tool returns to selection either way.
void VXMDocManager::gpuCreatedInModel(VXMSkiaEngine& engine,
                                      const std::function<std::optional<std::string>(VXMSkiaModelCommands&)>& make,
                                      const std::string& line) {
  std::string nid;
  // Recovery is tried only when the master is missing, since the second operand is evaluated just
  // then. If it fails, make is not called and nid stays empty.
  if (engine.native_model().hasMaster() || engine.recoverMasterIfMissing()) {
    const VXMOptString made = make(engine.native_model());
    if (made && !made->empty()) nid = *made;
  }
  const GpuWeak weak = weakSelf();
  // nid and line are captured by value because finish may run from the resync's completion, after
  // this function has returned and its arguments have gone.
  auto finish = [weak, nid, line] {
    doc_manager_gpu_log(line + nid);
    if (auto self = weak.lock()) self->gpuCreated(nid, true);
  };
  // Nothing was made, so there is no change to sync; the line is logged with an empty nid and the
  // tool is reset at once.
  if (nid.empty()) return finish();
  // The new element is selected after the sync has completed. The sync's result is ignored, so a
  // failure still logs the line and returns the tool to selection.
  engine.resyncFromMaster("commit", [finish](VXMResult<void>) { finish(); });
}

void VXMDocManager::applyNativeCreateShape(const std::string& kind, double x, double y, double w, double h) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  const GpuWeak weak = weakSelf();
  engine->js_create_shape_nid_a(kind, x, y, w, h, [weak, kind, x, y, w, h](VXMResult<std::string> r) {
    // A failed call is turned into an empty nid, which gpuCreated already takes to mean that
    // nothing was made.
    const std::string nid = r.ok() ? r.value() : std::string();
    doc_manager_gpu_log("apply_native_create_shape " + kind + " (" + scriptNumber(x) + "," + scriptNumber(y) + "," +
                        scriptNumber(w) + "," + scriptNumber(h) + ") nid=" + nid);
    // The tool returns to selection also after a refusal.
    if (auto self = weak.lock()) self->gpuCreated(nid, true);
  });
}

void VXMDocManager::applyNativeCreateLine(double x1, double y1, double x2, double y2) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  const GpuWeak weak = weakSelf();
  engine->js_create_line_nid_a(x1, y1, x2, y2, [weak, x1, y1, x2, y2](VXMResult<std::string> r) {
    const std::string nid = r.ok() ? r.value() : std::string();
    doc_manager_gpu_log("apply_native_create_line (" + scriptNumber(x1) + "," + scriptNumber(y1) + ")-(" +
                        scriptNumber(x2) + "," + scriptNumber(y2) + ") nid=" + nid);
    // The line tool stays.
    if (auto self = weak.lock()) self->gpuCreated(nid, false);
  });
}

// Polygons (six sides) and stars (five points, half the radius inside).
void VXMDocManager::applyNativeCreatePolygon(double cx, double cy, double r, double rotation) {
  // Needs the native engine: unlike shapes and lines, this makes the element directly in the
  // native model, so without that engine the request ends here.
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (!engine) return;
  // Capturing by reference is sound here because gpuCreatedInModel calls the function before it
  // returns and does not keep it. The text passed with it ends in "nid=", ready for the id to be
  // appended.
  gpuCreatedInModel(*engine, [&](VXMSkiaModelCommands& m) {
    return m.masterCreatePolygon(std::nullopt, cx, cy, r, 6, rotation);
  }, "apply_native_create_polygon c=(" + scriptNumber(cx) + "," + scriptNumber(cy) + ") r=" + scriptNumber(r) +
         " rot=" + scriptNumber(rotation) + " nid=");
}

void VXMDocManager::applyNativeCreateStar(double cx, double cy, double r, double rotation) {
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (!engine) return;
  gpuCreatedInModel(*engine, [&](VXMSkiaModelCommands& m) {
    // The inner radius follows the outer one, so r = 10 gives points at 10 and notches at 5.
    return m.masterCreateStar(std::nullopt, cx, cy, r, r * 0.5, 5, rotation);
  }, "apply_native_create_star c=(" + scriptNumber(cx) + "," + scriptNumber(cy) + ") r=" + scriptNumber(r) +
         " rot=" + scriptNumber(rotation) + " nid=");
}

void VXMDocManager::gpuNudge(bool big, double dx, double dy) {
  const GpuWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak, big, dx, dy] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // The engine is chosen in the later turn, so a change of master between the key press and this
    // turn is respected. The step and the big flag are passed on as they came; no scaling is done
    // here.
    if (std::shared_ptr<VXMSkiaEngine> native = self->nativeEngineIfSkia())
      return native->nudgeSelected(big, dx, dy, {});
    self->evaluateEditorScript("main.js_nudge_selected(" + scriptNumber(dx) + ", " + scriptNumber(dy) + ", " +
                                   (big ? "true" : "false") + ")",
                               VXMCompletion<nlohmann::json>());
  });
}

void VXMDocManager::gpuEditorAction(const std::string& action) {
  // These first three actions belong to the controller whichever engine is the master, so they are
  // handled before the engine is looked at and without waiting for a later turn.
  if (action == "toggle:rulers") return x_view_rulers();
  if (action == "open:gradient") return showGradientPalette();
  // rfind with position 0 matches only at the start, so it is a prefix test that does not scan the
  // rest. For "editoriginal:n12" the remainder handed on is "n12".
  if (action.rfind(kGpuEditOriginal, 0) == 0) return editOriginal(action.substr(kGpuEditOriginal.size()));
  const GpuWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak, action] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (std::shared_ptr<VXMSkiaEngine> native = self->nativeEngineIfSkia()) {
      if (action == "delete") return native->deleteSelected({});
      if (action == "duplicate") return native->duplicateSelected({});
      if (action == "copy") return native->copySelection({});
      if (action == "cut") return native->cutSelection({});
      // Paste goes to the controller rather than the engine, as the other four edit actions do
      // not.
      if (action == "paste") return self->pasteIntoDrawing();
      // An action the native branch does not know ends here, so it cannot also be sent to the page
      // as a script.
      return;
    }
    // The map is built once and lists the actions that have a page call. Names must match exactly,
    // and an action without an entry is ignored.
    static const std::map<std::string, std::string> calls = {
        {"delete", "main.js_delete_selected()"},   {"duplicate", "main.js_duplicate_selected()"},
        {"paint:switch", "main.js_switch_paint()"}, {"paint:default", "main.js_paint_default()"},
        {"paint:none", "main.js_set_paint_none()"},
    };
    if (auto call = calls.find(action); call != calls.end())
      self->evaluateEditorScript(call->second, VXMCompletion<nlohmann::json>());
  });
}

void VXMDocManager::gpuGuideMove(const std::string& guideId, double coord) {
  const GpuWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak, guideId, coord] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    // A canvas on the native model moved the guide there itself.
    if (!self || self->nativeEngineIfSkia()) return;
    // The id is text placed inside a script, so it goes through scriptStringLiteral, and the
    // coordinate through scriptNumber.
    self->evaluateEditorScript("main.js_set_guide_position(" + scriptStringLiteral(guideId) + ", " +
                                   scriptNumber(coord) + ")",
                               VXMCompletion<nlohmann::json>());
  });
}

void VXMDocManager::gpuSelectionChanged(const VXMStrings& nids) {
  const GpuWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak, nids] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // A PDF document comes first and refreshes its panel from its own state, without using nids. A
    // drawing publishes the ids through the native engine; with neither, the report has no effect.
    if (self->pdf_model)
      self->applyProxySelectedPanel();
    else if (std::shared_ptr<VXMSkiaEngine> native = self->nativeEngineIfSkia())
      native->publishSelection(nids);
  });
}
