/*
 * Holds the choices a page dialog edits and works out on request what its widgets show.
 * Constructors turn the caller's facts into a starting choice, setters change one value at a time,
 * and the texts, counts and confirm states are computed from the stored parameters whenever asked
 * for, so there is no derived state to keep in step. Margins are stored in points and meet the
 * display unit only when read, written or formatted. Page numbers count from 1.
 */
#include "pdfui/pages/page_dialog_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The upper limit of a written margin in points, whatever the display unit.
constexpr double kCropMaxPt = 100000;
constexpr double kCropPreviewHeight = 150;

std::string page_dialog_count(int64_t n) { return n == 1 ? std::string("1 page") : std::to_string(n) + " pages"; }

}  // namespace

int64_t vxmClampPageNumber(int64_t value, int64_t count) {
  if (value < 1) return 1;
  // The upper bound never drops below 1, so an empty document still yields page 1: 7 with a count
  // of 5 gives 5, with a count of 0 gives 1.
  return std::min(value, std::max<int64_t>(count, 1));
}

std::optional<int64_t> vxmParsePageNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so the end check is what turns away
  // "12a". A number too large for int64_t comes back as an error in ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+' ||
      value < 1)
    return std::nullopt;
  return value;
}

// ---- Crop Pages -----------------------------------------------------------------------------

VXMCropPagesModel::VXMCropPagesModel(const VXMCropPagesInfo& info, const std::string& unitName)
    : info_(info), units_(vxmSetupUnitsFromShort(unitName)) {
  // Taken as given, without the clamp of setMargin(), so a margin can start out negative;
  // preview() floors such values at 0.
  params_.margins = info.current;
  params_.range.all = true;
  params_.range.parity = 0;
  const int64_t last = info.pageCount > 1 ? info.pageCount : 1;
  const int64_t page = info.pageNumber < 1 ? 1 : std::min(info.pageNumber, last);
  params_.range.from = params_.range.to = page;
}

double& VXMCropPagesModel::field(VXMCropMargin which) {
  switch (which) {
    case VXMCropMargin::top:
      return params_.margins.top;
    case VXMCropMargin::left:
      return params_.margins.left;
    case VXMCropMargin::bottom:
      return params_.margins.bottom;
    case VXMCropMargin::right:
      break;
  }
  return params_.margins.right;
}

double VXMCropPagesModel::marginPt(VXMCropMargin which) const {
  // The cast only lets this const reader share field(); the value is copied out and nothing is
  // written.
  return const_cast<VXMCropPagesModel*>(this)->field(which);
}

double VXMCropPagesModel::margin(VXMCropMargin which) const { return marginPt(which) / vxmPointsPerUnit(units_); }

void VXMCropPagesModel::setMargin(VXMCropMargin which, double valueInUnits) {
  const double pt = valueInUnits * vxmPointsPerUnit(units_);
  // Written as !(pt > 0) so that NaN is stored as 0 too, along with negative values.
  field(which) = !(pt > 0) ? 0 : std::min(pt, kCropMaxPt);
}

void VXMCropPagesModel::setToZero() { params_.margins = {}; }

std::pair<double, double> VXMCropPagesModel::croppedSizePt() const {
  const VXMCropMarginsPt& m = params_.margins;
  return {info_.pageWidthPt - m.left - m.right, info_.pageHeightPt - m.top - m.bottom};
}

bool VXMCropPagesModel::tooSmall() const {
  const auto [w, h] = croppedSizePt();
  // Overlapping margins give a negative size, which also counts as too small: 612 wide with 400
  // left and 300 right leaves -88.
  return w < 0.5 || h < 0.5;
}

int64_t VXMCropPagesModel::selectedPageCount() const {
  const VXMCropPageRange& r = params_.range;
  int64_t lo = 1, hi = info_.pageCount;
  if (!r.all) {
    // A reversed range counts no pages, which keeps canConfirm() false.
    if (r.to < r.from) return 0;
    lo = std::max<int64_t>(r.from, 1);
    hi = std::min(r.to, info_.pageCount);
  }
  int64_t n = 0;
  for (int64_t page = lo; page <= hi; ++page) {
    // Parity 1 keeps odd pages, 2 even ones, and any other value both: 3 to 8 with parity 1 counts
    // pages 3, 5 and 7.
    if (r.parity == 1 && page % 2 == 0) continue;
    if (r.parity == 2 && page % 2 == 1) continue;
    ++n;
  }
  return n;
}

