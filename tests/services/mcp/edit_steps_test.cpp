// Every editing tool over the fixture: one labelled step that undo takes
// back to the document as opened and redo applies again, and a save whose
// file passes qpdf --check and shows the edit in a fresh model.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

using EditCheck = std::function<void(VXMPdfModel& saved)>;

// One row of the table: the tool to call, its arguments, and the check run on the model read back
// from the saved file, not on the live one. The arguments are fixed before any document is open,
// so they can only name things the fixture is known to hold, such as object 13 on page 0.
struct EditCase {
  const char* tool;
  json args;
  EditCheck check;
  // How many undo entries one call leaves behind. It must be exact: the loop undoes this many
  // times and then expects undo to be refused, so a number too low or too high fails.
  int steps = 1;
};

// Searches the annotations of the whole document, so the page has to be compared as well as the
// subtype. The page index is 0-based and the subtype keeps its leading slash, as in "/Ink".
bool holdsAnnotation(VXMPdfModel& m, const std::string& subtype, int page) {
  for (const json& a : json::parse(m.annotationsJSON()))
    if (a["subtype"] == subtype && a["pageIndex"] == page) return true;
  return false;
}

// Missing text becomes an empty string. A check that the page starts with some words then fails in
// the ordinary way instead of throwing, while a check that words are absent also holds for a page
// that has no text.
std::string textOf(VXMPdfModel& m, int page) { return m.textForPageIndex(page, nullptr).value_or(""); }

// Lists the titles depth first, each parent before its kids, so the nested outline can be compared
// as one flat array. Nesting is lost in it, which is why the bookmark_move case reads the tree
// itself. The walker is a std::function because a lambda held in auto could not call itself by
// name.
json outlineTitles(VXMPdfModel& m) {
  json titles = json::array();
  std::function<void(const json&)> walk = [&](const json& nodes) {
    for (const json& n : nodes) {
      titles.push_back(n["title"]);
      if (n.contains("kids")) walk(n["kids"]);
    }
  };
  walk(json::parse(m.outlineTreeJSON())["roots"]);
  return titles;
}

class EditSteps : public mcptest::ToolFixture {};

