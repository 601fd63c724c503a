// The language and tags tools over the fixture's structure (Document > P
// 21 0 with /Alt "old alt", /Lang en-US) and its note (13), and the
// extension dispatch that reaches them.
#include <gtest/gtest.h>

#include <string>

#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// Drives the tag, language and note tools through the server and checks both the reply's words and
// the state they leave; the depth cut is tested apart, on plain JSON text. SetUp opens the
// fixture's PDF, so a test on it starts from the file as written. ok() and refusal() call a tool,
// fail the test when the reply's error flag is the wrong way round, and return the text. tree()
// and the notes JSON come from the model, which catches a reply claiming an edit that did not
// happen. Calls within a test build on one another, so their order matters.
class TagsTools : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    // The base goes first: it makes the temporary folder, writes doc.pdf into it, registers the
    // tool groups and allows that folder, and open() needs all of it.
    ToolFixture::SetUp();
    open();
  }
  // Parsed anew from the model on every call and not cut by depth, so it shows the state after the
  // latest edit or undo.
  json tree() { return json::parse(server.model()->structTreeJSON()); }
};

// The cut as data: depth limits, hidden kids, what passes unchanged.
TEST(TagsTreeCut, CutsAtTheDepthLimit) {
  const std::string book = R"({"tagged":true,"roots":[{"type":"Document","kids":[{"type":"P","kids":[{"type":"Span"}]}]}]})";
  // Document is level 1 and P level 2, so at limit 2 P stays and its `kids` give way to a count.
  // The keys come out in alphabetical order, because nlohmann's default object is a sorted map.
  EXPECT_EQ(cutTagsTree(book, 2),
            R"({"maxDepth":2,"roots":[{"kids":[{"hiddenKids":1,"type":"P"}],"type":"Document"}],"tagged":true})");
  // `hiddenKids` counts direct kids: P alone makes 1, although the Span lies below it too.
  EXPECT_EQ(cutTagsTree(book, 1), R"({"maxDepth":1,"roots":[{"hiddenKids":1,"type":"Document"}],"tagged":true})");
  // The extra braces around the Document make `roots` an array of one object; a bare list of
  // string-led pairs would become an object itself.
  json wide = {{"roots", {{{"type", "Document"}, {"kids", json::array()}}}}};
  for (int i = 0; i < 40; ++i) wide["roots"][0]["kids"].push_back({{"type", "P"}});
  EXPECT_EQ(json::parse(cutTagsTree(wide.dump(), 1))["roots"][0], json::parse(R"({"hiddenKids":40,"type":"Document"})"));
  for (const std::string& unchanged :
       {std::string(R"({"tagged":false})"), std::string("not json"), std::string(R"({"roots":{}})"),
        std::string(R"({"roots":[1]})")})
    EXPECT_EQ(cutTagsTree(unchanged, 6), unchanged);
  // A limit of zero or less means no limit. The text comes back byte for byte: `book` has its keys
  // out of alphabetical order, so parsing and dumping it again would fail the comparison.
  EXPECT_EQ(cutTagsTree(book, 0), book);
  EXPECT_EQ(cutTagsTree(book, -3), book);
  // Kids that are not all objects, and empty kids, are left as they are.
  EXPECT_EQ(cutTagsTree(R"({"roots":[{"kids":[1,{"type":"P"}]},{"kids":[]}]})", 1),
            R"({"maxDepth":1,"roots":[{"kids":[1,{"type":"P"}]},{"kids":[]}]})");
}

