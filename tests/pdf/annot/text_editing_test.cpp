// The writers of annotation texts and the token-level editing of
// dictionary texts, against exact expected texts.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/annot/body.h"
#include "pdf/annot/writers.h"

namespace {

using pdfm::TokenKind;
using pdfm::TokenList;

// The result is UTF-16 with the byte order mark FEFF in front, written as hex digits.
TEST(AnnotWriters, HexTextStringDecodesUtf8WithReplacements)
{
    // A character beyond FFFF becomes a surrogate pair: F0 9F 98 80 is U+1F600, written D83D DE00.
    // Bad input costs one FFFD per broken sequence, and the byte that cut a sequence short is read
    // again on its own, so E2 41 still yields the 0041.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "<FEFF>"},
        {"abc", "<FEFF006100620063>"},
        {"\xC3\xA9", "<FEFF00E9>"},
        {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
        {"\xFF", "<FEFFFFFD>"},
        {"\xE2\x41", "<FEFFFFFD0041>"},   // cut short by a non-continuation byte
        {"\x80" "a", "<FEFFFFFD0061>"},   // stray continuation byte
        {"\xE2\x82", "<FEFFFFFD>"},       // cut short by the end
        {"\xC0\xAF", "<FEFF002F>"},       // overlong form written as decoded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(pdfm::hex_text_string(c.in), c.out);
    }
}

TEST(AnnotWriters, LiteralStringEscapesOnlyParenthesesAndBackslash)
{
    // The backslash at the end matters most: left single, it would escape the closing parenthesis
    // and the string would run on.
    EXPECT_EQ(pdfm::literal_string("a(b)c\\"), "(a\\(b\\)c\\\\)");
    EXPECT_EQ(pdfm::literal_string("x\ny\xE9"), "(x\ny\xE9)");
}

TEST(AnnotWriters, PointTextAndNumbers)
{
    // The trailing space lets further points or an operator be appended directly.
    EXPECT_EQ(pdfm::point_text(1, 2.5), "1 2.5 ");
    EXPECT_EQ(pdfm::point_text(0.1, -3), "0.1 -3 ");
    // PDF has no notation for NaN, so 0 is written in its place.
    EXPECT_EQ(pdfm::point_text(std::nan(""), 1), "0 1 ");
    // Values are rounded to six places and then lose their trailing zeros, so 12.3400001 gives
    // 12.34. A value that rounds to zero also loses its sign: -1e-9 must not come out as -0.
    // Infinity is written as 0, like NaN above.
    struct Case {
        double v;
        const char* text;
    } six[] = {{1, "1"}, {0.5, "0.5"}, {1.0 / 3, "0.333333"}, {-0.0, "0"}, {-1e-9, "0"},
               {12.3400001, "12.34"}, {std::numeric_limits<double>::infinity(), "0"}};
    for (const Case& c : six) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pdfm::six_decimals(c.v), c.text);
    }
    // Whole numbers past the 64-bit integer range stay reals, so that the
    // texts they are written into parse.
    EXPECT_EQ(pdfm::number_text(1e18), "1000000000000000000");
    // -1e19 lies below the smallest 64-bit integer, about -9.22e18, so the .0 is added to mark it
    // as a real.
    const std::string huge = pdfm::number_text(-1e19);
    EXPECT_EQ(huge, "-10000000000000000000.0");
    // The trimming of zeros must not take this .0 away again.
    EXPECT_EQ(pdfm::six_decimals(-1e19), huge);
    EXPECT_EQ(pdfm::number_text(2.5), "2.5");
}