std::string VXMCropPagesModel::formatLength(double points) const {
  const double value = points / vxmPointsPerUnit(units_);
  std::string text = units_ == VXMSetupUnits::millimeters ? decimalFormatter0(value) : decimalFormatter2(value);
  return text.empty() ? std::string("0") : text;
}

std::string VXMCropPagesModel::sizeDescription() const {
  const auto [w, h] = croppedSizePt();
  const std::string unit = vxmUnitShortName(units_);
  return "Cropped page size: " + formatLength(w) + " " + unit + " x " + formatLength(h) + " " + unit;
}

std::string VXMCropPagesModel::countText() const { return page_dialog_count(selectedPageCount()); }

VXMCropPagesModel::Preview VXMCropPagesModel::preview() const {
  const double W = info_.pageWidthPt, H = info_.pageHeightPt;
  Preview p;
  // A 612 x 792 page comes out about 115.9 wide. The floor of 24 keeps a very narrow page visible,
  // at the price of sx and sy differing; a height of 0 takes the fixed width instead of dividing
  // by it.
  p.width = H > 0 ? std::max(W / H * kCropPreviewHeight, 24.0) : 115.5;
  const double sx = p.width / (W <= 1 ? 1 : W), sy = kCropPreviewHeight / (H <= 1 ? 1 : H);
  const VXMCropMarginsPt& m = params_.margins;
  const double left = std::max(m.left, 0.0) * sx, right = std::max(m.right, 0.0) * sx;
  const double top = std::max(m.top, 0.0) * sy, bottom = std::max(m.bottom, 0.0) * sy;
  p.boxX = left;
  p.boxY = top;
  p.boxW = std::max(p.width - left - right, 0.0);
  p.boxH = std::max(kCropPreviewHeight - top - bottom, 0.0);
  p.boxOpacity = p.boxW > 0 && p.boxH > 0 ? 1 : 0;
  return p;
}

// ---- Insert Pages ------------------------------------------------------------------------------

VXMInsertPagesModel::VXMInsertPagesModel(const VXMInsertPagesInfo& info)
    : VXMPageSelectionModel(info, info.sourcePageCount) {
  params_.pages.all = true;
  params_.pages.from = 1;
  params_.pages.to = std::max<int64_t>(info.sourcePageCount, 1);
  params_.placement = VXMInsertPlacement::after;
  params_.anchorPage = info.destPageNumber < 1
                           ? 1
                           : std::min(info.destPageNumber, std::max<int64_t>(info.destPageCount, 1));
}

std::string VXMInsertPagesModel::sourceDescription() const {
  std::string text = page_dialog_count(info_.sourcePageCount);
  if (info_.sourceEncrypted) text += " \u00B7 encrypted (opened with its password)";
  if (info_.sourceRecovered) text += " \u00B7 damaged and repaired to be read";
  return text;
}

int64_t VXMInsertPagesModel::insertionIndex() const {
  return vxmInsertionIndex(params_.placement, params_.anchorPage, info_.destPageCount);
}

std::string VXMInsertPagesModel::placementSummary() const {
  const int64_t n = int64_t(params_.pages.pageNumbers(info_.sourcePageCount).size());
  if (n == 0) return "This range names no page.";
  // The index counts from 0 and the text from 1: 3 pages at index 4 become pages 5–7.
  const int64_t i = insertionIndex();
  return std::to_string(n) + " " + (n == 1 ? "page" : "pages") + " will become pages " + std::to_string(i + 1) +
         "\u2013" + std::to_string(i + n) + " of this document, " + "as one undoable step.";
}

// ---- Extract Pages ----------------------------------------------------------------------------

VXMExtractPagesModel::VXMExtractPagesModel(const VXMExtractPagesInfo& info)
    : VXMPageSelectionModel(info, info.pageCount) {
  params_.pages.all = false;
  if (!info.preselected.empty()) {
    // Only the lowest and highest selected pages count, so gaps are filled: 2, 4 and 9 in a 6-page
    // document give 2 to 6. The outer max calls keep both ends at 1 or above and in order.
    const auto [lo, hi] = std::minmax_element(info.preselected.begin(), info.preselected.end());
    params_.pages.from = std::max<int64_t>(1, std::min(info.pageCount, *lo));
    params_.pages.to = std::max(params_.pages.from, std::min(info.pageCount, *hi));
  } else {
    params_.pages.from = params_.pages.to =
        info.pageNumber < 1 ? 1 : std::min(info.pageNumber, std::max<int64_t>(info.pageCount, 1));
  }
}

std::string VXMExtractPagesModel::countText() const { return page_dialog_count(selectedPageCount()); }