TEST_F(TagsTools, TreeLanguageTitleAndAltText) {
  EXPECT_EQ(ok("tags_tree", {{"max_depth", 0}}), server.model()->structTreeJSON());
  // Without an argument the limit is 6, and it is reported even though the fixture's tree, two
  // levels deep, loses nothing to it.
  EXPECT_EQ(json::parse(ok("tags_tree"))["maxDepth"], 6);
  const json shallow = json::parse(ok("tags_tree", {{"max_depth", "1"}}));
  EXPECT_EQ(shallow["roots"][0]["hiddenKids"], 1) << shallow;
  EXPECT_FALSE(shallow["roots"][0].contains("kids"));

  EXPECT_EQ(refusal("set_document_language"), "set_document_language requires `lang` (\"\" removes it).");
  EXPECT_EQ(refusal("set_document_language", {{"lang", 1}}), "`lang` must be a string, not 1.");
  // The no-break space (C2 A0 in UTF-8), the spaces and the tab around the tag are trimmed before
  // it is stored, as tree() confirms below.
  EXPECT_EQ(ok("set_document_language", {{"lang", "\xC2\xA0 it-IT\t "}}),
            "Document language set to \"it-IT\" (/Lang) — one labelled step.");
  EXPECT_EQ(tree()["lang"], "it-IT");
  // The model's reason, one full stop after it.
  EXPECT_EQ(refusal("set_document_language", {{"lang", "it-IT"}}),
            "The Tags change was refused: The language is unchanged. The document is unchanged.");
  // Three spaces trim to nothing, and an empty `lang` means removal, unlike a missing one, which
  // is refused above.
  EXPECT_EQ(ok("set_document_language", {{"lang", "   "}}), "Removed the document language (/Lang) — one labelled step.");

  EXPECT_EQ(refusal("set_display_doc_title"), "set_display_doc_title requires `on` (true/false).");
  EXPECT_EQ(ok("set_display_doc_title", {{"on", true}}),
            "Viewers now show the document TITLE (/DisplayDocTitle true) — one labelled step.");
  EXPECT_TRUE(refusal("set_display_doc_title", {{"on", true}}).starts_with("The Tags change was refused: "));
  // Only a JSON Boolean is one: a word is refused, not read as false.
  EXPECT_EQ(refusal("set_display_doc_title", {{"on", "maybe"}}), "`on` must be a Boolean, not \"maybe\".");
  EXPECT_EQ(refusal("set_display_doc_title", {{"on", 1}}), "`on` must be a Boolean, not 1.");
  EXPECT_EQ(ok("set_display_doc_title", {{"on", false}}),
            "Viewers now show the FILE NAME (/DisplayDocTitle false) — one labelled step.");

  const std::string requires_ =
      "set_alt_text requires `object` (an element id from tags_tree) and `text` (\"\" removes it).";
  // An empty `object` counts as missing, whereas an empty `text` is a valid request to remove;
  // just its absence is refused.
  EXPECT_EQ(refusal("set_alt_text", {{"object", ""}, {"text", "x"}}), requires_);
  EXPECT_EQ(refusal("set_alt_text", {{"object", "21 0"}}), requires_);
  EXPECT_EQ(ok("set_alt_text", {{"object", "21 0"}, {"text", "A greeting"}}),
            "Alternative text of element 21 0 set to \"A greeting\" — one labelled step.");
  EXPECT_EQ(ok("set_alt_text", {{"object", "21 0"}, {"text", ""}}),
            "Removed the alternative text of element 21 0 — one labelled step.");
  EXPECT_TRUE(refusal("set_alt_text", {{"object", "99 0"}, {"text", "x"}}).starts_with("The Tags change was refused: "));

  // Each change is one step; undoing them all gives the document back.
  for (int i = 0; i < 6; ++i) ok("undo");
  // The six steps are the language set and removed, the title switch on and off, and the
  // alternative text set and removed. If a refused call had left a step, six undos would stop
  // short of the original.
  EXPECT_TRUE(server.model()->atOriginalState());
  EXPECT_EQ(tree()["lang"], "en-US");
}

