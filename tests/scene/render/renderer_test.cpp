// Renderer entry, dispatch, caches and dirty region; groups, compositing,
// knockout, viewports and "use" instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gfx/shader.h"
#include "scene/render/context.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/test_util.h"

using namespace svgscene;
using rtest::render;
using rtest::render_svg;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF008000u, kRendererBlue = 0xFF0000FFu, kRendererClear = 0;

uint64_t nid_of(Scene& s, const char* id) {
  const Node* n = find_by_id(s.root(), id);
  return n ? n->nid : 0;
}

}  // namespace

TEST(RendererEntry, EmptyWorldDrawsAllAndVisibleRectCulls) {
  const char* svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <rect id="a" x="0" y="0" width="10" height="10" fill="red"/>
    <rect id="b" x="100" y="100" width="10" height="10"/>
    <rect id="c" x="20" y="0" width="10" height="10"/></svg>)svg";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  auto all = render(r, 40, 40);
  EXPECT_EQ(all.result.shapesDrawn, 3);
  EXPECT_EQ(all.result.culled, 0);
  EXPECT_EQ(all.at(5, 5), kRed);
  // "c" only touches the visible rectangle's right edge: still drawn.
  auto part = render(r, 40, 40, Rect{0, 0, 20, 20});
  EXPECT_EQ(part.result.shapesDrawn, 2);
  EXPECT_EQ(part.result.culled, 1);
}

TEST(RendererEntry, FindsRootAfterPrologAndNestedInForeignElement) {
  auto a = render_svg(R"svg(<!-- c --><!DOCTYPE svg><svg><rect width="4" height="4" fill="red"/></svg>)svg", 8, 8);
  EXPECT_EQ(a.at(1, 1), kRed);
  auto b = render_svg(R"svg(<wrap><other/><svg><rect width="4" height="4" fill="blue"/></svg></wrap>)svg", 8, 8);
  EXPECT_EQ(b.at(1, 1), kRendererBlue);
  auto none = render_svg(R"svg(<html><rect width="4" height="4"/></html>)svg", 8, 8);
  EXPECT_EQ(none.result.elementsVisited, 0);
}

TEST(RendererEntry, NodeSelectionModes) {
  const char* svg = R"svg(<svg>
    <g id="g1"><rect id="r1" width="2" height="2"/><rect id="r2" x="2" width="2" height="2"/></g>
    <g id="g2"><rect id="r3" y="4" width="2" height="2"/><rect id="r4" x="2" y="4" width="2" height="2"/></g>
    <use id="u1" href="#r1" y="8"/></svg>)svg";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  auto full = render(r, 10, 10);
  ASSERT_EQ(full.result.shapesDrawn, 5);
  size_t boundsAfterFull = r.drawnBounds.size();
  auto surface = gfx::Surface::MakeRaster(10, 10);
  std::unordered_set<uint64_t> sel{nid_of(*scene, "g1"), nid_of(*scene, "r4")};
  DrawResult excl = r.draw(surface->getCanvas(), Rect{}, &sel, 1);
  EXPECT_EQ(excl.shapesDrawn, 2);  // r3 and the use of r1
  DrawResult only = r.draw(surface->getCanvas(), &sel, 2, Rect{});
  EXPECT_EQ(only.shapesDrawn, 3);  // g1 whole, r4; the unselected use is skipped
  EXPECT_EQ(only.usesDrawn, 0);
  EXPECT_EQ(r.drawnBounds.size(), boundsAfterFull);  // partial draws leave the bounds alone
}

TEST(RendererEntry, UnknownElementNamesAndDuplicateIds) {
  auto res = render_svg(R"svg(<svg>
    <rect id="dup" width="1" height="1" fill="blue"/><rect id="dup" width="1" height="1" fill="red"/>
    <Circle><rect x="2" width="2" height="2" fill="red"/></Circle>
    <TITLE><rect x="4" width="2" height="2" fill="red"/></TITLE>
    <textPath/>
    <use href="#dup" y="6"/></svg>)svg",
                        8, 8);
  EXPECT_EQ(res.at(3, 1), kRed);
  EXPECT_EQ(res.at(5, 1), kRendererClear);
  EXPECT_EQ(res.at(0, 6), kRendererBlue);  // the first "dup" in document order
  EXPECT_EQ(res.result.unsupported.at("text-advanced"), 1);
}

void set_attr(Scene& scene, const char* id, const char* name, const char* value) {
  Transaction tx = scene.begin("Edit");
  tx.set_attr(nid_of(scene, id), name, std::string(value));
  scene.commit(tx);
}

// A huge shape (past kHugeGeometryText) keeps its drawn path and own box
// across an edit that leaves its text alone (a move through its transform;
// also the first one after the renderer noted the scene's huge shapes), and
// is drawn then as a fresh renderer draws it; an edit of its text drops them.
TEST(RendererEntry, AHugeShapeKeepsItsPathAcrossEditsThatLeaveItsText) {
  std::string d = "M0 0";
  for (int i = 1; d.size() <= kHugeGeometryText; ++i) d += " L" + std::to_string(i % 50) + " " + std::to_string(i % 3);
  auto scene = rtest::make_scene("<svg><path id=\"p\" fill=\"none\" stroke=\"#00f\" d=\"" + d + "\"/></svg>");
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  render(r, 100, 20);
  const uint64_t p = nid_of(*scene, "p");
  ASSERT_TRUE(r.pathCache->count(p));
  r.note_huge_geometry();
  set_attr(*scene, "p", "transform", "translate(20 5)");
  EXPECT_TRUE(r.pathCache->count(p));
  EXPECT_TRUE(r.localBoundsCache->count(p));
  set_attr(*scene, "p", "stroke", "#f00");
  EXPECT_TRUE(r.pathCache->count(p));
  rtest::Raster kept = render(r, 100, 20);
  SceneRenderer fresh(scene.get());
  rtest::Raster drawn = render(fresh, 100, 20);
  EXPECT_EQ(kept.at(30, 6), kRed);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(kept.at(x, y), drawn.at(x, y)) << x << "," << y;
  set_attr(*scene, "p", "d", "M0 0 L10 0");
  EXPECT_FALSE(r.pathCache->count(p));
  EXPECT_FALSE(r.localBoundsCache->count(p));
}

TEST(RendererEntry, DirtyRegionFollowsEdits) {
  auto scene = rtest::make_scene(R"svg(<svg><rect id="a" x="0" y="0" width="10" height="10"/><g id="g"/></svg>)svg");
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  render(r, 100, 100);
  uint64_t a = nid_of(*scene, "a");
  ASSERT_TRUE(r.pathCache->count(a));
  set_attr(*scene, "a", "x", "50");
  EXPECT_FALSE(r.pathCache->count(a));
  EXPECT_FALSE(r.dirtyUnknown);
  EXPECT_EQ(r.dirtyRect, (Rect{0, 0, 10, 10}));  // where it drew
  render(r, 100, 100);
  EXPECT_EQ(r.take_dirty(), (Rect{0, 0, 60, 10}));  // and where it lands now
  EXPECT_TRUE(r.take_dirty().empty());
  {
    Node g;
    g.kind = NodeKind::Element;
    g.name = "g";
    g.tag = kTagG;
    Transaction tx = scene->begin("Insert");
    tx.insert_node(nid_of(*scene, "g"), 0, std::move(g));
    scene->commit(tx);
  }
  render(r, 100, 100);
  EXPECT_FALSE(r.dirtyUnknown);  // an empty group draws nothing
  EXPECT_TRUE(r.take_dirty().empty());
  scene->remove_observer(&r);
}

