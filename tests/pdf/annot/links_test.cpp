// Links: reading (rectangles, highlight, border, colour, actions and
// destinations), adding, replacing with carried keys, deleting and undoing.
#include "pdf/annot/links.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/annot/annot_test_util.h"
#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using annottest::open_doc;

// Three pages (objects 3, 4, 5); page 3 lists links 6 (to page 5, /Fit, with
// unmanaged keys), 7 (web) and a direct link.
// Page 1 lists links 6 and 7 and, unless `plain`, a direct link dictionary
// (which the URL listing of one peer tool cannot take).
std::string links_pdf(bool plain = false)
{
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R") +
            (plain ? "" : " << /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>") + "] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Annot /Subtype /Link /Rect [300 220 100 200] /Dest [5 0 R /Fit] /Contents (c) /StructParent 4"
        " /H /O /BS << /W 2 >> /C [0 1 1 0] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /A << /S /URI /URI (https://example.org/a b) >>"
        " /Border [0 0 0] >>",
    });
}

TEST(Links, ReadingTheStoredLinks)
{
    auto doc = open_doc(links_pdf());
    std::vector<pdfl::LinkRow> rows = pdfl::page_links(*doc, 0);
    ASSERT_EQ(rows.size(), 3u);
    const pdfl::LinkRow& go = rows[0];
    EXPECT_EQ(go.obj_num, 6);
    EXPECT_EQ(go.stored, QPDFObjGen(6, 0));
    EXPECT_DOUBLE_EQ(go.rect[0], 100);
    EXPECT_DOUBLE_EQ(go.rect[3], 220);
    EXPECT_EQ(go.highlight, 2);
    EXPECT_EQ(go.width_class, 1);
    EXPECT_DOUBLE_EQ(go.r, 1);
    EXPECT_DOUBLE_EQ(go.g, 0);
    EXPECT_EQ(go.action, 0);
    EXPECT_EQ(go.page, 2);
    EXPECT_EQ(go.magnification, 1);
    EXPECT_EQ(go.summary, "Go to page 3");
    EXPECT_EQ(go.carried_keys, (std::vector<std::string>{"/Contents", "/Dest", "/StructParent"}));

    const pdfl::LinkRow& web = rows[1];
    EXPECT_EQ(web.action, 1);
    EXPECT_EQ(web.uri, "https://example.org/a b");
    EXPECT_EQ(web.summary, web.uri);
    EXPECT_TRUE(web.border_invisible);

    EXPECT_EQ(rows[2].obj_num, 0);
    EXPECT_EQ(rows[2].summary, "No action");
    std::string refusal;
    EXPECT_FALSE(pdfl::delete_link(*doc, 0, rows[2], &refusal));
    EXPECT_EQ(refusal, "pdf: the link has no on-disk object to delete");
}

