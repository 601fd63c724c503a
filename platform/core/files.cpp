#include "platform/core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// A name for a temporary file nobody else is likely to pick; O_EXCL settles
// the rare clash.
std::string temp_suffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[48];
  std::snprintf(buf, sizeof buf, ".tmp-%d-%u-%08llx", static_cast<int>(::getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(rng() & 0xffffffffULL));
  return buf;
}

void sync_folder(const std::filesystem::path& folder) {
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

// The pid a temporary name written by temp_suffix (or a writer of the same
// form) carries after its prefix: digits up to a '-'; 0 when there is none.
pid_t pid_after(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view rest = name.substr(prefix.size());
  long pid = 0;
  const auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (err != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-') return 0;
  return pid > 0 && pid < (1L << 22) ? static_cast<pid_t>(pid) : 0;
}

// The part of every temporary name for name before its pid: "." + name
// (cut so that a suffix of temp_suffix's longest still fits 255 bytes) +
// ".tmp-".
std::string temp_prefix_for(std::string_view name) {
  constexpr std::size_t kRoom = 255 - 1 - 48;
  if (name.size() > kRoom) {
    name = name.substr(0, kRoom);
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.remove_suffix(1);
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.remove_suffix(1);
  }
  return "." + std::string(name) + ".tmp-";
}

// A file being written beside the files of folder, to become name once
// whole. Where the folder's file system makes unnamed files (O_TMPFILE) it is
// one, so that a writer killed before it is done leaves nothing behind; it
// takes its temporary name (temp_name_for(name)) only once written and
// synchronised, just before it is renamed into place. Elsewhere it is made
// under that name from the start.
struct PendingFile {
  int fd = -1;
  bool unnamed = false;
  std::filesystem::path temp;  // once named
};

// Opens the pending file with mode once what dead writers left under name's
// temporary prefix went. False with ec set on failure.
bool open_pending(const std::filesystem::path& folder, const std::string& name, mode_t mode, PendingFile& file,
                  std::error_code& ec) {
  remove_dead_writers_files_for(folder / name);
  file.fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (file.fd >= 0) {
    // It is named through its /proc link; without /proc it could never be.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.fd);
    if (::access(link, F_OK) == 0) {
      file.unnamed = true;
      return true;
    }
    ::close(file.fd);
    file.fd = -1;
  }
  for (int tries = 0; tries < 16; ++tries) {
    file.temp = folder / temp_name_for(name);
    file.fd = ::open(file.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (file.fd >= 0) return true;
    if (errno != EEXIST) {
      ec = last_error();
      return false;
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

// Gives a whole unnamed pending file its temporary name beside name.
std::error_code name_pending(const std::filesystem::path& folder, const std::string& name, PendingFile& file) {
  if (!file.unnamed) return {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.fd);
  for (int tries = 0; tries < 16; ++tries) {
    const std::filesystem::path temp = folder / temp_name_for(name);
    if (::linkat(AT_FDCWD, link, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.temp = temp;
      file.unnamed = false;
      return {};
    }
    if (errno != EEXIST) return last_error();
  }
  return std::make_error_code(std::errc::file_exists);
}

// Closes the pending file; answers the close's error unless ec holds one.
void close_pending(PendingFile& file, std::error_code& ec) {
  if (::close(file.fd) != 0 && !ec) ec = last_error();
  file.fd = -1;
}

// Removes what a failed write left (nothing, when it was never named).
void drop_pending(const PendingFile& file) {
  if (!file.temp.empty()) ::unlink(file.temp.c_str());
}

}  // namespace

std::string temp_name_for(std::string_view name) {
  // temp_suffix begins with the ".tmp-" the prefix ends with.
  std::string temp = temp_prefix_for(name);
  temp.resize(temp.size() - 5);
  return temp + temp_suffix();
}

int remove_dead_writers_files_for(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  const int removed = remove_dead_writers_files(dfd, temp_prefix_for(path.filename().string()));
  ::close(dfd);
  return removed;
}

int remove_dead_writers_files(int dir_fd, std::string_view prefix) {
  if (prefix.empty()) return 0;
  const int listing = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    const pid_t pid = pid_after(name, prefix);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // running, or not ours to ask about
    names.emplace_back(name);
  }
  ::closedir(dir);
  const std::time_t minute_ago = std::time(nullptr) - 60;
  int removed = 0;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_mtim.tv_sec > minute_ago)
      continue;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code read_all(int fd, const std::function<std::error_code(std::string_view)>& sink) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (std::error_code ec = sink(std::string_view(buf, static_cast<std::size_t>(n)))) return ec;
  }
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::error_code& ec) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec = last_error();
    return std::nullopt;
  }
  std::string bytes;
  ec = read_all(fd, [&](std::string_view chunk) {
    bytes.append(chunk);
    return std::error_code{};
  });
  ::close(fd);
  if (ec) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                             std::error_code& ec) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ec = last_error();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
  } else if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::no_such_device);
  } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ec = std::make_error_code(std::errc::file_too_large);
  }
  if (ec) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  ec = read_all(fd, [&](std::string_view chunk) {
    if (bytes.size() + chunk.size() > max_bytes) return std::make_error_code(std::errc::file_too_large);
    bytes.append(chunk);
    return std::error_code{};
  });
  ::close(fd);
  if (ec) return std::nullopt;
  return bytes;
}

