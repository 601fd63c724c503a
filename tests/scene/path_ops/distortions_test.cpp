// The cubic contour form and the distortions: Punk & Bloat, Twirl, Free
// Distort, Zig Zag and Scribble and Tweak. Their geometry is the system's own
// arithmetic, so points are compared exactly or to 1e-9.
#include <gtest/gtest.h>

#include <cmath>

#include "../geometry/undo_step.h"
#include "scene/geometry/distortions.h"
#include "scene/geometry/path_measure.h"

using namespace svgscene;

namespace {

// The square has its centre at (5,5) and sides 10 long. The expected midpoints, shifted corners
// and zigzag points in the tests below are worked out from these numbers.
const char* const kDistortionsSquare = "M0 0 L10 0 L10 10 L0 10 Z";

// Goes through the contour form and back to text. The output uses the writer's own spacing, so
// even a path whose geometry is unchanged comes back as "M 0 0 L 5 0" and not as it was typed.
std::string round_trip(const std::string& d) { return path_to_d(from_cubic_contours(to_cubic_contours(parse_path(d)))); }

}  // namespace

// The first two cases show that a straight closing line is folded into Z while a closing curve
// must stay. A quadratic is raised to a cubic with controls two thirds of the way to its own: from
// (0,0) towards (10,0) gives 6.66667, and from (10,10) towards (10,0) gives y 3.33333. Zero-length
// lines and lone moves vanish, and drawing on after Z opens a new contour at the old start point.
TEST(CubicContours, RoundTrip) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"M0 0 L10 0 L10 10 L0 0 Z", "M 0 0 L 10 0 L 10 10 Z"},
      {"M0 0 L10 0 C10 5 5 10 0 0 Z", "M 0 0 L 10 0 C 10 5 5 10 0 0 Z"},
      {"M0 0 Q10 0 10 10", "M 0 0 C 6.66667 0 10 3.33333 10 10"},
      {"M0 0 L0 0 L5 0 M7 7", "M 0 0 L 5 0"},
      {"M0 0 L5 0 Z L0 5", "M 0 0 L 5 0 Z M 0 0 L 0 5"},
      {"M5 5", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.in), c.out) << c.in;
  // A half circle over a chord of 10 becomes two cubics, and its end point must match exactly,
  // with no rounding from the arc conversion.
  const auto arc = to_cubic_contours(parse_path("M0 0 A5 5 0 0 1 10 0"));
  ASSERT_EQ(arc.size(), 1u);
  EXPECT_EQ(arc[0].segments.size(), 2u);
  EXPECT_EQ(arc[0].segments.back().p3, (Point{10, 0}));
  // At t = 0.5 the two inner controls weigh 3/8 each, so y is 3/8·4 + 3/8·4 = 3.
  EXPECT_NEAR(cubic_point_at({{0, 0}, {0, 4}, {10, 4}, {10, 0}}, 0.5).y, 3, 1e-12);
}

TEST(CubicContours, WarpSplitsByStep) {
  const auto line = to_cubic_contours(parse_path("M0 0 L30 0"));
  // The identity map leaves the geometry alone, so the checks see only how the step splits a
  // segment.
  const auto id = [](Point p) { return p; };
  EXPECT_EQ(warp_cubic_contours(line, id, 10)[0].segments.size(), 6u);  // polygon length 60
  // A step of 0 turns splitting off instead of dividing by zero. A step of 0.001 would ask for
  // 60000 pieces, and the count stops at 64.
  EXPECT_EQ(warp_cubic_contours(line, id, 0)[0].segments.size(), 1u);
  EXPECT_EQ(warp_cubic_contours(line, id, 0.001)[0].segments.size(), 64u);
  const auto pieces = warp_cubic_contours(line, id, 10)[0].segments;
  // The third of six pieces ends at t = 3/6, the middle of the line. The last end point is
  // compared exactly, so splitting must not let it drift.
  EXPECT_NEAR(pieces[2].p3.x, 15, 1e-12);
  EXPECT_EQ(pieces.back().p3, (Point{30, 0}));
}