// Each case opens the document anew, makes the edit, undoes it all, redoes it all and only then
// saves. The order matters: the redo has to bring the edit back, or the check on the saved file
// would find nothing.
TEST_F(EditSteps, EachEditIsOneStepThatUndoTakesBackAndSaveKeeps) {
  // A picture of 20 by 10 pixels, four bytes each, so a row is 80 bytes with no padding. It is
  // written to disk because the tools take a path, and it serves place_image, signature_appearance
  // and add_sound_annotation.
  std::vector<uint32_t> px(20 * 10, 0xFF0000FFu);
  std::vector<uint8_t> png;
  ASSERT_TRUE(gfx::encodePNG({px.data(), 20, 10, 20 * 4}, &png));
  const std::string picture = (dir / "pic.png").string();
  write(picture, std::string(png.begin(), png.end()));

  const std::string source = (dir / "source.pdf").string();
  // A single page whose number is filled in as 0. The insert_pages case looks for "Inserted 0" at
  // index 1, where the page must land.
  write(source, mcptest::pagesPdf(1, "BT /F1 12 Tf 72 720 Td (Inserted %d) Tj ET"));

  // Page numbers here are 0-based, and the fixture has three pages with "Hello" opening page 0.
  // Comparing find() with 0 asks that the page text begins with the words, which is how the cases
  // that add, duplicate, move or insert pages tell one page from another. bookmark_delete removes
  // node 1 and leaves "Intro", so nodes are numbered from 0 too.
  const EditCase cases[] = {
      {"add_note", {{"page", 0}, {"text", "saved note"}},
       [](VXMPdfModel& m) { EXPECT_NE(m.notesJSONForPageIndex(0).find("saved note"), std::string::npos); }},
      {"page_rotate", {{"pages", {1}}, {"degrees", -90}},
       [](VXMPdfModel& m) { EXPECT_EQ(m.pageRotationForPageIndex(1), 270); }},
      {"page_add", {{"after", -1}}, [](VXMPdfModel& m) {
         // Adding after page -1 puts the new page in front of the first. Three pages become four
         // and "Hello" moves from index 0 to index 1.
         EXPECT_EQ(m.pageCount(), 4);
         EXPECT_EQ(textOf(m, 1).find("Hello"), 0u);
       }},
      {"page_delete", {{"pages", {2}}}, [](VXMPdfModel& m) { EXPECT_EQ(m.pageCount(), 2); }},
      {"page_duplicate", {{"page", 0}}, [](VXMPdfModel& m) { EXPECT_EQ(textOf(m, 1).find("Hello"), 0u); }},
      {"page_move", {{"from", 0}, {"to", 2}}, [](VXMPdfModel& m) { EXPECT_EQ(textOf(m, 2).find("Hello"), 0u); }},
      {"apply_watermark", {{"text", "WM"}}, [](VXMPdfModel& m) { EXPECT_EQ(m.removableWatermarkCount(), 3); }},
      // One step per occurrence.
      {"annotate_words", {{"query", "hello"}}, [](VXMPdfModel& m) { EXPECT_TRUE(holdsAnnotation(m, "/Highlight", 2)); },
       3},
      {"markup_text", {{"page", 0}, {"location", 0}, {"length", 5}, {"kind", "underline"}},
       [](VXMPdfModel& m) { EXPECT_TRUE(holdsAnnotation(m, "/Underline", 0)); }},
      {"edit_text", {{"page", 0}, {"location", 6}, {"length", 5}, {"text", "there"}},
       [](VXMPdfModel& m) { EXPECT_EQ(textOf(m, 0).find("Hello there"), 0u); }},
      {"add_text", {{"page", 1}, {"text", "Extra"}, {"x", 72}, {"y", 300}},
       [](VXMPdfModel& m) { EXPECT_NE(textOf(m, 1).find("Extra"), std::string::npos); }},
      {"restyle_text", {{"page", 2}, {"location", 13}, {"length", 5}, {"size", 40}},
       [](VXMPdfModel& m) {
         // Measures the same five characters that were restyled, from location 13. A box taller
         // than 30 shows that size 40 reached the file without tying the test to exact font
         // metrics.
         const auto boxes = m.highlightRectsForPageIndex(2, {13, 5});
         // Stops before boxes[0] is read from an empty list. Inside a lambda an ASSERT leaves only
         // the lambda, so the loop still goes on to the next case.
         ASSERT_FALSE(boxes.empty());
         EXPECT_GT(boxes[0].height, 30);
       }},
      {"draw_shape", {{"page", 0}, {"kind", "circle"}, {"x0", 10}, {"y0", 10}, {"x1", 60}, {"y1", 40}},
       [](VXMPdfModel& m) { EXPECT_TRUE(holdsAnnotation(m, "/Circle", 0)); }},
      {"draw_ink", {{"page", 1}, {"points", {{10, 10}, {40, 40}}}},
       [](VXMPdfModel& m) { EXPECT_TRUE(holdsAnnotation(m, "/Ink", 1)); }},
      {"add_stamp", {{"page", 2}}, [](VXMPdfModel& m) { EXPECT_TRUE(holdsAnnotation(m, "/Stamp", 2)); }},
      {"place_image", {{"page", 1}, {"path", picture}, {"x", 300}, {"y", 400}},
       [](VXMPdfModel& m) {
         const auto origin = pageOrigin(m, 1);
         ASSERT_TRUE(origin);
         // The hit test takes world coordinates, so the point on the page is shifted by the page's
         // origin. It lies 10 and 5 units in from the corner given to place_image, which keeps it
         // off the picture's edge.
         const auto picked = m.objectAtWorldX(origin->first + 310, origin->second + 405);
         ASSERT_TRUE(picked);
         EXPECT_EQ(picked->kind, "ImageXObject");
       }},
      {"delete_annotation", {{"page", 0}, {"objNum", 13}},
       [](VXMPdfModel& m) { EXPECT_EQ(m.notesJSONForPageIndex(0), "[]"); }},
      {"bookmark_add", {{"title", "Added"}, {"page", 1}},
       [](VXMPdfModel& m) { EXPECT_EQ(outlineTitles(m), json::parse(R"(["Added","Intro","Chapter"])")); }},
      {"bookmark_rename", {{"node", 0}, {"title", "Renamed"}},
       [](VXMPdfModel& m) { EXPECT_EQ(outlineTitles(m)[0], "Renamed"); }},
      {"bookmark_delete", {{"nodes", {1}}}, [](VXMPdfModel& m) { EXPECT_EQ(outlineTitles(m), json::array({"Intro"})); }},
      {"bookmark_move", {{"node", 1}, {"parent", 0}},
       [](VXMPdfModel& m) { EXPECT_EQ(json::parse(m.outlineTreeJSON())["roots"][0]["kids"][0]["title"], "Chapter"); }},
      {"add_link", {{"page", 2}, {"x", 10}, {"y", 10}, {"width", 50}, {"height", 20}, {"uri", "https://c.example/"}},
       [](VXMPdfModel& m) { EXPECT_NE(m.linksJSONForPageIndex(2).find("https://c.example/"), std::string::npos); }},
      {"set_document_language", {{"lang", "de-DE"}},
       [](VXMPdfModel& m) { EXPECT_EQ(json::parse(m.structTreeJSON())["lang"], "de-DE"); }},
      {"set_display_doc_title", {{"on", true}},
       [](VXMPdfModel& m) { EXPECT_EQ(json::parse(m.structTreeJSON())["displayDocTitle"], true); }},
      {"set_alt_text", {{"object", "21 0"}, {"text", "greeting"}},
       [](VXMPdfModel& m) { EXPECT_NE(m.structTreeJSON().find("greeting"), std::string::npos); }},
      {"fill_form_text", {{"name", "name"}, {"value", "Filled"}},
       [](VXMPdfModel& m) { EXPECT_EQ(m.formFieldNamed("name")->value, "Filled"); }},
      {"toggle_form_checkbox", {{"name", "agree"}}, [](VXMPdfModel& m) { EXPECT_TRUE(m.formFieldNamed("agree")->checked); }},
      {"edit_note", {{"page", 0}, {"annotation", 13}, {"text", "edited"}},
       [](VXMPdfModel& m) { EXPECT_NE(m.notesJSONForPageIndex(0).find("edited"), std::string::npos); }},
      {"apply_bates", {{"prefix", "N-"}},
       [](VXMPdfModel& m) { EXPECT_NE(textOf(m, 2).find("N-000003"), std::string::npos); }},
      {"apply_header_footer", {{"topRight", "{page}/{pages}"}},
       [](VXMPdfModel& m) { EXPECT_NE(textOf(m, 1).find("2/3"), std::string::npos); }},
      {"page_crop", {{"pages", {1}}, {"bottom", 100}},
       [](VXMPdfModel& m) { EXPECT_EQ(m.cropInfoForPageIndex(1)->cropHeight, 692); }},
      {"insert_pages", {{"path", source}, {"at", 1}},
       [](VXMPdfModel& m) { EXPECT_EQ(textOf(m, 1).find("Inserted 0"), 0u); }},
      {"mark_redaction", {{"page", 0}, {"x", 10}, {"y", 10}, {"width", 30}, {"height", 30}},
       [](VXMPdfModel& m) { EXPECT_EQ(m.redactionMarkCount(), 1); }},
      {"apply_security", {{"encrypt", true}, {"ownerPassword", "owner"}, {"allowCopy", false}},
       [](VXMPdfModel& m) { EXPECT_EQ(json::parse(m.securityInfoJSON())["allowCopy"], false); }},
      {"signature_appearance", {{"page", 2}, {"rect", {300, 300, 200, 100}}, {"signature_path", picture}},
       [](VXMPdfModel& m) {
         const auto origin = pageOrigin(m, 2);
         // The middle of the signature rectangle: 300 + 200 / 2 = 400 across and 300 + 100 / 2 =
         // 350 up or down, so the image is hit however it is fitted around the centre.
         const auto picked = m.objectAtWorldX(origin->first + 400, origin->second + 350);
         ASSERT_TRUE(picked);
         EXPECT_EQ(picked->kind, "ImageXObject");
       }},
      {"add_sound_annotation", {{"page", 1}, {"audio_path", picture}},
       [](VXMPdfModel& m) { EXPECT_TRUE(holdsAnnotation(m, "/Sound", 1)); }},
  };
  // Replaces the audio decoder before the loop starts. It ignores the path and returns fixed
  // samples, which is why the sound case can pass the PNG as its audio file.
  server.decodeAudio = [](const std::string&) {
    return std::optional<DecodedAudio>(DecodedAudio{std::string(8820, '\x02'), 44100, 1, 16, true});
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.tool);
    open();
    ok(c.tool, c.args);
    // Taken before any undo, because undo changes which step is on top. The loops below expect
    // this one label for every step of the call, so the three highlights of annotate_words must
    // share it.
    const std::string label = server.model()->undoLabel();
    EXPECT_FALSE(label.empty());
    for (int i = 0; i < c.steps; ++i) EXPECT_EQ(ok("undo"), "Undid \"" + label + "\".");
    EXPECT_TRUE(server.model()->atOriginalState());
    // Together with the loop above this pins the number of steps: one too few and an undo in the
    // loop is refused, one too many and this undo succeeds. The refused call must also leave the
    // redo steps in place for the next loop.
    EXPECT_EQ(refusal("undo"), "Nothing to undo.");
    for (int i = 0; i < c.steps; ++i) EXPECT_EQ(ok("redo"), "Redid \"" + label + "\".");
    const auto saved = saveAndReopen();
    // A failed save ends the whole test here, so the cases after it do not run.
    ASSERT_TRUE(saved);
    c.check(*saved);
  }
}

