// The document and history tools over a small PDF built in code: replies and
// refusals as the client reads them, the document effect, one step per edit
// and its undo, saving (atomically) and reopening.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "models/pdf/pdf_model.h"
#include "platform/core/files.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "services/mcp/server.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using mcptest::ToolReply;

// Three pages, each with the line "Page <i>".
class DocumentTools : public mcptest::ToolFixture {
 protected:
  // The number in the line counts from 0, as the tools' page argument does: page 1 reads "Page 1".
  std::string fixtureBytes() override {
    pdftest::Options o;
    o.pages = 3;
    return pdftest::make_pdf(o);
  }
};

// Every offered tool but open_pdf and the account tool (which reads no
// document), before it reads any argument (these would each be refused
// otherwise).
TEST_F(DocumentTools, EveryToolButOpenNeedsADocumentFirst) {
  // Taken from the server rather than written out, so a newly offered tool is covered without a
  // change here.
  const json offered = server.listedTools();
  // Without a lower bound, an empty list would let the loop pass with nothing checked.
  ASSERT_GE(offered.size(), 40u);
  for (const json& entry : offered) {
    const std::string name = entry["name"];
    if (name == "open_pdf" || name == "account") continue;
    EXPECT_EQ(refusal(name, {{"page", "x"}, {"pages", 7}, {"path", 7}, {"query", ""}}),
              "No PDF is open. Call open_pdf first.")
        << name;
  }
}

TEST_F(DocumentTools, OpenReadsOnlyRegularFiles) {
  // Opening a pipe for reading normally blocks until a writer appears, so a tool that did not look
  // at the file type first could hang here instead of failing.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(refusal("open_pdf"), "open_pdf requires a `path`.");
  EXPECT_EQ(refusal("open_pdf", {{"path", ""}}), "open_pdf requires a `path`.");
  EXPECT_EQ(refusal("open_pdf", {{"path", 7}}), "`path` must be a string, not 7.");
  // A missing file, a directory and a pipe all get the same answer, with the path quoted as given.
  for (const std::string& path : {(dir / "missing.pdf").string(), dir.string(), fifo})
    EXPECT_EQ(refusal("open_pdf", {{"path", path}}),
              "Cannot read file at " + path +
                  ". In a sandboxed build only paths under /tmp and /private/tmp are reachable headless.");
  EXPECT_FALSE(server.model());
}

