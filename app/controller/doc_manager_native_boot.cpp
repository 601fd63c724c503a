// Booting a document window: the canvas attached, the engine's hooks and
// ports installed, the drawing (or a blank page) seeded into the native model,
// then, in a main-queue turn, the canvas bound and fitted, the panels bound
// and the palettes brought back. Also the re-seed after a revert and the
// rebinding after the engine rebuilt a lost drawing.
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <mutex>

#include "app/controller/doc_manager.h"
#include "app/paste/color_mode_vote.h"
#include "app/controller/text_edit_callbacks.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/gpu_window_port.h"
#include "app/controller/palette_manager.h"
#include "app/pasteboard/qt_pasteboard.h"
#include "app/settings/pref_ui_obj.h"
#include "app/settings/settings_port.h"
#include "app/settings/tool_size_store.h"
#include "canvas/core/page_rect.h"
#include "canvas/view/skia_view.h"
#include "engines/core/reporting.h"
#include "engines/core/web_engine.h"
#include "engines/core/xml_scan.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"

namespace {

// Guards the text in pending_svg(). As a local static it is ready at the first call, whatever the
// order in which other statics are set up.
std::mutex& pending_mutex() {
  static std::mutex m;
  return m;
}

// One slot for the whole process, not one per document: a second setPendingSVG before a boot
// replaces the first text, and the first seeding that has no text of its own takes it. Touch it
// only with pending_mutex() held.
std::optional<std::string>& pending_svg() {
  static std::optional<std::string> text;
  return text;
}

// Hands the text over once; the next caller gets nothing. The reset matters because moving from an
// optional leaves it engaged around a moved-from string, which would otherwise still count as
// pending.
std::optional<std::string> take_pending_svg() {
  std::lock_guard lock(pending_mutex());
  std::optional<std::string> text = std::move(pending_svg());
  pending_svg().reset();
  return text;
}

// The model as the canvas shows it: it keeps the engine (and so the model) alive.
std::shared_ptr<VXMSkiaMasterProviding> shown_model(const std::shared_ptr<VXMSkiaEngine>& engine) {
  if (!engine || !engine->skia_model()) return nullptr;
  // The aliasing constructor: the result points at the model but shares ownership of the engine,
  // so the model can't go away while a canvas still holds this pointer.
  return std::shared_ptr<VXMSkiaMasterProviding>(engine, engine->skia_model());
}

// The drawing's page size, from its root element (0 x 0 without a drawing).
std::pair<double, double> master_canvas_size(const std::shared_ptr<VXMSkiaEngine>& engine) {
  // Each missing link, be it engine, model or scene, ends in 0 x 0. seedMaster takes that as no
  // size and leaves the panel's value alone.
  VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
  std::shared_ptr<svgscene::Scene> scene = model ? model->masterScene() : nullptr;
  if (!scene) return {0, 0};
  const gfx::Rect r = vxmPageRectFromRoot(scene->root());
  return {r.width(), r.height()};
}

}  // namespace

// ---- small helpers -------------------------------------------------------------------------

void VXMDocManager::setPendingSVG(std::optional<std::string> svg) {
  std::lock_guard lock(pending_mutex());
  pending_svg() = std::move(svg);
}

// On the main thread the work is finished when this returns; from another thread it is only
// queued. A caller that may run on either must not count on the effects being there afterwards.
void VXMDocManager::runOnMain(std::function<void()> work) {
  if (platform::MainQueue::is_main_thread()) {
    work();
  } else {
    platform::MainQueue::shared().post(std::move(work));
  }
}

std::string VXMDocManager::legacySVGTemplate(int64_t width, int64_t height) {
  return "<svg width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\""
         " xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
         " <g class=\"layer\">\n"
         "  <se:title>Layer 1</se:title>\n"
         " </g>\n"
         "</svg>";
}

VXMColorMode VXMDocManager::colorModeOfSVG(const std::string& svg) { return svgDocumentColorMode(svg); }

// ---- boot ------------------------------------------------------------------------------------

