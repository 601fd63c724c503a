/*
 * Computes the labels, automatic names, tint colours and deletion keys of swatches, and converts
 * swatch lists and tomb sets to and from JSON text. Names depend on labels: the automatic name is
 * built from the value label, and recognising a generated name compares against both, so a change
 * to the label's form also changes which stored names count as generated. Tints are always
 * computed from the base colour, never from an earlier tint. The identity keys are stored in the
 * tomb set, so their spelling has to stay the same for older sets to keep matching.
 */
#include "app/values/swatches/swatch.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/values/colour/colour_values.h"
#include "scene/paint/swatch_library.h"

namespace {

using SwatchJSON = nlohmann::json;

std::string swatchLower(std::string_view text) {
  std::string out(text);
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
  // Rounded first because "%.0f" alone takes exact halves to the even number: 2.5 would print as 2
  // instead of 3.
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
  // `out` is left untouched when the member is missing, so it must come in empty. Whole JSON
  // numbers are accepted for a double: 100 reads as 100.0.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, double>) {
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

// Checks and fills in one pass; the first member that fails ends it, and the half-filled swatch is
// dropped.
std::optional<VXMSwatch> swatchFromJSON(const SwatchJSON& j) {
  VXMSwatch s;
  if (!j.is_object() || !swatchRequired(j, "id", s.id) || !swatchRequired(j, "name", s.name) ||
      !swatchRequired(j, "hex", s.hex) || !swatchOptional(j, "c", s.c) || !swatchOptional(j, "m", s.m) ||
      !swatchOptional(j, "y", s.y) || !swatchOptional(j, "k", s.k) || !swatchOptional(j, "parentId", s.parentId) ||
      !swatchOptional(j, "tintPercent", s.tintPercent) || !swatchOptional(j, "spotLibrary", s.spotLibrary) ||
      !swatchOptional(j, "isSpot", s.isSpot))
    return std::nullopt;
  // A gradient that is present but cannot be read fails the swatch, since treating it as absent
  // would turn it into a plain colour.
  if (auto g = j.find("gradient"); g != j.end() && !g->is_null()) {
    s.gradient = VXMGradientPayload::fromJSON(*g);
    if (!s.gradient) return std::nullopt;
  }
  return s;
}

// An absent value counts as finite, because it is not written at all.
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

bool VXMSwatch::isNone() const {
  static constexpr std::string_view kNone = "none";
  // The sizes are compared first since std::equal is given no end for the second range. Only ASCII
  // letters are folded, so the result does not depend on the C locale.
  return hex.size() == kNone.size() && std::equal(hex.begin(), hex.end(), kNone.begin(), [](char a, char b) {
           return char(a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b;
         });
}

std::string VXMSwatch::valueLabel() const {
  if (isProcess())
    return "C=" + swatchWhole(*c) + " M=" + swatchWhole(*m) + " Y=" + swatchWhole(*y) + " K=" + swatchWhole(*k);
  // The channels run from 0 to 1 and are scaled to 0...255 for the label.
  const VXMColorValue rgb = rgbFromHex(hex);
  return "R=" + swatchWhole(rgb.r * 255) + " G=" + swatchWhole(rgb.g * 255) + " B=" + swatchWhole(rgb.b * 255);
}

std::string VXMSwatch::autoName() const {
  if (isNone() || isGradient()) return name;
  if (isProcess()) return valueLabel();
  // Gives, for example, "R=255 G=0 B=0 #FF0000".
  return valueLabel() + " " + swatchUpper(hex);
}

// Tints are left out because their names come from tintName, not from autoName.
bool VXMSwatch::hasAutoName() const {
  if (isNone() || isGradient() || isTint()) return false;
  std::string_view trimmed = name;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  if (trimmed.empty()) return true;
  const std::string lower = swatchLower(trimmed);
  // For a process swatch the last two comparisons are the same text; for an RGB swatch they differ
  // by the hex at the end.
  return lower == swatchLower(hex) || lower == swatchLower(valueLabel()) || lower == swatchLower(autoName());
}

namespace {

// NaN fails both comparisons and comes back unchanged, which is why the tint methods test for it
// before clamping.
double swatchClamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::string swatchFormatted(const VXMColorValue& rgb) {
  return hexStringFromRGB(swatchClamp(rgb.r, 0, 1), swatchClamp(rgb.g, 0, 1), swatchClamp(rgb.b, 0, 1));
}

// A word of a tint name that is a signed decimal integer and "%".
bool swatchPercentWord(std::string_view word) {
  // The shortest match is one digit and "%". "+%" passes this test but is empty once its sign is
  // gone, and "12.5%" fails on the point.
  if (word.size() < 2 || word.back() != '%') return false;
  word.remove_suffix(1);
  if (word.front() == '+' || word.front() == '-') word.remove_prefix(1);
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// The swatch itself is not changed; refreshTint uses this on the base to colour a tint of it.
std::string VXMSwatch::tintedHex(double percent) const {
  if (isNone() || std::isnan(percent) || percent >= 100) return hex;
  const double p = swatchClamp(percent, 0, 100);
  // The first division applies the tint, the second turns a percentage into the 0...1 fraction the
  // conversion takes: 80 at 50 gives 40, then 0.4.
  if (isProcess())
    return swatchFormatted(rgbFromCMYK(*c * p / 100 / 100, *m * p / 100 / 100, *y * p / 100 / 100,
                                       *k * p / 100 / 100));
  VXMColorValue rgb = rgbFromHex(hex);
  // `t` is the share of white. At 25 percent it is 0.75, so a channel of 0 rises to 0.75 and one
  // of 1 stays; at 0 percent the result is white.
  const double t = 1 - p / 100;
  rgb.r += t * (1 - rgb.r);
  rgb.g += t * (1 - rgb.g);
  rgb.b += t * (1 - rgb.b);
  return swatchFormatted(rgb);
}

void VXMSwatch::refreshTint(const VXMSwatch& base) {
  if (!tintPercent) return;
  // NaN becomes 0 here, whereas tintedHex answers the full colour for it. The stored tintPercent
  // is not corrected.
  const double p = std::isnan(*tintPercent) ? 0 : swatchClamp(*tintPercent, 0, 100);
  if (base.isProcess()) {
    // A base component of 80 at 75 percent becomes 60. Stored as percentages, so the hex below
    // divides by 100 once more.
    c = *base.c * p / 100, m = *base.m * p / 100, y = *base.y * p / 100, k = *base.k * p / 100;
    hex = swatchFormatted(rgbFromCMYK(*c / 100, *m / 100, *y / 100, *k / 100));
  } else {
    // Old CMYK values have to go, or the tint would still count as a process swatch after its base
    // became RGB.
    c.reset(), m.reset(), y.reset(), k.reset();
    hex = base.tintedHex(p);
  }
}

std::string VXMSwatch::tintName(const std::string& base, double percent) {
  return base + " " + swatchWhole(percent) + "%";
}

// "Dark  Red 20% 50%" gives "dark red|50%", and "Cyan" gives "cyan|". The views point into `name`,
// which outlives them here.
std::string VXMSwatch::tintKey(const std::string& name) {
  std::vector<std::string_view> words;
  std::string_view percentWord;
  std::string_view rest = name;
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    // Repeated, leading and trailing spaces give empty words; skipping them makes the key
    // independent of spacing.
    if (word.empty()) continue;
    if (swatchPercentWord(word))
      percentWord = word;
    else
      words.push_back(word);
  }
  std::string key;
  for (size_t i = 0; i < words.size(); ++i) key += (i ? " " : "") + std::string(words[i]);
  return swatchLower(key + "|" + std::string(percentWord));
}

// A process swatch named "Cyan" gives its hex and "n:c|b|cyan"; its tint "Cyan 50%" gives
// "n:c|t|cyan|50%". The hex key carries no colour model, so an RGB and a process swatch that look
// the same share it.
std::vector<std::string> VXMSwatch::identityKeys() const {
  if (isGradient()) return {};
  if (isNone()) return {"NONE", "n:none"};
  const std::string nameKey = isTint() ? tintKey(name) : swatchLower(name);
  return {swatchUpper(hex), std::string("n:") + (isProcess() ? "c" : "r") + "|" + (isTint() ? "t" : "b") + "|" + nameKey};
}

// One matching key is enough: a renamed swatch is still caught by its hex, and a recoloured one by
// its name. Gradients have no keys and never match.
bool VXMSwatch::isTombed(const std::set<std::string>& tombs) const {
  for (const std::string& key : identityKeys())
    if (tombs.count(key)) return true;
  return false;
}

std::set<std::string> VXMSwatch::decodeTombs(std::string_view text) {
  SwatchJSON j = SwatchJSON::parse(text, nullptr, false);
  std::set<std::string> out;
  if (j.is_discarded() || !j.is_array()) return out;
  for (const SwatchJSON& e : j) {
    // One entry that is not a string empties the whole set, including the keys read before it.
    if (!e.is_string()) return {};
    out.insert(e.get<std::string>());
  }
  return out;
}

std::string VXMSwatch::encodeTombs(const std::set<std::string>& tombs) {
  SwatchJSON list = SwatchJSON::array();
  for (const std::string& key : tombs) list.push_back(key);
  try {
    return list.dump();
  } catch (const nlohmann::json::exception&) {
    // Reached when a key is not valid UTF-8. The text stays readable but holds no key at all.
    return "[]";
  }
}

std::optional<std::vector<VXMSwatch>> VXMSwatch::decodeLibrary(std::string_view text) {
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
  // The ordered type keeps the keys in the order they are added below; the plain one would sort
  // them by name.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VXMSwatch& s : swatches) {
    // Checked before writing because the JSON library would turn a number that is not finite into
    // null, and reading would then take it for absent.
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
