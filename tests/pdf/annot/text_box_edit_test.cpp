// Adding and editing text boxes: the texts written, the rows read back,
// refusals, stored boxes replaced, session boxes re-authored in place, and
// the saved file checked by qpdf.
#include "pdf/annot/text_box_edit.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/annot/annot_test_util.h"
#include "pdf/annot/text_boxes.h"
#include "pdf/core/doc.h"
#include "pdf/fonts/system_font.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

using annottest::open_doc;

pdfm::TextBoxSpec spec(const std::string& text, const std::string& family = "Helvetica")
{
    pdfm::TextBoxSpec s;
    s.text = text;
    s.family = family;
    s.size = 14;
    s.color = {1, 0, 0};
    return s;
}

const pdfm::AnnotRect kTextBoxEditRect{100, 100, 300, 160};

TEST(TextBoxEdit, AddedBoxReadsBackAndUndoes)
{
    auto doc = open_doc(annottest::fixture_pdf());
    const size_t before = pdfm::read_text_boxes(*doc, 0).size();
    pdfm::TextBoxSpec s = spec("Hello box\nsecond line");
    s.align = 5;  // written as 0
    pdfm::AnnotEditResult r = pdfm::add_text_box(*doc, 0, kTextBoxEditRect, s);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Add Text Box");
    const std::string& text = doc->minted.back().text;
    EXPECT_NE(text.find("/DA (1 0 0 rg /Helv 14 Tf) /Q 0 /AP << /N "), std::string::npos) << text;
    EXPECT_EQ(text.find("/DR"), std::string::npos);
    EXPECT_EQ(text.find("/VXFontFamily"), std::string::npos);

    std::vector<pdfm::TextBoxRow> rows = pdfm::read_text_boxes(*doc, 0);
    ASSERT_EQ(rows.size(), before + 1);
    const pdfm::TextBoxRow& row = rows.back();
    EXPECT_TRUE(row.minted);
    EXPECT_EQ(row.obj_num, r.obj_num);
    EXPECT_EQ(row.contents, "Hello box\nsecond line");
    EXPECT_EQ(row.family, "Helvetica");
    EXPECT_DOUBLE_EQ(row.font_size, 14);
    EXPECT_EQ(row.color, (pdfm::Rgb{1, 0, 0}));

    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfm::read_text_boxes(*doc, 0).size(), before);
}

TEST(TextBoxEdit, Refusals)
{
    auto doc = open_doc(annottest::fixture_pdf());
    pdfm::set_font_program_reader(nullptr);
    struct Case {
        int page;
        pdfm::AnnotRect rect;
        std::string text;
        std::string family;
        const char* refusal;
    };
    const Case cases[] = {
        {3, kTextBoxEditRect, "x", "", "pdf: text box added to a page that does not exist"},
        {0, {10, 10, 10, 50}, "", "", "pdf: text box rectangle is degenerate"},
        {0, kTextBoxEditRect, "", "", "pdf: text box has no text"},
        {0, kTextBoxEditRect, "\xCE\xA9", "Times", "pdf: the text box font (Times-Roman) cannot write '\xCE\xA9' — the character is outside its encoding"},
        {0, kTextBoxEditRect, "x", "Helvetica Neue",
         "pdf: 'Helvetica Neue' is not one of the built-in PDF fonts (Helvetica, Times, Courier and their bold/italic "
         "styles), and this build cannot read the font programs installed on the machine, so it cannot be embedded"},
    };
    const size_t minted = doc->minted.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        pdfm::AnnotEditResult r = pdfm::add_text_box(*doc, c.page, c.rect, spec(c.text, c.family));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.obj_num, 0);
    }
    EXPECT_EQ(doc->minted.size(), minted);
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);
}

