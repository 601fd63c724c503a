// The page font census and the font-family list of live text.
#include <gtest/gtest.h>

#include "pdf/project/font_census.h"
#include "pdf/project/project_test_util.h"
#include "pdf/render/font_census.h"

namespace {

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

}  // namespace

TEST(FontCensus, EachFontOnceWithWhatItIs)
{
    // Objects from 5: a font shared by the page and two forms, the two forms,
    // a Type 3 font, a TrueType font with a program (not checked), a Type 1
    // font whose program fails the check, its program, and the program of
    // the TrueType font.
    projtest::Page p;
    p.resources =
        "<< /Font << /F1 5 0 R /T3 8 0 R /TT 9 0 R /Bad 10 0 R /Num 42 >> "
        "/XObject << /Fm0 6 0 R /Fm1 7 0 R >> >>";
    const std::vector<std::string> objects = {
        kHelvetica,
        pdftest::stream_obj("/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /G 5 0 R /H 13 0 R >> >>", ""),
        pdftest::stream_obj("/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /H 13 0 R >> >>", ""),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
        "/Encoding << >> /FirstChar 0 /LastChar 0 /Widths [0] >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor << /FontFile2 12 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Odd /FontDescriptor << /FontFile 11 0 R >> >>",
        pdftest::stream_obj("/Length1 4 /Length2 0 /Length3 0", "junk"),
        pdftest::stream_obj("", "not a font program at all"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
    };
    auto doc = projtest::open_pages({p}, objects);
    const pdfp::PageFontCensus census = pdfp::page_font_census(*doc, 0);
    std::vector<std::string> labels;
    for (const auto& e : census.fonts)
        labels.push_back(e.label);
    // /F1 once under the page's label; /H once, through the first form.
    EXPECT_EQ(labels, (std::vector<std::string>{"/Bad", "/F1", "/Num", "/T3", "/TT", "/Fm0>/H"}));
    const auto& bad = census.fonts[0];
    EXPECT_FALSE(bad.embedded);
    EXPECT_TRUE(bad.broken_program);
    EXPECT_EQ(bad.program_key, "/FontFile");
    const auto& num = census.fonts[2];
    EXPECT_TRUE(num.not_a_dictionary);
    EXPECT_FALSE(num.in_form);
    EXPECT_TRUE(num.base_font.empty());
    EXPECT_TRUE(QPDFObjectHandle(num.font).isNull());
    const auto& t3 = census.fonts[3];
    EXPECT_TRUE(t3.type3);
    EXPECT_FALSE(t3.embedded);
    EXPECT_TRUE(t3.program_key.empty());
    const auto& tt = census.fonts[4];
    EXPECT_TRUE(tt.embedded);
    EXPECT_EQ(tt.program_key, "/FontFile2");
    EXPECT_EQ(tt.base_font, "ABCDEF+Arial");
    EXPECT_TRUE(census.fonts[5].in_form);
    EXPECT_EQ(census.fonts[5].base_font, "Times-Roman");
    EXPECT_EQ(census.embedded, 1);
    EXPECT_EQ(census.not_embedded, 5);
    EXPECT_EQ(census.type3, 1);
    EXPECT_EQ(census.not_a_dictionary, 1);
    EXPECT_EQ(census.broken_program, 1);
    // The renderer's font scan is a view of the census.
    const auto records = pdfp::scan_page_fonts_of_row(*doc, 0);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5].resource_name, "/H");
    EXPECT_TRUE(records[2].unreadable);
    EXPECT_TRUE(pdfp::page_font_census(*doc, 5).fonts.empty());
}

TEST(FontCensus, FamilyListsNameTheDocumentsFontsFirst)
{
    EXPECT_EQ(pdfp::font_family_list(3, {"F1", "12_0", "ABCDEF+Arial", true}), "pdf:3/#12_0, pdf:3/F1, Arial");
    EXPECT_EQ(pdfp::font_family_list(3, {"F2", "", "ABC+Sans", true}), "pdf:3/F2, ABC+Sans");
    EXPECT_EQ(pdfp::font_family_list(4, {"F3", "", "", true}), "pdf:4/F3");
    // Without a program, the installed stand-ins follow (none repeated).
    const std::string helvetica = pdfp::font_family_list(3, {"F1", "5_0", "Helvetica", false});
    EXPECT_EQ(helvetica.rfind("pdf:3/#5_0, pdf:3/F1, Helvetica", 0), 0u);
    EXPECT_EQ(helvetica.find("Helvetica", 30), std::string::npos);
}
