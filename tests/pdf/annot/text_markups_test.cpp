// Text markups: the adds with their exact texts, the covering test and
// recolouring of session and stored markups.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annot_test_util.h"
#include "pdf/annot/text_markups.h"

namespace {

using annottest::open_doc;
using pdfm::Doc;
using pdfm::TextMarkupKind;
using pdfm::TextMarkupRow;

// Corners come as lower left, lower right, upper left, upper right: a box 40 wide and 10 high from
// (10, 20). The expected texts below derive from it.
const std::vector<double> kQuad{10, 20, 50, 20, 10, 30, 50, 30};

// The objects of this one-page document end at number 5, so the first object a test mints is
// number 6.
std::unique_ptr<Doc> text_markups_blank_doc() { return open_doc(annottest::page_with_annots({})); }

TEST(AnnotTextMarkups, HighlightWritesItsTextsExactly)
{
    auto doc = text_markups_blank_doc();
    pdfm::AnnotEditResult r = pdfm::add_text_markup(*doc, 0, TextMarkupKind::highlight, kQuad, {1, 0.5, 0});
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Highlight Text");
    // The appearance stream is minted first and takes number 6, because the annotation, number 7,
    // has to name it under /AP.
    EXPECT_EQ(r.obj_num, 7);
    // The operands of re are x, y, width and height, so the quad from 10 to 50 is written with
    // width 40.
    EXPECT_EQ(doc->minted[0].bytes, "q\n/GS0 gs\n1 0.5 0 rg\n10 20 40 10 re\nf\nQ\n");
    // The box is the quad grown by 1 on each side: 10 - 1 = 9 and 50 + 1 = 51. /Length is the byte
    // count of the content above, 40 with its newlines. Multiply lets the dark text show through
    // the colour.
    EXPECT_EQ(doc->minted[0].text,
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 9 19 51 31 ] /Resources << /ProcSet [ /PDF ] "
              "/ExtGState << /GS0 << /Type /ExtGState /BM /Multiply >> >> >> /Length 40 >>");
    EXPECT_EQ(doc->minted[1].text,
              "<< /Type /Annot /Subtype /Highlight /F 4 /Rect [ 9 19 51 31 ] /C [ 1 0.5 0 ] "
              "/QuadPoints [ 10 20 50 20 10 30 50 30 ] /AP << /N 6 0 R >> >>");
}

TEST(AnnotTextMarkups, LinesSitAtTheirHeights)
{
    // The quad's lower edge is at 20, so an underline sits 1.3 above it and a strike-out 4.5 above
    // it. The two differ in nothing else.
    EXPECT_EQ(pdfm::text_markup_appearance(TextMarkupKind::underline, kQuad, {0, 0, 1}),
              "q\n0 0 1 RG\n1 J\n0.6 w\n10 21.3 m\n50 21.3 l\nS\nQ\n");
    EXPECT_EQ(pdfm::text_markup_appearance(TextMarkupKind::strike_out, kQuad, {0, 0, 1}),
              "q\n0 0 1 RG\n1 J\n0.6 w\n10 24.5 m\n50 24.5 l\nS\nQ\n");
    // The pen grows with the height of the quad: 0.6 at 10 high, 1.1 at 20 high.
    const std::string tall = pdfm::text_markup_appearance(TextMarkupKind::underline,
                                                          {0, 0, 10, 0, 0, 20, 10, 20}, {0, 0, 0});
    EXPECT_NE(tall.find("\n1.1 w\n"), std::string::npos);
    auto doc = text_markups_blank_doc();
    // Each add mints two objects, stream then annotation, so the strike-out takes entries 0 and 1
    // and the underline 2 and 3.
    pdfm::AnnotEditResult r = pdfm::add_text_markup(*doc, 0, TextMarkupKind::strike_out, kQuad, {0, 0, 0});
    EXPECT_EQ(r.label, "Strike Out Text");
    r = pdfm::add_text_markup(*doc, 0, TextMarkupKind::underline, kQuad, {0, 0, 0});
    EXPECT_EQ(r.label, "Underline Text");
    EXPECT_NE(doc->minted[3].text.find("/Subtype /Underline"), std::string::npos);
    // Line markups need no blend mode, so the resources hold no /ExtGState and /Length follows at
    // once.
    EXPECT_NE(doc->minted[2].text.find("/Resources << /ProcSet [ /PDF ] >> /Length"), std::string::npos);
}

