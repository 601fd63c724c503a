// Stamps and sound annotations: their texts, layout rules and refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annot_test_util.h"
#include "pdf/annot/sounds.h"
#include "pdf/annot/stamps.h"
#include "pdf/content/pdfc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

using annottest::open_doc;
using pdfm::Doc;

std::unique_ptr<Doc> stamps_sounds_blank_doc() { return open_doc(annottest::page_with_annots({})); }

// The operators of a content text, and the operands of the n-th operator
// named `keyword`.
std::vector<pdfc::Op> ops_of(const std::string& content)
{
    pdfc::ContentList list = pdfc::parse_bytes(content.data(), content.size());
    EXPECT_FALSE(list.error);
    EXPECT_EQ(list.bad_tokens, 0);
    return list.ops;
}

double tf_size(const std::string& content)
{
    for (const pdfc::Op& op : ops_of(content))
        if (op.keyword == "Tf")
            return op.operands.at(1).number;
    return -1;
}

int count(const std::string& content, const std::string& keyword)
{
    int n = 0;
    for (const pdfc::Op& op : ops_of(content))
        n += op.keyword == keyword;
    return n;
}

TEST(AnnotStamps, AddWritesTheTextsAndCapitalisesOnlyTheDrawing)
{
    auto doc = stamps_sounds_blank_doc();
    pdfm::AnnotEditResult r =
        pdfm::add_stamp(*doc, 0, {100, 100, 250, 138}, "/Approved", "Approved", "Ann", "D:2024", {0.05, 0.62, 0.13});
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Add Stamp");
    EXPECT_EQ(r.obj_num, 7);
    EXPECT_EQ(doc->minted[1].text,
              "<< /Type /Annot /Subtype /Stamp /F 4 /Rect [ 100 100 250 138 ] /Name /Approved /T <FEFF0041006E006E> "
              "/M (D:2024) /Contents <FEFF0041007000700072006F007600650064> /AP << /N 6 0 R >> >>");
    EXPECT_EQ(doc->minted[0].text,
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 150 38 ] /Resources << /Font << /F1 << "
              "/Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >> /Length " +
                  std::to_string(doc->minted[0].bytes.size()) + " >>");
    EXPECT_NE(doc->minted[0].bytes.find("(APPROVED) Tj\n"), std::string::npos);
    std::vector<pdfm::StampRow> rows = pdfm::read_stamps(*doc, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "/Approved");
    EXPECT_EQ(rows[0].contents, "Approved");
    EXPECT_EQ(rows[0].author, "Ann");

    // A custom stamp: no /Name, /T or /M.
    ASSERT_TRUE(pdfm::add_stamp(*doc, 0, {0, 0, 150, 38}, "", "ok", "", "", {0, 0, 0}).ok);
    EXPECT_EQ(doc->minted[3].text, "<< /Type /Annot /Subtype /Stamp /F 4 /Rect [ 0 0 150 38 ] "
                                   "/Contents <FEFF006F006B> /AP << /N 8 0 R >> >>");
}

TEST(AnnotStamps, LabelSizeFollowsTheBox)
{
    // 150 x 38: ih = 38 - 2 * 3.04, both borders drawn; APPROVED and DRAFT
    // at 0.6 ih, CONFIDENTIAL shrunk to the available width.
    const double ih = 38 - 2 * 0.08 * 38;
    for (const auto& s : pdfm::kStandardStamps) {
        SCOPED_TRACE(s.label);
        const std::string content = pdfm::stamp_content(s.label, 150, 38, s.colour);
        EXPECT_EQ(count(content, "S"), 2);
        if (std::string(s.label) == "CONFIDENTIAL")
            EXPECT_LT(tf_size(content), 0.6 * ih - 1);
        else
            EXPECT_NEAR(tf_size(content), 0.6 * ih, 1e-9);
    }
    // CONFIDENTIAL's width is 7444 thousandths of an em; the available
    // width with lw 1.9, g 3.04, r = 0.48 ih and ri = r - g.
    const double m = 3.04, g = 3.04, r = 0.48 * ih, ri = r - g;
    const double D = (150 - m - g) - (m + g) - 1.2 * ri;
    EXPECT_NEAR(tf_size(pdfm::stamp_content("CONFIDENTIAL", 150, 38, {0, 0, 0})), D / 7.444, 1e-9);
    // Too small for the inner border; never below 4 points.
    const std::string tiny = pdfm::stamp_content("A VERY LONG LABEL INDEED", 12, 3, {0, 0, 0});
    EXPECT_EQ(count(tiny, "S"), 1);
    EXPECT_EQ(tf_size(tiny), 4);
    // Non-ASCII bytes are written raw and measured at 600 each.
    const std::string accent = pdfm::stamp_content("\xC3\xA9t\xC3\xA9", 150, 38, {0, 0, 0});
    EXPECT_NE(accent.find("(\xC3\xA9T\xC3\xA9) Tj"), std::string::npos);
}

