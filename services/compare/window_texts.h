// What the Compare Documents and Rendering Test windows show, as plain
// functions of the engines' results: titles, summaries, tooltips, status
// lines, the rendering test's sort order and the geometry of the pictures.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/compare/doc_compare.h"
#include "services/compare/render_test.h"

// ---- Compare Documents --------------------------------------------------------

// MAD and FRAC32 of the visual comparison by page position.
using VXMVisualScores = std::map<int64_t, std::pair<double, double>>;

inline constexpr const char* kVXMCompareCaution =
    "Word changes cover page text only \u2014 form field values and annotation text are not counted; the visual "
    "comparison on the right shows them when their appearance is drawn.";

std::string vxmComparePageTitle(const VXMDocComparePage& page);
// The page row: the title, and "   · looks different (MAD …)" once scored above 0.
std::string vxmComparePageRowText(const VXMDocComparePage& page, int64_t position, const VXMVisualScores& scores);
// "+  " or "−  " and the words, line feeds as blanks.
std::string vxmCompareChangeRowText(const VXMDocCompareChange& change);
// Whether "Changed pages only" keeps the page.
bool vxmComparePageChanged(const VXMDocComparePage& page, int64_t position, const VXMVisualScores& scores);
std::string vxmCompareSummary(const VXMDocCompareResult& result, const VXMVisualScores& scores, bool visualDone);
std::string vxmCompareCautionText(const VXMDocCompareResult& result);
std::string vxmCompareStatus(int64_t oldPages, int64_t newPages, double scale);
// After a visual run: how many pages render differently.
std::string vxmCompareVisualDoneStatus(const VXMVisualScores& scores);
// The reveal button's tooltip for a change row or a page row.
std::string vxmCompareRevealTooltip(const VXMDocComparePage& page, const VXMDocCompareChange* change);
// The status of a shown page pair.
std::string vxmComparePairStatus(const VXMDocCompareVisual& visual);

// The OLD | NEW | DIFF picture, in coordinates with the origin at the bottom
// left (y upwards), one unit a pixel of the engine's images.
struct VXMComparePairGeometry {
  double colW = 0, gap = 0, rowH = 0, capH = 0;
  double width = 0, height = 0;
  double captionSize = 0, captionY = 0;
  double columnX(int i) const { return i * (colW + gap); }
};
// False when a pixel size is not above 0.
bool vxmComparePairGeometry(const VXMDocCompareVisual& visual, VXMComparePairGeometry* geometry);
// A change rectangle marked on its column (grown by 1 all round), and the
// rectangle the view scrolls into sight for it.
VXMCompareRect vxmComparePairMark(const VXMComparePairGeometry& g, const VXMDocCompareVisual& visual, bool insertion,
                                  const VXMCompareRect& rectInPage);
VXMCompareRect vxmComparePairZoom(const VXMComparePairGeometry& g, const VXMDocCompareVisual& visual, bool insertion,
                                  const VXMCompareRect& rectInPage);

// ---- Rendering Test -----------------------------------------------------------

// The table's row order: "page", "mad" or "frac"; rows without the value
// (not measured, failed) always last, in page order.
std::vector<int64_t> vxmRenderTestOrder(const std::vector<VXMRenderTestRow>& rows, const std::string& key,
                                        bool ascending);
std::string vxmRenderTestProgress(int64_t done, int64_t total);
std::string vxmRenderTestSwept(const std::vector<VXMRenderTestRow>& rows, double scale);
std::string vxmRenderTestReportTooltip(int64_t flagged, bool reporting);
// The header over the picture of a page (its row's values, or a message).
std::string vxmRenderTestHeader(int64_t page, const VXMRenderTestRow& row, const std::optional<std::string>& message);
// A table cell's text, and its colour: 0 label, 1 orange, 2 red, 3 tertiary.
std::pair<std::string, int> vxmRenderTestCell(const VXMRenderTestRow& row, const std::string& column);

// The triplet picture of a page of w x h pixels (y upwards, labels above).
struct VXMTripletGeometry {
  double gap = 0, band = 0, width = 0, height = 0, labelSize = 0, labelY = 0;
};
VXMTripletGeometry vxmTripletGeometry(double w, double h);

// A small cache of the pictures shown, by page: at most 6, the oldest
// insertion goes first; a hit does not refresh its place.
template <class Picture>
class VXMPictureCache {
 public:
  static constexpr size_t kCapacity = 6;
  const Picture* find(int64_t page) const {
    const auto it = pictures_.find(page);
    return it == pictures_.end() ? nullptr : &it->second;
  }
  void insert(int64_t page, Picture picture) {
    pictures_[page] = std::move(picture);
    std::erase(order_, page);
    order_.push_back(page);
    while (order_.size() > kCapacity) {
      pictures_.erase(order_.front());
      order_.erase(order_.begin());
    }
  }
  void clear() {
    pictures_.clear();
    order_.clear();
  }
  const std::vector<int64_t>& order() const { return order_; }

 private:
  std::map<int64_t, Picture> pictures_;
  std::vector<int64_t> order_;
};
