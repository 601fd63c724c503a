// Segment form and letter-preserving rewriting of "d" text.
#include "scene/geometry/path_segments.h"
#include "scene/geometry/path_tokens.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_data.h"

#include <gtest/gtest.h>

using namespace svgscene;

TEST(PathSegments, NormalizeAndRelative) {
  struct Case {
    std::string_view d;
    const char* normalized;
    const char* relative;
  };
  const Case cases[] = {
      {"m10 10 h 20 v 20 h -20 z", "M10,10L30,10L30,30L10,30z", "m10,10l20,0l0,20l-20,0z"},
      {"M0 0 C 1 1 2 2 3 3 S 5 5 6 6", "M0,0C1,1 2,2 3,3S5,5 6,6", "m0,0c1,1 2,2 3,3s2,2 3,3"},
      {"M0 0 A 5 5 0 1 0 10 0", "M0,0A5,5 0 1 0 10,0", "m0,0a5,5 0 1 0 10,0"},
      {"M0 0 a5 5 0 11 10 0", "M0,0A5,5 0 1 1 10,0", "m0,0a5,5 0 1 1 10,0"},
      {"M10 20 H 30 V 40 L 10 40 Z", "M10,20L30,20L30,40L10,40z", "m10,20l20,0l0,20l-20,0z"},
      {"M0.123456 0", "M0.12346,0", "m0.12346,0"},
      {"M0 0 L 5", "M0,0", "m0,0"},
      {"X 1 2", "", ""},
      {"", "", ""},
      {"M1 1 L 3 3 Z L 5 5", "M1,1L3,3zL5,5", "m1,1l2,2zl4,4"},
      {"M0 0 Q 1 2 3 4 T 5 6 q 1 1 2 2 t 1 1", "M0,0Q1,2 3,4T5,6Q6,7 7,8T8,9", "m0,0q1,2 3,4t2,2q1,1 2,2t1,1"},
      {"M1 2 3 4 m1 1 2 2", "M1,2L3,4M4,5L6,7", "m1,2l2,2m1,1l2,2"},
      // Unknown letters are skipped up to the next letter; numbers after Z too.
      {"M0 0 X 9 9 L 1 1 Z 7 7 L 2 2", "M0,0L1,1zL2,2", "m0,0l1,1zl2,2"},
      {std::string_view("M0 0 L1 1\0L 9 9", 15), "M0,0L1,1", "m0,0l1,1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_path_d(c.d), c.normalized) << c.d;
    EXPECT_EQ(relative_path_d(c.d), c.relative) << c.d;
  }
}

TEST(PathSegments, SplitKeepsLettersAndNumbers) {
  std::vector<PathSeg> segs = split_d("m1 2 3 4 h5 A1 2 3 104 5");
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0], (PathSeg{'m', {1, 2}}));
  EXPECT_EQ(segs[1], (PathSeg{'l', {3, 4}}));
  EXPECT_EQ(segs[2], (PathSeg{'h', {5}}));
  EXPECT_EQ(segs[3], (PathSeg{'A', {1, 2, 3, 1, 0, 4, 5}}));
  EXPECT_EQ(write_segments({{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10, 10}}, {'Z', {}}}), "M0,0L10,0L10,10z");
}

TEST(PathSegments, QuadControl) {
  std::vector<PathSeg> segs = absolute_segments("M0 0 Q 1 1 2 2 T 4 4 T 6 0 L 7 7 T 9 9");
  // Start points of each command.
  std::vector<Point> starts = {{0, 0}, {0, 0}, {2, 2}, {4, 4}, {6, 0}, {7, 7}};
  Point p;
  ASSERT_TRUE(quad_control_at(segs, 1, starts, p));
  EXPECT_EQ(p, (Point{1, 1}));
  ASSERT_TRUE(quad_control_at(segs, 2, starts, p));
  EXPECT_EQ(p, (Point{3, 3}));  // T after Q(1,1) starting at (2,2)
  ASSERT_TRUE(quad_control_at(segs, 3, starts, p));
  EXPECT_EQ(p, (Point{5, 5}));  // through the run of T
  ASSERT_TRUE(quad_control_at(segs, 5, starts, p));
  EXPECT_EQ(p, (Point{7, 7}));  // T after an L: its own start
  EXPECT_FALSE(quad_control_at(segs, 4, starts, p));  // an L
  EXPECT_FALSE(quad_control_at(segs, -1, starts, p));
  EXPECT_FALSE(quad_control_at(segs, 6, starts, p));
  std::vector<PathSeg> t0 = {{'T', {5, 5}}};
  ASSERT_TRUE(quad_control_at(t0, 0, {{2, 3}}, p));
  EXPECT_EQ(p, (Point{2, 3}));
}

