// A move's layers drawn off the caller's thread and laid at an offset: the
// same pixels as drawing the pictures straight into the frame with the
// moving ones shifted (whole-pixel rectangles, so tiles cut nothing), the
// offsets the margin covers, clear tiles not kept, the budget, cancelling.
#include "canvas/core/move_layers.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "gfx/picture.h"
#include "gfx/surface.h"

namespace {

// Opaque and translucent rectangles on whole pixels of the camera below.
gfx::PictureRef moveLayersRects(const std::vector<std::pair<gfx::Rect, uint32_t>>& rects) {
  gfx::PictureRecorder rec;
  gfx::Canvas* c = rec.beginRecording(gfx::Rect::LTRB(-1e5, -1e5, 1e5, 1e5));
  for (const auto& [r, colour] : rects) c->drawRect(r, gfx::Paint(colour));
  return rec.finishRecordingAsPicture();
}

struct MoveLayersFixture {
  // 700 x 500 device pixels, two pixels a unit, the origin at (40, 30).
  int w = 700, h = 500;
  gfx::Matrix camera{2, 0, 0, 2, 40, 30};
  gfx::PictureRef below = moveLayersRects({{gfx::Rect::LTRB(0, 0, 300, 220), 0xFFE0E8F0}});
  gfx::PictureRef moving = moveLayersRects(
      {{gfx::Rect::LTRB(20, 20, 80, 60), 0xFFC03020}, {gfx::Rect::LTRB(200, 150, 290, 210), 0xB02060C0}});
  gfx::PictureRef above = moveLayersRects({{gfx::Rect::LTRB(60, 40, 140, 90), 0x9020A040}});
  VXMTileCache::DrawBase under() const {
    return [pic = below](gfx::Canvas* c, const gfx::Rect& area) {
      c->drawRect(area, gfx::Paint(0xFFFFFFFF));
      pic->playback(c, area);
    };
  }
  VXMMoveLayers::Options options(int margin, double budget) const {
    VXMMoveLayers::Options o;
    o.width = w, o.height = h;
    o.camera = camera;
    o.margin = margin;
    o.budgetPixels = budget;
    o.threads = 3;
    o.idle = false;  // below the caller's priority: an idle processor may not come soon on a busy machine
    return o;
  }
  // The frame drawn straight: under, the moving picture shifted (and in
  // place too with duplicate), the picture above.
  std::vector<uint32_t> direct(double dx, double dy, bool duplicate) const {
    auto s = gfx::Surface::MakeRaster(w, h);
    gfx::Canvas* c = s->getCanvas();
    c->setMatrix(camera);
    under()(c, gfx::Rect::LTRB(-20, -15, 330, 235));
    for (int pass = duplicate ? 0 : 1; pass < 2; ++pass) {
      c->save();
      c->setMatrix(gfx::Matrix::Translate(pass ? dx : 0, pass ? dy : 0) * camera);
      moving->playback(c);
      c->restore();
    }
    above->playback(c);
    return std::vector<uint32_t>(s->pixels(), s->pixels() + std::size_t(w) * std::size_t(h));
  }
  std::vector<uint32_t> composed(const VXMMoveLayers& layers, double dx, double dy, bool duplicate) const {
    auto s = gfx::Surface::MakeRaster(w, h);
    s->getCanvas()->clear(0xFF000000);
    EXPECT_TRUE(layers.compose(s->getCanvas(), dx, dy, duplicate));
    return std::vector<uint32_t>(s->pixels(), s->pixels() + std::size_t(w) * std::size_t(h));
  }
};

// An image's pixels, row after row (none for no image).
std::vector<uint32_t> moveLayersPixels(const gfx::ImageRef& image) {
  std::vector<uint32_t> px;
  gfx::PixmapView view;
  if (!image || !image->peekPixels(&view)) return px;
  for (int y = 0; y < view.height; ++y) px.insert(px.end(), view.row(y), view.row(y) + view.width);
  return px;
}

// Waits for the work without a deadline of its own: on a busy machine the
// drawing threads may come late, and only CTest's time-out calls that a hang.
void awaitMoveLayers(const VXMMoveLayers& layers) {
  while (layers.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(MoveLayers, LaidAtAnOffsetTheyAreThePicturesDrawnShifted) {
  MoveLayersFixture f;
  VXMMoveLayers layers;
  ASSERT_TRUE(layers.start(f.options(128, 1e9), f.under(), {{f.moving, true}, {f.above, false}}));
  awaitMoveLayers(layers);
  ASSERT_TRUE(layers.finished());
  // Tiles of 256: the view's 3 x 2 under; the moving layer's within the
  // margin, but only the three it draws in; the picture above in two.
  EXPECT_EQ(layers.keptTiles(), 6u + 3u + 2u);
  struct Case {
    double dx, dy;
    bool duplicate;
  };
  for (const Case& k : {Case{0, 0, false}, Case{37, -12, false}, Case{-128, 100, false}, Case{12.4, 7.6, false},
                        Case{-40, 22, true}}) {
    SCOPED_TRACE(testing::Message() << k.dx << ", " << k.dy << (k.duplicate ? " copied" : ""));
    const std::vector<uint32_t> direct = f.direct(std::round(k.dx), std::round(k.dy), k.duplicate);
    EXPECT_EQ(f.composed(layers, k.dx, k.dy, k.duplicate), direct);
    // Laid in bands of rows on several threads: the same pixels.
    for (int threads : {1, 3}) {
      const gfx::ImageRef image = layers.composeImage(k.dx, k.dy, k.duplicate, threads);
      ASSERT_TRUE(image);
      gfx::PixmapView view;
      ASSERT_TRUE(image->peekPixels(&view));
      ASSERT_EQ(view.width, f.w);
      ASSERT_EQ(view.height, f.h);
      std::vector<uint32_t> px;
      for (int y = 0; y < f.h; ++y) px.insert(px.end(), view.row(y), view.row(y) + f.w);
      EXPECT_EQ(px, direct) << threads << " threads";
    }
  }
  // The margin of 128 in whole tiles: the moving layer's reach from -256
  // to 1,024 across and to 768 down. Past it the view is not covered.
  EXPECT_TRUE(layers.covers(256, -268));
  EXPECT_TRUE(layers.covers(-324, 256));
  EXPECT_FALSE(layers.covers(257, 0));
  EXPECT_FALSE(layers.covers(-325, 0));
  EXPECT_FALSE(layers.covers(0, -268.6));
  EXPECT_FALSE(layers.covers(0, 256.5));
  EXPECT_FALSE(layers.covers(NAN, 0));
  auto s = gfx::Surface::MakeRaster(f.w, f.h);
  EXPECT_FALSE(layers.compose(s->getCanvas(), 300, 0, false));
}

// Laid apart from their work, into a frame that held anything: every pixel
// of the view is the composed frame's, the pixels past its width are left
// alone, and the frame lays the same once the work that drew it is
// cancelled and another drawn in its place.
TEST(MoveLayers, LaidApartTheyAreTheComposedFrameAfterTheirWorkIsGone) {
  MoveLayersFixture f;
  VXMMoveLayers layers;
  ASSERT_TRUE(layers.start(f.options(128, 1e9), f.under(), {{f.moving, true}, {f.above, false}}));
  awaitMoveLayers(layers);
  ASSERT_TRUE(layers.finished());
  const std::size_t stride = std::size_t(f.w) + 13;
  const uint32_t kJunk = 0x5A3C96E1;
  auto laidPixels = [&](const VXMLaidLayers& laid, int threads) {
    std::vector<uint32_t> frame(stride * std::size_t(f.h), kJunk);
    EXPECT_TRUE(laid.lay(frame.data(), stride, threads));
    std::vector<uint32_t> px;
    for (int y = 0; y < f.h; ++y) {
      const uint32_t* row = frame.data() + std::size_t(y) * stride;
      px.insert(px.end(), row, row + f.w);
      EXPECT_TRUE(std::all_of(row + f.w, row + stride, [&](uint32_t v) { return v == kJunk; })) << "row " << y;
    }
    return px;
  };
  struct Case {
    double dx, dy;
    bool duplicate;
  };
  std::shared_ptr<const VXMLaidLayers> kept;
  for (const Case& k : {Case{0, 0, false}, Case{37, -12, false}, Case{12.4, -7.6, false}, Case{-40, 22, true}}) {
    SCOPED_TRACE(testing::Message() << k.dx << ", " << k.dy << (k.duplicate ? " copied" : ""));
    const std::shared_ptr<const VXMLaidLayers> laid = layers.laidAt(k.dx, k.dy, k.duplicate);
    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->width(), f.w);
    EXPECT_EQ(laid->height(), f.h);
    const std::vector<uint32_t> direct = f.direct(std::round(k.dx), std::round(k.dy), k.duplicate);
    for (int threads : {1, 3}) EXPECT_EQ(laidPixels(*laid, threads), direct) << threads << " threads";
    EXPECT_EQ(moveLayersPixels(laid->image(2)), direct);
    if (k.dx == 37) kept = laid;
  }
  EXPECT_FALSE(layers.laidAt(300, 0, false));  // past the margin
  // The work cancelled (its threads free what it drew) and other layers in
  // its place: what was laid apart lays as before.
  layers.cancel();
  layers.awaitCancelled();
  ASSERT_TRUE(layers.start(f.options(0, 1e9), f.under(), {{f.above, true}}));
  awaitMoveLayers(layers);
  ASSERT_TRUE(kept);
  EXPECT_EQ(laidPixels(*kept, 3), f.direct(37, -12, false));
}

TEST(MoveLayers, PastTheBudgetOrCancelledTheyCannotBeComposed) {
  MoveLayersFixture f;
  // Five upper tiles are drawn in: a budget of two fails the work.
  VXMMoveLayers layers;
  ASSERT_TRUE(layers.start(f.options(0, 2.0 * 256 * 256), f.under(), {{f.moving, true}, {f.above, false}}));
  awaitMoveLayers(layers);
  EXPECT_TRUE(layers.failed());
  EXPECT_FALSE(layers.finished());
  EXPECT_FALSE(layers.covers(0, 0));
  EXPECT_FALSE(layers.laidAt(0, 0, false));
  layers.cancel();
  layers.awaitCancelled();
  // Cancelled while its tiles are held: the call does not wait for them;
  // the threads end after the tiles they hold, and nothing draws afterwards.
  auto open = std::make_shared<std::atomic<bool>>(false);
  auto calls = std::make_shared<std::atomic<int>>(0);
  VXMMoveLayers::Options o = f.options(64, 1e9);
  o.tileHook = [open, calls] {
    ++*calls;
    while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ASSERT_TRUE(layers.start(o, f.under(), {{f.moving, true}}));
  while (calls->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(layers.running());
  layers.cancel();
  EXPECT_FALSE(layers.running() || layers.finished());
  EXPECT_EQ(layers.cancelledRunning(), 1u);  // still held: cancel returned without them
  *open = true;
  layers.awaitCancelled();
  EXPECT_EQ(layers.cancelledRunning(), 0u);
  const int seen = calls->load();
  EXPECT_LE(seen, 3);  // one tile a thread at most
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls->load(), seen);
  // A view or camera that cannot be drawn starts nothing.
  VXMMoveLayers::Options bad = f.options(0, 1e9);
  bad.camera = gfx::Matrix{0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(layers.start(bad, f.under(), {{f.moving, true}}));
  bad = f.options(0, 1e9);
  bad.width = 0;
  EXPECT_FALSE(layers.start(bad, f.under(), {{f.moving, true}}));
}

// Wanted before they are done: the rest is drawn on the caller's thread (and
// helpers), the work's own threads are raised, and only the tiles the frame
// at that offset shows are drawn; the result is the same pixels.
TEST(MoveLayers, HurriedTheyAreFinishedForTheOffsetTheFrameNeeds) {
  MoveLayersFixture f;
  auto open = std::make_shared<std::atomic<bool>>(false);
  auto slow = std::make_shared<std::atomic<int>>(0), fast = std::make_shared<std::atomic<int>>(0);
  const pid_t caller = gettid();
  VXMMoveLayers::Options o = f.options(256, 1e9);
  o.threads = 2;
  o.idle = true;
  // The work's own threads hold their first tiles until opened; every tile
  // drawn is counted by the policy it was drawn under.
  o.tileHook = [open, slow, fast, caller] {
    if (gettid() == caller || sched_getscheduler(0) != SCHED_IDLE) {
      ++*fast;
      return;
    }
    ++*slow;
    while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  VXMMoveLayers layers;
  ASSERT_TRUE(layers.start(o, f.under(), {{f.moving, true}, {f.above, false}}));
  // Under: 3 x 2 view tiles; moving: (3 + 2) x (2 + 2) with the margin;
  // above: 3 x 2.
  EXPECT_EQ(layers.tilesTotal(), 6u + 20u + 6u);
  while (slow->load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(slow->load(), 2);
  EXPECT_FALSE(layers.hurry(257, 0));  // past the reach: not waited for
  EXPECT_TRUE(layers.running());
  std::thread opener([open] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    *open = true;
  });
  EXPECT_TRUE(layers.hurry(37, -12));
  opener.join();
  EXPECT_TRUE(layers.finished());
  // The moving layer at (37, -12) shows 4 x 2 of its tiles (the column left
  // of the view and the view's 3 x 2): the other 12 of its reach are passed
  // over.
  EXPECT_EQ(slow->load() + fast->load(), 6 + 8 + 6);
  EXPECT_EQ(f.composed(layers, 37, -12, false), f.direct(37, -12, false));
  EXPECT_FALSE(layers.covers(0, 0));  // drawn for that offset only
  // Finished already: answered at once.
  EXPECT_TRUE(layers.hurry(37.2, -11.7));
}

// The work is over the moment its last tile is counted: a caller that finds
// every tile counted finds it finished, can finish and compose it, however
// long the thread that drew that tile takes to go on.
TEST(MoveLayers, OverOnceTheLastTileIsCounted) {
  MoveLayersFixture f;
  auto open = std::make_shared<std::atomic<bool>>(false), held = std::make_shared<std::atomic<bool>>(false);
  VXMMoveLayers::Options o = f.options(0, 1e9);
  o.threads = 1;
  o.overHook = [open, held](std::size_t over, std::size_t of) {
    if (over < of) return;
    *held = true;
    while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  VXMMoveLayers layers;
  // Let go however the test ends, before the layers wait for their thread.
  struct Opener {
    std::shared_ptr<std::atomic<bool>> open;
    ~Opener() { *open = true; }
  } opener{open};
  ASSERT_TRUE(layers.start(o, f.under(), {{f.moving, true}, {f.above, false}}));
  while (!held->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(layers.tilesDone(), layers.tilesTotal());
  EXPECT_TRUE(layers.finished());
  EXPECT_FALSE(layers.running());
  EXPECT_TRUE(layers.finish());
  EXPECT_TRUE(layers.covers(0, 0));
  // Composed ahead while that thread still holds on: the image comes.
  ASSERT_TRUE(layers.composeAhead(0, 0, false, 1));
  const gfx::ImageRef image = layers.composeImage(0, 0, false, 1);
  EXPECT_TRUE(image);
}

// Composed ahead (while the caller commits the move), the frame is the one
// composeImage lays then: finished layers at once, hurried ones once their
// last tile is in; other offsets, unhurried or cancelled work are refused
// or composed afresh, and cancelling while composing frees nothing early.
TEST(MoveLayers, ComposedAheadTheFrameIsTheOneLaidAfterwards) {
  MoveLayersFixture f;
  auto pixels = moveLayersPixels;
  {
    VXMMoveLayers layers;
    ASSERT_TRUE(layers.start(f.options(128, 1e9), f.under(), {{f.moving, true}, {f.above, false}}));
    awaitMoveLayers(layers);
    ASSERT_TRUE(layers.finished());
    EXPECT_FALSE(layers.composeAhead(300, 0, false, 2));  // past the reach
    ASSERT_TRUE(layers.composeAhead(-40, 22, true, 2));
    EXPECT_FALSE(layers.composeAhead(-40, 22, true, 2));  // one a work
    EXPECT_EQ(pixels(layers.composeImage(-40, 22, true, 2)), f.direct(-40, 22, true));
    // Another frame is laid afresh.
    EXPECT_EQ(pixels(layers.composeImage(37, -12, false, 1)), f.direct(37, -12, false));
  }
  // Not finished: only once hurried for that offset; the image waits for the
  // last tile, drawn while the caller does other work.
  auto open = std::make_shared<std::atomic<bool>>(false);
  VXMMoveLayers::Options o = f.options(256, 1e9);
  o.tileHook = [open] {
    while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  VXMMoveLayers layers;
  ASSERT_TRUE(layers.start(o, f.under(), {{f.moving, true}, {f.above, false}}));
  EXPECT_FALSE(layers.composeAhead(37, -12, false, 2));
  ASSERT_TRUE(layers.hasten(37, -12));
  EXPECT_FALSE(layers.composeAhead(0, 0, false, 2));  // hurried for another offset
  ASSERT_TRUE(layers.composeAhead(37, -12, false, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(layers.finished());
  *open = true;
  EXPECT_TRUE(layers.finish());
  EXPECT_EQ(pixels(layers.composeImage(37, -12, false, 2)), f.direct(37, -12, false));
  // Cancelled while it composes: the tiles it reads stay until it is over.
  VXMMoveLayers again;
  ASSERT_TRUE(again.start(f.options(128, 1e9), f.under(), {{f.moving, true}, {f.above, false}}));
  awaitMoveLayers(again);
  ASSERT_TRUE(again.composeAhead(5, 5, false, 3));
  again.cancel();
  again.awaitCancelled();
  EXPECT_EQ(again.cancelledRunning(), 0u);
}

// Cancelled, the threads drawing on idle processors finish the tiles they
// hold at the caller's priority (where the system lets a thread leave the
// idle policy), so that a busy machine cannot keep them for long.
TEST(MoveLayers, CancelledTheyFinishTheirTilesAtTheCallersPriority) {
  bool canLeaveIdle = false;
  std::thread([&] {
    sched_param p{};
    canLeaveIdle = pthread_setschedparam(pthread_self(), SCHED_IDLE, &p) == 0 &&
                   pthread_setschedparam(pthread_self(), SCHED_OTHER, &p) == 0;
  }).join();
  if (!canLeaveIdle) GTEST_SKIP() << "threads here may not leave the idle policy";
  MoveLayersFixture f;
  auto open = std::make_shared<std::atomic<bool>>(false);
  auto held = std::make_shared<std::atomic<int>>(0), raised = std::make_shared<std::atomic<int>>(0);
  VXMMoveLayers::Options o = f.options(0, 1e9);
  o.threads = 2;
  o.idle = true;
  o.tileHook = [open, held, raised] {
    ++*held;
    while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (sched_getscheduler(0) == SCHED_OTHER) ++*raised;
  };
  VXMMoveLayers layers;
  ASSERT_TRUE(layers.start(o, f.under(), {{f.above, false}}));
  while (held->load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  layers.cancel();
  *open = true;
  layers.awaitCancelled();
  EXPECT_EQ(held->load(), 2);
  EXPECT_EQ(raised->load(), 2);
}

TEST(MoveLayers, TheyAreDrawnOnlyWhereTheProcessorsWouldIdle) {
  MoveLayersFixture f;
  auto idle = std::make_shared<std::atomic<int>>(0), other = std::make_shared<std::atomic<int>>(0);
  VXMMoveLayers::Options o = f.options(0, 1e9);
  o.idle = true;
  o.tileHook = [idle, other] { ++*(sched_getscheduler(0) == SCHED_IDLE ? idle : other); };
  VXMMoveLayers layers;
  ASSERT_TRUE(layers.start(o, f.under(), {{f.above, false}}));
  awaitMoveLayers(layers);
  EXPECT_TRUE(layers.finished());
  EXPECT_GT(idle->load(), 0);
  EXPECT_EQ(other->load(), 0);
}

}  // namespace
