// Explicit segments, arc centres, Subdivide and the scissor's pick and cut.
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/explicit_segments.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_segments.h"
#include "scene/geometry/scissor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace svgscene;

namespace {

// The drawn outline sampled exactly (arcs through their centre form), one
// polyline for all subpaths.
std::vector<Point> outline(const std::string& d) {
  std::vector<ExplicitSeg> ex;
  // A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // and the sampling goes on with whatever ex holds.
  EXPECT_TRUE(explicit_segments(absolute_segments(d), ex)) << d;
  std::vector<Point> out;
  Point cur{0, 0};
  for (const ExplicitSeg& e : ex) {
    // The segment stores only its end, so the centre has to be worked out from the current point,
    // before cur moves on.
    const ArcCenter arc = e.letter == 'A' ? arc_center(e, cur.x, cur.y) : ArcCenter{};
    // Starts at 1 because the start point is already in the list as the end of the segment before.
    for (int k = 1; k <= 1000 && e.letter != 'M'; ++k) {
      const double t = k / 1000.0;
      const Point c1{e.c1x, e.c1y}, c2{e.c2x, e.c2y};
      if (e.letter == 'C') {
        const Point q[4] = {cur, c1, c2, e.end()};
        out.push_back(bezier_point(3, q, t));
      } else if (e.letter == 'Q') {
        const Point q[3] = {cur, c1, e.end()};
        out.push_back(bezier_point(2, q, t));
      } else if (e.letter == 'A' && arc.ok) {
        out.push_back(arc.point_at(arc.theta1 + t * arc.delta));
      } else {
        // Straight sampling also takes in an arc without a valid centre, such as one with a zero
        // radius.
        out.push_back(cur + (e.end() - cur) * t);
      }
    }
    // A move adds just its own point, so the polyline jumps straight from one subpath to the next.
    // Two outlines compared with each other make the same jumps.
    if (e.letter == 'M') out.push_back(e.end());
    cur = e.end();
  }
  return out;
}

}  // namespace

TEST(ExplicitSegments, ResolvesSmoothForms) {
  std::vector<ExplicitSeg> ex;
  // After the C with second control 2,2 and end 3,0, the S control is the mirror image 2 * 3 - 2 =
  // 4 and 0 - 2 = -2. The last T mirrors 13,1 about 14,0 in the same way and gets 15,-1.
  ASSERT_TRUE(explicit_segments(absolute_segments("M0 0 C1 1 2 2 3 0 S5 -2 6 0 L7 0 S9 1 10 0 T12 0 Q13 1 14 0 T16 0"), ex));
  ASSERT_EQ(ex.size(), 8u);
  EXPECT_EQ(ex[2].letter, 'C');  // S after C reflects its second control
  EXPECT_EQ((Point{ex[2].c1x, ex[2].c1y}), (Point{4, -2}));
  EXPECT_EQ((Point{ex[4].c1x, ex[4].c1y}), (Point{7, 0}));  // S after L: the current point
  EXPECT_EQ(ex[5].letter, 'Q');
  EXPECT_EQ((Point{ex[5].c1x, ex[5].c1y}), (Point{10, 0}));  // T after C: the current point
  EXPECT_EQ((Point{ex[7].c1x, ex[7].c1y}), (Point{15, -1}));
  const std::vector<ExplicitSeg> before = ex;
  // A path that does not begin with a move is refused, and the output vector must keep its earlier
  // content.
  EXPECT_FALSE(explicit_segments(absolute_segments("L5 5 M0 0"), ex));
  EXPECT_EQ(ex, before);  // untouched on failure
}

// The arc runs from 0,0 to 10,0 with radius 5, so the chord is a diameter: the centre is 5,0 and
// the turn is half a circle. Halving it gives two quarter circles, so neither half needs the
// large-arc flag.
TEST(ExplicitSegments, ArcCentreAndSplit) {
  ExplicitSeg arc;
  arc.letter = 'A';
  arc.rx = arc.ry = 5;
  arc.sweep = 1;
  arc.x = 10;
  const ArcCenter c = arc_center(arc, 0, 0);
  ASSERT_TRUE(c.ok);
  EXPECT_NEAR(c.cx, 5, 1e-12);
  EXPECT_NEAR(c.cy, 0, 1e-12);
  EXPECT_NEAR(c.delta, 3.141592653589793, 1e-12);
  double x = 0, y = 0;
  ExplicitSeg a, b;
  ASSERT_TRUE(split_arc(arc, x, y, a, b, 0, 0, 0.5));
  EXPECT_NEAR(x, 5, 1e-12);
  EXPECT_NEAR(y, -5, 1e-12);
  EXPECT_EQ(a.large_arc, 0);
  EXPECT_EQ(b.large_arc, 0);
  // Radii too small for the chord are scaled up.
  arc.rx = arc.ry = 1;
  // The chord is 10 long, so a radius of 1 cannot reach both ends and grows to 5, the smallest
  // that can.
  EXPECT_NEAR(arc_center(arc, 0, 0).rx, 5, 1e-12);
  arc.rx = 0;
  EXPECT_FALSE(arc_center(arc, 0, 0).ok);
  arc.rx = 5;
  EXPECT_FALSE(arc_center(arc, 10, 0).ok);  // ends coincide
}

