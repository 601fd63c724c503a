// Where drawing text lies: local and world boxes of point, area and on-path
// text, the text and orphan frame under a point (tolerance, stacking,
// rotation, hidden and locked content skipped), the texts a marquee touches
// and the selection's ink box.
#include "canvas/core/text_boxes.h"

#include <gtest/gtest.h>

#include <memory>

#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"
#include "scene/render/text_runs.h"
#include "scene/structure/symbols.h"
#include "scene/text/text_engine.h"

namespace {

class TextBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = svgscene::shared_usable_text_engine();
    if (!engine) GTEST_SKIP() << "no usable font";
  }
  void load(const std::string& body) {
    doc = svgscene::parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg">)" + body + "</svg>");
  }
  const svgscene::Node& el(const char* id) const { return *svgscene::find_element_by_id(doc.root, id); }
  uint64_t nid(const char* id) const { return el(id).nid; }
  svgscene::Rect local(const char* id) const {
    svgscene::Rect b;
    EXPECT_TRUE(vxm_text_local_box(doc.root, el(id), engine, &b)) << id;
    return b;
  }
  svgscene::TextEngine* engine = nullptr;
  svgscene::Document doc;
};

TEST_F(TextBoxes, LocalBoxesOfPointAreaAndEmptyText) {
  load(R"(<text id="s" x="10" y="50" font-size="20">Hello</text>)"
       R"(<text id="m" x="10" y="50" font-size="20" text-anchor="middle">Hello</text>)"
       R"(<text id="e" x="10" y="50" font-size="20" text-anchor="end">Hello</text>)"
       R"(<text id="two" x="0" y="0" font-size="20">Hello<tspan x="0" y="100">Hello</tspan></text>)"
       R"(<text id="area" x="3" y="4" data-vxm-area="0,0">x</text>)"
       R"(<text id="area2" x="3" y="4" data-vxm-area="40.5,20">x</text>)"
       R"(<text id="none" x="7" y="9" font-size="20"></text><rect id="r" width="1" height="1"/>)");
  const svgscene::Rect s = local("s");
  const double w = s.width();
  EXPECT_GT(w, 20);
  EXPECT_EQ(s.xmin, 10);
  EXPECT_LT(s.ymin, 50);
  EXPECT_GT(s.ymax, 50);
  EXPECT_NEAR(local("m").xmin, 10 - w / 2, 1e-9);
  EXPECT_NEAR(local("e").xmax, 10, 1e-9);
  const svgscene::Rect two = local("two");
  EXPECT_NEAR(two.width(), w, 1e-9);
  EXPECT_NEAR(two.ymax - 100, s.ymax - 50, 1e-9);  // the union of both lines
  EXPECT_EQ(local("area"), (svgscene::Rect{3, 4, 4, 5}));  // at least 1 by 1
  EXPECT_EQ(local("area2"), (svgscene::Rect{3, 4, 43.5, 24}));
  const svgscene::Rect none = local("none");
  EXPECT_EQ(none.xmin, 7);
  EXPECT_EQ(none.xmax, 7);
  EXPECT_NEAR(none.height(), s.height(), 1e-9);  // one space of the same font
  EXPECT_FALSE(vxm_text_local_box(doc.root, el("r"), engine, nullptr));
  EXPECT_FALSE(vxm_text_local_box(doc.root, el("s"), nullptr, nullptr));
}

// The drawing with the first text node of element #id cut in two
// neighbouring text nodes at byte `at` (as a move of a span out of the text
// leaves them); no cut when at is 0.
std::unique_ptr<svgscene::Scene> scene_with_cut(const std::string& svg, const char* id, size_t at) {
  svgscene::Document d = svgscene::parse_svg(svg);
  std::vector<svgscene::Node*> todo{&d.root};
  while (at && !todo.empty()) {
    svgscene::Node* n = todo.back();
    todo.pop_back();
    if (n->is_element() && n->attr("id") == id) {
      for (size_t i = 0; i < n->children.size(); ++i) {
        if (n->children[i].kind != svgscene::NodeKind::Text) continue;
        svgscene::Node second = n->children[i];
        second.raw = n->children[i].raw.substr(at);
        n->children[i].raw.resize(at);
        n->children.insert(n->children.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(second));
        return std::make_unique<svgscene::Scene>(std::move(d));
      }
    }
    for (svgscene::Node& c : n->children) todo.push_back(&c);
  }
  if (at) ADD_FAILURE() << "no text node in #" << id;
  return std::make_unique<svgscene::Scene>(std::move(d));
}

