// The first frame's surface made ahead: handed over only at its size, made by
// the caller when the worker has not started, waited for while it is made.
#include "canvas/core/surface_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Every pixel of a surface transparent black, as MakeRaster leaves it.
bool surface_ahead_blank(gfx::Surface& s) {
  const uint32_t* px = s.pixels();
  const size_t stride = s.rowBytes() / 4;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (px[size_t(y) * stride + size_t(x)] != 0) return false;
  return true;
}

// Tasks kept until the test runs them.
struct SurfaceAheadWorker {
  std::vector<std::function<void()>> tasks;
  VXMSurfaceAhead::Post post() {
    return [this](std::function<void()> t) { tasks.push_back(std::move(t)); };
  }
  void runAll() {
    for (auto& t : tasks) t();
    tasks.clear();
  }
};

TEST(SurfaceAhead, HandsOverWhatTheWorkerMadeOnlyAtItsSize) {
  struct Case {
    const char* name;
    int w, h;
    bool expected;
  };
  for (const Case& c : {Case{"same size", 300, 200, true}, Case{"other width", 301, 200, false},
                        Case{"other height", 300, 199, false}}) {
    SCOPED_TRACE(c.name);
    SurfaceAheadWorker worker;
    VXMSurfaceAhead ahead(worker.post());
    ahead.start(300, 200);
    EXPECT_TRUE(ahead.pending());
    worker.runAll();
    std::unique_ptr<gfx::Surface> s = ahead.take(c.w, c.h);
    EXPECT_FALSE(ahead.pending());
    ASSERT_EQ(bool(s), c.expected);
    if (s) {
      EXPECT_EQ(s->width(), 300);
      EXPECT_EQ(s->height(), 200);
      EXPECT_TRUE(surface_ahead_blank(*s));
    }
    EXPECT_EQ(ahead.take(300, 200), nullptr);  // handed over once
  }
}

TEST(SurfaceAhead, ATakeBeforeTheWorkerStartsMakesNothingLater) {
  SurfaceAheadWorker worker;
  VXMSurfaceAhead ahead(worker.post());
  ahead.start(64, 64);
  EXPECT_EQ(ahead.take(64, 64), nullptr);  // the caller makes its own
  worker.runAll();                         // the late task finds it taken
  EXPECT_FALSE(ahead.pending());
  EXPECT_EQ(ahead.take(64, 64), nullptr);
}

TEST(SurfaceAhead, StartsOncePerSizeAndANewSizeReplacesTheOld) {
  SurfaceAheadWorker worker;
  VXMSurfaceAhead ahead(worker.post());
  ahead.start(0, 10);
  EXPECT_FALSE(ahead.pending());
  ahead.start(40, 30);
  ahead.start(40, 30);
  EXPECT_EQ(worker.tasks.size(), 1u);
  ahead.start(50, 30);
  EXPECT_EQ(worker.tasks.size(), 2u);
  worker.runAll();
  EXPECT_EQ(ahead.take(40, 30), nullptr);
  ahead.start(50, 30);
  worker.runAll();
  std::unique_ptr<gfx::Surface> s = ahead.take(50, 30);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width(), 50);
  ahead.start(20, 20);
  ahead.drop();
  EXPECT_FALSE(ahead.pending());
  worker.runAll();  // dropped before it ran: nothing to hand over
  EXPECT_EQ(ahead.take(20, 20), nullptr);
}

// On real threads, a take racing the worker: it either makes nothing (the
// task had not started) or waits for the whole surface; never a deadlock, and
// a surface dropped while its worker makes it goes with the worker.
TEST(SurfaceAhead, ATakeRacingTheWorkerGetsAWholeSurfaceOrNone) {
  std::vector<std::thread> threads;
  int handed = 0;
  {
    VXMSurfaceAhead ahead([&](std::function<void()> task) { threads.emplace_back(std::move(task)); });
    for (int i = 0; i < 40; ++i) {
      ahead.start(640 + i, 480);
      if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(50 * i));
      std::unique_ptr<gfx::Surface> s = ahead.take(640 + i, 480);
      if (!s) continue;
      ++handed;
      EXPECT_EQ(s->width(), 640 + i);
      EXPECT_EQ(s->height(), 480);
      EXPECT_TRUE(surface_ahead_blank(*s));
    }
    ahead.start(800, 600);
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(handed, 0);  // the longer waits let the worker start
}

}  // namespace
