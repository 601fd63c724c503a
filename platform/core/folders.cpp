#include "platform/core/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

struct NamedOwner {
  pid_t pid;
  unsigned long long start;
};

// The owner a name of the owned naming gives, or nothing.
std::optional<NamedOwner> named_owner(std::string_view name) {
  if (name.substr(0, kOwnedPrefix.size()) != kOwnedPrefix) return std::nullopt;
  std::string_view rest = name.substr(kOwnedPrefix.size());
  const auto pid = number_then_dash(rest);
  const auto start = number_then_dash(rest);
  if (!pid || !start || *pid == 0 || *pid >= (1ULL << 22)) return std::nullopt;
  return NamedOwner{static_cast<pid_t>(*pid), *start};
}

// Whether the owner the name gives no longer runs in this pid namespace
// (which says nothing of a process in another one sharing the folder).
bool named_owner_gone(const NamedOwner& owner) {
  const auto running = process_start(owner.pid);
  return !running || *running != owner.start;
}

// "<parent>/vxm-tmp-<pid>-<start>-<tag>-XXXXXX", for mkdtemp.
std::string owned_template(const std::filesystem::path& parent, std::string_view tag) {
  // Read once a process (a forked child reads its own).
  static std::atomic<unsigned long long> cached{0};
  const pid_t self = ::getpid();
  unsigned long long pid_and_start = cached.load();
  if (pid_and_start >> 40 != static_cast<unsigned long long>(self)) {
    pid_and_start = (static_cast<unsigned long long>(self) << 40) | (process_start(self).value_or(0) & ((1ULL << 40) - 1));
    cached.store(pid_and_start);
  }
  const unsigned long long start = pid_and_start & ((1ULL << 40) - 1);
  std::string tmpl = (parent / kOwnedPrefix).string();
  tmpl += std::to_string(self) + "-" + std::to_string(start) + "-";
  for (char c : tag) tmpl += c == '/' ? '_' : c;
  if (!tag.empty() && tag.back() != '-') tmpl += '-';
  tmpl += "XXXXXX";
  return tmpl;
}

// Ownership that the sweep tests rather than infers: the process holds each
// folder it makes open and flocked for as long as the folder is there,
// released by the kernel however the process ends. A folder whose lock
// someone holds is left, whatever pid namespace its owner runs in and
// whatever its pid means here.
class OwnedFolderLocks {
 public:
  enum class Hold { held, taken, unlockable };

  // Opens and locks the folder just made at path. taken: a sweep took it in
  // the moment between (it looked dead from another pid namespace).
  Hold hold(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Hold::taken : Hold::unlockable;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? Hold::taken : Hold::unlockable;
    }
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);  // removed meanwhile
      return Hold::taken;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // Folders removed since (their users remove them as they please) let their descriptors go.
    const pid_t self = ::getpid();
    std::erase_if(held_, [&](const Held& h) {
      struct stat gone {};
      if (h.owner != self) return true;  // a forked child's inherited ones are its parent's
      if (::fstat(h.fd, &gone) == 0 && gone.st_nlink > 0) return false;
      ::close(h.fd);
      return true;
    });
    held_.push_back({self, fd});
    return Hold::held;
  }

 private:
  struct Held {
    pid_t owner;
    int fd;
  };
  std::mutex mutex_;
  std::vector<Held> held_;
};

OwnedFolderLocks& owned_folder_locks() {
  static auto* locks = new OwnedFolderLocks;  // held to the very end of the process
  return *locks;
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
  for (int attempt = 0;; ++attempt) {
    std::string name = owned_template(parent, tag);
    // mkdtemp creates the folder with mode 0700 under a name nobody held before.
    if (!::mkdtemp(name.data())) {
      ec = {errno, std::generic_category()};
      return std::nullopt;
    }
    // Without its lock (a file system without flock) the folder is still
    // told apart by its name, as before.
    if (owned_folder_locks().hold(name.c_str()) == OwnedFolderLocks::Hold::taken && attempt < 8) continue;
    ec.clear();
    return std::filesystem::path(name);
  }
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
  std::vector<std::pair<std::string, NamedOwner>> names;
  while (const dirent* e = ::readdir(dir))
    if (const auto owner = named_owner(e->d_name)) names.emplace_back(e->d_name, *owner);
  int removed = 0;
  for (const auto& [name, owner] : names) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    if (!S_ISDIR(st.st_mode)) {
      // A file or a link of the naming: by its name alone.
      if (named_owner_gone(owner) && remove_entry_at(::dirfd(dir), name.c_str(), 0)) ++removed;
      continue;
    }
    const int inner = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    // A held lock is a living owner. A free one is a dead owner's, or one
    // made before folders were locked whose owner the name tells; the lock
    // is held on while the folder goes, so that an owner making it just now
    // makes another.
    if (::flock(inner, LOCK_EX | LOCK_NB) == 0 && named_owner_gone(owner) &&
        remove_entry_at(::dirfd(dir), name.c_str(), 0))
      ++removed;
    ::close(inner);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
