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
  worker.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"waiting before the driver", "on main"}));
}

TEST(QtMainQueueDriver, TlMtOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  tolvendi::TLQueueUtil::tl_mt([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(MainQueue::shared().pending(), 0u);
}

}  // namespace
}  // namespace platform
