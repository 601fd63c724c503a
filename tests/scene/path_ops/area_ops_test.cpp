// Boolean combination, offsets and stroke outlines of path data, Offset Path
// and the eraser. Results come through gfx, so they are compared by the area
// of their symmetric difference with the expected shape: 0.01 for straight
// results, 0.1 times the length of the round parts where gfx draws arcs as
// polygons (within 0.1 of the circle), and by area within 2 for the eraser's
// refitted remainders.
#include <gtest/gtest.h>

#include <cmath>

#include "../geometry/undo_step.h"
#include "area_util.h"
#include "scene/geometry/eraser.h"
#include "scene/geometry/offset_path.h"
#include "scene/geometry/path_boolean.h"
#include "scene/geometry/path_measure.h"

using namespace svgscene;
using area_util::area;
using area_util::mismatch;

namespace {

constexpr double kInf = INFINITY, kNaN = NAN;

constexpr double kStraight = 0.01;
// gfx draws round joins and caps within 0.1 of the circle (keeping its area),
// so the mismatch is at most 0.1 times the length of the round parts.
double round_parts(double length) { return 0.1 * length; }

const char* const kSquare = "M0 0 L10 0 L10 10 L0 10 Z";

int count_moves(const PathData& p) {
  int n = 0;
  for (const PathCmd& c : p.cmds) n += c.op == PathOp::M;
  return n;
}

std::string capsule(double x0, double x1, double r) {
  return "M" + std::to_string(x0) + " " + std::to_string(-r) + " L" + std::to_string(x1) + " " + std::to_string(-r) +
         " A" + std::to_string(r) + " " + std::to_string(r) + " 0 0 1 " + std::to_string(x1) + " " + std::to_string(r) +
         " L" + std::to_string(x0) + " " + std::to_string(r) + " A" + std::to_string(r) + " " + std::to_string(r) +
         " 0 0 1 " + std::to_string(x0) + " " + std::to_string(-r) + " Z";
}

}  // namespace

