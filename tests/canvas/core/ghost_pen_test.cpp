// The ghost's pen: a line along the middle of a pixel row fills that row and
// no other, one along the edge between two rows covers each half, a wider
// line fills its rows; crossing or repeated lines blend once; rows drawn in
// bands come out as drawn at once; points that are not numbers draw nothing
// and far-off segments draw their visible part.
#include "canvas/core/ghost_pen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kGhostPenColour = 0xFF4F80FF;
constexpr uint32_t kGhostPenPaper = 0xFFFFFFFF;
constexpr int kGhostPenW = 40, kGhostPenH = 30;

using GhostPenLines = std::vector<std::vector<svgscene::Point>>;

std::vector<uint32_t> ghostPenDraw(const GhostPenLines& lines, double width, int top = 0, int bottom = kGhostPenH) {
  std::vector<uint32_t> px(size_t(kGhostPenW) * kGhostPenH, kGhostPenPaper);
  vxm_ghost_pen(lines, width, kGhostPenColour, px.data(), kGhostPenW, kGhostPenW, top, bottom);
  return px;
}

uint32_t ghostPenAt(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kGhostPenW + size_t(x)]; }

// The colour's coverage of a pixel read back from its red channel (paper 255, colour 0x4F).
double ghostPenCover(const std::vector<uint32_t>& px, int x, int y) {
  return (255.0 - double((ghostPenAt(px, x, y) >> 16) & 0xFF)) / (255.0 - 0x4F);
}

TEST(GhostPen, RowsCoveredByStraightLines) {
  struct Case {
    const char* name;
    double y, width;
    std::vector<std::pair<int, double>> rows;  // row and its coverage at x = 20
  };
  const Case cases[] = {
      {"middle of a row", 10.5, 1, {{9, 0}, {10, 1}, {11, 0}}},
      {"edge between rows", 10, 1, {{8, 0}, {9, 0.5}, {10, 0.5}, {11, 0}}},
      {"two wide on the edge", 10, 2, {{8, 0}, {9, 1}, {10, 1}, {11, 0}}},
      {"two wide in a row", 10.5, 2, {{8, 0}, {9, 0.5}, {10, 1}, {11, 0.5}, {12, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> px = ghostPenDraw({{{2, c.y}, {35, c.y}}}, c.width);
    for (const auto& [row, cover] : c.rows) EXPECT_NEAR(ghostPenCover(px, 20, row), cover, 0.01) << row;
    // Along the line, away from its ends, every pixel alike; nothing beyond its ends' reach.
    for (int x = 4; x < 33; ++x) EXPECT_EQ(ghostPenAt(px, x, 10), ghostPenAt(px, 20, 10));
    EXPECT_EQ(ghostPenAt(px, 0, 10), kGhostPenPaper);
    EXPECT_EQ(ghostPenAt(px, 37, 10), kGhostPenPaper);
  }
  // Past a line's ends the distance is to the end: the pixels whose
  // centres lie half a pixel beyond it are half covered, along either axis.
  const std::vector<uint32_t> ends = ghostPenDraw({{{2, 10.5}, {35, 10.5}}, {{7.5, 14}, {7.5, 25}}}, 1);
  for (auto [x, y] : {std::pair{1, 10}, {35, 10}, {7, 13}, {7, 25}}) EXPECT_NEAR(ghostPenCover(ends, x, y), 0.5, 0.01) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 10}, {34, 10}, {7, 14}, {7, 24}}) EXPECT_EQ(ghostPenAt(ends, x, y), kGhostPenColour) << x << "," << y;
  // A vertical line in the middle of column 7, a diagonal through pixel centres.
  const std::vector<uint32_t> v = ghostPenDraw({{{7.5, 2}, {7.5, 25}}, {{20.5, 5.5}, {30.5, 15.5}}}, 1);
  EXPECT_EQ(ghostPenAt(v, 7, 12), kGhostPenColour);
  EXPECT_EQ(ghostPenAt(v, 6, 12), kGhostPenPaper);
  EXPECT_EQ(ghostPenAt(v, 8, 12), kGhostPenPaper);
  EXPECT_EQ(ghostPenAt(v, 25, 10), kGhostPenColour);
  EXPECT_LT(ghostPenCover(v, 26, 10), 0.5);
  EXPECT_EQ(ghostPenAt(v, 27, 10), kGhostPenPaper);
}

