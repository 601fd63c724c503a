/*
 * Builds one-page PDFs in memory, asks restyle_text to change the size, fill colour or face of a
 * span of shown bytes, and compares either the rewritten content stream or the start of the
 * refusal message. Operator indices are looked up in the parsed page, since a span is named by
 * operator, element within it and byte offsets. Edits run through check_edit on a document opened
 * afresh from generated bytes, so table cases do not affect each other. The face tests also need a
 * font program, which their fixture supplies through a process-wide reader hook that must be
 * cleared afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/edit/page.h"
#include "pdf/edit/restyle_text.h"
#include "pdf/fonts/system_font.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using pdfw::WbKind;

// One page with `content` and /F1 a WinAnsi Helvetica (object 4).
std::string restyle_text_page_pdf(const std::string& content)
{
    // The references in these strings rely on list order, the first entry being object 1: the font
    // is 4 and the content stream 5, so an object inserted between them means renumbering. /CS0 is
    // there for the refusal case that sets its fill with "/CS0 cs".
    return pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 4 0 R >> "
         "/ColorSpace << /CS0 /DeviceRGB >> >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         pdftest::stream_obj("", content)});
}

// Returns the key of the first Text object only, which is enough for pages with a single BT block.
// A page that cannot be prepared and a page without text both give an empty string.
std::string text_key(pdfm::Doc& doc)
{
    pdfw::Prepared page;
    pdfw::WbResult r;
    if (pdfw::prepare_page(doc, 0, page, r))
        for (const pdfc::CObj& o : page.segmentation.objects)
            if (o.kind == pdfc::kind::Text)
                return o.key;
    return "";
}

// The index counts operators of the whole page, from 0, and is -1 when there are too few matches.
int32_t restyle_text_op_index(pdfm::Doc& doc, const std::string& keyword, int n = 0)
{
    // Must come before the next line, which dereferences the content of row 0.
    edittest::page_bytes(doc, 0);  // parses the page
    const auto& ops = doc.rows[0].content->ops;
    // The counter n drops only on a keyword match, because && skips the second test otherwise.
    // With n = 1 the first Tj lowers it to 0 and the second Tj is returned.
    for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].keyword == keyword && n-- == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// The number of components is not checked against the kind, which lets the refusal table build a
// DeviceRGB colour with two components.
colr::ColorSpec restyle_colour(colr::ColorKind kind, std::vector<double> components)
{
    colr::ColorSpec c;
    c.kind = kind;
    c.components = std::move(components);
    return c;
}

colr::ColorSpec rgb(double r, double g, double b)
{
    return restyle_colour(colr::ColorKind::DeviceRGB, {r, g, b});
}

// The new state is written just before the selected text and the old state put back right after
// it, so what follows keeps its look. These pages set no fill of their own, hence the "0 g" that
// restores black.
TEST(RestyleText, SizeAndColourBrackets)
{
    // Bytes count inside strings: start in the first element, end in the last one. In "inside
    // strings" element 0 is (AB), 1 is the kern and 2 is (CD), so start 1 and end 1 select B, the
    // kern and C, leaving A and D outside the bracket.
    struct Case {
        const char* name;
        std::string content;
        const char* first_kw;
        int first_n;
        int32_t first_el, start, end;
        const char* last_kw;  // null: the first op
        int last_n;
        int32_t last_el;
        double size;  // 0: unset
        bool fill;
        std::string expected;
        const char* label;
    } cases[] = {
        {"tj part", "BT /F1 12 Tf 72 700 Td [(AB) -50 (CD)] TJ ET", "TJ", 0, 2, 0, 2, nullptr, 0, -1, 14, false,
         "[(AB)-50] TJ\n/F1 14 Tf\n(CD) Tj\n/F1 12 Tf\n", "Set Text Size"},
        {"inside strings", "BT /F1 12 Tf 72 700 Td [(AB) -50 (CD)] TJ ET", "TJ", 0, 0, 1, 1, nullptr, 0, 2, 0, true,
         "[(A)] TJ\n1 0 0 rg\n[(B)-50(C)] TJ\n0 g\n[(D)] TJ\n", "Set Text Color"},
        // The colour may cross an interior Tf, which is copied.
        {"across tf", "BT /F1 12 Tf 72 700 Td (ab) Tj /F1 10 Tf (cd) Tj ET", "Tj", 0, 0, 1, 1, "Tj", 1, 0, 0, true,
         "(a) Tj\n1 0 0 rg\n(b) Tj\n/F1 10 Tf \n(c) Tj\n0 g\n(d) Tj\n", "Set Text Color"},
        // Shrinking is never refused.
        {"smaller", "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET", "Tj", 0, 0, 0, 5, nullptr, 0, -1, 6, true,
         "/F1 6 Tf\n1 0 0 rg\n(Hello) Tj\n/F1 12 Tf\n0 g\n( world) Tj\n", "Set Text Style"},
    };
    for (const Case& c : cases) {
        auto doc = edittest::open(restyle_text_page_pdf(c.content));
        pdfw::TextRestyle req;
        req.first_op = restyle_text_op_index(*doc, c.first_kw, c.first_n);
        req.first_element = c.first_el;
        req.start_byte = c.start;
        req.end_byte = c.end;
        // Without a last keyword last_op keeps its default, and the span ends in the operator
        // where it began.
        if (c.last_kw)
            req.last_op = restyle_text_op_index(*doc, c.last_kw, c.last_n);
        // With -1 the span stays within the first element: "tj part" starts at element 2 and
        // restyles (CD) alone.
        req.last_element = c.last_el;
        // A size of 0 leaves the size out of the request, so a case can test the colour alone;
        // "smaller" sets both and expects a single bracket carrying Tf and rg.
        req.set_size = c.size > 0;
        req.size = c.size;
        req.set_fill = c.fill;
        req.fill = rgb(1, 0, 0);
        const pdfw::WbResult r =
            edittest::check_edit(*doc, 0, [&] { return pdfw::restyle_text(*doc, 0, text_key(*doc), req); }, true);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
        EXPECT_EQ(r.label, c.label) << c.name;
        const std::string bytes = edittest::page_bytes(*doc, 0);
        // Only the rewritten stretch is searched for, since the stream also holds the untouched BT
        // and Td before it.
        EXPECT_NE(bytes.find(c.expected), std::string::npos) << c.name << ": " << bytes;
    }
}

TEST(RestyleText, Refusals)
{
    // In "justified" the Td puts (cd) 12 units after the start of (ab). At size 10 (ab) is 2 *
    // 5.56 = 11.12 wide and fits; at size 20 it would be 22.24 and run into (cd). "lab" has three
    // components like an RGB colour, so it is the colour family that gets refused and not the
    // count.
    struct Case {
        const char* name;
        std::string content;
        int32_t start, end;
        bool two_ops;
        double size;
        colr::ColorSpec fill;
        bool set_fill;
        std::string message;
    } cases[] = {
        {"grows into next", "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET", 0, 5, false, 24, {}, false,
         "text-would-overlap: a bigger size here would print over the text after it on the same line"},
        // Two words placed apart by Td, grown from their own starts.
        {"justified", "BT /F1 10 Tf 72 700 Td (ab) Tj 12 0 Td (cd) Tj ET", 0, 2, true, 20, {}, false,
         "text-would-overlap: a bigger size here would make the words of the selection print over each other"},
        {"size across tf", "BT /F1 12 Tf 72 700 Td (ab) Tj /F1 10 Tf (cd) Tj ET", 0, 2, true, 8, {}, false,
         "text-unsupported: the selection crosses a font change (interior Tf/gs) \u2014 restyle each run separately"},
        {"colour across rg", "BT /F1 12 Tf 72 700 Td (ab) Tj 0 1 0 rg (cd) Tj ET", 0, 2, true, 0, rgb(1, 0, 0), true,
         "text-unsupported: the selection crosses a fill-colour change \u2014 recolour each run separately"},
        {"size 0", "BT /F1 12 Tf 72 700 Td (ab) Tj ET", 0, 1, false, -1, {}, false,
         "bad-geometry: text size must be finite and > 0"},
        {"empty span", "BT /F1 12 Tf 72 700 Td (ab) Tj ET", 1, 1, false, 8, {}, false,
         "text-range-invalid: restyle span must be a non-empty byte range inside the addressed strings"},
        {"lab", "BT /F1 12 Tf 72 700 Td (ab) Tj ET", 0, 1, false, 0, restyle_colour(colr::ColorKind::Lab, {50, 0, 0}),
         true, "unsupported-paint: text colour is device families only in v1"},
        {"components", "BT /F1 12 Tf 72 700 Td (ab) Tj ET", 0, 1, false, 0,
         restyle_colour(colr::ColorKind::DeviceRGB, {1, 0}), true,
         "unsupported-paint: colour component list does not match the device space"},
        {"own fill resource", "/CS0 cs 1 0 0 sc BT /F1 12 Tf 72 700 Td (ab) Tj ET", 0, 1, false, 0, rgb(0, 0, 1), true,
         "unsupported-paint: the run's own fill is set through a colour-space resource"},
    };
    for (const Case& c : cases) {
        auto doc = edittest::open(restyle_text_page_pdf(c.content));
        pdfw::TextRestyle req;
        req.first_op = restyle_text_op_index(*doc, "Tj");
        req.start_byte = c.start;
        req.end_byte = c.end;
        // The end byte then counts inside the second Tj, so 0 to 2 covers all of (ab) and (cd).
        if (c.two_ops)
            req.last_op = restyle_text_op_index(*doc, "Tj", 1);
        // Here 0 means no size is asked for and a negative value asks for size 0: -1 gives
        // set_size true with req.size 0, which must be refused as bad geometry.
        req.set_size = c.size != 0;
        req.size = c.size < 0 ? 0 : c.size;
        req.set_fill = c.set_fill;
        req.fill = c.fill;
        const pdfw::WbResult r =
            edittest::check_edit(*doc, 0, [&] { return pdfw::restyle_text(*doc, 0, text_key(*doc), req); });
        // rfind with position 0 can match only at the start, so this is a prefix test: the
        // messages may go on with further detail.
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << c.name << ": " << r.message;
    }

    // Nothing to set is refused before the page is looked at.
    auto doc = edittest::open(restyle_text_page_pdf("BT /F1 12 Tf (ab) Tj ET"));
    EXPECT_EQ(pdfw::restyle_text(*doc, 99, "nope", {}).message, "text-range-invalid: restyle names nothing to set");
    pdfw::TextRestyle req;
    req.set_fill = true;
    // A Tf is a real operator of the page but shows no text. With set_fill on and one byte
    // selected, the request gets past the checks for nothing to set and for an empty span.
    req.first_op = restyle_text_op_index(*doc, "Tf");
    req.end_byte = 1;
    EXPECT_EQ(pdfw::restyle_text(*doc, 0, text_key(*doc), req).message,
              "text-range-invalid: the span's boundary op is not a Tj/TJ op");
}

// Replaces the reader of font programs for the whole process, so that any face name yields the
// same DejaVu Sans bytes and the tests do not depend on a lookup of installed fonts.
class RestyleFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = pdftest::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // The lambda captures this and copies program_ at each call, so it must not outlive the
        // fixture object.
        pdfm::set_font_program_reader([this](const std::string&, std::string& p, std::string& ps, std::string&) {
            p = program_;
            ps.clear();
            return true;
        });
    }
    // Runs also after a failed assertion, so later tests never call a reader that points at a
    // destroyed fixture.
    void TearDown() override { pdfm::set_font_program_reader({}); }
    std::string program_;
};

TEST_F(RestyleFace, EmbedsAndCompensates)
{
    // Stops here with a plain cause when the font file is not installed, instead of failing later
    // in the edit.
    ASSERT_FALSE(program_.empty());
    // The second Td counts from the start of the line, so "next" stands at 72 + 80 = 152.
    // Helvetica's "Hello" ends at 72 + 27.336 = 99.336 and only a blank follows it, which leaves
    // the wider face room to run on.
    const std::string original = restyle_text_page_pdf("BT /F1 12 Tf 72 700 Td (Hello) Tj ( ) Tj 80 0 Td (next) Tj ET");
    auto doc = edittest::open(original);
    pdfw::TextRestyle req;
    req.first_op = restyle_text_op_index(*doc, "Tj");
    req.end_byte = 5;
    req.set_face = true;
    req.face_key = "DejaVu Sans";
    const pdfw::WbResult r =
        edittest::check_edit(*doc, 0, [&] { return pdfw::restyle_text(*doc, 0, text_key(*doc), req); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Set Text Font");
    // The same resource name must appear in the rewritten stream below, where it selects the new
    // face.
    EXPECT_EQ(r.aux_name, "/VX_F0");
    const std::string bytes = edittest::page_bytes(*doc, 0);
    // DejaVu Sans is wider than Helvetica: the pen moves back after it.
    const size_t at = bytes.find("/VX_F0 12 Tf\n(Hello) Tj\n/F1 12 Tf\n[ ");
    ASSERT_NE(at, std::string::npos) << bytes;
    // The 34 characters up to the last line break are followed by "[", so offset 35 is the blank
    // before the number, which stod skips. A positive number in a TJ array moves the pen left,
    // taking back the extra width.
    EXPECT_GT(std::stod(bytes.substr(at + 35)), 0.5) << bytes;

    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    // Optional, as the tool may be absent; its listing goes to a temporary file that is then
    // searched for the embedded font.
    if (pdftest::have_tool("pdffonts")) {
        pdftest::TempFile in(saved.bytes), out("", ".txt");
        ASSERT_EQ(pdftest::run({"pdffonts", in.path()}, out.path()), 0);
        EXPECT_NE(pdftest::read_file(out.path()).find("DejaVuSans"), std::string::npos);
    }
    // Undo has to take back the added font as well as the content change, or the save below would
    // not match the original byte for byte.
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.bytes == original);
}

TEST_F(RestyleFace, Refusals)
{
    // In the first case "world" follows in the same string with no blank between, so a wider
    // "Hello" has nowhere to go. In the second set_face is true with an empty key, which is
    // refused for the missing name and not as a request that sets nothing.
    struct Case {
        std::string content;
        int32_t end;
        std::string face;
        std::string message;
    } cases[] = {
        {"BT /F1 12 Tf 72 700 Td (Helloworld) Tj ET", 5, "DejaVu Sans",
         "text-would-overlap: this font sets the selected words WIDER"},
        {"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", 5, "", "face-unavailable: no font was named for the selection"},
    };
    for (const Case& c : cases) {
        auto doc = edittest::open(restyle_text_page_pdf(c.content));
        pdfw::TextRestyle req;
        req.first_op = restyle_text_op_index(*doc, "Tj");
        req.end_byte = c.end;
        req.set_face = true;
        req.face_key = c.face;
        const pdfw::WbResult r =
            edittest::check_edit(*doc, 0, [&] { return pdfw::restyle_text(*doc, 0, text_key(*doc), req); });
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << c.message << " / " << r.message;
    }

    // A code read back as two letters (a ligature by its ToUnicode map), and
    // one read back as a character outside WinAnsi (the glyph name "fi").
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                             "<00> <FF> endcodespacerange 1 beginbfchar <66> <00660069> endbfchar endcmap end end";
    // Both blocks show (af), and the code of f is 102, or hex 66. /F1 names that code fi through
    // /Differences, while /F2 maps it through object 6 to the two characters 0066 and 0069. The
    // letter a is ordinary in both, so f alone causes the refusals.
    const std::string bytes = pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Resources << /Font << /F1 4 0 R "
         "/F2 5 0 R >> >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [102 /fi] >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>", pdftest::stream_obj("", cmap),
         pdftest::stream_obj("", "BT /F1 12 Tf 72 700 Td (af) Tj ET BT /F2 12 Tf 72 600 Td (af) Tj ET")});
    auto doc = edittest::open(bytes);
    pdfw::Prepared page;
    pdfw::WbResult prep;
    ASSERT_TRUE(pdfw::prepare_page(*doc, 0, page, prep));
    // Both keys are needed here, whereas text_key would give only the first block's.
    std::vector<std::string> keys;
    for (const pdfc::CObj& o : page.segmentation.objects)
        if (o.kind == pdfc::kind::Text)
            keys.push_back(o.key);
    // Guards the indexing below, where one index picks the key, the Tj and the message.
    ASSERT_EQ(keys.size(), 2u);
    // In page order, so the /F1 message comes first: the bytes EF AC 81 are the UTF-8 form of
    // U+FB01, the single fi character. The two-letter reading of /F2 comes second.
    const std::string expected[] = {
        "face-unavailable: the selection contains '\xEF\xAC\x81', which is outside the Western (WinAnsi) encoding",
        "face-unavailable: one of the selected characters cannot be read back from the page"};
    for (int i = 0; i < 2; ++i) {
        pdfw::TextRestyle req;
        req.first_op = restyle_text_op_index(*doc, "Tj", i);
        req.end_byte = 2;
        req.set_face = true;
        req.face_key = "DejaVu Sans";
        const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::restyle_text(*doc, 0, keys[i], req); });
        EXPECT_EQ(r.message.rfind(expected[i], 0), 0u) << r.message;
    }
}

}  // namespace
