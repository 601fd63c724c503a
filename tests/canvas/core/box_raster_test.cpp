// Upright hairline boxes laid without the raster library set the pixels the
// library's own stroke sets, to the pixel: at widths 1, 1.5 and 2, at whole,
// half, quarter and fixed-point tie positions, boxes smaller than a pixel or
// of no width, turned the other way, cut by the view's edges, far beyond it,
// and hundreds in one path. Lines it does not cover are refused. The counts
// take a box out again exactly, and refuse to overflow. Laying pixels over
// others rounds each channel as its formula says.
#include "canvas/core/box_raster.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/surface.h"

namespace {

constexpr uint32_t kBoxRasterColour = 0xFF4F80FF;
using BoxRasterLine = std::vector<svgscene::Point>;

// The library's pixels: the lines in one path, stroked as the chrome strokes them.
std::vector<uint32_t> boxRasterStroked(const std::vector<BoxRasterLine>& lines, double width, int w, int h) {
  std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(w, h);
  gfx::Path path;
  for (const BoxRasterLine& line : lines) {
    if (line.empty()) continue;
    path.moveTo({line[0].x, line[0].y});
    for (size_t i = 1; i < line.size(); ++i) path.lineTo({line[i].x, line[i].y});
  }
  gfx::Paint paint(kBoxRasterColour);
  paint.setStroke(true);
  paint.setStrokeWidth(width);
  paint.setAntiAlias(false);
  s->getCanvas()->drawPath(path, paint);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = s->pixels()[size_t(y) * (s->rowBytes() / 4) + size_t(x)];
  return px;
}

// Ours: the lines' rectangles counted, the covered pixels filled.
std::vector<uint32_t> boxRasterOurs(const std::vector<BoxRasterLine>& lines, double width, int w, int h) {
  VXMBoxCounts counts;
  EXPECT_TRUE(counts.reset(w, h));
  for (const BoxRasterLine& line : lines) {
    std::vector<VXMPixelRect> rects;
    EXPECT_TRUE(vxm_upright_stroke_rects(line.data(), line.size(), width, w, h, &rects));
    EXPECT_TRUE(counts.add(rects));
  }
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
  counts.fill(px.data(), size_t(w), kBoxRasterColour, {0, 0, w, h});
  return px;
}

// The pixels where the two differ (the library's own being the colour or clear).
int boxRasterDiffering(const std::vector<uint32_t>& cairo, const std::vector<uint32_t>& ours) {
  int differing = 0;
  for (size_t i = 0; i < cairo.size(); ++i) {
    EXPECT_TRUE(cairo[i] == 0 || cairo[i] == kBoxRasterColour) << std::hex << cairo[i];
    differing += cairo[i] != ours[i];
  }
  return differing;
}

// A box as the chrome makes it: the corners from the top left, clockwise, and back.
BoxRasterLine boxRasterQuad(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

TEST(BoxRaster, SingleBoxesSetTheLibrarysPixels) {
  // Fractions of a pixel that meet each rounding: whole, quarters, half, a
  // fixed-point step either side of the half and of the whole, a fixed-point
  // tie (1/512), and nearly a pixel.
  const double fracs[] = {0, 0.25, 0.5, 0.5 + 1.0 / 256, 0.5 - 1.0 / 256, 0.75, 1.0 / 512, 3.0 / 512, 1 - 1.0 / 512};
  // Sizes: none, under a pixel, one pixel, a pixel and a half, larger.
  const double sizes[] = {0, 0.3, 1, 1.5, 1.0 / 512, 7.25};
  int cases = 0, differing = 0;
  for (double width : {1.0, 2.0, 1.5})
    for (double fx : fracs)
      for (double fy : fracs)
        for (double sw : sizes)
          for (double sh : {0.0, 0.3, 1.0, 7.25}) {
            const std::vector<BoxRasterLine> lines = {boxRasterQuad(6 + fx, 5 + fy, 6 + fx + sw, 5 + fy + sh)};
            const int d = boxRasterDiffering(boxRasterStroked(lines, width, 20, 18), boxRasterOurs(lines, width, 20, 18));
            if (d) ADD_FAILURE() << "width " << width << " at " << fx << ", " << fy << " size " << sw << " x " << sh;
            differing += d;
            ++cases;
          }
  EXPECT_EQ(differing, 0) << "of " << cases << " boxes";
}

TEST(BoxRaster, LinesOfEveryShapeSetTheLibrarysPixels) {
  struct Case {
    const char* name;
    std::vector<BoxRasterLine> lines;
  };
  const Case cases[] = {
      {"turned the other way (a flipped camera)", {{{20.5, 4.25}, {3.75, 4.25}, {3.75, 15.5}, {20.5, 15.5}, {20.5, 4.25}}}},
      {"starting along a side", {{{10, 4.5}, {20, 4.5}, {20, 15}, {4, 15}, {4, 4.5}, {10, 4.5}}}},
      {"an L", {{{3.3, 3.3}, {3.3, 16.6}, {18.2, 16.6}}}},
      {"back on itself", {{{4, 8.5}, {19, 8.5}, {9, 8.5}}, {{14.5, 2}, {14.5, 17}, {14.5, 5}}}},
      {"going on in the same direction", {{{2, 10.5}, {8, 10.5}, {15, 10.5}, {15, 3}, {15, 1}}}},
      {"repeated points", {{{5, 5}, {5, 5}, {12, 5}, {12, 5}, {12, 12}, {12, 12}, {5, 12}, {5, 5}, {5, 5}}}},
      {"a dot and a point", {{{7, 7}, {7, 7}}, {{9.5, 9.5}}}},
      {"a box of one point", {boxRasterQuad(8.5, 8.5, 8.5, 8.5)}},
      {"a box of no width", {boxRasterQuad(8.5, 2.25, 8.5, 14.75)}},
      {"overlapping boxes in one path", {boxRasterQuad(2, 2, 12.5, 12.5), boxRasterQuad(6.25, 6.75, 18, 16),
                                         boxRasterQuad(6.25, 6.75, 18, 16)}},
      {"cut by the view's edges", {boxRasterQuad(-3.5, -2.25, 10.5, 8.5), boxRasterQuad(15.5, 12.25, 30, 25)}},
      {"far beyond the view", {boxRasterQuad(-100000.3, -5000.6, 100000.7, 9.5), boxRasterQuad(-3e6, 2.5, 3e6, 4e6)}},
  };
  for (const Case& c : cases)
    for (double width : {1.0, 2.0}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(width);
      EXPECT_EQ(boxRasterDiffering(boxRasterStroked(c.lines, width, 22, 19), boxRasterOurs(c.lines, width, 22, 19)), 0);
    }
}

// Hundreds of boxes in one path (the chrome's batches), most reaching past
// the view, on a grid of fixed-point steps that meets every tie.
TEST(BoxRaster, ManyBoxesInOnePathSetTheLibrarysPixels) {
  std::mt19937 rng(5);
  auto coord = [&](int range) { return double(int(rng() % uint32_t(range * 512)) - 40 * 512) / 512; };
  for (double width : {1.0, 2.0}) {
    std::vector<BoxRasterLine> lines;
    for (int i = 0; i < 600; ++i) {
      const double x = coord(200), y = coord(160);
      const double bw = (rng() % 4 == 0) ? double(rng() % 3) / 4 : double(rng() % (60 * 512)) / 512;
      const double bh = (rng() % 4 == 0) ? double(rng() % 3) / 4 : double(rng() % (60 * 512)) / 512;
      lines.push_back(rng() % 2 ? boxRasterQuad(x, y, x + bw, y + bh) : boxRasterQuad(x + bw, y, x, y + bh));
    }
    for (size_t from = 0; from < lines.size(); from += 256) {
      const std::vector<BoxRasterLine> batch(lines.begin() + ptrdiff_t(from),
                                             lines.begin() + ptrdiff_t(std::min(from + 256, lines.size())));
      EXPECT_EQ(boxRasterDiffering(boxRasterStroked(batch, width, 160, 120), boxRasterOurs(batch, width, 160, 120)), 0)
          << "width " << width << ", batch at " << from;
    }
  }
}

TEST(BoxRaster, LinesItDoesNotCoverAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    BoxRasterLine line;
    double width;
  };
  const Case cases[] = {
      {"a tilted segment", {{0, 0}, {10, 0}, {11, 10}}, 1},
      {"a point not a number", boxRasterQuad(0, 0, nan, 5), 1},
      {"an endless point", boxRasterQuad(0, 0, 5, inf), 1},
      {"beyond the fixed point's range", boxRasterQuad(-4194304, 0, 5, 5), 1},
      {"below the fixed point's range", boxRasterQuad(0, 0, 5, 4194304.5), 1},
      {"no width", boxRasterQuad(0, 0, 5, 5), 0},
      {"a width not a number", boxRasterQuad(0, 0, 5, 5), nan},
      {"an endless width", boxRasterQuad(0, 0, 5, 5), inf},
  };
  for (const Case& c : cases) {
    std::vector<VXMPixelRect> rects = {{1, 2, 3, 4}};
    EXPECT_FALSE(vxm_upright_stroke_rects(c.line.data(), c.line.size(), c.width, 20, 20, &rects)) << c.name;
    EXPECT_EQ(rects.size(), 1u) << c.name;
  }
  // Just inside the range is covered.
  const BoxRasterLine inside = boxRasterQuad(-4194303.5, 0, 5, 5);
  std::vector<VXMPixelRect> rects;
  EXPECT_TRUE(vxm_upright_stroke_rects(inside.data(), inside.size(), 1, 20, 20, &rects));
}

TEST(BoxRaster, CountsTakeABoxOutAndReadRunsOfChangedRows) {
  const int w = 40, h = 30;
  auto rectsOf = [&](const BoxRasterLine& line) {
    std::vector<VXMPixelRect> r;
    EXPECT_TRUE(vxm_upright_stroke_rects(line.data(), line.size(), 1, w, h, &r));
    return r;
  };
  const BoxRasterLine a = boxRasterQuad(2.5, 2.5, 30.5, 20.5), b = boxRasterQuad(10.5, 10.5, 38.5, 27.5);
  VXMBoxCounts counts;
  ASSERT_TRUE(counts.reset(w, h));
  ASSERT_TRUE(counts.add(rectsOf(a)));
  ASSERT_TRUE(counts.add(rectsOf(b)));
  EXPECT_EQ(counts.runs(2), (std::vector<std::pair<int, int>>{{2, 31}}));
  EXPECT_EQ(counts.runs(15), (std::vector<std::pair<int, int>>{{2, 3}, {10, 11}, {30, 31}, {38, 39}}));
  EXPECT_EQ(counts.count(30, 10), 2);  // a's side crosses b's top
  counts.remove(rectsOf(a));
  EXPECT_EQ(boxRasterDiffering(boxRasterStroked({b}, 1, w, h), [&] {
              std::vector<uint32_t> px(size_t(w) * h, 0);
              counts.fill(px.data(), size_t(w), kBoxRasterColour, {0, 0, w, h});
              return px;
            }()),
            0);
  EXPECT_TRUE(counts.runs(2).empty());
  EXPECT_EQ(counts.runs(15), (std::vector<std::pair<int, int>>{{10, 11}, {38, 39}}));
  // The fill keeps to its clip.
  std::vector<uint32_t> px(size_t(w) * h, 0);
  counts.fill(px.data(), size_t(w), kBoxRasterColour, {11, 12, 38, 40});
  EXPECT_EQ(std::count(px.begin(), px.end(), kBoxRasterColour), 27);  // b's bottom, cut to the clip
  EXPECT_EQ(px[size_t(27) * w + 11], kBoxRasterColour);
  EXPECT_EQ(px[size_t(27) * w + 37], kBoxRasterColour);
  // A pixel covered 65,535 times takes no more, and the refused add changes nothing.
  VXMBoxCounts full;
  ASSERT_TRUE(full.reset(4, 4));
  for (int i = 0; i < 65535; ++i) ASSERT_TRUE(full.add({{1, 1, 2, 2}}));
  EXPECT_FALSE(full.add({{0, 0, 4, 1}, {0, 0, 3, 3}}));
  EXPECT_EQ(full.count(0, 0), 0);
  EXPECT_EQ(full.count(1, 1), 65535);
  EXPECT_FALSE(full.reset(0, 4));
}

// Lines are held by their exact points: the same points once, any other
// point, count or order apart, also past many growths of the table.
TEST(BoxRaster, LineSetsHoldLinesByTheirPoints) {
  VXMLineSet set;
  const BoxRasterLine a = boxRasterQuad(1, 2, 3, 4), nudged = boxRasterQuad(1, 2, 3, 4 + 1e-12);
  const BoxRasterLine shorter(a.begin(), a.begin() + 4), reversed(a.rbegin(), a.rend());
  EXPECT_FALSE(set.contains(a.data(), a.size()));
  EXPECT_TRUE(set.insert(a.data(), a.size()));
  EXPECT_FALSE(set.insert(a.data(), a.size()));
  for (const BoxRasterLine* other : {&nudged, &shorter, &reversed}) {
    EXPECT_FALSE(set.contains(other->data(), other->size()));
    EXPECT_TRUE(set.insert(other->data(), other->size()));
  }
  for (int i = 0; i < 5000; ++i) {
    const BoxRasterLine b = boxRasterQuad(i * 0.5, -i, i, 7);
    EXPECT_TRUE(set.insert(b.data(), b.size())) << i;
  }
  ASSERT_EQ(set.size(), 5004u);
  for (int i = 0; i < 5000; i += 7) {
    const BoxRasterLine b = boxRasterQuad(i * 0.5, -i, i, 7);
    EXPECT_TRUE(set.contains(b.data(), b.size())) << i;
    EXPECT_EQ(set.line(4 + size_t(i))[2].x, double(i));
    EXPECT_EQ(set.lineSize(4 + size_t(i)), 5u);
  }
  EXPECT_TRUE(set.contains(shorter.data(), shorter.size()));
  EXPECT_EQ(set.lineSize(2), 4u);
}


// A frame that holds the layer's last fill over the pixels under it takes,
// from the changed pixels alone, the fill of the counts as they are now:
// after boxes counted in and out one by one and in batches, a reset and a
// fresh count over the old boxes (a selection counted afresh), and the
// colour changing with it. Nothing past a row's last pixel is touched.
TEST(BoxRaster, ChangedPixelsTakeAFramesLastFillToTheNewOne) {
  const int w = 75, h = 141;
  const size_t stride = 80;
  std::mt19937 rng(23);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto rect = [&] {
    const int x = pick(-5, w), y = pick(-5, h);
    return pick(0, 1) ? VXMPixelRect{x, y, x + pick(1, 2), y + pick(5, 60)} : VXMPixelRect{x, y, x + pick(5, 70), y + pick(1, 2)};
  };
  std::vector<uint32_t> under(stride * size_t(h));
  for (uint32_t& p : under) p = 0xFF000000u | uint32_t(rng() & 0xFFFFFF);
  auto filled = [&](const VXMBoxCounts& c, uint32_t colour) {
    std::vector<uint32_t> px = under;
    c.fill(px.data(), stride, colour, {0, 0, w, h});
    return px;
  };
  VXMBoxCounts counts;
  ASSERT_TRUE(counts.reset(w, h));
  EXPECT_TRUE(counts.allChanged());
  uint32_t colour = 0xFF00FF00;
  std::vector<uint32_t> frame = filled(counts, colour);
  counts.clearChanged();
  std::vector<VXMPixelRect> held;
  const char* ops = "aarRbBcaRrbcBa";
  for (int round = 0; ops[round]; ++round) {
    const char op = ops[round];
    std::vector<VXMPixelRect> rects;
    if (op == 'a' || op == 'b' || op == 'c') {
      for (int i = op == 'a' ? pick(1, 8) : 70 + pick(0, 30); i > 0; --i) rects.push_back(rect());
      if (op == 'c') {
        // Counted afresh, in another colour: every box held goes.
        ASSERT_TRUE(counts.reset(w, h));
        EXPECT_FALSE(counts.allChanged());
        held.clear();
        colour ^= 0x00FF00FF;
      }
      ASSERT_TRUE(counts.add(rects));
      held.insert(held.end(), rects.begin(), rects.end());
    } else {
      for (int i = op == 'r' ? pick(1, 6) : 70; i > 0 && !held.empty(); --i) {
        const size_t at = size_t(pick(0, int(held.size()) - 1));
        rects.push_back(held[at]);
        held.erase(held.begin() + ptrdiff_t(at));
      }
      counts.remove(rects);
    }
    counts.fillChanged(frame.data(), stride, colour, under.data(), stride);
    const std::vector<uint32_t> want = filled(counts, colour);
    for (int y = 0; y < h; ++y)
      for (size_t x = 0; x < stride; ++x)
        ASSERT_EQ(frame[size_t(y) * stride + x], want[size_t(y) * stride + x]) << op << round << ": " << x << "," << y;
    counts.clearChanged();
    for (int y = 0; y < h; y += 7)
      for (int x = 0; x < w; x += 3) ASSERT_FALSE(counts.changed(x, y));
  }
  // Another size: every pixel has changed.
  ASSERT_TRUE(counts.reset(w + 1, h));
  EXPECT_TRUE(counts.allChanged());
}

}  // namespace

