// The debug log's rules on a clock the test moves: the elapsed seconds of
// each line, repeats dropped within a second of the previous call (kept or
// not), the newest 500 lines kept, clearing that keeps the memory of the last
// call, lines from other threads appended on the main thread in call order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engines/core/reporting.h"
#include "platform/core/main_actor.h"
#include "platform/core/main_queue.h"

namespace {

// Checks the debug log on a hand-moved clock, then the main-thread helpers that deferred work
// relies on. The log reads its time through a callback into `now`, so a test decides the gap
// between two calls by changing that field. Text is compared through `texts()`, while tag, message
// and change counts are read from the log itself. Lines logged on the main thread show at once;
// lines from other threads and started tasks wait in the main queue until `debug_log_drain()` runs
// it. The callback holds `this`, so a clock object has to stay where it was built.
struct DebugLogClock {
  double now = 1000;  // any origin: lines count from the first kept one
  VXMDebugLogCore log{[this] { return now; }};
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const VXMDebugLogLine& l : log.lines()) out.push_back(l.text);
    return out;
  }
};

// Runs the main queue until nothing is pending, but at most 50 times, so work that keeps queueing
// more work cannot hang the test.
void debug_log_drain() {
  for (int i = 0; i < 50 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

}  // namespace

TEST(DebugLog, LinesCarryTheSecondsSinceTheFirstKeptLine) {
  DebugLogClock c;
  c.log.log("doc", "opened");
  c.now += 2.006;
  c.log.log("ERROR", "x");
  c.now += 10.3396;
  c.log.log("commit", "");
  // Times are rounded to two decimals: 2.006 gives 2.01, and 2.006 + 10.3396 = 12.3456 gives
  // 12.35. An empty message adds no space after its tag.
  EXPECT_EQ(c.texts(), (std::vector<std::string>{"0.00  doc opened", "2.01  ERROR x", "12.35  commit"}));
  EXPECT_EQ(c.log.lines()[1].tag, "ERROR");
  EXPECT_EQ(c.log.lines()[1].message, "x");
}

// A call is compared only with the one just before it, by tag and message as a pair. In the second
// case the call at 1.4 is 1.4 s after the kept line but 0.9 s after the dropped one, so it goes
// too. A gap of exactly 1.0 s is enough to be kept.
TEST(DebugLog, ARepeatWithinASecondOfThePreviousCallIsDropped) {
  struct Call {
    double at;  // seconds after the first call
    const char* tag;
    const char* message;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<std::string> want;
  } const cases[] = {
      {"twice half a second apart", {{0, "t", "a"}, {0.5, "t", "a"}}, {"0.00  t a"}},
      {"the interval counts from the dropped call",
       {{0, "t", "a"}, {0.5, "t", "a"}, {1.4, "t", "a"}},
       {"0.00  t a"}},
      {"a second later it is kept", {{0, "t", "a"}, {1.0, "t", "a"}}, {"0.00  t a", "1.00  t a"}},
      {"A, B, A keeps all three", {{0, "t", "A"}, {0.1, "t", "B"}, {0.2, "t", "A"}},
       {"0.00  t A", "0.10  t B", "0.20  t A"}},
      {"another tag is another key", {{0, "t", "a"}, {0.1, "u", "a"}}, {"0.00  t a", "0.10  u a"}},
      {"tag and message do not run together", {{0, "ab", "c"}, {0.1, "a", "bc"}}, {"0.00  ab c", "0.10  a bc"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DebugLogClock c;
    const double origin = c.now;
    for (const Call& call : k.calls) {
      // `at` is an offset from the first call, not from the previous one, so the clock is set
      // afresh rather than added to.
      c.now = origin + call.at;
      c.log.log(call.tag, call.message);
    }
    EXPECT_EQ(c.texts(), k.want);
  }
}

TEST(DebugLog, TheNewest500LinesStayAndClearingKeepsTheLastCall) {
  DebugLogClock c;
  int changes = 0;
  const int token = c.log.observe([&] { ++changes; });
  for (int i = 1; i <= 501; ++i) c.log.log("n", std::to_string(i));
  ASSERT_EQ(c.log.lines().size(), 500u);
  EXPECT_EQ(c.log.lines().front().message, "2") << "the first line went";
  EXPECT_EQ(c.log.lines().back().message, "501");
  EXPECT_EQ(changes, 501);

  c.log.clear();
  EXPECT_TRUE(c.log.lines().empty());
  c.now += 0.5;
  c.log.log("n", "501");
  EXPECT_TRUE(c.log.lines().empty()) << "the repeat of the last call is still dropped";
  // The start time outlives the clear, which is why this line reads 0.50 and not 0.00. Changes so
  // far: 501 lines, the clear and this line make 503; the dropped repeat told nobody.
  c.log.log("n", "502");
  EXPECT_EQ(c.texts(), std::vector<std::string>{"0.50  n 502"});
  c.log.unobserve(token);
  c.log.log("n", "503");
  EXPECT_EQ(changes, 503) << "the clear and 502 told, 503 not";
}

TEST(DebugLog, LinesFromOtherThreadsArriveOnTheMainThreadInCallOrder) {
  // Empties what earlier tests may have left in the shared queue, so that only this test's lines
  // are delivered below.
  debug_log_drain();
  DebugLogClock c;
  std::thread worker([&c] {
    for (int i = 0; i < 3; ++i) c.log.log("worker", std::to_string(i));
  });
  worker.join();
  EXPECT_TRUE(c.log.lines().empty()) << "nothing changes off the main thread";
  // Logged after the worker has finished, yet it comes first, because the worker's lines are still
  // queued until the drain.
  c.log.log("main", "after");
  debug_log_drain();
  EXPECT_EQ(c.texts(), (std::vector<std::string>{"0.00  main after", "0.00  worker 0", "0.00  worker 1",
                                                 "0.00  worker 2"}));
  // A burst larger than the log keeps only its newest lines.
  std::thread burst([&c] {
    for (int i = 0; i < 2000; ++i) c.log.log("burst", std::to_string(i));
  });
  burst.join();
  debug_log_drain();
  ASSERT_EQ(c.log.lines().size(), 500u);
  // Of the messages 0 to 1999 the last 500 stay, so the oldest one left is 2000 - 500 = 1500.
  EXPECT_EQ(c.log.lines().front().message, "1500");
  EXPECT_EQ(c.log.lines().back().message, "1999");
}

// On the main thread the callable runs in place: its value or reference comes back and its
// exception passes through to the caller. On another thread the process ends, with a message
// naming the file and line of the call.
TEST(MainActor, AssumeIsolatedRunsOnTheMainThreadAndStopsElsewhere) {
  EXPECT_EQ(platform::mainActorAssumeIsolated([] { return 42; }), 42);
  std::string text = "kept";
  EXPECT_EQ(platform::mainActorAssumeIsolated([&]() -> std::string& { return text; }), "kept");
  EXPECT_THROW(platform::mainActorAssumeIsolated([]() -> int { throw std::runtime_error("through"); }),
               std::runtime_error);
  // The death statement starts a thread of its own. In this style the child process runs the test
  // binary again from the start instead of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread off([] { platform::mainActorAssumeIsolated([] { return 1; }); });
        off.join();
      },
      "main-thread assumption broken: called off the main thread at .*debug_log_test.cpp:[0-9]+");
}

// A task is queued even when it is started on the main thread. The first thread is joined before
// the second task starts, which fixes the order as "off", then "here" and also makes `task`
// readable here. Both bodies refer to the local `ran`, so the drain has to come before the test
// returns.
TEST(MainActor, ATaskStartedAnywhereRunsInALaterMainQueueTurn) {
  debug_log_drain();
  std::vector<std::string> ran;
  std::shared_ptr<platform::MainActorTask> task;
  std::thread off([&] { task = platform::startMainActorTaskNamed("off", std::nullopt, [&] { ran.push_back("off"); }); });
  off.join();
  auto here = platform::startMainActorTaskNamed(std::nullopt, platform::MainActorTaskPriority::utility,
                                                [&] { ran.push_back("here"); });
  EXPECT_TRUE(ran.empty()) << "never inside the call";
  EXPECT_FALSE(here->finished());
  debug_log_drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"off", "here"}));
  EXPECT_TRUE(task->finished());
  EXPECT_EQ(task->name(), "off");
}
