// The style palettes' rows: what the engine's list text gives, what applying a
// row sends to the canvas, the summary and the tooltip lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palettes/styles/style_rows.h"

namespace {

using namespace vxm::palettes;

// An element that is not an object spoils the whole list: the 1 after {"self":"a"} leaves no rows
// at all, not one. An object whose self is missing, empty or not text is only skipped, so the last
// case keeps a and b, in their order, and drops the three between them.
TEST(StyleRows, CharacterListReadsLeniently) {
  struct Case {
    const char* text;
    std::vector<std::string> ids;
  } const cases[] = {
      {"nope", {}},
      {R"({"self":"a"})", {}},
      {R"([{"self":"a"}, 1])", {}},
      {R"([{"self":"a"}, {"name":"no id"}, {"self":""}, {"self":7}, {"self":"b"}])", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> ids;
    // Comparing the collected ids checks the count, the order and the identity of the kept rows in
    // one step.
    for (const auto& r : parseCharacterStyleRowsJSON(c.text)) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
  }
  // Members of the wrong type cost the row that member, not the row itself: "yes" is no boolean
  // and "12" is no number. The raw string is split in two only for width; the pieces join into one
  // JSON array.
  const auto rows = parseCharacterStyleRowsJSON(
      R"([{"self":"CharacterStyle/B","none":"yes","size":"12","font":"","own":{"size":"12","n":3,"f":true,"t":"x"},)"
      R"("unwritable":["a",1]}, {"self":"S","unwritable":["skew","language"],"basedOn":"P"}])");
  // ASSERT ends the test on a wrong count, where EXPECT would go on and index past the end of
  // rows.
  ASSERT_EQ(rows.size(), 2u);
  // Without a name in the JSON, the row is named by its self text, prefix included.
  EXPECT_EQ(rows[0].name, "CharacterStyle/B");
  EXPECT_FALSE(rows[0].isNone);
  EXPECT_EQ(rows[0].size, std::nullopt);
  // An empty font is kept as an empty string, which differs from no font at all (nullopt).
  EXPECT_EQ(rows[0].font, std::string(""));
  // Of the four members of own, the number and the boolean are dropped and the two texts stay.
  EXPECT_EQ(rows[0].own, (VXMStyleAttributes{{"size", "12"}, {"t", "x"}}));
  // Unlike own, this list is taken whole or not at all: the 1 beside "a" empties it.
  EXPECT_TRUE(rows[0].unwritable.empty());
  EXPECT_EQ(rows[1].unwritable, (std::vector<std::string>{"skew", "language"}));
  EXPECT_EQ(rows[1].basedOn, "P");
}

// The twin is what goes to the canvas, the summary what the user reads, and they differ on purpose
// of use: "Regular" sends normal weight and slant but is left out of the summary. "Demi Oblique"
// goes out as normal weight and italic, while "SemiBold Oblique" goes out as bold. Sizes of 0 and
// -2 appear in neither, and a fill without its leading # is not sent.
TEST(StyleRows, CssTwinAndSummary) {
  struct Case {
    const char* json;
    VXMStyleTwin twin;
    const char* summary;
  } const cases[] = {
      {R"({"self":"a","font":"Georgia","fontStyle":"Bold Italic","size":12,"fillHex":"#FF0000"})",
       {{"ff", "Georgia"}, {"fs", "12"}, {"fw", "bold"}, {"fi", "italic"}, {"fill", "#FF0000"}},
       "Georgia \u00B7 Bold Italic \u00B7 12 pt"},
      {R"({"self":"a","fontStyle":"Regular","size":0})", {{"fw", "normal"}, {"fi", "normal"}}, ""},
      {R"({"self":"a","fontStyle":"Demi Oblique","size":-2})", {{"fw", "normal"}, {"fi", "italic"}}, "Demi Oblique"},
      {R"({"self":"a","fontStyle":"SemiBold Oblique"})", {{"fw", "bold"}, {"fi", "italic"}}, "SemiBold Oblique"},
      {R"({"self":"a","fontStyle":"","size":10.5})", {{"fs", "10.5"}}, "10.5 pt"},
      {R"({"self":"a","fillHex":"FF0000"})", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The parser takes a list, so the single object is wrapped in brackets first.
    auto rows = parseCharacterStyleRowsJSON(std::string("[") + c.json + "]");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cssTwin(), c.twin);
    EXPECT_EQ(rows[0].summary(), c.summary);
  }
}

// For indents zero is a value to send, unlike a font size of zero: indentFirst 0 becomes ifi "0",
// so that applying the style can reset an indent. The summary shows the left indent of -3 and
// leaves out the zero.
TEST(StyleRows, ParagraphTwinSendsZeroIndentsAndSummarySkipsThem) {
  auto rows = parseParagraphStyleRowsJSON(
      R"([{"self":"p","font":"Georgia","size":12,"indentFirst":0,"indentLeft":-3,"indentRight":4,"align":"jc",)"
      R"("spaceBefore":6,"spaceAfter":"2","basic":true}, {"self":"q","align":"c"}])");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].isBasic);
  // The right indent of 4 is sent here although the summary does not show it, and spaceAfter is
  // missing because "2" is text, not a number.
  EXPECT_EQ(rows[0].paragraphTwin(),
            (VXMStyleTwin{{"align", "jc"}, {"ifi", "0"}, {"il", "-3"}, {"ir", "4"}, {"sb", "6"}}));
  // The two twins split the row: font and size go here, alignment, indents and spacing in
  // paragraphTwin. A row that only sets align therefore has an empty cssTwin.
  EXPECT_EQ(rows[0].cssTwin(), (VXMStyleTwin{{"ff", "Georgia"}, {"fs", "12"}}));
  EXPECT_EQ(rows[0].summary(),
            "Georgia \u00B7 12 pt \u00B7 Justified, centre last \u00B7 indent -3 pt \u00B7 space before 6 pt");
  EXPECT_EQ(rows[1].paragraphTwin(), (VXMStyleTwin{{"align", "c"}}));
  EXPECT_TRUE(rows[1].cssTwin().empty());
  // The first element spells out std::pair so that the list's type can be deduced; the bare braces
  // after it convert to that type. Codes are matched with case, so "C" falls back to "Left" just
  // as the empty code does.
  for (auto [code, label] : {std::pair{"c", "Centre"}, {"r", "Right"}, {"jl", "Justified"}, {"ja", "Force justified"},
                             {"C", "Left"}, {"", "Left"}})
    EXPECT_EQ(paragraphAlignmentLabel(code), label) << code;
}

