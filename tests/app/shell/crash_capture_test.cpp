// Crash capture: the reports a dying child leaves, and the next launch's report.
#include "app/shell/crash_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"

namespace {

struct Recorded {
  std::vector<std::pair<std::string, std::string>> log;
  std::vector<std::string> window;
  std::vector<std::vector<std::string>> remote;
};

VXMCrashCaptureHooks recording(Recorded& r) {
  VXMCrashCaptureHooks h;
  h.logFile = [&r](std::string_view level, std::string_view message) {
    r.log.emplace_back(std::string(level), std::string(message));
  };
  h.errorWindowAppend = [&r](const std::string& text) { r.window.push_back(text); };
  h.reportErrorRemotely = [&r](const std::string& m, const std::string& d, const std::string& c) {
    r.remote.push_back({m, d, c});
  };
  h.reportPreviousCrash = [&r](const std::string& text) { r.remote.push_back({text}); };
  return h;
}

platform::RunResult run_child(const char* mode, const std::filesystem::path& path) {
  platform::RunOptions o;
  o.argv = {VXM_CRASH_CHILD, mode, path.string()};
  o.time_limit = std::chrono::seconds(30);
  return platform::run_program(o);
}

// The frame lines after "signal backtrace:".
std::vector<std::string> crash_capture_frames(const std::string& report) {
  const std::string mark = "\nsignal backtrace:\n";
  const size_t at = report.find(mark);
  if (at == std::string::npos) return {};
  return test::lines_of(report.substr(at + mark.size()));
}

TEST(CrashCapture, ASegfaultingChildLeavesItsSignalReport) {
  test::TempFolder dir;
  const auto path = dir.path() / "pending_crash.txt";
  const platform::RunResult r = run_child("segv", path);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.signal, SIGSEGV);
  const std::string text = test::slurp(path);
  // No exception before it: the first line, an empty one, then the frames.
  const std::string head = "NATIVE SIGNAL 11\n\nsignal backtrace:\n";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_EQ(text.find("LAST OBJC EXCEPTION"), std::string::npos);
  EXPECT_GE(crash_capture_frames(text).size(), 3u) << text;  // the write, main, the start
}

// A report the child cannot write whole (its files may grow only so far, as
// on a full disk, or it is ended mid-write) never takes the pending name:
// the pending report there before stays as it was, and the next launch
// reports that one and removes the cut one.
TEST(CrashCapture, AReportThatCannotBeWrittenWholeLeavesThePendingFileAsItWas) {
  test::TempFolder dir;
  const auto path = dir.path() / "pending_crash.txt";
  const std::string earlier = "NATIVE SIGNAL 6\n\nsignal backtrace:\nframe\n";
  for (const std::uint64_t limit : {0, 20, 200}) {
    SCOPED_TRACE("files up to " + std::to_string(limit) + " bytes");
    test::spit(path, earlier);
    platform::RunOptions o;
    o.argv = {VXM_CRASH_CHILD, "segv", path.string()};
    o.max_file_bytes = limit;
    const platform::RunResult r = platform::run_program(o);
    ASSERT_TRUE(r.started);
    EXPECT_NE(r.signal, 0);
    EXPECT_EQ(test::slurp(path), earlier);
  }
  Recorded r;
  ASSERT_TRUE(reportPreviousLaunchCrash(path, recording(r)));
  EXPECT_EQ(r.remote, std::vector<std::vector<std::string>>{{earlier}});
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
}

