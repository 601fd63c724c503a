// Filling text fields: the step, /V, and the generated appearance of each
// widget (size, lines, comb cells, rotation, resources).
#include "pdf/forms/text_fill.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/forms/forms_test_util.h"

namespace {

using formtest::open_doc;

// Declares WinAnsiEncoding, so a character outside that set has no code in this font and counts as
// dropped when drawn.
const std::string kTextFillHelv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// One text field 5 (with `keys`) over a /DR holding /Helv as object 6;
// further objects follow as 7, 8, ...
std::string one_field(const std::string& keys, const std::vector<std::string>& more = {})
{
    // List positions become object numbers starting at 5, because `form_file` reserves the lower
    // ones (the page is 3): the field is 5, the font 6 and `more[0]` is 7. Reordering this list
    // breaks the references in the form dictionary below.
    std::vector<std::string> objs = {"<< /FT /Tx /T (f) /Subtype /Widget /P 3 0 R " + keys + " >>", kTextFillHelv};
    objs.insert(objs.end(), more.begin(), more.end());
    return formtest::form_file("<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>", objs,
                               "[5 0 R]");
}

// The content of the last minted stream.
std::string last_content(const pdfm::Doc& doc)
{
    // Walks backwards because a fill can mint several objects and earlier fills leave theirs in
    // the list; the newest stream is the latest appearance. Without a stream the result is empty,
    // so a "contains" check on it fails.
    for (auto it = doc.minted.rbegin(); it != doc.minted.rend(); ++it)
        if (it->is_stream)
            return it->bytes;
    return {};
}

// Picks the same stream as `last_content`, but returns its dictionary text, where /BBox, /Matrix
// and /Resources are.
std::string last_dict(const pdfm::Doc& doc)
{
    for (auto it = doc.minted.rbegin(); it != doc.minted.rend(); ++it)
        if (it->is_stream)
            return it->text;
    return {};
}

bool text_fill_contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Covers a field that is its own widget, so one override carries both the new /AP and the new /V.
TEST(TextFill, FillsWritesValueAndUndoes)
{
    auto doc = open_doc(formtest::fixture_form());
    pdfform::FillResult r = pdfform::set_text(*doc, "name", "Hello (world)");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Fill Form Field");
    EXPECT_EQ(r.widget_count, 1);
    EXPECT_EQ(r.font_name, "/Helv");
    EXPECT_DOUBLE_EQ(r.font_size, 12);
    EXPECT_EQ(r.dropped, 0);
    const pdfm::Step& step = pdfm::Doc::history(*doc).steps.back();
    ASSERT_EQ(step.changes.size(), 2u);  // merged field and widget: mint, then one override
    EXPECT_EQ(step.changes[0].kind, pdfm::show_minted);
    EXPECT_EQ(step.changes[1].kind, pdfm::object_override);
    const std::string& text = step.changes[1].override_new_text;
    // A minted object is known in the step by its index; the /AP reference needs the object number
    // the document gave it.
    const int32_t n = doc->minted_number(step.changes[0].minted_index);
    // The closing >> in the needle pins /V as the last key. The parentheses of the value must be
    // escaped here and in the Tj string, or they would be read as string delimiters.
    EXPECT_TRUE(text_fill_contains(text, "/AP << /N " + std::to_string(n) + " 0 R >> /V (Hello \\(world\\)) >>")) << text;
    EXPECT_TRUE(text_fill_contains(text, "/DA (/Helv 12 Tf 0 g)")) << text;

    const std::string content = last_content(*doc);
    // `rfind` with position 0 is a starts-with test. The clip is the 200 by 20 box drawn in by 1
    // on each side: 1 1 198 18.
    EXPECT_EQ(content.rfind("/Tx BMC\nq\n1 1 198 18 re\nW\nn\nBT\n/Helv 12 Tf 0 g\n", 0), 0u) << content;
    EXPECT_TRUE(text_fill_contains(content, "(Hello \\(world\\)) Tj\nET\nQ\nEMC\n")) << content;
    EXPECT_TRUE(text_fill_contains(last_dict(*doc), "/BBox [ 0 0 200 20 ] /Resources << /Font << /Helv 19 0 R >> >>"))
        << last_dict(*doc);
    EXPECT_EQ(pdfform::read(*doc).fields.at(0).value, "Hello (world)");

    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfform::read(*doc).fields.at(0).value, "Ann");
    // Undo does not erase the minted stream from the list, it only marks it as not live.
    EXPECT_FALSE(doc->minted.back().live);
}

