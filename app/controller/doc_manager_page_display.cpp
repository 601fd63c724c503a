// Page display: single pages, a continuous stack or facing spreads (with or
// without a cover page), and the display performance. The settings are
// global: choosing one stores it and applies it to every open document.
#include <QVariant>

#include "app/controller/doc_manager.h"
#include "app/controller/gpu_window_port.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/perf_trace.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr const char* kPageDisplayKey = "VXMPdfPageDisplay";
constexpr const char* kCoverPageKey = "VXMPdfFacingCoverPage";
constexpr const char* kPerformanceKey = "VXMDisplayPerformance";

std::optional<std::string> string_of(const QVariant& data) {
  // Accepts exactly a QString. Other types give nullopt instead of being converted, and the
  // callers then leave the setting alone.
  if (data.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  return data.toString().toStdString();
}

}  // namespace

// Reading rule for the stored mode: only "single" and "facing" are taken as they stand. A missing
// or unknown value, say "grid", reads as "continuous", so callers get one of three known words.
std::string VXMDocManager::storedPageDisplay(platform::UserDefaults& defaults) {
  const std::optional<std::string> mode = defaults.string(kPageDisplayKey);
  if (mode && (*mode == "single" || *mode == "facing")) return *mode;
  return "continuous";
}

bool VXMDocManager::storedFacingCoverPage(platform::UserDefaults& defaults) {
  // A cover page is the default while nothing has been stored. A stored value that does not read
  // as a boolean counts as false.
  if (!defaults.contains(kCoverPageKey)) return true;
  return defaults.boolean(kCoverPageKey).value_or(false);
}

void VXMDocManager::forEachOpenDocument(const std::function<void(VXMDocManager&)>& body) {
  for (const std::shared_ptr<VXMDocManager>& c : openControllers()) body(*c);
}

void VXMDocManager::reapplyPageDisplayEverywhere() {
  forEachOpenDocument([](VXMDocManager& c) { c.applyPageDisplay(); });
}

void VXMDocManager::setFacingPages(bool facing) {
  // Switching facing off goes to "continuous", not back to the earlier mode: single, then facing
  // on and off, ends in continuous.
  platform::UserDefaults::standard().set_string(kPageDisplayKey, facing ? "facing" : "continuous");
  reapplyPageDisplayEverywhere();
}

void VXMDocManager::x_set_page_display(const QVariant& mode) {
  const std::optional<std::string> m = string_of(mode);
  if (!m) return;
  userDefaults().set_string(kPageDisplayKey, *m);  // stored as given; the reading rule sorts it out
  reapplyPageDisplayEverywhere();
}

void VXMDocManager::x_set_display_performance(const QVariant& quality) {
  const std::optional<std::string> q = string_of(quality);
  if (!q) return;
  userDefaults().set_string(kPerformanceKey, *q);
  forEachOpenDocument([](VXMDocManager& c) { c.applyViewSettings(); });
}

void VXMDocManager::x_toggle_facing_cover() {
  // Flips the value as read, default included, so the first toggle on a fresh setup writes false.
  userDefaults().set_boolean(kCoverPageKey, !storedFacingCoverPage(userDefaults()));
  reapplyPageDisplayEverywhere();
}

// True means the move was requested, not that the page was reached, because goToPage gets no
// completion. False means no engine with page navigation or no canvas.
bool VXMDocManager::centerPageInView(int64_t page) {
  auto* pages = dynamic_cast<VXMPdfPageNavigation*>(current_pdf_engine.get());
  if (!pages || !main_skia_view) return false;
  pages->goToPage(page, nullptr);
  return true;
}

void VXMDocManager::applyPageDisplay() {
  const std::string mode = storedPageDisplay(userDefaults());
  const bool single = mode == "single";
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->setSinglePageMode(single);
  // The separate window has its own canvas, which needs the mode too; it is skipped while the
  // window is not visible.
  if (gpu_window && gpu_window->windowVisible())
    if (VXMSkiaView* canvas = gpu_window->skiaView()) canvas->setSinglePageMode(single);
  auto* pages = dynamic_cast<VXMPdfPageNavigation*>(current_pdf_engine.get());
  // Taken before the layout is changed, because the rebuild below may move the current page and
  // this is the page to bring back.
  const int64_t keep = pages ? pages->current_page_index() : pageState().current_page_index;
  const uint64_t start = vxm_perf_now();
  // Single and continuous both pass false for facing here. When the model answers false, the
  // resync and the recentering are skipped.
  if (pdf_model && pdf_model->applyFacingPageLayout(mode == "facing", storedFacingCoverPage(userDefaults()))) {
    resyncAfterModelChange(true);
    if (!centerPageInView(keep))
      tolvendi::ALog.generic_log("CO-1051: page display changed but page " + std::to_string(keep) + " could not be " +
                                     "brought back into view (no camera yet?)",
                                 tolvendi::tlog_level::debug);
  }
  const std::string event = "USER: page display (" + mode + ")";
  vxm_perf_end(start, event.c_str(), "");
}
