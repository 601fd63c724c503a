// The built vxm's command line as a user meets it, with no display: --help
// and --version answer and exit 0, a wrong option or port exits 2 with one
// line; the headless launch modes: the MCP stdio loop at end of input, the
// HTTP listener's failure on a busy port (no port given means 8722), and that
// none of these leave anything behind.
// Serving over both transports is tested by tests/services/mcp/session_test.py.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"

namespace {

// Holds 127.0.0.1:port for its lifetime. Another program holding it (a test
// running beside this one may serve on the default port) is waited for, up to
// two minutes: its hold could end while a case runs.
struct BusyPort {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  bool held = false;
  explicit BusyPort(std::uint16_t port) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // past connections closed in TIME_WAIT
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!(held = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~BusyPort() { ::close(fd); }
};

std::string busy(std::uint16_t port) {
  return "MCP HTTP server failed to start: Could not listen on 127.0.0.1:" + std::to_string(port) +
         " (Address already in use). Is the port already in use?\n";
}

TEST(LaunchModes, HeadlessModesAnswerAndLeaveNothing) {
  const BusyPort held8722(8722), held9000(9000);
  ASSERT_TRUE(held8722.held && held9000.held) << "another program kept port 8722 or 9000 for two minutes";
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;
  } const cases[] = {
      {{"--mcp-http", "9000"}, 1, busy(9000)},
      {{"--mcp-http"}, 1, busy(8722)},
      {{"--mcp-http", "--verbose"}, 1, busy(8722)},
      {{"--mcp-stdio"}, 0, ""},
      {{"--mcp-stdio", "--mcp-http", "9000"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    test::TempFolder home;
    platform::RunOptions o;
    o.argv = {VXM_BINARY};
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    // No display: a window would fail; the headless modes never open one.
    o.environment = std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
    o.time_limit = std::chrono::seconds(30);
    const platform::RunResult r = platform::run_program(o);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, c.exit) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // No log file, no settings, no crash file.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
  }
}

// Runs vxm with args and no display, in a home of its own that must stay empty.
platform::RunResult launch_modes_run(const std::vector<std::string>& args) {
  test::TempFolder home;
  platform::RunOptions o;
  o.argv = {VXM_BINARY};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.environment = std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
  o.time_limit = std::chrono::seconds(30);
  platform::RunResult r = platform::run_program(o);
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
  return r;
}

TEST(LaunchModes, HelpAndVersionAnswerWithoutADisplay) {
  const platform::RunResult help = launch_modes_run({"--help"});
  ASSERT_TRUE(help.started);
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: vxm [OPTION...] [FILE...]\n", 0), 0u) << help.out;
  for (const char* option : {"--mcp-stdio", "--mcp-http [PORT]", "--verbose", "--version", "VXM_VERBOSE"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(launch_modes_run({"-h", "a.pdf"}).out, help.out);

  const platform::RunResult version = launch_modes_run({"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("vxm ", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
}

std::string launch_modes_bad_port(const std::string& port) {
  return "vxm: --mcp-http takes a port from 1 to 65535, not '" + port + "' (vxm --help lists the options)\n";
}

TEST(LaunchModes, AWrongCommandLineExits2WithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } const cases[] = {
      {{"--mcp-http", "abc"}, launch_modes_bad_port("abc")},
      {{"--mcp-http", "0"}, launch_modes_bad_port("0")},
      {{"--mcp-http", "70000"}, launch_modes_bad_port("70000")},
      {{"--mcp-http=-1"}, launch_modes_bad_port("-1")},
      {{"--no-such-option", "a.pdf"}, "vxm: Unknown option 'no-such-option' (vxm --help lists the options)\n"},
      {{"--mcp-stdio=yes"}, "vxm: Unexpected value after '--mcp-stdio' (vxm --help lists the options)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const platform::RunResult r = launch_modes_run(c.args);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
