// Shape drawing, markers, culling bounds, clip paths and gradient shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "scene/geometry/attr_util.h"
#include "scene/geometry/path_data.h"
#include "scene/render/context.h"
#include "scene/render/test_util.h"
#include "scene/render/text_runs.h"

using namespace svgscene;
using rtest::render;
using rtest::render_svg;

namespace {

constexpr uint32_t kShapeRed = 0xFFFF0000u, kShapeBlue = 0xFF0000FFu, kBlack = 0xFF000000u, kShapeClear = 0;

uint64_t shape_nid_of(Scene& s, const char* id) {
  const Node* n = find_by_id(s.root(), id);
  return n ? n->nid : 0;
}

// A draw context over a scene's id map, for calling drawers directly.
struct Fixture {
  std::unique_ptr<Scene> scene;
  IdMap ids;
  DrawResult result;
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(4, 4);
  Ctx ctx;
  explicit Fixture(const std::string& svg) : scene(rtest::make_scene(svg)) {
    build_id_map(scene->root(), ids);
    ctx.ids = &ids;
    ctx.result = &result;
    ctx.canvas = surface->getCanvas();
  }
  const Node& el(const char* id) { return *find_by_id(scene->root(), id); }
};

double deg(double rad) { return rad * 180 / M_PI; }

}  // namespace

TEST(ShapeDrawing, GeometryBoundsAndVisibility) {
  auto scene = rtest::make_scene(R"svg(<svg>
    <path id="empty" d=""/><path id="bad" d="Q"/><path id="nomove" d=" L1 1 L30 1 L30 30 Z" fill="red"/>
    <rect id="hidden" x="1" y="1" width="2" height="2" visibility="hidden" fill="red"/>
    <rect id="out" x="10" y="10" width="10" height="10" stroke="red" stroke-width="4" data-vxm-stroke-align=" OUTSIDE "/>
    <rect id="in" x="10" y="10" width="10" height="10" stroke="red" stroke-width="4" data-vxm-stroke-align="inside"/>
    <rect id="zero" x="30" width="4" height="4" stroke="red" stroke-width="0" data-vxm-stroke-align="inside"/>
    </svg>)svg");
  SceneRenderer r(scene.get());
  auto res = render(r, 40, 40);
  EXPECT_TRUE(r.drawnBounds.at(shape_nid_of(*scene, "empty")).empty());  // drew nothing
  EXPECT_TRUE(r.drawnBounds.at(shape_nid_of(*scene, "bad")).empty());
  // Path data must start with a moveto: without one it is in error at once.
  EXPECT_TRUE(r.drawnBounds.at(shape_nid_of(*scene, "nomove")).empty());
  EXPECT_EQ(res.at(25, 5), kShapeClear);
  EXPECT_EQ(r.drawnBounds.at(shape_nid_of(*scene, "hidden")), (Rect{1, 1, 3, 3}));
  EXPECT_EQ(res.at(2, 2), kShapeClear);
  EXPECT_EQ(r.drawnBounds.at(shape_nid_of(*scene, "out")), (Rect{6, 6, 24, 24}));
  EXPECT_EQ(r.drawnBounds.at(shape_nid_of(*scene, "in")), (Rect{8, 8, 22, 22}));
  EXPECT_EQ(res.result.alignedStrokes, 2);
}

TEST(ShapeDrawing, AlignedStrokesStayInsideOrOutside) {
  auto in = render_svg(R"svg(<svg><rect x="4" y="4" width="12" height="12" fill="none" stroke="blue"
    stroke-width="2" data-vxm-stroke-align="inside"/></svg>)svg",
                       20, 20);
  EXPECT_EQ(in.at(3, 10), kShapeClear);
  EXPECT_EQ(in.at(5, 10), kShapeBlue);
  EXPECT_EQ(in.at(7, 10), kShapeClear);  // twice the width, half of it clipped: 2 wide inside
  auto out = render_svg(R"svg(<svg><rect x="4" y="4" width="12" height="12" fill="none" stroke="blue"
    stroke-width="2" data-vxm-stroke-align="outside"/></svg>)svg",
                        20, 20);
  EXPECT_EQ(out.at(2, 10), kShapeBlue);
  EXPECT_EQ(out.at(5, 10), kShapeClear);
}

// paint-order paints the parts it names first, in its order, then the
// others as usual; an unknown or repeated part makes the value count as
// normal. Read just inside the rect's edge, where a wide stroke and the fill
// overlap, and at a marker's place, where all three do. Inherited, so a
// group's order holds for its shapes.
TEST(ShapeDrawing, PaintOrderPaintsThePartsInItsOrder) {
  struct Case {
    const char* order;
    uint32_t edge;    // the stroke on top of the fill, or under it
    uint32_t corner;  // the marker on top, or the stroke or fill over it
  } cases[] = {
      {"normal", 0xFF0000FFu, 0xFFFF0000u},         {"stroke", 0xFF00FF00u, 0xFFFF0000u},
      {"fill", 0xFF0000FFu, 0xFFFF0000u},           {"markers", 0xFF0000FFu, 0xFF0000FFu},
      {"stroke markers", 0xFF00FF00u, 0xFF00FF00u}, {"markers fill", 0xFF0000FFu, 0xFF0000FFu},
      {"stroke stroke", 0xFF0000FFu, 0xFFFF0000u},  {"stroke qwe", 0xFF0000FFu, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    auto r = render_svg(std::string(R"svg(<svg><marker id="m" markerWidth="4" markerHeight="4" refX="2" refY="2"
        markerUnits="userSpaceOnUse"><rect width="4" height="4" fill="red"/></marker><g paint-order=")svg") +
                            c.order + R"svg("><path d="M 20 20 H 80 V 80 H 20 Z" fill="lime" stroke="blue"
        stroke-width="10" marker-start="url(#m)"/></g></svg>)svg",
                        100, 100);
    EXPECT_EQ(r.at(50, 22), c.edge);
    EXPECT_EQ(r.at(20, 20), c.corner);
  }
}

