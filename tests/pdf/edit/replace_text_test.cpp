#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/edit/page.h"
#include "pdf/edit/replace_text.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using pdfw::WbKind;

// Key and first operator of the page's Text objects, in order.
struct TextObj {
    std::string key;
    int32_t first = 0;
};

std::vector<TextObj> text_objects(pdfm::Doc& doc, std::string* path_key = nullptr)
{
    pdfw::Prepared page;
    pdfw::WbResult r;
    std::vector<TextObj> out;
    if (!pdfw::prepare_page(doc, 0, page, r))
        return out;
    for (const pdfc::CObj& o : page.segmentation.objects) {
        if (o.kind == pdfc::kind::Text)
            out.push_back({o.key, o.first});
        if (o.kind == pdfc::kind::Path && path_key)
            *path_key = o.key;
    }
    return out;
}

// Index of the n-th operator with that keyword (from 0).
int32_t op_index(pdfm::Doc& doc, const std::string& keyword, int n = 0)
{
    const auto& ops = doc.rows[0].content->ops;
    for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].keyword == keyword && n-- == 0)
            return static_cast<int32_t>(i);
    return -1;
}

std::string replace_text_pdftotext(const std::string& bytes)
{
    return pdftest::pdftotext(bytes);
}

// One page with `content`, /Font resources `fonts` (text inside << >>) and
// `extra` objects numbered from 4 (1 catalog, 2 pages, 3 page).
std::string replace_text_page_pdf(const std::string& content, const std::string& fonts, const std::vector<std::string>& extra)
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     ""};
    for (const std::string& e : extra)
        objs.push_back(e);
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(objs.size() + 1) +
              " 0 R /Resources << /Font << " + fonts + " >> >> >>";
    objs.push_back(pdftest::stream_obj("", content));
    return pdftest::raw_pdf(objs);
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string kWinAnsiHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Two lines of equal extents (the second is the first's justified partner).
std::string justified(const std::string& first_show, const std::string& second_show)
{
    return "BT /F1 10 Tf 72 700 Td " + first_show + " 0 -20 Td " + second_show + " ET";
}

TEST(ReplaceText, SingleStringRoad)
{
    const std::string third = pdfc::format_number(556.0 / 3);
    struct Case {
        const char* name;
        std::string content;
        int show;  // which show operator (Tj or TJ, in order)
        int32_t element, begin, end;
        std::string text;
        std::string expected;  // the rewritten operator's text inside the page
        int32_t aux_code, aux_count;
    } cases[] = {
        // Equal widths: re-spelled, X is 0, the Tj stays.
        {"same width", "BT /F1 12 Tf 72 700 Td (ab) Tj ET", 0, 0, 0, 2, "ba", "(ba) Tj", 0, 0},
        // Wider word ending the line: the text after simply moves.
        {"line end", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET", 0, 0, 0, 5, "Zebra", "(Zebra) Tj", 0, 0},
        {"delete", "BT /F1 12 Tf 72 700 Td (Hello World) Tj ET", 0, 0, 5, 11, "", "(Hello) Tj", 0, 0},
        {"insert", "BT /F1 12 Tf 72 700 Td (Hllo) Tj ET", 0, 0, 1, 1, "e", "(Hello) Tj", 0, 0},
        {"escapes", "BT /F1 12 Tf 72 700 Td (ab) Tj ET", 0, 0, 0, 2, "(\\)\xC3\xA9", "(\\(\\\\\\)\\351) Tj", 0, 0},
        // A justified line with three interior spaces takes X/3 after each.
        {"spaces", justified("(aa bb cc dd) Tj", "(aa bb cc dd) Tj"), 0, 0, 3, 5, "bbb",
         "[(aa )" + third + "(bbb )" + third + "(cc )" + third + "(dd)] TJ", 1, 3},
        // Narrower, too much for the spaces (each would grow beyond four
        // times): one kern, the text after keeping its place.
        {"kern", justified("(aa bbbbbbbbbb cc dd) Tj", "(aa bbbbbbbbbb cc dd) Tj"), 0, 0, 3, 13, "b",
         "[(aa b)-5004( cc dd)] TJ", 2, 0},
        // In a TJ the other elements keep their text; the spaces of the
        // replaced element come first, then the others in array order.
        {"tj spaces", justified("[(aa bb) -10 <2063632064> (d)] TJ", "(aa bb cc dd) Tj"), 0, 0, 3, 5, "bbb",
         "[(aa )" + third + "(bbb)-10( )" + third + "(cc )" + third + "(d)(d)] TJ", 1, 3},
        // A whole element deleted in kern mode leaves "()" and the kern.
        {"kern delete", justified("[(aa)(bbcc)] TJ", "(aabbcc) Tj"), 0, 0, 0, 2, "", "[()-1112(bbcc)] TJ", 2, 0},
        // The next word placed by its own Td right after: the pen is kept
        // (narrower text leaves nothing to print over).
        {"abutting", "BT /F1 10 Tf 72 700 Td (ab) Tj 11.12 0 Td (cd) Tj ET", 0, 0, 0, 1, "i", "[(i)-334(b)] TJ", 2, 0},
        // ... unless a space lies between: the text up to the next word moves
        // (into the room before it).
        {"space before next", "BT /F1 10 Tf 72 700 Td (ab ) Tj 20 0 Td (cd) Tj ET", 0, 0, 0, 1, "xx", "(xxb ) Tj", 0,
         0},
        // A negative size passes.
        {"negative size", "BT /F1 -12 Tf 72 700 Td (ab) Tj ET", 0, 0, 0, 1, "x", "(xb) Tj", 0, 0},
    };
    for (const Case& c : cases) {
        auto doc = edittest::open(replace_text_page_pdf(c.content, "/F1 4 0 R", {kWinAnsiHelvetica}));
        const std::vector<TextObj> objs = text_objects(*doc);
        ASSERT_FALSE(objs.empty()) << c.name;
        int32_t show = op_index(*doc, "Tj", c.show);
        const int32_t tj = op_index(*doc, "TJ", c.show);
        if (show < 0 || (tj >= 0 && tj < show))
            show = tj;
        pdfw::TextReplace req;
        req.show_op = show;
        req.element = c.element;
        req.byte_begin = c.begin;
        req.byte_end = c.end;
        req.text = c.text;
        const std::string before = edittest::page_bytes(*doc, 0);
        const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] {
            return pdfw::replace_text(*doc, 0, objs[0].key, req);
        }, true);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
        EXPECT_EQ(r.label, "Replace Text");
        EXPECT_EQ(r.aux_code, c.aux_code) << c.name;
        EXPECT_EQ(r.aux_count, c.aux_count) << c.name;
        const std::string after = edittest::page_bytes(*doc, 0);
        EXPECT_NE(after.find(c.expected), std::string::npos) << c.name << ": " << after;
        // Everything else keeps its bytes.
        EXPECT_EQ(after.substr(0, after.find(c.expected)), before.substr(0, after.find(c.expected))) << c.name;
    }
}