TEST_F(TagsTools, EditNoteBodyAndColour) {
  EXPECT_EQ(refusal("edit_note", {{"page", 0}}),
            "edit_note requires `page` and the note's `annotation` number (see list_notes).");
  EXPECT_EQ(refusal("edit_note", {{"page", 4}, {"annotation", 13}}), "page 4 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("edit_note", {{"page", 0}, {"annotation", 13}}), "edit_note needs `text` and/or `color`.");
  // The colour's shape is checked before the note's origin: note 13 could not be recoloured
  // anyway, yet the reply speaks of the item count.
  EXPECT_EQ(refusal("edit_note", {{"page", 0}, {"annotation", 13}, {"color", {1, 0}}}),
            "`color` must hold at least 3 item(s), not 2.");
  EXPECT_EQ(refusal("edit_note", {{"page", 0}, {"annotation", 99}, {"text", "x"}}),
            "The note body edit was refused (no note #99 on page 0). The document is unchanged.");
  // A note of the file cannot be recoloured; its body can. A call asking
  // for both has one outcome: refused, nothing changed.
  EXPECT_EQ(refusal("edit_note", {{"page", 0}, {"annotation", 13}, {"color", {0, 0, 1}}}),
            "The note colour was refused (only a note created this session can be recoloured, and note #13 on page 0 "
            "is not one). The document is unchanged.");
  EXPECT_EQ(refusal("edit_note", {{"page", 0}, {"annotation", 13}, {"text", "x"}, {"color", {0, 0, 1}}}),
            "The note colour was refused (only a note created this session can be recoloured, and note #13 on page 0 "
            "is not one); so the body was not edited either. The document is unchanged.");
  EXPECT_TRUE(server.model()->atOriginalState());
  EXPECT_EQ(json::parse(server.model()->notesJSONForPageIndex(0))[0]["contents"], "Check this");
  EXPECT_EQ(ok("edit_note", {{"page", 0}, {"annotation", 13}, {"text", "x"}}),
            "Edited note #13 on page 0: body — 1 labelled step(s).");
  // The edited note is written again as a note of this session.
  const json edited = json::parse(server.model()->notesJSONForPageIndex(0))[0];
  EXPECT_EQ(edited["contents"], "x");
  // The rewritten note has to be addressed by its current number, so it is read back from the
  // model. dump() turns it into text, which the tool accepts as an integer.
  const std::string again = edited["objNum"].dump();
  EXPECT_EQ(ok("edit_note", {{"page", 0}, {"annotation", again}, {"text", "y"}, {"open", true}}),
            "Edited note #" + again + " on page 0: body — 1 labelled step(s).");
  const json note = json::parse(server.model()->notesJSONForPageIndex(0))[0];
  EXPECT_EQ(note["contents"], "y");
  EXPECT_EQ(note["open"], true);

  const std::string added = ok("add_note", {{"page", 1}, {"text", "new"}});
  // Reads the digits after '#'; atoi stops at the first character that is not one.
  const int number = std::atoi(added.c_str() + added.find('#') + 1);
  // This note was created in the session, so body and colour both go through, as one step apiece.
  EXPECT_EQ(ok("edit_note", {{"page", 1}, {"annotation", number}, {"text", "newer"}, {"color", {0, 0, 1}}}),
            "Edited note #" + std::to_string(number) + " on page 1: body and colour — 2 labelled step(s).");
  EXPECT_EQ(ok("document_inks"), server.model()->documentInksJSON());
}

// Extension tools are named exactly: another letter case is nobody's.
TEST_F(TagsTools, ExtensionNamesAreExact) {
  EXPECT_EQ(refusal("TAGS_TREE"), "Unknown tool: TAGS_TREE");
  // Called directly, the dispatch returns no value for a name it does not hold, which differs from
  // a reply that reports an error.
  EXPECT_EQ(handleExtensionTool("Tags_tree", json::object(), server), std::nullopt);
  EXPECT_TRUE(handleExtensionTool("tags_tree", json::object(), server).has_value());
}

}  // namespace
}  // namespace mcp
