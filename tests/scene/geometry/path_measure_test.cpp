#include "scene/geometry/path_measure.h"
#include "scene/geometry/arc_shapes.h"
#include "scene/geometry/shape_geometry.h"
#include "scene/geometry/transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace svgscene;

TEST(PathBounds, Exact) {
  struct Case {
    const char* d;
    Rect box;
  };
  const Case cases[] = {
      {"M0 0 C 0 10 10 10 10 0", {0, 0, 10, 7.5}},
      {"M5 5", {5, 5, 5, 5}},
      {"M0 0 L 10 0 M 20 20", {0, 0, 20, 20}},
      {"M0 0 Q 5 10 10 0", {0, 0, 10, 5}},
      {"M0 0 A 10 10 0 0 1 20 0", {0, -10, 20, 0}},
      {"M0 0 L 4 3 Z", {0, 0, 4, 3}},
      {"L 4 3", {0, 0, 4, 3}},
  };
  for (const Case& c : cases) {
    Rect r = path_bounds(parse_path(c.d));
    EXPECT_NEAR(r.xmin, c.box.xmin, 1e-12) << c.d;
    EXPECT_NEAR(r.ymin, c.box.ymin, 1e-12) << c.d;
    EXPECT_NEAR(r.xmax, c.box.xmax, 1e-12) << c.d;
    EXPECT_NEAR(r.ymax, c.box.ymax, 1e-12) << c.d;
  }
  EXPECT_TRUE(path_bounds(PathData{}).empty());
}

