/*
 * Holds the stamping choices and derives from them what the dialog shows. The constructor lays
 * down the kind's defaults; after that, edit and the setters alter params first and call tell
 * second, so a listener on changed reads the new values. Results are worked out afresh from params
 * and info on each call, which leaves no cached copy to keep in step. selectedPageCount is the
 * base for the Bates preview, the count text and canApply, so a change to its rules moves those
 * three together.
 */
#include "pdfui/stamping/batch_ops_model.h"

#include <algorithm>
#include <cstdio>

#include "pdfui/commands/command_text.h"
#include "pdfui/common/raw_names.h"

namespace vxm::pdfui {

const char* const kVXMBatchFontNames[8] = {"Helvetica",  "Helvetica Bold", "Helvetica Oblique", "Times",
                                           "Times Bold", "Times Italic",   "Courier",           "Courier Bold"};
const char* const kVXMBatchAnchorNames[7] = {"Top Left",      "Top Centre",   "Top Right", "Bottom Left",
                                             "Bottom Centre", "Bottom Right", "Centre"};
const char* const kVXMBatchParityNames[3] = {"Even and Odd Pages", "Odd Pages Only", "Even Pages Only"};

VXMBatchOpsModel::VXMBatchOpsModel(VXMBatchKind k, VXMBatchInfo i, VXMSetupUnits u)
    : kind(k), info(std::move(i)), units(u) {
  // Ends the range on the last page, so switching from All to From starts with the whole document
  // selected. The floor of 1 keeps the range on a valid page number when pageCount is 0.
  params.range.to = std::max<int64_t>(info.pageCount, 1);
  params.bottomRight = "{page} / {pages}";
  params.dateText = info.todayText;
  params.text = "DRAFT";
  switch (kind) {
    case VXMBatchKind::bates:
      params.anchor = 5;
      params.appearance.sizePt = 10;
      break;
    case VXMBatchKind::headerFooter:
      params.anchor = 5;
      params.appearance.sizePt = 9;
      break;
    case VXMBatchKind::watermark:
      params.anchor = 6;
      params.appearance.opacity = 0.25;
      params.appearance.sizePt = 60;
      params.appearance.red = params.appearance.green = params.appearance.blue = 0.5;
      break;
  }
}

void VXMBatchOpsModel::tell() {
  if (changed) changed();
}

void VXMBatchOpsModel::edit(const std::function<void(VXMBatchParams&)>& change) {
  change(params);
  tell();
}

int64_t VXMBatchOpsModel::selectedPageCount() const {
  const int64_t n = info.pageCount;
  if (n <= 0) return 0;
  const VXMBatchPageRange& r = params.range;
  const int64_t first = r.all ? 1 : std::max<int64_t>(r.from, 1);
  const int64_t last = r.all ? n : std::min(r.to, n);
  // From and To are clamped separately and never swapped, so a range such as 8 to 3 arrives here
  // and counts as no pages.
  if (last < first) return 0;
  const int64_t all = last - first + 1;
  if (r.parity != 1 && r.parity != 2) return all;
  // Odd pages in first .. last, then the even ones are the rest.
  const int64_t odd = (last + 1) / 2 - first / 2;
  // For pages 2 to 7, odd is (7 + 1) / 2 - 2 / 2 = 3, namely 3, 5 and 7, and the even count is 6 -
  // 3 = 3.
  return r.parity == 1 ? odd : all - odd;
}

std::string VXMBatchOpsModel::batesLabel(int64_t number, int64_t digits) const {
  char text[48];
  // The width is a minimum, so a longer number is printed in full: 1234 with 3 digits stays 1234.
  // The cap of 40 keeps the padded text and its terminator within the 48 bytes.
  std::snprintf(text, sizeof text, "%0*lld", int(std::clamp<int64_t>(digits, 0, 40)),
                static_cast<long long>(std::max<int64_t>(number, 0)));
  return params.prefix + text + params.suffix;
}

std::string VXMBatchOpsModel::batesPreview() const {
  const int64_t count = selectedPageCount();
  if (count < 1) return {};
  const int64_t digits = std::clamp<int64_t>(params.digits, 1, 15);
  if (count == 1) return batesLabel(params.start, digits);
  // Numbers run over the selected pages, not over page numbers: start 98 with 5 pages and 3 digits
  // gives 098 to 102, whichever pages those are.
  return batesLabel(params.start, digits) + " \u2026 " + batesLabel(params.start + count - 1, digits);
}

std::string VXMBatchOpsModel::permanenceText() const {
  if (!permanent())
    return "This is written as a Watermark annotation: it prints, and it can be taken off later with Layout "
           "\u25B8 Remove Watermarks.";
  return "This is written into the page content: it prints, it is part of the extracted text, and after saving it "
         "cannot be removed \u2014 only undone with Ctrl+Z before you save.";
}

bool VXMBatchOpsModel::canApply() const {
  // Written as a negated comparison so that a NaN size is refused along with zero and negative
  // ones.
  if (selectedPageCount() < 1 || !(params.appearance.sizePt > 0)) return false;
  switch (kind) {
    case VXMBatchKind::bates:
      return params.start >= 0;
    case VXMBatchKind::headerFooter:
      return !(params.topLeft.empty() && params.topCenter.empty() && params.topRight.empty() &&
               params.bottomLeft.empty() && params.bottomCenter.empty() && params.bottomRight.empty());
    case VXMBatchKind::watermark: {
      return hasNonBlank(params.text);
    }
  }
  return false;
}

double VXMBatchOpsModel::shownMargin(double points) const { return points / vxmPointsPerUnit(units); }

namespace {

double batch_margin_points(double shown, VXMSetupUnits units) {
  const double points = shown * vxmPointsPerUnit(units);
  // Negative input and NaN both fail this comparison and become a margin of 0.
  if (!(points > 0)) return 0;
  return std::min(points, 100000.0);
}

}  // namespace

void VXMBatchOpsModel::setMarginH(double shown) {
  params.marginHPt = batch_margin_points(shown, units);
  tell();
}

void VXMBatchOpsModel::setMarginV(double shown) {
  params.marginVPt = batch_margin_points(shown, units);
  tell();
}

void VXMBatchOpsModel::setFrom(int64_t page) {
  // The inner max keeps the upper bound from dropping below 1, since std::clamp is undefined when
  // its bounds are reversed.
  params.range.from = std::clamp<int64_t>(page, 1, std::max<int64_t>(info.pageCount, 1));
  tell();
}

void VXMBatchOpsModel::setTo(int64_t page) {
  params.range.to = std::clamp<int64_t>(page, 1, std::max<int64_t>(info.pageCount, 1));
  tell();
}

void VXMBatchOpsModel::setColor(double red, double green, double blue) {
  params.appearance.red = std::clamp(red, 0.0, 1.0);
  params.appearance.green = std::clamp(green, 0.0, 1.0);
  params.appearance.blue = std::clamp(blue, 0.0, 1.0);
  tell();
}

std::string VXMBatchOpsModel::selectedCountText() const { return countedWord(selectedPageCount(), "page"); }

const char* batchKindName(VXMBatchKind kind) {
  static const char* const names[3] = {"Bates Numbering", "Header and Footer", "Watermark"};
  // The remainder keeps the index inside the table for a value outside the enum.
  return names[static_cast<uint8_t>(kind) % 3];
}

std::string VXMBatchOpsModel::windowTitle() const { return batchKindName(kind); }

std::string VXMBatchOpsModel::groupTitle() const {
  return kind == VXMBatchKind::bates ? "Numbering" : windowTitle();
}

std::string VXMBatchOpsModel::identifierPrefix() const {
  static constexpr VXMNamedValue<VXMBatchKind> kPrefixes[] = {{VXMBatchKind::bates, "vxm.dialog.bates"},
                                                              {VXMBatchKind::headerFooter, "vxm.dialog.headerfooter"}};
  return nameOfValue(kPrefixes, kind, "vxm.dialog.watermark");
}

}  // namespace vxm::pdfui
