/*
 * Checks the bytes of the sfnt tables that the font writer builds, then whole files made from
 * them. Small big-endian readers take fields out of the output at fixed offsets, and a directory
 * walker finds tables by tag, so the expectations do not depend on the code under test. The cases
 * go from single tables to a wrapped CFF font and to replacing the cmap of an existing file. The
 * last two tests use a real OpenType font and are skipped when its data is empty: one compares
 * outlines through the font library, the other cuts the CFF short.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "font_test_util.h"
#include "pdf/fonts/opentype_wrap.h"
#include "pdf/fonts/sfnt_tables.h"
#include "pdf/text/cff_encoding.h"

namespace {

using pdff::Bytes;

// Reads go through at(), so an offset past the end throws and fails the test instead of reading
// stray memory.
uint32_t sfnt_u16(const Bytes& b, size_t at) { return uint32_t(b.at(at)) << 8 | b.at(at + 1); }
uint32_t sfnt_u32(const Bytes& b, size_t at) { return sfnt_u16(b, at) << 16 | sfnt_u16(b, at + 2); }
// The cast to 16 bits brings the sign back: 0xFFFF reads as -1, not 65535.
int s16(const Bytes& b, size_t at) { return static_cast<int16_t>(sfnt_u16(b, at)); }

// One 16-byte directory entry, with the offset counted from the start of the file.
struct Record {
    std::string tag;
    uint32_t checksum, offset, length;
};

// The table count is at byte 4 and the entries start at byte 12, each with its tag, checksum,
// offset and length at 0, 4, 8 and 12. Entries come back in file order, which the sorting tests
// rely on.
std::vector<Record> records(const Bytes& font)
{
    std::vector<Record> out;
    for (uint32_t i = 0; i < sfnt_u16(font, 4); ++i) {
        size_t r = 12 + 16 * i;
        out.push_back({std::string(font.begin() + static_cast<long>(r), font.begin() + static_cast<long>(r) + 4),
                       sfnt_u32(font, r + 4), sfnt_u32(font, r + 8), sfnt_u32(font, r + 12)});
    }
    return out;
}

// A missing table marks the test as failed but does not stop it. The 0 returned then makes the
// caller read the file header, so later mismatches in the same test may only follow from this one.
size_t table_at(const Bytes& font, const std::string& tag)
{
    for (const Record& r : records(font))
        if (r.tag == tag)
            return r.offset;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

TEST(SfntTables, CmapLayout)
{
    // Expected values for one map. The size is 12 bytes of cmap header and record, 16 fixed bytes
    // of the format 4 subtable and 8 per segment. Three segments give 12 + 16 + 24 = 52, a doubled
    // count of 6, a search range of 4 (twice the largest power of two that fits), a selector of 1
    // and a shift of 6 - 4 = 2.
    struct Case {
        const char* name;
        std::map<uint32_t, uint16_t> map;
        size_t size;
        uint32_t seg_x2, search, selector, shift;
        size_t dropped;
    };
    std::map<uint32_t, uint16_t> five;
    for (uint32_t c = 1; c <= 5; ++c)
        five[c * 10] = static_cast<uint16_t>(c);
    // Neighbouring codes are not merged: 0x41 and 0x42 take a segment each, and the closing 0xFFFF
    // segment makes three. An empty map still has that closing segment. In the last case one of
    // three codes is kept, yet the count is 1, so one of the two left out goes uncounted.
    const Case cases[] = {
        {"empty", {}, 36, 2, 2, 0, 0, 0},
        {"two codes", {{0x41, 3}, {0x42, 4}}, 52, 6, 4, 1, 2, 0},
        {"five codes", five, 76, 12, 8, 2, 4, 0},
        {"dropped", {{0, 5}, {0x41, 3}, {0x1F600, 9}}, 44, 4, 4, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, so a call that never writes the count fails.
        size_t dropped = 99;
        Bytes t = pdff::make_cmap_table(c.map, &dropped);
        EXPECT_EQ(t.size(), c.size);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(sfnt_u16(t, 4), 3u);
        EXPECT_EQ(sfnt_u32(t, 8), 12u);
        EXPECT_EQ(sfnt_u16(t, 12), 4u);                 // format
        EXPECT_EQ(sfnt_u16(t, 14), t.size() - 12);      // length
        EXPECT_EQ(sfnt_u16(t, 18), c.seg_x2);
        EXPECT_EQ(sfnt_u16(t, 20), c.search);
        EXPECT_EQ(sfnt_u16(t, 22), c.selector);
        EXPECT_EQ(sfnt_u16(t, 24), c.shift);
    }
    // Three segments: end codes at 26, the pad, start codes at 34, deltas at 40.
    Bytes t = pdff::make_cmap_table({{0x41, 3}, {0x42, 4}});
    EXPECT_EQ(sfnt_u16(t, 26), 0x41u);
    EXPECT_EQ(sfnt_u16(t, 30), 0xFFFFu);
    EXPECT_EQ(sfnt_u16(t, 34), 0x41u);
    // The delta is added to the code modulo 65536 to give the glyph: 3 - 0x41 = -62, stored as
    // 0xFFC2. The next code has the same delta, as 4 - 0x42 is also -62.
    EXPECT_EQ(sfnt_u16(t, 40), 0xFFC2u);
    EXPECT_EQ(sfnt_u16(t, 42), 0xFFC2u);
    // 0xFFFF + 1 wraps to 0, so the closing segment leads to the missing glyph.
    EXPECT_EQ(sfnt_u16(t, 44), 1u);

    // More code points than one subtable holds: the rest are dropped, counted.
    std::map<uint32_t, uint16_t> many;
    // At 8 bytes a segment, 9000 codes would need 16 + 8 * 9001 = 72024 bytes, more than the
    // 16-bit length field can state.
    for (uint32_t c = 1; c <= 9000; ++c)
        many[c] = 1;
    size_t dropped = 0;
    Bytes big = pdff::make_cmap_table(many, &dropped);
    EXPECT_EQ(dropped, 9000 - pdff::kMaxCmapCodes);
    EXPECT_EQ(sfnt_u16(big, 14), 16 + 8 * (pdff::kMaxCmapCodes + 1));
}

TEST(SfntTables, NameTableAndChecksum)
{
    Bytes t = pdff::make_name_table("Sample Sans");
    ASSERT_EQ(t.size(), 134u);
    // Strings start after a 6-byte header and four records of 12 bytes: 6 + 48 = 54.
    EXPECT_EQ(sfnt_u16(t, 4), 54u);
    // The fourth record (nameID 6) holds "Sample-Sans".
    EXPECT_EQ(sfnt_u16(t, 6 + 36 + 6), 6u);
    const size_t ps = 54 + sfnt_u16(t, 6 + 36 + 10);
    std::string got;
    // The text is UTF-16BE, so for ASCII the letter is the second byte of each pair.
    for (size_t i = 0; i < sfnt_u16(t, 6 + 36 + 8); i += 2)
        got += static_cast<char>(t[ps + i + 1]);
    EXPECT_EQ(got, "Sample-Sans");

    const uint8_t five[5] = {0x00, 0x01, 0x00, 0x02, 0x03};
    // The fifth byte is padded with zeros to a full word: 0x00010002 + 0x03000000.
    EXPECT_EQ(pdff::table_checksum(five, 5), 0x03010002u);
}

// Three glyphs, advances 500 600 700, codes A B.
Bytes small_wrap(uint32_t upem = 1000, std::vector<uint16_t> adv = {500, 600, 700}, uint32_t glyphs = 3)
{
    // A plausible header is enough here; nothing in these tests draws from the twelve bytes.
    const uint8_t cff[12] = {1, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    return pdff::wrap_cff_as_opentype(cff, sizeof cff, glyphs, adv, {{0x41, 1}, {0x42, 2}}, upem, "TestFont");
}

TEST(OpenTypeWrapper, LayoutOfTheWrappedFile)
{
    Bytes f = small_wrap();
    // Nine records end at 12 + 9 * 16 = 156, where the first table starts. Tables are padded to
    // four bytes while the records keep the true length: head ends at 316 + 54 = 370, so hhea
    // starts at 372.
    ASSERT_EQ(f.size(), 576u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "OTTO");
    EXPECT_EQ(sfnt_u16(f, 6), 128u);
    const std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> want = {
        {"CFF ", {156, 12}}, {"OS/2", {168, 96}}, {"cmap", {264, 52}}, {"head", {316, 54}}, {"hhea", {372, 36}},
        {"hmtx", {408, 12}}, {"maxp", {420, 6}}, {"name", {428, 116}}, {"post", {544, 32}}};
    std::vector<Record> recs = records(f);
    ASSERT_EQ(recs.size(), want.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE(want[i].first);
        EXPECT_EQ(recs[i].tag, want[i].first);
        EXPECT_EQ(recs[i].offset, want[i].second.first);
        EXPECT_EQ(recs[i].length, want[i].second.second);
    }
    EXPECT_EQ(sfnt_u16(f, 168 + 2), 600u);      // xAvgCharWidth
    EXPECT_EQ(sfnt_u16(f, 168 + 64), 0x41u);    // usFirstCharIndex
    EXPECT_EQ(sfnt_u16(f, 168 + 66), 0x42u);    // usLastCharIndex
    // The checksum rule holds over the whole file.
    EXPECT_EQ(pdff::table_checksum(f), pdff::kChecksumMagic);
    for (const Record& r : recs) {
        Bytes table(f.begin() + r.offset, f.begin() + r.offset + r.length);
        // The adjustment at byte 8 of head is filled in from the sum of the finished file, so the
        // record's own checksum is taken with that field at zero.
        if (r.tag == "head")
            pdff::put_u32(table, 8, 0);
        EXPECT_EQ(r.checksum, pdff::table_checksum(table)) << r.tag;
    }
}

TEST(OpenTypeWrapper, MetricsFromUnitsPerEm)
{
    Bytes f = small_wrap(2048);
    const size_t head = table_at(f, "head"), os2 = table_at(f, "OS/2"), post = table_at(f, "post");
    // Values scale with the em and lose their fraction toward zero: -0.2 * 2048 = -409.6 is stored
    // as -409, and 0.8 * 2048 = 1638.4 as 1638.
    EXPECT_EQ(s16(f, head + 36), -512);
    EXPECT_EQ(s16(f, head + 38), -409);
    EXPECT_EQ(s16(f, head + 42), 1638);
    EXPECT_EQ(s16(f, os2 + 16), 292);  // ySubscriptYOffset
    EXPECT_EQ(s16(f, os2 + 88), 1433); // sCapHeight
    EXPECT_EQ(s16(f, post + 8), -204);
    EXPECT_EQ(s16(f, post + 10), 102);

    // Five glyphs, three advances, upem unknown: 1000 with default advance 500.
    Bytes g = small_wrap(0, {100, 200, 300}, 5);
    const size_t hmtx = table_at(g, "hmtx");
    EXPECT_EQ(sfnt_u16(g, table_at(g, "head") + 18), 1000u);
    // Entries of hmtx are four bytes, so 12 and 16 are glyphs 3 and 4, the two without a given
    // advance.
    EXPECT_EQ(sfnt_u16(g, hmtx + 12), 500u);
    EXPECT_EQ(sfnt_u16(g, hmtx + 16), 500u);
    // An advance of 65535 reads as -1 in the signed fields.
    Bytes h = small_wrap(1000, {65535}, 1);
    EXPECT_EQ(s16(h, table_at(h, "OS/2") + 2), -1);
    EXPECT_EQ(s16(h, table_at(h, "hhea") + 16), -1);
}

TEST(OpenTypeWrapper, Refusals)
{
    const uint8_t cff[8] = {1, 0, 4, 1, 0, 0, 0, 0};
    const uint8_t bad[8] = {4, 0, 4, 1, 0, 0, 0, 0};
    const std::map<uint32_t, uint16_t> map = {{0x41, 1}};
    // Each call spoils one argument: the leading version byte, the length, the data, the glyph
    // count, the map, the name. An empty result is the only sign of refusal.
    EXPECT_TRUE(pdff::wrap_cff_as_opentype(bad, 8, 1, {}, map, 0, "F").empty());
    EXPECT_TRUE(pdff::wrap_cff_as_opentype(cff, 3, 1, {}, map, 0, "F").empty());
    EXPECT_TRUE(pdff::wrap_cff_as_opentype(nullptr, 0, 1, {}, map, 0, "F").empty());
    EXPECT_TRUE(pdff::wrap_cff_as_opentype(cff, 8, 0, {}, map, 0, "F").empty());
    EXPECT_TRUE(pdff::wrap_cff_as_opentype(cff, 8, 1, {}, {}, 0, "F").empty());
    EXPECT_TRUE(pdff::wrap_cff_as_opentype(cff, 8, 1, {}, map, 0, "").empty());
    // A map whose only entry is outside the BMP still gives a file.
    Bytes f = pdff::wrap_cff_as_opentype(cff, 8, 1, {}, {{0x1F600, 1}}, 0, "F");
    ASSERT_FALSE(f.empty());
    // With no code left that fits 16 bits, the first character falls back to 32.
    EXPECT_EQ(sfnt_u16(f, table_at(f, "OS/2") + 64), 32u);
    EXPECT_EQ(sfnt_u16(f, table_at(f, "OS/2") + 90), 32u);  // usDefaultChar
}

// Builds a file with filler tables in the order given. The version comes in as a char pointer and
// is read as exactly four bytes, so zero bytes in it do no harm. The head table gets its full 54
// bytes because the checksum adjustment lies inside it.
Bytes fake_sfnt(const char* version, const std::vector<std::string>& tags)
{
    std::vector<pdff::SfntTable> tables;
    for (const std::string& t : tags) {
        pdff::SfntTable table;
        table.tag = uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
                    uint8_t(t[3]);
        table.data = Bytes(t == "head" ? 54 : 6, 7);
        tables.push_back(table);
    }
    uint32_t v = uint32_t(uint8_t(version[0])) << 24 | uint32_t(uint8_t(version[1])) << 16 |
                 uint32_t(uint8_t(version[2])) << 8 | uint8_t(version[3]);
    return pdff::assemble_sfnt(v, tables, pdff::HeadAdjust::Zero);
}

TEST(ReplaceCmap, SortsAddsAndRefuses)
{
    Bytes in = fake_sfnt("\x00\x01\x00\x00", {"maxp", "head", "cmap", "glyf"});
    Bytes out = pdff::replace_cmap(in.data(), in.size(), {{0x41, 1}});
    std::vector<std::string> tags;
    for (const Record& r : records(out))
        tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"cmap", "glyf", "head", "maxp"}));
    EXPECT_EQ(sfnt_u16(out, 6), 64u);
    EXPECT_EQ(sfnt_u16(out, 8), 2u);
    EXPECT_EQ(sfnt_u16(out, 10), 0u);
    EXPECT_EQ(pdff::table_checksum(out), pdff::kChecksumMagic);

    Bytes z = fake_sfnt("true", {"zzzz", "head"});
    Bytes added = pdff::replace_cmap(z.data(), z.size(), {{0x41, 1}});
    tags.clear();
    for (const Record& r : records(added))
        tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"cmap", "head", "zzzz"}));
    EXPECT_EQ(std::string(added.begin(), added.begin() + 4), "true");

    // A record that points past the end; no tables at all.
    Bytes broken = in;
    // Moves the first record's offset to the end of the file, so its six bytes lie outside.
    pdff::put_u32(broken, 12 + 8, static_cast<uint32_t>(broken.size()));
    EXPECT_TRUE(pdff::replace_cmap(broken.data(), broken.size(), {{0x41, 1}}).empty());
    Bytes none = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(pdff::replace_cmap(none.data(), none.size(), {{0x41, 1}}).empty());
}

TEST(OpenTypeWrapper, WrappedCffDrawsTheSameOutlinesAsItsOpenTypeFile)
{
    std::vector<uint8_t> otf = fonttest::read_file(fonttest::kOpenTypeCff);
    if (otf.empty())
        GTEST_SKIP() << "no " << fonttest::kOpenTypeCff;
    gfx::TypefaceRef original = fonttest::typeface(otf);
    ASSERT_TRUE(original);
    std::vector<uint8_t> cff = original->tableData(gfx::fontTableTag('C', 'F', 'F', ' '));
    pdft::CffEncoding enc = pdft::read_cff_encoding(cff.data(), cff.size());
    ASSERT_TRUE(enc.ok);
    ASSERT_FALSE(enc.cid_keyed);
    EXPECT_EQ(enc.glyph_count, original->glyphCount());
    // The charset's names agree with FreeType's.
    int named = 0;
    for (const auto& [name, gid] : enc.gid_by_name) {
        EXPECT_EQ(original->glyphName(gid), name);
        ++named;
    }
    EXPECT_GT(named, 300);

    std::map<uint32_t, uint16_t> map;
    // Codes the font maps to glyph 0 are left out, since 0 means no glyph.
    for (uint32_t c = 0x20; c < 0x7F; ++c)
        if (uint16_t g = original->charToGlyph(c))
            map.emplace(c, g);
    // No advances are passed, so only outlines and glyph numbers can be compared. The numbers
    // match because the CFF data goes in unchanged and keeps its glyph order.
    Bytes wrapped = pdff::wrap_cff_as_opentype(cff.data(), cff.size(), enc.glyph_count, {}, map, 1000, "Wrapped");
    gfx::TypefaceRef tf = fonttest::typeface(wrapped);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->familyName(), "Wrapped");
    for (uint32_t c : {'A', 'g', '&', '@'}) {
        SCOPED_TRACE(static_cast<char>(c));
        EXPECT_EQ(tf->charToGlyph(c), original->charToGlyph(c));
        EXPECT_TRUE(fonttest::same_outline(*tf, tf->charToGlyph(c), *original, original->charToGlyph(c), 1e-6));
    }
}

TEST(CffEncoding, RejectsDamagedData)
{
    std::vector<uint8_t> otf = fonttest::read_file(fonttest::kOpenTypeCff);
    if (otf.empty())
        GTEST_SKIP();
    std::vector<uint8_t> cff = fonttest::typeface(otf)->tableData(gfx::fontTableTag('C', 'F', 'F', ' '));
    // Every truncation reads within bounds and fails (or reads a prefix).
    for (size_t cut : {size_t(3), size_t(4), size_t(20), cff.size() / 3, cff.size() / 2}) {
        pdft::CffEncoding e = pdft::read_cff_encoding(cff.data(), cut);
        EXPECT_FALSE(e.ok) << cut;
    }
    std::vector<uint8_t> v2 = cff;
    // Byte 0 is the major version; a header of version 2 is refused even though the rest is
    // intact.
    v2[0] = 2;
    EXPECT_FALSE(pdft::read_cff_encoding(v2.data(), v2.size()).ok);
}

}  // namespace