namespace {

// The box of a path as it was first measured: its cubics listed, each
// cubic's ends added, then the extremes of x, then those of y, each found
// and added before the next, and the move points last.
Rect box_one_root_at_a_time(const PathData& path) {
  auto roots_of = [](double p0, double p1, double p2, double p3, double roots[2]) {
    const double A = 3 * (-p0 + 3 * p1 - 3 * p2 + p3);
    const double B = 6 * (p0 - 2 * p1 + p2);
    const double C = 3 * (p1 - p0);
    int n = 0;
    auto keep = [&](double t) {
      if (t > 0 && t < 1) roots[n++] = t;
    };
    if (std::fabs(A) < 1e-12) {
      if (std::fabs(B) > 1e-12) keep(-C / B);
      return n;
    }
    const double disc = B * B - 4 * A * C;
    if (disc < 0) return 0;
    const double sq = std::sqrt(disc);
    keep((-B + sq) / (2 * A));
    keep((-B - sq) / (2 * A));
    return n;
  };
  auto at = [](const CubicSeg& c, double t) {
    const double mt = 1 - t;
    const double a = mt * mt * mt, b = 3 * mt * mt * t, cc = 3 * mt * t * t, d = t * t * t;
    return Point{a * c.p0.x + b * c.p1.x + cc * c.p2.x + d * c.p3.x,
                 a * c.p0.y + b * c.p1.y + cc * c.p2.y + d * c.p3.y};
  };
  Rect r;
  for (const CubicSeg& c : path_cubics(path)) {
    r.add(c.p0);
    r.add(c.p3);
    double roots[2];
    int n = roots_of(c.p0.x, c.p1.x, c.p2.x, c.p3.x, roots);
    for (int k = 0; k < n; ++k) r.add(at(c, roots[k]));
    n = roots_of(c.p0.y, c.p1.y, c.p2.y, c.p3.y, roots);
    for (int k = 0; k < n; ++k) r.add(at(c, roots[k]));
  }
  for (const PathCmd& c : path.cmds)
    if (c.op == PathOp::M) r.add_point(c.x, c.y);
  return r;
}

bool same_box_bits(const Rect& a, const Rect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Boxes are written as millionths, so an ulp shows: the box is the one
// measured a root at a time, bit for bit, for lines whose rounding leaves
// their curve terms just above and below the cut, flat and looped curves,
// arcs turned, flat and of a zero radius, zeros of both signs, huge, tiny,
// infinite and undefined coordinates, with and without an arc memo.
TEST(PathBounds, TheBoxOfEachCurveBitForBit) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<PathData> paths;
  for (const char* d : {
           "M 960.7 13.1 L 3.3 999.9 L 512.25 0.1 Z", "M 1e15 1e15 L -1e15 3e14 Z", "M 1e-300 0 L 0 1e-300",
           "M -0 -0 L 0 0 L -0 5 Z", "M 0 0 C 10 -20 30 -20 40 0 C 50 10 10 30 20 30 Z", "M 0 0 C 0 0 0 0 0 0",
           "M 0 0 C 10 10 -10 10 0 0", "M 5 5 C 5 5 5 5 9 9", "M 0 0 Q 50 100 100 0 T 200 0",
           "M 10 10 A 5 5 0 0 1 20 10 A 5 5 0 1 0 10 10 Z", "M 0 0 A 30 10 33 1 1 40 20", "M 0 0 A 0 10 0 0 1 40 20",
           "M 0 0 A 1 1 0 0 1 100 0", "M 0 0 A 10 10 -0 0 0 20 0", "M 3 3 A 10 10 0 0 1 3 3",
           "M 0 0 A -5 -7 721 1 0 9 -4",
           "M 1e308 0 A 1e308 1e308 0 0 1 -1e308 0", "M 1 2 L 3 4 M 5 6 L 7 8", "M 7 7", "L 10 10 L 0 10",
       })
    paths.push_back(parse_path(d));
  // Shapes as their elements make them, at places of one decimal.
  std::mt19937_64 random(13);
  auto one_decimal = [&](int range) { return double(int64_t(random() % uint64_t(range * 10))) / 10.0; };
  for (int i = 0; i < 300; ++i) {
    paths.push_back(rect_path(one_decimal(960), one_decimal(960), one_decimal(40), one_decimal(40), 3, -1));
    paths.push_back(ellipse_path(one_decimal(1000), one_decimal(1000), one_decimal(20) + 0.1, one_decimal(20) + 0.1));
    std::vector<Point> points;
    for (int k = 0; k < 3; ++k) points.push_back({one_decimal(1000), one_decimal(1000)});
    paths.push_back(poly_path(points, true));
    const double x = one_decimal(960), y = one_decimal(960);
    paths.push_back(
        parse_path("M" + std::to_string(x) + " " + std::to_string(y) + " c 10 -20 30 -20 40 0 s 10 30 -20 30 z"));
  }
  // Coordinates beyond the range of doubles, or none.
  for (double v : {inf, -inf, nan, 1e308, -1e-320, -0.0}) {
    PathData p = parse_path("M 0 0 C 10 10 20 -10 30 0 L 5 5 A 5 5 0 0 1 10 0 Z");
    p.cmds[1].x2 = v;
    p.cmds[2].y = v;
    p.cmds[3].rx = v;
    paths.push_back(p);
  }
  ArcShapeMemo memo;
  for (int walk = 0; walk < 2; ++walk) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const Rect want = box_one_root_at_a_time(paths[i]);
      ASSERT_TRUE(same_box_bits(path_bounds(paths[i]), want)) << "path " << i;
      ASSERT_TRUE(same_box_bits(path_bounds(paths[i], &memo), want)) << "path " << i << " walk " << walk;
    }
  }
}

