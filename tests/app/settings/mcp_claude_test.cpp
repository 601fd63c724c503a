// The MCP pane's Claude Code section and the connection window, offscreen:
// a fake `claude` on the login PATH of a private HOME answers the section's
// command lines; the copy buttons put the exact texts on the clipboard.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/settings/mcp_claude_section.h"
#include "app/settings/mcp_pane.h"
#include "app/settings/mcp_server_window.h"
#include "app/shell/standins.h"
#include "canvas/view/qt_env.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/settings/fake_claude.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Gives the file's bytes as one string; a file that can't be opened reads as empty.
std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private HOME whose login profile puts $HOME/bin first on the PATH, with
// a `claude` there that logs its arguments and keeps the registration in a
// file; "fail" and "hang" files make it fail or never end.
class FakeClaudeHome : public ::testing::Test {
 protected:
  // The environment must be in place before a test builds its pane, because the login shell finds
  // the fake through HOME and SHELL.
  void SetUp() override {
    vxmTestApp();
    home = vxmtest::scratchFolder("vxm-claude-");
    // The old values are kept before the overwrites below. A variable that was not set is kept as
    // nullopt, so TearDown can unset it instead of leaving it empty.
    for (const char* name : {"HOME", "SHELL", "APP_SANDBOX_CONTAINER_ID"})
      if (const char* v = ::getenv(name)) saved.emplace_back(name, v);
      else saved.emplace_back(name, std::nullopt);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    fake_claude::install(home);
    store.emplace((home / "defaults.ini").string());
  }
  // Undoes the process-wide changes, which would otherwise reach the tests that run after this
  // one.
  void TearDown() override {
    // FailingAndHangingClaude shortens this limit to 1 through the returned reference.
    vxmClaudeChildSeconds() = 60;
    for (const auto& [name, value] : saved)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    fs::remove_all(home);
  }
  // A section shown, once its first probe is in.
  std::unique_ptr<VXMMCPPane> shownPane() {
    // The pane gets a plain pointer to the fixture's store. A test holds the pane in a local
    // variable, so it is gone before TearDown runs and before the store is destroyed.
    auto pane = std::make_unique<VXMMCPPane>(&*store);
    pane->show();
    // The probe answers through the event loop, so the wait has to keep turning it. EXPECT is used
    // because ASSERT can't return from a function that has a result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->claudeSection()->probed(); }, 30000));
    return pane;
  }

  fs::path home;
  // Name and former value of each variable SetUp touches; nullopt means it was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  std::optional<platform::UserDefaults> store;
};

TEST(ClaudeSectionTexts, CommandLinesAndStatus) {
  EXPECT_EQ(vxmClaudeAddCommandLine("/opt/vxm/bin/vxm"),
            "claude mcp add --scope user quirnel-pro -- \"/opt/vxm/bin/vxm\" --mcp-stdio");
  // Inside double quotes a POSIX shell still interprets the double quote, the dollar sign, the
  // backquote and the backslash, so each of the four gets a backslash in front.
  EXPECT_EQ(vxmClaudeAddCommandLine("/a \"b\"/$c`d\\e"),
            "claude mcp add --scope user quirnel-pro -- \"/a \\\"b\\\"/\\$c\\`d\\\\e\" --mcp-stdio");
  // On Linux /proc/self/exe links to the running program, here the test binary itself.
  EXPECT_EQ(vxmClaudeExecutablePath(), fs::read_symlink("/proc/self/exe").string());
  // One fixed moment is passed to the text function as well, so the ages don't depend on how long
  // the test takes.
  const auto now = std::chrono::system_clock::now();
  // Covers the rounding and the cut-off: 4700 ms shows as 4 s, 900 s is still listed, and 901 s is
  // dropped, which leaves 2 connected. A client with an empty version shows its name alone.
  const std::vector<VXMMCPClientSeen> seen = {{"alpha", "1.2", now - std::chrono::milliseconds(4700)},
                                              {"bare", "", now - std::chrono::seconds(900)},
                                              {"old", "9", now - std::chrono::seconds(901)}};
  EXPECT_EQ(vxmClaudeClientsText(8722, seen, now), "Clients: 2 connected — alpha 1.2 (4 s ago), bare (900 s ago)");
  // Without a listener port the list is ignored, although it holds recent clients.
  EXPECT_EQ(vxmClaudeClientsText(std::nullopt, seen, now),
            "Clients: none (the HTTP listener is off; stdio sessions run in their own process).");
  EXPECT_EQ(vxmClaudeClientsText(8722, {}, now), "Clients: none connected over HTTP.");
  EXPECT_EQ(vxmClaudeListenerStatusText(9000),
            "Listening — HTTP (Streamable) at http://127.0.0.1:9000/mcp, loopback only. Stdio clients start their own "
            "headless copy (--mcp-stdio).");
  EXPECT_EQ(vxmClaudeRegistrationStatusText(false, std::nullopt, false), "Looking for claude…");
  EXPECT_EQ(vxmClaudeRegistrationStatusText(true, std::string("/x/claude"), true),
            "Registered in Claude Code as “quirnel-pro” (claude at /x/claude).");
}

