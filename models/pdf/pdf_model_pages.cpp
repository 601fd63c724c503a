// Page operations, crop and rotation: one document-core step each, finished
// by the page-step finisher (proxy rebuild for the pages that changed, the
// history snapshot, the change callback) or logged as a refusal.
#include <algorithm>
#include <cmath>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/core/page_row.h"
#include "pdf/pages/page_ops.h"

// Index-based requests are turned into row ids, which stay apart from page positions: page_order
// gives the order, rows is looked up by id. A change takes the document mutex, gathers the
// affected rows, calls one pdfm function, then leaves the locked block before handing the result
// to a finisher; std::mutex is not recursive, so code that locks it again must not run inside. The
// read-only queries hold the same mutex for their whole body. This lookup takes no lock itself, so
// callers can use it while holding one, and it answers -1 for an index no int32 page position can
// hold.
int32_t VXMPdfModel::vxm_pageIdAtIndex(int64_t index) const {
  if (!_doc || index < 0 || index > INT32_MAX) return -1;
  return _doc->row_at(int32_t(index));
}

// A width or height that is not above zero, NaN included, means the new page copies the size of
// the page at index. That index is clamped to an existing page for the size lookup only: with 5
// pages, 9 reads the last page and -1 the first, while page_add still gets the caller's own index.
bool VXMPdfModel::pageAddAfterIndex(int64_t index, double width, double height) {
  if (!_doc || !_hold) return false;
  pdfm::PageOpResult r;
  std::vector<int32_t> invalidating;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (!(width > 0) || !(height > 0)) {
      const int64_t count = int64_t(_doc->page_order.size());
      if (count == 0) return false;
      const int32_t row = _doc->row_at(int32_t(std::clamp<int64_t>(index, 0, count - 1)));
      if (row < 0) return false;
      const pdfm::PageRow& p = _doc->rows[size_t(row)];
      const pdfm::Box box = p.has_crop ? p.crop_box : p.media_box;
      width = box.width();
      height = box.height();
      // Boxes are stored unrotated, so a quarter turn swaps the sides: a 600 by 800 box at
      // rotation 90 gives a new page of 800 by 600.
      if (p.rotation == 90 || p.rotation == 270) std::swap(width, height);
      // A box without a positive area falls back to the row's own width and height, which are
      // taken as they are, with no swap.
      if (!(width > 0) || !(height > 0)) {
        width = p.width;
        height = p.height;
      }
    }
    r = pdfm::page_add(*_doc, int32_t(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX)), width, height);
    // The new page's row is the last in rows wherever the page sits in the order, so its id is the
    // row count minus one.
    if (r.ok) invalidating.push_back(int32_t(_doc->rows.size()) - 1);
  }
  return vxm_finishPageOp(r, invalidating);
}

bool VXMPdfModel::pageDeleteAtIndexes(const std::vector<int32_t>& indexes, std::string* refusal) {
  if (!_doc || !_hold || indexes.empty()) {
    if (refusal) *refusal = _doc ? "pdf: page_delete: no valid page index given" : "pdf: no open document";
    return false;
  }
  pdfm::PageOpResult r;
  std::vector<int32_t> invalidating;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // Rows are looked up before the delete, while the indexes still name the pages the caller
    // meant. Indexes without a page are skipped here, but the core still receives the full list
    // and judges it.
    for (int32_t i : indexes)
      if (int32_t row = _doc->row_at(i); row >= 0) invalidating.push_back(row);
    r = pdfm::page_delete(*_doc, indexes);
  }
  if (!r.ok && refusal) *refusal = r.error;
  return vxm_finishPageOp(r, invalidating);
}

bool VXMPdfModel::pageDuplicateAtIndex(int64_t index) {
  if (!_doc || !_hold) return false;
  pdfm::PageOpResult r;
  std::vector<int32_t> invalidating;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // Clamping saturates an oversized index instead of letting the narrowing wrap it: 4294967296
    // becomes INT32_MAX, where a plain cast would give 0 and duplicate the first page.
    r = pdfm::page_duplicate(*_doc, int32_t(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX)));
    if (r.ok) invalidating.push_back(int32_t(_doc->rows.size()) - 1);
  }
  return vxm_finishPageOp(r, invalidating);
}

bool VXMPdfModel::pageDuplicateAtIndexes(const std::vector<int32_t>& indexes) {
  if (!_doc || !_hold || indexes.empty()) return false;
  pdfm::PageOpResult r;
  std::vector<int32_t> invalidating;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // The row count before the call marks where the copies begin: with 10 rows and two pages
    // duplicated, rows 10 and 11 are listed as changed.
    const int32_t before = int32_t(_doc->rows.size());
    r = pdfm::page_duplicate_pages(*_doc, indexes);
    if (r.ok)
      for (int32_t row = before; row < int32_t(_doc->rows.size()); ++row) invalidating.push_back(row);
  }
  return vxm_finishPageOp(r, invalidating);
}

