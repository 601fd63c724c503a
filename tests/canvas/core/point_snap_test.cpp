// Measure and pivot snapping: 8 points snap and 8.5 do not, definitions,
// guides and the system's own elements never attract the measure tool (a
// guide's children still do), a circle's centre is no vertex, a later
// vertex wins a tie, and the nine box points win only when strictly nearer.
#include <gtest/gtest.h>

#include "canvas/core/snapping.h"
#include "scene/core/reader.h"
#include "scene/structure/symbols.h"

namespace {

svgscene::Document pointSnapDoc() {
  return svgscene::parse_svg(
      R"~(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">)~"
      R"~(<defs><rect id="hidden" x="300" y="300" width="10" height="10"/></defs>)~"
      R"~(<rect id="r" x="10" y="10" width="100" height="50"/>)~"
      R"~(<circle id="c" cx="200" cy="200" r="20"/>)~"
      R"~(<line id="g1" data-vxm-guide="1" x1="0" y1="350" x2="400" y2="350"/>)~"
      R"~(<g id="vxm_marks"><rect x="50" y="300" width="5" height="5"/></g>)~"
      R"~(<g transform="translate(100,0)"><rect id="moved" x="10" y="10" width="100" height="50"/></g>)~"
      R"~(</svg>)~");
}

}  // namespace

TEST(PointSnap, MeasureVerticesAndTolerance) {
  const svgscene::Document doc = pointSnapDoc();
  const std::vector<svgscene::Point> v = vxm_measure_vertices(doc.root);
  auto has = [&](double x, double y) {
    return std::find(v.begin(), v.end(), svgscene::Point{x, y}) != v.end();
  };
  EXPECT_TRUE(has(110, 60));
  EXPECT_TRUE(has(220, 200));
  EXPECT_FALSE(has(200, 200)) << "a centre is no vertex";
  EXPECT_FALSE(has(300, 300)) << "definitions";
  EXPECT_FALSE(has(0, 350)) << "guides";
  EXPECT_TRUE(has(50, 300)) << "the children of a vxm_ element are walked";
  EXPECT_TRUE(has(210, 60)) << "through the group's transform";
  // At scale 2 (device pixels), 8 points (16 pixels at ratio 2) from a corner.
  const svgscene::Mat3 cam = svgscene::Mat3::scale(2, 2);
  struct Case {
    svgscene::Point pointer;
    bool snaps;
  } cases[] = {{{110 + 8, 60}, true}, {{110 + 8.5, 60}, false}, {{110, 60 - 8}, true}};
  for (const Case& c : cases) {
    double best = 16;
    svgscene::Point hit;
    EXPECT_EQ(vxm_snap_nearest_vertex(v, cam, cam.apply(c.pointer), &best, &hit), c.snaps) << c.pointer.x;
    if (c.snaps) {
      EXPECT_EQ(hit, (svgscene::Point{110, 60}));
    }
  }
}

TEST(PointSnap, TiesAndTheBoxPoints) {
  // Two vertices as near: the later one wins (its own position).
  const std::vector<svgscene::Point> tie{{0, 0}, {10, 0}};
  double best = 8;
  svgscene::Point hit;
  ASSERT_TRUE(vxm_snap_nearest_vertex(tie, {}, {5, 0}, &best, &hit));
  EXPECT_EQ(hit, (svgscene::Point{10, 0}));
  EXPECT_DOUBLE_EQ(best, 5);
  // The box centre with no vertex there; a vertex on a box corner keeps the tie.
  const svgscene::Rect box{0, 0, 100, 40};
  best = 8;
  ASSERT_TRUE(vxm_snap_box_points(box, {}, {52, 19}, &best, &hit));
  EXPECT_EQ(hit, (svgscene::Point{50, 20}));
  best = 8;
  ASSERT_TRUE(vxm_snap_nearest_vertex({{100, 0}}, {}, {97, 0}, &best, &hit));
  EXPECT_FALSE(vxm_snap_box_points(box, {}, {97, 0}, &best, &hit));
  EXPECT_EQ(hit, (svgscene::Point{100, 0}));
  best = 8;
  EXPECT_FALSE(vxm_snap_box_points(svgscene::Rect{}, {}, {0, 0}, &best, &hit)) << "an empty box";
  // The pivot's vertices: the listed subtree only, through its transform.
  const svgscene::Document doc = pointSnapDoc();
  const svgscene::Node* moved = svgscene::find_element_by_id(doc.root, "moved");
  const std::vector<svgscene::Point> pv = vxm_pivot_vertices(doc.root, {moved->nid});
  ASSERT_EQ(pv.size(), 4u);
  EXPECT_EQ(pv.front(), (svgscene::Point{110, 10}));
}