TEST(GhostPen, OverlapsBlendOnceAndBandsMatchTheWhole) {
  const GhostPenLines one = {{{2, 10}, {35, 10}}};
  const GhostPenLines twice = {{{2, 10}, {35, 10}}, {{35, 10}, {2, 10}}};
  EXPECT_TRUE(ghostPenDraw(one, 1) == ghostPenDraw(twice, 1)) << "a half-covered row is blended once";
  // A star of lines, a closed polygon and a circle's polyline, in bands of rows.
  GhostPenLines lines;
  for (int i = 0; i < 12; ++i)
    lines.push_back({{20, 15}, {20 + 25 * std::cos(i * 0.5236 + 0.1), 15 + 25 * std::sin(i * 0.5236 + 0.1)}});
  lines.push_back({{3.3, 3.7}, {36.2, 5.1}, {30.9, 27.4}, {3.3, 3.7}});
  std::vector<svgscene::Point> circle;
  for (int k = 0; k <= 40; ++k) circle.push_back({14 + 9.3 * std::cos(k * 0.157), 17 + 9.3 * std::sin(k * 0.157)});
  lines.push_back(circle);
  for (double width : {1.0, 2.0}) {
    SCOPED_TRACE(width);
    const std::vector<uint32_t> whole = ghostPenDraw(lines, width);
    std::vector<uint32_t> banded(whole.size(), kGhostPenPaper);
    const int edges[] = {0, 1, 7, 8, 19, 29, kGhostPenH};
    for (size_t b = 0; b + 1 < std::size(edges); ++b)
      vxm_ghost_pen(lines, width, kGhostPenColour, banded.data(), kGhostPenW, kGhostPenW, edges[b], edges[b + 1]);
    EXPECT_TRUE(banded == whole);
  }
}

