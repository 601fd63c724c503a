#include "canvas/core/frame_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

struct FakeMain {
  std::deque<VXMFrameLoop::Task> now;
  std::vector<std::pair<double, VXMFrameLoop::Task>> later;
  bool visible = true;
  int renders = 0;
  std::function<void()> onRender;

  VXMFrameLoop::Hooks hooks() {
    return {[this](VXMFrameLoop::Task t) { now.push_back(std::move(t)); },
            [this](double s, VXMFrameLoop::Task t) { later.emplace_back(s, std::move(t)); },
            [this] { return visible; },
            [this] {
              ++renders;
              if (onRender) onRender();
            }};
  }
  // One turn of the main queue: tasks posted during it wait for the next.
  void turn() {
    auto batch = std::move(now);
    now.clear();
    for (auto& t : batch) t();
  }
};

TEST(FrameLoop, RequestsCoalesceIntoOneRenderPerTurn) {
  FakeMain main;
  VXMFrameLoop loop(main.hooks());
  for (int i = 0; i < 10; ++i) loop.setNeedsRender();
  EXPECT_EQ(main.now.size(), 1u);
  main.turn();
  EXPECT_EQ(main.renders, 1);
  // A request made while rendering queues exactly one more.
  main.onRender = [&] {
    main.onRender = nullptr;
    loop.setNeedsRender();
    loop.setNeedsRender();
  };
  loop.setNeedsRender();
  main.turn();
  main.turn();
  main.turn();
  EXPECT_EQ(main.renders, 3);
}

// A frame drawn at once (outside the queued turn) takes in the render still
// queued; a request after the frame began drawing is drawn on that same
// queued turn, so none is lost and the queue's order stays.
TEST(FrameLoop, AFrameDrawnAtOnceTakesInTheQueuedRender) {
  FakeMain main;
  VXMFrameLoop loop(main.hooks());
  loop.setNeedsRender();
  loop.frameDrawing();
  EXPECT_FALSE(loop.renderScheduled());
  main.turn();
  EXPECT_EQ(main.renders, 0);
  EXPECT_TRUE(main.now.empty());
  // Nothing is left blocked: the next request queues and renders.
  loop.setNeedsRender();
  ASSERT_EQ(main.now.size(), 1u);
  main.turn();
  EXPECT_EQ(main.renders, 1);

  // A change after the frame: drawn on the turn already queued, once.
  loop.setNeedsRender();
  loop.frameDrawing();
  loop.setNeedsRender();
  loop.setNeedsRender();
  EXPECT_TRUE(loop.renderScheduled());
  EXPECT_EQ(main.now.size(), 1u);
  main.turn();
  main.turn();
  EXPECT_EQ(main.renders, 2);
  EXPECT_FALSE(loop.renderScheduled());
}

TEST(FrameLoop, WhatARenderAsksForBeforeItDrawsItTakesInAfterwardsItQueues) {
  FakeMain main;
  VXMFrameLoop loop(main.hooks());
  struct Case {
    const char* what;
    bool before, after;
    int renders;
  };
  for (const Case c : {Case{"nothing", false, false, 1}, Case{"before drawing", true, false, 1},
                       Case{"while drawing", false, true, 2}, Case{"both", true, true, 2}}) {
    main.renders = 0;
    bool first = true;
    main.onRender = [&] {
      if (first && c.before) loop.setNeedsRender();
      loop.frameDrawing();
      if (first && c.after) loop.setNeedsRender();
      first = false;
    };
    loop.setNeedsRender();
    for (int i = 0; i < 4; ++i) main.turn();
    EXPECT_EQ(main.renders, c.renders) << c.what;
    EXPECT_FALSE(loop.renderScheduled()) << c.what;
  }
}

TEST(FrameLoop, DroppedFramesBackOffThenStop) {
  FakeMain main;
  VXMFrameLoop loop(main.hooks());
  std::vector<double> delays;
  for (int i = 0; i < 60; ++i) {
    loop.renderFrameDropped();
    loop.renderFrameDropped();  // a second drop while armed arms nothing
    if (main.later.empty()) break;
    ASSERT_EQ(main.later.size(), 1u);
    delays.push_back(main.later.back().first);
    auto task = std::move(main.later.back().second);
    main.later.clear();
    task();
    EXPECT_FALSE(loop.retryArmed());
    main.turn();
  }
  ASSERT_EQ(delays.size(), 40u);
  const std::vector<double> head{0.033, 0.066, 0.132, 0.264, 0.5, 0.5};
  for (size_t i = 0; i < head.size(); ++i) EXPECT_NEAR(delays[i], head[i], 1e-12) << i;
  EXPECT_EQ(delays.back(), 0.5);
  EXPECT_EQ(main.renders, 40);
  // A presented frame starts over.
  loop.renderFramePresented();
  loop.renderFrameDropped();
  ASSERT_EQ(main.later.size(), 1u);
  EXPECT_NEAR(main.later.back().first, 0.033, 1e-12);
  EXPECT_EQ(loop.retryCount(), 1);
}

TEST(FrameLoop, HiddenWindowArmsNothing) {
  FakeMain main;
  main.visible = false;
  VXMFrameLoop loop(main.hooks());
  loop.renderFrameDropped();
  EXPECT_TRUE(main.later.empty());
  EXPECT_EQ(loop.retryCount(), 0);
}

TEST(FrameLoop, QueuedWorkDoesNothingOnceTheLoopIsGone) {
  FakeMain main;
  {
    VXMFrameLoop loop(main.hooks());
    loop.setNeedsRender();
    loop.renderFrameDropped();
  }
  main.turn();
  for (auto& [delay, task] : main.later) task();
  EXPECT_EQ(main.renders, 0);
}

}  // namespace