TEST(AnnotTextMarkups, AddRefusals)
{
    auto doc = open_doc(annottest::page_with_annots({}));
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Pages count from 0, so 1 is already past the end of this document. The first degenerate quad
    // has x = 5 at all four corners and thus no width; the other two have a single NaN or infinite
    // coordinate among good ones.
    struct Case {
        int page;
        std::vector<double> quads;
        const char* why;
    } cases[] = {
        {1, kQuad, "pdf: text markup added to a page that does not exist"},
        {0, {}, "pdf: text markup needs a whole number of quads (8 numbers each)"},
        {0, {1, 2, 3, 4, 5, 6, 7}, "pdf: text markup needs a whole number of quads (8 numbers each)"},
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "pdf: text markup needs a whole number of quads (8 numbers each)"},
        {0, {5, 0, 5, 10, 5, 0, 5, 10}, "pdf: a text-markup quad is degenerate"},
        {0, {0, 0, 10, 0, 0, 10, 10, nan}, "pdf: a text-markup quad is degenerate"},
        {0, {0, 0, 10, 0, 0, 10, inf, 10}, "pdf: a text-markup quad is degenerate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pdfm::AnnotEditResult r = pdfm::add_text_markup(*doc, c.page, TextMarkupKind::highlight, c.quads, {1, 1, 0});
        EXPECT_EQ(r.refusal, c.why);
    }
    // Refusals come before any minting, so no stray appearance stream is left behind.
    EXPECT_TRUE(doc->minted.empty());
    // Two quadrilaterals give the union.
    ASSERT_TRUE(pdfm::add_text_markup(*doc, 0, TextMarkupKind::highlight,
                                      {0, 0, 10, 0, 0, 10, 10, 10, 20, 20, 30, 20, 20, 30, 30, 30}, {1, 1, 0})
                    .ok);
    // The quads span 0 to 30 in both directions, and the margin of 1 makes that -1 to 31.
    EXPECT_EQ(pdfm::read_text_markups(*doc, 0)[0].rect, (pdfm::AnnotRect{-1, -1, 31, 31}));
}

TEST(AnnotTextMarkups, NumbersFollowEveryEarlierMint)
{
    auto doc = open_doc(annottest::page_with_annots({}));
    // These take the numbers 6, 7 and 8. The markup has to count on from there, with its stream at
    // 9 and its annotation at 10.
    for (int i = 0; i < 3; ++i)
        Doc::mint_object(*doc, "<< >>", "", false);
    pdfm::AnnotEditResult r = pdfm::add_text_markup(*doc, 0, TextMarkupKind::highlight, kQuad, {1, 1, 0});
    EXPECT_EQ(doc->minted[3].number, 9);
    EXPECT_EQ(r.obj_num, 10);
}