TEST(PathBoolean, OperationTable) {
  const PathData a = parse_path(kSquare), b = parse_path("M5 5 L15 5 L15 15 L5 15 Z");
  struct Case {
    int op;
    const char* expected;
  } cases[] = {
      {0, "M0 0 L10 0 L10 5 L15 5 L15 15 L5 15 L5 10 L0 10 Z"},
      {4, "M0 0 L10 0 L10 5 L15 5 L15 15 L5 15 L5 10 L0 10 Z"},
      {-1, "M0 0 L10 0 L10 5 L15 5 L15 15 L5 15 L5 10 L0 10 Z"},
      {1, "M0 0 L10 0 L10 5 L5 5 L5 10 L0 10 Z"},
      {2, "M5 5 L10 5 L10 10 L5 10 Z"},
      {3, "M0 0 L10 0 L10 5 L5 5 L5 10 L0 10 Z M10 5 L15 5 L15 15 L5 15 L5 10 L10 10 Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    bool failed = true;
    const PathData r = path_boolean(a, b, c.op, false, false, &failed);
    EXPECT_FALSE(failed);
    EXPECT_LT(mismatch(r, parse_path(c.expected)), kStraight);
  }
}

TEST(PathBoolean, DegenerateOperandsAndFailures) {
  const PathData a = parse_path(kSquare);
  bool failed = true;
  // A square less a square covering it: an empty area, not a failure.
  EXPECT_TRUE(path_boolean(a, parse_path("M-1 -1 L11 -1 L11 11 L-1 11 Z"), 1, false, false, &failed).empty());
  EXPECT_FALSE(failed);
  // Identical operands and coincident edges.
  EXPECT_LT(mismatch(path_boolean(a, a, 0, false, false), a), kStraight);
  EXPECT_TRUE(path_boolean(a, a, 1, false, false, &failed).empty());
  EXPECT_FALSE(failed);
  const PathData joined = path_boolean(a, parse_path("M10 0 L20 0 L20 10 L10 10 Z"), 0, false, false);
  EXPECT_NEAR(area(joined), 200, kStraight);
  // A self-crossing outline under each rule.
  const PathData bowtie = parse_path("M0 0 L10 10 L10 0 L0 10 Z");
  EXPECT_NEAR(area(path_boolean(bowtie, a, 2, true, false)), 50, kStraight);
  // Zero-length segments and a lone move change nothing.
  EXPECT_LT(mismatch(path_boolean(parse_path("M0 0 L0 0 L10 0 L10 10 L10 10 L0 10 Z M3 3"), a, 2, false, false), a),
            kStraight);
  // Huge coordinates keep their shape.
  const PathData far = parse_path("M1e9 1e9 L1000000010 1e9 L1000000010 1000000010 L1e9 1000000010 Z");
  EXPECT_NEAR(area(path_boolean(far, parse_path("M1000000005 1e9 L1000000020 1e9 L1000000020 1000000010 "
                                                "L1000000005 1000000010 Z"),
                                0, false, false)),
              200, 0.1);
  // Coordinates gfx cannot compute with, and numbers that are not finite: a failure.
  const PathData beyond = parse_path("M1.6e308 0 L1.7e308 0 L1.7e308 1e307 Z");
  EXPECT_TRUE(path_boolean(beyond, parse_path("M1.6e308 0 L1.65e308 0 L1.65e308 1e307 Z"), 2, false, false, &failed)
                  .empty());
  EXPECT_TRUE(failed);
  PathData nan = parse_path("M0 0 L10 0 L0 5 Z");
  nan.cmds[2].x = NAN;
  failed = false;
  EXPECT_TRUE(path_boolean(nan, a, 2, false, false, &failed).empty());
  EXPECT_TRUE(failed);
}

TEST(PathBoolean, ResultsComeBackAsLinesAndCurvesWithExplicitClosingLines) {
  const PathData circle = parse_path("M0 5 A5 5 0 1 0 10 5 A5 5 0 1 0 0 5 Z");
  const PathData r = path_boolean(circle, parse_path(kSquare), 2, false, false);
  ASSERT_FALSE(r.empty());
  for (const PathCmd& c : r.cmds) EXPECT_NE(c.op, PathOp::A);
  EXPECT_NEAR(area(r), 25 * M_PI, 0.05);
  // Every contour ends with an explicit line back to its start before its Z.
  const PathData sq = path_boolean(parse_path(kSquare), parse_path(kSquare), 0, false, false);
  ASSERT_GE(sq.cmds.size(), 2u);
  EXPECT_EQ(sq.cmds.back().op, PathOp::Z);
  EXPECT_EQ(cmd_end_point(sq.cmds[sq.cmds.size() - 2]), cmd_end_point(sq.cmds.front()));
}

TEST(OffsetOutline, SquareByJoinAndDistance) {
  const PathData square = parse_path(kSquare);
  struct Case {
    const char* join;
    double distance;
    const char* expected;
    double tolerance;
  } cases[] = {
      {"miter", 2, "M-2 -2 L12 -2 L12 12 L-2 12 Z", kStraight},
      {"round", 2,
       "M0 -2 L10 -2 A2 2 0 0 1 12 0 L12 10 A2 2 0 0 1 10 12 L0 12 A2 2 0 0 1 -2 10 L-2 0 A2 2 0 0 1 0 -2 Z",
       round_parts(4 * M_PI)},
      {"bevel", 2, "M0 -2 L10 -2 L12 0 L12 10 L10 12 L0 12 L-2 10 L-2 0 Z", kStraight},
      {"miter", -2, "M2 2 L8 2 L8 8 L2 8 Z", kStraight},
      {"anything", 2, "M-2 -2 L12 -2 L12 12 L-2 12 Z", kStraight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.join) + " " + std::to_string(c.distance));
    const PathData r = offset_outline(square, c.join, false, c.distance, 4);
    EXPECT_LT(mismatch(r, parse_path(c.expected)), c.tolerance);
  }
  EXPECT_TRUE(offset_outline(square, "miter", false, -6, 4).empty());
  for (double d : {0.0, kInf, kNaN}) EXPECT_TRUE(offset_outline(square, "miter", false, d, 4).empty()) << d;
  // An open line grows into the same band whatever the sign.
  for (double d : {2.0, -2.0}) {
    const PathData band = offset_outline(parse_path("M0 0 L10 0"), "miter", false, d, 4);
    EXPECT_LT(mismatch(band, parse_path("M0 -2 L10 -2 L10 2 L0 2 Z")), kStraight) << d;
  }
  // A corner sharper than the miter limit is cut.
  const PathData spike = parse_path("M0 0 L100 5 L0 10 Z");
  const Rect box = path_bounds(offset_outline(spike, "miter", false, 1, 4));
  EXPECT_LT(box.xmax, 102);
}