TEST(AnnotStamps, Refusals)
{
    pdftest::Options two;
    two.pages = 2;
    auto doc = open_doc(pdftest::make_pdf(two));
    ASSERT_TRUE(pdfm::page_delete(*doc, {1}).ok);
    ASSERT_TRUE(pdfm::page_add(*doc, 0, 100, 100).ok);
    const int added = static_cast<int>(doc->rows.size()) - 1;
    struct Case {
        int page;
        pdfm::AnnotRect rect;
        std::string name, label;
        const char* why;
    } cases[] = {
        {9, {0, 0, 10, 10}, "", "X", "pdf: stamp added to a page that does not exist"},
        {1, {0, 0, 10, 10}, "", "X", "pdf: stamp added to a deleted page"},
        {added, {0, 0, 10, 10}, "", "X",
         "pdf: stamps on session-added pages are not yet supported (save first, then reopen)"},
        {0, {0, 0, 0, 10}, "", "", "pdf: stamp rectangle is degenerate"},
        {0, {0, 0, 10, 10}, "", "", "pdf: stamp has no label text"},
        {0, {0, 0, 10, 10}, "/A /B", "X", "pdf: the stamp name is not a PDF name"},
        {0, {0, 0, 10, 10}, "Approved", "X", "pdf: the stamp name is not a PDF name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdfm::add_stamp(*doc, c.page, c.rect, c.name, c.label, "", "", {0, 0, 0}).refusal, c.why);
    }
    EXPECT_TRUE(doc->minted.empty());
}

TEST(AnnotSounds, AddWritesTheSamplesUnfiltered)
{
    auto doc = stamps_sounds_blank_doc();
    const std::string samples("\x01\x02\x00\xff", 4);
    pdfm::SoundFormat format{2, 16, 22050.5, ""};
    pdfm::AnnotEditResult r =
        pdfm::add_sound(*doc, 0, {10, 10, 30, 30}, "\xC3\x89ric", "D:2024", samples, format);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Record Sound");
    EXPECT_EQ(r.obj_num, 7);
    EXPECT_EQ(doc->minted[0].text, "<< /Type /Sound /R 22050.5 /C 2 /B 16 /E /Signed /Length 4 >>");
    EXPECT_EQ(doc->minted[0].bytes, samples);
    EXPECT_TRUE(doc->minted[0].is_stream);
    EXPECT_EQ(doc->minted[1].text, "<< /Type /Annot /Subtype /Sound /Name /Speaker /F 4 /Rect [ 10 10 30 30 ] "
                                   "/C [ 1 1 0 ] /T <FEFF00C9007200690063> /M (D:2024) /Sound 6 0 R >>");
    EXPECT_EQ(doc->rows[0].session_annots, (std::vector<int32_t>{1}));
    std::vector<pdfm::SoundRow> rows = pdfm::read_sounds(*doc, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].author, "\xC3\x89ric");
    EXPECT_EQ(rows[0].obj_num, 7);
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_TRUE(pdfm::read_sounds(*doc, 0).empty());
}

TEST(AnnotSounds, Refusals)
{
    auto doc = stamps_sounds_blank_doc();
    struct Case {
        pdfm::AnnotRect rect;
        std::string samples;
        pdfm::SoundFormat format;
        const char* why;
    } cases[] = {
        {{0, 0, 0, 0}, "", {1, 8, 0, ""}, "pdf: sound rectangle is degenerate"},
        {{0, 0, 9, 9}, "", {1, 8, 0, ""}, "pdf: sound has no audio samples"},
        {{0, 0, 9, 9}, "x", {1, 8, 0, ""}, "pdf: sound has invalid audio parameters"},
        {{0, 0, 9, 9}, "x", {-1, 8, 8000, ""}, "pdf: sound has invalid audio parameters"},
        {{0, 0, 9, 9}, "x", {1, 0, 8000, ""}, "pdf: sound has invalid audio parameters"},
        {{0, 0, 9, 9}, "x", {1, 8, 8000, "/Raw >> 1 0 R"}, "pdf: sound has invalid audio parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdfm::add_sound(*doc, 0, c.rect, "", "", c.samples, c.format).refusal, c.why);
    }
    EXPECT_EQ(pdfm::add_sound(*doc, 3, {0, 0, 9, 9}, "", "", "x", {}).refusal,
              "pdf: sound added to a page that does not exist");
    EXPECT_TRUE(doc->minted.empty());
    pdfm::SoundFormat raw{1, 8, 8000, "/Raw"};
    ASSERT_TRUE(pdfm::add_sound(*doc, 0, {0, 0, 9, 9}, "", "", "x", raw).ok);
    EXPECT_NE(doc->minted[0].text.find("/E /Raw "), std::string::npos);
}

// On a turned page the stamp reads upright where the page is shown: the
// same shown rectangle on pages turned 0, 90, 180 and 270 draws the same
// picture in both peer renderers.
TEST(AnnotStamps, ReadUprightOnTurnedPages)
{
    if (!pdftest::have_tool("mutool") && !pdftest::have_tool("pdftoppm"))
        GTEST_SKIP() << "no peer renderer installed";
    auto doc = open_doc(annottest::four_turns_pdf());
    // The shown rectangle (100, 100) 150 x 38 of each page, in user space.
    const pdfm::AnnotRect rects[] = {
        {100, 654, 250, 692}, {100, 100, 138, 250}, {362, 100, 512, 138}, {474, 542, 512, 692}};
    for (int page = 0; page < 4; ++page) {
        pdfm::AnnotEditResult r =
            pdfm::add_stamp(*doc, page, rects[page], "/Draft", "Draft", "Ann", "D:2024", {0.8, 0.1, 0.1});
        ASSERT_TRUE(r.ok) << r.refusal;
    }
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    for (const char* tool : {"mutool", "pdftoppm"}) {
        SCOPED_TRACE(tool);
        int inked = 0, differing[3] = {};
        if (!annottest::turned_pages_differ(tool, saved.bytes, 98, 98, 252, 140, 1, &inked, differing))
            continue;  // this renderer is not installed
        EXPECT_GT(inked, 400) << "the upright stamp is drawn";
        for (int page = 1; page < 4; ++page)
            EXPECT_LT(differing[page - 1], inked / 10) << "the stamp of page " << page + 1 << " draws otherwise";
    }
}

} // namespace
