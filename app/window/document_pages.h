// VXMDocumentPages: the document's pages as the window's page control sees them,
// over the document controller (held weakly): the engine navigates pages
// when the controller's PDF engine offers VXMPdfPageNavigation; the pages and
// their sizes are the controller's last layout snapshot, all spreads
// together. A jump runs in a later main-queue turn and does nothing once the
// controller or its engine is gone. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "app/window/page_control_model.h"
#include "engines/values/layout_snapshot.h"

class VXMDocManager;

class VXMDocumentPages : public VXMPagesSource {
 public:
  explicit VXMDocumentPages(std::weak_ptr<VXMDocManager> doc) : doc_(std::move(doc)) {}

  bool supportsPages() const;
  std::optional<VXMLayoutPage> page(int64_t index) const;

  // VXMPagesSource.
  bool navigable() const override { return supportsPages(); }
  int64_t currentPageIndex() const override;
  int64_t pageCount() const override;
  std::optional<std::pair<double, double>> pageSize(int64_t index) const override;
  void goToPage(int64_t index) override;

 private:
  std::weak_ptr<VXMDocManager> doc_;
};
