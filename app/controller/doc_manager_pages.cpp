// The PDF engine's page layout as the controller keeps it: the snapshot,
// its page count (the pages of all spreads) and the current page clamped to
// it. The status row's page control hears of both through pagesChanged.
#include <algorithm>

#include "app/controller/doc_manager.h"

void VXMDocManager::layout_changed(const VXMLayoutSnapshot& snapshot) {
  layout_snapshot = snapshot;
  int64_t count = 0;
  for (const VXMLayoutSpread& spread : snapshot.spreads) count += int64_t(spread.pages.size());
  page_count = count;
  current_page_index = std::clamp<int64_t>(snapshot.currentPageIndex, 0, std::max<int64_t>(count - 1, 0));
  layout_snapshot->currentPageIndex = current_page_index;
  Q_EMIT pagesChanged();
}

bool VXMDocManager::updateCurrentPageMarker(int64_t index) {
  if (!layout_snapshot) return false;
  current_page_index = std::clamp<int64_t>(index, 0, std::max<int64_t>(page_count - 1, 0));
  layout_snapshot->currentPageIndex = current_page_index;
  Q_EMIT pagesChanged();
  return true;
}