TEST(PathCubics, Conversions) {
  std::vector<CubicSeg> c = path_cubics(parse_path("M0 0 L 3 0 Q 6 3 9 0 Z"));
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], (CubicSeg{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(c[1], (CubicSeg{{3, 0}, {5, 2}, {7, 2}, {9, 0}}));
  EXPECT_EQ(c[2].p3, (Point{0, 0}));
  EXPECT_EQ(path_cubics(parse_path("M0 0 L 1 1 L 0 0 Z")).size(), 2u);  // already back at the start
}

TEST(PathFlatten, Polylines) {
  auto polys = flatten_path(parse_path("M0 0 L 10 0 L 10 10 Z"), 0.25);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0], (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
  polys = flatten_path(parse_path("M0 0 M 5 5 L 6 6"), 0.25);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0], (std::vector<Point>{{5, 5}, {6, 6}}));
  // A straight cubic adds only its end point.
  polys = flatten_path(parse_path("M0 0 C 1 0 2 0 3 0"), 0.25);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].size(), 2u);
  // Tolerance 0 and -1 behave as 0.25.
  PathData circle = ellipse_path(0, 0, 100, 100);
  const size_t n = flatten_path(circle, 0.25)[0].size();
  EXPECT_EQ(flatten_path(circle, 0)[0].size(), n);
  EXPECT_EQ(flatten_path(circle, -1)[0].size(), n);
  EXPECT_GT(flatten_path(circle, 0.01)[0].size(), n);
  const auto ring = flatten_path(circle, 0.25);
  for (const Point& p : ring[0]) EXPECT_NEAR(vec_length(p), 100, 0.25);
  // A closed subpath continued after Z stays in one polyline.
  polys = flatten_path(parse_path("M0 0 L 1 0 L 1 1 Z L 5 5"), 0.25);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].back(), (Point{5, 5}));
}

