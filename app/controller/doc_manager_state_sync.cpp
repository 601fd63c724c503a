// Keeping the window in step with the document: the selection panel applied
// to the panels, palettes and GPU window; the boot's state pushes; tool
// selection with the per-tool canvas settings; and the menu-command services
// the boot and the handlers use (rulers, window observers, focus). The boot
// settle window and the fonts' census are the boot's
// (doc_manager_boot_settle.cpp), the Undo and Redo titles the menus'
// (doc_manager_undo_titles.cpp).
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUuid>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/font_families.h"
#include "app/controller/gpu_window_port.h"
#include "app/controller/palette_manager.h"
#include "app/settings/pref_ui_obj.h"
#include "app/settings/text_pencil_prefs.h"
#include "app/window/ruler_container.h"
#include "canvas/view/skia_view.h"
#include "engines/core/reporting.h"
#include "engines/core/text_edit_state.h"
#include "engines/core/tool_sizes.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

// Whether two selection records mark the same ids in the Layers palette:
// the listed elements compared by their records' ids, unread (an element
// the two share is the same), so a move or a paint change of many keeps
// the marks without building them again.
bool state_sync_same_marked_ids(const SVGSelectedPanel& now, const SVGSelectedPanel& before) {
  // A record carries marks through either has_selection or a positive multiselected count; without
  // both tests a multiple selection could pass for an empty one.
  auto marks = [](const SVGSelectedPanel& p) { return p.has_selection || p.multiselected > 0; };
  if (marks(now) != marks(before)) return false;
  // Two records without marks are equal whatever ids they still hold.
  if (!marks(now)) return true;
  // Gives null as soon as one link of the chain element, attributes, id is missing. The pointer
  // refers into the record, so it is valid only while the record lives.
  auto single_id = [](const SVGSelectedPanel& p) -> const std::string* {
    if (!p.svgElement || !p.svgElement->attributes || !p.svgElement->attributes->id) return nullptr;
    return &*p.svgElement->attributes->id;
  };
  const std::string *a = single_id(now), *b = single_id(before);
  // A missing id and an empty one count as the same. Null against "" goes on, "a" against "" fails
  // in the first half, and "a" against "b" fails in the second.
  if ((a && !a->empty()) != (b && !b->empty()) || (a && b && *a != *b)) return false;
  const SVGElementList& x = now.svgMultiElements;
  const SVGElementList& y = before.svgMultiElements;
  // The lists are compared position by position, so the same ids in another order count as
  // different. That costs only a rebuild of the id set, never a wrong mark.
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    // An equal slot means the same shared element, so its id needs no look-up; this keeps the loop
    // cheap when few of many elements changed.
    if (x.slot(i) == y.slot(i)) continue;
    const std::string *p = x.idAt(i), *q = y.idAt(i);
    if ((p && !p->empty()) != (q && !q->empty()) || (p && q && !p->empty() && *p != *q)) return false;
  }
  return true;
}

using Weak = std::weak_ptr<VXMDocManager>;

}  // namespace

// ===== Selection panel ===========================================================================