void VXMDocManager::setEngineDelegates(const std::shared_ptr<VXMSkiaEngine>& engine) {
  // Requires that a shared_ptr already owns the controller, so this can't be called from its
  // constructor. The ports and store hooks below are set only where still empty, so calling again
  // for the same engine keeps those already in place, while the delegates are assigned each time.
  std::shared_ptr<VXMDocManagerProtocol> self = shared_from_this();
  engine->gui_delegatex_store = self;
  engine->error_delegatex_store = current_vc;
  if (engine->webview) engine->webview->gui_delegatex = self;
  // The engine's ports: the system pasteboard and the settings holder.
  if (!engine->pasteboard) engine->pasteboard = std::make_shared<VXMQtPasteboard>();
  if (!engine->settings_port) engine->settings_port = std::make_shared<vxm::VXMPrefSettingsPort>(prefs());
  // The spray and eraser sizes the toolbox sets and the strokes use.
  if (!engine->tool_sizes) engine->tool_sizes = std::make_shared<vxm::VXMUserDefaultsToolSizeStore>(userDefaults());
  // The brushes and hatch palettes' stores take the definitions read from the selection.
  if (!engine->addBrushFromDefinition)
    engine->addBrushFromDefinition = [](const nlohmann::json& d) {
      // The brush, symbol and hatch stores are shared by the whole process, so a definition read
      // from one document's selection lands in the same store the other documents use.
      return VXMBrushesStore::shared().addDefinedBrush(d);
    };
  if (!engine->reloadSymbolsStore) engine->reloadSymbolsStore = [] { VXMSymbolsStore::shared().reload(); };
  if (!engine->adoptHatchDefinition)
    engine->adoptHatchDefinition = [](const nlohmann::json& d) { VXMHatchStore::shared().adoptDefinition(d); };
}

// The first half of the boot, done before returning: callbacks, observers, engine hooks and,
// through installNativeEngineHooks, the seeding of the drawing. The second half, finishNativeBoot,
// is left to a main-queue turn. The canvas may be null, in which case its callbacks are skipped
// and the rest still runs.
void VXMDocManager::bootNative(VXMSkiaView* canvas) {
  main_skia_view = canvas;
  if (engine_master == vxm::VXMRenderMaster::skia) setEngineDelegates(current_skia_engine());
  editor_ready_ = true;
  const bool openedFromFile = bootState().opened_from_file;
  // Read once and cleared, so that a later boot of this controller is not taken for a file being
  // opened.
  bootState().opened_from_file = false;
  // Opens a pair that finishNativeBoot closes with endOpenHide. The same openedFromFile value has
  // to reach both ends, which is why it is kept in native_boot_pending_.
  if (openedFromFile) VXMPaletteManager::shared().beginOpenHide();
  if (canvas) {
    installEngineCallbacks(canvas);
    installCanvasEditCallbacks(canvas);
    installCanvasChromeCallbacks(canvas);
    installCanvasDropCallbacks(canvas);
    vxmInstallTextEditCallbacks(*this, canvas);
  }
  installWindowObservers();
  installNativeEngineHooks();
  std::weak_ptr<VXMDocManager> weak = weakSelf();
  // The optional carries two facts: being engaged means the second half is still due, and its
  // value tells whether a file was opened. A stored false is therefore still a pending boot. It
  // must be set before the turn is posted.
  bootState().native_boot_pending_ = openedFromFile;
  bootState().native_boot_canvas_ = canvas;
  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->finishNativeBootNow();
  });
}

// Runs the second half at most once per boot. If someone calls this before the queued turn
// arrives, the work happens then, and the queued call finds the optional empty and returns false.
bool VXMDocManager::finishNativeBootNow() {
  if (!bootState().native_boot_pending_) return false;
  const bool openedFromFile = *bootState().native_boot_pending_;
  // Cleared before the work starts, so a call that comes back here while finishNativeBoot is
  // running does not start it again.
  bootState().native_boot_pending_.reset();
  finishNativeBoot(bootState().native_boot_canvas_.data(), openedFromFile);
  return true;
}