// The region covers the old and the new drawing, strokes included out to
// their miters; groups count as what their subtree drew; edits whose pixels
// cannot be bounded make it unknown.
TEST(RendererEntry, DirtyRegionOfEachKindOfEdit) {
  const char* svg = R"svg(<svg>
    <defs><linearGradient id="lg"><stop id="stop" offset="0"/></linearGradient>
      <filter id="f"><feGaussianBlur stdDeviation="3"/></filter>
      <marker id="m"><path d="M0 0 L4 2 L0 4 Z"/></marker></defs>
    <circle id="c" cx="20" cy="20" r="5" stroke="black" stroke-width="2"/>
    <path id="p" d="M0 40 L40 45 L0 50" fill="none" stroke="black" stroke-width="2" stroke-miterlimit="10"/>
    <g id="g" transform="translate(100 0)"><rect id="gr" width="10" height="10"/><g id="inner"/></g>
    <rect id="blurred" x="50" y="50" width="10" height="10" filter="url(#f)"/>
    <g id="fg" filter="url(#f)"><rect id="inblur" x="70" y="50" width="10" height="10"/></g>
    <line id="ml" x1="0" y1="80" x2="20" y2="80" stroke="black" marker-end="url(#m)"/>
    <rect id="used" x="150" y="0" width="5" height="5"/><use href="#used" y="50"/>
    <text id="t" x="0" y="100">ab<tspan id="ts">c</tspan></text>
    <rect id="filled" x="120" y="150" width="10" height="10" fill="url(#lg)"/>
    </svg>)svg";
  struct Case {
    const char* id;
    const char* attr;
    const char* value;
    Rect dirty;  // empty: unknown
  };
  const Case cases[] = {
      {"c", "stroke-width", "20", Rect{5, 5, 35, 35}},   // the new stroke, beyond both fills
      {"c", "r", "12", Rect{7, 7, 33, 33}},
      {"p", "stroke-width", "4", Rect{-20, 20, 60, 70}},  // miter reach: 10 × half the width
      {"g", "transform", "translate(0 100)", Rect{0, 0, 110, 110}},
      {"gr", "width", "20", Rect{100, 0, 120, 10}},
      {"blurred", "x", "0", Rect{}},
      {"inblur", "x", "0", Rect{}},
      {"ml", "x2", "30", Rect{}},
      {"used", "x", "160", Rect{}},
      {"stop", "offset", "0.5", Rect{120, 150, 130, 160}},  // what the gradient fills
      {"t", "x", "5", Rect{}},
      {"ts", "dx", "5", Rect{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.attr);
    auto scene = rtest::make_scene(svg);
    SceneRenderer r(scene.get());
    scene->add_observer(&r);
    render(r, 200, 200);
    set_attr(*scene, c.id, c.attr, c.value);
    render(r, 200, 200);
    EXPECT_EQ(r.dirtyUnknown, c.dirty.empty());
    const Rect got = r.take_dirty();
    if (!c.dirty.empty()) {
      EXPECT_NEAR(got.xmin, c.dirty.xmin, 1e-9);
      EXPECT_NEAR(got.ymin, c.dirty.ymin, 1e-9);
      EXPECT_NEAR(got.xmax, c.dirty.xmax, 1e-9);
      EXPECT_NEAR(got.ymax, c.dirty.ymax, 1e-9);
    }
    scene->remove_observer(&r);
  }
}