// The report's frames start where the fault is, whichever stack the handler
// runs on (the main thread's alternate stack, a thread's own) and where the
// unwinder cannot pass the faulting frame (no code there): the handler's own
// frames are never shown.
TEST(CrashCapture, TheSignalBacktraceStartsAtTheFaultingFunction) {
  struct Case {
    const char* mode;
    const char* first;   // in the first frame line
    const char* second;  // in the second, when set
  } const cases[] = {
      {"segv", "vxm_crash_child_write", "main"},
      {"thread", "vxm_crash_child_write", nullptr},
      {"overflow", "vxm_crash_child_recurse", "vxm_crash_child_recurse"},
      {"call", "[0x10]", "vxm_crash_child_call_through"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test::TempFolder dir;
    const auto path = dir.path() / "pending_crash.txt";
    const platform::RunResult r = run_child(c.mode, path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.signal, SIGSEGV);
    const std::string text = test::slurp(path);
    const std::vector<std::string> frames = crash_capture_frames(text);
    ASSERT_GE(frames.size(), 2u) << text;
    EXPECT_NE(frames[0].find(c.first), std::string::npos) << text;
    if (c.second) { EXPECT_NE(frames[1].find(c.second), std::string::npos) << text; }
    EXPECT_EQ(text.find("writeSignalReport"), std::string::npos) << text;
    EXPECT_LE(frames.size(), 64u);
  }
}

// Under AddressSanitizer its own handler reports the fault (with the
// faulting function), and the pending file is written after it, with the
// same frames.
TEST(CrashCapture, UnderAddressSanitizerItsReportComesFirstAndThePendingFileFollows) {
  test::TempFolder dir;
  const auto path = dir.path() / "pending_crash.txt";
  platform::RunOptions o;
  o.argv = {VXM_CRASH_CHILD_ASAN, "segv", path.string()};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:handle_segv=1");
  o.environment = env;
  o.time_limit = std::chrono::seconds(120);
  const platform::RunResult r = platform::run_program(o);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.err.find("ERROR: AddressSanitizer: SEGV"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vxm_crash_child_write"), std::string::npos) << r.err;
  const std::string text = test::slurp(path);
  ASSERT_EQ(text.rfind("NATIVE SIGNAL 11\n", 0), 0u) << text;
  const std::vector<std::string> frames = crash_capture_frames(text);
  ASSERT_FALSE(frames.empty()) << text;
  EXPECT_NE(frames[0].find("vxm_crash_child_write"), std::string::npos) << text;
}

// A handled error is one line of the log with its message; its stack is
// left to a crash's report.
TEST(CrashCapture, AHandledErrorIsOneLogLineWithItsMessage) {
  test::TempFolder dir;
  const auto path = dir.path() / "pending_crash.txt";
  const platform::RunResult r = run_child("handled", path);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.ok()) << r.exit_code;
  // The observer's line may still be on its way when the file appears.
  std::string log;
  for (int i = 0; i < 3000 && log.find('\n') == std::string::npos; ++i) {
    log = test::slurp(path.string() + ".log");
    if (log.find('\n') == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(log, "[ERROR] std::runtime_error: bad input in its second line\n");
  EXPECT_FALSE(std::filesystem::exists(path)) << "no crash report for a handled error";
}

TEST(CrashCapture, AnUncaughtExceptionIsReportedThenItsAbortCarriesTheRecordedException) {
  test::TempFolder dir;
  const auto path = dir.path() / "pending_crash.txt";
  const platform::RunResult r = run_child("uncaught", path);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.signal, SIGABRT);

  // The terminate handler logged its report and showed it.
  const std::string log = test::slurp(path.string() + ".log");
  EXPECT_NE(log.find("[CRASH] NATIVE EXCEPTION\nname: std::runtime_error\nreason: boom from the child\n"
                     "userInfo: {}\ncall stack:\n"),
            std::string::npos)
      << log;
  EXPECT_NE(test::slurp(path.string() + ".window").find("NATIVE EXCEPTION"), std::string::npos);

  // The abort that followed replaced the file with its signal report, which
  // names the exception the recorder saw thrown (0 or 1 s before).
  const std::string text = test::slurp(path);
  const std::string first = text.substr(0, text.find('\n'));
  EXPECT_TRUE(first == "NATIVE SIGNAL 6 — objc exception 0s before: std::runtime_error: boom from the child" ||
              first == "NATIVE SIGNAL 6 — objc exception 1s before: std::runtime_error: boom from the child")
      << first;
  EXPECT_NE(text.find("\nLAST OBJC EXCEPTION (thrown "), std::string::npos) << text;
  EXPECT_NE(text.find("s before the signal)\nname: std::runtime_error\nreason: boom from the child\nthread: main\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nsignal backtrace:\n"), std::string::npos);
}

TEST(CrashCapture, TheNextLaunchReportsThePendingFileOnce) {
  test::TempFolder dir;
  const auto path = dir.path() / "pending_crash.txt";
  test::spit(path, "  NATIVE SIGNAL 11  \n\nsignal backtrace:\nframe\n");
  Recorded r;
  ASSERT_TRUE(reportPreviousLaunchCrash(path, recording(r)));
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log[0].first, "CRASH");
  EXPECT_EQ(r.log[0].second, "PREVIOUS-LAUNCH CRASH\n  NATIVE SIGNAL 11  \n\nsignal backtrace:\nframe\n");
  ASSERT_EQ(r.window.size(), 1u);
  EXPECT_EQ(r.window[0], r.log[0].second);
  ASSERT_EQ(r.remote.size(), 1u);
  EXPECT_EQ(r.remote[0], std::vector<std::string>{"  NATIVE SIGNAL 11  \n\nsignal backtrace:\nframe\n"});

  // The launch after that reports nothing.
  Recorded again;
  EXPECT_FALSE(reportPreviousLaunchCrash(path, recording(again)));
  EXPECT_TRUE(again.log.empty() && again.window.empty() && again.remote.empty());
}

TEST(CrashCapture, EmptyOrUnreadableFilesAreNeitherReportedNorRemoved) {
  test::TempFolder dir;
  struct Case {
    const char* name;
    std::string bytes;
  } const cases[] = {{"empty", ""}, {"not UTF-8", std::string("NATIVE SIGNAL 6\n\xff\xfe", 18)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "pending_crash.txt";
    test::spit(path, c.bytes);
    Recorded r;
    EXPECT_FALSE(reportPreviousLaunchCrash(path, recording(r)));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(r.log.empty() && r.window.empty() && r.remote.empty());
  }
  Recorded r;
  EXPECT_FALSE(reportPreviousLaunchCrash(dir.path() / "missing.txt", recording(r)));
}

TEST(CrashCapture, PendingFileLivesInTheStateFolderBesideTheLogs) {
  test::TempHome home;
  const std::optional<std::filesystem::path> p = vxmPendingCrashPath();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, home.path() / ".local/state/vxm/pending_crash.txt");
  EXPECT_TRUE(std::filesystem::is_directory(p->parent_path()));
  test::ScopedEnv noHome("HOME", std::nullopt);
  test::ScopedEnv noState("XDG_STATE_HOME", std::nullopt);
  EXPECT_FALSE(vxmPendingCrashPath());
}

TEST(CrashCapture, ReportTexts) {
  EXPECT_EQ(vxmUncaughtExceptionReport("std::logic_error", std::string("bad"), {"f0", "f1"}),
            "NATIVE EXCEPTION\nname: std::logic_error\nreason: bad\nuserInfo: {}\ncall stack:\nf0\nf1");
  EXPECT_EQ(vxmUncaughtExceptionReport("non-std::exception<int>", std::nullopt, {}),
            "NATIVE EXCEPTION\nname: non-std::exception<int>\nreason: (nil)\nuserInfo: {}\ncall stack:\n");
}

}  // namespace