TEST(AnnotTextMarkups, CoveringNeedsHalfOfEveryQuad)
{
    // The annotations are objects 6 to 9 in this order. Their /Rect is far too small for the
    // quads, so a match shows that /QuadPoints is what counts. The second list ends in two spare
    // numbers that are ignored, and the fourth repeats the first, so object 9 never wins against
    // object 6.
    auto doc = open_doc(annottest::page_with_annots({
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 0 10 0 0 10 10 10] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [20 0 30 0 20 10 30 10 1 2] >>",
        "<< /Type /Annot /Subtype /Underline /Rect [0 0 1 1] /QuadPoints [40 0 50 0 40 10 50 10] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 0 10 0 0 10 10 10] >>",
    }));
    auto covering = [&](std::vector<double> q) {
        return pdfm::text_markups_covering(*doc, 0, TextMarkupKind::highlight, q);
    };
    using V = std::vector<int32_t>;
    // Exactly half counts; less does not, whatever the other quads do.
    EXPECT_EQ(covering({5, 0, 15, 0, 5, 10, 15, 10}), (V{6}));
    // The first quad is covered in full, but the second overlaps by 4.9 of its 10, just short of
    // half, and that empties the whole answer.
    EXPECT_EQ(covering({0, 0, 10, 0, 0, 10, 10, 10, 5.1, 0, 15.1, 0, 5.1, 10, 15.1, 10}), V{});
    // Two markups, each once, in the order first chosen; the earlier of
    // equals wins.
    EXPECT_EQ(covering({20, 0, 30, 0, 20, 10, 30, 10, 0, 0, 10, 0, 0, 10, 10, 10, 1, 1, 9, 1, 1, 9, 9, 9}),
              (V{7, 6}));
    // Another kind does not cover; zero area and partial lists give nothing.
    EXPECT_EQ(covering({40, 0, 50, 0, 40, 10, 50, 10}), V{});
    EXPECT_EQ(covering({1, 1, 1, 1, 1, 1, 1, 1}), V{});
    // Twelve numbers are one quad and a half; the whole list is rejected, not just its tail.
    EXPECT_EQ(covering(std::vector<double>(12, 1.0)), V{});
    EXPECT_EQ(pdfm::text_markups_covering(*doc, 0, TextMarkupKind::underline, {40, 0, 50, 0, 40, 10, 50, 10}),
              (V{8}));
}

// A markup added in this session and one stored in the file are recoloured in different ways, and
// undo has to work through both kinds of change.
TEST(AnnotTextMarkups, RecolourSessionAndStored)
{
    auto doc = open_doc(annottest::fixture_pdf());
    ASSERT_TRUE(pdfm::add_text_markup(*doc, 0, TextMarkupKind::underline, kQuad, {0, 0, 1}).ok);
    std::vector<TextMarkupRow> rows = pdfm::read_text_markups(*doc, 0);
    // Row 0 is the highlight stored in the fixture, row 1 the underline just added.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ap_ref, QPDFObjGen(14, 0));

    // Session: texts rewritten in place.
    std::string why;
    ASSERT_TRUE(pdfm::recolour_text_markup(*doc, 0, rows[1], {1, 0.5, 0}, &why)) << why;
    EXPECT_EQ(Doc::history(*doc).undo_label(), "Recolour Text Markup");
    // Entry 1 is the annotation and entry 0 its stream. Both must change, or the dictionary and
    // the drawing would disagree on the colour.
    EXPECT_NE(doc->minted[1].text.find("/C [ 1 0.5 0 ]"), std::string::npos);
    // The drawing is the underline as before with a new colour; its line is still at 21.3.
    EXPECT_EQ(doc->minted[0].bytes, "q\n1 0.5 0 RG\n1 J\n0.6 w\n10 21.3 m\n50 21.3 l\nS\nQ\n");
    // No further object was minted: the session's own texts can simply be replaced.
    EXPECT_EQ(doc->minted.size(), 2u);

    // Stored: a new stream and an override naming it, twice.
    ASSERT_TRUE(pdfm::recolour_text_markup(*doc, 0, rows[0], {0, 1, 0}, &why)) << why;
    ASSERT_EQ(doc->minted.size(), 3u);
    EXPECT_EQ(doc->minted[2].bytes, "q\n/GS0 gs\n0 1 0 rg\n72 200 178 20 re\nf\nQ\n");
    // The box follows from the rectangle drawn: 72 + 178 + 1 = 251 and 200 + 20 + 1 = 221.
    EXPECT_NE(doc->minted[2].text.find("/BBox [ 71 199 251 221 ]"), std::string::npos);
    pdfm::Override first = doc->overrides.at(QPDFObjGen(10, 0));
    // The override is keyed by the stored annotation's own number, 10, and its appearance must
    // lead to the new stream, or the old colour would still be drawn.
    EXPECT_EQ(first.object.getKey("/AP").getKey("/N").getObjGen().getObj(), doc->minted[2].number);
    // Reading again goes through the override, so the row already has the new colour. The second
    // recolouring starts from this row.
    TextMarkupRow seen = pdfm::read_text_markups(*doc, 0)[0];
    EXPECT_EQ(seen.color, (pdfm::Rgb{0, 1, 0}));
    ASSERT_TRUE(pdfm::recolour_text_markup(*doc, 0, seen, {0, 0, 1}, &why)) << why;
    // Each recolouring is one undo step: the first undo brings back green and the second the
    // yellow stored in the file.
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfm::read_text_markups(*doc, 0)[0].color, (pdfm::Rgb{0, 1, 0}));
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfm::read_text_markups(*doc, 0)[0].color, (pdfm::Rgb{1, 1, 0}));
    // Going back to the stored state takes the override away altogether, so the file's own object
    // is in effect again.
    EXPECT_TRUE(doc->overrides.empty());
}