// A gradient in a plain <defs> draws nothing itself: its edit, its removal
// and a new one reach what refers to its id (through gradients that take its
// stops too), unless a referrer or a style sheet hides where that is.
TEST(RendererEntry, AGradientEditReachesWhatRefersToIt) {
  const std::string head = R"svg(<svg><defs><linearGradient id="lg"><stop id="stop" offset="0"/></linearGradient>
      <linearGradient id="chained" href="#lg" x2="0.5"/>
      <pattern id="pat" width="4" height="4"><rect id="inpat" width="2" height="2" fill="url(#other)"/></pattern>
      <linearGradient id="other"><stop id="otherstop" offset="0"/></linearGradient>
      <clipPath id="cp"><rect width="5" height="5"/></clipPath></defs>
    <rect id="a" x="10" y="10" width="10" height="10" fill="url(#lg)"/>
    <rect id="b" x="50" y="10" width="10" height="10" style="stroke: url('#lg')"/>
    <rect id="c" x="90" y="10" width="10" height="10" fill="url(#chained)"/>
    <rect id="d" x="130" y="10" width="10" height="10" fill="url(#pat)"/>
    <rect id="e" x="10" y="90" width="10" height="10" clip-path="url(#cp)"/>
    <rect id="far" x="150" y="150" width="10" height="10" fill="#080"/>)svg";
  struct Case {
    const char* name;
    std::string extra;  // more of the drawing
    std::function<void(Scene&)> edit;
    Rect dirty;  // empty: unknown
  };
  const auto setStop = [](Scene& s) { set_attr(s, "stop", "offset", "0.5"); };
  // Several elements in one change, sharing parents.
  const auto setAll = [](std::vector<std::pair<const char*, const char*>> edits) {
    return [edits](Scene& s) {
      Transaction tx = s.begin("Edit");
      for (const auto& [id, name] : edits) tx.set_attr(nid_of(s, id), name, std::string("0.5"));
      s.commit(tx);
    };
  };
  const std::string twoStops = R"svg(<defs><linearGradient id="two"><stop id="s1" offset="0"/><stop id="s2"
      offset="1"/></linearGradient></defs><rect id="f" x="10" y="150" width="10" height="10" fill="url(#two)"/>
      <g><rect id="g1" x="50" y="150" width="10" height="10"/><rect id="g2" x="70" y="150" width="10" height="10"/>
      </g>)svg";
  const Case cases[] = {
      // a, b (its stroke), and c through the chained gradient.
      {"a stop of a gradient three shapes take", "", setStop, Rect{10, 10, 100, 20}},
      {"both stops of a gradient", twoStops, setAll({{"s1", "offset"}, {"s2", "offset"}}), Rect{10, 150, 20, 160}},
      {"both stops and two shapes of a group", twoStops,
       setAll({{"s1", "offset"}, {"g1", "opacity"}, {"s2", "offset"}, {"g2", "opacity"}}), Rect{10, 150, 80, 160}},
      // The clip path beside the gradient in the same <defs> is no gradient edit.
      {"a gradient and a clip path beside it", "", setAll({{"lg", "x2"}, {"cp", "opacity"}}), Rect{}},
      {"a gradient only a pattern takes", "",
       [](Scene& s) { set_attr(s, "otherstop", "offset", "0.5"); }, Rect{}},
      {"a style sheet naming the gradient", "<style>.x { fill: url(#lg) }</style>", setStop, Rect{}},
      {"a removed gradient still referred to",
       "",
       [](Scene& s) {
         Transaction tx = s.begin("remove");
         tx.remove_node(nid_of(s, "other"));
         s.commit(tx);
       },
       Rect{}},  // its referrer sits in a pattern
      {"a removed clip path", "",
       [](Scene& s) {
         Transaction tx = s.begin("remove");
         tx.remove_node(nid_of(s, "cp"));
         s.commit(tx);
       },
       Rect{}},
      {"a removed gradient", "",
       [](Scene& s) {
         Transaction tx = s.begin("remove");
         tx.remove_node(nid_of(s, "lg"));
         s.commit(tx);
       },
       Rect{10, 10, 100, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = rtest::make_scene(head + c.extra + "</svg>");
    SceneRenderer r(scene.get());
    scene->add_observer(&r);
    render(r, 200, 200);
    c.edit(*scene);
    EXPECT_EQ(r.dirtyUnknown, c.dirty.empty());
    const Rect got = r.take_dirty();
    if (!c.dirty.empty()) {
      EXPECT_NEAR(got.xmin, c.dirty.xmin, 1.5);
      EXPECT_NEAR(got.ymin, c.dirty.ymin, 1.5);
      EXPECT_NEAR(got.xmax, c.dirty.xmax, 1.5);
      EXPECT_NEAR(got.ymax, c.dirty.ymax, 1.5);
    }
    scene->remove_observer(&r);
  }
  // A <defs> with an attribute its definitions inherit is not a plain one.
  auto scene = rtest::make_scene(R"svg(<svg><defs color="red"><linearGradient id="lg"><stop id="stop"
      stop-color="currentColor"/></linearGradient></defs><rect width="5" height="5" fill="url(#lg)"/></svg>)svg");
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  render(r, 200, 200);
  set_attr(*scene, "stop", "offset", "0.5");
  EXPECT_TRUE(r.dirtyUnknown);
  scene->remove_observer(&r);
}

// Drawn bounds are kept only inside a culled draw's area: outside it the
// region is open, as it is when the draw after the edit covers another area.
TEST(RendererEntry, DirtyRegionHoldsOnlyWhereTheDrawsLooked) {
  auto scene = rtest::make_scene(R"svg(<svg><rect id="a" width="10" height="10"/>
    <rect id="far" x="500" width="10" height="10"/></svg>)svg");
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  render(r, 100, 100, Rect{0, 0, 100, 100});
  set_attr(*scene, "far", "x", "520");
  EXPECT_FALSE(r.dirtyUnknown);  // culled: it drew nothing in the area
  EXPECT_TRUE(r.dirtyRect.empty());
  EXPECT_TRUE(r.dirtyAreaLimited);
  EXPECT_EQ(r.dirtyArea, (Rect{0, 0, 100, 100}));
  render(r, 100, 100, Rect{-20, 0, 80, 100});
  EXPECT_EQ(r.dirtyArea, (Rect{0, 0, 80, 100}));
  r.take_dirty();
  EXPECT_FALSE(r.dirtyAreaLimited);
  set_attr(*scene, "a", "x", "5");
  render(r, 100, 100, Rect{200, 0, 300, 100});  // elsewhere: nowhere known
  EXPECT_TRUE(r.dirtyUnknown);
  scene->remove_observer(&r);
}

TEST(RendererEntry, PaintOrderIntervals) {
  auto scene = rtest::make_scene(R"svg(<svg><rect id="before"/><g id="g"><rect id="a"/><rect id="b"/><rect id="c"/></g>
    <text id="t"><tspan id="ts">x</tspan></text></svg>)svg");
  SceneRenderer r(scene.get());
  PaintIntervals iv = r.paint_order();
  using P = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(iv.at(nid_of(*scene, "g")), (P{1, 5}));
  EXPECT_EQ(iv.at(nid_of(*scene, "a")), (P{2, 3}));
  EXPECT_EQ(iv.at(nid_of(*scene, "c")), (P{4, 5}));
  EXPECT_EQ(iv.at(nid_of(*scene, "t")), (P{5, 6}));
  EXPECT_FALSE(iv.count(nid_of(*scene, "ts")));
  // Drawing the window [2, 3) paints only "a".
  auto surface = gfx::Surface::MakeRaster(4, 4);
  DrawResult d = r.draw(surface->getCanvas(), Rect{}, nullptr, 0, &iv, 2, 3);
  EXPECT_EQ(d.shapesDrawn, 0);  // the rects have no size: nothing drawn, but only "a" reached
  EXPECT_EQ(d.groupsDrawn, 1);
}

TEST(RendererEntry, LinkedImageDropAndCacheReport) {
  auto scene = rtest::make_scene("<svg/>");
  SceneRenderer r(scene.get());
  EXPECT_EQ(r.image_cache_report(), "");
  (*r.imageCache)[1] = {"DATA:image/png;base64,xx", gfx::Image::MakeRaster(2, 3, std::vector<uint32_t>(6))};
  (*r.imageCache)[2] = {"dat", nullptr};
  (*r.imageCache)[3] = {"/tmp/a.png", nullptr};
  EXPECT_EQ(r.image_cache_report(), "images=1 textured=0 ~0MB last=2x3");
  EXPECT_EQ(r.drop_linked_images(), 2);
  EXPECT_EQ(r.imageCache->size(), 1u);
  EXPECT_EQ(r.drop_texture_images(), 0);
}

TEST(RendererEntry, RecolourPreviewKeepsAlphaAndSparesShaders) {
  auto scene = rtest::make_scene(R"svg(<svg><g id="g"><rect width="4" height="4" fill="red" fill-opacity="0.5"/></g>
    <rect x="4" width="4" height="4" fill="red"/></svg>)svg");
  SceneRenderer r(scene.get());
  r.set_recolor_preview({nid_of(*scene, "g")}, [](uint32_t) { return 0x000000FFu; });
  auto res = render(r, 8, 4);
  EXPECT_EQ(res.at(1, 1), 0x80000080u);  // premultiplied half blue
  EXPECT_EQ(res.at(5, 1), kRed);
  r.set_recolor_preview({}, nullptr);
  EXPECT_TRUE(r.recolorNids.empty());
}

TEST(Compositing, BlendModesAndOpacity) {
  struct Case {
    const char* el;
    bool has;
    gfx::BlendMode mode;
  } cases[] = {
      {R"svg(<g data-vxm-blend=" SRC-OVER " mix-blend-mode="multiply"/>)svg", false, {}},
      {R"svg(<g data-vxm-blend="multiply" mix-blend-mode="screen"/>)svg", true, gfx::BlendMode::Screen},
      {R"svg(<g data-vxm-blend="xor"/>)svg", true, gfx::BlendMode::Xor},
      {R"svg(<g mix-blend-mode=" Normal "/>)svg", false, {}},
      {R"svg(<g style="mix-blend-mode:darken" mix-blend-mode="lighten"/>)svg", true, gfx::BlendMode::Darken},
      {R"svg(<g mix-blend-mode="plus-lighter"/>)svg", false, {}},
  };
  for (const auto& c : cases) {
    Document d = parse_svg(c.el);
    gfx::BlendMode m = gfx::BlendMode::SrcOver;
    EXPECT_EQ(blend_mode_of(d.root.children[0], m), c.has) << c.el;
    if (c.has) {
      EXPECT_EQ(m, c.mode) << c.el;
    }
  }
  struct O {
    const char* el;
    double v;
  } ops[] = {{R"svg(<g opacity="50%"/>)svg", 0.5}, {R"svg(<g opacity="1.5"/>)svg", 1}, {R"svg(<g opacity/>)svg", 1},
             {R"svg(<g opacity="0.2" style="opacity:0.7"/>)svg", 0.7}, {R"svg(<g/>)svg", 1},
             {R"svg(<g opacity="0.1mm"/>)svg", 1}};
  for (const auto& o : ops) EXPECT_DOUBLE_EQ(element_opacity(parse_svg(o.el).root.children[0]), o.v) << o.el;
}

TEST(Compositing, GroupOpacityIsOneLayer) {
  auto res = render_svg(R"svg(<svg><g opacity="0.5"><rect width="4" height="4" fill="blue"/>
    <rect width="4" height="4" fill="blue"/></g></svg>)svg",
                        4, 4);
  EXPECT_EQ(res.result.layersSaved, 1);
  EXPECT_EQ(res.at(1, 1), 0x80000080u);  // not darker where the two overlap
}

