// Drawing markups: the adds with their exact texts, the reader's defaults,
// and restyling of session and stored markups.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annot_test_util.h"
#include "pdf/annot/markups.h"
#include "pdf/content/pdfc.h"
#include "pdf/pages/page_ops.h"

namespace {

using annottest::open_doc;
using pdfm::Doc;
using pdfm::MarkupRow;
using pdfm::MarkupStyle;

std::unique_ptr<Doc> blank_doc() { return open_doc(annottest::page_with_annots({})); }

TEST(AnnotMarkups, SquareWritesItsTextsExactly)
{
    auto doc = blank_doc();
    pdfm::AnnotEditResult r = pdfm::add_square(*doc, 0, {0, 0, 100, 50}, {0, 0, 1}, 2);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Draw Square");
    EXPECT_EQ(r.obj_num, 7);
    ASSERT_EQ(doc->minted.size(), 2u);
    EXPECT_EQ(doc->minted[0].bytes, "q\n0 0 1 RG\n2 w\n1 J\n1 j\n1 1 98 48 re\nS\nQ\n");
    EXPECT_EQ(doc->minted[0].text,
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 100 50 ] /Resources << /ProcSet "
              "[ /PDF ] >> /Length 40 >>");
    EXPECT_EQ(doc->minted[1].text, "<< /Type /Annot /Subtype /Square /F 4 /Rect [ 0 0 100 50 ] /C [ 0 0 1 ] "
                                   "/BS << /W 2 >> /AP << /N 6 0 R >> >>");
    EXPECT_EQ(doc->rows[0].session_annots, (std::vector<int32_t>{1}));

    EXPECT_EQ(pdfm::square_path({0, 0, 4, 4}, 10), "5 5 0 0 re\n");
    ASSERT_TRUE(pdfm::add_square(*doc, 0, {0, 0, 10, 10}, {0, 0, 0}, -3).ok);
    EXPECT_NE(doc->minted[2].bytes.find("\n0 w\n"), std::string::npos);
    EXPECT_NE(doc->minted[3].text.find("/BS << /W 0 >>"), std::string::npos);
}