// Edits that need a step before them: undo takes the edit back to the
// state that step left, and a save keeps the edit.
TEST_F(EditSteps, EditsOverAnEarlierStep) {
  struct Case {
    const char* setupTool;
    json setup;
    const char* tool;
    // A function rather than a value, because some arguments exist only after the setup step, such
    // as the object number of the shape just drawn. It is called with the live model between the
    // two tools.
    std::function<json(VXMPdfModel&)> args;
    EditCheck check;
  };
  const Case cases[] = {
      {"draw_shape", {{"page", 1}, {"kind", "square"}, {"x0", 20}, {"y0", 20}, {"x1", 80}, {"y1", 60}}, "restyle_markup",
       [](VXMPdfModel& m) {
         // Takes the last markup listed on page 1, which is the square that the setup has just
         // added.
         return json{{"page", 1}, {"annotation", json::parse(m.markupsJSONForPageIndex(1)).back()["objNum"]},
                     {"width", 4}, {"fill", {0, 1, 0}}};
       },
       [](VXMPdfModel& m) {
         // JSON numbers compare by value, so a width stored as 4 and one stored as 4.0 both pass.
         const json markup = json::parse(m.markupsJSONForPageIndex(1)).back();
         EXPECT_EQ(markup["width"], 4.0);
       }},
      {"mark_redaction", {{"text", "again"}}, "apply_redactions", [](VXMPdfModel&) { return json::object(); },
       [](VXMPdfModel& m) { EXPECT_EQ(textOf(m, 2).find("again"), std::string::npos); }},
      {"mark_redaction", {{"text", "again"}}, "remove_redaction_marks", [](VXMPdfModel&) { return json{{"page", 2}}; },
       [](VXMPdfModel& m) {
         // The counterpart of the case above: removing the marks must leave the marked word
         // readable, while applying them must take it out of the page text.
         EXPECT_EQ(m.redactionMarkCount(), 0);
         EXPECT_NE(textOf(m, 2).find("again"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    open();
    ok(c.setupTool, c.setup);
    // Names the step the setup left on top. The edit must put a different label above it, and a
    // single undo must uncover this one again, which shows that the edit was one step and that the
    // setup's step survived it.
    const std::string before = server.model()->undoLabel();
    ok(c.tool, c.args(*server.model()));
    const std::string label = server.model()->undoLabel();
    EXPECT_NE(label, before);
    EXPECT_EQ(ok("undo"), "Undid \"" + label + "\".");
    EXPECT_EQ(server.model()->undoLabel(), before);
    EXPECT_EQ(ok("redo"), "Redid \"" + label + "\".");
    const auto saved = saveAndReopen();
    ASSERT_TRUE(saved);
    c.check(*saved);
  }
}

}  // namespace
}  // namespace mcp
