/*
 * Runs the process-wide main queue under a Qt event loop and checks where, in what order and when
 * its blocks run. The tests that turn a loop build the application first, drain the shared queue,
 * and only then create the driver. Blocks record what happened in locals captured by reference,
 * and the last one quits the loop, after which the results are compared.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>

#include "platform/core/main_queue.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/tolvendi/queue_util.h"

namespace platform {
namespace {

TEST(QtMainQueueDriver, PostsFromOtherThreadsRunOnTheEventLoop) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  MainQueue::shared().drain();

  std::vector<std::string> ran;
  MainQueue::shared().post([&] { ran.push_back("waiting before the driver"); });
  QtMainQueueDriver driver;

  QEventLoop loop;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a failure must not hang the suite
  std::thread worker([&] {
    tolvendi::TLQueueUtil::tl_mt([&] {
      ran.push_back(MainQueue::is_main_thread() ? "on main" : "elsewhere");
      loop.quit();
    });
  });
  loop.exec();
  // Joined even when the timer ended the loop, since destroying a joinable thread terminates the
  // process.
  worker.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"waiting before the driver", "on main"}));
}

TEST(QtMainQueueDriver, TlMtOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  tolvendi::TLQueueUtil::tl_mt([&] { ran = true; });
  // No driver exists and nothing drains the queue here, so only an immediate call can have set the
  // flag.
  EXPECT_TRUE(ran);
  EXPECT_EQ(MainQueue::shared().pending(), 0u);
}

// With the driver, delayed posts wait on steady time through Qt timers; one
// cancelled before its time runs at once, told so.
TEST(QtMainQueueDriver, DelayedPostsFireOnTheEventLoop) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  MainQueue::shared().drain();
  QtMainQueueDriver driver;

  std::vector<std::string> ran;
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  const double start = MainQueue::shared().clock();
  double firedAt = 0;
  auto cancelled = MainQueue::shared().post_after(30, [&](bool c) { ran.push_back(c ? "cancelled" : "timed out"); });
  MainQueue::shared().post_after(0.05, [&](bool c) {
    ran.push_back(c ? "cancelled early" : "due");
    firedAt = MainQueue::shared().clock();
    loop.quit();
  });
  // Cancelled before the loop starts, so its entry comes first; its own 30 s would outlast the 5 s
  // timer.
  cancelled->cancel();
  loop.exec();
  EXPECT_EQ(ran, (std::vector<std::string>{"cancelled", "due"}));
  EXPECT_GE(firedAt - start, 0.05);
}

}  // namespace
}  // namespace platform