// The box of the pixels the renderer draws with some ink (alpha over 64).
svgscene::Rect drawn_ink(svgscene::Scene& scene, int w, int h) {
  auto surface = gfx::Surface::MakeRaster(w, h);
  surface->getCanvas()->clear(0);
  svgscene::SceneRenderer r(&scene);
  r.draw(surface->getCanvas(), svgscene::Rect{});
  svgscene::Rect ink;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((surface->getPixel(x, y) >> 24) > 64) {
        ink.add_point(x, y);
        ink.add_point(x + 1, y + 1);
      }
  return ink;
}

// The canvas boxes and baselines of a text are those of the glyphs the
// renderer draws: a text whose characters stand in neighbouring text nodes
// or in spans that only paint otherwise (cut inside a kerning pair or a
// ligature) has the box and baselines of the same text in one node, and the
// box holds the drawn pixels; white space the renderer collapses or trims
// takes no room.
TEST_F(TextBoxes, BoxesAndBaselinesAreThoseOfTheDrawnGlyphs) {
  struct Case {
    const char* name;
    std::string cut;    // the drawing measured, #t its text
    size_t at;          // where #t's first text node is cut (0: not)
    std::string whole;  // the same glyphs in one text node
  };
  auto svg = [](const std::string& text) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" font-size="100">)" + text + "</svg>";
  };
  const Case cases[] = {
      {"kerning pair in two nodes", svg(R"(<text id="t" x="10" y="120">AV</text>)"), 1,
       svg(R"(<text id="t" x="10" y="120">AV</text>)")},
      {"kerning pair over a span", svg(R"(<text id="t" x="10" y="120">T<tspan fill="red">o</tspan></text>)"), 0,
       svg(R"(<text id="t" x="10" y="120">To</text>)")},
      {"ligature in two nodes", svg(R"(<text id="t" x="10" y="120">office</text>)"), 2,
       svg(R"(<text id="t" x="10" y="120">office</text>)")},
      {"anchor middle", svg(R"(<text id="t" x="300" y="120" text-anchor="middle">AVA</text>)"), 2,
       svg(R"(<text id="t" x="300" y="120" text-anchor="middle">AVA</text>)")},
      {"anchor end", svg(R"(<text id="t" x="500" y="120" text-anchor="end">To<tspan fill="red">To</tspan></text>)"),
       1, svg(R"(<text id="t" x="500" y="120" text-anchor="end">ToTo</text>)")},
      {"span lines with position lists",
       svg(R"(<text id="t" x="10 90" y="120">WAV<tspan id="s" x="40 80 120" y="260">AVA</tspan></text>)"), 2,
       svg(R"(<text id="t" x="10" y="120">W<tspan x="90">AV</tspan><tspan x="40" y="260">A</tspan>)"
           R"(<tspan x="80">V</tspan><tspan x="120">A</tspan></text>)")},
      {"rotated", svg(R"~(<text id="t" x="150" y="200" transform="rotate(30 150 200)">AVA</text>)~"), 1,
       svg(R"~(<text id="t" x="150" y="200" transform="rotate(30 150 200)">AVA</text>)~")},
      {"white space of an indented text", svg("<text id=\"t\" x=\"10\" y=\"120\">\n    <tspan>AV</tspan>\n  </text>"),
       0, svg(R"(<text id="t" x="10" y="120"><tspan>AV</tspan></text>)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cut = scene_with_cut(c.cut, "t", c.at);
    auto whole = scene_with_cut(c.whole, "t", 0);
    const svgscene::Node& t = *svgscene::find_element_by_id(cut->root(), "t");
    const svgscene::Node& w = *svgscene::find_element_by_id(whole->root(), "t");
    svgscene::Rect got, want, world;
    ASSERT_TRUE(vxm_text_local_box(cut->root(), t, engine, &got));
    ASSERT_TRUE(vxm_text_local_box(whole->root(), w, engine, &want));
    EXPECT_NEAR(got.xmin, want.xmin, 1e-6);
    EXPECT_NEAR(got.xmax, want.xmax, 1e-6);
    EXPECT_NEAR(got.ymin, want.ymin, 1e-6);
    EXPECT_NEAR(got.ymax, want.ymax, 1e-6);
    std::vector<VXMTextBaseline> gotLines, wantLines;
    ASSERT_TRUE(vxm_text_baselines(cut->root(), t, engine, &gotLines, nullptr));
    ASSERT_TRUE(vxm_text_baselines(whole->root(), w, engine, &wantLines, nullptr));
    ASSERT_EQ(gotLines.size(), wantLines.size());
    for (size_t i = 0; i < gotLines.size(); ++i) {
      EXPECT_NEAR(gotLines[i].from.x, wantLines[i].from.x, 1e-6);
      EXPECT_NEAR(gotLines[i].to.x, wantLines[i].to.x, 1e-6);
      EXPECT_EQ(gotLines[i].from.y, wantLines[i].from.y);
    }
    // The drawn glyphs lie inside the world box (a pixel of antialiasing
    // aside) and, unturned, reach within a few pixels of its left and right
    // edges (the side bearings).
    ASSERT_TRUE(vxm_text_world_box(cut->root(), t, engine, &world));
    const svgscene::Rect ink = drawn_ink(*cut, 600, 400);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.xmin, world.xmin - 1);
    EXPECT_LE(ink.xmax, world.xmax + 1);
    EXPECT_GE(ink.ymin, world.ymin - 1);
    EXPECT_LE(ink.ymax, world.ymax + 1);
    if (!t.has_attr("transform")) {
      EXPECT_LT(ink.xmin - world.xmin, 12);
      EXPECT_LT(world.xmax - ink.xmax, 12);
    }
  }
}

