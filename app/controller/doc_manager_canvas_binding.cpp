// The canvas and engine callbacks the controller installs when the boot
// attaches a canvas, and the handlers of this area: the commit, selection,
// PDF-object-pick and tool reports, the creation and stroke commands (one
// engine command each, run in a later main-queue turn), the engine's reach
// into the canvas, and document undo and redo.
//
// Every handler holds the controller weakly: a report that arrives after the
// document closed does nothing. The routing areas' rows are installed from
// here by doc_manager_routing_install.cpp; properties whose handlers other
// areas bring (drops, PDF pages, text editing) stay unset until then; the
// canvas skips unset callbacks.
#include <QVariant>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/engine_calls.h"
#include "app/controller/gpu_window_port.h"
#include "app/controller/pdf_link_follow.h"
#include "app/controller/palette_manager.h"
#include "app/window/ruler_container.h"
#include "app/window/undo_gated_canvas_view.h"
#include "canvas/view/skia_view.h"
#include "engines/core/tool_sizes.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "scene/text/shaper.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;
using StyleMap = std::map<std::string, std::string>;

// A synchronous handler answers only on the main thread; elsewhere it logs
// and the caller gets the neutral value.
bool onMainThread(const char* what) {
  if (platform::MainQueue::is_main_thread()) return true;
  tolvendi::ALog.generic_log(std::string("VXMDocManager: ") + what +
                                 " was called off the main thread; it answered its neutral value",
                             tolvendi::tlog_level::error);
  return false;
}

// A handler without a result reached off the main thread runs in a later turn.
bool postedToMain(const char* what, std::function<void()> again) {
  if (platform::MainQueue::is_main_thread()) return false;
  tolvendi::ALog.generic_log(std::string("VXMDocManager: ") + what + " was called off the main thread; it runs there",
                             tolvendi::tlog_level::error);
  platform::MainQueue::shared().post(std::move(again));
  return true;
}

// The first n grapheme clusters of UTF-8 text.
std::string doc_manager_canvas_binding_graphemes(const std::string& text, size_t n) {
  const std::vector<size_t> cuts = svgscene::grapheme_boundaries(text.data(), text.size());
  return cuts.size() > n + 1 ? text.substr(0, cuts[n]) : text;
}

// The task shape: returns to the canvas at once; the work runs in a later
// main-queue turn on the native engine, when the controller, a skia master
// and the engine are all still there.
void nativeTask(const Weak& weak, std::function<void(VXMDocManager&, VXMSkiaEngine&)> work) {
  if (weak.expired()) return;
  platform::MainQueue::shared().post([weak, work = std::move(work)] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia();
    if (!engine) return;
    work(*self, *engine);
  });
}

std::vector<VXMPoint> model_points(const std::vector<gfx::Point>& points) {
  std::vector<VXMPoint> out;
  out.reserve(points.size());
  for (const gfx::Point& p : points) out.push_back({p.x, p.y});
  return out;
}

// The canvas of a live controller, or null.
VXMSkiaView* canvas_of(const Weak& weak) {
  std::shared_ptr<VXMDocManager> self = weak.lock();
  return self ? self->main_skia_view.data() : nullptr;
}

}  // namespace

// ---- brush widths ------------------------------------------------------------------------------

void VXMDocManager::applyStoredBrushWidths(VXMSkiaView* canvas) {
  // A size never chosen is the toolbox's; a stored one is raised to 0 (NaN too).
  auto width = [this](std::string_view key, double absent) {
    const std::optional<double> v = userDefaults().real(std::string(key));
    if (!v) return absent;
    return *v > 0 ? *v : 0.0;
  };
  canvas->sprayBrushWidth = width(kVXMSpraySizeKey, kVXMDefaultSpraySize);
  canvas->eraserBrushWidth = width(kVXMEraserSizeKey, kVXMDefaultEraserSize);
}

// ---- installation --------------------------------------------------------------------------------

