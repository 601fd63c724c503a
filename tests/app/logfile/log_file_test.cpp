/*
 * Runs VXMLogFile in temporary folders and reads back what it left there: a launch file named
 * after the local second of its start, and latest.log with the same lines. The fixture hands out
 * options that point at its folder and at a clock moved by hand, so the expected stamps can be
 * computed beforehand. Several logs built in turn from the same options stand for several launches
 * of the program. Lines are queued, so a test either lets the log go out of scope or calls flush()
 * before it reads a file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "app/log/log_file.h"
#include "platform/platform_test_util.h"
#include "platform/tolvendi/logger.h"

namespace vxm {
namespace {

namespace fs = std::filesystem;
using platform::TimePoint;

// A clock the test moves by hand; starts at a fixed local moment.
struct FakeClock {
  // The quarter second shows in the line stamps (.250, then .750 after a step of 1500 ms) but not
  // in file names, which stop at the second.
  TimePoint now = platform::Clock::from_time_t(1'700'000'000) + std::chrono::milliseconds(250);
  // The closure keeps a pointer to this clock, so moving now changes the time an open log sees.
  // The clock must stay in place and outlive the log; as a fixture member it does.
  std::function<TimePoint()> fn() {
    return [this] { return now; };
  }
};

// Resolution is one second, as in the launch file names: two launches within a second share a
// stamp.
std::string stamp_of(TimePoint t) { return platform::format_local_time(t, "%Y%m%d-%H%M%S"); }

std::vector<std::string> launch_files(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("launch-")) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class LogFileTest : public ::testing::Test {
 protected:
  VXMLogFileOptions options() {
    VXMLogFileOptions o;
    o.folder = dir_.path().string();
    o.clock = clock_.fn();
    o.short_version = "1.2";
    o.build = "34";
    return o;
  }
  test::TempFolder dir_;
  FakeClock clock_;
};

TEST_F(LogFileTest, BannerLinesAndFoldingInBothFiles) {
  const std::string stamp = stamp_of(clock_.now);
  const std::string t0 = platform::format_clock_millis(clock_.now);
  std::string launch;
  {
    // The inner scope destroys the log before the files are compared; its path is copied out first
    // because it is needed afterwards.
    VXMLogFile log(options());
    launch = log.launch_path();
    EXPECT_EQ(fs::path(launch).filename(), "launch-" + stamp + ".log");
    // The first x gets its own line at t0 and the other four are folded. The summary comes with
    // the next different message, so it bears the later time t1, and its count includes the first
    // line: five writes give (x5).
    for (int i = 0; i < 5; ++i) log.write("JS", "x");
    clock_.now += std::chrono::milliseconds(1500);
    log.write("JS", "y");
    log.write("OPEN", "y");   // same message, other tag: not folded
    log.write("OPEN", "y ");  // trailing blank: not folded
    log.write("OPEN", "Y ");  // case: not folded
    log.write("AI", "repeated");
    log.write("AI", "repeated");  // still counting when the log ends: never summarised
  }
  const std::string t1 = platform::format_clock_millis(clock_.now);
  const std::vector<std::string> want = {
      "=== vxm launch " + stamp + " \u2014 v1.2 (34) ===",
      t0 + " [JS] x",
      t1 + " [JS] x (x5)",
      t1 + " [JS] y",
      t1 + " [OPEN] y",
      t1 + " [OPEN] y ",
      t1 + " [OPEN] Y ",
      t1 + " [AI] repeated",
  };
  EXPECT_EQ(test::lines_of(test::slurp(launch)), want);
  EXPECT_EQ(test::slurp(dir_.path() / "latest.log"), test::slurp(launch));
  // Other tests cut the stamp off with substr(13): these 12 characters and the blank after them.
  EXPECT_EQ(t0.size(), 12u) << t0;
}

TEST_F(LogFileTest, MissingVersionKeysShowQuestionMarks) {
  VXMLogFileOptions o = options();
  o.short_version = "?";
  o.build = "?";
  { VXMLogFile log(o); }
  EXPECT_TRUE(test::slurp(dir_.path() / "latest.log").ends_with(" \u2014 v? (?) ===\n"));
}

TEST_F(LogFileTest, TwentyFiveLaunchesLeaveTheNewestTwenty) {
  std::vector<std::string> all;
  for (int i = 0; i < 25; ++i) {
    VXMLogFile log(options());
    log.write("INFO", "launch " + std::to_string(i));
    all.push_back(fs::path(log.launch_path()).filename().string());
    // Without this step the launches would share one stamp and take numbered names instead of 25
    // distinct ones.
    clock_.now += std::chrono::seconds(1);
  }
  // Launches 0 to 4 are gone and 5 to 24 remain.
  const std::vector<std::string> newest(all.end() - 20, all.end());
  EXPECT_EQ(launch_files(dir_.path()), newest);
  EXPECT_TRUE(fs::exists(dir_.path() / "latest.log"));
  EXPECT_EQ(test::lines_of(test::slurp(dir_.path() / "latest.log")).back().substr(13), "[INFO] launch 24")
      << "latest.log holds the last launch only";
}

TEST_F(LogFileTest, PruningGoesByModificationTimeAndSparesOtherFiles) {
  // 25 earlier launch files whose dates run opposite to their names.
  for (int i = 0; i < 25; ++i) {
    // The day digit i % 10 repeats, so the second group, 10 to 34, keeps the names distinct: i = 3
    // and i = 13 give 20200103-000013 and 20200103-000023.
    const fs::path p = dir_.path() / ("launch-2020010" + std::to_string(i % 10) + "-0000" + std::to_string(10 + i) + ".log");
    test::spit(p, "old");
    // File 0 gets the newest date and each later one is a minute older, so pruning by name would
    // keep the wrong end. The array holds the access time, then the modification time.
    const timespec times[2] = {{1'600'000'000 - i * 60, 0}, {1'600'000'000 - i * 60, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  // These two test both ends of the name match: one has the prefix without the .log ending, the
  // other the ending behind a leading dot.
  test::spit(dir_.path() / "launch-notes.txt", "kept");
  test::spit(dir_.path() / ".launch-hidden.log", "kept");
  VXMLogFile log(options());
  const auto kept = launch_files(dir_.path());
  // 19 old logs, the new one and launch-notes.txt make 21; the hidden file is not listed by
  // launch_files.
  ASSERT_EQ(kept.size(), 21u) << "20 launch logs and the text file";
  EXPECT_TRUE(std::count(kept.begin(), kept.end(), fs::path(log.launch_path()).filename().string()));
  EXPECT_TRUE(std::count(kept.begin(), kept.end(), "launch-notes.txt"));
  EXPECT_TRUE(fs::exists(dir_.path() / ".launch-hidden.log"));
  for (int i = 0; i < 25; ++i) {
    const std::string name = "launch-2020010" + std::to_string(i % 10) + "-0000" + std::to_string(10 + i) + ".log";
    // The new log takes one of the twenty places, so files 0 to 18 stay and 19 to 24, the oldest
    // by date, go.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), name), i < 19 ? 1 : 0) << name;
  }
}

TEST_F(LogFileTest, ALaunchInTheSameSecondKeepsTheEarlierFile) {
  std::string first, second;
  {
    VXMLogFile log(options());
    log.write("INFO", "first launch");
    first = log.launch_path();
  }
  {
    VXMLogFile log(options());
    log.write("INFO", "second launch");
    second = log.launch_path();
  }
  // The clock never moved between the two launches, so both want the same name and the second
  // takes the suffix -2.
  EXPECT_EQ(fs::path(second).filename(), "launch-" + stamp_of(clock_.now) + "-2.log");
  EXPECT_NE(test::slurp(first).find("[INFO] first launch"), std::string::npos);
  EXPECT_NE(test::slurp(second).find("[INFO] second launch"), std::string::npos);
}

// Writing through a link would change a file elsewhere, and opening a pipe for writing can block
// until somebody reads it, so the log must replace such an entry rather than open it.
TEST_F(LogFileTest, WhatIsNotARegularLatestLogIsMovedAsideNotFollowed) {
  test::TempFolder elsewhere;
  const fs::path target = elsewhere.path() / "precious";
  test::spit(target, "do not touch");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"link", [&](const fs::path& p) { fs::create_symlink(target, p); }},
      {"dangling link", [&](const fs::path& p) { fs::create_symlink(elsewhere.path() / "new", p); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the count of moved entries below at one per case.
    test::TempFolder dir;
    const fs::path latest = dir.path() / "latest.log";
    c.make(latest);
    VXMLogFileOptions o = options();
    o.folder = dir.path().string();
    {
      VXMLogFile log(o);
      log.write("INFO", "written");
    }
    // symlink_status looks at the entry itself; a plain status call would follow a link and accept
    // its target.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(latest)));
    EXPECT_NE(test::slurp(latest).find("[INFO] written"), std::string::npos);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      aside += e.path().filename().string().starts_with("latest.log.unreadable-");
    EXPECT_EQ(aside, 1);
  }
  EXPECT_EQ(test::slurp(target), "do not touch");
  // Creating a file through the dangling link would have made this one.
  EXPECT_FALSE(fs::exists(elsewhere.path() / "new"));
}

TEST_F(LogFileTest, ConcurrentWritersLoseNoLineAndQueuedLinesAreWrittenAtTheEnd) {
  constexpr int kThreads = 8, kLines = 200;
  std::string latest;
  {
    VXMLogFile log(options());
    latest = log.latest_path();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // No two lines agree in both tag and message, so folding cannot swallow one and the total
        // must be exact: one banner and 8 * 200 lines, 1601.
        for (int i = 0; i < kLines; ++i) log.write("T" + std::to_string(t), std::to_string(i));
      });
    for (auto& t : threads) t.join();
  }  // destroyed with lines still queued
  const auto lines = test::lines_of(test::slurp(latest));
  ASSERT_EQ(lines.size(), std::size_t(1 + kThreads * kLines));
  // Each thread's lines keep their order.
  std::vector<int> next(kThreads, 0);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string rest = lines[i].substr(13);  // after "HH:mm:ss.SSS "
    // The rest reads like "[T3] 17", so character 2 is the thread number; this holds for up to ten
    // threads.
    const int t = rest[2] - '0';
    EXPECT_EQ(rest, "[T" + std::to_string(t) + "] " + std::to_string(next[t]++));
  }
}

TEST_F(LogFileTest, AFullDiskCostsLinesNotTheProcessAndLoggingResumes) {
  VXMLogFile log(options());
  // Gets the banner written before the size limit applies.
  log.flush();
  {
    test::FileSizeLimit full(200);
    // Each message has another letter than the one before, so the lines are not folded. A line
    // takes 71 bytes, 20 of them 1420, far beyond the limit.
    for (int i = 0; i < 20; ++i) log.write("INFO", std::string(50, 'a' + i % 26));
    log.flush();
  }
  log.write("INFO", "after the disk has room again");
  log.flush();
  for (const std::string& file : {log.latest_path(), log.launch_path()}) {
    const std::string text = test::slurp(file);
    EXPECT_TRUE(text.ends_with("[INFO] after the disk has room again\n")) << file;
    // The bound also shows that lost lines are not written late, since all twenty would take 1420
    // bytes.
    EXPECT_LT(text.size(), 300u) << "the lines that did not fit are lost, nothing else";
  }
}

TEST_F(LogFileTest, ANormalExitWritesEveryQueuedLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this test again from the start: it finds the
  // parent's home through the environment.
  std::optional<test::TempFolder> own;
  const char* inherited = std::getenv("VXM_TEST_EXIT_HOME");
  // Only the parent makes a folder. The child uses the parent's, so the parent can read the log
  // after the child has ended.
  const fs::path home_path = inherited ? fs::path(inherited) : own.emplace().path();
  test::ScopedEnv home("HOME", home_path.string()), state("XDG_STATE_HOME", std::nullopt),
      mark("VXM_TEST_EXIT_HOME", home_path.string());
  EXPECT_EXIT(
      {
        for (int i = 0; i < 300; ++i) VXMLogFile::shared().write("EXIT", std::to_string(i));
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  const fs::path latest = home_path / ".local/state/vxm/logs/latest.log";
  const auto lines = test::lines_of(test::slurp(latest));
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines.back().substr(13), "[EXIT] 299");
}

TEST_F(LogFileTest, LoggerLinesNeverReachTheLogFile) {
  VXMLogFile log(options());
  tolvendi::ALog.log_info("logger line for the process log");
  log.write("INFO", "file line");
  log.flush();
  const std::string text = test::slurp(log.latest_path());
  EXPECT_EQ(text.find("logger line"), std::string::npos);
  EXPECT_NE(text.find("[INFO] file line"), std::string::npos);
  // The process log does name the path of latest.log, exactly once.
  EXPECT_EQ(test::logged("VXMLogFile latest.log: " + log.latest_path()).size(), 1u);
}

TEST(LogFileFolders, DefaultFolderAndThePrivateFallbackWithoutAHome) {
  {
    // The block ends this home before the second half takes HOME away.
    test::TempHome home;
    VXMLogFile log{VXMLogFileOptions{}};
    EXPECT_EQ(fs::path(log.latest_path()), home.path() / ".local/state/vxm/logs/latest.log");
  }
  test::TempFolder tmp;
  test::ScopedEnv home("HOME", std::nullopt), state("XDG_STATE_HOME", std::nullopt),
      tmpdir("TMPDIR", tmp.path().string());
  VXMLogFile log{VXMLogFileOptions{}};
  const fs::path folder = fs::path(log.latest_path()).parent_path();
  EXPECT_EQ(folder.parent_path(), tmp.path());
  struct stat st {};
  // lstat does not follow a link, so the mode and owner checked are those of the entry itself. A
  // temporary folder is usually shared between users, hence the demand for 0700 and the own user
  // id.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  log.write("INFO", "kept");
  log.flush();
  EXPECT_NE(test::slurp(log.latest_path()).find("kept"), std::string::npos);
}

}  // namespace
}  // namespace vxm
