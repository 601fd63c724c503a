/*
 * Checks the main queue, whose tasks run only when a test calls drain(), the serial queue with its
 * own thread, and the work finished before a process exits. The main queue is one shared object,
 * so its tests drain leftovers first to make the counts exact. Delayed posts move from the clock
 * to the queue through advance() or cancel(), and still need a drain() to run. The exit test
 * starts this same program again as a child, since the process has to end for it to be seen.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <string>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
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
    // The join below comes before the drain, so the vector is touched by the main thread alone and
    // needs no lock.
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
  // The outer task runs in the first turn and posts the inner one, which that turn must not pick
  // up; otherwise a task that reposts itself would keep drain() from returning.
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
  // The drain arms the wake-up again, so the next post calls the driver a second time.
  q.drain();
  q.post([] {});
  EXPECT_EQ(wakes, 2);
  // The wake-up refers to a local counter, so it must be taken off before the test returns.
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
  // The task that threw counts as run.
  EXPECT_EQ(q.drain(), 2u);
  EXPECT_TRUE(after);
  EXPECT_EQ(test::logged("boom in task").size(), 1u);
}

// Delayed posts on the test clock: due tasks join the queue in due order,
// a cancel wakes its task at once (told so), a cancel after the post does nothing.
TEST(MainQueue, DelayedPostsWaitOnTheTestClock) {
  MainQueue& q = MainQueue::shared();
  q.drain();
  std::vector<std::string> ran;
  auto late = q.post_after(0.2, [&](bool c) { ran.push_back(c ? "late cancelled" : "late"); });
  q.post_after(0.1, [&](bool c) { ran.push_back(c ? "early cancelled" : "early"); });
  q.post_after(0.1, [&](bool) { ran.push_back("early, posted second"); });
  auto cancelled = q.post_after(5, [&](bool c) { ran.push_back(c ? "cancelled" : "timed out"); });
  q.post_after(-1, [&](bool) { ran.push_back("no delay"); });
  q.post_after(std::nan(""), [&](bool) { ran.push_back("not finite"); });
  // Four of the six wait: a negative delay and one that is not a number are posted at once.
  EXPECT_EQ(q.delayed_pending(), 4u);
  q.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"no delay", "not finite"}));

  q.advance(0.099);
  q.drain();
  EXPECT_EQ(ran.size(), 2u) << "nothing is due before its time";
  q.advance(0.001);
  cancelled->cancel();
  EXPECT_TRUE(cancelled->is_cancelled());
  q.drain();
  // Equal due times keep the order of posting, and the cancelled task comes last because advance()
  // had already queued the two early ones.
  EXPECT_EQ(ran, (std::vector<std::string>{"no delay", "not finite", "early", "early, posted second", "cancelled"}));
  q.advance(0.1);
  late->cancel();  // already posted: too late to cancel
  EXPECT_FALSE(late->is_cancelled());
  q.drain();
  EXPECT_EQ(ran.back(), "late");
  EXPECT_EQ(q.delayed_pending(), 0u);
  // Passes the five seconds the cancelled task was first due at; it must not run a second time.
  q.advance(10);
  EXPECT_EQ(q.drain(), 0u) << "the cancelled task ran once only";
}

// Cancelling from another thread while the clock moves posts each task once.
TEST(MainQueue, DelayedPostsRunExactlyOnceUnderRacingCancels) {
  MainQueue& q = MainQueue::shared();
  q.drain();
  std::atomic<int> runs{0};
  std::vector<std::shared_ptr<DelayedPost>> handles;
  // Delays run from 0 to 6 ms, so the ten steps of 1 ms below reach them all, and whichever of
  // clock and cancel comes first must be the only one to post the task.
  for (int i = 0; i < 200; ++i) handles.push_back(q.post_after(0.001 * (i % 7), [&](bool) { ++runs; }));
  std::thread canceller([&] {
    for (auto& h : handles) h->cancel();
  });
  for (int i = 0; i < 10; ++i) q.advance(0.001);
  canceller.join();
  q.drain();
  EXPECT_EQ(runs.load(), 200);
  EXPECT_EQ(q.delayed_pending(), 0u);
}

TEST(SerialQueue, RunsOneAtATimeInOrder) {
  SerialQueue q("test.serial");
  std::vector<int> ran;
  std::atomic<int> inside{0};
  bool overlapped = false;
  for (int i = 0; i < 200; ++i)
    q.async([&, i] {
      // fetch_add returns the earlier count, so anything but 0 means another task was still
      // inside.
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
    // Holds up the queue so that tasks are likely still waiting when the destructor starts.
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
    // The task goes on to use its captures after the delete, so the queue must not destroy the
    // running closure along with itself.
    delete q;
    done = true;
  });
  // The queue is gone, so there is no wait_idle() to call; this polls for up to about 30 seconds
  // (6000 times 5 ms).
  for (int i = 0; i < 6000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done);
}

TEST(SerialQueue, FinishBeforeExitRunsEachRegisteredFinishOnceNewestFirst) {
  std::vector<std::string> order;
  SerialQueue q("test.finish");
  std::atomic<bool> rendered{false};
  q.async([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    rendered = true;
  });
  platform::register_finish_before_exit([&] { order.push_back("older"); });
  // Waits for the 30 ms task, so the text recorded tells whether the finish really held until it
  // was done.
  platform::register_finish_before_exit([&] {
    q.wait_idle();
    order.push_back(rendered ? "newer, after the running task" : "newer, too early");
  });
  platform::finish_before_exit();
  // A second call must find nothing left: the callbacks refer to locals of this test and would
  // otherwise add their lines again.
  platform::finish_before_exit();
  EXPECT_EQ(order, (std::vector<std::string>{"newer, after the running task", "older"}));
}

// The child of the test below: a global-queue task is running when the
// process ends, by exit() or by finish_before_exit() and then an end that runs
// no exit handler; the task writes its file only after a pause.
TEST(GlobalQueue, ExitChild) {
  const char* out = std::getenv("VXM_GLOBAL_QUEUE_EXIT_FILE");
  const char* how = std::getenv("VXM_GLOBAL_QUEUE_EXIT_HOW");
  if (!out || !how) GTEST_SKIP() << "run by GlobalQueue.ARunningTaskFinishesBeforeTheProcessExits";
  std::atomic<bool> started{false};
  const std::string path = out;
  GlobalQueue::shared(QualityOfService::utility).async([&started, path] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream(path) << "finished";
  });
  while (!started) std::this_thread::yield();
  // The task is now running, not merely queued. exit() has to wait for it through exit handlers;
  // _Exit() below runs none, so there finish_before_exit() alone must do the waiting.
  if (std::string(how) == "exit") std::exit(0);
  platform::finish_before_exit();
  std::_Exit(0);
}

TEST(GlobalQueue, ARunningTaskFinishesBeforeTheProcessExits) {
  for (const char* how : {"exit", "finish_before_exit"}) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vxm-global-queue-exit-" + std::to_string(::getpid()));
    // Without this a file left from before could pass for the child's own.
    std::filesystem::remove(file);
    RunOptions run;
    run.argv = {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=GlobalQueue.ExitChild"};
    std::vector<std::string> env;
    // The list given replaces the child's whole environment, so the current one is copied before
    // the two variables are added.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VXM_GLOBAL_QUEUE_EXIT_FILE=" + file.string());
    env.push_back(std::string("VXM_GLOBAL_QUEUE_EXIT_HOW=") + how);
    run.environment = env;
    const RunResult r = run_program(run);
    EXPECT_TRUE(r.ok()) << how << ": " << r.exit_code << " " << r.signal << r.err;
    std::ifstream in(file);
    std::string text;
    in >> text;
    // If the child ended too soon the file is missing, the read leaves the text empty and this
    // fails.
    EXPECT_EQ(text, "finished") << how;
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace platform