void VXMDocManager::applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) {
  // Takes one selection record, or null for no selection, to everything that shows it. The order
  // matters: the info panel is filled first, because the text pencil fill and hasSelection read it
  // back from there.
  SVGInfoPanelVM& info = panelState().svg_info_panel_sui_vm;
  // The value dialogs of the Type menu start from the last selection's metrics.
  VXMSelectionTextMetrics& metrics = VXMSelectionTextMetrics::last();
  // A null panel clears all three metrics, so a value dialog opened without a selection starts
  // from 0 and not from the previous text.
  metrics.tracking = panel ? panel->text_tracking : std::nullopt;
  metrics.leading = panel ? panel->text_leading : std::nullopt;
  metrics.wordSpacing = panel ? panel->text_word_spacing : std::nullopt;
  info.set_svg_panel(panel);
  // Only a selected "text" element keeps the text-editing flag without a further check; otherwise
  // the flag falls unless the canvas still has an edit target.
  if (!panel || !panel->tagName || *panel->tagName != "text") clearTextEditingIfIdle();
  if (panel) {
    // Mixed wins over a display value. An empty display value writes nothing, so the panel keeps
    // showing the last fill.
    if (panel->fill_mixed) {
      info.setFillHex("mixed");
    } else if (const std::string fill = panel->fillDisplay(); !fill.empty()) {
      info.setFillHex(fill);
    }
    // Must follow the fill update above, since it takes the colour from the info panel and not
    // from the record.
    applyTextPencilFill();
    if (panel->stroke_mixed) {
      info.setStrokeHex("mixed");
    } else if (const std::string stroke = panel->strokeDisplay(); !stroke.empty()) {
      info.setStrokeHex(stroke);
    }
  }
  // A mixed fill has no single paint to show, so the stored one is cleared, as it is for a null
  // panel.
  info.setFillPaint(panel && !panel->fill_mixed ? panel->fill_paint : std::nullopt);
  info.setStrokePaint(panel && !panel->stroke_mixed ? panel->stroke_paint : std::nullopt);

  // The records are compared by address first. A new record with the same marks takes the place of
  // the old one here, so the rebuild below is skipped and the id set already held stays in use.
  if (panel && panelState().ids_panel_ && panel != panelState().ids_panel_ &&
      state_sync_same_marked_ids(*panel, *panelState().ids_panel_))
    panelState().ids_panel_ = panel;
  // A null panel enters too, even when the remembered one is null, and so empties the id set.
  if (!panel || panel != panelState().ids_panel_) {
    // Being a set, it holds an id once even if the single element also stands in the list.
    std::set<std::string> ids;
    if (panel && (panel->has_selection || panel->multiselected > 0)) {
      auto add = [&ids](const SVGElement& element) {
        if (element.attributes && element.attributes->id && !element.attributes->id->empty())
          ids.insert(*element.attributes->id);
      };
      if (panel->svgElement) add(*panel->svgElement);
      // The listed elements' ids come from their records, unread.
      const SVGElementList& listed = panel->svgMultiElements;
      for (size_t i = 0; i < listed.size(); ++i)
        if (const std::string* id = listed.idAt(i); id && !id->empty()) ids.insert(*id);
    }
    // The record and the set built from it change together; the shortcut above trusts the set as
    // long as the record is the remembered one.
    panelState().ids_panel_ = panel;
    panelState().ids_of_panel_ = std::move(ids);
  }
  // Tested against the palette's own ids and not against the previous set, so marks that changed
  // in the palette meanwhile are brought back in line, while equal marks cause no update.
  if (panelState().ids_of_panel_ != panelState().svg_layers_vm.selected_ids())
    panelState().svg_layers_vm.setSelectedIds(panelState().ids_of_panel_);
  // The capability refresh's own colour sync echoes the same selection back:
  // it schedules neither a Layers refresh nor another capability refresh.
  const bool echo = menuState().in_capability_colour_sync_;
  if (!echo) panelState().svg_layers_vm.scheduleRefresh();

  // Break Link to Symbol follows the palettes' active document.
  std::shared_ptr<VXMDocManager> active = VXMPaletteManager::shared().active_doc();
  // With no active document there is nothing to break, and the store is written only when the
  // answer changes.
  const bool canBreak = active ? active->hasSelection() : false;
  if (canBreak != VXMSymbolsStore::shared().can_break_link()) VXMSymbolsStore::shared().setCanBreakLink(canBreak);

  if (gpu_window && gpu_window->windowVisible()) {
    // Cancelling the waiting push before posting a new one joins a burst of changes into one:
    // selections at 0, 0.02 and 0.04 s give a single push at about 0.10 s.
    if (panelState().push_selection_to_gpu_task) panelState().push_selection_to_gpu_task->cancel();
    const Weak weak = weakSelf();
    panelState().push_selection_to_gpu_task = platform::MainQueue::shared().post_after(0.06, [weak](bool cancelled) {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->pushSelectionToGPUWindow(cancelled);
    });
  }
  // Skipped for an echo, as this refresh is what caused it; running it again would keep the two
  // calling each other.
  if (!echo) refreshCommandCapabilities(panel ? panel->has_selection : false);
}

// Leaves the shared flag alone while the canvas names a non-empty edit target. Without a canvas
// there is nothing to ask, so the flag is cleared.
void VXMDocManager::clearTextEditingIfIdle() {
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    std::optional<std::string> target = canvas->textEditTargetNid();
    if (target && !target->empty()) return;
  }
  VXMTextEditState::shared().set_is_text_editing(false);
}

