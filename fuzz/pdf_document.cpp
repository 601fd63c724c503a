// The PDF document core over any bytes: opening gives a document or a
// refusal; every page's content is parsed; every page is turned and the first
// duplicated, then saved as an incremental revision and as a full rebuild.
// Each save that succeeds reads back with the edited pages (count, order,
// rotation) and with every page's content as the document had it; undoing
// the edits restores the pages as opened.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_pages.h"
#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/save/save.h"

namespace {

using vxmfuzz::live_rows;

// Bounds kept small so that one input never holds much memory or time.
constexpr uint64_t kDocumentMaxDecodedStream = 8u << 20;
constexpr size_t kDocumentMaxPages = 64;

// What a page must show after a save: its rotation and its parsed content
// (null when it did not parse, or parsed only because its content breaks off
// inside a stream that decodes with damage: written into a new stream, as a
// copied page's is, that content is refused when read again, by design).
struct PageState {
  int32_t rotation = 0;
  std::shared_ptr<pdfc::ContentList> content;
};

void check_saved(const pdfm::SaveResult& saved, const std::vector<PageState>& expected, int32_t tier) {
  if (!saved.ok) {
    FUZZ_CHECK_MSG(saved.message.rfind("pdf save: ", 0) == 0, saved.message);
    return;
  }
  FUZZ_CHECK_MSG(saved.report.tier == tier || (tier == 2 && saved.report.tier == 3),
                 "tier " + std::to_string(saved.report.tier));
  pdfm::Doc back;
  back.limits.max_decoded_stream = kDocumentMaxDecodedStream;
  pdfm::OpenResult opened = pdfm::Doc::open(back, saved.bytes, "");
  FUZZ_CHECK_MSG(opened.ok, "a saved file does not open: " + opened.message);
  std::vector<int32_t> rows = live_rows(back);
  FUZZ_CHECK_MSG(rows.size() == expected.size(), "saved with " + std::to_string(rows.size()) + " pages, not " +
                                                     std::to_string(expected.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    FUZZ_CHECK_MSG(back.rows[static_cast<size_t>(rows[i])].rotation == expected[i].rotation,
                   "page " + std::to_string(i) + " lost its rotation");
    if (!expected[i].content) continue;
    std::string error;
    FUZZ_CHECK_MSG(pdfm::parse_page(back, rows[i], &error), "a saved page does not parse: " + error);
    FUZZ_CHECK_SAME(pdfc::join_spans(*expected[i].content),
                    pdfc::join_spans(*back.rows[static_cast<size_t>(rows[i])].content));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pdfm::Doc doc;
  doc.limits.max_decoded_stream = kDocumentMaxDecodedStream;
  pdfm::OpenResult opened = pdfm::Doc::open(doc, vxmfuzz::bytes(data, size), "");
  if (!opened.ok) {
    FUZZ_CHECK(!opened.message.empty() && !doc.is_open());
    return 0;
  }
  std::vector<int32_t> rows = live_rows(doc);
  FUZZ_CHECK(static_cast<int32_t>(rows.size()) == doc.live_page_count());
  if (rows.empty() || rows.size() > kDocumentMaxPages) return 0;

  std::vector<PageState> opened_pages;
  for (int32_t r : rows) {
    std::string error;
    pdfm::PageRow& row = doc.rows[static_cast<size_t>(r)];
    const bool parsed = pdfm::parse_page(doc, r, &error);
    FUZZ_CHECK_MSG(parsed == row.parsed(), error);
    FUZZ_CHECK(parsed || !error.empty());
    opened_pages.push_back({row.rotation, parsed && !row.content->error ? row.content : nullptr});
  }

  std::vector<int32_t> all;
  for (size_t i = 0; i < rows.size(); ++i) all.push_back(static_cast<int32_t>(i));
  pdfm::PageOpResult turned = pdfm::page_rotate(doc, all, 90);
  FUZZ_CHECK_MSG(turned.ok, turned.error);
  // Copying can be refused (annotations that cannot be copied), never half done.
  pdfm::PageOpResult copied = pdfm::page_duplicate(doc, 0);
  FUZZ_CHECK_MSG(copied.ok || copied.error.rfind("pdf: ", 0) == 0, copied.error);
  FUZZ_CHECK(live_rows(doc).size() == rows.size() + (copied.ok ? 1 : 0));

  std::vector<PageState> edited;
  for (size_t i = 0; i < opened_pages.size(); ++i) {
    PageState p = opened_pages[i];
    p.rotation = (p.rotation + 90) % 360;
    edited.push_back(p);
    if (i == 0 && copied.ok) edited.push_back(p);
  }
  check_saved(pdfm::Doc::assemble_default(doc, 0), edited, 2);
  check_saved(pdfm::Doc::assemble_default(doc, 2), edited, 3);

  pdfm::History& history = pdfm::Doc::history(doc);
  while (history.undo(doc)) {
  }
  FUZZ_CHECK(pdfm::Doc::at_original_state(doc));
  std::vector<int32_t> restored = live_rows(doc);
  FUZZ_CHECK(restored == rows);
  for (size_t i = 0; i < rows.size(); ++i)
    FUZZ_CHECK(doc.rows[static_cast<size_t>(rows[i])].rotation == opened_pages[i].rotation);
  return 0;
}
