#include "canvas/core/doc_picture.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "canvas/core/tile_cache.h"
#include "canvas/pixel_diff.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace {

struct Fixture {
  svgscene::Scene scene{svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4000 4000">)"
      R"(<rect x="10" y="10" width="500" height="300" fill="#3060c0"/>)"
      R"(<circle cx="2000" cy="2000" r="300" fill="orange" stroke="black" stroke-width="12"/></svg>)")};
  svgscene::SceneRenderer renderer{&scene};
};

svgscene::Rect xywh(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }

TEST(DocPicture, MarginRules) {
  Fixture f;
  VXMDocPicture d;
  ASSERT_TRUE(d.ensureCovering(&f.renderer, xywh(0, 0, 1000, 500), 1, 0, 0));
  EXPECT_EQ(d.rect, xywh(-500, -250, 2000, 1000));
  EXPECT_EQ(d.epoch, 1u);
  EXPECT_FALSE(d.ensureCovering(&f.renderer, xywh(400, 0, 1000, 500), 1, 0, 0));
  EXPECT_FALSE(d.ensureCovering(&f.renderer, xywh(-400, 200, 1000, 500), 1, 0, 0));
  ASSERT_TRUE(d.ensureCovering(&f.renderer, xywh(600, 0, 1000, 500), 1, 0, 0));
  EXPECT_EQ(d.rect, xywh(100, -250, 2000, 1000));
  // Zooming out past the recorded rect: a full view of margin.
  ASSERT_TRUE(d.ensureCovering(&f.renderer, xywh(0, 0, 2100, 1050), 1, 0, 0));
  EXPECT_EQ(d.rect, xywh(-2100, -1050, 6300, 3150));
  // A later pan at that zoom: half a view again.
  ASSERT_TRUE(d.ensureCovering(&f.renderer, xywh(5000, 0, 2100, 1050), 1, 0, 0));
  EXPECT_EQ(d.rect, xywh(3950, -525, 4200, 2100));
  // The whole document replaces a partial picture; it then covers every request.
  ASSERT_TRUE(d.ensureCovering(&f.renderer, svgscene::Rect{}, 1, 0, 0));
  EXPECT_TRUE(d.rect.empty());
  EXPECT_FALSE(d.ensureCovering(&f.renderer, xywh(-9000, 0, 10, 10), 1, 0, 0));
  EXPECT_EQ(d.epoch, 5u);
}

TEST(DocPicture, TightRequestsAndTheTraceDetail) {
  Fixture f;
  VXMDocPicture d;
  d.recordTight = true;
  ASSERT_TRUE(d.ensureCovering(&f.renderer, xywh(0, 0, 600, 400), 1, 0, 0));
  EXPECT_EQ(d.rect, xywh(0, 0, 600, 400));
  EXPECT_EQ(d.lastDetail, "1 shapes 0 texts 0 placed | rec 600x400 TIGHT culled 1");
  EXPECT_FALSE(d.hasNS);
  EXPECT_FALSE(d.ensureCovering(&f.renderer, xywh(0, 0, 600, 400), 2, 0, 0));  // no non-scaling strokes: kept
  EXPECT_FALSE(d.ensureCovering(nullptr, xywh(0, 0, 1, 1), 1, 0, 0));
}

TEST(DocPicture, ZoomBuckets) {
  const std::pair<double, int> cases[] = {{1, 0},   {1.99, 0},  {2, 1},      {3.9, 1},     {4, 2},
                                          {0.5, -1}, {0.49, -2}, {1e9, 16},  {1e-9, -15}, {0, 0}};
  for (auto [z, n] : cases) EXPECT_EQ(vxmZoomBucket(z), n) << z;
}

