#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/edit/insert_text.h"
#include "pdf/edit/page.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using pdfw::WbKind;

// One page with `content` and the /Font resources `fonts` (text inside
// << >>; none when empty); `extra` objects are numbered from 4.
std::string page_pdf(const std::string& content, const std::string& fonts = "",
                     const std::vector<std::string>& extra = {})
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     ""};
    for (const std::string& e : extra)
        objs.push_back(e);
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(objs.size() + 1) +
              " 0 R /Resources << " + (fonts.empty() ? "" : "/Font << " + fonts + " >>") + " >> >>";
    objs.push_back(pdftest::stream_obj("", content));
    return pdftest::raw_pdf(objs);
}

pdfw::InsertTextSpec hello()
{
    pdfw::InsertTextSpec s;
    s.text = "Hello";
    s.colour.kind = colr::ColorKind::DeviceGray;
    s.colour.components = {0};
    s.x = 100;
    s.y = 700;
    return s;
}

std::string pdftotext(const std::string& bytes)
{
    return pdftest::pdftotext(bytes);
}

TEST(InsertText, HelloMintsHelveticaAndSavesForPeers)
{
    const std::string content = "0 0 1 rg 10 10 50 50 re f";
    const std::string original = page_pdf(content);
    auto doc = edittest::open(original);
    pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_text_object(*doc, 0, hello()); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Insert Text");
    EXPECT_EQ(r.aux_name, "/VX_F0");
    EXPECT_TRUE(r.minted);
    EXPECT_FALSE(r.new_key.empty());
    // The last operator ends in a regular character: a line feed comes first.
    EXPECT_EQ(edittest::page_bytes(*doc, 0),
              content + "\nq\nBT\n/VX_F0 12 Tf\n0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr\n0 g\n1 0 0 1 100 700 Tm\n(Hello) Tj\n"
                        "ET\nQ\n");
    EXPECT_EQ(doc->rows[0].names.font.count("/VX_F0"), 1u);

    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    if (pdftest::have_tool("pdftotext")) {
        EXPECT_NE(pdftotext(saved.bytes).find("Hello"), std::string::npos);
    }

    // Undone, the save is the original file again.
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_FALSE(doc->minted.back().live);
    EXPECT_EQ(doc->rows[0].names.font.count("/VX_F0"), 0u);
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.report.tier, 1);
    EXPECT_TRUE(again.bytes == original);
}