TEST(Links, ReadingTable)
{
    auto doc = open_doc(links_pdf());
    struct Case {
        const char* dict;
        int32_t highlight;
        double width;
        bool dashed;
        double r, g, b;
        int32_t action;
        int32_t magnification;
        const char* summary;
    };
    const Case cases[] = {
        {"<< /Subtype /Link /H /X /BS << /W 2.5 >> >>", 1, 2.5, false, 0, 0, 0, 2, 2, "No action"},
        {"<< /Subtype /Link /BS << /W 1 >> /Border [0 0 4 [3]] /C [0.5] >>", 1, 1, false, 0.5, 0.5, 0.5, 2, 2,
         "No action"},
        {"<< /Subtype /Link /Border [0 0 1 [3]] /C [2 0 0] >>", 1, 1, true, 2, 0, 0, 2, 2, "No action"},
        {"<< /Subtype /Link /C [1 0] /A << /S /URI >> >>", 1, 1, false, 0, 0, 0, 3, 2,
         "/URI action with no address (kept as-is)"},
        {"<< /Subtype /Link /A << /S /Launch /F (x) >> /Dest [3 0 R /Fit] >>", 1, 1, false, 0, 0, 0, 3, 2,
         "/Launch action (kept as-is): this bookmark's action is /Launch, which does not navigate inside this document"},
        {"<< /Subtype /Link /A 5 /Dest [4 0 R /XYZ null null null] >>", 1, 1, false, 0, 0, 0, 0, 5, "Go to page 2"},
        {"<< /Subtype /Link /Dest [4 0 R /XYZ 10 20 null] >>", 1, 1, false, 0, 0, 0, 0, 0, "Go to page 2"},
        {"<< /Subtype /Link /Dest [4 0 R /FitR 0 0 10 10] >>", 1, 1, false, 0, 0, 0, 0, 4, "Go to page 2"},
        {"<< /Subtype /Link /Dest /nowhere >>", 1, 1, false, 0, 0, 0, 3, 2,
         "Destination kept as-is: named destination /nowhere is not in this document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        pdfl::LinkRow row = pdfl::read_link(*doc, QPDFObjectHandle::parse(doc->qpdf.get(), c.dict));
        EXPECT_EQ(row.highlight, c.highlight);
        EXPECT_DOUBLE_EQ(row.width, c.width);
        EXPECT_EQ(row.dashed, c.dashed);
        EXPECT_DOUBLE_EQ(row.r, c.r);
        EXPECT_DOUBLE_EQ(row.g, c.g);
        EXPECT_DOUBLE_EQ(row.b, c.b);
        EXPECT_EQ(row.action, c.action);
        EXPECT_EQ(row.magnification, c.magnification);
        EXPECT_EQ(row.summary, c.summary);
    }
}

TEST(Links, AddingWritesTheExampleTexts)
{
    auto doc = open_doc(links_pdf());
    pdfl::LinkSpec spec;
    spec.page = 1;
    spec.magnification = 1;
    const double rect[4] = {100, 200, 300, 220};
    pdfm::AnnotEditResult r = pdfl::add_link(*doc, 0, rect, spec);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Add Link");
    ASSERT_EQ(doc->minted.size(), 2u);
    EXPECT_EQ(doc->minted[0].bytes, "q\n0 0 0 RG\n1 w\n0.5 0.5 199 19 re\nS\nQ\n");
    EXPECT_EQ(doc->minted[0].text, "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 200 20 ] /Resources "
                                   "<< /ProcSet [ /PDF ] >> /Length 37 >>");
    EXPECT_EQ(doc->minted[1].text, "<< /Type /Annot /Subtype /Link /F 4 /Rect [ 100 200 300 220 ] /H /I /Border [ 0 0 "
                                   "1 ] /BS << /Type /Border /W 1 /S /S >> /C [ 0 0 0 ] /AP << /N " +
                                       std::to_string(doc->minted_number(0)) + " 0 R >> /Dest [ 4 0 R /Fit ] >>");
    EXPECT_EQ(pdfm::Doc::history(*doc).steps.back().changes.size(), 3u);
    std::vector<pdfl::LinkRow> rows = pdfl::page_links(*doc, 0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[3].minted);
    EXPECT_EQ(rows[3].summary, "Go to page 2");

    pdfl::LinkSpec web;
    web.action = 1;
    web.border = 1;
    web.highlight = 9;
    web.uri = "http://x.org/(\xC3\xA9)";
    const double small[4] = {0, 0, 0.51, 0.51};
    ASSERT_TRUE(pdfl::add_link(*doc, 0, small, web).ok);
    const std::string& text = doc->minted.back().text;
    EXPECT_NE(text.find("/H /I /Border [ 0 0 0 ] /A << /Type /Action /S /URI /URI <FEFF"), std::string::npos) << text;
    EXPECT_EQ(text.find("/BS"), std::string::npos);
    EXPECT_EQ(pdfm::Doc::history(*doc).steps.back().changes.size(), 2u);
}

TEST(Links, Refusals)
{
    auto doc = open_doc(links_pdf());
    const double ok_rect[4] = {0, 0, 10, 10};
    const double thin[4] = {0, 0, 0.5, 10};
    struct Case {
        int32_t page;
        const double* rect;
        pdfl::LinkSpec spec;
        const char* refusal;
    };
    pdfl::LinkSpec keep;
    keep.action = 3;
    pdfl::LinkSpec far;
    far.page = 3;
    pdfl::LinkSpec empty_web;
    empty_web.action = 1;
    pdfl::LinkSpec odd;
    odd.action = 7;
    const Case cases[] = {
        {5, ok_rect, {}, "pdf: link added to a page that does not exist"},
        {0, ok_rect, keep, "pdf: a new link has no previous action to keep"},
        {0, thin, {}, "pdf: the link rectangle is too small to click"},
        {0, ok_rect, far, "pdf: the link's destination page is not in this document"},
        {0, ok_rect, empty_web, "pdf: a web link needs an address"},
        {0, ok_rect, odd, "pdf: unknown link action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        pdfm::AnnotEditResult r = pdfl::add_link(*doc, c.page, c.rect, c.spec);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.refusal, c.refusal);
    }
    EXPECT_TRUE(doc->minted.empty());
}

TEST(Links, ReplacingKeepsCarriedKeysAndDeletingUndoes)
{
    auto doc = open_doc(links_pdf());
    std::vector<pdfl::LinkRow> rows = pdfl::page_links(*doc, 0);
    pdfl::LinkSpec keep;
    keep.action = 3;
    pdfm::AnnotEditResult r = pdfl::edit_link(*doc, 0, rows[0], std::nullopt, keep);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Edit Link");
    const std::string& text = doc->minted.back().text;
    EXPECT_NE(text.find("/Rect [ 100 200 300 220 ]"), std::string::npos) << text;
    EXPECT_NE(text.find(" >> /Contents (c) /Dest [ 5 0 R /Fit ] /StructParent 4 >>"), std::string::npos) << text;
    EXPECT_EQ(pdfm::Doc::history(*doc).steps.back().changes.size(), 4u);
    rows = pdfl::page_links(*doc, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].obj_num, 7);  // the stored link is hidden; its replacement comes last
    EXPECT_EQ(rows[2].summary, "Go to page 3");
    EXPECT_EQ(pdfl::edit_link(*doc, 0, rows[2], std::nullopt, keep).refusal,
              "pdf: a link created this session is changed by undo, not by replacement (save first, then reopen)");

    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    rows = pdfl::page_links(*doc, 0);
    ASSERT_TRUE(pdfl::delete_link(*doc, 0, rows[1]));
    EXPECT_EQ(pdfl::page_links(*doc, 0).size(), 2u);
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    rows = pdfl::page_links(*doc, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].obj_num, 7);  // back at its place
}