TEST(AnnotMarkups, CircleStartsOnTheRightAndCurvesCounterClockwise)
{
    const double k = 0.5522847498307936;
    const std::string path = pdfm::circle_path({0, 0, 100, 50}, 0);
    pdfc::ContentList ops = pdfc::parse_bytes(path.data(), path.size());
    ASSERT_EQ(ops.ops.size(), 6u);
    EXPECT_EQ(path.substr(0, path.find('\n')), "100 25 m");
    const auto& first = ops.ops[1].operands;
    EXPECT_DOUBLE_EQ(first[0].number, 100);
    EXPECT_DOUBLE_EQ(first[1].number, 25 + 25 * k);
    EXPECT_DOUBLE_EQ(first[2].number, 50 + 50 * k);
    EXPECT_DOUBLE_EQ(first[3].number, 50);
    EXPECT_EQ(ops.ops[5].keyword, "h");

    auto doc = blank_doc();
    pdfm::AnnotEditResult r = pdfm::add_circle(*doc, 0, {0, 0, 100, 50}, {1, 0, 0}, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Draw Circle");
    EXPECT_NE(doc->minted[1].text.find("/Subtype /Circle /F 4 /Rect [ 0 0 100 50 ]"), std::string::npos);
}

TEST(AnnotMarkups, LineAndInkCarryTheirPointsAndAMargin)
{
    auto doc = blank_doc();
    pdfm::AnnotEditResult r = pdfm::add_line(*doc, 0, 10, 10, 20, 10, {0, 0, 0}, 0.5);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Draw Line");
    EXPECT_EQ(doc->minted[1].text, "<< /Type /Annot /Subtype /Line /F 4 /Rect [ 9 9 21 11 ] /C [ 0 0 0 ] "
                                   "/BS << /W 0.5 >> /L [ 10 10 20 10 ] /AP << /N 6 0 R >> >>");
    EXPECT_NE(doc->minted[0].bytes.find("10 10 m\n20 10 l\nS\n"), std::string::npos);

    r = pdfm::add_ink(*doc, 0, {1, 2, 3, 4}, {0, 1, 0}, 3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Draw Freehand");
    EXPECT_EQ(doc->minted[3].text, "<< /Type /Annot /Subtype /Ink /F 4 /Rect [ -2 -1 6 7 ] /C [ 0 1 0 ] "
                                   "/BS << /W 3 >> /InkList [ [ 1 2 3 4 ] ] /AP << /N 8 0 R >> >>");
    EXPECT_NE(doc->minted[2].bytes.find("1 2 m\n3 4 l\nS\n"), std::string::npos);
    std::vector<MarkupRow> rows = pdfm::read_markups(*doc, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].has_line);
    EXPECT_EQ(rows[1].ink, (std::vector<std::vector<double>>{{1, 2, 3, 4}}));
}

TEST(AnnotMarkups, AddRefusalsCheckThePageFirst)
{
    pdftest::Options two;
    two.pages = 2;
    auto doc = open_doc(pdftest::make_pdf(two));
    ASSERT_TRUE(pdfm::page_delete(*doc, {1}).ok);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        pdfm::AnnotEditResult r;
        const char* why;
    } cases[] = {
        {pdfm::add_square(*doc, 5, {0, 0, 0, 0}, {0, 0, 0}, 1), "pdf: markup added to a page that does not exist"},
        {pdfm::add_circle(*doc, 1, {0, 0, 0, 0}, {0, 0, 0}, 1), "pdf: markup added to a deleted page"},
        {pdfm::add_square(*doc, 0, {0, 0, 10, 0}, {0, 0, 0}, 1), "pdf: square rectangle is degenerate"},
        {pdfm::add_circle(*doc, 0, {0, 0, inf, 10}, {0, 0, 0}, 1), "pdf: circle rectangle is degenerate"},
        {pdfm::add_line(*doc, 0, 10, 10, 10, 10, {0, 0, 0}, 1), "pdf: line has zero length"},
        {pdfm::add_line(*doc, 0, 10, nan, 20, 10, {0, 0, 0}, 1), "pdf: markup geometry is not finite"},
        {pdfm::add_line(*doc, 0, 10, 10, inf, 10, {0, 0, 0}, 1), "pdf: markup geometry is not finite"},
        {pdfm::add_ink(*doc, 0, {1, 2}, {0, 0, 0}, 1), "pdf: ink stroke needs at least two points"},
        {pdfm::add_ink(*doc, 0, {1, 2, 3, nan}, {0, 0, 0}, 1), "pdf: markup geometry is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(c.r.ok);
        EXPECT_EQ(c.r.refusal, c.why);
    }
    EXPECT_TRUE(doc->minted.empty());
    // Pages inserted in this session take markups.
    ASSERT_TRUE(pdfm::page_add(*doc, 0, 200, 200).ok);
    EXPECT_TRUE(pdfm::add_square(*doc, static_cast<int>(doc->rows.size()) - 1, {1, 1, 9, 9}, {0, 0, 0}, 1).ok);
}

TEST(AnnotMarkups, ReaderDefaultsAndInkLists)
{
    auto doc = open_doc(annottest::page_with_annots({
        "<< /Subtype /Square /Rect [0 0 10 10] /IC [1 0] >>",
        "<< /Subtype /Circle /Rect [0 0 10] /IC /Red /C [1 /x 1] /CA 0.4 /BS << /W 3 /D [2 1] >> >>",
        "<< /Subtype /Ink /Rect [0 0 1 1] /InkList [ [ 1 2 3 4 ] [ 5 6 7 ] [ 8 9 ] ] >>",
        "<< /Subtype /Ink /Rect [0 0 1 1] /InkList [ 1 2 3 4 ] /L [1 2 3] >>",
        "<< /Subtype /Line /Rect [0 0 1 1] /L [1 2 3 4] /IC [0 0 1] >>",
    }));
    std::vector<MarkupRow> rows = pdfm::read_markups(*doc, 0);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].width, 1);
    EXPECT_EQ(rows[0].opacity, 1);
    EXPECT_FALSE(rows[0].filled);
    EXPECT_EQ(rows[1].kind, pdfm::MarkupKind::circle);
    EXPECT_EQ(rows[1].rect, (pdfm::AnnotRect{0, 0, 0, 0}));
    EXPECT_EQ(rows[1].color, (pdfm::Rgb{1, 0, 1}));
    EXPECT_FALSE(rows[1].filled);
    EXPECT_EQ(rows[1].opacity, 0.4);
    EXPECT_EQ(rows[1].width, 3);
    EXPECT_EQ(rows[1].dash, (std::vector<double>{2, 1}));
    EXPECT_EQ(rows[2].ink, (std::vector<std::vector<double>>{{1, 2, 3, 4}}));
    EXPECT_EQ(rows[3].ink, (std::vector<std::vector<double>>{{1, 2, 3, 4}}));
    EXPECT_FALSE(rows[3].has_line);
    EXPECT_TRUE(rows[4].has_line);
    EXPECT_TRUE(rows[4].filled);
    EXPECT_EQ(rows[4].obj_num, 10);
    EXPECT_EQ(rows[4].annot_ref, QPDFObjGen(10, 0));
}

