#include "platform/core/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}

std::optional<std::filesystem::path> xdg_base(const char* var, const char* home_default) {
  if (auto p = absolute_env(var)) return p;
  if (auto home = absolute_env("HOME")) return *home / home_default;
  return std::nullopt;
}

}  // namespace

AppFolders app_folders() {
  AppFolders f;
  if (auto config = xdg_base("XDG_CONFIG_HOME", ".config")) f.settings = *config / kAppFolderName;
  if (auto state = xdg_base("XDG_STATE_HOME", ".local/state")) {
    f.logs = *state / kAppFolderName / "logs";
    f.support_logs = *state / kAppFolderName / "supportLogs";
  }
  if (auto data = xdg_base("XDG_DATA_HOME", ".local/share")) f.app_support = *data / kAppFolderName;
  return f;
}

std::error_code create_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
  std::filesystem::path built;
  for (const auto& part : folder) {
    built /= part;
    if (::mkdir(built.c_str(), 0700) == 0) continue;
    const int err = errno;
    if (err != EEXIST) return {err, std::generic_category()};
    struct stat st {};
    if (::stat(built.c_str(), &st) != 0) return {errno, std::generic_category()};
    if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

std::optional<std::filesystem::path> runtime_folder() {
  if (auto set = absolute_env("XDG_RUNTIME_DIR")) return set;
  std::string user;
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name && !std::strchr(found->pw_name, '/'))
    user = found->pw_name;
  else
    user = std::to_string(::getuid());
  const std::filesystem::path folder = absolute_env("TMPDIR").value_or("/tmp") / ("runtime-" + user);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Not followed through a link: someone else's link in a shared /tmp must not lend its target.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> make_private_temp_folder(std::string_view prefix, std::error_code& ec) {
  std::string tmpl = absolute_env("TMPDIR").value_or("/tmp").string();
  tmpl += '/';
  tmpl += prefix;
  tmpl += "-XXXXXX";
  // mkdtemp creates the folder with mode 0700 under a name nobody held before.
  if (!::mkdtemp(tmpl.data())) {
    ec = {errno, std::generic_category()};
    return std::nullopt;
  }
  ec.clear();
  return std::filesystem::path(tmpl);
}

}  // namespace platform