void VXMDocManager::installEngineCallbacks(VXMSkiaView* canvas) {
  const Weak weak = weakSelf();
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();

  // 1: a canvas that edits the model itself committed an edit.
  canvas->onMasterCommit = [weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    std::shared_ptr<VXMSkiaEngine> native = self->nativeEngineIfSkia();
    if (!native) return;
    std::weak_ptr<VXMSkiaEngine> weakEngine = native;
    platform::MainQueue::shared().post([weakEngine] {
      if (std::shared_ptr<VXMSkiaEngine> e = weakEngine.lock()) e->resyncFromMaster("commit", {});
    });
  };

  if (engine) {
    // 2-4: previews repaint the canvas; the transform pivot.
    engine->onTransformPreviewRepaint = [weak] {
      if (postedToMain("onTransformPreviewRepaint", [weak] {
            if (VXMSkiaView* c = canvas_of(weak)) c->refreshAfterExternalPreview();
          }))
        return;
      if (VXMSkiaView* c = canvas_of(weak)) c->refreshAfterExternalPreview();
    };
    engine->onXformPivotChanged = [weak](double x, double y) {
      if (postedToMain("onXformPivotChanged", [weak, x, y] {
            if (VXMSkiaView* c = canvas_of(weak)) c->placeXformPivotAtWorldX(x, y);
          }))
        return;
      if (VXMSkiaView* c = canvas_of(weak)) c->placeXformPivotAtWorldX(x, y);
    };
    engine->onPreviewRepaintNow = [weak] {
      if (postedToMain("onPreviewRepaintNow", [weak] {
            if (VXMSkiaView* c = canvas_of(weak)) c->refreshAfterExternalPreviewNow();
          }))
        return;
      if (VXMSkiaView* c = canvas_of(weak)) c->refreshAfterExternalPreviewNow();
    };
    // 5-6: the brush widths.
    applyStoredBrushWidths(canvas);
    // 7-23: the engine reaches the canvas.
    engine->onBrushWidthChanged = [weak](bool spray, double width) {
      auto apply = [weak, spray, width] {
        if (VXMSkiaView* c = canvas_of(weak)) (spray ? c->sprayBrushWidth : c->eraserBrushWidth) = width;
      };
      if (postedToMain("onBrushWidthChanged", apply)) return;
      apply();
    };
    engine->onApplySelectionNids = [weak](const VXMStrings& nids) {
      auto apply = [weak, nids] {
        if (VXMSkiaView* c = canvas_of(weak)) c->applySelectionNids(nids);
      };
      if (postedToMain("onApplySelectionNids", apply)) return;
      apply();
    };
    engine->onSetNativeRulers = [weak](bool shown) {
      auto apply = [weak, shown] {
        std::shared_ptr<VXMDocManager> self = weak.lock();
        if (!self) return;
        // Each container lays its rulers out again only when the value changed.
        auto set = [shown](VXMGPURulerContainerView* container) {
          if (!container || container->rulersVisible() == shown) return;
          container->setRulersVisible(shown);
          container->layoutRulers();
        };
        if (self->current_vc) set(self->current_vc->skia_container());
        if (self->gpu_window) set(self->gpu_window->rulerContainer());
      };
      if (postedToMain("onSetNativeRulers", apply)) return;
      apply();
    };
    engine->pathEditSelectedCount = [weak]() -> int64_t {
      if (!onMainThread("pathEditSelectedCount")) return 0;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->pathEditSelectedCount() : 0;
    };
    engine->pathEditMovePoints = [weak](double dx, double dy) {
      if (!onMainThread("pathEditMovePoints")) return false;
      VXMSkiaView* c = canvas_of(weak);
      if (!c || c->pathEditSelectedCount() <= 0) return false;
      return c->pathEditMoveSelectedPointsDx(dx, dy);
    };
    engine->pathEditAnchorInfo = [weak]() -> VXMSkiaEngine::AnchorInfo {
      if (!onMainThread("pathEditAnchorInfo")) return {};
      VXMSkiaView* c = canvas_of(weak);
      if (!c) return {};
      const std::map<std::string, double> info = c->pathEditSelectedAnchorInfo();
      auto get = [&info](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? 0.0 : it->second;
      };
      const double count = get("count");
      return {std::isfinite(count) ? static_cast<int64_t>(count) : 0, get("x"), get("y")};
    };
    engine->pathEditSetAnchorXY = [weak](double x, double y) {
      if (!onMainThread("pathEditSetAnchorXY")) return false;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->pathEditSetSelectedAnchorX(x, y) : false;
    };
    engine->textEditCharStyle = [weak](const StyleMap& style) {
      if (!onMainThread("textEditCharStyle")) return false;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditApplyCharStyle(style) : false;
    };
    engine->textEditTargetNid = [weak]() -> std::optional<std::string> {
      if (!onMainThread("textEditTargetNid")) return std::nullopt;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditTargetNid() : std::nullopt;
    };
    engine->textEditCharReport = [weak]() -> StyleMap {
      if (!onMainThread("textEditCharReport")) return {};
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditCharStyleReport() : StyleMap{};
    };
    engine->textEditCharPreview = [weak](const StyleMap& style) {
      if (!onMainThread("textEditCharPreview")) return false;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditPreviewCharStyle(style) : false;
    };
    engine->textEditCharPreviewClear = [weak] {
      auto apply = [weak] {
        if (VXMSkiaView* c = canvas_of(weak)) c->textEditClearCharStylePreview();
      };
      if (postedToMain("textEditCharPreviewClear", apply)) return;
      apply();
    };
    engine->textEditSampleText = [weak]() -> std::optional<std::string> {
      if (!onMainThread("textEditSampleText")) return std::nullopt;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditSampleText() : std::nullopt;
    };
    engine->textEditParaStyle = [weak](const StyleMap& style) {
      if (!onMainThread("textEditParaStyle")) return false;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditApplyParaStyle(style) : false;
    };
    engine->textEditParaReport = [weak]() -> StyleMap {
      if (!onMainThread("textEditParaReport")) return {};
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditParaStyleReport() : StyleMap{};
    };
    engine->textEditChangeCase = [weak](const std::string& mode) {
      if (!onMainThread("textEditChangeCase")) return false;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->textEditChangeCase(mode) : false;
    };
    engine->areaTextSetBoxSize = [weak](std::optional<double> width, std::optional<double> height) {
      if (!onMainThread("areaTextSetBoxSize")) return false;
      VXMSkiaView::AreaTypeOptions options;
      if (width) options["width"] = *width;
      if (height) options["height"] = *height;
      if (options.empty()) return false;
      VXMSkiaView* c = canvas_of(weak);
      return c ? c->setAreaTypeOptions(options) : false;
    };
  } else {
    canvas->sprayBrushWidth = 0;
    canvas->eraserBrushWidth = 0;
  }

  // 24: the selection changed on the canvas.
  canvas->onNativeSelectionChanged = [weak](const VXMStrings& nids) {
    if (weak.expired()) return;
    platform::MainQueue::shared().post([weak, nids] {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self) return;
      if (self->pdf_model) {
        self->applyProxySelectedPanel();
      } else if (std::shared_ptr<VXMSkiaEngine> native = self->nativeEngineIfSkia()) {
        native->publishSelection(nids);
      }
    });
  };
  // 25-26: undo and redo asked by the canvas.
  canvas->onDocumentUndo = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->documentUndo();
  };
  canvas->onDocumentRedo = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->documentRedo();
  };
  // 27-28: what the document window's canvas asks while validating Undo and Redo.
  if (auto* gated = qobject_cast<VXMUndoGatedCanvasView*>(canvas)) {
    gated->undoRedoAvailable = [weak](bool redo) {
      if (!onMainThread("undoRedoAvailable")) return false;
      std::shared_ptr<VXMDocManager> self = weak.lock();
      return self ? self->canUndoOrRedo(redo) : false;
    };
    gated->undoRedoTitle = [weak](bool redo) {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      return self ? self->undoRedoMenuTitle(redo) : QString();
    };
    gated->pdfObjectPickActive = [weak] {
      if (!onMainThread("pdfObjectPickActive")) return false;
      std::shared_ptr<VXMDocManager> self = weak.lock();
      return self ? self->pdfObjectPickActive() : false;
    };
  }
  // 29: a PDF page object was picked or released (an empty map ends the pick).
  canvas->onPdfObjectSelectionChanged = [weak](const QVariantMap& object) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    self->notePdfObjectPick(object);
  };
  // A link of a PDF page clicked on the canvas.
  canvas->onNativePdfLinkFollow = [weak](const QVariantMap& link) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) vxmFollowPdfLink(*self, link);
  };
  // 32: the canvas asks for a tool by its identifier.
  canvas->onSelectTool = [weak](const std::string& toolId) {
    const std::optional<vxm_tool> tool = vxm_tool_from_raw(toolId);
    if (!tool) return;
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->ensureToolAvailable(*tool);
  };
  // 30-31: nudges and editor actions (doc_manager_routing_install.cpp).
  installRoutedEngineRows(canvas);
}