MarkupStyle none() { return MarkupStyle{}; }

// The parsed dictionary of a minted row's text.
QPDFObjectHandle parsed(Doc& doc, int32_t index)
{
    return QPDFObjectHandle::parse(&doc.scratch(), doc.minted[static_cast<size_t>(index)].text, "test");
}

TEST(AnnotRestyle, SessionMarkupIsRewrittenInPlace)
{
    auto doc = blank_doc();
    ASSERT_TRUE(pdfm::add_square(*doc, 0, {0, 0, 100, 50}, {0, 0, 1}, 2).ok);
    MarkupRow row = pdfm::read_markups(*doc, 0)[0];
    MarkupStyle s;
    s.color_given = true;
    s.color = {1, 0.5, 0};
    s.interior_given = true;
    s.interior = {1, 1, 0};
    s.width_given = true;
    s.width = 4;
    s.opacity_given = true;
    s.opacity = 0.25;
    s.dash_given = true;
    s.dash = {3, 0};
    std::string why = "old";
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, row, s, &why)) << why;
    EXPECT_TRUE(why.empty());
    EXPECT_EQ(Doc::history(*doc).undo_label(), "Restyle Markup");
    EXPECT_EQ(doc->minted.size(), 2u);
    EXPECT_EQ(doc->minted[1].text, "<< /Type /Annot /Subtype /Square /F 4 /Rect [ 0 0 100 50 ] /C [ 1 0.5 0 ] "
                                   "/BS << /W 4 /D [ 3 0 ] >> /AP << /N 6 0 R >> /IC [ 1 1 0 ] /CA 0.25 >>");
    EXPECT_EQ(doc->minted[0].bytes, "q\n1 1 0 rg\n1 0.5 0 RG\n4 w\n[ 3 0 ] 0 d\n1 J\n1 j\n2 2 96 46 re\nB\nQ\n");
    EXPECT_NE(doc->minted[0].text.find("/Length " + std::to_string(doc->minted[0].bytes.size()) + " "),
              std::string::npos);

    // Nothing given redraws from the current style; removing the fill,
    // full opacity and a solid line take their keys away.
    MarkupStyle off;
    off.interior_given = true;
    off.interior_none = true;
    off.opacity_given = true;
    off.opacity = 1;
    off.dash_given = true;
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[0], off, &why)) << why;
    EXPECT_EQ(doc->minted[1].text, "<< /Type /Annot /Subtype /Square /F 4 /Rect [ 0 0 100 50 ] /C [ 1 0.5 0 ] "
                                   "/BS << /W 4 >> /AP << /N 6 0 R >> >>");
    EXPECT_EQ(doc->minted[0].bytes, "q\n1 0.5 0 RG\n4 w\n1 J\n1 j\n2 2 96 46 re\nS\nQ\n");
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(doc->minted[0].bytes, "q\n0 0 1 RG\n2 w\n1 J\n1 j\n1 1 98 48 re\nS\nQ\n");
}

