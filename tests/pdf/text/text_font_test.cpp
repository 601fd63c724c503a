#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/predefined_cmaps.h"
#include "pdf/pdf_test_util.h"
#include "pdf/text/text_font.h"
#include "pdf/text/width_provider.h"

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

std::string file_bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Font dictionaries parsed into a private document; streams attached by key.
class Fonts {
public:
    Fonts() { q_.emptyPDF(); }

    QPDFObjectHandle dict(const std::string& text) { return QPDFObjectHandle::parse(&q_, text); }
    QPDFObjectHandle indirect(const std::string& text) { return q_.makeIndirectObject(dict(text)); }
    QPDFObjectHandle stream(const std::string& data)
    {
        return QPDFObjectHandle::newStream(&q_, data);
    }

private:
    QPDF q_;
};

std::string text_of(const pdft::TextFont& f, int code)
{
    return f.texts[code];
}

TEST(TextFont, KindsAndIdentity)
{
    Fonts fonts;
    const pdft::TextFontRef none = pdft::text_font_for(fonts.dict("[/Type /Font]"));
    EXPECT_EQ(none->kind, pdft::FontKind::other);
    EXPECT_TRUE(none->basefont.empty());
    EXPECT_EQ(none->widths[65], -1.0);

    const pdft::TextFontRef t3 = pdft::text_font_for(
        fonts.indirect("<< /Type /Font /Subtype /Type3 /BaseFont /Sketch /Encoding << /Differences [65 /A] >> "
                       "/FirstChar 65 /LastChar 65 /Widths [500] >>"));
    EXPECT_EQ(t3->kind, pdft::FontKind::type3);
    EXPECT_EQ(t3->basefont, "Sketch");
    EXPECT_EQ(t3->font_key, "3_0");  // after the empty document's own two objects
    // Type 3: glyph names from the differences, widths through the default
    // font matrix (glyph space in thousandths).
    EXPECT_EQ(t3->glyph_names[65], "A");
    EXPECT_EQ(text_of(*t3, 65), "A");
    EXPECT_DOUBLE_EQ(t3->widths[65], 500.0);
    EXPECT_DOUBLE_EQ(t3->size_scale, 1.0);

    struct Case {
        const char* encoding;
        bool identity;
        bool vertical;
    };
    const Case cases[] = {
        {"/Identity-H", true, false}, {"/Identity-V", true, true}, {"/UniJIS-UCS2-V", false, true},
        {"/UniGB-UCS2-H", false, false}, {"/V", false, false},
    };
    for (const Case& c : cases) {
        const pdft::TextFontRef f = pdft::text_font_for(
            fonts.dict(std::string("<< /Subtype /Type0 /BaseFont /X /Encoding ") + c.encoding + " >>"));
        EXPECT_EQ(f->kind, pdft::FontKind::type0) << c.encoding;
        EXPECT_EQ(f->identity, c.identity) << c.encoding;
        EXPECT_EQ(f->vertical, c.vertical) << c.encoding;
    }
    QPDFObjectHandle cmap_font = fonts.dict("<< /Subtype /Type0 /BaseFont /X >>");
    cmap_font.replaceKey("/Encoding", fonts.stream("/CIDInit begincmap endcmap"));
    const pdft::TextFontRef by_stream = pdft::text_font_for(cmap_font);
    EXPECT_FALSE(by_stream->identity);
    EXPECT_FALSE(by_stream->vertical);
}

TEST(TextFont, CidWidths)
{
    Fonts fonts;
    struct Case {
        const char* w;
        std::map<int32_t, double> want;
    };
    const Case cases[] = {
        {"[1 [500 600] 5 7 300]", {{1, 500}, {2, 600}, {5, 300}, {6, 300}, {7, 300}}},
        {"[1 [/a 500 (x) 600]]", {{1, 500}, {2, 600}}},
        {"[3 3 100 3 [200]]", {{3, 200}}},
        {"[/x 1 [500]]", {}},
        {"[1 2]", {}},
        {"[10 [500] /stop 20 [600]]", {{10, 500}}},
    };
    for (const Case& c : cases) {
        const pdft::TextFontRef f = pdft::text_font_for(fonts.dict(
            std::string("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 "
                        "/DW 321 /W ") +
            c.w + " >>] >>"));
        EXPECT_EQ(f->cid_widths, c.want) << c.w;
        EXPECT_EQ(f->default_width, 321);
    }
    // A range of a billion CIDs, many times over: bounded.
    std::string w = "[";
    for (int i = 0; i < 200; ++i)
        w += "0 1000000000 5 ";
    const pdft::TextFontRef big = pdft::text_font_for(fonts.dict(
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /W " + w + "] >>] >>"));
    EXPECT_EQ(big->cid_widths.size(), 65536u);
}

