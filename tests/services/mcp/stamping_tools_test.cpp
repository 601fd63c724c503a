// The stamping group: Bates numbers, headers and footers, crops, inserted
// pages, text recognition, and redaction as marks that a second call
// applies. Outside readers check the saved files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "pdf/stamp/recognize.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// Drives the stamping tools by name through an in-process server and compares each reply word for
// word, so the reply texts are part of what is tested here. A typical test first sends bad
// arguments and checks the refusals, then makes a call that succeeds, and then saves the document
// and reads the written file back as text or as a reopened model. Tests in the first fixture start
// with a three-page document already open, while the scan fixture at the end builds its own file
// and opens it inside the test. Page numbering differs between tools: `from` and `to` count from
// 1, `page` and the crop's `pages` count from 0, and insert_pages takes 1-based `pages` with a
// 0-based `at`.
pdftest::Encryption lockedWith(const std::string& user, const std::string& owner) {
  pdftest::Encryption e;
  e.user = user;
  e.owner = owner;
  return e;
}

class StampingTools : public mcptest::ToolFixture {
 protected:
  // The base set-up runs first, then the document is opened, so that each test body begins with an
  // open document at its original state.
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  // The text pdftotext reads from the file a save writes.
  std::string savedText(const std::vector<std::string>& args = {}) {
    // The name is fixed, so a second call in the same test writes to the same path. The checks are
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value.
    const std::string out = (dir / "saved.pdf").string();
    EXPECT_FALSE(call("save", {{"path", out}}).isError);
    const std::string bytes = pdftest::read_file(out);
    EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
    return pdftest::pdftotext(bytes, args);
  }
};

TEST_F(StampingTools, EveryToolAsksForADocumentFirst) {
  // A second server with nothing opened in it; the fixture's own server already holds a document
  // and could not give this reply.
  mcp::VXMMCPServer fresh;
  addBuiltToolGroups(fresh);
  for (const char* tool : {"apply_bates", "apply_header_footer", "page_crop", "insert_pages", "mark_redaction",
                           "apply_redactions", "remove_redaction_marks", "ocr_pages"}) {
    // Zero `digits` and an empty `pages` list are refused by apply_bates and page_crop once a
    // document is open. Getting the no-document text here shows that this check comes before the
    // argument checks.
    const json r = fresh.toolsCall(1, {{"name", tool}, {"arguments", {{"digits", 0}, {"pages", json::array()}}}});
    EXPECT_EQ(r["result"]["content"][0]["text"], "No PDF is open. Call open_pdf first.") << tool;
    EXPECT_TRUE(r["result"]["isError"].get<bool>());
  }
}

TEST_F(StampingTools, BatesDefaultsNumberEveryPageAtTheBottomRight) {
  EXPECT_EQ(ok("apply_bates"),
            "Bates Numbering applied to 3 page(s) — one labelled step. Numbers 000001…000003.");
  // The bottom-right quadrant of page 2 (pdftotext crops in points at 72 dpi).
  EXPECT_EQ(savedText({"-f", "2", "-l", "2", "-x", "306", "-y", "396", "-W", "306", "-H", "396"}), "000002\n\n\f");
  // The top half of the same page at full width, y 0 to 396, must not contain the number.
  EXPECT_EQ(savedText({"-f", "2", "-l", "2", "-x", "0", "-y", "0", "-W", "612", "-H", "396"}).find("000002"),
            std::string::npos);
}

TEST_F(StampingTools, BatesArgumentsAreCheckedInOrder) {
  const std::string anchor =
      "`anchor` is 0..6: top-left, top-centre, top-right, bottom-left, bottom-centre, bottom-right, centre.";
  const std::string font =
      "`font` is 0..7 over the base-14 aliases (Helvetica, -Bold, -Oblique, Times, -Bold, -Italic, Courier, -Bold).";
  const std::string digits = "`digits` is the zero-padded width of the counter, 1..15.";
  // The fourth row has three bad values and gets the `anchor` text; the fifth drops the anchor and
  // gets the `font` text. That fixes the order as anchor, font, digits, so reordering the checks
  // breaks these rows.
  const std::pair<json, std::string> cases[] = {
      {{{"digits", 0}}, digits},
      {{{"digits", 16}}, digits},
      {{{"anchor", 7}}, anchor},
      {{{"anchor", -1}, {"font", 8}, {"digits", 0}}, anchor},
      {{{"font", 8}, {"digits", 0}}, font},
      {{{"start", -1}}, "Bates Numbering was refused: the start number cannot be negative. The document is "
                        "unchanged."},
      {{{"from", 3}, {"to", 2}}, "Bates Numbering was refused: the page range starts after it ends. The "
                                 "document is unchanged."},
  };
  // Streaming the arguments names the failing row, since all the rows share this one line.
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal("apply_bates", args), message) << args;
  // None of the refused calls above may leave a step behind.
  EXPECT_TRUE(server.model()->atOriginalState());
  // A number sent as a string is accepted. With `from` 2 and no `to`, pages 2 and 3 are numbered 7
  // and 8; the width of 12 covers the counter alone, so the prefix comes on top of it.
  EXPECT_EQ(ok("apply_bates", {{"digits", "12"}, {"prefix", "AB-"}, {"from", 2}, {"start", 7}}),
            "Bates Numbering applied to 2 page(s) — one labelled step. Numbers AB-000000000007…AB-000000000008.");
}