TEST(Links, SavedLinksReadBack)
{
    auto doc = open_doc(links_pdf(true));
    pdfl::LinkSpec go;
    go.page = 2;
    go.magnification = 0;
    go.has_x = go.has_y = true;
    go.x = 72;
    go.y = 100;
    const double rect[4] = {50, 50, 150, 70};
    ASSERT_TRUE(pdfl::add_link(*doc, 1, rect, go).ok);
    pdfl::LinkSpec web;
    web.action = 1;
    web.uri = "https://example.com/";
    const double rect2[4] = {50, 100, 150, 120};
    ASSERT_TRUE(pdfl::add_link(*doc, 1, rect2, web).ok);
    std::vector<std::string> summaries;
    for (const pdfl::LinkRow& row : pdfl::page_links(*doc, 1))
        summaries.push_back(row.summary);
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    if (pdftest::have_tool("qpdf")) {
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    }
    if (pdftest::have_tool("pdfinfo")) {
        pdftest::TempFile file(saved.bytes);
        pdftest::TempFile out("", ".txt");
        ASSERT_EQ(pdftest::run({"pdfinfo", "-url", file.path()}, out.path()), 0);
        const std::string listed = pdftest::read_file(out.path());
        EXPECT_NE(listed.find("https://example.com/"), std::string::npos) << listed;
    }
    auto back = open_doc(saved.bytes);
    std::vector<std::string> again;
    for (const pdfl::LinkRow& row : pdfl::page_links(*back, 1))
        again.push_back(row.summary);
    EXPECT_EQ(again, summaries);
    EXPECT_EQ(summaries, (std::vector<std::string>{"Go to page 3", "https://example.com/"}));
}

}  // namespace
