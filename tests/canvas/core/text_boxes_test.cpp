// Where drawing text lies: local and world boxes of point, area and on-path
// text, the text and orphan frame under a point (tolerance, stacking,
// rotation, hidden and locked content skipped), the texts a marquee touches
// and the selection's ink box.
#include "canvas/core/text_boxes.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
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