// Laying premultiplied pixels over others: every alpha, every level under,
// channels at, under and over the alpha (handle lines are not premultiplied
// everywhere), both roundings, in runs whose lengths use the four-pixel
// steps and the single pixels after them alike.
TEST(BoxRaster, LayingOverRoundsEachChannelAsItsFormulaSays) {
  auto expected = [](uint32_t s, uint32_t d, uint32_t half) {
    const uint32_t k = 255 - (s >> 24);
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      const uint32_t t = ((d >> sh) & 0xFF) * k + half;
      out |= std::min<uint32_t>(255, ((s >> sh) & 0xFF) + ((t + (t >> 8)) >> 8)) << sh;
    }
    return out;
  };
  std::vector<uint32_t> src, dst;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t d = 0; d < 256; ++d) {
      const uint32_t c[3] = {a, a / 2 + (d & 1), std::min<uint32_t>(255, a + 40)};
      src.push_back(a << 24 | c[d % 3] << 16 | c[(d + 1) % 3] << 8 | c[(d + 2) % 3]);
      dst.push_back((255 - d) << 24 | d << 16 | ((d * 7) & 0xFF) << 8 | (255 - d));
    }
  for (uint32_t half : {0x7Fu, 0x80u}) {
    SCOPED_TRACE(half);
    for (size_t run : {size_t(1), size_t(3), size_t(4), size_t(7), src.size()}) {
      std::vector<uint32_t> out = dst;
      for (size_t at = 0; at < src.size(); at += run)
        vxm_lay_over(src.data() + at, out.data() + at, std::min(run, src.size() - at), half);
      size_t wrong = 0, first = 0;
      for (size_t i = 0; i < src.size(); ++i)
        if (out[i] != expected(src[i], dst[i], half) && wrong++ == 0) first = i;
      EXPECT_EQ(wrong, 0u) << "run " << run << ", first " << std::hex << src[first] << " over " << dst[first]
                           << " gave " << out[first] << " for " << expected(src[first], dst[first], half);
    }
  }
}

