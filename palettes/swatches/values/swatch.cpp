/*
 * Turns a swatch library's JSON text into VXMSwatch values and back, and derives the labels and
 * names a swatch goes by. Decoding passes each array element through swatchFromJSON, whose small
 * readers tell required keys from optional ones; encoding first refuses numbers JSON has no form
 * for, then writes the keys in a fixed order. Both directions yield the whole library or nullopt,
 * never a part of it. The naming methods build on each other: hasAutoName compares with autoName,
 * which in turn uses valueLabel.
 */
#include "palettes/swatches/values/swatch.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "palettes/colour/values/colour_values.h"
#include "scene/paint/swatch_library.h"

namespace {

using SwatchJSON = nlohmann::json;

std::string swatchLower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes of non-ASCII UTF-8 text can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string swatchUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A rounded value as plain decimal (halves away from zero).
std::string swatchWhole(double v) {
  char out[32];
  // Rounding comes first because %.0f on its own may take a tie to the even digit: 2.5 gives "3"
  // here, not "2".
  std::snprintf(out, sizeof out, "%.0f", std::round(v));
  return out;
}

// A required string member.
bool swatchRequired(const SwatchJSON& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// An optional member: missing or null is absent; another type fails.
template <class T>
bool swatchOptional(const SwatchJSON& object, const char* key, std::optional<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, double>) {
    // is_number accepts integers as well as fractions, so both 50 and 50.0 load as a double.
    if (!it->is_number()) return false;
    out = it->get<double>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
  } else {
    if (!it->is_string()) return false;
    out = it->get<std::string>();
  }
  return true;
}

std::optional<VXMSwatch> swatchFromJSON(const SwatchJSON& j) {
  VXMSwatch s;
  // The checks stop at the first failure, and the half-filled swatch is then dropped.
  if (!j.is_object() || !swatchRequired(j, "id", s.id) || !swatchRequired(j, "name", s.name) ||
      !swatchRequired(j, "hex", s.hex) || !swatchOptional(j, "c", s.c) || !swatchOptional(j, "m", s.m) ||
      !swatchOptional(j, "y", s.y) || !swatchOptional(j, "k", s.k) || !swatchOptional(j, "parentId", s.parentId) ||
      !swatchOptional(j, "tintPercent", s.tintPercent) || !swatchOptional(j, "spotLibrary", s.spotLibrary) ||
      !swatchOptional(j, "isSpot", s.isSpot))
    return std::nullopt;
  if (auto g = j.find("gradient"); g != j.end() && !g->is_null()) {
    s.gradient = VXMGradientPayload::fromJSON(*g);
    // A gradient that is present but unreadable fails the swatch, so it can't load as a plain
    // colour with its gradient lost.
    if (!s.gradient) return std::nullopt;
  }
  return s;
}

// An absent value passes, since encodeLibrary writes no key for it.
bool swatchFinite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

bool swatchFinite(const VXMGradientPayload& g) {
  if (g.angle && !std::isfinite(*g.angle)) return false;
  for (const VXMSwatchGradientStop& stop : g.stops)
    if (!std::isfinite(stop.offset) || !swatchFinite(stop.opacity)) return false;
  if (g.coords)
    for (const auto& [key, value] : *g.coords)
      if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace

bool VXMSwatch::isNone() const { return swatchLower(hex) == "none"; }

std::string VXMSwatch::valueLabel() const {
  // isProcess guarantees that all four optionals hold a value, so they can be dereferenced here.
  if (isProcess())
    return "C=" + swatchWhole(*c) + " M=" + swatchWhole(*m) + " Y=" + swatchWhole(*y) + " K=" + swatchWhole(*k);
  const VXMColorValue rgb = rgbFromHex(hex);
  // The components are fractions of 1 scaled to 0...255: 0.5 becomes 127.5 and prints as 128.
  return "R=" + swatchWhole(rgb.r * 255) + " G=" + swatchWhole(rgb.g * 255) + " B=" + swatchWhole(rgb.b * 255);
}

std::string VXMSwatch::autoName() const {
  if (isNone() || isGradient()) return name;
  if (isProcess()) return valueLabel();
  return valueLabel() + " " + swatchUpper(hex);
}

bool VXMSwatch::hasAutoName() const {
  if (isNone() || isGradient() || isTint()) return false;
  std::string_view trimmed = name;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  if (trimmed.empty()) return true;
  const std::string lower = swatchLower(trimmed);
  // Any of the three forms counts, whatever the swatch's kind. With hex "#ff0000" and no CMYK
  // values, the names "#FF0000", "r=255 g=0 b=0" and "R=255 G=0 B=0 #FF0000" all match, while
  // "Red" does not.
  return lower == swatchLower(hex) || lower == swatchLower(valueLabel()) || lower == swatchLower(autoName());
}

std::optional<std::vector<VXMSwatch>> VXMSwatch::decodeLibrary(std::string_view text) {
  // The false argument turns parse exceptions off; malformed text comes back as a discarded value,
  // tested on the next line. An empty array is valid and gives an empty library, not nullopt.
  SwatchJSON j = SwatchJSON::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<VXMSwatch> out;
  out.reserve(j.size());
  for (const SwatchJSON& e : j) {
    std::optional<VXMSwatch> s = swatchFromJSON(e);
    if (!s) return std::nullopt;
    out.push_back(std::move(*s));
  }
  return out;
}

std::optional<std::string> VXMSwatch::encodeLibrary(const std::vector<VXMSwatch>& swatches) {
  // ordered_json keeps keys in insertion order, where plain json would sort them by name, so the
  // order of the assignments below is the order in the text.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VXMSwatch& s : swatches) {
    // This check must come before writing: dump() would turn NaN or infinity into null, which
    // decodeLibrary reads as absent, and a process swatch that lost its k that way would come back
    // as an RGB one.
    if (!swatchFinite(s.c) || !swatchFinite(s.m) || !swatchFinite(s.y) || !swatchFinite(s.k) ||
        !swatchFinite(s.tintPercent) || (s.gradient && !swatchFinite(*s.gradient)))
      return std::nullopt;
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["id"] = s.id;
    o["name"] = s.name;
    o["hex"] = s.hex;
    if (s.c) o["c"] = *s.c;
    if (s.m) o["m"] = *s.m;
    if (s.y) o["y"] = *s.y;
    if (s.k) o["k"] = *s.k;
    if (s.parentId) o["parentId"] = *s.parentId;
    if (s.tintPercent) o["tintPercent"] = *s.tintPercent;
    if (s.spotLibrary) o["spotLibrary"] = *s.spotLibrary;
    if (s.isSpot) o["isSpot"] = *s.isSpot;
    if (s.gradient) o["gradient"] = s.gradient->toJSON();
    list.push_back(std::move(o));
  }
  // Text that is not UTF-8 cannot be written either.
  try {
    return list.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string VXMSwatch::newId() { return svgscene::new_swatch_id(); }