TEST_F(StampingTools, HeaderAndFooterBoxes) {
  // An empty box counts as no box, and a date text alone gives nothing to print.
  EXPECT_EQ(refusal("apply_header_footer", {{"dateText", "today"}, {"topLeft", ""}}),
            "apply_header_footer needs at least one non-empty box: topLeft, topCenter, topRight, bottomLeft, "
            "bottomCenter, bottomRight. Each may carry the placeholders {page}, {pages} and {date}.");
  // Only the first ten characters are compared, enough to show that the font check answered.
  EXPECT_EQ(refusal("apply_header_footer", {{"font", -1}, {"topLeft", "x"}}).substr(0, 10), "`font` is ");
  // Parity 1 selects the odd pages counted from 1, here pages 1 and 3.
  EXPECT_EQ(ok("apply_header_footer", {{"bottomCenter", "Page {page} of {pages} on {date}"}, {"dateText", "D-Day"},
                                       {"parity", 1}}),
            "Header and Footer applied to 2 page(s) — one labelled step.");
  const std::string text = savedText();
  EXPECT_NE(text.find("Page 1 of 3 on D-Day"), std::string::npos) << text;
  // The placeholders follow the document and not the selection: the second stamped page reads 3 of
  // 3, not 2 of 2.
  EXPECT_NE(text.find("Page 3 of 3 on D-Day"), std::string::npos) << text;
  EXPECT_EQ(text.find("Page 2 of 3"), std::string::npos) << text;
}

TEST_F(StampingTools, PageCropMargins) {
  const std::string margins = "page_crop takes non-negative `top`, `left`, `bottom` and `right` margins in points "
                              "(cut off the displayed page), at least one of them greater than 0.";
  // The `pages` list is checked entry by entry against indexes 0 to 2, so 3 is already out of
  // range. A top margin of 1000 passes the sign check but exceeds the page height of 792, so it
  // gets the separate refusal about a page with no area.
  const std::pair<json, std::string> cases[] = {
      {{{"pages", json::array()}, {"top", 10}}, "pages must be a non-empty array of 0-based page indexes."},
      {{{"pages", {"a"}}, {"top", 10}}, "`pages[0]` must be an integer, not \"a\"."},
      {{{"pages", {3}}, {"top", 10}}, "page 3 is out of range (document has 3 page(s))."},
      {{{"pages", {0}}}, margins},
      {{{"pages", {0}}, {"top", 10}, {"left", -1}}, margins},
      {{{"pages", {0}}, {"top", 1000}},
       "page_crop was refused (a margin that would leave a page with no area, or a set of pages that already carry "
       "exactly this crop). Nothing was recorded."},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal("page_crop", args), message) << args;
  // Page 0 is listed twice. The reply counts the three entries, yet the margins are taken off
  // once: 612 - 20 = 592 and 792 - 10 = 782.
  EXPECT_EQ(ok("page_crop", {{"pages", {0, 2, 0}}, {"top", 10}, {"right", "20"}}),
            "Cropped 3 page(s) — one labelled step. Call save to persist it.");
  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  for (int page : {0, 1, 2}) {
    const auto crop = saved->cropInfoForPageIndex(page);
    ASSERT_TRUE(crop);
    // Page 1 was not in the list and must keep its full 612 by 792.
    EXPECT_EQ(std::make_pair(crop->cropWidth, crop->cropHeight),
              page == 1 ? std::make_pair(612.0, 792.0) : std::make_pair(592.0, 782.0))
        << page;
  }
}