// Counts kept across many changes are those of counting what is held
// afresh, and so are their runs: random batches of tall, wide and cut
// rectangles coming and going, some starting and ending on the same rows.
// A refused add far down leaves every count and run as it was.
TEST(BoxRaster, CountsKeptAcrossChangesAreThoseOfCountingAfresh) {
  // Wide and tall enough for the counts to be kept and read in more than one
  // piece each way, neither a whole number of them.
  const int w = 75, h = 141;
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto rect = [&] {
    const int x = pick(-5, w), y = pick(-5, h);
    switch (pick(0, 2)) {
      case 0: return VXMPixelRect{x, y, x + pick(1, 2), y + pick(5, 50)};  // a tall side
      case 1: return VXMPixelRect{x, y, x + pick(5, 70), y + pick(1, 2)};  // a wide side
      default: return VXMPixelRect{x, y, x + pick(0, 9), y + pick(0, 9)};
    }
  };
  std::vector<uint16_t> naive(size_t(w) * h, 0);
  auto count = [&](const VXMPixelRect& r, int step) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, w); ++x) naive[size_t(y) * w + x] += uint16_t(step);
  };
  VXMBoxCounts counts;
  ASSERT_TRUE(counts.reset(w, h));
  std::vector<VXMPixelRect> held;
  for (int round = 0; round < 40; ++round) {
    std::vector<VXMPixelRect> added, removed;
    for (int i = pick(0, 12); i > 0; --i) added.push_back(rect());
    for (int i = pick(0, 6); i > 0 && !held.empty(); --i) {
      const size_t at = size_t(pick(0, int(held.size()) - 1));
      removed.push_back(held[at]);
      held.erase(held.begin() + ptrdiff_t(at));
    }
    // Ties on the top and bottom rows.
    if (round % 5 == 0 && !added.empty()) added.push_back({added[0].left + 3, added[0].top, added[0].left + 4, added[0].bottom});
    counts.remove(removed);
    ASSERT_TRUE(counts.add(added));
    for (const VXMPixelRect& r : added) count(r, 1), held.push_back(r);
    for (const VXMPixelRect& r : removed) count(r, -1);
    for (int y = 0; y < h; ++y) {
      std::vector<std::pair<int, int>> runs;
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(counts.count(x, y), naive[size_t(y) * w + x]) << round << ": " << x << "," << y;
        if (!naive[size_t(y) * w + x]) continue;
        if (!runs.empty() && runs.back().second == x)
          ++runs.back().second;
        else
          runs.push_back({x, x + 1});
      }
      ASSERT_EQ(counts.runs(y), runs) << round << ": row " << y;
    }
  }
  // One pixel far down at the limit: an add reaching it is refused, and
  // every count and run above it stays.
  const std::vector<uint16_t> before = naive;
  std::vector<std::vector<std::pair<int, int>>> runsBefore;
  for (int y = 0; y < h; ++y) runsBefore.push_back(counts.runs(y));
  const int limit = 65535 - counts.count(30, 40);
  for (int i = 0; i < limit; ++i) ASSERT_TRUE(counts.add({{30, 40, 31, 41}}));
  EXPECT_FALSE(counts.add({{0, 0, w, h}}));
  for (int i = 0; i < limit; ++i) counts.remove({{30, 40, 31, 41}});
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(counts.runs(y), runsBefore[size_t(y)]) << y;
    for (int x = 0; x < w; ++x) ASSERT_EQ(counts.count(x, y), before[size_t(y) * w + x]) << x << "," << y;
  }
}

