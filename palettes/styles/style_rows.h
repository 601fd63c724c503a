// The rows of the Character Styles and Paragraph Styles palettes: one style as
// the engine lists it (IDML: an id, a name, a parent and the attributes the
// style declares itself), read leniently from the list's JSON text, with what
// applying it sends to the canvas (the CSS and paragraph twins), its one-line
// summary, its tooltip and the name proposed for a new style. Plain C++.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "palettes/styles/style_values.h"

namespace vxm::palettes {

// A map of canvas text attributes (two-letter keys to texts).
using VXMStyleTwin = std::map<std::string, std::string>;

struct VXMCharacterStyleRow {
  std::string id;
  std::string name;
  bool isNone = false;
  std::string basedOn;
  std::optional<std::string> font;
  std::optional<std::string> fontStyle;
  std::optional<double> size;
  std::optional<std::string> fillHex;
  std::optional<std::string> fillRef;
  VXMStyleAttributes own;
  std::vector<std::string> unwritable;
  bool operator==(const VXMCharacterStyleRow&) const = default;

  // No row for an object without a non-empty "self" text.
  static std::optional<VXMCharacterStyleRow> fromJSON(const nlohmann::json& object);
  // "ff", "fs", "fw", "fi", "fill", each under its condition.
  VXMStyleTwin cssTwin() const;
  // Font, face (not "Regular"), "<size> pt", joined by " · ".
  std::string summary() const;
};

struct VXMParagraphStyleRow {
  std::string id;
  std::string name;
  bool isNone = false;
  bool isBasic = false;
  std::string basedOn;
  std::optional<std::string> font;
  std::optional<std::string> fontStyle;
  std::optional<double> size;
  std::optional<std::string> fillHex;
  std::optional<std::string> fillRef;
  std::optional<std::string> align;
  std::optional<double> indentLeft;
  std::optional<double> indentRight;
  std::optional<double> indentFirst;
  std::optional<double> spaceBefore;
  std::optional<double> spaceAfter;
  VXMStyleAttributes own;
  std::vector<std::string> unwritable;
  bool operator==(const VXMParagraphStyleRow&) const = default;

  static std::optional<VXMParagraphStyleRow> fromJSON(const nlohmann::json& object);
  // "align", "il", "ir", "ifi", "sb", "sa" (indents and spaces also at 0 or below).
  VXMStyleTwin paragraphTwin() const;
  // As a character style's.
  VXMStyleTwin cssTwin() const;
  std::string summary() const;
};

// One object style (fill, stroke and corner settings) as the engine lists it.
struct VXMObjectStyleRow {
  std::string id;
  std::string name;
  bool isNone = false;
  bool isBasicGraphics = false;
  bool isBasicText = false;
  bool isBasicGrid = false;
  std::string basedOn;
  std::optional<std::string> fillHex;
  std::optional<std::string> fillRef;
  std::optional<std::string> strokeHex;
  std::optional<std::string> strokeRef;
  std::optional<double> strokeWeight;
  std::optional<double> cornerRadius;
  std::optional<std::string> cornerOption;
  VXMStyleAttributes own;
  std::vector<std::string> unpainted;
  bool operator==(const VXMObjectStyleRow&) const = default;

  static std::optional<VXMObjectStyleRow> fromJSON(const nlohmann::json& object);
  // "Fill <swatch>" / "No fill", "Stroke <swatch> <w> pt" / "No stroke", the
  // corner option with its radius; joined by " · ".
  std::string summary() const;
};

// "Rounded", "Inverse rounded", "Inset", "Bevel", "Fancy"; "No corner option" otherwise.
std::string cornerOptionLabel(const std::string& value);

// The lists; a text that is not a JSON array of objects gives no rows.
std::vector<VXMCharacterStyleRow> parseCharacterStyleRowsJSON(std::string_view text);
std::vector<VXMParagraphStyleRow> parseParagraphStyleRowsJSON(std::string_view text);
std::vector<VXMObjectStyleRow> objectStyleRows(std::string_view text);

// "Centre", "Right", "Justified", ... for the canvas alignment codes; "Left"
// for any other text.
std::string paragraphAlignmentLabel(const std::string& code);

// The canvas text-editing facts a row's state and tooltip follow.
struct VXMStyleCaretFacts {
  bool isTextEditing = false;
  bool textHasSelection = false;
  std::string appliedCharRef;
  bool charHasOverride = false;
  std::string appliedParaRef;
  bool paraHasOverride = false;
};

// The tooltips of a row, lines joined by line breaks.
std::string characterStyleRowHelp(const VXMCharacterStyleRow& row, const VXMStyleCaretFacts& facts);
std::string paragraphStyleRowHelp(const VXMParagraphStyleRow& row, const VXMStyleCaretFacts& facts);

// "Character Style n" / "Paragraph Style n" for the smallest n from 1 that no
// row's name equals (ids are not consulted).
std::string defaultCharacterStyleName(const std::vector<VXMCharacterStyleRow>& rows);
std::string defaultParagraphStyleName(const std::vector<VXMParagraphStyleRow>& rows);

}  // namespace vxm::palettes