TEST(ReplaceText, TypedTextNeverPrintsOverTextPlacedOnItsOwn)
{
    // "Hello" ends at 72 + 27.336; "world" is placed by its own Td at 104, so
    // the text after the caret does not move with what is typed. Typing that
    // fits the gap is taken; typing that would reach "world" is refused with
    // its reason, the page as it was. Text after the caret in the same
    // string moves along, and so is reckoned from its end.
    struct Case {
        const char* name;
        std::string content;
        int32_t begin, end;
        std::string text;
        bool taken;
    } cases[] = {
        {"fits the gap", "BT /F1 12 Tf 72 700 Td (Hello) Tj 32 0 Td (world) Tj ET", 5, 5, ".", true},
        {"reaches the next word", "BT /F1 12 Tf 72 700 Td (Hello) Tj 32 0 Td (world) Tj ET", 5, 5, "!!!", false},
        {"in the middle, the rest of the string pushed into it",
         "BT /F1 12 Tf 72 700 Td (Hello) Tj 32 0 Td (world) Tj ET", 2, 2, "xx", false},
        {"a wider replacement", "BT /F1 12 Tf 72 700 Td (Hello) Tj 32 0 Td (world) Tj ET", 0, 1, "WW", false},
        {"the next line is no matter", "BT /F1 12 Tf 72 700 Td (Hello) Tj 0 -14 Td (world) Tj ET", 5, 5, "!!!!!!",
         true},
        {"text placed farther on", "BT /F1 12 Tf 72 700 Td (Hello) Tj 80 0 Td (world) Tj ET", 5, 5, "!!!", true},
        // The pen kept by a kern after the new text: wider, it would print
        // over the text after it, whatever placed that.
        {"abutting the next word", "BT /F1 10 Tf 72 700 Td (ab) Tj 11.12 0 Td (cd) Tj ET", 0, 1, "xx", false},
        {"too wide for a justified line's spaces", justified("(aa bb cc dd) Tj", "(aa bb cc dd) Tj"), 3, 5,
         "bbbbbbbb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = edittest::open(replace_text_page_pdf(c.content, "/F1 4 0 R", {kWinAnsiHelvetica}));
        const std::vector<TextObj> objs = text_objects(*doc);
        ASSERT_FALSE(objs.empty());
        pdfw::TextReplace req;
        req.show_op = op_index(*doc, "Tj");
        req.byte_begin = c.begin;
        req.byte_end = c.end;
        req.text = c.text;
        const pdfw::WbResult r =
            edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, req); }, c.taken);
        EXPECT_EQ(r.ok, c.taken) << r.message;
        if (!c.taken) {
            EXPECT_EQ(r.kind, WbKind::text_would_overlap) << r.message;
        }
    }
}