TEST(PunkBloat, MidpointsMoveEndsStay) {
  SceneDoc doc(std::string("<svg><path id=\"p\" d=\"") + kDistortionsSquare + "\"/><path id=\"m\" d=\"M3 3\"/></svg>");
  EXPECT_FALSE(punk_bloat_selection(doc.scene, {doc.nid("p")}, 0).applied);
  const std::string before = doc.text();
  // The lone move has no segment to bend, so it counts as unchanged and keeps its original text
  // "M3 3" instead of being written out again.
  const SelectionEffectResult r = punk_bloat_selection(doc.scene, {doc.nid("p"), doc.nid("m")}, 50);
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.unchanged, 1);
  EXPECT_EQ(doc.attr("m", "d"), "M3 3");
  const auto contours = to_cubic_contours(parse_path(doc.attr("p", "d")));
  ASSERT_EQ(contours.size(), 1u);
  ASSERT_EQ(contours[0].segments.size(), 4u);
  // Through the six-digit path text: within 1e-5.
  const Point top = cubic_point_at(contours[0].segments[0], 0.5);
  EXPECT_NEAR(top.x, 5, 1e-5);
  // The top side's midpoint (5,0) lies 5 from the centre (5,5). At 50 percent it moves away by
  // half of that, to y = -2.5, while the corners stay exactly where they were.
  EXPECT_NEAR(top.y, -2.5, 1e-5);
  EXPECT_EQ(contours[0].segments[0].p0, (Point{0, 0}));
  EXPECT_EQ(contours[0].segments[0].p3, (Point{10, 0}));
  expect_one_undo_step(doc, before, "Punk & Bloat");
  // At -100 percent every midpoint reaches the centre.
  const auto punk = to_cubic_contours(punk_bloat_path(parse_path(kDistortionsSquare), -1));
  for (const auto& s : punk[0].segments) {
    EXPECT_NEAR(cubic_point_at(s, 0.5).x, 5, 1e-9);
    EXPECT_NEAR(cubic_point_at(s, 0.5).y, 5, 1e-9);
  }
}

TEST(Twirl, TurnsInsideTheRadius) {
  SceneDoc doc(R"(<svg><line id="l" x1="0" y1="0" x2="40" y2="0"/><path id="p" d="M0 0 L10 0 L10 10 L0 10 Z"/></svg>)");
  EXPECT_FALSE(twirl_selection(doc.scene, {doc.nid("l")}, 0).applied);
  EXPECT_FALSE(twirl_selection(doc.scene, {doc.nid("l")}, NAN).applied);
  const std::string before = doc.text();
  ASSERT_TRUE(twirl_selection(doc.scene, {doc.nid("l")}, 90).applied);
  EXPECT_EQ(doc.el("l").name, "path");
  const PathData twirled = parse_path(doc.attr("l", "d"));
  // The line's two ends must not move at all. Its box starts with no height, so a height above 1
  // can come only from the turned inner points.
  EXPECT_EQ(cmd_end_point(twirled.cmds.front()), (Point{0, 0}));
  EXPECT_EQ(cmd_end_point(twirled.cmds.back()), (Point{40, 0}));
  EXPECT_GT(path_bounds(twirled).height(), 1);
  expect_one_undo_step(doc, before, "Twirl");
  // The selection command takes 7200 degrees as 3600.
  const std::string square_doc = std::string("<svg><path id=\"p\" d=\"") + kDistortionsSquare + "\"/></svg>";
  SceneDoc a(square_doc), b(square_doc);
  twirl_selection(a.scene, {a.nid("p")}, 7200);
  twirl_selection(b.scene, {b.nid("p")}, 3600);
  EXPECT_EQ(a.attr("p", "d"), b.attr("p", "d"));
}

TEST(FreeDistort, AffineAndPerspective) {
  SceneDoc doc(std::string("<svg><path id=\"p\" d=\"") + kDistortionsSquare + "\"/><line id=\"h\" x2=\"10\"/></svg>");
  EXPECT_FALSE(free_distort_selection(doc.scene, {doc.nid("p")}, 0, 0, 0, 0, 0, 0, 0, 0).applied);
  // A box of no height: nothing to distort.
  EXPECT_FALSE(free_distort_selection(doc.scene, {doc.nid("h")}, 0.5, 0, 0.5, 0, 0.5, 0, 0.5, 0).applied);
  const std::string before = doc.text();
  // The eight numbers are x and y shifts for the four corners, as fractions of the box. Half of
  // the width 10 on every corner moves the whole square by 5, and straight sides must then stay
  // lines, hence no C in the text.
  ASSERT_TRUE(free_distort_selection(doc.scene, {doc.nid("p")}, 0.5, 0, 0.5, 0, 0.5, 0, 0.5, 0).applied);
  EXPECT_EQ(doc.attr("p", "d").substr(0, 8), "M 5 0 L ");
  EXPECT_EQ(doc.attr("p", "d").find('C'), std::string::npos);
  const Rect moved = path_bounds(parse_path(doc.attr("p", "d")));
  EXPECT_EQ(moved.xmin, 5);
  EXPECT_EQ(moved.xmax, 15);
  expect_one_undo_step(doc, before, "Free Distort");

  // Only the second corner moves, from (10,0) to (15,0), so the right side now runs from (15,0) to
  // (10,10). At y = 0.5 that side is at x = 14.75, which leaves (14,0.5) inside; at y = 9.5 it is
  // at 10.25, which leaves (14,9.5) outside.
  const double only_top_right[8] = {0, 0, 0.5, 0, 0, 0, 0, 0};
  const PathData p = free_distort_path(parse_path(kDistortionsSquare), only_top_right);
  int drawn = 0;
  for (const PathCmd& c : p.cmds) drawn += c.op == PathOp::L || c.op == PathOp::C;
  EXPECT_GT(drawn, 4);  // long sides are subdivided before mapping
  const Rect b = path_bounds(p);
  EXPECT_NEAR(b.xmax, 15, 1e-9);
  EXPECT_TRUE(path_contains(p, {14, 0.5}, false));
  EXPECT_FALSE(path_contains(p, {14, 9.5}, false));
}

