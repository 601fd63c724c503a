// The Edit palette's model: the drawing markups of the current page (ink,
// rectangle, ellipse and line annotations) with the one being restyled, the
// restyle requests and their refusal, the paint requests on a selected page
// object and its current colours and opacity; the colour texts and the
// swatch rules its views use. One model per palette view. Plain C++: no Qt
// in this header; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfui/annotations/change_observers.h"

class VXMDocManager;

namespace vxm::pdfui {

struct VXMMarkupRow {
  int64_t objNum = 0;
  std::string kind;  // "ink", "square", "circle", "line" (others kept as they are)
  bool minted = false;
  std::vector<double> color{0, 0, 0};
  std::optional<std::vector<double>> interior;
  double width = 1;
  double opacity = 1;
  std::vector<double> dash;
  bool operator==(const VXMMarkupRow&) const = default;
  // Only rectangles and ellipses have an interior.
  bool takesFill() const { return kind == "square" || kind == "circle"; }
};

// The markups text decoded: objects without an integer "objNum" or a text
// "kind" are skipped; other keys fall back (black, 1 pt, opaque, solid).
std::vector<VXMMarkupRow> decodeMarkupsJSON(std::string_view text);

// "#1A2B3C" or "1A2B3C" as three components; none otherwise.
std::optional<std::vector<double>> hexToComponents(std::string_view text);
// Exactly three components as "#RRGGBB" (clamped, rounded); none otherwise.
std::optional<std::string> hexFromComponents(const std::vector<double>& components);
// A current colour of three components each within 0.02 of the preset's.
bool swatchMatches(const std::optional<std::vector<double>>& current, const std::array<double, 3>& preset);
// The four preset swatches, in order.
const std::vector<std::array<double, 3>>& editPresetSwatches();
// "Pencil", "Rectangle", "Ellipse", "Line", else the kind capitalised.
std::string markupKindName(const std::string& kind);
std::string markupKindSymbol(const std::string& kind);
// Which border style a dash array selects: 0 solid ([]), 1 dashed ([4, 2]),
// 2 dotted ([1, 2]), none for any other pattern.
std::optional<int> borderStyleOf(const std::vector<double>& dash);
const std::vector<double>& borderStyleDash(int style);

// The interior argument of a restyle: unchanged, no fill, or a colour.
struct VXMInteriorChange {
  bool noFill = false;
  std::vector<double> color;
};

class VXMEditPaletteVM {
 public:
  VXMEditPaletteVM();
  const std::vector<VXMMarkupRow>& rows() const { return rows_; }
  std::optional<int64_t> picked() const { return picked_; }
  const std::optional<std::string>& refusal() const { return refusal_; }
  int64_t pageIndex() const { return page_index_; }
  const VXMMarkupRow* pickedRow() const;
  VXMChangeObservers changes;

  void reload();
  void pick(int64_t objNum);
  void restyle(std::optional<std::vector<double>> color, std::optional<VXMInteriorChange> interior,
               std::optional<double> width, std::optional<double> opacity, std::optional<std::vector<double>> dash);
  void applyObjectColor(const std::vector<double>& rgb, bool stroke);
  void applyObjectOpacity(double alpha, bool stroke);
  std::optional<std::vector<double>> currentObjectColor(bool stroke) const;
  std::optional<double> currentObjectOpacity() const;

  // Restyle and paint requests sent (tests and benchmarks read them).
  int64_t restyles() const { return restyles_; }
  int64_t paints() const { return paints_; }

 private:
  void setRefusal(std::optional<std::string> text);
  void paint(const std::string& request, const std::string& refusedText);

  std::vector<VXMMarkupRow> rows_;
  std::optional<int64_t> picked_;
  std::optional<std::string> refusal_;
  int64_t page_index_ = 0;
  int64_t restyles_ = 0;
  int64_t paints_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The palette manager's active document, when it is alive.
std::shared_ptr<VXMDocManager> editPaletteDocument();

}  // namespace vxm::pdfui