TEST(ShapeDrawing, NonScalingStrokeKeepsDeviceWidth) {
  // Scaled by 4, a non-scaling stroke of width 2 stays 2 pixels wide.
  auto res = render_svg(R"svg(<svg><g transform="scale(4)"><line x1="0" y1="5" x2="10" y2="5" stroke="blue"
    stroke-width="2" vector-effect="non-scaling-stroke"/></g></svg>)svg",
                        40, 40);
  EXPECT_EQ(res.at(10, 19), kShapeBlue);
  EXPECT_EQ(res.at(10, 20), kShapeBlue);
  EXPECT_EQ(res.at(10, 17), kShapeClear);
  EXPECT_EQ(res.result.nonScalingStrokes, 1);
  // Under an uneven scale it is as wide across both axes, and its dashes are
  // of device lengths: scaled 4 across and 1 down, a line 6 wide drawn down
  // and across in dashes of 10 and gaps of 10.
  auto uneven = render_svg(R"svg(<svg><g transform="scale(4 1)"><path d="M 5 10 V 60 H 15" fill="none" stroke="blue"
    stroke-width="6" stroke-dasharray="10" vector-effect="non-scaling-stroke"/></g></svg>)svg",
                           100, 100);
  EXPECT_EQ(uneven.at(22, 15), kShapeBlue);   // the vertical line's first dash, 3 to each side
  EXPECT_EQ(uneven.at(17, 15), kShapeBlue);
  EXPECT_EQ(uneven.at(24, 15), kShapeClear);  // not 12 to each side
  EXPECT_EQ(uneven.at(20, 25), kShapeClear);  // the first gap, 10 to 20 down
  EXPECT_EQ(uneven.at(20, 35), kShapeBlue);
  // A skew slants none of it: the line down keeps its edges 6 apart across.
  auto skewed = render_svg(R"svg(<svg><g transform="skewX(45)"><path d="M 20 10 V 60" stroke="blue"
    stroke-width="6" vector-effect="non-scaling-stroke"/></g></svg>)svg",
                           100, 100);
  // The line runs through (20 + y, y); 6 wide at right angles it reaches 4.24
  // to each side across (its row 40 from 55.76-56.76 to 64.24-65.24), where a
  // stroke slanted with the skew reaches 3.
  EXPECT_EQ(skewed.at(57, 40), kShapeBlue);
  EXPECT_EQ(skewed.at(63, 40), kShapeBlue);
  EXPECT_EQ(skewed.at(54, 40), kShapeClear);
  EXPECT_EQ(skewed.at(66, 40), kShapeClear);
  Document d = parse_svg(R"svg(<path vector-effect="none" style="vector-effect: NON-SCALING-STROKE"/>)svg");
  EXPECT_TRUE(is_non_scaling_stroke(d.root.children[0]));
  Document e = parse_svg(R"svg(<path vector-effect=" Non-Scaling-Stroke"/>)svg");
  EXPECT_TRUE(is_non_scaling_stroke(e.root.children[0]));
}

TEST(ShapeDrawing, PaintFallbacksAndTally) {
  auto res = render_svg(R"svg(<svg><g id="notpaint"/>
    <rect width="2" height="2" fill="url(#nope) blue"/>
    <rect x="2" width="2" height="2" fill="url(#notpaint)"/>
    <rect x="4" width="2" height="2" fill="none" stroke="url(#nope)" stroke-width="1"/></svg>)svg",
                        8, 4);
  EXPECT_EQ(res.at(1, 1), kShapeBlue);
  EXPECT_EQ(res.at(3, 1), kShapeClear);  // no fallback colour written: nothing painted
  EXPECT_EQ(res.result.unsupported.at("paint-unresolved"), 2);  // the stroke adds nothing
  EXPECT_EQ(res.result.shapesDrawn, 3);
}

TEST(ShapeDrawing, PaintServersThatCannotPaint) {
  // A reference that does not resolve, names no paint server or names a
  // gradient without stops paints its fallback colour when one is written
  // (currentColor included) and nothing otherwise; the fallback is not
  // inherited apart from the reference.
  struct Case {
    const char* paint;
    uint32_t expected;
  };
  const Case cases[] = {
      {"url(#nope)", kShapeClear},          {"url(#nope) blue", kShapeBlue},        {"url(#empty)", kShapeClear},
      {"url(#empty) red", kShapeRed},       {"url(#empty) currentColor", kShapeBlue}, {"url(#g)", kShapeClear},
      {"url(#g) currentcolor", kShapeBlue}, {"url(#one)", kShapeRed},
  };
  for (const Case& c : cases) {
    auto res = render_svg(std::string(R"svg(<svg color="blue"><linearGradient id="empty"/><g id="g"/>
      <linearGradient id="one"><stop stop-color="red"/></linearGradient>
      <g fill="red"><rect width="4" height="4" fill=")svg") +
                              c.paint + R"svg("/></g></svg>)svg",
                          4, 4);
    EXPECT_EQ(res.at(2, 2), c.expected) << c.paint;
  }
  auto stroke = render_svg(R"svg(<svg><linearGradient id="empty"/>
    <rect x="2" y="2" width="4" height="4" fill="none" stroke="url(#empty)" stroke-width="2"/>
    <rect x="10" y="2" width="4" height="4" fill="none" stroke="url(#empty) blue" stroke-width="2"/></svg>)svg",
                           16, 8);
  EXPECT_EQ(stroke.at(2, 2), kShapeClear);
  EXPECT_EQ(stroke.at(10, 2), kShapeBlue);
}

TEST(ShapeDrawing, OpacityFoldsIntoGradientsOfOnePaint) {
  const char* svg = R"svg(<svg><linearGradient id="g"><stop stop-color="blue"/></linearGradient>
    <rect width="4" height="4" fill="url(#g)" opacity="0.5"/></svg>)svg";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  auto screen = render(r, 4, 4);
  EXPECT_EQ(screen.result.layersSaved, 0);
  EXPECT_EQ(screen.result.gradientPaints, 1);
  EXPECT_EQ(screen.at(1, 1), 0x80000080u);
  r.pdfOutput = true;
  auto pdf = render(r, 4, 4);
  EXPECT_EQ(pdf.result.layersSaved, 0);
  EXPECT_EQ(pdf.at(1, 1), 0x80000080u);
}

TEST(ShapeDrawing, WireframeAndDoubleTextFill) {
  const char* svg = R"svg(<svg><clipPath id="c"><rect width="10" height="10"/></clipPath>
    <rect x="2.5" y="2.5" width="20" height="20" fill="red" stroke="blue" stroke-width="3" clip-path="url(#c)"/></svg>)svg";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  r.wireframe = true;
  auto res = render(r, 30, 30);
  EXPECT_EQ(res.at(5, 5), kShapeClear);
  EXPECT_EQ(res.at(2, 5) >> 24, 0xFFu);
  EXPECT_EQ(res.at(2, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(res.at(22, 5), kShapeClear);  // outlines stay inside the clip
  EXPECT_EQ(res.result.clipsApplied, 1);
  const char* text = R"svg(<svg><rect width="2" height="2" fill="blue" fill-opacity="0.5" data-pdf-kind="Text"/>
    <rect x="2" width="2" height="2" fill="blue" fill-opacity="0.5" data-pdf-kind="text"/></svg>)svg";
  auto ts = rtest::make_scene(text);
  SceneRenderer tr(ts.get());
  tr.doubleTextFill = true;
  auto twice = render(tr, 4, 2);
  EXPECT_NEAR(double(twice.at(1, 1) >> 24), 191.75, 1);
  EXPECT_EQ(twice.at(3, 1) >> 24, 0x80u);
}

TEST(ShapeDrawing, DashesAndCaps) {
  auto res = render_svg(R"svg(<svg><line x1="0" y1="2" x2="20" y2="2" stroke="blue" stroke-width="2"
    stroke-dasharray="4 2"/></svg>)svg",
                        20, 4);
  EXPECT_EQ(res.at(1, 2), kShapeBlue);
  EXPECT_EQ(res.at(5, 2), kShapeClear);
  EXPECT_EQ(res.at(7, 2), kShapeBlue);
}

// A dash that starts or ends within half the width of a corner covers its
// two pieces and the miter outside the corner, and leaves the inside of the
// corner beyond its short piece clear, as the other joins do.
TEST(ShapeDrawing, ADashTurningACornerLeavesTheCornersInsideClear) {
  for (const char* join : {"miter", "round", "bevel"}) {
    SCOPED_TRACE(join);
    auto res = render_svg(std::string(R"svg(<svg><path d="M0 20 H20 V0" fill="none" stroke="blue" stroke-width="16"
      stroke-dasharray="0 17 100" stroke-linejoin=")svg") + join + R"svg("/></svg>)svg",
                          32, 32);
    EXPECT_EQ(res.at(14, 25), kShapeClear);  // left of the short piece, below the long one
    EXPECT_EQ(res.at(18, 25), kShapeBlue);   // the short piece
    EXPECT_EQ(res.at(14, 10), kShapeBlue);   // the long piece
    EXPECT_EQ(res.at(22, 22), kShapeBlue);   // the join, outside the corner
  }
}

