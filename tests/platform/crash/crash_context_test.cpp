// The exception-context recorder: what it writes for a throw, its limits, the
// readers a signal handler uses, and that it never changes what is thrown.
#include "platform/core/crash_context.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

// Allocation failures on demand: while armed, every operator new of this
// program throws std::bad_alloc.
namespace {
std::atomic<bool> g_fail_allocations{false};
std::atomic<int> g_failed_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (g_fail_allocations.load(std::memory_order_relaxed)) {
    g_failed_allocations.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vxmtest {
struct PlannedFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace vxmtest

namespace {

std::string summary() {
  const char* s = vxm_crash_last_summary();
  return s ? s : "";
}
std::string detail() {
  const char* s = vxm_crash_last_detail();
  return s ? s : "";
}

template <typename T>
void throw_and_catch(const T& value) {
  try {
    throw value;
  } catch (...) {
  }
}

class CrashContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxm_crash_install_preprocessor();
    vxm_crash_set_handler({});
    vxm_crash_set_window_text({});
  }
  void TearDown() override {
    vxm_crash_set_handler({});
    vxm_crash_set_window_text({});
  }
};

TEST_F(CrashContextTest, NothingIsRecordedBeforeTheFirstThrow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(
      {
        const bool fresh = vxm_crash_seconds_since_last() == -1 && !vxm_crash_last_summary() &&
                           !vxm_crash_last_detail();
        std::_Exit(fresh ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CrashContextTest, NamesAndReasons) {
  struct Case {
    const char* what;
    std::function<void()> thrower;
    std::string summary;
  };
  const Case cases[] = {
      {"std::exception subclass", [] { throw_and_catch(std::out_of_range("index 7")); },
       "std::out_of_range: index 7"},
      {"dynamic type, caught as its base",
       [] {
         try {
           throw vxmtest::PlannedFailure("planned");
         } catch (const std::exception&) {
         }
       },
       "vxmtest::PlannedFailure: planned"},
      {"int", [] { throw_and_catch(42); }, "non-std::exception<int>: "},
      {"C string", [] { throw_and_catch("text"); }, "non-std::exception<char const*>: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.thrower();
    EXPECT_EQ(summary(), c.summary);
    EXPECT_NE(detail().find("name: " + c.summary.substr(0, c.summary.find(": ")) + "\n"), std::string::npos)
        << detail();
    EXPECT_GE(vxm_crash_seconds_since_last(), 0);
  }
}

TEST_F(CrashContextTest, LongReasonsBecomeOneLineOf300Characters) {
  std::string reason;
  for (int i = 0; i < 40; ++i) reason += "line " + std::to_string(i % 10) + "...\n";  // 10 characters each
  ASSERT_EQ(reason.size(), 400u);
  throw_and_catch(std::runtime_error(reason));
  const std::string s = summary();
  const std::string prefix = "std::runtime_error: ";
  ASSERT_EQ(s.compare(0, prefix.size(), prefix), 0) << s;
  const std::string shortReason = s.substr(prefix.size());
  EXPECT_EQ(shortReason.find('\n'), std::string::npos);
  EXPECT_EQ(shortReason.size(), 300 + std::strlen("…"));
  EXPECT_EQ(shortReason.substr(300), "…");
  EXPECT_EQ(shortReason.substr(0, 12), "line 0... li");
  // The detail keeps the whole reason.
  EXPECT_NE(detail().find("reason: " + reason + "\n"), std::string::npos);
}

TEST_F(CrashContextTest, ShortReasonCountsCharactersNotBytes) {
  std::string reason;
  for (int i = 0; i < 301; ++i) reason += "é";
  const std::string cut = vxm_crash_short_reason(reason);
  EXPECT_EQ(cut, reason.substr(0, 600) + "…");
  EXPECT_EQ(vxm_crash_short_reason("a\tb\rc\nd"), "a b c d");
  EXPECT_EQ(vxm_crash_short_reason(std::string(300, 'x')), std::string(300, 'x'));
}

TEST_F(CrashContextTest, DetailNamesThreadWindowsAndStack) {
  vxm_crash_set_window_text([] { return std::string("key=Report<VXMDocWindow> main=Report<VXMDocWindow>"); });
  throw_and_catch(std::logic_error("on main"));
  std::string d = detail();
  EXPECT_NE(d.find("thread: main\n"), std::string::npos) << d;
  EXPECT_NE(d.find("windows: key=Report<VXMDocWindow> main=Report<VXMDocWindow>\n"), std::string::npos) << d;

  std::thread([] {
    // A fresh second keeps the stack from being skipped.
    throw_and_catch(std::logic_error("elsewhere"));
  }).join();
  d = detail();
  EXPECT_NE(d.find("windows: (off main thread)\n"), std::string::npos) << d;
  EXPECT_NE(d.find("thread: thread "), std::string::npos) << d;

  vxm_crash_set_window_text({});
  throw_and_catch(std::logic_error("no app"));
  EXPECT_NE(detail().find("windows: (no NSApp)\n"), std::string::npos);
}

TEST_F(CrashContextTest, NinthAndTenthThrowsOfASecondSkipTheStack) {
  // Start at the beginning of a second so that all ten land in it.
  const std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::time_t second = std::time(nullptr);
  std::vector<std::string> details;
  for (int i = 1; i <= 10; ++i) {
    throw_and_catch(std::runtime_error("n" + std::to_string(i)));
    details.push_back(detail());
  }
  ASSERT_EQ(std::time(nullptr), second) << "the throws took longer than a second";
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const std::string& d = details[i - 1];
    if (i <= 8) {
      EXPECT_NE(d.find("throw backtrace:\n"), std::string::npos);
      EXPECT_EQ(d.find("skipped"), std::string::npos);
    } else {
      EXPECT_NE(d.find("throw backtrace: (skipped — " + std::to_string(i) + " exceptions in this second)\n"),
                std::string::npos)
          << d;
    }
  }
}

TEST_F(CrashContextTest, HandlerHearsOfEveryRecordingOffTheThrowingThread) {
  std::mutex mu;
  std::condition_variable cv;
  std::string got_summary, got_detail;
  std::thread::id got_thread;
  vxm_crash_set_handler([&](const std::string& s, const std::string& d) {
    std::lock_guard lock(mu);
    got_summary = s;
    got_detail = d;
    got_thread = std::this_thread::get_id();
    cv.notify_all();
  });
  throw_and_catch(std::invalid_argument("told"));
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !got_summary.empty(); }));
  EXPECT_EQ(got_summary, "std::invalid_argument: told");
  EXPECT_EQ(got_detail, detail());
  EXPECT_NE(got_thread, std::this_thread::get_id());
  lock.unlock();
  vxm_crash_set_handler({});
}

TEST_F(CrashContextTest, AllocationFailureWhileRecordingStillThrowsTheOriginal) {
  // The window text and the handler's copies allocate; so does whatever the
  // provider does. All of it fails while the original is in flight.
  vxm_crash_set_window_text([] { return std::string(10000, 'w'); });
  vxm_crash_set_handler([](const std::string&, const std::string&) {});
  const vxmtest::PlannedFailure original("the original");
  bool caught_original = false;
  std::string what;
  g_failed_allocations = 0;
  try {
    g_fail_allocations = true;
    throw original;
  } catch (const vxmtest::PlannedFailure& e) {
    g_fail_allocations = false;
    caught_original = true;
    what = e.what();
  } catch (...) {
    g_fail_allocations = false;
  }
  g_fail_allocations = false;
  EXPECT_TRUE(caught_original);
  EXPECT_EQ(what, "the original");
  EXPECT_GT(g_failed_allocations.load(), 0) << "the recording did not allocate, so nothing failed";
  // What fitted was kept.
  EXPECT_EQ(summary(), "vxmtest::PlannedFailure: the original");
  EXPECT_NE(detail().find("windows: (unavailable)\n"), std::string::npos) << detail();
}

TEST_F(CrashContextTest, AThrowInsideTheWindowProviderIsNotRecordedAndChangesNothing) {
  vxm_crash_set_window_text([]() -> std::string { throw std::runtime_error("provider failed"); });
  try {
    throw std::domain_error("outer");
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "outer");
  }
  EXPECT_EQ(summary(), "std::domain_error: outer");
}

TEST_F(CrashContextTest, PausedRecordingPassesThrowsOn) {
  throw_and_catch(std::runtime_error("before"));
  vxm_crash_pause_recording(true);
  throw_and_catch(std::runtime_error("while paused"));
  vxm_crash_pause_recording(false);
  EXPECT_EQ(summary(), "std::runtime_error: before");
}

// The readers from a signal handler, in a forked child.
int g_report_fd = -1;
void report_from_handler(int) {
  const char* s = vxm_crash_last_summary();
  const int64_t secs = vxm_crash_seconds_since_last();
  char digit = static_cast<char>('0' + (secs >= 0 && secs < 10 ? secs : 9));
  if (s) {
    ssize_t w = ::write(g_report_fd, s, std::strlen(s));
    w = ::write(g_report_fd, "|", 1);
    w = ::write(g_report_fd, &digit, 1);
    (void)w;
  }
}

TEST_F(CrashContextTest, ReadersWorkFromASignalHandlerInAForkedChild) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    g_report_fd = fds[1];
    throw_and_catch(std::runtime_error("before the signal"));
    struct sigaction sa {};
    sa.sa_handler = report_from_handler;
    ::sigaction(SIGUSR1, &sa, nullptr);
    ::raise(SIGUSR1);
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "std::runtime_error: before the signal|0");
}

}  // namespace
