// The hairline rasteriser of the editing outlines (gfx/hairline.h): its
// coverage against the exact area of straight strokes and against Cairo's
// strokes, the same pixels whatever the split into bands or clips, whole
// pixel moves, the surface's edges, and the paths it draws nothing for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <random>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/hairline.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

constexpr int kW = 160, kH = 120;

// The pixels of laying stroke over copies of under (w x h) under clip.
std::vector<uint32_t> hairlineLaid(HairlineStroke& stroke, const std::vector<uint32_t>& under, HairlineArea clip,
                                   Color colour = 0xFF000000, int tx = 0, int ty = 0, int w = kW, int h = kH) {
  std::vector<uint32_t> px = under;
  stroke.draw(colour, px.data(), size_t(w), {0, 0, w, h}, tx, ty, clip);
  return px;
}

std::vector<uint32_t> hairlineClear(int w = kW, int h = kH) { return std::vector<uint32_t>(size_t(w) * size_t(h)); }

// Opaque noise, so that every blend shows.
std::vector<uint32_t> hairlineNoise(unsigned seed, int w = kW, int h = kH) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (uint32_t& p : px) p = 0xFF000000u | (rng() & 0xFFFFFFu);
  return px;
}

// Wavy polylines (a few hundred short segments), lines crossing each other
// and the edges, a closed polygon with sharp corners.
Path hairlineTangle(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Path p;
  for (int k = 0; k < 3; ++k) {
    const double y = 20 + 35 * k + u(rng), amp = 4 + 10 * u(rng), f = 0.05 + 0.2 * u(rng);
    p.moveTo(-7.3, y);
    for (double x = -7.3; x < kW + 8; x += 0.7 + 2.5 * u(rng)) p.lineTo(x, y + amp * std::sin(f * x + k));
  }
  for (int k = 0; k < 6; ++k)
    p.moveTo(u(rng) * kW * 1.2 - 10, u(rng) * kH * 1.2 - 10), p.lineTo(u(rng) * kW * 1.2 - 10, u(rng) * kH * 1.2 - 10);
  p.moveTo(30.25, 40.5);
  p.lineTo(90.6, 44.1);
  p.lineTo(60.3, 100.9);
  p.lineTo(58.1, 41.7);
  p.close();
  return p;
}

size_t hairlineDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

Path hairlineLine(double x0, double y0, double x1, double y1) {
  Path p;
  p.moveTo(x0, y0);
  p.lineTo(x1, y1);
  return p;
}

// The exact area of the pixel (x, y) within the band of the given width
// along the infinite line through a and b: the pixel's square cut by the
// band's two edges (Sutherland-Hodgman), measured by the shoelace formula.
double hairlineBandArea(int x, int y, Point a, Point b, double width) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  const Point n{-(b.y - a.y) / len, (b.x - a.x) / len};
  const double c = n.x * a.x + n.y * a.y;
  std::vector<Point> poly{{double(x), double(y)}, {x + 1.0, double(y)}, {x + 1.0, y + 1.0}, {double(x), y + 1.0}};
  auto cut = [&](double sign, double limit) {
    // Keeps sign * (n.p - c) <= limit.
    std::vector<Point> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const Point p = poly[i], q = poly[(i + 1) % poly.size()];
      const double fp = sign * (n.x * p.x + n.y * p.y - c) - limit, fq = sign * (n.x * q.x + n.y * q.y - c) - limit;
      if (fp <= 0) out.push_back(p);
      if ((fp < 0) != (fq < 0) && fp != fq) {
        const double t = fp / (fp - fq);
        out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
      }
    }
    poly = out;
  };
  cut(1, width / 2);
  cut(-1, width / 2);
  double area = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Point p = poly[i], q = poly[(i + 1) % poly.size()];
    area += p.x * q.y - q.x * p.y;
  }
  return std::fabs(area) / 2;
}

}  // namespace