// A shape's pathLength stands for its drawn length in its dash lengths and
// offset: a 20-unit line said to be 10 long dashes by twice the lengths it
// names. An authored length that is none (not positive, not a number) leaves
// the dashes as named.
TEST(ShapeDrawing, APathLengthScalesTheDashes) {
  struct Case {
    const char* shape;
    const char* pattern;  // per pixel along y = 2: '#' painted, '.' clear
  } cases[] = {
      {R"(<line x1="0" y1="2" x2="20" y2="2" pathLength="10" stroke-dasharray="2 1")", "####..####..####..##"},
      {R"(<path d="M0 2 H20" pathLength="10" stroke-dasharray="2 1" stroke-dashoffset="1")", "##..####..####..####"},
      {R"(<polyline points="0 2 10 2 20 2" pathLength="40" stroke-dasharray="4 4")", "##..##..##..##..##.."},
      {R"(<line x1="0" y1="2" x2="20" y2="2" pathLength="-10" stroke-dasharray="2 1")", "##.##.##.##.##.##.##"},
      {R"(<line x1="0" y1="2" x2="20" y2="2" pathLength="0" stroke-dasharray="2 1")", "##.##.##.##.##.##.##"},
      {R"(<line x1="0" y1="2" x2="20" y2="2" pathLength="ten" stroke-dasharray="2 1")", "##.##.##.##.##.##.##"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    auto res = render_svg(std::string("<svg>") + c.shape + R"( stroke="blue" stroke-width="2" fill="none"/></svg>)",
                          20, 4);
    std::string got;
    for (int x = 0; x < 20; ++x) got += res.at(x, 2) == kShapeBlue ? '#' : res.at(x, 2) == kShapeClear ? '.' : '?';
    EXPECT_EQ(got, c.pattern);
  }
}

TEST(Markers, VertexWalk) {
  auto v = marker_vertices(parse_path("M0 0 L10 0 L10 10"));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_FALSE(v[0].hasIn);
  EXPECT_NEAR(deg(v[0].outAngle), 0, 1e-9);
  EXPECT_NEAR(deg(v[1].inAngle), 0, 1e-9);
  EXPECT_NEAR(deg(v[1].outAngle), 90, 1e-9);
  EXPECT_FALSE(v[2].hasOut);
  auto sq = marker_vertices(parse_path("M0 0 H10 V10 H0 Z"));
  ASSERT_EQ(sq.size(), 5u);
  EXPECT_EQ(sq[4].x, 0);
  EXPECT_NEAR(deg(sq[4].inAngle), -90, 1e-9);
  EXPECT_EQ(marker_vertices(parse_path("M5 5")).size(), 1u);
  EXPECT_EQ(marker_vertices(parse_path("M0 0 L5 0 Z")).size(), 3u);
  EXPECT_EQ(marker_vertices(parse_path("M0 0 L0 0 Z")).size(), 2u);  // a zero-length close appends nothing
  auto arc = marker_vertices(parse_path("M0 0 A5 5 0 0 1 10 0"));
  ASSERT_EQ(arc.size(), 2u);
  EXPECT_NEAR(deg(arc[0].outAngle), -90, 1e-6);
  EXPECT_NEAR(deg(arc[1].inAngle), 90, 1e-6);
}

TEST(Markers, PlacementOrientUnitsAndCounts) {
  const char* svg = R"svg(<svg>
    <marker id="m" orient="auto" markerWidth="4" markerHeight="4" refX="0" refY="1" overflow="visible">
      <rect width="2" height="2" fill="blue"/></marker>
    <marker id="zero" markerWidth="0"><rect width="2" height="2" fill="red"/></marker>
    <marker id="deg" orient="1rad"><rect width="1" height="1"/></marker>
    <polyline points="10 10 30 10 30 30" fill="none" marker-start="url(#m)" marker-mid="url(#m)"
      marker-end="url(#zero)" stroke-width="2"/>
    <rect width="5" height="5" fill="none" marker-start="url(#m)"/>
    <path d="M40 40 L 50 40" marker-start="url(#deg)"/>
    </svg>)svg";
  auto res = render_svg(svg, 60, 60);
  EXPECT_EQ(res.result.markersDrawn, 5);  // start, mid, the zero-sized end, the rect's start, the "deg" one
  // Start marker at (10, 10), angle 0, scaled by the stroke width 2: 4 × 4 from (10, 8).
  EXPECT_EQ(res.at(11, 9), kShapeBlue);
  EXPECT_EQ(res.at(13, 11), kShapeBlue);
  EXPECT_EQ(res.at(15, 11), kShapeClear);
  // Mid marker at (30, 10), bisector 45 degrees.
  EXPECT_EQ(res.at(31, 12), kShapeBlue);
  EXPECT_EQ(res.at(2, 2), kShapeClear);
}

TEST(Markers, SelfReferencingMarkerContentEnds) {
  auto res = render_svg(R"svg(<svg><marker id="m" markerWidth="4" markerHeight="4">
    <path d="M0 0 L2 0 L2 2" stroke="blue" marker-start="url(#m)" marker-mid="url(#m)"/></marker>
    <marker id="a" overflow="visible"><path d="M0 0 L1 1" stroke="blue" marker-start="url(#b)"/></marker>
    <marker id="b" overflow="visible"><path d="M0 0 L1 1" stroke="blue" marker-start="url(#a)"/></marker>
    <path d="M2 2 L10 2" stroke="red" marker-start="url(#m)" marker-end="url(#a)"/></svg>)svg",
                        12, 12);
  EXPECT_EQ(res.result.markersDrawn, 3);  // m once (not inside itself); a, then b inside a, not a again
}

// "context-fill" and "context-stroke": the paints of the "use" element whose
// instance, or of the element whose marker, is drawn; none elsewhere.
TEST(ContextPaints, InstanceAndMarkerContentTakeTheirElementsPaints) {
  auto res = render_svg(R"svg(<svg>
    <defs>
      <rect id="swap" width="10" height="10" fill="context-stroke" stroke="context-fill" stroke-width="2"/>
      <use id="inner" href="#swap" fill="context-fill" stroke="context-stroke"/>
      <g id="plain"><rect width="10" height="10"/></g>
    </defs>
    <use href="#swap" x="10" y="10" fill="red" stroke="blue"/>
    <use href="#inner" x="30" y="10" fill="red" stroke="blue"/>
    <use href="#plain" x="50" y="10" fill="blue"/>
    <marker id="m" markerWidth="6" markerHeight="6" markerUnits="userSpaceOnUse" overflow="visible">
      <rect width="6" height="6" fill="context-stroke"/></marker>
    <path d="M10 40 L30 40" stroke="blue" marker-end="url(#m)"/>
    <rect x="10" y="50" width="10" height="10" fill="context-fill" stroke="context-stroke" stroke-width="4"/>
    </svg>)svg",
                        70, 70);
  // The fill takes the use's stroke, the stroke its fill.
  EXPECT_EQ(res.at(15, 15), kShapeBlue);
  EXPECT_EQ(res.at(10, 15), kShapeRed);
  // Through a use of a use: the inner use's own context paints are the
  // outer one's, so the picture is the same.
  EXPECT_EQ(res.at(35, 15), kShapeBlue);
  EXPECT_EQ(res.at(30, 15), kShapeRed);
  // Content that names no context paint inherits as ever.
  EXPECT_EQ(res.at(55, 15), kShapeBlue);
  // Marker content: the marked path's stroke.
  EXPECT_EQ(res.at(33, 43), kShapeBlue);
  // No marker or instance around it: nothing is painted.
  EXPECT_EQ(res.at(15, 55), kShapeClear);
  EXPECT_EQ(res.at(10, 55), kShapeClear);
}

