// The document's second canvas window: opened beside the document window
// (at boot while the settings' gpu_window_open is set), wired to this
// controller, bound to the document's native model (both canvases draw one
// scene, so an edit in either shows in both) or seeded with a copy whose
// edits are written back to the document's engine. Closing it clears
// gpu_window_open, so the next document does not open it again.
#include <QFileInfo>
#include <QString>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/gpu_window_port.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/gpu_canvas_window.h"
#include "app/window/ruler_container.h"
#include "canvas/view/skia_view.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

using GpuWeak = std::weak_ptr<VXMDocManager>;

void doc_manager_gpu_log(const std::string& line) { tolvendi::ALog.generic_log(line, tolvendi::tlog_level::debug); }

std::string doc_manager_gpu_ok(const VXMResult<bool>& r) { return r.ok() && r.value() ? "true" : "false"; }

VXMGPUWindowController* doc_manager_gpu_controller(const std::shared_ptr<VXMGPUWindowPort>& port) {
  return dynamic_cast<VXMGPUWindowController*>(port.get());
}

// The engine edits are written back to: the PDF engine when set, else the drawing engine.
std::shared_ptr<VXMEditorEngine> doc_manager_gpu_engine(VXMDocManager& c) {
  if (c.current_pdf_engine) return c.current_pdf_engine;
  return c.current_skia_engine();
}

}  // namespace

void VXMDocManager::openGpuWindowFromBinding() {
  showGpuWindow();
  const GpuWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->bindOrSeedGpuWindow();
  });
  applyGuidesLock();
  applyHideArtboardToGpuWindow();
}

void VXMDocManager::showGpuWindow() {
  const GpuWeak weak = weakSelf();
  if (!gpu_window) {
    auto made = std::make_shared<VXMGPUWindowController>();
    VXMSkiaView* canvas = made->skiaView();
    // The canvas reports as the document canvas does (commits, nudges,
    // creations, editor actions, undo), then the window's own rows.
    installEngineCallbacks(canvas);
    installCanvasEditCallbacks(canvas);
    canvas->onNativeMove = made->onNativeMove = [weak](const VXMStrings& nids, double dx, double dy) {
      if (auto self = weak.lock()) self->applyNativeMove(nids, dx, dy);
    };
    canvas->onNativeSetAttr = made->onNativeSetAttr = [weak](const VXMStrings& nids, const std::string& name,
                                                              const std::string& value) {
      if (auto self = weak.lock()) self->applyNativeSetAttr(nids, name, value);
    };
    canvas->onNativeResize = made->onNativeResize = [weak](const VXMStrings& nids, double sx, double sy, double ax,
                                                            double ay) {
      if (auto self = weak.lock()) self->applyNativeResize(nids, sx, sy, ax, ay);
    };
    canvas->onNativeRotate = made->onNativeRotate = [weak](const VXMStrings& nids, double angle) {
      if (auto self = weak.lock()) self->applyNativeRotate(nids, angle);
    };
    canvas->onNativeTextEdit = made->onNativeTextEdit = [weak](const std::string& nid, const std::string& text,
                                                                int64_t caret) {
      if (auto self = weak.lock()) self->applyNativeTextEdit(nid, text, caret);
    };
    canvas->onNativeSelectionChanged = made->onNativeSelectionChanged = [weak](const VXMStrings& nids) {
      if (auto self = weak.lock()) self->gpuSelectionChanged(nids);
    };
    made->onMasterCommit = canvas->onMasterCommit;
    made->onNudge = canvas->onNudge;
    made->onEditorAction = canvas->onEditorAction;
    made->onDocumentUndo = canvas->onDocumentUndo;
    made->onDocumentRedo = canvas->onDocumentRedo;
    made->onNativeCreateShape = canvas->onNativeCreateShape;
    made->onNativeCreateLine = canvas->onNativeCreateLine;
    made->onNativeCreatePolygon = canvas->onNativeCreatePolygon;
    made->onNativeCreateStar = canvas->onNativeCreateStar;
    made->onNativeShapeDialog = canvas->onNativeShapeDialog;
    made->onNativeRequestSelectTool = canvas->onNativeRequestSelectTool = [weak] {
      if (auto self = weak.lock()) self->ensureToolAvailable(vxm_tool::tool_selection);
    };
    made->undoRedoAvailable = [weak](bool redo) {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      return self ? self->canUndoOrRedo(redo) : false;
    };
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
      vxm::KDSettings settings = prefsHolder->settings();
      settings.gpu_window_open = false;
      prefsHolder->setSettings(settings);
    };
    gpu_window = made;
  }
  VXMGPUWindowController* window = doc_manager_gpu_controller(gpu_window);
  if (!window) return;
  QWidget* documentWindow = current_vc ? current_vc->view() : nullptr;
  window->show(documentWindow ? documentWindow->window() : nullptr);
  if (VXMSkiaView* canvas = window->skiaView()) canvas->setActiveTool(std::string(vxm_tool_raw_value(current_tool)));
  if (VXMGPURulerContainerView* rulers = window->rulerContainer()) {
    const bool shown = prefs().settings().view_rulers;
    if (rulers->rulersVisible() != shown) {
      rulers->setRulersVisible(shown);
      rulers->layoutRulers();
    }
  }
  updateRulerOrigin(0, 0, true);
}

