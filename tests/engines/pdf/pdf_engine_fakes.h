// A fake PDF model of one page whose layout and page commands answer their
// neutral values, for tests of the engine's other families to build on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/pdf/pdf_engine_calls.h"

class PdfOnePageFakeModel : public VXMPdfEngineCalls {
 public:
  int64_t contentRevision() const override { return 1; }
  bool facingPageLayout() const override { return false; }
  bool coverPageLayout() const override { return false; }
  int64_t organizeGridColumns() const override { return 0; }
  int pageCount() const override { return 1; }
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeList() override { return nullptr; }
  std::optional<std::string> pageSelfAtIndex(int64_t) override { return "p1"; }
  std::string layoutSnapshotJSONWithCurrentPage(int64_t) override { return ""; }
  bool pageDuplicateAtIndex(int64_t) override { return false; }
  bool pageDuplicateAtIndexes(const std::vector<int32_t>&) override { return false; }
  bool pageMoveFromIndex(int64_t, int64_t) override { return false; }
  bool pageMoveAtIndexes(const std::vector<int32_t>&, int64_t) override { return false; }
};
