/*
 * Builds a small PDF in memory with one font of each embedded kind and checks how the font cache
 * loads, shares, counts and releases their programs. The fixture wraps installed fonts as PDF
 * objects and opens the result, so the cache tests work from object numbers alone. Other tests
 * skip the document and feed hand-built dictionaries or synthetic Type 1 programs straight to the
 * loading and conversion functions. In the tests that draw, an entry is fetched first and then
 * prepared, and only after that are its typeface and converted CFF data examined.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "font_test_util.h"
#include "gfx/font_manager.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/type1_cff.h"
#include "pdf/pdf_test_util.h"
#include "type1_test_util.h"

namespace {

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The installed Type 1 program as a PFB image: clear text, binary eexec
// section, trailer.
std::string as_pfb(const std::string& raw)
{
    // Five letters plus the one byte that ends the line, so the binary part starts exactly at the
    // first encrypted byte. The input has to contain the word.
    const size_t eexec = raw.find("eexec") + 6;
    // The trailer of a Type 1 program is lines of 64 ASCII zeros, so the first such run after
    // eexec ends the encrypted section.
    const size_t zeros = raw.find(std::string(64, '0'), eexec);
    // Segment type 1 is text and type 2 is binary; the closing 0x80 0x03 pair is the PFB end
    // marker and carries no length.
    return t1test::pfb_segment(1, raw.substr(0, eexec)) + t1test::pfb_segment(2, raw.substr(eexec, zeros - eexec)) +
           t1test::pfb_segment(1, raw.substr(zeros)) + "\x80\x03";
}

// A page showing "Hello" in four fonts: /T1 (Type 1, PFB), /C (bare CFF),
// /TT (TrueType) and /T3 (Type 3). Objects: 1 catalog, 2 pages, 3 page,
// 4 content, 5-7 Type 1 font/descriptor/program, 8-10 CFF, 11-13 TrueType,
// 14 Type 3 font, 15 its glyph procedure.
struct Fixture {
    std::string pdf;
    std::string type1, cff, truetype;
};

Fixture four_fonts()
{
    Fixture f;
    f.type1 = as_pfb(str(fonttest::read_file(fonttest::kType1Program)));
    gfx::TypefaceRef roman = fonttest::typeface(fonttest::read_file(fonttest::kOpenTypeCff));
    // The bare CFF program is cut out of the OpenType file's 'CFF ' table. If the typeface fails
    // to load, the string stays empty and SetUp skips the test.
    f.cff = roman ? str(roman->tableData(gfx::fontTableTag('C', 'F', 'F', ' '))) : "";
    f.truetype = str(fonttest::read_file(fonttest::kTrueType));
    // The key decides which program entry the descriptor has, and the file argument is the object
    // number of the stream: ("/FontFile", 7) ends in "/FontFile 7 0 R".
    auto descriptor = [](const char* name, const char* key, int file) {
        return std::string("<< /Type /FontDescriptor /FontName /") + name +
               " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
               "/StemV 80 " + key + " " + std::to_string(file) + " 0 R >>";
    };
    // Position in this list is the object number, counted from 1. The references such as "6 0 R"
    // and the numbers the tests pass to font() depend on it, so inserting an object anywhere but
    // at the end means renumbering both.
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /T1 5 0 R "
        "/C 8 0 R /TT 11 0 R /T3 14 0 R >> >> >>",
        pdftest::stream_obj("", "BT /T1 12 Tf 10 150 Td (Hello) Tj /C 12 Tf 0 -30 Td (Hello) Tj /TT 12 Tf 0 -30 Td "
                                "(Hello) Tj /T3 12 Tf 0 -30 Td (H) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 6 0 R >>",
        descriptor("NimbusSans-Regular", "/FontFile", 7),
        pdftest::stream_obj("/Length1 1 /Length2 1 /Length3 0", f.type1),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans /FontDescriptor 9 0 R >>",
        descriptor("ABCDEF+NimbusSans", "/FontFile3", 10),
        pdftest::stream_obj("/Subtype /Type1C", f.cff),
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /FontDescriptor 12 0 R >>",
        descriptor("DejaVuSans", "/FontFile2", 13),
        pdftest::stream_obj("/Length1 1", f.truetype),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /H 15 0 R "
        ">> /Encoding << /Differences [72 /H] >> /FirstChar 72 /LastChar 72 /Widths [10] >>",
        pdftest::stream_obj("", "10 0 d0 0 0 10 10 re f"),
    };
    f.pdf = pdftest::raw_pdf(objs);
    return f;
}

// Gives each test its own open document, and with it a fresh font cache, so tallies and byte
// counts start from nothing.
class FontCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx = four_fonts();
        // A skip inside SetUp also keeps the test body from running, so the tests can rely on all
        // three programs being present.
        if (fx.type1.size() < 100 || fx.cff.empty() || fx.truetype.empty())
            GTEST_SKIP() << "installed fonts missing";
        // A fatal failure here likewise stops the body, so no test touches a document that did not
        // open.
        ASSERT_TRUE(pdfm::Doc::open(doc, fx.pdf, "").ok);
    }
    QPDFObjectHandle font(int obj) { return doc.qpdf->getObjectByID(obj, 0); }

    Fixture fx;
    pdfm::Doc doc;
    const gfx::FontManager* fm = &gfx::FontManager::Default();
};

// Runs each embedded program through the cache and compares its glyph outlines with those of the
// same program loaded directly. The tally at the end depends on the calls made before it.
TEST_F(FontCacheTest, OneTypefacePerFontObjectDrawingAsFreeTypeDraws)
{
    struct Case {
        int obj;
        const char* key;
        bool type1, bare_cff;
        std::string program;  // what FreeType loads for comparison
    };
    // The flags follow the program, not the /Subtype: object 8 is declared /Type1 too, but its
    // /FontFile3 holds bare CFF, so type1 is false there.
    const Case cases[] = {
        {5, "/FontFile", true, false, fx.type1},
        {8, "/FontFile3", false, true, fx.cff},
        {11, "/FontFile2", false, false, fx.truetype},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto entry = pdff::font_entry_for(doc, font(c.obj));
        ASSERT_TRUE(entry->data);
        EXPECT_TRUE(entry->data->loaded);
        EXPECT_EQ(entry->data->key, c.key);
        EXPECT_EQ(entry->data->type1, c.type1);
        EXPECT_EQ(entry->data->bare_cff, c.bare_cff);
        // The typeface, direct_typeface and type1_cff checks below all describe the entry as this
        // call leaves it.
        pdff::prepare_draw_typeface(*entry, font(c.obj), fm);
        ASSERT_TRUE(entry->typeface);
        // CFF and TrueType programs have a direct typeface. A Type 1 program has none, because it
        // is drawn through its conversion to CFF, which the type1_cff check below finds non-empty
        // for that font alone.
        EXPECT_EQ(entry->direct_typeface == nullptr, c.type1);
        EXPECT_EQ(pdff::font_entry_for(doc, font(c.obj)), entry);  // one entry per font object
        EXPECT_EQ(entry->type1_cff.empty(), !c.type1);

        gfx::TypefaceRef freetype = fonttest::typeface(std::vector<uint8_t>(c.program.begin(), c.program.end()));
        ASSERT_TRUE(freetype);
        // The distinct letters of "Hello"; the second l would test nothing new.
        for (char ch : std::string("Helo")) {
            SCOPED_TRACE(ch);
            const std::string name(1, ch);
            // Glyph numbers are looked up separately on each side and never compared, since a
            // conversion need not keep the numbering. Only the outlines must agree.
            const uint16_t ours = entry->typeface->charToGlyph(static_cast<uint8_t>(ch));
            // For the Type 1 and CFF programs the reference glyph is found by name, which for a
            // letter is the letter itself: 'H' is glyph /H. Building a std::string makes the key
            // comparison one of text, not of pointers.
            const uint16_t theirs = c.key == std::string("/FontFile2") ? freetype->charToGlyph(static_cast<uint8_t>(ch))
                                                                        : freetype->glyphForName(name);
            // Glyph 0 is .notdef, so this rules out a character that is not mapped.
            ASSERT_NE(ours, 0);
            EXPECT_TRUE(fonttest::same_outline(*entry->typeface, ours, *freetype, theirs));
        }
    }
    // The Type 3 font has no program.
    auto t3 = pdff::font_entry_for(doc, font(14));
    // Preparing a font without a program must leave the typeface null, not fail.
    pdff::prepare_draw_typeface(*t3, font(14), fm);
    EXPECT_FALSE(t3->data->found);
    EXPECT_FALSE(t3->typeface);

    // Three programs loaded, of which one was converted from Type 1, and the Type 3 font counts as
    // missing. Every embedded font was asked for twice above, so loaded being 3 and not 6 shows
    // that a cache hit is not counted again.
    pdff::FontTally tally = doc.font_cache->tally();
    EXPECT_EQ(tally.loaded, 3);
    EXPECT_EQ(tally.converted, 1);
    EXPECT_EQ(tally.refused, 0);
    EXPECT_EQ(tally.missing, 1);
}

// Sharing is keyed on the indirect object. The second half follows one entry through the release
// of its program bytes.
TEST_F(FontCacheTest, RecordsAreSharedPerIndirectObject)
{
    auto a = pdff::cached_font_data(doc, font(8));
    EXPECT_EQ(pdff::cached_font_data(doc, font(8)), a);
    // The copy is a direct object without an object number, so the cache has nothing to find it by
    // and builds a new record for each call.
    QPDFObjectHandle direct = font(8).shallowCopy();
    auto d1 = pdff::cached_font_data(doc, direct);
    auto d2 = pdff::cached_font_data(doc, direct);
    // Both records are still held here, so differing pointers really mean two records and not an
    // address used again.
    EXPECT_NE(d1, d2);
    // The copy still refers to the same descriptor, 9 0 R, so the program read through it is
    // identical.
    EXPECT_EQ(d1->bytes, a->bytes);
    auto p1 = pdff::font_entry_for(doc, direct);
    EXPECT_NE(pdff::font_entry_for(doc, direct), p1);

    // Program bytes go once the renderer and the registration are done.
    auto entry = pdff::font_entry_for(doc, font(5));
    pdff::prepare_draw_typeface(*entry, font(5), fm);
    // Release needs both flags. With only this one set the call must change nothing, which the
    // next check shows.
    entry->renderer_done = true;
    pdff::release_program_bytes(*entry);
    EXPECT_FALSE(entry->data->bytes.empty());
    entry->inventory_done = true;
    pdff::release_program_bytes(*entry);
    // Once both flags are set, the original program and the converted CFF data go together, while
    // the typeface stays usable without them.
    EXPECT_TRUE(entry->data->bytes.empty());
    EXPECT_TRUE(entry->type1_cff.empty());
    EXPECT_TRUE(entry->typeface);
}

TEST_F(FontCacheTest, ProgramsCountInTheDocumentBudgetAndOutlastIt)
{
    auto truetype = pdff::font_entry_for(doc, font(11));
    auto type1 = pdff::font_entry_for(doc, font(5));
    // Preparing comes before the sum below because the converted CFF data counts as well as the
    // original program.
    pdff::prepare_draw_typeface(*type1, font(5), fm);
    ASSERT_TRUE(doc.font_cache);
    EXPECT_EQ(doc.font_cache->budget(), doc.memory_budget.get());
    const uint64_t programs = fx.truetype.size() + type1->data->bytes.size() + type1->type1_cff.size();
    // A lower bound only: the cache and the document budget may hold more than these three
    // buffers.
    EXPECT_GE(doc.font_cache->held_bytes(), programs);
    EXPECT_GE(doc.memory_budget->bytes_in_use(), programs);

    // A spent budget takes nothing of them: the entries stay the document's.
    doc.memory_budget->set_limit(0);
    doc.memory_budget->settle();
    EXPECT_EQ(pdff::font_entry_for(doc, font(11)), truetype);
    EXPECT_EQ(truetype->data->bytes.size(), fx.truetype.size());

    // Released program bytes no longer count.
    type1->renderer_done = type1->inventory_done = true;
    pdff::release_program_bytes(*type1);
    // An exact match this time: both Type 1 buffers are gone, and the TrueType program, never
    // marked done, is all that remains.
    EXPECT_EQ(doc.font_cache->held_bytes(), fx.truetype.size());
}

// Checks which descriptor and which program key are chosen for incomplete or contradictory font
// dictionaries, without a document or cache.
TEST(FontData, DescriptorKeysAndOddDictionaries)
{
    // The trailing numbers are object numbers, used by the references here and by the case table.
    std::vector<std::string> objs = {
        "<< /Type /Catalog >>",
        "<< /Type /Font /Subtype /Type3 /FontDescriptor 7 0 R >>",                        // 2
        "<< /Type /Font /Subtype /Type1 /BaseFont /X >>",                                  // 3
        "<< /Type /Font /Subtype /Type0 /DescendantFonts [] /FontDescriptor 7 0 R >>",    // 4
        "<< /Type /Font /Subtype /TrueType /FontDescriptor 6 0 R >>",                      // 5
        "<< /FontFile3 8 0 R /FontFile2 9 0 R /FontFile 9 0 R >>",                         // 6
        "<< /FontFile3 8 0 R >>",                                                          // 7
        pdftest::stream_obj("/Subtype /OpenType", "OTTO and more"),                        // 8
        pdftest::stream_obj("/Filter /FlateDecode", "not flate"),                          // 9
        "<< /Type /Font /Subtype /Type0 /DescendantFonts [11 0 R] >>",                     // 10
        "<< /Type /Font /Subtype /CIDFontType0 /FontDescriptor 7 0 R >>",                  // 11
    };
    // QPDF reads from this buffer without copying it, so the string must outlive q. Declaring it
    // first ensures that.
    std::string pdf = pdftest::raw_pdf(objs);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("fonts", pdf.data(), pdf.size());
    struct Case {
        int obj;
        bool found, loaded;
        const char* key;
        bool bare_cff;
    };
    // In object 6 the /FontFile3 stream would decode, yet case 5 must report /FontFile2 as found
    // but not loaded: the key is settled by preference before decoding, and a failure does not
    // move on to the next key.
    const Case cases[] = {
        {2, false, false, "", false},             // Type 3
        {3, false, false, "", false},             // no descriptor
        {4, true, true, "/FontFile3", false},     // empty /DescendantFonts: its own descriptor
        {5, true, false, "/FontFile2", false},    // FontFile2 first; undecodable, no other tried
        {10, true, true, "/FontFile3", false},    // through the descendant; OTTO is not bare CFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj);
        // The second argument asks for the stream to be decoded. The probe after the loop passes
        // false and gets found set, with no bytes and loaded false.
        pdff::CachedFontData d = pdff::load_font_data(q.getObjectByID(c.obj, 0), true);
        EXPECT_EQ(d.found, c.found);
        EXPECT_EQ(d.loaded, c.loaded);
        EXPECT_EQ(d.key, c.key);
        EXPECT_EQ(d.bare_cff, c.bare_cff);
        // Holds for every case because none of them ends up with /FontFile as its key.
        EXPECT_FALSE(d.type1);
    }
    pdff::CachedFontData probe = pdff::load_font_data(q.getObjectByID(4, 0), false);
    EXPECT_TRUE(probe.found);
    EXPECT_FALSE(probe.loaded);
    EXPECT_TRUE(probe.bytes.empty());
}

// A synthetic Type 1 program whose bytes differ by its name.
std::vector<uint8_t> program_named(const std::string& name, bool glyph_names = true)
{
    t1test::Program p = t1test::basic();
    p.font_name = name;
    // Names such as g1 say nothing about a character, so only the built-in encoding links codes to
    // glyphs: 65 to g1, which is glyph 1, and 66 to g2, which is glyph 2.
    if (!glyph_names) {
        p.glyphs = {{".notdef", t1test::cs({0, 250, t1test::hsbw, t1test::endchar})},
                    {"g1", t1test::square(600)},
                    {"g2", t1test::square(700)}};
        p.encoding = "256 array\ndup 65 /g1 put\ndup 66 /g2 put\nreadonly";
    }
    std::string s = t1test::pfa(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Conversions are cached by program content. The test fills the cache to its 32 entries and then
// adds one more to see which goes.
TEST(Type1Programs, ConvertedOnceAndEvictedFirstInFirstOut)
{
    // An address in every font name makes these programs differ from the ones other tests load.
    // Taking the address of tag in its own initializer is valid because its value is not read.
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(&tag));
    std::vector<std::vector<uint8_t>> programs;
    for (int i = 0; i < 34; ++i)
        programs.push_back(program_named("Evict" + tag + "x" + std::to_string(i)));
    auto first = pdff::load_type1_program(programs[0]);
    ASSERT_TRUE(first->ok) << first->error;
    // Together with programs[0] this makes 32 insertions. Entries left by earlier tests are older
    // and leave first, so programs[0] is now the oldest.
    for (int i = 1; i < 32; ++i)
        pdff::load_type1_program(programs[static_cast<size_t>(i)]);
    // This hit must not renew the entry's age. With least-recently-used eviction programs[0] would
    // survive the next insertion, and the check after it would fail.
    EXPECT_EQ(pdff::load_type1_program(programs[0]), first);  // still there, 32 entries
    pdff::load_type1_program(programs[32]);                    // evicts the first inserted
    // The test still holds the evicted result in first, so the new conversion cannot land at the
    // same address.
    EXPECT_NE(pdff::load_type1_program(programs[0]), first);
    EXPECT_FALSE(pdff::load_type1_program({})->ok);
}

// Without usable glyph names, codes of the built-in encoding are placed at 0xF000 plus the code.
TEST(Type1Programs, BuiltInEncodingMapsAtF000)
{
    const gfx::FontManager* fm = &gfx::FontManager::Default();
    std::vector<uint8_t> cff;
    // No map is passed, so the built-in encoding applies. The family name comes from the program
    // itself, and the last argument receives the converted CFF data.
    gfx::TypefaceRef tf = pdff::make_type1_typeface(program_named("NoNames", false), fm, "", nullptr, &cff);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->familyName(), "NoNames");
    EXPECT_FALSE(cff.empty());
    // Code 65 is 0x41, so g1 is found at 0xF000 + 0x41 = 0xF041, and g2 one above it.
    EXPECT_EQ(tf->charToGlyph(0xF041), 1);
    EXPECT_EQ(tf->charToGlyph(0xF042), 2);
    // A caller's map takes precedence over the built-in encoding.
    pdff::CodeMap map = {{'x', 2}};
    tf = pdff::make_type1_typeface(program_named("NoNames", false), fm, "Mapped", &map);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->charToGlyph('x'), 2);
    // The caller's map replaces the built-in encoding and is not merged with it, so the old code
    // now gives glyph 0.
    EXPECT_EQ(tf->charToGlyph(0xF041), 0);
}

// A tiny program can ask for an enormous amount of work. Conversion must give up, return no
// typeface and count a single refusal.
TEST(Type1Programs, HostileProgramsAreRefusedAndCounted)
{
    // Subroutines calling each other eight times over, ten levels deep.
    t1test::Program p = t1test::basic();
    p.font_name = "Hostile" + std::to_string(reinterpret_cast<uintptr_t>(&p));
    // Subroutine i calls i + 1 eight times, and number 10 only returns. Running number 0 in full
    // would enter number 10 a total of 8^10 = 1,073,741,824 times. The numbering relies on p.subrs
    // being empty at the start.
    for (int i = 0; i < 11; ++i) {
        std::vector<t1test::Item> body;
        for (int k = 0; k < 8 && i < 10; ++k)
            body.insert(body.end(), {i + 1, t1test::callsubr});
        body.push_back(t1test::ret);
        p.subrs.push_back(t1test::cs(body));
    }
    // Replaces the charstring of /A, the glyph named in the expected error, with one that enters
    // the chain at subroutine 0.
    p.glyphs[1].second = t1test::cs({0, 600, t1test::hsbw, 0, t1test::callsubr, t1test::endchar});
    const std::string program = t1test::pfa(p);
    // The counters are shared by all tests in the process, so only the difference between two
    // readings means anything.
    const pdff::Type1CacheStats before = pdff::type1_cache_stats();
    pdff::CachedFontData data;
    // Filled in by hand as a successful load would leave it, so that the refusal can come only
    // from the conversion.
    data.found = data.loaded = data.type1 = true;
    data.key = "/FontFile";
    data.bytes.assign(program.begin(), program.end());
    EXPECT_FALSE(pdff::make_typeface(data, &gfx::FontManager::Default(), "Hostile"));
    const pdff::Type1CacheStats after = pdff::type1_cache_stats();
    EXPECT_EQ(after.refusals - before.refusals, 1u);
    // Read after the second snapshot, so this call cannot affect the count checked above.
    EXPECT_EQ(pdff::load_type1_program(data.bytes)->error, "charstring /A does not interpret");
}

// The given base typeface is returned as it is unless the requested map makes a rebuild necessary;
// rebuilt reports which of the two happened.
TEST(MakeTypeface, CharacterMapsAreReplacedOnlyWhenNeeded)
{
    std::vector<uint8_t> ttf = fonttest::read_file(fonttest::kTrueType);
    if (ttf.empty())
        GTEST_SKIP();
    const gfx::FontManager* fm = &gfx::FontManager::Default();
    pdff::CachedFontData data;
    data.found = data.loaded = true;
    data.key = "/FontFile2";
    data.bytes = ttf;
    gfx::TypefaceRef base = fonttest::typeface(ttf);
    const uint16_t a = base->charToGlyph('A'), b = base->charToGlyph('B');

    // Starts as true so that the first EXPECT_FALSE proves the call wrote to it.
    bool rebuilt = true;
    pdff::CodeMap same = {{'A', a}};
    // Replacement is allowed here, but the map agrees with the program, so nothing is rebuilt.
    EXPECT_EQ(pdff::make_typeface(data, fm, "", &rebuilt, &same, true, nullptr, &base), base);
    EXPECT_FALSE(rebuilt);
    pdff::CodeMap other = {{'A', b}};
    // The map sends 'A' to the glyph of 'B', but with the flag false a code the program already
    // maps keeps its own glyph.
    EXPECT_EQ(pdff::make_typeface(data, fm, "", &rebuilt, &other, false, nullptr, &base), base);
    gfx::TypefaceRef swapped = pdff::make_typeface(data, fm, "", &rebuilt, &other, true, nullptr, &base);
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(swapped->charToGlyph('A'), b);
    // Codes the program does not map at all are added.
    pdff::CodeMap pua = {{0xE000, a}};
    // The flag is false again, yet this one rebuilds: 0xE000 has no glyph in the program, so
    // adding it overrides nothing.
    gfx::TypefaceRef added = pdff::make_typeface(data, fm, "", &rebuilt, &pua, false, nullptr, &base);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(added->charToGlyph(0xE000), a);

    EXPECT_TRUE(pdff::maps_any_code(base, {{'A', 1}}));
    EXPECT_FALSE(pdff::maps_any_code(base, {{0xE000, 1}, {0x1F600, 1}}));
    // maps_differently compares the glyphs themselves, so the map holding the program's own glyph
    // for 'A' does not count as a difference.
    EXPECT_FALSE(pdff::maps_differently(base, same));
    EXPECT_TRUE(pdff::maps_differently(base, other));
    EXPECT_FALSE(pdff::maps_any_code(nullptr, same));

    // The bytes are still in place, so the loaded flag alone is enough to prevent a typeface.
    data.loaded = false;
    EXPECT_FALSE(pdff::make_typeface(data, fm, "", &rebuilt));
    EXPECT_FALSE(pdff::make_typeface(data, nullptr, ""));
}

}  // namespace
