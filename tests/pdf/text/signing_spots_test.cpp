/*
 * Checks how words are cut from a glyph table, how a signature field and a date field are located
 * near their labels, how candidate spots are ranked, and how painted rules and boxes are collected
 * from page content. The search tests skip PDF parsing: they lay words on a line with known glyph
 * widths and pass hand-made shapes, so each coordinate can be worked out by hand. The field search
 * fills a spot, and the date search then reads that spot and adds to it, so the two run in that
 * order. The last test opens a real document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/signing_spots.h"
#include "pdf/text/text_test_util.h"

namespace {

using vxm_pdfsig::Shape;
using vxm_pdfsig::Spot;
using vxm_pdfsig::Word;

// Words on one horizontal line: each (text, x), glyphs 5 wide, size 10.
vxm_pdftext::GlyphTable line_table(const std::vector<std::pair<std::string, double>>& words, double y = 700)
{
    std::vector<std::tuple<std::string, double, double>> runs;
    for (const auto& [text, x] : words)
        runs.emplace_back(text, x, y);
    return texttest::table_of(runs);
}

std::array<double, 4> box_of(const Word& w)
{
    return {w.x0, w.y0, w.x1, w.y1};
}

TEST(SigningSpots, Words)
{
    // At 5 units a glyph, "Sign" spans 100 to 120 and "here:" starts 5 further on, close enough to
    // continue the chain. "Date" starts 25 units after the end of the word before it, which begins
    // a new chain.
    const auto t = line_table({{"Sign", 100}, {"here:", 125}, {"____", 160}, {"___", 200}, {"Date", 240}});
    const std::vector<Word> w = vxm_pdfsig::page_words(t);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0].text, "Sign");
    EXPECT_EQ(w[1].key, "here");
    EXPECT_EQ(w[1].chain, 1u);
    EXPECT_EQ(w[1].ordinal, 1u);
    EXPECT_TRUE(w[2].underscores);
    EXPECT_FALSE(w[3].underscores);  // three are not a field
    EXPECT_EQ(w[4].chain, 0u);       // far from the word before
    EXPECT_TRUE(w[4].horizontal);
    EXPECT_EQ(w[0].line, 0u);
    EXPECT_DOUBLE_EQ(w[0].x0, 100);
    EXPECT_DOUBLE_EQ(w[0].x1, 120);
    // For size 10 the box reaches 2.5 below and 8.5 above the baseline at 700.
    EXPECT_DOUBLE_EQ(w[0].y0, 697.5);
    EXPECT_DOUBLE_EQ(w[0].y1, 708.5);
    EXPECT_TRUE(vxm_pdfsig::page_words(vxm_pdftext::GlyphTable()).empty());
}

TEST(SigningSpots, FieldBesideLabel)
{
    // Label "Signature" at x 100..145 on baseline 700 (box y 697.5..708.5), size 10.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> words;
        std::vector<Shape> shapes;
        bool found;
        int anchor;
        // Left, bottom, right, top. The field tests below depend on this order as well.
        std::array<double, 4> rect;
        double page_width = 0;
    };
    // The label ends at 145, so underscores 15 units away are taken and those 45 away are not.
    // Fields on underscores or on a rule to the right are 22 high. In a cell or above a rule
    // below, the field stops 1.5 under the label box, at 696: a rule with its top at 678.5 leaves
    // 17.5 units, one at 693.5 leaves 2.5 and is refused. The field above a lower rule starts at
    // the label's left edge and is 220 wide here, although the rule is longer.
    const Case cases[] = {
        {"underscores", {{"Signature", 100}, {"______", 160}}, {}, true, 4, {160, 697.5, 190, 697.5 + 22}},
        {"underscores too far", {{"Signature", 100}, {"______", 190}}, {}, false, 0, {}},
        {"cell below the label", {{"Signature", 100}}, {{95, 660, 295, 710, false, true}}, true, 1,
         {95, 660, 295, 697.5 - 1.5}},
        {"rule right", {{"Signature", 100}}, {{150, 699, 300, 701, true, false}}, true, 2, {150, 701, 300, 723}},
        {"rule right too short", {{"Signature", 100}}, {{150, 699, 180, 701, true, false}}, false, 0, {}},
        {"rule below", {{"Signature", 100}}, {{90, 676.5, 400, 678.5, true, false}}, true, 3,
         {100, 678.5, 320, 697.5 - 1.5}},
        {"rule below too close for a field", {{"Signature", 100}}, {{90, 692.5, 400, 693.5, true, false}}, false, 0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = line_table(c.words);
        const auto words = vxm_pdfsig::page_words(t);
        Spot spot;
        const bool found =
            vxm_pdfsig::find_field_beside_label(c.shapes, words, 0, 0, spot, box_of(words[0]), words[0].size);
        EXPECT_EQ(found, c.found);
        // The spot's contents are compared just for a successful search.
        if (found) {
            EXPECT_EQ(spot.anchor, c.anchor);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(spot.rect[k], c.rect[k], 1e-9) << k;
        }
    }
}

TEST(SigningSpots, DateField)
{
    auto t = line_table({{"Signature", 100}, {"Date", 400}});
    auto words = vxm_pdfsig::page_words(t);
    // The first rule serves the signature. The second starts 5 units after "Date" ends at 420 and
    // must be matched to the date.
    const std::vector<Shape> shapes = {{150, 699, 380, 701, true, false}, {425, 699, 520, 701, true, false}};
    Spot spot;
    ASSERT_TRUE(vxm_pdfsig::find_field_beside_label(shapes, words, 0, 0, spot, box_of(words[0]), 10));
    vxm_pdfsig::find_date_field(shapes, words, 0, 0, spot);
    EXPECT_TRUE(spot.has_date);
    EXPECT_EQ(spot.date_label, "Date");
    EXPECT_DOUBLE_EQ(spot.date_rect[0], 425);
    // More than 340 units after the label's end: not looked at.
    t = line_table({{"Signature", 100}, {"Date", 500}});
    words = vxm_pdfsig::page_words(t);
    Spot far;
    // No field search runs here, so the rectangle the date search starts from is filled in by
    // hand.
    far.rect = {150, 701, 380, 723};
    // The rule again starts 5 units after the word, so distance alone decides: 500 - 145 = 355.
    vxm_pdfsig::find_date_field({{525, 699, 600, 701, true, false}}, words, 0, 0, far);
    EXPECT_FALSE(far.has_date);
    // A "date" that continues a phrase is passed over.
    t = line_table({{"Signature", 100}, {"Due", 300}, {"date", 320}});
    words = vxm_pdfsig::page_words(t);
    Spot chained;
    chained.rect = {150, 701, 280, 723};
    // At 320 the word is well within reach and has a rule beside it; what excludes it is "Due",
    // which ends 5 units before it.
    vxm_pdfsig::find_date_field({{345, 699, 450, 701, true, false}}, words, 0, 0, chained);
    EXPECT_FALSE(chained.has_date);
}

TEST(SigningSpots, OrderAndNames)
{
    Spot a, b;
    a.score = b.score = 5;
    a.rect = {0, 0, 10, 100};
    b.rect = {0, 0, 10, 200};
    // With equal scores the spot whose top edge is higher on the page comes first. Asking both
    // ways round checks that the order is strict.
    EXPECT_TRUE(vxm_pdfsig::spot_before(b, a));
    EXPECT_FALSE(vxm_pdfsig::spot_before(a, b));
    a.score = 6;
    // Score outranks position: a now comes first although it lies lower.
    EXPECT_TRUE(vxm_pdfsig::spot_before(a, b));
    EXPECT_STREQ(vxm_pdfsig::anchor_name(3), "rule-below");
    // An anchor number without a name gives "?" rather than a null pointer.
    EXPECT_STREQ(vxm_pdfsig::anchor_name(5), "?");
}

TEST(SigningSpots, RulesAndBoxes)
{
    // A rule, a box, a clip, an unpainted path, a too-wide box and a form.
    const std::string content =
        "72 100 200 1 re f 72 200 200 40 re S 72 300 200 40 re W n 72 400 200 1 re n 0 500 600 40 re f "
        "/X1 Do";
    pdfm::Doc doc;
    // No font object is passed, so the form itself takes number 5.
    ASSERT_TRUE(pdfm::Doc::open(doc,
                                pdftest::text_page(content, "/XObject << /X1 5 0 R >>",
                                                   {pdftest::stream_obj("/Subtype /Form /BBox [0 0 1 1]", "")}),
                                "")
                    .ok);
    int rules = 0, boxes = 0, forms = 0;
    // With a page width of 612, the box that is 600 wide is left out. The shapes come back in
    // content order, the rule before the box.
    auto shapes = vxm_pdfsig::rules_and_boxes(doc, 0, &rules, &boxes, &forms, 612);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_TRUE(shapes[0].is_rule);
    EXPECT_TRUE(shapes[1].is_box);
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(forms, 1);
    shapes = vxm_pdfsig::rules_and_boxes(doc, 0, &rules, &boxes, &forms, 0);
    EXPECT_EQ(shapes.size(), 3u);  // without a page width the wide box counts
    // The counters are added to, not reset: one box from the first call plus two from this one.
    EXPECT_EQ(boxes, 3);
}

}  // namespace