TEST(StrokeOutline, WidthsAndKeywords) {
  const PathData line = parse_path("M0 0 L10 0");
  for (double w : {0.0, -1.0, kNaN, kInf}) EXPECT_TRUE(stroke_outline(line, "butt", "miter", w, 4).empty()) << w;
  EXPECT_NEAR(area(stroke_outline(line, "Round", "miter", 2, 4)), 20, kStraight);
  EXPECT_NEAR(area(stroke_outline(line, "round", "miter", 2, 4)), 20 + M_PI, 0.01);
  EXPECT_NEAR(area(stroke_outline(line, "square", "miter", 2, 4)), 24, kStraight);
  EXPECT_EQ(join_from_keyword("round"), gfx::StrokeJoin::Round);
  EXPECT_EQ(join_from_keyword("bevel"), gfx::StrokeJoin::Bevel);
  EXPECT_EQ(join_from_keyword("square"), gfx::StrokeJoin::Miter);
  EXPECT_EQ(join_from_keyword("Round"), gfx::StrokeJoin::Miter);
}

TEST(OffsetPath, RectangleOffsetAboveItsSource) {
  SceneDoc doc(R"(<svg><rect id="r" width="10" height="10" fill="red" stroke="blue" style="x:y"/></svg>)");
  const std::string before = doc.text();
  CountingIds ids;
  const OffsetPathResult r = offset_selection(doc.scene, {doc.nid("r")}, "miter", std::ref(ids), 2);
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.created, 1);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(doc.scene.selection(), r.nids);
  const Node& svg = *doc.scene.svg_root();
  ASSERT_EQ(svg.children.size(), 2u);
  const Node& made = svg.children[1];
  EXPECT_EQ(made.nid, r.nids[0]);
  EXPECT_EQ(made.attr("id"), "n1");
  EXPECT_EQ(made.attr("fill-rule"), "evenodd");
  EXPECT_EQ(made.attr("fill"), "red");
  EXPECT_EQ(made.attr("stroke"), "blue");
  EXPECT_EQ(made.attr("stroke-linejoin"), "miter");
  EXPECT_FALSE(made.has_attr("style"));
  const std::string& d = made.attr("d");
  EXPECT_EQ(count_of(d, "M"), 1u);
  EXPECT_EQ(count_of(d, " L"), 3u);
  EXPECT_EQ(count_of(d, " Z"), 1u);
  EXPECT_LT(mismatch(d, "M-2 -2 L12 -2 L12 12 L-2 12 Z"), kStraight);
  EXPECT_EQ(serialize(svg.children[0]), R"(<rect id="r" width="10" height="10" fill="red" stroke="blue" style="x:y"/>)");
  expect_one_undo_step(doc, before, "Offset Path");
}