// Each drawn segment is halved at its middle. A closing z that draws a line gets a midpoint too,
// 5,5 between 10,10 and 0,0, but one with no distance left to cover adds nothing. An arc with zero
// radius is split as a line. Paths that are malformed, overflow or have nothing to split give
// empty text.
TEST(Subdivide, ExactTexts) {
  struct Case {
    const char* d;
    const char* want;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 10 Z", "M0,0L5,0L10,0L10,5L10,10L5,5z"},
      {"M0 0 L10 0 L10 10 L0 0 Z", "M0,0L5,0L10,0L10,5L10,10L5,5L0,0z"},  // explicit close: no extra line
      {"M0 0 A5 5 0 0 1 10 0", "M0,0A5,5 0 0 1 5,-5A5,5 0 0 1 10,0"},
      {"M0 0 A5 5 0 0 0 10 0", "M0,0A5,5 0 0 0 5,5A5,5 0 0 0 10,0"},
      {"M0 0 A0 5 0 0 1 10 0", "M0,0L5,0L10,0"},
      {"M0 0 A5 5 0 0 1 0 0", ""},  // written once unchanged: nothing split
      {"M0 0 Q10 10 20 0", "M0,0Q5,5 10,5Q15,5 20,0"},
      {"L5 5", ""},
      {"M0 0 L1e999 0", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(subdivide_path(c.d), c.want) << c.d;
}

TEST(Subdivide, KeepsTheOutline) {
  const char* paths[] = {
      "M0 0 L10 0 L10 10 Z",
      "M0 0 L10 0 L10 10 L0 0 Z",
      "M0 0 Q10 10 20 0 T40 0 T60 0",
      "M0 0 C0 10 10 10 10 0 S20 -10 20 0 s10 10 10 0",
      "M0 0 A30 20 30 0 1 40 10 A10 10 0 1 0 60 60 Z",
      "m5 5 h10 v10 h-10 z m20 0 q5 5 10 0 t10 0 z",
  };
  for (const char* d : paths) {
    const std::string sub = subdivide_path(d);
    ASSERT_FALSE(sub.empty()) << d;
    const std::vector<Point> a = outline(d), b = outline(sub);
    // Within the five-decimal rounding of the writer (and the sampling chords).
    EXPECT_LT(polyline_distance(a, b), 1e-4) << d;
    EXPECT_LT(polyline_distance(b, a), 1e-4) << d;
    // Returning the path uncut would pass the distance checks, so the number of segments must grow
    // as well.
    EXPECT_GT(absolute_segments(sub).size(), absolute_segments(d).size()) << d;
  }
}

TEST(Scissor, Pick) {
  // Segments are numbered from the initial M as 0, which makes the line number 1. Samples sit at
  // multiples of 1/36, and the middle is 18/36.
  PathPick p = nearest_path_point("M0 0 L10 0", 5, 1);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.segment, 1);
  EXPECT_DOUBLE_EQ(p.t, 0.5);
  EXPECT_DOUBLE_EQ(p.x, 5);
  EXPECT_DOUBLE_EQ(p.y, 0);
  // On an anchor: a sample next to it, never the anchor.
  p = nearest_path_point("M0 0 L10 0 L10 10", 10, 0);
  ASSERT_TRUE(p.found);
  // The samples just before and just after the corner are both 10/36 away, so either answer is
  // accepted.
  EXPECT_TRUE((p.segment == 1 && p.t == 35 / 36.0) || (p.segment == 2 && p.t == 1 / 36.0));
  // The closing line of a subpath is a Z segment.
  p = nearest_path_point("M0 0 L10 0 L10 10 Z", 5, 5.5);
  EXPECT_EQ(p.segment, 3);
  EXPECT_FALSE(nearest_path_point("M0 0", 1, 1).found);
  EXPECT_FALSE(nearest_path_point("", 1, 1).found);
  // A coordinate that is not a number compares as nearer to nothing, so no point may be reported.
  EXPECT_FALSE(nearest_path_point("M0 0 L10 0", std::nan(""), 0).found);
}

// Far segments are passed over by their boxes: the answer stays the one of
// sampling every segment (the first of equally near samples, so a later copy
// of a segment never wins).
TEST(Scissor, PickPassesOverFarSegmentsWithTheSameAnswer) {
  struct Seg {
    char letter;
    Point p0, c1, c2, p3;
  };
  std::vector<Seg> segs;
  std::string d = "M0,0";
  Point cur{0, 0};
  unsigned seed = 7;
  // A fixed seed makes the run repeatable. Values go from 0 to 102.3 in steps of 0.1, few enough
  // digits for %g to write them without loss, so the path text and the stored points agree.
  auto next = [&] { return double((seed = seed * 1103515245u + 12345u) >> 16 & 0x3FF) / 10.0; };
  char buf[160];
  for (int i = 0; i < 60; ++i) {
    const Point c1{next(), next()}, c2{next(), next()}, p3{next(), next()};
    // Index 0 has to be a line, because the copy appended after the loop is written with L from
    // the first entry.
    const bool curve = i % 3 != 0;
    segs.push_back({curve ? 'C' : 'L', cur, c1, c2, p3});
    if (curve)
      std::snprintf(buf, sizeof buf, "C%g,%g %g,%g %g,%g", c1.x, c1.y, c2.x, c2.y, p3.x, p3.y);
    else
      std::snprintf(buf, sizeof buf, "L%g,%g", p3.x, p3.y);
    d += buf;
    cur = p3;
  }
  // The first line again, from where it started: equally near samples.
  std::snprintf(buf, sizeof buf, "M%g,%g L%g,%g", segs[0].p0.x, segs[0].p0.y, segs[0].p3.x, segs[0].p3.y);
  // The copy becomes command 62, after sixty segments and its own M, and is not added to segs.
  // Picking it would therefore show up as a wrong segment number.
  d += buf;
  auto brute = [&](Point q) {
    PathPick b;
    double best = 1e300;
    for (size_t i = 0; i < segs.size(); ++i)
      for (int k = 1; k <= 35; ++k) {
        const double t = k / 36.0, mt = 1 - t;
        const Seg& s = segs[i];
        const Point p = s.letter == 'L' ? Point{s.p0.x + (s.p3.x - s.p0.x) * t, s.p0.y + (s.p3.y - s.p0.y) * t}
                                        : Point{mt * mt * mt * s.p0.x + 3 * mt * mt * t * s.c1.x +
                                                    3 * mt * t * t * s.c2.x + t * t * t * s.p3.x,
                                                mt * mt * mt * s.p0.y + 3 * mt * mt * t * s.c1.y +
                                                    3 * mt * t * t * s.c2.y + t * t * t * s.p3.y};
        const double dist = std::hypot(p.x - q.x, p.y - q.y);
        // The strict comparison keeps the earliest of equally near samples. The index is shifted
        // by one for the leading M.
        if (dist < best) best = dist, b = {true, int(i) + 1, t, p.x, p.y};
      }
    return b;
  };
  for (int i = 0; i < 400; ++i) {
    // The first query is the middle of the first line, at distance zero from both copies, which
    // forces the tie. The others run from -10 to about 112.8 and so also fall outside the drawing.
    const Point q = i == 0 ? Point{(segs[0].p0.x + segs[0].p3.x) / 2, (segs[0].p0.y + segs[0].p3.y) / 2}
                           : Point{next() * 1.2 - 10, next() * 1.2 - 10};
    const PathPick want = brute(q), got = nearest_path_point(d, q.x, q.y);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.segment, want.segment) << q.x << "," << q.y;
    EXPECT_EQ(got.t, want.t) << q.x << "," << q.y;
    EXPECT_NEAR(got.x, want.x, 1e-9);
  }
}

