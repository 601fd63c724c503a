// Paths drawn again in bands of rows on threads give, in every band, the
// pixels of drawing them over the whole view, and touch nothing outside the
// bands: band edges through joins, caps, a curve's extreme, long edges that
// cross many rows and a row the edge of a clip changes, at ratios 1 and 2,
// for any band height and thread count.
#include "canvas/core/row_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gfx/surface.h"

namespace {

constexpr int kBandsW = 160, kBandsH = 120;

// Pixels of noise (opaque and translucent) for the draws to go over.
std::vector<uint32_t> bandsNoise() {
  std::vector<uint32_t> px(size_t(kBandsW) * kBandsH);
  uint32_t s = 12345;
  for (uint32_t& p : px) {
    s = s * 1664525u + 1013904223u;
    const uint32_t a = (s >> 24) & 1 ? 0xFF : (s >> 16) & 0xFF;
    const uint32_t r = ((s >> 8) & 0xFF) * a / 255, g = (s & 0xFF) * a / 255, b = ((s >> 4) & 0xFF) * a / 255;
    p = a << 24 | r << 16 | g << 8 | b;
  }
  return px;
}

gfx::Paint bandsStroke(uint32_t colour, double width, gfx::StrokeCap cap, gfx::StrokeJoin join) {
  gfx::Paint p(colour);
  p.setStroke(true);
  p.setAntiAlias(true);
  p.setStrokeWidth(width);
  p.setStrokeCap(cap);
  p.setStrokeJoin(join);
  return p;
}

struct BandsCase {
  std::string name;
  std::vector<VXMRowsDraw> draws;
};

// The fixtures, in world units, drawn under a matrix of the given ratio.
std::vector<BandsCase> bandsCases(double ratio) {
  const gfx::Matrix m = gfx::Matrix::Scale(ratio, ratio);
  auto one = [&](gfx::Path path, gfx::Paint paint) {
    VXMRowsDraw d;
    d.path = std::move(path);
    d.paint = std::move(paint);
    d.matrix = m;
    return d;
  };
  std::vector<BandsCase> cases;
  {
    // Long edges across many rows, sharp miter joins at the corners, nothing
    // else in their rows.
    gfx::Path tri;
    tri.moveTo(8.3, 50.7).lineTo(70.1, 3.2).lineTo(76.6, 58.4).close();
    cases.push_back({"triangle with miter joins", {one(tri, bandsStroke(0xFF2050C0, 3, gfx::StrokeCap::Butt,
                                                                         gfx::StrokeJoin::Miter))}});
  }
  {
    // Open ends: round and square caps, a round join.
    gfx::Path v;
    v.moveTo(10.2, 12.6).lineTo(40.4, 44.9).lineTo(71.7, 9.3);
    cases.push_back({"round caps", {one(v, bandsStroke(0xFFC02020, 5.5, gfx::StrokeCap::Round, gfx::StrokeJoin::Round))}});
    cases.push_back({"square caps, translucent", {one(v, bandsStroke(0x80208020, 4.25, gfx::StrokeCap::Square,
                                                                       gfx::StrokeJoin::Bevel))}});
  }
  {
    // A curve's extremes (top and bottom of the waves) and a cusp-like turn.
    gfx::Path c;
    c.moveTo(4.1, 30.2).cubicTo(20.3, -6.7, 38.9, 66.1, 55.2, 30.4).cubicTo(62.7, 12.1, 80.2, 50.3, 60.1, 40.6);
    cases.push_back({"curves", {one(c, bandsStroke(0xFF000000, 1.5, gfx::StrokeCap::Butt, gfx::StrokeJoin::Miter))}});
  }
  if (ratio == 1) {
    // Two curves pulled into loops, a wide round join between them: drawn
    // under a clip whose bottom edge lies at row 75, one pixel of row 74 is a
    // level or two from the drawing that goes on past it.
    gfx::Path loop;
    loop.moveTo(87.271999999999991, 32.443555555555562)
        .cubicTo(122.90933333333331, 12.287111111111102, 45.235333333333323, 56.439111111111103, 47.065333333333328,
                 48.339111111111109)
        .cubicTo(49.505333333333326, 39.039111111111104, 13.57, 68.799999999999997, 15.4, 61.07);
    VXMRowsDraw d = one(loop, bandsStroke(0xFF88AA88, 10, gfx::StrokeCap::Butt, gfx::StrokeJoin::Round));
    d.matrix = gfx::Matrix{2.25, 0, 0, 2.25, -58.75, -18.75};
    cases.push_back({"loops next to a band's edge", {d}});
  }
  {
    // Long enough to be culled and bridged: a serpentine of 400 short curves
    // across the view, filled under its stroke, with a clip of the draw's own.
    gfx::Path s;
    s.moveTo(2, 4);
    for (int i = 0; i < 400; ++i) {
      const int row = i / 40, col = i % 40;
      const double x = (row % 2 ? 40 - col : col) * 1.9 + 2, y = 4 + row * 5.4 + (i % 3) * 0.37;
      s.cubicTo(x + 0.6, y - 1.7, x + 1.3, y + 1.9, x + 1.9 * (row % 2 ? -1 : 1), y + 0.2);
    }
    gfx::Paint fill(0x6040A0E0);
    fill.setAntiAlias(true);
    VXMRowsDraw filled = one(s, fill), stroked = one(s, bandsStroke(0xFF101010, 1, gfx::StrokeCap::Butt,
                                                                      gfx::StrokeJoin::Miter));
    stroked.clips.push_back({gfx::Rect::LTRB(3.5, 2.25, 74.5, 57.75), gfx::ClipOp::Intersect, true, m});
    cases.push_back({"long serpentine, filled, clipped", {filled, stroked}});
  }
  return cases;
}

// The draws over the whole view, as a frame drawn whole makes them.
std::vector<uint32_t> bandsWhole(const std::vector<VXMRowsDraw>& draws) {
  std::vector<uint32_t> px = bandsNoise();
  auto s = gfx::Surface::MakeRasterDirect(kBandsW, kBandsH, px.data(), kBandsW * 4);
  gfx::Canvas* c = s->getCanvas();
  for (const VXMRowsDraw& d : draws) {
    c->save();
    for (const VXMRowsDraw::Clip& k : d.clips) {
      c->setMatrix(k.matrix);
      c->clipRect(k.rect, k.op, k.antiAlias);
    }
    c->setMatrix(d.matrix);
    c->drawPath(d.path, d.paint);
    c->restore();
  }
  return px;
}

TEST(RowBands, BandsAreCutWithinTheRuns) {
  EXPECT_EQ(vxm_row_bands({{0, 10}, {20, 21}, {30, 60}}, 10),
            (std::vector<std::pair<int, int>>{{0, 10}, {20, 21}, {30, 40}, {40, 50}, {50, 60}}));
  EXPECT_EQ(vxm_row_bands({{5, 12}, {12, 12}}, 0), (std::vector<std::pair<int, int>>{
                                                       {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}}));
  EXPECT_EQ(vxm_row_bands({{0, 25}}, 10), (std::vector<std::pair<int, int>>{{0, 8}, {8, 16}, {16, 25}}));
  EXPECT_TRUE(vxm_row_bands({}, 8).empty());
}

TEST(RowBands, RunsAreSortedMergedWhereTheyMeetAndEmptyOnesDropped) {
  std::vector<std::pair<int, int>> runs{{30, 40}, {5, 5}, {0, 10}, {10, 12}, {35, 50}, {60, 61}, {8, 9}, {70, 69}};
  vxm_merge_row_runs(&runs);
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 12}, {30, 50}, {60, 61}}));
  std::vector<std::pair<int, int>> none{{3, 3}};
  vxm_merge_row_runs(&none);
  EXPECT_TRUE(none.empty());
}