TEST_F(StampingTools, InsertPagesFromAnotherFile) {
  const std::string source = (dir / "source.pdf").string();
  write(source, pdftest::make_pdf({}));
  // Three pages leave four places to insert, 0 to 3, which is why 3 is accepted further down and 4
  // is refused.
  const std::string at = "`at` is a 0-based index in the RESULTING page list: 0 (before the first page) … 3 (at the end).";
  const std::string numbers =
      "`pages` must contain 1-based page numbers of the SOURCE document, in the order to import them.";
  EXPECT_EQ(refusal("insert_pages"), "insert_pages requires the `path` of the PDF to take pages from.");
  EXPECT_EQ(refusal("insert_pages", {{"path", source}, {"at", 4}}), at);
  EXPECT_EQ(refusal("insert_pages", {{"path", source}, {"at", -1}}), at);
  // Source pages count from 1, so 0 is refused as an argument.
  EXPECT_EQ(refusal("insert_pages", {{"path", source}, {"pages", {0}}}), numbers);
  EXPECT_EQ(refusal("insert_pages", {{"path", source}, {"pages", {"x"}}}), "`pages[0]` must be an integer, not \"x\".");
  // Page 9 is well formed but the source has a single page. Just the start and end of this refusal
  // are compared, leaving the reason in between free.
  const std::string refused = refusal("insert_pages", {{"path", source}, {"pages", {9}}});
  EXPECT_TRUE(refused.starts_with("The pages could not be inserted: ")) << refused;
  EXPECT_TRUE(refused.ends_with(" The document is exactly as it was.")) << refused;
  EXPECT_TRUE(server.model()->atOriginalState());
  // An empty `pages` list takes the whole source here, unlike page_crop, which refuses one. Index
  // 3 puts the page after the last one.
  EXPECT_EQ(ok("insert_pages", {{"path", source}, {"pages", json::array()}, {"at", 3}}),
            "Inserted 1 page(s) from " + source + " at index 3 — one labelled step. Document now has 4 page(s).");
  // The first page still begins with its own text after the insertion.
  EXPECT_EQ(server.model()->textForPageIndex(0, nullptr).value_or("").find("Hello"), 0u);
}

// A folder, a FIFO and a device name no file to read: each gets the
// can't-read text and nothing waits on them.
TEST_F(StampingTools, InsertPagesReadsOnlyRegularFiles) {
  const std::string fifo = (dir / "fifo.pdf").string();
  // Opening a FIFO for reading blocks until some process opens it for writing, and none does here,
  // so a tool that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.string(), fifo, (dir / "none.pdf").string()})
    EXPECT_EQ(refusal("insert_pages", {{"path", path}}),
              "Cannot read file at " + path +
                  ". In a sandboxed build only paths under /tmp and /private/tmp are reachable headless.");
}

// A password given for the source stays out of every reply.
TEST_F(StampingTools, InsertPagesKeepsThePasswordOutOfItsReplies) {
  const std::string source = (dir / "locked.pdf").string();
  // The user and owner passwords differ, and the wrong one tried below matches neither.
  write(source, pdftest::encrypt(pdftest::make_pdf({}), lockedWith("right-one", "owner-pw")));
  const std::string refused = refusal("insert_pages", {{"path", source}, {"password", "wrong-secret"}});
  EXPECT_EQ(refused.find("wrong-secret"), std::string::npos) << refused;
  const std::string reply = ok("insert_pages", {{"path", source}, {"password", "right-one"}, {"at", 0}});
  EXPECT_EQ(reply.find("right-one"), std::string::npos) << reply;
  // Three pages plus the one from the source, so the right password really led to an import.
  EXPECT_EQ(server.model()->pageCount(), 4);
}

TEST_F(StampingTools, OcrPageRange) {
  const std::string range = "ocr_pages takes a 1-based inclusive page range: `from` in 1…3 and `to` >= `from`.";
  EXPECT_EQ(refusal("ocr_pages", {{"from", 0}}), range);
  EXPECT_EQ(refusal("ocr_pages", {{"from", 3}, {"to", 2}}), range);
  // A `from` past the last page is refused, whereas a `to` past it is cut back: 2 to 99 below
  // becomes pages 2 and 3, the two pages counted as skipped.
  EXPECT_EQ(refusal("ocr_pages", {{"from", 4}}), range);
  // Every page has text already: clamped, nothing is written, and that is
  // said as a refusal (no step for undo to find).
  EXPECT_EQ(refusal("ocr_pages", {{"from", 2}, {"to", 99}}),
            "Recognize Text added nothing: 2 of the page(s) already carry extractable text and were skipped, and no "
            "text was recognized on the others. Nothing was recorded.");
  EXPECT_TRUE(server.model()->atOriginalState());
}

