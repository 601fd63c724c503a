/*
 * Checks the mapping of glyph names to one code point and to UTF-8 text, and the lookup of
 * standard names by index or code. Where no single code point fits, the first gives 0, while the
 * text may still hold several characters: uni00410042 gives 0 and "AB".
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/text/glyph_names.h"

namespace {

TEST(GlyphNames, CodePoints)
{
    struct Case {
        const char* name;
        uint32_t code;
    };
    // G with two hex digits is a code, so G41 gives 0x41, but the control codes G7F and G9F give
    // 0.
    const Case cases[] = {
        {"A", 0x41},           {"uni0041", 0x41},     {"uni00410042", 0},   {"u1F600", 0x1F600},
        {"uniXYZW", 0},        {"uni0000", 0},        {"G41", 0x41},        {"G7F", 0},
        {"G9F", 0},            {"G20", 0x20},         {"space", 0x20},      {"quotesingle", 0x27},
        {"quoteright", 0x2019}, {"grave", 0x60},      {"zero", 0x30},       {"Euro", 0x20AC},
        {"Agrave", 0xC0},      {"Thorn", 0xDE},       {"eth", 0xF0},        {"ydieresis", 0xFF},
        {"multiply", 0xD7},    {"Omega", 0x3A9},      {"omega", 0x3C9},     {"mu", 0xB5},
        {"Mu", 0x39C},         {"sigma1", 0x3C2},     {"sigma", 0x3C3},     {"apple", 0xF8FF},
        {"fi", 0xFB01},        {"nosuchglyph", 0},    {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdft::unicode_for_glyph_name(c.name), c.code) << c.name;
}

TEST(GlyphNames, TextOfNames)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // Underscores join parts and a dot starts a dropped suffix: f_i.alt reads "fi". One unknown or
    // empty part empties the whole text. The name ff gives a single ligature character, f_f_i
    // three letters.
    const Case cases[] = {
        {"A", "A"},
        {"ff", "\xEF\xAC\x80"},
        {"ffi", "\xEF\xAC\x83"},
        {"nacute", "\xC5\x84"},
        {"Amacron", "\xC4\x80"},
        {"longs", "\xC5\xBF"},
        {"dotlessj", "\xC8\xB7"},
        {"element", "\xE2\x88\x88"},
        {"emptyset", "\xE2\x88\x85"},
        {"uni00410042", "AB"},
        {"uni0041004", ""},
        {"f_t", "ft"},
        {"f_f_i", "ffi"},
        {"a.sc", "a"},
        {"zero.taboldstyle", "0"},
        {"f_i.alt", "fi"},
        {"f_nosuch", ""},
        {"f__i", ""},
        {".notdef", ""},
        {"nosuchglyph", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdft::text_for_glyph_name(c.name), c.text) << c.name;
}

TEST(GlyphNames, StandardStringsAndEncoding)
{
    EXPECT_STREQ(pdft::cff_standard_string(0), ".notdef");
    EXPECT_STREQ(pdft::cff_standard_string(149), "germandbls");
    EXPECT_STREQ(pdft::cff_standard_string(390), "Semibold");
    // Index 390 is the last string; past it comes null, not an empty string.
    EXPECT_EQ(pdft::cff_standard_string(391), nullptr);
    EXPECT_STREQ(pdft::standard_encoding_name(32), "space");
    EXPECT_STREQ(pdft::standard_encoding_name(39), "quoteright");
    EXPECT_STREQ(pdft::standard_encoding_name(96), "quoteleft");
    EXPECT_STREQ(pdft::standard_encoding_name(194), "acute");
    EXPECT_STREQ(pdft::standard_encoding_name(251), "germandbls");
    // Codes without a glyph give an empty string, never null, which the loop below needs to
    // dereference each result.
    EXPECT_STREQ(pdft::standard_encoding_name(0x80), "");
    EXPECT_STREQ(pdft::standard_encoding_name(176), "");
    // The total catches a missing or extra entry that the spot checks pass over.
    int named = 0;
    for (int c = 0; c < 256; ++c)
        named += *pdft::standard_encoding_name(c) != 0;
    EXPECT_EQ(named, 149);
}

}  // namespace
