// The page layout snapshot: how the pages of a paged document are arranged
// (masters, spreads with their pages, the current page, the master being
// edited, facing pages). The PDF model writes it as JSON text; the PDF
// engine, the pages palette and the document controller decode it here.
//
// Stored form: every field under its own name; optional fields may be absent
// or null and are left out when empty; every other key is required. Decoding
// is all or nothing: one missing key or one value of the wrong type anywhere
// gives no snapshot. Keys a type does not declare are ignored. Encoding
// writes the fields in declaration order. Equality is field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

enum class VXMLayoutPageSide { left, right, single };
// "left", "right", "single".
std::string_view vxm_raw_value(VXMLayoutPageSide side);
// Exactly one of the three texts (case-sensitive); none for any other.
std::optional<VXMLayoutPageSide> vxm_layout_page_side_from_raw(std::string_view raw);

struct VXMLayoutMargins {
  double top = 0;
  double bottom = 0;
  double inside = 0;
  double outside = 0;
  bool operator==(const VXMLayoutMargins&) const = default;
};

struct VXMLayoutPage {
  std::string id;
  int64_t index = 0;
  std::string name;
  double widthPt = 0;
  double heightPt = 0;
  std::optional<std::string> masterId;
  std::string masterPrefix;
  VXMLayoutPageSide side = VXMLayoutPageSide::single;
  VXMLayoutMargins margins;
  int64_t columns = 1;
  double gutterPt = 0;
  std::optional<int64_t> thumbnailRevision;
  bool operator==(const VXMLayoutPage&) const = default;
};

struct VXMLayoutSpread {
  std::string id;
  std::vector<VXMLayoutPage> pages;
  bool operator==(const VXMLayoutSpread&) const = default;
};

struct VXMLayoutMaster {
  std::string id;
  std::string name;
  std::string prefix;
  int64_t pageCount = 0;
  std::optional<std::string> basedOn;
  bool operator==(const VXMLayoutMaster&) const = default;
};

struct VXMLayoutSnapshot {
  std::vector<VXMLayoutMaster> masters;
  std::vector<VXMLayoutSpread> spreads;
  int64_t currentPageIndex = 0;
  std::optional<std::string> editingMasterId;
  bool facingPages = false;
  bool operator==(const VXMLayoutSnapshot&) const = default;

  // The snapshot of a JSON value or text; none when anything is missing or mistyped.
  static std::optional<VXMLayoutSnapshot> fromJSON(const nlohmann::json& value);
  static std::optional<VXMLayoutSnapshot> fromJSONText(std::string_view text);
  nlohmann::ordered_json toJSON() const;
  std::string toJSONText() const;
};