// Reads the selection from the engine when the delay is over, so the GPU window gets the state of
// that moment and not the one that started the timer. A cancelled task ends here.
void VXMDocManager::pushSelectionToGPUWindow(bool cancelled) {
  if (cancelled || !gpu_window || !gpu_window->windowVisible()) return;
  // Checks the window again because the engine's answer may come after it was hidden or closed.
  auto select = [this](const VXMStrings& nids) {
    if (gpu_window && gpu_window->windowVisible()) {
      if (VXMSkiaView* view = gpu_window->skiaView()) view->setSelectionByNids(nids);
    }
  };
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  // Without an engine the GPU window's selection is emptied, so it does not keep marks that
  // nothing stands behind.
  if (!engine) return select({});
  const Weak weak = weakSelf();
  engine->js_get_selected_nids_a([weak, select](VXMResult<VXMStrings> r) {
    // The select step holds a bare this, so a controller that is gone must be caught before it is
    // called.
    if (weak.expired()) return;
    // A failed query is treated as an empty selection.
    select(r.ok() ? r.value() : VXMStrings{});
  });
}

// Without a canvas or without its JSON the panel stays null, and applying null clears the palettes
// instead of leaving old values.
void VXMDocManager::applyProxySelectedPanel() {
  std::shared_ptr<const SVGSelectedPanel> panel;
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    if (std::optional<std::string> json = canvas->proxySelectedPanelJSON()) panel = SVGSelectedPanel::fromJSONText(*json);
  }
  applySelectedPanel(panel);
}

void VXMDocManager::refreshLinksAndLayersPalettes() {
  refreshLinksPaletteIfShown();
  refreshLayersPaletteIfShown();
}

// Does nothing for a document that is not the active one, since the palette would otherwise be
// pointed at the wrong engine. The engine is set before the refresh is scheduled, so the refresh
// reads from the right one.
void VXMDocManager::refreshLinksPaletteIfShown() {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  if (!palettes.isPaletteVisible("Links") || !palettes.isActiveDoc(this)) return;
  panelState().svg_links_vm.setJs(activeEngine());
  panelState().svg_links_vm.scheduleRefresh();
}

void VXMDocManager::requestLinksListIfShown() {
  if (!VXMPaletteManager::shared().isPaletteVisible("Links")) return;
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  // The active document is tested inside the posted turn, because it may change before the turn
  // comes. The list is asked of the engine the palette holds then, which is not replaced here.
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (self && VXMPaletteManager::shared().isActiveDoc(self.get()))
      self->panelState().svg_links_vm.requestList(self->panelState().svg_links_vm.js());
  });
}

void VXMDocManager::refreshLayersPaletteIfShown() {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  if (!palettes.isPaletteVisible("Layers") || !palettes.isActiveDoc(this)) return;
  panelState().svg_layers_vm.setJs(activeEngine());
  // The cache goes before the refresh is scheduled, so that refresh cannot reuse what was parsed
  // earlier.
  panelState().svg_layers_vm.parse_cache.reset();
  panelState().svg_layers_vm.scheduleRefresh();
}

// ===== Engine protocol: panel feeds ================================================================

void VXMDocManager::markDocumentEdited() {
  // The host is held weakly; once it is gone the mark is dropped without notice.
  if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) doc->markEditedDeferred();
}

void VXMDocManager::markDocumentUnedited() {
  if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) doc->markUneditedDeferred();
}

// A missing or empty colour means no news and leaves that side as it is. The swatches are reloaded
// in either case.
void VXMDocManager::applyPaintSummary(const std::optional<std::string>& fill,
                                      const std::optional<std::string>& stroke) {
  if (fill && !fill->empty()) {
    panelState().svg_info_panel_sui_vm.setFillHex(*fill);
    // A value such as "url(#g1)" refers to a paint, so the stored paint stays; a plain "#ff0000"
    // replaces it, and the old paint must go.
    if (fill->rfind("url(", 0) != 0) panelState().svg_info_panel_sui_vm.setFillPaint(std::nullopt);
    applyTextPencilFill();
  }
  if (stroke && !stroke->empty()) {
    panelState().svg_info_panel_sui_vm.setStrokeHex(*stroke);
    if (stroke->rfind("url(", 0) != 0) panelState().svg_info_panel_sui_vm.setStrokePaint(std::nullopt);
  }
  panelState().svg_swatches_vm.setJs(activeEngine());
  panelState().svg_swatches_vm.reload(true);
}

