// The text tools over the fixture's page text ("Hello world", "Page one
// text", "hello again, Hello"): the search, markups and shapes around found
// words, and in-place edits, each checked in the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// Runs the form, search, markup and text editing tools against an opened PDF and confirms each
// effect in the model or through a second tool. Ranges are glyph locations and lengths on a
// 0-based page, the same numbers find_text reports, so a search result can be fed to the markup
// and edit tools. Refused calls sit between the successful ones on purpose: the checks that
// follow, on undo steps or on the annotations present, would show anything a refusal left behind.
// The last test swaps in a page of its own, whose words are set apart without space glyphs.
class TextTools : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  // The page's annotations of one subtype.
  json annotationsOf(const std::string& subtype, int page) {
    // Filters the whole document's annotation list; `subtype` is the PDF name with its slash. With
    // no match the array is empty, and since the result is not const, indexing [0] on it yields
    // null, so a comparison fails instead of crashing.
    json out = json::array();
    for (const json& a : json::parse(server.model()->annotationsJSON()))
      if (a["subtype"] == subtype && a["pageIndex"] == page) out.push_back(a);
    return out;
  }
};

TEST_F(TextTools, FormFieldsFillsAndToggles) {
  EXPECT_EQ(ok("form_fields"), *server.model()->formFieldsJSON());
  const json form = json::parse(ok("form_fields"));
  ASSERT_EQ(form["acroForm"], true);
  // Has to stop the test on a mismatch: `form` is const, and nlohmann leaves reading past the end
  // of a const array undefined.
  ASSERT_EQ(form["fields"].size(), 2u);
  EXPECT_EQ(form["fields"][0]["name"], "name");
  EXPECT_EQ(form["fields"][0]["value"], "Ann");

  const char* fillName = "fill_form_text requires the fully qualified field `name` (see form_fields).";
  EXPECT_EQ(refusal("fill_form_text", {{"value", "x"}}), fillName);
  EXPECT_EQ(refusal("fill_form_text", {{"name", ""}, {"value", "x"}}), fillName);
  EXPECT_EQ(refusal("fill_form_text", {{"name", "name"}}),
            "fill_form_text requires `value` (may be empty to clear the field).");
  EXPECT_EQ(refusal("fill_form_text", {{"name", "name"}, {"value", 3}}), "`value` must be a string, not 3.");
  // The model's reason in the middle is left open; just the fixed opening and the closing promise
  // are pinned.
  const std::string unknown = refusal("fill_form_text", {{"name", "nobody"}, {"value", "x"}});
  EXPECT_TRUE(unknown.starts_with("The fill was refused: ")) << unknown;
  EXPECT_TRUE(unknown.ends_with(" The document is unchanged.")) << unknown;
  // "agree" exists but is a checkbox, so filling it with text is refused; further down the toggle
  // refuses the text field "name" in the same way.
  EXPECT_TRUE(refusal("fill_form_text", {{"name", "agree"}, {"value", "x"}}).starts_with("The fill was refused: "));
  EXPECT_EQ(ok("fill_form_text", {{"name", "name"}, {"value", "Bea"}}),
            "Filled text field \"name\" — one labelled step. Call save to persist it.");
  EXPECT_EQ(server.model()->formFieldNamed("name")->value, "Bea");
  EXPECT_EQ(ok("fill_form_text", {{"name", "name"}, {"value", ""}}),
            "Filled text field \"name\" — one labelled step. Call save to persist it.");

  EXPECT_EQ(refusal("toggle_form_checkbox"),
            "toggle_form_checkbox requires the fully qualified field `name` (see form_fields).");
  EXPECT_TRUE(refusal("toggle_form_checkbox", {{"name", "name"}}).starts_with("The toggle was refused: "));
  // The fixture stores the box as /Off, so the first toggle checks it and the second clears it
  // again.
  EXPECT_EQ(ok("toggle_form_checkbox", {{"name", "agree"}}),
            "Checkbox \"agree\" is now checked — one labelled step. Call save to persist it.");
  EXPECT_EQ(ok("toggle_form_checkbox", {{"name", "agree"}}),
            "Checkbox \"agree\" is now unchecked — one labelled step. Call save to persist it.");
  // Two fills and two toggles make four steps; the refused calls add none.
  for (int i = 0; i < 4; ++i) ok("undo");
  EXPECT_TRUE(server.model()->atOriginalState());
}