TEST(ReplaceText, TypedInAMintedFaceTheTextIsSpacedAsTheFacesAdvances)
{
    // The run sets its glyphs 3 units apart (Tc), which its own face was laid
    // out for: the character typed in a minted Helvetica goes at that face's
    // advance, Tc put back after it; on a justified line the kern after it
    // gives back the width of the old character and its spacing alone.
    auto lone =
        edittest::open(replace_text_page_pdf("BT /F1 12 Tf 3 Tc 72 700 Td (Hello) Tj ET", "/F1 4 0 R", {kHelvetica}));
    std::vector<TextObj> objs = text_objects(*lone);
    pdfw::TextReplace req;
    req.show_op = op_index(*lone, "Tj");
    req.byte_begin = 4;
    req.byte_end = 5;
    req.text = "\xE2\x82\xAC";
    pdfw::WbResult r =
        edittest::check_edit(*lone, 0, [&] { return pdfw::replace_text(*lone, 0, objs[0].key, req); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.minted);
    EXPECT_NE(edittest::page_bytes(*lone, 0).find("(Hell) Tj\n/VX_F0 12 Tf\n0 Tc\n(\\200) Tj\n/F1 12 Tf\n3 Tc\n"),
              std::string::npos)
        << edittest::page_bytes(*lone, 0);

    // Justified: "aeb" over "aeb" (each 1112 + 556 wide), the e typed over
    // as é: the kern gives back e (556) and its 3 units of spacing (250 at
    // size 12), less the é's width (556).
    auto doc = edittest::open(replace_text_page_pdf(justified("3 Tc (aeb) Tj", "(aeb) Tj"), "/F1 4 0 R", {kHelvetica}));
    objs = text_objects(*doc);
    req.show_op = op_index(*doc, "Tj");
    req.byte_begin = 1;
    req.byte_end = 2;
    req.text = "\xC3\xA9";
    r = edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, req); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.minted);
    EXPECT_NE(edittest::page_bytes(*doc, 0).find("/VX_F0 10 Tf\n0 Tc\n[(\\351) -300] TJ\n/F1 10 Tf\n3 Tc\n"),
              std::string::npos)
        << edittest::page_bytes(*doc, 0);
}

TEST(ReplaceText, ZebraSavesForPeers)
{
    const std::string original =
        replace_text_page_pdf("BT /F1 12 Tf 72 700 Td (Hello brave world) Tj ET", "/F1 4 0 R", {kWinAnsiHelvetica});
    auto doc = edittest::open(original);
    const std::vector<TextObj> objs = text_objects(*doc);
    pdfw::TextReplace req;
    req.show_op = op_index(*doc, "Tj");
    req.byte_begin = 6;
    req.byte_end = 11;
    req.text = "Zebra";
    const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, req); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    if (pdftest::have_tool("pdftotext")) {
        EXPECT_NE(replace_text_pdftotext(saved.bytes).find("Hello Zebra world"), std::string::npos) << replace_text_pdftotext(saved.bytes);
    }
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.report.tier, 1);
    EXPECT_TRUE(again.bytes == original);
}

