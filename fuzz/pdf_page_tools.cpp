// The page tools over any document, as a user turns them one after another:
// a redaction in the middle of the first page (whose walks of the page's
// text enter a few hundred forms, a page drawing more being refused), a
// watermark, a header and
// footer and Bates numbers on the first two pages (one of the three an input
// in a campaign), a crop of the second page, a blank page added at the end
// and moved to the front. Each tool either refuses with
// "pdf: " leaving the pages and the history as they were, or is one step.
// Then the document is saved as an incremental revision and as a full
// rebuild: each save that succeeds reads back with the pages' count, order,
// rotation and shown box, with every page's content as the document holds it
// after the edits, and with its first page as opened drawn as the document
// draws it
// (what the editor shows is what it writes; a page whose content breaks off
// in a damaged stream is compared by neither). Undoing every step gives the
// document as opened.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_page_picture.h"
#include "fuzz/pdf_pages.h"
#include "fuzz/pdf_warm.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/redact/redact.h"
#include "pdf/render/interp.h"
#include "pdf/save/save.h"
#include "pdf/stamp/bates.h"
#include "pdf/stamp/header_footer.h"
#include "pdf/stamp/watermark.h"

namespace {

using vxmfuzz::live_rows;

constexpr uint64_t kToolsMaxDecodedStream = 8u << 20;
// The forms the redaction's walks of the page's text enter: a page drawing
// more is refused (which the input checks as any refusal), so that a
// fan-out of nested forms costs this many, not the hundred thousand a user's
// redaction walks.
constexpr int64_t kToolsMaxTextForms = 256;
constexpr size_t kToolsMaxPages = 8;
// The page drawn: the second, the first page as opened (the first is the
// blank page added and moved to the front).
constexpr size_t kToolsDrawnPage = 1;
// The pages the watermark, header and footer and Bates numbers stamp: the
// first two (a range, not one page), so that an input of eight pages costs
// two pages of stamps, not eight, for each tool.
constexpr pdfm::BatchRange kToolsStamped{1, 2, 0};

struct ShownPage {
  int32_t rotation = 0;
  // The box shown: the crop box in use, else the media box.
  pdfm::Box box;
  // Null when the page's content does not parse whole (a damaged stream is
  // written anew only as far as it decodes, by design).
  std::shared_ptr<pdfc::ContentList> content;
};

pdfm::Box shown_box(const pdfm::PageRow& row) { return row.has_crop && row.crop_in_use ? row.crop_box : row.media_box; }

bool same_box(const pdfm::Box& a, const pdfm::Box& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

std::vector<ShownPage> shown_pages(pdfm::Doc& doc) {
  std::vector<ShownPage> out;
  for (int32_t r : live_rows(doc)) {
    pdfm::PageRow& row = doc.rows[static_cast<size_t>(r)];
    std::string error;
    const bool parsed = pdfm::parse_page(doc, r, &error);
    out.push_back({row.rotation, shown_box(row), parsed && !row.content->error ? row.content : nullptr});
  }
  return out;
}

// A refusal leaves the pages and the history as they were; a success is one
// more step.
void check_step(pdfm::Doc& doc, bool ok, const std::string& error, const std::string& prefix, int32_t steps_before,
                const std::vector<int32_t>& rows_before) {
  pdfm::History& history = pdfm::Doc::history(doc);
  if (!ok) {
    FUZZ_CHECK_MSG(error.rfind(prefix, 0) == 0, error);
    FUZZ_CHECK_MSG(history.cursor == steps_before, "a refusal left a step: " + error);
    FUZZ_CHECK(live_rows(doc) == rows_before);
    return;
  }
  FUZZ_CHECK_MSG(history.cursor == steps_before + 1, "one tool, " + std::to_string(history.cursor - steps_before) +
                                                         " steps");
}

void check_saved(const pdfm::SaveResult& saved, const std::vector<ShownPage>& shown, size_t drawn,
                 const std::vector<uint32_t>& picture) {
  if (!saved.ok) {
    FUZZ_CHECK_MSG(saved.message.rfind("pdf save: ", 0) == 0, saved.message);
    return;
  }
  pdfm::Doc back;
  back.limits.max_decoded_stream = kToolsMaxDecodedStream;
  pdfm::OpenResult opened = pdfm::Doc::open(back, saved.bytes, "");
  FUZZ_CHECK_MSG(opened.ok, "a saved file does not open: " + opened.message);
  std::vector<int32_t> rows = live_rows(back);
  FUZZ_CHECK_MSG(rows.size() == shown.size(), "saved with " + std::to_string(rows.size()) + " pages, not " +
                                                  std::to_string(shown.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const pdfm::PageRow& row = back.rows[static_cast<size_t>(rows[i])];
    FUZZ_CHECK_MSG(row.rotation == shown[i].rotation, "page " + std::to_string(i) + " lost its rotation");
    FUZZ_CHECK_MSG(same_box(shown_box(row), shown[i].box), "page " + std::to_string(i) + " shows another box");
    if (!shown[i].content) continue;
    std::string error;
    FUZZ_CHECK_MSG(pdfm::parse_page(back, rows[i], &error), "a saved page does not parse: " + error);
    FUZZ_CHECK_SAME(pdfc::join_spans(*shown[i].content),
                    pdfc::join_spans(*back.rows[static_cast<size_t>(rows[i])].content));
  }
  if (drawn < rows.size() && shown[drawn].content)
    vxmfuzz::check_same_picture(vxmfuzz::small_page_picture(back, rows[drawn]), picture,
                                "saved page " + std::to_string(drawn));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxmfuzz::warm_process_caches();
  pdfm::Doc doc;
  doc.limits.max_decoded_stream = kToolsMaxDecodedStream;
  if (!pdfm::Doc::open(doc, vxmfuzz::bytes(data, size), "").ok) return 0;
  const std::vector<int32_t> opened_rows = live_rows(doc);
  if (opened_rows.empty() || opened_rows.size() > kToolsMaxPages) return 0;
  const std::vector<ShownPage> opened = shown_pages(doc);
  pdfm::History& history = pdfm::Doc::history(doc);

  auto before = [&](int32_t* steps) {
    *steps = history.cursor;
    return live_rows(doc);
  };
  int32_t steps = 0;
  std::vector<int32_t> rows = before(&steps);

  {
    const pdfm::PageRow& first = doc.rows[static_cast<size_t>(rows[0])];
    const pdfm::Box& box = first.media_box;
    const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
    const double rw = std::fabs(box.x1 - box.x0) / 4, rh = std::fabs(box.y1 - box.y0) / 4;
    const pdfm::RedactReport r = pdfm::redact_rect(doc, rows[0], {cx - rw, cy - rh, cx + rw, cy + rh}, 0, 0, 0,
                                                      kToolsMaxTextForms);
    check_step(doc, r.ok, r.error, "pdf: redact: ", steps, rows);
  }
  // The three stamping tools: in a campaign an input turns the one its size
  // chooses (apart from its choice of save), each placing every element as
  // a verified edit; the seed runner turns all three, one after another.
  rows = before(&steps);
  if (vxmfuzz::checks_variant(size / 4, 0, 3)) {
    pdfm::WatermarkSpec spec;
    spec.text = "Draft";
    spec.style.opacity = 0.5;
    const pdfm::BatchResult r = pdfm::apply_watermark(doc, kToolsStamped, spec);
    check_step(doc, r.ok, r.error, "pdf: ", steps, rows);
  }
  rows = before(&steps);
  if (vxmfuzz::checks_variant(size / 4, 1, 3)) {
    pdfm::HeaderFooterSpec spec;
    spec.boxes = {"{date}", "", "{page} of {pages}", "", "Footer", ""};
    spec.date = "2026-12-20";
    const pdfm::BatchResult r = pdfm::apply_header_footer(doc, kToolsStamped, spec);
    check_step(doc, r.ok, r.error, "pdf: ", steps, rows);
  }
  rows = before(&steps);
  if (vxmfuzz::checks_variant(size / 4, 2, 3)) {
    pdfm::BatesSpec spec;
    spec.prefix = "X-";
    const pdfm::BatchResult r = pdfm::apply_bates(doc, kToolsStamped, spec);
    check_step(doc, r.ok, r.error, "pdf: ", steps, rows);
  }
  rows = before(&steps);
  if (rows.size() > 1) {
    const pdfm::PageOpResult r = pdfm::crop_pages(doc, {1}, 5, 5, 5, 5);
    check_step(doc, r.ok, r.error, "pdf: ", steps, rows);
  }
  rows = before(&steps);
  {
    const pdfm::PageOpResult r = pdfm::page_add(doc, static_cast<int32_t>(rows.size()) - 1, 200, 100);
    FUZZ_CHECK_MSG(r.ok, r.error);
    FUZZ_CHECK(live_rows(doc).size() == rows.size() + 1);
  }
  rows = before(&steps);
  {
    const pdfm::PageOpResult r = pdfm::page_move(doc, static_cast<int32_t>(rows.size()) - 1, 0);
    FUZZ_CHECK_MSG(r.ok, r.error);
  }

  const std::vector<ShownPage> shown = shown_pages(doc);
  const std::vector<int32_t> edited = live_rows(doc);
  const size_t drawn = std::min(kToolsDrawnPage, edited.size() - 1);
  const std::vector<uint32_t> picture = vxmfuzz::small_page_picture(doc, edited[drawn]);
  // Saved as the editor saves and rebuilt (one of the two an input in a
  // campaign).
  for (const int mode : {0, 2})
    if (vxmfuzz::checks_variant(size, mode / 2, 2)) check_saved(pdfm::Doc::assemble_default(doc, mode), shown, drawn, picture);

  while (history.undo(doc)) {
  }
  FUZZ_CHECK(pdfm::Doc::at_original_state(doc));
  FUZZ_CHECK(live_rows(doc) == opened_rows);
  const std::vector<ShownPage> undone = shown_pages(doc);
  for (size_t i = 0; i < undone.size(); ++i) {
    FUZZ_CHECK(undone[i].rotation == opened[i].rotation && same_box(undone[i].box, opened[i].box));
    if (undone[i].content && opened[i].content)
      FUZZ_CHECK_SAME(pdfc::join_spans(*opened[i].content), pdfc::join_spans(*undone[i].content));
  }
  return 0;
}