TEST_F(TextBoxes, TextOnAPathFollowsThePath) {
  load(R"(<path id="p" d="M0 100 L0 0"/>)"
       R"(<text id="t" font-size="10"><textPath href="#p">abc</textPath></text>)");
  const svgscene::Rect b = local("t");
  // Running up a vertical line the glyphs lie across x and along y.
  EXPECT_GT(b.height(), b.width());
  EXPECT_GE(b.ymin, -1e-6);
  EXPECT_LE(b.ymax, 100 + 1e-6);
  EXPECT_LT(b.width(), 20);
}

// The box of text on a path holds the glyphs the renderer lays on it, and
// ends where they end: letter spacing, units, spans not displayed and the
// white space the renderer collapses count as they do in the drawing.
TEST_F(TextBoxes, TextOnAPathBoxEndsWithTheDrawnGlyphs) {
  struct Case {
    const char* name;
    std::string text;  // the text #t on the path #p
    double spacing;    // added after the last glyph too: inside the box
  };
  const Case cases[] = {
      {"letter spacing", R"(<text id="t" font-size="60"><textPath href="#p" letter-spacing="30">AVAV</textPath></text>)", 30},
      {"font size in points", R"(<text id="t" font-size="45pt"><textPath href="#p">AVAV</textPath></text>)", 0},
      {"span not displayed",
       R"(<text id="t" font-size="60"><textPath href="#p">AV<tspan display="none">WWWW</tspan>AV</textPath></text>)", 0},
      {"indented white space", "<text id=\"t\" font-size=\"60\"><textPath href=\"#p\">\n      AVA\n    </textPath></text>", 0},
      // Every glyph drawn counts, not only the first textPath's.
      {"two textPaths", R"(<path id="q" d="M10 250 H590" fill="none"/><text id="t" font-size="60">)"
                        R"(<textPath href="#p">AV</textPath><textPath href="#q">WAVES</textPath></text>)", 0},
      {"straight text after a textPath",
       R"(<text id="t" font-size="60"><textPath href="#p">AV</textPath>WAVES</text>)", 0},
      {"straight text before a textPath",
       R"(<text id="t" x="10" y="60" font-size="60">WAVES<textPath href="#p">AV</textPath></text>)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = scene_with_cut(
        R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="p" d="M10 150 H590" fill="none"/>)" + c.text + "</svg>",
        "t", 0);
    const svgscene::Node& t = *svgscene::find_element_by_id(scene->root(), "t");
    svgscene::Rect box;
    ASSERT_TRUE(vxm_text_local_box(scene->root(), t, engine, &box));
    const svgscene::Rect ink = drawn_ink(*scene, 600, 300);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.xmin, box.xmin - 1);
    EXPECT_LE(ink.xmax, box.xmax + 1);
    EXPECT_GE(ink.ymin, box.ymin - 1);
    EXPECT_LE(ink.ymax, box.ymax + 1);
    EXPECT_LT(ink.xmin - box.xmin, 8);
    EXPECT_LT(box.xmax - ink.xmax, 8 + c.spacing);
    EXPECT_LT(ink.ymin - box.ymin, 25);  // the box reaches the font's ascent, the ink its capitals
    EXPECT_LT(box.ymax - ink.ymax, 25);
  }
}

TEST_F(TextBoxes, HitPicksTheTopmostWithinThreeUnits) {
  load(R"(<text id="a" x="0" y="50" font-size="20">Hello</text>)"
       R"(<text id="b" x="0" y="50" font-size="20">Hello</text>)"
       R"~(<text id="rot" x="200" y="0" font-size="20" transform="rotate(45 200 0)">Hello</text>)~");
  const svgscene::Rect box = local("a");
  const double midY = (box.ymin + box.ymax) / 2;
  EXPECT_EQ(vxm_text_hit_at(doc.root, engine, {5, midY}), nid("b"));
  EXPECT_EQ(vxm_text_hit_at(doc.root, engine, {-2.5, midY}), nid("b"));
  EXPECT_EQ(vxm_text_hit_at(doc.root, engine, {-3.5, midY}), 0u);
  // The rotated text is hit inside its turned box, not in the corners of
  // the axis-aligned box around it.
  const svgscene::Rect r = local("rot");
  const svgscene::Mat3 m = svgscene::Mat3::rotate_about(45, 200, 0);
  const svgscene::Point inside = m.apply((r.xmin + r.xmax) / 2, (r.ymin + r.ymax) / 2);
  EXPECT_EQ(vxm_text_hit_at(doc.root, engine, inside), nid("rot"));
  svgscene::Rect aabb;
  for (double x : {r.xmin, r.xmax})
    for (double y : {r.ymin, r.ymax}) aabb.add(m.apply(x, y));
  EXPECT_EQ(vxm_text_hit_at(doc.root, engine, {aabb.xmin + 0.5, aabb.ymin + 0.5}), 0u);
}

TEST_F(TextBoxes, HiddenAndLockedTextNeverWinsAPress) {
  // Text in a hidden layer, in a locked group, hidden itself or inside
  // definitions lies over the visible one at the same place.
  load(R"(<g id="L1"><title>1</title><text id="seen" x="0" y="50" font-size="20">Hello</text></g>)"
       R"(<g id="L2" display="none"><title>2</title><text x="0" y="50" font-size="20">Hello</text></g>)"
       R"(<g data-vxm-locked="true"><text x="0" y="50" font-size="20">Hello</text></g>)"
       R"(<text x="0" y="50" font-size="20" visibility="hidden">Hello</text>)"
       R"(<text x="0" y="50" font-size="20" locked="1">Hello</text>)"
       R"(<defs><text x="0" y="50" font-size="20">Hello</text></defs>)"
       R"(<g visibility="collapse"><rect data-vxm-area-text="#gone" x="0" y="0" width="50" height="50"/></g>)");
  EXPECT_EQ(vxm_text_hit_at(doc.root, engine, {5, 45}), nid("seen"));
  EXPECT_EQ(vxm_orphan_area_frame_hit_at(doc.root, {5, 45}), 0u);
}

TEST_F(TextBoxes, OrphanFrames) {
  load(R"(<rect id="o" data-vxm-area-text="#gone" x="0" y="0" width="50" height="50"/>)"
       R"(<rect id="r" data-vxm-area-text="#shape" x="100" y="0" width="50" height="50"/><circle id="shape" r="1"/>)"
       R"(<rect id="k" data-vxm-area-text="#t" x="200" y="0" width="50" height="50"/>)"
       R"(<text id="t" data-vxm-area-shape="#elsewhere" data-vxm-area="10,10">x</text>)"
       R"(<rect id="flat" data-vxm-area-text="#gone" x="300" y="0" width="0" height="50"/>)");
  EXPECT_EQ(vxm_orphan_area_frame_hit_at(doc.root, {-2.5, 10}), nid("o"));
  EXPECT_EQ(vxm_orphan_area_frame_hit_at(doc.root, {-3.5, 10}), 0u);
  EXPECT_EQ(vxm_orphan_area_frame_hit_at(doc.root, {120, 10}), nid("r"));  // names no text
  EXPECT_EQ(vxm_orphan_area_frame_hit_at(doc.root, {220, 10}), 0u);        // names a text
  EXPECT_EQ(vxm_orphan_area_frame_hit_at(doc.root, {300, 10}), 0u);        // no size
}

TEST_F(TextBoxes, MarqueeAddsVisibleTextsOnce) {
  load(R"(<text id="a" x="0" y="50" font-size="20">Hello</text>)"
       R"(<g display="none"><text id="h" x="0" y="50" font-size="20">Hello</text></g>)"
       R"(<text id="far" x="500" y="500" font-size="20">Hello</text>)");
  const svgscene::Rect a = local("a");
  std::vector<uint64_t> out{nid("a")};
  vxm_append_texts_in_rect(doc.root, engine, svgscene::Rect{a.xmax, a.ymax, a.xmax + 10, a.ymax + 10}, out);
  EXPECT_EQ(out, std::vector<uint64_t>{nid("a")});  // touching counts, no duplicate
  out.clear();
  vxm_append_texts_in_rect(doc.root, engine, svgscene::Rect{-100, -100, 200, 200}, out);
  EXPECT_EQ(out, std::vector<uint64_t>{nid("a")});
  // What the marquee found before the texts keeps its order; each touching
  // box's id comes once, after it, in the boxes' order.
  const svgscene::Rect box{0, 0, 10, 10}, away{50, 50, 60, 60};
  std::vector<uint64_t> found{7, 42, 9};
  vxm_append_boxes_in_rect({{5, away}, {11, box}, {42, box}, {11, box}, {3, box}}, svgscene::Rect{-1, -1, 20, 20},
                           found);
  EXPECT_EQ(found, (std::vector<uint64_t>{7, 42, 9, 11, 3}));
}

TEST_F(TextBoxes, InkBoxGrowsByTheStrokeReach) {
  load(R"(<rect id="r" x="0" y="0" width="10" height="10" stroke="red" stroke-width="4"/>)"
       R"~(<g id="g" transform="scale(2)"><rect x="0" y="0" width="10" height="10" stroke="red" stroke-width="4"/></g>)~"
       R"(<rect id="n" x="0" y="0" width="10" height="10" stroke="none" stroke-width="4"/>)"
       // Guides layers, by id or by mark, reach nowhere; an empty mark is none.
       R"(<g id="h"><g id="vxm_guides_layer"><path d="M0 0 H500" stroke="red" stroke-width="9"/></g>)"
       R"(<g data-vxm-guides-layer="1"><rect x="-90" width="5" height="5" stroke="red"/></g>)"
       R"(<g data-vxm-guides-layer=""><rect x="0" y="0" width="10" height="10" stroke="red" stroke-width="2"/></g></g>)");
  const svgscene::Rect geom{0, 0, 10, 10};
  // A centred stroke reaches half its width outside.
  EXPECT_EQ(vxm_selection_ink_box(doc.root, {nid("r")}, geom), (svgscene::Rect{-2, -2, 12, 12}));
  EXPECT_EQ(vxm_selection_ink_box(doc.root, {nid("g")}, svgscene::Rect()), (svgscene::Rect{-4, -4, 24, 24}));
  EXPECT_EQ(vxm_selection_ink_box(doc.root, {nid("n")}, geom), geom);
  EXPECT_EQ(vxm_selection_ink_box(doc.root, {nid("h")}, svgscene::Rect()), (svgscene::Rect{-1, -1, 11, 11}));
  svgscene::Rect texts;
  vxm_add_text_world_boxes(doc.root, nid("g"), engine, texts);
  EXPECT_TRUE(texts.empty());
}

}  // namespace
