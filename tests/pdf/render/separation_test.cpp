// Separation previews and the font substitution list.
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/render/font_census.h"
#include "pdf/render/render_test_util.h"
#include "pdf/render/separation.h"

namespace {

// Left half in the spot ink "Gold", right half process cyan.
std::string spot_page()
{
    // The spot fill at tint 1 reaches /C1, so its CMYK equivalent is 0 0.3 1 0. The two rectangles
    // meet at x = 50 and do not overlap, so each half carries exactly one ink.
    return rtest::page_pdf("/S cs 1 scn 0 0 50 100 re f 1 0 0 0 k 50 0 50 100 re f",
                           "<< /ColorSpace << /S [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                           "/C0 [0 0 0 0] /C1 [0 0.3 1 0] /N 1 >>] >> >>");
}

// Reads only the first of a pixel's four bytes, which stands for the whole pixel as long as the
// preview is gray. Rows are packed without padding: with w = 50, pixel (10, 25) starts at byte (25
// * 50 + 10) * 4 = 5040. Nothing checks the bounds, so x and y must lie inside the preview.
uint8_t rgba_gray(const std::vector<uint8_t>& rgba, int w, int x, int y)
{
    return rgba[(static_cast<size_t>(y) * w + x) * 4];
}

TEST(RenderSeparations, SinglePlatesAreDarkOnlyWhereTheirInkLies)
{
    auto doc = rtest::open(spot_page());
    // The preview calls take this entry of page_order, not the page index 0 itself.
    const int row = doc->page_order[0];
    std::vector<colr::SeparationPlate> plates = colr::separation_plates(*doc);
    // Four process plates come first and the spot ink follows as number 4. The check has to stop
    // the test, because plates[4] is read next.
    ASSERT_EQ(plates.size(), 5u);
    EXPECT_EQ(plates[4].name, "Gold");
    EXPECT_TRUE(plates[4].spot);
    struct Case {
        int plate;
        bool left_dark, right_dark;
    };
    // Plate 1 must stay light on the left although Gold's CMYK equivalent has 0.3 in that
    // component: a spot ink marks its own plate, not those of its equivalent.
    for (const Case& c : std::vector<Case>{{4, true, false}, {0, false, true}, {1, false, false}, {3, false, false}}) {
        SCOPED_TRACE(c.plate);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(colr::separation_preview_rgba(*doc, row, c.plate, {}, rgba, &w, &h, 0.5f));
        // 100 points at scale 0.5 give 50 pixels, so the halves meet at column 25. Probe columns
        // 10 and 40 are x = 20 and x = 80 on the page, well away from that edge.
        EXPECT_EQ(w, 50);
        EXPECT_EQ(rgba_gray(rgba, w, 10, 25) < 64, c.left_dark);
        EXPECT_EQ(rgba_gray(rgba, w, 40, 25) < 64, c.right_dark);
    }
    // A plate that is not there.
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    EXPECT_FALSE(colr::separation_preview_rgba(*doc, row, 9, {}, rgba, &w, &h, 0.5f));
    // Plate 0 exists, so here it is the scale of 0 that makes the call fail.
    EXPECT_FALSE(colr::separation_preview_rgba(*doc, row, 0, {}, rgba, &w, &h, 0));
}

TEST(RenderSeparations, CompositeRecombinesTheVisiblePlates)
{
    auto doc = rtest::open(spot_page());
    const int row = doc->page_order[0];
    std::vector<uint8_t> all, cyan_only, none;
    int w = 0, h = 0;
    // Plate -1 asks for the composite, and the list then says which plates go into it.
    ASSERT_TRUE(colr::separation_preview_rgba(*doc, row, -1, {0, 1, 2, 3, 4}, all, &w, &h, 0.5f));
    // The spot area shows the ink's own colour (orange-yellow), the right half cyan.
    EXPECT_GT(all[(25 * w + 10) * 4], 200);      // red
    // Offset 2 within a pixel is blue. Gold has full yellow and no cyan, which keeps red high and
    // blue low.
    EXPECT_LT(all[(25 * w + 10) * 4 + 2], 100);  // little blue
    EXPECT_LT(all[(25 * w + 40) * 4], 100);      // cyan: little red
    // Cyan alone (duplicates and numbers out of range ignored): the spot area is paper.
    ASSERT_TRUE(colr::separation_preview_rgba(*doc, row, -1, {0, 0, 9}, cyan_only, &w, &h, 0.5f));
    EXPECT_GT(cyan_only[(25 * w + 10) * 4], 240);
    EXPECT_LT(cyan_only[(25 * w + 40) * 4], 100);
    // Nothing visible: a white page of the page's size.
    ASSERT_TRUE(colr::separation_preview_rgba(*doc, row, -1, {}, none, &w, &h, 0.5f));
    EXPECT_EQ(w, 50);
    // The buffer is checked byte by byte, alpha included, so the empty composite must be opaque as
    // well as white.
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t b) { return b >= 250; }));
}