// A long straight stroke covers each column (or row, for the steep ones)
// with the exact area of the band: width times the secant of its slope.
// Upright strokes on a pixel's middle fill it, on its edge cover each side
// half.
TEST(Hairline, StraightStrokesCoverTheAreaOfTheirBand) {
  struct Case {
    double slope, y, width;
  };
  std::vector<Case> cases;
  for (double slope : {0.0, 0.13, 0.5, 1.0, 1.7, 4.0})
    for (double y : {60.0, 60.5, 60.25, 60.8125, 60.37})
      for (double width : {1.0, 2.0, 1.5}) cases.push_back({slope, y, width});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slope << " y " << c.y << " width " << c.width);
    // Steep strokes are laid along the columns: the sums are taken across rows then.
    const bool steep = c.slope > 1;
    const double m = steep ? 1 / c.slope : c.slope;
    Path p = steep ? hairlineLine(c.y - 60 * m + 20, -60, c.y + 180 * m + 20, 180)
                   : hairlineLine(-60, c.y - 140 * m, 220, c.y + 140 * m);
    HairlineStroke s;
    ASSERT_TRUE(s.setPath(p, c.width));
    const std::vector<uint32_t> px = hairlineLaid(s, hairlineClear(), {0, 0, kW, kH});
    const double want = c.width * std::sqrt(1 + m * m) * 255;
    // Away from the ends, each pixel is the exact area of the band.
    const std::vector<Point> pts = p.points();
    int most = 0;
    for (int y = 30; y < kH - 30; ++y)
      for (int x = 30; x < kW - 30; ++x) {
        const int want = int(std::lround(255 * hairlineBandArea(x, y, pts[0], pts[1], c.width)));
        most = std::max(most, std::abs(int(px[size_t(y) * kW + size_t(x)] >> 24) - want));
      }
    EXPECT_LE(most, 1);
    for (int i = 30; i < (steep ? kH : kW) - 30; ++i) {
      double sum = 0;
      for (int j = 0; j < (steep ? kW : kH); ++j) sum += px[steep ? size_t(i) * kW + size_t(j) : size_t(j) * kW + size_t(i)] >> 24;
      EXPECT_NEAR(sum, want, 2.0) << "at " << i;
    }
    if (c.slope == 0 && c.width == 1) {
      const uint32_t at = px[size_t(60) * kW + 80] >> 24, above = px[size_t(59) * kW + 80] >> 24;
      if (c.y == 60.5) {
        EXPECT_EQ(at, 255u);
        EXPECT_EQ(above, 0u);
      }
      if (c.y == 60) {
        EXPECT_EQ(at, 128u);
        EXPECT_EQ(above, 128u);
      }
    }
  }
}

// Against Cairo's stroke of the same path (butt caps, miter joins) onto
// clear pixels: lines at sub-pixel places and slopes, flattened circles,
// corners, a zigzag of sharp turns (bevelled by Cairo's miter limit),
// widths 1 and 2 (ratios 1 and 2). The ink is the same to 2 %, and pixels
// differ little but where strokes meet at an angle.
TEST(Hairline, CoverageIsCloseToCairosStroke) {
  struct Case {
    const char* name;
    Path path;
  };
  std::vector<Case> cases;
  for (double f : {0.0, 0.25, 0.5, 0.71})
    for (double slope : {0.0, 0.3, 1.0, 3.0, 1e9}) {
      Path p = slope > 1e8 ? hairlineLine(40 + f, 10 + f, 40 + f, 110) : hairlineLine(10 + f, 20 + f, 150, 20 + f + 140 * slope / std::max(1.0, slope * 1.4));
      cases.push_back({"line", p});
    }
  for (double r : {6.0, 17.3, 45.0}) {
    Path p;
    const int n = int(8 + r * 2);
    for (int i = 0; i <= n; ++i) {
      const double a = 2 * M_PI * i / n;
      const Point q{80.3 + r * std::cos(a), 60.6 + r * std::sin(a)};
      i == 0 ? p.moveTo(q) : p.lineTo(q);
    }
    p.close();
    cases.push_back({"circle", p});
  }
  {
    Path p;
    p.moveTo(20.5, 20.5), p.lineTo(120.5, 20.5), p.lineTo(120.5, 90.5), p.lineTo(20.5, 90.5), p.close();
    p.moveTo(30, 30), p.lineTo(100, 30), p.lineTo(100, 80), p.lineTo(30, 80), p.close();
    cases.push_back({"boxes", p});
  }
  {
    Path p;
    p.moveTo(10, 100);
    for (int i = 1; i < 14; ++i) p.lineTo(10 + i * 10.3, i % 2 ? 30.2 : 100);
    cases.push_back({"zigzag", p});
  }
  int worst = 0;
  for (double width : {1.0, 2.0})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " width " << width);
      HairlineStroke s;
      ASSERT_TRUE(s.setPath(c.path, width));
      const std::vector<uint32_t> ours = hairlineLaid(s, hairlineClear(), {0, 0, kW, kH});
      auto surface = Surface::MakeRaster(kW, kH);
      Paint paint(0xFF000000);
      paint.setStroke(true);
      paint.setStrokeWidth(width);
      paint.setAntiAlias(true);
      surface->getCanvas()->drawPath(c.path, paint);
      const uint32_t* theirs = surface->pixels();
      int most = 0, mx = 0, my = 0, ma = 0, mb = 0;
      double sumOurs = 0, sumTheirs = 0, sumDiff = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const int a = int(ours[size_t(y) * kW + size_t(x)] >> 24), b = int(theirs[size_t(y) * (surface->rowBytes() / 4) + size_t(x)] >> 24);
          if (std::abs(a - b) > most) most = std::abs(a - b), mx = x, my = y, ma = a, mb = b;
          sumOurs += a, sumTheirs += b, sumDiff += std::abs(a - b);
        }
      worst = std::max(worst, most);
      SCOPED_TRACE(testing::Message() << "most " << most << " levels apart at " << mx << "," << my << " (" << ma
                                      << " against " << mb << "), mean " << sumDiff / std::max(1.0, sumTheirs / 255 / width));
      EXPECT_NEAR(sumOurs, sumTheirs, 0.02 * sumTheirs);
      // Cairo's own coverage of a straight line is up to 16 levels from the
      // exact area (ours is exact: see above). Where two strokes from
      // different directions each cover a part of one pixel, the pixel
      // takes the larger part, not their union: the inner pixel of a corner
      // on pixel edges (a quarter lighter), and the overlapping arms of a
      // sharp turn.
      const std::string name = c.name;
      EXPECT_LE(most, name == "zigzag" ? 128 : name == "boxes" ? 64 : 20);
    }
  RecordProperty("largest_difference_from_cairo", worst);
}

