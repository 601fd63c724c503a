/*
 * Checks how text is turned into the bytes a PDF string needs and how a font is found for it. The
 * first tests pin decoding, literal escaping and the one-byte coding with plain tables. The later
 * ones build a one-page PDF in memory and either look for a font the page already has, mint a
 * standard face, or embed an installed font program. Minting and embedding need a prepared page
 * and hand back pending changes plus rows in the document's minted list, which stay not live here
 * because nothing commits them. The embedding tests also share a reader callback installed for the
 * whole process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/edit/page.h"
#include "pdf/edit/text_bytes.h"
#include "pdf/edit/text_faces.h"
#include "pdf/fonts/system_font.h"
#include "pdf/text/text_font.h"

namespace {

using pdfw::WbKind;

// One page whose /Font resources are `fonts` (the text inside << >>);
// `extra` objects are numbered from 4 (1 catalog, 2 pages, 3 page).
std::string fonts_pdf(const std::string& fonts, const std::vector<std::string>& extra = {})
{
    // The third slot stays empty for now: the page object must name its content stream, whose
    // number depends on how many extra objects follow.
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     ""};
    for (const std::string& e : extra)
        objs.push_back(e);
    // Object numbers are positions in the list plus one. With two extras the list holds five
    // entries, so the stream pushed last becomes object 6. Nothing may be pushed between this line
    // and that one.
    const int content = static_cast<int>(objs.size()) + 1;
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
              " 0 R /Resources << /Font << " + fonts + " >> >> >>";
    objs.push_back(pdftest::stream_obj("", "BT /F1 12 Tf 72 700 Td (Hi) Tj ET\n"));
    return pdftest::raw_pdf(objs);
}

std::string type1(const std::string& base)
{
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " /Encoding /WinAnsiEncoding >>";
}

std::vector<uint32_t> cps(const std::string& utf8)
{
    std::vector<uint32_t> out;
    // A failed decode marks the test as failed but does not stop it, so the caller still gets
    // whatever was decoded.
    EXPECT_TRUE(pdfw::decode_utf8(utf8, out));
    return out;
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened yields an empty string rather than an error, so callers have to
    // test for that.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TextBytes, Utf8Literals)
{
    struct Utf8 {
        std::string in;
        bool ok;
        std::vector<uint32_t> cps;
    } utf8[] = {
        {"", true, {}},
        {"A\xC3\xA9", true, {0x41, 0xE9}},
        {"\xE4\xB8\xAD", true, {0x4E2D}},
        {"\xF0\x9F\x98\x80", true, {0x1F600}},
        {"\xED\xA0\x80", true, {0xD800}},  // surrogates pass through
        {"\xC3", false, {}},               // truncated
        {"\xC3\x41", false, {}},           // bad continuation
        {"\xFF", false, {}},               // bad lead byte
        {"\x80", false, {}},               // continuation as lead
    };
    for (const Utf8& c : utf8) {
        std::vector<uint32_t> out;
        EXPECT_EQ(pdfw::decode_utf8(c.in, out), c.ok) << c.in;
        // Code points are compared on success alone; what the decoder leaves in the vector after a
        // failure is not fixed here.
        if (c.ok) {
            EXPECT_EQ(out, c.cps) << c.in;
        }
    }

    // Parentheses and backslashes get a backslash, and bytes outside printable ASCII become three
    // octal digits: 0xE9 is 3*64 + 5*8 + 1, hence \351. The NUL case passes its length explicitly,
    // since building the string from a plain literal would stop at the first byte.
    struct Lit {
        std::string in, out;
    } lits[] = {
        {"", "()"},
        {"ab c", "(ab c)"},
        {"a(b)c\\", "(a\\(b\\)c\\\\)"},
        {"\t\n\xE9\x7F", "(\\011\\012\\351\\177)"},
        {std::string("\0~", 2), "(\\000~)"},
    };
    for (const Lit& c : lits)
        EXPECT_EQ(pdfw::pdf_literal(c.in), c.out);
}

TEST(TextBytes, WinAnsiCoding)
{
    // The result is the byte, or -1 when the code point has none. Code points and bytes differ
    // between 0x80 and 0x9F: U+20AC gives byte 0x80, while the control character U+0085 gives -1
    // although byte 0x85 is in use for another character.
    struct Case {
        uint32_t cp;
        int32_t byte;
    } cases[] = {
        {0x20, 0x20},   {0x7E, 0x7E},   {0xA0, 0xA0},   {0xE9, 0xE9}, {0xFF, 0xFF},   {0x20AC, 0x80},
        {0x201A, 0x82}, {0x0178, 0x9F}, {0x017E, 0x9E}, {0x7F, -1},   {0x85, -1},     {0x81, -1},
        {0x1F, -1},     {0, -1},        {0x4E2D, -1},   {0x100, -1},  {0x1F600, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdfw::winansi_byte(c.cp), c.byte) << std::hex << c.cp;
    // The five codes 1252 leaves unassigned are never produced.
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
        const int32_t b = pdfw::winansi_byte(cp);
        // This looks from the result side, over all 16-bit code points, so a wrong entry is caught
        // whichever character it belongs to.
        EXPECT_TRUE(b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) << std::hex << cp;
    }
}

TEST(TextFaces, Traits)
{
    // Names may come with a leading slash, a subset tag, or neither. For "ABCDEF+Arial-BoldMT" the
    // tag is dropped, Arial is taken as Helvetica, and Bold in the rest sets the weight. A family
    // outside the standard ones keeps its own name and has `standard` false, but its style is
    // still read.
    struct Case {
        const char* name;
        const char* family;
        bool bold, italic, standard;
    } cases[] = {
        {"/Helvetica", "Helvetica", false, false, true},
        {"ABCDEF+Arial-BoldMT", "Helvetica", true, false, true},
        {"ABCDEF+TimesNewRomanPS-BoldItalicMT", "Times", true, true, true},
        {"Courier-Oblique", "Courier", false, true, true},
        {"Garamond-Italic", "Garamond", false, true, false},
        {"Minion,Bold", "Minion", true, false, false},
        {"MyriadPro-It", "MyriadPro", false, true, false},
        {"ABCDE+Times", "ABCDE+Times", false, false, false},  // not a subset tag: six letters before "+"
    };
    for (const Case& c : cases) {
        const pdfw::FaceTraits t = pdfw::face_traits(c.name);
        EXPECT_EQ(t.family, c.family) << c.name;
        EXPECT_EQ(t.bold, c.bold) << c.name;
        EXPECT_EQ(t.italic, c.italic) << c.name;
        EXPECT_EQ(t.standard, c.standard) << c.name;
    }
}

TEST(TextFaces, FindPageFontScoresAndSkips)
{
    // /F0 a Type 3 and /F00 a Type 0 font come first in name order but are
    // never chosen; /F1 Helvetica, /F2 Helvetica-Bold, /F3 Times-Italic.
    auto doc = edittest::open(fonts_pdf(
        "/F0 4 0 R /F00 5 0 R /F1 6 0 R /F2 7 0 R /F3 8 0 R",
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
         "/Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [1] >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [] >>",
         type1("Helvetica"), type1("Helvetica-Bold"), type1("Times-Italic")}));
    // "Aé": the standard tables have no Euro, so no standard font spells it.
    const std::vector<uint32_t> text = cps("A\xC3\xA9");

    // The scores fit weights of 4 for the family, 2 for italic and 1 for bold. Against
    // Arial-BoldMT, Helvetica-Bold gets 4+2+1 = 7 and plain Helvetica 4+2 = 6; against
    // Garamond-Italic, Times-Italic gets 2+1 = 3. With no wanted name all candidates score 0 and
    // name order decides.
    struct Case {
        const char* exclude;
        const char* wanted;
        const char* chosen;
        int32_t score;
    } cases[] = {
        {"", "", "/F1", 0},                              // first in name order
        {"/F1", "", "/F2", 0},                           // the excluded one is passed
        {"", "ABCDEF+Arial-BoldMT", "/F2", 7},           // full match
        {"/F2", "ABCDEF+Arial-BoldMT", "/F1", 6},        // bold differs
        {"", "Times-BoldItalic", "/F3", 6},              // family and italic
        {"", "Garamond-Italic", "/F3", 3},               // italic and weight, not family
    };
    for (const Case& c : cases) {
        pdfw::AuthoringFont out;
        // Neither a hit nor a miss yields -2, so a score the call forgot to write would show.
        int32_t score = -2;
        ASSERT_TRUE(pdfw::find_page_font(*doc, 0, text, c.exclude, c.wanted, out, &score)) << c.wanted;
        EXPECT_EQ(out.name, c.chosen) << c.exclude << " " << c.wanted;
        EXPECT_EQ(score, c.score) << c.exclude << " " << c.wanted;
        EXPECT_EQ(out.encoded, "A\xE9");
        ASSERT_TRUE(out.decoder);
    }

    // A character no page font spells: nothing found, `out` untouched.
    pdfw::AuthoringFont out;
    out.name = "/keep";
    // Unlike `out`, the score is overwritten on a miss: 5 becomes -1.
    int32_t score = 5;
    EXPECT_FALSE(pdfw::find_page_font(*doc, 0, cps("A\xE2\x82\xAC"), "", "", out, &score));
    EXPECT_EQ(out.name, "/keep");
    EXPECT_EQ(score, -1);
    // The document has a single page, so row 7 does not exist; that is reported as not found.
    EXPECT_FALSE(pdfw::find_page_font(*doc, 7, text, "", "", out, &score));
}

TEST(TextFaces, MintStandardFont)
{
    // Fresh names pass the ones the page holds already.
    auto doc = edittest::open(fonts_pdf("/F1 4 0 R /VX_F0 4 0 R /VX_F1 4 0 R", {type1("Helvetica")}));
    pdfw::Prepared page;
    pdfw::WbResult r;
    ASSERT_TRUE(pdfw::prepare_page(*doc, 0, page, r)) << r.message;
    // Baseline for the row count: the refused call must leave it alone and the accepted one must
    // raise it by one.
    const size_t rows = doc->minted.size();

    pdfw::AuthoringFont out;
    std::vector<pdfm::Change> changes;
    // The Euro has no standard metric: refused when the pen must be
    // compensated, written as 0x80 when not.
    ASSERT_FALSE(pdfw::mint_standard_font(*doc, 0, page, cps("x\xE2\x82\xAC"), true, "ctx", "/Times-Bold", out,
                                          changes, r));
    // Searching with rfind from position 0 tests for a prefix, so the message may go on after it.
    // The reason in parentheses is the missing metric here, not the "ctx" passed in.
    EXPECT_EQ(r.message.rfind("font-mint-unavailable: U+20AC is in no usable /Font of the page (the standard tables "
                              "carry no metric for it and the pen after the span must be compensated)",
                              0),
              0u)
        << r.message;
    EXPECT_EQ(doc->minted.size(), rows);
    ASSERT_TRUE(pdfw::mint_standard_font(*doc, 0, page, cps("\xE2\x82\xAC\xC3\xA9 x"), false, "ctx", "/Times-Bold",
                                         out, changes, r))
        << r.message;
    EXPECT_EQ(out.name, "/VX_F2");
    EXPECT_EQ(out.encoded, "\x80\xE9 x");
    ASSERT_TRUE(out.decoder);
    EXPECT_TRUE(out.decoder->std14_metrics);
    EXPECT_EQ(out.decoder->basefont, "Times-Bold");
    // The row is appended as soon as the font is minted, before any commit; `live` is what tells
    // it apart from a row in use.
    ASSERT_EQ(doc->minted.size(), rows + 1);
    EXPECT_FALSE(doc->minted.back().live);
    EXPECT_EQ(doc->minted.back().text, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
    // The refused call above was given the same list, so this count would also reveal changes it
    // had left behind.
    ASSERT_EQ(changes.size(), 2u);
    // Nothing is on the page until the calling edit commits the changes.
    EXPECT_EQ(doc->rows[0].names.font.count("/VX_F2"), 0u);

    // The default base name.
    pdfw::AuthoringFont plain;
    ASSERT_TRUE(pdfw::mint_standard_font(*doc, 0, page, cps("a"), false, "ctx", "", plain, changes, r));
    EXPECT_EQ(plain.decoder->basefont, "Helvetica");

    // The message names the first character that cannot be spelled, so "ab" is passed over in the
    // first case. No pen compensation is asked for, which leaves the one-byte coding as the cause
    // of refusal. The caller's reason is quoted in the parentheses.
    struct Refused {
        std::string text;
        std::string prefix;
    } refused[] = {
        {"ab\xE4\xB8\xAD", "font-mint-unavailable: U+4E2D is in no usable /Font of the page (no page /Font covers "
                           "the whole text), and the standard-face mint cannot spell it either"},
        {"\xF0\x9F\x98\x80", "font-mint-unavailable: U+1F600 is in no usable /Font"},
        {"a\x7F", "font-mint-unavailable: U+007F is in no usable /Font"},
    };
    for (const Refused& c : refused) {
        pdfw::AuthoringFont none;
        std::vector<pdfm::Change> more;
        // Taken afresh for each case, because the successful mints above have already added rows.
        const size_t before = doc->minted.size();
        EXPECT_FALSE(pdfw::mint_standard_font(*doc, 0, page, cps(c.text), false,
                                              "no page /Font covers the whole text", "", none, more, r));
        EXPECT_EQ(r.kind, WbKind::font_mint_unavailable);
        EXPECT_EQ(r.message.rfind(c.prefix, 0), 0u) << r.message;
        EXPECT_TRUE(more.empty());
        EXPECT_EQ(doc->minted.size(), before);
    }
}

// The reader is process-wide and the lambdas installed below refer to locals of the test body.
// Clearing it in TearDown, which also runs after a failed ASSERT, keeps a later test from calling
// into variables that are gone.
class EmbedFace : public ::testing::Test {
protected:
    void TearDown() override { pdfm::set_font_program_reader({}); }
};

TEST_F(EmbedFace, EmbedsAtTheNextThreeNumbers)
{
    // The font comes from a fixed system path; if it is missing, the next assertion ends the test
    // before a reader is installed.
    const std::string program = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(program.empty());
    std::string asked;
    pdfm::set_font_program_reader([&](const std::string& family, std::string& p, std::string& ps, std::string&) {
        asked = family;
        p = program;
        // With this left empty, the base font name expected below cannot have come from the
        // reader.
        ps.clear();
        return true;
    });
    auto doc = edittest::open(fonts_pdf("/F1 4 0 R", {type1("Helvetica")}));
    pdfw::Prepared page;
    pdfw::WbResult r;
    ASSERT_TRUE(pdfw::prepare_page(*doc, 0, page, r));
    // A row minted before moves the plan on by one.
    pdfm::Doc::mint_object(*doc, "<< >>", "", false);
    // The last object number taken so far. The file holds objects 1 to 5 and one row is minted, so
    // n is 6 and the embedded font takes 7, 8 and 9.
    const int32_t n = doc->highest_source_object() + static_cast<int32_t>(doc->minted.size());

    pdfw::FaceProgram face;
    std::vector<pdfm::Change> changes;
    ASSERT_TRUE(pdfw::embed_face_font(*doc, 0, page, "DejaVu Sans", face, changes, r)) << r.message;
    EXPECT_EQ(asked, "DejaVu Sans");
    EXPECT_EQ(face.name, "/VX_F0");
    EXPECT_EQ(face.face.baseFontName, "DejaVuSans");
    ASSERT_EQ(doc->minted.size(), static_cast<size_t>(n - doc->highest_source_object() + 3));
    const auto& m = doc->minted;
    // The three new rows are, in order, the font program, its descriptor and the font.
    const size_t first = m.size() - 3;
    EXPECT_EQ(doc->minted_number(static_cast<int32_t>(first)), n + 1);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole font programs.
    EXPECT_TRUE(m[first].bytes == face.face.font.program);
    EXPECT_NE(m[first].text.find("/Length1"), std::string::npos);
    // Each row refers to the one before it by number, and those numbers are already written into
    // the text, so the rows must keep both their order and their planned positions.
    EXPECT_NE(m[first + 1].text.find("/FontFile2 " + std::to_string(n + 1) + " 0 R"), std::string::npos);
    EXPECT_NE(m[first + 2].text.find("/FontDescriptor " + std::to_string(n + 2) + " 0 R"), std::string::npos);
    EXPECT_NE(m[first + 2].text.find("/BaseFont /DejaVuSans"), std::string::npos);
    for (size_t i = first; i < m.size(); ++i)
        EXPECT_FALSE(m[i].live);
    // One more change than there are rows, just as the single standard-face row made two.
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(EmbedFace, RefusedFaceMintsNothing)
{
    auto doc = edittest::open(fonts_pdf("/F1 4 0 R", {type1("Helvetica")}));
    pdfw::Prepared page;
    pdfw::WbResult r;
    ASSERT_TRUE(pdfw::prepare_page(*doc, 0, page, r));
    // `reader` says whether a callback is installed at all, and an empty program makes that
    // callback report failure. The last message stops at the dash, so the reason given for
    // unusable bytes is left open.
    struct Case {
        bool reader;
        std::string program;
        std::string message;
    } cases[] = {
        {false, "", "face-unavailable: 'Nope' cannot be used for the page's own text \u2014 this build cannot read the "
                    "font programs installed on the machine, so it cannot be embedded"},
        {true, "", "face-unavailable: 'Nope' cannot be used for the page's own text \u2014 the system did not hand "
                   "over a font program for that family"},
        {true, "not a font", "face-unavailable: 'Nope' cannot be used for the page's own text \u2014 "},
    };
    for (const Case& c : cases) {
        // The lambda holds the loop's `c` by reference, so the reader has to be replaced or
        // cleared on each pass before embedding.
        if (c.reader)
            pdfm::set_font_program_reader([&](const std::string&, std::string& p, std::string&, std::string&) {
                p = c.program;
                return !c.program.empty();
            });
        else
            pdfm::set_font_program_reader({});
        pdfw::FaceProgram face;
        std::vector<pdfm::Change> changes;
        EXPECT_FALSE(pdfw::embed_face_font(*doc, 0, page, "Nope", face, changes, r));
        EXPECT_EQ(r.kind, WbKind::face_unavailable);
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        // Nothing is minted beforehand in this test, so the list must be empty outright, after
        // each case on the same document.
        EXPECT_TRUE(doc->minted.empty());
        EXPECT_TRUE(changes.empty());
    }
}

}  // namespace
