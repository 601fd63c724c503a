// Batch stamping through the model: Bates numbers, headers and footers,
// watermarks and their removal over a page range, each one step, and the
// batch dialog's queries (the range's pages, a stamp's rectangle, the count
// of removable watermarks). The stamping is the engine's (pdf/stamp/).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/stamp/bates.h"
#include "pdf/stamp/header_footer.h"
#include "pdf/stamp/stamp.h"
#include "pdf/stamp/watermark.h"

namespace {

// A 64-bit argument read as a 32-bit one, saturating instead of wrapping.
int32_t stamp_int32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The page limits saturate, so a "to" of 5000000000 becomes 2147483647 instead of wrapping to an
// unrelated page. Parity keeps the values 1 and 2; 3 or -1 turns into 0.
pdfm::BatchRange stamp_range(int64_t from, int64_t to, int64_t parity) {
  pdfm::BatchRange range;
  range.from = stamp_int32(from);
  range.to = stamp_int32(to);
  range.parity = parity == 1 || parity == 2 ? uint32_t(parity) : 0;
  return range;
}

// Positions 0 to 6 pass through and anything else becomes 5, so an out-of-range choice still gives
// a stamp rather than an error.
int32_t stamp_anchor(int64_t anchor) { return anchor >= 0 && anchor <= 6 ? int32_t(anchor) : 5; }

// Just the font number is checked here, falling back to 0. Size, colour and opacity reach the
// engine exactly as the caller gave them.
pdfm::StampStyle stamp_style(int64_t font, double size, double red, double green, double blue, double opacity) {
  pdfm::StampStyle style;
  style.font = font >= 0 && font <= 7 ? uint32_t(font) : 0;
  style.size = size;
  style.red = red;
  style.green = green;
  style.blue = blue;
  style.opacity = opacity;
  return style;
}

VXMPdfBatchResult stamp_no_document() {
  VXMPdfBatchResult r;
  r.error = "no document";
  return r;
}

}  // namespace

// Turns the range's row positions into page ids, the form in which vxm_finishBatch passes on the
// pages to invalidate. Positions that yield a negative id are left out. The caller holds the
// document lock.
std::vector<int32_t> VXMPdfModel::vxm_batchTouched(const pdfm::BatchRange& range) {
  std::vector<int32_t> ids;
  if (!_doc) return ids;
  for (int32_t position : pdfm::batch_pages(*_doc, range)) {
    const int32_t id = _doc->row_at(position);
    if (id >= 0) ids.push_back(id);
  }
  return ids;
}

// Translates the engine's result for the dialog and closes the step. The step's outcome comes from
// vxm_finishStepOK, so out.ok is what that call reports and not simply result.ok.
VXMPdfBatchResult VXMPdfModel::vxm_finishBatch(const pdfm::BatchResult& result,
                                               const std::vector<int32_t>& invalidating) {
  VXMPdfBatchResult out;
  out.ok = vxm_finishStepOK(result.ok, result.error, result.label, invalidating);
  out.pages = result.pages;
  if (!result.error.empty()) out.error = result.error;
  if (!result.first.empty()) out.first = result.first;
  if (!result.last.empty()) out.last = result.last;
  // Skipped pages make a warning, not an error: ok and pages stay as set above. For skipped pages
  // 3 and 7 the text starts "2 pages added in this session were skipped (pages 3, 7)"; for page 4
  // alone it reads "1 page ... was skipped (page 4)".
  if (!result.skipped.empty()) {
    out.skipped = result.skipped;
    const size_t n = result.skipped.size();
    std::string list;
    // The separator is chosen by whether the list is still empty, so no comma leads or trails.
    for (int32_t page : result.skipped) list += (list.empty() ? "" : ", ") + std::to_string(page);
    const char* plural = n == 1 ? "" : "s";
    out.warning = std::to_string(n) + " page" + plural + " added in this session " + (n == 1 ? "was" : "were") +
                  " skipped (page" + plural + " " + list +
                  "): they have no original content to stamp yet \u2014 save, reopen, then apply the watermark to "
                  "them.";
  }
  return out;
}

// The shared path of the four batch operations. It dereferences the hold and the document
// unchecked, so each public method tests both before calling.
VXMPdfBatchResult VXMPdfModel::vxm_runBatch(const pdfm::BatchRange& range,
                                            const std::function<pdfm::BatchResult(pdfm::Doc& doc)>& call) {
  pdfm::BatchResult result;
  std::vector<int32_t> touched;
  {
    // This block sets how long the lock is held: the page ids and the edit belong to one locked
    // stretch, so no other holder of the lock can change the document between them. The ids are
    // read before the call, from the rows as they stood before the edit.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    touched = vxm_batchTouched(range);
    result = call(*_doc);
  }
  // Runs after the lock above has been released, with both results already copied into locals.
  return vxm_finishBatch(result, touched);
}

// Goes through the same stamp_range as the apply methods, so the pages shown for a set of
// arguments are chosen by the same clamping and parity rules.
std::vector<int32_t> VXMPdfModel::batchPageRangeFrom(int64_t from, int64_t to, int64_t parity) {
  if (!_doc || !_hold) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return pdfm::batch_pages(*_doc, stamp_range(from, to, parity));
}