// Drawn in bands of rows, in columns, in any order, under clips of whole
// pixels anywhere on the surface: the pixels of drawing it whole, over any
// pixels; and only the clip's pixels change.
TEST(Hairline, AnySplitIntoBandsGivesThePixelsOfTheWhole) {
  std::mt19937 rng(7);
  for (unsigned seed = 1; seed <= 6; ++seed)
    for (double width : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " width " << width);
      HairlineStroke s;
      ASSERT_TRUE(s.setPath(hairlineTangle(seed), width));
      const std::vector<uint32_t> under = seed % 2 ? hairlineNoise(seed) : hairlineClear();
      const Color colour = seed % 3 ? 0xFF2060C0 : 0x80FF4000;
      const std::vector<uint32_t> whole = hairlineLaid(s, under, {0, 0, kW, kH}, colour);
      ASSERT_GT(hairlineDiffering(whole, under), 500u);
      // Bands of rows of random heights, drawn bottom up.
      std::vector<int> cuts{0, kH};
      for (int k = 0; k < 9; ++k) cuts.push_back(int(rng() % kH));
      std::sort(cuts.begin(), cuts.end());
      std::vector<uint32_t> banded = under;
      for (size_t k = cuts.size() - 1; k > 0; --k)
        s.draw(colour, banded.data(), kW, {0, 0, kW, kH}, 0, 0, {0, cuts[k - 1], kW, cuts[k]});
      EXPECT_EQ(hairlineDiffering(banded, whole), 0u);
      // Rectangles of a grid (rows and columns), and one clip alone.
      std::vector<uint32_t> tiled = under;
      for (int y = 0; y < kH; y += 23)
        for (int x = 0; x < kW; x += 37) s.draw(colour, tiled.data(), kW, {0, 0, kW, kH}, 0, 0, {x, y, x + 37, y + 23});
      EXPECT_EQ(hairlineDiffering(tiled, whole), 0u);
      const HairlineArea clip{13, 29, 101, 64};
      const std::vector<uint32_t> part = hairlineLaid(s, under, clip, colour);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const size_t i = size_t(y) * kW + size_t(x);
          const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
          if (part[i] != (inside ? whole[i] : under[i])) {
            ADD_FAILURE() << "pixel " << x << "," << y;
            return;
          }
        }
    }
}

