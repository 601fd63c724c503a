// Running a program without a shell, under time and output limits, and reading
// only regular files.
#include "platform/core/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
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

// Each process's pid, state and parent from its /proc stat line.
struct Process {
  pid_t pid;
  char state;
  pid_t parent;
};

// A /proc file's bytes, empty when the process is gone (a read of a process
// that ended meanwhile fails, and std::ifstream would throw).
std::string proc_file(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[4096];
  for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, size_t(got));
  ::close(fd);
  return bytes;
}

std::vector<Process> processes() {
  std::vector<Process> all;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string line = proc_file((e.path() / "stat").string());
    const auto close = line.rfind(')');  // the command name in parentheses may hold anything
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    all.push_back({std::stoi(name), line[close + 2], static_cast<pid_t>(std::atoi(line.c_str() + close + 4))});
  }
  return all;
}

// The running processes (zombies left out) whose environment holds entry.
std::vector<pid_t> running_with(const std::string& entry) {
  std::vector<pid_t> found;
  for (const Process& p : processes()) {
    if (p.state == 'Z') continue;
    const std::string all = '\0' + proc_file("/proc/" + std::to_string(p.pid) + "/environ");
    if (all.find('\0' + entry + '\0') != std::string::npos) found.push_back(p.pid);
  }
  return found;
}

// Polls the condition until it holds or a bound for a loaded machine passes.
bool eventually(const std::function<bool()>& holds) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string run_mark() {
  static int n = 0;
  return "VXM_RUN_MARK=" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

// A chain that forks and forks again, one grandchild moved to a session of
// its own with its parent gone (as a daemon starts), all asleep.
const char* const kChain = "sleep 300 & (setsid sleep 300 &); sh -c 'sleep 300; :' & wait";
constexpr std::size_t kChainProcesses = 5;

void kill_all(const std::vector<pid_t>& pids) {
  for (pid_t p : pids) ::kill(p, SIGKILL);
}

// The caller is killed with SIGKILL mid-run: every process of the chain, and
// the guard, end with it.
TEST(RunProgram, NothingOfTheRunOutlivesACallerKilledMidRun) {
  const std::string mark = run_mark();
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    RunOptions o;
    o.argv = {"sh", "-c", kChain};
    o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", mark};
    o.time_limit = 600s;
    run_program(o);
    ::_exit(0);
  }
  const bool started = eventually([&] { return running_with(mark).size() >= kChainProcesses; });
  std::vector<pid_t> guards;
  for (const Process& p : processes())
    if (p.parent == caller) guards.push_back(p.pid);
  ::kill(caller, SIGKILL);
  ::waitpid(caller, nullptr, 0);
  ASSERT_TRUE(started) << "the chain never started";
  ASSERT_EQ(guards.size(), 1u) << "the caller runs one guard";
  const bool gone = eventually([&] { return running_with(mark).empty(); });
  const std::vector<pid_t> left = running_with(mark);
  kill_all(left);
  EXPECT_TRUE(gone) << left.size() << " process(es) of the chain outlived their caller";
  EXPECT_TRUE(eventually([&] {
    for (const Process& p : processes())
      if (p.pid == guards[0] && p.state != 'Z') return false;
    return true;
  })) << "the guard outlived its caller";
}

// A time limit ends the whole chain, a grandchild that left the program's
// group and session included, before the call returns.
TEST(RunProgram, ATimeLimitEndsEverythingTheProgramStarted) {
  const std::string mark = run_mark();
  RunOptions o;
  o.argv = {"sh", "-c", kChain};
  o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", mark};
  o.time_limit = 300ms;
  const auto r = run_program(o);
  const std::vector<pid_t> left = running_with(mark);
  kill_all(left);
  EXPECT_TRUE(left.empty()) << left.size() << " process(es) outlived the call";
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
}

// A program that exits by itself leaving a server running (a database it
// started, say) leaves it running while its caller lives, as before; the
// server ends when the caller dies.
TEST(RunProgram, WhatAProgramLeftRunningEndsWithItsCaller) {
  const std::string mark = run_mark();
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    ::close(said[0]);
    RunOptions o;
    o.argv = {"sh", "-c", "(setsid sleep 300 >/dev/null 2>&1 &); echo started; exit 3"};
    o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", mark};
    o.time_limit = 60s;
    const auto r = run_program(o);
    const char verdict = r.exit_code == 3 && !r.timed_out && r.out == "started\n" ? 'y' : 'n';
    ssize_t w = ::write(said[1], &verdict, 1);
    (void)w;
    for (;;) ::pause();
  }
  ::close(said[1]);
  char verdict = 0;
  const bool returned = ::read(said[0], &verdict, 1) == 1;
  ::close(said[0]);
  const bool running = !running_with(mark).empty();
  ::kill(caller, SIGKILL);
  ::waitpid(caller, nullptr, 0);
  EXPECT_TRUE(returned && verdict == 'y') << "the call did not answer the program's exit";
  EXPECT_TRUE(running) << "the server was ended while its caller lived";
  const bool gone = eventually([&] { return running_with(mark).empty(); });
  const std::vector<pid_t> left = running_with(mark);
  kill_all(left);
  EXPECT_TRUE(gone) << left.size() << " process(es) outlived their caller";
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