// A flattening kept by curve gives the plain flattening of the edited path,
// point for point, and flattens again only the curves an edit changed or
// moved the start of.
TEST(PathFlatten, AMemoGivesThePlainFlatteningOfEachEdit) {
  const char* base = "M 0 0 C 0 10 10 10 10 0 Q 15 -8 20 0 A 6 4 30 0 1 32 0 C 32 9 40 9 40 0 Z M 50 0 L 60 5 C 61 9 70 9 70 0";
  struct Case {
    const char* name;
    const char* d;
    double tol;
    size_t reused;  // of the base's five curves
  };
  const Case cases[] = {
      {"the same path", base, 0.1, 5},
      {"a cubic's handle moved", "M 0 0 C 0 10 10 12 10 0 Q 15 -8 20 0 A 6 4 30 0 1 32 0 C 32 9 40 9 40 0 Z M 50 0 L 60 5 C 61 9 70 9 70 0", 0.1, 4},
      {"an anchor moved: the curve ending and the curve starting there",
       "M 0 0 C 0 10 10 10 11 1 Q 15 -8 20 0 A 6 4 30 0 1 32 0 C 32 9 40 9 40 0 Z M 50 0 L 60 5 C 61 9 70 9 70 0", 0.1, 3},
      {"the start moved", "M 1 0 C 0 10 10 10 10 0 Q 15 -8 20 0 A 6 4 30 0 1 32 0 C 32 9 40 9 40 0 Z M 50 0 L 60 5 C 61 9 70 9 70 0", 0.1, 4},
      {"a line before a curve moved", "M 0 0 C 0 10 10 10 10 0 Q 15 -8 20 0 A 6 4 30 0 1 32 0 C 32 9 40 9 40 0 Z M 50 0 L 61 5 C 61 9 70 9 70 0", 0.1, 4},
      {"a command put in: the curve after it starts elsewhere, the later ones are the shared end",
       "M 0 0 L 0 -1 C 0 10 10 10 10 0 Q 15 -8 20 0 A 6 4 30 0 1 32 0 C 32 9 40 9 40 0 Z M 50 0 L 60 5 C 61 9 70 9 70 0", 0.1, 4},
      {"a command taken out", "M 0 0 C 0 10 10 10 10 0 A 6 4 30 0 1 32 0 C 32 9 40 9 40 0 Z M 50 0 L 60 5 C 61 9 70 9 70 0", 0.1, 3},
      {"another tolerance", base, 0.05, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlattenMemo memo;
    flatten_path(parse_path(base), 0.1, &memo);
    EXPECT_EQ(memo.reused, 0u);
    const PathData edited = parse_path(c.d);
    EXPECT_EQ(flatten_path(edited, c.tol, &memo), flatten_path(edited, c.tol));
    EXPECT_EQ(memo.reused, c.reused);
    // Kept again for the next call: the same path takes all of it.
    EXPECT_EQ(flatten_path(edited, c.tol, &memo), flatten_path(edited, c.tol));
    EXPECT_EQ(memo.reused, size_t(std::count_if(edited.cmds.begin(), edited.cmds.end(), [](const PathCmd& k) {
                return k.op == PathOp::C || k.op == PathOp::Q || k.op == PathOp::A;
              })));
    // Back to the base: the storage written again holds nothing of the calls before.
    const PathData again = parse_path(base);
    EXPECT_EQ(flatten_path(again, 0.1, &memo), flatten_path(again, 0.1));
    EXPECT_EQ(flatten_path(again, 0.1, &memo), flatten_path(again, 0.1));
  }
}

// Curves taken from the memo one after another come out where they stand,
// lines and closes between them in their places, in one polyline or many.
TEST(PathFlatten, AMemoKeepsLinesBetweenTheCurvesItHolds) {
  for (const char* d : {"M 0 0 C 0 10 10 10 10 0 L 12 3 C 12 9 20 9 20 0 L 25 0 L 25 4 C 30 9 35 9 40 0",
                        "C 0 10 10 10 10 0 Z C 12 9 20 9 20 0 Z L 3 3 Q 8 9 12 0",
                        "M 0 0 C 0 10 10 10 10 0 M 12 3 C 12 9 20 9 20 0 L 21 1 Z C 20 5 25 5 25 0"}) {
    SCOPED_TRACE(d);
    const PathData path = parse_path(d);
    const auto plain = flatten_path(path, 0.05);
    FlattenMemo memo;
    EXPECT_EQ(flatten_path(path, 0.05, &memo), plain);
    EXPECT_EQ(flatten_path(path, 0.05, &memo), plain);
    EXPECT_EQ(memo.reused, 3u);
  }
}

// Long paths edited one step after another as drags, commands put in and
// taken out, closes and moves do: each kept flattening (mapped, or not) is
// the plain one, and an anchor moved on a long path walks only the
// commands around it again.
TEST(PathFlatten, AMemoKeptThroughEditsIsThePlainFlatteningAndWalksOnlyWhatChanged) {
  std::mt19937 rng(37);
  auto num = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  auto randomCmd = [&](PathOp op) {
    PathCmd c;
    c.op = op;
    c.x = num(-50, 50), c.y = num(-50, 50), c.x2 = num(-50, 50), c.y2 = num(-50, 50);
    if (op == PathOp::C) c.x3 = num(-50, 50), c.y3 = num(-50, 50);
    if (op == PathOp::A) c.rx = num(1, 30), c.ry = num(1, 30), c.rotation = num(0, 90), c.sweep = pick(2) != 0,
                         c.x2 = c.y2 = 0;
    if (op == PathOp::L || op == PathOp::M) c.x2 = c.y2 = 0;
    if (op == PathOp::Z) c = PathCmd{PathOp::Z};
    return c;
  };
  const PathOp ops[] = {PathOp::M, PathOp::L, PathOp::Q, PathOp::C, PathOp::A, PathOp::Z};
  const Mat3 map{2, 0.5, -0.25, 1.5, 30, -7};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    PathData path;
    const int count = 1 + pick(60);
    // Most start with a move; some draw from the current point first.
    if (round % 5 != 0) path.cmds.push_back(randomCmd(PathOp::M));
    while (int(path.cmds.size()) < count) path.cmds.push_back(randomCmd(ops[1 + pick(5)]));
    FlattenMemo memo;
    const bool mapped = round % 2 != 0;
    for (int step = 0; step < 30; ++step) {
      auto expected = flatten_path(path, 0.2);
      if (mapped)
        for (auto& line : expected)
          for (Point& q : line) q = map.apply(q);
      ASSERT_EQ(flatten_path(path, 0.2, &memo, mapped ? &map : nullptr), expected) << step;
      std::vector<PathCmd>& cmds = path.cmds;
      const int at = pick(int(cmds.size()));
      switch (pick(7)) {
        case 0:  // a point moved, as a drag does
        case 1: {
          PathCmd& c = cmds[size_t(at)];
          c.x += num(-3, 3), c.y += pick(2) ? num(-3, 3) : 0;
          if (c.op == PathOp::Z) c = PathCmd{PathOp::Z};
          break;
        }
        case 2:  // moved back to a point an earlier step had
          if (step > 0) std::swap(cmds[size_t(at)], cmds[size_t(pick(int(cmds.size())))]);
          break;
        case 3:
          cmds.insert(cmds.begin() + at, randomCmd(ops[pick(6)]));
          break;
        case 4:
          if (cmds.size() > 1) cmds.erase(cmds.begin() + at);
          break;
        case 5:
          cmds[size_t(at)] = randomCmd(ops[pick(6)]);
          break;
        default:
          break;  // the same path again
      }
    }
  }
  // A long serpentine of curves: moving one anchor walks again the curve
  // ending there and the one starting there, and takes every other curve.
  PathData longPath;
  longPath.cmds.push_back({PathOp::M, 0, 5});
  for (int i = 0; i < 2000; ++i) {
    PathCmd c;
    c.op = PathOp::C;
    c.x = i * 10 + 3, c.y = 1, c.x2 = i * 10 + 7, c.y2 = 9, c.x3 = i * 10 + 10, c.y3 = 5;
    longPath.cmds.push_back(c);
  }
  FlattenMemo memo;
  ASSERT_EQ(flatten_path(longPath, 0.1, &memo, &map), flatten_path(longPath, 0.1, nullptr, &map));
  for (const size_t anchor : {size_t(1), size_t(700), size_t(1999), size_t(2000)}) {
    SCOPED_TRACE(anchor);
    PathData moved = longPath;
    moved.cmds[anchor].x3 += 1.5, moved.cmds[anchor].y3 -= 0.5;
    EXPECT_EQ(flatten_path(moved, 0.1, &memo, &map), flatten_path(moved, 0.1, nullptr, &map));
    EXPECT_LE(memo.walked, 2u);
    EXPECT_GE(memo.reused, 1998u);
    // And back.
    EXPECT_EQ(flatten_path(longPath, 0.1, &memo, &map), flatten_path(longPath, 0.1, nullptr, &map));
    EXPECT_LE(memo.walked, 2u);
  }
}