// Tiles: a frame composed from tiles matches a direct replay; whole-pixel pans
// rasterise only the newly exposed tiles. The same on one thread, with the
// tiles drawn on several at once, and with them copied into the surface's
// pixels on those threads.
TEST(TileCache, ComposesLikeADirectReplayAndReusesTilesOnWholePixelPans) {
  for (const auto& [threads, intoPixels] : {std::pair{1, false}, {4, false}, {4, true}}) {
    SCOPED_TRACE(testing::Message() << threads << (intoPixels ? " threads, into the pixels" : " threads"));
    Fixture f;
    VXMDocPicture d;
    ASSERT_TRUE(d.ensureCovering(&f.renderer, svgscene::Rect{}, 1, 0, 0));
    const int W = 700, H = 500;
    std::mutex seenLock;
    std::condition_variable seenMore;
    std::set<std::thread::id> seen;
    auto base = [&](gfx::Canvas* c, const gfx::Rect& area) {
      {
        // With several threads the first tile waits (at most 10 s) for a second thread to take one, so that a
        // loaded machine, where the first thread could draw every tile before the others start, never fails
        // the check below; a compose that uses one thread only waits out the bound once.
        std::unique_lock<std::mutex> lock(seenLock);
        seen.insert(std::this_thread::get_id());
        seenMore.notify_all();
        if (threads > 1 && seen.size() == 1)
          seenMore.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() > 1; });
      }
      c->save();
      c->resetMatrix();
      c->clear(0xFFFFFFFF);
      c->restore();
      d.picture->playback(c, area);
    };
    auto direct = [&](const gfx::Matrix& m) {
      auto s = gfx::Surface::MakeRaster(W, H);
      s->getCanvas()->clear(0xFFFFFFFF);
      s->getCanvas()->concat(m);
      d.picture->playback(s->getCanvas());
      return s;
    };
    VXMTileCache tiles;
    auto s = gfx::Surface::MakeRaster(W, H);
    auto compare = [&](const gfx::Matrix& m) {
      ASSERT_TRUE(tiles.compose(s->getCanvas(), W, H, m, false, base, threads, intoPixels ? s.get() : nullptr));
      auto ref = direct(m);
      const VXMPixelDiff diff = vxmComparePixels(s.get(), ref.get());
      EXPECT_TRUE(diff.exact()) << "e=" << m.e << ": " << diff.describe();
    };
    compare({0.4, 0, 0, 0.4, -300.3, -250.7});
    EXPECT_EQ(tiles.lastStats().rasterised, tiles.lastStats().drawn);
    const int first = tiles.lastStats().rasterised;
    compare({0.4, 0, 0, 0.4, -300.3 - 256 * 2, -250.7});  // two tiles' width to the left, whole pixels
    EXPECT_GT(tiles.lastStats().rasterised, 0);
    EXPECT_LT(tiles.lastStats().rasterised, first);
    compare({0.4, 0, 0, 0.4, -300.3 - 3, -250.7 + 1});  // back by whole pixels: all cached
    EXPECT_LE(tiles.lastStats().rasterised, 3);
    compare({0.4, 0, 0, 0.4, -300.55, -250.7});  // another phase: all new
    EXPECT_EQ(tiles.lastStats().rasterised, tiles.lastStats().drawn);
    compare({1.7, 0, 0, 1.7, -3000, -3100});
    // A zoom gesture may draw the old tiles scaled when they cover the view;
    // the settle redraws them.
    ASSERT_TRUE(tiles.compose(s->getCanvas(), W, H, {1.8, 0, 0, 1.8, -3180, -3280}, true, base, threads));
    EXPECT_TRUE(tiles.needsSettle());
    EXPECT_EQ(tiles.lastStats().rasterised, 0);
    compare({1.8, 0, 0, 1.8, -3180, -3280});
    EXPECT_FALSE(tiles.needsSettle());
    // Zooming out in a gesture leaves holes: they are filled with tiles of the
    // old scale.
    ASSERT_TRUE(tiles.compose(s->getCanvas(), W, H, {1.5, 0, 0, 1.5, -2600, -2700}, true, base, threads));
    EXPECT_TRUE(tiles.needsSettle());
    EXPECT_GT(tiles.lastStats().rasterised, 0);
    // Far out, that would take too many old tiles: the frame is drawn at the
    // new scale.
    ASSERT_TRUE(tiles.compose(s->getCanvas(), W, H, {0.2, 0, 0, 0.2, -100, -100}, true, base, threads));
    EXPECT_FALSE(tiles.needsSettle());
    compare({0.2, 0, 0, 0.2, -100, -100});
    if (threads > 1)
      EXPECT_GT(seen.size(), 1u);
    else
      EXPECT_EQ(seen.size(), 1u);
  }
}

