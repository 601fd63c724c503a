// Text-box layout: line breaking and the appearance content.
#include "pdf/annot/text_box_layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/content/pdfc.h"

namespace {

using Lines = std::vector<std::string>;

// Every byte half an em wide: at size 10, 5 points a byte.
const pdfm::WidthEm kHalfEm = [](const std::string& s) { return static_cast<double>(s.size()) * 0.5; };

// A byte is 5 points wide here, so a width of 15 holds three bytes and a width of 35 holds seven.
TEST(TextBoxLayout, WrapsWordsAndBreaksLongFirstWords)
{
    struct Case {
        std::string text;
        double max_width;
        Lines lines;
    };
    // Where a line breaks, one space goes and any others stay: "ab  cd" at 15 leaves "ab " with
    // one space. A word too long for the box is cut just when it comes first, as "abcdefg" is;
    // after "ab" it moves down whole and overflows. Leading spaces are dropped and trailing ones
    // kept. A line takes at least one byte even if that is too wide, or "x" at width 1 could never
    // be placed.
    const Case cases[] = {
        {"", 100, {""}},
        {"a\n", 100, {"a", ""}},
        {"\n\n", 100, {"", "", ""}},
        {"ab  cd", 100, {"ab  cd"}},
        {"ab  cd", 15, {"ab ", "cd"}},
        {"abcdefg", 15, {"abc", "def", "g"}},
        {"ab abcdefg", 15, {"ab", "abcdefg"}},
        {"  abc", 100, {"abc"}},
        {"abc ", 100, {"abc "}},
        {"one two three", 35, {"one two", "three"}},
        {"x", 1, {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " in " + std::to_string(c.max_width));
        EXPECT_EQ(pdfm::wrap_text_box(c.text, kHalfEm, 10, c.max_width), c.lines);
    }
}

TEST(TextBoxLayout, LeftAlignedContent)
{
    pdfm::TextBoxStyle st;
    st.width = 100;
    st.height = 30;
    st.size = 10;
    st.r = 1;
    // The clip is the full box, the leading of 12 is 1.2 times the size, and the parenthesis is
    // escaped because it would otherwise unbalance the string.
    EXPECT_EQ(pdfm::text_box_content({"a(b"}, st, kHalfEm),
              "q\n0 0 100 30 re W n\n1 0 0 rg\nBT\n/F1 10 Tf\n12 TL\n2 20.82 Td\n(a\\(b) Tj\nET\nQ\n");
    const std::string empty = pdfm::text_box_content({""}, st, kHalfEm);
    EXPECT_NE(empty.find("2 20.82 Td\nET\n"), std::string::npos) << empty;
    // An empty line shows no text but still takes its line move: three lines need two moves.
    const std::string breaks = pdfm::text_box_content({"", "", ""}, st, kHalfEm);
    EXPECT_NE(breaks.find("Td\nT*\nT*\nET\n"), std::string::npos) << breaks;
}

TEST(TextBoxLayout, StrokeWidthAndLeading)
{
    struct Case {
        double size;
        std::string width_line;
        std::string leading_line;
    };
    // The stroke is a twentieth of the size but at least 0.5: size 8 would give 0.4 and is raised.
    // The size 12 row computes its expected text with the same arithmetic, as 12 * 0.05 in doubles
    // is slightly more than 0.6.
    const Case cases[] = {
        {20, "1 w\n", "24 TL\n"},
        {8, "0.5 w\n", "9.6 TL\n"},
        {12, pdfc::format_number(12 * 0.05) + " w\n", pdfc::format_number(12 * 1.2) + " TL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        pdfm::TextBoxStyle st;
        st.stroke = true;
        st.width = 100;
        st.height = 50;
        st.size = c.size;
        st.stroke_b = 1;
        const std::string content = pdfm::text_box_content({"x"}, st, kHalfEm);
        EXPECT_NE(content.find("0 0 1 RG\n" + c.width_line + "BT\n2 Tr\n"), std::string::npos) << content;
        EXPECT_NE(content.find(c.leading_line), std::string::npos) << content;
    }
    // Shows that the rounding error does reach the text, which is why the row above cannot simply
    // say 0.6.
    EXPECT_NE(pdfc::format_number(12 * 0.05), "0.6");
}

TEST(TextBoxLayout, CentredAndRightLinesMoveRelatively)
{
    pdfm::TextBoxStyle st;
    st.width = 40;  // usable 36
    st.height = 30;
    st.size = 10;
    // Td moves from the start of the previous line, not from the margin, so each step is the
    // difference of two starts: 20 - 15 = 5, then 15 - 20 = -5.
    st.align = 1;
    // "ab" is 10 wide: x = 2 + 13 = 15; the empty line sits at 2 + 18.
    EXPECT_NE(pdfm::text_box_content({"ab", "", "ab"}, st, kHalfEm)
                  .find("15 20.82 Td\n(ab) Tj\n5 -12 Td\n-5 -12 Td\n(ab) Tj\nET\n"),
              std::string::npos);
    // The first line is 60 wide and would start at 2 + 36 - 60 = -22, so it is held at 2. The
    // second is 5 wide and starts at 33, a move of 31.
    st.align = 2;
    // Wider than the box: starts at the left margin.
    EXPECT_NE(pdfm::text_box_content({"abcdefghijkl", "a"}, st, kHalfEm)
                  .find("2 20.82 Td\n(abcdefghijkl) Tj\n31 -12 Td\n(a) Tj\n"),
              std::string::npos);
}

}  // namespace
