// The creation tools' arithmetic: boxes by tool and modifier, grid snapping
// with and without origin, polygon and star vertices, the line's second
// point, and the tool groups.
#include "canvas/core/create_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "canvas/core/tool_ids.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void expectBox(const svgscene::Rect& r, double x0, double y0, double x1, double y1) {
  EXPECT_NEAR(r.xmin, x0, 1e-9);
  EXPECT_NEAR(r.ymin, y0, 1e-9);
  EXPECT_NEAR(r.xmax, x1, 1e-9);
  EXPECT_NEAR(r.ymax, y1, 1e-9);
}

TEST(CreateGeometry, BoxesByToolAndModifiers) {
  const VXMSnapGrid off;
  const VXMSnapGrid grid10{true, 10, 0};
  const VXMSnapGrid grid10at5{true, 10, 5};
  struct Case {
    const char* what;
    const char* tool;
    svgscene::Point a, b;
    bool shift, alt;
    VXMSnapGrid grid;
    double x0, y0, x1, y1;
  } cases[] = {
      {"rect A to B", "rect", {10, 20}, {40, 30}, false, false, off, 10, 20, 40, 30},
      {"rect B to A is the same", "rect", {40, 30}, {10, 20}, false, false, off, 10, 20, 40, 30},
      {"shift square towards the pointer", "rect", {10, 20}, {0, 50}, true, false, off, -20, 20, 10, 50},
      {"shift with zero offset counts as not beyond", "rect", {10, 10}, {10, 25}, true, false, off, -5, 10, 10, 25},
      {"shift and option centre a square", "rect", {10, 10}, {13, 5}, true, true, off, 5, 5, 15, 15},
      {"option centres", "roundedrect", {0, 0}, {4, 2}, false, true, off, -4, -2, 4, 2},
      // Origin and size snap separately: the far corner need not follow the pointer.
      {"grid snaps origin and size apart", "rect", {3, 3}, {27, 14}, false, false, grid10, 0, 0, 20, 10},
      {"origin 5 moves rect origins", "rectframe", {3, 3}, {27, 14}, false, false, grid10at5, 5, 5, 25, 15},
      {"ellipse by its box", "ellipse", {0, 0}, {20, 10}, false, false, off, 0, 0, 20, 10},
      {"ellipse shift circle on the pointer side", "ellipse", {0, 0}, {-20, 10}, true, false, off, -20, 0, 0, 20},
      {"ellipse option from centre", "ellipse", {5, 5}, {8, 9}, false, true, off, 2, 1, 8, 9},
      {"ellipse option shift", "ellipse", {5, 5}, {8, 9}, true, true, off, 1, 1, 9, 9},
      // The ellipse ignores the origin: centre 9 -> 10, radius 9 -> 10.
      {"ellipse ignores snap origin", "ellipse", {0, 0}, {18, 18}, false, false, grid10at5, 0, 0, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VXMCreateGeometry g = vxmCreateGeometry(c.tool, c.a, c.b, c.shift, c.alt, c.grid);
    expectBox(g.box, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(g.polyR, 0);
  }
}

TEST(CreateGeometry, PolygonsAndStars) {
  const VXMCreateGeometry right = vxmCreateGeometry("polygon", {0, 0}, {30, 0}, false, false, {});
  EXPECT_DOUBLE_EQ(right.polyR, 30);
  EXPECT_DOUBLE_EQ(right.polyRot, 0);
  // First vertex on the right, hexagon box 60 wide and 30·√3 tall.
  expectBox(right.box, -30, -15 * std::sqrt(3.0), 30, 15 * std::sqrt(3.0));

  // Shift points the first vertex up whatever the drag direction; Option does nothing.
  const VXMCreateGeometry up = vxmCreateGeometry("star", {0, 0}, {-3, 4}, true, true, {});
  EXPECT_DOUBLE_EQ(up.polyR, 5);
  EXPECT_DOUBLE_EQ(up.polyRot, -kPi / 2);
  const std::vector<svgscene::Point> v = vxmPolygonVertices({0, 0}, 5, up.polyRot, true);
  ASSERT_EQ(v.size(), 10u);
  EXPECT_NEAR(v[0].x, 0, 1e-12);
  EXPECT_NEAR(v[0].y, -5, 1e-12);
  EXPECT_NEAR(std::hypot(v[1].x, v[1].y), 2.5, 1e-12);  // inner radius r/2
  EXPECT_NEAR(up.box.ymin, -5, 1e-12);

  // The radius snaps without origin; radius 0 leaves the box empty.
  EXPECT_DOUBLE_EQ(vxmCreateGeometry("polygon", {0, 0}, {0, 14}, false, false, {true, 10, 5}).polyR, 10);
  const VXMCreateGeometry none = vxmCreateGeometry("star", {1, 1}, {1, 1}, false, false, {});
  EXPECT_TRUE(none.box.empty());
  EXPECT_EQ(none.polyR, 0);
}

TEST(CreateGeometry, SnapRuleAndConstraint) {
  const VXMSnapGrid g{true, 10, 5};
  EXPECT_DOUBLE_EQ(vxmSnapWithOrigin(11, g), 15);
  EXPECT_DOUBLE_EQ(vxmSnapWithOrigin(-5, {true, 10, 0}), -10);  // halves away from zero
  EXPECT_DOUBLE_EQ(vxmSnapNoOrigin(11, g), 10);
  EXPECT_DOUBLE_EQ(vxmSnapWithOrigin(11, {false, 10, 5}), 11);
  EXPECT_DOUBLE_EQ(vxmSnapWithOrigin(11, {true, 0, 5}), 11);
  const svgscene::Point c = vxmConstrain45({0, 0}, {10, 1});
  EXPECT_NEAR(c.x, std::hypot(10, 1), 1e-12);
  EXPECT_NEAR(c.y, 0, 1e-12);
  const svgscene::Point d = vxmConstrain45({1, 1}, {4, -2.2});  // nearest to -45°
  EXPECT_NEAR(d.x - 1, -(d.y - 1), 1e-12);
}

TEST(CreateGeometry, LineEnds) {
  const VXMSnapGrid grid{true, 10, 0};
  // The first point stays as pressed; the second snaps.
  VXMLineEnds l = vxmFinishLine({1, 1}, {19, 32}, false, false, grid);
  EXPECT_TRUE(l.created);
  EXPECT_EQ(l.start, (svgscene::Point{1, 1}));
  EXPECT_EQ(l.end, (svgscene::Point{20, 30}));
  // Option makes the first point the midpoint.
  l = vxmFinishLine({10, 10}, {20, 15}, false, true, {});
  EXPECT_EQ(l.start, (svgscene::Point{0, 5}));
  EXPECT_EQ(l.end, (svgscene::Point{20, 15}));
  // Shift keeps the distance and turns to 45°.
  l = vxmFinishLine({0, 0}, {10, 9}, true, false, {});
  EXPECT_NEAR(l.end.x, l.end.y, 1e-12);
  EXPECT_NEAR(std::hypot(l.end.x, l.end.y), std::hypot(10, 9), 1e-12);
  // Ends within 1e-4 on both axes create nothing.
  EXPECT_FALSE(vxmFinishLine({5, 5}, {5.00005, 5}, false, false, {}).created);
  EXPECT_TRUE(vxmFinishLine({5, 5}, {5.0002, 5}, false, false, {}).created);
}

TEST(ToolIds, GroupsAreExactStrings) {
  EXPECT_TRUE(vxmToolIsCreation("rectframe"));
  EXPECT_FALSE(vxmToolIsCreation("Rect"));
  EXPECT_FALSE(vxmToolIsCreation("text"));
  EXPECT_TRUE(vxmToolIsArrow("directselect"));
  EXPECT_FALSE(vxmToolIsArrow("multiselect"));
  EXPECT_TRUE(vxmToolIsAnchorEditing("convertanchor"));
  EXPECT_TRUE(vxmToolIsAnchorEditing("directselect"));
  EXPECT_FALSE(vxmToolIsAnchor("directselect"));
  EXPECT_TRUE(vxmToolIsFreehand("textpencil"));
  EXPECT_TRUE(vxmToolIsLinkHover("pdfreadselect"));
  EXPECT_FALSE(vxmToolIsLinkHover("directselect"));
  EXPECT_TRUE(vxmToolIsXform("xshear"));
  EXPECT_FALSE(vxmToolIsXform(""));
}

}  // namespace