// Tiles copied into the surface's pixels land where drawing them puts
// them, and only inside the canvas's clip.
TEST(TileCache, TilesCopiedIntoTheSurfacesPixelsKeepToTheClip) {
  Fixture f;
  VXMDocPicture d;
  ASSERT_TRUE(d.ensureCovering(&f.renderer, svgscene::Rect{}, 1, 0, 0));
  const int W = 600, H = 420;
  auto base = [&](gfx::Canvas* c, const gfx::Rect& area) {
    c->save();
    c->resetMatrix();
    c->clear(0xFFFFFFFF);
    c->restore();
    d.picture->playback(c, area);
  };
  auto frame = [&](bool intoPixels) {
    auto s = gfx::Surface::MakeRaster(W, H);
    s->getCanvas()->clear(0xFF00FF00);
    s->getCanvas()->save();
    s->getCanvas()->clipRect(gfx::Rect::LTRB(37, 21, 511, 388));
    VXMTileCache tiles;
    EXPECT_TRUE(tiles.compose(s->getCanvas(), W, H, {0.3, 0, 0, 0.3, -40.25, -17.5}, false, base, 4,
                              intoPixels ? s.get() : nullptr));
    s->getCanvas()->restore();
    return s;
  };
  auto drawn = frame(false), copied = frame(true);
  EXPECT_EQ(drawn->getPixel(10, 10), 0xFF00FF00u);
  const VXMPixelDiff diff = vxmComparePixels(copied.get(), drawn.get());
  EXPECT_TRUE(diff.exact()) << diff.describe();
}

TEST(TileCache, DroppingAWorldRectKeepsTheOtherTiles) {
  VXMTileCache tiles;
  auto s = gfx::Surface::MakeRaster(1024, 512);
  auto base = [](gfx::Canvas* c, const gfx::Rect&) { c->drawPaint(gfx::Paint(0xFFFFFFFF)); };
  const gfx::Matrix m{1, 0, 0, 1, 0, 0};
  tiles.compose(s->getCanvas(), 1024, 512, m, false, base);
  EXPECT_EQ(tiles.tileCount(), 8u);
  tiles.dropWorldRect(gfx::Rect::LTRB(300, 10, 310, 20));  // inside tile (1, 0)
  EXPECT_EQ(tiles.tileCount(), 7u);
  tiles.compose(s->getCanvas(), 1024, 512, m, false, base);
  EXPECT_EQ(tiles.lastStats().rasterised, 1);
  tiles.dropWorldRect(gfx::Rect::LTRB(0, 0, INFINITY, 1));
  EXPECT_EQ(tiles.tileCount(), 0u);
  EXPECT_FALSE(tiles.compose(s->getCanvas(), 1024, 512, gfx::Matrix::RotateDeg(10), false, base));
}

// The tile that took longest to draw is drawn first when it is drawn again,
// afresh or mended: on one thread, the order the tiles are drawn in.
TEST(TileCache, TheTileSlowestToDrawIsDrawnFirstNextTime) {
  VXMTileCache tiles;
  auto s = gfx::Surface::MakeRaster(1024, 512);
  std::vector<std::pair<int, int>> drawn;
  auto base = [&](gfx::Canvas* c, const gfx::Rect& area) {
    const std::pair<int, int> pos{int(area.left) / 256, int(area.top) / 256};
    drawn.push_back(pos);
    if (pos == std::pair{2, 1}) {
      // 20 ms of this thread's processor time.
      auto seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
      };
      for (const double until = seconds() + 0.02; seconds() < until;) {
      }
    }
    c->drawPaint(gfx::Paint(0xFFFFFFFF));
  };
  const gfx::Matrix m{1, 0, 0, 1, 0, 0};
  ASSERT_TRUE(tiles.compose(s->getCanvas(), 1024, 512, m, false, base, 1));
  ASSERT_EQ(drawn.size(), 8u);
  EXPECT_EQ(drawn[0], (std::pair{0, 0}));  // none drawn before: in rows
  drawn.clear();
  tiles.dropWorldRect(gfx::Rect::LTRB(0, 0, 1024, 512));
  ASSERT_TRUE(tiles.compose(s->getCanvas(), 1024, 512, m, false, base, 1));
  ASSERT_EQ(drawn.size(), 8u);
  EXPECT_EQ(drawn[0], (std::pair{2, 1}));
  drawn.clear();
  EXPECT_EQ(tiles.mendWorldRects({gfx::Rect::LTRB(0, 0, 1024, 512)}, 0, base, 1, 2.0), 8);
  ASSERT_EQ(drawn.size(), 8u);
  EXPECT_EQ(drawn[0], (std::pair{2, 1}));
}