// Clips of more rows than a few, well inside a tall surface, on a path just
// taken (no bins made for the surface yet) and on one drawn whole before:
// each the pixels of the whole within it, the rest untouched.
TEST(Hairline, TallClipsOfATallSurfaceGiveThePixelsOfTheWhole) {
  constexpr int w = 90, h = 480;
  Path p;
  // Wavy rows down the surface, 6 pixels apart, and a few long slants.
  for (int row = 0; row < 78; ++row) {
    const double y = 4.3 + row * 6.1;
    p.moveTo(-3.7, y);
    for (double x = -3.7; x < w + 4; x += 1.3) p.lineTo(x, y + 2.5 * std::sin(0.4 * x + row));
  }
  p.moveTo(5.5, -8), p.lineTo(80.2, h + 8.5);
  p.moveTo(85.1, 10.4), p.lineTo(2.6, 300.7);
  const std::vector<uint32_t> under = hairlineNoise(3, w, h);
  for (double width : {1.0, 2.0}) {
    HairlineStroke whole;
    ASSERT_TRUE(whole.setPath(p, width));
    const std::vector<uint32_t> all = hairlineLaid(whole, under, {0, 0, w, h}, 0xFF2060C0, 0, 0, w, h);
    ASSERT_GT(hairlineDiffering(all, under), 5000u);
    for (const HairlineArea clip : {HairlineArea{0, 100, w, 230}, HairlineArea{7, 33, 61, 240},
                                    HairlineArea{0, 313, w, 480}, HairlineArea{0, 0, w, 97}}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " clip " << clip.top << "-" << clip.bottom);
      for (bool fresh : {true, false}) {
        HairlineStroke s;
        ASSERT_TRUE(s.setPath(p, width));
        if (!fresh) hairlineLaid(s, under, {0, 0, w, h}, 0xFF2060C0, 0, 0, w, h);
        const std::vector<uint32_t> part = hairlineLaid(s, under, clip, 0xFF2060C0, 0, 0, w, h);
        size_t off = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + size_t(x);
            const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            off += part[i] != (inside ? all[i] : under[i]);
          }
        EXPECT_EQ(off, 0u) << (fresh ? "fresh" : "binned");
      }
    }
  }
}

// A band of rows reads only the segments that reach it.
TEST(Hairline, ABandReadsOnlyTheSegmentsThatReachIt) {
  Path p;
  // 400 segments down the surface, each a pixel high.
  p.moveTo(10, 0);
  for (int i = 1; i <= 400; ++i) p.lineTo(10 + (i % 2) * 3.5, i * 0.3);
  HairlineStroke s;
  ASSERT_TRUE(s.setPath(p, 1));
  std::vector<uint32_t> px = hairlineClear();
  s.draw(0xFF000000, px.data(), kW, {0, 0, kW, kH}, 0, 0, {0, 0, kW, kH});
  const size_t all = s.segmentsRead();
  EXPECT_GE(all, 400u);
  s.draw(0xFF000000, px.data(), kW, {0, 0, kW, kH}, 0, 0, {0, 64, kW, 66});
  EXPECT_LT(s.segmentsRead(), 90u);
  s.draw(0xFF000000, px.data(), kW, {0, 0, kW, kH}, 0, 0, {0, 0, kW, kH});
  EXPECT_EQ(s.segmentsRead(), all);
}

// Contours for the path a drag changes: a zigzag whose every turn is sharp
// (bevelled, so a join taken wrong shows), a gentle wave, a closed polygon
// with sharp corners and a closed smooth loop.
struct HairlineContour {
  std::vector<Point> pts;
  bool closed = false;
};
std::vector<HairlineContour> hairlineDragBase() {
  std::vector<HairlineContour> c(4);
  for (int i = 0; i < 110; ++i) c[0].pts.push_back({3.2 + i * 1.37, 18 + (i % 2 ? 6.1 : -6.3)});
  for (int i = 0; i < 140; ++i) c[1].pts.push_back({-4.6 + i * 1.21, 52 + 7 * std::sin(i * 0.21)});
  c[2].pts = {{20.4, 70.2}, {70.7, 74.1}, {24.3, 78.9}, {75.1, 86.3}, {30.8, 104.6}};
  c[2].closed = true;
  for (int i = 0; i < 60; ++i) c[3].pts.push_back({118 + 24 * std::cos(i * 0.1047), 88 + 20 * std::sin(i * 0.1047)});
  c[3].closed = true;
  return c;
}
Path hairlineDragPath(const std::vector<HairlineContour>& contours) {
  Path p;
  for (const HairlineContour& c : contours) {
    p.addPolyline(c.pts.data(), c.pts.size());
    if (c.closed) p.close();
  }
  return p;
}

// The verbs two paths share at their start and at their end, with their
// points (the end's apart from the start's), as a caller comparing them finds.
std::pair<size_t, size_t> hairlineShared(const Path& a, const Path& b) {
  const std::vector<Verb>&va = a.verbs(), &vb = b.verbs();
  const std::vector<Point>&pa = a.points(), &pb = b.points();
  const size_t n = std::min(va.size(), vb.size());
  auto same = [&](size_t i, size_t j, size_t ip, size_t jp) {
    if (va[i] != vb[j]) return false;
    for (int k = 0; k < pointsForVerb(va[i]); ++k)
      if (!(pa[ip + size_t(k)] == pb[jp + size_t(k)])) return false;
    return true;
  };
  size_t head = 0, hp = 0;
  while (head < n && same(head, head, hp, hp)) hp += size_t(pointsForVerb(va[head++]));
  size_t tail = 0, ta = pa.size(), tb = pb.size();
  while (tail < n - head) {
    const size_t i = va.size() - 1 - tail, j = vb.size() - 1 - tail;
    const size_t k = size_t(pointsForVerb(va[i]));
    if (va[i] != vb[j] || ta < k || tb < k || !same(i, j, ta - k, tb - k)) break;
    ta -= k, tb -= k, ++tail;
  }
  return {head, tail};
}

