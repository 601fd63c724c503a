// The segmenter over content snippets: object kinds and ranges, clips,
// marked content, bounds, the tracked state, keys, and hostile nesting.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/edit/segment.h"

namespace {

using pdfc::CObj;
using pdfc::Segmentation;

// "Kind[first,end)" for every object.
std::string shape(const Segmentation& s)
{
    std::string out;
    for (const CObj& o : s.objects) {
        if (!out.empty())
            out += ' ';
        out += std::string(pdfc::cobj_kind_name(o.kind)) + "[" + std::to_string(o.first) + "," +
               std::to_string(o.end) + ")";
    }
    return out;
}

// The objects tile the operators in order and carry their ordinal keys.
void expect_tiles(const Segmentation& s, const std::string& prefix)
{
    int32_t at = 0;
    for (size_t i = 0; i < s.objects.size(); ++i) {
        EXPECT_EQ(s.objects[i].first, at);
        EXPECT_LT(s.objects[i].first, s.objects[i].end);
        EXPECT_EQ(s.objects[i].key, prefix + "/" + std::to_string(i));
        at = s.objects[i].end;
    }
    EXPECT_EQ(at, s.op_count);
}

Segmentation seg(const std::string& content, const pdfc::SegmentContext& ctx = {"p0", {}, {}, {}, {}, {}})
{
    pdfc::ContentList list = pdfc::parse_bytes(content.data(), content.size());
    Segmentation s = pdfc::segment(list, ctx);
    expect_tiles(s, ctx.prefix);
    return s;
}

void expect_bounds(const CObj& o, double x0, double y0, double x1, double y1)
{
    ASSERT_TRUE(o.has_bounds);
    EXPECT_NEAR(o.bounds[0], x0, 1e-9);
    EXPECT_NEAR(o.bounds[1], y0, 1e-9);
    EXPECT_NEAR(o.bounds[2], x1, 1e-9);
    EXPECT_NEAR(o.bounds[3], y1, 1e-9);
}

TEST(Segment, KindsAndRangesOfSnippets)
{
    struct Case {
        const char* content;
        const char* shape;
    };
    const Case cases[] = {
        {"", ""},
        {"0 0 m 10 10 l", "Path[0,2)"},
        {"0 0 m 1 0 0 RG 10 10 l S", "Path[0,1) GStateRun[1,2) Path[2,4)"},
        {"q 1 0 0 rg 0 0 10 10 re f Q", "GStateRun[0,2) Path[2,4) GStateRun[4,5)"},
        {"0 0 10 10 re W n 0 0 m 5 5 l S", "ClipChange[0,3) Path[3,6)"},
        {"0 0 10 10 re W f", "Path[0,3)"},
        {"f", "Path[0,1)"},
        {"BT /F1 12 Tf 100 700 Td (Hi) Tj ET q", "Text[0,5) GStateRun[5,6)"},
        {"BT (a) Tj 0 0 m", "Text[0,3)"},
        {"0 0 m BT ET", "Path[0,1) Text[1,3)"},
        {"/OC /X BDC 0 0 m 1 1 l S EMC", "MarkedContentBoundary[0,1) Path[1,4) MarkedContentBoundary[4,5)"},
        {"/Tag MP /Tag <<>> DP", "MarkedContentBoundary[0,1) MarkedContentBoundary[1,2)"},
        {"BI /W 1 /H 1 /CS /G /BPC 8 ID x EI 1 w", "InlineImage[0,1) GStateRun[1,2)"},
        {"/Sh0 sh /Im0 Do", "Shading[0,1) FormRef[1,2)"},
        {"foo bar 0 0 m S", "GStateRun[0,2) Path[2,4)"},
        {"BT /F1 1 Tf /OC BMC (x) Tj EMC ET", "Text[0,6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(shape(seg(c.content)), c.shape);
    }
}

TEST(Segment, EmptyContentIsTheEmptySegmentation)
{
    Segmentation s = seg("  % only a comment\n");
    EXPECT_TRUE(s.objects.empty());
    EXPECT_TRUE(s.spans.empty());
    EXPECT_TRUE(s.clips.empty());
    EXPECT_TRUE(s.mc_balanced);
    EXPECT_EQ(pdfc::kind_histogram(s), "empty");
}

TEST(Segment, PathsCarryPaintOperatorsAndUnterminatedPathsPaintNothing)
{
    Segmentation s = seg("0 0 m 1 0 0 RG 10 10 l S 5 5 m");
    ASSERT_EQ(s.objects.size(), 4u);
    EXPECT_EQ(s.objects[0].paint_op, pdfc::op::n);
    EXPECT_EQ(s.objects[1].paint_op, pdfc::op::n);  // the filler
    EXPECT_EQ(s.objects[2].paint_op, pdfc::op::S);
    EXPECT_EQ(s.objects[3].paint_op, pdfc::op::n);
    EXPECT_TRUE(s.objects[3].bounds_exact);
    EXPECT_EQ(pdfc::kind_histogram(s), "Path=3 GStateRun=1");
}

TEST(Segment, ClipsChainAndScopeWithQ)
{
    Segmentation s = seg("0 0 10 10 re W n q 2 2 5 5 re W* n 0 0 m 1 1 l S Q 3 3 m 4 4 l S");
    ASSERT_EQ(s.clips.size(), 2u);
    EXPECT_EQ(s.clips[0].id, 1);
    EXPECT_EQ(s.clips[0].parent, 0);
    EXPECT_EQ(s.clips[0].object, 0);
    EXPECT_FALSE(s.clips[0].even_odd);
    EXPECT_EQ(s.clips[1].parent, 1);
    EXPECT_TRUE(s.clips[1].even_odd);
    // The installer carries the clip in force before it.
    EXPECT_EQ(s.objects[0].state.clip_id, 0);
    EXPECT_EQ(s.objects[1].state.clip_id, 1);  // q
    EXPECT_EQ(s.objects[2].kind, pdfc::kind::ClipChange);
    EXPECT_EQ(s.objects[2].state.clip_id, 1);
    EXPECT_EQ(s.objects[3].state.clip_id, 2);
    EXPECT_EQ(s.objects.back().state.clip_id, 1);  // after Q

    Segmentation painted = seg("0 0 10 10 re W f 0 0 m 1 1 l S");
    EXPECT_EQ(painted.objects[0].kind, pdfc::kind::Path);
    EXPECT_TRUE(painted.objects[0].clips);
    ASSERT_EQ(painted.clips.size(), 1u);
    EXPECT_EQ(painted.objects[1].state.clip_id, 1);
}

TEST(Segment, PathBoundsFollowTheCtmCurvesAndStrokeWidth)
{
    // Scale 2, width 2: each side grows by 2 x 0.5 x 2.
    Segmentation s = seg("2 0 0 2 0 0 cm 2 w 10 10 m 20 20 l S");
    expect_bounds(s.objects[1], 18, 18, 42, 42);
    // The curve's top is at t = 0.5, y = 7.5; filled, so no stroke growth.
    s = seg("0 0 m 0 10 10 10 10 0 c f");
    expect_bounds(s.objects[0], 0, 0, 10, 7.5);
    // v and y take the current point and the end point as control points.
    s = seg("0 0 m 10 10 10 0 v 0 0 m 0 10 10 0 y f");
    expect_bounds(s.objects[0], 0, 0, 10, 40.0 / 9);
    // re without a current point; l without one adds its point only.
    s = seg("5 5 l 10 20 30 40 re f");
    expect_bounds(s.objects[0], 5, 5, 40, 60);
    // Operands of the wrong type are skipped.
    s = seg("(a) (b) m f");
    EXPECT_FALSE(s.objects[0].has_bounds);
}

TEST(Segment, TextBoundsPadAroundShowPoints)
{
    Segmentation s = seg("BT /F1 12 Tf 100 700 Td (Hi) Tj ET");
    expect_bounds(s.objects[0], 88, 688, 112, 712);
    EXPECT_FALSE(s.objects[0].bounds_exact);
    EXPECT_EQ(s.objects[0].state.font_name, "/F1");
    EXPECT_EQ(s.objects[0].state.font_size, 12);
    // Td composes with the line matrix; Tm resets both.
    s = seg("BT /F1 10 Tf 2 0 0 2 10 10 Tm 5 5 Td (a) Tj ET");
    expect_bounds(s.objects[0], 0, 0, 40, 40);
    // No show operator: no bounds. Font size 0: a pad of 1.
    s = seg("BT /F1 12 Tf ET BT /F1 0 Tf 50 50 Td (x) Tj ET");
    EXPECT_FALSE(s.objects[0].has_bounds);
    expect_bounds(s.objects[1], 49, 49, 51, 51);
}

TEST(Segment, TextBoundsFollowLineMovesAndRise)
{
    // T*, ' and " move down by the leading, which TD and TL set.
    Segmentation s = seg("BT /F1 10 Tf 0 -20 TD T* (a) Tj ET");
    expect_bounds(s.objects[0], -10, -50, 10, -30);
    s = seg("BT /F1 10 Tf 15 TL 100 100 Td (a) ' ET");
    expect_bounds(s.objects[0], 90, 75, 110, 95);
    s = seg("BT /F1 10 Tf 15 TL 100 100 Td 1 2 (a) \" ET");
    expect_bounds(s.objects[0], 90, 75, 110, 95);
    // The rise lifts the show point.
    s = seg("BT /F1 10 Tf 5 Ts 100 100 Td (a) Tj ET");
    expect_bounds(s.objects[0], 90, 95, 110, 115);
}

TEST(Segment, TextStateIsTrackedInsideAndOutsideTextObjects)
{
    struct Case {
        const char* content;
        double tc, tw, tz, tl, ts;
        int32_t tr;
    };
    const Case cases[] = {
        {"BT ET", 0, 0, 100, 0, 0, 0},
        {"BT 1 Tc 2 Tw 80 Tz 12 TL 3 Ts 2 Tr ET", 1, 2, 80, 12, 3, 2},
        // Outside a text object the parameters change all the same.
        {"1 Tc 2 Tw 80 Tz 12 TL 3 Ts 7 Tr BT ET", 1, 2, 80, 12, 3, 7},
        // TD sets the leading to minus its y; Td does not.
        {"BT 0 -14 TD 5 5 Td ET", 0, 0, 100, 14, 0, 0},
        // " sets the word and character spacing.
        {"BT 4 0.5 (x) \" ET", 0.5, 4, 100, 0, 0, 0},
        // q/Q save and restore the text state with the rest.
        {"q 9 Tw 9 TL Q BT ET", 0, 0, 100, 0, 0, 0},
        {"BT q 3 Tc Q ET", 0, 0, 100, 0, 0, 0},
        // Operands that are not numbers change nothing.
        {"BT (a) Tc /N Tw Tz 1 Tw (b) TL (c) 5 \" ET", 0, 1, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const Segmentation s = seg(c.content);
        const pdfc::GStateSnapshot& st = s.objects.back().state;
        EXPECT_EQ(st.char_spacing, c.tc);
        EXPECT_EQ(st.word_spacing, c.tw);
        EXPECT_EQ(st.horizontal_scale, c.tz);
        EXPECT_EQ(st.leading, c.tl);
        EXPECT_EQ(st.rise, c.ts);
        EXPECT_EQ(st.render_mode, c.tr);
    }
    // The next text object starts from what the one before left.
    const Segmentation s = seg("BT 0 -14 TD ET BT T* ET");
    EXPECT_EQ(s.objects[1].state.leading, 14);
}

TEST(Segment, XObjectsAreClassifiedThroughTheContext)
{
    pdfc::SegmentContext ctx;
    ctx.prefix = "p2";
    ctx.xobject = [](const std::string& name) {
        pdfc::XObjInfo i;
        if (name == "/Im")
            i.kind = 0;
        if (name == "/Fm") {
            i.kind = 1;
            i.has_bbox = true;
            i.bbox = {0, 0, 10, 20};
            i.matrix = {1, 0, 0, 1, 5, 0};
        }
        if (name == "/Odd")
            i.kind = 1;
        return i;
    };
    Segmentation s = seg("q 100 0 0 50 10 20 cm /Im Do Q /Fm Do /Gone Do /Odd Do", ctx);
    ASSERT_EQ(s.objects.size(), 6u);
    EXPECT_EQ(s.objects[1].key, "p2/1");
    EXPECT_EQ(s.objects[1].kind, pdfc::kind::ImageXObject);
    EXPECT_EQ(s.objects[1].name, "/Im");
    expect_bounds(s.objects[1], 10, 20, 110, 70);
    EXPECT_EQ(s.objects[3].kind, pdfc::kind::FormRef);
    expect_bounds(s.objects[3], 5, 0, 15, 20);
    EXPECT_EQ(s.objects[4].kind, pdfc::kind::FormRef);
    EXPECT_FALSE(s.objects[4].has_bounds);
    EXPECT_FALSE(s.objects[5].has_bounds);  // a form without a box
    EXPECT_EQ(s.unresolved_xobjects, 1);
    // Without a callback every Do is unresolved.
    EXPECT_EQ(seg("/Im Do").unresolved_xobjects, 1);
}

TEST(Segment, MarkedContentSpansAndBalance)
{
    Segmentation s = seg("/OC /X BDC /A BMC 0 0 m S EMC EMC");
    ASSERT_EQ(s.spans.size(), 2u);
    EXPECT_EQ(s.spans[0].begin, 0);
    EXPECT_EQ(s.spans[0].end, 5);
    EXPECT_EQ(s.spans[0].depth, 0);
    EXPECT_EQ(s.spans[1].end, 4);
    EXPECT_EQ(s.spans[1].depth, 1);
    EXPECT_EQ(s.objects[0].name, "/OC");
    EXPECT_TRUE(s.mc_balanced);
    EXPECT_FALSE(seg("/A BMC 0 0 m S").mc_balanced);
    EXPECT_EQ(seg("/A BMC 0 0 m S").spans[0].end, -1);
    EXPECT_FALSE(seg("0 0 m S EMC").mc_balanced);
    // Inside a text object spans are recorded but no object is made.
    Segmentation t = seg("BT /A BMC EMC ET");
    EXPECT_EQ(t.objects.size(), 1u);
    EXPECT_EQ(t.spans.size(), 1u);
}

TEST(Segment, StateRuleTracksColoursAlphasAndLineState)
{
    pdfc::SegmentContext ctx;
    ctx.prefix = "p0";
    ctx.colorspace = [](const std::string& name, pdfc::CsSpace* k, int* n) {
        if (name == "/Spot") {
            *k = pdfc::CsSpace::Separation;
            *n = 1;
        }
    };
    ctx.extgstate = [](const std::string& name, double* ca, double* CA, std::string* bm) {
        if (name == "/G") {
            *ca = 0.5;
            *bm = "/Multiply";
        }
        (void)CA;
    };
    Segmentation s = seg("/Spot cs 0.25 scn /Other CS /P1 SCN /G gs 3 w 1 J 2 j 4 M [1 2 (x) 3] 5 d "
                         "0.1 0.2 0.3 0.4 K 0 0 m S",
                         ctx);
    const pdfc::GStateSnapshot& st = s.objects.back().state;
    EXPECT_EQ(st.fill.space, pdfc::CsSpace::Separation);
    EXPECT_EQ(st.fill.space_name, "/Spot");
    EXPECT_EQ(st.fill.components, std::vector<double>{0.25});
    EXPECT_EQ(st.stroke.space, pdfc::CsSpace::DeviceCMYK);  // K after CS
    EXPECT_TRUE(st.stroke.space_name.empty());
    EXPECT_EQ(st.fill_alpha, 0.5);
    EXPECT_EQ(st.blend_mode, "/Multiply");
    EXPECT_EQ(st.ext_gstate, "/G");
    EXPECT_EQ(st.line_width, 3);
    EXPECT_EQ(st.line_cap, 1);
    EXPECT_EQ(st.line_join, 2);
    EXPECT_EQ(st.miter_limit, 4);
    EXPECT_EQ(st.dash, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(st.dash_phase, 5);

    // An unknown space name stays unresolved with no components; a pattern
    // name rides on scn; missing operands change nothing.
    s = seg("/Nope cs /P1 scn rg 0 0 m f", ctx);
    EXPECT_EQ(s.objects.back().state.fill.space, pdfc::CsSpace::Unresolved);
    EXPECT_EQ(s.objects.back().state.fill.pattern_name, "/P1");
    EXPECT_TRUE(s.objects.back().state.fill.components.empty());
    // Q on an empty stack changes nothing; q/Q restore.
    s = seg("Q 1 w q 5 w Q 0 0 m S");
    EXPECT_EQ(s.objects.back().state.line_width, 1);
    // cm composes before the current matrix.
    s = seg("1 0 0 1 10 0 cm 2 0 0 2 0 0 cm 0 0 m S");
    EXPECT_EQ(s.objects.back().state.ctm, (pdfc::Matrix{2, 0, 0, 2, 10, 0}));
}

TEST(Segment, OversizedOperandsLeaveTheStateAlone)
{
    auto numbers = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "1 ";
        return s;
    };
    const std::string long_name = "/" + std::string(128, 'N');
    Segmentation s = seg("[" + numbers(64) + "] 0 d " + numbers(64) + "sc 0 0 m S [" + numbers(65) + "] 7 d " +
                         numbers(65) + "sc " + long_name + " gs " + long_name + " 12 Tf " + long_name +
                         " cs 1 0 m S");
    const pdfc::GStateSnapshot& first = s.objects[1].state;
    EXPECT_EQ(first.dash.size(), 64u);
    EXPECT_EQ(first.fill.components.size(), 64u);
    const pdfc::GStateSnapshot& last = s.objects.back().state;
    EXPECT_EQ(last.dash.size(), 64u);
    EXPECT_EQ(last.dash_phase, 0);
    EXPECT_EQ(last.fill.components.size(), 64u);
    EXPECT_TRUE(last.ext_gstate.empty());
    EXPECT_TRUE(last.font_name.empty());
    EXPECT_EQ(last.fill.space, pdfc::CsSpace::DeviceGray);
}

TEST(Segment, KindNamesAndHistogram)
{
    EXPECT_STREQ(pdfc::cobj_kind_name(8), "MarkedContentBoundary");
    EXPECT_STREQ(pdfc::cobj_kind_name(9), "?");
    EXPECT_EQ(pdfc::kind_histogram(seg("q 0 0 m S Q BT ET 1 w")), "Path=1 Text=1 GStateRun=3");
}

TEST(Segment, UnknownOperatorsAreCountedEverywhere)
{
    Segmentation s = seg("foo 0 0 m S BT bar ET");
    EXPECT_EQ(s.unknown_ops, 2);
}

TEST(Segment, DeepNestingAndLongPagesSegmentWithoutRecursion)
{
    const int depth = 100000;
    std::string nested;
    nested.reserve(depth * 4 + 64);
    for (int i = 0; i < depth; ++i)
        nested += "q ";
    nested += "0 0 m 1 1 l S ";
    for (int i = 0; i < depth; ++i)
        nested += "Q ";
    Segmentation s = seg(nested);
    EXPECT_EQ(pdfc::kind_histogram(s), "Path=1 GStateRun=2");

    // 300,000 operators, ten to a path.
    std::string lines;
    for (int i = 0; i < 30000; ++i)
        lines += "0 0 m 1 1 l 2 2 l 3 3 l 4 4 l 5 5 l 6 6 l 7 7 l 8 8 l S\n";
    pdfc::ContentList list = pdfc::parse_bytes(lines.data(), lines.size());
    ASSERT_EQ(list.ops.size(), 300000u);
    EXPECT_EQ(pdfc::segment(list, {}).objects.size(), 30000u);
}

}  // namespace