TEST(OffsetPath, TransformsGroupsRulesAndRefusals) {
  SceneDoc doc(R"~(<svg><rect id="t" width="10" height="10" transform="translate(100,0)"/>)~"
               R"(<g id="g"><circle id="c1" r="5"/><circle id="c2" cx="20" r="5"/></g>)"
               R"(<text id="x">a</text><image id="i" width="5" height="5"/><line id="l" x2="10"/>)"
               R"(<rect id="thin" width="4" height="4"/>)"
               R"(<path id="j" d="M0 0 L10 0 L10 10 Z" stroke-linejoin="round"/>)"
               R"(<path id="eo" fill-rule=" EvenOdd " d="M0 0 L30 0 L30 30 L0 30 Z M10 10 L20 10 L20 20 L10 20 Z"/>)"
               R"(</svg>)");
  CountingIds ids;
  EXPECT_FALSE(offset_selection(doc.scene, {doc.nid("t")}, "miter", std::ref(ids), 0).applied);
  EXPECT_FALSE(offset_selection(doc.scene, {doc.nid("x"), doc.nid("i")}, "miter", std::ref(ids), 2).applied);
  EXPECT_FALSE(doc.scene.can_undo());

  OffsetPathResult r = offset_selection(doc.scene, {doc.nid("t")}, "miter", std::ref(ids), 2);
  ASSERT_EQ(r.nids.size(), 1u);
  const Node* t2 = doc.scene.find(r.nids[0]);
  EXPECT_FALSE(t2->has_attr("transform"));
  EXPECT_LT(mismatch(t2->attr("d"), "M98 -2 L112 -2 L112 12 L98 12 Z"), kStraight);

  // Both circles of a selected group, each above its own, inside the group;
  // the member selected as well is offset twice.
  r = offset_selection(doc.scene, {doc.nid("g"), doc.nid("c2")}, "round", std::ref(ids), 1);
  EXPECT_EQ(r.created, 3);
  const Node& g = doc.el("g");
  ASSERT_EQ(g.children.size(), 5u);
  EXPECT_EQ(g.children[1].name, "path");
  EXPECT_EQ(g.children[3].name, "path");
  EXPECT_EQ(g.children[4].name, "path");
  EXPECT_NEAR(area(g.children[1].attr("d")), M_PI * 36, 0.3);

  // A line grows into a band 6 wide; a shape thinner than twice the inset vanishes.
  r = offset_selection(doc.scene, {doc.nid("l")}, "miter", std::ref(ids), 3);
  ASSERT_EQ(r.created, 1);
  EXPECT_LT(mismatch(doc.scene.find(r.nids[0])->attr("d"), "M0 -3 L10 -3 L10 3 L0 3 Z"), kStraight);
  r = offset_selection(doc.scene, {doc.nid("thin")}, "miter", std::ref(ids), -3);
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.skipped, 1);

  // The join keyword replaces the copied one; an unknown word keeps it.
  r = offset_selection(doc.scene, {doc.nid("j")}, "bevel", std::ref(ids), 1);
  const Node* j2 = doc.scene.find(r.nids[0]);
  EXPECT_EQ(j2->attr("stroke-linejoin"), "bevel");
  EXPECT_EQ(count_of(serialize(*j2), "stroke-linejoin"), 1u);
  r = offset_selection(doc.scene, {doc.nid("j")}, "arcs", std::ref(ids), 1);
  EXPECT_EQ(doc.scene.find(r.nids[0])->attr("stroke-linejoin"), "round");

  // The even-odd hole stays a hole when the ring grows.
  r = offset_selection(doc.scene, {doc.nid("eo")}, "miter", std::ref(ids), 1);
  const PathData grown = parse_path(doc.scene.find(r.nids[0])->attr("d"));
  EXPECT_TRUE(path_contains(grown, {25, 25}, true));
  EXPECT_FALSE(path_contains(grown, {15, 15}, true));
}

TEST(Eraser, WidthSmoothingAndFootprint) {
  EXPECT_EQ(eraser_width(0, 1.5), 20);
  EXPECT_EQ(eraser_width(-3, 1.5), 20);
  EXPECT_EQ(eraser_width(8, 1.5), 8);
  EXPECT_EQ(eraser_width(0, 3), 30);
  EXPECT_TRUE(eraser_footprint({}, 5).empty());
  EXPECT_TRUE(eraser_footprint({{0, 0}, {5, 5}}, 0).empty());
  EXPECT_EQ(smooth_stroke({{1, 2}}, 5).cmds.size(), 1u);
  // A click, or points closer than 1e-9, erases a disc.
  for (const auto& pts : {std::vector<Point>{{3, 4}}, std::vector<Point>{{3, 4}, {3 + 1e-10, 4}}}) {
    const PathData f = eraser_footprint(pts, 5);
    ASSERT_EQ(f.cmds.size(), 6u);
    EXPECT_EQ(f.cmds[0].x, 8);
    EXPECT_NEAR(area(f), M_PI * 25, 0.05);
  }
  // A straight drag: a band with round ends.
  std::vector<Point> drag;
  for (int i = 0; i <= 20; ++i) drag.push_back({i * 5.0, 0});
  EXPECT_LT(mismatch(eraser_footprint(drag, 10), parse_path(capsule(0, 100, 10))), round_parts(20 * M_PI));
}

