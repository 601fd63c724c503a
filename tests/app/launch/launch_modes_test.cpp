// The built vxm's headless launch modes: the MCP stand-ins, the port rule on
// the command line, and that these modes leave nothing behind.
#include <gtest/gtest.h>

#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"

namespace {

TEST(LaunchModes, HeadlessModesAnswerAndLeaveNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;
  } const cases[] = {
      {{"--mcp-http", "0"}, 1,
       "MCP HTTP server failed to start: Could not create the listener on 127.0.0.1:8722: the MCP server is not "
       "part of this build yet.\n"},
      {{"--mcp-http", "9000"}, 1,
       "MCP HTTP server failed to start: Could not create the listener on 127.0.0.1:9000: the MCP server is not "
       "part of this build yet.\n"},
      {{"--mcp-http"}, 1,
       "MCP HTTP server failed to start: Could not create the listener on 127.0.0.1:8722: the MCP server is not "
       "part of this build yet.\n"},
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

}  // namespace