TEST_F(DocumentTools, OpenReplacesTheDocumentOnlyOnSuccess) {
  EXPECT_EQ(open(), "Opened " + path() + " — 3 page(s).");
  // A user password is set, so this file cannot be opened with an empty one and reaches the
  // password refusal rather than the general one.
  pdftest::Options locked;
  locked.encrypted = true;
  locked.encryption.user = "u";
  locked.encryption.owner = "o";
  write(dir / "locked.pdf", pdftest::make_pdf(locked));
  write(dir / "junk.pdf", "not a pdf");
  EXPECT_EQ(refusal("open_pdf", {{"path", (dir / "locked.pdf").string()}}),
            "This PDF is encrypted and needs a password.");
  // Only the opening words are fixed, because the rest is the parser's own account of the failure.
  EXPECT_TRUE(refusal("open_pdf", {{"path", (dir / "junk.pdf").string()}}).starts_with("Could not open the PDF: "));
  // After two failed opens, both the path and the bytes are still those of the first document.
  EXPECT_EQ(server.currentPath(), path());
  EXPECT_EQ(server.currentData(), original);

  const char* oldHome = std::getenv("HOME");
  // Copied into a string before setenv, because a later setenv may invalidate the pointer that
  // getenv returned.
  const std::string saved = oldHome ? oldHome : "";
  ::setenv("HOME", dir.c_str(), 1);
  // With HOME set to the test directory, "~/doc.pdf" is the fixture's own file, and the reply
  // names it by its expanded path.
  EXPECT_EQ(call("open_pdf", {{"path", "~/doc.pdf"}}).text, "Opened " + path() + " — 3 page(s).");
  ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(DocumentTools, PageTextAndPageChecks) {
  open();
  const ToolReply text = call("page_text", {{"page", "1"}});
  EXPECT_FALSE(text.isError);
  EXPECT_NE(text.text.find("Page 1"), std::string::npos) << text.text;
  EXPECT_EQ(refusal("page_text"), "page_text requires a 0-based `page` index.");
  EXPECT_EQ(refusal("page_text", {{"page", 3}}), "page 3 is out of range (document has 3 page(s)).");
  // A negative number is a valid integer, so it is refused by the range check and not as a missing
  // argument.
  EXPECT_EQ(refusal("page_duplicate", {{"page", -1}}), "page -1 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("page_move", {{"from", 0}}), "page_move requires 0-based `from` and `to`.");
  EXPECT_EQ(refusal("page_move", {{"from", 0}, {"to", 3}}), "`to` 3 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("page_delete", {{"pages", json::array()}}),
            "pages must be a non-empty array of 0-based page indexes.");
  EXPECT_EQ(refusal("page_rotate", {{"pages", {0}}}),
            "page_rotate requires `degrees`: a delta in multiples of 90 (+90 = a quarter turn clockwise, -90 the "
            "other way, 180 either).");
  // 45 passes as an integer and is refused only when the rotation is tried; leaving out degrees,
  // as above, gets its own message.
  EXPECT_EQ(refusal("page_rotate", {{"pages", {0}}, {"degrees", 45}}),
            "page_rotate was refused (the delta must be a non-zero multiple of 90 that actually changes something). "
            "Nothing was recorded.");
  EXPECT_EQ(refusal("extract_pages", {{"pages", {0}}}), "extract_pages requires an output `path` (.pdf).");
  // The refusals above are checked together here: had one of them recorded a step, there would be
  // something to undo.
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");
  EXPECT_EQ(server.model()->pageCount(), 3);
}

TEST_F(DocumentTools, FindTextReportsGlyphRangesAsJson) {
  open();
  EXPECT_EQ(refusal("find_text"), "find_text requires a non-empty `query`.");
  EXPECT_EQ(refusal("find_text", {{"query", ""}}), "find_text requires a non-empty `query`.");
  EXPECT_EQ(refusal("find_text", {{"query", "x"}, {"page", 5}}), "page 5 is out of range (document has 3 page(s)).");
  // Finding nothing is a normal reply with a count of 0, not an error.
  EXPECT_EQ(call("find_text", {{"query", "absent"}}).text, R"({"count":0,"matches":[]})");
  // The search ignores case, while the text reported is the document's own spelling: "PAGE" comes
  // back as "Page".
  const json all = json::parse(call("find_text", {{"query", "PAGE"}}).text);
  ASSERT_EQ(all["count"], 3);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(all["matches"][p]["page"], p);
    EXPECT_EQ(all["matches"][p]["text"], "Page");
    EXPECT_EQ(all["matches"][p]["length"], 4);
  }
  const std::string one = call("find_text", {{"query", "page 1"}, {"page", "1"}}).text;
  // Keys come out in alphabetical order (length, location, page, text), so the reply can be
  // checked from both ends around the location value, which is left open.
  EXPECT_TRUE(one.starts_with(R"({"count":1,"matches":[{"length":6,"location":)")) << one;
  EXPECT_TRUE(one.ends_with(R"(,"page":1,"text":"Page 1"}]})")) << one;
}

TEST_F(DocumentTools, EachEditIsOneStepThatUndoRestores) {
  open();
  struct Edit {
    const char* tool;
    json args;
    const char* reply;
    // Checked against the model apart from the reply, whose number counts list entries: page 1
    // listed twice reads as 2 deleted, yet the document goes from 3 pages to 2.
    int pagesAfter;
  };
  // Each row starts from the untouched three-page document. The rotation reply lists pages in the
  // order they were asked for, 2 before 0.
  const Edit edits[] = {
      {"page_add", json::object(), "Added a page after index 2. Document now has 4 page(s).", 4},
      {"page_delete", {{"pages", {1, 1}}}, "Deleted 2 page(s). Document now has 2 page(s).", 2},
      {"page_duplicate", {{"page", 0}}, "Duplicated page 0. Document now has 4 page(s).", 4},
      {"page_move", {{"from", 0}, {"to", 2}}, "Moved page 0 to 2.", 3},
      {"page_rotate", {{"pages", {2, 0}}, {"degrees", 90}},
       "Rotated 2 page(s) by 90° — one labelled step. Current rotation — 2: 90°, 0: 90°.", 3},
  };
  for (const auto& e : edits) {
    // All rows fail on the same source lines, so the trace names the tool at fault.
    SCOPED_TRACE(e.tool);
    const ToolReply r = call(e.tool, e.args);
    EXPECT_FALSE(r.isError) << r.text;
    EXPECT_EQ(r.text, e.reply);
    EXPECT_EQ(server.model()->pageCount(), e.pagesAfter);
    const ToolReply u = call("undo");
    EXPECT_FALSE(u.isError) << u.text;
    EXPECT_TRUE(u.text.starts_with("Undid ")) << u.text;
    EXPECT_EQ(server.model()->pageCount(), 3);
    // The page count cannot show that a rotation was undone, since it stays at 3 throughout; the
    // angle of page 0 can.
    EXPECT_EQ(server.model()->pageRotationForPageIndex(0), 0);
    EXPECT_EQ(refusal("undo"), "Nothing to undo.");  // exactly one step
    EXPECT_TRUE(call("redo").text.starts_with("Redid "));
    EXPECT_EQ(server.model()->pageCount(), e.pagesAfter);
    // Takes the redone edit back again, so that the next row finds three pages and its expected
    // count holds.
    call("undo");
  }
}

TEST_F(DocumentTools, SaveWritesAtomicallyAndReopens) {
  open();
  call("page_rotate", {{"pages", {1}}, {"degrees", 180}});
  // A failing write leaves the file as it was.
  server.setFileWriter([](const fs::path&, std::string_view) { return std::make_error_code(std::errc::no_space_on_device); });
  const std::string file = path();
  // The expected text is built from the same error code that the writer returned, because the
  // wording of system messages differs between platforms.
  EXPECT_EQ(refusal("save"), "Could not write " + file + ": " + std::make_error_code(std::errc::no_space_on_device).message() +
                                 ". In a sandboxed build only paths under /tmp and /private/tmp are writable headless.");
  // Compares the file on disk with the bytes first opened, so a partial or truncated write would
  // show.
  EXPECT_EQ(pdftest::read_file(file), original);
  // A null writer brings back the normal one, and the save below reaches the disk.
  server.setFileWriter(nullptr);

  const ToolReply saved = call("save");
  EXPECT_FALSE(saved.isError) << saved.text;
  const std::string bytes = pdftest::read_file(file);
  // The size in the reply must be that of the file actually on disk.
  EXPECT_EQ(saved.text, "Saved " + std::to_string(bytes.size()) + " byte(s) to " + file + ".");
  EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
  VXMPdfModelError error;
  auto reopened = VXMPdfModel::initWithData(bytes, &error);
  ASSERT_TRUE(reopened) << error.description;
  // Read from a second model built from the saved bytes, so the rotation is proved to be in the
  // file and not just in the open document.
  EXPECT_EQ(reopened->pageRotationForPageIndex(1), 180);

  // Saving elsewhere keeps the opened path for the next save without a path.
  const std::string other = (dir / "b.pdf").string();
  EXPECT_FALSE(call("save", {{"path", other}}).isError);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(server.currentPath(), file);
  // currentData holds the bytes read when the document was opened; neither of the two saves
  // replaces them.
  EXPECT_EQ(server.currentData(), original);
}

TEST_F(DocumentTools, ExtractWritesTheListedPagesAndLeavesTheDocument) {
  open();
  const std::string out = (dir / "x.pdf").string();
  // A repeated index is honoured, and the order is the caller's: 2, 2, 0 gives a file of three
  // pages.
  const ToolReply r = call("extract_pages", {{"pages", {2, 2, 0}}, {"path", out}});
  ASSERT_FALSE(r.isError) << r.text;
  const std::string bytes = pdftest::read_file(out);
  EXPECT_EQ(r.text, "Extracted 3 page(s) → " + out + " (" + std::to_string(bytes.size()) +
                        " bytes). The open document is untouched.");
  VXMPdfModelError error;
  auto extracted = VXMPdfModel::initWithData(bytes, &error);
  ASSERT_TRUE(extracted);
  EXPECT_EQ(extracted->pageCount(), 3);
  EXPECT_EQ(server.model()->pageCount(), 3);
  // Extracting only reads the open document, so it leaves no step in the history.
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");
  // Extraction writes through the same replaceable writer as save, so its failure can be forced
  // the same way.
  server.setFileWriter([](const fs::path&, std::string_view) { return std::make_error_code(std::errc::permission_denied); });
  EXPECT_EQ(refusal("extract_pages", {{"pages", {0}}, {"path", out}}),
            "Could not write " + out + ": " + std::make_error_code(std::errc::permission_denied).message() +
                ". In a sandboxed build only /tmp and /private/tmp are writable headless.");
  // The file from the earlier extraction is still whole after the failed attempt to write over it.
  EXPECT_EQ(pdftest::read_file(out), bytes);
}

using NotesAndWatermarks = mcptest::ToolFixture;

TEST_F(NotesAndWatermarks, PropertiesNotesAndNewNotes) {
  EXPECT_EQ(open(), "Opened " + path() + " — 3 page(s).");
  EXPECT_EQ(ok("doc_info"), server.model()->documentInfoJSON());
  EXPECT_TRUE(json::parse(ok("doc_info")).is_object());
  const json notes = json::parse(ok("list_notes", {{"page", 0}}));
  ASSERT_EQ(notes.size(), 1u) << notes;
  EXPECT_EQ(notes[0]["contents"], "Check this");
  EXPECT_EQ(refusal("list_notes"), "list_notes requires a 0-based `page` index.");
  EXPECT_EQ(refusal("list_notes", {{"page", 3}}), "page 3 is out of range (document has 3 page(s)).");

  // Arguments are read in order: page, text, then the page's range.
  EXPECT_EQ(refusal("add_note", {{"text", "x"}}), "add_note requires a 0-based `page` index.");
  // Both arguments are bad here, and the text is the one reported: page 9 is compared with the
  // page count only once there is text, as the full call below shows.
  EXPECT_EQ(refusal("add_note", {{"page", 9}}), "add_note requires non-empty `text`.");
  EXPECT_EQ(refusal("add_note", {{"page", 0}, {"text", ""}}), "add_note requires non-empty `text`.");
  EXPECT_EQ(refusal("add_note", {{"page", 9}, {"text", "x"}}), "page 9 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");

  // Supplies the colour for new notes; it is looked up again in the saved file further down.
  server.noteColor = [] { return std::optional<std::string>("#FF0000"); };
  // A single space counts as text, unlike a bookmark title, which may not be blank. The page and y
  // are given as strings to show that numeric strings are read as numbers.
  const std::string added = ok("add_note", {{"page", "0"}, {"text", " "}, {"x", 300}, {"y", "150"}});
  int number = 0;
  // A result of 1 means that the number was read; the words after it in the pattern are not
  // verified by the count. The test cannot go on without it, as the number identifies the note
  // below.
  ASSERT_EQ(std::sscanf(added.c_str(), "Added note #%d on page 0.", &number), 1) << added;
  const json after = json::parse(ok("list_notes", {{"page", 0}}));
  ASSERT_EQ(after.size(), 2u);
  // The number in the reply is the PDF object number, the same one that list_notes reports.
  EXPECT_EQ(after[1]["objNum"], number);
  EXPECT_EQ(after[1]["contents"], " ");
  // The point given becomes the top-left corner of the note's rectangle.
  EXPECT_EQ(after[1]["rect"]["x"], 300);
  EXPECT_EQ(after[1]["rect"]["y"], 150);
  // The colour is the note's /C in the saved file.
  const std::string saved = (dir / "coloured.pdf").string(), objects = (dir / "objects.json").string();
  ok("save", {{"path", saved}});
  // qpdf writes the file's objects as JSON, which shows the stored entries themselves rather than
  // the model's view of them.
  ASSERT_EQ(pdftest::run({"qpdf", "--json=2", "--json-key=qpdf", saved}, objects), 0);
  const json dump = json::parse(pdftest::read_file(objects));
  // The second element of the qpdf array maps keys such as "obj:12 0 R" to objects. The lookup
  // relies on the save keeping the note's object number, with generation 0.
  const json note = dump["qpdf"][1]["obj:" + std::to_string(number) + " 0 R"]["value"];
  EXPECT_EQ(note["/Subtype"], "/Text") << note;
  // PDF colour components run from 0 to 1, so FF becomes 255/255 = 1 and 00 becomes 0.
  EXPECT_EQ(note["/C"], json::array({1, 0, 0})) << note;

  // A page added this session has no content of its own to note on.
  ok("page_add");
  // Page 3 exists after the add, so the call passes the range check and is refused by the note
  // step itself.
  EXPECT_EQ(refusal("add_note", {{"page", 3}, {"text", "new"}}),
            "The note was refused (off-page point, or a page added this session).");
}

TEST_F(NotesAndWatermarks, SaveClearsTheChangeMarkOnlyAfterTheWrite) {
  open();
  std::vector<std::string> told;
  // Records each notification, so the test can tell both whether and how often a save was
  // announced.
  server.noteSaved = [&](const std::string& p, VXMPdfModel&, const std::string& reason) {
    told.push_back(p + " " + reason);
  };
  ok("add_note", {{"page", 1}, {"text", "saved"}});
  server.setFileWriter([](const fs::path&, std::string_view) { return std::make_error_code(std::errc::io_error); });
  refusal("save");
  // The order matters: clearing the mark or announcing the save before the write had succeeded
  // would pass unsaved edits off as saved.
  EXPECT_TRUE(server.model()->isDirty());
  EXPECT_TRUE(told.empty());
  server.setFileWriter(nullptr);
  ok("save");
  EXPECT_FALSE(server.model()->isDirty());
  // Exactly one entry: the failed attempt is not announced afterwards either.
  EXPECT_EQ(told, std::vector<std::string>{path() + " MCP save"});
}

TEST_F(NotesAndWatermarks, WatermarksAreCheckedStampedAndRemoved) {
  open();
  // The type of an argument is checked before the document is searched, so a bad `from` is
  // reported even though there is no watermark to remove.
  EXPECT_EQ(refusal("remove_watermarks", {{"from", "x"}}), "`from` must be an integer, not \"x\".");
  EXPECT_EQ(refusal("remove_watermarks", {{"from", 2}}),
            "There is no removable watermark in this document. Only watermarks written as /Watermark ANNOTATIONS by "
            "this feature (medium 2) can come off — one written into the page content (medium 0/1) is permanent by "
            "declared design.");
  // Past the first row, each case has valid text and one bad value, so the message can only come
  // from that value. Opacity excludes 0 and includes 1, which the successful call below uses.
  const std::pair<json, const char*> refusals[] = {
      {json::object(), "apply_watermark requires non-empty `text`."},
      {{{"text", "D"}, {"medium", 3}},
       "`medium` is 0 = page content ABOVE, 1 = page content BELOW, 2 = a removable /Watermark annotation (the "
       "default)."},
      {{{"text", "D"}, {"anchor", -1}},
       "`anchor` is 0..6: top-left, top-centre, top-right, bottom-left, bottom-centre, bottom-right, centre."},
      {{{"text", "D"}, {"font", 8}},
       "`font` is 0..7 over the base-14 aliases (Helvetica, -Bold, -Oblique, Times, -Bold, -Italic, Courier, -Bold)."},
      {{{"text", "D"}, {"opacity", 0}}, "`opacity` must be in (0, 1]."},
      {{{"text", "D"}, {"opacity", 1.5}}, "`opacity` must be in (0, 1]."},
      {{{"text", "D"}, {"opacity", "thin"}}, "`opacity` must be a number, not \"thin\"."},
  };
  for (const auto& [args, text] : refusals) EXPECT_EQ(refusal("apply_watermark", args), text) << args;
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");

  // Page ranges here count from 1 and include both ends: with `from` left out and `to` at 2, pages
  // 1 and 2 are stamped.
  EXPECT_EQ(ok("apply_watermark", {{"text", "DRAFT"}, {"opacity", 1}, {"to", 2}}),
            "Watermark applied to 2 page(s) — one labelled step.");
  EXPECT_EQ(server.model()->removableWatermarkCount(), 2);
  // The parity filter picks just one of the two stamped pages, so one removable watermark remains.
  EXPECT_EQ(ok("remove_watermarks", {{"parity", 2}}), "Remove Watermarks applied to 1 page(s) — one labelled step.");
  EXPECT_EQ(server.model()->removableWatermarkCount(), 1);
  // Into the page content: permanent, and no removable one more.
  EXPECT_EQ(ok("apply_watermark", {{"text", "INSIDE"}, {"medium", 0}, {"from", 3}}),
            "Watermark applied to 1 page(s) — one labelled step.");
  EXPECT_EQ(server.model()->removableWatermarkCount(), 1);
  // The same page in two countings: `from` 3 counts from 1, while page_text counts from 0 and
  // calls it 2.
  EXPECT_NE(ok("page_text", {{"page", 2}}).find("INSIDE"), std::string::npos);
  // The model's own refusal, quoted.
  const std::string refused = refusal("apply_watermark", {{"text", "X"}, {"from", 3}, {"to", 1}});
  EXPECT_TRUE(refused.starts_with("Watermark was refused: ")) << refused;
  EXPECT_TRUE(refused.ends_with(". The document is unchanged.")) << refused;
}

}  // namespace
}  // namespace mcp
