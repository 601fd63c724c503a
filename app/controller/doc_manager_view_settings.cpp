// View settings: the canvas display options from user defaults (each key
// read anew on every call; a stored value always wins, out-of-range values
// take their fallback or clamp), the outline mode of the document and the
// application-wide bounding-box switch; grid snapping; the grid
// configuration; and the Convert to Vector dialog, which shares the grid's
// dialog-and-settings neighbourhood.
#include <mutex>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/gpu_window_port.h"
#include "app/dialogs/image_trace_view.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

// Gathers the display options from user defaults, the document's outline flag and this
// process-wide switch into one VXMViewSettings value, then pushes it to the main canvas and the
// GPU window's canvas. Display options and grid snapping travel separately, through
// applyViewSettings and applySnapSettings. The bounding-box switch belongs to no single document,
// so toggling it walks the registry of open controllers and reapplies the settings of each. The
// Convert to Vector dialog is built here too and hands its options to an engine.
bool bounding_box_hidden = false;

std::vector<std::weak_ptr<VXMDocManager>>& registry() {
  // Allocated once and never deleted, so the list stays usable while other static objects are
  // destroyed at exit.
  static auto* list = new std::vector<std::weak_ptr<VXMDocManager>>;
  return *list;
}

}  // namespace

void VXMDocManager::registerOpenController(const std::shared_ptr<VXMDocManager>& controller) {
  auto& list = registry();
  // Expired entries are dropped on each registration, which keeps the list from growing as
  // documents close; nothing has to unregister.
  std::erase_if(list, [](const std::weak_ptr<VXMDocManager>& w) { return w.expired(); });
  list.push_back(controller);
}

// Returns strong pointers in a separate list, so the controllers stay alive and the registry may
// change while the caller loops.
std::vector<std::shared_ptr<VXMDocManager>> VXMDocManager::openControllers() {
  std::vector<std::shared_ptr<VXMDocManager>> out;
  for (const std::weak_ptr<VXMDocManager>& w : registry())
    if (std::shared_ptr<VXMDocManager> c = w.lock()) out.push_back(std::move(c));
  return out;
}

bool VXMDocManager::boundingBoxHidden() { return bounding_box_hidden; }

void VXMDocManager::x_toggle_bounding_box() {
  // The flag lives in memory only and starts as false in each run; it is flipped before the loop
  // because viewSettings reads it for each controller.
  bounding_box_hidden = !bounding_box_hidden;
  for (const std::shared_ptr<VXMDocManager>& c : openControllers()) c->applyViewSettings();
}

std::string VXMDocManager::pageDisplayMode() const {
  const std::optional<std::string> mode = userDefaults().string("VXMPdfPageDisplay");
  if (mode && (*mode == "single" || *mode == "facing")) return *mode;
  // A missing or unknown stored value falls back to continuous display.
  return "continuous";
}

void VXMDocManager::applyGridConfig(VXMSkiaView* canvas) {
  if (!canvas) return;
  // These keys, fallbacks and limits repeat those in viewSettings; change both together, or the
  // grid would depend on which path ran last.
  canvas->setGridConfig(defaultsDouble("vxm_grid_step", 10, 0.01), static_cast<int>(defaultsIntClamped("vxm_grid_subdiv_x")),
                        static_cast<int>(defaultsIntClamped("vxm_grid_subdiv_y")), gridOriginIsMargin(),
                        defaultsDouble("vxm_page_margin", 36, 0));
}

VXMViewSettings VXMDocManager::viewSettings() const {
  // The second argument counts only when the key is not stored, so a stored false is kept.
  auto flag = [this](const char* key, bool absent) { return userDefaults().boolean(key).value_or(absent); };
  VXMViewSettings v;
  v.gridVisible = flag("vxm_show_grid", false);
  v.gridStep = defaultsDouble("vxm_grid_step", 10, 0.01);
  v.gridSubdivX = defaultsIntClamped("vxm_grid_subdiv_x");
  v.gridSubdivY = defaultsIntClamped("vxm_grid_subdiv_y");
  v.gridOriginMargin = gridOriginIsMargin();
  v.pageMargin = defaultsDouble("vxm_page_margin", 36, 0);
  v.transparencyVisible = flag("vxm_show_transparency", false);
  v.wireframe = canvasState().is_wireframe;
  v.boundingBoxHidden = bounding_box_hidden;
  v.guidesHidden = flag("vxm_hide_guides", false);
  v.selectionEdgesHidden = flag("vxm_hide_edges", false);
  v.artboardHidden = flag("vxm_hide_artboard", false);
  v.pageTilingHidden = flag("vxm_hide_page_tiling", false);
  v.smartGuides = smartGuidesSetting();
  v.snapToPoint = snapPointSetting();
  const std::optional<std::string> quality = userDefaults().string("VXMDisplayPerformance");
  // "fast" gives 0 and "high" gives 2; a missing or other value gives 1.
  v.displayQuality = quality == "fast" ? 0 : quality == "high" ? 2 : 1;
  v.singlePageMode = pageDisplayMode() == "single";
  v.snapGridEnabled = flag("vxm_snap_grid", false);
  v.snapStep = defaultsDouble("vxm_snap_step", 10, 0.01);
  // Needs gridOriginMargin and pageMargin filled in above. With a margin of 36 the snap origin is
  // 36 when the grid starts at the margin, and 0 otherwise.
  v.snapOrigin = v.gridOriginMargin ? v.pageMargin : 0;
  return v;
}