std::optional<pdfp::LayoutRect> VXMPdfModel::batchElementRectForPageIndex(int64_t pageIndex, const std::string& text,
                                                                          int64_t font, double size,
                                                                          double rotation, int64_t anchor,
                                                                          double marginH, double marginV) {
  if (!_doc || !_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t pageId = vxm_pageIdAtIndex(pageIndex);
  if (pageId < 0) return std::nullopt;
  double rect[4] = {0, 0, 0, 0};
  // The answer is geometry alone, so black and full opacity merely fill the style. Font and anchor
  // take the same fallbacks as in the apply methods, which keeps the rectangle in line with the
  // stamp for out-of-range choices.
  if (!pdfm::stamp_element_rect(*_doc, pageId, text, stamp_style(font, size, 0, 0, 0, 1), stamp_anchor(anchor), rect,
                                rotation, marginH, marginV))
    return std::nullopt;
  // The engine gives two corners, the layout wants an origin and a size: 10, 20, 110, 32 becomes x
  // 10, y 20, width 100, height 12.
  return pdfp::LayoutRect{rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]};
}

VXMPdfBatchResult VXMPdfModel::applyBatesFrom(int64_t from, int64_t to, int64_t parity, const std::string& prefix,
                                              const std::string& suffix, int64_t start, int64_t digits,
                                              int64_t anchor, double marginH, double marginV, int64_t font,
                                              double size, double red, double green, double blue) {
  if (!_doc || !_hold) return stamp_no_document();
  const pdfm::BatchRange range = stamp_range(from, to, parity);
  pdfm::BatesSpec spec;
  spec.prefix = prefix;
  spec.suffix = suffix;
  spec.start = start;
  spec.digits = stamp_int32(digits);
  spec.anchor = stamp_anchor(anchor);
  spec.margin_h = marginH;
  spec.margin_v = marginV;
  spec.style = stamp_style(font, size, red, green, blue, 1);
  // The lambda captures range and spec by reference; that holds because vxm_runBatch calls it
  // before returning and does not keep it.
  return vxm_runBatch(range, [&](pdfm::Doc& doc) { return pdfm::apply_bates(doc, range, spec); });
}

VXMPdfBatchResult VXMPdfModel::applyHeaderFooterFrom(int64_t from, int64_t to, int64_t parity,
                                                     const std::string& topLeft, const std::string& topCenter,
                                                     const std::string& topRight, const std::string& bottomLeft,
                                                     const std::string& bottomCenter, const std::string& bottomRight,
                                                     const std::string& dateText, double marginH, double marginV,
                                                     int64_t font, double size, double red, double green,
                                                     double blue) {
  if (!_doc || !_hold) return stamp_no_document();
  const pdfm::BatchRange range = stamp_range(from, to, parity);
  pdfm::HeaderFooterSpec spec;
  // The boxes are told apart by position alone: top left to right, then bottom left to right.
  // Changing the order here would move texts to other corners.
  spec.boxes = {topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight};
  spec.date = dateText;
  spec.margin_h = marginH;
  spec.margin_v = marginV;
  spec.style = stamp_style(font, size, red, green, blue, 1);
  return vxm_runBatch(range, [&](pdfm::Doc& doc) { return pdfm::apply_header_footer(doc, range, spec); });
}

VXMPdfBatchResult VXMPdfModel::applyWatermarkFrom(int64_t from, int64_t to, int64_t parity, const std::string& text,
                                                  int64_t medium, double rotation, double opacity, int64_t anchor,
                                                  double marginH, double marginV, int64_t font, double size,
                                                  double red, double green, double blue) {
  if (!_doc || !_hold) return stamp_no_document();
  const pdfm::BatchRange range = stamp_range(from, to, parity);
  pdfm::WatermarkSpec spec;
  spec.text = text;
  spec.rotation = rotation;
  spec.scale = 1;
  spec.anchor = uint32_t(stamp_anchor(anchor));
  // Only 0 and 1 are taken as given; any other medium falls back to the annotation kind. The
  // anchor has its own fallback in stamp_anchor.
  spec.medium = medium == 0 || medium == 1 ? uint32_t(medium) : uint32_t(pdfm::watermark_annotation);
  spec.margin_h = marginH;
  spec.margin_v = marginV;
  spec.style = stamp_style(font, size, red, green, blue, opacity);
  return vxm_runBatch(range, [&](pdfm::Doc& doc) { return pdfm::apply_watermark(doc, range, spec); });
}

VXMPdfBatchResult VXMPdfModel::removeWatermarksFrom(int64_t from, int64_t to, int64_t parity) {
  if (!_doc || !_hold) return stamp_no_document();
  const pdfm::BatchRange range = stamp_range(from, to, parity);
  return vxm_runBatch(range, [&](pdfm::Doc& doc) { return pdfm::remove_watermarks(doc, range); });
}

int64_t VXMPdfModel::removableWatermarkCount() {
  if (!_doc || !_hold) return 0;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  // The count is reused while the content revision stands still. The test for a negative value
  // keeps an unset count from being answered when the revisions happen to agree.
  if (_watermarkCountRevision == _contentRevision && _watermarkCount >= 0) return _watermarkCount;
  // Counts over a default-constructed range, not over the range chosen in the dialog.
  _watermarkCount = pdfm::count_removable_watermarks(*_doc, pdfm::BatchRange{});
  _watermarkCountRevision = _contentRevision;
  return _watermarkCount;
}
