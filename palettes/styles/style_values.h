// The value helpers every style palette and style options dialog shares
// (character, paragraph and object styles): the number text of a field, the
// chip colour of a swatch, the readers of a style's own attribute texts, the
// lenient readers of the engine's list texts (styles, swatches, languages),
// the IDML value tables with their picker items, "$ID/" display, the order of
// font family names, the name of a new colour and the numeric field commit.
// Free functions and constant tables; plain C++, any thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vxm::palettes {

// One document swatch as the style dialogs list it; `id` is the reference a
// style's fill or stroke holds.
struct VXMCharStyleSwatch {
  std::string id;
  std::string name;
  std::optional<std::string> hex;
  bool operator==(const VXMCharStyleSwatch&) const = default;
};

// One language the document declares (the value may begin with "$ID/").
struct VXMCharStyleLanguage {
  std::string value;
  bool operator==(const VXMCharStyleLanguage&) const = default;
};

// A picker item: the value stored, the label shown.
struct VXMStyleOption {
  std::string value;
  std::string label;
  bool operator==(const VXMStyleOption&) const = default;
};

// A colour made with New Colour that becomes a swatch when the dialog is confirmed.
struct VXMPendingSwatchMint {
  std::string name;
  std::string hex;
  std::optional<std::vector<double>> cmyk;
  bool operator==(const VXMPendingSwatchMint&) const = default;
};

// The reserved references: IDML's no-colour swatch and a new colour that is
// not a swatch of the document yet.
inline constexpr std::string_view kStyleNoneSwatch = "Swatch/None";
inline constexpr std::string_view kStyleNewColourRef = "$CO536/new-colour$";

// An integral value as an integer ("12", "-3", "0" for both zeros); any other
// value by "%g" ("12.5", "33.3333", "1e-05", "nan", "inf").
std::string formatStyleNumber(double value);
// The empty text for no value, else formatStyleNumber.
std::string formatOptionalStyleNumber(std::optional<double> value);

// Red, green and blue (0...1) of exactly six hex digits after one optional
// "#"; nothing for any other text (three- and eight-digit forms included).
struct VXMStyleRGB {
  double r = 0, g = 0, b = 0;
  bool operator==(const VXMStyleRGB&) const = default;
};
std::optional<VXMStyleRGB> styleSwatchColor(std::string_view hex);

// A style's own attributes: key to attribute text.
using VXMStyleAttributes = std::map<std::string, std::string>;
// The text, absent when missing or empty (not trimmed).
std::optional<std::string> attributeText(const std::string& key, const VXMStyleAttributes& own);
// The text trimmed of blanks and tabs, read whole in the C locale (no comma).
std::optional<double> attributeNumber(const std::string& key, const VXMStyleAttributes& own);
// "true" / "false" in any letter case; anything else absent.
std::optional<bool> attributeFlag(const std::string& key, const VXMStyleAttributes& own);
// Adds the key only for a present, non-empty text.
void putNonEmptyText(const std::optional<std::string>& text, const std::string& key, nlohmann::json& into);

// The string members of a JSON object (other members dropped one by one).
VXMStyleAttributes stringMembers(const nlohmann::json& object);
// The list procedure of the engine's list texts: the UTF-8 text read as JSON
// must be an array whose every element is an object, else no entries; each
// object goes to `read` in order (which adds nothing for an object it skips).
void forEachListObject(std::string_view text, const std::function<void(const nlohmann::json&)>& read);
// Members of the wrong JSON type count as absent.
std::optional<std::string> jsonText(const nlohmann::json& object, const char* key);
std::optional<double> jsonNumber(const nlohmann::json& object, const char* key);
std::optional<bool> jsonFlag(const nlohmann::json& object, const char* key);

// "id" (else "ref") as the id, not empty; "name" else the id; "hex" when a text.
std::optional<VXMCharStyleSwatch> styleSwatchFromJSON(const nlohmann::json& object);
std::vector<VXMCharStyleSwatch> parseStyleSwatchesJSON(std::string_view text);
// The non-empty "value" texts, each once, first occurrence first.
std::vector<VXMCharStyleLanguage> parseStyleLanguagesJSON(std::string_view text);

// The IDML value tables (value, label), in picker order.
std::span<const VXMStyleOption> styleCaseOptions();
std::span<const VXMStyleOption> stylePositionOptions();
std::span<const VXMStyleOption> styleKerningPresets();
std::span<const VXMStyleOption> styleStrokeAlignmentOptions();
std::span<const VXMStyleOption> styleJustificationOptions();
// The object style tables: stroke alignment (centre, inside, outside), end
// cap, end join and corner shape ("None" is a corner value of its own).
std::span<const VXMStyleOption> styleObjectStrokeAlignmentOptions();
std::span<const VXMStyleOption> styleEndCapOptions();
std::span<const VXMStyleOption> styleEndJoinOptions();
std::span<const VXMStyleOption> styleCornerOptions();
// The label of the first entry with exactly that value, else the value itself.
std::string styleValueLabel(std::span<const VXMStyleOption> table, const std::string& value);
// "(Not set)" (empty value), the table, then a stored value outside it as
// the value followed by `outsideSuffix`.
inline constexpr std::string_view kStyleNotAnIDMLValue = " \u2014 not an IDML value";
inline constexpr std::string_view kStyleNotOneOfIDMLValues = " \u2014 not one of IDML's values";
std::vector<VXMStyleOption> styleValuePickerOptions(std::span<const VXMStyleOption> table,
                                                    const std::optional<std::string>& current,
                                                    std::string_view outsideSuffix = kStyleNotAnIDMLValue);
// A fill or stroke swatch picker: "(Not set)", "[None]", a reference that
// names no swatch as "<ref> — not in this document's swatches", then the swatches.
std::vector<VXMStyleOption> styleSwatchChoices(const std::optional<std::string>& current,
                                               const std::vector<VXMCharStyleSwatch>& swatches);

// The value without one leading "$ID/".
std::string withoutIDPrefix(const std::string& value);
// Ascending in the file browser's order (case ignored, digit runs by value);
// equal names keep their order.
void sortFontFamilyNames(std::vector<std::string>& names);

// A new colour's name: "C=c M=m Y=y K=k" with exactly four CMYK numbers, else
// "R=r G=g B=b" of the hex colour; halves rounded away from zero.
std::string swatchColourName(const std::string& hex, const std::optional<std::vector<double>>& cmyk);

// A refusal alert's informative text: the engine's detail without a leading
// "idml: ", "The document refused the change." when that leaves nothing.
std::string styleRefusalDetail(const std::string& detail);

// The three-state cycle of a flag the style may leave unset: unset → on →
// explicitly off → unset; stepTriState writes the next state in place.
std::optional<bool> triStateToggle(std::optional<bool> value);
void stepTriState(std::optional<bool>& value);

// The numeric field commit: the text trimmed of blanks and tabs; empty makes
// the field absent; otherwise every "," becomes "." and a whole C-locale
// number that is finite becomes the value; anything else (letters, "inf",
// "nan") leaves the field as it was.
void commitStyleNumberText(const std::string& text, std::optional<double>& field);
// The text trimmed of blanks and tabs.
std::string trimStyleBlanks(std::string_view text);

// "Swatch/None" as "[None]", a listed swatch by its name, any other
// reference itself; nothing for an absent or empty reference.
std::optional<std::string> swatchDisplayName(const std::optional<std::string>& ref,
                                             const std::vector<VXMCharStyleSwatch>& swatches);

}  // namespace vxm::palettes