TEST_F(StampingTools, MarkRedactionArguments) {
  const std::string needs = "mark_redaction requires `text` (mark every occurrence) or a rectangle: a 0-based `page` "
                            "plus `x`, `y`, `width`, `height`.";
  const std::string rect = "mark_redaction requires page-local `x`, `y`, `width`, `height` in points (top-left "
                           "origin, y down), with width and height greater than 0.";
  // Page 7 is reported although `y`, `width` and `height` are missing too, so the page range is
  // checked before the rectangle. A missing height gets the same text as a zero width.
  const std::pair<json, std::string> cases[] = {
      {{{"text", ""}}, needs},
      {{{"text", 5}}, "`text` must be a string, not 5."},
      {{{"page", 7}, {"x", 1}}, "page 7 is out of range (document has 3 page(s))."},
      {{{"page", 0}, {"x", 1}, {"y", 1}, {"width", 0}, {"height", 5}}, rect},
      {{{"page", 0}, {"x", 1}, {"y", 1}, {"width", 5}}, rect},
      {{{"text", "absent words"}}, "No occurrence of \"absent words\" — nothing was marked."},
      {{{"search", "Hello"}, {"page", 1}}, "No occurrence of \"Hello\" on page 1 — nothing was marked."},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal("mark_redaction", args), message) << args;
  EXPECT_TRUE(server.model()->atOriginalState());
}

TEST_F(StampingTools, MarkByTextThenApplyTakesTheWordOut) {
  // With no marks present, both applying and removing are refusals rather than successes that did
  // nothing.
  EXPECT_EQ(refusal("apply_redactions", {{"page", 0}}),
            "There is no redaction mark in this document. Call mark_redaction first — applying is deliberately a "
            "second, separate act.");
  EXPECT_EQ(refusal("remove_redaction_marks"), "There was no redaction mark to remove.");
  EXPECT_EQ(refusal("remove_redaction_marks", {{"page", 1}}), "There was no redaction mark to remove on page 1.");
  // `search` is read when `text` is not a text.
  EXPECT_EQ(ok("mark_redaction", {{"search", "hello"}, {"page", 2}}),
            "Marked 2 of 2 occurrence(s) of \"hello\" for redaction (one \"Mark for Redaction\" step each). NOTHING IS "
            "REMOVED YET: the document carries 2 mark(s); apply_redactions takes the content out.");
  // The undo label belongs to the marking, as nothing has been applied yet.
  EXPECT_EQ(server.model()->undoLabel(), "Mark for Redaction");
  // Marks alone leave the text in place: a file saved at this point still contains the words.
  EXPECT_NE(savedText().find("hello again"), std::string::npos);
  // A negative page is taken as no page at all, so the marks of the whole document are applied.
  const std::string applied = ok("apply_redactions", {{"page", -5}});
  EXPECT_TRUE(applied.starts_with("Applied the redaction marks of the whole document — one labelled step.")) << applied;
  EXPECT_TRUE(applied.ends_with(" Metadata (/Info, XMP) and attachments are NOT touched by redaction. Every save from "
                                "here is a full rebuild, so that no old stream keeps the removed content."))
      << applied;
  // Page 2's two words are gone, its other words and page 0's Hello stay.
  const std::string text = savedText();
  EXPECT_NE(text.find("Hello world"), std::string::npos) << text;
  EXPECT_NE(text.find("again,"), std::string::npos) << text;
  // The search starts five characters into "Hello world", just past page 0's own "Hello", which
  // must stay. Looking for "ello" catches a leftover word on a later page with either a capital or
  // a small first letter.
  EXPECT_EQ(text.find("ello", text.find("Hello world") + 5), std::string::npos) << text;
}

TEST_F(StampingTools, RectangleMarksAndTheirRemoval) {
  // The rectangle runs from x 60 to 260 and from y 60 to 110, measured down from the top of the
  // page.
  EXPECT_EQ(ok("mark_redaction", {{"page", 1}, {"x", 60}, {"y", 60}, {"width", 200}, {"height", 50}}),
            "Marked a redaction on page 1 — one \"Mark for Redaction\" step. NOTHING IS REMOVED YET: the document "
            "carries 1 mark(s), and apply_redactions is the act that takes the content out.");
  // A second mark on another page shows that removal and application can each be limited to one
  // page.
  ok("mark_redaction", {{"page", 2}, {"x", 60}, {"y", 60}, {"width", 200}, {"height", 50}});
  EXPECT_EQ(ok("remove_redaction_marks", {{"page", 1}}),
            "Removed 1 redaction mark(s) WITHOUT applying them — one labelled step. No content was taken out of the "
            "pages.");
  // Only page 1's mark was removed; the one on page 2 is still there to be applied.
  EXPECT_EQ(server.model()->redactionMarkCount(), 1);
  EXPECT_TRUE(ok("apply_redactions", {{"page", 2}}).starts_with("Applied the redaction marks of page 2 — "));
  const std::string text = savedText();
  // Page 1 was marked and then unmarked, so its text has to survive the application on page 2.
  EXPECT_NE(text.find("Page one text"), std::string::npos) << text;
  EXPECT_EQ(text.find("again"), std::string::npos) << text;
}