TEST(TileCache, DroppingOutsideAWorldRectKeepsTheTilesWhollyInside) {
  VXMTileCache tiles;
  auto s = gfx::Surface::MakeRaster(1024, 512);
  auto base = [](gfx::Canvas* c, const gfx::Rect&) { c->drawPaint(gfx::Paint(0xFFFFFFFF)); };
  const gfx::Matrix m{2, 0, 0, 2, 0, 0};  // tiles of 128 world units
  tiles.compose(s->getCanvas(), 1024, 512, m, false, base);
  ASSERT_EQ(tiles.tileCount(), 8u);
  tiles.dropOutsideWorldRect(gfx::Rect::LTRB(-10, -10, 300, 300));  // holds tiles (0, 0), (1, 0), (0, 1), (1, 1)
  EXPECT_EQ(tiles.tileCount(), 4u);
  tiles.dropOutsideWorldRect(gfx::Rect::LTRB(-10, -10, 255, 300));  // tiles (1, y) reach 256: beyond, with the slack
  EXPECT_EQ(tiles.tileCount(), 2u);
  tiles.dropOutsideWorldRect(gfx::Rect{});
  EXPECT_EQ(tiles.tileCount(), 0u);
}

TEST(TileCache, TilesDrawnLaterAreLeftOutUntilInAndAnyOtherCallCancelsThem) {
  // 4 x 2 tiles; the drawing's colour says which tiles are drawn anew.
  auto s = gfx::Surface::MakeRaster(1024, 512);
  const gfx::Matrix m{1, 0, 0, 1, 0, 0};
  auto fill = [](uint32_t colour) {
    return [colour](gfx::Canvas* c, const gfx::Rect&) { c->drawPaint(gfx::Paint(colour)); };
  };
  // Spans tiles (0, 0), (1, 0), (0, 1) and (1, 1).
  const std::vector<gfx::Rect> boxes = {gfx::Rect::LTRB(200, 200, 300, 300), gfx::Rect::LTRB(10, 10, 20, 20)};
  // Steps 3 and 4 set the work up while held: nothing is drawn until the
  // hold ends (3), and a frame meanwhile cancels it all the same (4).
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(step);
    VXMTileCache tiles;
    tiles.compose(s->getCanvas(), 1024, 512, m, false, fill(0xFFFFFFFF));
    std::atomic<int> done{0}, drawn{0};
    auto counted = [&drawn, blue = fill(0xFF0000FF)](gfx::Canvas* c, const gfx::Rect& a) {
      ++drawn;
      blue(c, a);
    };
    tiles.holdLater(step >= 3);
    ASSERT_EQ(tiles.redrawWorldRectsLater(boxes, 2, counted, 2, [&] { ++done; }), 4);
    EXPECT_TRUE(tiles.pendingWork());
    EXPECT_EQ(tiles.tileCount(), 4u);  // the touched ones are out at once
    if (step >= 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(drawn.load(), 0);
    }
    if (step == 3) {
      tiles.holdLater(false);
      while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(drawn.load(), 4);
      EXPECT_EQ(tiles.installFinished(), 4);
      ASSERT_TRUE(tiles.compose(s->getCanvas(), 1024, 512, m, false, fill(0xFF00FF00)));
      EXPECT_EQ(tiles.lastStats().rasterised, 0);
      EXPECT_EQ(s->getPixel(250, 250), 0xFF0000FFu);
    } else if (step == 4) {
      ASSERT_TRUE(tiles.compose(s->getCanvas(), 1024, 512, m, false, fill(0xFF00FF00)));
      EXPECT_FALSE(tiles.pendingWork());
      EXPECT_EQ(tiles.lastStats().rasterised, 4);
      tiles.holdLater(false);  // nothing left to start
      EXPECT_FALSE(tiles.pendingWork());
      EXPECT_EQ(drawn.load(), 0);
      EXPECT_EQ(done.load(), 0);
    } else if (step == 0) {
      // Once done, they go in: nothing is drawn by the next frame.
      while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(tiles.installFinished(), 4);
      EXPECT_FALSE(tiles.pendingWork());
      ASSERT_TRUE(tiles.compose(s->getCanvas(), 1024, 512, m, false, fill(0xFF00FF00)));
      EXPECT_EQ(tiles.lastStats().rasterised, 0);
      EXPECT_EQ(s->getPixel(250, 250), 0xFF0000FFu);  // drawn later, whole
      EXPECT_EQ(s->getPixel(300, 100), 0xFF0000FFu);
      EXPECT_EQ(s->getPixel(700, 100), 0xFFFFFFFFu);  // untouched
    } else if (step == 1) {
      // A frame in between cancels the work and draws them itself.
      ASSERT_TRUE(tiles.compose(s->getCanvas(), 1024, 512, m, false, fill(0xFF00FF00)));
      EXPECT_FALSE(tiles.pendingWork());
      EXPECT_EQ(tiles.lastStats().rasterised, 4);
      EXPECT_EQ(s->getPixel(250, 250), 0xFF00FF00u);
      EXPECT_EQ(tiles.installFinished(), 0);
    } else {
      // So does a drop; the tiles stay missing.
      tiles.dropWorldRect(gfx::Rect::LTRB(900, 10, 910, 20));
      EXPECT_FALSE(tiles.pendingWork());
      EXPECT_EQ(tiles.tileCount(), 3u);
    }
  }
  // No tile touched, no work (done is never called).
  VXMTileCache tiles;
  tiles.compose(s->getCanvas(), 1024, 512, m, false, fill(0xFFFFFFFF));
  EXPECT_EQ(tiles.redrawWorldRectsLater({gfx::Rect::LTRB(5000, 10, 5010, 20)}, 2, fill(0xFF0000FF), 2, nullptr), 0);
  EXPECT_FALSE(tiles.pendingWork());
}

}  // namespace