TEST(AnnotRestyle, LineRectFollowsTheWidth)
{
    auto doc = blank_doc();
    ASSERT_TRUE(pdfm::add_line(*doc, 0, 10, 10, 50, 30, {0, 0, 0}, 1).ok);
    MarkupStyle s;
    s.width_given = true;
    s.width = 4;
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[0], s));
    QPDFObjectHandle d = parsed(*doc, 1);
    EXPECT_EQ(d.getKey("/Rect").unparse(), "[ 6 6 54 34 ]");
    EXPECT_EQ(parsed(*doc, 0).getKey("/BBox").unparse(), "[ 6 6 54 34 ]");
    // Negative zero passes and is written 0; the margin stays 1.
    s.width = -0.0;
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[0], s));
    EXPECT_EQ(parsed(*doc, 1).getKey("/BS").unparse(), "<< /W 0 >>");
    EXPECT_EQ(parsed(*doc, 1).getKey("/Rect").unparse(), "[ 9 9 51 31 ]");
    // A fill on a line is refused.
    MarkupStyle fill;
    fill.interior_given = true;
    fill.interior = {1, 0, 0};
    std::string why;
    EXPECT_FALSE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[0], fill, &why));
    EXPECT_EQ(why, "pdf: an interior colour only has a meaning on a square or a circle markup");
}

TEST(AnnotRestyle, StoredMarkupGetsAnOverrideAndANewStream)
{
    auto doc = open_doc(annottest::page_with_annots({
        "<< /Type /Annot /Subtype /Square /Rect [10 10 110 60] /CA 0.4 /BS << /S /D /W 2 /D [4 2] >> >>",
        "<< /Type /Annot /Subtype /Line /Rect [0 0 10 10] /L [1 1 9 9] /IC [1 0 0] >>",
    }));
    MarkupRow square = pdfm::read_markups(*doc, 0)[0];
    std::string why;
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, square, none(), &why)) << why;
    ASSERT_EQ(doc->minted.size(), 1u);
    EXPECT_EQ(doc->minted[0].number, 8);
    EXPECT_TRUE(doc->minted[0].live);
    EXPECT_EQ(doc->minted[0].bytes, "q\n0 0 0 RG\n2 w\n[ 4 2 ] 0 d\n1 J\n1 j\n11 11 98 48 re\nS\nQ\n");
    EXPECT_NE(doc->minted[0].text.find("/BBox [ 10 10 110 60 ]"), std::string::npos);
    auto it = doc->overrides.find(QPDFObjGen(6, 0));
    ASSERT_NE(it, doc->overrides.end());
    QPDFObjectHandle o = it->second.object;
    EXPECT_EQ(o.getKey("/C").unparse(), "[ 0 0 0 ]");
    EXPECT_EQ(o.getKey("/BS").unparse(), "<< /D [ 4 2 ] /W 2 >>"); // /S is dropped
    EXPECT_EQ(o.getKey("/CA").unparse(), "0.4");
    EXPECT_EQ(o.getKey("/AP").getKey("/N").getObjGen(), QPDFObjGen(8, 0));
    // The reader sees the override; the stored object is untouched.
    MarkupRow seen = pdfm::read_markups(*doc, 0)[0];
    EXPECT_EQ(seen.ap_ref, QPDFObjGen(8, 0));
    EXPECT_EQ(seen.opacity, 0.4);
    EXPECT_TRUE(doc->qpdf->getObject(6, 0).getKey("/AP").isNull());

    // A second restyle builds on the first; undoing it restores the first.
    MarkupStyle red;
    red.color_given = true;
    red.color = {1, 0, 0};
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, seen, red, &why)) << why;
    EXPECT_EQ(doc->overrides.at(QPDFObjGen(6, 0)).object.getKey("/AP").getKey("/N").getObjGen(),
              QPDFObjGen(9, 0));
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(doc->overrides.at(QPDFObjGen(6, 0)).object.getKey("/AP").getKey("/N").getObjGen(),
              QPDFObjGen(8, 0));
    EXPECT_FALSE(doc->minted[1].live);
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_TRUE(doc->overrides.empty());

    // A stored line with /IC is refused any restyle that keeps the fill.
    EXPECT_FALSE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[1], none(), &why));
    EXPECT_EQ(why, "pdf: an interior colour only has a meaning on a square or a circle markup");
    MarkupStyle unfill;
    unfill.interior_given = true;
    unfill.interior_none = true;
    EXPECT_TRUE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[1], unfill, &why)) << why;
}