void VXMDocManager::bindOrSeedGpuWindow() {
  if (engine_master == vxm::VXMRenderMaster::skia) {
    if (std::shared_ptr<VXMSkiaEngine> engine = current_skia_engine()) {
      doc_manager_gpu_log("gpu window (master=skia): binding to shared master");
      rebindGpuWindowMaster();
      if (VXMGPUWindowController* w = doc_manager_gpu_controller(gpu_window)) {
        std::optional<std::string> folder;
        if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock())
          if (std::optional<std::string> path = doc->fileURL())
            folder = QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString();
        w->documentBaseDir = folder;
        if (VXMSkiaView* canvas = w->skiaView()) canvas->documentBaseDir = folder.value_or("");
      }
      return;
    }
  }
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return seedGpuWindow(0, std::nullopt);
  const GpuWeak weak = weakSelf();
  engine->js_seed_node_ids_a([weak, engine](VXMResult<int64_t> counted) {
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
  std::optional<std::string> folder;
  if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock())
    if (std::optional<std::string> path = doc->fileURL())
      folder = QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString();
  w->documentBaseDir = folder;
  if (VXMSkiaView* canvas = w->skiaView()) canvas->documentBaseDir = folder.value_or("");
  w->seed(svg);
}

void VXMDocManager::applyHideArtboardToGpuWindow() {
  if (!gpu_window || !gpu_window->windowVisible()) return;
  if (VXMSkiaView* canvas = gpu_window->skiaView())
    canvas->setArtboardHidden(userDefaults().boolean("vxm_hide_artboard").value_or(false));
}

void VXMDocManager::applyNativeMove(const VXMStrings& nids, double dx, double dy) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
  engine->js_apply_native_move_a(nids, dx, dy, [n = nids.size(), dx, dy](VXMResult<bool> r) {
    doc_manager_gpu_log("apply_native_move " + std::to_string(n) + " nid(s) delta=(" + scriptNumber(dx) + "," +
                        scriptNumber(dy) + ") ok=" + doc_manager_gpu_ok(r));
  });
}

void VXMDocManager::applyNativeResize(const VXMStrings& nids, double sx, double sy, double ax, double ay) {
  std::shared_ptr<VXMEditorEngine> engine = doc_manager_gpu_engine(*this);
  if (!engine) return;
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

void VXMDocManager::gpuSelectionChanged(const VXMStrings& nids) {
  const GpuWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak, nids] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (self->pdf_model)
      self->applyProxySelectedPanel();
    else if (std::shared_ptr<VXMSkiaEngine> native = self->nativeEngineIfSkia())
      native->publishSelection(nids);
  });
}
