// Default-appearance fonts: /DA parsing, where the font is found, the code
// map of a single-byte font, encoding, measuring and quoting text.
#include "pdf/forms/da_font.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

namespace {

// Doc::open fills a document that already exists, so the object is made first and handed out
// whatever the result. The open result is checked with EXPECT because ASSERT returns from the
// function without a value, which a function returning a pointer does not allow.
std::unique_ptr<pdfm::Doc> open_da_doc(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    pdfm::OpenResult r = pdfm::Doc::open(*doc, bytes, "");
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

// A form whose /DR (direct, inside the indirect /AcroForm 4) holds /F2 (a
// simple font with a descriptor out of range) and /T0 (composite); widget 5's
// normal appearance has indirect resources 12 with /W1 and a simple /T0.
// Font 11 shows U+2018 at codes 96 and 145; font 13 has a sensible descriptor.
std::string form_pdf()
{
    // Objects are numbered by their place in this list, starting at 1: the widget is 5, its
    // appearance 6, /F2 7, the composite font 8, the appearance's resources 12. Adjacent literals
    // without a comma between them form one object. A new entry anywhere but at the end, or a
    // stray comma, shifts every later number, both in the references here and in the tests that
    // ask for objects 7, 11 and 13.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
        "<< /Fields [5 0 R] /DR << /Font << /F2 7 0 R /T0 8 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 100 20] /AP << /N 6 0 R >> /P 3 0 R >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources 12 0 R", ""),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding"
        " /FirstChar 65 /LastChar 66 /Widths [640 610] /FontDescriptor 10 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000]"
        " /ItalicAngle 0 /Ascent 1500 /Descent -300 /CapHeight 700 /StemV 80 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman"
        " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [96 /quoteleft] >> >>",
        "<< /Font << /W1 9 0 R /T0 9 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FontDescriptor 14 0 R >>",
        "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000]"
        " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
    });
}

std::vector<pdfform::Widget> widgets_of_form()
{
    // A widget the file lacks comes first and is passed over.
    pdfform::Widget missing;
    // The file ends at object 14, so 99 resolves to nothing. It stands first so that a resolver
    // which gives up at the first unusable widget fails the /W1 rows.
    missing.objgen = QPDFObjGen(99, 0);
    pdfform::Widget w;
    w.objgen = QPDFObjGen(5, 0);
    return {missing, w};
}

// Both operands have to stand right before Tf, name first, then number. "12 /Helv Tf" has them the
// wrong way round and counts as no font at all. A later malformed Tf does not erase an earlier
// good one, so the fifth row still gives /F1 at 10. Size 0 is a valid find, #20 in a name becomes
// a space, and the unclosed string at the end of the /A#20B row does not discard what was read
// before it.
TEST(DaFont, ParseDaTakesTheLastTfWithNameAndNumber)
{
    struct Case {
        const char* da;
        bool found;
        const char* font;
        double size;
    };
    const Case cases[] = {
        {"0 g /Helv 12 Tf /F2 9 Tf", true, "/F2", 9},
        {"/Helv Tf", false, "", 0},
        {"12 /Helv Tf", false, "", 0},
        {"/Helv 0 Tf 0 g", true, "/Helv", 0},
        {"/F1 10 Tf 12 /F2 Tf", true, "/F1", 10},
        {"1 2 /Cour 7.5 Tf", true, "/Cour", 7.5},
        {"/A#20B 10 Tf (", true, "/A B", 10},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.da);
        pdfform::DaSpec s = pdfform::parse_da(c.da);
        // Name and size are compared on the rows without a match too: a failed parse has to leave
        // them empty and 0.
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.font, c.font);
        EXPECT_DOUBLE_EQ(s.size, c.size);
    }
}