// A stroke taking one path after another keeps the segments they share at
// their start and end and takes the others afresh: each path's pixels (all
// rows through the bins, and bands of a few rows) are the pixels of a stroke
// that took it alone, through drags of the first and last points of open
// and closed contours, points added, removed and made to repeat, two places
// at once, contours added and removed, a drag that undoes itself and
// another width.
TEST(Hairline, APathTakenAfterAnotherGivesThePixelsOfTakingItAlone) {
  using Edit = std::function<void(std::vector<HairlineContour>&)>;
  auto at = [](int contour, int point, double dx, double dy) {
    return Edit([=](std::vector<HairlineContour>& c) {
      Point& q = c[size_t(contour)].pts[size_t(point)];
      q = {q.x + dx, q.y + dy};
    });
  };
  struct Case {
    const char* name;
    Edit edit;
    bool shares;  // most of the segments are kept
  };
  const std::vector<Case> cases{
      {"a zigzag point in the middle", at(0, 55, 2.3, -3.1), true},
      {"the same point again", at(0, 55, -0.7, 9.4), true},
      {"the next point, turned the other way", at(0, 56, 0, -15), true},
      {"a point lining up the sharp turn after it",
       [](std::vector<HairlineContour>& c) {
         const Point a = c[0].pts[81], b = c[0].pts[82];
         c[0].pts[80] = {2 * a.x - b.x, 2 * a.y - b.y};
       },
       true},
      {"and the turn made sharp again", at(0, 80, 0, 9), true},
      {"the first point of the path", at(0, 0, 4.1, 2.2), true},
      {"the last point of an open contour", at(1, 139, -3.3, 5.5), true},
      {"the first point of an open contour", at(1, 0, 1.9, -2.4), true},
      {"the move of a closed polygon", at(2, 0, 3.7, -1.1), true},
      {"its last point before the close", at(2, 4, -2.9, 3.3), true},
      {"its move turning sharply back at the close",
       [](std::vector<HairlineContour>& c) {
         const Point a = c[2].pts[4], b = c[2].pts[3];
         c[2].pts[0] = {a.x + 0.8 * (b.x - a.x), a.y + 0.8 * (b.y - a.y) + 2};
       },
       true},
      {"its move lining up the turn before the close",
       [](std::vector<HairlineContour>& c) {
         const Point a = c[2].pts[4], b = c[2].pts[3];
         c[2].pts[0] = {2 * a.x - b.x, 2 * a.y - b.y};
       },
       true},
      {"and moved back", [](std::vector<HairlineContour>& c) { c[2].pts[0] = {24.1, 69.1}; }, true},
      {"its last point making the turn at its start sharp",
       [](std::vector<HairlineContour>& c) { c[2].pts[4] = {60.2, 71.0}; }, true},
      {"and not sharp again", [](std::vector<HairlineContour>& c) { c[2].pts[4] = {30.8, 104.6}; }, true},
      {"the last point of the path, on a closed loop", at(3, 59, 5.2, 1.7), true},
      {"the first point of the closed loop", at(3, 0, -4.4, 2.6), true},
      {"points added in the zigzag",
       [](std::vector<HairlineContour>& c) {
         c[0].pts.insert(c[0].pts.begin() + 40, {{58.1, 30.2}, {59.3, 5.1}, {60.2, 29.7}});
       },
       true},
      {"points removed from the wave",
       [](std::vector<HairlineContour>& c) { c[1].pts.erase(c[1].pts.begin() + 70, c[1].pts.begin() + 76); }, true},
      {"a point made to repeat its neighbour", [](std::vector<HairlineContour>& c) { c[0].pts[30] = c[0].pts[29]; },
       true},
      {"two places far apart",
       [](std::vector<HairlineContour>& c) {
         c[0].pts[3].y += 4, c[3].pts[50].x -= 6;
       },
       false},
      {"a point put on x = 0", [](std::vector<HairlineContour>& c) { c[1].pts[20].x = 0.0; }, true},
      {"and on the zero of the other sign", [](std::vector<HairlineContour>& c) { c[1].pts[20].x = -0.0; }, true},
      {"a point sent far away", at(1, 60, 1e7, -3e6), true},
      {"and back", at(1, 60, -1e7, 3e6), true},
      {"a contour added at the end",
       [](std::vector<HairlineContour>& c) { c.push_back({{{140.2, 10.3}, {150.8, 30.9}, {141.7, 32.2}}, false}); },
       true},
      {"a contour removed from the middle", [](std::vector<HairlineContour>& c) { c.erase(c.begin() + 1); }, true},
      {"a contour closed", [](std::vector<HairlineContour>& c) { c[0].closed = true; }, true},
  };
  const std::vector<uint32_t> under = hairlineNoise(11);
  for (double width : {1.0, 2.0}) {
    // Each path taken after the one before; and told what the two share, all
    // of it or half of it.
    HairlineStroke kept, told, halfTold;
    std::vector<HairlineContour> contours = hairlineDragBase();
    Path last = hairlineDragPath(contours);
    ASSERT_TRUE(kept.setPath(last, width));
    ASSERT_TRUE(told.setPath(last, width));
    ASSERT_TRUE(halfTold.setPath(last, width));
    EXPECT_EQ(kept.segmentsKept(), 0u);
    auto check = [&](const std::string& name, bool shares) {
      SCOPED_TRACE(testing::Message() << name << ", width " << width);
      const Path path = hairlineDragPath(contours);
      ASSERT_TRUE(kept.setPath(path, width));
      const auto [head, tail] = hairlineShared(last, path);
      ASSERT_TRUE(told.setPath(path, width, head, tail));
      ASSERT_TRUE(halfTold.setPath(path, width, head / 2, tail / 2));
      last = path;
      HairlineStroke alone;
      ASSERT_TRUE(alone.setPath(path, width));
      EXPECT_EQ(kept.segmentCount(), alone.segmentCount());
      if (shares) { EXPECT_GT(kept.segmentsKept() * 10, kept.segmentCount() * 9); }
      // A zero of the other sign counts as the same to the caller.
      if (shares) { EXPECT_GE(told.segmentsKept(), kept.segmentsKept()); }
      const std::vector<uint32_t> whole = hairlineLaid(alone, under, {0, 0, kW, kH}, 0xFF2060C0);
      EXPECT_EQ(hairlineDiffering(hairlineLaid(kept, under, {0, 0, kW, kH}, 0xFF2060C0), whole), 0u);
      EXPECT_EQ(hairlineDiffering(hairlineLaid(told, under, {0, 0, kW, kH}, 0xFF2060C0), whole), 0u);
      EXPECT_EQ(hairlineDiffering(hairlineLaid(halfTold, under, {0, 0, kW, kH}, 0xFF2060C0), whole), 0u);
      std::vector<uint32_t> banded = under;
      for (int y = 0; y < kH; y += 17)
        kept.draw(0xFF2060C0, banded.data(), kW, {0, 0, kW, kH}, 0, 0, {0, y, kW, std::min(kH, y + 17)});
      EXPECT_EQ(hairlineDiffering(banded, whole), 0u);
    };
    for (const Case& c : cases) {
      c.edit(contours);
      check(c.name, c.shares);
    }
    // Dragged back where it started: the first path's pixels.
    contours = hairlineDragBase();
    check("back to the start", false);
  }
  // Another width keeps nothing.
  HairlineStroke s;
  const Path base = hairlineDragPath(hairlineDragBase());
  ASSERT_TRUE(s.setPath(base, 1));
  ASSERT_TRUE(s.setPath(base, 1));
  EXPECT_EQ(s.segmentsKept(), s.segmentCount());
  ASSERT_TRUE(s.setPath(base, 2));
  EXPECT_EQ(s.segmentsKept(), 0u);
  // A refused path in between keeps nothing either.
  Path curve;
  curve.moveTo(0, 0);
  curve.quadTo(5, 5, 10, 0);
  EXPECT_FALSE(s.setPath(curve, 2));
  ASSERT_TRUE(s.setPath(base, 2));
  EXPECT_EQ(s.segmentsKept(), 0u);
}

