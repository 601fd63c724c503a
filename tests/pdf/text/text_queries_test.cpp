/*
 * Queries small glyph tables by point, glyph index and caret, and splits font names into family
 * and style. The tables come from table_of, which sets glyphs 5 wide at size 10 without gaps, so
 * glyph k of a run starting at x = 100 begins at 100 + 5k. Glyph indices run on from one run to
 * the next and spans include both ends, while a caret stands between glyphs, from 0 up to the
 * glyph count.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/text/face_info.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/text_queries.h"
#include "pdf/text/text_test_util.h"

namespace {

using vxm_pdftext::GlyphTable;

using texttest::table_of;

TEST(TextQueries, HitsAndCarets)
{
    // Glyphs 0 to 4 cover x 100 to 125 on the first line, and 5 to 8 cover 100 to 120 on the
    // second.
    const GlyphTable t = table_of({{"ab cd", 100, 700}, {"efgh", 100, 686}});
    struct Case {
        const char* name;
        double x, y;
        int64_t at, nearest, near;
    };
    const Case cases[] = {
        {"on b", 107, 702, 1, 1, 1},
        {"on the space", 112, 702, 2, 2, 2},
        {"right of the line", 140, 702, -1, 4, 4},        // 15 along: past one size
        {"just right of the line", 128, 702, -1, 4, 4},
        {"above, within 0.6 sizes", 107, 713, -1, 1, 1},
        {"far above", 107, 760, -1, 1, -1},
        {"second line", 101, 686, 5, 5, 5},
        {"far right", 300, 700, -1, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vxm_pdftext::glyph_at_point(t, false, c.x, c.y), c.at);
        EXPECT_EQ(vxm_pdftext::glyph_at_point(t, true, c.x, c.y), c.nearest);
        // The point 15 past the line's end is left out here; its near result, -1, is checked after
        // the loop.
        if (std::string(c.name) != "right of the line") {
            EXPECT_EQ(vxm_pdftext::glyph_near_point(t, c.x, c.y), c.near);
        }
    }
    EXPECT_EQ(vxm_pdftext::glyph_near_point(t, 140, 702), -1);
    // Glyph 1 spans 105 to 110, so its middle is 107.5: a point at 108 puts the caret after it,
    // one at 107 before it.
    EXPECT_EQ(vxm_pdftext::caret_from_glyph(t, 1, 108, 700), 2);
    EXPECT_EQ(vxm_pdftext::caret_from_glyph(t, 1, 107, 700), 1);
    EXPECT_TRUE(vxm_pdftext::has_text_near(t, 99, 700, 4, 4));
    EXPECT_FALSE(vxm_pdftext::has_text_near(t, 90, 700, 4, 4));
    EXPECT_EQ(vxm_pdftext::glyph_at_point(GlyphTable(), true, 0, 0), -1);
}

TEST(TextQueries, RangesAndWordMoves)
{
    GlyphTable t = table_of({{"ab cd", 100, 700}, {"efgh", 100, 688}, {"ij", 100, 600}});
    // table_of puts all runs in block 0, so the last one is moved by hand; the block list must
    // grow too, or index 1 would point past its end.
    t.glyphs[9].block = 1;
    t.glyphs[10].block = 1;
    t.blocks.resize(2);
    using Span = vxm_pdftext::GlyphSpan;
    EXPECT_EQ(vxm_pdftext::word_range_of_glyph(t, 0), (Span{0, 1}));
    EXPECT_EQ(vxm_pdftext::word_range_of_glyph(t, 2), (Span{2, 2}));
    // An index past the end is taken as the last glyph, 10.
    EXPECT_EQ(vxm_pdftext::word_range_of_glyph(t, 99), (Span{9, 10}));
    EXPECT_EQ(vxm_pdftext::line_range_of_glyph(t, 6), (Span{5, 8}));
    EXPECT_EQ(vxm_pdftext::paragraph_range_of_glyph(t, 6), (Span{0, 8}));
    EXPECT_EQ(vxm_pdftext::paragraph_range_of_glyph(t, 10), (Span{9, 10}));
    EXPECT_EQ(vxm_pdftext::block_range_of_glyph(t, 3), (Span{0, 8}));
    const vxm_pdftext::TextFrame f = vxm_pdftext::text_frame_of_glyph(t, 0);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.last, 8u);
    EXPECT_DOUBLE_EQ(f.box[1], 688 - 2.5);
    EXPECT_EQ(vxm_pdftext::text_frame_of_glyph(t, 10).first, 9u);

    const GlyphTable w = table_of({{"ab cd", 100, 700}});
    struct Move {
        int64_t from, direction, to;
    };
    // A forward move stops at a word's end and a backward one at its start: 2 skips the space and
    // lands on 5, 5 goes back to 3. Carets out of range are clamped first, so 9 stays at 5 and -4
    // moves from 0 to 2.
    const Move moves[] = {{1, 1, 2}, {2, 1, 5}, {5, -1, 3}, {3, -1, 0}, {0, -1, 0}, {9, 1, 5}, {-4, 1, 2}};
    for (const Move& m : moves)
        EXPECT_EQ(vxm_pdftext::word_caret(w, m.from, m.direction), m.to) << m.from << " " << m.direction;
    EXPECT_EQ(vxm_pdftext::word_caret(GlyphTable(), 7, 1), 7);
    EXPECT_EQ(vxm_pdftext::word_at_caret(w, 2), (Span{0, 1}));  // on the space right after "ab"
    EXPECT_EQ(vxm_pdftext::word_at_caret(w, 3), (Span{3, 4}));
    EXPECT_EQ(vxm_pdftext::word_at_caret(w, 5), (Span{3, 4}));
    double x = 0, y0 = 0, y1 = 0;
    // Caret 5 follows the last glyph and takes its right edge, 120 + 5.
    ASSERT_TRUE(vxm_pdftext::caret_line(w, 5, &x, &y0, &y1));
    EXPECT_DOUBLE_EQ(x, 125);
    ASSERT_TRUE(vxm_pdftext::caret_line(w, 1, &x, &y0, &y1));
    EXPECT_DOUBLE_EQ(x, 105);
    EXPECT_DOUBLE_EQ(y0, 697.5);
    EXPECT_DOUBLE_EQ(y1, 708.5);
}

TEST(FaceInfo, NamesWithoutInstalledFonts)
{
    struct Case {
        const char* name;
        const char* family;
        const char* style;
        bool bold, italic;
    };
    // Capitals start new words, so SmBd splits into Sm and Bold while Smbd is read whole as
    // Semibold, which also counts as bold.
    const Case cases[] = {
        {"ABCDEF+Zorbla-Bold", "Zorbla", "Bold", true, false},
        {"Zorbla-BoldIt", "Zorbla", "Bold Italic", true, true},
        {"Zorbla,SmbdObl", "Zorbla", "Semibold Oblique", true, true},
        {"Zorbla,SmBdObl", "Zorbla", "Sm Bold Oblique", true, true},
        {"Zorbla-LightCondensed", "Zorbla", "Light Condensed", false, false},
        {"Zorbla-MTBoldItalic", "Zorbla", "MT Bold Italic", true, true},
        {"Zorbla-", "Zorbla", "", false, false},
        {"Zorbla", "Zorbla", "", false, false},
        {"-Zorbla", "-Zorbla", "Zorbla", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vxm_pdftext::FontInfo i = vxm_pdftext::font_info_from_name(vxm_pdftext::strip_subset_tag(c.name));
        EXPECT_EQ(i.family, c.family);
        EXPECT_EQ(i.style, c.style);
        EXPECT_EQ(i.bold, c.bold);
        EXPECT_EQ(i.italic, c.italic);
        EXPECT_FALSE(i.installed);
    }
    const vxm_pdftext::FontInfo cached = vxm_pdftext::font_info_for_name("Zorbla-BoldIt");
    EXPECT_FALSE(cached.installed);
    EXPECT_EQ(cached.style, "Bold Italic");
    const vxm_pdftext::FontInfo dejavu = vxm_pdftext::font_info_for_name("DejaVuSans-Bold");
    // The family name comes from the installed font, so it can be checked just where DejaVu is
    // present.
    if (dejavu.installed) {
        EXPECT_EQ(dejavu.family, "DejaVu Sans");
        EXPECT_TRUE(dejavu.bold);
    }
}

}  // namespace