TEST(AnnotTextMarkups, RecolourRefusals)
{
    // Objects 6, 7 and 8: a highlight with seven numbers where a quad needs eight, one with a
    // three-number /Rect, and an annotation of another kind.
    auto doc = open_doc(annottest::page_with_annots({
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 0 10 0 0 10 10] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10] /QuadPoints [0 0 10 0 0 10 10 10] >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>",
    }));
    std::vector<TextMarkupRow> rows = pdfm::read_text_markups(*doc, 0);
    // The square is not listed, but the two damaged highlights are, so reading is more lenient
    // than recolouring.
    ASSERT_EQ(rows.size(), 2u);
    TextMarkupRow square = rows[0];
    // The rows below are copies altered by hand, since reading the page would not produce them.
    // This one names the square.
    square.annot_ref = QPDFObjGen(8, 0);
    TextMarkupRow absent = rows[0];
    // Object 2 is not among the page's annotations, which are 6 to 8.
    absent.annot_ref = QPDFObjGen(2, 0);
    TextMarkupRow anonymous = rows[0];
    // A default object number stands for no object, as with an annotation written directly into
    // the page's array.
    anonymous.annot_ref = QPDFObjGen();
    TextMarkupRow session = rows[0];
    // The number belongs to a stored annotation, so a search among the session's own objects must
    // fail.
    session.minted = true;
    // NaN compares false with everything, so a check for "below 0 or above 1" would let it
    // through.
    const double nan = std::nan("");
    // The row with the broken quad is also used for the page and colour refusals, which shows that
    // those two checks come before the geometry is looked at.
    struct Case {
        int page;
        TextMarkupRow row;
        pdfm::Rgb colour;
        const char* why;
    } cases[] = {
        {2, rows[0], {0, 0, 0}, "pdf: text markup recoloured on a page that does not exist"},
        {0, rows[0], {1.5, 0, 0}, "pdf: text-markup colour is not three numbers in 0..1"},
        {0, rows[0], {0, nan, 0}, "pdf: text-markup colour is not three numbers in 0..1"},
        {0, session, {0, 0, 0}, "pdf: the session text markup was not found on this page"},
        {0, absent, {0, 0, 0}, "pdf: the text markup was not found on this page"},
        {0, anonymous, {0, 0, 0}, "pdf: the text markup has no identity in the file"},
        {0, square, {0, 0, 0}, "pdf: this annotation is not a text markup (/Highlight /StrikeOut /Underline)"},
        {0, rows[0], {0, 0, 0}, "pdf: the text markup has no usable /QuadPoints to redraw"},
        {0, rows[1], {0, 0, 0}, "pdf: the text markup's /Rect is missing or malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string why;
        EXPECT_FALSE(pdfm::recolour_text_markup(*doc, c.page, c.row, c.colour, &why));
        EXPECT_EQ(why, c.why);
    }
    // Every refusal leaves the document as it was, with no minted stream and no override.
    EXPECT_TRUE(doc->minted.empty());
    EXPECT_TRUE(doc->overrides.empty());
}

} // namespace