TEST(PathSegments, LongTRunDoesNotRecurse) {
  std::vector<PathSeg> segs = {{'Q', {1, 1, 2, 2}}};
  std::vector<Point> starts = {{0, 0}};
  for (int i = 0; i < 200000; ++i) {
    segs.push_back({'T', {0, 0}});
    starts.push_back({0, 0});
  }
  Point p;
  ASSERT_TRUE(quad_control_at(segs, static_cast<long>(segs.size() - 1), starts, p));
  EXPECT_EQ(p, (Point{1, 1}));  // an even number of reflections about the origin
}

TEST(PathTokens, Translate) {
  struct Case {
    const char* d;
    double dx, dy;
    const char* out;
  };
  const Case cases[] = {
      {"M10 20 l5 5 H40 v-3 Z", 1, 2, "M11,22 l5,5 H41 v-3 z"},
      {"m10 20 l5 5", 1, 1, "m11,21 l5,5 "},
      {"M0 0 30 40", 1, 1, "M1,1 L31,41 "},
      {"m0 0 30 40", 1, 1, "m1,1 l30,40 "},
      {"M0 0 C1 2 3 4 5 6 S1 1 2 2 Q1 1 2 2 T 3 3", 10, 20, "M10,20 C11,22 13,24 15,26 S11,21 12,22 Q11,21 12,22 T13,23 "},
      {"M0 0 A10 5 30 1 0 20 0 a1 1 0 0 1 2 2", 1, 1, "M1,1 A10,5 30 1 0 21,1 a1,1 0 0 1 2,2 "},
      {"M0 0 V 5 h 3", 0.5, 0.25, "M0.5,0.25 V5.25 h3 "},
      {"M 1e1 .5", 0, 0, "M10,0.5 "},
      {"M0 0 X 1 1", 1, 1, ""},
      {"10 10", 1, 1, ""},
      {"M0 0 Z 5", 1, 1, ""},
      {"M0 0 L 5", 1, 1, ""},
      // An arc flag is 0 or 1: other numbers make the data malformed.
      {"M0 0 a 25 25 0 -1 0 25 -25", 1, 1, ""},
      {"M0 0 a 25 25 0 1 2 25 -25", 1, 1, ""},
      {"", 1, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(translate_d(c.d, c.dx, c.dy), c.out) << c.d;
  // An arc of seven numbers that each take every digit (and the flags
  // written together) is written whole.
  const double v[] = {-1234567.123456789, -0.3333333333333333, -1.0 / 7, -9876543.210987654, -0.000001234567890123};
  const std::string arc = "M" + fmt_num(v[0]) + " " + fmt_num(v[1]) + " A" + fmt_num(v[2]) + " " + fmt_num(v[3]) + " " +
                          fmt_num(v[4]) + " 11" + fmt_num(v[0]) + " " + fmt_num(v[4]);
  EXPECT_EQ(translate_d(arc, 0, 0), "M" + fmt_num(v[0]) + "," + fmt_num(v[1]) + " A" + fmt_num(v[2]) + "," +
                                        fmt_num(v[3]) + fmt_num(v[4]).insert(0, " ") + " 1 1 " + fmt_num(v[0]) + "," +
                                        fmt_num(v[4]) + " ");
}

TEST(PathTokens, Scale) {
  EXPECT_EQ(scale_d("M0 0 A10 5 0 0 1 20 0", Mat3::scale(2, 3)), "M0,0 A20,15 0 0 1 40,0 ");
  EXPECT_EQ(scale_d("M0 0 A10 5 0 0 1 20 0", Mat3::scale(-1, 1)), "M0,0 A-10,5 0 0 0 -20,0 ");
  // About (10, 10): absolute numbers are offset, relative ones only scaled.
  Mat3 about = Mat3::translate(10, 10) * Mat3::scale(2, 2) * Mat3::translate(-10, -10);
  EXPECT_EQ(scale_d("M10 10 l5 5 H20 v-3 z", about), "M10,10 l10,10 H30 v-6 z");
  EXPECT_EQ(scale_d("m20 20 l5 5", about), "m30,30 l10,10 ");
  EXPECT_EQ(scale_d("M0 0 X", about), "");
}

TEST(PathTokens, TokenizeForms) {
  std::vector<PathToken> toks;
  ASSERT_TRUE(tokenize_d("M0\v0,L1 1 a1 1 0 11 2 2Z", toks));
  ASSERT_EQ(toks.size(), 4u);
  EXPECT_EQ(toks[2], (PathToken{'a', {1, 1, 0, 1, 1, 2, 2}}));
  EXPECT_EQ(toks[3], (PathToken{'z', {}}));
  EXPECT_FALSE(tokenize_d(" , ", toks));
  EXPECT_FALSE(tokenize_d("M1 2e", toks));  // "e" is not a command letter
}

TEST(PathSegments, QuadControlPointFromCurrentPointLists) {
  const std::vector<PathSeg> segs = {{'M', {0, 0}}, {'Q', {1, 1, 2, 2}}, {'T', {4, 4}},
                                     {'L', {7, 7}}, {'T', {9, 9}},       {'Q', {}},
                                     {'T', {1, 1}}, {'q', {1, 1, 2, 2}}};
  const std::vector<double> xs = {0, 0, 2, 4, 7, 9, 9, 1};
  const std::vector<double> ys = {0, 0, 2, 4, 7, 9, 9, 1};
  struct Case {
    long index;
    bool found;
    Point p;
  };
  const Case cases[] = {
      {1, true, {1, 1}},   // a Q: its first two numbers
      {2, true, {3, 3}},   // T after Q(1,1) starting at (2,2)
      {4, true, {7, 7}},   // T after an L: its own current point
      {6, false, {}},      // T after a Q whose control cannot be read
      {5, false, {}},      // that Q itself
      {0, false, {}},      // an M
      {7, false, {}},      // lower-case letters are not recognised
      {-1, false, {}},     {8, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Point p{-1, -1};
    EXPECT_EQ(quad_control_point(segs, c.index, xs, ys, p), c.found);
    if (c.found) {
      EXPECT_EQ(p, c.p);
    }
  }
  Point p;
  EXPECT_FALSE(quad_control_point(segs, 2, {0, 0}, {0, 0}, p));  // no current point for index 2
}

// Saved paths are written relative with five decimals: a long run of
// absolute commands must come back where it was, not drift by the rounding
// of every step.
TEST(PathSegments, RelativeTextDoesNotDriftAlongLongPaths) {
  std::string d = "M0 0";
  const int n = 20000;
  for (int i = 1; i <= n; ++i) d += " L" + fmt_num(i / 3.0) + " " + fmt_num(-i / 7.0);
  d += " C 1 2 3 4 " + fmt_num(n / 3.0 + 0.1) + " 0.1234567 Z l 0.3333333 0";
  const PathData back = parse_path(relative_path_d(d));
  const PathData want = parse_path(d);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.cmds.size(), want.cmds.size());
  for (size_t i = 0; i < want.cmds.size(); ++i) {
    const Point a = cmd_end_point(back.cmds[i]), b = cmd_end_point(want.cmds[i]);
    ASSERT_NEAR(a.x, b.x, 1e-5) << i;
    ASSERT_NEAR(a.y, b.y, 1e-5) << i;
  }
}
