// Header and footer tokens and boxes; watermarks in the three media, their
// count, removal and the pages passed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"
#include "pdf/stamp/bates.h"
#include "pdf/stamp/header_footer.h"
#include "pdf/stamp/watermark.h"

namespace {

// Stamps small documents made in memory with headers, footers, watermarks and Bates numbers, then
// checks the outcome at several levels. Each test opens a document, fills a spec and applies it to
// a page range; the result, the undo history and the session's page rows and new objects are
// looked at first. Many tests then save the document and have outside tools read its text or draw
// it, and those checks are left out where a tool is not available. The pages made here hold a
// single move operator, which paints nothing, so dark pixels in a drawing belong to the stamp.
std::vector<std::string> hfw_pages(int n)
{
    return std::vector<std::string>(static_cast<size_t>(n), "0 0 m\n");
}

TEST(HeaderFooter, Tokens)
{
    // Only the exact lower-case tokens are replaced; other braces are kept as text. In "{{page}"
    // the first brace stays and the token after it becomes 3, and "{page}{pages}" gives 3 and 10
    // side by side, "310".
    const struct {
        std::string text, out;
    } cases[] = {
        {"Page {page} of {pages}", "Page 3 of 10"},
        {"{Page} {page {} {pagex}", "{Page} {page {} {pagex}"},
        {"{{page}", "{3"},
        {"on {date}.", "on 18 Dec."},
        {"{page}{pages}", "310"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfm::header_footer_text(c.text, 3, 10, "18 Dec"), c.out) << c.text;
}

TEST(HeaderFooter, BoxesOnARange)
{
    auto doc = edittest::open(edittest::pages_pdf(hfw_pages(10)));
    pdfm::HeaderFooterSpec spec;
    spec.boxes[4] = "Page {page} of {pages}";
    spec.boxes[2] = "{date}";  // empty date: left out on every page
    // Taken before the stamping, so that only the objects it adds are counted below.
    const size_t minted = doc->minted.size();
    // The range runs from page 3 to page 6 and the last value keeps the even ones, so pages 4 and
    // 6 are stamped. {pages} still gives the document's 10 pages, not the 2 stamped.
    const pdfm::BatchResult r = pdfm::apply_header_footer(*doc, {3, 6, 2}, spec);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.label, "Header and Footer");
    EXPECT_EQ(r.pages, 2);
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
    const size_t per_page = (doc->minted.size() - minted) / 2;
    EXPECT_GT(per_page, 0u);
    // The halving above drops a remainder, so this fails if the two pages did not add equally many
    // objects in total: 3 new ones would give 1 per page, and 2 is not 3.
    EXPECT_EQ(doc->minted.size() - minted, 2 * per_page);  // one element on each page
    if (pdftest::have_tool("pdftotext")) {
        const std::string saved = pdfm::Doc::assemble_default(*doc, 0).bytes;
        EXPECT_NE(pdftest::pdftotext(saved, {"-f", "4", "-l", "4"}).find("Page 4 of 10"), std::string::npos);
        EXPECT_NE(pdftest::pdftotext(saved, {"-f", "6", "-l", "6"}).find("Page 6 of 10"), std::string::npos);
        EXPECT_EQ(pdftest::pdftotext(saved, {"-f", "5", "-l", "5"}).find("Page"), std::string::npos);
    }

    // Two different refusals: no box has any text, or a box has text that comes to nothing once
    // its tokens are replaced, as {date} does without a date.
    pdfm::HeaderFooterSpec empty;
    EXPECT_EQ(pdfm::apply_header_footer(*doc, {1, 0, 0}, empty).error, "pdf: header/footer: every box is empty");
    empty.boxes[0] = "{date}";
    EXPECT_EQ(pdfm::apply_header_footer(*doc, {1, 0, 0}, empty).error, "pdf: header/footer: nothing to place");
    // The box still holds only the empty date, yet the margin is what gets reported, so margins
    // are checked before the texts are worked out.
    empty.margin_h = -1;
    EXPECT_EQ(pdfm::apply_header_footer(*doc, {1, 0, 0}, empty).error,
              "pdf: header/footer: the margins must be finite and >= 0");
    // Still the one step of the first call: a refused call leaves nothing to undo.
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
}

TEST(Watermark, AnnotationsAreCountedAndRemoved)
{
    // A stored removable watermark on page 1 and one without /VXBatch.
    auto doc = edittest::open(edittest::pages_pdf(
        hfw_pages(3), "",
        {"<< /Type /Annot /Subtype /Watermark /Rect [0 0 9 9] /VXBatch true >>",
         "<< /Type /Annot /Subtype /Watermark /Rect [0 0 9 9] >>"},
        false, "/Annots [4 0 R 5 0 R]"));
    // Object 4 counts once on each of the three pages; object 5, a watermark without /VXBatch, is
    // not counted.
    EXPECT_EQ(pdfm::count_removable_watermarks(*doc, {1, 0, 0}), 3);  // the shared /Annots on each page

    pdfm::WatermarkSpec spec;
    spec.text = "CONFIDENTIAL";
    spec.rotation = 45;
    spec.medium = pdfm::watermark_annotation;
    spec.style.size = 48;
    spec.style.opacity = 0.3;
    // The index of the first object this call adds; the checks below find the new objects by their
    // place after it.
    const size_t first = doc->minted.size();
    const pdfm::BatchResult r = pdfm::apply_watermark(*doc, {1, 3, 0}, spec);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.label, "Watermark");
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(pdfm::count_removable_watermarks(*doc, {1, 0, 0}), 6);
    // Two objects for each of the three pages, the form first and then the annotation that names
    // it as its appearance.
    ASSERT_EQ(doc->minted.size(), first + 6);
    const pdfm::MintedObject& form = doc->minted[first];
    const pdfm::MintedObject& annot = doc->minted[first + 1];
    // The opacity is written for both filling (ca) and stroking (CA).
    EXPECT_NE(form.text.find("/GS0 << /Type /ExtGState /ca 0.3 /CA 0.3 >>"), std::string::npos) << form.text;
    EXPECT_NE(annot.text.find("/AP << /N " + std::to_string(doc->minted_number(static_cast<int32_t>(first))) + " 0 R"),
              std::string::npos)
        << annot.text;
    // The expected rectangle is worked out with the stamp functions themselves, from the same
    // text, style and 45 degree turn, so no text widths have to be written into the test.
    pdfm::StampElement e;
    std::string error;
    pdfm::StampStyle style = spec.style;
    ASSERT_TRUE(pdfm::make_stamp_element("CONFIDENTIAL", style, e, error, 45));
    pdfm::anchor_stamp_element(doc->rows[0], 6, e, e.x, e.y, 0, 0);
    // /Rect takes two opposite corners, so the width and height are added to the position; the
    // numbers go through the content writer's own formatting so that the texts can match digit for
    // digit.
    EXPECT_NE(annot.text.find("/Rect [ " + pdfc::format_number(e.x) + " " + pdfc::format_number(e.y) + " " +
                              pdfc::format_number(e.x + e.width) + " " + pdfc::format_number(e.y + e.height) + " ]"),
              std::string::npos)
        << annot.text;
    // Here /VXBatch is a string, where the stored annotation has true; the count of 6 above
    // includes both kinds.
    EXPECT_NE(annot.text.find("/VXBatch (CO-966) /Contents (CONFIDENTIAL)"), std::string::npos);