TEST(TextFill, MaxLenCountsCharacters)
{
    pdfform::Field f;
    f.max_len = 5;
    std::string reason;
    // The accented letter takes two bytes, so this value is 6 bytes but 5 characters and just
    // fits.
    EXPECT_TRUE(pdfform::check_max_len(f, "h\xC3\xA9llo", reason));
    EXPECT_FALSE(pdfform::check_max_len(f, "h\xC3\xA9llo!", reason));
    EXPECT_EQ(reason, "the value is 6 characters and the field's /MaxLen is 5");
    // Adds up to 6 against a limit of 5: a, b, two malformed bytes and two line breaks.
    EXPECT_FALSE(pdfform::check_max_len(f, "ab\xFF\xFF\n\n", reason));  // malformed bytes count one each
    // A negative limit means none.
    f.max_len = -1;
    EXPECT_TRUE(pdfform::check_max_len(f, std::string(100, 'x'), reason));

    auto doc = open_doc(one_field("/Rect [0 0 100 20] /MaxLen 2"));
    EXPECT_EQ(pdfform::set_text(*doc, "f", "abc").refusal,
              "pdf: fill field: the value is 3 characters and the field's /MaxLen is 2");
    // The length is checked before anything is recorded, so a refused fill leaves no step to undo.
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);
}

TEST(TextFill, AutoSizeMultilineAndEmptyValues)
{
    {
        SCOPED_TRACE("single line, size 0: fits the height");
        auto doc = open_doc(one_field("/Rect [0 0 200 20]"));
        pdfform::FillResult r = pdfform::set_text(*doc, "f", "Hi\nthere");
        ASSERT_TRUE(r.ok) << r.refusal;
        // The usable height is 20 less 2 at top and bottom, 16, divided by Helvetica's ascent plus
        // descent, 0.718 + 0.207 = 0.925, which gives about 17.3.
        const std::string size = pdfc::format_number(16 / 0.925);
        // The /DA operators are written as they stand, size 0 included, so a second Tf must follow
        // to set the computed size.
        EXPECT_TRUE(text_fill_contains(last_content(*doc), "BT\n/Helv 0 Tf 0 g\n/Helv " + size + " Tf\n")) << last_content(*doc);
        // A single-line field draws its text without the line break, while the stored value
        // checked below keeps it.
        EXPECT_TRUE(text_fill_contains(last_content(*doc), "(Hithere) Tj")) << last_content(*doc);
        EXPECT_EQ(pdfform::read(*doc).fields.at(0).value, "Hi\nthere");
    }
    {
        SCOPED_TRACE("single line, size 0: a long value fits the width");
        auto doc = open_doc(one_field("/Rect [0 0 40 20]"));
        ASSERT_TRUE(pdfform::set_text(*doc, "f", "a long value here").ok);
        const std::string c = last_content(*doc);
        // The search starts after the /DA operators, because the first /Helv there still has size
        // 0. Adding 6 then steps over "/Helv " to the number.
        const size_t at = c.find("/Helv ", c.find("0 g\n"));
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(std::stod(c.substr(at + 6)), 16 / 0.925);
    }
    {
        SCOPED_TRACE("multiline, size 0: 12, wrapped at spaces");
        auto doc = open_doc(one_field("/Rect [0 0 60 100] /Ff 4096"));
        // Of the width 60, 56 is left inside the insets. At size 12 "one two" takes about 42 and
        // "one two three" about 73, so the wrap falls before "three". The \r\n pair counts as one
        // break, giving three lines in all.
        ASSERT_TRUE(pdfform::set_text(*doc, "f", "one two three\r\nfour").ok);
        const std::string c = last_content(*doc);
        EXPECT_TRUE(text_fill_contains(c, "/Helv 12 Tf\n")) << c;
        for (const char* line : {"(one two) Tj", "(three) Tj", "(four) Tj"})
            EXPECT_TRUE(text_fill_contains(c, line)) << line << "\n" << c;
        // The first baseline sits the ascent below the top inset, the next
        // ones the ascent and descent (times 1.02) apart: Helvetica's 718 and
        // -207 at 12: 98 - 8.616, then 11.322 apart.
        for (double y : {89.384, 78.062, 66.74}) {
            const std::string td = "2 " + pdfc::format_number(y) + " Td\n";
            EXPECT_TRUE(text_fill_contains(c, td)) << td << c;
        }
    }
    {
        SCOPED_TRACE("empty value");
        // The field's own /DA takes precedence over the form's, so the size is a fixed 10 here.
        auto doc = open_doc(one_field("/Rect [0 0 100 20] /DA (/Helv 10 Tf)"));
        ASSERT_TRUE(pdfform::set_text(*doc, "f", "").ok);
        EXPECT_TRUE(text_fill_contains(last_content(*doc), "() Tj")) << last_content(*doc);
        EXPECT_TRUE(text_fill_contains(pdfm::Doc::history(*doc).steps.back().changes.back().override_new_text, "/V () >>"));
    }
}