// Drag-like edits of a few commands at a time (their numbers, never their
// kinds), told to the memo as the touched commands: where it takes them in
// place its points, their starts and its moves are those of flattening the
// edited path afresh, and it names exactly the points that changed; where it
// refuses (a curve now giving another count of points, a bad list) it is
// left as it was. Moves and closes are among the edits, so a subpath's
// start moving its closes and the commands after them is covered.
TEST(PathFlatten, AMemoToldTheTouchedCommandsFlattensThemInPlaceAsAfresh) {
  std::mt19937 rng(2037);
  auto num = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  auto randomCmd = [&](PathOp op) {
    PathCmd c;
    c.op = op;
    c.x = num(-50, 50), c.y = num(-50, 50);
    if (op == PathOp::Q || op == PathOp::C) c.x2 = num(-50, 50), c.y2 = num(-50, 50);
    if (op == PathOp::C) c.x3 = num(-50, 50), c.y3 = num(-50, 50);
    if (op == PathOp::A) c.rx = num(1, 30), c.ry = num(1, 30), c.rotation = num(0, 90), c.sweep = pick(2) != 0;
    if (op == PathOp::Z) c = PathCmd{PathOp::Z};
    return c;
  };
  const PathOp ops[] = {PathOp::M, PathOp::L, PathOp::Q, PathOp::C, PathOp::A, PathOp::Z};
  const Mat3 map{2, 0.5, -0.25, 1.5, 30, -7};
  size_t inPlace = 0, refused = 0, movesEdited = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    PathData path;
    path.cmds.push_back(randomCmd(PathOp::M));
    const int count = 2 + pick(80);
    while (int(path.cmds.size()) < count) path.cmds.push_back(randomCmd(ops[pick(6)]));
    FlattenMemo memo;
    flatten_path(path, 0.2, &memo, round % 2 ? &map : nullptr);
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE(step);
      // One to three commands moved by a little, as an anchor drag moves them.
      std::vector<int> touched;
      for (int k = 1 + pick(3); k > 0; --k) {
        const int at = pick(int(path.cmds.size()));
        PathCmd& c = path.cmds[size_t(at)];
        const double dx = num(-2, 2), dy = num(-2, 2);
        c.x += dx, c.y += dy;
        if (c.op == PathOp::C) c.x3 += dx, c.y3 += dy;
        if (c.op == PathOp::Z) c = PathCmd{PathOp::Z};
        movesEdited += c.op == PathOp::M;
        touched.push_back(at);
        if (pick(3) == 0) touched.push_back(at);  // named twice
      }
      if (pick(4) == 0) touched.push_back(pick(int(path.cmds.size())));  // named, not changed
      const FlattenMemo before = memo;
      std::vector<uint32_t> changed;
      if (!flatten_path_touched(path, touched, &memo, &changed)) {
        ++refused;
        EXPECT_TRUE(memo.points == before.points);
        EXPECT_TRUE(memo.cmds == before.cmds);
        EXPECT_EQ(memo.at, before.at);
        flatten_path(path, 0.2, &memo, round % 2 ? &map : nullptr);
        continue;
      }
      ++inPlace;
      FlattenMemo fresh;
      flatten_path(path, 0.2, &fresh);
      ASSERT_TRUE(memo.points == fresh.points);
      EXPECT_EQ(memo.at, fresh.at);
      EXPECT_EQ(memo.moves, fresh.moves);
      EXPECT_TRUE(memo.cmds == path.cmds);
      std::vector<uint32_t> differ;
      for (size_t i = 0; i < fresh.points.size(); ++i)
        if (!(before.points[i] == fresh.points[i])) differ.push_back(uint32_t(i));
      EXPECT_EQ(changed, differ);
    }
  }
  EXPECT_GT(inPlace, 400u);
  EXPECT_GT(refused, 20u);
  EXPECT_GT(movesEdited, 50u);
  // Refused outright: an index out of range, another kind of command, a path
  // not starting with a move.
  PathData path = parse_path("M 0 0 C 0 10 10 10 10 0 L 20 0 Z");
  FlattenMemo memo;
  flatten_path(path, 0.2, &memo);
  std::vector<uint32_t> changed;
  EXPECT_FALSE(flatten_path_touched(path, {4}, &memo, &changed));
  EXPECT_FALSE(flatten_path_touched(path, {-1}, &memo, &changed));
  PathData other = path;
  other.cmds[2] = PathCmd{PathOp::M, 20, 0};
  EXPECT_FALSE(flatten_path_touched(other, {2}, &memo, &changed));
  EXPECT_TRUE(flatten_path_touched(path, {1, 2}, &memo, &changed));
  EXPECT_TRUE(changed.empty());
  PathData drawn = parse_path("L 5 5 L 10 0");
  FlattenMemo loose;
  flatten_path(drawn, 0.2, &loose);
  EXPECT_FALSE(flatten_path_touched(drawn, {1}, &loose, &changed));
}