// Pages using the fonts of `font_lists` (one resource dictionary text per
// page); objects from 5 + pages*2 on are `fonts`.
TEST(RenderSeparations, ThePreviewFromEveryPlatesCoverageIsTheDirectOne)
{
    // Overlapping process and spot inks, so every choice composes a different page.
    auto doc = rtest::open(rtest::page_pdf(
        "/S cs 0.7 scn 0 0 60 100 re f 0.2 0.5 0 0.1 k 30 20 70 60 re f 0 0 1 0.4 k 10 70 80 20 re f",
        "<< /ColorSpace << /S [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 0 0] /C1 [0 0.3 1 0] /N 1 >>] >> >>"));
    const int row = doc->page_order[0];
    // The coverage is rendered once and reused by all the cases below. Its scale must equal that
    // of the direct previews, or sizes and bytes could not match.
    const colr::PlateRenders all = colr::render_plate_coverage(*doc, row, nullptr, 0.5f);
    ASSERT_EQ(all.rasters.size(), 5u);
    struct Case {
        int plate;
        std::vector<int32_t> visible;
    };
    // The list 1, 1, 9, -2 mixes a duplicate with numbers beyond both ends of the range. Plate 4
    // with 0 and 1 visible asks for a single plate that its own list leaves out.
    const Case cases[] = {{-1, {0, 1, 2, 3, 4}}, {-1, {4}},    {-1, {0, 3}}, {-1, {}},  {-1, {1, 1, 9, -2}},
                          {2, {}},               {4, {0, 1}}, {-1, {2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "plate " << c.plate << ", " << c.visible.size() << " visible");
        std::vector<uint8_t> direct, from;
        int w = 0, h = 0, fw = 0, fh = 0;
        ASSERT_TRUE(colr::separation_preview_rgba(*doc, row, c.plate, c.visible, direct, &w, &h, 0.5f));
        ASSERT_TRUE(colr::separation_preview_from(all, c.plate, c.visible, from, &fw, &fh));
        EXPECT_EQ(fw, w);
        EXPECT_EQ(fh, h);
        // The match is exact, with no tolerance. Comparing inside EXPECT_TRUE also keeps a failure
        // from printing both buffers.
        EXPECT_TRUE(from == direct);
        // The canvas's words (0xAARRGGBB) hold the same colours.
        std::vector<uint32_t> argb;
        ASSERT_TRUE(colr::separation_preview_words_from(all, c.plate, c.visible, argb, &fw, &fh, true));
        // One word stands for four bytes. The loop indexes direct by i * 4, so a size mismatch
        // must end the test here.
        ASSERT_EQ(argb.size() * 4, direct.size());
        size_t differing = 0;
        for (size_t i = 0; i < argb.size(); ++i) {
            // Bytes in the order R, G, B, A become one word: 10 20 30 FF gives 0xFF102030. The
            // casts come before the shifts because a uint8_t would be promoted to int, where 0xFF
            // << 24 does not fit.
            const uint32_t want = uint32_t(direct[i * 4 + 3]) << 24 | uint32_t(direct[i * 4]) << 16 |
                                  uint32_t(direct[i * 4 + 1]) << 8 | direct[i * 4 + 2];
            differing += argb[i] != want;
        }
        // Mismatches are counted and reported once per case instead of once per pixel.
        EXPECT_EQ(differing, 0u);
    }
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    EXPECT_FALSE(colr::separation_preview_from(all, 9, {}, rgba, &w, &h)) << "a plate that is not there";
    EXPECT_FALSE(colr::separation_preview_from(colr::PlateRenders(), -1, {0}, rgba, &w, &h)) << "nothing rendered";
}

// Objects 1 and 2 are the catalog and the page tree, then each page takes two numbers, so the
// fonts start at 3 + 2 * pages: 13 for five pages, 5 for one. References written in `resources`
// and `fonts` must be worked out from that.
std::string pages_with_fonts(const std::vector<std::string>& resources, const std::vector<std::string>& fonts)
{
    const int pages = static_cast<int>(resources.size());
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        // Page i is object 3 + 2 * i and its content 4 + 2 * i. This holds only while the page is
        // pushed directly before its stream.
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " + std::to_string(4 + 2 * i) +
                       " 0 R /Resources << /Font " + resources[static_cast<size_t>(i)] + " >> >>");
        objs.push_back(pdftest::stream_obj("", ""));
    }
    objs.insert(objs.end(), fonts.begin(), fonts.end());
    return pdftest::raw_pdf(objs);
}