// A large batch added to counts all 0 (a whole selection's boxes at once)
// gives the counts and runs of adding its rectangles one by one, and the
// counts go on from there as any others. A batch passing 65,535 on a pixel
// is refused and leaves every count 0.
TEST(BoxRaster, ALargeBatchOnClearCountsIsCountedAsOneByOne) {
  const int w = 75, h = 141;  // strips and rows not whole
  std::mt19937 rng(11);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<VXMPixelRect> batch;
  for (int i = 0; i < 400; ++i) {
    const int x = pick(-8, w + 2), y = pick(-8, h + 2);
    batch.push_back(i % 3 == 0   ? VXMPixelRect{x, y, x + pick(1, 2), y + pick(5, 160)}
                    : i % 3 == 1 ? VXMPixelRect{x, y, x + pick(5, 90), y + pick(1, 2)}
                                 : VXMPixelRect{x, y, x + pick(0, 9), y + pick(0, 9)});
  }
  batch.push_back({-3, h - 2, w + 3, h + 4});  // to the bottom and past both sides
  batch.push_back({0, 0, w, h});
  VXMBoxCounts one, all;
  ASSERT_TRUE(one.reset(w, h));
  ASSERT_TRUE(all.reset(w, h));
  for (const VXMPixelRect& r : batch) ASSERT_TRUE(one.add({r}));
  ASSERT_TRUE(all.add(batch));
  auto same = [&](const char* when) {
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(all.runs(y), one.runs(y)) << when << ": row " << y;
      for (int x = 0; x < w; ++x) ASSERT_EQ(all.count(x, y), one.count(x, y)) << when << ": " << x << "," << y;
    }
  };
  same("batch");
  const std::vector<VXMPixelRect> gone(batch.begin(), batch.begin() + 150);
  one.remove(gone);
  all.remove(gone);
  ASSERT_TRUE(one.add(gone));
  ASSERT_TRUE(all.add(gone));  // no longer all 0: stepped
  one.remove({batch.back()});
  all.remove({batch.back()});
  same("after changes");

  // Refused whole, in one strip and across them.
  VXMBoxCounts full;
  ASSERT_TRUE(full.reset(70, 8));
  std::vector<VXMPixelRect> over(65535, VXMPixelRect{40, 3, 41, 4});
  over.push_back({0, 0, 70, 8});
  EXPECT_FALSE(full.add(over));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 70; ++x) ASSERT_EQ(full.count(x, y), 0) << x << "," << y;
  EXPECT_TRUE(full.add({{0, 0, 70, 8}}));
  EXPECT_EQ(full.count(40, 3), 1);
  // More pieces in one strip than a count can hold, none passing it.
  VXMBoxCounts many;
  ASSERT_TRUE(many.reset(32, 2049));
  std::vector<VXMPixelRect> dots;
  for (int y = 0; y < 2049; ++y)
    for (int x = 0; x < 32; ++x) dots.push_back({x, y, x + 1, y + 1});
  ASSERT_TRUE(many.add(dots));
  EXPECT_EQ(many.count(0, 0), 1);
  EXPECT_EQ(many.count(31, 2048), 1);
}

