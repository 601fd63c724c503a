// Page stamps and Bates numbers: Latin-1 texts, the element's exact content,
// rotation and anchoring, the batch as one step, and refusals that leave the
// document and the user's redo steps as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"
#include "pdf/stamp/bates.h"
#include "pdf/stamp/stamp.h"

namespace {

// to_latin1 fills either bytes or error, so each row leaves one of the two empty, and an empty
// error marks a text that must convert. Example: C3 A9 decodes to 3 * 64 + 41 = 233, which is the
// single byte E9.
TEST(PageStamp, Latin1Texts)
{
    // The malformed rows fail for different reasons: a lead byte at the end of the text, a lead
    // byte followed by a character that does not continue it, and a byte that can never start a
    // sequence. C1 81 would decode to 65, a plain "A" spelled in two bytes, and ED A0 80 to the
    // surrogate U+D800. A lenient decoder would let both through.
    const struct {
        std::string text;
        std::string bytes;  // empty: refused with `error`
        std::string error;
    } cases[] = {
        {"Page 1", "Page 1", ""},
        {"caf\xc3\xa9", "caf\xe9", ""},
        {"a\tb", "", "U+0009 is outside the Latin-1 alphabet the base-14 fonts can spell here"},
        {"a\nb", "", "U+000A is outside the Latin-1 alphabet the base-14 fonts can spell here"},
        {"\xf0\x9f\x98\x80", "", "U+1F600 is outside the Latin-1 alphabet the base-14 fonts can spell here"},
        {"\xc3", "", "the text is not valid UTF-8"},
        {"\xc3(", "", "the text is not valid UTF-8"},
        {"\xff", "", "the text is not valid UTF-8"},
        // Overlong and surrogate forms are not UTF-8 either.
        {"\xc1\x81", "", "the text is not valid UTF-8"},
        {"\xed\xa0\x80", "", "the text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        std::string bytes, error;
        const bool ok = pdfm::to_latin1(c.text, bytes, error);
        EXPECT_EQ(ok, c.error.empty()) << c.text;
        EXPECT_EQ(ok ? bytes : error, ok ? c.bytes : c.error) << c.text;
    }
    // "é" is measured with the width of code 233 (Helvetica: 556).
    EXPECT_DOUBLE_EQ(pdfm::stamp_text_width("\xe9", "Helvetica", 10), 5.56);
    // Code 1 has no Helvetica width and counts as half an em: 0.5 * 10 = 5.
    EXPECT_DOUBLE_EQ(pdfm::stamp_text_width("\x01", "Helvetica", 10), 5);
    // Unescaped, a parenthesis or backslash in the text could end the PDF string early or change
    // the characters after it.
    EXPECT_EQ(pdfm::pdf_literal("a(b)\\c"), "(a\\(b\\)\\\\c)");
}

TEST(PageStamp, Element)
{
    pdfm::StampStyle style;
    style.size = 10;
    style.red = 1;
    pdfm::StampElement e;
    std::string error;
    ASSERT_TRUE(pdfm::make_stamp_element("AB", style, e, error, 0)) << error;
    // q saves the text state but does not reset it, so spacing, scaling, leading, rise and render
    // mode left by the page would carry into the stamp. The element therefore sets each of them
    // itself. At full opacity no graphics state is named.
    EXPECT_EQ(e.content, "q\n1 0 0 1 0 0 cm\nBT\n/F1 10 Tf\n0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr\n1 0 0 rg\n0 2.5 Td\n(AB) "
                         "Tj\nET\nQ\n");
    EXPECT_EQ(e.resources, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                           "/WinAnsiEncoding >> >> >>");
    EXPECT_DOUBLE_EQ(e.width, 13.34);  // A 667 + B 667
    EXPECT_DOUBLE_EQ(e.height, 10);

    // Below full opacity the element needs an ExtGState, selected before anything is drawn, with
    // the same value for fills and strokes. The quarter turn swaps the box's sides, and the
    // tolerance leaves room for rounding.
    style.opacity = 0.5;
    ASSERT_TRUE(pdfm::make_stamp_element("AB", style, e, error, 90)) << error;
    EXPECT_EQ(e.content.rfind("q\n/GS0 gs\n", 0), 0u) << e.content;
    EXPECT_NE(e.resources.find("/ExtGState << /GS0 << /Type /ExtGState /ca 0.5 /CA 0.5 >> >>"), std::string::npos);
    EXPECT_NEAR(e.width, 10, 1e-9);
    EXPECT_NEAR(e.height, 13.34, 1e-9);
    // Turned by 90 degrees about the origin, a box 10 high covers x from -10 to 0; the shift
    // brings it back to start at 0.
    EXPECT_NE(e.content.find(" 10 0 cm\n"), std::string::npos) << e.content;  // moved right by the size

    // Each row spoils one value, so the message shows which check refused it. NAN needs a check of
    // its own kind, because a plain "<= 0" comparison is false for it. Opacity 0 is refused while
    // 1, used above, is allowed.
    const struct {
        std::string text;
        double size, rotation, red, opacity;
        std::string error;
    } refusals[] = {
        {"", 10, 0, 0, 1, "the text is empty"},
        {"A", 0, 0, 0, 1, "the type size must be finite and > 0"},
        {"A", NAN, 0, 0, 1, "the type size must be finite and > 0"},
        {"A", 10, INFINITY, 0, 1, "the rotation is not a number"},
        {"A", 10, 0, 1.5, 1, "a colour component is outside 0..1"},
        {"A", 10, 0, 0, 0, "the opacity must be in (0, 1]"},
        {"A", 10, 0, 0, 1.01, "the opacity must be in (0, 1]"},
    };
    for (const auto& c : refusals) {
        pdfm::StampStyle s;
        s.size = c.size;
        s.red = c.red;
        s.opacity = c.opacity;
        EXPECT_FALSE(pdfm::make_stamp_element(c.text, s, e, error, c.rotation)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Expected positions follow from the 100 by 20 box on the 600 by 800 page, with margins 36 across
// and 24 down. Top left is y = 800 - 24 - 20 = 756, top right x = 600 - 36 - 100 = 464, and the
// centre (250, 390). Anchor 9 lands in the centre like 6. At 270 degrees the margins trade axes: x
// = 600 - 24 - 100 = 476, y = 800 - 36 - 20 = 744.
TEST(PageStamp, Anchoring)
{
    pdfm::PageRow row;
    row.media_box = {0, 0, 600, 800};
    pdfm::StampElement e;
    e.width = 100;
    e.height = 20;
    const struct {
        int32_t rotation, anchor;
        double x, y;
    } cases[] = {
        {0, 0, 36, 756}, {0, 1, 250, 756}, {0, 2, 464, 756}, {0, 3, 36, 24},  {0, 4, 250, 24},
        {0, 5, 464, 24}, {0, 6, 250, 390}, {0, 9, 250, 390},
        // Displayed top left of a page turned by 90: (x0 + vertical margin, y0 + horizontal margin).
        {90, 0, 24, 36}, {180, 0, 464, 24}, {270, 0, 476, 744},
    };
    for (const auto& c : cases) {
        row.rotation = c.rotation;
        double x = 0, y = 0;
        pdfm::anchor_stamp_element(row, c.anchor, e, x, y, 36, 24);
        EXPECT_DOUBLE_EQ(x, c.x) << c.rotation << " " << c.anchor;
        EXPECT_DOUBLE_EQ(y, c.y) << c.rotation << " " << c.anchor;
    }
}

// Text of page `page` (1-based) of the bytes.
std::string stamp_page_text(const std::string& bytes, int page)
{
    // The same number as first and last page limits the output to that page.
    return pdftest::pdftotext(bytes, {"-f", std::to_string(page), "-l", std::to_string(page)});
}

TEST(Bates, ThreePagesAreOneStep)
{
    for (const char* rotate : {"", "/Rotate 90"}) {
        auto doc = edittest::open(edittest::pages_pdf({"0 0 m\n", "0 0 m\n", "0 0 m\n", "0 0 m\n"}, "", {}, false,
                                                      rotate));
        pdfm::BatesSpec spec;
        spec.prefix = "ABC";
        // The range counts pages from 1 and includes both ends, so the fourth page stays unstamped
        // and serves as a control below.
        const pdfm::BatchResult r = pdfm::apply_bates(*doc, {1, 3, 0}, spec);
        ASSERT_TRUE(r.ok) << rotate << ": " << r.error;
        EXPECT_EQ(r.label, "Bates Numbering");
        EXPECT_EQ(r.pages, 3);
        EXPECT_EQ(r.first, "ABC000001");
        EXPECT_EQ(r.last, "ABC000003");
        pdfm::History& h = pdfm::Doc::history(*doc);
        EXPECT_EQ(h.step_count(), 1);
        EXPECT_EQ(h.undo_label(), "Bates Numbering");

        // The bytes are assembled while the stamps are in place; the undo at the end of the loop
        // does not affect them.
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        if (pdftest::have_tool("pdftotext")) {
            for (int page = 1; page <= 3; ++page)
                EXPECT_NE(stamp_page_text(saved.bytes, page).find("ABC00000" + std::to_string(page)),
                          std::string::npos)
                    << rotate << " page " << page;
            EXPECT_EQ(stamp_page_text(saved.bytes, 4).find("ABC"), std::string::npos) << rotate;
        }
        // Both peers draw the number at the displayed bottom right, 36 points
        // in, reading across (wider than high) on the turned page too.
        for (const char* tool : {"mutool", "pdftoppm"}) {
            if (!pdftest::have_tool(tool))
                continue;
            const pdftest::Picture picture = pdftest::render_page(tool, saved.bytes, 72);
            ASSERT_TRUE(picture.ok()) << tool;
            // The box starts inside out and grows with each dark pixel. The page's own content
            // paints nothing, so the dark pixels come from the number alone. If none is found, x1
            // and y1 stay at -1 and the margin checks fail.
            int x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                    if (picture.at(x, y)[0] < 128)
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            // At 72 dpi a pixel is one point, so margins compare directly. A non-empty rotate
            // string means the 612 by 792 page is shown on its side, 792 wide.
            EXPECT_EQ(picture.width, *rotate ? 792 : 612) << tool;
            EXPECT_GT(x1 - x0, 2 * (y1 - y0)) << tool << " " << rotate;
            EXPECT_NEAR(x1, picture.width - 36, 6) << tool << " " << rotate;  // (the last digit's side bearing)
            // Picture rows count downwards, so the largest y is the bottom edge.
            EXPECT_NEAR(y1, picture.height - 36, 5) << tool << " " << rotate;
            EXPECT_GT(x0, picture.width - 36 - 80) << tool << " " << rotate;
        }
        // One undo must clear the whole batch; the first and last stamped pages are compared with
        // their original content.
        ASSERT_TRUE(h.undo(*doc));
        EXPECT_EQ(edittest::page_bytes(*doc, 0), "0 0 m\n");
        EXPECT_EQ(edittest::page_bytes(*doc, 2), "0 0 m\n");
    }
}

// The digit count is a minimum: short numbers are padded with zeros and longer ones are kept
// whole. Numbers advance by stamped page, not by page position, so odd pages 1, 3 and 5 starting
// at 100 end at 102, and even pages 2 and 4 starting at 1 end at 2.
TEST(Bates, NumbersAndRefusals)
{
    const struct {
        const char* name;
        pdfm::BatchRange range;
        int64_t start;
        int32_t digits;
        std::string prefix;
        std::string first, last, error;
    } cases[] = {
        {"six digits", {1, 0, 0}, 1, 6, "", "000001", "000005", ""},
        {"longer than the digits", {1, 1, 0}, 1234567, 3, "", "1234567", "1234567", ""},
        {"start 0", {2, 2, 0}, 0, 1, "", "0", "0", ""},
        {"odd pages count on", {1, 0, 1}, 100, 3, "", "100", "102", ""},
        {"from 0 is page 1, to 0 the end", {0, 0, 2}, 1, 1, "", "1", "2", ""},
        {"negative start", {1, 0, 0}, -1, 6, "", "", "", "bates: the start number cannot be negative"},
        {"no digits", {1, 0, 0}, 1, 0, "", "", "", "bates: the digit count must be between 1 and 15"},
        {"sixteen digits", {1, 0, 0}, 1, 16, "", "", "", "bates: the digit count must be between 1 and 15"},
        {"range backwards", {5, 3, 0}, 1, 6, "", "", "", "bates: the page range starts after it ends"},
        {"beyond the last page", {9, 0, 0}, 1, 6, "", "", "", "bates: no page in range"},
        {"not Latin-1", {1, 0, 0}, 1, 6, "\xe2\x82\xac", "", "",
         "bates: U+20AC is outside the Latin-1 alphabet the base-14 fonts can spell here"},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(edittest::pages_pdf({"0 0 m\n", "0 0 m\n", "0 0 m\n", "0 0 m\n", "0 0 m\n"}));
        pdfm::BatesSpec spec;
        spec.start = c.start;
        spec.digits = c.digits;
        spec.prefix = c.prefix;
        const pdfm::BatchResult r = pdfm::apply_bates(*doc, c.range, spec);
        EXPECT_EQ(r.ok, c.error.empty()) << c.name << ": " << r.error;
        if (r.ok) {
            EXPECT_EQ(r.first, c.first) << c.name;
            EXPECT_EQ(r.last, c.last) << c.name;
        } else {
            EXPECT_EQ(r.error, "pdf: " + c.error) << c.name;
            // A refusal must not leave even an empty step in the history.
            EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0) << c.name;
        }
    }
}

// A page that refuses its stamp undoes the pages stamped before it; the
// user's redo step survives.
TEST(Bates, RefusedPlacementRollsBack)
{
    // Page 3 leaves a singular matrix in force: nothing can be placed after it.
    auto doc = edittest::open(edittest::pages_pdf({"0 0 m\n", "0 0 m\n", "0 0 0 0 0 0 cm\n", "0 0 m\n"}));
    // Committing a rotation and undoing it leaves one redo step, which both refusals below must
    // preserve.
    pdfm::History& h = pdfm::Doc::history(*doc);
    pdfm::Change turn;
    turn.kind = pdfm::page_rotation;
    turn.rotate_page = 3;
    turn.rotate_before = 0;
    turn.rotate_after = 90;
    h.commit(*doc, pdfm::Step{"Rotate", {turn}});
    ASSERT_TRUE(h.undo(*doc));
    // Taken after the undo, so this is the state each refused batch has to return to.
    const edittest::Snapshot before = edittest::Snapshot::of(*doc);

    // Rows count from 0 and messages from 1, so rows[2] is reported as page 3.
    doc->rows[2].added_in_session = true;  // eligibility: checked before anything is placed
    pdfm::BatchResult r = pdfm::apply_bates(*doc, {1, 0, 0}, {});
    EXPECT_EQ(r.error, "pdf: bates: page 3 was added in this session and has no original content stream to stamp "
                       "(save first, then reopen)");
    // The flag is cleared before the comparison because the snapshot was taken without it, and so
    // that the next call passes the eligibility check and gets as far as placing stamps.
    doc->rows[2].added_in_session = false;
    EXPECT_TRUE(edittest::Snapshot::of(*doc) == before);

    // Pages 1 and 2 can take their numbers before page 3 fails, since a matrix of zeros has no
    // inverse to undo it with. Matching the snapshot proves those two stamps were taken back.
    r = pdfm::apply_bates(*doc, {1, 0, 0}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("pdf: bates: page 3: ", 0), 0u) << r.error;
    EXPECT_TRUE(edittest::Snapshot::of(*doc) == before);
    EXPECT_EQ(h.redo_label(), "Rotate");
}

}  // namespace