TEST(Compositing, KnockoutGroups) {
  // The later square replaces the earlier one in the overlap, even half transparent.
  auto res = render_svg(R"svg(<svg><g data-vxm-knockout="on">
    <rect width="6" height="4" fill="red"/><rect x="2" width="6" height="4" fill="blue" opacity="0.5"/></g></svg>)svg",
                        8, 4);
  EXPECT_EQ(res.at(1, 1), kRed);
  EXPECT_EQ(res.at(3, 1), 0x80000080u);
  // The group, two per child; the half-transparent square folds its opacity
  // into its fill outside the erasing pass.
  EXPECT_EQ(res.result.layersSaved, 1 + 2 * 2);
  auto one = render_svg(R"svg(<svg><g data-knockout="true"><rect width="2" height="2"/></g></svg>)svg", 4, 4);
  EXPECT_EQ(one.result.layersSaved, 0);
  auto off = render_svg(R"svg(<svg><g data-vxm-knockout="0" data-knockout="true"><rect width="2" height="2"/>
    <rect width="2" height="2"/></g></svg>)svg",
                        4, 4);
  EXPECT_EQ(off.result.layersSaved, 0);
}

TEST(Compositing, FiltersAndMasksDegradeAndReport) {
  auto scene = rtest::make_scene(R"svg(<svg><filter id="f"><feGaussianBlur/></filter>
    <rect width="4" height="4" filter="url(#f)"/><rect width="4" height="4" filter="url(#nope)"/></svg>)svg");
  SceneRenderer r(scene.get());
  auto res = render(r, 4, 4);
  EXPECT_EQ(res.result.shapesDrawn, 2);
  EXPECT_EQ(res.result.unsupported.at("filter-unresolved"), 1);
  r.quality = 0;
  auto q0 = render(r, 4, 4);
  EXPECT_EQ(q0.result.unsupported.count("filter-primitive"), 0u);
}

// A pattern tile whose content is in box units and blurred at each of many
// nested levels: the tile is played back once per copy in a block of tiles,
// each playback opening one filtered layer per level, and the layers reach
// far past the small tile. What all of them hold is bounded by one budget
// per tile raster, not by one per playback; past it the layers are drawn
// at a lower resolution, still painting the tile.
TEST(Compositing, FilteredLayersOfAPatternTileShareOneBudget) {
  const int depth = 24;
  std::string nest;
  for (int i = 0; i < depth; ++i) nest += "<g filter='url(#a)'>";
  nest += "<rect width='48' height='48' fill='green'/>";
  for (int i = 0; i < depth; ++i) nest += "</g>";
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>"
      "<pattern id='p' patternContentUnits='objectBoundingBox' x='0.075' y='0.05' width='0.2' height='0.2'>"
      "<svg width='48' height='48' viewBox='0 0 48 48'><defs><filter id='a'><feGaussianBlur stdDeviation='1'/>"
      "</filter></defs>" +
      nest + "</svg></pattern><rect width='48' height='48' fill='url(#p)'/></svg>";
  const uint64_t before = gfx::filterLayerPixelCount();
  auto res = render_svg(svg, 48, 48);
  const uint64_t pixels = gfx::filterLayerPixelCount() - before;
  EXPECT_EQ(res.result.patternPaints, 1);
  EXPECT_GE(res.result.filtersApplied, depth);
  // At most two tile rasters, each of 2 x 3000 x 3000 pixels and small
  // rasters once that is spent.
  EXPECT_LE(pixels, uint64_t(48) << 20);
  EXPECT_GT(int(res.at(24, 24) >> 24), 0);
}

