#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/folders.h"
#include "platform/platform_test_util.h"

namespace platform {
namespace {

using test::ScopedEnv;
using test::TempFolder;
namespace fs = std::filesystem;

TEST(AppFolders, XdgBasesFallBackToTheHomeDefaults) {
  using O = std::optional<std::string>;
  struct Case {
    const char* name;
    O home, config, state, data;
    O want_settings, want_logs, want_support, want_data;
  } cases[] = {
      {"all set", "/h", "/c", "/s", "/d", "/c/vxm", "/s/vxm/logs", "/s/vxm/supportLogs", "/d/vxm"},
      {"unset", "/h", {}, {}, {}, "/h/.config/vxm", "/h/.local/state/vxm/logs", "/h/.local/state/vxm/supportLogs",
       "/h/.local/share/vxm"},
      {"empty", "/h", "", "", "", "/h/.config/vxm", "/h/.local/state/vxm/logs", "/h/.local/state/vxm/supportLogs",
       "/h/.local/share/vxm"},
      {"relative", "/h", "c", "s", "d", "/h/.config/vxm", "/h/.local/state/vxm/logs",
       "/h/.local/state/vxm/supportLogs", "/h/.local/share/vxm"},
      {"no home, bases set", {}, "/c", "/s", "/d", "/c/vxm", "/s/vxm/logs", "/s/vxm/supportLogs", "/d/vxm"},
      {"no home", {}, {}, {}, {}, {}, {}, {}, {}},
      {"relative home", "h", {}, "", "x", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv home("HOME", c.home), config("XDG_CONFIG_HOME", c.config), state("XDG_STATE_HOME", c.state),
        data("XDG_DATA_HOME", c.data);
    const AppFolders f = app_folders();
    auto str = [](const std::optional<std::filesystem::path>& p) { return p ? O(p->string()) : O(); };
    EXPECT_EQ(str(f.settings), c.want_settings);
    EXPECT_EQ(str(f.logs), c.want_logs);
    EXPECT_EQ(str(f.support_logs), c.want_support);
    EXPECT_EQ(str(f.app_support), c.want_data);
  }
}

TEST(AppFolders, CreateFoldersMakesPrivateFoldersAndRefusesFiles) {
  TempFolder tmp;
  const auto deep = tmp.path() / "a" / "b";
  ASSERT_FALSE(create_folders(deep));
  struct stat st {};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(create_folders(deep)) << "an existing folder is fine";

  test::spit(tmp.path() / "file", "x");
  EXPECT_EQ(create_folders(tmp.path() / "file" / "sub"), std::errc::not_a_directory);
}

TEST(AppFolders, PrivateTemporaryFolderIsFreshAndOnlyOurs) {
  TempFolder tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  std::error_code ec;
  const auto a = make_private_temp_folder("logs", ec);
  const auto b = make_private_temp_folder("logs", ec);
  ASSERT_TRUE(a && b) << ec.message();
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), tmp.path());
  EXPECT_EQ(a->filename().string().rfind("vxm-tmp-" + std::to_string(::getpid()) + "-", 0), 0u) << *a;
  struct stat st {};
  ASSERT_EQ(::lstat(a->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

// The start time /proc gives pid, as the owner's name carries it.
std::string folders_test_start_of(pid_t pid) {
  const std::string stat = test::slurp("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return field;
}

// A process that has just ended: its pid and start time, read while it is a zombie.
std::pair<pid_t, std::string> folders_test_dead_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  ::waitid(P_PID, child, &info, WEXITED | WNOWAIT);
  std::string start = folders_test_start_of(child);
  ::waitpid(child, nullptr, 0);
  return {child, start};
}

// What the start-up sweep removes: this user's folders, files and links of
// the owned naming whose owner is gone (or whose pid now belongs to a later
// process); a running owner's folder, another naming and the targets of
// links stay.
TEST(AppFolders, DeadOwnersFoldersGoAndNothingElse) {
  TempFolder tmp;
  TempFolder outside;
  test::spit(outside.path() / "kept", "x");
  const auto [dead, dead_start] = folders_test_dead_process();
  ASSERT_FALSE(dead_start.empty());
  const std::string dead_name = "vxm-tmp-" + std::to_string(dead) + "-" + dead_start + "-";
  const std::string self_start = folders_test_start_of(::getpid());
  const fs::path deadFolder = tmp.path() / (dead_name + "mcp-a1b2c3");
  fs::create_directories(deadFolder / "inner" / "deeper");
  test::spit(deadFolder / "export.docx", "half a document");
  fs::create_directory_symlink(outside.path(), deadFolder / "inner" / "out");
  const fs::path plantedLink = tmp.path() / (dead_name + "link-zzzzzz");
  fs::create_directory_symlink(outside.path(), plantedLink);
  const fs::path deadFile = tmp.path() / (dead_name + "print-qqqqqq");
  test::spit(deadFile, "spool");
  // This pid with another start time: a process that ended before this one was given its pid.
  const fs::path reused = tmp.path() / ("vxm-tmp-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::stoull(self_start) + 1) + "-x-rrrrrr");
  fs::create_directory(reused);

  std::error_code ec;
  const auto live = make_owned_folder(tmp.path(), "mcp", ec);
  ASSERT_TRUE(live) << ec.message();
  const std::vector<fs::path> kept = {
      *live,
      tmp.path() / "vxm-mcp-abcdef",                              // another naming
      tmp.path() / ("vxm-tmp-" + std::to_string(dead) + "-x-mm"),  // no start time: not of the naming
      tmp.path() / "vxm-tmp-0-1-zero-aaaaaa",
  };
  for (const fs::path& p : kept)
    if (p != *live) fs::create_directory(p);
  // Another user's folder under a dead owner's name (made so only where this test may give it away).
  const fs::path others = tmp.path() / (dead_name + "other-user-oooooo");
  if (::geteuid() == 0) {
    fs::create_directory(others);
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  }

  EXPECT_EQ(remove_dead_owners_folders(tmp.path()), 4);
  for (const fs::path& p : {deadFolder, plantedLink, deadFile, reused})
    EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  for (const fs::path& p : kept) EXPECT_TRUE(fs::is_directory(fs::symlink_status(p))) << p;
  if (::geteuid() == 0) { EXPECT_TRUE(fs::is_directory(others)) << "another user's is never removed"; }
  EXPECT_EQ(test::slurp(outside.path() / "kept"), "x") << "a link's target is never entered";
  EXPECT_EQ(remove_dead_owners_folders(tmp.path()), 0);

  // With no folder named, the system's temporary folder is swept.
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  fs::create_directory(deadFolder);
  EXPECT_EQ(remove_dead_owners_folders(), 1);
  EXPECT_FALSE(fs::exists(deadFolder));
}

// Runs in a child: makes an owned folder in parent (from inside pid, user
// and mount namespaces of its own when asked, with its own /proc, as in a
// container sharing /tmp), writes its path to report and lives until go
// closes. Writes "skip: <why>" instead when the namespaces cannot be had.
[[noreturn]] void folders_test_holder(const fs::path& parent, bool own_namespace, int report, int go) {
  auto say = [&](const std::string& text) {
    const ssize_t w = ::write(report, text.data(), text.size());
    (void)w;
  };
  if (own_namespace) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) {
      say(std::string("skip: no user and pid namespaces here (") + std::strerror(errno) + ")");
      ::_exit(0);
    }
    test::spit("/proc/self/setgroups", "deny");
    test::spit("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    test::spit("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    const pid_t inner = ::fork();  // the namespace's first process
    if (inner != 0) {
      ::close(report);
      int status = 0;
      if (inner > 0) ::waitpid(inner, &status, 0);
      ::_exit(0);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
      say(std::string("skip: no /proc of its own in the namespace (") + std::strerror(errno) + ")");
      ::_exit(0);
    }
  }
  std::error_code ec;
  const auto folder = make_owned_folder(parent, "held", ec);
  say(folder ? folder->string() : "failed: " + ec.message());
  ::close(report);
  char c;
  while (::read(go, &c, 1) > 0) {
  }
  ::_exit(0);
}

// The sweep takes a folder only when it can take its owner's lock: one whose
// owner lives on under a name that looks dead from here (a pid the test
// renamed it to, or a process of another pid namespace sharing the folder)
// is left, and removed once its owner has ended.
TEST(AppFolders, AFolderWhoseOwnerLivesIsLeftWhateverItsNameSays) {
  for (const bool own_namespace : {false, true}) {
    SCOPED_TRACE(own_namespace ? "owner in another pid namespace" : "owner renamed to a dead pid");
    TempFolder tmp;
    int report[2], go[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      ::close(report[0]);
      ::close(go[1]);
      folders_test_holder(tmp.path(), own_namespace, report[1], go[0]);
    }
    ::close(report[1]);
    ::close(go[0]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    auto end_holder = [&] {
      ::close(go[1]);
      ::waitpid(holder, nullptr, 0);
    };
    if (said.rfind("skip: ", 0) == 0) {
      end_holder();
      std::cout << "[ SKIPPED  ] " << said << "\n";
      continue;
    }
    fs::path held(said);
    if (!fs::is_directory(held)) {
      end_holder();
      FAIL() << said;
    }
    if (!own_namespace) {
      const auto [dead, dead_start] = folders_test_dead_process();
      const fs::path renamed = tmp.path() / ("vxm-tmp-" + std::to_string(dead) + "-" + dead_start + "-held-abcdef");
      fs::rename(held, renamed);
      held = renamed;
    } else {
      // Named for its first process, pid 1 there: here pid 1 started at another time.
      const std::string name = held.filename().string();
      const std::string start = name.substr(std::strlen("vxm-tmp-1-"), name.find('-', 10) - 10);
      ASSERT_EQ(name.rfind("vxm-tmp-1-", 0), 0u) << name;
      ASSERT_NE(start, folders_test_start_of(1)) << "the name would not look dead from here";
    }
    EXPECT_EQ(remove_dead_owners_folders(tmp.path()), 0);
    EXPECT_TRUE(fs::is_directory(held)) << "a living owner's folder was removed";
    end_holder();
    EXPECT_EQ(remove_dead_owners_folders(tmp.path()), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(held)));
    for (const auto& e : fs::directory_iterator(tmp.path())) ADD_FAILURE() << "left: " << e.path().filename();
  }
}

// Without $XDG_RUNTIME_DIR the runtime folder is a replacement private to the
// user under the temporary folder: made 0700, a wider one narrowed, and none
// when the name is a link or a file (someone else's in a shared /tmp).
TEST(AppFolders, RuntimeFolderIsTheSetOneOrAPrivateReplacement) {
  TempFolder tmp;
  ScopedEnv temp("TMPDIR", tmp.path().string());
  {
    ScopedEnv set("XDG_RUNTIME_DIR", std::string("/run/user/4242"));
    EXPECT_EQ(runtime_folder(), std::filesystem::path("/run/user/4242"));
  }
  ScopedEnv unset("XDG_RUNTIME_DIR", std::nullopt);
  const std::optional<std::filesystem::path> made = runtime_folder();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->parent_path(), tmp.path());
  EXPECT_EQ(made->filename().string().rfind("runtime-", 0), 0u) << *made;
  struct stat st {};
  ASSERT_EQ(::lstat(made->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  ::chmod(made->c_str(), 0755);
  EXPECT_EQ(runtime_folder(), made) << "found again";
  ASSERT_EQ(::lstat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "given its private mode back";

  std::filesystem::remove(*made);
  std::filesystem::create_directory(tmp.path() / "elsewhere");
  std::filesystem::create_directory_symlink(tmp.path() / "elsewhere", *made);
  EXPECT_FALSE(runtime_folder()) << "a link is not followed";
  std::filesystem::remove(*made);
  test::spit(*made, "x");
  EXPECT_FALSE(runtime_folder()) << "a file is no folder";
}

}  // namespace
}  // namespace platform