void VXMDocManager::installCanvasEditCallbacks(VXMSkiaView* canvas) {
  const Weak weak = weakSelf();

  canvas->onTextEditParaAlign = [weak](const std::string& nid, const std::string& code) {
    if (nid.empty() || code.empty()) return;
    nativeTask(weak, [nid, code](VXMDocManager&, VXMSkiaEngine& e) {
      vxm_engine_calls::setEditedTextParaAlign(e, nid, code, {});
    });
  };
  canvas->onTextEditResetTracking = [weak](const std::string& nid) {
    nativeTask(weak, [nid](VXMDocManager&, VXMSkiaEngine& e) { vxm_engine_calls::resetEditedTextTracking(e, nid, {}); });
  };
  // Shapes and lines: the new element's nid (or a refusal) is not needed here.
  canvas->onNativeCreateShape = [weak](const std::string& kind, double x, double y, double w, double h) {
    nativeTask(weak, [kind, x, y, w, h](VXMDocManager&, VXMSkiaEngine& e) { e.js_create_shape_nid_a(kind, x, y, w, h, {}); });
  };
  canvas->onNativeCreateLine = [weak](double x1, double y1, double x2, double y2) {
    nativeTask(weak, [x1, y1, x2, y2](VXMDocManager&, VXMSkiaEngine& e) { e.js_create_line_nid_a(x1, y1, x2, y2, {}); });
  };
  // Polygons and stars drive the model themselves: six sides; five points
  // with half the radius inside.
  canvas->onNativeCreatePolygon = [weak](double cx, double cy, double r, double rot) {
    nativeTask(weak, [cx, cy, r, rot](VXMDocManager&, VXMSkiaEngine& e) {
      if (!e.native_model().hasMaster() && !e.recoverMasterIfMissing()) return;
      const VXMOptString nid = e.native_model().masterCreatePolygon(std::nullopt, cx, cy, r, 6, rot);
      if (nid && !nid->empty()) e.resyncFromMaster("commit", {});
    });
  };
  canvas->onNativeCreateStar = [weak](double cx, double cy, double r, double rot) {
    nativeTask(weak, [cx, cy, r, rot](VXMDocManager&, VXMSkiaEngine& e) {
      if (!e.native_model().hasMaster() && !e.recoverMasterIfMissing()) return;
      const VXMOptString nid = e.native_model().masterCreateStar(std::nullopt, cx, cy, r, r * 0.5, 5, rot);
      if (nid && !nid->empty()) e.resyncFromMaster("commit", {});
    });
  };
  // A text-pencil stroke becomes one text along a guide path; a stroke the
  // model makes nothing of is logged.
  canvas->onNativeTextPencilStroke = [weak](const std::string& d, const std::string& text,
                                            const std::vector<std::string>& runTexts,
                                            const std::vector<double>& runScales,
                                            const std::vector<std::string>& runFills, const std::string& fontFamily,
                                            const std::string& fillToken, double fontSize, double letterSpacing) {
    nativeTask(weak, [d, text, runTexts, runScales, runFills, fontFamily, fillToken, fontSize,
                      letterSpacing](VXMDocManager&, VXMSkiaEngine& e) {
      if (!e.native_model().hasMaster() && !e.recoverMasterIfMissing()) return;
      const VXMOptString nid = e.native_model().masterTextPencilStroke(
          d, text, runTexts, runScales, runFills, fontFamily, fontSize, letterSpacing,
          fillToken.empty() ? VXMOptString() : VXMOptString(fillToken), std::nullopt);
      if (nid && !nid->empty()) {
        e.resyncFromMaster("commit", {});
        return;
      }
      tolvendi::ALog.generic_log("text pencil: nothing committed (d=" + doc_manager_canvas_binding_graphemes(d, 40) +
                                     ", run=" + doc_manager_canvas_binding_graphemes(text, 24) + ")",
                                 tolvendi::tlog_level::warning);
    });
  };
  canvas->onNativeEyedropperBackground = [weak] {
    nativeTask(weak, [](VXMDocManager&, VXMSkiaEngine& e) { vxm_engine_calls::eyedropperApplyBackground(e, {}); });
  };
  canvas->onNativePencilStroke = [weak](const std::vector<gfx::Point>& points, const std::vector<double>& times,
                                        double zoom) {
    nativeTask(weak, [pts = model_points(points), times, zoom](VXMDocManager&, VXMSkiaEngine& e) {
      vxm_engine_calls::pencilStroke(e, pts, times, zoom, {});
    });
  };
  canvas->onNativeCreatePath = [weak](const std::string& d, bool select) {
    nativeTask(weak, [d, select](VXMDocManager&, VXMSkiaEngine& e) { vxm_engine_calls::createPathFromPen(e, d, select, {}); });
  };
  canvas->onNativeSprayStroke = [weak](const std::vector<gfx::Point>& points) {
    nativeTask(weak, [pts = model_points(points)](VXMDocManager&, VXMSkiaEngine& e) {
      vxm_engine_calls::sprayStroke(e, pts, {});
    });
  };
  canvas->onNativeEraseStroke = [weak](const std::vector<gfx::Point>& points) {
    nativeTask(weak, [pts = model_points(points)](VXMDocManager&, VXMSkiaEngine& e) {
      vxm_engine_calls::eraseStroke(e, pts, {});
    });
  };
  canvas->onNativeEyedropper = [weak](const std::string& nid) {
    nativeTask(weak, [nid](VXMDocManager&, VXMSkiaEngine& e) { vxm_engine_calls::eyedropperApply(e, nid, {}); });
  };
  canvas->onNativeGuideMove = [weak](const std::string& guideId, double coord) {
    nativeTask(weak, [guideId, coord](VXMDocManager&, VXMSkiaEngine& e) {
      vxm_engine_calls::moveGuide(e, guideId, coord, {});
    });
  };
  // Gestures, dialog requests and readouts (doc_manager_routing_install.cpp).
  installRoutedEditRows(canvas);
}

void VXMDocManager::installCanvasChromeCallbacks(VXMSkiaView* canvas) {
  // Rulers, camera and spread (doc_manager_routing_install.cpp). Drops and the
  // text editing reports have their handlers in other areas.
  installRoutedChromeRows(canvas);
}

// ---- handlers ------------------------------------------------------------------------------------


void VXMDocManager::documentUndo() {
  if (std::shared_ptr<VXMEditorEngine> engine = activeEngine()) engine->js_menu_undo_now();
  if (pdf_model) resyncAfterModelChange(true);
}

void VXMDocManager::documentRedo() {
  if (std::shared_ptr<VXMEditorEngine> engine = activeEngine()) engine->js_menu_redo_now();
  if (pdf_model) resyncAfterModelChange(true);
}