TEST_F(TextTools, FindReportsGlyphRangesAsTheyStand) {
  // The search ignores case but returns the word as the page spells it. "Hello " takes glyphs 0 to
  // 5, so "world" starts at 6 with length 5.
  EXPECT_EQ(ok("find_text", {{"query", "WORLD"}}),
            R"({"count":1,"matches":[{"length":5,"location":6,"page":0,"text":"world"}]})");
  const json hello = json::parse(ok("find_text", {{"query", "HELLO"}}));
  // Without `page` the whole document is searched in page order: one hit on page 0, then "hello"
  // and "Hello" on page 2.
  ASSERT_EQ(hello["count"], 3);
  EXPECT_EQ(hello["matches"][0]["page"], 0);
  EXPECT_EQ(hello["matches"][1]["text"], "hello");
  EXPECT_EQ(hello["matches"][2]["text"], "Hello");
  // Finding nothing is a success with count 0 here, whereas annotate_words treats it as an error.
  EXPECT_EQ(ok("find_text", {{"query", "hello"}, {"page", 1}}), R"({"count":0,"matches":[]})");
  EXPECT_EQ(refusal("find_text", {{"query", "x"}, {"page", 3}}), "page 3 is out of range (document has 3 page(s)).");
}

TEST_F(TextTools, AnnotateWordsMarksEveryOccurrenceByKind) {
  EXPECT_EQ(refusal("annotate_words", {{"query", ""}}), "annotate_words requires a non-empty `query`.");
  // A negative page is out of range; it does not stand for the whole document, which is what
  // leaving `page` out means.
  EXPECT_EQ(refusal("annotate_words", {{"query", "hello"}, {"page", -1}}),
            "page -1 is out of range (document has 3 page(s)).");
  // Marking nothing is said as an error: the call did nothing.
  EXPECT_EQ(refusal("annotate_words", {{"query", "absent"}}), "No occurrence of \"absent\" — nothing was marked.");
  EXPECT_EQ(refusal("annotate_words", {{"query", "hello"}, {"page", 1}}),
            "No occurrence of \"hello\" on page 1 — nothing was marked.");
  // A page no integer reading reaches is refused, not taken for "every page".
  EXPECT_EQ(refusal("annotate_words", {{"query", "hello"}, {"page", 1e300}}), "`page` must be an integer, not 1e+300.");
  EXPECT_TRUE(server.model()->atOriginalState());

  // A kind no markup has is refused, not made a highlight that the reply
  // calls by the other name.
  EXPECT_EQ(refusal("annotate_words", {{"query", "hello"}, {"kind", "squiggly"}}),
            "`kind` must be one of highlight, underline, strikeout, circle, box, not \"squiggly\".");
  // The kind is matched without regard to case and reported in lower case. One hit lies on page 0
  // and two on page 2, hence 3 of 3, and two highlights in the check of page 2.
  EXPECT_EQ(ok("annotate_words", {{"query", "hello"}, {"kind", "Highlight"}}),
            "Marked 3 of 3 occurrence(s) of \"hello\" as highlight.");
  const json highlights = annotationsOf("/Highlight", 2);
  ASSERT_EQ(highlights.size(), 2u);
  // No colour was passed, so this is the default for highlights; below, boxes default to red and
  // underlines to blue.
  EXPECT_EQ(highlights[0]["color"], json::parse("[1, 0.9, 0.1]"));

  // Colour components are clamped to 0..1: 2 becomes 1, -1 becomes 0 and 0.5 stays, as the stored
  // colour shows.
  EXPECT_EQ(ok("annotate_words", {{"query", "world"}, {"kind", "Circle"}, {"color", {2, -1, 0.5}}}),
            "Marked 1 of 1 occurrence(s) of \"world\" as circle.");
  const json circles = json::parse(server.model()->markupsJSONForPageIndex(0));
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0]["subtype"], "/Circle");
  EXPECT_EQ(circles[0]["color"], json::parse("[1, 0, 0.5]"));
  // The default line width of a shape; the box further down passes 3 and gets it.
  EXPECT_EQ(circles[0]["width"], 1.5);
  // The ellipse's box is the word's box grown by 2 points on every side.
  const auto word = server.model()->highlightRectsForPageIndex(0, {6, 5});
  ASSERT_EQ(word.size(), 1u);
  // Two points on the left and two on the right add 4 to the width. {6, 5} is the location and
  // length of "world" on page 0.
  EXPECT_NEAR(circles[0]["rect"]["w"].get<double>(), word[0].width + 4, 0.5);

  EXPECT_EQ(refusal("annotate_words", {{"query", "page one"}, {"kind", "box"}, {"color", {1, 0}}}),
            "`color` must hold at least 3 item(s), not 2.");
  EXPECT_EQ(ok("annotate_words", {{"query", "page one"}, {"kind", "box"}, {"width", 3}}),
            "Marked 1 of 1 occurrence(s) of \"page one\" as box.");
  const json boxes = json::parse(server.model()->markupsJSONForPageIndex(1));
  // Exactly one shape: the call with the two-item colour drew nothing before it was refused. A
  // "box" is stored as a PDF /Square annotation.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["subtype"], "/Square");
  EXPECT_EQ(boxes[0]["color"], json::parse("[1, 0, 0]"));
  EXPECT_EQ(boxes[0]["width"], 3);

  EXPECT_EQ(ok("annotate_words", {{"query", "text"}, {"kind", "underline"}}),
            "Marked 1 of 1 occurrence(s) of \"text\" as underline.");
  EXPECT_EQ(annotationsOf("/Underline", 1)[0]["color"], json::parse("[0, 0, 1]"));
  // Every markup refused: none lands on a page added this session.
  ok("page_duplicate", {{"page", 2}});
  // The copy of page 2 stands at index 3, so the page is valid now and its one "again" is found;
  // the refusal comes from the marking, not from the search.
  EXPECT_EQ(refusal("annotate_words", {{"query", "again"}, {"page", 3}}),
            "Found 1 occurrence(s) but every markup was refused (unknown kind, or a session-added page — save & "
            "reopen).");
}

