/*
 * Reads the engine's style lists from JSON text into row values and derives from those rows what
 * the palettes show and send: attribute maps, summaries, tooltips and names for new styles. A list
 * text goes through one parsing template, which hands each object to the row type's fromJSON; that
 * calls the shared readers first and then picks up the members of its own kind. An object without
 * a usable id yields no row, while other missing members just leave their fields unset. Everything
 * derived is computed afresh from the row's fields on each call, so no state is shared. The
 * tooltips build on the summaries and attribute maps, so a change to either also changes the help
 * text.
 */
#include "palettes/styles/style_rows.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vxm::palettes {
namespace {

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which the bytes of non-ASCII text can be where char is signed.
std::string styleRowsLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// An absent text and an empty one both count as not set, so callers may dereference after a true
// result.
bool styleRowsSet(const std::optional<std::string>& s) { return s && !s->empty(); }

// The separator goes before every part but the first, so an empty list gives an empty text and a
// single part comes back unchanged.
std::string styleRowsJoin(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// What every style row has: its id ("self", needed), its name (the id when
// none is given), whether it is the None style, its parent, its fill, and the
// attributes it declares itself.
template <class Row>
bool styleRowsReadIdentity(const nlohmann::json& o, Row& row) {
  // Checked before anything is written, so a false result leaves the row untouched.
  std::optional<std::string> self = jsonText(o, "self");
  if (!self || self->empty()) return false;
  row.id = *self;
  row.name = jsonText(o, "name").value_or(*self);
  row.isNone = jsonFlag(o, "none").value_or(false);
  row.basedOn = jsonText(o, "basedOn").value_or("");
  row.fillHex = jsonText(o, "fillHex");
  row.fillRef = jsonText(o, "fillRef");
  // The type is tested first: a null, a list or a text under "own" leaves the row's attributes
  // empty and does not reject the row.
  if (auto it = o.find("own"); it != o.end() && it->is_object()) row.own = stringMembers(*it);
  return true;
}

// The members a character and a paragraph row share.
template <class Row>
bool styleRowsReadCommon(const nlohmann::json& o, Row& row) {
  if (!styleRowsReadIdentity(o, row)) return false;
  row.font = jsonText(o, "font");
  row.fontStyle = jsonText(o, "fontStyle");
  row.size = jsonNumber(o, "size");
  // All or nothing: the names are gathered aside and moved into the row only if every entry is a
  // text. For example ["a", 3] leaves unwritable empty, the same as a missing member, and the row
  // is still read.
  if (auto it = o.find("unwritable"); it != o.end() && it->is_array()) {
    std::vector<std::string> names;
    bool allText = true;
    for (const auto& e : *it) {
      if (!e.is_string()) {
        allText = false;
        break;
      }
      names.push_back(e.get<std::string>());
    }
    if (allText) row.unwritable = std::move(names);
  }
  return true;
}

// A key left out means the style says nothing about that attribute. A set face always writes both
// "fw" and "fi", found by substring in any letter case: "Semibold Italic" gives bold and italic,
// "Light" gives normal and normal. An unset face writes neither.
VXMStyleTwin styleRowsCssTwin(const std::optional<std::string>& font, const std::optional<std::string>& face,
                              std::optional<double> size, const std::optional<std::string>& fillHex) {
  VXMStyleTwin t;
  if (styleRowsSet(font)) t["ff"] = *font;
  // A size of zero or below counts as undeclared here, and the summary applies the same test.
  if (size && *size > 0) t["fs"] = formatStyleNumber(*size);
  if (styleRowsSet(face)) {
    const std::string lower = styleRowsLower(*face);
    t["fw"] = lower.find("bold") != std::string::npos ? "bold" : "normal";
    t["fi"] = lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos ? "italic"
                                                                                                        : "normal";
  }
  // Only a colour text starting with '#' is sent. Any other fill text stays out of the map, though
  // the tooltip still shows it.
  if (fillHex && fillHex->starts_with('#')) t["fill"] = *fillHex;
  return t;
}

// The parts both text summaries begin with, returned unjoined so that the paragraph summary can
// append its own. "Regular" is matched exactly, letter case included.
std::vector<std::string> styleRowsSummaryHead(const std::optional<std::string>& font,
                                              const std::optional<std::string>& face, std::optional<double> size) {
  std::vector<std::string> parts;
  if (styleRowsSet(font)) parts.push_back(*font);
  if (styleRowsSet(face) && *face != "Regular") parts.push_back(*face);
  if (size && *size > 0) parts.push_back(formatStyleNumber(*size) + " pt");
  return parts;
}

// Lines 2 to 6 of a row's tooltip, shared by both palettes.
template <class Row>
void styleRowsHelpMiddle(const Row& row, std::vector<std::string>& lines, std::string_view unwritableLead) {
  if (std::string s = row.summary(); !s.empty()) lines.push_back(s);
  // The reference is only an addition to the hex text: a row with a fillRef but no fillHex gets no
  // fill line.
  if (row.fillHex) lines.push_back("Fill " + *row.fillHex + (row.fillRef ? " (" + *row.fillRef + ")" : ""));
  if (!row.basedOn.empty()) lines.push_back("Based on " + row.basedOn);
  if (styleRowsSet(row.fontStyle)) {
    const std::string& f = *row.fontStyle;
    // These four names are the combinations the "fw" and "fi" pair can express exactly. "Semibold"
    // is sent as bold and normal, so it gets the note below.
    if (f != "Regular" && f != "Bold" && f != "Italic" && f != "Bold Italic")
      lines.push_back("The face \u201C" + f +
                      "\u201D has no CSS twin: it applies as the nearest of regular / bold / italic / bold italic.");
  }
  if (!row.unwritable.empty())
    lines.push_back(std::string(unwritableLead) + styleRowsJoin(row.unwritable, ", ") + ".");
}

// Names are compared exactly. With "Character Style 1" and "Character Style 3" taken, the result
// ends in 2. The loop has no upper bound but must end, since n rows can block at most n numbers.
template <class Row>
std::string styleRowsDefaultName(const std::vector<Row>& rows, const std::string& lead) {
  for (int n = 1;; ++n) {
    const std::string name = lead + std::to_string(n);
    if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.name == name; })) return name;
  }
}

}  // namespace