// The add line's words after "--", given to printf by the login shell: the
// path arrives as one unchanged word.
TEST_F(FakeClaudeHome, ShellPassesTheQuotedPathAsOneWord) {
  // Holds spaces, quotes, a variable, backquotes and a backslash followed by n. The folder is
  // never created; only its name passes through the shell.
  const std::string odd = (home / "odd \"dir\" $HOME `x` \\n").string();
  const std::string line = vxmClaudeAddCommandLine(odd);
  // The separator " -- " is four characters long, so this starts at the opening quote of the path.
  const std::string words = line.substr(line.find(" -- ") + 4);
  // printf repeats its format for each argument, so every word gets its own brackets. A path split
  // at its spaces would show as more than two pairs, and an expanded $HOME as a different text.
  const VXMShellResult r = vxmRunLoginShell("printf '<%s>' " + words, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "<" + odd + "><--mcp-stdio>");
  EXPECT_EQ(vxmLoginShell(), "/bin/sh");
}

// Follows one registration through its whole cycle. The fake keeps it as a file in the private
// HOME, so the Remove button acts on what the Register button left there.
TEST_F(FakeClaudeHome, RegisterThenRemove) {
  auto pane = shownPane();
  VXMMCPClaudeLinkSection* section = pane->claudeSection();
  EXPECT_EQ(section->statusLine()->text().toStdString(),
            "Not registered yet (claude at " + (home / "bin" / "claude").string() + ").");
  EXPECT_TRUE(section->removeButton()->isHidden());
  ASSERT_TRUE(section->registerButton()->isEnabled());
  QTest::mouseClick(section->registerButton(), Qt::LeftButton);
  // Checked straight after the click with no event loop turn between, so the section must be busy
  // before the click handler returns. That keeps a second click from starting another command.
  EXPECT_FALSE(section->registerButton()->isEnabled());
  EXPECT_FALSE(section->busyIndicator()->isHidden());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !section->busy(); }, 30000));
  // The first word is the section's own; the rest is what the fake printed for "add".
  EXPECT_EQ(section->outcomeLine()->text().toStdString(), "Registered. Added server");
  EXPECT_FALSE(section->removeButton()->isHidden());
  EXPECT_FALSE(section->registerButton()->isEnabled());
  const std::string calls = readAll(home / "calls");
  // The fake logs each argument in brackets and ends a call with a line break, so this match shows
  // where each argument began and ended. The text is searched for, not compared whole, because the
  // fake logs its other calls to the same file.
  EXPECT_NE(calls.find("[mcp][add][--scope][user][quirnel-pro][--][" + vxmClaudeExecutablePath() + "][--mcp-stdio]\n"),
            std::string::npos)
      << calls;
  QTest::mouseClick(section->removeButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !section->busy(); }, 30000));
  EXPECT_EQ(section->outcomeLine()->text().toStdString(), "Removed. Removed server");
  EXPECT_TRUE(section->removeButton()->isHidden());
  EXPECT_TRUE(section->registerButton()->isEnabled());
}

// Both marker files are created after the first probe is in. The fake lets "get" through in either
// state, so only the add command fails or hangs.
TEST_F(FakeClaudeHome, FailingAndHangingClaude) {
  auto pane = shownPane();
  VXMMCPClaudeLinkSection* section = pane->claudeSection();
  std::ofstream(home / "fail") << "";
  QTest::mouseClick(section->registerButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !section->busy(); }, 30000));
  // Carries the exit status and what the fake wrote to its error output.
  EXPECT_EQ(section->outcomeLine()->text().toStdString(), "claude answered 1: boom");
  fs::remove(home / "fail");
  std::ofstream(home / "hang") << "";
  // Must be set before the click. The fake would sleep for 600 seconds, far beyond the 30 seconds
  // the wait below allows.
  vxmClaudeChildSeconds() = 1;
  QTest::mouseClick(section->registerButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !section->busy(); }, 30000));
  // No exit status exists for a command that ran out of time, so -1 stands in its place.
  EXPECT_EQ(section->outcomeLine()->text().toStdString(), "claude answered -1: timed out after 1 s");
  // Neither attempt reached the fake's "add" branch, so nothing is registered and another try must
  // be possible.
  EXPECT_TRUE(section->registerButton()->isEnabled());
}

TEST_F(FakeClaudeHome, MissingClaude) {
  // Has to happen before the pane is shown, since shownPane waits for the first probe to finish.
  fs::remove(home / "bin" / "claude");
  auto pane = shownPane();
  VXMMCPClaudeLinkSection* section = pane->claudeSection();
  EXPECT_EQ(section->statusLine()->text().toStdString(),
            "claude not found on your login PATH: copy the command and run it in Terminal after installing Claude "
            "Code.");
  EXPECT_FALSE(section->registerButton()->isEnabled());
  // A known text first, so that the check can't pass on something an earlier test left on the
  // clipboard.
  QApplication::clipboard()->setText("before");
  QTest::mouseClick(section->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), vxmClaudeAddCommandLine(vxmClaudeExecutablePath()));
  EXPECT_EQ(section->addLine()->text(), QApplication::clipboard()->text());
  EXPECT_EQ(section->copyButton()->text(), "Copied");
  // The label goes back by itself, so the wait keeps the event loop turning until it does.
  QTRY_COMPARE_WITH_TIMEOUT(section->copyButton()->text(), QString("Copy"), 3000);
}