// Leaves out the snap-grid switch, step and origin: after a change to those, applySnapSettings has
// to run.
void VXMDocManager::applyViewSettings() {
  auto apply = [](VXMSkiaView* canvas, const VXMViewSettings& v) {
    canvas->setGridVisible(v.gridVisible);
    canvas->setGridConfig(v.gridStep, static_cast<int>(v.gridSubdivX), static_cast<int>(v.gridSubdivY),
                          v.gridOriginMargin, v.pageMargin);
    canvas->setPageMargin(v.pageMargin);
    canvas->setTransparencyVisible(v.transparencyVisible);
    canvas->setWireframe(v.wireframe);
    canvas->setBoundingBoxHidden(v.boundingBoxHidden);
    canvas->setGuidesHidden(v.guidesHidden);
    canvas->setSelectionEdgesHidden(v.selectionEdgesHidden);
    canvas->setArtboardHidden(v.artboardHidden);
    canvas->setPageTilingHidden(v.pageTilingHidden);
    canvas->smartGuides = v.smartGuides;
    canvas->snapToPoint = v.snapToPoint;
    canvas->setDisplayQuality(v.displayQuality);
    canvas->setSinglePageMode(v.singlePageMode);
    canvas->setPdfKitCompareEnabled(false);
  };
  if (VXMSkiaView* canvas = main_skia_view.data()) apply(canvas, viewSettings());
  // A visible GPU window's canvas reads every key again.
  if (gpu_window && gpu_window->windowVisible()) {
    if (VXMSkiaView* canvas = gpu_window->skiaView()) apply(canvas, viewSettings());
  }
}

void VXMDocManager::applySnapSettings() {
  // Both canvases get the same single reading of the settings.
  const VXMViewSettings v = viewSettings();
  auto apply = [&v](VXMSkiaView* canvas) {
    canvas->snapGridEnabled = v.snapGridEnabled;
    canvas->snapGridStep = v.snapStep;
    canvas->snapGridOrigin = v.snapOrigin;
  };
  if (VXMSkiaView* canvas = main_skia_view.data()) apply(canvas);
  // Unlike applyViewSettings, this does not ask whether the GPU window is visible, so a hidden one
  // gets the new snapping too.
  if (gpu_window) {
    if (VXMSkiaView* canvas = gpu_window->skiaView()) apply(canvas);
  }
}

void VXMDocManager::showConvertToVectorDialog() {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  VXMImageTraceModel model;
  model.heading = "Convert to Vector";
  model.blurb = "Traces the selected image and replaces it with editable vector paths.";
  // The model's callbacks hold the controller weakly, so an open dialog does not extend the
  // document's life.
  model.onCancel = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->closeAuxDialogIfOpen();
  };
  model.onTrace = [weak](const VXMTraceOptions& values) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // The options are copied into the posted task, since the dialog that supplied them is closed
    // just below. The controller is locked again because it may go away before the task runs.
    platform::MainQueue::shared().post([weak, values] {
      std::shared_ptr<VXMDocManager> s = weak.lock();
      if (!s) return;
      // The PDF engine is preferred when there is one; otherwise the active engine traces, and
      // with neither nothing happens.
      std::shared_ptr<VXMEditorEngine> engine = s->current_pdf_engine ? s->current_pdf_engine : s->activeEngine();
      if (engine) engine->js_trace_selected_image_a(values, {});
    });
    self->closeAuxDialogIfOpen();
  };
  auto* view = new VXMImageTraceView(std::move(model));
  // When the dialog is not presented, the view still belongs to this function and is deleted here.
  if (!presentAuxDialog(view, "Convert to Vector")) delete view;
}