TEST(PathContains, FillRules) {
  PathData square = parse_path("M0 0 L 10 0 L 10 10 L 0 10 Z");
  EXPECT_TRUE(path_contains(square, {5, 5}, false));
  EXPECT_FALSE(path_contains(square, {-1, 5}, false));
  EXPECT_FALSE(path_contains(square, {11, 5}, true));
  PathData twice = parse_path("M0 0 L 10 0 L 10 10 L 0 10 L 0 0 L 10 0 L 10 10 L 0 10 Z");
  EXPECT_TRUE(path_contains(twice, {5, 5}, false));
  EXPECT_FALSE(path_contains(twice, {5, 5}, true));
  // A hole drawn in the opposite direction is outside under both rules.
  PathData ring = parse_path("M0 0 H 10 V 10 H 0 Z M 3 3 V 7 H 7 V 3 Z");
  EXPECT_FALSE(path_contains(ring, {5, 5}, false));
  EXPECT_FALSE(path_contains(ring, {5, 5}, true));
  EXPECT_TRUE(path_contains(ring, {1, 5}, false));
  EXPECT_TRUE(path_contains(ellipse_path(0, 0, 10, 10), {7, 7}, false));
  EXPECT_FALSE(path_contains(ellipse_path(0, 0, 10, 10), {7.2, 7.2}, false));
}