std::error_code write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomic(path, {bytes});
}

std::error_code write_file_atomic(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces) {
  if (path.empty() || !path.has_filename()) return std::make_error_code(std::errc::invalid_argument);
  const std::filesystem::path folder = path.parent_path();
  struct stat old {};
  const bool had_old = ::stat(path.c_str(), &old) == 0;
  const std::string name = path.filename().string();
  PendingFile file;
  std::error_code ec;
  if (!open_pending(folder, name, 0666, file, ec)) return ec;

  if (had_old && ::fchmod(file.fd, old.st_mode & 07777) != 0) ec = last_error();
  for (std::string_view piece : pieces)
    if (!ec) ec = write_all(file.fd, piece);
  if (!ec && ::fdatasync(file.fd) != 0) ec = last_error();
  if (!ec) ec = name_pending(folder, name, file);
  close_pending(file, ec);
  if (!ec && ::rename(file.temp.c_str(), path.c_str()) != 0) ec = last_error();
  if (ec) {
    drop_pending(file);
    return ec;
  }
  sync_folder(folder);
  return {};
}

std::error_code copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (to.empty() || !to.has_filename()) return std::make_error_code(std::errc::invalid_argument);
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return last_error();
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::error_code ec = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                                   : std::make_error_code(std::errc::no_such_device);
    ::close(in);
    return ec;
  }
  const std::filesystem::path folder = to.parent_path();
  const std::string name = to.filename().string();
  PendingFile file;
  std::error_code ec;
  if (!open_pending(folder, name, st.st_mode & 07777, file, ec)) {
    ::close(in);
    return ec;
  }
  ec = read_all(in, [fd = file.fd](std::string_view chunk) { return write_all(fd, chunk); });
  ::close(in);
  if (!ec && ::fdatasync(file.fd) != 0) ec = last_error();
  if (!ec) ec = name_pending(folder, name, file);
  close_pending(file, ec);
  if (!ec) ec = rename_noreplace(file.temp, to);
  if (ec) {
    drop_pending(file);
    return ec;
  }
  sync_folder(folder);
  return {};
}

std::error_code rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // A file system without the flag: a hard link never replaces either (this
  // road cannot move folders).
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  if (::unlink(from.c_str()) != 0) {
    const std::error_code ec = last_error();
    ::unlink(to.c_str());
    return ec;
  }
  return {};
}

std::optional<std::filesystem::path> claim_fresh_name(
    const std::filesystem::path& folder, std::string_view stem, std::string_view ext,
    const std::function<std::error_code(const std::filesystem::path&)>& attempt, std::error_code& ec) {
  for (int n = 1; n <= kMaxFreshNameTries; ++n) {
    std::string name(stem);
    if (n > 1) name += "-" + std::to_string(n);
    name += ext;
    const std::filesystem::path candidate = folder / name;
    ec = attempt(candidate);
    if (!ec) return candidate;
    if (ec != std::errc::file_exists) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path, std::string_view stamp,
                                                std::error_code& ec) {
  const std::string stem = path.filename().string() + ".unreadable-" + std::string(stamp);
  return claim_fresh_name(
      path.parent_path(), stem, "", [&](const std::filesystem::path& to) { return rename_noreplace(path, to); }, ec);
}

std::optional<std::filesystem::path> write_fresh_file(const std::filesystem::path& folder, std::string_view stem,
                                                      std::string_view ext, std::string_view bytes,
                                                      std::error_code& ec) {
  // The bytes are stored under a temporary name first and only then take the
  // fresh name, so that a writer killed mid-write never leaves part of a file
  // where readers look for whole ones.
  // One name for every fresh file's temporary one, as their stems are often
  // unique: any later fresh write into the folder clears what a killed one left.
  PendingFile file;
  ec.clear();
  if (!open_pending(folder, "fresh", 0600, file, ec)) return std::nullopt;
  ec = write_all(file.fd, bytes);
  if (!ec && ::fdatasync(file.fd) != 0) ec = last_error();
  if (!ec) ec = name_pending(folder, "fresh", file);
  close_pending(file, ec);
  std::optional<std::filesystem::path> made;
  if (!ec)
    made = claim_fresh_name(
        folder, stem, ext,
        [&](const std::filesystem::path& candidate) { return rename_noreplace(file.temp, candidate); }, ec);
  if (!made) {
    drop_pending(file);
    return std::nullopt;
  }
  sync_folder(folder);
  return made;
}

}  // namespace platform
