/*
 * Checks the lookups from character codes to glyphs: named encodings, which give a glyph name per
 * code, and TrueType 'cmap' tables, which give a glyph id per code and can be searched backwards
 * for Unicode. The cmap tests make their own fonts in memory. A format function builds the bytes
 * of one subtable, font_with_cmap wraps the subtables in a one-table font, and read_truetype_cmap
 * parses the result under a text or render priority. Fields are appended in file order, so the
 * order of the put16 and put32 calls is the layout itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/text/encodings.h"
#include "pdf/text/truetype_cmap.h"

namespace {

TEST(Encodings, NamedTables)
{
    struct Case {
        const char* encoding;
        int code;
        const char* name;
    };
    // The codes are picked where tables differ or have gaps: 0x27 is quoteright in the standard
    // table but quotesingle in WinAnsi. The last two names match no table, one of them only
    // because of its letter case, and both give the standard result.
    const Case cases[] = {
        {"/StandardEncoding", 0x27, "quoteright"}, {"/StandardEncoding", 0x60, "quoteleft"},
        {"/StandardEncoding", 0xA0, ""},           {"/WinAnsiEncoding", 0x27, "quotesingle"},
        {"/WinAnsiEncoding", 0x60, "grave"},       {"/WinAnsiEncoding", 0xA0, "space"},
        {"/WinAnsiEncoding", 0xAD, "hyphen"},      {"/WinAnsiEncoding", 0x81, ""},
        {"/WinAnsiEncoding", 0x80, "Euro"},        {"/WinAnsiEncoding", 0x9F, "Ydieresis"},
        {"/MacRomanEncoding", 0xDB, "currency"},   {"/MacRomanEncoding", 0xCA, "space"},
        {"/MacRomanEncoding", 0xF0, "apple"},      {"/MacRomanEncoding", 0x80, "Adieresis"},
        {"/MacRomanEncoding", 0xFF, "caron"},      {"/SymbolEncoding", 0x61, "uni03B1"},
        {"/SymbolEncoding", 0x41, "uni0391"},      {"/SymbolEncoding", 0xF0, ""},
        {"/ZapfDingbatsEncoding", 0x80, ""},       {"/ZapfDingbatsEncoding", 0x21, "uni2701"},
        {"/ZapfDingbatsEncoding", 0xFE, "uni27BE"}, {"/Identity-H", 0x27, "quoteright"},
        {"/winansiencoding", 0x27, "quoteright"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.code));
        pdft::GlyphNameArray names;
        // Filling the array first shows that codes without a name are cleared: 0xA0 in the
        // standard table must read "" and not "stale".
        names.fill("stale");
        pdft::fill_simple_encoding(c.encoding, names);
        EXPECT_EQ(names[c.code], c.name);
    }
    // Counts the codes that have a name, not distinct names. The totals catch an entry lost or
    // added at a code the cases above do not look at.
    auto count = [](const char* encoding) {
        pdft::GlyphNameArray names;
        pdft::fill_simple_encoding(encoding, names);
        int n = 0;
        for (const std::string& s : names)
            n += !s.empty();
        return n;
    };
    EXPECT_EQ(count("/StandardEncoding"), 149);
    EXPECT_EQ(count("/WinAnsiEncoding"), 218);
    EXPECT_EQ(count("/MacRomanEncoding"), 223);
    EXPECT_EQ(count("/SymbolEncoding"), 188);
    EXPECT_EQ(count("/ZapfDingbatsEncoding"), 188);
}

TEST(Encodings, BuiltinEncodingOfBaseFont)
{
    struct Case {
        const char* base;
        const char* encoding;  // "" for none
    };
    // A prefix of six capitals and '+' is ignored, and so is a style after ',' or '-'. Lower-case
    // letters are not such a prefix, and SymbolMT has no separator, so it counts as another font.
    const Case cases[] = {
        {"Symbol", "/SymbolEncoding"},        {"ABCDEF+Symbol", "/SymbolEncoding"},
        {"Symbol,Bold", "/SymbolEncoding"},   {"Symbol-Regular", "/SymbolEncoding"},
        {"Dingbats", "/ZapfDingbatsEncoding"}, {"ZapfDingbats", "/ZapfDingbatsEncoding"},
        {"SymbolMT", ""},                     {"abcdef+Symbol", ""},
        {"Helvetica", ""},                    {"", ""},
    };
    for (const Case& c : cases) {
        auto e = pdft::builtin_encoding_for(c.base);
        // No value and an empty string look the same here; both pass where "" is expected.
        EXPECT_EQ(e.value_or(""), c.encoding) << c.base;
    }
}

// A font program holding only a 'cmap' table with the given subtables.
struct Subtable {
    // The two ids go into the cmap directory entry; data is the complete subtable, beginning with
    // its format number.
    uint16_t platform;
    uint16_t encoding;
    std::vector<uint8_t> data;
};

// Writes the high byte first, as font files require, and keeps just the low 16 bits of x: 0x0041
// becomes 00 41.
void put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, x >> 16);
    put16(v, x & 0xFFFF);
}

std::vector<uint8_t> font_with_cmap(const std::vector<Subtable>& subtables)
{
    std::vector<uint8_t> cmap;
    put16(cmap, 0);
    put16(cmap, static_cast<uint32_t>(subtables.size()));
    // Offsets count from the start of the cmap table: 4 header bytes plus 8 per directory entry.
    // With two subtables the first starts at 20; if it is 12 bytes long, the second starts at 32.
    // The data must be appended in directory order for this to hold.
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(subtables.size());
    for (const Subtable& s : subtables) {
        put16(cmap, s.platform);
        put16(cmap, s.encoding);
        put32(cmap, offset);
        offset += static_cast<uint32_t>(s.data.size());
    }
    for (const Subtable& s : subtables)
        cmap.insert(cmap.end(), s.data.begin(), s.data.end());
    std::vector<uint8_t> font;
    put32(font, 0x00010000);
    put16(font, 1);
    // These three are the header's table-search fields. They stay zero, as does the checksum
    // below, so a reader that insisted on them would reject every font made here.
    put16(font, 0), put16(font, 0), put16(font, 0);
    put32(font, 0x636D6170);
    put32(font, 0);
    // The cmap begins right after the 12-byte font header and its single 16-byte table record.
    put32(font, 28);
    put32(font, static_cast<uint32_t>(cmap.size()));
    font.insert(font.end(), cmap.begin(), cmap.end());
    return font;
}

// Maps consecutive codes from first to the given ids: first 30 with {9, 9, 9, 4} sends 30, 31 and
// 32 to glyph 9 and 33 to glyph 4. The length is five 16-bit header fields plus two bytes per id.
std::vector<uint8_t> format6(uint16_t first, const std::vector<uint16_t>& gids)
{
    std::vector<uint8_t> d;
    put16(d, 6);
    put16(d, 10 + 2 * static_cast<uint32_t>(gids.size()));
    put16(d, 0);
    put16(d, first);
    put16(d, static_cast<uint32_t>(gids.size()));
    for (uint16_t g : gids)
        put16(d, g);
    return d;
}

// groups is the number the header declares, written the number of groups really present, so a test
// can make them disagree. The length field follows written: two groups give 16 + 24 = 40. Every
// group written is the same one.
std::vector<uint8_t> format12(uint32_t groups, uint32_t start, uint32_t end, uint32_t gid, size_t written)
{
    std::vector<uint8_t> d;
    put16(d, 12);
    put16(d, 0);
    put32(d, static_cast<uint32_t>(16 + 12 * written));
    put32(d, 0);
    put32(d, groups);
    for (size_t i = 0; i < written; ++i) {
        put32(d, start);
        put32(d, end);
        put32(d, gid);
    }
    return d;
}

// Format 4: one segment 'A'..'C' by delta, one 'a'..'b' through the glyph
// array (second entry 0: no glyph), and the closing 0xFFFF segment.
std::vector<uint8_t> format4()
{
    std::vector<uint8_t> d;
    put16(d, 4);
    // The length and language stay zero. FormatsAndPriorities still expects this table to read as
    // ok, so the reader must not depend on the length.
    put16(d, 0);
    put16(d, 0);
    put16(d, 6);  // three segments
    put16(d, 0), put16(d, 0), put16(d, 0);
    for (uint32_t e : {0x43u, 0x62u, 0xFFFFu})
        put16(d, e);
    // Padding that the format requires between the end codes and the start codes.
    put16(d, 0);
    for (uint32_t s : {0x41u, 0x61u, 0xFFFFu})
        put16(d, s);
    // Deltas are added modulo 65536: 10 - 0x41 is stored as 0xFFC9, and adding 0x41 wraps round to
    // 10, so 0x43 gives 12. The closing segment's delta of 1 turns 0xFFFF into glyph 0.
    for (uint32_t delta : {(10u - 0x41u) & 0xFFFF, 0u, 1u})
        put16(d, delta);
    // idRangeOffset: segment 1 points at the glyph array right after the table.
    put16(d, 0);
    // The offset counts from this entry's own position: two bytes for itself and two for the last
    // entry, which lands on the 20 below. So 'a' gets glyph 20 and 'b' gets 0, meaning none.
    put16(d, 4);
    put16(d, 0);
    put16(d, 20);
    put16(d, 0);
    return d;
}

TEST(TrueTypeCmap, FormatsAndPriorities)
{
    {
        // Both subtables map 0x41, to glyph 7 and glyph 10, so the result shows which one a
        // priority chose.
        const auto font = font_with_cmap({{1, 0, format6(0x41, {7})}, {3, 1, format4()}});
        const pdft::TrueTypeCmap m = pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text);
        EXPECT_TRUE(m.ok);
        EXPECT_FALSE(m.symbol);
        const std::map<uint32_t, uint16_t> want = {{0x41, 10}, {0x42, 11}, {0x43, 12}, {0x61, 20}};
        EXPECT_EQ(m.gid_by_code, want);
        // The renderer prefers the Mac map here.
        const pdft::TrueTypeCmap r = pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::render);
        EXPECT_EQ(r.gid_by_code, (std::map<uint32_t, uint16_t>{{0x41, 7}}));
    }
    {
        // A symbol map: 0xF041 -> 5 answers no Unicode for glyph 5.
        const auto font = font_with_cmap({{3, 0, format6(0xF041, {5})}});
        const pdft::TrueTypeCmap m = pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text);
        EXPECT_TRUE(m.ok);
        EXPECT_TRUE(m.symbol);
        EXPECT_EQ(m.unicode_for_gid(5), 0u);
    }
    {
        // Reverse lookup: the lowest code of at least 32.
        const auto font = font_with_cmap({{3, 1, format6(30, {9, 9, 9, 4})}});
        const pdft::TrueTypeCmap m = pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text);
        // Codes 30, 31 and 32 all lead to glyph 9, but those under 32 are skipped. Glyph 0 and
        // glyphs that no code reaches answer 0.
        EXPECT_EQ(m.unicode_for_gid(9), 32u);
        EXPECT_EQ(m.unicode_for_gid(4), 33u);
        EXPECT_EQ(m.unicode_for_gid(0), 0u);
        EXPECT_EQ(m.unicode_for_gid(77), 0u);
    }
}

TEST(TrueTypeCmap, HostileTables)
{
    // Format 12 declaring more groups than allowed reads nothing.
    auto font = font_with_cmap({{3, 10, format12(100001, 0x20, 0x30, 3, 2)}});
    EXPECT_TRUE(pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text).gid_by_code.empty());
    // 100,000 groups each of 65,536 codes: the visit budget ends it quickly.
    font = font_with_cmap({{3, 10, format12(100000, 0, 0xFFFF, 1, 100000)}});
    const pdft::TrueTypeCmap wide = pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text);
    EXPECT_LE(wide.gid_by_code.size(), 65536u);
    // Groups cut at 65,536 codes.
    font = font_with_cmap({{3, 10, format12(1, 0, 0x10FFFF, 1, 1)}});
    // Codes 0 to 0xFFFF survive the cut, with glyph = code + 1. The last would need glyph 65536,
    // which does not fit in 16 bits, so 65,535 remain.
    EXPECT_EQ(pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text).gid_by_code.size(), 65535u);
    // Truncated data keeps what was read, not ok.
    font = font_with_cmap({{3, 1, format6(0x41, {1, 2, 3, 4})}});
    // The four ids take the last 8 bytes; dropping 3 leaves 5, enough for two whole ids.
    font.resize(font.size() - 3);
    const pdft::TrueTypeCmap cut = pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.gid_by_code.size(), 2u);
    // Not a font, no cmap, no eligible subtable, odd segment count.
    const std::vector<uint8_t> junk = {'w', 'O', 'F', 'F', 0, 0, 0, 0};
    EXPECT_FALSE(pdft::read_truetype_cmap(junk.data(), junk.size(), pdft::CmapPriority::text).ok);
    font = font_with_cmap({{7, 7, format6(0x41, {1})}});
    EXPECT_FALSE(pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text).ok);
    auto bad4 = format4();
    // Byte 7 is the low half of the doubled segment count, changed from 6 to 5; an odd value
    // cannot be twice a count.
    bad4[7] = 5;
    font = font_with_cmap({{3, 1, bad4}});
    EXPECT_FALSE(pdft::read_truetype_cmap(font.data(), font.size(), pdft::CmapPriority::text).ok);
    // Nothing is compared here: each call, from an empty prefix up to one byte short, only has to
    // return without reading past cut_at.
    for (size_t cut_at = 0; cut_at < font.size(); ++cut_at)
        pdft::read_truetype_cmap(font.data(), cut_at, pdft::CmapPriority::text);
}

}  // namespace