// The filtered layers of pattern tiles, however often a drawing takes the
// tile again, share one budget for the whole draw: each way below made each
// of its tile rasters spend a budget of its own, so that the work grew with
// the number of uses. Past the budget the layers are small (the tile is
// still painted), and once those have taken as much again, a single pixel.
TEST(Compositing, FilteredLayersOfPatternTilesShareOneBudgetPerDraw) {
  std::string nest;
  for (int i = 0; i < 24; ++i) nest += "<g filter='url(#a)'>";
  nest += "<rect width='48' height='48' fill='green'/>";
  for (int i = 0; i < 24; ++i) nest += "</g>";
  // Nested blurs in a tile a fifth of the box, each reaching far past it.
  const std::string blurred =
      "<pattern id='p' patternContentUnits='objectBoundingBox' x='0.075' y='0.05' width='0.2' height='0.2'>"
      "<svg width='48' height='48' viewBox='0 0 48 48'><defs><filter id='a'><feGaussianBlur stdDeviation='1'/>"
      "</filter></defs>" +
      nest + "</svg></pattern>";
  auto repeat = [](int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    const char* name;
    std::string body;
  } const cases[] = {
      {"many shapes filled with it", repeat(12, "<rect width='48' height='48' fill='url(#p)'/>")},
      {"in the content of a pattern filling many shapes",
       "<pattern id='q' width='1' height='1'><rect width='48' height='48' fill='url(#p)'/></pattern>" +
           repeat(12, "<rect width='48' height='48' fill='url(#q)'/>")},
      {"in the content of a mask on many shapes",
       "<mask id='m'><rect width='48' height='48' fill='url(#p)'/></mask>" +
           repeat(12, "<rect width='48' height='48' fill='green' mask='url(#m)'/>")},
      {"in the content of a marker on many vertices",
       "<marker id='k' markerUnits='userSpaceOnUse' markerWidth='48' markerHeight='48' overflow='visible'>"
       "<rect width='48' height='48' fill='url(#p)'/></marker>"
       "<polyline fill='none' stroke='green' marker-mid='url(#k)' points='" +
           repeat(12, "0,0 ") + "'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>" +
                            blurred + c.body + "</svg>";
    const uint64_t before = gfx::filterLayerPixelCount();
    auto res = render_svg(svg, 48, 48);
    const uint64_t pixels = gfx::filterLayerPixelCount() - before;
    // Twice 2 x 3000 x 3000 pixels and a pixel a layer past that; each of
    // these took a dozen times the budget.
    EXPECT_LE(pixels, uint64_t(40) << 20);
    EXPECT_GT(int(res.at(24, 24) >> 24), 0) << "the tile is still painted";
  }
}

// Content a drawing draws once for each reference to it, with a filter in it
// however it is reached: each reference opened a filtered layer of the whole
// area the blur reaches, so the work grew with the references. The layers of
// one draw share the budget of its tile rasters (twice 2 x 3000 x 3000 pixels,
// small layers past it and a pixel a layer past those), and every reference
// still paints.
TEST(Compositing, FilteredLayersOfRepeatedContentShareOneBudgetPerDraw) {
  // A blur reaching 300 units past the 48 x 48 canvas on every side.
  const std::string filter =
      "<filter id='f' filterUnits='userSpaceOnUse' x='-1000' y='-1000' width='2000' height='2000'>"
      "<feGaussianBlur stdDeviation='100'/></filter>";
  const std::string rect = "<rect width='48' height='48' fill='green'/>";
  const std::string blurred = "<rect width='48' height='48' fill='green' filter='url(#f)'/>";
  auto repeat = [](int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string vertices = "<polyline fill='none' stroke='green' marker-mid='url(#k)' points='" +
                               repeat(302, "24,24 ") + "'/>";
  struct Case {
    const char* name;
    std::string body;
  } const cases[] = {
      {"a marker's filtered content on many vertices",
       "<marker id='k' markerUnits='userSpaceOnUse' markerWidth='48' markerHeight='48' refX='24' refY='24' "
       "overflow='visible'>" + blurred + "</marker>" + vertices},
      {"a filtered marker on many vertices",
       "<marker id='k' markerUnits='userSpaceOnUse' markerWidth='48' markerHeight='48' refX='24' refY='24' "
       "overflow='visible' filter='url(#f)'>" + rect + "</marker>" + vertices},
      {"a filtered group used many times", "<defs><g id='g' filter='url(#f)'>" + rect + "</g></defs>" +
                                               repeat(300, "<use href='#g'/>")},
      {"a symbol with filtered content used many times",
       "<defs><symbol id='s' overflow='visible'>" + blurred + "</symbol></defs>" +
           repeat(300, "<use href='#s' width='48' height='48'/>")},
      {"uses of uses of a filtered group",
       "<defs><g id='g' filter='url(#f)'>" + rect + "</g><g id='g7'>" + repeat(7, "<use href='#g'/>") +
           "</g><g id='g49'>" + repeat(7, "<use href='#g7'/>") + "</g></defs>" +
           repeat(7, "<use href='#g49'/>")},
      {"filtered uses inside a group used many times",
       "<defs><rect id='r' width='48' height='48' fill='green'/><g id='g'><use href='#r' filter='url(#f)'/></g>"
       "</defs>" + repeat(300, "<use href='#g'/>")},
      // (The drawing: the blurred rectangle on its own.)
      {"a drawing with a filter shown by many images",
       "<defs><image id='i' width='48' height='48' href='data:image/svg+xml;base64,"
       "PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHdpZHRoPSc0OCcgaGVpZ2h0PSc0OCc+PGZpbH"
       "RlciBpZD0nZicgZmlsdGVyVW5pdHM9J3VzZXJTcGFjZU9uVXNlJyB4PSctMTAwMCcgeT0nLTEwMDAnIHdpZHRoPScy"
       "MDAwJyBoZWlnaHQ9JzIwMDAnPjxmZUdhdXNzaWFuQmx1ciBzdGREZXZpYXRpb249JzEwMCcvPjwvZmlsdGVyPjxyZW"
       "N0IHdpZHRoPSc0OCcgaGVpZ2h0PSc0OCcgZmlsbD0nZ3JlZW4nIGZpbHRlcj0ndXJsKCNmKScvPjwvc3ZnPg=="
       "'/></defs>" + repeat(300, "<use href='#i'/>")},
      {"a mask's filtered content on many shapes",
       "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='48' height='48'>"
       "<rect width='48' height='48' fill='white' filter='url(#f)'/></mask>" +
           repeat(300, "<rect width='48' height='48' fill='green' mask='url(#m)'/>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>" +
                            filter + c.body + "</svg>";
    const uint64_t before = gfx::filterLayerPixelCount();
    auto res = render_svg(svg, 48, 48);
    const uint64_t pixels = gfx::filterLayerPixelCount() - before;
    EXPECT_GE(res.result.filtersApplied + res.result.imagesDrawn, 300);
    // Each of these opened 300 layers of 648 x 648 pixels: 126 million.
    EXPECT_LE(pixels, uint64_t(40) << 20);
    EXPECT_GT(int(res.at(24, 24) >> 24), 0) << "the content is still painted";
  }
}

// A few references stay far inside the budget: their layers are made at
// full resolution, as the same content written out in place is.
TEST(Compositing, FilteredContentUsedAFewTimesDrawsAsWrittenOut) {
  const std::string head =
      "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>"
      "<filter id='f' filterUnits='userSpaceOnUse' x='-1000' y='-1000' width='2000' height='2000'>"
      "<feGaussianBlur stdDeviation='3'/></filter>";
  const std::string group = "<g filter='url(#f)'><rect x='8' y='8' width='8' height='8' fill='green'/></g>";
  std::string used = head + "<defs><g id='g' filter='url(#f)'><rect x='8' y='8' width='8' height='8' "
                            "fill='green'/></g></defs>";
  std::string inPlace = head;
  for (int i = 0; i < 4; ++i) {
    const std::string at = "translate(" + std::to_string(i * 9) + "," + std::to_string(i * 7) + ")";
    used += "<use href='#g' transform='" + at + "'/>";
    inPlace += "<g transform='" + at + "'>" + group + "</g>";
  }
  auto a = render_svg(used + "</svg>", 48, 48);
  auto b = render_svg(inPlace + "</svg>", 48, 48);
  ASSERT_EQ(a.result.filtersApplied, 4);
  int differing = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) differing += a.at(x, y) != b.at(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_GT(int(a.at(12 + 27, 12 + 21) >> 24), 0);
}

// The budget is the draw's: a canvas drawn on again (a window's frame)
// gets it back at each draw, and draws the same pixels each time.
TEST(Compositing, EachDrawOnOneCanvasHasTheTileFilterBudgetAgain) {
  std::string nest;
  for (int i = 0; i < 24; ++i) nest += "<g filter='url(#a)'>";
  nest += "<rect width='48' height='48' fill='green'/>";
  for (int i = 0; i < 24; ++i) nest += "</g>";
  auto scene = rtest::make_scene(
      "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>"
      "<pattern id='p' patternContentUnits='objectBoundingBox' x='0.075' y='0.05' width='0.2' height='0.2'>"
      "<svg width='48' height='48' viewBox='0 0 48 48'><defs><filter id='a'><feGaussianBlur stdDeviation='1'/>"
      "</filter></defs>" +
      nest + "</svg></pattern><rect width='48' height='48' fill='url(#p)'/></svg>");
  SceneRenderer r(scene.get());
  auto surface = gfx::Surface::MakeRaster(48, 48);
  std::vector<uint64_t> pixels;
  std::vector<uint32_t> centre;
  for (int draw = 0; draw < 3; ++draw) {
    surface->getCanvas()->clear(0);
    const uint64_t before = gfx::filterLayerPixelCount();
    r.draw(surface->getCanvas(), Rect{});
    pixels.push_back(gfx::filterLayerPixelCount() - before);
    centre.push_back(surface->getPixel(24, 24));
  }
  EXPECT_GT(pixels[0], uint64_t(1) << 20) << "the first draw's layers at full size";
  EXPECT_EQ(pixels[1], pixels[0]);
  EXPECT_EQ(pixels[2], pixels[0]);
  EXPECT_EQ(centre[1], centre[0]);
  EXPECT_EQ(centre[2], centre[0]);
}

TEST(Viewports, PreserveAspectRatioAndViewportTransform) {
  AspectRatio a = parse_preserve_aspect_ratio("xMaxYMin slice");
  EXPECT_EQ(a.ax, 1);
  EXPECT_EQ(a.ay, 0);
  EXPECT_TRUE(a.slice);
  AspectRatio caps = parse_preserve_aspect_ratio("XMAXYMIN");
  EXPECT_EQ(caps.ax, 0.5);
  EXPECT_EQ(caps.ay, 0.5);
  EXPECT_TRUE(parse_preserve_aspect_ratio("defer none").none);
  // A value of any other form is in error as a whole: the default holds,
  // its meet or slice word too.
  for (const char* bad : {"xMinYMinX", "xMinYMin slice extra", "xMaxYMax foo", "XMAXYMIN slice", "slice",
                          "xMinYMin, slice", "xMidYMid slice meet"}) {
    const AspectRatio b = parse_preserve_aspect_ratio(bad);
    EXPECT_EQ(b.ax, 0.5) << bad;
    EXPECT_EQ(b.ay, 0.5) << bad;
    EXPECT_FALSE(b.slice) << bad;
    EXPECT_FALSE(b.none) << bad;
  }
  EXPECT_EQ(parse_preserve_aspect_ratio(" xMinYMax\tmeet ").ay, 1);
  Document d = parse_svg(R"svg(<svg viewBox="0 0 100 50" width="200" height="200"/>)svg");
  EXPECT_EQ(viewport_transform(d.root.children[0]), (Mat3{2, 0, 0, 2, 0, 50}));
  // A nested svg clips to its viewport.
  auto res = render_svg(R"svg(<svg><svg x="2" y="2" width="4" height="4" viewBox="0 0 2 2">
    <rect x="-5" y="-5" width="20" height="20" fill="red"/></svg></svg>)svg",
                        8, 8);
  EXPECT_EQ(res.at(1, 1), kRendererClear);
  EXPECT_EQ(res.at(3, 3), kRed);
  EXPECT_EQ(res.at(6, 6), kRendererClear);
  // "overflow" visible or auto (attribute or declaration) does not clip;
  // other values do.
  for (const char* ov : {R"(overflow=" Visible ")", R"(overflow="auto")", R"(style="overflow: visible")",
                         R"(overflow="hidden")", R"(overflow="visible" style="overflow:scroll")"}) {
    bool clips = std::string(ov).find("hidden") != std::string::npos || std::string(ov).find("scroll") != std::string::npos;
    auto o = render_svg(std::string(R"svg(<svg><svg x="2" y="2" width="4" height="4" )svg") + ov +
                            R"svg(><rect x="-5" y="-5" width="20" height="20" fill="red"/></svg></svg>)svg",
                        8, 8);
    EXPECT_EQ(o.at(1, 1), clips ? kRendererClear : kRed) << ov;
    EXPECT_EQ(o.at(3, 3), kRed) << ov;
  }
}

TEST(UseInstances, OffsetTransformsSymbolsAndFailures) {
  auto res = render_svg(R"svg(<svg><defs><rect id="r" width="2" height="2" fill="red" transform="translate(0 1)"/>
    <symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10" fill="blue"/></symbol>
    <symbol id="v" viewBox="0 0 10 10" overflow="visible"><rect x="-5" width="20" height="10" fill="green"/></symbol>
    </defs>
    <use href="#r" x="10"/>
    <use href="#s" y="10" width="100" height="50"/>
    <use href="#v" y="60" width="100" height="50"/>
    <use href="#missing"/></svg>)svg",
                        110, 120);
  EXPECT_EQ(res.at(11, 2), kRed);
  EXPECT_EQ(res.at(11, 0), kRendererClear);
  EXPECT_EQ(res.at(24, 30), kRendererClear);  // centred: the 50 × 50 square starts at x 25
  EXPECT_EQ(res.at(26, 30), kRendererBlue);
  EXPECT_EQ(res.at(74, 30), kRendererBlue);
  EXPECT_EQ(res.at(76, 30), kRendererClear);
  EXPECT_EQ(res.at(5, 80), kGreen);  // overflow visible: not clipped
  EXPECT_EQ(res.result.unsupported.at("use-unresolved"), 1);
  EXPECT_EQ(res.result.usesDrawn, 3);
}

TEST(UseInstances, OpacityAndClipOfUseAndSymbolApply) {
  // The use element composites like a group around what it draws: its
  // opacity and clip path hold (in its own user space, which x and y
  // translate), and a symbol's opacity multiplies in.
  auto res = render_svg(R"svg(<svg><defs><rect id="r" width="2" height="2" fill="blue"/>
    <symbol id="s" opacity="0.5"><rect width="2" height="2" fill="blue"/></symbol>
    <clipPath id="left"><rect width="1" height="4"/></clipPath></defs>
    <use href="#r" opacity="0.5"/><use href="#s" x="4"/><use href="#r" x="8" clip-path="url(#left)"/>
    <use href="#s" x="12" opacity="0.5"/></svg>)svg",
                        16, 4);
  EXPECT_EQ(res.at(1, 1), 0x80000080u);
  EXPECT_EQ(res.at(5, 1), 0x80000080u);
  EXPECT_EQ(res.at(8, 1), kRendererBlue);
  EXPECT_EQ(res.at(9, 1), 0u);
  EXPECT_EQ(res.at(13, 1), 0x40000040u);
  EXPECT_EQ(res.result.clipsApplied, 1);
}

TEST(UseInstances, FilterOfAUseOfASymbolOrViewportHolds) {
  // The filter works in the use element's user space on the instance as
  // placed: an offset of 10 moves the 20-wide instance 10 pixels, not 10
  // units of the symbol's viewBox; a flood covers the instance's box; the
  // use's clip path cuts what the filter draws. The clip path of a use of a
  // (clipping) symbol stays in the use's own space; that of a use of a
  // nested svg moves with x and y, as the use element itself does.
  const std::string defs = R"svg(<defs>
    <symbol id="s" viewBox="0 0 4 4"><rect width="4" height="4" fill="lime"/></symbol>
    <svg id="v" viewBox="0 0 4 4"><rect width="4" height="4" fill="lime"/></svg>
    <filter id="off" x="-1" y="0" width="3" height="1"><feOffset dx="10"/></filter>
    <filter id="flood" x="0" y="0" width="1" height="1"><feFlood flood-color="red"/></filter>
    <clipPath id="left"><rect width="20" height="40"/></clipPath></defs>)svg";
  for (const char* ref : {"#s", "#v"}) {
    SCOPED_TRACE(ref);
    auto use = [&](const std::string& attrs) {
      return render_svg("<svg>" + defs + "<use href='" + ref + "' x='10' y='10' width='20' height='20' " + attrs +
                            "/></svg>",
                        50, 40);
    };
    auto off = use("filter='url(#off)'");
    EXPECT_EQ(off.at(15, 20), 0u);
    EXPECT_EQ(off.at(35, 20), 0xFF00FF00u);
    auto flood = use("filter='url(#flood)' clip-path='url(#left)'");
    const bool moved = std::string(ref) == "#v";
    EXPECT_EQ(flood.at(15, 20), 0xFFFF0000u);
    EXPECT_EQ(flood.at(25, 20), moved ? 0xFFFF0000u : 0u);
    EXPECT_EQ(flood.at(35, 20), 0u);
    EXPECT_EQ(flood.result.filtersApplied, 1);
  }
}