TEST(AnnotRestyle, RefusalsLeaveTheDocumentUnchanged)
{
    auto doc = open_doc(annottest::page_with_annots({
        "<< /Type /Annot /Subtype /Square /Rect [10 10 110 60] >>",
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 2 3 4] [5 6]] >>",
        "<< /Type /Annot /Subtype /Line /Rect [0 0 10 10] /L [1 1 9] >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 /x] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] >>",
    }));
    ASSERT_TRUE(pdfm::add_square(*doc, 0, {0, 0, 5, 5}, {0, 0, 0}, 1).ok);
    std::vector<MarkupRow> rows = pdfm::read_markups(*doc, 0);
    ASSERT_EQ(rows.size(), 5u);
    const MarkupRow& square = rows[0];
    const double nan = std::nan("");
    auto style = [](auto set) {
        MarkupStyle s;
        set(s);
        return s;
    };
    MarkupRow wrong_session = rows[4];
    wrong_session.obj_num = 999;
    MarkupRow missing = square;
    missing.annot_ref = QPDFObjGen(3, 0);
    MarkupRow anonymous = square;
    anonymous.annot_ref = QPDFObjGen();
    MarkupRow highlight = square;
    highlight.annot_ref = QPDFObjGen(10, 0);
    struct Case {
        int page;
        MarkupRow row;
        MarkupStyle style;
        const char* why;
    } cases[] = {
        {3, square, none(), "pdf: markup restyled on a page that does not exist"},
        {0, square, style([](MarkupStyle& s) { s.color_given = true; s.color = {1.5, 0, 0}; }),
         "pdf: markup stroke colour is not three numbers in 0..1"},
        {0, square, style([&](MarkupStyle& s) { s.interior_given = true; s.interior = {0, nan, 0}; }),
         "pdf: markup interior colour is not three numbers in 0..1"},
        {0, square, style([](MarkupStyle& s) { s.width_given = true; s.width = -1; }),
         "pdf: markup border width is negative or not a number"},
        {0, square, style([&](MarkupStyle& s) { s.width_given = true; s.width = nan; }),
         "pdf: markup border width is negative or not a number"},
        {0, square, style([](MarkupStyle& s) { s.opacity_given = true; s.opacity = 2; }),
         "pdf: markup opacity is outside 0..1"},
        {0, square, style([](MarkupStyle& s) { s.dash_given = true; s.dash = {3, -1}; }),
         "pdf: markup dash pattern has a negative or non-numeric entry"},
        {0, square, style([](MarkupStyle& s) { s.dash_given = true; s.dash = {0, 0}; }),
         "pdf: markup dash pattern is all zeros"},
        {0, wrong_session, none(), "pdf: the session markup was not found on this page"},
        {0, missing, none(), "pdf: the markup was not found on this page"},
        {0, anonymous, none(), "pdf: the markup has no identity in the file"},
        {0, highlight, none(), "pdf: this annotation is not a drawing markup (/Square /Circle /Line /Ink)"},
        {0, rows[1], none(), "pdf: the ink markup's /InkList is missing or malformed"},
        {0, rows[2], none(), "pdf: the line markup's /L is missing or malformed"},
        {0, rows[3], none(), "pdf: the markup's /Rect is missing or malformed"},
    };
    const size_t minted = doc->minted.size();
    const int32_t steps = Doc::history(*doc).step_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string why;
        EXPECT_FALSE(pdfm::restyle_markup(*doc, c.page, c.row, c.style, &why));
        EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(doc->minted.size(), minted);
    EXPECT_EQ(Doc::history(*doc).step_count(), steps);
    EXPECT_TRUE(doc->overrides.empty());

    // A hidden stored markup is refused as deleted.
    pdfm::Change hide;
    hide.kind = pdfm::page_annotation;
    hide.annot_page = 0;
    hide.annot_hidden = true;
    hide.annot_ref = square.annot_ref;
    Doc::history(*doc).commit(*doc, pdfm::Step{"Delete", {hide}});
    std::string why;
    EXPECT_FALSE(pdfm::restyle_markup(*doc, 0, square, none(), &why));
    EXPECT_EQ(why, "pdf: the markup was deleted from this page");
}

} // namespace