// The variable is set before the pane is built, and the section then has notices and copy buttons
// instead of the controls that run commands. The pane is built here because shownPane would wait
// for a probe that never comes.
TEST_F(FakeClaudeHome, SandboxedBuildRunsNothing) {
  ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
  VXMMCPPane pane(&*store);
  pane.show();
  // Leaves time for a probe to start and show itself, if one were wrongly begun.
  QTest::qWait(200);
  VXMMCPClaudeLinkSection* section = pane.claudeSection();
  EXPECT_FALSE(section->probed());
  EXPECT_EQ(section->registerButton(), nullptr);
  EXPECT_EQ(section->statusLine(), nullptr);
  ASSERT_NE(section->sandboxNotice(), nullptr);
  QTest::mouseClick(section->copyRemoveButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "claude mcp remove --scope user quirnel-pro");
  // The fake creates this file on its first call, whatever the arguments, so its absence shows
  // that it never ran.
  EXPECT_FALSE(fs::exists(home / "calls"));
}

// Accepts either outcome of the start, because another program may hold the port. Both paths must
// end with the stored setting off and no listener running.
TEST_F(FakeClaudeHome, ListenerSwitchAndStatus) {
  VXMMCPPane pane(&*store);
  VXMMCPClaudeLinkSection* section = pane.claudeSection();
  EXPECT_EQ(section->listenerLine()->text().toStdString(), vxmClaudeListenerStatusText(std::nullopt));
  // A free port is not promised: the running state is checked when it started.
  store->set_integer("VXMMCPHTTPPort", 47123);
  section->httpSwitch()->click();
  // When the start failed, the block is skipped and the check after it requires the setting to be
  // false again without a second click.
  if (const auto port = VXMMCPHTTPServer::runningPort()) {
    EXPECT_EQ(store->boolean("VXMMCPHTTPEnabled"), true);
    EXPECT_EQ(section->listenerLine()->text().toStdString(), vxmClaudeListenerStatusText(*port));
    EXPECT_EQ(section->clientsLine()->text().toStdString(), "Clients: none connected over HTTP.");
    // Stops the listener, which would otherwise keep running after this test.
    section->httpSwitch()->click();
  }
  EXPECT_EQ(store->boolean("VXMMCPHTTPEnabled"), false);
  EXPECT_FALSE(VXMMCPHTTPServer::runningPort());
}

TEST_F(FakeClaudeHome, ConnectionWindowShowsAndCopiesTheChosenSnippet) {
  VXMMCPPane pane(&*store);
  QTest::mouseClick(pane.showWindowButton(), Qt::LeftButton);
  VXMMCPServerWindow* window = pane.connectionWindow();
  // ASSERT, because the pointer is used right below.
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "MCP Server");
  // Buttons are picked by their group ids: client 2 is vscode and transport 1 is http, as the
  // expected snippet shows.
  window->clients()->button(2)->click();
  window->transport()->button(1)->click();
  // The store is fresh and holds no port, so the snippet carries 8722.
  const std::string expected = VXMMCPConfig::snippet(VXMMCPConfig::Client::vscode, VXMMCPConfig::Transport::http, 8722,
                                                     QCoreApplication::applicationFilePath().toStdString());
  EXPECT_EQ(window->configView()->toPlainText().toStdString(), expected);
  // No listener runs here, so the hint asks for the server to be started first. With a port given,
  // as in the 9001 case below, it names the running address instead.
  EXPECT_EQ(window->hint()->text().toStdString(),
            "Add to .vscode/mcp.json in your workspace. Start the HTTP server first: Settings ▸ MCP Server, or launch "
            "the binary with --mcp-http.");
  QApplication::clipboard()->setText("before");
  QTest::mouseClick(window->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
  QTest::mouseClick(window->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  // The window was only hidden by its close button; the same object comes back, so the pointer
  // taken earlier still serves.
  pane.showConnectionWindow();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->clients()->checkedId(), 2);  // the choices stay
  EXPECT_EQ(vxmMCPWindowHint(VXMMCPConfig::Transport::http, VXMMCPConfig::Client::claude, 9001),
            "Run this command in a terminal (Claude Code). The HTTP server is running at http://127.0.0.1:9001/mcp.");
  // The stdio hint leaves the port out even when one is given, since such a client starts its own
  // copy.
  EXPECT_EQ(vxmMCPWindowHint(VXMMCPConfig::Transport::stdio, VXMMCPConfig::Client::claude, 9001),
            "Add to claude_desktop_config.json (Claude ▸ Settings ▸ Developer).");
}

}  // namespace