TEST(TextFill, CombCellsAndRotation)
{
    // Flag 16777216 is bit 25, the comb flag, and /MaxLen gives the number of cells. Each
    // character is shown by a Tj of its own, which is why "(12) Tj" must not appear.
    auto doc = open_doc(one_field("/Rect [0 0 80 20] /Ff 16777216 /MaxLen 4 /DA (/Helv 10 Tf) /MK << /R 90 >>"));
    ASSERT_TRUE(pdfform::set_text(*doc, "f", "12").ok);
    const std::string c = last_content(*doc);
    EXPECT_TRUE(text_fill_contains(c, "(1) Tj")) << c;
    EXPECT_TRUE(text_fill_contains(c, "(2) Tj")) << c;
    EXPECT_FALSE(text_fill_contains(c, "(12) Tj")) << c;
    // Turned: the box is 20 wide and 80 high, four cells of 5.
    EXPECT_TRUE(text_fill_contains(last_dict(*doc), "/BBox [ 0 0 20 80 ] /Matrix [ 0 1 -1 0 0 0 ]")) << last_dict(*doc);
}

TEST(TextFill, SeparateWidgetsGetAppearancesAndTheFieldGetsV)
{
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R] /DA (/Helv 9 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>",
        {"<< /FT /Tx /T (f) /Kids [7 0 R 8 0 R] >>", kTextFillHelv,
         "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 20] /AP << /N 9 0 R /D 9 0 R /R 9 0 R /X 9 0 R >> >>",
         "<< /Subtype /Widget /Parent 5 0 R /Rect [0 30 50 50] >>", pdftest::stream_obj("", "")}));
    pdfform::FillResult r = pdfform::set_text(*doc, "f", "\xD0\x96x");  // Cyrillic Zhe is not in WinAnsi
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.widget_count, 2);
    // Counts characters, not bytes: Zhe is two bytes in UTF-8. It is missing only from the
    // drawing; the value read back at the end is whole.
    EXPECT_EQ(r.dropped, 1);
    const auto& changes = pdfm::Doc::history(*doc).steps.back().changes;
    // Two minted appearances, an override for each of the two widgets, and last the override of
    // the parent field.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[1].override_ref, QPDFObjGen(7, 0));
    const std::string& w7 = changes[1].override_new_text;
    // The old /N, /D and /R are all taken out, so no state of the widget goes on showing the
    // former text; the unknown key /X is kept.
    EXPECT_TRUE(text_fill_contains(w7, "/AP << /X 9 0 R /N ")) << w7;
    EXPECT_FALSE(text_fill_contains(w7, "/V ")) << w7;
    EXPECT_EQ(changes[4].override_ref, QPDFObjGen(5, 0));
    EXPECT_TRUE(text_fill_contains(changes[4].override_new_text, " /V ")) << changes[4].override_new_text;
    EXPECT_EQ(pdfform::read(*doc).fields.at(0).value, "\xD0\x96x");
}