TEST(RenderFontCensus, SubstitutedFontsByNameWithTheirPages)
{
    // Five pages; fonts are objects 13 onwards.
    const std::vector<std::string> fonts = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",                                           // 13
        "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /CharProcs << >> /FontBBox [0 0 1 1] >>",  // 14
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldMT >>",                              // 15
        "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+Arial-BoldMT >>",                              // 16
        "<< /Type /Font /Subtype /TrueType /BaseFont /abcdef+Foo >>",                                       // 17
        "<< /Type /Font /Subtype /TrueType /BaseFont /Embedded /FontDescriptor 19 0 R >>",                  // 18
        "<< /Type /FontDescriptor /FontName /Embedded /FontFile2 20 0 R >>",                                // 19
        pdftest::stream_obj("", "not really a font"),                                                       // 20
        "<< /Type /Font /Subtype /Type1 /BaseFont /Broken /FontDescriptor 22 0 R >>",                       // 21
        "<< /Type /FontDescriptor /FontName /Broken /FontFile 23 0 R >>",                                   // 22
        pdftest::stream_obj("", "no type 1 program here"),                                                 // 23
    };
    // Helvetica appears twice on the first page, as H and H2, and again on the second and fifth. X
    // is a number where a font should be.
    auto doc = rtest::open(pages_with_fonts({"<< /H 13 0 R /H2 13 0 R /E 18 0 R >>", "<< /H 13 0 R /T 14 0 R >>",
                                             "<< /A 15 0 R /B 16 0 R /L 17 0 R >>", "<< /X 5 /K 21 0 R >>",
                                             "<< /H 13 0 R >>"},
                                            fonts));
    std::vector<pdfm::SubstitutedFont> list = pdfm::substituted_fonts(*doc);
    auto find = [&](const std::string& requested) {
        std::vector<pdfm::SubstitutedFont> hits;
        for (const auto& f : list)
            if (f.requested == requested)
                hits.push_back(f);
        return hits;
    };
    ASSERT_EQ(find("Helvetica").size(), 1u);
    // Pages are counted, not uses: two names for one font on the first page add one, which makes 3
    // and not 4.
    EXPECT_EQ(find("Helvetica")[0].pages, 3);
    EXPECT_FALSE(find("Helvetica")[0].resolved.empty());
    // Objects 15 and 16 share a name once their tags are stripped, yet they remain two entries.
    EXPECT_EQ(find("Arial-BoldMT").size(), 2u);
    EXPECT_EQ(find("abcdef+Foo").size(), 1u);
    // The TrueType font is left out of the list although its embedded data is plain text, unlike
    // the Type 1 font checked next.
    EXPECT_EQ(find("Embedded").size(), 0u);
    ASSERT_EQ(find("Broken").size(), 1u);  // a Type 1 program that does not read
    // The Type 3 font is named by its resource; no stand-in is looked for.
    ASSERT_EQ(find("/T").size(), 1u);
    EXPECT_TRUE(find("/T")[0].type3);
    EXPECT_TRUE(find("/T")[0].resolved.empty());
    ASSERT_EQ(find("/X").size(), 1u);
    EXPECT_TRUE(find("/X")[0].unreadable);
    // Ordered by the names as the file writes them (subset tags included).
    std::vector<std::string> order;
    for (const auto& f : list)
        order.push_back(f.requested);
    // The order is by byte value: the slash sorts before capitals and capitals before small
    // letters. Broken stands between the two Arial entries because their full names start with
    // ABCDEF+ and GHIJKL+.
    EXPECT_EQ(order, (std::vector<std::string>{"/T", "/X", "Arial-BoldMT", "Broken", "Arial-BoldMT", "Helvetica",
                                               "abcdef+Foo"}));
    EXPECT_EQ(pdfm::strip_subset_tag("ABCDEF+Name"), "Name");
    // One small letter among the six is enough for the prefix not to count as a tag. In the next
    // check the tag is well formed but no name follows it, so the text is kept whole.
    EXPECT_EQ(pdfm::strip_subset_tag("ABCDEf+Name"), "ABCDEf+Name");
    EXPECT_EQ(pdfm::strip_subset_tag("ABCDEF+"), "ABCDEF+");
    // Every font embedded: an empty list.
    auto embedded = rtest::open(pages_with_fonts(
        {"<< /E 5 0 R >>"}, {"<< /Type /Font /Subtype /TrueType /BaseFont /E /FontDescriptor 6 0 R >>",
                             "<< /Type /FontDescriptor /FontName /E /FontFile2 7 0 R >>",
                             pdftest::stream_obj("", "program")}));
    EXPECT_TRUE(pdfm::substituted_fonts(*embedded).empty());
}

}  // namespace