// A gradient taken as a context paint is laid out on the element it was
// taken from (its box and user space), not on each shape that takes it.
TEST(ContextPaints, ServersAreLaidOutOnTheContextElement) {
  auto res = render_svg(R"svg(<svg>
    <linearGradient id="g"><stop offset="0" stop-color="black"/><stop offset="1" stop-color="white"/></linearGradient>
    <linearGradient id="u" gradientUnits="userSpaceOnUse" x1="0" x2="100">
      <stop offset="0" stop-color="black"/><stop offset="1" stop-color="white"/></linearGradient>
    <defs><g id="pair"><rect width="20" height="10" fill="context-fill"/>
      <rect x="60" width="20" height="10" fill="context-fill"/></g></defs>
    <use href="#pair" x="10" y="10" fill="url(#g)"/>
    <marker id="m" markerWidth="4" markerHeight="4" markerUnits="userSpaceOnUse" orient="90" overflow="visible">
      <rect width="4" height="4" fill="context-stroke"/></marker>
    <path d="M0 40 L75 40 L100 40" stroke="url(#u)" stroke-width="2" marker-mid="url(#m)"/>
    </svg>)svg",
                        100, 50);
  auto red = [](uint32_t c) { return int((c >> 16) & 0xFF); };
  // The use's box runs from x 10 to 90: x 20 lies at 1/8 of it, x 80 at 7/8.
  EXPECT_NEAR(red(res.at(20, 15)), 32, 12);
  EXPECT_NEAR(red(res.at(80, 15)), 223, 12);
  // The marker at (75, 40), turned by 90 degrees, shows the stroke's
  // gradient where it lies on the page: three quarters of the way.
  EXPECT_NEAR(red(res.at(73, 41)), 186, 12);
}

TEST(Culling, SubtreeBoundsAndTests) {
  Fixture f(R"svg(<svg>
    <g id="far"><rect width="2" height="2"/><rect x="5" width="2" height="2"/></g>
    <g id="withuse"><rect width="2" height="2"/><use href="#x"/></g>
    <rect id="stroked" x="10" y="10" width="10" height="10" stroke="red" stroke-width="2"/>
    <rect id="outside1" x="10" y="10" width="10" height="10" stroke="red" stroke-width="2"
      stroke-miterlimit="1" data-vxm-stroke-align="outside"/>
    <rect id="styled" x="10" y="10" width="10" height="10" style="stroke:red;stroke-width:9"/>
    <g id="inherits" stroke="red" stroke-width="2"><rect x="10" y="10" width="10" height="10"/></g>
    <g id="dn" display="none"><rect width="9" height="9"/></g>
    <g id="dn2" style="display: NONE"><rect width="9" height="9"/></g>
    <g id="dncap" display="None"><rect width="9" height="9"/></g>
    <rect id="mk" width="1" height="1" style="fill:url(#marker-fill)"/>
    <g id="vxm_guides_layer"><rect width="9" height="9"/></g>
    </svg>)svg");
  SubtreeBounds far = world_bounds(f.ctx, f.el("far"), Mat3::translate(100, 0));
  EXPECT_TRUE(far.valid);
  EXPECT_EQ(far.box, (Rect{100, 0, 107, 2}));
  EXPECT_FALSE(world_bounds(f.ctx, f.el("withuse"), Mat3{}).valid);
  EXPECT_EQ(world_bounds(f.ctx, f.el("stroked"), Mat3{}).box, (Rect{6, 6, 24, 24}));
  EXPECT_EQ(world_bounds(f.ctx, f.el("outside1"), Mat3{}).box, (Rect{8, 8, 22, 22}));
  // A stroke declared in "style" or inherited reaches out as one written as
  // an attribute (factor 2 from the miter limit).
  EXPECT_EQ(world_bounds(f.ctx, f.el("styled"), Mat3{}).box, (Rect{-8, -8, 38, 38}));
  EXPECT_EQ(world_bounds(f.ctx, f.el("inherits"), Mat3{}).box, (Rect{6, 6, 24, 24}));
  EXPECT_EQ(world_bounds(f.ctx, f.el("styled"), Mat3{}, StrokeReach{true, 3, 1}).box, (Rect{5.5, 5.5, 24.5, 24.5}));
  EXPECT_EQ(world_bounds(f.ctx, f.el("far"), Mat3{}, StrokeReach{true, 2, 1}).box, (Rect{-1, -1, 8, 3}));
  SubtreeBounds dn = world_bounds(f.ctx, f.el("dn"), Mat3{});
  EXPECT_TRUE(dn.valid && dn.box.empty());
  EXPECT_TRUE(is_display_none(f.el("dn2")));
  // The attribute is a CSS keyword too, of any case.
  EXPECT_TRUE(is_display_none(f.el("dncap")));
  EXPECT_TRUE(has_unbounded_effects(f.el("mk")));
  EXPECT_TRUE(is_guides_layer(f.el("vxm_guides_layer")));
  SubtreeBounds guides = world_bounds(f.ctx, f.el("vxm_guides_layer"), Mat3{});
  EXPECT_TRUE(guides.valid && guides.box.empty());
}

// Filters and markers make an element's drawing unbounded: the first
// attribute of each name counts, prefixed or not, with "none" or an empty
// value counting as none; a style that mentions either counts too.
TEST(Culling, UnboundedEffectsOfTheFirstAttributeOfEachName) {
  Fixture f(R"svg(<svg>
    <rect id="plain" x="1" y="1" width="2" height="2" fill="red" stroke="blue" stroke-width="3"/>
    <rect id="filtered" x="1" width="2" a:filter="url(#f)"/>
    <rect id="nones" filter=" None " marker="" marker-start="none" marker-mid="NONE" marker-end="none"/>
    <path id="end" d="M0 0 L1 0" marker-start="none" x:marker-end="url(#m)"/>
    <path id="first" d="M0 0 L1 0" a:marker-mid="none" b:marker-mid="url(#m)"/>
    <rect id="styled" width="2" style="fill:red;Filter:url(#f)"/>
    <rect id="styledmark" width="2" style="MARKER-end:url(#m)"/>
    <rect id="lookalike" width="2" xfilter="url(#f)" marker-start:="url(#m)" style=""/>
    </svg>)svg");
  const std::pair<const char*, bool> cases[] = {
      {"plain", false}, {"filtered", true},  {"nones", false},       {"end", true},
      {"first", false}, {"styled", true},    {"styledmark", true},   {"lookalike", false},
  };
  for (const auto& [id, unbounded] : cases) EXPECT_EQ(has_unbounded_effects(f.el(id)), unbounded) << id;
}

