/*
 * Checks the path from an installed font family to the PDF objects that embed it, and the width
 * tables used for measuring text. Bytes of an SFNT font are patched at known table offsets, passed
 * to the preparing code, and the record or refusal text is compared; a prepared record is then
 * written as a stream, a descriptor and a font dictionary. One test builds a whole PDF from these
 * texts, parses it with QPDF and has external viewers draw it. The source of font programs is a
 * process-wide reader slot, so tests that need a given reader set it first. Tests on the fixture
 * are skipped when the sample font is not installed.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font_test_util.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/embed_font.h"
#include "pdf/fonts/sfnt_tables.h"
#include "pdf/fonts/std14_widths.h"
#include "pdf/fonts/system_font.h"
#include "pdf/pdf_test_util.h"

// posix_spawnp in run() takes the environment explicitly, and POSIX leaves it to the program to
// declare this variable.
extern char** environ;

namespace {

using pdfm::EmbeddedFont;

std::string dejavu() { auto b = fonttest::read_file(fonttest::kTrueType); return std::string(b.begin(), b.end()); }

// Packs four characters big-endian, as an SFNT directory stores them, so "glyf" becomes 0x676C7966
// and compares directly with u32(). The casts through uint8_t keep a negative char from spreading
// its sign into the upper bits.
uint32_t tag(const char* t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Big-endian read without a bounds check: the caller must know that at + 1 lies inside the string.
// Bytes 04 CD give 1229.
uint32_t u16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
uint32_t u32(const std::string& b, size_t at) { return u16(b, at) << 16 | u16(b, at + 2); }

// Offset of a table of an SFNT file (0 when absent).
size_t table_offset(const std::string& font, const char* t)
{
    // The table count is at byte 4 and the directory starts at byte 12. Each record has 16 bytes:
    // tag, checksum, offset, length; hence the + 8 for the offset.
    for (uint32_t i = 0; i < u16(font, 4); ++i)
        if (u32(font, 12 + 16 * i) == tag(t))
            return u32(font, 12 + 16 * i + 8);
    // Zero can stand for "absent" because the file header occupies offset 0, so no table of a
    // well-formed font starts there.
    return 0;
}

// Renames a table in the directory (the data stays).
std::string rename_table(std::string font, const char* from, const char* to)
{
    // Makes a table unfindable without moving a byte, so all other offsets stay valid. The new tag
    // must have four characters, or the replacement would shift the directory behind it.
    for (uint32_t i = 0; i < u16(font, 4); ++i)
        if (u32(font, 12 + 16 * i) == tag(from))
            font.replace(12 + 16 * i, 4, to);
    return font;
}

void put16(std::string& b, size_t at, uint32_t v)
{
    // Keeps the low 16 bits, high byte first: 700 (0x02BC) is stored as 02 BC. The length of the
    // string does not change, so offsets found before the call still hold.
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v);
}

// The font with its tables as they are except one replaced.
std::string with_table(const std::string& font, const char* t, const pdff::Bytes& data)
{
    gfx::TypefaceRef tf = fonttest::typeface(std::vector<uint8_t>(font.begin(), font.end()));
    std::vector<pdff::SfntTable> tables;
    // Only tags the typeface already has are walked, so a table the font lacks is not added. The
    // file is assembled anew because the replacement may differ in length from the old table.
    for (uint32_t tg : tf->tableTags())
        tables.push_back({tg, tg == tag(t) ? data : tf->tableData(tg), {}});
    pdff::Bytes out = pdff::assemble_sfnt(0x00010000, tables, pdff::HeadAdjust::Compute);
    return std::string(out.begin(), out.end());
}

// Folds success and reason into one string: "" means prepared, anything else is the refusal text.
// The record is copied out after a failure too, so callers check the result before they use it.
std::string prepare(const std::string& bytes, EmbeddedFont* out = nullptr)
{
    EmbeddedFont f;
    std::string why;
    const bool ok = pdfm::prepare_embedded_font(bytes, f, why);
    if (out)
        *out = f;
    return ok ? "" : why;
}

// Loads the sample font afresh for each test, so a test may patch copies of it freely. A skip in
// SetUp keeps the test body from running, which lets the bodies assume a non-empty font.
class Embed : public ::testing::Test {
protected:
    void SetUp() override
    {
        font = dejavu();
        if (font.empty())
            GTEST_SKIP() << "no " << fonttest::kTrueType;
    }
    std::string font;
};

// The lookup hands back a complete SFNT file, so the header fields are recomputed here from the
// table count and compared.
TEST_F(Embed, SystemLookupRebuildsTheFaceFromItsTables)
{
    std::string program, ps, why;
    EXPECT_FALSE(pdfm::system_font_lookup("", program, ps, why));
    EXPECT_EQ(why, "no font family was named");
    EXPECT_FALSE(pdfm::system_font_lookup("No Such Family", program, ps, why));
    EXPECT_EQ(why, "that font is not installed on this machine under that name");

    ASSERT_TRUE(pdfm::system_font_lookup("DejaVu Sans", program, ps, why)) << why;
    EXPECT_EQ(ps, "DejaVuSans");
    EXPECT_EQ(u32(program, 0), 0x00010000u);
    const uint32_t n = u16(program, 4);
    uint32_t pow2 = 1, log = 0;
    // Finds the largest power of two not above n. With 10 tables that is 8 and log is 3, so the
    // three header fields must be 128, 3 and 160 - 128 = 32.
    while (pow2 * 2 <= n)
        pow2 *= 2, ++log;
    EXPECT_EQ(u16(program, 6), 16 * pow2);
    EXPECT_EQ(u16(program, 8), log);
    EXPECT_EQ(u16(program, 10), 16 * n - 16 * pow2);
    // Strictly less, so a tag listed twice fails as well as a wrong order.
    for (uint32_t i = 1; i < n; ++i)
        EXPECT_LT(u32(program, 12 + 16 * (i - 1)), u32(program, 12 + 16 * i));  // sorted by tag
    // Byte 8 of 'head' is the checksum adjustment of the whole file; the rebuilt face carries zero
    // there.
    EXPECT_EQ(u32(program, table_offset(program, "head") + 8), 0u);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(u32(program, 12 + 16 * i + 8) % 4, 0u);

    // A face with CFF outlines comes out as 'OTTO'; by PostScript name too.
    ASSERT_TRUE(pdfm::system_font_lookup("NimbusSans-Bold", program, ps, why)) << why;
    EXPECT_EQ(program.substr(0, 4), "OTTO");
    EXPECT_EQ(ps, "NimbusSans-Bold");
}

// The reader slot outlives a test. This one empties and replaces it several times, and its last
// line puts the system lookup back for whatever runs later in the process.
TEST_F(Embed, ReaderSlotAndInstallation)
{
    pdfm::set_font_program_reader({});
    pdfm::EmbeddedFontResult r;
    int32_t code = -1;
    std::string why;
    EXPECT_FALSE(pdfm::embeddable_font_for_family("DejaVu Sans", r, code, why));
    EXPECT_EQ(code, pdfm::embed_no_reader);
    EXPECT_EQ(why, "this build cannot read the font programs installed on the machine, so it cannot be embedded");

    // This reader fails without giving a reason, so the caller's general text has to appear, with
    // a code different from the one for an empty slot.
    pdfm::set_font_program_reader([](const std::string&, std::string&, std::string&, std::string&) { return false; });
    EXPECT_FALSE(pdfm::embeddable_font_for_family("DejaVu Sans", r, code, why));
    EXPECT_EQ(code, pdfm::embed_reader_refused);
    EXPECT_EQ(why, "the system did not hand over a font program for that family");

    // The reader's program without a 'name' table and without a PostScript
    // name: the family without its blanks names the font.
    const std::string unnamed = rename_table(font, "name", "nane");
    pdfm::set_font_program_reader([&](const std::string&, std::string& program, std::string& ps, std::string&) {
        program = unnamed;
        ps.clear();
        return true;
    });
    ASSERT_TRUE(pdfm::embeddable_font_for_family("DejaVu Sans", r, code, why)) << why;
    EXPECT_EQ(code, pdfm::embed_ok);
    EXPECT_EQ(r.baseFontName, "DejaVuSans");

    // Installing is once per process: a reader set in between stays.
    pdfm::set_font_program_reader({});
    vxm_install_pdf_font_lookup();
    EXPECT_TRUE(pdfm::has_font_program_reader());
    // A reason the reader does write is passed on unchanged. Seeing "mine" also proves that the
    // second install call left this reader in the slot.
    pdfm::set_font_program_reader([](const std::string&, std::string&, std::string&, std::string& w) {
        w = "mine";
        return false;
    });
    vxm_install_pdf_font_lookup();
    EXPECT_FALSE(pdfm::embeddable_font_for_family("DejaVu Sans", r, code, why));
    EXPECT_EQ(why, "mine");
    pdfm::set_font_program_reader(pdfm::system_font_lookup);
}

TEST_F(Embed, LicenceAndStructureRefusals)
{
    const size_t os2 = table_offset(font, "OS/2");
    struct FsCase {
        uint32_t fs_type;
        bool refused;
    };
    // 0x0002 alone refuses, and the extra bits 0x0100 and 0x0200 do not lift it. In 0x000A the bit
    // 0x0008 is set beside 0x0002, and the more permissive bit wins.
    const FsCase fs[] = {{0x0002, true},  {0x0102, true},  {0x0202, true},  {0x0302, true},  {0x0000, false},
                         {0x0004, false}, {0x0008, false}, {0x0100, false}, {0x0200, false}, {0x000A, false}};
    for (const FsCase& c : fs) {
        SCOPED_TRACE(c.fs_type);
        std::string f = font;
        put16(f, os2 + 8, c.fs_type);
        EXPECT_EQ(prepare(f), c.refused ? "the font's licence forbids embedding it in a document (OS/2 fsType = "
                                          "Restricted License embedding)"
                                        : "");
    }
    // The lengths are given explicitly because the literals contain zero bytes, at which the plain
    // const char* constructor would stop.
    std::string zero_tables = std::string("\x00\x01\x00\x00\x00\x00", 6) + std::string(6, '\0');
    std::string outside = font;
    // Byte 12 + 8 is the offset field of the first directory record. Set to the file size, it
    // makes that table begin where the file ends.
    pdfm::put_u32_be(outside, 12 + 8, static_cast<uint32_t>(font.size()));
    // Two records declared, the second cut off; the first table lies inside.
    std::string truncated = std::string("\x00\x01\x00\x00\x00\x02", 6) + std::string(6, '\0') + "glyf" +
                            std::string("\0\0\0\0\0\0\0\0\0\0\0\x0c", 12) + "loca1234";
    struct Case {
        // A null error marks a case whose message depends on which table comes first in the sample
        // font; only the start of the text is compared there.
        const char* name;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"11 bytes", font.substr(0, 11), "the font file is empty or truncated"},
        {"no tables", zero_tables, "the font's table directory is damaged"},
        {"collection", "ttcf" + font.substr(4), "the font is a COLLECTION (.ttc) and one face has to be taken out of "
                                                "it before it can be embedded"},
        {"not sfnt", "%!PS" + font.substr(4), "the font is not a TrueType or OpenType program (a bitmap-only or "
                                              "PostScript-only face cannot be embedded this way)"},
        {"directory cut", truncated, "the font's table directory is truncated"},
        {"outside", outside, nullptr},
        {"no loca", rename_table(font, "loca", "locb"), "the font carries no outline program (no 'glyf' and no 'CFF ' "
                                                        "table) \u2014 a bitmap or colour-only face has nothing to embed"},
        {"no hhea", rename_table(font, "hhea", "hheb"), "the font is missing a table PDF needs (head/hhea/hmtx/maxp)"},
        {"no cmap", rename_table(font, "cmap", "cmaq"),
         "the font has no 'cmap' table, so a text code cannot be mapped to one of its glyphs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = prepare(c.bytes);
        if (c.error)
            EXPECT_EQ(why, c.error);
        else
            EXPECT_EQ(why.rfind("the font's '", 0), 0u) << why;  // names the table
    }
    // 'glyf' without 'loca' but with 'CFF ': prepared as CFF, the file as it came.
    EmbeddedFont cff;
    // 'GSUB' only lends its directory record: its data are not CFF outlines, yet preparation
    // succeeds, so the choice rests on the tags. Both renames are needed, since without a 'CFF '
    // tag the missing 'loca' is a refusal, as the "no loca" case shows.
    const std::string as_cff = rename_table(rename_table(font, "loca", "locb"), "GSUB", "CFF ");
    EXPECT_EQ(prepare(as_cff, &cff), "");
    EXPECT_TRUE(cff.isCff);
    EXPECT_EQ(cff.program, as_cff);
}

TEST_F(Embed, MetricsFlagsAndProgram)
{
    EmbeddedFont f;
    ASSERT_EQ(prepare(font, &f), "");
    EXPECT_FALSE(f.isCff);
    EXPECT_EQ(f.postScriptName, "DejaVuSans");
    // 32 is the PDF descriptor flag for a nonsymbolic font; the slanted copy below must have the
    // italic flag, 64, as well.
    EXPECT_EQ(f.flags, 32);
    // The stem width is derived from the weight class as 50 + (weight / 65)². Weight 400 gives 50
    // + 37.87, and the bold copy with 700 gives 50 + 115.98 = 165.98.
    EXPECT_NEAR(f.stemV, 50 + (400 / 65.0) * (400 / 65.0), 1e-9);  // 87.87
    // One width for each code from 32 to 255, so the width of a code is at index code - 32.
    EXPECT_EQ(f.widths.size(), 224u);
    // The program keeps the ten tables PDF needs, in their order.
    EXPECT_EQ(u16(f.program, 4), 10u);
    // 'cvt ' is among the ten tables, as the bare copy below shows, yet 'glyf' comes first: the
    // directory of the program does not follow the alphabet as the one from the system lookup
    // does.
    EXPECT_EQ(u32(f.program, 12), tag("glyf"));
    EXPECT_EQ(u32(f.program, table_offset(f.program, "head") + 8), 0u);

    const size_t os2 = table_offset(font, "OS/2"), post = table_offset(font, "post");
    std::string bold = font;
    put16(bold, os2 + 4, 700);
    ASSERT_EQ(prepare(bold, &f), "");
    EXPECT_NEAR(f.stemV, 165.98, 0.01);

    std::string slanted = font;
    // The italic angle in 'post' is a signed 16.16 fixed-point number, so -12 degrees is -12 *
    // 65536, stored as FFF40000.
    pdfm::put_u32_be(slanted, post + 4, static_cast<uint32_t>(-12 * 65536));
    ASSERT_EQ(prepare(slanted, &f), "");
    EXPECT_EQ(f.italicAngle, -12);
    EXPECT_EQ(f.flags & 64, 64);

    std::string v1 = font;
    // Version 1 of 'OS/2' ends before the cap height field, so whatever bytes lie there must be
    // ignored and the default of 700 used.
    put16(v1, os2, 1);
    ASSERT_EQ(prepare(v1, &f), "");
    EXPECT_EQ(f.capHeight, 700);
    std::string zero_cap = font;
    // Version 4 does have the field, at byte 88, but a value of zero counts as not given and leads
    // to the same default.
    put16(zero_cap, os2, 4);
    put16(zero_cap, os2 + 88, 0);
    ASSERT_EQ(prepare(zero_cap, &f), "");
    EXPECT_EQ(f.capHeight, 700);

    // Without 'cvt ', 'fpgm' and 'prep' seven tables remain.
    std::string bare = rename_table(rename_table(rename_table(font, "cvt ", "cvu "), "fpgm", "fpgn"), "prep", "preq");
    ASSERT_EQ(prepare(bare, &f), "");
    EXPECT_EQ(u16(f.program, 4), 7u);
    // For 7 tables the largest power of two is 4, so the fields are 64, 2 and 112 - 64 = 48.
    EXPECT_EQ(u16(f.program, 6), 64u);
    EXPECT_EQ(u16(f.program, 8), 2u);
    EXPECT_EQ(u16(f.program, 10), 48u);
}

// A 'cmap' table of format 0 subtables: one per (platform, encoding), each
// mapping 'A' to the given glyph.
pdff::Bytes cmap_of(const std::vector<std::tuple<int, int, int>>& records)
{
    pdff::Bytes t;
    pdff::append_u16(t, 0);
    pdff::append_u16(t, static_cast<uint32_t>(records.size()));
    // Subtables follow the 4-byte header and the 8-byte records. With three records the first
    // starts at 28 and the second at 28 + 262 = 290; 262 is a 6-byte subtable header plus 256
    // glyph bytes.
    const uint32_t first = 4 + 8 * static_cast<uint32_t>(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        pdff::append_u16(t, static_cast<uint32_t>(std::get<0>(records[i])));
        pdff::append_u16(t, static_cast<uint32_t>(std::get<1>(records[i])));
        pdff::append_u32(t, first + 262 * static_cast<uint32_t>(i));
    }
    for (const auto& r : records) {
        pdff::append_u16(t, 0);
        pdff::append_u16(t, 262);
        pdff::append_u16(t, 0);
        // Only 'A' differs between the subtables, so its glyph tells which one was read. Other
        // printable ASCII codes share glyph 3, and the rest map to 0, no glyph.
        for (int c = 0; c < 256; ++c)
            t.push_back(static_cast<uint8_t>(c == 'A' ? std::get<2>(r) : (c >= 32 && c < 127 ? 3 : 0)));
    }
    return t;
}

TEST_F(Embed, CharacterMapChoiceAndWidths)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int>> records;
        int glyph_of_a;  // 0: refused
    };
    // The winning record is placed last in the first case and first in the second, so a reader
    // that simply took the first or the last record would fail one of them.
    const Case cases[] = {
        {"(3,1) wins over (1,0) and (0,3)", {{1, 0, 5}, {0, 3, 6}, {3, 1, 7}}, 7},
        {"(0,4) wins over (1,0)", {{0, 4, 6}, {1, 0, 5}}, 6},
        {"first of two (3,1)", {{3, 1, 8}, {3, 1, 9}}, 8},
        {"symbol only", {{3, 0, 5}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddedFont f;
        std::string why = prepare(with_table(font, "cmap", cmap_of(c.records)), &f);
        if (c.glyph_of_a == 0) {
            EXPECT_EQ(why, "the font's 'cmap' table has no unicode subtable we can read");
            continue;
        }
        ASSERT_EQ(why, "");
        EXPECT_EQ(f.codeToGlyph.at('A'), c.glyph_of_a);
        // No Euro sign in a format 0 map: code 128 takes glyph 0's advance.
        EXPECT_FALSE(pdfm::embedded_font_has_glyph(f, 128));
        gfx::TypefaceRef tf = fonttest::typeface(std::vector<uint8_t>(font.begin(), font.end()));
        // Index 128 - 32 = 96 is the slot of the Euro code. Adding 0.5 before floor rounds to the
        // nearest whole unit, the rounding expected of the widths.
        EXPECT_EQ(f.widths[128 - 32], std::floor(tf->glyphAdvance(0, 1000) + 0.5));
    }
}

TEST(EmbedTables, SubtablesAndAdvances)
{
    // unitsPerEm 2048: an advance of 1229 is 600, 1230 is 601.
    std::string hmtx = std::string("\x04\xcd\x00\x00\x04\xce\x00\x00", 8);
    // The bytes are two metrics of four bytes each, advance then side bearing: 0x04CD = 1229 and
    // 0x04CE = 1230. Scaled to 1000 units they are 600.1 and 600.6, hence 600 and 601.
    EXPECT_EQ(std::floor(pdfm::scaled_advance(hmtx, 0, 2, 1000.0 / 2048, 0) + 0.5), 600);
    EXPECT_EQ(std::floor(pdfm::scaled_advance(hmtx, 0, 2, 1000.0 / 2048, 1) + 0.5), 601);
    EXPECT_EQ(pdfm::scaled_advance(hmtx, 0, 2, 1.0, 7), 1230);  // past numberOfHMetrics: the last
    // With the table starting at byte 4, glyph 1 would be read at byte 8, which is the end of the
    // string; the answer is 0 instead of a read past it.
    EXPECT_EQ(pdfm::scaled_advance(hmtx, 4, 2, 1.0, 1), 0);     // past the file

    // Format 4 whose last segment is 0xFFFF-0xFFFF maps nothing for 0xFFFF.
    pdff::Bytes f4 = pdff::make_cmap_table({{0x41, 3}});
    // Cuts off the 4-byte table header and one 8-byte encoding record, so the subtable itself
    // starts at offset 0.
    std::string s4(f4.begin() + 12, f4.end());
    std::map<uint32_t, uint16_t> map;
    pdfm::read_cmap_subtable(s4, 0, map);
    EXPECT_EQ(map, (std::map<uint32_t, uint16_t>{{0x41, 3}}));

    // Format 12 with 200001 groups decodes nothing; a small one decodes.
    auto f12 = [](uint32_t groups, uint32_t start, uint32_t end) {
        // A 16-byte format 12 header with the group count at byte 12, followed by one group of
        // start, end and first glyph 10. The length field stays zero, and the small case below
        // still decodes.
        std::string s(16, '\0');
        s[1] = 12;
        pdfm::put_u32_be(s, 12, groups);
        std::string g(12, '\0');
        pdfm::put_u32_be(g, 0, start);
        pdfm::put_u32_be(g, 4, end);
        pdfm::put_u32_be(g, 8, 10);
        return s + g;
    };
    map.clear();
    pdfm::read_cmap_subtable(f12(200001, 0x41, 0x42), 0, map);
    EXPECT_TRUE(map.empty());
    // Within a group the glyph grows with the code: 0x1F600 takes glyph 10, and 0x1F601 takes 10 +
    // 1.
    pdfm::read_cmap_subtable(f12(1, 0x1F600, 0x1F601), 0, map);
    EXPECT_EQ(map, (std::map<uint32_t, uint16_t>{{0x1F600, 10}, {0x1F601, 11}}));
    // A group spanning every code point 200000 times over stops at the budget.
    std::string wide = f12(1, 0, 0x10FFFF);
    // Keeps only the header, so that the count can be raised to 200000 and that many identical
    // groups appended.
    wide.resize(16);
    pdfm::put_u32_be(wide, 12, 200000);
    for (int i = 0; i < 200000; ++i)
        wide += f12(1, 0, 0x10FFFF).substr(16);
    map.clear();
    pdfm::read_cmap_subtable(wide, 0, map);
    // 0x110000 is the number of code points from 0 to 0x10FFFF. The first group alone fills the
    // map, and the repeated ones only cost time, which is what the budget bounds.
    EXPECT_EQ(map.size(), 0x110000u);

    // In WinAnsi the codes 0x80 to 0x9F differ from Latin-1 and some are unassigned, as 0x81 is,
    // which gives 0. From 0xA0 up the code equals the code point.
    EXPECT_EQ(pdfm::winansi_to_unicode(0x80), 0x20ACu);
    EXPECT_EQ(pdfm::winansi_to_unicode(0x81), 0u);
    EXPECT_EQ(pdfm::winansi_to_unicode(0x9F), 0x178u);
    EXPECT_EQ(pdfm::winansi_to_unicode(0xE9), 0xE9u);
    EXPECT_EQ(pdfm::sanitize_font_name("My Font+Bold\xc3\xa9"), "MyFontBold");
    // Blanks, '+' and non-ASCII bytes are dropped from a name. Here nothing remains, so a fixed
    // name steps in, since a font name must not be empty.
    EXPECT_EQ(pdfm::sanitize_font_name("\xc3\xa9\xc3\xa8"), "VXEmbeddedFont");
}

TEST(EmbedObjects, ObjectTexts)
{
    EmbeddedFont f;
    f.program = std::string(12345, 'x');
    f.widths.assign(224, 500);
    // A half is rounded away from zero here: -11.5 becomes -12, where floor(x + 0.5) would give
    // -11. The box value -0.4 must come out as "0" and not as "-0".
    f.italicAngle = -11.5;
    f.stemV = 87.87;
    f.xMin = -0.4;
    std::string sd, data, desc, dict;
    ASSERT_TRUE(pdfm::write_embedded_font_objects(f, "Name", 7, 8, sd, data, desc, dict));
    EXPECT_EQ(sd, "<< /Length 12345 /Length1 12345 >>");
    EXPECT_EQ(data.size(), 12345u);
    EXPECT_NE(desc.find("/FontBBox [ 0 0 0 0 ]"), std::string::npos) << desc;
    EXPECT_NE(desc.find("/ItalicAngle -12 "), std::string::npos) << desc;
    EXPECT_NE(desc.find("/StemV 88 /FontFile2 7 0 R >>"), std::string::npos) << desc;
    EXPECT_EQ(dict.rfind("<< /Type /Font /Subtype /TrueType /BaseFont /Name /FirstChar 32 /LastChar 255 /Widths [ 500", 0), 0u);
    EXPECT_NE(dict.find("500 ] /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>"), std::string::npos);
    // For CFF outlines only the stream changes its kind: the descriptor points to it by /FontFile3
    // and the stream names /OpenType, while the font dictionary stays /TrueType.
    f.isCff = true;
    ASSERT_TRUE(pdfm::write_embedded_font_objects(f, "Name", 7, 8, sd, data, desc, dict));
    EXPECT_EQ(sd, "<< /Length 12345 /Subtype /OpenType >>");
    EXPECT_NE(desc.find("/FontFile3 7 0 R"), std::string::npos);
    EXPECT_NE(dict.find("/Subtype /TrueType"), std::string::npos);

    // A record that was never prepared writes nothing.
    EmbeddedFont empty;
    EXPECT_FALSE(pdfm::write_embedded_font_objects(empty, "Name", 7, 8, sd, data, desc, dict));
    // The four strings still held the texts of the call before, so this shows that a refusal
    // clears them.
    EXPECT_TRUE(sd.empty() && data.empty() && desc.empty() && dict.empty());
    // The program is still there, but 10 widths do not cover the codes 32 to 255, so the record is
    // refused as well.
    f.widths.resize(10);
    EXPECT_FALSE(pdfm::write_embedded_font_objects(f, "Name", 7, 8, sd, data, desc, dict));
}

// Runs a program without a shell; true when it exits with 0.
bool run(const std::vector<std::string>& args)
{
    // The pointers borrow the strings in args, which must stay unchanged until the spawn call
    // returns. The closing null pointer ends the list, as exec requires.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that is missing, exits with another code or dies by a signal gives false, so
    // callers can treat a missing tool as "did not run".
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Dark pixels of a binary PGM (P5) file.
int dark_pixels(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixels whose value happens to be that of a blank.
    in.get();
    std::string px((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int dark = 0;
    for (unsigned char c : px)
        dark += c < 128;
    // A file that is absent or of another format gives -1, which fails a "greater than" check just
    // as a blank page does.
    return magic == "P5" ? dark : -1;
}

TEST_F(Embed, DejaVuSansEmbedsParsesAndRenders)
{
    pdfm::set_font_program_reader(pdfm::system_font_lookup);
    pdfm::EmbeddedFontResult r;
    int32_t code = -1;
    std::string why;
    ASSERT_TRUE(pdfm::embeddable_font_for_family("DejaVu Sans", r, code, why)) << why;
    // /Widths are the hmtx advances of the mapped glyphs.
    gfx::TypefaceRef tf = fonttest::typeface(std::vector<uint8_t>(font.begin(), font.end()));
    for (const auto& [c, gid] : r.font.codeToGlyph)
        EXPECT_EQ(r.font.widths[static_cast<size_t>(c - 32)], std::floor(tf->glyphAdvance(gid, 1000) + 0.5)) << c;

    std::string sd, data, desc, dict;
    // Numbers 6 and 7 must agree with the places of the stream and the descriptor in the list
    // below, which counts from 1; moving an entry there breaks the references.
    ASSERT_TRUE(pdfm::write_embedded_font_objects(r.font, r.baseFontName, 6, 7, sd, data, desc, dict));
    // Bytes E9 and 80 are é and the Euro sign in WinAnsi, so the page also uses codes beyond
    // ASCII.
    const std::string content = "BT /F1 36 Tf 20 40 Td (Hxg \xe9\x80) Tj ET";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        pdftest::stream_obj("", content),
        dict,
        sd.substr(0, sd.size() - 2) + ">>\nstream\n" + data + "\nendstream",
        desc,
    };
    // The font dictionary (5) names descriptor 7, which names the file 6.
    const std::string pdf = pdftest::raw_pdf(objs);
    QPDF q;
    q.processMemoryFile("embedded", pdf.data(), pdf.size());
    EXPECT_TRUE(q.getWarnings().empty());
    QPDFObjectHandle fontdict = q.getObjectByID(5, 0);
    EXPECT_EQ(fontdict.getKey("/Widths").getArrayNItems(), 224);
    EXPECT_EQ(fontdict.getKey("/FontDescriptor").getKey("/FontFile2").getStreamData(qpdf_dl_all)->getSize(),
              r.font.program.size());

    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char dir[] = "/tmp/vxm-embed-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string base = dir;
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a viewer opens it.
        std::ofstream(base + "/f.pdf", std::ios::binary) << pdf;
    }
    bool drawn = false;
    // At 72 dpi a point is a pixel, so the page is 300 by 100. The pixel check applies only to a
    // viewer that ran, and either one is enough for the test.
    if (run({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", base + "/m.pgm", base + "/f.pdf"})) {
        EXPECT_GT(dark_pixels(base + "/m.pgm"), 200);
        drawn = true;
    }
    if (run({"pdftoppm", "-r", "72", "-gray", "-singlefile", base + "/f.pdf", base + "/p"})) {
        EXPECT_GT(dark_pixels(base + "/p.pgm"), 200);
        drawn = true;
    }
    // rmdir removes only an empty directory, so the files go first; removing one that was not
    // written fails without harm.
    std::remove((base + "/f.pdf").c_str());
    std::remove((base + "/m.pgm").c_str());
    std::remove((base + "/p.pgm").c_str());
    rmdir(dir);
    if (!drawn)
        GTEST_SKIP() << "neither mutool nor pdftoppm ran";
}

TEST_F(Embed, MintingReusesALiveFontOfTheSameName)
{
    pdfm::Doc doc;
    const std::string pdf = pdftest::make_pdf();
    ASSERT_TRUE(pdfm::Doc::open(doc, pdf, "").ok);
    pdfm::EmbeddedFontResult r;
    std::string why;
    ASSERT_EQ(prepare(font, &r.font), "");
    r.baseFontName = "DejaVuSans";
    std::vector<int32_t> rows;
    const int32_t first = pdfm::mint_embedded_font(doc, r, &rows);
    // The rows are indices into doc.minted, in the order stream, descriptor, font dictionary. The
    // returned value is the object number of the last, the one a page's resources would name.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(first, doc.minted_number(rows[2]));
    EXPECT_TRUE(doc.minted[static_cast<size_t>(rows[0])].is_stream);
    EXPECT_NE(doc.minted[static_cast<size_t>(rows[1])].text.find(std::to_string(doc.minted_number(rows[0])) + " 0 R"),
              std::string::npos);
    // Not live yet (its step was not applied): a second embedding mints anew.
    EXPECT_NE(pdfm::mint_embedded_font(doc, r, nullptr), first);
    // Does by hand what applying the step would do. From here on the name lookup finds the font,
    // and the next call returns its number without adding rows.
    for (int32_t row : rows)
        doc.minted[static_cast<size_t>(row)].live = true;
    std::vector<int32_t> again;
    EXPECT_EQ(pdfm::mint_embedded_font(doc, r, &again), first);
    EXPECT_TRUE(again.empty());
    pdfm::EmbeddedFontResult refused;
    // A result without a prepared font yields 0, which is no valid object number.
    EXPECT_EQ(pdfm::mint_embedded_font(doc, refused, &again), 0);
}

TEST(StandardWidths, TablesAndMeasuring)
{
    struct Case {
        const char* name;
        int code;
        int width;  // -1: no table
    };
    const Case cases[] = {
        {"Helvetica", 'A', 667},          {"Helvetica-Bold", 'A', 722},    {"Times-Roman", 'A', 722},
        {"Times-Bold", 'A', 722},         {"Times-Italic", 'A', 611},      {"Times-BoldItalic", 'A', 667},
        {"Helvetica", 'a', 556},          {"Times-Roman", 'a', 444},       {"Helvetica-Oblique", 'a', 556},
        {"Helvetica", ' ', 278},          {"Helvetica-Bold", '"', 474},    {"Times-Roman", '+', 564},
        {"Helvetica", 166, 260},          {"Helvetica", 191, 611},         {"Helvetica", 0x80, 0},
        {"Helvetica", 159, 0},            {"Courier", 'W', 600},           {"Courier-Bold", 0x90, 0},
        {"Arial,BoldItalic", 'A', 722},   {"TimesNewRomanPS-ItalicMT", 'A', 611},
        {"ABCDEF+Courier-Bold", 'i', 600}, {"Symbol", 'A', -1},            {"ZapfDingbats", 'A', -1},
        // The published metrics of plus-minus, micro and division.
        {"Helvetica", 177, 584},          {"Helvetica", 181, 556},         {"Times-Roman", 247, 564},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
        const int16_t* t = pdfm::standard14_widths(c.name);
        if (c.width < 0) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        // The tables start at code 32, like the widths of an embedded font. A width of 0 marks a
        // code without a glyph, which the measuring function below handles separately.
        EXPECT_EQ(t[c.code - 32], c.width);
    }
    EXPECT_EQ(pdfm::standard14_widths("ABCDEF+"), nullptr);  // seven bytes: not a subset tag

    // À is measured like a plain A, whose width is 667, or 722 in bold; the result is in ems, a
    // thousandth of the table units.
    EXPECT_DOUBLE_EQ(pdfm::width_em_for("Helvetica")("\xc0"), 0.667);
    EXPECT_DOUBLE_EQ(pdfm::width_em_for("Helvetica-Bold")("\xc0"), 0.722);
    EXPECT_DOUBLE_EQ(pdfm::width_em_for("Arial")("\xc0"), 0.667);
    EXPECT_DOUBLE_EQ(pdfm::width_em_for("Helvetica")(""), 0);
    EXPECT_DOUBLE_EQ(pdfm::width_em_for("Courier")("0123456789"), 6.0);
    // A family without a table counts 556 for each character: 2 * 0.556 = 1.112.
    EXPECT_DOUBLE_EQ(pdfm::width_em_for("Futura")("ab"), 1.112);
    EXPECT_DOUBLE_EQ(pdfm::width_em_for("Helvetica")("\t\x80"), 1.112);  // no glyph: 556 each

    EmbeddedFont e;
    e.widths.assign(224, 0);
    e.widths[0x80 - 32] = 640;
    e.widths['A' - 32] = 700;
    pdfm::WidthEm measure = pdfm::width_em_for_face(&e, "Ignored");
    e.widths.clear();  // the function keeps its own copy
    // The tab lies below code 32 and adds nothing, so the sum is 0.700 + 0.640. The standard fonts
    // above differ: there a tab counts 0.556.
    EXPECT_DOUBLE_EQ(measure("\tA\x80"), 1.34);
    // Without an embedded face the name decides, here Courier with 0.6 for each character.
    EXPECT_DOUBLE_EQ(pdfm::width_em_for_face(nullptr, "Courier")("ab"), 1.2);
}

}  // namespace