// Counts reset at the same size start from 0 whatever they held, on every
// road that may come first after the reset: a large batch (swept) that
// reaches only some strips, a small one (stepped), a removal of nothing
// held, or a read with nothing added.
TEST(BoxRaster, CountsResetOverOthersStartFromZero) {
  const int w = 75, h = 141;  // three strips, the last one partial
  std::mt19937 rng(5);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // A batch within the first strip only, one over the first two, and a few boxes.
  std::vector<VXMPixelRect> firstStrip, twoStrips;
  for (int i = 0; i < 80; ++i) {
    const int x = pick(0, 28), y = pick(0, h - 10);
    firstStrip.push_back({x, y, x + pick(1, 3), y + pick(1, 9)});
    twoStrips.push_back({x, y, x + pick(5, 35), y + pick(1, 3)});
  }
  const std::vector<VXMPixelRect> few = {{3, 4, 70, 5}, {60, 2, 62, 120}};
  struct Case {
    const char* name;
    std::vector<VXMPixelRect> added;
  } cases[] = {{"swept, one strip", firstStrip}, {"swept, two strips", twoStrips}, {"stepped", few}, {"nothing", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXMBoxCounts fresh, reused;
    ASSERT_TRUE(fresh.reset(w, h));
    ASSERT_TRUE(reused.reset(w, h));
    // Every pixel covered, some many times, and their runs read.
    std::vector<VXMPixelRect> before(70, VXMPixelRect{0, 0, w, h});
    before.push_back({40, 50, 75, 141});
    ASSERT_TRUE(reused.add(before));
    ASSERT_TRUE(reused.reset(w, h));
    EXPECT_EQ(reused.count(74, 140), 0);
    if (c.added.empty()) reused.remove({});
    ASSERT_TRUE(fresh.add(c.added));
    ASSERT_TRUE(reused.add(c.added));
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(reused.runs(y), fresh.runs(y)) << "row " << y;
      for (int x = 0; x < w; ++x) ASSERT_EQ(reused.count(x, y), fresh.count(x, y)) << x << "," << y;
    }
    // And they go on from there: a box in and one of those added out.
    ASSERT_TRUE(fresh.add({{10, 10, 12, 100}}));
    ASSERT_TRUE(reused.add({{10, 10, 12, 100}}));
    if (!c.added.empty()) fresh.remove({c.added.back()}), reused.remove({c.added.back()});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(reused.count(x, y), fresh.count(x, y)) << x << "," << y;
  }
}

