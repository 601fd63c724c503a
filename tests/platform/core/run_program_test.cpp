// Running a program without a shell, under time and output limits, and reading
// only regular files.
#include "platform/core/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "platform/core/files.h"
#include "platform/platform_test_util.h"

namespace {

using namespace std::chrono_literals;
using platform::run_program;
using platform::RunOptions;

TEST(RunProgram, ArgumentsReachTheProgramAsTheyAre) {
  test::TempFolder dir;
  // A shell would run the second command and expand the variable.
  RunOptions o;
  o.argv = {"printf", "%s|", "a; touch pwned", "$HOME", "*"};
  o.working_folder = dir.path().string();
  auto r = run_program(o);
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.out, "a; touch pwned|$HOME|*|");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(RunProgram, ReportsExitStatusOutputAndErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool started;
    int exit_code;
    std::string out, err;
  };
  const Case cases[] = {
      {"exit status", {"sh", "-c", "echo out; echo err >&2; exit 3"}, true, 3, "out\n", "err\n"},
      {"stdin is empty", {"cat"}, true, 0, "", ""},
      {"missing program", {"vxm-no-such-program-xyz"}, false, -1, "", ""},
      {"missing path", {"/nonexistent/tool"}, false, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.argv = c.argv;
    auto r = run_program(o);
    EXPECT_EQ(r.started, c.started);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (!c.started) {
      EXPECT_EQ(r.error, std::errc::no_such_file_or_directory);
    }
  }
}

TEST(RunProgram, TimeLimitKillsTheWholeGroup) {
  test::TempFolder dir;
  const auto marker = dir.path() / "late";
  RunOptions o;
  // The child leaves a grandchild that would write the marker later.
  o.argv = {"sh", "-c", "(sleep 2; touch '" + marker.string() + "') & sleep 30"};
  o.time_limit = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto r = run_program(o);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_FALSE(r.ok());
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProgram, OutputLimitEndsTheRun) {
  RunOptions o;
  o.argv = {"yes"};
  o.max_output = 4096;
  auto r = run_program(o);
  EXPECT_TRUE(r.output_overflow);
  EXPECT_EQ(r.out.size(), 4096u);
  EXPECT_FALSE(r.ok());
}

TEST(RunProgram, FileSizeLimitStopsLargeWrites) {
  test::TempFolder dir;
  RunOptions o;
  o.argv = {"dd", "if=/dev/zero", "of=" + (dir.path() / "big").string(), "bs=1024", "count=64"};
  o.max_file_bytes = 8192;
  auto r = run_program(o);
  EXPECT_FALSE(r.ok());
  EXPECT_LE(std::filesystem::file_size(dir.path() / "big"), 8192u);
}

TEST(RunProgram, EnvironmentCanBeReplacedWhole) {
  RunOptions o;
  o.argv = {"/usr/bin/env"};
  o.environment = std::vector<std::string>{"ONLY=this"};
  auto r = run_program(o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.out, "ONLY=this\n");
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  test::TempFolder dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::spit(dir.path() / "file", "abc");
  struct Case {
    std::filesystem::path path;
    std::uint64_t max;
    std::errc error;  // {} for success
  } const cases[] = {
      {dir.path() / "file", 100, std::errc{}},
      {fifo, 100, std::errc::no_such_device},
      {"/dev/null", 100, std::errc::no_such_device},
      {dir.path(), 100, std::errc::is_a_directory},
      {dir.path() / "file", 2, std::errc::file_too_large},
      {dir.path() / "missing", 100, std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::error_code ec;
    auto bytes = platform::read_regular_file(c.path, c.max, ec);
    if (c.error == std::errc{}) {
      ASSERT_TRUE(bytes);
      EXPECT_EQ(*bytes, "abc");
    } else {
      EXPECT_FALSE(bytes);
      EXPECT_EQ(ec, c.error);
    }
  }
}

}  // namespace