// The stroke an element's bounds reach out by: the first attribute of each
// name (prefixed or not; a bare name sets nothing), a style declaration over
// the attribute, a style that names none of them leaving the attributes, and
// what the element does not set inherited.
TEST(Culling, StrokeReachOfTheFirstAttributeOrTheStyle) {
  Fixture f(R"svg(<svg>
    <rect id="attrs" width="2" stroke="blue" stroke-width="3" stroke-miterlimit="6"/>
    <rect id="none" width="2" stroke=" NONE " stroke-width="3"/>
    <rect id="first" width="2" a:stroke-width="5" stroke-width="7" x:stroke="red"/>
    <rect id="bare" width="2" stroke stroke-width="4"/>
    <rect id="styled" width="2" stroke="none" stroke-width="3" style="stroke:red;stroke-miterlimit:2"/>
    <rect id="otherstyle" width="2" stroke="red" stroke-width="3" style="fill:blue"/>
    <rect id="widthonly" width="2" style="stroke-width:9"/>
    <rect id="lookalike" width="2" xstroke="red" stroke-width:="8" stroke-widths="8"/>
    </svg>)svg");
  const StrokeReach inherited{false, 1.5, 10};
  struct Case {
    const char* id;
    StrokeReach reach;
  };
  const Case cases[] = {
      {"attrs", {true, 3, 6}},      {"none", {false, 3, 10}},       {"first", {true, 5, 10}},
      {"bare", {false, 4, 10}},     {"styled", {true, 3, 2}},       {"otherstyle", {true, 3, 10}},
      {"widthonly", {false, 9, 10}}, {"lookalike", {false, 1.5, 10}},
  };
  for (const Case& c : cases) {
    const StrokeReach r = stroke_reach(f.el(c.id), inherited);
    EXPECT_EQ(r.stroked, c.reach.stroked) << c.id;
    EXPECT_EQ(r.width, c.reach.width) << c.id;
    EXPECT_EQ(r.miterLimit, c.reach.miterLimit) << c.id;
  }
}

// A draw culled to a view that holds the whole drawing draws and keeps what
// an unculled one does: the box the culling measured of each element stands
// for the element's own checks (hidden, guides, unbounded effects) only where
// it was measured.
TEST(Culling, AViewHoldingEverythingDrawsAndKeepsWhatNoCullingDoes) {
  const std::string svg = R"svg(<svg width="60" height="60">
    <defs id="defs"><filter id="b"><feGaussianBlur stdDeviation="2"/></filter>
      <marker id="m" overflow="visible"><rect width="3" height="3" fill="blue"/></marker></defs>
    <rect id="plain" x="2" y="2" width="10" height="10" fill="blue"/>
    <rect id="blurred" x="20" y="2" width="10" height="10" fill="blue" filter="url(#b)"/>
    <g id="blurredgroup" style="filter:url(#b)"><rect x="40" y="2" width="10" height="10" fill="blue"/></g>
    <g id="hidden" display="none"><rect width="60" height="60" fill="red"/></g>
    <g id="styledhidden" style="display:none"><rect width="60" height="60" fill="red"/></g>
    <g id="vxm_guides_layer"><rect width="60" height="60" fill="red"/></g>
    <g id="group" opacity="0.5"><circle cx="40" cy="40" r="8" fill="blue"/></g>
    <path id="marked" d="M5 50 L20 50" stroke="black" marker-end="url(#m)"/>
    </svg>)svg";
  auto scene = rtest::make_scene(svg);
  struct Drawn {
    std::vector<uint32_t> pixels;
    std::unordered_map<uint64_t, Rect> bounds;
    std::unordered_map<uint64_t, uint8_t> flags;
  };
  const auto draw = [&scene](const Rect& world) {
    SceneRenderer r(scene.get());
    rtest::Raster out = rtest::render(r, 60, 60, world);
    Drawn d{{}, r.drawnBounds, r.drawnFlags};
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) d.pixels.push_back(out.at(x, y));
    return d;
  };
  const Drawn all = draw(Rect{}), culled = draw(Rect{0, 0, 60, 60});
  EXPECT_EQ(culled.pixels, all.pixels);
  EXPECT_EQ(std::count(all.pixels.begin(), all.pixels.end(), kShapeRed), 0);
  // Only the definitions and the hidden groups are culled (they draw
  // nothing); every element drawn keeps the box and the flags the unculled
  // draw keeps.
  const auto nid = [&scene](const char* id) { return find_by_id(scene->root(), id)->nid; };
  const uint64_t skipped[] = {nid("defs"), nid("hidden"), nid("styledhidden"), nid("vxm_guides_layer")};
  const auto isSkipped = [&skipped](uint64_t n) { return std::find(std::begin(skipped), std::end(skipped), n) != std::end(skipped); };
  for (const char* id : {"hidden", "styledhidden", "vxm_guides_layer"})
    EXPECT_EQ(culled.flags.count(nid(id)) ? culled.flags.at(nid(id)) : 0, kDrawnCulled) << id;
  for (const auto& [n, f] : all.flags)
    if (!isSkipped(n)) { EXPECT_EQ(culled.flags.count(n) ? culled.flags.at(n) : 0, f) << n; }
  for (const auto& [n, box] : all.bounds) {
    EXPECT_EQ(culled.bounds.count(n) != 0, !isSkipped(n)) << n;
    if (culled.bounds.count(n)) { EXPECT_EQ(culled.bounds.at(n), box) << n; }
  }
  for (const char* id : {"blurred", "blurredgroup", "marked"})
    EXPECT_TRUE(culled.flags.count(nid(id)) && (culled.flags.at(nid(id)) & kDrawnUnbounded)) << id;
}

TEST(Culling, MarkersFarAwayAreDrawnAndGuidesNever) {
  auto scene = rtest::make_scene(R"svg(<svg>
    <marker id="m" overflow="visible" markerUnits="userSpaceOnUse"><rect x="1000" y="1000" width="5" height="5" fill="blue"/></marker>
    <path d="M0 0 L1 0" marker-start="url(#m)"/>
    <g data-vxm-guides-layer="1"><rect x="1000" y="1000" width="5" height="5" fill="red"/></g></svg>)svg");
  SceneRenderer r(scene.get());
  auto surface = gfx::Surface::MakeRaster(10, 10);
  surface->getCanvas()->clear(0);
  surface->getCanvas()->translate(-1000, -1000);
  DrawResult d = r.draw(surface->getCanvas(), Rect{1000, 1000, 1010, 1010});
  EXPECT_EQ(surface->getPixel(2, 2), kShapeBlue);
  EXPECT_EQ(d.markersDrawn, 1);
}

TEST(ClipPaths, UnitsRulesUsesAndTransforms) {
  auto res = render_svg(R"svg(<svg>
    <clipPath id="half" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath>
    <rect x="10" y="10" width="100" height="50" fill="blue" clip-path="url(#half)"/>
    <clipPath id="eo"><rect x="0" y="70" width="20" height="20"/>
      <path d="M5 75h10v10h-10zM7 77h6v6h-6z" clip-rule="evenodd"/></clipPath>
    <rect x="0" y="70" width="30" height="30" fill="blue" clip-path="url(#eo)"/>
    <defs><rect id="sq" width="5" height="5"/></defs>
    <clipPath id="uses"><g><use href="#sq" x="40" y="70"/></g>
      <use href="#sq" x="60" y="70"/><use href="#nope"/></clipPath>
    <rect x="40" y="70" width="30" height="10" fill="blue" clip-path="url(#uses)"/>
    </svg>)svg",
                        120, 100);
  EXPECT_EQ(res.at(20, 30), kShapeBlue);
  EXPECT_EQ(res.at(80, 30), kShapeClear);
  EXPECT_EQ(res.at(2, 72), kShapeBlue);
  // Each child is filled by its own rule and the clip is their union: the
  // even-odd hole of the second child lies inside the first.
  EXPECT_EQ(res.at(10, 80), kShapeBlue);
  EXPECT_EQ(res.at(25, 80), kShapeClear);
  EXPECT_EQ(res.at(42, 72), kShapeClear);  // a group does not clip, nor what it holds
  EXPECT_EQ(res.at(62, 72), kShapeBlue);
  EXPECT_EQ(res.at(52, 72), kShapeClear);
}

