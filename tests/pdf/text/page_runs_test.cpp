/*
 * Builds small PDFs in memory, extracts the text shown on a page and compares glyph positions, run
 * records, counters and plain text with expected values. A content string is wrapped into a
 * one-page document, the extractor turns it into text objects holding runs of glyphs, and a helper
 * flattens these to one string so that a table row can state a whole result. The tests share no
 * mutable state, since each opens its own documents. The later ones cover nested forms, content
 * that stops mid-string and oversized or non-finite input, where much of the point is that the
 * walk ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/segment.h"
#include "pdf/pdf_test_util.h"
#include "pdf/render/interp.h"
#include "pdf/text/page_runs.h"

namespace {

// The dictionary embeds no font program and no /Widths, so the positions expected below rest on
// the standard Helvetica metrics.
const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A one-page document with Helvetica as /F1 (object 5) and `extra` from 6 on.
std::unique_ptr<pdfm::Doc> open_page(const std::string& content, const std::string& resources = "",
                                     const std::vector<std::string>& extra = {})
{
    // The font goes in first and so takes number 5, which makes extra[0] object 6. Tests that
    // write references such as "6 0 R" depend on this order.
    std::vector<std::string> objs = {kHelvetica};
    objs.insert(objs.end(), extra.begin(), extra.end());
    auto doc = std::make_unique<pdfm::Doc>();
    // `resources` lands after the default /Font entry. Type0AndType3Shows passes a second /Font
    // that way, and its glyph checks hold only if the later entry is the one used.
    const pdfm::OpenResult r =
        pdfm::Doc::open(*doc, pdftest::text_page(content, "/Font << /F1 5 0 R >> " + resources, objs), "");
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed open is
    // recorded here and the document is still returned.
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

// Every object's runs as "text@x,y" per glyph, runs joined by "|", objects by "/".
std::string layout(const pdft::PageText& page)
{
    std::string s;
    char buf[64];
    for (const pdft::TextObject& o : page.objects) {
        // The separator depends on the text so far, not on the object index. A leading object
        // without runs therefore leaves no trace, and an empty result can mean no objects or just
        // objects without runs.
        if (!s.empty())
            s += " / ";
        for (size_t r = 0; r < o.runs.size(); ++r) {
            if (r)
                s += " | ";
            for (const pdft::RunGlyph& g : o.runs[r].glyphs) {
                // Two decimals hide floating-point noise while keeping spacing errors visible.
                // Each glyph ends in a space, so expected strings carry a trailing space and show
                // two spaces before a separator.
                std::snprintf(buf, sizeof buf, "%s@%g,%g ", g.text.c_str(), std::round(g.x * 100) / 100,
                              std::round(g.y * 100) / 100);
                s += buf;
            }
            // Makes a run without glyphs visible, which separates "() '" (a run with nothing in
            // it) from "() Tj" (no run at all).
            if (o.runs[r].glyphs.empty())
                s += "(none)";
        }
    }
    return s;
}

TEST(PageRuns, Walk)
{
    struct Case {
        const char* name;
        const char* content;
        const char* want;
    };
    // Helvetica: A 667, B 667, C 722, space 278; size 10 unless set.
    const Case cases[] = {
        {"text operators outside BT do nothing", "(A) Tj 72 700 Td 1 0 0 1 5 5 Tm T* BT /F1 10 Tf (B) Tj ET",
         "B@0,0 "},
        {"state operators outside BT count", "2 Tc 50 Tz /F1 10 Tf BT (AB) Tj ET", "A@0,0 B@4.34,0 "},
        {"empty Tj gives no run", "BT /F1 10 Tf () Tj ET", ""},
        {"TJ of numbers gives no run", "BT /F1 10 Tf [-100 200] TJ ET", ""},
        {"quote always runs", "BT /F1 10 Tf 12 TL 1 0 0 1 10 100 Tm (A) ' () ' ET", "A@10,88  | (none)"},
        {"BT BT drops the first", "BT /F1 10 Tf (A) Tj BT (B) Tj ET", "B@0,0 "},
        {"unmatched Q and q keep the text matrix", "Q BT /F1 10 Tf 5 5 Td q (A) Tj Q (B) Tj ET", "A@5,5  | B@11.67,5 "},
        {"TJ number moves", "BT /F1 10 Tf [(A) -1000 (B)] TJ ET", "A@0,0 B@16.67,0 "},
        {"dquote sets spacing", "BT /F1 10 Tf 3 1 (A B) \" (C) Tj ET", "A@0,0  @7.67,0 B@14.45,0  | C@22.12,0 "},
        {"rise and matrices", "2 0 0 2 100 100 cm BT /F1 10 Tf 3 Ts 0 1 -1 0 10 20 Tm (A) Tj ET",
         "A@114,140 "},
        {"form path text state through q", "BT /F1 10 Tf 10 20 TD T* (A) Tj ET", "A@10,40 "},
        {"missing ET", "BT /F1 10 Tf (C) Tj", "C@0,0 "},
        {"Tz 0", "BT /F1 10 Tf 0 Tz (AB) Tj ET", "A@0,0 B@0,0 "},
        {"huge and NaN matrices", "1e300 0 0 1e300 0 0 cm BT /F1 10 Tf 1e300 0 0 1 0 0 Tm (A) Tj ET", "A@0,0 "},
        {"unknown font", "BT /F9 10 Tf (A) Tj ET", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = open_page(c.content);
        EXPECT_EQ(layout(pdft::extract_page_runs(*doc, 0, nullptr)), c.want);
    }
}

TEST(PageRuns, RunRecordAndKeys)
{
    // Operators are counted from 0 over the whole page: m, l, S and g take 0 to 3, BT is 4, then
    // Tf, rg, Tc and Td, which puts the Tj at 9.
    auto doc = open_page("0 0 m 10 10 l S 0.5 g BT /F1 12 Tf 1 2 3 rg 2 Tc 72 700 Td (Hi) Tj ET "
                         "/CS0 cs /P1 scn BT /F1 10 Tf [(x)] TJ ET");
    const pdfc::Segmentation seg = pdfw::segment_page(*doc, 0);
    const pdft::PageText page = pdft::extract_page_runs(*doc, 0, &seg);
    ASSERT_EQ(page.objects.size(), 2u);
    const pdft::TextObject& o = page.objects[0];
    EXPECT_EQ(o.key, "p0/2");  // after the path and the state run
    EXPECT_EQ(o.bt_op, 4);
    EXPECT_FALSE(o.in_form);
    const pdft::Run& r = o.runs[0];
    EXPECT_EQ(r.op, 9);
    EXPECT_EQ(r.op_kind, pdfc::op::Tj);
    EXPECT_EQ(r.font_name, "/F1");
    ASSERT_TRUE(r.font);
    EXPECT_EQ(r.font->basefont, "Helvetica");
    EXPECT_EQ(r.size, 12);
    EXPECT_EQ(r.char_spacing, 2);
    EXPECT_EQ(r.fill_kind, 1);
    // The operands come back as written, not clamped to the 0 to 1 range of RGB components.
    EXPECT_EQ(r.fill, (std::vector<double>{1, 2, 3}));
    // Font size and character spacing stay out of the matrix; they are separate fields of the run.
    EXPECT_EQ(r.matrix, (std::array<double, 6>{1, 0, 0, 1, 72, 700}));
    EXPECT_TRUE(r.matrix_set);
    EXPECT_EQ(pdft::run_text(r), "Hi");
    const pdft::Run& p = page.objects[1].runs[0];
    EXPECT_EQ(p.fill_kind, 11);
    EXPECT_EQ(p.fill_space, "/CS0");
    EXPECT_EQ(p.fill_pattern, "/P1");
    EXPECT_TRUE(p.fill.empty());
    EXPECT_EQ(p.op_kind, pdfc::op::TJ);
    // Both text objects select /F1, so the first Tf builds the font and the second finds it in the
    // cache.
    EXPECT_EQ(page.stats.fonts_built, 1);
    EXPECT_EQ(page.stats.font_cache_hits, 1);
    EXPECT_EQ(pdft::stats_summary(page.stats), "glyphs=3 glyphs_no_gid=3 fonts_built=1 font_cache_hits=1");
    // Counters at zero are left out of the summary, and "clean" stands for a summary with nothing
    // to list.
    EXPECT_EQ(pdft::stats_summary({}), "clean");
    pdft::ExtractStats st;
    st.glyphs = 12;
    st.glyphs_no_unicode = 2;
    EXPECT_EQ(pdft::stats_summary(st), "glyphs=12 glyphs_no_unicode=2");
    // Rows outside the document give nothing.
    EXPECT_TRUE(pdft::extract_page_runs(*doc, 1, nullptr).objects.empty());
    EXPECT_TRUE(pdft::extract_page_runs(*doc, -1, nullptr).objects.empty());
}

TEST(PageRuns, Type0AndType3Shows)
{
    std::vector<std::string> extra;
    pdftest::identity_font_objects(true, extra);  // objects 5, 6, 7 there; here shifted by one
    // The font's references must follow its objects, which move up by one. Once 6 has become 7, a
    // blanket change of 7 to 8 would also catch the reference just rewritten, so the second step
    // touches the /ToUnicode entry alone.
    for (std::string& e : extra)
        e = pdftest::replace_all(pdftest::replace_all(e, "6 0 R", "7 0 R"), "7 0 R /ToUnicode 7", "7 0 R /ToUnicode 8");
    extra[0] = pdftest::replace_all(extra[0], "/ToUnicode 7 0 R", "/ToUnicode 8 0 R");
    // Fourth in `extra`, after the three identity font objects, so it becomes object 9, as /F3
    // expects.
    extra.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
                    "/Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [1] >>");
    // White space inside a hex string is ignored, so this is nine bytes: four two-byte codes and a
    // single 01 at offset 8. The 2 Tw is there to show that it has no effect: with it, the third
    // glyph would sit at 12 instead of 10.
    auto doc = open_page("BT /F2 10 Tf 2 Tw <0001000500060004 01> Tj /F3 10 Tf (A) Tj ET",
                         "/Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R >>", extra);
    const pdft::PageText page = pdft::extract_page_runs(*doc, 0, nullptr);
    ASSERT_EQ(page.objects.size(), 1u);
    ASSERT_EQ(page.objects[0].runs.size(), 2u);
    const auto& g = page.objects[0].runs[0].glyphs;
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[1].text, " ");
    EXPECT_DOUBLE_EQ(g[2].x, 7.22 + 2.78);  // no word spacing for Type 0 codes
    EXPECT_EQ(g[4].code, 1);                // the odd last byte is a code of its own
    EXPECT_EQ(g[4].byte_offset, 8);
    EXPECT_EQ(g[4].gid, 1);
    // The Type 3 glyph is spelled by its name and advances by its width
    // through the font matrix (1 glyph unit = 1 text-space unit here).
    const auto& t3 = page.objects[0].runs[1].glyphs;
    ASSERT_EQ(t3.size(), 1u);
    EXPECT_EQ(t3[0].text, "A");
    EXPECT_DOUBLE_EQ(t3[0].advance, 10.0);
    // Still counted: redaction cannot know where a glyph procedure draws.
    EXPECT_EQ(page.stats.type3_shows, 1);
    EXPECT_EQ(page.stats.glyphs_no_unicode, 0);
}

TEST(PageRuns, Forms)
{
    // The form has no /Resources of its own, so its /F1 has to be found in those of the page.
    const std::string form = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 2 0 0]",
                                                 "BT /F1 10 Tf 5 0 Td (A) Tj ET");
    auto doc = open_page("q 1 0 0 1 100 0 cm /X1 Do Q /X1 Do", "/XObject << /X1 6 0 R >>", {form});
    // The second round repeats the extraction on the same document and expects equal counters, so
    // neither the statistics nor the form cache may carry over from one call to the next.
    for (int round = 0; round < 2; ++round) {
        const pdft::PageText page = pdft::extract_page_runs(*doc, 0, nullptr);
        // The form matrix applies before the page's: 5 * 2 + 100 = 110 inside the q, and 5 * 2 =
        // 10 after Q has dropped the translation.
        EXPECT_EQ(layout(page), "A@110,0  / A@10,0 ");
        EXPECT_EQ(page.stats.forms_parsed, 1);
        EXPECT_EQ(page.stats.form_cache_hits, 1);
        EXPECT_EQ(page.stats.forms_recursed, 2);
        for (const pdft::TextObject& o : page.objects) {
            EXPECT_TRUE(o.in_form);
            // Operator indexes and keys refer to the page's own content, so text from a form
            // carries -1 and an empty key.
            EXPECT_EQ(o.bt_op, -1);
            EXPECT_EQ(o.runs[0].op, -1);
            EXPECT_TRUE(o.key.empty());
        }
    }
}

TEST(PageRuns, FormsThatDrawThemselvesEnd)
{
    // A form that draws itself, and two that draw each other.
    auto doc = open_page("/X1 Do /X2 Do", "/XObject << /X1 6 0 R /X2 7 0 R >>",
                         {pdftest::stream_obj("/Subtype /Form /Resources << /XObject << /Me 6 0 R >> >>",
                                              "BT /F1 10 Tf (A) Tj ET /Me Do /Me Do"),
                          pdftest::stream_obj("/Subtype /Form /Resources << /XObject << /Y 8 0 R >> >>",
                                              "BT /F1 10 Tf (B) Tj ET /Y Do /Y Do"),
                          pdftest::stream_obj("/Subtype /Form /Resources << /XObject << /Z 7 0 R >> >>",
                                              "BT /F1 10 Tf (C) Tj ET /Z Do /Z Do")});
    const pdft::PageText page = pdft::extract_page_runs(*doc, 0, nullptr);
    // A form is skipped while it is still being drawn, not once it has been seen. /Me is therefore
    // never entered, while /Y runs twice in a row and gives C twice, its /Z being skipped each
    // time because that form is still open.
    EXPECT_EQ(layout(page), "A@0,0  / B@0,0  / C@0,0  / C@0,0 ");

    // Fan-out: six levels of forms, each drawing the next ten times: 111,111
    // forms, of which the walk reads as many as a render draws.
    std::vector<std::string> forms;
    for (int level = 0; level < 6; ++level) {
        // The form of a level is object 6 + level, so the one it draws is 7 + level. The last
        // level draws no further form.
        const std::string next = std::to_string(7 + level);
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += "/N Do ";
        forms.push_back(level == 5 ? pdftest::stream_obj("/Subtype /Form", "0 0 m")
                                   : pdftest::stream_obj("/Subtype /Form /Resources << /XObject << /N " + next +
                                                             " 0 R >> >>",
                                                         body));
    }
    auto fan = open_page("/N Do", "/XObject << /N 6 0 R >>", forms);
    const auto start = std::chrono::steady_clock::now();
    const pdft::PageText many = pdft::extract_page_runs(*fan, 0, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(many.stats.forms_parsed, 6);
    // The count can reach the limit just as long as the limit is no more than the 111,111 forms
    // available.
    const auto walked = static_cast<int64_t>(pdfi::detail::kMaxFormsPerRender);
    EXPECT_EQ(many.stats.forms_recursed, walked);
    // Each form walked is either parsed or taken from the cache, and the six distinct ones account
    // for the parses.
    EXPECT_EQ(many.stats.form_cache_hits, walked - 6);
    // A loose ceiling meant to catch runaway work, not to measure speed.
    EXPECT_LT(seconds, 30);
}

TEST(PageRuns, PlainText)
{
    // Runs on one line join with a space at a gap, a new line at a drop.
    auto doc = open_page("BT /F1 10 Tf (Hello) Tj 30 0 Td (world) Tj 0 -12 Td (next) Tj (line) Tj ET "
                         "BT /F1 10 Tf 0 -100 Td [(sp) 800 (aced)] TJ ET");
    const pdft::PageText page = pdft::extract_page_runs(*doc, 0, nullptr);
    // "Hello" ends at 22.78 and "world" starts at 30, so the gap becomes a space. "line" starts
    // where "next" ends and is joined directly. The 800 in the TJ moves back by 8 units, which
    // must not count as a gap.
    EXPECT_EQ(pdft::page_plain_text(page), "Hello world\nnextline\nspaced\n");
    // Unlike the page text, this puts a space between runs whatever their positions, hence "next
    // line".
    EXPECT_EQ(pdft::text_object_text(page.objects[0]), "Hello world next line");
}

TEST(PageRuns, ContentThatBreaksOffKeepsTheTextBeforeTheBreak)
{
    // A string left open: the page parser refuses the page, the text layer
    // reads up to the break (one stream, or the first of two).
    const std::string good = "BT /F1 10 Tf 72 700 Td (Kept) Tj ET ", broken = "BT /F1 10 Tf 72 680 Td (lost) Tj (open";
    // The second document is written object by object because its page needs two content streams:
    // object 4 is the good one, 5 the font and 6 the broken one.
    const std::vector<std::string> pdfs = {
        pdftest::text_page(good + broken, "/Font << /F1 5 0 R >>", {kHelvetica}),
        pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 6 0 R] "
                          "/Resources << /Font << /F1 5 0 R >> >> >>",
                          pdftest::stream_obj("", good), kHelvetica, pdftest::stream_obj("", broken)}),
    };
    for (const std::string& pdf : pdfs) {
        pdfm::Doc doc;
        ASSERT_TRUE(pdfm::Doc::open(doc, pdf, "").ok);
        EXPECT_FALSE(pdfm::parse_page(doc, 0));
        const pdfc::Segmentation segmentation = pdfw::segment_page(doc, 0);
        // A segmentation is passed in, yet the objects must come back without keys or operator
        // indexes, because the page parser refused this content.
        const pdft::PageText page = pdft::extract_page_runs(doc, 0, &segmentation);
        ASSERT_EQ(page.objects.size(), 2u);
        EXPECT_EQ(pdft::text_object_text(page.objects[0]), "Kept");
        // This object never reaches an ET; it is still reported with what was shown before the
        // open string.
        EXPECT_EQ(pdft::text_object_text(page.objects[1]), "lost");
        for (const pdft::TextObject& o : page.objects) {
            EXPECT_EQ(o.bt_op, -1);
            EXPECT_TRUE(o.key.empty());
            EXPECT_FALSE(o.in_form);
            for (const pdft::Run& r : o.runs)
                EXPECT_EQ(r.op, -1);
        }
    }
}

TEST(PageRuns, BadInputIsBounded)
{
    // A single TJ array of a million elements, strings and numbers in turn, to load the array
    // handling within one operator.
    std::string tj = "BT /F1 10 Tf [";
    for (int i = 0; i < 1000000; ++i)
        tj += i % 2 ? "-1 " : "(a) ";
    tj += "] TJ ET";
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "q ";
    deep += "BT /F1 10 Tf (z) Tj ET";
    for (int i = 0; i < 100000; ++i)
        deep += " Q";
    // The braces need one element type, hence the explicit std::string around the literals.
    // Besides the two large inputs they cover a NaN font size, Do on names that are not XObjects,
    // and a product of 1e300 factors that overflows a double. Positions are not checked, just that
    // the text object survives.
    for (const std::string& content :
         {tj, deep, std::string("BT /F1 NaN Tf (a) Tj ET"), std::string("BT /F1 10 Tf (a) Tj ET /X9 Do /F1 Do"),
          std::string("BT /F1 10 Tf 1e300 Tz 1e300 Tc (ab) Tj ET")}) {
        auto doc = open_page(content);
        const pdft::PageText page = pdft::extract_page_runs(*doc, 0, nullptr);
        EXPECT_FALSE(page.objects.empty());
    }
    // Content that does not parse as a page: nothing.
    pdfm::Doc doc;
    // Object 5 is an array here, so /Font resolves to something that is not a dictionary, and the
    // Tj runs with no font selected.
    ASSERT_TRUE(pdfm::Doc::open(doc, pdftest::text_page("BT (a) Tj ET", "/Font 5 0 R", {"[1 2 3]"}), "").ok);
    // Either no text object or a single one is accepted.
    EXPECT_TRUE(pdft::extract_page_runs(doc, 0, nullptr).objects.size() <= 1);
}

}  // namespace
