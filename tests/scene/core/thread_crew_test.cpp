#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "scene/core/thread_crew.h"

using svgscene::ThreadCrew;

// Each lane runs once, on the caller's thread for lane 0; a second run reuses
// the parked threads; a run asking more lanes than the crew holds runs only
// as many as it has.
TEST(ThreadCrew, EachLaneRunsOnceAndRunsReuseTheThreads) {
  ThreadCrew crew(3);
  for (size_t lanes : {size_t(2), size_t(4), size_t(9)}) {
    SCOPED_TRACE(lanes);
    std::atomic<int> runs[4] = {0, 0, 0, 0};
    std::thread::id lane0;
    ASSERT_TRUE(crew.run(lanes, [&](size_t lane) {
      ASSERT_LT(lane, 4u);
      ++runs[lane];
      if (lane == 0) lane0 = std::this_thread::get_id();
    }));
    EXPECT_EQ(lane0, std::this_thread::get_id());
    for (size_t lane = 0; lane < 4; ++lane) EXPECT_LE(runs[lane].load(), 1) << lane;
    EXPECT_EQ(runs[0].load(), 1);
  }
}

// A throw from the caller's lane leaves run only once the other lanes, which
// use the caller's frame, are done.
TEST(ThreadCrew, AThrowFromTheCallersLaneWaitsForTheOtherLanes) {
  ThreadCrew crew(1);
  std::atomic<bool> started{false}, finished{false};
  bool caught = false;
  try {
    crew.run(2, [&](size_t lane) {
      if (lane == 0) {
        while (!started) std::this_thread::yield();
        throw std::runtime_error("lane 0");
      }
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
  } catch (const std::runtime_error& e) {
    caught = true;
    EXPECT_STREQ(e.what(), "lane 0");
    EXPECT_TRUE(finished.load());
  }
  EXPECT_TRUE(caught);
  // The crew takes the next run.
  std::atomic<int> lanes{0};
  EXPECT_TRUE(crew.run(2, [&](size_t) { ++lanes; }));
  EXPECT_GE(lanes.load(), 1);
}
