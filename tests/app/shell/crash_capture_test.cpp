// Crash capture: the reports a dying child leaves, and the next launch's report.
#include "app/shell/crash_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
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
  const std::vector<std::string> lines = test::lines_of(text);
  EXPECT_GE(lines.size(), 5u) << text;  // a few frames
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
