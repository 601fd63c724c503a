#include "platform/core/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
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

std::filesystem::path temp_folder() { return absolute_env("TMPDIR").value_or("/tmp"); }

namespace {

constexpr std::string_view kOwnedPrefix = "vxm-tmp-";

// The start time of process pid in clock ticks since boot (field 22 of its
// /proc stat line); nothing when it does not run in this pid namespace.
std::optional<unsigned long long> process_start(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  // The command name in parentheses may hold anything: fields count from its last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return std::nullopt;
  for (int field = 2; field < 22 && p; ++field) p = std::strchr(p + 1, ' ');
  if (!p) return std::nullopt;
  unsigned long long start = 0;
  const auto [end, err] = std::from_chars(p + 1, buf + n, start);
  if (err != std::errc() || end == p + 1) return std::nullopt;
  return start;
}

// Reads "<digits>-" at the front of rest, moving past it.
std::optional<unsigned long long> number_then_dash(std::string_view& rest) {
  unsigned long long v = 0;
  const auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (err != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-')
    return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
  return v;
}

// Whether name is of the owned naming and its owner no longer runs.
bool owner_gone(std::string_view name) {
  if (name.substr(0, kOwnedPrefix.size()) != kOwnedPrefix) return false;
  std::string_view rest = name.substr(kOwnedPrefix.size());
  const auto pid = number_then_dash(rest);
  const auto start = number_then_dash(rest);
  if (!pid || !start || *pid == 0 || *pid >= (1ULL << 22)) return false;
  const auto running = process_start(static_cast<pid_t>(*pid));
  return !running || *running != *start;
}

// Removes the entry name of the folder open at dir_fd, a folder's contents
// first; links are removed, never followed (each folder is opened with
// O_NOFOLLOW relative to the one holding it).
bool remove_entry_at(int dir_fd, const char* name, int depth) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;
  if (depth > 64) return false;
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  bool ok = true;
  for (const std::string& inner : names) ok = remove_entry_at(::dirfd(dir), inner.c_str(), depth + 1) && ok;
  ::closedir(dir);
  return ok && (::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

}  // namespace

std::optional<std::filesystem::path> make_owned_folder(const std::filesystem::path& parent, std::string_view tag,
                                                       std::error_code& ec) {
  static const unsigned long long start = process_start(::getpid()).value_or(0);
  std::string tmpl = (parent / kOwnedPrefix).string();
  tmpl += std::to_string(::getpid()) + "-" + std::to_string(start) + "-";
  for (char c : tag) tmpl += c == '/' ? '_' : c;
  if (!tag.empty() && tag.back() != '-') tmpl += '-';
  tmpl += "XXXXXX";
  // mkdtemp creates the folder with mode 0700 under a name nobody held before.
  if (!::mkdtemp(tmpl.data())) {
    ec = {errno, std::generic_category()};
    return std::nullopt;
  }
  ec.clear();
  return std::filesystem::path(tmpl);
}

std::optional<std::filesystem::path> make_private_temp_folder(std::string_view tag, std::error_code& ec) {
  return make_owned_folder(temp_folder(), tag, ec);
}

int remove_dead_owners_folders(const std::filesystem::path& parent) {
  const std::filesystem::path folder = parent.empty() ? temp_folder() : parent;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (owner_gone(e->d_name)) names.emplace_back(e->d_name);
  int removed = 0;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    if (remove_entry_at(::dirfd(dir), name.c_str(), 0)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