TEST_F(TextTools, MarkupTextTogglesAMarkupOnARange) {
  EXPECT_EQ(refusal("markup_text", {{"location", 0}, {"length", 5}}), "markup_text requires a 0-based `page`.");
  // One call lacks the location and the other has length 0. Both get the same message, since a
  // markup needs at least one glyph.
  for (const json& bad : {json{{"page", 0}, {"length", 5}}, json{{"page", 0}, {"location", 0}, {"length", 0}}})
    EXPECT_EQ(refusal("markup_text", bad),
              "markup_text requires a glyph `location` and a positive `length` (see find_text).");
  const std::string added = ok("markup_text", {{"page", 0}, {"location", 0}, {"length", 5}, {"kind", "STRIKEOUT"}});
  int number = 0;
  // A result of 1 proves the wording up to the number and the number itself; a mismatch after %d
  // would not change what sscanf returns.
  ASSERT_EQ(std::sscanf(added.c_str(), "Added strikeout markup #%d on page 0.", &number), 1) << added;
  EXPECT_EQ(annotationsOf("/StrikeOut", 0)[0]["objNum"], number);
  EXPECT_EQ(annotationsOf("/StrikeOut", 0)[0]["color"], json::parse("[1, 0, 0]"));
  // Asking again for the same page, range and kind takes the markup away, so the call is a toggle
  // and repeating it does not stack markups. The kind's letter case makes no difference to the
  // match.
  EXPECT_EQ(ok("markup_text", {{"page", 0}, {"location", 0}, {"length", 5}, {"kind", "strikeout"}}),
            "Removed 1 existing strikeout markup(s) on page 0 — that range was already marked.");
  EXPECT_TRUE(annotationsOf("/StrikeOut", 0).empty());
  // These arguments are complete, so they pass the check above and are refused by the marking
  // itself: 500 lies beyond the page's glyphs and -4 before them.
  for (const json& stale : {json{{"page", 0}, {"location", 500}, {"length", 2}},
                            json{{"page", 0}, {"location", -4}, {"length", 2}}})
    EXPECT_EQ(refusal("markup_text", stale),
              "The markup was refused (empty/out-of-range range, or a session-added page).");
}

