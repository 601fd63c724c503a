/*
 * Turns stored style values into what a dialog shows and turns typed or received text back into
 * values. The IDML tables live privately here and leave through span getters, which feed the label
 * lookup and the picker builders. List texts pass through forEachListObject, which hands objects
 * to a reader built on jsonText and its siblings; malformed input ends as an absent value or an
 * empty list, since JSON parsing is run without exceptions. Typed and stored numbers are both
 * trimmed by trimStyleBlanks before parseDoubleCLocale sees them. The functions keep no state
 * between calls.
 */
#include "palettes/styles/style_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "app/controller/font_families.h"
#include "app/fields/numeric_input.h"
#include "app/values/colour/colour_values.h"

namespace vxm::palettes {
namespace {

const std::array<VXMStyleOption, 4> kStyleValuesCase{{
    {"Normal", "Normal"},
    {"SmallCaps", "Small Caps"},
    {"AllCaps", "All Caps"},
    {"CapToSmallCap", "OpenType All Small Caps"},
}};
const std::array<VXMStyleOption, 7> kStyleValuesPosition{{
    {"Normal", "Normal"},
    {"Superscript", "Superscript"},
    {"Subscript", "Subscript"},
    {"OTSuperscript", "OpenType Superscript"},
    {"OTSubscript", "OpenType Subscript"},
    {"OTNumerator", "OpenType Numerator"},
    {"OTDenominator", "OpenType Denominator"},
}};
// The stored values carry the "$ID/" prefix and the labels do not. Lookups compare whole values,
// so a prefix dropped here would make a stored "$ID/Metrics" count as a value outside the table.
const std::array<VXMStyleOption, 2> kStyleValuesKerning{{
    {"$ID/Metrics", "Metrics"},
    {"$ID/Optical", "Optical"},
}};
// Has no inside entry, unlike the object table below. With this table a stored "InsideAlignment"
// appears in a picker as an extra item marked as outside the table, so the two must stay separate.
const std::array<VXMStyleOption, 2> kStyleValuesStrokeAlignment{{
    {"CenterAlignment", "Align Stroke to Centre"},
    {"OutsideAlignment", "Align Stroke to Outside"},
}};
const std::array<VXMStyleOption, 3> kStyleValuesObjectStrokeAlignment{{
    {"CenterAlignment", "Align Stroke to Centre"},
    {"InsideAlignment", "Align Stroke to Inside"},
    {"OutsideAlignment", "Align Stroke to Outside"},
}};
const std::array<VXMStyleOption, 3> kStyleValuesEndCap{{
    {"ButtEndCap", "Butt Cap"},
    {"RoundEndCap", "Round Cap"},
    {"ProjectingEndCap", "Projecting Cap"},
}};
const std::array<VXMStyleOption, 3> kStyleValuesEndJoin{{
    {"MiterEndJoin", "Mitre Join"},
    {"RoundEndJoin", "Round Join"},
    {"BevelEndJoin", "Bevel Join"},
}};
const std::array<VXMStyleOption, 6> kStyleValuesCorner{{
    {"None", "None"},
    {"RoundedCorner", "Rounded"},
    {"InverseRoundedCorner", "Inverse Rounded"},
    {"InsetCorner", "Inset"},
    {"BevelCorner", "Bevel"},
    {"FancyCorner", "Fancy"},
}};
const std::array<VXMStyleOption, 9> kStyleValuesJustification{{
    {"LeftAlign", "Left"},
    {"CenterAlign", "Centre"},
    {"RightAlign", "Right"},
    {"LeftJustified", "Justify with last line aligned left"},
    {"RightJustified", "Justify with last line aligned right"},
    {"CenterJustified", "Justify with last line centred"},
    {"FullyJustified", "Justify all lines"},
    {"ToBindingSide", "Align towards spine"},
    {"AwayFromBindingSide", "Align away from spine"},
}};

// The length of a space separator or tab at the front (or back) of the text, else 0.
size_t styleValuesBlankAt(std::string_view s, bool back) {
  // UTF-8 sequences of one to three bytes, which is why the caller needs the matched length and
  // cannot strip one byte at a time. No entry begins or ends with another, so their order does not
  // matter. Line breaks are not listed and therefore stop the trimming.
  static constexpr std::string_view kBlanks[] = {
      " ", "\t", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view b : kBlanks)
    if (back ? s.ends_with(b) : s.starts_with(b)) return b.size();
  // Zero ends the loops in trimStyleBlanks. No entry may be empty, or a blank at the edge could go
  // unnoticed behind a zero length.
  return 0;
}

// Gives an integer so that std::to_string prints "50"; a double would print as "50.000000".
long long styleValuesRound(double v) { return static_cast<long long>(std::llround(v)); }

}  // namespace

std::string formatStyleNumber(double value) {
  // The bound keeps the cast inside the range of long long, because converting a larger double is
  // undefined. Without this branch 1234567 would come out of "%g" as "1.23457e+06". A value such
  // as 1e19 fails the bound and is printed as "1e+19".
  if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 9.2e18) {
    return std::to_string(static_cast<long long>(value));
  }
  char buf[64];
  // "%g" keeps six significant digits, so 1234.5678 becomes "1234.57" and the text may not read
  // back as the exact stored value.
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

std::string formatOptionalStyleNumber(std::optional<double> value) {
  return value ? formatStyleNumber(*value) : std::string();
}

std::optional<VXMStyleRGB> styleSwatchColor(std::string_view hex) {
  // Removes one "#" at most. "##12345" still has six characters after this, but the remaining "#"
  // is no hex digit and the loop rejects it.
  if (hex.starts_with('#')) hex.remove_prefix(1);
  // Checked before the loop, so six digits of four bits each always fit in the unsigned
  // accumulator.
  if (hex.size() != 6) return std::nullopt;
  unsigned v = 0;
  for (char c : hex) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + unsigned(d);
  }
  // Splits the 24 bits into bytes and scales each: "#FF8000" gives 255, 128 and 0, hence 1.0,
  // about 0.502 and 0.0.
  return VXMStyleRGB{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

std::optional<std::string> attributeText(const std::string& key, const VXMStyleAttributes& own) {
  auto it = own.find(key);
  if (it == own.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::optional<double> attributeNumber(const std::string& key, const VXMStyleAttributes& own) {
  auto it = own.find(key);
  if (it == own.end()) return std::nullopt;
  // Commas are not converted here as they are in commitStyleNumberText: this reads stored
  // attribute text, not typing.
  return parseDoubleCLocale(trimStyleBlanks(it->second));
}

std::optional<bool> attributeFlag(const std::string& key, const VXMStyleAttributes& own) {
  auto it = own.find(key);
  if (it == own.end()) return std::nullopt;
  std::string lower = it->second;
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes. The text is not trimmed, so " true" ends up absent.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

void putNonEmptyText(const std::optional<std::string>& text, const std::string& key, nlohmann::json& into) {
  // Absent or empty text leaves a member already stored under the key untouched. The target must
  // be an object or null; null becomes an object on first write, and other JSON types make
  // operator[] throw.
  if (text && !text->empty()) into[key] = *text;
}

VXMStyleAttributes stringMembers(const nlohmann::json& object) {
  VXMStyleAttributes out;
  if (!object.is_object()) return out;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
  return out;
}

void forEachListObject(std::string_view text, const std::function<void(const nlohmann::json&)>& read) {
  // With exceptions off, a syntax error yields a discarded value, which is not an array and so
  // ends the call on the next line.
  nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return;
  // All elements are checked before the first callback, so a bad entry at the end cannot leave the
  // caller with half a list: [{"id":"a"},5] produces no calls at all.
  for (const auto& e : list)
    if (!e.is_object()) return;
  // The objects belong to the local list and die with this call, so a reader has to copy what it
  // keeps.
  for (const auto& e : list) read(e);
}

std::optional<std::string> jsonText(const nlohmann::json& object, const char* key) {
  // find returns end() for a value that is not an object, so the three readers accept any JSON
  // value.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> jsonNumber(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // Integers and fractions both pass, while true and false do not count as numbers here.
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> jsonFlag(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<VXMCharStyleSwatch> styleSwatchFromJSON(const nlohmann::json& object) {
  std::optional<std::string> id = jsonText(object, "id");
  // "ref" is consulted when "id" is missing or not a string. An empty "id" does not fall through
  // to it; the next line drops the whole entry.
  if (!id) id = jsonText(object, "ref");
  if (!id || id->empty()) return std::nullopt;
  VXMCharStyleSwatch s;
  s.id = *id;
  // Falls back to the id for a missing name, but keeps a name that is present and empty.
  s.name = jsonText(object, "name").value_or(*id);
  s.hex = jsonText(object, "hex");
  return s;
}

std::vector<VXMCharStyleSwatch> parseStyleSwatchesJSON(std::string_view text) {
  std::vector<VXMCharStyleSwatch> out;
  forEachListObject(text, [&](const nlohmann::json& o) {
    // Entries without a usable id are skipped one by one. Repeated ids are kept, unlike repeated
    // languages below.
    if (auto s = styleSwatchFromJSON(o)) out.push_back(std::move(*s));
  });
  return out;
}

std::vector<VXMCharStyleLanguage> parseStyleLanguagesJSON(std::string_view text) {
  std::vector<VXMCharStyleLanguage> out;
  std::set<std::string> seen;
  forEachListObject(text, [&](const nlohmann::json& o) {
    std::optional<std::string> v = jsonText(o, "value");
    // The set detects repeats while the vector preserves order: "de", "en", "de" gives "de", "en".
    // The insertion comes last in the test so that empty texts are not recorded.
    if (v && !v->empty() && seen.insert(*v).second) out.push_back({*v});
  });
  return out;
}

// These getters return views of the static tables, valid for the life of the program and not
// copied. The entries hold std::string and are built during start-up, so static initialisers
// elsewhere must not rely on them.
std::span<const VXMStyleOption> styleCaseOptions() { return kStyleValuesCase; }
std::span<const VXMStyleOption> stylePositionOptions() { return kStyleValuesPosition; }
std::span<const VXMStyleOption> styleKerningPresets() { return kStyleValuesKerning; }
std::span<const VXMStyleOption> styleStrokeAlignmentOptions() { return kStyleValuesStrokeAlignment; }
std::span<const VXMStyleOption> styleJustificationOptions() { return kStyleValuesJustification; }
std::span<const VXMStyleOption> styleObjectStrokeAlignmentOptions() { return kStyleValuesObjectStrokeAlignment; }
std::span<const VXMStyleOption> styleEndCapOptions() { return kStyleValuesEndCap; }
std::span<const VXMStyleOption> styleEndJoinOptions() { return kStyleValuesEndJoin; }
std::span<const VXMStyleOption> styleCornerOptions() { return kStyleValuesCorner; }

std::string styleValueLabel(std::span<const VXMStyleOption> table, const std::string& value) {
  for (const auto& o : table)
    if (o.value == value) return o.label;
  return value;
}

std::vector<VXMStyleOption> styleValuePickerOptions(std::span<const VXMStyleOption> table,
                                                    const std::optional<std::string>& current,
                                                    std::string_view outsideSuffix) {
  std::vector<VXMStyleOption> out{{"", "(Not set)"}};
  out.insert(out.end(), table.begin(), table.end());
  // Keeps a foreign stored value selectable, so that the picker has an item for it. With the
  // four-entry case table and a current value "Foo", the result has six items and "Foo" is last.
  if (current && !current->empty() &&
      std::none_of(out.begin(), out.end(), [&](const VXMStyleOption& o) { return o.value == *current; }))
    out.push_back({*current, *current + std::string(outsideSuffix)});
  return out;
}

std::vector<VXMStyleOption> styleSwatchChoices(const std::optional<std::string>& current,
                                               const std::vector<VXMCharStyleSwatch>& swatches) {
  std::vector<VXMStyleOption> out{{"", "(Not set)"}, {std::string(kStyleNoneSwatch), "[None]"}};
  // The no-colour reference is excluded because its item is already in the list. An unknown
  // reference goes in third place, ahead of the swatches, where styleValuePickerOptions would put
  // it last.
  if (current && !current->empty() && *current != kStyleNoneSwatch &&
      std::none_of(swatches.begin(), swatches.end(), [&](const VXMCharStyleSwatch& s) { return s.id == *current; }))
    out.push_back({*current, *current + " \u2014 not in this document's swatches"});
  for (const auto& s : swatches) out.push_back({s.id, s.name});
  return out;
}

std::string withoutIDPrefix(const std::string& value) {
  return value.starts_with("$ID/") ? value.substr(4) : value;
}

void sortFontFamilyNames(std::vector<std::string>& names) {
  // The comparison has to be a strict "less": answering true for equal names would break the
  // ordering that std::stable_sort requires.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return vxmLocalizedStandardLess(a, b); });
}

std::string swatchColourName(const std::string& hex, const std::optional<std::vector<double>>& cmyk) {
  // Four CMYK numbers win over the hex text and are printed unscaled: 0, 49.5, 100, 0 gives "C=0
  // M=50 Y=100 K=0". A list of another length is ignored in favour of the hex colour, whose
  // components are multiplied by 255.
  if (cmyk && cmyk->size() == 4) {
    const auto& v = *cmyk;
    return "C=" + std::to_string(styleValuesRound(v[0])) + " M=" + std::to_string(styleValuesRound(v[1])) +
           " Y=" + std::to_string(styleValuesRound(v[2])) + " K=" + std::to_string(styleValuesRound(v[3]));
  }
  const VXMColorValue c = rgbFromHex(hex);
  return "R=" + std::to_string(styleValuesRound(c.r * 255)) + " G=" + std::to_string(styleValuesRound(c.g * 255)) +
         " B=" + std::to_string(styleValuesRound(c.b * 255));
}

std::string styleRefusalDetail(const std::string& detail) {
  std::string text = detail.starts_with("idml: ") ? detail.substr(6) : detail;
  return text.empty() ? "The document refused the change." : text;
}

std::optional<bool> triStateToggle(std::optional<bool> value) {
  if (!value) return true;
  if (*value) return false;
  return std::nullopt;
}

void stepTriState(std::optional<bool>& value) { value = triStateToggle(value); }

// Shrinks its own copy of the view from both ends and copies characters once, at the return. Text
// made of blanks alone is used up by the first loop and comes back empty.
std::string trimStyleBlanks(std::string_view text) {
  while (size_t n = styleValuesBlankAt(text, false)) text.remove_prefix(n);
  while (size_t n = styleValuesBlankAt(text, true)) text.remove_suffix(n);
  return std::string(text);
}

void commitStyleNumberText(const std::string& text, std::optional<double>& field) {
  std::string t = trimStyleBlanks(text);
  // Tested after trimming, so a field holding just spaces is cleared as well.
  if (t.empty()) {
    field.reset();
    return;
  }
  // " 12,5 " is committed as 12.5. A grouped number such as "1,234.5" turns into "1.234.5", which
  // is not one whole number, and the field keeps its old value.
  std::replace(t.begin(), t.end(), ',', '.');
  std::optional<double> v = parseDoubleCLocale(t);
  if (v && std::isfinite(*v)) field = *v;
}

std::optional<std::string> swatchDisplayName(const std::optional<std::string>& ref,
                                             const std::vector<VXMCharStyleSwatch>& swatches) {
  if (!ref || ref->empty()) return std::nullopt;
  if (*ref == kStyleNoneSwatch) return std::string("[None]");
  for (const auto& s : swatches)
    if (s.id == *ref) return s.name;
  // An unknown reference is returned bare, without the explanatory suffix that styleSwatchChoices
  // adds.
  return *ref;
}

}  // namespace vxm::palettes