// The help text depends on the row and on the caret facts: the row decides what is described and
// whether there is anything to apply, the facts decide whether the hint about selecting characters
// is added.
TEST(StyleRows, CharacterTooltips) {
  // idle keeps its default values and stands for a user who is not editing text.
  VXMStyleCaretFacts idle, selecting;
  selecting.isTextEditing = selecting.textHasSelection = true;
  // The three rows are the built-in none row, one with a face, a fill, a parent and attributes
  // that cannot be written, and one that declares nothing.
  const auto rows = parseCharacterStyleRowsJSON(
      R"([{"self":"n","none":true},)"
      R"({"self":"s","name":"Shout","fontStyle":"Heavy","fillHex":"#FF0000","fillRef":"Color/R","basedOn":"n","unwritable":["skew","language"]},)"
      R"({"self":"e","name":"Empty"}])");
  ASSERT_EQ(rows.size(), 3u);
  // The none flag replaces the row's own name: the text opens with "[None]", not with "n".
  EXPECT_EQ(characterStyleRowHelp(rows[0], idle),
            "[None] \u2014 the document's built-in \u201Cno character style\u201D\nNothing to apply: [No character "
            "style] is the default every range already names, so applying it changes nothing.");
  // Each line comes from one fact of the row. "Heavy" earns the remark about the nearest face
  // because it is none of the four CSS combinations, and the parent is shown by its id, since the
  // help gets just this row and no list to look a name up in.
  EXPECT_EQ(characterStyleRowHelp(rows[1], idle),
            "Shout\nHeavy\nFill #FF0000 (Color/R)\nBased on n\nThe face \u201CHeavy\u201D has no CSS twin: it applies "
            "as the nearest of regular / bold / italic / bold italic.\nNot applied \u2014 IDML has no character-range "
            "spelling this build can write for: skew, language.\nSelect characters with the Type tool to "
            "apply.\nDouble-click to edit this style.");
  // npos means the hint is absent once characters are selected.
  EXPECT_EQ(characterStyleRowHelp(rows[1], selecting).find("Select characters"), std::string::npos);
  EXPECT_EQ(characterStyleRowHelp(rows[2], selecting),
            "Empty\nNothing to apply: this style declares no font, face, size or fill.\nDouble-click to edit this style.");
}

TEST(StyleRows, ParagraphTooltips) {
  // Only isTextEditing is set: a caret without a selection is enough for a paragraph style.
  VXMStyleCaretFacts idle, editing;
  editing.isTextEditing = true;
  const auto rows = parseParagraphStyleRowsJSON(
      R"([{"self":"n","none":true},{"self":"b","basic":true},{"self":"c","name":"Centred","align":"c"}])");
  ASSERT_EQ(rows.size(), 3u);
  // The basic flag likewise supplies the title in place of "b".
  EXPECT_EQ(paragraphStyleRowHelp(rows[1], idle),
            "[Basic Paragraph] \u2014 the file's NormalParagraphStyle, the style every story starts on\nNothing to "
            "apply: this style declares no formatting of its own, and every paragraph already starts on "
            "it.\nDouble-click to edit this style.");
  EXPECT_EQ(paragraphStyleRowHelp(rows[2], editing),
            "Centred\nCentre\nApplies to the paragraph the caret is in \u2014 the whole paragraph, not the selected "
            "characters.\nDouble-click to edit this style.");
  EXPECT_EQ(paragraphStyleRowHelp(rows[2], idle),
            "Centred\nCentre\nClick into a text frame with the Type tool to apply.\nDouble-click to edit this style.");
  // The none row does not offer to be edited, while the basic row above does.
  EXPECT_EQ(paragraphStyleRowHelp(rows[0], idle).find("Double-click"), std::string::npos);
}

