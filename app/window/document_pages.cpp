/*
 * Answers page questions from two sources: the current index and jumps come from the PDF engine's
 * navigation interface, counts and sizes from the controller's layout snapshot. Either source can
 * be absent while the other is there.
 */
#include "app/window/document_pages.h"

#include "app/controller/doc_manager.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "platform/core/main_queue.h"

namespace {

// Null without a controller, without a PDF engine, or when that engine does not implement page
// navigation.
VXMPdfPageNavigation* navigationOf(const std::shared_ptr<VXMDocManager>& doc) {
  return doc && doc->current_pdf_engine ? dynamic_cast<VXMPdfPageNavigation*>(doc->current_pdf_engine.get())
                                        : nullptr;
}

}  // namespace

bool VXMDocumentPages::supportsPages() const { return navigationOf(doc_.lock()) != nullptr; }

int64_t VXMDocumentPages::currentPageIndex() const {
  const VXMPdfPageNavigation* nav = navigationOf(doc_.lock());
  // Zero also stands for no navigation, so supportsPages() has to tell the cases apart.
  return nav ? nav->current_page_index() : 0;
}

int64_t VXMDocumentPages::pageCount() const {
  const std::shared_ptr<VXMDocManager> doc = doc_.lock();
  if (!doc || !doc->pageState().layout_snapshot) return 0;
  int64_t count = 0;
  for (const VXMLayoutSpread& spread : doc->pageState().layout_snapshot->spreads) count += int64_t(spread.pages.size());
  return count;
}

std::optional<VXMLayoutPage> VXMDocumentPages::page(int64_t index) const {
  const std::shared_ptr<VXMDocManager> doc = doc_.lock();
  // A negative index must stop here, since it would pass the size test below and wrap in the cast
  // to size_t.
  if (!doc || !doc->pageState().layout_snapshot || index < 0) return std::nullopt;
  for (const VXMLayoutSpread& spread : doc->pageState().layout_snapshot->spreads) {
    if (index < int64_t(spread.pages.size())) return spread.pages[size_t(index)];
    // Makes the index relative to the next spread. With spreads of 1, 2 and 2 pages, index 3
    // becomes 2, then 0: the first page of the third spread.
    index -= int64_t(spread.pages.size());
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> VXMDocumentPages::pageSize(int64_t index) const {
  const std::optional<VXMLayoutPage> p = page(index);
  if (!p) return std::nullopt;
  return std::make_pair(p->widthPt, p->heightPt);
}

void VXMDocumentPages::goToPage(int64_t index) {
  std::weak_ptr<VXMDocManager> weak = doc_;
  // The weak capture keeps a waiting jump from prolonging the controller's life.
  platform::MainQueue::shared().post([weak, index] {
    if (VXMPdfPageNavigation* nav = navigationOf(weak.lock())) nav->goToPage(index, {});
  });
}