TEST(UseInstances, CyclesEnd) {
  // A use whose instance would hold itself draws nothing; the rest draws:
  // a use of its own parent, two of them, a use of content that leads back
  // through another use, a use inside the use it refers to.
  struct Case {
    const char* svg;
    int uses, shapes, recursive;
  };
  const Case cases[] = {
      {R"svg(<svg><g id="g"><rect width="1" height="1"/><use href="#g" x="1"/></g></svg>)svg", 0, 1, 1},
      {R"svg(<svg><g id="g"><rect width="1" height="1"/><use href="#g" x="1"/><use href="#g" y="1"/></g></svg>)svg", 0, 1,
       2},
      {R"svg(<svg><g id="a"><rect width="1" height="1"/><use href="#b"/></g><g id="b"><use href="#a" x="2"/></g>
         <use href="#b" y="2"/></svg>)svg", 1, 1, 3},
      {R"svg(<svg><use id="u1" href="#u2"><use id="u2" href="#u1"/></use><rect width="1" height="1"/></svg>)svg", 0, 1, 1},
      // Not recursive: a use of a sibling's content, twice over.
      {R"svg(<svg><rect id="r" width="1" height="1"/><use id="v" href="#r" x="1"/><use href="#v" x="1"/></svg>)svg", 3, 3,
       0},
  };
  for (const Case& c : cases) {
    auto res = render_svg(c.svg, 8, 8);
    EXPECT_EQ(res.result.usesDrawn, c.uses) << c.svg;
    EXPECT_EQ(res.result.shapesDrawn, c.shapes) << c.svg;
    auto it = res.result.unsupported.find("use-recursive");
    EXPECT_EQ(it == res.result.unsupported.end() ? 0 : it->second, c.recursive) << c.svg;
  }
  // Chains of uses of uses without a cycle multiply too; the total is bounded.
  std::string chain = R"svg(<svg><defs><rect id="l0" width="1" height="1"/>)svg";
  for (int i = 1; i <= 30; ++i)
    chain += "<g id=\"l" + std::to_string(i) + "\"><use href=\"#l" + std::to_string(i - 1) + "\"/><use href=\"#l" +
             std::to_string(i - 1) + "\"/></g>";
  chain += R"svg(</defs><use href="#l30"/></svg>)svg";
  auto laughs = render_svg(chain, 4, 4);
  EXPECT_EQ(laughs.result.usesDrawn, int32_t(kMaxUseInstances));
  EXPECT_GT(laughs.result.unsupported.at("use-limit"), 0);
}

TEST(Robustness, DeepNestingDrawsLessWithoutCrashing) {
  std::string svg = "<svg>";
  for (int i = 0; i < 20000; ++i) svg += "<g>";
  svg += R"svg(<rect width="2" height="2"/>)svg";
  for (int i = 0; i < 20000; ++i) svg += "</g>";
  svg += R"svg(<rect x="2" width="2" height="2" fill="red"/></svg>)svg";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  auto res = render(r, 4, 4, Rect{0, 0, 4, 4});
  EXPECT_EQ(res.at(3, 1), kRed);
  EXPECT_EQ(res.result.unsupported.at("nesting"), 1);
  EXPECT_FALSE(r.subtree_world_bbox(nid_of(*scene, "none")).xmin < 0);
  PaintIntervals iv = r.paint_order();
  EXPECT_GT(iv.size(), 0u);
}

TEST(RendererEntry, InvalidateAdoptAndSubtreeBoxes) {
  const char* svg = R"svg(<svg><g id="g" transform="translate(10 0)"><rect id="a" data-vxm-nid="k1" width="4" height="4"
    stroke="red" stroke-width="8"/><text id="t">x</text></g></svg>)svg";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  render(r, 20, 20, Rect{0, 0, 20, 20});
  uint64_t a = nid_of(*scene, "a");
  EXPECT_EQ(r.subtree_world_bbox(nid_of(*scene, "g")), (Rect{10, 0, 14, 4}));  // strokes and text not included
  EXPECT_TRUE(r.subtree_world_bbox(nid_of(*scene, "t")).empty());
  EXPECT_TRUE(r.subtree_world_bbox(999999).empty());
  ASSERT_TRUE(r.pathCache->count(a));
  ASSERT_TRUE(r.localBoundsCache->count(a));
  // A second scene of the same document adopts the caches by key.
  auto next = rtest::make_scene(svg);
  SceneRenderer r2(next.get());
  r2.adopt_caches(&r, {{"k1", a}}, "data-vxm-nid");
  EXPECT_TRUE(r2.pathCache->count(nid_of(*next, "a")));
  EXPECT_TRUE(r2.drawnBounds.empty());
  r2.adopt_caches(&r2, {{"k1", a}}, "data-vxm-nid");  // itself: nothing
  r.invalidate(a);
  EXPECT_FALSE(r.pathCache->count(a));
  EXPECT_FALSE(r.localBoundsCache->count(a));
}

TEST(RendererEntry, LargeEditsCoverOldAndNewBoxes) {
  std::string svg = "<svg>";
  for (int i = 0; i < 40; ++i)
    svg += "<g transform=\"translate(" + std::to_string(i * 10) + " 0)\"><rect id=\"r" + std::to_string(i) +
           "\" width=\"5\" height=\"5\"/></g>";
  svg += "</svg>";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  render(r, 400, 10);
  {
    Transaction tx = scene->begin("Move all");
    for (int i = 0; i < 40; ++i) tx.set_attr(nid_of(*scene, ("r" + std::to_string(i)).c_str()), "y", "20");
    scene->commit(tx);
  }
  render(r, 400, 10);
  EXPECT_FALSE(r.dirtyUnknown);
  EXPECT_EQ(r.take_dirty(), (Rect{0, 0, 395, 25}));
  scene->remove_observer(&r);
}

// One change over many elements (a move of a group of shapes, an id
// renamed among them, a gradient edited after them) leaves the renderer
// where the same edits told one element at a time leave it: the same dirty
// boxes and edited elements, the same caches dropped, the kept ids made
// afresh.
TEST(RendererEntry, AChangeOfManyElementsIsToldAsEachOfThemAlone) {
  std::string svg = R"svg(<svg><defs><linearGradient id="lead"><stop id="leadstop" offset="0"/></linearGradient>
      </defs><g id="layer">)svg";
  constexpr int kShapes = 40;
  for (int i = 0; i < kShapes; ++i) {
    const std::string fill = i == 5 ? "url(#tail)" : i == 9 ? "url(#lead)" : "#080";
    svg += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i * 10) +
           "\" y=\"0\" width=\"5\" height=\"5\" fill=\"" + fill + "\"/>";
  }
  svg += R"svg(</g><defs><linearGradient id="tail"><stop id="tailstop" offset="0"/></linearGradient></defs>
      <rect id="apart" x="0" y="50" width="5" height="5"/></svg>)svg";
  // Each element's edits: the attribute names and values.
  struct Edit {
    std::string id;
    std::vector<std::pair<std::string, std::string>> attrs;
  };
  std::vector<Edit> edits;
  edits.push_back({"leadstop", {{"offset", "0.5"}}});
  for (int i = 0; i < kShapes; ++i) edits.push_back({"r" + std::to_string(i), {{"y", "20"}, {"height", "6"}}});
  edits[32].attrs.push_back({"id", "renamed"});  // r31
  edits.push_back({"tailstop", {{"offset", "0.5"}}});

  struct Told {
    std::vector<Rect> boxes;
    Rect dirty;
    bool unknown = true;
    std::vector<uint64_t> pending;
    size_t paths = 0;
    const Node* renamed = nullptr;
  };
  const auto tell = [&](bool together) {
    auto scene = rtest::make_scene(svg);
    SceneRenderer r(scene.get());
    scene->add_observer(&r);
    render(r, 400, 100);
    EXPECT_NE(r.shared_ids().find("r31"), nullptr);
    std::vector<uint64_t> nids;
    for (const Edit& e : edits) nids.push_back(nid_of(*scene, e.id.c_str()));
    const auto edit = [&](Transaction& tx, size_t i) {
      for (const auto& [name, value] : edits[i].attrs) tx.set_attr(nids[i], name, value);
    };
    if (together) {
      Transaction tx = scene->begin("Move");
      for (size_t i = 0; i < edits.size(); ++i) edit(tx, i);
      scene->commit(tx);
    } else {
      for (size_t i = 0; i < edits.size(); ++i) {
        Transaction tx = scene->begin("Move");
        edit(tx, i);
        scene->commit(tx);
      }
    }
    Told t;
    t.boxes = r.dirtyBoxes;
    std::sort(t.boxes.begin(), t.boxes.end(), [](const Rect& a, const Rect& b) {
      return std::tie(a.xmin, a.ymin, a.xmax, a.ymax) < std::tie(b.xmin, b.ymin, b.xmax, b.ymax);
    });
    t.dirty = r.dirtyRect;
    t.unknown = r.dirtyUnknown;
    t.pending.assign(r.pendingDirty.begin(), r.pendingDirty.end());
    std::sort(t.pending.begin(), t.pending.end());
    t.paths = r.pathCache->size();
    t.renamed = r.shared_ids().find("renamed");
    scene->remove_observer(&r);
    return t;
  };
  const Told alone = tell(false);
  const Told together = tell(true);
  // What the edits reach: every shape where it drew (the two that take the
  // gradients once more), nothing else; only the path of the shape apart is
  // still cached.
  EXPECT_FALSE(alone.unknown);
  EXPECT_EQ(alone.dirty, (Rect{0, 0, 395, 5}));
  EXPECT_EQ(alone.boxes.size(), size_t(kShapes + 2));
  EXPECT_EQ(alone.pending.size(), size_t(kShapes));
  EXPECT_EQ(alone.paths, 1u);
  EXPECT_NE(alone.renamed, nullptr);

  EXPECT_EQ(together.unknown, alone.unknown);
  EXPECT_EQ(together.dirty, alone.dirty);
  EXPECT_EQ(together.boxes, alone.boxes);
  EXPECT_EQ(together.pending, alone.pending);
  EXPECT_EQ(together.paths, alone.paths);
  EXPECT_NE(together.renamed, nullptr);
}

