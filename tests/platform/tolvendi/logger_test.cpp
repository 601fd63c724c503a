/*
 * Tests the shared logger ALog, which filters a line by level, adds the level's word and passes it
 * on to platform::UnifiedLog under a LogType. The log store belongs to the process and outlives a
 * test, so lines are tagged with unique marks and looked up by them. Later tests cover what the
 * terminal and a sink receive, writing from several threads, reading back by date, and the export
 * to a text file. Settings changed on the way must be put back, since ALog and the store are
 * common to the tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/unified_log.h"
#include "platform/platform_test_util.h"
#include "platform/tolvendi/logger.h"

namespace tolvendi {
namespace {

using platform::LogType;

// Each test gets a fresh marker, so entries of other tests in the same
// process never count.
std::string marker(const char* name) {
  // Counts over the whole process, giving marks like "[level#1]". The closing bracket keeps number
  // 1 from being found inside number 12.
  static int n = 0;
  return std::string("[") + name + "#" + std::to_string(++n) + "]";
}

// When nothing matches, present is false and the other two fields hold only fillers.
struct Written {
  bool present;
  std::string message;
  LogType type;
};

// Stops at the first entry containing the mark, so a test that writes a mark several times sees
// one of those lines.
Written find(const std::string& mark) {
  for (const auto& e : platform::UnifiedLog::shared().entries())
    if (e.message.find(mark) != std::string::npos) return {true, e.message, e.type};
  return {false, {}, LogType::standard};
}

class LoggerTest : public ::testing::Test {
 protected:
  // Without this a test that ends in prd would make later ones lose their debug and info lines.
  void TearDown() override { ALog.configure(tapp_env::dev); }
};

TEST_F(LoggerTest, LevelsFilterByEnvironmentAndCarryTheirWordAndType) {
  // The minimum is debug in dev and base in prd, and base ranks above info. Warnings share
  // LogType::error with errors, and critical shares LogType::fault with fault.
  struct Case {
    tapp_env env;
    tlog_level level;
    bool written;
    const char* prefix;
    LogType type;
  } cases[] = {
      {tapp_env::dev, tlog_level::debug, true, "DEBUG ", LogType::debug},
      {tapp_env::dev, tlog_level::info, true, "INFO ", LogType::info},
      {tapp_env::dev, tlog_level::base, true, "", LogType::standard},
      {tapp_env::prd, tlog_level::debug, false, "", LogType::debug},
      {tapp_env::prd, tlog_level::info, false, "", LogType::info},
      {tapp_env::prd, tlog_level::base, true, "", LogType::standard},
      {tapp_env::prd, tlog_level::warning, true, "WARN ", LogType::error},
      {tapp_env::prd, tlog_level::error, true, "ERR ", LogType::error},
      {tapp_env::prd, tlog_level::critical, true, "CRIT ", LogType::fault},
      {tapp_env::prd, tlog_level::fault, true, "FAULT ", LogType::fault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(raw_value(c.env)) + " level " + std::to_string(int(c.level)));
    ALog.configure(c.env);
    const std::string mark = marker("level");
    ALog.generic_log(mark, c.level);
    const Written w = find(mark);
    EXPECT_EQ(w.present, c.written);
    // Rows that expect no line have nothing to compare, so their prefix and type are not read.
    if (c.written) {
      EXPECT_EQ(w.message, c.prefix + mark);
      EXPECT_EQ(w.type, c.type);
    }
  }
}

TEST_F(LoggerTest, ConfigureSetsTheMinimumAndDevBringsDebugBack) {
  // Holds whether this test runs first or after another one, because TearDown configures dev,
  // whose minimum is also debug.
  EXPECT_EQ(ALog.logLevel(), tlog_level::debug) << "every level until configured";
  ALog.configure(tapp_env::prd);
  EXPECT_EQ(ALog.env(), tapp_env::prd);
  EXPECT_EQ(ALog.logLevel(), tlog_level::base);
  ALog.configure(tapp_env::dev);
  const std::string mark = marker("dev-again");
  ALog.xdebug(mark);
  EXPECT_EQ(find(mark).message, "DEBUG " + mark);
}

TEST_F(LoggerTest, LogInfoWritesAtBaseWhileXinfoIsDroppedInProduction) {
  ALog.configure(tapp_env::prd);
  const std::string a = marker("log_info"), b = marker("xinfo");
  // Despite its name, log_info does not use the info level: its line has no "INFO " word and
  // passes the prd minimum.
  ALog.log_info(a);
  ALog.xinfo(b);
  EXPECT_EQ(find(a).message, a);
  EXPECT_FALSE(find(b).present);
}

TEST_F(LoggerTest, FixedLevelOperations) {
  struct Case {
    // The operations have one signature, so a member pointer lets one loop call them on ALog. The
    // environment is dev here, where the debug ones are written too.
    void (TLogger::*op)(std::string_view) noexcept;
    const char* prefix;
  } cases[] = {
      {&TLogger::log_verbose, "DEBUG "}, {&TLogger::xdebug, "DEBUG "}, {&TLogger::xinfo, "INFO "},
      {&TLogger::log_info, ""},          {&TLogger::xbase, ""},        {&TLogger::log_warn, "WARN "},
      {&TLogger::xwarning, "WARN "},     {&TLogger::log_error, "ERR "}, {&TLogger::xerror, "ERR "},
      {&TLogger::xcritical, "CRIT "},    {&TLogger::xfault, "FAULT "},
  };
  for (const Case& c : cases) {
    const std::string mark = marker("op");
    (ALog.*c.op)(mark);
    EXPECT_EQ(find(mark).message, c.prefix + mark);
  }
}

TEST_F(LoggerTest, RawValuesOutsideTheEnumerationsGiveNone) {
  EXPECT_EQ(tlog_level_from_raw(0), tlog_level::debug);
  EXPECT_EQ(tlog_level_from_raw(6), tlog_level::fault);
  // Levels run from 0 to 6, so 7 and -1 are the nearest values outside.
  EXPECT_EQ(tlog_level_from_raw(7), std::nullopt);
  EXPECT_EQ(tlog_level_from_raw(-1), std::nullopt);
  EXPECT_EQ(tapp_env_from_raw("prd"), tapp_env::prd);
  EXPECT_EQ(tapp_env_from_raw("dev"), tapp_env::dev);
  // The match is exact, including upper and lower case.
  EXPECT_EQ(tapp_env_from_raw("PRD"), std::nullopt);
  EXPECT_EQ(tapp_env_from_raw(""), std::nullopt);
}

TEST_F(LoggerTest, ADisabledTypeWritesNothing) {
  // A warning is stored as LogType::error, so switching that type off silences log_warn. The
  // switch acts on the shared log and is turned on again before the check.
  platform::UnifiedLog::shared().set_enabled(LogType::error, false);
  const std::string mark = marker("disabled");
  ALog.log_warn(mark);
  platform::UnifiedLog::shared().set_enabled(LogType::error, true);
  EXPECT_FALSE(find(mark).present);
}

// What the sink below was given, in order.
std::mutex logger_test_sink_mu;
// Guarded by the mutex above. It may also receive lines of earlier tests, so readers filter by
// their mark.
std::vector<std::pair<LogType, std::string>> logger_test_sunk;
// Copies the text, because a string_view does not keep the characters alive after the call.
void logger_test_sink(LogType type, std::string_view message) {
  std::lock_guard lock(logger_test_sink_mu);
  logger_test_sunk.emplace_back(type, std::string(message));
}

// A program that sets the terminal's threshold shows only the lines at or
// above it on stderr; the store and the sink get every line, and the sink
// first gets the lines written before it came.
TEST_F(LoggerTest, TheTerminalThresholdHidesLinesTheStoreAndTheSinkStillGet) {
  platform::UnifiedLog& log = platform::UnifiedLog::shared();
  const std::string mark = marker("terminal");
  ALog.log_info("before the sink " + mark);
  test::TempFolder dir;
  const std::string captured = (dir.path() / "stderr").string();
  // Lines still pending must reach the real stderr before descriptor 2 is redirected, or they
  // would land in the captured file.
  log.flush();
  // Keeps the real stderr open under another number, to be restored at the end.
  const int saved = ::dup(2);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Checked before the redirection, so a failed open leaves the test with stderr still in place.
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  // With this threshold the unprefixed line is hidden, while the warning is shown because its type
  // is error.
  log.set_terminal_threshold(LogType::error);
  log.set_sink(&logger_test_sink);
  ALog.log_info("informational " + mark);
  ALog.log_warn("a warning " + mark);
  ALog.log_error("an error " + mark);
  // The three lines must be handled under this threshold and sink before both are reset.
  log.flush();
  log.set_terminal_threshold(LogType::debug);
  log.set_sink(nullptr);
  ALog.log_info("after the sink " + mark);
  // Writes out the last line while descriptor 2 still points to the captured file.
  log.flush();
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);

  std::string shown = test::slurp(captured);
  EXPECT_EQ(shown, "WARN a warning " + mark + "\nERR an error " + mark + "\nafter the sink " + mark + "\n");
  EXPECT_TRUE(find("informational " + mark).present);
  std::vector<std::string> sunk;
  {
    std::lock_guard lock(logger_test_sink_mu);
    for (const auto& [type, message] : logger_test_sunk)
      if (message.find(mark) != std::string::npos) sunk.push_back(message);
    // Leaves nothing behind for another run in the same process.
    logger_test_sunk.clear();
  }
  // The line written after set_sink(nullptr) is absent here, though the terminal showed it.
  EXPECT_EQ(sunk, (std::vector<std::string>{"before the sink " + mark, "informational " + mark,
                                            "WARN a warning " + mark, "ERR an error " + mark}));
}

TEST_F(LoggerTest, EightConcurrentWritersLoseNoLine) {
  const std::string mark = marker("threads");
  constexpr int kThreads = 8, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread and line number make each text distinct, such as "3/42", so the set below holds 8 *
      // 500 = 4000 texts only if none was lost.
      for (int i = 0; i < kLines; ++i) ALog.log_info(mark + " " + std::to_string(t) + "/" + std::to_string(i));
    });
  for (auto& t : threads) t.join();
  std::set<std::string> seen;
  for (const auto& e : ALog.retrieve_log_entries(std::nullopt, [&](const platform::LogEntry& e) {
         return e.message.starts_with(mark);
       }))
    seen.insert(e.message);
  EXPECT_EQ(seen.size(), std::size_t(kThreads * kLines));
}

TEST_F(LoggerTest, RetrieveFromAStartDate) {
  const std::string before = marker("before");
  ALog.log_info(before);
  // Puts a clear gap between the first entry's time and start, even on a coarse clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto start = platform::Clock::now();
  const std::string after = marker("after");
  ALog.log_info(after);
  bool saw_before = false, saw_after = false;
  for (const auto& e : ALog.retrieve_log_entries(start)) {
    saw_before |= e.message == before;
    saw_after |= e.message == after;
  }
  EXPECT_FALSE(saw_before);
  EXPECT_TRUE(saw_after);
}

TEST_F(LoggerTest, ExportWritesTheLastHourOfThisProcess) {
  test::TempHome home;
  const std::string mark = marker("export");
  ALog.log_info(mark);
  const auto now = platform::Clock::now();
  // The time passed in both names the folder and sets the end of the exported hour, which lets the
  // test choose it.
  const auto file = ALog.return_log_entries_fileUrl(now);
  ASSERT_TRUE(file);
  const std::filesystem::path path(*file);
  EXPECT_EQ(path.filename(), "log.txt");
  EXPECT_EQ(path.parent_path().filename(), platform::format_local_time(now, "%m%d%Y-%H%M%S"));
  EXPECT_EQ(path.parent_path().parent_path(), home.path() / ".local/state/vxm/supportLogs");
  const std::string text = test::slurp(path);
  EXPECT_NE(text.find(mark + " \n\n"), std::string::npos);
  // The test does not log this line itself, yet the export must contain it.
  EXPECT_NE(text.find("ERR Testing Error \n\n"), std::string::npos);
  // The export also logs where it wrote, at the info level, so this line is seen only because the
  // environment is dev.
  EXPECT_EQ(find("Log created at: file://" + *file).message, "INFO Log created at: file://" + *file);

  // Two hours on, this process's lines are older than the window.
  const auto later = ALog.return_log_entries_fileUrl(now + std::chrono::hours(2));
  ASSERT_TRUE(later);
  // The window now starts an hour after the mark was written, so a file is still made but without
  // it.
  EXPECT_EQ(test::slurp(*later).find(mark), std::string::npos);
}

TEST_F(LoggerTest, ExportThatCannotWriteAnswersNothingWithItsErrorLine) {
  test::TempHome home;
  // A file where the state folder must be.
  std::filesystem::create_directories(home.path() / ".local");
  // A folder cannot be created below a regular file, so the export fails with "Not a directory".
  test::spit(home.path() / ".local/state", "not a folder");
  EXPECT_EQ(ALog.return_log_entries_fileUrl(platform::Clock::now()), std::nullopt);
  const auto errors = test::logged("ERR Error! ");
  ASSERT_FALSE(errors.empty());
  // The last match is the one to read, because the log may hold error lines from before.
  EXPECT_NE(errors.back().find("Not a directory"), std::string::npos) << errors.back();
}

TEST_F(LoggerTest, ExportWithoutAHomeAnswersNothingSilently) {
  test::ScopedEnv home("HOME", std::nullopt), state("XDG_STATE_HOME", std::nullopt);
  // The test before this one leaves such a line in the shared log, so the count is compared, not
  // expected to be zero.
  const std::size_t before = test::logged("Error! ").size();
  EXPECT_EQ(ALog.return_log_entries_fileUrl(platform::Clock::now()), std::nullopt);
  EXPECT_EQ(test::logged("Error! ").size(), before);
}

}  // namespace
}  // namespace tolvendi