void VXMDocManager::setCanvasSize(double width, double height) {
  panelState().svg_bottom_panel_sui_vm.set_svg_canvas_size({width, height});
}

// ===== The boot's state pushes ====================================================================

void VXMDocManager::pushEnginePreferences() {
  // Before the editor is ready the push is dropped, not queued, so it has to be called again once
  // the editor is up.
  if (!editor_ready_) return;
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weakEngine = engine;
  // The engine is chosen now but held weakly: if it is replaced and freed before the turn runs,
  // nothing is sent, and the waiting turn does not prolong its life.
  platform::MainQueue::shared().post([weakEngine] {
    if (std::shared_ptr<VXMEditorEngine> e = weakEngine.lock()) e->js_update_preferences_a({});
  });
}

// Turns the panel's fill text into the pencil's colour. " F00 " becomes "#F00" and "#11223344"
// stays as it is, while "mixed", "url(#g1)" or "#12345" give an empty string.
void VXMDocManager::applyTextPencilFill() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  std::string s = panelState().svg_info_panel_sui_vm.fillHex();
  // The argument is unsigned because isspace is undefined for negative char values, which bytes of
  // non-ASCII text can be.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  std::string lower = s;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string fill;
  // "none" in upper or lower case becomes black, so the pencil still writes visibly when the
  // selection has no fill.
  if (lower == "none") {
    fill = "#000000";
  } else {
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    // all_of is true for an empty string, so the length test below is what refuses it.
    const bool hex = std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (hex && (s.size() == 3 || s.size() == 6 || s.size() == 8)) fill = "#" + s;
  }
  canvas->textPencilFillHex = fill;  // empty: no fill
}

// ===== Tools =======================================================================================

void VXMDocManager::ensureToolAvailable(vxm_tool tool) {
  // An unavailable tool is refused before any state changes. With no engine yet there is nothing
  // to ask, and the tool is applied.
  if (std::shared_ptr<VXMEditorEngine> engine = activeEngine()) {
    if (!engine->isToolAvailable(tool)) {
      tolvendi::ALog.generic_log(
          "Tool " + std::string(vxm_tool_raw_value(tool)) + ": not available in this document type — ignored",
          tolvendi::tlog_level::debug);
      return;
    }
  }
  switch (tool) {
    case vxm_tool::tool_direct_select:
      is_direct_select = true;
      break;
    // The hand tool leaves the flag alone, so panning in between does not lose the direct-select
    // state.
    case vxm_tool::tool_hand:
      break;
    default:
      is_direct_select = false;
      break;
  }
  applyCurrentTool(tool);
}

// Brings the engine, the GPU window, the main canvas and the tool palette to one tool. It runs
// fully even for the current tool, which only skips the log line, so it can also reapply the
// settings.
void VXMDocManager::applyCurrentTool(vxm_tool tool) {
  const std::string raw(vxm_tool_raw_value(tool));
  if (tool != current_tool) vxmDebugLog("tool", raw);
  current_tool = tool;
  VXMEditSelectionState::shared().setTextToolArmed(tool == vxm_tool::tool_text);
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (engine) engine->setPaintFamily(VXMSkiaEngine::paintFamilyForTool(raw));
  if (gpu_window) {
    if (VXMSkiaView* view = gpu_window->skiaView()) view->setActiveTool(raw);
  }
  VXMSkiaView* canvas = main_skia_view.data();
  if (canvas) canvas->setActiveTool(raw);
  // These stored widths need both the native engine and the canvas; without either the step is
  // skipped and the tool is still set.
  if ((tool == vxm_tool::tool_spray || tool == vxm_tool::tool_eraser) && engine && canvas) {
    applyStoredBrushWidths(canvas);
  } else if (tool == vxm_tool::tool_text_pencil) {
    applyTextPencilSettings(false);
  }
  applyPdfTextBoxDefaults();
  panelState().svg_tool_sui_vm.setCurrentTool(tool);
}