TEST(ZigZag, PointsAlternateSides) {
  SceneDoc doc(R"(<svg><path id="l" d="M0 0 L30 0"/><path id="s" d="M0 0 L10 0 L10 10 L0 10 Z"/></svg>)");
  EXPECT_FALSE(zigzag_selection(doc.scene, {doc.nid("l")}, 5, 0, false).applied);
  EXPECT_FALSE(zigzag_selection(doc.scene, {doc.nid("l")}, 0, 2, false).applied);
  const std::string before = doc.text();
  ASSERT_TRUE(zigzag_selection(doc.scene, {doc.nid("l"), doc.nid("s")}, 5, 2, false).applied);
  // Two points split the 30 units at 10 and 20 and are pushed 5 to opposite sides; the ends stay
  // in place.
  EXPECT_EQ(doc.attr("l", "d"), "M 0 0 L 10 5 L 20 -5 L 30 0");
  expect_one_undo_step(doc, before, "Zig Zag");
  // The alternation carries on across corners instead of restarting on each side. The top midpoint
  // goes inwards to (5,5), the right one outwards to (15,5), the bottom one inwards and the left
  // one outwards to (-5,5).
  EXPECT_EQ(path_to_d(zigzag_path(parse_path(kDistortionsSquare), 5, 1, false)),
            "M 0 0 L 5 5 L 10 0 L 15 5 L 10 10 L 5 5 L 0 10 L -5 5 Z");
  const PathData smooth = zigzag_path(parse_path("M0 0 L30 0"), 5, 2, true);
  ASSERT_EQ(smooth.cmds.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(smooth.cmds[i].op, PathOp::C);
  EXPECT_EQ((Point{smooth.cmds[1].x3, smooth.cmds[1].y3}), (Point{10, 5}));
  EXPECT_EQ((Point{smooth.cmds[2].x3, smooth.cmds[2].y3}), (Point{20, -5}));
  // A count of 250 is limited to 100, so both calls must give the same text.
  EXPECT_EQ(path_to_d(zigzag_path(parse_path(kDistortionsSquare), 2, 250, false)),
            path_to_d(zigzag_path(parse_path(kDistortionsSquare), 2, 100, false)));
}

TEST(Tweak, SeededMoves) {
  const PathData path = parse_path("M0 0 L10 0 L20 5 L30 0");
  EXPECT_EQ(path_to_d(tweak_path(path, 3, 3, true, true, true, 0)),
            path_to_d(tweak_path(path, 3, 3, true, true, true, 2654435769u)));
  EXPECT_NE(path_to_d(tweak_path(path, 3, 3, true, true, true, 1)),
            path_to_d(tweak_path(path, 3, 3, true, true, true, 2)));
  const PathData moved = tweak_path(path, 10, 0, true, false, false, 5);
  ASSERT_EQ(moved.cmds.size(), path.cmds.size());
  // The limit on the distance also holds for a point that did not move, so this flag makes sure
  // that at least one x really changed.
  bool any = false;
  for (size_t i = 0; i < path.cmds.size(); ++i) {
    const Point a = cmd_end_point(path.cmds[i]), b = cmd_end_point(moved.cmds[i]);
    EXPECT_EQ(a.y, b.y);
    EXPECT_LE(std::fabs(a.x - b.x), 10);
    any = any || a.x != b.x;
  }
  EXPECT_TRUE(any);

  SceneDoc doc(R"(<svg><path id="a" d="M0 0 L10 0 L10 10 Z"/><path id="b" d="M0 0 L10 0 L10 10 Z"/></svg>)");
  EXPECT_FALSE(tweak_selection(doc.scene, {doc.nid("a")}, 0, 0, true, true, true, 1).applied);
  EXPECT_FALSE(tweak_selection(doc.scene, {doc.nid("a")}, 5, 5, false, false, false, 1).applied);
  const std::string before = doc.text();
  ASSERT_TRUE(tweak_selection(doc.scene, {doc.nid("a"), doc.nid("b")}, -4, 2, true, true, true, 9).applied);
  // Equal shapes tweaked in one call with one seed come out equal, so the random sequence starts
  // again for each path and does not run on from the one before.
  EXPECT_EQ(doc.attr("a", "d"), doc.attr("b", "d"));
  expect_one_undo_step(doc, before, "Scribble and Tweak");
}