// The engine keeps these closures, so they capture the controller weakly; a shared_ptr in them
// would keep the controller alive as long as the engine. Each one locks the pointer when called
// and gives a neutral answer once the controller is gone. The seeding comes last, when the hooks
// are already in place.
void VXMDocManager::installNativeEngineHooks() {
  if (engine_master != vxm::VXMRenderMaster::skia) return;
  std::shared_ptr<VXMSkiaEngine> engine = current_skia_engine();
  if (!engine) return;
  std::weak_ptr<VXMDocManager> weak = weakSelf();
  // The document's own text wins. Only when it is empty or the document is gone does the text
  // remembered by seedMaster in native_boot_svg answer, and that may be absent too.
  engine->lastKnownDocumentSVG = [weak]() -> std::optional<std::string> {
    std::shared_ptr<VXMDocManager> self = alive(weak);
    if (!self) return std::nullopt;
    if (std::shared_ptr<VXMDocumentHost> doc = self->xdoc.lock()) {
      std::string text = doc->svg_string();
      if (!text.empty()) return text;
    }
    return self->bootState().native_boot_svg;
  };
  // A script reads the document's name as its window shows it.
  engine->documentName = [weak]() -> std::string {
    std::shared_ptr<VXMDocManager> self = alive(weak);
    std::shared_ptr<VXMDocumentHost> doc = self ? self->xdoc.lock() : nullptr;
    const std::string name = doc ? doc->displayName() : std::string();
    return name.empty() ? std::string("Untitled") : name;
  };
  engine->onMasterReloaded = [weak] {
    if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->rebindMasterScene();
  };
  // Turns node ids into the keys of PDF objects. No result means there is no PDF model or none of
  // the ids was a PDF one, which differs from an empty text read from real objects. Ids with other
  // prefixes in a mixed selection are skipped.
  engine->pdfPlainTextForNids = [weak](const VXMStrings& nids) -> std::optional<std::string> {
    std::shared_ptr<VXMDocManager> self = alive(weak);
    if (!self || !self->pdf_model) return std::nullopt;
    std::vector<std::string> keys;
    for (const std::string& nid : nids) {
      if (nid.rfind("pdf:", 0) == 0) {
        // Drops the four characters of the prefix: "pdf:12" gives "12".
        keys.push_back(nid.substr(4));
      } else if (nid.rfind("pdfaux:", 0) == 0) {
        // Keeps only what follows the last colon: "pdfaux:3:12" gives "12", and "pdfaux:12" gives
        // "12" as well.
        keys.push_back(nid.substr(nid.rfind(':') + 1));
      }
    }
    if (keys.empty()) return std::nullopt;
    int64_t undecoded = 0;
    std::string text = self->pdf_model->textForObjectIds(keys, &undecoded);
    if (undecoded > 0)
      tolvendi::ALog.generic_log("copy as text: " + std::to_string(undecoded) + " glyph(s) the file gives no " +
                                     "meaning for were left out (no /ToUnicode, no usable encoding)",
                                 tolvendi::tlog_level::warning);
    return text;
  };
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  // With true as the last argument, a repeated boot of a document without text leaves an already
  // seeded drawing in place.
  seedMaster(doc ? doc->svg_string() : std::string(), engine, true);
}