// Large batches on counts that are not all 0 are stepped strip by strip:
// added and taken out they give the counts and runs of counting each
// rectangle by hand, and a batch that would pass 65,535 on a pixel, in a
// strip after others it reached, is refused with every count as it was.
TEST(BoxRaster, LargeBatchesOnHeldCountsAreCountedAsByHand) {
  const int w = 75, h = 141;
  std::mt19937 rng(3);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto batch = [&](size_t n) {
    std::vector<VXMPixelRect> out;
    for (size_t i = 0; i < n; ++i) {
      const int x = pick(-6, w), y = pick(-6, h);
      out.push_back(i % 2 ? VXMPixelRect{x, y, x + pick(1, 2), y + pick(5, 90)}
                          : VXMPixelRect{x, y, x + pick(5, 80), y + pick(1, 3)});
    }
    return out;
  };
  std::vector<int> naive(size_t(w) * h, 0);
  auto count = [&](const std::vector<VXMPixelRect>& rs, int by) {
    for (const VXMPixelRect& r : rs)
      for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, w); ++x) naive[size_t(y) * w + x] += by;
  };
  auto same = [&](const VXMBoxCounts& c, const char* when) {
    for (int y = 0; y < h; ++y) {
      std::vector<std::pair<int, int>> runs;
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(c.count(x, y), naive[size_t(y) * w + x]) << when << ": " << x << "," << y;
        if (!naive[size_t(y) * w + x]) continue;
        if (!runs.empty() && runs.back().second == x)
          ++runs.back().second;
        else
          runs.push_back({x, x + 1});
      }
      ASSERT_EQ(c.runs(y), runs) << when << ": row " << y;
    }
  };
  VXMBoxCounts counts;
  ASSERT_TRUE(counts.reset(w, h));
  const std::vector<VXMPixelRect> a = batch(5), b = batch(200), c = batch(120);
  ASSERT_TRUE(counts.add(a));  // a few first: the counts are no longer all 0
  ASSERT_TRUE(counts.add(b));
  count(a, 1), count(b, 1);
  same(counts, "added");
  counts.remove(b);
  ASSERT_TRUE(counts.add(c));
  count(b, -1), count(c, 1);
  same(counts, "swapped");
  // One pixel of the last strip one short of the limit; a batch reaching it
  // after pieces in the other strips is refused.
  const int limit = 65535 - counts.count(70, 100);
  for (int i = 0; i < limit; ++i) ASSERT_TRUE(counts.add({{70, 100, 71, 101}}));
  std::vector<VXMPixelRect> over = batch(100);
  over.push_back({0, 0, w, h});
  EXPECT_FALSE(counts.add(over));
  for (int i = 0; i < limit; ++i) counts.remove({{70, 100, 71, 101}});
  same(counts, "refused");
}