TEST(TextFont, CidsWithoutToUnicode)
{
    Fonts fonts;
    // Without a program: CIDs are Unicode where the font says so; those of
    // an Adobe collection are spelled by its map where the CMap resources
    // are installed (CID 9 is a parenthesis in both collections, 0x159 a
    // half-width katakana in Japan1 and a full-width letter in Korea1).
    const bool resources = pdff::collection_to_unicode("Japan1") != nullptr;
    struct Case {
        const char* ordering;
        const char* to_unicode;
        const char* text;  // of CIDs 0x159, 0x9 and 0xD800
    };
    const Case cases[] = {
        {"Identity", "", "\xC5\x99"},
        {"UCS", "", "\xC5\x99"},
        {"Japan1", "", resources ? "\xEF\xBD\xB3(" : ""},
        {"Korea1", "", resources ? "\xEF\xBD\x92(" : ""},
        {"Japan1", "/ToUnicode /Identity-H", "\xC5\x99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ordering) + " " + c.to_unicode);
        const pdft::TextFontRef f = pdft::text_font_for(fonts.dict(
            std::string("<< /Subtype /Type0 /Encoding /Identity-H ") + c.to_unicode +
            " /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
            c.ordering + ") /Supplement 0 >> >>] >>"));
        EXPECT_EQ(pdft::unmapped_cid_text(*f, 0x159) + pdft::unmapped_cid_text(*f, 0x9) +
                      pdft::unmapped_cid_text(*f, 0xD800),
                  c.text);
    }

    // With a TrueType program: the glyph's character in its cmap, the glyph
    // found through /CIDToGIDMap; a program's CIDs are never taken as Unicode.
    const std::string ttf = file_bytes(kDejaVu);
    if (ttf.empty())
        GTEST_SKIP() << "no DejaVu Sans";
    auto type0 = [&](const std::string& map) {
        QPDFObjectHandle font = fonts.dict(
            "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo "
            "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Flags 4 >> >>] >>");
        QPDFObjectHandle cid = font.getKey("/DescendantFonts").getArrayItem(0);
        cid.getKey("/FontDescriptor").replaceKey("/FontFile2", fonts.stream(ttf));
        if (!map.empty())
            cid.replaceKey("/CIDToGIDMap", fonts.stream(map));
        return pdft::text_font_for(font);
    };
    const pdft::TextFontRef identity = type0("");
    ASSERT_TRUE(identity->cmap.ok);
    const uint16_t h = identity->cmap.gid_by_code.at('H');
    EXPECT_EQ(pdft::unmapped_cid_text(*identity, h), "H");
    EXPECT_EQ(pdft::unmapped_cid_text(*identity, 0xFFF0), "");  // no such glyph, and not read as U+FFF0
    // CID 1 is glyph h; CID 2 glyph 0; CIDs past the map have none.
    const std::string map = {0, 0, static_cast<char>(h >> 8), static_cast<char>(h & 0xFF), 0, 0};
    const pdft::TextFontRef mapped = type0(map);
    EXPECT_EQ(pdft::unmapped_cid_text(*mapped, 1), "H");
    EXPECT_EQ(pdft::unmapped_cid_text(*mapped, 2), "");
    EXPECT_EQ(pdft::unmapped_cid_text(*mapped, 3), "");
    EXPECT_EQ(pdft::unmapped_cid_text(*mapped, h), "");
}

TEST(TextFont, SimpleEncodingsAndTexts)
{
    Fonts fonts;
    // /Differences over StandardEncoding; a name at code 300 is ignored and
    // does not advance the code.
    QPDFObjectHandle font = fonts.dict(
        "<< /Subtype /Type1 /BaseFont /Unknown /Encoding << /Differences [39 /quotesingle 300 /B /C "
        "250 /A /A 20 /ff /f_t] >> >>");
    QPDFObjectHandle tu = fonts.stream("beginbfchar <41> <> <05> <0009> <06> <007F> <07> <0061> endbfchar");
    font.replaceKey("/ToUnicode", tu);
    pdft::TextFontRef f = pdft::text_font_for(font);
    EXPECT_EQ(f->kind, pdft::FontKind::simple);
    EXPECT_EQ(text_of(*f, 39), "'");
    EXPECT_EQ(text_of(*f, 96), "\xE2\x80\x98");  // quoteleft of StandardEncoding
    EXPECT_EQ(f->glyph_names[250], "A");
    EXPECT_EQ(f->glyph_names[251], "A");
    EXPECT_EQ(f->glyph_names[252], "");
    EXPECT_EQ(text_of(*f, 0x41), "");   // the empty ToUnicode text wins over "A"
    EXPECT_EQ(text_of(*f, 5), "");      // a control character
    EXPECT_EQ(text_of(*f, 6), "");      // DEL
    EXPECT_EQ(text_of(*f, 7), "a");
    EXPECT_EQ(text_of(*f, 20), "\xEF\xAC\x80");  // names beyond the renderer's table
    EXPECT_EQ(text_of(*f, 21), "ft");
    // No widths anywhere and no standard table: none.
    EXPECT_EQ(f->widths[39], -1.0);
    EXPECT_FALSE(f->std14_metrics);

    // Symbol without a program: its built-in encoding; an explicit
    // /Encoding replaces it.
    f = pdft::text_font_for(fonts.dict("<< /Subtype /Type1 /BaseFont /Symbol >>"));
    EXPECT_EQ(text_of(*f, 0x61), "\xCE\xB1");
    f = pdft::text_font_for(fonts.dict("<< /Subtype /Type1 /BaseFont /Symbol /Encoding /WinAnsiEncoding >>"));
    EXPECT_EQ(text_of(*f, 0x61), "a");
}

TEST(TextFont, Widths)
{
    Fonts fonts;
    // /Widths without /MissingWidth: codes outside the array are 0; names
    // and a /FirstChar far away are passed over.
    pdft::TextFontRef f = pdft::text_font_for(
        fonts.dict("<< /Subtype /TrueType /BaseFont /Foo /FirstChar 65 /Widths [600 /x 700] >>"));
    EXPECT_TRUE(f->has_widths);
    EXPECT_EQ(f->widths[65], 600);
    EXPECT_EQ(f->widths[66], 0);
    EXPECT_EQ(f->widths[67], 700);
    EXPECT_EQ(f->widths[32], 0);
    f = pdft::text_font_for(fonts.dict("<< /Subtype /TrueType /BaseFont /Foo /FirstChar 1000000000 /Widths [600] >>"));
    EXPECT_EQ(f->widths[0], 0);
    f = pdft::text_font_for(fonts.dict("<< /Subtype /TrueType /BaseFont /Foo /FirstChar -2 /Widths [1 2 3] >>"));
    EXPECT_EQ(f->widths[0], 3);
    f = pdft::text_font_for(
        fonts.dict("<< /Subtype /TrueType /BaseFont /Foo /FirstChar 65 /Widths [600] /FontDescriptor "
                   "<< /MissingWidth 250 >> >>"));
    EXPECT_EQ(f->widths[66], 250);

    // A standard face without a program: the table's widths, and its
    // encoder without glyph ids; the lower code spells a character.
    f = pdft::text_font_for(fonts.dict(
        "<< /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /Differences [200 /A] >> >>"));
    EXPECT_TRUE(f->std14_metrics);
    EXPECT_EQ(f->widths[65], 722);
    EXPECT_EQ(f->widths[200], 722);
    EXPECT_EQ(f->code_for_unicode.at('A'), 65u);
    EXPECT_EQ(f->code_for_unicode.count(0xE9), 0u);  // StandardEncoding has no é

    // The width provider answers first.
    pdft::set_width_provider([](const std::string& font, uint32_t u) { return font == "Foo" && u == 'A' ? 777.0 : -1; });
    f = pdft::text_font_for(fonts.dict("<< /Subtype /Type1 /BaseFont /Foo >>"));
    EXPECT_EQ(f->widths[65], 777);
    EXPECT_EQ(f->widths[66], -1);
    pdft::set_width_provider(nullptr);
}

TEST(TextFont, EmbeddedPrograms)
{
    Fonts fonts;
    // An embedded program, even unreadable, never takes standard metrics.
    QPDFObjectHandle junk = fonts.dict("<< /Subtype /TrueType /BaseFont /Helvetica /FontDescriptor << >> >>");
    junk.getKey("/FontDescriptor").replaceKey("/FontFile2", fonts.stream("not a font"));
    pdft::TextFontRef f = pdft::text_font_for(junk);
    EXPECT_TRUE(f->has_program);
    EXPECT_FALSE(f->program_decoded);
    EXPECT_FALSE(f->std14_metrics);

    const std::string ttf = file_bytes(kDejaVu);
    if (ttf.empty())
        GTEST_SKIP() << "no DejaVu Sans";
    QPDFObjectHandle tt = fonts.indirect(
        "<< /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans-BoldOblique /Encoding /WinAnsiEncoding /FirstChar 32 "
        "/LastChar 255 /FontDescriptor << /Flags 32 >> >>");
    tt.getKey("/FontDescriptor").replaceKey("/FontFile2", fonts.stream(ttf));
    f = pdft::text_font_for(tt);
    EXPECT_TRUE(f->program_decoded);
    EXPECT_TRUE(f->program_usable);
    EXPECT_EQ(f->weight, 700);
    EXPECT_TRUE(f->italic);
    EXPECT_NE(f->gids[0xE9], 0);
    EXPECT_EQ(f->texts[0xE9], "\xC3\xA9");
    EXPECT_EQ(f->widths[0xE9], -1);  // /FirstChar without /Widths is no width array, and no table fits
    EXPECT_TRUE(f->code_for_unicode.empty());

    const std::string t1 = file_bytes(kNimbusType1);
    if (t1.empty())
        GTEST_SKIP() << "no Nimbus Sans Type 1";
    QPDFObjectHandle type1 = fonts.dict(
        "<< /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /Widths [667 667] /FontDescriptor << >> >>");
    type1.getKey("/FontDescriptor").replaceKey("/FontFile", fonts.stream(t1));
    f = pdft::text_font_for(type1);
    EXPECT_TRUE(f->program_decoded);
    EXPECT_TRUE(f->program_usable);
    EXPECT_NE(f->gids[65], 0);
    EXPECT_EQ(f->code_for_unicode.at('A'), 65u);
    EXPECT_EQ(f->code_for_unicode.count('C'), 0u);  // no width
}

TEST(TextFont, EmbeddedProgramsOwnEncodingIsTheBase)
{
    std::string t1 = file_bytes(kNimbusType1);
    const std::string standard = "/Encoding StandardEncoding def";
    const size_t at = t1.find(standard);
    if (at == std::string::npos)
        GTEST_SKIP() << "no Nimbus Sans Type 1 with a standard encoding";
    // The program's own encoding swaps A and B and puts Aacute at 120.
    t1.replace(at, standard.size(),
               "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
               "dup 65 /B put\ndup 66 /A put\ndup 120 /Aacute put\nreadonly def");
    struct Case {
        const char* encoding;
        const char* texts;  // of codes 65, 66, 67 and 120
    };
    const Case cases[] = {
        {"", "BAC\xC3\x81"},  // codes the program leaves out keep their standard names
        {"/Encoding << /Differences [66 /C] >>", "BCC\xC3\x81"},
        {"/Encoding << /BaseEncoding /StandardEncoding >>", "ABCx"},
        {"/Encoding /WinAnsiEncoding", "ABCx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        Fonts fonts;
        QPDFObjectHandle font = fonts.dict(std::string("<< /Subtype /Type1 /BaseFont /ABCDEF+Custom ") + c.encoding +
                                           " /FontDescriptor << /Flags 4 >> >>");
        font.getKey("/FontDescriptor").replaceKey("/FontFile", fonts.stream(t1));
        const pdft::TextFontRef f = pdft::text_font_for(font);
        ASSERT_TRUE(f->program_decoded);
        EXPECT_EQ(f->texts[65] + f->texts[66] + f->texts[67] + f->texts[120], c.texts);
    }
}

TEST(TextFont, DocumentDecodersAreSharedAndReadTheirOwnProgram)
{
    const std::string ttf = file_bytes(kDejaVu);
    if (ttf.empty())
        GTEST_SKIP() << "no DejaVu Sans";
    pdfm::Doc doc;
    // Object 5: a TrueType font with its program in 7.
    const std::string pdf = pdftest::text_page(
        "BT /F1 12 Tf (A) Tj ET", "/Font << /F1 5 0 R >>",
        {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
         "<< /Type /FontDescriptor /Flags 32 /FontFile2 7 0 R >>", pdftest::stream_obj("", ttf)});
    ASSERT_TRUE(pdfm::Doc::open(doc, pdf, "").ok);
    QPDFObjectHandle font = doc.qpdf->getObjectByID(5, 0);

    // The renderer read the program and released its bytes first.
    std::shared_ptr<pdff::CachedFontData> data = pdff::cached_font_data(doc, font);
    data->bytes.clear();
    bool hit = true;
    const pdft::TextFontRef first = pdft::page_text_font(doc, font, &hit);
    EXPECT_FALSE(hit);
    EXPECT_TRUE(first->program_decoded);
    EXPECT_NE(first->gids['A'], 0);
    const pdft::TextFontRef second = pdft::page_text_font(doc, font, &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->font_key, "5_0");
}

}  // namespace
