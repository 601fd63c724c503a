// The models of the page dialogs (Crop Pages, Insert Pages, Extract Pages):
// the choices each dialog edits, the clamps every write passes through and
// the texts and states derived from them. Plain C++; the dialogs' widgets
// (page_dialogs.h) only show them and feed them. The values handed back are
// those of app/controller/page_tools.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/controller/page_tools.h"
#include "app/window/setup_units.h"

// A page-number field's write: 1 below 1, else at most max(count, 1).
int64_t vxmClampPageNumber(int64_t value, int64_t count);
// The page-number field's reading of typed text: plain digits (no sign,
// grouping or fraction) naming at least 1; none for anything else.
std::optional<int64_t> vxmParsePageNumber(const std::string& text);

// ---- Crop Pages -----------------------------------------------------------------------------

enum class VXMCropMargin { top, left, bottom, right };

class VXMCropPagesModel {
 public:
  // The present crop, every page, both parities, From and To at the current
  // page (clamped); the display unit named by the settings' short unit name.
  VXMCropPagesModel(const VXMCropPagesInfo& info, const std::string& unitName);

  const VXMCropPagesInfo& info() const { return info_; }
  const VXMCropPagesParams& params() const { return params_; }
  VXMSetupUnits units() const { return units_; }

  // A margin in the display unit; a write is clamped to 0 … 100000 points.
  double margin(VXMCropMargin which) const;
  void setMargin(VXMCropMargin which, double valueInUnits);
  double marginPt(VXMCropMargin which) const;
  void setToZero();
  void setAll(bool all) { params_.range.all = all; }
  void setFrom(int64_t v) { params_.range.from = vxmClampPageNumber(v, info_.pageCount); }
  void setTo(int64_t v) { params_.range.to = vxmClampPageNumber(v, info_.pageCount); }
  void setParity(int64_t parity) { params_.range.parity = parity; }

  // The page the margins leave (points), and whether it is under 0.5 points
  // either way.
  std::pair<double, double> croppedSizePt() const;
  bool tooSmall() const;
  int64_t selectedPageCount() const;
  // "Cropped page size: 612 pt x 792 pt", in the display unit.
  std::string sizeDescription() const;
  // "1 page" or "N pages".
  std::string countText() const;
  bool canConfirm() const { return !tooSmall() && selectedPageCount() >= 1; }

  // The preview: 150 high and `width` wide, the crop box at its place (its
  // opacity 0 when either side is 0).
  struct Preview {
    double width = 0;
    double boxX = 0, boxY = 0, boxW = 0, boxH = 0;
    double boxOpacity = 0;
  };
  Preview preview() const;
  // A length in points as the dialog writes it in its unit (millimetres
  // whole, every other unit with at most two decimals).
  std::string formatLength(double points) const;

 private:
  double& field(VXMCropMargin which);
  VXMCropPagesInfo info_;
  VXMCropPagesParams params_;
  VXMSetupUnits units_;
};

// What the Insert and Extract Pages models share: the facts they start from,
// the choices they edit, and among those the pages chosen, whose From and To
// are clamped to the `rangePages` pages the choice runs over.
template <class Info, class Params>
class VXMPageSelectionModel {
 public:
  const Info& info() const { return info_; }
  const Params& params() const { return params_; }

  void setAll(bool all) { params_.pages.all = all; }
  void setFrom(int64_t v) { params_.pages.from = vxmClampPageNumber(v, range_pages_); }
  void setTo(int64_t v) { params_.pages.to = vxmClampPageNumber(v, range_pages_); }

 protected:
  VXMPageSelectionModel(const Info& info, int64_t rangePages) : info_(info), range_pages_(rangePages) {}

  Info info_;
  Params params_;

 private:
  int64_t range_pages_;
};

// ---- Insert Pages ------------------------------------------------------------------------------

class VXMInsertPagesModel : public VXMPageSelectionModel<VXMInsertPagesInfo, VXMInsertPagesParams> {
 public:
  // The whole source after the current page; the pages chosen are the source's.
  explicit VXMInsertPagesModel(const VXMInsertPagesInfo& info);

  void setPlacement(VXMInsertPlacement p) { params_.placement = p; }
  void setAnchorPage(int64_t v) { params_.anchorPage = vxmClampPageNumber(v, info_.destPageCount); }

  // "3 pages · encrypted (opened with its password) · damaged and repaired to be read".
  std::string sourceDescription() const;
  int64_t insertionIndex() const;
  // "3 pages will become pages 5–7 of this document, as one undoable step.",
  // or "This range names no page."
  std::string placementSummary() const;
  bool canConfirm() const { return !params_.pages.pageNumbers(info_.sourcePageCount).empty(); }
};

// ---- Extract Pages ----------------------------------------------------------------------------

class VXMExtractPagesModel : public VXMPageSelectionModel<VXMExtractPagesInfo, VXMExtractPagesParams> {
 public:
  // The range over the sidebar's selection, else the current page.
  explicit VXMExtractPagesModel(const VXMExtractPagesInfo& info);

  int64_t selectedPageCount() const { return int64_t(params_.pages.pageNumbers(info_.pageCount).size()); }
  std::string countText() const;
  bool canConfirm() const { return selectedPageCount() > 0; }
};