// Laid with the path moved by whole pixels, or through a translation of
// whole pixels into a target placed elsewhere, the pixels are those of the
// stroke moved.
TEST(Hairline, WholePixelMovesGiveThePixelsMoved) {
  HairlineStroke s;
  ASSERT_TRUE(s.setPath(hairlineTangle(3), 1));
  const std::vector<uint32_t> base = hairlineLaid(s, hairlineClear(), {0, 0, kW, kH});
  for (auto [kx, ky] : {std::pair{3, -2}, std::pair{-17, 11}, std::pair{1, 0}}) {
    SCOPED_TRACE(testing::Message() << kx << "," << ky);
    // Through the translation.
    const std::vector<uint32_t> moved = hairlineLaid(s, hairlineClear(), {0, 0, kW, kH}, 0xFF000000, kx, ky);
    // The path's points moved.
    const Path q = hairlineTangle(3).transformed(Matrix::Translate(kx, ky));
    HairlineStroke t;
    ASSERT_TRUE(t.setPath(q, 1));
    const std::vector<uint32_t> again = hairlineLaid(t, hairlineClear(), {0, 0, kW, kH});
    EXPECT_EQ(hairlineDiffering(moved, again), 0u);
    // A target whose first pixel is device (kx, ky): the unmoved pixels.
    std::vector<uint32_t> elsewhere = hairlineClear();
    s.draw(0xFF000000, elsewhere.data(), kW, {kx, ky, kx + kW, ky + kH}, kx, ky, {kx, ky, kx + kW, ky + kH});
    EXPECT_EQ(hairlineDiffering(elsewhere, base), 0u);
    size_t same = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int sx = x - kx, sy = y - ky;
        if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
        same += moved[size_t(y) * kW + size_t(x)] == base[size_t(sy) * kW + size_t(sx)];
      }
    EXPECT_EQ(same, size_t(kW - std::abs(kx)) * size_t(kH - std::abs(ky)));
  }
}