TEST(TextBoxEdit, StoredBoxIsReplacedThenEditedInPlace)
{
    auto doc = open_doc(annottest::fixture_pdf());
    std::vector<pdfm::TextBoxRow> rows = pdfm::read_text_boxes(*doc, 0);
    ASSERT_FALSE(rows.empty());
    const pdfm::TextBoxRow stored = rows[0];
    ASSERT_FALSE(stored.minted);
    pdfm::AnnotEditResult first = pdfm::edit_text_box(*doc, 0, stored, spec("Replaced", "Courier Bold"));
    ASSERT_TRUE(first.ok) << first.refusal;
    EXPECT_EQ(first.label, "Edit Text Box");
    EXPECT_NE(first.obj_num, stored.obj_num);
    rows = pdfm::read_text_boxes(*doc, 0);
    ASSERT_EQ(rows.size(), 1u);  // the stored box is hidden
    EXPECT_TRUE(rows[0].minted);
    EXPECT_EQ(rows[0].contents, "Replaced");
    EXPECT_EQ(rows[0].family, "Courier-Bold");

    pdfm::AnnotEditResult second = pdfm::edit_text_box(*doc, 0, rows[0], spec("Again"));
    ASSERT_TRUE(second.ok) << second.refusal;
    EXPECT_EQ(second.obj_num, first.obj_num);
    EXPECT_EQ(pdfm::read_text_boxes(*doc, 0).at(0).contents, "Again");

    // A session box whose text names no appearance cannot be re-authored.
    doc->minted[static_cast<size_t>(doc->minted_index_of(first.obj_num))].text =
        "<< /Type /Annot /Subtype /FreeText /Rect [ 0 0 9 9 ] >>";
    pdfm::TextBoxRow odd = rows[0];
    EXPECT_EQ(pdfm::edit_text_box(*doc, 0, odd, spec("x")).refusal,
              "pdf: the session text box does not name its appearance, so it cannot be re-authored");
}