// Picks the text to show in a fixed order: the given one, then the pending one, then a blank page.
// The colour mode, the panel's canvas size and the fallback text for lastKnownDocumentSVG are then
// brought in line with the choice. Boot passes skipIfSeeded as true, reseedNativeMaster as false.
void VXMDocManager::seedMaster(const std::string& svg, const std::shared_ptr<VXMSkiaEngine>& engine,
                               bool skipIfSeeded) {
  if (!engine) return;
  // Without this guard an empty second boot would go on to the pending text or the blank page and
  // replace the drawing on screen.
  if (skipIfSeeded && svg.empty() && engine->native_model().hasMaster()) {
    vxmDebugLog("doc", "skipped empty re-boot — master already seeded (VXM-1549)");
    return;
  }
  std::string text = svg;
  // The document's own text may have been read ahead while the window was made.
  std::shared_ptr<VXMDrawingReadAhead> ahead;
  // The read-ahead is taken only when text was given, because it was made from the document's own
  // text and would not match a pending drawing or the blank page. The local pointer keeps it alive
  // while bootMaster uses the raw one.
  if (!text.empty())
    if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) ahead = doc->takeDrawingReadAhead();
  if (text.empty()) {
    // Reached only without a given text, so a document that has its own leaves the pending one for
    // a later boot. A pending text that is empty is used up here and the blank page is shown
    // instead.
    std::optional<std::string> pending = take_pending_svg();
    if (pending && !pending->empty()) {
      text = std::move(*pending);
      document_color_mode = colorModeOfSVG(text);
    } else {
      // The blank page does not set document_color_mode; the mode already in force is kept and is
      // written into the model further down.
      text = legacySVGTemplate(612, 792);
    }
  } else {
    document_color_mode = colorModeOfSVG(text);
  }
  std::string reason;
  // bootMaster has to stay on the left of the &&. With the flag tested first, a controller that
  // had already shown a refusal would no longer seed its engine at all.
  if (!engine->bootMaster(text, &reason, ahead.get()) && !bootState().boot_refusal_shown_) {
    // The model refused the drawing: say why once; the window stays and the
    // file is left alone.
    bootState().boot_refusal_shown_ = true;
    if (reason.empty()) reason = "This drawing could not be read.";
    std::weak_ptr<VXMDocManager> weak = weakSelf();
    // Shown in a later turn, so the alert does not interrupt the boot under way. The reason is
    // captured by copy because the local is gone by then.
    platform::MainQueue::shared().post([weak, reason] {
      if (std::shared_ptr<VXMDocManager> self = alive(weak))
        self->presentError(std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(reason)));
    });
  }
  const auto [w, h] = master_canvas_size(engine);
  if (w > 0 && h > 0) panelState().svg_bottom_panel_sui_vm.set_svg_canvas_size({w, h});
  // Tests the argument, not the text finally chosen: a document's own drawing is left with the
  // mode it states, while a pending drawing or blank page gets it written in. Modes other than rgb
  // are written as "cmyk".
  if (svg.empty()) engine->native_model().masterSetColorMode(document_color_mode == VXMColorMode::rgb ? "rgb" : "cmyk");
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  const bool ownTextEmpty = !doc || doc->svg_string().empty();
  // Remembered only while the document has no text of its own. Once it has, the old value is
  // cleared, so lastKnownDocumentSVG can't fall back to an outdated drawing.
  bootState().native_boot_svg = ownTextEmpty ? std::optional<std::string>(text) : std::nullopt;
}

// The second half of the boot. Without a native engine it goes straight to startBootSettle, which
// ends the other path as well, so each boot reaches it.
void VXMDocManager::finishNativeBoot(VXMSkiaView* canvas, bool openedFromFile) {
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (!engine) {
    startBootSettle();
    return;
  }
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  if (canvas) {
    // Stays empty for a document without a file, so the canvas does not keep a folder from an
    // earlier drawing.
    std::string folder;
    if (doc) {
      if (std::optional<std::string> path = doc->fileURL()) folder = QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString();
    }
    canvas->documentBaseDir = folder;
    // The model is handed over before the scene is bound, the same order as in rebindMasterScene.
    canvas->setMasterModel(shown_model(engine));
    canvas->bindMasterScene();
  }
  bootPdf(canvas);
  if (canvas) canvas->setActiveTool(std::string(vxm_tool_raw_value(current_tool)));
  applyViewSettings();
  applySnapSettings();
  applyGuidesLock();
  applyRulersVisibility();
  // Fitted after the model is bound and the rulers are shown or hidden, so that neither changes
  // the view once the page has been fitted.
  if (canvas) canvas->fitPage();
  synchronizeWindowTitles();
  setUndoStackPointer(0);
  engine->publishSelection({});
  loadFontFamilies();
  std::shared_ptr<VXMEditorEngine> active = activeEngine();
  // Each panel gets the active engine before it is asked to reload or refresh, as its list is to
  // come from this document.
  panelState().svg_swatches_vm.setJs(active);
  panelState().svg_swatches_vm.reload(true);
  panelState().svg_links_vm.setJs(active);
  requestLinksListIfShown();
  panelState().svg_layers_vm.setJs(active);
  panelState().svg_layers_vm.scheduleRefresh();
  pushEnginePreferences();
  engine->native_model().masterSetTransformPatternTiles(
      userDefaults().boolean("vxm_transform_pattern_tiles").value_or(false));
  editor_data_loaded = true;
  const vxm::KDSettings settings = prefs().settings();
  // Without a usable stored paint the panel keeps the colour it has. The stroke below follows the
  // same rule.
  if (std::optional<std::string> fill = VXMSkiaEngine::normalizedPaint(settings.paint_fill_shape))
    panelState().svg_info_panel_sui_vm.setFillHex(*fill);
  if (std::optional<std::string> stroke = VXMSkiaEngine::normalizedPaint(settings.paint_stroke_shape))
    panelState().svg_info_panel_sui_vm.setStrokeHex(*stroke);
  applyTextPencilFill();
  engine->applyStoredDefaults();
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  // This document is made the active one before the palettes come back, so they return for it and
  // not for the previous window.
  palettes.setActiveDoc(shared_from_this());
  QWidget* window = canvas ? canvas->window() : nullptr;
  if (openedFromFile)
    palettes.endOpenHide(window);
  else
    palettes.restoreRememberedPalettes(window);
  if (canvas && canvas->window()) {
    QWidget* focus = canvas->window()->focusWidget();
    // Takes the focus only from another widget of the same window; if nothing there has the focus,
    // nothing is changed.
    if (focus && focus != canvas) canvas->setFocus(Qt::OtherFocusReason);
  }
  // The second canvas window, while the settings keep it open. A drawing's
  // boot runs as its window shows: the second window opens a turn later,
  // beside the window as it stands then.
  if (canvas && !gpu_window && prefs().settings().gpu_window_open.value_or(false)) {
    if (pdf_model) {
      openGpuWindowFromBinding();
    } else {
      std::weak_ptr<VXMDocManager> weak = weakSelf();
      platform::MainQueue::shared().post([weak] {
        std::shared_ptr<VXMDocManager> self = alive(weak);
        // The conditions are tested again because a turn has passed: the canvas may be gone, the
        // second window may already be open, or the setting may have been switched off.
        if (self && self->main_skia_view && !self->gpu_window &&
            self->prefs().settings().gpu_window_open.value_or(false))
          self->openGpuWindowFromBinding();
      });
    }
  }
  startBootSettle();
}