TEST(ReplaceText, Refusals)
{
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] >>";
    auto doc = edittest::open(replace_text_page_pdf(
        "0 0 1 1 re f\nBT /F1 12 Tf 72 700 Td (ab) Tj [(cd) 5] TJ (x) ' /F1 0 Tf (z) Tj ET\n"
        "BT /T3 12 Tf (a) Tj ET\nBT /F1 12 Tf 7 Tr (a) Tj ET",
        "/F1 4 0 R /T3 5 0 R", {kWinAnsiHelvetica, type3}));
    std::string path_key;
    const std::vector<TextObj> objs = text_objects(*doc, &path_key);
    ASSERT_EQ(objs.size(), 3u);
    const int32_t tj = op_index(*doc, "Tj"), TJ = op_index(*doc, "TJ"), quote = op_index(*doc, "'");
    const int32_t zero = op_index(*doc, "Tj", 1), td = op_index(*doc, "Td");
    struct Case {
        std::string key;
        pdfw::TextReplace req;
        std::string message;
    } cases[] = {
        {path_key, {tj, 0, 0, 1, -1, -1, ""}, "not-text: Path is not a Text object"},
        {objs[0].key, {0, 0, 0, 1, -1, -1, ""}, "text-range-invalid: show_op is not inside the Text object's range"},
        {objs[0].key, {quote, 0, 0, 1, -1, -1, ""}, "text-unsupported: '/\" show ops are out of the 7b rewrite (Tj/TJ only)"},
        {objs[0].key, {td, 0, 0, 1, -1, -1, ""}, "text-range-invalid: show_op is not a Tj/TJ op"},
        {objs[0].key, {zero, 0, 0, 1, -1, -1, "q"}, "text-unsupported: Tf size is 0"},
        {objs[1].key, {op_index(*doc, "Tj", 2), 0, 0, 1, -1, -1, "b"},
         "text-unsupported: Type3 font (rifiutato per nome)"},
        {objs[2].key, {op_index(*doc, "Tj", 3), 0, 0, 1, -1, -1, "b"},
         "text-unsupported: render mode 4-7 (text arms a clip later content inherits)"},
        {objs[0].key, {tj, 1, 0, 1, -1, -1, "q"}, "text-range-invalid: Tj has no such string element"},
        {objs[0].key, {TJ, 1, 0, 1, -1, -1, "q"}, "text-range-invalid: TJ element is not a string"},
        {objs[0].key, {tj, 0, 1, 3, -1, -1, "q"}, "text-range-invalid: byte range outside the string"},
        {objs[0].key, {tj, 0, 1, 0, -1, -1, "q"}, "text-range-invalid: byte range outside the string"},
        {objs[0].key, {tj, 0, 1, 1, -1, -1, ""}, "text-range-invalid: empty range and empty replacement"},
        {objs[0].key, {tj, 0, 0, 1, -1, -1, "\xC3"}, "text-range-invalid: replacement is not valid UTF-8"},
        {objs[0].key, {TJ, 0, 0, 1, tj, -1, "q"}, "text-range-invalid: the span ends before it begins"},
        {objs[0].key, {tj, 0, 0, 1, objs[1].first, -1, "q"},
         "text-range-invalid: the span ends outside the Text object's range"},
    };
    for (const Case& c : cases) {
        const pdfw::WbResult r =
            edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, c.key, c.req); });
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(ReplaceText, SubstituteFaces)
{
    // /F1 is Helvetica over its standard encoding, which has no é; /F2
    // spells it in the same family, weight and slant: used, nothing minted.
    auto doc = edittest::open(replace_text_page_pdf("BT /F1 12 Tf 72 700 Td (cafe) Tj ET", "/F1 4 0 R /F2 5 0 R",
                                       {kHelvetica, kWinAnsiHelvetica}));
    std::vector<TextObj> objs = text_objects(*doc);
    pdfw::TextReplace req;
    req.show_op = op_index(*doc, "Tj");
    req.byte_begin = 3;
    req.byte_end = 4;
    req.text = "\xC3\xA9";
    {
        const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, req); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.aux_name, "/F2");
        EXPECT_FALSE(r.minted);
        // Nothing follows the range: no kern, no tail line.
        EXPECT_NE(edittest::page_bytes(*doc, 0).find("(caf) Tj\n/F2 12 Tf\n(\\351) Tj\n/F1 12 Tf\n"), std::string::npos)
            << edittest::page_bytes(*doc, 0);
    }

    // Only /F1: a Helvetica is minted; with nothing after the range no metric is needed.
    auto lone = edittest::open(replace_text_page_pdf("BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "/F1 4 0 R", {kHelvetica}));
    objs = text_objects(*lone);
    req.show_op = op_index(*lone, "Tj");
    req.byte_begin = 4;
    req.byte_end = 5;
    req.text = "\xE2\x82\xAC";
    pdfw::WbResult r = edittest::check_edit(*lone, 0, [&] { return pdfw::replace_text(*lone, 0, objs[0].key, req); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.minted);
    EXPECT_EQ(r.aux_name, "/VX_F0");
    EXPECT_NE(edittest::page_bytes(*lone, 0).find("(Hell) Tj\n/VX_F0 12 Tf\n(\\200) Tj\n/F1 12 Tf\n"), std::string::npos)
        << edittest::page_bytes(*lone, 0);
    pdfm::Doc::history(*lone).undo(*lone);

    // With text after it, the Euro's missing standard metric refuses.
    req.byte_begin = 1;
    req.byte_end = 2;
    r = edittest::check_edit(*lone, 0, [&] { return pdfw::replace_text(*lone, 0, objs[0].key, req); });
    EXPECT_EQ(r.message.rfind("font-mint-unavailable: U+20AC is in no usable /Font of the page (the standard tables "
                              "carry no metric",
                              0),
              0u)
        << r.message;

    // Beyond WinAnsi with no page font: the mint's refusal names the character.
    req.text = "\xE4\xB8\xAD";
    r = edittest::check_edit(*lone, 0, [&] { return pdfw::replace_text(*lone, 0, objs[0].key, req); });
    EXPECT_EQ(r.kind, WbKind::font_mint_unavailable);
    EXPECT_EQ(r.message.rfind("font-mint-unavailable: U+4E2D is in no usable /Font of the page (run subset misses it "
                              "and no other page font covers the whole replacement)",
                              0),
              0u)
        << r.message;
}

}  // namespace

namespace {

TEST(ReplaceText, SpanRoad)
{
    // Three Tj operators: the first and last become TJ, the middle one goes.
    auto doc = edittest::open(replace_text_page_pdf("BT /F1 12 Tf 72 700 Td (Hello ) Tj (big ) Tj (world) Tj ET", "/F1 4 0 R",
                                       {kWinAnsiHelvetica}));
    std::vector<TextObj> objs = text_objects(*doc);
    pdfw::TextReplace req;
    req.show_op = op_index(*doc, "Tj", 0);
    req.end_op = op_index(*doc, "Tj", 2);
    req.byte_begin = 2;
    req.byte_end = 3;
    req.text = "y";
    pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, req); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.aux_code, pdfw::compensation_none);
    std::string bytes = edittest::page_bytes(*doc, 0);
    EXPECT_NE(bytes.find("[(Hey)] TJ"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("[(ld)] TJ"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("big"), std::string::npos) << bytes;

    // Inside one TJ across a kern on a justified line: the kern goes with
    // the span and one kern keeps the pen.
    auto tj = edittest::open(replace_text_page_pdf(justified("[(ab) 40 (cd)] TJ", "(abcd) Tj"), "/F1 4 0 R", {kWinAnsiHelvetica}));
    objs = text_objects(*tj);
    req = {};
    req.show_op = op_index(*tj, "TJ");
    req.element = 0;
    req.end_element = 2;
    req.byte_begin = 1;
    req.byte_end = 1;
    r = edittest::check_edit(*tj, 0, [&] { return pdfw::replace_text(*tj, 0, objs[0].key, req); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.aux_code, pdfw::compensation_kern);
    bytes = edittest::page_bytes(*tj, 0);
    // X = 0 - (556 + 500 - 40): the kern had pulled the old span back.
    EXPECT_NE(bytes.find("[(a)-1016(d)] TJ"), std::string::npos) << bytes;
}

TEST(ReplaceText, SpanRefusals)
{
    auto doc = edittest::open(replace_text_page_pdf("BT /F1 12 Tf 72 700 Td (ab) Tj 0 -14 Td (cd) Tj (ef) Tj [(g) /N (h)] TJ ET",
                                       "/F1 4 0 R", {kHelvetica}));
    const std::vector<TextObj> objs = text_objects(*doc);
    const int32_t t0 = op_index(*doc, "Tj", 0), t1 = op_index(*doc, "Tj", 1), t2 = op_index(*doc, "Tj", 2);
    const int32_t tj = op_index(*doc, "TJ");
    struct Case {
        pdfw::TextReplace req;
        std::string message;
    } cases[] = {
        {{t0, 0, 0, 1, t1, 0, "x"},
         "text-unsupported: the selection crosses an operator that repositions the line (Td/Tm/T*), which cannot be "
         "re-authored"},
        {{t1, 0, 0, 1, t2, 0, "\xC3\xA9"},
         "text-unsupported: the selection's font cannot spell U+00E9 (substitute fonts are out of this road)"},
        {{t1, 0, 3, 1, t2, 0, "x"}, "text-range-invalid: byte_begin outside the string"},
        {{t1, 0, 0, 3, t2, 0, "x"}, "text-range-invalid: byte_end outside the string"},
        {{t1, 0, 0, 1, t2, 1, "x"}, "text-range-invalid: Tj has only element 0"},
        {{t2, 0, 0, 1, tj, 2, "x"}, "text-range-invalid: TJ element is neither a string nor a number"},
        {{t2, 0, 0, 1, tj, 5, "x"}, "text-range-invalid: TJ element index outside the array"},
        {{t1, 0, 0, 1, t2, 0, "\xFF"}, "text-range-invalid: replacement is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        const pdfw::WbResult r =
            edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, c.req); });
        EXPECT_EQ(r.message, c.message);
    }
}

}  // namespace