// Takes a tool change reported by the engine in a later main-queue turn. Availability is not
// checked, since the engine named the tool itself.
void VXMDocManager::applyToolFromEngine(vxm_tool tool) {
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, tool] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // The flag is set even if the tool is already current; tools other than these two leave it as
    // it was.
    if (tool == vxm_tool::tool_selection) self->is_direct_select = false;
    if (tool == vxm_tool::tool_direct_select) self->is_direct_select = true;
    // Applying tells the engine's side about the tool again, so skipping an equal tool stops the
    // report from going round.
    if (tool != self->current_tool) self->applyCurrentTool(tool);
  });
}

// Copies the stored preferences to the canvas. Tool selection passes false, so taking up the
// pencil again goes on where the phrase stopped, unless the start or the phrase changed.
void VXMDocManager::applyTextPencilSettings(bool resetCursor) {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  const VXMTextPencilPrefs p = VXMTextPencilPrefs::load(userDefaults());
  canvas->textPencilFontFamily = p.family;
  canvas->textPencilFontSize = p.size;
  canvas->textPencilPerWord = p.per_word;
  canvas->textPencilNaturalSpacing = p.natural_spacing;
  if (canvas->textPencilStart != p.start) {
    canvas->textPencilStart = p.start;
    canvas->resetTextPencilCursor();  // a different start puts the cursor back
  }
  canvas->textPencilAutoAdvance = p.auto_advance;
  canvas->textPencilSizeBySpeed = p.size_by_speed;
  canvas->textPencilSpeedMinScale = p.speed_min;
  canvas->textPencilSpeedMaxScale = p.speed_max;
  canvas->textPencilSpeedRef = p.speed_ref;
  canvas->textPencilColorBySpeed = p.color_by_speed;
  canvas->textPencilSlowColorHex = p.slow_color;
  canvas->textPencilFastColorHex = p.fast_color;
  if (canvas->textPencilText != p.text) {
    canvas->textPencilText = p.text;
    canvas->resetTextPencilCursor();  // so does a different phrase
  }
  if (resetCursor) canvas->resetTextPencilCursor();
  // The fill comes from the info panel, not from the preferences, so it is set separately.
  applyTextPencilFill();
}

// Derives the look of the next PDF text box from the info panel, with a fallback for each value so
// the box can be drawn without a selection.
void VXMDocManager::applyPdfTextBoxDefaults() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  const SVGInfoPanelVM& info = panelState().svg_info_panel_sui_vm;
  // Tests length and the hash only. "#FF0000" passes, while "#F00", "mixed" and "none" fall back:
  // the text to a dark grey, the stroke to an empty string.
  auto seven = [](const std::string& hex) { return hex.size() == 7 && hex[0] == '#'; };
  canvas->pdfTextBoxColorHex = seven(info.fillHex()) ? info.fillHex() : std::string("#1A1A1A");
  canvas->pdfTextBoxStrokeHex = seven(info.strokeHex()) ? info.strokeHex() : std::string();
  // A positive seed size wins. Otherwise a selection record gives its font size, or 13 if it has
  // none, and without a record the size stays 12.
  double size = 12;
  if (info.pdfSeedFontSize > 0) {
    size = info.pdfSeedFontSize;
  } else if (const std::shared_ptr<const SVGSelectedPanel>& panel = info.svg_panel()) {
    size = 13;
    if (panel->svgElement && panel->svgElement->attributes && panel->svgElement->attributes->font_size)
      size = double(*panel->svgElement->attributes->font_size);
  }
  // Written as a negation so that NaN is caught together with zero and negative sizes.
  if (!(size > 0)) size = 12;
  canvas->pdfTextBoxFontSize = size;
  std::string family = info.pdfSeedFontFamily;
  // A family the PDF model refuses is emptied here, so the canvas is never handed it.
  if (!family.empty() && pdf_model && pdf_model->textBoxFontRefusalForFamily(family)) family.clear();
  canvas->pdfTextBoxFontFamily = family;
}