// Cutting an open path gives two pieces. Cutting a closed one gives a single open path that starts
// and ends at the cut; it goes in first, or in second when other subpaths exist and take first.
// Segment numbers run through the whole path, so 4 in the two-subpath case is the square's right
// side. A move, a number past the end or an overflowing coordinate gives ok false and empty texts.
TEST(Scissor, Split) {
  struct Case {
    const char* d;
    int n;
    double t, zoom;
    bool ok, closed, rest;
    const char* first;
    const char* second;
  };
  const char* square = "M0 0 L10 0 L10 10 L0 10 Z";
  const Case cases[] = {
      {"M0 0 L10 0 L10 10", 1, 0.5, 1, true, false, false, "M0,0L5,0", "M5,0L10,0L10,10"},
      {square, 2, 0.5, 1, true, true, false, "M10,5L10,10L0,10L0,0L10,0L10,5", ""},
      {square, 4, 0.5, 1, true, true, false, "M0,5L0,0L10,0L10,10L0,10L0,5", ""},
      {"M20 20 L30 20 " "M0 0 L10 0 L10 10 L0 10 Z", 4, 0.5, 1, true, true, true, "M20,20L30,20",
       "M10,5L10,10L0,10L0,0L10,0L10,5"},
      // Only the cut point and the new controls go on the zoom grid.
      {"M0.5 0.5 L10.5 0.5 L20.25 -3.75", 1, 0.3, 1, true, false, false, "M0.5,0.5L3,0", "M3,0L10.5,0.5L20.25,-3.75"},
      {"M0 0 L10 0", 1, 0.67, 1, true, false, false, "M0,0L6,0", "M6,0L10,0"},
      {"M0 0 L-10 0", 1, 0.07, 1, true, false, false, "M0,0L0,0", "M0,0L-10,0"},
      {"M0 0 L10 0", 1, 0.67, 4, true, false, false, "M0,0L6.5,0", "M6.5,0L10,0"},
      {"M0 0 C0 10 10 10 10 0", 1, 0.5, 1, true, false, false, "M0,0C0,5 2,7 5,7", "M5,7C7,7 10,5 10,0"},
      {"M0 0 Q10 10 20 0", 1, 0.5, 2, true, false, false, "M0,0Q5,5 10,5", "M10,5Q15,5 20,0"},
      {"M0 0 A5 5 0 0 1 10 0", 1, 0.5, 1, true, false, false, "M0,0A5,5 0 0,1 5,-5", "M5,-5A5,5 0 0,1 10,0"},
      {"M0 0 L10 0", 0, 0.5, 1, false, false, false, "", ""},
      {"M0 0 L10 0", 2, 0.5, 1, false, false, false, "", ""},
      {"M0 0 L1e999 0", 1, 0.5, 1, false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    // For the cubic cut at 0.5 with zoom 1, the exact values 2.5,7.5 and 5,7.5 become 2,7 and 5,7,
    // while the original end 10,0 is kept as it was.
    const PathSplit s = split_path_at(c.d, c.n, c.t, c.zoom);
    SCOPED_TRACE(std::string(c.d) + " @" + std::to_string(c.n));
    EXPECT_EQ(s.ok, c.ok);
    EXPECT_EQ(s.closed, c.closed);
    EXPECT_EQ(s.rest, c.rest);
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.second, c.second);
  }
}