// Bands first, then in turn, then the faster road, and from every fourth
// frame two of the other one again.
TEST(RowBands, TheFasterRoadIsTakenAndTheOtherMeasuredNowAndThen) {
  int since = 0;
  EXPECT_TRUE(vxm_row_bands_pick(0, 0, &since, 4));
  EXPECT_FALSE(vxm_row_bands_pick(20, 0, &since, 4));
  std::string roads;
  for (int i = 0; i < 10; ++i) roads += vxm_row_bands_pick(20, 50, &since, 4) ? 'b' : 'p';
  EXPECT_EQ(roads, "bbbppbbbpp");
  roads.clear();
  for (int i = 0; i < 10; ++i) roads += vxm_row_bands_pick(60, 50, &since, 4) ? 'b' : 'p';
  EXPECT_EQ(roads, "pppbbpppbb");
  EXPECT_EQ(vxm_row_bands_average(0, 40, false), 40);
  EXPECT_EQ(vxm_row_bands_average(40, 80, false), 50);
  EXPECT_EQ(vxm_row_bands_average(40, 80, true), 80);
}

TEST(RowBands, EachBandIsThePixelsOfTheWholeDrawing) {
  const std::vector<uint32_t> noise = bandsNoise();
  for (double ratio : {1.0, 2.0}) {
    for (const BandsCase& c : bandsCases(ratio)) {
      SCOPED_TRACE(c.name + " at ratio " + std::to_string(int(ratio)));
      const std::vector<uint32_t> whole = bandsWhole(c.draws);
      int changed = 0;
      for (size_t i = 0; i < whole.size(); ++i) changed += whole[i] != noise[i];
      ASSERT_GT(changed, 200);
      // Every row a band's first (1), bands of a few rows, and runs of rows
      // with gaps between them, on one thread and several.
      struct Split {
        std::vector<std::pair<int, int>> runs;
        int rowsPerBand, threads;
      };
      const Split splits[] = {{{{0, kBandsH}}, 1, 4},      {{{0, kBandsH}}, 2, 3},  {{{0, kBandsH}}, 7, 1},
                              {{{0, kBandsH}}, 16, 8},     {{{3, 41}, {57, 58}, {63, 119}}, 5, 4},
                              {{{0, kBandsH}}, kBandsH, 1}};
      for (const Split& s : splits) {
        SCOPED_TRACE("bands of " + std::to_string(s.rowsPerBand) + " rows on " + std::to_string(s.threads));
        std::vector<uint32_t> px = noise;
        std::vector<VXMRowBand> bands;
        for (const auto& [top, bottom] : vxm_row_bands(s.runs, s.rowsPerBand)) bands.push_back({top, bottom, &c.draws});
        ASSERT_EQ(vxm_draw_row_bands(px.data(), kBandsW * 4, kBandsW, kBandsH, bands, s.threads), int(bands.size()));
        std::vector<bool> inRun(kBandsH, false);
        for (const auto& [top, bottom] : s.runs)
          for (int y = top; y < bottom; ++y) inRun[size_t(y)] = true;
        int differ = 0, outside = 0;
        for (int y = 0; y < kBandsH; ++y)
          for (int x = 0; x < kBandsW; ++x) {
            const size_t i = size_t(y) * kBandsW + size_t(x);
            if (inRun[size_t(y)])
              differ += px[i] != whole[i];
            else
              outside += px[i] != noise[i];
          }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(outside, 0);
      }
    }
  }
}