namespace {

// Hostile pages: every text edit answers (accepted or refused), none
// crashes or runs away.
TEST(ReplaceText, HostilePagesAnswer)
{
    std::string million = "BT /F1 12 Tf 72 700 Td [";
    for (int i = 0; i < 1000000; ++i)
        million += i % 2 ? "1 " : "(a)";
    million += "] TJ ET";
    const std::string cases[] = {
        "BT /F1 12 Tf 0 Tz 72 700 Td (ab cd) Tj (ef) Tj ET",
        "BT /F1 12 Tf 1e300 0 0 1e300 0 0 Tm (ab cd) Tj (ef) Tj ET",
        "1e300 0 0 1e300 0 0 cm BT /F1 12 Tf (ab cd) Tj (ef) Tj ET",
        "BT /F1 12 Tf 72 700 Td 1e300 Tc 1e300 Tw (ab cd) Tj (ef) Tj ET",
        "BT /F1 1e-300 Tf 72 700 Td (ab cd) Tj (ef) Tj ET",
        "BT /F1 12 Tf 72 700 Td (ab cd) Tj (ef) Tj",  // BT without ET
        million,
    };
    for (const std::string& content : cases) {
        auto doc = edittest::open(replace_text_page_pdf(content, "/F1 4 0 R", {kWinAnsiHelvetica}));
        const std::vector<TextObj> objs = text_objects(*doc);
        if (objs.empty())
            continue;
        pdfw::TextReplace req;
        req.show_op = op_index(*doc, "Tj") >= 0 ? op_index(*doc, "Tj") : op_index(*doc, "TJ");
        req.byte_begin = 0;
        req.byte_end = 1;
        req.text = "xyz";
        edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, req); });
        req.end_op = op_index(*doc, "Tj", 1);
        req.end_element = 0;
        if (req.end_op > req.show_op)
            edittest::check_edit(*doc, 0, [&] { return pdfw::replace_text(*doc, 0, objs[0].key, req); });
    }
}

}  // namespace