    const pdfm::BatchResult removed = pdfm::remove_watermarks(*doc, {1, 0, 0});
    ASSERT_TRUE(removed.ok) << removed.error;
    EXPECT_EQ(removed.label, "Remove Watermark");
    EXPECT_EQ(removed.pages, 3);
    EXPECT_EQ(pdfm::count_removable_watermarks(*doc, {1, 0, 0}), 0);
    // The stored annotation is hidden by its object number on the page's row, while object 5 is
    // left alone. The annotations added in this session do not appear in the list.
    EXPECT_EQ(doc->rows[0].hidden_annots, std::vector<QPDFObjGen>{QPDFObjGen(4, 0)});
    EXPECT_EQ(pdfm::remove_watermarks(*doc, {1, 0, 0}).error,
              "pdf: watermark: there is no removable watermark in range (one added as page content cannot be removed "
              "at all)");
    // One undo brings back all six, so removal over three pages is a single step, and the refused
    // second removal added none.
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfm::count_removable_watermarks(*doc, {1, 0, 0}), 6);
}

TEST(Watermark, ContentMediaAndSkippedPages)
{
    for (uint32_t medium : {pdfm::watermark_over, pdfm::watermark_under}) {
        auto doc = edittest::open(edittest::pages_pdf(hfw_pages(4)));
        doc->rows[1].added_in_session = true;  // as if duplicated since opening
        pdfm::WatermarkSpec spec;
        spec.text = "DRAFT";
        spec.rotation = 0;  // (pdftotext splits diagonal text into letters)
        spec.medium = medium;
        const pdfm::BatchResult r = pdfm::apply_watermark(*doc, {1, 4, 0}, spec);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.pages, 3);
        // Skipped pages are reported counting from 1: rows[1] is page 2. The other three pages are
        // stamped all the same.
        EXPECT_EQ(r.skipped, std::vector<int32_t>{2});
        EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
        // A watermark written into the page content cannot be told apart for removal, so it is not
        // counted.
        EXPECT_EQ(pdfm::count_removable_watermarks(*doc, {1, 0, 0}), 0);
        // Compares two truths: whether the page ends in its original six bytes, and whether the
        // mark went under. The size test comes first because size() - 6 would wrap round on a
        // shorter page.
        const std::string page = edittest::page_bytes(*doc, 0);
        // Under the content: the original operators come last.
        EXPECT_EQ(page.size() >= 6 && page.substr(page.size() - 6) == "0 0 m\n", medium == pdfm::watermark_under)
            << page;
        // The flag was set by hand and no page was really added, so it is taken back before the
        // save.
        doc->rows[1].added_in_session = false;
        if (pdftest::have_tool("pdftotext")) {
            const std::string text = pdftest::pdftotext(pdfm::Doc::assemble_default(*doc, 0).bytes, {"-l", "1"});
            EXPECT_NE(text.find("DRAFT"), std::string::npos) << text;
        }
    }
    auto doc = edittest::open(edittest::pages_pdf(hfw_pages(1)));
    pdfm::WatermarkSpec spec;
    spec.text = "X";
    for (double scale : {0.0, double(INFINITY)}) {
        spec.scale = scale;
        EXPECT_EQ(pdfm::apply_watermark(*doc, {1, 0, 0}, spec).error,
                  "pdf: watermark: the scale must be finite and > 0");
    }
    // A valid scale again, so that the refusal below can only be about the page.
    spec.scale = 1;
    // With its only page passed over, the call has nothing left to stamp and fails, where the
    // four-page document above reported the page as skipped and succeeded.
    doc->rows[0].added_in_session = true;
    EXPECT_EQ(pdfm::apply_watermark(*doc, {1, 0, 0}, spec).error,
              "pdf: watermark: page 1 was added in this session and has no original content stream to stamp (save "
              "first, then reopen)");
}

