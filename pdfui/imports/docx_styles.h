// What the Word reader knows about formatting: the paragraph and run property
// records, how one WordprocessingML property element changes them, the style
// sheet of "word/styles.xml" with inheritance along basedOn (at most 12 styles
// a chain, which also ends cycles), and the numbering of "word/numbering.xml"
// with the counters that turn a numbered paragraph into its marker text.
//
// Parts are read with expat, namespace processing on: elements match by local
// name, attribute keys are cut to their local part (localAttributes). A parse
// error only ends reading of that part; what was read stays. Plain C++.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdfui/imports/styled_text.h"

namespace VXMDocxReader {

using Attributes = std::map<std::string, std::string>;

// Every key replaced by its last non-empty piece split at colons ("w:val"
// becomes "val"; a key of colons only is kept).
Attributes localAttributes(const Attributes& qualified);

struct RunProps {
  std::optional<bool> bold, italic, underline, strike;
  std::optional<double> size;  // points
  std::optional<VXMTextColor> color;
  std::optional<std::string> font;
  // Every field the upper record sets wins.
  void overlay(const RunProps& upper);
  bool operator==(const RunProps&) const = default;
};

enum class Alignment { left, center, right, justified };

struct ParaProps {
  std::optional<Alignment> alignment;
  std::optional<double> before, after, left, hanging, firstLine;  // points
  std::optional<std::string> numId;
  std::optional<int64_t> ilvl;
  bool pageBreakBefore = false;
  RunProps runProps;  // of the paragraph mark
  // Every field the upper record sets wins; pageBreakBefore is or-ed; the
  // run records overlay field by field.
  void overlay(const ParaProps& upper);
  bool operator==(const ParaProps&) const = default;
};

// An element's on/off value: true without "val", false for "0", "false", "off".
bool onOff(const Attributes& attributes);
// An sRGB colour from exactly six hexadecimal digits, else none ("auto").
std::optional<VXMTextColor> color(const std::optional<std::string>& hex);
// One run property element ("b", "i", "strike", "u", "sz", "color",
// "rFonts"); a missing or bad value clears the field. Others change nothing.
void applyRunProperty(std::string_view element, const Attributes& attributes, RunProps& props);
// One paragraph property element ("jc", "spacing", "ind", "ilvl", "numId",
// "pageBreakBefore"); "spacing" and "ind" keep a field whose value is bad.
void applyParagraphProperty(std::string_view element, const Attributes& attributes, ParaProps& props);

// Formatting that the reader does not apply and that lays a page out
// otherwise, as property records ask for it: line spacing other than single
// ("spacing" with a "line" or a "lineRule" that is not 240 automatic),
// contextual spacing ("contextualSpacing" on), fonts the document's theme
// names ("rFonts" with "asciiTheme", which wins over "ascii", or with
// "hAnsiTheme" and no "ascii"), a paragraph's own tab stops ("tab").
enum UnreadBits : unsigned {
  unreadNone = 0,
  unreadLineSpacing = 1,
  unreadContextualSpacing = 2,
  unreadThemeFonts = 4,
  unreadTabStops = 8,
};
struct UnreadFormatting {
  unsigned set = unreadNone;  // the kinds a record's elements decide
  unsigned on = unreadNone;   // those of them it asks for
  // Notes one property element.
  void note(std::string_view element, const Attributes& attributes);
  // A record laid over this one decides what it sets.
  void overlay(const UnreadFormatting& upper) { on = (on & ~upper.set) | upper.on, set |= upper.set; }
};

// A finite number that is the whole text in the C locale; an integer with an optional sign.
std::optional<double> parseNumber(const std::string* text);
std::optional<int64_t> parseInteger(const std::string* text);

class StyleSheet {
 public:
  struct Style {
    std::optional<std::string> basedOn;
    ParaProps para;
    RunProps run;
    UnreadFormatting unread;  // of its own properties
  };
  // The part's bytes, or none for an empty sheet.
  explicit StyleSheet(std::optional<std::string_view> data = std::nullopt);

  // The effective paragraph properties of a paragraph style (unset: the
  // document defaults alone); their run properties are the style's run.
  ParaProps resolve(const std::optional<std::string>& styleId) const;
  // The run properties of a character style's chain, from nothing set.
  RunProps resolveRun(const std::optional<std::string>& styleId) const;

  std::map<std::string, Style> styles;
  RunProps defaultRun;
  ParaProps defaultPara;
  std::optional<std::string> defaultParagraphStyleId;
  // The unread formatting of the document defaults.
  UnreadFormatting defaultUnread;
  // Table styles that format their cells' text (paragraph or run
  // properties), which the reader does not apply.
  std::set<std::string> tableStylesWithText;
  // The unread formatting along a style's chain as resolve walks it, from
  // the document defaults when asked.
  UnreadFormatting unreadOf(const std::optional<std::string>& styleId, bool withDefaults) const;

  // The parser's position (public for the expat callbacks).
  std::optional<std::string> current;
  bool currentIsTable = false;
  bool inRPr = false, inPPr = false, inDocDefaults = false;
  void startElement(std::string_view name, const Attributes& attributes);
  void endElement(std::string_view name);

 private:
  std::vector<const Style*> chain(const std::optional<std::string>& styleId) const;
};

class Numbering {
 public:
  struct Level {
    std::string format = "bullet";
    std::string text = "\u2022";
    std::optional<double> left, hanging;
    int64_t start = 1;
  };
  explicit Numbering(std::optional<std::string_view> data = std::nullopt);

  // The level of an instance: none when the instance is unknown; the default
  // bullet level when its abstract numbering or the level is missing.
  std::optional<Level> level(const std::string& numId, int64_t ilvl) const;
  // Advances the instance's counters (deeper levels restart) and answers the
  // marker text, possibly empty.
  std::string label(const std::string& numId, int64_t ilvl);

  std::map<std::string, std::map<int64_t, Level>> abstract;
  std::map<std::string, std::string> numToAbstract;
  std::map<std::string, std::map<int64_t, int64_t>> counters;
  std::optional<std::string> currentAbstract, currentNum;
  std::optional<int64_t> currentLevel;
  void startElement(std::string_view name, const Attributes& attributes);
  void endElement(std::string_view name);
};

// Alphabetic numbers: 1 "A", 26 "Z", 27 "AA", 28 "BB", 53 "AAA" (n ≤ 1 gives "A").
std::string letters(int64_t n);
// Roman numerals of max(n, 1).
std::string roman(int64_t n);

// The expat pass over one part with namespaces on: element starts with the
// local name and the local attributes, ends with the local name. False when
// the XML is not well formed (what was reported before stays reported).
template <class Handler>
bool parseXML(std::string_view data, Handler& handler);
bool parseXMLWith(std::string_view data, void* handler,
                  void (*start)(void*, std::string_view, const Attributes&),
                  void (*end)(void*, std::string_view), void (*text)(void*, std::string_view));

template <class Handler>
bool parseXML(std::string_view data, Handler& handler) {
  return parseXMLWith(
      data, &handler,
      [](void* h, std::string_view name, const Attributes& a) { static_cast<Handler*>(h)->startElement(name, a); },
      [](void* h, std::string_view name) { static_cast<Handler*>(h)->endElement(name); },
      [](void* h, std::string_view text) {
        if constexpr (requires(Handler& x) { x.characters(std::string_view()); })
          static_cast<Handler*>(h)->characters(text);
      });
}

}  // namespace VXMDocxReader