TEST(UseInstances, SymbolWithoutSizeIsNeitherClippedNorFitted) {
  auto res = render_svg(R"svg(<svg><symbol id="s" viewBox="0 0 1 1"><rect x="-2" width="8" height="2" fill="blue"/>
    </symbol><use href="#s" x="4"/><g id="empty"/></svg>)svg",
                        12, 4);
  EXPECT_EQ(res.at(2, 1), kRendererBlue);  // left of the use's origin: not clipped
  EXPECT_EQ(res.at(9, 1), kRendererBlue);  // 8 wide: the viewBox was not applied
  EXPECT_EQ(res.at(9, 3), kRendererClear);
  auto scene = rtest::make_scene(R"svg(<svg><g id="empty"/><rect width="2" height="2"/></svg>)svg");
  SceneRenderer r(scene.get());
  auto culled = render(r, 4, 4, Rect{0, 0, 4, 4});
  EXPECT_EQ(culled.result.culled, 1);  // a valid empty box is always culled
  EXPECT_EQ(culled.result.shapesDrawn, 1);
}

// Lengths of the viewport or the font take the viewport and the font where
// the element is drawn: each instance of one element its own, in any order
// of drawing, and again after an edit of what encloses it.
TEST(UseInstances, GeometryInViewportOrFontLengthsHoldsPerInstance) {
  auto scene = rtest::make_scene(R"svg(<svg><defs><symbol id="s"><rect width="50%" height="50%" fill="blue"/></symbol>
    <rect id="e" width="1em" height="2" fill="blue"/></defs>
    <use href="#s" width="16" height="16"/><use href="#s" x="20" width="8" height="8"/>
    <g id="g" font-size="4"><use href="#e" y="10"/></g><g font-size="12"><use href="#e" y="14"/></g></svg>)svg");
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  auto a = render(r, 32, 20);
  EXPECT_EQ(a.at(7, 7), kRendererBlue);  // 50% of 16
  EXPECT_EQ(a.at(8, 8), kRendererClear);
  EXPECT_EQ(a.at(23, 3), kRendererBlue);  // 50% of 8
  EXPECT_EQ(a.at(24, 3), kRendererClear);
  EXPECT_EQ(a.at(3, 11), kRendererBlue);  // 1em of 4
  EXPECT_EQ(a.at(4, 11), kRendererClear);
  EXPECT_EQ(a.at(11, 15), kRendererBlue);  // 1em of 12
  EXPECT_EQ(a.at(12, 15), kRendererClear);
  set_attr(*scene, "g", "font-size", "8");
  auto b = render(r, 32, 20);
  EXPECT_EQ(b.at(7, 11), kRendererBlue);
  EXPECT_EQ(b.at(8, 11), kRendererClear);
}

