#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/platform_test_util.h"

namespace platform {
namespace {

TEST(MainQueue, PostsFromAnyThreadRunInOrderInTheNextTurn) {
  MainQueue& q = MainQueue::shared();
  q.drain();
  ASSERT_TRUE(MainQueue::is_main_thread());
  std::vector<int> ran;
  bool on_main = false;
  std::thread([&] {
    EXPECT_FALSE(MainQueue::is_main_thread());
    for (int i = 0; i < 3; ++i) q.post([&, i] { ran.push_back(i); on_main = MainQueue::is_main_thread(); });
  }).join();
  EXPECT_TRUE(ran.empty()) << "nothing runs before a turn";
  EXPECT_EQ(q.drain(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(on_main);
}

TEST(MainQueue, TasksPostedDuringATurnWaitForTheNext) {
  MainQueue& q = MainQueue::shared();
  q.drain();
  int second = 0;
  q.post([&] { q.post([&] { ++second; }); });
  EXPECT_EQ(q.drain(), 1u);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(q.drain(), 1u);
  EXPECT_EQ(second, 1);
}

TEST(MainQueue, WakesItsDriverOncePerTurn) {
  MainQueue& q = MainQueue::shared();
  q.drain();
  q.post([] {});  // waiting before the driver comes
  int wakes = 0;
  q.set_wakeup([&] { ++wakes; });
  EXPECT_EQ(wakes, 1) << "waiting tasks wake a new driver";
  q.post([] {});
  EXPECT_EQ(wakes, 1) << "one wake-up per turn";
  q.drain();
  q.post([] {});
  EXPECT_EQ(wakes, 2);
  q.set_wakeup({});
  q.drain();
  q.post([] {});
  EXPECT_EQ(wakes, 2);
  q.drain();
}

TEST(MainQueue, AThrowingTaskIsLoggedAndTheTurnGoesOn) {
  MainQueue& q = MainQueue::shared();
  q.drain();
  bool after = false;
  q.post([] { throw std::runtime_error("boom in task"); });
  q.post([&] { after = true; });
  EXPECT_EQ(q.drain(), 2u);
  EXPECT_TRUE(after);
  EXPECT_EQ(test::logged("boom in task").size(), 1u);
}

TEST(SerialQueue, RunsOneAtATimeInOrder) {
  SerialQueue q("test.serial");
  std::vector<int> ran;
  std::atomic<int> inside{0};
  bool overlapped = false;
  for (int i = 0; i < 200; ++i)
    q.async([&, i] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      ran.push_back(i);
      inside.fetch_sub(1);
    });
  q.wait_idle();
  ASSERT_EQ(ran.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, DestructionRunsEveryQueuedTask) {
  std::atomic<int> ran{0};
  {
    SerialQueue q("test.exit");
    q.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    for (int i = 0; i < 1000; ++i) q.async([&] { ran.fetch_add(1); });
  }
  EXPECT_EQ(ran.load(), 1000);
}

TEST(SerialQueue, SurvivesThrowingTasksAndItsOwnDestruction) {
  std::atomic<bool> after{false}, done{false};
  auto* q = new SerialQueue("test.self");
  q->async([] { throw std::runtime_error("queue task failed"); });
  q->async([&] { after = true; });
  q->wait_idle();
  EXPECT_TRUE(after);
  // Destroyed from its own task: no deadlock, the thread ends by itself.
  q->async([&, q] {
    delete q;
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace platform
