// Word formatting: property elements, style chains (cycles included), the
// document defaults and numbering markers, each against the texts and
// numbers the rules give.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/imports/docx_styles.h"

namespace {

using namespace VXMDocxReader;

// Checks the formatting rules on property elements and XML parts given as plain strings, without a
// package around them. applyRunProperty and applyParagraphProperty change a property set in place,
// one element at a time; StyleSheet merges such sets along the chain of styles. Numbering keeps
// counters, and each label call moves one on, so the order of the calls is part of what its tests
// expect.
const char* kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string stylesPart(const std::string& body) { return std::string("<w:styles ") + kW + ">" + body + "</w:styles>"; }
std::string numberingPart(const std::string& body) {
  return std::string("<w:numbering ") + kW + ">" + body + "</w:numbering>";
}

TEST(DocxStyles, LocalAttributesKeepTheLastPiece) {
  // Names are cut at colons and the last piece that is not empty is kept: "a:b:" gives "b". "::"
  // has no such piece and stays whole.
  const Attributes got = localAttributes({{"w:val", "1"}, {"plain", "2"}, {"::", "3"}, {"a:b:", "4"}});
  EXPECT_EQ(got, (Attributes{{"val", "1"}, {"plain", "2"}, {"::", "3"}, {"b", "4"}}));
}

TEST(DocxStyles, NumbersAreTheWholeTextAfterAtMostOnePlus) {
  // The two parsers part at "1e2": it is the number 100 but no integer, since an integer allows
  // digits and a sign only.
  struct Case {
    const char* text;
    std::optional<double> number;
    std::optional<int64_t> integer;
  };
  const Case cases[] = {
      {"12", 12, 12},
      {"+12", 12, 12},
      {"-7", -7, -7},
      {"-3.5", -3.5, std::nullopt},
      {"1e2", 100, std::nullopt},
      {"++1", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1x", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(parseNumber(&text), c.number) << '"' << c.text << '"';
    EXPECT_EQ(parseInteger(&text), c.integer) << '"' << c.text << '"';
  }
  // A null pointer stands for an attribute that is absent, and gives no value rather than a crash.
  EXPECT_FALSE(parseNumber(nullptr));
  EXPECT_FALSE(parseInteger(nullptr));
}

TEST(DocxStyles, RunPropertyElements) {
  struct Case {
    const char* element;
    Attributes attributes;
    RunProps want;
  };
  RunProps sized;
  // Sizes are written in half points: 21 is 10.5 points.
  sized.size = 10.5;
  RunProps red;
  red.color = VXMTextColor{1, 0, 0, 1};
  RunProps on, off, underlined, notUnderlined, font, hAnsi;
  on.bold = true;
  off.bold = false;
  underlined.underline = true;
  notUnderlined.underline = false;
  font.font = "Arial";
  hAnsi.font = "Cambria";
  const std::vector<Case> cases = {
      {"sz", {{"val", "21"}}, sized},
      {"sz", {}, {}},
      {"sz", {{"val", " 21"}}, {}},
      // No font is sized at or below 0: such a size is none.
      {"sz", {{"val", "-2"}}, {}},
      {"sz", {{"val", "0"}}, {}},
      {"color", {{"val", "FF0000"}}, red},
      {"color", {{"val", "auto"}}, {}},
      {"color", {{"val", "F00"}}, {}},
      {"b", {}, on},
      {"b", {{"val", "off"}}, off},
      {"b", {{"val", "false"}}, off},
      {"b", {{"val", "0"}}, off},
      {"b", {{"val", "1"}}, on},
      {"u", {{"val", "none"}}, notUnderlined},
      {"u", {{"val", "double"}}, underlined},
      {"u", {}, underlined},
      {"rFonts", {{"ascii", "Arial"}, {"hAnsi", "Cambria"}}, font},
      {"rFonts", {{"hAnsi", "Cambria"}}, hAnsi},
      {"rFonts", {{"asciiTheme", "minorHAnsi"}}, {}},
      {"caps", {{"val", "1"}}, {}},
  };
  for (const Case& c : cases) {
    // Each element is applied to a fresh set and the whole set is compared, so an element that
    // also touched some other property would fail. An expected {} means that nothing was set, as
    // for "caps", which is ignored.
    RunProps p;
    applyRunProperty(c.element, c.attributes, p);
    EXPECT_EQ(p, c.want) << c.element;
  }
  // A missing or bad value clears what an earlier element set.
  RunProps p;
  applyRunProperty("sz", {{"val", "24"}}, p);
  applyRunProperty("color", {{"val", "00FF00"}}, p);
  applyRunProperty("sz", {}, p);
  applyRunProperty("color", {{"val", "auto"}}, p);
  EXPECT_EQ(p, RunProps{});
}

// Bad values are treated differently by element: spacing and indents keep what they had, while a
// bad ilvl clears the level.
TEST(DocxStyles, ParagraphPropertyElementsKeepSpacingOnBadValues) {
  ParaProps p;
  p.before = 5;
  p.left = 9;
  applyParagraphProperty("spacing", {{"before", "x"}, {"after", "240"}}, p);
  applyParagraphProperty("ind", {{"start", "720"}, {"hanging", "360"}, {"firstLine", "bad"}}, p);
  EXPECT_EQ(p.before, 5);
  // Lengths are in twentieths of a point: 240 / 20 = 12. The unreadable "before" beside it leaves
  // the 5 in place and does not stop "after" from being read.
  EXPECT_EQ(p.after, 12);
  // "start" is read as the left indent: 720 / 20 = 36 replaces the 9.
  EXPECT_EQ(p.left, 36);
  EXPECT_EQ(p.hanging, 18);
  EXPECT_FALSE(p.firstLine);
  const std::pair<const char*, Alignment> jc[] = {{"center", Alignment::center}, {"end", Alignment::right},
                                                  {"distribute", Alignment::justified}, {"start", Alignment::left}};
  for (const auto& [value, want] : jc) {
    applyParagraphProperty("jc", {{"val", value}}, p);
    EXPECT_EQ(p.alignment, want) << value;
  }
  applyParagraphProperty("ilvl", {{"val", "+2"}}, p);
  EXPECT_EQ(p.ilvl, 2);
  applyParagraphProperty("ilvl", {{"val", "two"}}, p);
  // Keeping the old 2 here would put the paragraph on a list level that its own element did not
  // name.
  EXPECT_FALSE(p.ilvl);
  // "nan" and "inf" are no numbers of a document: the value stays.
  applyParagraphProperty("spacing", {{"before", "nan"}, {"after", "-inf"}}, p);
  applyParagraphProperty("ind", {{"left", "INF"}}, p);
  EXPECT_EQ(p.before, 5);
  EXPECT_EQ(p.after, 12);
  EXPECT_EQ(p.left, 36);
}

TEST(DocxStyles, ChainsResolveFromTheDefaultsDownAndEndCycles) {
  const StyleSheet sheet(stylesPart(
      "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/><w:rFonts w:ascii=\"Calibri\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"true\" w:styleId=\"Normal\"><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Body\"/>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Body\"/>"
      "<w:pPr><w:jc w:val=\"center\"/><w:pageBreakBefore/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Loop\"><w:basedOn w:val=\"Loop\"/><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn w:val=\"A\"/><w:rPr><w:strike/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:b/></w:rPr></w:style>"));
  EXPECT_EQ(sheet.defaultParagraphStyleId, "Body");  // "true" is not "1"
  const ParaProps h = sheet.resolve("Heading1");
  EXPECT_EQ(h.alignment, Alignment::center);
  EXPECT_TRUE(h.pageBreakBefore);
  // Heading1 and Body set no spacing, so this comes from the document defaults: 160 / 20 = 8.
  EXPECT_EQ(h.after, 8);
  // The style's own 32 half points win over the 22 of the defaults, while the font below, which
  // the chain does not set, is still the defaults' Calibri.
  EXPECT_EQ(h.runProps.size, 16);
  EXPECT_EQ(h.runProps.bold, true);
  EXPECT_EQ(h.runProps.font, "Calibri");
  // Without a style name the default 22 / 2 = 11 shows through.
  EXPECT_EQ(sheet.resolve(std::nullopt).runProps.size, 11);
  // A style based on itself must end the walk, and its own properties still count.
  EXPECT_EQ(sheet.resolve("Loop").runProps.bold, true);
  // A and B are based on each other. A sets nothing, so the strike shows that B was merged before
  // the cycle was cut.
  EXPECT_EQ(sheet.resolve("A").runProps.strike, true);
  // A character style starts from nothing, not from the defaults.
  const RunProps strong = sheet.resolveRun("Strong");
  EXPECT_EQ(strong.bold, true);
  EXPECT_FALSE(strong.size);
}

TEST(DocxStyles, NumberingMarkersCountPerInstanceAndRestartDeeperLevels) {
  Numbering n(numberingPart(
      "<w:abstractNum w:abstractNumId=\"1\">"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2.\"/></w:lvl>"
      "</w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"2\">"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"0\"/><w:numFmt w:val=\"lowerRoman\"/><w:lvlText w:val=\"%1)\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"27\"/><w:numFmt w:val=\"upperLetter\"/><w:lvlText w:val=\"%2\"/></w:lvl>"
      "<w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x82\xB7\"/></w:lvl>"
      "<w:lvl w:ilvl=\"3\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"o\"/></w:lvl>"
      "<w:lvl w:ilvl=\"4\"><w:numFmt w:val=\"none\"/><w:lvlText w:val=\"x\"/></w:lvl>"
      "<w:lvl w:ilvl=\"5\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x81\xAF\"/></w:lvl>"
      "</w:abstractNum>"
      "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"1\"/></w:num>"
      "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"1\"/></w:num>"
      "<w:num w:numId=\"9\"><w:abstractNumId w:val=\"2\"/></w:num>"));
  std::vector<std::string> got;
  // Three calls at level 0 give 1 to 3, and two at level 1 give 3.1 and 3.2. The next call at
  // level 0 gives 4 and resets level 1, so the last label is 4.1 and not 4.3.
  for (int64_t level : {0, 0, 0, 1, 1, 0, 1}) got.push_back(n.label("7", level));
  EXPECT_EQ(got, (std::vector<std::string>{"1.", "2.", "3.", "3.1.", "3.2.", "4.", "4.1."}));
  EXPECT_EQ(n.label("8", 0), "1.");  // another instance counts apart
  EXPECT_EQ(n.level("7", 0)->left, 36);
  EXPECT_EQ(n.level("7", 0)->hanging, 18);
  // The level starts at 0, for which there is no Roman numeral; it is written as 1.
  EXPECT_EQ(n.label("9", 0), "i)");
  EXPECT_EQ(n.label("9", 1), "AA");
  // Bullet characters from a symbol font's private range are replaced by ordinary Unicode bullets,
  // here and at level 5, while the plain "o" of level 3 stays.
  EXPECT_EQ(n.label("9", 2), "\u2022");
  EXPECT_EQ(n.label("9", 3), "o");
  // The format "none" gives an empty marker even though the level has a text.
  EXPECT_EQ(n.label("9", 4), "");
  EXPECT_EQ(n.label("9", 5), "\u25E6");
  // An unknown instance, or a missing level, is the bullet.
  EXPECT_EQ(n.label("42", 0), "\u2022");
  EXPECT_EQ(n.label("7", 6), "\u2022");
  EXPECT_EQ(Numbering().label("1", 0), "\u2022");
}

TEST(DocxStyles, ACounterStartedAtTheLargestNumberStaysThere) {
  Numbering n(numberingPart(
      "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"9223372036854775807\"/>"
      "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"1\"/></w:num>"));
  EXPECT_EQ(n.label("7", 0), "9223372036854775807.");
  // One more step would overflow a signed 64-bit integer, which is undefined in C++, so the
  // counter holds and the label repeats.
  EXPECT_EQ(n.label("7", 0), "9223372036854775807.");
}

TEST(DocxStyles, LettersAndRomanNumerals) {
  // Past Z the letter is repeated, not counted on as in spreadsheet columns: 28 is the second
  // letter twice, "BB", and 53 is the first letter three times. 0 is written like 1.
  const std::pair<int64_t, const char*> letterCases[] = {{0, "A"}, {1, "A"}, {26, "Z"}, {27, "AA"}, {28, "BB"}, {53, "AAA"}};
  for (const auto& [n, want] : letterCases) EXPECT_EQ(letters(n), want) << n;
  const std::pair<int64_t, const char*> romanCases[] = {{0, "I"}, {4, "IV"}, {9, "IX"}, {14, "XIV"}, {1994, "MCMXCIV"}};
  for (const auto& [n, want] : romanCases) EXPECT_EQ(roman(n), want) << n;
  // Counters from hostile start values stay bounded.
  EXPECT_LE(letters(int64_t(1) << 60).size(), 4096u);
  EXPECT_LE(roman(int64_t(1) << 60).size(), 4200u);
}

TEST(DocxStyles, MalformedPartsKeepWhatWasRead) {
  // The tag of the second style is never closed. What was complete before it, style S, must still
  // resolve.
  const StyleSheet sheet(stylesPart("<w:style w:styleId=\"S\"><w:rPr><w:b/></w:rPr></w:style><w:style w:styleId=\"T\""));
  EXPECT_EQ(sheet.resolve("S").runProps.bold, true);
  // Text without any XML gives an empty sheet and does not throw.
  EXPECT_EQ(StyleSheet(std::string_view("not xml at all")).styles.size(), 0u);
}

}  // namespace