// Points the views at the engine's current model after it was replaced, leaving undo, selection
// and panels alone; reseedNativeMaster takes care of those. The second window is updated only
// while it is visible.
void VXMDocManager::rebindMasterScene() {
  if (engine_master != vxm::VXMRenderMaster::skia) return;
  std::shared_ptr<VXMSkiaEngine> engine = current_skia_engine();
  if (!engine) return;
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    canvas->setMasterModel(shown_model(engine));
    canvas->bindMasterScene();
  }
  if (gpu_window && gpu_window->windowVisible()) {
    gpu_window->setMasterModel(shown_model(engine));
    if (VXMSkiaView* gpuCanvas = gpu_window->skiaView()) {
      gpuCanvas->setMasterModel(shown_model(engine));
      gpuCanvas->bindMasterScene();
    }
  }
}

void VXMDocManager::reloadNativeMaster() {
  bootState().opened_from_file = false;
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (engine) {
    // Cleared before the new drawing is seeded, since the selected ids belong to the drawing about
    // to be replaced.
    if (VXMSkiaView* canvas = main_skia_view.data()) canvas->applySelectionNids({});
  }
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  reseedNativeMaster(doc ? doc->svg_string() : std::string(), engine);
}

// Replaces the drawing whatever is there: with false for skipIfSeeded, even an empty text puts the
// pending drawing or a blank page in its place. The views must be bound again after seeding, and
// undo position and selection are reset because both refer to the old drawing. The engine may be
// null; the panels and titles are refreshed all the same.
void VXMDocManager::reseedNativeMaster(const std::string& svg, const std::shared_ptr<VXMSkiaEngine>& engine) {
  seedMaster(svg, engine, false);
  rebindMasterScene();
  setUndoStackPointer(0);
  if (engine) engine->publishSelection({});
  synchronizeWindowTitles();
  panelState().svg_swatches_vm.reload(true);
  requestLinksListIfShown();
  panelState().svg_layers_vm.scheduleRefresh();
  applyViewSettings();
  applySnapSettings();
  // Done last, so that a change counted during the steps above is cleared too and the document
  // ends up unmodified.
  if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) doc->updateChangeCount(VXMChangeKind::cleared);
}
