// The boot's settle window and the work it leaves for the first frame: the
// two seconds after the boot in which the engine's own settling steps do not
// mark the document edited (a user's step ends the window at once), and the
// font families published first without, then with their variation axes.
#include <QUuid>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/font_families.h"
#include "canvas/view/skia_view.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;

}  // namespace

// ===== Boot settle window ==========================================================================

void VXMDocManager::startBootSettle() {
  const Weak weak = weakSelf();
  // A main-queue turn decides; the 2 s wait is a delayed post (a cancelled
  // wait goes on as a completed one).
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self || self->bootState().boot_window_ended || self->bootState().boot_window_settling) return;
    self->bootState().boot_window_settling = true;
    platform::MainQueue::shared().post_after(2.0, [weak](bool) {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self || self->bootState().boot_window_ended) return;
      self->bootState().boot_window_ended = true;
      self->bootState().boot_window_settling = false;
      if (std::shared_ptr<VXMDocumentHost> doc = self->xdoc.lock()) doc->closeBootDirtyWindow();
    });
  });
}

void VXMDocManager::noteUndoStackPointer(int64_t pointer) {
  if (bootState().boot_window_ended) return;
  if (!bootState().boot_window_settling) {
    bootState().boot_window_undo_baseline = std::max(bootState().boot_window_undo_baseline, pointer);
    return;
  }
  if (pointer <= bootState().boot_window_undo_baseline) return;
  bootState().boot_window_ended = true;
  bootState().boot_window_settling = false;
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  if (!doc) return;
  doc->closeBootDirtyWindow();
  if (editor_ready_) doc->markEdited();
}

// ===== Font families ===============================================================================

void VXMDocManager::loadFontFamilies() {
  std::vector<std::string> families = vxmSortedFontFamilies();
  // First the families without their axes, then (below) with them.
  nlohmann::json description = nlohmann::json::object();
  for (const std::string& name : families) description[name] = {{"axes", nlohmann::json::object()}};
  panelState().svg_info_panel_sui_vm.set_svg_font_collection(SVGFontCollectionBuilder::build(description));
  if (!main_skia_view) return publishFontFamilies(families);
  // The census competes with the first frame for the font lookup's lock and
  // a core: it waits for the frame (or two seconds at most).
  bootState().font_axes_due_ = std::move(families);
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post_after(2.0, [weak](bool) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->runFirstFrameWork();
  });
}

void VXMDocManager::runFirstFrameWork() {
  panelState().svg_swatches_vm.releaseLoads();
  if (bootState().font_axes_due_) {
    VXMPerfScope scope("font axes census started");
    std::vector<std::string> families = std::move(*bootState().font_axes_due_);
    bootState().font_axes_due_.reset();
    publishFontFamilies(families);
  }
  runPdfFirstFrameReports();
}

void VXMDocManager::publishFontFamilies(const std::vector<std::string>& families) {
  // The axes are looked up on a utility thread (each family once, under the
  // lookup's lock); the list is published on the main thread. The controller
  // is only ever touched there.
  const Weak weak = weakSelf();
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([weak, families] {
    auto fonts = std::make_shared<SVGFontCollection>();
    fonts->fonts.reserve(families.size());
    for (const std::string& name : families)
      fonts->fonts.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), name,
                              fontAxesForFamily(name)});
    platform::MainQueue::shared().post([weak, fonts] {
      if (std::shared_ptr<VXMDocManager> self = weak.lock())
        self->panelState().svg_info_panel_sui_vm.set_svg_font_collection(std::move(*fonts));
    });
  });
}
