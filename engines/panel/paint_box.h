// The paint box of a selection as the web drawing editor describes it: the
// solid fill, stroke and canvas paints. Strict keyed JSON: a required key that
// is missing, or any value of the wrong type, fails the whole decode; an
// optional key may be absent and is left out when empty.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct SVGSinglePaintBoxModel {
  std::optional<int64_t> alpha;
  std::optional<std::string> type;
  std::optional<std::string> solidColor;

  bool operator==(const SVGSinglePaintBoxModel&) const = default;
};

struct SVGSinglePaintBoxInfoModel {
  std::optional<std::map<std::string, std::string>> rect;
  std::optional<std::map<std::string, std::string>> defs;
  std::optional<std::map<std::string, std::string>> grad;
  std::optional<SVGSinglePaintBoxModel> paint;
  std::string type;  // required

  bool operator==(const SVGSinglePaintBoxInfoModel&) const = default;
};

struct VXMPaintBoxModel {
  std::optional<SVGSinglePaintBoxInfoModel> fill;
  std::optional<SVGSinglePaintBoxInfoModel> stroke;
  std::optional<SVGSinglePaintBoxInfoModel> canvas;

  bool operator==(const VXMPaintBoxModel&) const = default;

  // Decodes the JSON text; throws tolvendi::TLGenericError ("missing data")
  // for text that is not UTF-8 and nlohmann's errors for text that does not
  // decode.
  static VXMPaintBoxModel fromJSONString(std::string_view text);
  // The compact JSON text, optional keys left out when empty.
  std::string toJSONString() const;
};