// Segments past the surface's edges, on any side, draw the pixels a larger
// surface has there; a line from far beyond the edges draws as a short one.
TEST(Hairline, TheSurfacesEdgesCutAsALargerSurfaceWould) {
  HairlineStroke s;
  ASSERT_TRUE(s.setPath(hairlineTangle(5), 2));
  const int m = 20;
  std::vector<uint32_t> big = hairlineClear(kW + 2 * m, kH + 2 * m);
  s.draw(0xFF000000, big.data(), kW + 2 * m, {-m, -m, kW + m, kH + m}, 0, 0, {-m, -m, kW + m, kH + m});
  const std::vector<uint32_t> small = hairlineLaid(s, hairlineClear(), {0, 0, kW, kH});
  size_t differing = 0, edge = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t a = small[size_t(y) * kW + size_t(x)], b = big[size_t(y + m) * (kW + 2 * m) + size_t(x + m)];
      differing += a != b;
      edge += (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) && a != 0;
    }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(edge, 5u);
  // Past about 1e15 a double no longer holds the pixel a point is at: such
  // lines draw what they draw, without numbers that are not numbers.
  {
    HairlineStroke l;
    ASSERT_TRUE(l.setPath(hairlineLine(-1e300, 30.5, 1e300, 30.7), 1));
    const std::vector<uint32_t> px = hairlineLaid(l, hairlineNoise(1), {0, 0, kW, kH});
    EXPECT_LE(hairlineDiffering(px, hairlineNoise(1)), size_t(3 * kW));
  }
  for (double far : {1e5, 1e7, 1e12}) {
    SCOPED_TRACE(far);
    HairlineStroke l, shortLine;
    ASSERT_TRUE(l.setPath(hairlineLine(-far, 30.5, far, 30.5), 1));
    ASSERT_TRUE(shortLine.setPath(hairlineLine(-5, 30.5, kW + 5, 30.5), 1));
    EXPECT_EQ(hairlineDiffering(hairlineLaid(l, hairlineClear(), {0, 0, kW, kH}),
                                hairlineLaid(shortLine, hairlineClear(), {0, 0, kW, kH})),
              0u);
    // Steep, from far above to far below: finite pixels, the column covered.
    HairlineStroke d;
    ASSERT_TRUE(d.setPath(hairlineLine(40.5 - far * 1e-3, -far, 40.5 + far * 1e-3, far), 1));
    const std::vector<uint32_t> px = hairlineLaid(d, hairlineClear(), {0, 0, kW, kH});
    double sum = 0;
    for (int x = 0; x < kW; ++x) sum += px[size_t(60) * kW + size_t(x)] >> 24;
    EXPECT_NEAR(sum, 255, 3);
  }
}

