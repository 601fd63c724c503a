#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/folders.h"
#include "platform/platform_test_util.h"

namespace platform {
namespace {

using test::ScopedEnv;
using test::TempFolder;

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
  const auto a = make_private_temp_folder("vxm-logs", ec);
  const auto b = make_private_temp_folder("vxm-logs", ec);
  ASSERT_TRUE(a && b) << ec.message();
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), tmp.path());
  struct stat st {};
  ASSERT_EQ(::lstat(a->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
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
