// The document's embedded fonts as typefaces under the document's family
// names.
#include <gtest/gtest.h>

#include <map>

#include "pdf/core/doc.h"
#include "pdf/fonts/document_typefaces.h"
#include "pdf/fonts/font_test_util.h"
#include "pdf/pdf_test_util.h"

namespace {

// Two pages: page 0 uses /F1 = object 7, page 1 uses /F1 = object 8 (another
// indirect font), /T3 = a Type 3 font, /H = Helvetica without a program and
// /F1 again on a third page (object 7: already registered).
std::string fonts_pdf()
{
    const std::vector<uint8_t> program = fonttest::read_file(fonttest::kTrueType);
    const std::string bytes(program.begin(), program.end());
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 8 0 R /T3 10 0 R /H 11 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R /G 7 0 R >> >> /Contents 6 0 R >>",
        pdftest::stream_obj("", ""),
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FontDescriptor << /FontFile2 9 0 R >> >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FontDescriptor << /FontFile2 9 0 R >> >>",
        pdftest::stream_obj("", bytes),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
        "/Encoding << >> /FirstChar 0 /LastChar 0 /Widths [0] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    return pdftest::raw_pdf(objs);
}

}  // namespace

TEST(DocumentTypefaces, EmbeddedProgramsRegisterUnderBothNames)
{
    if (fonttest::read_file(fonttest::kTrueType).empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, fonts_pdf(), "").ok);
    std::map<std::string, gfx::TypefaceRef> registered;
    const int32_t n = pdfm::register_document_typefaces(
        doc, 4, [&](const std::string& family, const gfx::TypefaceRef& tf) { registered[family] = tf; });
    // Both "#" families, the name family once (the first font that has it),
    // /G for the shared font on page 2; nothing for Type 3 or Helvetica.
    std::vector<std::string> names;
    for (const auto& [name, tf] : registered) {
        names.push_back(name);
        EXPECT_TRUE(tf) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"pdf:4/#7_0", "pdf:4/#8_0", "pdf:4/F1", "pdf:4/G"}));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(registered["pdf:4/F1"], registered["pdf:4/#7_0"]);
    EXPECT_EQ(registered["pdf:4/G"], registered["pdf:4/#7_0"]);
    // Made once per document: a second walk gives the same typefaces.
    std::map<std::string, gfx::TypefaceRef> again;
    pdfm::register_document_typefaces(doc, 5,
                                      [&](const std::string& family, const gfx::TypefaceRef& tf) { again[family] = tf; });
    EXPECT_EQ(again["pdf:5/#7_0"], registered["pdf:4/#7_0"]);

    std::string asked;
    EXPECT_EQ(pdfm::unregister_document_typefaces(4, [&](const std::string& prefix) {
                  asked = prefix;
                  return size_t(4);
              }),
              4u);
    EXPECT_EQ(asked, "pdf:4/");
}

TEST(DocumentTypefaces, CidMapsTakeSingleCharactersOnly)
{
    pdfm::ToUnicodeEntries entries;
    entries.singles = {{3, "A"}, {4, "fi"}, {5, "\xc3\xa9"}, {6, "A"}, {0x10005, "Z"}, {7, "\xf0\x9f\x98\x80"}};
    entries.ranges = {{9, "B"}, {3, "C"}};
    pdff::CodeMap identity;
    pdfm::map_cid_unicode(entries, {}, identity);
    // U+0041 -> glyph 3 (the first entry stays); the ligature, a CID past
    // 0xFFFF and a code point past 0xFFFF are ignored.
    EXPECT_EQ(identity, (pdff::CodeMap{{0x41, 3}, {0xE9, 5}, {0x42, 9}, {0x43, 3}}));
    pdff::CodeMap mapped;
    pdfm::map_cid_unicode(entries, {0, 0, 0, 30, 40, 0}, mapped);
    // Through the array; glyph 0 and CIDs past its end map nothing.
    EXPECT_EQ(mapped, (pdff::CodeMap{{0x41, 30}, {0x43, 30}}));
}

TEST(DocumentTypefaces, SingleUtf8Characters)
{
    struct Case {
        std::string text;
        uint32_t cp;
    } cases[] = {{"", 0},         {"A", 0x41},          {"\xc3\xa9", 0xE9},   {"\xe2\x82\xac", 0x20AC},
                 {"AB", 0},       {"\xc3", 0},          {"\x80", 0},          {"\xf0\x9f\x98\x80", 0x1F600},
                 {"\xc3\xa9x", 0}, {"\xe2\x28\xa1", 0}, {"\xff", 0},
                 // Overlong and surrogate forms are no characters.
                 {"\xc1\x81", 0},  {"\xe0\x81\x81", 0}, {"\xed\xa0\x80", 0}, {"\xf4\x90\x80\x80", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pdfm::decode_single_utf8(c.text), c.cp);
    }
}
