// One GUI instance: requests, hand-over through the socket, stale sockets.
#include "app/shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/platform_test_util.h"
#include "canvas/view/qt_env.h"

namespace {

// Tests how a second launch passes its files to the instance already running. A request is JSON
// with the sender's working folder and its arguments, and the socket's path comes from the display
// and a private runtime folder. In the hand-over tests the first instance listens on the test's
// main thread while a second thread calls the blocking hand-over. The main thread therefore has to
// keep processing Qt events until the answer is in, and only then joins the thread.
TEST(SingleInstance, RequestsResolveAgainstTheSendersFolder) {
  struct Case {
    const char* json;
    std::optional<std::vector<std::string>> args;
  } const cases[] = {
      {R"({"cwd":"/home/u","args":["a.svg","/abs/b.pdf","file:///x/c.pdf","../d.svg",""]})",
       std::vector<std::string>{"/home/u/a.svg", "/abs/b.pdf", "file:///x/c.pdf", "/home/d.svg"}},
      {R"({"cwd":"relative","args":["a.svg","/b.svg"]})", std::vector<std::string>{"/b.svg"}},
      {R"({"cwd":"/","args":[]})", std::vector<std::string>{}},
      {R"({"cwd":"/","args":[1]})", std::nullopt},
      {R"({"args":[]})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {"not json", std::nullopt},
  };
  // With the folder "/home/u", "a.svg" becomes "/home/u/a.svg" and "../d.svg" becomes
  // "/home/d.svg", while the empty argument is dropped. A relative sender folder can't resolve
  // anything, so only the absolute "/b.svg" is left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The optional keeps two outcomes apart: an empty list is a valid request without files, and
    // nullopt is a request that could not be read.
    EXPECT_EQ(VXMSingleInstance::parseRequest(c.json), c.args);
  }
}

TEST(SingleInstance, SocketNeedsAPrivateRuntimeFolder) {
  test::TempFolder dir;
  test::ScopedEnv display("DISPLAY", std::string(":42.0"));
  // With no Wayland display set, the name comes from DISPLAY alone: ":42.0" becomes "_42_0", the
  // colon and the dot each turning into an underscore.
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  ::chmod(dir.path().c_str(), 0700);
  {
    test::ScopedEnv run("XDG_RUNTIME_DIR", dir.path().string());
    EXPECT_EQ(VXMSingleInstance::socketPath(), (dir.path() / "vxm-_42_0.sock").string());
    ::chmod(dir.path().c_str(), 0755);
    // Only the mode has changed since the check above. A folder that others can read gives no path
    // at all, and the temporary replacement is not used while the variable is set.
    EXPECT_FALSE(VXMSingleInstance::socketPath());
  }
  // Without the variable: the private replacement under the temporary folder.
  test::TempFolder tmp;
  test::ScopedEnv temp("TMPDIR", tmp.path().string());
  test::ScopedEnv none("XDG_RUNTIME_DIR", std::nullopt);
  const std::optional<std::string> fallback = VXMSingleInstance::socketPath();
  ASSERT_TRUE(fallback);
  const std::filesystem::path folder = std::filesystem::path(*fallback).parent_path();
  EXPECT_EQ(folder.parent_path(), tmp.path());
  EXPECT_EQ(std::filesystem::path(*fallback).filename(), "vxm-_42_0.sock");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "private to the user";
}

// With $XDG_RUNTIME_DIR unset, a second launch still finds the first: both
// take the same private replacement folder.
TEST(SingleInstance, WithoutARuntimeFolderVariableASecondLaunchStillHandsOver) {
  vxmTestApp();
  test::TempFolder tmp;
  test::ScopedEnv temp("TMPDIR", tmp.path().string());
  test::ScopedEnv none("XDG_RUNTIME_DIR", std::nullopt);
  test::ScopedEnv display("DISPLAY", std::string(":43"));
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const std::optional<std::string> path = VXMSingleInstance::socketPath();
  ASSERT_TRUE(path);
  VXMSingleInstance first;
  std::vector<std::vector<std::string>> received;
  ASSERT_TRUE(first.listen(*path, [&](const std::vector<std::string>& args) { received.push_back(args); }));
  // -1 means the second thread has not finished; the boolean answer then stores 0 or 1.
  std::atomic<int> answered{-1};
  std::thread second([&] {
    const std::optional<std::string> found = VXMSingleInstance::socketPath();
    answered = found && VXMSingleInstance::handOver(*found, "/work", {"b.pdf"}, 5000);
  });
  QElapsedTimer t;
  t.start();
  // Both conditions are awaited, as the answer on the other thread and the callback here may be
  // seen in either order. The time limit turns a lost answer into a failed check instead of an
  // endless loop.
  while ((answered < 0 || received.empty()) && t.elapsed() < 8000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  second.join();
  EXPECT_EQ(answered, 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], std::vector<std::string>{"/work/b.pdf"});
}

TEST(SingleInstance, ASecondLaunchHandsItsFilesOverAndAStaleSocketNeverBlocks) {
  vxmTestApp();
  test::TempFolder dir;
  const std::string path = (dir.path() / "vxm-test.sock").string();
  // A stale socket: bound once, nobody listening any more.
  {
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // what a crashed instance would leave.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  EXPECT_FALSE(VXMSingleInstance::handOver(path, "/w", {"a.svg"}, 500));

  VXMSingleInstance first;
  std::vector<std::vector<std::string>> received;
  // Listening has to succeed although the stale socket file still occupies the path.
  ASSERT_TRUE(first.listen(path, [&](const std::vector<std::string>& args) { received.push_back(args); }));

  std::atomic<int> answered{-1};
  std::thread second([&] { answered = VXMSingleInstance::handOver(path, "/work", {"b.pdf", "/x/c.svg"}, 5000); });
  QElapsedTimer t;
  t.start();
  while (answered < 0 && t.elapsed() < 8000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  second.join();
  EXPECT_EQ(answered, 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (std::vector<std::string>{"/work/b.pdf", "/x/c.svg"}));

  // A malformed request is dropped unanswered.
  std::atomic<int> reply{-1};
  std::thread bad([&] {
    QLocalSocket raw;
    raw.connectToServer(QString::fromStdString(path));
    // Returning early leaves the reply at -1, so the wait below runs out and the check for 0
    // fails.
    if (!raw.waitForConnected(2000)) return;
    raw.write("{\"cwd\": 5}\n");
    raw.waitForBytesWritten(2000);
    // No answer is expected, so this wait ends by timeout or by a closed connection, and the empty
    // read then counts as 0.
    raw.waitForReadyRead(1500);
    reply = raw.readAll().startsWith("ok") ? 1 : 0;
  });
  t.restart();
  while (reply < 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  bad.join();
  EXPECT_EQ(reply, 0);
  EXPECT_EQ(received.size(), 1u);

  // The socket is its user's alone, and the folder it was bound in is gone
  // (removed on a worker): the socket is all the listening leaves.
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a socket would not pass as the socket
  // itself.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto left = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    return names;
  };
  // The worker may still be removing the folder, so the listing is polled for up to five seconds
  // before the exact check.
  for (t.restart(); left().size() > 1 && t.elapsed() < 5000;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(left(), std::vector<std::string>{"vxm-test.sock"});
  // Closing (a relaunch) removes the socket: the next launch listens itself.
  first.close();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  // With no socket file left, the hand-over reports false and the caller knows to start up as the
  // first instance.
  EXPECT_FALSE(VXMSingleInstance::handOver(path, "/w", {"a.svg"}, 500));
}

}  // namespace
