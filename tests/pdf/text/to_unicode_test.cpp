/*
 * Parses short CMap texts into code-to-text maps and reads single codes back, then checks the
 * UTF-16 and UTF-8 helpers on their own. The lookup helper turns each result into one string, so
 * the table of cases can tell an empty text from a missing mapping. Further tests overwrite
 * mappings and overfill the map, to show that later entries win and that its size stays bounded.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/text/to_unicode.h"

namespace {

// A code mapped to an empty text gives "=", an unmapped one "none"; without the prefix an empty
// text would look like a plain empty result.
std::string lookup(const pdft::ToUnicodeMap& m, uint32_t code)
{
    auto [found, text] = m.lookup(code);
    return found ? "=" + std::string(text) : "none";
}

TEST(ToUnicode, Mappings)
{
    struct Case {
        const char* name;
        const char* cmap;
        uint32_t code;
        const char* want;  // "=" + text, or "none"
    };
    // Destinations are UTF-16BE. A range adds the code's offset to its destination: 0x100 is one
    // past 0xFF, so <00FF> carries into its high byte and gives U+0100. The sum wraps within the
    // last 16 bits: code 0xFFFF over <0041> gives 0x10040, which leaves 0x0040, an "@".
    const Case cases[] = {
        {"bfchar", "beginbfchar <41> <0042> endbfchar", 0x41, "=B"},
        {"empty destination wins", "beginbfchar <0041> <> endbfchar", 0x41, "="},
        {"one-byte destination is empty", "beginbfchar <0041> <41> endbfchar", 0x41, "="},
        {"ligature", "beginbfchar <01> <00660069> endbfchar", 1, "=fi"},
        {"surrogate pair", "beginbfchar <02> <D83DDE00> endbfchar", 2, "=\xF0\x9F\x98\x80"},
        {"lone high surrogate", "beginbfchar <03> <D800> endbfchar", 3, "=\xEF\xBF\xBD"},  // no UTF-8 form
        {"zero dropped", "beginbfchar <04> <00000041> endbfchar", 4, "=A"},
        {"range carry", "beginbfrange <00FF> <0101> <00FF> endbfrange", 0x100, "=\xC4\x80"},
        {"range carry end", "beginbfrange <00FF> <0101> <00FF> endbfrange", 0x101, "=\xC4\x81"},
        {"range start", "beginbfrange <00FF> <0101> <00FF> endbfrange", 0xFF, "=\xC3\xBF"},
        {"range array", "beginbfrange <10> <12> [<0061> <0062>] endbfrange", 0x11, "=b"},
        {"range array short", "beginbfrange <10> <12> [<0061> <0062>] endbfrange", 0x12, "none"},
        {"range cut at 65536", "beginbfrange <00000000> <00020000> <0041> endbfrange", 0xFFFF, "=@"},
        {"range past 65536", "beginbfrange <00000000> <00020000> <0041> endbfrange", 0x10000, "none"},
        {"later wins 16-bit", "beginbfchar <05> <0041> <05> <0042> endbfchar", 5, "=B"},
        {"later wins out of order", "beginbfchar <09> <0041> <05> <0043> <09> <0042> endbfchar", 9, "=B"},
        {"later wins wide", "beginbfchar <00010000> <0041> <00010000> <0042> endbfchar", 0x10000, "=B"},
        {"odd hex digit", "beginbfchar <4> <0041> endbfchar", 0x40, "=A"},
        {"junk inside hex", "beginbfchar <4 1> <00 4z2> endbfchar", 0x41, "=B"},
        {"comment", "beginbfchar % <41> <0043>\n<41> <0044> endbfchar", 0x41, "=D"},
        {"outside a section", "<41> <0044>", 0x41, "none"},
        {"unclosed", "beginbfchar <41> <0044> <42>", 0x41, "=D"},
        {"cid sections ignored", "begincidrange <41> <42> 5 endcidrange", 0x41, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdft::ToUnicodeMap m = pdft::parse_to_unicode(c.cmap);
        EXPECT_EQ(lookup(m, c.code), c.want);
    }
}

TEST(ToUnicode, CodeBytesAndCompaction)
{
    pdft::ToUnicodeMap m = pdft::parse_to_unicode("begincodespacerange <00> <FF> endcodespacerange");
    EXPECT_EQ(m.max_code_bytes, 1);
    EXPECT_FALSE(m.has_mappings);
    // The width comes from the code space range, two bytes, although the mapped code is written
    // with one.
    m = pdft::parse_to_unicode("begincodespacerange <0000> <FFFF> endcodespacerange beginbfchar <41> <0041> endbfchar");
    EXPECT_EQ(m.max_code_bytes, 2);
    EXPECT_TRUE(m.has_mappings);
    // Replaced texts leave every live mapping readable.
    std::string cmap = "beginbfchar";
    // The decimal digits are read as hex, so each round maps the same 11 codes, 0x40 and 0x39 down
    // to 0x30. Each round replaces the texts of the one before: 33 entries leave 11 mappings, and
    // the last text of 0x30 is <0050>, "P".
    for (int round = 0; round < 3; ++round)
        for (int c = 40; c >= 30; --c)
            cmap += " <" + std::to_string(c) + "> <00" + std::to_string(c + round * 10) + ">";
    cmap += " endbfchar";
    m = pdft::parse_to_unicode(cmap);
    EXPECT_EQ(m.size(), 11u);
    EXPECT_EQ(lookup(m, 0x30), "=P");  // 0x30 + 0x20
}

TEST(ToUnicode, ManyRangesStopAtTheBound)
{
    // 100,000 ranges of 65,536 codes each: a small stream, billions of codes.
    std::string cmap = "beginbfrange\n";
    // The ranges all cover the same codes, and the size counts distinct codes.
    for (int i = 0; i < 100000; ++i)
        cmap += "<00000000> <0000FFFF> <0041>\n";
    cmap += "endbfrange";
    const pdft::ToUnicodeMap m = pdft::parse_to_unicode(cmap);
    EXPECT_EQ(m.size(), 65536u);
    EXPECT_EQ(lookup(m, 0), "=A");
    // Distinct codes: what was read before the bound stays.
    cmap = "beginbfrange\n";
    // Range i starts at i times 65,536, so none overlap. Range 15 is still mapped at its start and
    // range 16 is not, which puts the bound at no more than 16 x 65,536 = 1,048,576 mappings.
    for (uint32_t i = 0; i < 40; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "<%08X> <%08X> <0041>\n", i << 16, (i << 16) | 0xFFFF);
        cmap += line;
    }
    cmap += "endbfrange";
    const pdft::ToUnicodeMap wide = pdft::parse_to_unicode(cmap);
    EXPECT_EQ(wide.size(), pdft::kMaxToUnicodeMappings);
    EXPECT_EQ(lookup(wide, 0), "=A");
    EXPECT_EQ(lookup(wide, 15u << 16), "=A");
    EXPECT_EQ(lookup(wide, 16u << 16), "none");
}

TEST(ToUnicode, Utf)
{
    // The explicit length keeps the zero bytes in the string; the odd byte at the end is dropped.
    EXPECT_EQ(pdft::utf16be_to_utf8(std::string("\x00\x41\x00", 3)), "A");
    // A lone surrogate has no UTF-8 form: U+FFFD, never the bytes a UTF-8 reader refuses.
    EXPECT_EQ(pdft::utf16be_to_utf8(std::string("\xDC\x00", 2)), "\xEF\xBF\xBD");
    // A high surrogate without its partner is replaced alone, and the unit after it is still read
    // as "A".
    EXPECT_EQ(pdft::utf16be_to_utf8(std::string("\xD8\x3D\x00\x41", 4)), "\xEF\xBF\xBD" "A");
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(pdft::utf16be_to_utf8(std::string("\xD8\x3D\xDE\x00", 4)), "\xF0\x9F\x98\x80");
    std::string s;
    pdft::append_utf8(s, 0x10FFFF);
    EXPECT_EQ(s, "\xF4\x8F\xBF\xBF");
    // A result other than -1 needs exactly one well-formed character: C3 A9 gives (3 << 6) | 0x29
    // = 0xE9.
    EXPECT_EQ(pdft::single_code_point("\xC3\xA9"), 0xE9);
    EXPECT_EQ(pdft::single_code_point("ab"), -1);
    EXPECT_EQ(pdft::single_code_point("\xC3"), -1);
    EXPECT_EQ(pdft::single_code_point(""), -1);
    EXPECT_EQ(pdft::single_code_point("\xFF"), -1);
    EXPECT_EQ(pdft::single_code_point("\xC3\x41"), -1);  // not a continuation byte
    EXPECT_EQ(pdft::single_code_point("\xC0\x80"), -1);  // overlong
}

}  // namespace
