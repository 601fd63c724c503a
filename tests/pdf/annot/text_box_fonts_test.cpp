// Text-box fonts: family names to faces, the refusals of families that
// cannot be used, WinAnsi encoding, glyph checks and the minting of an
// embedded face's objects once.
#include "pdf/annot/text_box_fonts.h"

#include <string>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/fonts/system_font.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"

namespace {

// Just the embedded-face test reads this path; it skips itself when the file yields no bytes, so a
// machine without the font does not fail the suite.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Restores an empty reader slot when a test ends.
struct ReaderGuard {
    // The reader outlives the test that sets it, so a lambda left behind would answer for later
    // tests. A destructor also runs when an ASSERT macro or a skip returns early, which a reset on
    // the last line would miss.
    ~ReaderGuard() { pdfm::set_font_program_reader(nullptr); }
};

// With no reader set, a name can resolve just to a built-in face, so each row checks the name
// matching alone.
TEST(TextBoxFonts, FamilyNamesChooseStandardFaces)
{
    pdfm::set_font_program_reader(nullptr);
    struct Case {
        const char* family;
        const char* base;  // "" when not a standard face
        const char* resource;
    };
    // Matching ignores case and takes aliases and style words joined by a hyphen or a space:
    // "Arial-BoldMT" becomes base font Helvetica-Bold with resource name HeBo. The last three rows
    // begin with a known family but carry a further word. They must be refused, so matching on a
    // prefix would be too loose.
    const Case cases[] = {
        {"", "Helvetica", "Helv"},
        {"helvetica", "Helvetica", "Helv"},
        {"HELVETICA", "Helvetica", "Helv"},
        {"Arial", "Helvetica", "Helv"},
        {"ArialMT", "Helvetica", "Helv"},
        {"Arial-BoldMT", "Helvetica-Bold", "HeBo"},
        {"Helvetica-BoldOblique", "Helvetica-BoldOblique", "HeBO"},
        {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic", "TiBI"},
        {"Courier New", "Courier", "Cour"},
        {"Courier Oblique", "Courier-Oblique", "CoOb"},
        {"Times Italic", "Times-Italic", "TiIt"},
        {"Times", "Times-Roman", "TiRo"},
        {"Times Roman", "Times-Roman", "TiRo"},
        {"Helvetica Neue", "", ""},
        {"Arial Black", "", ""},
        {"Times Roman Narrow", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        pdfm::ChosenFace face;
        std::string refusal;
        const bool ok = pdfm::choose_face(c.family, face, refusal);
        EXPECT_EQ(ok, std::string(c.base) != "");
        if (!ok)
            continue;
        EXPECT_EQ(face.embedded, 0);
        EXPECT_EQ(face.base_font, c.base);
        EXPECT_EQ(face.resource_name, c.resource);
        EXPECT_TRUE(refusal.empty());
    }
}

// Three states of the reader give three different messages: none set, one that fails, and one that
// succeeds with unusable bytes.
TEST(TextBoxFonts, RefusalsByWhatTheReaderAnswers)
{
    ReaderGuard guard;
    pdfm::set_font_program_reader(nullptr);
    EXPECT_EQ(pdfm::text_box_font_refusal("Foo"),
              "'Foo' is not one of the built-in PDF fonts (Helvetica, Times, Courier and their bold/italic styles), "
              "and this build cannot read the font programs installed on the machine, so it cannot be embedded");
    // A standard face is settled before any font program is needed, so the null reader does not
    // get in the way.
    EXPECT_EQ(pdfm::text_box_font_refusal("Arial"), "");

    // A reader that returns false gives its reason in the last string, and that sentence is
    // expected word for word after the dash.
    pdfm::set_font_program_reader([](const std::string&, std::string&, std::string&, std::string& refusal) {
        refusal = "that font is not installed on this machine under that name";
        return false;
    });
    EXPECT_EQ(pdfm::text_box_font_refusal("Foo"),
              "'Foo' cannot be used in a text box — that font is not installed on this machine under that name");

    // The reader claims success here, so the failure has to come from reading the bytes it
    // delivered.
    pdfm::set_font_program_reader([](const std::string&, std::string& program, std::string&, std::string&) {
        program = "not a font";
        return true;
    });
    pdfm::ChosenFace face;
    std::string refusal;
    EXPECT_FALSE(pdfm::choose_face("Foo", face, refusal));
    // Searching backwards from position 0 makes this a starts-with test; the reason after the dash
    // is left open.
    EXPECT_EQ(refusal.rfind("pdf: 'Foo' cannot be embedded in this PDF — ", 0), 0u) << refusal;
}

TEST(TextBoxFonts, WinAnsiEncoding)
{
    struct Case {
        std::string text;
        bool ok;
        std::string encoded;  // when ok
        std::string offending;
    };
    // Input is UTF-8 and output is one byte per character: E2 82 AC, the euro sign, becomes 80.
    // Carriage return and line feed each turn into a newline, so the pair gives two. Some literals
    // are split in two because a hex escape would otherwise swallow a following hex digit such as
    // 5. On refusal the offending text holds the whole bad sequence: C3 41 is reported as both
    // bytes, and E2 82 as what is left of a character cut off by the end.
    const Case cases[] = {
        {"a\tb", true, "a b", ""},
        {"x\r\ny", true, "x\n\ny", ""},
        {"\xE2\x82\xAC" "5", true, "\x80" "5", ""},
        {"\xE2\x80\x9C\xE2\x80\x9D\xE2\x84\xA2\xC3\xA9", true, "\x93\x94\x99\xE9", ""},
        {"a\xCE\xA9", false, "", "\xCE\xA9"},          // Greek capital omega
        {"\xC6\x92", false, "", "\xC6\x92"},           // florin: WinAnsi, not in the mapping
        {"\xE2\x80\x9A", false, "", "\xE2\x80\x9A"},   // U+201A
        {"a\x01", false, "", "\x01"},
        {"\xFF" "a", false, "", "\xFF"},
        {"\xC3\x41" "b", false, "", "\xC3\x41"},
        {"ab\xE2\x82", false, "", "\xE2\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        // Both strings are new for each row, so nothing is carried over from an earlier one. The
        // encoded text is compared on success alone.
        std::string encoded, offending;
        EXPECT_EQ(pdfm::encode_win_ansi(c.text, encoded, offending), c.ok);
        if (c.ok) {
            EXPECT_EQ(encoded, c.encoded);
        }
        EXPECT_EQ(offending, c.offending);
    }
}

TEST(TextBoxFonts, WidthsOfStandardFaces)
{
    pdfm::ChosenFace helv;
    helv.base_font = "Helvetica";
    // A face with just its base font filled in is enough to look up standard widths. The function
    // returned takes encoded bytes, not UTF-8.
    const pdfm::WidthEm w = pdfm::face_width_em(helv);
    EXPECT_DOUBLE_EQ(w("A"), 0.667);
    EXPECT_DOUBLE_EQ(w("\xE9"), 0.556);  // above 126: the digit width
    pdfm::ChosenFace courier;
    courier.base_font = "Courier";
    // Three bytes at 0.6 em each make 1.8; the byte above 126 is as wide as the letters.
    EXPECT_DOUBLE_EQ(pdfm::face_width_em(courier)("ab\xE9"), 1.8);
}

TEST(TextBoxFonts, EmbeddedFaceChecksGlyphsAndMintsItsObjectsOnce)
{
    const std::string program = pdftest::read_file(kDejaVu);
    if (program.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    ReaderGuard guard;
    // The lambda holds its own copy of the program and ignores the family asked for. The name it
    // reports becomes the base font and resource name, while the requested family keeps the
    // caller's spelling.
    pdfm::set_font_program_reader([program](const std::string&, std::string& out, std::string& name, std::string&) {
        out = program;
        name = "DejaVuSans";
        return true;
    });
    pdfm::ChosenFace face;
    std::string refusal;
    ASSERT_TRUE(pdfm::choose_face("DejaVu Sans", face, refusal)) << refusal;
    EXPECT_EQ(face.embedded, 1);
    EXPECT_EQ(face.base_font, "DejaVuSans");
    EXPECT_EQ(face.resource_name, "DejaVuSans");
    EXPECT_EQ(face.requested_family, "DejaVu Sans");
    EXPECT_GT(pdfm::face_width_em(face)("W"), 0.5);

    std::string offending;
    // The text is already encoded, so 80 is the euro sign. The newline passes as a line break.
    EXPECT_TRUE(pdfm::check_face_glyphs(face, "Hello\n\x80\xE9", offending));
    pdfm::ChosenFace holes = face;
    // Removing one code from a copy makes a face that lacks a single glyph and leaves the original
    // whole for the minting below.
    holes.font.codeToGlyph.erase(0xE9);
    EXPECT_FALSE(pdfm::check_face_glyphs(holes, "a\xE9", offending));
    // The byte E9 went in, but the report comes back as UTF-8, C3 A9.
    EXPECT_EQ(offending, "\xC3\xA9");

    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, pdftest::make_pdf({}), "").ok);
    pdfm::Step first;
    const int32_t font = pdfm::text_box_font_objects(doc, face, first);
    ASSERT_GT(font, 0);
    // The objects arrive as three changes in the caller's step and are committed together with it.
    ASSERT_EQ(first.changes.size(), 3u);
    pdfm::Doc::history(doc).commit(doc, std::move(first));
    pdfm::Step second;
    // Once committed, the same face gives back the same object number and adds nothing to the new
    // step.
    EXPECT_EQ(pdfm::text_box_font_objects(doc, face, second), font);
    EXPECT_TRUE(second.changes.empty());
    // Undone, the objects are off and the next text box mints its own.
    ASSERT_TRUE(pdfm::Doc::history(doc).undo(doc));
    pdfm::Step third;
    // The number is higher than the first, so the undone one is not handed out again.
    EXPECT_GT(pdfm::text_box_font_objects(doc, face, third), font);
    EXPECT_EQ(third.changes.size(), 3u);
}

}  // namespace