TEST(AnnotWriters, RoundedRectPathWritesTenLines)
{
    // Appends to what the string holds.
    std::string out = "x";
    pdfm::rounded_rect_path(out, 0, 0, 10, 10, 2);
    ASSERT_EQ(out.substr(0, 1), "x");
    std::vector<std::string> ops;
    size_t pos = 1;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        // The operator is the word after the last space. For the closing "h" no space is found,
        // and npos + 1 wraps to 0, so the whole line is taken.
        ops.push_back(line.substr(line.rfind(' ') + 1));
        pos = nl + 1;
    }
    // One move, then a side and a corner curve four times, then the close.
    EXPECT_EQ(ops, (std::vector<std::string>{"m", "l", "c", "l", "c", "l", "c", "l", "c", "h"}));
    // The path starts one radius in from the corner, at x = 0 + 2. The offsets skip the "x" that
    // was there first.
    EXPECT_EQ(out.substr(1, out.find('\n') - 1), "2 0 m");
    // With radius 0 the curves degenerate to the corners but stay.
    std::string zero;
    pdfm::rounded_rect_path(zero, 0, 0, 4, 3, 0);
    EXPECT_EQ(zero, "0 0 m\n4 0 l\n4 0 4 0 4 0 c\n4 3 l\n4 3 4 3 4 3 c\n0 3 l\n0 3 0 3 0 3 c\n0 0 l\n"
                    "0 0 0 0 0 0 c\nh\n");
}

// One vector serves all the calls, to show what each leaves in it.
TEST(AnnotWriters, ReadNumberArrayStopsAtTheFirstNonNumber)
{
    std::vector<double> out;
    // The numbers read before the name stay in the vector although the call fails, so a caller has
    // to look at the result first.
    EXPECT_FALSE(pdfm::read_number_array(QPDFObjectHandle::parse("[ 1 2.5 /N ]"), out));
    EXPECT_EQ(out, (std::vector<double>{1, 2.5}));
    // The two numbers from the call before are gone: the vector is cleared even when the object is
    // no array.
    EXPECT_FALSE(pdfm::read_number_array(QPDFObjectHandle::parse("<< /A 1 >>"), out));
    EXPECT_TRUE(out.empty());
    // An empty array counts as success, so an empty vector alone does not tell failure from "no
    // numbers".
    EXPECT_TRUE(pdfm::read_number_array(QPDFObjectHandle::parse("[ ]"), out));
    EXPECT_TRUE(out.empty());
}

TokenList tokens_of(const std::string& text)
{
    // ASSERT macros return without a value and cannot be used in a function that returns one. A
    // failure is recorded here, and the test goes on with whatever was read.
    TokenList t;
    EXPECT_TRUE(pdfm::tokenize_dict(text, t)) << text;
    return t;
}

TEST(AnnotBody, TokenizeKeepsRawTextsAndJoinsWithSingleSpaces)
{
    TokenList t = tokens_of("<</Rect[0 0 10 10]>>");
    // The brackets count as tokens too: two for the dictionary, one name, two for the array and
    // four numbers. This check guards the indexing below.
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[0].kind, TokenKind::dict_open);
    EXPECT_EQ(t[1].kind, TokenKind::name);
    EXPECT_EQ(t[2].kind, TokenKind::array_open);
    EXPECT_EQ(t[3].kind, TokenKind::integer);
    EXPECT_EQ(pdfm::join_tokens(t), "<< /Rect [ 0 0 10 10 ] >>");
    // The comment is dropped, the string with a space stays one token, and the #20 in the name is
    // not decoded. Text that is not edited thus keeps its spelling.
    TokenList s = tokens_of("<< /T (a b) % note\n/N#20x <FEFF> /R 1 0 R /B true /Z null /X 1.5 >>");
    EXPECT_EQ(pdfm::join_tokens(s), "<< /T (a b) /N#20x <FEFF> /R 1 0 R /B true /Z null /X 1.5 >>");
    EXPECT_EQ(pdfm::join_tokens({}), "");
    TokenList bad;
    // Refused in turn: a string without an end, hex text with a digit that is none, and text with
    // no tokens at all.
    EXPECT_FALSE(pdfm::tokenize_dict("<< /T (unterminated >>", bad));
    EXPECT_FALSE(pdfm::tokenize_dict("<< /A <zz> >>", bad));
    EXPECT_FALSE(pdfm::tokenize_dict("   ", bad));
}

