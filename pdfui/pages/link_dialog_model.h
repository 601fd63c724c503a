// The link tool of PDF pages without its widgets: the link dialog's facts
// and choices, the link dictionary a confirmed choice becomes, the
// link a click falls in (the innermost one), a stored link read back as the
// dialog's choices, and the page under a dragged rectangle. Plain C++.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gfx/geometry.h"

struct VXMPdfLinkInfo {
  int64_t pageCount = 1;
  int64_t pageNumber = 1;
  bool isExisting = false;
  // The model's one-line summary of an existing link's action this dialog does not author.
  std::optional<std::string> foreignAction;
  bool operator==(const VXMPdfLinkInfo&) const = default;
};

struct VXMPdfLinkParams {
  bool visible = true;
  std::string highlight = "invert";
  std::string width = "thin";
  std::string style = "solid";
  std::string colorHex = "#000000";
  std::string action = "goto";
  int64_t page1 = 1;
  std::string magnification = "fitWidth";
  std::string uri;
  std::optional<double> destX, destY, destZoom;
  bool operator==(const VXMPdfLinkParams&) const = default;
};

class VXMPdfLinkModel {
 public:
  // page1 clamped into 1 … max(1, pageCount).
  VXMPdfLinkModel(const VXMPdfLinkInfo& info, const VXMPdfLinkParams& params);
  const VXMPdfLinkInfo& info() const { return info_; }
  VXMPdfLinkParams params;
  bool showColorPicker = false;
  // The page field's write: 1 below 1, else at most max(1, pageCount).
  void setPage1(int64_t page);
  std::string explanation() const;
  bool canConfirm() const;

 private:
  VXMPdfLinkInfo info_;
};

// The link description the PDF model takes for a new or changed link.
nlohmann::json linkSpecDictionary(const VXMPdfLinkParams& params);

// The link of a page's links JSON whose rectangle (page-local, positive
// size, edges included) holds the point, the smallest first (the first
// listed among equals); none when no link does or the text does not read.
std::optional<nlohmann::json> vxmInnermostLink(const std::string& linksJSON, double x, double y);

// A stored link as the dialog's choices (each key that is missing or of
// another type keeps its default; page1 defaults to the link's page), and
// the summary of an action the dialog does not author ("other" becomes
// "unchanged").
struct VXMPdfLinkReading {
  VXMPdfLinkParams params;
  std::optional<std::string> foreignAction;
};
VXMPdfLinkReading vxmLinkParamsFromJSON(const nlohmann::json& link, int64_t pageIndex);

// The page whose rectangle holds the centre of a world rectangle (edges
// included; entries without a positive size skipped) and the rectangle's
// origin in that page's own coordinates.
struct VXMPdfPageHit {
  int64_t page = 0;
  double x = 0, y = 0;
};
std::optional<VXMPdfPageHit> vxmPageUnderCentre(const std::vector<std::map<std::string, double>>& chrome,
                                                const gfx::Rect& world);