std::optional<VXMCharacterStyleRow> VXMCharacterStyleRow::fromJSON(const nlohmann::json& object) {
  VXMCharacterStyleRow row;
  if (!styleRowsReadCommon(object, row)) return std::nullopt;
  return row;
}

VXMStyleTwin VXMCharacterStyleRow::cssTwin() const { return styleRowsCssTwin(font, fontStyle, size, fillHex); }

std::string VXMCharacterStyleRow::summary() const {
  return styleRowsJoin(styleRowsSummaryHead(font, fontStyle, size), " \u00B7 ");
}

std::optional<VXMParagraphStyleRow> VXMParagraphStyleRow::fromJSON(const nlohmann::json& object) {
  VXMParagraphStyleRow row;
  if (!styleRowsReadCommon(object, row)) return std::nullopt;
  row.isBasic = jsonFlag(object, "basic").value_or(false);
  row.align = jsonText(object, "align");
  row.indentLeft = jsonNumber(object, "indentLeft");
  row.indentRight = jsonNumber(object, "indentRight");
  row.indentFirst = jsonNumber(object, "indentFirst");
  row.spaceBefore = jsonNumber(object, "spaceBefore");
  row.spaceAfter = jsonNumber(object, "spaceAfter");
  return row;
}

// Presence decides, not the value: an indent or space of 0 is a declared setting and is sent,
// unlike a font size of 0.
VXMStyleTwin VXMParagraphStyleRow::paragraphTwin() const {
  VXMStyleTwin t;
  if (styleRowsSet(align)) t["align"] = *align;
  if (indentLeft) t["il"] = formatStyleNumber(*indentLeft);
  if (indentRight) t["ir"] = formatStyleNumber(*indentRight);
  if (indentFirst) t["ifi"] = formatStyleNumber(*indentFirst);
  if (spaceBefore) t["sb"] = formatStyleNumber(*spaceBefore);
  if (spaceAfter) t["sa"] = formatStyleNumber(*spaceAfter);
  return t;
}

VXMStyleTwin VXMParagraphStyleRow::cssTwin() const { return styleRowsCssTwin(font, fontStyle, size, fillHex); }