// What draws nothing: a contour on one point (butt caps), a move alone, a
// point that is not a number; what is refused: curves, an inverse fill, a
// width that is not positive. Repeated points inside a contour change
// nothing, and the contour's ends are cut across (butt).
TEST(Hairline, DegenerateAndRefusedPaths) {
  auto laid = [](const Path& p, double width = 1) {
    HairlineStroke s;
    EXPECT_TRUE(s.setPath(p, width));
    return hairlineLaid(s, hairlineClear(), {0, 0, kW, kH});
  };
  const std::vector<uint32_t> clear = hairlineClear();
  Path dot = hairlineLine(50.5, 50.5, 50.5, 50.5), move;
  move.moveTo(20, 20);
  EXPECT_EQ(hairlineDiffering(laid(dot), clear), 0u);
  EXPECT_EQ(hairlineDiffering(laid(move), clear), 0u);
  Path nan = hairlineLine(10, 10, 100, 50);
  nan.lineTo(std::nan(""), 4);
  EXPECT_EQ(hairlineDiffering(laid(nan), clear), 0u);
  Path inf = hairlineLine(10, 10, HUGE_VAL, 50);
  EXPECT_EQ(hairlineDiffering(laid(inf), clear), 0u);

  Path plain, repeated;
  plain.moveTo(10.3, 10.7), plain.lineTo(80.2, 40.1), plain.lineTo(30.6, 90.4);
  repeated.moveTo(10.3, 10.7), repeated.lineTo(10.3, 10.7), repeated.lineTo(80.2, 40.1), repeated.lineTo(80.2, 40.1);
  repeated.lineTo(30.6, 90.4), repeated.lineTo(30.6, 90.4);
  EXPECT_EQ(hairlineDiffering(laid(plain), laid(repeated)), 0u);
  // Butt ends: a level line from x 20 to 60 along a row's middle covers
  // columns 20 to 59 and no more.
  const std::vector<uint32_t> bar = laid(hairlineLine(20, 40.5, 60, 40.5));
  EXPECT_EQ(bar[size_t(40) * kW + 19], 0u);
  EXPECT_EQ(bar[size_t(40) * kW + 20] >> 24, 255u);
  EXPECT_EQ(bar[size_t(40) * kW + 59] >> 24, 255u);
  EXPECT_EQ(bar[size_t(40) * kW + 60], 0u);
  // Closed: the join at the start is filled in (no gap, no butt cut).
  Path open, closed;
  open.moveTo(20.5, 20.5), open.lineTo(60.5, 20.5), open.lineTo(60.5, 60.5), open.lineTo(20.5, 20.5);
  closed.moveTo(20.5, 20.5), closed.lineTo(60.5, 20.5), closed.lineTo(60.5, 60.5), closed.close();
  EXPECT_NE(hairlineDiffering(laid(open), laid(closed)), 0u);

  HairlineStroke s;
  Path curve;
  curve.moveTo(0, 0), curve.quadTo(10, 10, 20, 0);
  EXPECT_FALSE(s.setPath(curve, 1));
  Path inverse = hairlineLine(0, 0, 10, 10);
  inverse.setFillType(FillType::InverseWinding);
  EXPECT_FALSE(s.setPath(inverse, 1));
  EXPECT_FALSE(s.setPath(plain, 0));
  EXPECT_FALSE(s.setPath(plain, std::nan("")));
}

// Through a canvas: straight into a raster surface under a translation by
// whole pixels and a clip of whole pixels (the rows the clip shows, as the
// direct draw gives them); refused under other matrices, clips and layers.
TEST(Hairline, ThroughACanvasOfRasterPixels) {
  const Path p = hairlineTangle(2);
  HairlineStroke s;
  ASSERT_TRUE(s.setPath(p, 1));
  const std::vector<uint32_t> want = hairlineLaid(s, hairlineClear(), {0, 0, kW, kH}, 0xFF204080, 4, -3);
  auto surface = Surface::MakeRaster(kW, kH);
  Canvas* c = surface->getCanvas();
  c->translate(4, -3);
  c->save();
  c->clipRect(Rect::LTRB(-4, 3, kW, 40 + 3));
  EXPECT_TRUE(drawHairline(c, s, 0xFF204080));
  c->restore();
  c->save();
  c->clipRect(Rect::LTRB(-4, 40 + 3, kW, kH + 3));
  EXPECT_TRUE(drawHairline(c, s, 0xFF204080));
  c->restore();
  std::vector<uint32_t> got(size_t(kW) * kH);
  ASSERT_TRUE(surface->readPixels(got.data(), kW * 4, 0, 0, kW, kH));
  EXPECT_EQ(hairlineDiffering(got, want), 0u);

  c->translate(0.5, 0);
  EXPECT_FALSE(drawHairline(c, s, 0xFF204080));
  c->resetMatrix();
  c->rotate(10);
  EXPECT_FALSE(drawHairline(c, s, 0xFF204080));
  c->resetMatrix();
  c->save();
  c->clipRect(Rect::LTRB(0.5, 0, 50, 50), true);
  EXPECT_FALSE(drawHairline(c, s, 0xFF204080));
  c->restore();
  c->saveLayerAlphaf(nullptr, 0.5);
  EXPECT_FALSE(drawHairline(c, s, 0xFF204080));
  c->restore();
  EXPECT_TRUE(drawHairline(c, s, 0xFF204080));
}