// Only names count as taken, and gaps are filled. Numbers 1 and 3 are in use as names, and
// "Character Style 2" occurs only as a self, so 2 is still free. With 1 and 2 taken the next is 3,
// and an empty list starts at 1.
TEST(StyleRows, DefaultNamesTakeTheFirstFreeNumber) {
  const auto chars = parseCharacterStyleRowsJSON(
      R"([{"self":"a","name":"Character Style 1"},{"self":"Character Style 2","name":"x"},{"self":"c","name":"Character Style 3"}])");
  EXPECT_EQ(defaultCharacterStyleName(chars), "Character Style 2");
  const auto paras = parseParagraphStyleRowsJSON(
      R"([{"self":"a","name":"Paragraph Style 1"},{"self":"b","name":"Paragraph Style 2"}])");
  EXPECT_EQ(defaultParagraphStyleName(paras), "Paragraph Style 3");
  EXPECT_EQ(defaultParagraphStyleName({}), "Paragraph Style 1");
}

// Object styles follow the same rules as character styles: a non-object element discards the list,
// an object without a usable self is skipped. Empty text also gives no rows.
TEST(StyleRows, ObjectStyleListReadsLeniently) {
  struct Case {
    const char* text;
    std::vector<std::string> ids;
  } const cases[] = {
      {"[]", {}}, {"", {}}, {"nope", {}}, {R"({"self":"a"})", {}}, {R"([{"self":"a"}, 2])", {}},
      {R"([{"self":"a"}, {"self":""}, {"self":3}, {"self":"b"}])", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> ids;
    for (const auto& r : objectStyleRows(c.text)) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
  }
  const auto rows = objectStyleRows(
      R"([{"self":"ObjectStyle/A"},{"self":"B","strokeWeight":"1","own":{"a":"x","n":1},"unpainted":["a",1],)"
      R"("basicText":true,"fillHex":""}])");
  ASSERT_EQ(rows.size(), 2u);
  // Comparing against a row with just id and name set proves that the other compared fields stay
  // at their defaults when the JSON leaves them out.
  VXMObjectStyleRow bare;
  bare.id = bare.name = "ObjectStyle/A";
  EXPECT_EQ(rows[0], bare);
  EXPECT_EQ(rows[1].strokeWeight, std::nullopt);
  EXPECT_EQ(rows[1].own, (VXMStyleAttributes{{"a", "x"}}));
  EXPECT_TRUE(rows[1].unpainted.empty());
  EXPECT_TRUE(rows[1].isBasicText);
  EXPECT_EQ(rows[1].fillHex, std::string(""));
}

// A missing property adds nothing, while an explicit none is spelled out: no fillRef gives no fill
// part, but Swatch/None gives "No fill". A stroke needs a positive weight, so a colour without a
// weight, or with -1, reads "No stroke". Corner option "None" hides its radius of 4, and an
// unknown option reads "No corner option". References lose the part before the slash.
TEST(StyleRows, ObjectStyleSummaries) {
  struct Case {
    const char* json;
    const char* summary;
  } const cases[] = {
      {R"({"self":"a","fillRef":"Color/Black","strokeRef":"Color/Black","strokeWeight":1,"cornerOption":"RoundedCorner","cornerRadius":12})",
       "Fill Black \u00B7 Stroke Black 1 pt \u00B7 Rounded 12 pt"},
      {R"({"self":"a","fillRef":"Swatch/None","strokeRef":"Color/Black"})", "No fill \u00B7 No stroke"},
      {R"({"self":"a","strokeRef":"Color/Red","strokeWeight":0.5})", "Stroke Red 0.5 pt"},
      {R"({"self":"a","strokeRef":"Color/Red","strokeWeight":-1})", "No stroke"},
      {R"({"self":"a","cornerOption":"None","cornerRadius":4})", ""},
      {R"({"self":"a","cornerOption":"SomethingElse"})", "No corner option"},
      {R"({"self":"a","cornerOption":"InverseRoundedCorner","cornerRadius":2.5})", "Inverse rounded 2.5 pt"},
      {R"({"self":"a","fillRef":"Black"})", "Fill Black"},
      {R"({"self":"a"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto rows = objectStyleRows(std::string("[") + c.json + "]");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].summary(), c.summary);
  }
}

}  // namespace
