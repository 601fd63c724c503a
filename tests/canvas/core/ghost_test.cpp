// The transform ghost's arithmetic: the gesture matrix and pivot of each
// gesture, the outlines of groups (each member through its own transform)
// and of texts (their box turns with the gesture), and the tolerance.
#include "canvas/core/ghost.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/core/reader.h"
#include "scene/geometry/element_geometry.h"
#include "scene/structure/symbols.h"

namespace {

void ghost_expect_point(svgscene::Point p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(Ghost, GestureMatrixAndPivot) {
  struct Case {
    const char* name;
    VXMGhostGesture g;
    svgscene::Point in, out, pivot;
    bool hasPivot;
  };
  VXMGhostGesture resize;
  resize.resizing = true, resize.sx = 2, resize.sy = 0.5, resize.ax = 10, resize.ay = 4;
  VXMGhostGesture rotate;
  rotate.rotating = true, rotate.angle = 90, rotate.rotCx = 10, rotate.rotCy = 10;
  VXMGhostGesture xscale = resize;  // the tool's kind and pivot win over the handle flags
  xscale.xformTool = true, xscale.xformKind = "scale", xscale.xformPivot = {0, 0};
  VXMGhostGesture shear;
  shear.xformTool = true, shear.xformKind = "shear", shear.xformShear = 45, shear.xformPivot = {0, 10};
  VXMGhostGesture reflect;
  reflect.xformTool = true, reflect.xformKind = "reflect", reflect.xformReflect = 45, reflect.xformPivot = {1, 1};
  VXMGhostGesture other;
  other.xformTool = true, other.xformKind = "twist", other.xformPivot = {3, 3};
  const Case cases[] = {
      {"resize", resize, {20, 8}, {30, 6}, {10, 4}, true},
      {"rotate", rotate, {20, 10}, {10, 20}, {10, 10}, true},
      {"tool scale", xscale, {20, 8}, {40, 4}, {0, 0}, true},
      {"shear", shear, {0, 20}, {10, 20}, {0, 10}, true},
      {"reflect", reflect, {3, 1}, {1, 3}, {1, 1}, true},
      {"unknown kind", other, {5, 6}, {5, 6}, {3, 3}, true},
      {"none", VXMGhostGesture(), {5, 6}, {5, 6}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ghost_expect_point(vxm_gesture_matrix(c.g).apply(c.in), c.out.x, c.out.y);
    svgscene::Point p{-1, -1};
    EXPECT_EQ(vxm_gesture_pivot(c.g, &p), c.hasPivot);
    if (c.hasPivot) ghost_expect_point(p, c.pivot.x, c.pivot.y);
  }
  EXPECT_EQ(vxm_ghost_tolerance(2), 0.25);
  EXPECT_EQ(vxm_ghost_tolerance(0), 0.5);
  EXPECT_EQ(vxm_ghost_tolerance(1e-7), 0.5);
}

TEST(Ghost, OutlinesOfGroupMembersAndTextBoxes) {
  const svgscene::Document doc = svgscene::parse_svg(
      R"~(<svg xmlns="http://www.w3.org/2000/svg"><g id="g" transform="translate(100 0)">)~"
      R"~(<rect x="0" y="0" width="10" height="10"/><line transform="scale(2)" x1="0" y1="0" x2="5" y2="0"/>)~"
      R"~(<text id="t" x="0" y="0">x</text></g><rect id="other" width="1" height="1"/></svg>)~");
  const uint64_t g = svgscene::find_element_by_id(doc.root, "g")->nid;
  int asked = 0;
  auto textBox = [&](const svgscene::Node& text, svgscene::Rect* b) {
    ++asked;
    EXPECT_EQ(text.attr("id"), "t");
    *b = {0, 0, 10, 5};
    return true;
  };
  const svgscene::Mat3 quarter = svgscene::Mat3::rotate(90);
  const auto lines = vxm_ghost_outlines(doc.root, {g, 999999}, quarter, 0.5, textBox);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(lines.size(), 3u);  // rect, line, text box; nothing for the missing node
  svgscene::Rect rect;
  for (const svgscene::Point& p : lines[0]) rect.add(p);
  // (100..110, 0..10) turned a quarter about the origin.
  EXPECT_NEAR(rect.xmin, -10, 1e-9);
  EXPECT_NEAR(rect.xmax, 0, 1e-9);
  EXPECT_NEAR(rect.ymin, 100, 1e-9);
  EXPECT_NEAR(rect.ymax, 110, 1e-9);
  ASSERT_EQ(lines[1].size(), 2u);
  ghost_expect_point(lines[1][1], 0, 110);  // the line's own scale: (10, 0) + 100
  ASSERT_EQ(lines[2].size(), 5u);           // a closed quadrilateral
  ghost_expect_point(lines[2][0], 0, 100);
  ghost_expect_point(lines[2][2], -5, 110);
  ghost_expect_point(lines[2][4], 0, 100);
  // Mapped into the polylines of an earlier frame (more of them, longer):
  // the same outlines, nothing of the earlier ones left.
  std::vector<std::vector<svgscene::Point>> kept(5, std::vector<svgscene::Point>(9, {7, 7}));
  const std::vector<VXMGhostShape> shapes = vxm_ghost_shapes(doc.root, {g}, 0.5, textBox);
  vxm_ghost_map_into(shapes, quarter, &kept);
  EXPECT_EQ(kept, lines);
}

// Shapes at several depths under turned, scaled and moved groups, asked in
// an order other than the document's (a group with one of its own members,
// and a nid that is not there): each shape's matrix is its world transform,
// the group's members follow it, and the shapes come in the selection's order.
TEST(Ghost, ShapesOfASelectionInItsOrderWithTheirWorldMatrices) {
  const svgscene::Document doc = svgscene::parse_svg(
      R"~(<svg xmlns="http://www.w3.org/2000/svg"><g transform="translate(10 5) rotate(30)">)~"
      R"~(<rect id="a" x="0" y="0" width="4" height="4" transform="scale(2 3)"/>)~"
      R"~(<g id="inner" transform="skewX(20) translate(-3 7)"><circle id="b" cx="1" cy="2" r="3"/>)~"
      R"~(<line id="c" x1="0" y1="0" x2="5" y2="1" transform="rotate(-75)"/></g></g>)~"
      R"~(<rect id="d" x="1" y="1" width="2" height="2" transform="translate(4 4)"/></svg>)~");
  auto nid = [&](const char* id) { return svgscene::find_element_by_id(doc.root, id)->nid; };
  const std::vector<uint64_t> selection = {nid("d"), nid("c"), 999999, nid("a"), nid("inner"), nid("b")};
  const std::vector<VXMGhostShape> shapes = vxm_ghost_shapes(doc.root, selection, 0.5, nullptr);
  // d, c, a, then inner's two members (b, c), then b again.
  const std::vector<std::pair<const char*, svgscene::Mat3>> want = {
      {"d", svgscene::world_transform(doc.root, nid("d"))},
      {"c", svgscene::world_transform(doc.root, nid("c"))},
      {"a", svgscene::world_transform(doc.root, nid("a"))},
      {"b", svgscene::world_transform(doc.root, nid("b"))},
      {"c", svgscene::world_transform(doc.root, nid("c"))},
      {"b", svgscene::world_transform(doc.root, nid("b"))}};
  ASSERT_EQ(shapes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_TRUE(shapes[i].world == want[i].second);
  }
  EXPECT_EQ(shapes[1].lines.size(), 1u);
  EXPECT_EQ(shapes[1].lines[0].size(), 2u);  // the line
  EXPECT_GT(shapes[3].lines[0].size(), 8u);  // the circle, flattened
}

}  // namespace