// A page added this session has no original content: its occurrence is
// refused and named, the other one is marked.
TEST_F(StampingTools, OneOfTwoOccurrencesOnAnAddedPageIsRefused) {
  // The copy lands right after its source, at index 2, and that is the page the refusals below
  // name.
  ok("page_duplicate", {{"page", 1}});
  // A partly refused request still succeeds and lists what was refused. It becomes an error only
  // when no mark could be made, as in the next call, which is limited to the copy.
  EXPECT_EQ(ok("mark_redaction", {{"text", "one text"}}),
            "Marked 1 of 2 occurrence(s) of \"one text\" for redaction (one \"Mark for Redaction\" step each). NOTHING "
            "IS REMOVED YET: the document carries 1 mark(s); apply_redactions takes the content out. Refused: page 2: "
            "no original content stream.");
  EXPECT_EQ(refusal("mark_redaction", {{"text", "one text"}, {"page", 2}}),
            "Found 1 occurrence(s) of \"one text\" but every mark was refused: page 2: no original content stream. The "
            "document is unchanged.");
  // The rectangle itself is valid, so the page is the sole reason for the refusal.
  EXPECT_EQ(refusal("mark_redaction", {{"page", 2}, {"x", 1}, {"y", 1}, {"width", 5}, {"height", 5}}),
            "page 2 cannot be redacted — a blank, duplicated or session-imported page has no original content stream "
            "to rewrite.");
}

}  // namespace
}  // namespace mcp

namespace mcp {
namespace {

// Two pages whose only content is a 300 dpi picture of a line of text (a
// scan): recognition gives them an invisible layer that find_text reads.
class ScannedPages : public mcptest::ToolFixture {
 protected:
  // Builds two documents, one with the words and one with empty pages, then renders each page of
  // the first to a PNG and lays it over the matching page of the second. The result shows the
  // words but holds them only as pixels.
  std::string fixtureBytes() override {
    pdftest::Options words;
    words.pages = 2;
    words.content = "BT /F1 40 Tf 72 600 Td (Quarterly Report %d) Tj ET";
    pdftest::Options empty;
    empty.pages = 2;
    // Saves and restores the graphics state and draws nothing, which gives a valid page without
    // text.
    empty.content = "q Q";
    VXMPdfModelError error;
    auto text = VXMPdfModel::initWithData(pdftest::make_pdf(words), &error);
    auto blank = VXMPdfModel::initWithData(pdftest::make_pdf(empty), &error);
    // The picture fills the whole 612 by 792 page, so the line keeps its size and place. At 300
    // dpi that is 2550 by 3300 pixels.
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(blank->placeImageData(text->pageExportPNG(i, 300).value_or(""), i, {0, 0, 612, 792}));
    return blank->assembleDataWithError(&error).value_or(std::string());
  }
};

TEST_F(ScannedPages, RecognisedTextBecomesSearchable) {
  // Recognition depends on language data installed on the machine; without it the test is skipped
  // before a document is opened.
  if (pdfm::recognition_languages({}).empty()) GTEST_SKIP() << "no English recognition data";
  open();
  // A count of 0 first proves that later matches come from the recognised layer.
  EXPECT_EQ(json::parse(ok("find_text", {{"query", "Quarterly"}}))["count"], 0);
  // `from` is left out and `to` 9 is cut back to the last page, so both pages are read. One line
  // of three words on each gives 2 lines and 6 words.
  const std::string reply = ok("ocr_pages", {{"to", 9}});
  EXPECT_TRUE(reply.starts_with("Recognized text on 2 page(s) — 2 invisible line(s), 6 word(s), one labelled step."))
      << reply;
  // One match on each page, found although the query is in small letters.
  EXPECT_EQ(json::parse(ok("find_text", {{"query", "quarterly report"}}))["count"], 2);
  // Both pages went in as one step, so a single undo takes the layer out and a single redo brings
  // it back before the save.
  EXPECT_EQ(ok("undo"), "Undid \"Recognize Text\".");
  ok("redo");
  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  // Index 1 is the second page; reading it from the reopened file shows that the layer was written
  // out and not just held in memory.
  EXPECT_NE(saved->textForPageIndex(1, nullptr).value_or("").find("Report"), std::string::npos);
}

}  // namespace
}  // namespace mcp