// Text editing on the canvas answers first and enables both commands, whatever the engine's own
// stack holds.
bool VXMDocManager::canUndoOrRedo(bool redo) {
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    std::optional<std::string> target = canvas->textEditTargetNid();
    if (target && !target->empty()) return true;
  }
  // The path tool keeps Undo enabled even when the engine has nothing to undo; Redo still asks the
  // engine.
  if (!redo && current_tool == vxm_tool::tool_path) return true;
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  if (!engine) return false;
  return redo ? engine->canRedo() : engine->canUndo();
}

// ===== Menu-command services ========================================================================

void VXMDocManager::applyRulersVisibility() {
  if (!current_vc) return;
  VXMGPURulerContainerView* container = current_vc->skia_container();
  if (!container) return;
  const bool shown = prefs().settings().view_rulers;
  // An unchanged state returns early, so the layout is done only when the rulers appear or
  // disappear.
  if (container->rulersVisible() == shown) return;
  container->setRulersVisible(shown);
  container->layoutRulers();
}

void VXMDocManager::installWindowObservers() {
  // The first observer serves as the mark that both are installed, so repeated calls add no second
  // pair.
  if (panelState().win_main_observer) return;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  const Weak weak = weakSelf();
  // Whether the activated window is this document's (or its GPU window's).
  auto ours = [weak](QWindow* window, bool orGpu) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    // The null test also matters for the comparisons below: a widget without a native window gives
    // null and would otherwise match a null focus window.
    if (!self || !window) return false;
    auto windowOf = [](QWidget* w) { return w && w->window() ? w->window()->windowHandle() : nullptr; };
    if (self->main_skia_view && windowOf(self->main_skia_view.data()) == window) return true;
    if (orGpu && self->gpu_window && windowOf(self->gpu_window->skiaView()) == window) return true;
    return false;
  };
  // Accepts the GPU window too, so working there also makes this document the palettes' active
  // one.
  panelState().win_main_observer =
      QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [weak, ours](QWindow* w) {
        if (!ours(w, true)) return;
        std::shared_ptr<VXMDocManager> self = weak.lock();
        VXMPaletteManager::shared().setActiveDoc(self);
        self->synchronizeWindowTitles();
      });
  // Leaves the GPU window out, because focusing the main canvas would take the keyboard from the
  // window just activated.
  panelState().win_key_observer =
      QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [weak, ours](QWindow* w) {
        if (!ours(w, false)) return;
        if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->focusCanvasUnlessEditing();
      });
}

void VXMDocManager::focusCanvasUnlessEditing() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas || !canvas->window()) return;
  // A text field being edited in another window keeps the keyboard.
  if (QWidget* key = QApplication::activeWindow(); key && key != canvas->window()) {
    QWidget* focus = key->focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
      return;
  }
  // Setting focus only when it lies elsewhere avoids needless focus events on the canvas.
  if (canvas->window()->focusWidget() != canvas) canvas->setFocus(Qt::OtherFocusReason);
}

// Asks several sources in turn, as each may know of a selection the others lack. A "no" from the
// PDF model or the panel record is not final; only the native engine's answer is returned either
// way.
bool VXMDocManager::hasSelection() {
  if (pdf_model) {
    if (pdf_model->sceneSelectionCount() > 0) return true;
    VXMSkiaView* canvas = main_skia_view.data();
    if (canvas && !canvas->selection().empty()) return true;
  }
  if (const std::shared_ptr<const SVGSelectedPanel>& panel = panelState().svg_info_panel_sui_vm.svg_panel()) {
    if (panel->has_selection) return true;
  }
  if (engine_master == vxm::VXMRenderMaster::skia && skia_engine_made_ && skia_engine_)
    return !skia_engine_->native_model().masterSelectionNids().empty();
  return false;
}

void VXMDocManager::pushDisplaySettings() {
  if (!editor_ready_) return;
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  if (!engine) return;
  // The setting is read now and carried as a value, so the later turn sends what was set when this
  // was called.
  const bool pixelPerfect = prefs().settings().pixel_perfect;
  std::weak_ptr<VXMEditorEngine> weakEngine = engine;
  platform::MainQueue::shared().post([weakEngine, pixelPerfect] {
    if (std::shared_ptr<VXMEditorEngine> e = weakEngine.lock()) e->js_set_pixel_perfect_a(pixelPerfect, {});
  });
}