TEST(ClipPaths, OnlyVisibleShapesTextAndUsesOfThemClip) {
  // Each case draws a blue 20 x 20 square at the origin through the clip
  // path "c" and probes the left half (5, 10) and the right half (15, 10).
  struct Case {
    const char* defs;
    uint32_t at5, at15;
  };
  const Case cases[] = {
      {R"x(<clipPath id="c"><rect width="10" height="20"/><rect x="10" width="10" height="20" visibility="hidden"/></clipPath>)x",
       kShapeBlue, kShapeClear},
      {R"x(<clipPath id="c" visibility="hidden"><rect width="10" height="20" visibility="visible"/>
           <rect x="10" width="10" height="20"/></clipPath>)x", kShapeBlue, kShapeClear},
      {R"x(<clipPath id="c"><rect width="10" height="20"/><rect x="10" width="10" height="20" style="display:none"/></clipPath>)x",
       kShapeBlue, kShapeClear},
      {R"x(<clipPath id="c"><switch><rect width="20" height="20"/></switch><rect width="10" height="20"/></clipPath>)x",
       kShapeBlue, kShapeClear},
      {R"x(<g id="g"><rect width="20" height="20"/></g><clipPath id="c"><use href="#g"/><rect width="10" height="20"/></clipPath>)x",
       kShapeBlue, kShapeClear},
      {R"x(<symbol id="s"><rect width="20" height="20"/></symbol><clipPath id="c"><use href="#s"/></clipPath>)x", kShapeClear,
       kShapeClear},
      // The rule is inherited from the clip path and the elements around it.
      {R"x(<g clip-rule="evenodd"><clipPath id="c"><path d="M0 0h20v20h-20zM10 0h10v20h-10z"/></clipPath></g>)x", kShapeBlue,
       kShapeClear},
      {R"x(<clipPath id="c" clip-rule="evenodd"><path d="M0 0h20v20h-20zM10 0h10v20h-10z" clip-rule="nonzero"/></clipPath>)x",
       kShapeBlue, kShapeBlue},
  };
  for (const Case& c : cases) {
    auto res = render_svg(std::string("<svg><defs>") + c.defs +
                              R"x(</defs><rect width="20" height="20" fill="blue" clip-path="url(#c)"/></svg>)x",
                          20, 20);
    EXPECT_EQ(res.at(5, 10), c.at5) << c.defs;
    EXPECT_EQ(res.at(15, 10), c.at15) << c.defs;
  }
}

TEST(ClipPaths, TextAndUsesOfTextClipByTheirGlyphs) {
  if (!svgscene::shared_usable_text_engine())
    GTEST_SKIP() << "needs the corpus fonts (../shared/corpora/resvg-tests/fonts, with Noto Sans)";
  // A blue 20 x 20 square at the origin drawn through the clip path "c": the
  // stem of the "I" covers the left half (5, 10), not the right (15, 10).
  for (const char* defs : {
           R"x(<clipPath id="c"><text x="-5" y="30" font-family="Noto Sans" font-size="60">I</text></clipPath>)x",
           R"x(<text id="t" x="-5" y="30" font-family="Noto Sans" font-size="60">I</text><clipPath id="c"><use href="#t"/></clipPath>)x",
       }) {
    auto res = render_svg(std::string("<svg><defs>") + defs +
                              R"x(</defs><rect width="20" height="20" fill="blue" clip-path="url(#c)"/></svg>)x",
                          20, 20);
    EXPECT_EQ(res.at(5, 10), kShapeBlue) << defs;
    EXPECT_EQ(res.at(15, 10), kShapeClear) << defs;
  }
}

TEST(ClipPaths, EmptyTransformedAndClippedClipPaths) {
  // Each case draws a blue 20 x 20 square at the origin through the clip
  // path "c" and probes two points.
  struct Case {
    const char* defs;
    uint32_t at5, at15;
  };
  const Case cases[] = {
      // No outline at all clips everything away.
      {R"x(<clipPath id="c"/>)x", kShapeClear, kShapeClear},
      {R"x(<clipPath id="c"><path d=""/></clipPath>)x", kShapeClear, kShapeClear},
      {R"x(<clipPath id="c"><use href="#nope"/></clipPath>)x", kShapeClear, kShapeClear},
      // The clip path's own transform moves its outline, also after the
      // bounding-box units; a singular one leaves nothing.
      {R"x(<clipPath id="c" transform="translate(10 0)"><rect width="10" height="20"/></clipPath>)x", kShapeClear, kShapeBlue},
      {R"x(<clipPath id="c" clipPathUnits="objectBoundingBox" transform="translate(10 0)">
           <rect width="0.5" height="1"/></clipPath>)x", kShapeClear, kShapeBlue},
      {R"x(<clipPath id="c" transform="matrix(0 0 0 0 0 0)"><rect width="20" height="20"/></clipPath>)x", kShapeClear,
       kShapeClear},
      // A clip path clipped by another: the intersection; by an empty one,
      // nothing; a reference back into the chain is ignored.
      {R"x(<clipPath id="c" clip-path="url(#d)"><rect width="20" height="20"/></clipPath>
          <clipPath id="d"><rect width="10" height="20"/></clipPath>)x", kShapeBlue, kShapeClear},
      {R"x(<clipPath id="c" clip-path="url(#d)"><rect width="20" height="20"/></clipPath>
          <clipPath id="d"/>)x", kShapeClear, kShapeClear},
      {R"x(<clipPath id="c" clip-path="url(#d)"><rect width="20" height="20"/></clipPath>
          <clipPath id="d" clip-path="url(#c)"><rect x="10" width="10" height="20"/></clipPath>)x", kShapeClear, kShapeBlue},
      // A clipped child contributes only its clipped part; an empty clip
      // leaves nothing of it; a reference to the clip path being collected
      // is ignored.
      {R"x(<clipPath id="c"><rect width="20" height="20" clip-path="url(#d)"/></clipPath>
          <clipPath id="d"><rect x="10" width="10" height="20"/></clipPath>)x", kShapeClear, kShapeBlue},
      {R"x(<clipPath id="c"><rect width="20" height="20" clip-path="url(#d)"/></clipPath>
          <clipPath id="d"/>)x", kShapeClear, kShapeClear},
      {R"x(<clipPath id="c"><rect width="10" height="20" clip-path="url(#c)"/></clipPath>)x", kShapeBlue, kShapeClear},
  };
  for (const Case& c : cases) {
    auto res = render_svg(std::string("<svg>") + c.defs +
                              R"x(<rect width="20" height="20" fill="blue" clip-path="url(#c)"/></svg>)x",
                          20, 20);
    EXPECT_EQ(res.at(5, 10), c.at5) << c.defs;
    EXPECT_EQ(res.at(15, 10), c.at15) << c.defs;
  }
}

TEST(RootElement, DisplayNoneAndClipPathHoldForTheDrawing) {
  auto hidden = render_svg(R"x(<svg display="none"><rect width="4" height="4" fill="blue"/></svg>)x", 4, 4);
  EXPECT_EQ(hidden.at(2, 2), kShapeClear);
  EXPECT_EQ(hidden.result.shapesDrawn, 0);
  auto clipped = render_svg(R"x(<svg clip-path="url(#c)"><clipPath id="c"><rect width="2" height="4"/></clipPath>
    <rect width="4" height="4" fill="blue"/></svg>)x",
                            4, 4);
  EXPECT_EQ(clipped.at(1, 2), kShapeBlue);
  EXPECT_EQ(clipped.at(3, 2), kShapeClear);
  EXPECT_EQ(clipped.result.clipsApplied, 1);
}

TEST(ClipPaths, ZeroHeightBoxAndCycles) {
  Fixture f(R"svg(<svg><clipPath id="c" clipPathUnits="objectBoundingBox"><rect width="0.5" height="3"/></clipPath>
    <clipPath id="loop"><g id="lg"><use href="#lg"/><rect width="2" height="2"/></g></clipPath></svg>)svg");
  f.ctx.canvas->clear(0);
  f.ctx.canvas->save();
  applyClip(f.ctx, f.el("c"), Rect{0, 1, 4, 1});
  f.ctx.canvas->drawPaint(gfx::Paint(gfx::Color(kShapeRed)));
  f.ctx.canvas->restore();
  // A box without height has no room for the clip path: it keeps nothing.
  EXPECT_EQ(f.surface->getPixel(1, 3), kShapeClear);
  EXPECT_EQ(f.surface->getPixel(1, 1), kShapeClear);
  EXPECT_EQ(f.surface->getPixel(1, 0), kShapeClear);
  // The same clip path on a box with area clips to its part of it.
  f.ctx.canvas->save();
  applyClip(f.ctx, f.el("c"), Rect{0, 1, 4, 2});
  f.ctx.canvas->drawPaint(gfx::Paint(gfx::Color(kShapeRed)));
  f.ctx.canvas->restore();
  EXPECT_EQ(f.surface->getPixel(1, 2), kShapeRed);
  EXPECT_EQ(f.surface->getPixel(3, 2), kShapeClear);
  f.ctx.canvas->save();
  applyClip(f.ctx, f.el("loop"), Rect{});  // ends
  f.ctx.canvas->restore();
}

TEST(ClipPaths, FanOutThroughUsesAndClippedChildrenEnds) {
  // Each level doubles (uses) or multiplies by ten (clipped children) the
  // elements to visit; the collection stops within its budget.
  std::string svg = R"svg(<svg><clipPath id="u"><use href="#g0"/></clipPath><defs>)svg";
  for (int i = 0; i < 40; ++i)
    svg += "<g id=\"g" + std::to_string(i) + "\"><use href=\"#g" + std::to_string(i + 1) + "\"/><use href=\"#g" +
           std::to_string(i + 1) + "\"/></g>";
  svg += R"svg(<rect id="g40" width="4" height="4"/></defs>)svg";
  for (int i = 0; i < 15; ++i) {
    svg += "<clipPath id=\"k" + std::to_string(i) + "\">";
    for (int j = 0; j < 10; ++j) svg += "<rect width=\"4\" height=\"4\" clip-path=\"url(#k" + std::to_string(i + 1) + ")\"/>";
    svg += "</clipPath>";
  }
  svg += R"svg(<clipPath id="k15"><rect width="2" height="4"/></clipPath>
    <rect width="4" height="4" fill="blue" clip-path="url(#u)"/>
    <rect y="4" width="4" height="4" fill="blue" clip-path="url(#k0)"/></svg>)svg";
  auto res = render_svg(svg, 4, 8);
  EXPECT_EQ(res.result.shapesDrawn, 2);
  EXPECT_EQ(res.result.clipsApplied, 2);
}

TEST(Gradients, StopsPositionsAndChains) {
  Fixture f(R"svg(<svg>
    <linearGradient id="none"/>
    <linearGradient id="one"><stop offset="0.3" stop-color="red"/></linearGradient>
    <linearGradient id="dec"><stop offset="0.8"/><stop offset="0.2" stop-color="currentColor" stop-opacity="0.5"/>
      <stop offset="170%"/></linearGradient>
    <linearGradient id="base" x1="0.1" x2="0.9"><stop offset="50%" stop-color="blue"/><stop offset="1"/></linearGradient>
    <linearGradient id="near" x1="0.3" href="#base"/>
    <linearGradient id="loop1" href="#loop2"/><linearGradient id="loop2" href="#loop1"/>
    </svg>)svg");
  Rect box{0, 0, 10, 10};
  EXPECT_EQ(make_gradient_shader(f.ctx, f.el("none"), box, 1), nullptr);
  auto one = make_gradient_shader(f.ctx, f.el("one"), box, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->positions().back(), 1.f);
  EXPECT_EQ(one->gradientColorAt(0.1f).toColor(), kShapeRed);
  EXPECT_EQ(one->gradientColorAt(0.9f).toColor(), kShapeRed);
  auto dec = make_gradient_shader(f.ctx, f.el("dec"), box, 1);
  ASSERT_TRUE(dec);
  // Positions never decrease: the second stop moves up to 0.8, a hard step there.
  EXPECT_EQ(dec->gradientColorAt(0.5f).toColor(), kBlack);
  EXPECT_NEAR(double(dec->gradientColorAt(0.801f).toColor() >> 24), 128, 3);
  auto near = make_gradient_shader(f.ctx, f.el("near"), box, 1);
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->p0().x, 0.3, 1e-12);
  EXPECT_NEAR(near->p1().x, 0.9, 1e-12);
  EXPECT_EQ(near->gradientColorAt(0.4f).toColor(), kShapeBlue);  // stops from the first element that has any
  EXPECT_EQ(make_gradient_shader(f.ctx, f.el("loop1"), box, 1), nullptr);
  auto half = make_gradient_shader(f.ctx, f.el("one"), box, 0.5);
  EXPECT_EQ(half->colors()[0].toColor(), 0x80FF0000u);
}

TEST(Gradients, KindsUnitsAndMatrices) {
  Fixture f(R"svg(<svg>
    <linearGradient id="lin"><stop/></linearGradient>
    <linearGradient id="user" gradientUnits=" userSpaceOnUse " x2="100%" spreadMethod="reflect"><stop/></linearGradient>
    <radialGradient id="focal6" fy="0.51"><stop/></radialGradient>
    <radialGradient id="focal10" fy="0.5000000000001"><stop/></radialGradient>
    <radialGradient id="zero" r="0"><stop stop-color="blue"/><stop offset="1" stop-color="red"/></radialGradient>
    <radialGradient id="neg" r="-1"><stop stop-color="blue"/></radialGradient>
    <linearGradient id="sweep" data-vxm-gradient-type="sweep" data-vxm-sweep="0.5 0.5 90 45"><stop/></linearGradient>
    <linearGradient id="con" data-vxm-gradient-type="Conical" data-vxm-conical="0.2 0.2"><stop/></linearGradient>
    <linearGradient id="con0" data-vxm-gradient-type="conical" data-vxm-conical="0 0 -1 1 1 -1"><stop/></linearGradient>
    </svg>)svg");
  Rect box{10, 20, 110, 70};
  auto lin = make_gradient_shader(f.ctx, f.el("lin"), box, 1);
  EXPECT_EQ(lin->kind(), gfx::Shader::Kind::Linear);
  EXPECT_EQ(lin->p1().x, 1);
  EXPECT_EQ(lin->localMatrix(), (gfx::Matrix{100, 0, 0, 50, 10, 20}));
  // A percentage in user space is one of the viewport.
  f.ctx.viewportWidth = 200;
  f.ctx.viewportHeight = 100;
  auto user = make_gradient_shader(f.ctx, f.el("user"), box, 1);
  EXPECT_EQ(user->p1().x, 200);
  EXPECT_EQ(user->tileX(), gfx::TileMode::Mirror);
  EXPECT_EQ(user->localMatrix(), gfx::Matrix{});
  EXPECT_EQ(make_gradient_shader(f.ctx, f.el("focal6"), box, 1)->kind(), gfx::Shader::Kind::TwoPointConical);
  EXPECT_EQ(make_gradient_shader(f.ctx, f.el("focal10"), box, 1)->kind(), gfx::Shader::Kind::Radial);
  // A circle of no size paints the last stop's colour.
  for (const char* id : {"zero", "neg"}) {
    auto solid = make_gradient_shader(f.ctx, f.el(id), box, 1);
    ASSERT_TRUE(solid) << id;
    EXPECT_EQ(solid->kind(), gfx::Shader::Kind::Color) << id;
  }
  auto sw = make_gradient_shader(f.ctx, f.el("sweep"), box, 1);
  EXPECT_EQ(sw->kind(), gfx::Shader::Kind::Sweep);
  EXPECT_EQ(sw->t0(), 90);
  EXPECT_EQ(sw->t1(), 450);
  auto con = make_gradient_shader(f.ctx, f.el("con"), box, 1);
  EXPECT_EQ(con->kind(), gfx::Shader::Kind::TwoPointConical);
  EXPECT_EQ(con->p0().x, 0.2);
  EXPECT_EQ(con->r1(), 0.5);
  EXPECT_EQ(make_gradient_shader(f.ctx, f.el("con0"), box, 1), nullptr);
  // A box of zero width keeps x in user units.
  auto flat = make_gradient_shader(f.ctx, f.el("lin"), Rect{5, 0, 5, 10}, 1);
  EXPECT_EQ(flat->localMatrix(), (gfx::Matrix{1, 0, 0, 10, 5, 0}));
}

TEST(Gradients, PdfOutputRastersRepeatingGradients) {
  Fixture f(R"svg(<svg><linearGradient id="pad"><stop/></linearGradient>
    <linearGradient id="rep" spreadMethod="repeat"><stop/></linearGradient></svg>)svg");
  f.ctx.pdfOutput = true;
  Rect box{0, 0, 100, 50};
  EXPECT_EQ(make_gradient_shader(f.ctx, f.el("pad"), box, 1)->kind(), gfx::Shader::Kind::Linear);
  auto rep = make_gradient_shader(f.ctx, f.el("rep"), box, 1);
  ASSERT_EQ(rep->kind(), gfx::Shader::Kind::Image);
  EXPECT_EQ(rep->image()->width(), 2 * (100 + 46));
  EXPECT_EQ(rep->image()->height(), 2 * (50 + 46));
}

// Shapes that paint with one gradient share the shader one draw made of it,
// and draw the same pixels as shapes that each have a gradient of their own:
// in bounding-box units each at its own box, in user space with percentages
// of the viewport they stand in (a nested svg's gradient is made again).
TEST(Gradients, ShapesPaintingWithOneGradientShareItsShader) {
  struct Case {
    const char* name;
    const char* gradient;  // with $ for its id
    const char* shapes;    // with $ for the gradient's id, @ for a shape's number
    int shapes_count;
    int built;
  };
  const Case cases[] = {
      {"box units", R"svg(<radialGradient id="$" fx="0.3" gradientTransform="rotate(20)"><stop stop-color="gold"/>
         <stop offset="1" stop-color="navy" stop-opacity="0.6"/></radialGradient>)svg",
       R"svg(<rect x="@" y="3" width="17" height="9" fill="url(#$)"/><circle cx="30" cy="2@" r="6" fill="url(#$)"/>)svg",
       8, 1},
      {"user space", R"svg(<linearGradient id="$" gradientUnits="userSpaceOnUse" x1="10%" x2="90%" spreadMethod="reflect">
         <stop stop-color="red"/><stop offset="0.4" stop-color="blue"/></linearGradient>)svg",
       R"svg(<rect x="@" y="@" width="20" height="13" fill="url(#$)" stroke="url(#$)" stroke-width="3"/>)svg", 8, 1},
      {"nested viewport", R"svg(<linearGradient id="$" gradientUnits="userSpaceOnUse" x2="50%">
         <stop stop-color="lime"/><stop offset="1" stop-color="purple"/></linearGradient>)svg",
       R"svg(<rect x="@" width="9" height="40" fill="url(#$)"/>
         <svg x="2@" width="30" height="30"><rect x="@" width="9" height="40" fill="url(#$)"/></svg>)svg",
       8, 2},
  };
  auto fill = [](std::string text, const std::string& id, const std::string& number) {
    for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, id);
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, number);
    return text;
  };
  for (const Case& c : cases) {
    std::string shared = std::string("<svg width=\"100\" height=\"60\">") + fill(c.gradient, "g", "");
    std::string own = std::string("<svg width=\"100\" height=\"60\">");
    for (int i = 0; i < c.shapes_count; ++i) {
      const std::string n = std::to_string(i * 7 % 50);
      shared += fill(c.shapes, "g", n);
      own += fill(c.gradient, "g" + std::to_string(i), "") + fill(c.shapes, "g" + std::to_string(i), n);
    }
    shared += "</svg>";
    own += "</svg>";
    auto a = render_svg(shared, 100, 60), b = render_svg(own, 100, 60);
    EXPECT_EQ(a.result.gradientShadersBuilt, c.built) << c.name;
    EXPECT_EQ(a.result.gradientPaints, b.result.gradientPaints) << c.name;
    EXPECT_GE(a.result.gradientPaints, c.shapes_count) << c.name;
    int differ = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) differ += a.at(x, y) != b.at(x, y);
    EXPECT_EQ(differ, 0) << c.name;
  }
}

TEST(Gradients, LinearGradientPaintsLeftToRight) {
  auto res = render_svg(R"svg(<svg><linearGradient id="g"><stop stop-color="red"/><stop offset="1" stop-color="blue"/>
    </linearGradient><rect width="100" height="10" fill="url(#g)"/></svg>)svg",
                        100, 10);
  uint32_t left = res.at(2, 5), right = res.at(97, 5);
  EXPECT_GT((left >> 16) & 255, 240u);
  EXPECT_LT(left & 255, 15u);
  EXPECT_GT(right & 255, 240u);
  EXPECT_EQ(res.result.gradientPaints, 1);
}

TEST(ClipPaths, UsedShapeKeepsItsOwnTransform) {
  auto res = render_svg(R"svg(<svg><defs><rect id="sq" width="4" height="4" transform="translate(10 0)"/></defs>
    <clipPath id="c"><use href="#sq" y="2"/></clipPath>
    <rect width="20" height="10" fill="blue" clip-path="url(#c)"/></svg>)svg",
                        20, 10);
  EXPECT_EQ(res.at(1, 3), kShapeClear);
  EXPECT_EQ(res.at(11, 3), kShapeBlue);
  EXPECT_EQ(res.at(11, 1), kShapeClear);
}