TEST(TextFill, GeneratorRefusals)
{
    auto doc = open_doc(one_field("/Rect [0 0 100 20]"));
    pdfform::Form form = pdfform::read(*doc);
    ASSERT_EQ(form.fields.size(), 1u);
    struct Case {
        const char* da;
        bool has_rect;
        const char* reason;
    };
    const Case cases[] = {
        {"0 g", true, "the /DA names no font (no Tf operator)"},
        {"/Nope 9 Tf", true, "the /DA font /Nope is in neither /AcroForm /DR /Font nor the widget's current appearance resources"},
        {"/Helv 9 Tf", false, "no widget of \"f\" has a usable /Rect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.da);
        // Each case alters a fresh copy of the field, so only the broken part differs and the
        // document is untouched. Calling the generator directly gives the bare reason, without the
        // prefix that `set_text` puts before it.
        pdfform::Field f = form.fields[0];
        f.da = c.da;
        f.widgets[0].has_rect = c.has_rect;
        pdfm::Step step;
        pdfform::FillResult r;
        std::string reason;
        EXPECT_FALSE(pdfform::add_text_appearance(*doc, step, f, "x", r, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

// The operators are pasted between BT and ET inside q and Q, so a stray Q or ET would end the clip
// or the text object early. A dropped operator takes its operands with it, as "(x) Tj" shows; gs
// is kept along with text state and colour.
TEST(TextFill, DaOperatorsKeepOnlyTextStateAndColour)
{
    struct Case {
        const char* da;
        const char* ops;
    };
    const Case cases[] = {
        {"/Helv 12 Tf 0 g", "/Helv 12 Tf 0 g"},
        {"/Helv 12 Tf Q Q ET 1 0 0 rg", "/Helv 12 Tf 1 0 0 rg"},
        {"0.5 G /GS1 gs 2 Tc /F1 9 Tf (", "0.5 G /GS1 gs 2 Tc /F1 9 Tf"},
        {"/Helv 9 Tf ) ] 0 g BT (x) Tj", "/Helv 9 Tf 0 g"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.da);
        EXPECT_EQ(pdfform::da_operators(c.da), c.ops);
    }
    // The appearance of a hostile /DA still tokenises whole.
    auto doc = open_doc(one_field("/Rect [0 0 100 20] /DA (/Helv 9 Tf Q Q ET \\( 0 g)"));
    // The file holds \( inside the string, which decodes to a bare parenthesis: an unclosed string
    // that would swallow whatever follows it in the stream.
    ASSERT_TRUE(pdfform::set_text(*doc, "f", "x").ok);
    pdfc::ContentList list = pdfc::parse_bytes(last_content(*doc).data(), last_content(*doc).size());
    EXPECT_FALSE(list.error);
    EXPECT_EQ(list.bad_tokens, 0);
    // Checking after each operator matters as well as the final sum: the two Q of the /DA, if
    // copied, would take the depth from 1 to -1.
    int depth = 0;
    for (const pdfc::Op& op : list.ops) {
        depth += op.code == pdfc::op::q ? 1 : op.code == pdfc::op::Q ? -1 : 0;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

}  // namespace
