// The PDF engine's page layout as the controller keeps it: the snapshot,
// its page count (the pages of all spreads) and the current page clamped to
// it. The status row's page control hears of both through pagesChanged.
// The menus' page moves go through the engine's page navigation.
#include <algorithm>

#include "app/controller/doc_manager.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;

}  // namespace

void VXMDocManager::layout_changed(const VXMLayoutSnapshot& snapshot) {
  layout_snapshot = snapshot;
  // Pages are counted across spreads, so spreads of 1, 2 and 2 pages give 5, and an incoming index
  // of 7 is clamped to 4. The inner max keeps the upper bound at 0 for an empty layout, since
  // std::clamp requires a bound no lower than 0 here.
  int64_t count = 0;
  for (const VXMLayoutSpread& spread : snapshot.spreads) count += int64_t(spread.pages.size());
  page_count = count;
  current_page_index = std::clamp<int64_t>(snapshot.currentPageIndex, 0, std::max<int64_t>(count - 1, 0));
  // The stored copy gets the clamped index as well, so snapshot and controller agree before
  // pagesChanged is emitted.
  layout_snapshot->currentPageIndex = current_page_index;
  Q_EMIT pagesChanged();
}

bool VXMDocManager::updateCurrentPageMarker(int64_t index) {
  // Before the first layout there is nothing to mark: the index stays as it is and no signal goes
  // out.
  if (!layout_snapshot) return false;
  current_page_index = std::clamp<int64_t>(index, 0, std::max<int64_t>(page_count - 1, 0));
  layout_snapshot->currentPageIndex = current_page_index;
  Q_EMIT pagesChanged();
  return true;
}

void VXMDocManager::goToLayoutPage(int64_t index, const std::string& label) {
  if (!dynamic_cast<VXMPdfPageNavigation*>(current_pdf_engine.get())) {
    tolvendi::ALog.generic_log("Layout \u25B8 " + label + ": this document has no page model \u2014 ignored",
                               tolvendi::tlog_level::debug);
    return;
  }
  const int64_t count = menuPageCount();
  // With 5 pages, Next on page index 4 asks for 5 and stays at 4, and Previous on 0 stays at 0.
  // When the count is not known to be at least 1, only negative indexes are corrected and the
  // engine judges the rest.
  const int64_t page = count < 1 ? std::max<int64_t>(index, 0) : std::clamp<int64_t>(index, 0, count - 1);
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, page, label] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    // Looked up again because the engine checked above may have been replaced or dropped before
    // this task runs.
    auto* nav = self ? dynamic_cast<VXMPdfPageNavigation*>(self->current_pdf_engine.get()) : nullptr;
    if (!nav) return;
    nav->goToPage(page, [weak, page, label](VXMResult<void> result) {
      std::shared_ptr<VXMDocManager> s = weak.lock();
      if (!s) return;
      // The current page moves only once the engine reports success; a failure leaves it unchanged
      // and is logged.
      if (result.ok())
        s->current_page_index = page;
      else
        tolvendi::ALog.generic_log("Layout \u25B8 " + label + ": the engine did not handle goto page " +
                                       std::to_string(page),
                                   tolvendi::tlog_level::warning);
    });
  });
}

void VXMDocManager::x_first_page() { goToLayoutPage(0, "First Page"); }
void VXMDocManager::x_prev_page() { goToLayoutPage(menuCurrentPage() - 1, "Previous Page"); }
void VXMDocManager::x_next_page() { goToLayoutPage(menuCurrentPage() + 1, "Next Page"); }
void VXMDocManager::x_last_page() { goToLayoutPage(std::max<int64_t>(menuPageCount() - 1, 0), "Last Page"); }
