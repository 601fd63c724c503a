// Scene queries the tools share: thread links of area text (chains, links to
// non-area text or to itself), paint order, shape boxes, and the end points
// of path commands with the closing anchor of a subpath.
#include "canvas/core/scene_support.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/structure/symbols.h"

namespace {

// Parses small SVG drawings and checks what the vxm_ queries answer about them. load() has to run
// first in a test on this class: it fills doc, which el() and nid() then search by id. The nids
// found there go back into the queries together with doc.root, and the answers are compared with
// values worked out by hand. The path and band tests need no drawing, so they use plain TEST and
// build their input as values.
class SceneSupport : public ::testing::Test {
 protected:
  // Replaces doc as a whole, so references from el() and nids taken before a second load() no
  // longer apply.
  void load(const std::string& body) {
    doc = svgscene::parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg">)" + body + "</svg>");
  }
  // The id must stand in the loaded body, because the lookup's result is dereferenced at once.
  const svgscene::Node& el(const char* id) const { return *svgscene::find_element_by_id(doc.root, id); }
  uint64_t nid(const char* id) const { return el(id).nid; }
  svgscene::Document doc;
};

TEST_F(SceneSupport, ThreadLinks) {
  // A, B and C form the chain, and C closes it by naming itself. D and E each name an element that
  // exists but cannot continue a thread.
  load(R"(<text id="A" data-vxm-area="10,10" data-vxm-thread-next="#B"/>)"
       R"(<text id="B" data-vxm-area="10,10" data-vxm-thread-next="C"/>)"
       R"(<text id="C" data-vxm-area="10,10" data-vxm-thread-next="#C"/>)"
       R"(<text id="D" data-vxm-area="10,10" data-vxm-thread-next="#R"/><rect id="R"/>)"
       R"(<text id="E" data-vxm-area="10,10" data-vxm-thread-next="#P"/><text id="P"/>)");
  EXPECT_EQ(vxm_thread_next_id(doc.root, el("A")), nid("B"));
  EXPECT_EQ(vxm_thread_next_id(doc.root, el("B")), nid("C"));  // without "#" too
  EXPECT_EQ(vxm_thread_next_id(doc.root, el("C")), 0u);        // to itself
  EXPECT_EQ(vxm_thread_next_id(doc.root, el("D")), 0u);        // a rect
  EXPECT_EQ(vxm_thread_next_id(doc.root, el("E")), 0u);        // text without an area
  // C's link to itself also names C, yet the answer has to be B.
  EXPECT_EQ(vxm_thread_prev_id(doc.root, nid("C")), nid("B"));
  EXPECT_EQ(vxm_thread_prev_id(doc.root, nid("B")), nid("A"));
  // No text links to A; 0 stands for no neighbour in this direction too.
  EXPECT_EQ(vxm_thread_prev_id(doc.root, nid("A")), 0u);
}

TEST_F(SceneSupport, PaintOrderAndShapeBoxes) {
  load(R"(<g id="g"><rect id="a" x="1" y="2" width="3" height="4"/></g><circle id="b" cx="5" cy="5" r="2"/>)"
       R"(<line id="flat" x1="0" y1="0" x2="10" y2="0"/><text id="t">x</text>)");
  EXPECT_TRUE(vxm_paints_above(doc.root, nid("b"), nid("a")));
  EXPECT_FALSE(vxm_paints_above(doc.root, nid("a"), nid("b")));
  EXPECT_TRUE(vxm_paints_above(doc.root, nid("a"), nid("g")));  // a child over its group
  EXPECT_TRUE(vxm_paints_above(doc.root, nid("a"), 99999));     // b missing
  // 0 is not treated like the unknown nid above: a missing element counts as painted below, while
  // 0 gives false.
  EXPECT_FALSE(vxm_paints_above(doc.root, nid("a"), 0));
  EXPECT_FALSE(vxm_paints_above(doc.root, nid("a"), nid("a")));
  svgscene::Rect box;
  ASSERT_TRUE(vxm_shape_box(el("a"), &box));
  // Rect holds two corners, not a size: x 1 + width 3 = 4 and y 2 + height 4 = 6.
  EXPECT_EQ(box, (svgscene::Rect{1, 2, 4, 6}));
  ASSERT_TRUE(vxm_shape_box(el("b"), &box));
  EXPECT_NEAR(box.xmin, 3, 1e-9);
  EXPECT_FALSE(vxm_shape_box(el("flat"), &box));  // no height
  EXPECT_FALSE(vxm_shape_box(el("t"), &box));
}

TEST(SceneSupportPath, CommandEnds) {
  // `set` is what the values become when the end is put at (7, 8), `moved` when it is shifted by
  // (7, 8). For the arc ending at (10, 20) that gives (7, 8) and (17, 28), with radii and flags
  // untouched. Control points stay put as well. H takes only the 7 and V only the 8. The returned
  // letter is upper case even for a relative command.
  struct Case {
    svgscene::PathSeg cmd;
    std::vector<double> set, moved;
    char letter;
  } cases[] = {
      {{'a', {5, 5, 0, 0, 1, 10, 20}}, {5, 5, 0, 0, 1, 7, 8}, {5, 5, 0, 0, 1, 17, 28}, 'A'},
      {{'C', {1, 1, 2, 2, 3, 3}}, {1, 1, 2, 2, 7, 8}, {1, 1, 2, 2, 10, 11}, 'C'},
      {{'q', {1, 1, 2, 2}}, {1, 1, 7, 8}, {1, 1, 9, 10}, 'Q'},
      {{'L', {1, 2}}, {7, 8}, {8, 10}, 'L'},
      {{'h', {4}}, {7}, {11}, 'H'},
      {{'V', {4}}, {8}, {12}, 'V'},
      {{'L', {1}}, {1}, {1}, 'L'},  // too short: unchanged
      {{'Z', {}}, {}, {}, 'Z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.cmd.cmd));
    // Both calls edit the segment in place, so each gets its own copy.
    svgscene::PathSeg set = c.cmd, moved = c.cmd;
    EXPECT_EQ(vxm_cmd_set_end(set, 7, 8), c.letter);
    EXPECT_EQ(set.values, c.set);
    EXPECT_EQ(vxm_cmd_move_end(moved, 7, 8), c.letter);
    EXPECT_EQ(moved.values, c.moved);
  }
}

TEST(SceneSupportPath, ClosingAnchor) {
  // Indices run M 0, L 1 to 3, Z 4; lastX shifts the point at index 3 away from the start at (0,
  // 0).
  auto tri = [](double lastX) {
    return std::vector<svgscene::PathSeg>{{'M', {0, 0}}, {'L', {10, 0}}, {'L', {5, 5}}, {'L', {lastX, 0}}, {'Z', {}}};
  };
  EXPECT_EQ(vxm_closing_anchor_of(tri(0), 3), 0);
  // A gap of 1e-5 is already too wide to count as closed.
  EXPECT_EQ(vxm_closing_anchor_of(tri(1e-5), 3), -1);
  EXPECT_EQ(vxm_closing_anchor_of(tri(0), 2), -1);  // not followed by Z
  // Index 4 is the Z itself, which has no end point to compare.
  EXPECT_EQ(vxm_closing_anchor_of(tri(0), 4), -1);
  // The second subpath's own M counts.
  std::vector<svgscene::PathSeg> two = tri(0);
  // The first subpath fills 0 to 4, so this M is at 5, the anchor at (20, 20) is 7 and its Z is 8.
  two.insert(two.end(), {{'M', {20, 20}}, {'L', {30, 20}}, {'L', {20, 20}}, {'Z', {}}});
  EXPECT_EQ(vxm_closing_anchor_of(two, 7), 5);
}

}  // namespace

namespace {

TEST_F(SceneSupport, NodesWorldBoxMapsTheSubtreeAndSkipsGuides) {
  // `out` lies outside the group and would stretch the box to 501 if it were counted.
  load(R"~(<g id="g" transform="translate(100 0)"><rect id="a" x="0" y="0" width="10" height="10"/>)~"
       R"~(<g transform="rotate(90)"><rect id="b" x="0" y="0" width="20" height="5"/></g></g>)~"
       R"(<rect id="out" x="500" y="500" width="1" height="1"/>)"
       R"(<g id="vxm_guides_layer"><line id="gl" x1="-1000" y1="0" x2="1000" y2="0"/></g>)");
  svgscene::Rect box;
  vxm_nodes_world_box(doc.root, svgscene::Mat3(), {nid("g")}, box);
  // b turned a quarter: (0,0)-(20,5) becomes (-5,0)-(0,20), then moved by 100.
  EXPECT_EQ(box, (svgscene::Rect{95, 0, 110, 20}));
  svgscene::Rect one;
  // Asked for alone, `a` still gets its parent's translate: 0 to 10 becomes 100 to 110.
  vxm_nodes_world_box(doc.root, svgscene::Mat3(), {nid("a")}, one);
  EXPECT_EQ(one, (svgscene::Rect{100, 0, 110, 10}));
  svgscene::Rect guides;
  // The line is named directly, yet its place in the guides layer keeps it out and the box stays
  // empty.
  vxm_nodes_world_box(doc.root, svgscene::Mat3(), {nid("gl")}, guides);
  EXPECT_TRUE(guides.empty());
}

TEST(SceneSupportBands, MoveBandsMergeAndCollapse) {
  using B = VXMPaintBand;
  // Sorted, touching and nested intervals merged; separate ones kept apart.
  EXPECT_EQ(vxm_move_bands({{7, 9}, {2, 4}, {4, 6}, {3, 4}}), (std::vector<B>{{2, 6}, {7, 9}}));
  EXPECT_TRUE(vxm_move_bands({}).empty());
  // Nine separate bands become one from the start to the topmost end.
  std::vector<B> nine;
  // The bands are {1, 2}, {11, 12} up to {81, 82}; none touch, so only their number can cause the
  // collapse.
  for (uint32_t i = 0; i < 9; ++i) nine.push_back({10 * i + 1, 10 * i + 2});
  EXPECT_EQ(vxm_move_bands(nine), (std::vector<B>{{0, 82}}));
  nine.pop_back();
  // Eight separate bands are still returned as they are, which puts the limit between 8 and 9.
  EXPECT_EQ(vxm_move_bands(nine).size(), 8u);
}

}  // namespace