TEST_F(TextTools, EditTextReplacesInsertsAndDeletes) {
  EXPECT_EQ(refusal("edit_text", {{"location", 0}, {"text", ""}}), "edit_text requires a 0-based `page`.");
  EXPECT_EQ(refusal("edit_text", {{"page", 0}, {"text", ""}}),
            "edit_text requires a glyph `location` (see find_text); `length` 0 inserts.");
  EXPECT_EQ(refusal("edit_text", {{"page", 0}, {"location", 0}}),
            "edit_text requires `text` (may be empty to delete a range).");
  // Ranges are reported half-open: location 6 plus length 5 gives [6, 11).
  EXPECT_EQ(ok("edit_text", {{"page", 0}, {"location", 6}, {"length", 5}, {"text", "there"}}),
            "Replaced glyphs [6, 11) on page 0.");
  // Position 0 means the page's text starts with these words; whatever follows them on the page is
  // not compared.
  EXPECT_EQ(ok("page_text", {{"page", 0}}).find("Hello there"), 0u);
  // A missing `length` counts as 0, which replaces nothing and inserts before glyph 0; the range
  // reads [0, 0).
  EXPECT_EQ(ok("edit_text", {{"page", 0}, {"location", 0}, {"text", "Oh "}}), "Replaced glyphs [0, 0) on page 0.");
  EXPECT_EQ(ok("page_text", {{"page", 0}}).find("Oh Hello there"), 0u);
  // Takes out the three glyphs of "Oh " that were just inserted, spelling the deletion as an empty
  // replacement.
  EXPECT_EQ(ok("edit_text", {{"page", 0}, {"location", 0}, {"length", 3}, {"text", ""}}),
            "Replaced glyphs [0, 3) on page 0.");
  EXPECT_EQ(ok("page_text", {{"page", 0}}).find("Hello there"), 0u);
  // A range off the page is refused as such, never answered as a success.
  const std::int64_t glyphs = server.model()->glyphCountForPageIndex(0);
  // The count is taken after the edits above, so the expected text follows the page as it is now.
  // The string starts with the range's closing bracket, leaving each case to write its two
  // numbers.
  const std::string off = ") is out of range (page 0 has " + std::to_string(glyphs) + " glyph(s)). Nothing was edited.";
  EXPECT_EQ(refusal("edit_text", {{"page", 0}, {"location", 500}, {"length", 1}, {"text", "x"}}),
            "glyph range [500, 501" + off);
  // A negative start is refused even for an insertion, where the length is 0 and both ends read
  // -1.
  EXPECT_EQ(refusal("edit_text", {{"page", 0}, {"location", -1}, {"text", "x"}}), "glyph range [-1, -1" + off);
  // The nearest miss: a start equal to the glyph count is one past the last glyph, so a length of
  // 1 reaches count + 1.
  EXPECT_EQ(refusal("edit_text", {{"page", 0}, {"location", glyphs}, {"length", 1}, {"text", "x"}}),
            "glyph range [" + std::to_string(glyphs) + ", " + std::to_string(glyphs + 1) + off);
}

TEST_F(TextTools, AddTextWritesAtTheBaseline) {
  EXPECT_EQ(refusal("add_text", {{"page", 0}, {"x", 1}, {"y", 1}}), "add_text requires non-empty `text`.");
  EXPECT_EQ(refusal("add_text", {{"page", 0}, {"text", "A"}, {"x", 1}}),
            "add_text requires page-local `x`,`y` in points (top-left origin, y down) — the BASELINE origin of the "
            "first glyph.");
  for (double size : {0.0, -4.0})
    EXPECT_EQ(refusal("add_text", {{"page", 0}, {"text", "A"}, {"x", 1}, {"y", 1}, {"size", size}}),
              "add_text `size` must be positive points.");
  // `y` is given as text and read as a number, and without `size` the text is set at 12 points;
  // the reply rounds to one decimal.
  EXPECT_EQ(ok("add_text", {{"page", 1}, {"text", "Added"}, {"x", 72}, {"y", "400.5"}}),
            "Inserted \"Added\" on page 1 at [72.0, 400.5] (12.0 pt) — one labelled step.");
  EXPECT_NE(ok("page_text", {{"page", 1}}).find("Added"), std::string::npos);
  // Where it landed: the new word's box starts at x 72 on page 1.
  const json hit = json::parse(ok("find_text", {{"query", "Added"}}));
  ASSERT_EQ(hit["count"], 1);
  // The location comes from the search, so the test does not depend on where among the page's
  // glyphs the new word is placed.
  const auto box = server.model()->highlightRectsForPageIndex(1, {hit["matches"][0]["location"].get<uint64_t>(), 5});
  ASSERT_FALSE(box.empty());
  // The tool takes page-local coordinates, while the model's box includes the page's origin, so
  // that is subtracted first. One point of slack allows for the gap between the baseline origin
  // and the glyph box.
  EXPECT_NEAR(box[0].x - (*pageOrigin(*server.model(), 1)).first, 72, 1);
}