TEST(Transforms, ParseLists) {
  struct Case {
    const char* text;
    Mat3 m;
  };
  const double r90 = 6.123233995736766e-17;
  const Case cases[] = {
      {"", {}},
      {"translate(5)", {1, 0, 0, 1, 5, 0}},
      {"scale(2)", {2, 0, 0, 2, 0, 0}},
      {"scale(2 3)", {2, 0, 0, 3, 0, 0}},
      {"matrix(1 0 0 1 5)", {}},
      {"matrix(1,2,3,4,5,6,7)", {1, 2, 3, 4, 5, 6}},
      {"foo(1) translate(3,4)", {1, 0, 0, 1, 3, 4}},
      {"translate (3 4)", {1, 0, 0, 1, 3, 4}},
      {"translate(3 4", {1, 0, 0, 1, 3, 4}},
      {"translate(1,2)scale(2)", {2, 0, 0, 2, 1, 2}},
      {"translate(1,2),scale(2)", {2, 0, 0, 2, 1, 2}},
      {"rotate(90)", {r90, 1, -1, r90, 0, 0}},
      {"rotate(90 10)", {r90, 1, -1, r90, 0, 0}},
      {"Translate(5)", {}},
      {"translate(1) 7 scale(2)", {1, 0, 0, 1, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_transform(c.text), c.m) << c.text;
  Point p = parse_transform("rotate(90 10 10)").apply({20, 10});
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 20, 1e-12);
  EXPECT_EQ(parse_transform("translate(10,0) scale(2)").apply({1, 0}), (Point{12, 0}));
  Mat3 sk = parse_transform("skewX(45) skewY(45)");
  EXPECT_NEAR(sk.c, 1, 1e-15);
  EXPECT_NEAR(sk.b, 1, 1e-15);
}

TEST(Transforms, PointsAndTexts) {
  EXPECT_EQ(parse_points("10,20 30"), (std::vector<Point>{{10, 20}}));
  EXPECT_EQ(parse_points("10,20 30 x 40,50"), (std::vector<Point>{{10, 20}}));
  EXPECT_EQ(parse_points(" 1 2,3 4 "), (std::vector<Point>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(parse_points("").empty());
  EXPECT_EQ(points_to_attr({{1, 1}, {11, 1.5}}), "1,1 11,1.5 ");
  EXPECT_EQ(matrix_to_attr(Mat3::translate(10, 0)), "matrix(1,0,0,1,10,0)");
  std::string t;
  append_transform(t, "translate(1,2)");
  EXPECT_EQ(t, "translate(1,2)");
  append_transform(t, "rotate(30)");
  EXPECT_EQ(t, "translate(1,2) rotate(30)");
}

TEST(Transforms, ApplyToPath) {
  PathData p = parse_path("M0 0 L 10 0 A 5 5 0 0 1 20 0 Q 1 2 3 4 C 1 2 3 4 5 6 Z");
  PathData moved = p;
  transform_path(moved, Mat3::translate(1, 2));
  EXPECT_EQ(path_to_d(moved), "M 1 2 L 11 2 A 5 5 0 0 1 21 2 Q 2 4 4 6 C 2 4 4 6 6 8 Z");
  PathData scaled = p;
  transform_path(scaled, Mat3::scale(2, 2));
  for (const PathCmd& c : scaled.cmds) EXPECT_NE(c.op, PathOp::A);
  ASSERT_EQ(scaled.cmds.size(), 7u);  // the half circle becomes two cubics
  EXPECT_EQ(scaled.cmds[3].x3, 40);
  EXPECT_EQ(scaled.cmds[3].y3, 0);
  EXPECT_NEAR(path_bounds(scaled).ymin, -10, 1e-9);
  // An arc whose end equals its start becomes a line to its end.
  PathData dot = parse_path("M3 3 A 5 5 0 0 1 3 3");
  transform_path(dot, Mat3::scale(2, 2));
  ASSERT_EQ(dot.cmds.size(), 2u);
  EXPECT_EQ(dot.cmds[1].op, PathOp::L);
  EXPECT_EQ(dot.cmds[1].x, 6);
  PathData bad = parse_path("M0 0 L 1");
  transform_path(bad, Mat3::scale(2, 2));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error_offset, 8u);
}

TEST(ShapeGeometry, Paths) {
  EXPECT_EQ(path_to_d(rect_path(0, 0, 10, 5, -1, -1)), "M 0 0 L 10 0 L 10 5 L 0 5 Z");
  EXPECT_EQ(path_to_d(rect_path(0, 0, 10, 10, 5, -1)),
            "M 5 0 L 5 0 A 5 5 0 0 1 10 5 L 10 5 A 5 5 0 0 1 5 10 L 5 10 A 5 5 0 0 1 0 5 L 0 5 A 5 5 0 0 1 5 0 Z");
  // A radius written as 0 is given: no rounding, whatever the other says.
  EXPECT_EQ(rect_path(0, 0, 20, 20, 0, 4).cmds.size(), 5u);
  PathData r = rect_path(0, 0, 10, 20, 8, -1);  // radius limited to half the width
  EXPECT_EQ(r.cmds[2].rx, 5);
  EXPECT_EQ(r.cmds[2].ry, 8);
  EXPECT_TRUE(rect_path(0, 0, 0, 10, -1, -1).empty());
  EXPECT_TRUE(rect_path(0, 0, 10, -1, -1, -1).empty());
  EXPECT_EQ(path_to_d(ellipse_path(5, 5, 3, 2)), "M 8 5 A 3 2 0 0 1 2 5 A 3 2 0 0 1 8 5 Z");
  EXPECT_TRUE(ellipse_path(0, 0, 0, 5).empty());
  EXPECT_EQ(path_to_d(line_path(1, 1, 1, 1)), "M 1 1 L 1 1");
  EXPECT_EQ(path_to_d(poly_path({{1, 2}}, true)), "M 1 2 Z");
  EXPECT_EQ(path_to_d(poly_path({{1, 2}, {3, 4}}, false)), "M 1 2 L 3 4");
  EXPECT_TRUE(poly_path({}, true).empty());
}

TEST(PathFlatten, AbsurdCoordinatesStayBounded) {
  // Infinite control points end the subdivision at once.
  auto polys = flatten_path(parse_path("M0 0 C 1e999 0 0 0 1 1"), 0.25);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].size(), 2u);
  // Huge finite curves share one budget of points instead of 2^24 each.
  std::string d = "M0 0";
  for (int i = 0; i < 20; ++i) d += " C 1e15 0 0 1e15 1 1";
  size_t total = 0;
  for (const auto& p : flatten_path(parse_path(d), 0.25)) total += p.size();
  EXPECT_LE(total, (size_t(1) << 22) + 64);
  EXPECT_GT(total, 1000u);
  // An arc with an infinite radius is drawn straight.
  std::vector<CubicSeg> segs;
  arc_to_cubics({0, 0}, false, true, {10, 0}, segs, 1e308 * 10, 5, 0);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].p3, (Point{10, 0}));
  EXPECT_TRUE(path_contains(parse_path("M0 0 A 1e999 1e999 0 0 1 10 10 L 0 10 Z"), {2, 8}, false));
}