TEST(NumberFormats, Thousandths) {
  EXPECT_EQ(fmt_num3(1.23456), "1.235");
  // Rounds to zero from below, and the minus sign must go with it rather than leave "-0".
  EXPECT_EQ(fmt_num3(-0.0004), "0");
  EXPECT_EQ(fmt_num3(2.0), "2");
  EXPECT_EQ(fmt_num3(1e16), "1e+16");  // where it parts from fmt_short3
  EXPECT_EQ(fmt_short3(1e16), "10000000000000000");
  EXPECT_EQ(fmt_pair3(0.0004, -2.5), "0,-2.5");
  EXPECT_EQ(fmt_num3(std::nan("")), "0");
}

// Values are cut toward zero to a multiple of 1/zoom: 6.7 at zoom 4 is 26.8, cut to 26, which is
// 6.5, and -6.7 gives -6.5. A zoom of zero or less acts like 1. 1e308 times 4 would overflow, so
// that value comes back as it is.
TEST(Scissor, ZoomGrid) {
  struct Case {
    double v, zoom;
    const char* want;
  };
  const Case cases[] = {{6.7, 1, "6"},      {-0.7, 1, "0"},   {6e-17, 1, "0"},    {6.7, 4, "6.5"},
                        {-6.7, 4, "-6.5"},  {6.7, 0, "6"},    {6.7, -2, "6"},     {1e308, 4, "1e+308"},
                        {2.5, 1e-6, "0"}};
  for (const Case& c : cases) EXPECT_EQ(fmt_zoom_grid(c.v, c.zoom), c.want) << c.v << " @" << c.zoom;
}