TEST(InsertText, PageFontsTransformsAndAnchors)
{
    // The content ends under a scale of 2 that is still in force: the text
    // matrix halves it so the text keeps its size and origin. /F1 spells
    // the text, so nothing is minted.
    auto doc = edittest::open(page_pdf("2 0 0 2 0 0 cm 0 0 10 10 re f\n", "/F1 4 0 R",
                                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"}));
    pdfw::InsertTextSpec s = hello();
    s.text = "caf\xC3\xA9 (1)";
    s.colour.kind = colr::ColorKind::DeviceRGB;
    s.colour.components = {1, 0, 0.5};
    pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_text_object(*doc, 0, s); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.aux_name, "/F1");
    EXPECT_FALSE(r.minted);
    EXPECT_NE(edittest::page_bytes(*doc, 0).find("1 0 0.5 rg\n0.5 0 0 0.5 50 350 Tm\n(caf\\351 \\(1\\)) Tj\n"),
              std::string::npos)
        << edittest::page_bytes(*doc, 0);

    // After an anchor: just after its operators, under its transformation.
    const std::string page2 = "q 1 0 0 1 10 20 cm 0 0 5 5 re f Q\n0 0 5 5 re f\n";
    auto doc2 = edittest::open(page_pdf(page2, "/F1 4 0 R", {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
    pdfw::Prepared page;
    ASSERT_TRUE(pdfw::prepare_page(*doc2, 0, page, r));
    std::string anchor;
    for (const pdfc::CObj& o : page.segmentation.objects)
        if (o.kind == pdfc::kind::Path && anchor.empty())
            anchor = o.key;
    s = hello();
    s.anchor = anchor;
    r = edittest::check_edit(*doc2, 0, [&] { return pdfw::insert_text_object(*doc2, 0, s); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    const std::string bytes = edittest::page_bytes(*doc2, 0);
    const size_t at = bytes.find("q\nBT\n/F1 12 Tf");
    ASSERT_NE(at, std::string::npos) << bytes;
    EXPECT_LT(at, bytes.find(" Q\n"));
    EXPECT_NE(bytes.find("1 0 0 1 90 680 Tm"), std::string::npos) << bytes;
}

TEST(InsertText, Refusals)
{
    struct Case {
        const char* name;
        void (*change)(pdfw::InsertTextSpec&);
        WbKind kind;
        std::string message;
    } cases[] = {
        {"empty", [](pdfw::InsertTextSpec& s) { s.text.clear(); }, WbKind::text_range_invalid,
         "text-range-invalid: insert text is empty"},
        {"utf8", [](pdfw::InsertTextSpec& s) { s.text = "a\xC3"; }, WbKind::text_range_invalid,
         "text-range-invalid: insert text is not valid UTF-8"},
        {"size 0", [](pdfw::InsertTextSpec& s) { s.size = 0; }, WbKind::bad_geometry,
         "bad-geometry: font size must be finite and > 0"},
        {"size inf", [](pdfw::InsertTextSpec& s) { s.size = INFINITY; }, WbKind::bad_geometry,
         "bad-geometry: font size must be finite and > 0"},
        {"origin", [](pdfw::InsertTextSpec& s) { s.y = std::numeric_limits<double>::quiet_NaN(); },
         WbKind::bad_geometry, "bad-geometry: baseline origin must be finite"},
        {"lab", [](pdfw::InsertTextSpec& s) { s.colour.kind = colr::ColorKind::Lab; }, WbKind::unsupported_paint,
         "unsupported-paint: insert_text emits device colour ops only in v1 (non-device text paint is the P7 "
         "text-paint work)"},
        // Checked before any font is chosen: the text is not spellable.
        {"two components",
         [](pdfw::InsertTextSpec& s) {
             s.text = "\xE4\xB8\xAD";
             s.colour.components = {0, 0};
         },
         WbKind::unsupported_paint, "unsupported-paint: colour component list does not match the device space"},
        {"nan component", [](pdfw::InsertTextSpec& s) { s.colour.components = {std::nan("")}; },
         WbKind::unsupported_paint, "unsupported-paint: colour component list does not match the device space"},
        {"no such font", [](pdfw::InsertTextSpec& s) { s.font = "/F9"; }, WbKind::glyph_missing,
         "glyph-missing: no page /Font named /F9"},
        {"type3 font", [](pdfw::InsertTextSpec& s) { s.font = "/F3"; }, WbKind::text_unsupported,
         "text-unsupported: /F3 is not usable for authoring (needs a simple, non-vertical font with decodable "
         "program tables and author /Widths, or a non-embedded standard-14 alias)"},
        // A named font is not swapped for another one.
        {"font lacks", [](pdfw::InsertTextSpec& s) { s.font = "/F1", s.text = "x\xE2\x82\xAC"; },
         WbKind::glyph_missing, "glyph-missing: /F1 does not cover U+20AC"},
        {"unspellable", [](pdfw::InsertTextSpec& s) { s.text = "ab\xE4\xB8\xAD"; }, WbKind::font_mint_unavailable,
         "font-mint-unavailable: U+4E2D is in no usable /Font of the page (no page /Font covers the whole text)"},
        {"no anchor", [](pdfw::InsertTextSpec& s) { s.anchor = "p0/99"; }, WbKind::oid_not_found,
         "oid-not-found: no CObj 'p0/99' on this page"},
    };
    auto doc = edittest::open(page_pdf(
        "BT /F1 12 Tf 72 700 Td (x) Tj ET", "/F1 4 0 R /F3 5 0 R",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
         "/Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [1] >>"}));
    for (const Case& c : cases) {
        pdfw::InsertTextSpec s = hello();
        c.change(s);
        const size_t minted = doc->minted.size();
        const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_text_object(*doc, 0, s); });
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << c.name << ": " << r.message;
        if (c.kind != WbKind::oid_not_found) {
            EXPECT_EQ(doc->minted.size(), minted) << c.name;
        }
    }

    // Singular transformation at the end of the content (a Helvetica is
    // minted first and stays inactive).
    auto flat = edittest::open(page_pdf("0 0 0 0 0 0 cm 0 0 1 1 re f"));
    const pdfw::WbResult r = edittest::check_edit(*flat, 0, [&] { return pdfw::insert_text_object(*flat, 0, hello()); });
    EXPECT_EQ(r.message, "singular-matrix: ambient CTM at the insertion point is not invertible");

    // A marked-content boundary is no anchor.
    auto marked = edittest::open(page_pdf("/Span BMC 0 0 1 1 re f EMC", "/F1 4 0 R",
                                          {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    pdfw::Prepared page;
    pdfw::WbResult prep;
    ASSERT_TRUE(pdfw::prepare_page(*marked, 0, page, prep));
    int fillers = 0;
    for (const pdfc::CObj& o : page.segmentation.objects)
        if (!pdfc::is_selectable(o.kind)) {
            ++fillers;
            pdfw::InsertTextSpec s = hello();
            s.anchor = o.key;
            const pdfw::WbResult f =
                edittest::check_edit(*marked, 0, [&] { return pdfw::insert_text_object(*marked, 0, s); });
            EXPECT_EQ(f.kind, WbKind::not_selectable) << f.message;
            EXPECT_NE(f.message.find("is not an insertion anchor"), std::string::npos) << f.message;
        }
    EXPECT_GE(fillers, 2);
}

}  // namespace