TEST(Eraser, EraseFromShape) {
  const PathData rect = parse_path("M0 0 L100 0 L100 40 L0 40 Z");
  std::vector<Point> across{{50, -20}, {50, 20}, {50, 60}};
  const PathData cut = eraser_footprint(across, 5);
  EraseResult r = erase_from_shape(rect, cut, false, 5);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(count_moves(r.path), 2);
  EXPECT_NEAR(area(r.path), 3600, 2);

  // Covered, missed.
  EXPECT_EQ(erase_from_shape(parse_path("M48 10 L52 10 L52 14 L48 14 Z"), cut, false, 5).status, 2);
  r = erase_from_shape(parse_path("M200 0 L210 0 L210 10 Z"), cut, false, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.path.empty());

  // An even-odd ring erased across its outer edge keeps its hole.
  const PathData ring = parse_path("M0 0 L100 0 L100 100 L0 100 Z M30 30 L70 30 L70 70 L30 70 Z");
  r = erase_from_shape(ring, eraser_footprint({{-10, 50}, {0, 50}, {10, 50}}, 5), true, 5);
  ASSERT_EQ(r.status, 1);
  EXPECT_FALSE(path_contains(r.path, {50, 50}, true));
  EXPECT_TRUE(path_contains(r.path, {20, 20}, true));
  EXPECT_FALSE(path_contains(r.path, {2, 50}, true));

  // What is left is two slivers below 0.001·radius²: nothing left.
  EXPECT_EQ(erase_from_shape(parse_path("M-0.002 0 L20.002 0 L20.002 20 L-0.002 20 Z"),
                             eraser_footprint({{10, -30}, {10, 10}, {10, 50}}, 10), false, 10)
                .status,
            2);
  // The radius derived from the footprint when not given.
  EXPECT_EQ(erase_from_shape(rect, cut, false, NAN).status, 1);
}

TEST(Eraser, AFailedOperationLeavesTheShape) {
  const PathData cut = eraser_footprint({{0, 0}, {10, 0}}, 5);
  // Coordinates gfx refuses: the shape is untouched, never "nothing left".
  const EraseResult r = erase_from_shape(parse_path("M1.6e308 0 L1.7e308 0 L1.7e308 1e307 Z"),
                                         eraser_footprint({{1.65e308, 1e306}}, 5), false, 5);
  EXPECT_EQ(r.status, 0);
  PathData bad = parse_path("M0 -5 L10 -5 L10 5 Z");
  bad.cmds[1].y = NAN;
  EXPECT_EQ(erase_from_shape(bad, cut, false, 5).status, 0);
  EXPECT_EQ(erase_from_shape(parse_path("M0 -5 L10 -5 L10 5 Z"), bad, false, 5).status, 0);
}

TEST(Eraser, DropSmallSubpaths) {
  PathData two = parse_path("M0 0 L1 0 L1 1 Z M0 0 L10 0 L10 10 L0 10 Z");
  PathCmd stray;  // a command before the first move belongs to no piece
  stray.op = PathOp::L;
  two.cmds.insert(two.cmds.begin(), stray);
  const PathData kept = drop_small_subpaths(two, 2);
  EXPECT_EQ(count_moves(kept), 1);
  EXPECT_EQ(kept.cmds.front().op, PathOp::M);
  EXPECT_NEAR(area(kept), 100, kStraight);
  EXPECT_EQ(drop_small_subpaths(two, 0).cmds.size(), two.cmds.size());
  EXPECT_TRUE(drop_small_subpaths(two, 1000).empty());
  EXPECT_EQ(drop_small_subpaths(parse_path("M0 0 L1 0 L1 1 Z"), 1000).cmds.size(), 4u);
}