// A frame laid over the last one with the trace: the pixels the last lines
// touched and the new ones miss go back to what lay under them, the new
// lines are laid over that, in any bands of rows, and the bits then hold
// the new lines' pixels: the frame equals laying the new lines over under.
TEST(GhostPen, ATraceTakesTheLastLinesBackUnderTheNewOnes) {
  std::vector<uint32_t> under(size_t(kGhostPenW) * kGhostPenH);
  for (size_t i = 0; i < under.size(); ++i) under[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  auto star = [](double cx, double cy, double r, double turn) {
    GhostPenLines lines;
    for (int i = 0; i < 7; ++i)
      lines.push_back({{cx, cy}, {cx + r * std::cos(i * 0.9 + turn), cy + r * std::sin(i * 0.9 + turn)}});
    lines.push_back({{cx - r, cy - r / 2}, {cx + r, cy - r / 3}, {cx, cy + r}, {cx - r, cy - r / 2}});
    return lines;
  };
  // Each frame's lines: grown, shrunk, crossing where they were, moved off, none.
  const GhostPenLines frames[] = {star(20, 15, 12, 0), star(20, 15, 18, 0.2), star(18, 14, 6, 0.3),
                                  star(21, 15, 14, 1.9), star(80, 15, 10, 0), {}, star(10, 10, 30, 0.5)};
  const size_t words = 1;  // 40 pixels a row
  std::vector<uint64_t> bits(words * kGhostPenH);
  std::vector<uint32_t> frame = under;
  const int edges[] = {0, 5, 6, 17, kGhostPenH};
  bool first = true;
  for (const GhostPenLines& lines : frames) {
    const VXMGhostPenTrace trace{bits.data(), words, first ? nullptr : under.data(), size_t(kGhostPenW)};
    for (size_t b = 0; b + 1 < std::size(edges); ++b)
      vxm_ghost_pen(lines, 1, kGhostPenColour, frame.data(), kGhostPenW, kGhostPenW, edges[b], edges[b + 1], trace);
    first = false;
    std::vector<uint32_t> whole = under;
    vxm_ghost_pen(lines, 1, kGhostPenColour, whole.data(), kGhostPenW, kGhostPenW, 0, kGhostPenH);
    EXPECT_TRUE(frame == whole) << &lines - frames;
    for (int y = 0; y < kGhostPenH; ++y)
      for (int x = 0; x < kGhostPenW; ++x) {
        const size_t i = size_t(y) * kGhostPenW + size_t(x);
        // (A faint coverage may leave a pixel's value as it was: still touched.)
        if (whole[i] != under[i]) {
          EXPECT_TRUE((bits[size_t(y) * words] >> x) & 1) << x << "," << y;
        }
      }
  }
}

TEST(GhostPen, APixelTakesTheColourAtItsCoverageRounded) {
  // Every coverage over every level under and every fifth level of the
  // colour (0 and 255 among them) in each channel, against the rounded mix
  // of colour and what lies under.
  // A layer of coverages laid at once (vxm_ghost_pen_lay: four pixels at a
  // time and the rest one by one; only the alpha of the layer counts) gives
  // the same pixels.
  int wrong = 0, laidWrong = 0;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; c += 5) {
      const uint32_t colour = 0xFF000000u | c << 16 | (255 - c) << 8 | ((c * 7) & 255);
      std::vector<uint32_t> under(259), laid, cover(259, a << 24 | 0x00A5C3E1u);
      for (uint32_t d = 0; d < 256; ++d) {
        const uint32_t dst = d << 24 | ((d * 3) & 255) << 16 | (255 - d) << 8 | d;
        under[d] = dst;
        const uint32_t got = vxm_ghost_pen_blend(dst, colour, a);
        for (int shift = 0; shift < 32; shift += 8) {
          const long want = std::lround((double((colour >> shift) & 255) * a + double((dst >> shift) & 255) * (255 - a)) / 255);
          wrong += long((got >> shift) & 255) != want;
        }
      }
      for (size_t i = 256; i < under.size(); ++i) under[i] = under[i - 256] ^ 0x5A5A5A5Au;
      laid = under;
      vxm_ghost_pen_lay(cover.data(), colour, laid.data(), laid.size());
      for (size_t i = 0; i < under.size(); ++i) laidWrong += laid[i] != vxm_ghost_pen_blend(under[i], colour, a);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(laidWrong, 0);
  EXPECT_EQ(vxm_ghost_pen_blend(0x12345678, 0xFF4F80FF, 300), 0xFF4F80FFu);
}

TEST(GhostPen, BadAndFarPoints) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<uint32_t> good = ghostPenDraw({{{2, 10.5}, {35, 10.5}}}, 1);
  EXPECT_TRUE(ghostPenDraw({{{2, 10.5}, {35, 10.5}}, {{5, 5}, {nan, 20}}, {{inf, 3}, {4, 3}}}, 1) == good);
  EXPECT_TRUE(ghostPenDraw({{{2, 10.5}, {35, 10.5}}, {{3, 3}}, {{8, 8}, {8, 8}}}, 1) == good)
      << "a lone point and a segment of no length draw nothing";
  // A segment from far off the rows to far off the other side crosses them.
  const std::vector<uint32_t> far = ghostPenDraw({{{-1e9, -1e9}, {1e9, 1e9}}}, 1);
  EXPECT_EQ(ghostPenAt(far, 12, 12), kGhostPenColour);
  EXPECT_EQ(ghostPenAt(far, 12, 14), kGhostPenPaper);
  // Rows outside the given ones are left alone; rows past the pixels are not drawn.
  const std::vector<uint32_t> part = ghostPenDraw({{{7.5, 0}, {7.5, 30}}}, 1, 5, 9);
  EXPECT_EQ(ghostPenAt(part, 7, 4), kGhostPenPaper);
  EXPECT_EQ(ghostPenAt(part, 7, 5), kGhostPenColour);
  EXPECT_EQ(ghostPenAt(part, 7, 8), kGhostPenColour);
  EXPECT_EQ(ghostPenAt(part, 7, 9), kGhostPenPaper);
}

}  // namespace