bool VXMPdfModel::pageMoveFromIndex(int64_t from, int64_t to) {
  if (!_doc || !_hold) return false;
  pdfm::PageOpResult r;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    r = pdfm::page_move(*_doc, int32_t(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX)));
  }
  // A move changes the order but no page's content, so the list of changed rows is empty.
  return vxm_finishPageOp(r, {});
}

bool VXMPdfModel::pageMoveAtIndexes(const std::vector<int32_t>& indexes, int64_t gap) {
  if (!_doc || !_hold || indexes.empty()) return false;
  pdfm::PageOpResult r;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    r = pdfm::page_move_to_gap(*_doc, indexes, int32_t(std::clamp<int64_t>(gap, INT32_MIN, INT32_MAX)));
  }
  return vxm_finishPageOp(r, {});
}

// ---- Crop and rotation ------------------------------------------------------------------

std::optional<VXMPdfCropInfo> VXMPdfModel::cropInfoForPageIndex(int64_t index) {
  if (!_doc || !_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t row = vxm_pageIdAtIndex(index);
  if (row < 0) return std::nullopt;
  const pdfm::PageRow& p = _doc->rows[size_t(row)];
  // The margins here come from the page as it stands, and the cropped size below is worked out
  // from the same margins, so the two agree.
  const pdfm::Margins m = pdfm::crop_margins(*_doc, row);
  VXMPdfCropInfo info;
  info.top = m.top;
  info.left = m.left;
  info.bottom = m.bottom;
  info.right = m.right;
  info.pageWidth = p.width;
  info.pageHeight = p.height;
  pdfm::cropped_size(*_doc, row, m, &info.cropWidth, &info.cropHeight);
  // A crop box that is present but not in use is reported as no crop.
  info.hasCrop = p.has_crop && p.crop_in_use;
  info.rotate = p.rotation;
  return info;
}

std::optional<std::pair<double, double>> VXMPdfModel::croppedSizeForPageIndex(int64_t index, double top, double left,
                                                                              double bottom, double right) {
  if (!_doc || !_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t row = vxm_pageIdAtIndex(index);
  if (row < 0) return std::nullopt;
  // The size is computed for the margins the caller passes rather than the page's present ones, so
  // a crop can be tried out before it is applied.
  pdfm::Margins m;
  m.top = top;
  m.left = left;
  m.bottom = bottom;
  m.right = right;
  return pdfm::cropped_size(*_doc, row, m);
}

bool VXMPdfModel::pageCropAtIndexes(const std::vector<int32_t>& indexes, double top, double left, double bottom,
                                    double right) {
  if (!_doc || !_hold || indexes.empty()) return false;
  pdfm::PageOpResult r;
  std::vector<int32_t> invalidating;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    for (int32_t i : indexes)
      if (int32_t row = _doc->row_at(i); row >= 0) invalidating.push_back(row);
    r = pdfm::crop_pages(*_doc, indexes, top, left, bottom, right);
  }
  return vxm_finishStepOK(r.ok, r.error, r.undo_label, invalidating);
}

std::vector<int32_t> VXMPdfModel::cropPageRangeFrom(int64_t from, int64_t to, int64_t parity) {
  if (!_doc || !_hold) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  // Only 1 and 2 are passed on as a parity filter; another value becomes 0 instead of being
  // refused.
  const int32_t p = parity == 1 || parity == 2 ? int32_t(parity) : 0;
  return pdfm::pages_in_range(*_doc, int32_t(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX)),
                              int32_t(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX)), p);
}

// Answers -1 when there is no such page, which keeps that case apart from an unrotated page's 0.
int32_t VXMPdfModel::pageRotationForPageIndex(int64_t index) {
  if (!_doc || !_hold) return -1;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t row = vxm_pageIdAtIndex(index);
  return row < 0 ? -1 : _doc->rows[size_t(row)].rotation;
}

// The C++ remainder keeps the sign, so 450 reaches the core as 90, -90 stays -90, and 45 stays 45
// to be refused there. Reducing before the cast also keeps large 64-bit angles within int32.
bool VXMPdfModel::pageRotateAtIndexes(const std::vector<int32_t>& indexes, int64_t degrees) {
  if (!_doc || !_hold || indexes.empty()) return false;
  pdfm::PageOpResult r;
  std::vector<int32_t> invalidating;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    for (int32_t i : indexes)
      if (int32_t row = _doc->row_at(i); row >= 0) invalidating.push_back(row);
    // The remainder mod 360 is a multiple of 90 exactly when the degrees
    // are, so the core still refuses what it must.
    r = pdfm::page_rotate(*_doc, indexes, int32_t(degrees % 360));
  }
  return vxm_finishStepOK(r.ok, r.error, r.undo_label, invalidating);
}