// A fill sets exactly the covered pixels inside its clip, whatever the clip
// cuts (a strip's edge, a single pixel, beyond the view, nothing), and
// leaves every other pixel, those between the rows' ends included, alone:
// runs of a pixel or two, whole strips covered, and strips cut at the view's
// right edge; and so for the layer moved by whole pixels, any way and past
// the view (a pixel lands where its count is moved to).
TEST(BoxRaster, FillsSetTheCoveredPixelsInsideTheirClipAndNoOthers) {
  const int w = 75, h = 141;
  const size_t stride = size_t(w) + 9;
  std::mt19937 rng(5);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<VXMPixelRect> rects = {{0, 20, 64, 40}, {0, 60, w, 61}, {70, 0, 75, h}};
  for (int i = 0; i < 150; ++i) {
    const int x = pick(-4, w), y = pick(-4, h);
    rects.push_back(i % 2 ? VXMPixelRect{x, y, x + pick(1, 2), y + pick(3, 60)}
                          : VXMPixelRect{x, y, x + pick(3, 50), y + pick(1, 2)});
  }
  VXMBoxCounts counts;
  ASSERT_TRUE(counts.reset(w, h));
  ASSERT_TRUE(counts.add(rects));
  counts.remove({rects[5], rects[6]});
  const VXMPixelRect clips[] = {{0, 0, w, h},     {-10, -10, w + 40, h + 40}, {31, 5, 33, 140}, {32, 0, 64, h},
                                {1, 21, 2, 22},   {40, 30, 75, 31},           {10, 10, 10, 50}, {50, 50, 20, 60},
                                {5, 120, 70, 90}, {63, 0, 65, h}};
  const std::pair<int, int> offsets[] = {{0, 0}, {7, -3}, {-33, 5}, {1, 140}, {-80, 0}, {32, 32}};
  constexpr uint32_t kUnder = 0x11223344;
  for (const auto& [dx, dy] : offsets)
    for (const VXMPixelRect& clip : clips) {
      SCOPED_TRACE(testing::Message() << clip.left << "," << clip.top << " " << clip.right << "," << clip.bottom
                                      << " moved " << dx << "," << dy);
      std::vector<uint32_t> px(stride * h, kUnder);
      counts.fill(px.data(), stride, kBoxRasterColour, clip, dx, dy);
      for (int y = 0; y < h; ++y)
        for (size_t x = 0; x < stride; ++x) {
          const int cx = int(x) - dx, cy = y - dy;
          const bool inside = int(x) < w && int(x) >= clip.left && int(x) < clip.right && y >= clip.top &&
                              y < clip.bottom && cx >= 0 && cx < w && cy >= 0 && cy < h && counts.count(cx, cy) != 0;
          ASSERT_EQ(px[size_t(y) * stride + x], inside ? kBoxRasterColour : kUnder) << x << "," << y;
        }
    }
}

// The fill's last row may end where the pixels' memory does: nothing past a
// row's last pixel is read or written, whatever the width (a page the
// process may not touch lies right after the pixels).
TEST(BoxRaster, FillsReachNoFurtherThanTheRowsLastPixel) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(mem) + page, page, PROT_NONE), 0);
  for (const int w : {1, 5, 30, 33, 63, 66}) {
    SCOPED_TRACE(w);
    const int h = 3;
    uint32_t* px = reinterpret_cast<uint32_t*>(static_cast<char*>(mem) + page) - size_t(w) * h;
    std::fill(px, px + size_t(w) * h, 0u);
    VXMBoxCounts counts;
    ASSERT_TRUE(counts.reset(w, h));
    ASSERT_TRUE(counts.add({{0, 0, w, h}}));
    counts.fill(px, size_t(w), kBoxRasterColour, {0, 0, w, h});
    EXPECT_EQ(std::count(px, px + size_t(w) * h, kBoxRasterColour), w * h);
  }
  munmap(mem, 2 * page);
}