TEST(DaFont, ResolvesThroughDrThenWidgetsThenStandardFaces)
{
    auto doc = open_da_doc(form_pdf());
    // Handles taken from the document depend on its QPDF, so doc has to outlive acroform and every
    // font resolved below.
    QPDFObjectHandle acroform = doc->qpdf->getRoot().getKey("/AcroForm");
    const auto widgets = widgets_of_form();

    struct Case {
        const char* da;
        bool found;
        bool composite;
        bool standard;
        const char* face;
        const char* missing;
        // Expected /Resources text; "" when there is none.
        const char* resources;
    };
    // The texts are compared character by character, so key order and spacing matter here. /Helv
    // gets an /Encoding; /ZaDb gets none, since ZapfDingbats uses the encoding built into the
    // font.
    const std::string helv = "<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                             " /Encoding /WinAnsiEncoding >> >> >>";
    const std::string zadb = "<< /Font << /ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> >> >>";
    const std::string dr = "<< /Font << /F2 7 0 R /T0 8 0 R >> >>";
    const Case cases[] = {
        // A direct /DR is written out in full.
        {"/F2 9 Tf", true, false, false, "", "", dr.c_str()},
        // The /DR decides: composite even though the widget's /T0 is simple.
        {"/T0 9 Tf", false, true, false, "", "/T0", ""},
        // Found in the widget's appearance; indirect resources by reference.
        {"/W1 9 Tf", true, false, false, "", "", "12 0 R"},
        {"0 g /Helv 10 Tf", true, false, true, "Helvetica", "", helv.c_str()},
        {"/ZaDb 0 Tf", true, false, true, "ZapfDingbats", "", zadb.c_str()},
        {"/helv 10 Tf", false, false, false, "", "/helv", ""},
        {"12 /Helv Tf", false, false, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.da);
        pdfform::DaFontRef r = pdfform::resolve_da_font(*doc, acroform, c.da, widgets);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.composite, c.composite);
        EXPECT_EQ(r.standard, c.standard);
        EXPECT_EQ(r.face, c.face);
        EXPECT_EQ(r.missing, c.missing);
        EXPECT_EQ(r.font.isDictionary(), c.found);
        // The text starts empty, so on rows without a font the last check also shows that nothing
        // was written to it.
        std::string text;
        bool has = pdfform::font_resource_text(r, text);
        EXPECT_EQ(has, std::string(c.resources) != "");
        EXPECT_EQ(text, c.resources);
    }
}

TEST(DaFont, WithoutAcroFormOnlyWidgetsAndStandardFacesServe)
{
    auto doc = open_da_doc(form_pdf());
    // A null handle takes the place of the form dictionary. /F2 is listed only in /DR and goes
    // missing with it, while /W1 is still reached through widget 5's appearance.
    QPDFObjectHandle none = QPDFObjectHandle::newNull();
    pdfform::DaFontRef w1 = pdfform::resolve_da_font(*doc, none, "/W1 9 Tf", widgets_of_form());
    EXPECT_TRUE(w1.found);
    pdfform::DaFontRef f2 = pdfform::resolve_da_font(*doc, none, "/F2 9 Tf", widgets_of_form());
    EXPECT_FALSE(f2.found);
    EXPECT_EQ(f2.missing, "/F2");
    // Every name of the table falls back to its face.
    for (const auto& row : pdfform::standard_face_names) {
        // The names in the table carry no slash, so one is put in front below. With no form and no
        // widgets passed, the table is the only place left that can supply the font.
        SCOPED_TRACE(row.name);
        pdfform::DaFontRef r =
            pdfform::resolve_da_font(*doc, none, std::string("/") + row.name + " 9 Tf", {});
        EXPECT_TRUE(r.standard);
        EXPECT_EQ(r.face, row.face);
    }
}