// A drag's changed rows found from the commands it wrote are the rows found
// by comparing the whole path: random paths of lines, curves, closes and
// segments that draw nothing, in several contours, their points moved a
// command or a few at a time (onto their start, onto the contour's move, or
// listed and left), under several matrices, with and without the miter
// neighbours.
TEST(RowBands, ChangedRowsFromTheWrittenCommandsAreThoseOfComparingThePaths) {
  std::mt19937 rng(20261221);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const gfx::Matrix matrices[] = {gfx::Matrix(), gfx::Matrix::Scale(2, 2), gfx::Matrix::Translate(0.5, -7.25),
                                  gfx::Matrix::Scale(0.5, 1.5) * gfx::Matrix::RotateDeg(30)};
  int compared = 0, over = 0, neighboursAdd = 0, wraps = 0;
  for (int c = 0; c < 1500; ++c) {
    // The path: its points near the view, some beyond it; a segment that
    // draws nothing now and then, a closing line of no length now and then.
    gfx::Path was;
    gfx::Point last{uni(-30, 230), uni(-30, 430)};
    auto point = [&] { return gfx::Point{last.x + uni(-25, 25), last.y + uni(-25, 25)}; };
    const int contours = 1 + pick(3);
    for (int k = 0; k < contours; ++k) {
      const gfx::Point move = point();
      was.moveTo(move);
      last = move;
      const int segs = 1 + pick(7);
      for (int i = 0; i < segs; ++i) {
        const bool empty = pick(5) == 0;
        const bool home = i + 1 == segs && pick(3) == 0;
        auto at = [&] { return empty ? last : point(); };
        const gfx::Point end = empty ? last : home ? move : point();
        switch (pick(3)) {
          case 0: was.lineTo(end); break;
          case 1: was.quadTo(at(), end); break;
          default: was.cubicTo(at(), at(), end); break;
        }
        last = end;
      }
      if (pick(2)) was.close();
    }
    std::vector<uint32_t> pointAt{0};
    for (const gfx::Verb v : was.verbs()) pointAt.push_back(pointAt.back() + uint32_t(gfx::pointsForVerb(v)));
    // The drag: one command or a few, each of its points moved, put on the
    // command's start or the contour's move, or left where it was.
    gfx::Path now = was;
    std::vector<int> touched;
    const int writes = 1 + pick(3);
    for (int k = 0; k < writes; ++k) {
      const int t = pick(int(was.verbs().size()));
      touched.push_back(t);
      const size_t start = pointAt[size_t(t)] > 0 ? pointAt[size_t(t)] - 1 : 0;
      size_t move = 0;
      for (int v = t; v >= 0; --v)
        if (was.verbs()[size_t(v)] == gfx::Verb::Move) {
          move = pointAt[size_t(v)];
          break;
        }
      for (uint32_t i = pointAt[size_t(t)]; i < pointAt[size_t(t) + 1]; ++i) switch (pick(5)) {
          case 0: now.setPoint(i, now.points()[start]); break;
          case 1: now.setPoint(i, now.points()[move]); break;
          case 2: break;
          default: {
            const gfx::Point p = now.points()[i];
            const double d = pick(2) ? 0.3 : 30;
            now.setPoint(i, {p.x + uni(-d, d), p.y + uni(-d, d)});
          }
        }
    }
    const gfx::Matrix& m = matrices[c % 4];
    // A short view now and then: more than half of it reached.
    const int kH = c % 5 == 0 ? 40 : 400;
    const double reach = uni(2, 14), bodyReach = pick(4) ? uni(2, reach) : reach;
    std::vector<std::pair<int, int>> rowsOf[2];
    for (const bool neighbours : {false, true}) {
      SCOPED_TRACE("case " + std::to_string(c) + (neighbours ? ", miter neighbours" : ""));
      std::vector<std::pair<int, int>> whole, written;
      ASSERT_TRUE(vxm_preview_changed_rows(was, now, m, reach, bodyReach, kH, &whole, neighbours));
      ASSERT_TRUE(
          vxm_preview_changed_rows_at(was, now, pointAt, touched, m, reach, bodyReach, kH, &written, neighbours));
      const std::vector<uint8_t> a = vxm_rows_marked(whole, kH), b = vxm_rows_marked(written, kH);
      const int reached = int(std::count(a.begin(), a.end(), 1));
      if (reached * 2 > kH) {
        // Both stop looking once more than half is reached: the frame is drawn whole.
        ++over;
        EXPECT_GT(std::count(b.begin(), b.end(), 1) * 2, kH);
        continue;
      }
      ++compared;
      EXPECT_EQ(written, whole);
      rowsOf[neighbours] = whole;
    }
    neighboursAdd += rowsOf[1] != rowsOf[0] && !rowsOf[1].empty();
    // A closed contour's first or last segment changed: its neighbour lies round the start.
    for (const int t : touched) {
      const size_t v = size_t(t) + 1;
      wraps += v < was.verbs().size() && was.verbs()[size_t(t)] == gfx::Verb::Move &&
               std::find(was.verbs().begin() + long(v), was.verbs().end(), gfx::Verb::Close) != was.verbs().end();
    }
  }
  // The table reaches what it is for.
  EXPECT_GT(compared, 2500);
  EXPECT_GT(over, 30);
  EXPECT_GT(neighboursAdd, 250);
  EXPECT_GT(wraps, 200);

  // What cannot be compared from the commands is refused.
  gfx::Path was;
  was.moveTo(0, 0).lineTo(10, 10).cubicTo(20, 0, 30, 0, 40, 10).close();
  const std::vector<uint32_t> pointAt{0, 1, 2, 5, 5};
  std::vector<std::pair<int, int>> rows;
  gfx::Path other;
  other.moveTo(0, 0).cubicTo(20, 0, 30, 0, 40, 10).lineTo(10, 10).close();
  EXPECT_FALSE(vxm_preview_changed_rows_at(was, was, pointAt, {4}, gfx::Matrix(), 3, 3, 100, &rows, true));
  EXPECT_FALSE(vxm_preview_changed_rows_at(was, was, pointAt, {-1}, gfx::Matrix(), 3, 3, 100, &rows, true));
  EXPECT_FALSE(vxm_preview_changed_rows_at(was, was, {0, 1, 2, 5}, {1}, gfx::Matrix(), 3, 3, 100, &rows, true));
  EXPECT_FALSE(vxm_preview_changed_rows_at(was, was, {0, 1, 3, 5, 5}, {2}, gfx::Matrix(), 3, 3, 100, &rows, true));
  EXPECT_FALSE(vxm_preview_changed_rows_at(was, other, pointAt, {2}, gfx::Matrix(), 3, 3, 100, &rows, true));
  EXPECT_TRUE(vxm_preview_changed_rows_at(was, was, pointAt, {2}, gfx::Matrix(), 3, 3, 100, &rows, true));
  EXPECT_TRUE(rows.empty());
}

}  // namespace