// The dark pixels of a region of a peer's picture: x0, y0, x1, y1 (x1 < 0 when none).
std::array<int, 4> hfw_dark_box(const pdftest::Picture& p, int xa, int ya, int xb, int yb)
{
    // Starts inside out, so the first dark pixel sets all four sides and x1 stays -1 when there is
    // none. Dark pixels at (10, 5) and (12, 9) give {10, 5, 12, 9}: the far sides are included,
    // unlike xb and yb.
    std::array<int, 4> box{p.width, p.height, -1, -1};
    // The region is cut to the picture, so a caller may pass bounds outside it.
    for (int y = std::max(ya, 0); y < std::min(yb, p.height); ++y)
        for (int x = std::max(xa, 0); x < std::min(xb, p.width); ++x)
            if (p.at(x, y)[0] < 128)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    return box;
}

// Header and footer boxes and watermarks in each medium, on upright and
// turned pages: the texts in the content are found by pdftotext, and both
// peers draw every stamp reading across at its anchor in the displayed page.
TEST(PageStampsDrawnByPeers, HeaderFooterAndWatermarksUprightAtTheirAnchors)
{
    if (!pdftest::have_tool("pdftotext") || !pdftest::have_tool("mutool") || !pdftest::have_tool("pdftoppm"))
        GTEST_SKIP() << "pdftotext, mutool or pdftoppm is not installed";
    for (const char* rotate : {"", "/Rotate 90"}) {
        // The turned page is shown with its sides swapped. At 72 dpi a pixel is a point, so the
        // distances below are points in the page as displayed, from its top left.
        const int w = *rotate ? 792 : 612, h = *rotate ? 612 : 792;
        SCOPED_TRACE(*rotate ? "turned page" : "upright page");
        {
            auto doc = edittest::open(edittest::pages_pdf(hfw_pages(2), "", {}, false, rotate));
            pdfm::HeaderFooterSpec spec;
            spec.boxes[0] = "TOP {page}";
            spec.boxes[5] = "END {pages}";
            const pdfm::BatchResult r = pdfm::apply_header_footer(*doc, {1, 0, 0}, spec);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
            const std::string saved = pdfm::Doc::assemble_default(*doc, 0).bytes;
            const std::string second = pdftest::pdftotext(saved, {"-f", "2", "-l", "2"});
            EXPECT_NE(second.find("TOP 2"), std::string::npos) << second;
            EXPECT_NE(second.find("END 2"), std::string::npos) << second;
            for (const char* tool : {"mutool", "pdftoppm"}) {
                const pdftest::Picture picture = pdftest::render_page(tool, saved, 72);
                ASSERT_EQ(picture.width, w) << tool;
                // Each stamp is sought in its own quarter of the page, so the other cannot stretch
                // its box.
                const auto top = hfw_dark_box(picture, 0, 0, w / 2, h / 2);
                const auto end = hfw_dark_box(picture, w / 2, h / 2, w, h);
                // Stops here when nothing dark was found, since the box then has no meaningful
                // sides.
                ASSERT_GE(top[2], 0) << tool;
                ASSERT_GE(end[2], 0) << tool;
                EXPECT_NEAR(top[0], 36, 3) << tool;  // hanging from the top margin at the left
                EXPECT_NEAR(top[1], 36, 3) << tool;
                // Much wider than tall means the text reads across; a stamp that had turned with
                // the page would be tall and narrow.
                EXPECT_GT(top[2] - top[0], 3 * (top[3] - top[1])) << tool;
                // On the upright page the right edge is expected near 612 - 36 = 576 and the lower
                // edge near 792 - 36 - 3 = 753; on the turned page near 756 and 573.
                EXPECT_NEAR(end[2], w - 36, 3) << tool;  // standing on the bottom margin at the right
                EXPECT_NEAR(end[3], h - 36 - 3, 3) << tool;  // (the baseline is a quarter of the size up)
                EXPECT_GT(end[2] - end[0], 3 * (end[3] - end[1])) << tool;
            }
        }
        for (uint32_t medium : {pdfm::watermark_over, pdfm::watermark_under, pdfm::watermark_annotation}) {
            SCOPED_TRACE("medium " + std::to_string(medium));
            auto doc = edittest::open(edittest::pages_pdf(hfw_pages(1), "", {}, false, rotate));
            pdfm::WatermarkSpec spec;
            spec.text = "DRAFT";
            spec.rotation = 0;
            spec.medium = medium;
            spec.style.size = 48;
            const pdfm::BatchResult r = pdfm::apply_watermark(*doc, {1, 0, 0}, spec);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
            const std::string saved = pdfm::Doc::assemble_default(*doc, 0).bytes;
            // The text search is kept to the media that write into the page content; the
            // annotation is judged by the pictures alone.
            if (medium != pdfm::watermark_annotation) {
                EXPECT_NE(pdftest::pdftotext(saved, {}).find("DRAFT"), std::string::npos);
            }
            for (const char* tool : {"mutool", "pdftoppm"}) {
                const pdftest::Picture picture = pdftest::render_page(tool, saved, 72);
                ASSERT_EQ(picture.width, w) << tool;
                const auto box = hfw_dark_box(picture, 0, 0, w, h);
                ASSERT_GE(box[2], 0) << tool;
                EXPECT_NEAR((box[0] + box[2]) / 2.0, w / 2.0, 3) << tool;  // centred across
                // On the upright page the middle is 396, so the dark rows must lie from 370 to
                // 422; on the turned page from 280 to 332.
                EXPECT_GE(box[1], h / 2 - 24 - 2) << tool;                 // inside the 48-point box
                EXPECT_LE(box[3], h / 2 + 24 + 2) << tool;
                EXPECT_GT(box[2] - box[0], 3 * (box[3] - box[1])) << tool;
            }
        }
    }
}

}  // namespace