namespace {

// A mended tile equals a tile drawn afresh: translucent circles, one moved,
// mended in the rectangles of its old and new places (or the one holding
// both), whose edges cross the circles' edges.
TEST(TileCacheMend, AMendedTileIsATileDrawnAfresh) {
  auto sceneWith = [](double cx) {
    std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 800"><rect width="1000" height="800" fill="#e8f0ff"/>)";
    for (int i = 0; i < 12; ++i)
      s += "<circle cx=\"" + std::to_string(i == 5 ? cx : 60.0 + i * 71.3) + "\" cy=\"" + std::to_string(90 + (i % 4) * 97.7) +
           "\" r=\"63.4\" fill=\"#2060c0\" fill-opacity=\"0.6\"/>";
    return svgscene::parse_svg(s + "</svg>");
  };
  svgscene::Scene before{sceneWith(60 + 5 * 71.3)}, after{sceneWith(60 + 5 * 71.3 + 37.6)};
  svgscene::SceneRenderer rb{&before}, ra{&after};
  VXMDocPicture pb, pa;
  ASSERT_TRUE(pb.ensureCovering(&rb, svgscene::Rect{}, 1, 0, 0));
  ASSERT_TRUE(pa.ensureCovering(&ra, svgscene::Rect{}, 1, 0, 0));
  auto baseOf = [](VXMDocPicture& p) {
    return [&p](gfx::Canvas* c, const gfx::Rect& area) { p.picture->playback(c, area); };
  };
  const int W = 700, H = 500;
  for (const auto& [scale, many] : {std::pair{0.9, true}, {1.8, true}, {0.9, false}, {1.8, false}}) {
    SCOPED_TRACE(testing::Message() << scale << (many ? ", rectangles" : ", one rectangle"));
    const gfx::Matrix m{scale, 0, 0, scale, -13.3, -7.6};
    VXMTileCache mended, fresh;
    auto s = gfx::Surface::MakeRaster(W, H), r = gfx::Surface::MakeRaster(W, H);
    ASSERT_TRUE(mended.compose(s->getCanvas(), W, H, m, false, baseOf(pb)));
    const double cx = 60 + 5 * 71.3, cy = 90 + 1 * 97.7, rr = 63.4;
    const std::vector<gfx::Rect> rects = {gfx::Rect::LTRB(cx - rr, cy - rr, cx + rr, cy + rr),
                                          gfx::Rect::LTRB(cx + 37.6 - rr, cy - rr, cx + 37.6 + rr, cy + rr)};
    gfx::Rect both = rects[0];
    both.join(rects[1]);
    EXPECT_GT(many ? mended.mendWorldRects(rects, 2, baseOf(pa), 1, 2.0) : mended.mendWorldRect(both, 2, baseOf(pa)), 0);
    ASSERT_TRUE(mended.compose(s->getCanvas(), W, H, m, false, baseOf(pa)));
    ASSERT_TRUE(fresh.compose(r->getCanvas(), W, H, m, false, baseOf(pa)));
    const VXMPixelDiff diff = vxmComparePixels(s.get(), r.get());
    EXPECT_TRUE(diff.exact()) << diff.describe();
  }
}

}  // namespace