TEST(DaFont, CompositeFontsAreType0AndType3Only)
{
    struct Case {
        const char* dict;
        bool composite;
    };
    const Case cases[] = {
        {"<< /Subtype /Type0 >>", true},   {"<< /Subtype /Type3 >>", true},
        {"<< /Subtype /Type1 >>", false},  {"<< /Subtype (Type0) >>", false},
        {"<< >>", false},                  {"[ /Type0 ]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        // The subtype has to be a name: the string (Type0) does not count. An array in place of a
        // dictionary gives false instead of an error.
        EXPECT_EQ(pdfform::is_composite_font(QPDFObjectHandle::parse(c.dict)), c.composite);
    }
}

TEST(DaFont, LoadsCodesWidthsAndSensibleMetrics)
{
    auto doc = open_da_doc(form_pdf());
    pdfform::FontCodes helv;
    // ASSERT stops the test here on failure, because at() below would throw on an empty map.
    ASSERT_TRUE(pdfform::load_font_codes(doc->qpdf->getObject(7, 0), helv));
    // The map runs from Unicode code point to the font's own byte code, the direction needed for
    // encoding text.
    EXPECT_EQ(helv.codes.at('A'), 65);
    EXPECT_EQ(helv.codes.at(0x20AC), 128);  // the euro sign in WinAnsi
    // Ascent 1500 and descent -300 are out of range: both defaults stay.
    EXPECT_DOUBLE_EQ(helv.ascent, 718);
    EXPECT_DOUBLE_EQ(helv.descent, -207);
    // /Widths starts at /FirstChar 65, so A is 640 and B is 610, and the sum is 1250 thousandths
    // of the font size.
    EXPECT_DOUBLE_EQ(pdfform::text_width("AB", helv), 1250);

    pdfform::FontCodes sensible;
    ASSERT_TRUE(pdfform::load_font_codes(doc->qpdf->getObject(13, 0), sensible));
    // Font 13 has the same kind of descriptor with values in range, 800 and -200, and these
    // replace the defaults 718 and -207.
    EXPECT_DOUBLE_EQ(sensible.ascent, 800);
    EXPECT_DOUBLE_EQ(sensible.descent, -200);

    // Codes 96 and 145 both show U+2018: the lower one wins.
    pdfform::FontCodes times;
    ASSERT_TRUE(pdfform::load_font_codes(doc->qpdf->getObject(11, 0), times));
    EXPECT_EQ(times.codes.at(0x2018), 96);

    pdfform::FontCodes none;
    // An integer is no font: loading reports failure and leaves the result as it was constructed.
    EXPECT_FALSE(pdfform::load_font_codes(QPDFObjectHandle::newInteger(3), none));
    EXPECT_TRUE(none.codes.empty());
    EXPECT_FALSE(none.text_font);
}

TEST(DaFont, Utf8DecodeLengthsAndMalformedSequences)
{
    struct Case {
        const char* bytes;
        size_t pos;
        size_t len;
        uint32_t cp;
    };
    const Case cases[] = {
        {"A", 0, 1, 'A'},
        {"\xC3\xA9", 0, 2, 0xE9},
        {"\xE2\x82\xAC", 0, 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 0, 4, 0x1F600},
        {"\xC0\x80", 0, 2, 0},         // overlong, not rejected
        {"\xED\xA0\x80", 0, 3, 0xD800}, // surrogate, not rejected
        {"\xC3", 0, 0, 0},             // runs past the end
        {"\xE2\x82", 0, 0, 0},
        {"\xFF", 0, 0, 0},
        {"\x80", 0, 0, 0},
        {"\xC3\x41", 0, 0, 0},
        {"ab", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        uint32_t cp = 0;
        // A length of 0 means nothing could be decoded at this position, and the caller has to
        // step on by itself. For the three-byte row, E2 82 AC gives 2, 2 and 0x2C, which join as
        // 0x2000 + 0x80 + 0x2C = 0x20AC.
        size_t len = pdfform::utf8_decode(c.bytes, c.pos, cp);
        EXPECT_EQ(len, c.len);
        // After a failure the code point is not looked at, so callers should not rely on its value
        // either.
        if (len != 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(DaFont, EncodeDropsWhatTheFontCannotShowAndKeepsLineBreaks)
{
    pdfform::FontCodes codes;
    codes.codes = {{'a', 'a'}, {'b', 'b'}, {0xE9, 0xE9}};
    int64_t dropped = 0;
    // The bad byte FF and the euro sign, which the map lacks, count one each, giving 2, although
    // the euro is three bytes long. The two bytes of U+00E9 come out as the single code E9. The
    // literal is split before b because b is a hex digit and would otherwise be read as part of
    // the \xAC escape.
    EXPECT_EQ(pdfform::encode_text("a\xFF\xE2\x82\xAC" "b\xC3\xA9", codes, dropped), "ab\xE9");
    EXPECT_EQ(dropped, 2);
    // Starting from 5 shows that the counter is added to and not reset, so a caller can total
    // several calls. Line breaks pass even when the map is empty, and they are not counted as
    // dropped.
    dropped = 5;
    EXPECT_EQ(pdfform::encode_text("\n", pdfform::FontCodes{}, dropped), "\n");
    EXPECT_EQ(pdfform::encode_text("a\r\nb", codes, dropped), "a\r\nb");
    EXPECT_EQ(dropped, 5);
}

TEST(DaFont, WidthsCount500WithoutAFont)
{
    pdfform::FontCodes none;
    EXPECT_DOUBLE_EQ(pdfform::text_width("", none), 0);
    // Three characters at the fallback width of 500 make 1500.
    EXPECT_DOUBLE_EQ(pdfform::text_width("abc", none), 1500);
}

TEST(DaFont, LiteralTextEscapes)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Parentheses are escaped even when balanced. Newline and carriage return have short forms,
    // other control bytes become three octal digits (tab is \011), and bytes from 0x7F up pass
    // unchanged. The row that begins with a zero byte gives its length, since the literal would
    // otherwise end there.
    const Case cases[] = {
        {std::string("a(b)\t"), "(a\\(b\\)\\011)"},
        {"x\\y", "(x\\\\y)"},
        {"1\n2\r", "(1\\n2\\r)"},
        {std::string("\0\x1f\x7f\xe9", 4), std::string("(\\000\\037\x7f\xe9)")},
        {"", "()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(pdfform::literal_text(c.in), c.out);
    }
}

TEST(DaFont, StandardFontDictionaries)
{
    EXPECT_EQ(pdfform::standard_font_dict("Times-Bold"),
              "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(pdfform::standard_font_dict("Symbol"), "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
}

}  // namespace