std::string VXMParagraphStyleRow::summary() const {
  std::vector<std::string> parts = styleRowsSummaryHead(font, fontStyle, size);
  if (styleRowsSet(align)) parts.push_back(paragraphAlignmentLabel(*align));
  // Zero values are hidden from the summary although paragraphTwin sends them. A style declaring
  // only a space after of 0 therefore has an empty summary and yet something to apply.
  if (indentFirst && *indentFirst != 0) parts.push_back("first line " + formatStyleNumber(*indentFirst) + " pt");
  if (indentLeft && *indentLeft != 0) parts.push_back("indent " + formatStyleNumber(*indentLeft) + " pt");
  if (spaceBefore && *spaceBefore != 0) parts.push_back("space before " + formatStyleNumber(*spaceBefore) + " pt");
  if (spaceAfter && *spaceAfter != 0) parts.push_back("space after " + formatStyleNumber(*spaceAfter) + " pt");
  return styleRowsJoin(parts, " \u00B7 ");
}

std::optional<VXMObjectStyleRow> VXMObjectStyleRow::fromJSON(const nlohmann::json& o) {
  VXMObjectStyleRow row;
  // Only the identity reader fits here, because this row type has no font, face, size or
  // unwritable fields for the common reader to fill.
  if (!styleRowsReadIdentity(o, row)) return std::nullopt;
  row.isBasicGraphics = jsonFlag(o, "basicGraphics").value_or(false);
  row.isBasicText = jsonFlag(o, "basicText").value_or(false);
  row.isBasicGrid = jsonFlag(o, "basicGrid").value_or(false);
  row.strokeHex = jsonText(o, "strokeHex");
  row.strokeRef = jsonText(o, "strokeRef");
  row.strokeWeight = jsonNumber(o, "strokeWeight");
  row.cornerRadius = jsonNumber(o, "cornerRadius");
  row.cornerOption = jsonText(o, "cornerOption");
  // Every entry is checked before the first is stored, so one entry that is not a text leaves
  // unpainted empty.
  if (auto it = o.find("unpainted"); it != o.end() && it->is_array() &&
      std::all_of(it->begin(), it->end(), [](const nlohmann::json& e) { return e.is_string(); }))
    for (const auto& e : *it) row.unpainted.push_back(e.get<std::string>());
  return row;
}

std::string VXMObjectStyleRow::summary() const {
  // Keeps what follows the last slash: "Color/Red" becomes "Red", and a reference without a slash
  // is shown whole.
  auto swatchLabel = [](const std::string& ref) {
    const size_t slash = ref.rfind('/');
    return slash == std::string::npos ? ref : ref.substr(slash + 1);
  };
  std::vector<std::string> parts;
  if (fillRef) parts.push_back(*fillRef == kStyleNoneSwatch ? "No fill" : "Fill " + swatchLabel(*fillRef));
  if (strokeRef) {
    // An absent strokeRef adds no part at all; "No stroke" needs a reference that is the none
    // swatch or comes without a positive weight. The missing weight is tested before it is
    // dereferenced, and the negated comparison also catches NaN.
    if (*strokeRef == kStyleNoneSwatch || !strokeWeight || !(*strokeWeight > 0))
      parts.push_back("No stroke");
    else
      parts.push_back("Stroke " + swatchLabel(*strokeRef) + " " + formatStyleNumber(*strokeWeight) + " pt");
  }
  // The option governs this part: a radius without an option is not shown, and an option without a
  // radius shows its label alone.
  if (cornerOption && *cornerOption != "None")
    parts.push_back(cornerOptionLabel(*cornerOption) +
                    (cornerRadius ? " " + formatStyleNumber(*cornerRadius) + " pt" : std::string()));
  return styleRowsJoin(parts, " \u00B7 ");
}

namespace {

// The label a table gives a stored value, or `otherwise`.
struct StyleRowsLabel {
  // Both members point at text they do not own, so tables must be built from string literals or
  // other text that outlives them.
  std::string_view value;
  const char* label;
};
// The first exact match wins, letter case included.
std::string styleRowsLabel(std::span<const StyleRowsLabel> labels, const std::string& value, const char* otherwise) {
  for (const StyleRowsLabel& l : labels)
    if (l.value == value) return l.label;
  return otherwise;
}

// The rows of a list of style objects, each object the engine lists read as Row.
template <class Row>
std::vector<Row> styleRowsParse(std::string_view text) {
  // Rows keep the order in which the objects arrive. An object that gives no row is skipped
  // without ending the list, and repeated ids are kept.
  std::vector<Row> rows;
  forEachListObject(text, [&](const nlohmann::json& o) {
    if (auto r = Row::fromJSON(o)) rows.push_back(std::move(*r));
  });
  return rows;
}

}  // namespace