namespace {

// A mark that would land partly off a page is refused with its reason, the
// document and its history as they were; on a page that holds it, it is
// placed inside the page as shown.
TEST(PageMarks, AMarkThePageCannotHoldIsRefused)
{
    // What counts is the width as shown, less both margins: the page of 200 by 40 turned by 90
    // shows 40 across and leaves 20, too little for either mark, while 120 with margins of 4
    // leaves 112. At 60 wide, two margins of 36 leave nothing.
    struct Case {
        const char* name;
        double width, height;
        int rotate;
        double margin;
        bool fits;
    } cases[] = {
        {"a letter page", 612, 792, 0, 36, true},
        {"a small page", 60, 40, 0, 36, false},
        {"a page narrower than the mark, without margins", 25, 40, 0, 0, false},
        {"a page turned to show a narrow side", 200, 40, 90, 10, false},
        {"a narrow page the mark just fits", 120, 60, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdftest::Options o;
        o.pages = 2;
        o.width = c.width;
        o.height = c.height;
        o.rotate = c.rotate;
        o.content = "0 0 m 1 1 l S";
        pdfm::Doc doc;
        ASSERT_TRUE(pdfm::Doc::open(doc, pdftest::make_pdf(o), "").ok);
        pdfm::BatesSpec bates;
        bates.margin_h = bates.margin_v = c.margin;
        bates.style.size = 10;
        pdfm::HeaderFooterSpec hf;
        hf.boxes[1] = "Page {page} of {pages}";
        hf.margin_h = hf.margin_v = c.margin;
        hf.style.size = 10;
        // Both marks go to the same document, one after the other, and both calls have run before
        // either result is checked.
        const pdfm::BatchResult results[] = {pdfm::apply_bates(doc, {}, bates),
                                             pdfm::apply_header_footer(doc, {}, hf)};
        for (const pdfm::BatchResult& r : results) {
            EXPECT_EQ(r.ok, c.fits) << r.error;
            if (!c.fits) {
                // Searching backwards from position 0 can only match at the start, so this tests
                // for a prefix.
                EXPECT_EQ(r.error.rfind("pdf: ", 0), 0u) << r.error;
                // The text ends at the opening quotation mark, so one check serves both marks,
                // whatever each quotes after it.
                EXPECT_NE(r.error.find("page 1 is too small for the mark \u201c"), std::string::npos) << r.error;
            }
        }
        // Each accepted call is a step of its own, and a refused one leaves the history empty.
        EXPECT_EQ(pdfm::Doc::history(doc).step_count(), c.fits ? 2 : 0);
        if (!c.fits) continue;
        // What was placed lies on the page as poppler reads its text.
        pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        const std::string text = pdftest::pdftotext(saved.bytes, {"-f", "1", "-l", "1"});
        // This text stands for a pdftotext that gave no result; the placement is then not checked,
        // and the test does not fail for it.
        if (text != "<pdftotext failed>") {
            EXPECT_NE(text.find("000001"), std::string::npos) << text;
            EXPECT_NE(text.find("Page 1 of 2"), std::string::npos) << text;
        }
    }
}

}  // namespace

namespace {

// A page whose content ends in a comment without a line end: a mark put
// after it starts on a line of its own, so that the comment does not take
// its first operator (poppler: "Restoring state when no valid states to
// pop", and the mark drawn in the page's state).
TEST(PageMarks, AMarkAfterAContentEndingInACommentKeepsItsOperators)
{
    pdftest::Options o;
    o.pages = 1;
    // A comment in a content stream runs to the end of its line, and this one has no line end, so
    // anything joined straight on would become part of it.
    o.content = "BT /F1 12 Tf 72 720 Td (Hi) Tj ET                    %";
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, pdftest::make_pdf(o), "").ok);
    pdfm::BatesSpec bates;
    pdfm::BatchResult r = pdfm::apply_bates(doc, {}, bates);
    ASSERT_TRUE(r.ok) << r.error;
    // page_order gives the row for each place in the document, so the first page's row is looked
    // up and not assumed to be row 0.
    const pdfm::PageRow& row = doc.rows[static_cast<size_t>(doc.page_order[0])];
    const std::string content = pdfc::join_spans(*row.content);
    // The line feed must come directly after the percent sign, before the mark's first operator.
    EXPECT_NE(content.find("ET                    %\n"), std::string::npos) << content;
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    if (pdftest::have_tool("pdftoppm")) {
        pdftest::TempFile f(saved.bytes);
        const pdftest::ToolRun drawn = pdftest::run_capture({"pdftoppm", "-r", "10", f.path(), f.path() + "-pic"});
        // Poppler reports an unmatched Q on its error output, so an empty one shows that the
        // mark's q was not swallowed by the comment.
        EXPECT_EQ(drawn.err, "");
        // pdftoppm adds the page number and ending to the name it was given, so its picture is a
        // second file that has to be deleted here.
        std::remove((f.path() + "-pic-1.ppm").c_str());
    }
    const std::string text = pdftest::pdftotext(saved.bytes);
    if (text != "<pdftotext failed>") {
        EXPECT_NE(text.find("000001"), std::string::npos) << text;
    }
}

}  // namespace