// The culling box of a shape in lengths of the font, and of an image sized
// in percentages, holds what the element draws: neither is culled while
// what it draws lies in view.
TEST(RendererEntry, RelativeLengthsAreNotCulledWhileInView) {
  // Read with the initial font size, the rect would lie at 24 to 48; read
  // as a bare number, the image would be 50 wide.
  auto scene = rtest::make_scene(R"svg(<svg width="200" height="40"><g font-size="40">
    <rect x="1em" width="1em" height="4" fill="blue"/></g>
    <image y="20" width="50%" height="50%" preserveAspectRatio="none"
      href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGNkYPj/n4GBgYGJAQoAHRkCAjRcHicAAAAASUVORK5CYII="/>
    </svg>)svg");
  SceneRenderer r(scene.get());
  auto part = render(r, 200, 40, Rect{60, 0, 200, 40});
  EXPECT_EQ(part.at(70, 2), kRendererBlue);
  EXPECT_EQ(part.at(90, 30), kRendererBlue);
  EXPECT_EQ(part.result.culled, 0);
}

namespace {

// A pattern tile of 20 x `height` units, filling a 160 x 160 square.
std::string renderer_test_tall_tile(const char* height) {
  return std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">
<pattern id="p" patternUnits="userSpaceOnUse" width="20" height=")svg") +
         height + R"svg(" viewBox="0 0 40 40" preserveAspectRatio="none">
<rect width="10" height="10" fill="grey"/><rect x="10" y="10" width="10" height="10" fill="green"/></pattern>
<rect x="20" y="20" width="160" height="160" fill="url(#p)" stroke="darkblue"/></svg>)svg";
}

}  // namespace

// A tile whose raster would have a side past what the raster library makes
// is not drawn, however long that side: one of 10^27 units (whose capped
// area still left a side past the range of an int) draws as one of 40,000,
// and the square's stroke is drawn either way.
TEST(RendererEntry, APatternTileTooTallToRasterDrawsNothingWhateverItsHeight) {
  rtest::Raster tall = rtest::render_svg(renderer_test_tall_tile("40000"), 200, 200);
  rtest::Raster huge = rtest::render_svg(renderer_test_tall_tile("666666666666666666666666666"), 200, 200);
  int differing = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) differing += tall.at(x, y) != huge.at(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(huge.at(100, 100) >> 24, 0u);  // inside the square: no fill
  EXPECT_NE(huge.at(20, 100) >> 24, 0u);   // its stroke
}