TEST_F(TextTools, RestyleTextChangesSizeOrColourAndLeavesNoSelection) {
  EXPECT_EQ(refusal("restyle_text", {{"page", 0}, {"location", 0}, {"length", 5}}),
            "restyle_text needs `size` and/or `color` — nothing to change otherwise.");
  EXPECT_EQ(refusal("restyle_text", {{"page", 0}, {"location", 0}, {"length", 5}, {"size", 0}}),
            "restyle_text `size` must be positive points.");
  // The page's text holds the value its field's widget shows ("Ann"): 14 glyphs.
  EXPECT_EQ(refusal("restyle_text", {{"page", 0}, {"location", 10}, {"length", 5}, {"size", 8}}),
            "glyph range [10, 15) is out of range (page 0 has 14 glyph(s)).");
  // 1 + INT64_MAX is 2^63, one more than a signed 64-bit number holds. The end must be shown as it
  // is; a sum wrapped to a negative number would compare as below 14 and pass for a valid range.
  EXPECT_EQ(refusal("restyle_text", {{"page", 0}, {"location", 1}, {"length", INT64_MAX}, {"size", 8}}),
            "glyph range [1, 9223372036854775808) is out of range (page 0 has 14 glyph(s)).");
  EXPECT_EQ(ok("restyle_text", {{"page", 0}, {"location", 0}, {"length", 5}, {"color", {1, 0, 0}}}),
            "Restyled glyphs [0, 5) on page 0: colour [1.0, 0.0, 0.0] — one labelled step.");
  EXPECT_FALSE(server.model()->hasTextSelection());
  // A colour that is not [r, g, b] is refused, not taken for black.
  EXPECT_EQ(refusal("restyle_text", {{"page", 0}, {"location", 6}, {"length", 5}, {"color", "red"}}),
            "`color` must be an array of numbers, not \"red\".");
  EXPECT_EQ(refusal("restyle_text", {{"page", 0}, {"location", 6}, {"length", 5}, {"color", {1, 0}}}),
            "`color` must hold at least 3 item(s), not 2.");
  // Black given as three numbers is accepted, which sets it apart from the malformed colours
  // refused just above.
  EXPECT_EQ(ok("restyle_text", {{"page", 0}, {"location", 6}, {"length", 5}, {"color", {0, 0, 0}}}),
            "Restyled glyphs [6, 11) on page 0: colour [0.0, 0.0, 0.0] — one labelled step.");
  EXPECT_EQ(ok("restyle_text", {{"page", 2}, {"location", 0}, {"length", 5}, {"size", "18"}}),
            "Restyled glyphs [0, 5) on page 2: size 18.0 pt — one labelled step.");
  EXPECT_FALSE(server.model()->hasTextSelection());
  // Three restyles succeeded (red, black and 18 points), so three undos must bring back the
  // original; a step left by a refusal would show below.
  ok("undo");
  ok("undo");
  ok("undo");
  EXPECT_TRUE(server.model()->atOriginalState());
}

// A page whose words are apart by position only, as TeX writes them (no
// space glyph): a phrase with a space is found, marked and marked for
// redaction.
class PositionedWords : public mcptest::ToolFixture {
 protected:
  // In a TJ array a negative number moves the next string to the right by thousandths of the font
  // size: 333/1000 of 24 is about 8 points, the width of a gap between words. The base SetUp
  // writes these bytes in place of the three-page PDF.
  std::string fixtureBytes() override {
    return mcptest::pagesPdf(1, "BT /F1 24 Tf 72 700 Td [(Quarterly)-333(report)-333(draft)] TJ ET");
  }
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
};

TEST_F(PositionedWords, APhraseWithSpacesIsFoundMarkedAndRedacted) {
  ASSERT_EQ(ok("page_text", {{"page", 0}}).find("Quarterly report draft"), 0u);
  const json found = json::parse(ok("find_text", {{"query", "quarterly report"}}));
  ASSERT_EQ(found["count"], 1) << found;
  // The length counts glyphs, not characters: 9 for "Quarterly" and 6 for "report" make 15, while
  // the text has 16 characters because the space is derived from the gap.
  EXPECT_EQ(found["matches"][0], json::parse(R"({"length":15,"location":0,"page":0,"text":"Quarterly report"})"));
  EXPECT_EQ(ok("annotate_words", {{"query", "report draft"}, {"kind", "underline"}}),
            "Marked 1 of 1 occurrence(s) of \"report draft\" as underline.");
  // The redaction tool has to bridge the gap as well; just the opening of its reply is fixed here.
  EXPECT_TRUE(ok("mark_redaction", {{"text", "Quarterly report"}}).starts_with("Marked 1 of 1 occurrence(s)"));
}

}  // namespace
}  // namespace mcp