TEST(AnnotBody, ShiftPointTokensMovesPairsOrNothing)
{
    // Numbers are taken in x, y pairs across nested arrays, with 10 added to x and -5 to y. An odd
    // count, an unmatched bracket, a name or a string refuses the run, and the tokens then keep
    // their old values.
    struct Case {
        std::string text;
        bool ok;
        std::string moved;
    } cases[] = {
        {"[0 0 100 50]", true, "[ 10 -5 110 45 ]"},
        {"[[1 2 3 4] [5 6]]", true, "[ [ 11 -3 13 -1 ] [ 15 1 ] ]"},
        {"[0.1 0.2]", true, "[ 10.1 -4.8 ]"},
        {"[1 2 3]", false, "[ 1 2 3 ]"},
        {"[1 2]]", false, "[ 1 2 ] ]"},
        {"/Rect [1 2]", false, "/Rect [ 1 2 ]"},
        {"[1 (x)]", false, "[ 1 (x) ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TokenList t = tokens_of(c.text);
        EXPECT_EQ(pdfm::shift_point_tokens(t, 0, t.size(), 10, -5), c.ok);
        EXPECT_EQ(pdfm::join_tokens(t), c.moved);
    }
    // In doubles 0.1 + 0.2 is 0.30000000000000004; the token text must be rounded to 0.3, and its
    // kind must be real.
    TokenList t = tokens_of("[0.1 0]");
    ASSERT_TRUE(pdfm::shift_point_tokens(t, 0, t.size(), 0.2, 0));
    EXPECT_EQ(t[1].text, "0.3");
    EXPECT_EQ(t[1].kind, TokenKind::real);
    EXPECT_TRUE(pdfm::shift_point_tokens(t, 1, 1, 5, 5)); // empty range
    // A sum that overflows refuses the whole run.
    const std::string big = "1" + std::string(308, '0');
    TokenList huge = tokens_of("[" + big + " 2]");
    EXPECT_FALSE(pdfm::shift_point_tokens(huge, 0, huge.size(), 1e308, 0));
    EXPECT_EQ(huge[1].text, big);
    // An end beyond the last token is refused, not cut back to fit.
    EXPECT_FALSE(pdfm::shift_point_tokens(huge, 0, 99, 1, 1));
}

TEST(AnnotBody, FindDictKeyReadsValueExtents)
{
    TokenList t = tokens_of("<< /Popup 12 0 R /AP << /N 5 0 R >> /C [1 0 0] /Open true >>");
    pdfm::KeySpan at;
    ASSERT_TRUE(pdfm::find_dict_key(t, "/Popup", &at));
    // The span runs from the first token of the value to one past its last, so a reference counts
    // three tokens and the array below five, brackets included.
    EXPECT_EQ(at.end - at.value, 3u);
    ASSERT_TRUE(pdfm::find_dict_key(t, "/C", &at));
    EXPECT_EQ(at.end - at.value, 5u);
    ASSERT_TRUE(pdfm::find_dict_key(t, "/Open", &at));
    EXPECT_EQ(t[at.value].text, "true");
    EXPECT_FALSE(pdfm::find_dict_key(t, "/N", &at)); // nested keys are not found
    // A value of integer, integer and another word is the first integer
    // alone; the search then meets a non-name and stops.
    EXPECT_FALSE(pdfm::find_dict_key(tokens_of("<< /Popup 12 0 Q /C [1] >>"), "/C", &at));
    // The outermost brackets must be those of a dictionary; a matching name inside an array is not
    // a key.
    EXPECT_FALSE(pdfm::find_dict_key(tokens_of("[ /C 1 ]"), "/C", &at));
}

TEST(AnnotBody, SetAndRemoveKeys)
{
    // The uneven spacing is deliberate: an edit goes through tokens, so the output has single
    // spaces throughout, also around keys that were not touched.
    const std::string dict = "<< /Type /Annot\n  /C [ 1 0 0 ]   /Rect [0 0 10 10] >>";
    std::string out;
    // An existing key keeps its place and just its value changes.
    ASSERT_TRUE(pdfm::set_dict_key(dict, "/C", pdfm::real_array_text({0, 0.5, 1}), out));
    EXPECT_EQ(out, "<< /Type /Annot /C [ 0 0.5 1 ] /Rect [ 0 0 10 10 ] >>");
    // A key not yet there goes in before the closing brackets. /CA must not be taken for /C, so
    // whole names are compared.
    ASSERT_TRUE(pdfm::set_dict_key(dict, "/CA", "0.5", out));
    EXPECT_EQ(out, "<< /Type /Annot /C [ 1 0 0 ] /Rect [ 0 0 10 10 ] /CA 0.5 >>");
    // Tokens after the closing brackets are refused, and so is a new value that cannot be split
    // into tokens, as it would spoil the whole dictionary.
    EXPECT_FALSE(pdfm::set_dict_key("<< /A 1 >> 5", "/B", "1", out));
    EXPECT_FALSE(pdfm::set_dict_key(dict, "/B", "(open", out));
    ASSERT_TRUE(pdfm::remove_dict_key(dict, "/C", out));
    EXPECT_EQ(out, "<< /Type /Annot /Rect [ 0 0 10 10 ] >>");
    // Removing a key that is absent succeeds, and the result is still respaced.
    ASSERT_TRUE(pdfm::remove_dict_key(dict, "/IC", out));
    EXPECT_EQ(out, "<< /Type /Annot /C [ 1 0 0 ] /Rect [ 0 0 10 10 ] >>");
    EXPECT_FALSE(pdfm::remove_dict_key("<< /A (x >>", "/A", out));
    EXPECT_EQ(pdfm::real_array_text({1, 0.5, 1.0 / 3}), "[ 1 0.5 0.333333 ]");
}

TEST(AnnotBody, TranslateDictMovesRectAndPointEntries)
{
    std::string out;
    // /C holds numbers too, but they are colour components, so moving is decided by key and not by
    // the look of the value.
    ASSERT_TRUE(pdfm::translate_dict("<< /Subtype /Ink /Rect [0 0 100 50] /InkList [[1 2 3 4] [5 6 7]] "
                                     "/L [0 0 1 1] /QuadPoints [0 0 1 1 2 2 3 3] /C [1 0 0] >>",
                                     out, 10, 20));
    // The ink list keeps its numbers (an odd stroke), everything else moves.
    EXPECT_EQ(out, "<< /Subtype /Ink /Rect [ 10 20 110 70 ] /InkList [ [ 1 2 3 4 ] [ 5 6 7 ] ] "
                   "/L [ 10 20 11 21 ] /QuadPoints [ 10 20 11 21 12 22 13 23 ] /C [ 1 0 0 ] >>");
    // /Rect is stricter than the point lists: it must be present, direct and exactly four numbers,
    // or the whole move is refused. Three, six, a reference and a missing key all fail.
    EXPECT_FALSE(pdfm::translate_dict("<< /Rect [0 0 1] >>", out, 1, 1));
    EXPECT_FALSE(pdfm::translate_dict("<< /Rect [0 0 1 1 2 2] >>", out, 1, 1));
    EXPECT_FALSE(pdfm::translate_dict("<< /Rect 5 0 R >>", out, 1, 1));
    EXPECT_FALSE(pdfm::translate_dict("<< /C [1 0 0] >>", out, 1, 1));
    EXPECT_FALSE(pdfm::translate_dict("<< /Rect [0 0 1 1] /T (x >>", out, 1, 1));
}

} // namespace
