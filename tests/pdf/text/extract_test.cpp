/*
 * Checks text extraction in three layers: rejoining words split at line ends, reading the page out
 * of a text object key such as "p3/12", and the text of whole pages, chosen text objects and
 * single glyphs. The last uses a small PDF built in memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"
#include "pdf/text/extract.h"
#include "pdf/text/glyph_table.h"

namespace {

TEST(TextExtract, JoinHyphenatedLines)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The break goes only when a letter stands on both sides of the hyphen, plain or soft (C2 AD).
    // Digits, a space or the end of the text keep it.
    const Case cases[] = {
        {"exam-\nple", "example"},
        {"exam\xC2\xAD\nple", "example"},
        {"exam-\n\xC3\xA9t\xC3\xA9", "exam\xC3\xA9t\xC3\xA9"},
        {"page 12-\n13", "page 12-\n13"},
        {"x2-\nabc", "x2-\nabc"},
        {"end-\n", "end-\n"},
        {"ab-\n 1", "ab-\n 1"},
        {"-\nabc", "-\nabc"},
        {"two\nlines", "two\nlines"},
        {"a-\nb-\nc", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vxm_pdftext::join_hyphenated_lines(c.in), c.out) << c.in;
}

TEST(TextExtract, PageOfKey)
{
    EXPECT_EQ(vxm_pdftext::page_of_key("p3/12"), 3);
    EXPECT_EQ(vxm_pdftext::page_of_key("p/7"), 0);
    EXPECT_EQ(vxm_pdftext::page_of_key("p12"), 12);
    // A page number too large for 32 bits is held at the maximum instead of wrapping.
    EXPECT_EQ(vxm_pdftext::page_of_key("p99999999999/1"), INT32_MAX);
}

TEST(TextExtract, PagesKeysAndOwnText)
{
    // Page 0: two text objects; page 1: none; page 2: one object of three
    // glyphs without Unicode (a font with no encoding names for them).
    const std::string helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string bare = "<< /Type /Font /Subtype /Type1 /BaseFont /Bare /Encoding << /Differences [1 /g1 /g2 /g3] >> >>";
    const std::string pdf = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 9 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R /Resources << /Font << /F1 10 0 R >> >> >>",
        pdftest::stream_obj("", "BT /F1 10 Tf 72 700 Td (First line) Tj ET BT /F1 10 Tf 72 680 Td (Second) Tj ET"),
        pdftest::stream_obj("", "0 0 m 1 1 l S"),
        pdftest::stream_obj("", "BT /F1 10 Tf 72 700 Td (A\\001\\002\\003) Tj ET"),
        helv,
        bare,
    });
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, pdf, "").ok);
    int64_t undecoded = 0;
    // Pages 7 and -1 do not exist and are skipped, and page 1 has no text and adds no blank line.
    EXPECT_EQ(vxm_pdftext::text_of_pages(doc, {0, 1, 2, 7, -1}, {}, &undecoded), "First line\nSecond\nA");
    EXPECT_EQ(undecoded, 3);
    undecoded = 0;
    // "p0/1" is the second text object on page 0, so numbering starts at 0.
    EXPECT_EQ(vxm_pdftext::text_of_pages(doc, {0, 2}, {"p0/1", "p2/0"}, &undecoded), "Second\nA");
    EXPECT_EQ(undecoded, 3);
    EXPECT_EQ(vxm_pdftext::text_of_pages(doc, {0}, {"p0/0"}, nullptr), "First line");
    EXPECT_EQ(vxm_pdftext::text_of_pages(doc, {1}, {}, nullptr), "");

    const vxm_pdftext::GlyphTable t = vxm_pdftext::build_glyph_table(doc, 0);
    std::string joined;
    for (uint64_t i = 0; i < t.glyphs.size(); ++i)
        joined += vxm_pdftext::glyph_own_text(t, i);
    EXPECT_EQ(joined, vxm_pdftext::range_text(t, 0, t.glyphs.size() - 1));
    // "First line" fills glyphs 0 to 9, space included; glyph 10 opens the next line and carries
    // the break before it.
    EXPECT_EQ(vxm_pdftext::glyph_own_text(t, 10), "\nS");
    EXPECT_EQ(vxm_pdftext::glyph_own_text(t, 99), "");
}

}  // namespace