std::string cornerOptionLabel(const std::string& value) {
  static constexpr StyleRowsLabel kLabels[] = {{"RoundedCorner", "Rounded"},
                                               {"InverseRoundedCorner", "Inverse rounded"},
                                               {"InsetCorner", "Inset"},
                                               {"BevelCorner", "Bevel"},
                                               {"FancyCorner", "Fancy"}};
  return styleRowsLabel(kLabels, value, "No corner option");
}

std::vector<VXMObjectStyleRow> objectStyleRows(std::string_view text) { return styleRowsParse<VXMObjectStyleRow>(text); }

std::vector<VXMCharacterStyleRow> parseCharacterStyleRowsJSON(std::string_view text) {
  return styleRowsParse<VXMCharacterStyleRow>(text);
}

std::vector<VXMParagraphStyleRow> parseParagraphStyleRowsJSON(std::string_view text) {
  return styleRowsParse<VXMParagraphStyleRow>(text);
}

std::string paragraphAlignmentLabel(const std::string& code) {
  static constexpr StyleRowsLabel kLabels[] = {{"c", "Centre"},
                                               {"r", "Right"},
                                               {"jl", "Justified"},
                                               {"jc", "Justified, centre last"},
                                               {"jr", "Justified, right last"},
                                               {"ja", "Force justified"}};
  return styleRowsLabel(kLabels, code, "Left");
}

std::string characterStyleRowHelp(const VXMCharacterStyleRow& row, const VXMStyleCaretFacts& facts) {
  std::vector<std::string> lines;
  lines.push_back(row.isNone ? "[None] \u2014 the document's built-in \u201Cno character style\u201D" : row.name);
  styleRowsHelpMiddle(row, lines, "Not applied \u2014 IDML has no character-range spelling this build can write for: ");
  // The attribute map is tested before isNone, so a None row that does declare something is
  // treated like any other style. With a selection present no line is added. A style with only a
  // fillRef has an empty map and falls through to the last case.
  if (!row.cssTwin().empty()) {
    if (!facts.textHasSelection) lines.push_back("Select characters with the Type tool to apply.");
  } else if (row.isNone) {
    lines.push_back(
        "Nothing to apply: [No character style] is the default every range already names, so applying it changes "
        "nothing.");
  } else {
    lines.push_back("Nothing to apply: this style declares no font, face, size or fill.");
  }
  if (!row.isNone) lines.push_back("Double-click to edit this style.");
  return styleRowsJoin(lines, "\n");
}

std::string paragraphStyleRowHelp(const VXMParagraphStyleRow& row, const VXMStyleCaretFacts& facts) {
  std::vector<std::string> lines;
  // isNone is tested first and so wins if a row carries both flags.
  if (row.isNone)
    lines.push_back("[None] \u2014 the document's built-in \u201Cno paragraph style\u201D");
  else if (row.isBasic)
    lines.push_back(
        "[Basic Paragraph] \u2014 the file's NormalParagraphStyle, the style every story starts on");
  else
    lines.push_back(row.name);
  styleRowsHelpMiddle(row, lines,
                      "Not applied \u2014 IDML has no paragraph- or character-range spelling this build can write for: ");
  // Either map is enough. Unlike a character style, this one asks only for active text editing,
  // not for a selection, because it works on the caret's whole paragraph.
  if (!row.paragraphTwin().empty() || !row.cssTwin().empty()) {
    lines.push_back(facts.isTextEditing
                        ? "Applies to the paragraph the caret is in \u2014 the whole paragraph, not the selected "
                          "characters."
                        : "Click into a text frame with the Type tool to apply.");
  } else if (row.isNone || row.isBasic) {
    lines.push_back(
        "Nothing to apply: this style declares no formatting of its own, and every paragraph already starts on it.");
  } else {
    lines.push_back("Nothing to apply: this style declares no formatting this build can put on a paragraph.");
  }
  // The basic style gets the edit hint too; only the None style goes without it.
  if (!row.isNone) lines.push_back("Double-click to edit this style.");
  return styleRowsJoin(lines, "\n");
}

std::string defaultCharacterStyleName(const std::vector<VXMCharacterStyleRow>& rows) {
  return styleRowsDefaultName(rows, "Character Style ");
}

std::string defaultParagraphStyleName(const std::vector<VXMParagraphStyleRow>& rows) {
  return styleRowsDefaultName(rows, "Paragraph Style ");
}

}  // namespace vxm::palettes