TEST(TextBoxEdit, EmbeddedFaceWritesItsResourcesAndSaves)
{
    const std::string program = pdftest::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (program.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    pdfm::set_font_program_reader([program](const std::string&, std::string& out, std::string& name, std::string&) {
        out = program;
        name = "DejaVuSans";
        return true;
    });
    auto doc = open_doc(annottest::fixture_pdf());
    pdfm::AnnotEditResult a = pdfm::add_text_box(*doc, 0, kTextBoxEditRect, spec("Grüße", "DejaVu Sans"));
    ASSERT_TRUE(a.ok) << a.refusal;
    pdfm::AnnotEditResult b = pdfm::add_text_box(*doc, 0, {100, 200, 300, 260}, spec("again", "DejaVu Sans"));
    ASSERT_TRUE(b.ok) << b.refusal;
    // The second box reuses the first one's three font objects.
    EXPECT_EQ(pdfm::Doc::history(*doc).steps.back().changes.size(), 3u);
    const std::string& text = doc->minted.back().text;
    EXPECT_NE(text.find("/DR << /Font << /DejaVuSans "), std::string::npos) << text;
    EXPECT_NE(text.find("/VXFontFamily (DejaVu Sans)"), std::string::npos) << text;
    EXPECT_EQ(pdfm::read_text_boxes(*doc, 0).back().family, "DejaVu Sans");
    // Edited in its embedded face, then a box in a standard face beside it.
    ASSERT_TRUE(pdfm::edit_text_box(*doc, 0, pdfm::read_text_boxes(*doc, 0).back(), spec("edited", "DejaVu Sans")).ok);
    pdfm::AnnotEditResult c = pdfm::add_text_box(*doc, 0, {350, 100, 550, 160}, spec("Helvetica box"));
    ASSERT_TRUE(c.ok) << c.refusal;
    ASSERT_TRUE(pdfm::edit_text_box(*doc, 0, pdfm::read_text_boxes(*doc, 0).back(), spec("Helvetica, edited")).ok);
    pdfm::set_font_program_reader(nullptr);

    for (int mode : {0, 2}) {  // tier 2, then the full rebuild
        SCOPED_TRACE(mode);
        pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(saved.report.tier, mode == 0 ? 2 : 3);
        if (pdftest::have_tool("qpdf")) {
            EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        }
        auto back = open_doc(saved.bytes);
        EXPECT_EQ(pdfm::read_text_boxes(*back, 0).size(), pdfm::read_text_boxes(*doc, 0).size());
        if (pdftest::have_tool("pdffonts")) {
            pdftest::TempFile file(saved.bytes);
            pdftest::TempFile out("", ".txt");
            ASSERT_EQ(pdftest::run({"pdffonts", file.path()}, out.path()), 0);
            const std::string listed = pdftest::read_file(out.path());
            size_t faces = 0;
            for (size_t at = listed.find("DejaVuSans"); at != std::string::npos; at = listed.find("DejaVuSans", at + 1))
                ++faces;
            EXPECT_EQ(faces, 1u) << listed;
        }
        // The text colour (red) inside each box, in both peer renderers.
        for (const char* tool : {"pdftoppm", "mutool"}) {
            SCOPED_TRACE(tool);
            pdftest::Picture p = pdftest::render_page(tool, saved.bytes, 72);
            if (!p.ok())
                continue;  // the renderer is not installed
            for (const pdfm::AnnotRect& r : {kTextBoxEditRect, pdfm::AnnotRect{100, 200, 300, 260}, pdfm::AnnotRect{350, 100, 550, 160}}) {
                long red = 0;
                for (int y = static_cast<int>(792 - r[3]); y < static_cast<int>(792 - r[1]); ++y)
                    for (int x = static_cast<int>(r[0]); x < static_cast<int>(r[2]); ++x) {
                        const unsigned char* px = p.at(x, y);
                        red += px[0] > 180 && px[1] < 90 && px[2] < 90 ? 1 : 0;
                    }
                EXPECT_GT(red, 20) << r[0] << " " << r[1];
            }
        }
    }
}

// On a turned page the box's text reads upright where the page is shown: in
// both peer renderers the red text runs across the box, starting at its
// shown top left, whatever the page's /Rotate.
TEST(TextBoxEdit, TextReadsUprightOnTurnedPages)
{
    if (!pdftest::have_tool("mutool") && !pdftest::have_tool("pdftoppm"))
        GTEST_SKIP() << "no peer renderer installed";
    auto doc = open_doc(annottest::four_turns_pdf());
    // The same shown rectangle (100, 100) 300 x 40 on each page, in user space.
    const pdfm::AnnotRect rects[] = {
        {100, 652, 400, 692}, {100, 100, 140, 400}, {212, 100, 512, 140}, {472, 392, 512, 692}};
    for (int page = 0; page < 4; ++page) {
        pdfm::AnnotEditResult r = pdfm::add_text_box(*doc, page, rects[page], spec("WWWWWWWWWWWW"));
        ASSERT_TRUE(r.ok) << r.refusal;
    }
    // An edit keeps the box upright.
    ASSERT_TRUE(pdfm::edit_text_box(*doc, 1, pdfm::read_text_boxes(*doc, 1).back(), spec("WWWWWWWWWWWW")).ok);
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    for (const char* tool : {"mutool", "pdftoppm"}) {
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE(testing::Message() << tool << ", page " << page + 1);
            const pdftest::Picture p = pdftest::render_page(tool, saved.bytes, 72, page + 1);
            if (!p.ok())
                continue;  // this renderer is not installed
            int left = p.width, top = p.height, right = -1, bottom = -1;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const unsigned char* px = p.at(x, y);
                    if (px[0] > 180 && px[1] < 90 && px[2] < 90) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            ASSERT_GE(right, 0) << "no red text drawn";
            EXPECT_GT(right - left, 4 * (bottom - top)) << "the text does not run across the box";
            EXPECT_GE(left, 100);
            EXPECT_LT(left, 130);
            EXPECT_GE(top, 100);
            EXPECT_LT(bottom, 125);
        }
    }
}

}  // namespace
