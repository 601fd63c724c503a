#include "app/log/log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/serial_queue.h"
#include "platform/tolvendi/app_info.h"
#include "platform/tolvendi/logger.h"

namespace vxm {

namespace fs = std::filesystem;
using tolvendi::ALog;

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::error_code last_error() { return {errno, std::generic_category()}; }

// The logs folder: the one asked for, else a private temporary folder.
fs::path resolve_folder(const VXMLogFileOptions& options) {
  std::optional<fs::path> folder;
  if (options.folder)
    folder = fs::path(*options.folder);
  else
    folder = platform::app_folders().logs;
  if (folder) {
    const std::error_code ec = platform::create_folders(*folder);
    if (!ec) return *folder;
    ALog.log_error("VXMLogFile: the logs folder " + folder->string() + " cannot be made (" + ec.message() +
                   "); a private temporary folder takes its place");
  }
  std::error_code ec;
  if (auto temp = platform::make_private_temp_folder("logs", ec)) return *temp;
  ALog.log_error("VXMLogFile: no folder for the log files (" + ec.message() + "); lines go nowhere");
  return {};
}

// Opens "latest.log" for writing, emptied. Anything there that is not a
// regular file we can open without following a link (a link, a folder, a
// pipe, ...) is moved aside first and a new file made in its place.
int open_latest(const fs::path& path, const std::string& stamp) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      if (::ftruncate(fd, 0) == 0) return fd;
    }
    ::close(fd);
  } else if (errno == ENOENT) {
    return -1;  // the folder itself is missing
  }
  std::error_code ec;
  const auto aside = platform::move_aside(path, stamp, ec);
  if (!aside) {
    ALog.log_error("VXMLogFile: " + path.string() + " cannot be opened or moved aside (" + ec.message() + ")");
    return -1;
  }
  ALog.log_error("VXMLogFile: " + path.string() + " was not a log file we could open; it was moved to " +
                 aside->string());
  return ::open(path.c_str(), kCreateFlags, 0600);
}

bool is_launch_log(std::string_view name) {
  if (name.empty() || name[0] == '.' || !name.starts_with("launch-")) return false;
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "log";
}

// Keeps the newest keep launch files of folder (by modification time, then
// by name, newest first) and this launch's own; deletes the rest. Failures
// are skipped.
void prune_launch_logs(const fs::path& folder, std::size_t keep, const std::string& own) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  struct Entry {
    std::string name;
    std::int64_t mtime_ns;
  };
  std::vector<Entry> entries;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (!is_launch_log(e->d_name)) continue;
    struct stat st {};
    // A date that cannot be read counts as the most distant past.
    std::int64_t t = INT64_MIN;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      t = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    entries.push_back({e->d_name, t});
  }
  if (entries.size() > keep) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.mtime_ns != b.mtime_ns ? a.mtime_ns > b.mtime_ns : a.name > b.name;
    });
    for (std::size_t i = keep; i < entries.size(); ++i)
      if (entries[i].name != own) ::unlinkat(dfd, entries[i].name.c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

struct VXMLogFile::State {
  std::function<platform::TimePoint()> clock;
  std::string latest_path, launch_path;
  int launch_fd = -1, latest_fd = -1;
  // Folding state, touched only on the queue.
  std::optional<std::string> dedupe_last;
  std::int64_t dedupe_count = 0;
  std::unique_ptr<platform::SerialQueue> queue;

  // Writes text to both files, then synchronises each; one file failing never
  // keeps the text from the other.
  void write_raw(const std::string& text, bool synchronise = true) {
    for (int fd : {launch_fd, latest_fd})
      if (fd >= 0) platform::write_all(fd, text);
    if (!synchronise) return;
    for (int fd : {launch_fd, latest_fd})
      if (fd >= 0) ::fdatasync(fd);
  }

  void fold(std::string line, platform::TimePoint when, bool synchronise) {
    if (dedupe_last && line == *dedupe_last) {
      ++dedupe_count;
      return;
    }
    const std::string stamp = platform::format_clock_millis(when);
    if (dedupe_last && dedupe_count >= 1) {
      write_raw(stamp + " " + *dedupe_last + " (x" + std::to_string(dedupe_count + 1) + ")\n", synchronise);
      dedupe_count = 0;
    }
    write_raw(stamp + " " + line + "\n", synchronise);
    dedupe_last = std::move(line);
  }
};

VXMLogFile::VXMLogFile(VXMLogFileOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.clock = options.clock ? std::move(options.clock) : [] { return platform::Clock::now(); };
  s.queue = std::make_unique<platform::SerialQueue>("com.vexmira.logfile");

  const fs::path folder = resolve_folder(options);
  const std::string stamp = platform::format_local_time(s.clock(), "%Y%m%d-%H%M%S");
  if (!folder.empty()) {
    s.latest_path = (folder / "latest.log").string();
    // A launch in the same second as an earlier one takes the next free name
    // instead of emptying that launch's file.
    std::error_code ec;
    if (auto launch = platform::claim_fresh_name(
            folder, "launch-" + stamp, ".log",
            [&](const fs::path& p) -> std::error_code {
              s.launch_fd = ::open(p.c_str(), kCreateFlags, 0600);
              return s.launch_fd >= 0 ? std::error_code{} : last_error();
            },
            ec))
      s.launch_path = launch->string();
    else
      ALog.log_error("VXMLogFile: no launch log file in " + folder.string() + " (" + ec.message() + ")");
    s.latest_fd = open_latest(s.latest_path, stamp);
    prune_launch_logs(folder, options.keep, fs::path(s.launch_path).filename().string());
  }

  const tolvendi::TLBundle& bundle = tolvendi::TLBundle::main();
  const std::string version = options.short_version ? *options.short_version
                                                     : bundle.releaseVersionNumber().value_or("?");
  const std::string build = options.build ? *options.build : bundle.buildVersionNumber().value_or("?");
  std::string banner = "=== vxm launch " + stamp + " \u2014 v" + version + " (" + build + ") ===\n";
  s.queue->async([state = state_.get(), banner = std::move(banner)] { state->write_raw(banner); });

  ALog.log_info("VXMLogFile latest.log: " + s.latest_path);
}

VXMLogFile::~VXMLogFile() {
  state_->queue.reset();  // writes every queued line first
  for (int fd : {state_->launch_fd, state_->latest_fd})
    if (fd >= 0) ::close(fd);
}

VXMLogFile& VXMLogFile::shared() {
  static VXMLogFile log{VXMLogFileOptions{}};
  return log;
}

void VXMLogFile::write(std::string_view tag, std::string_view message, bool synchronise) noexcept {
  try {
    const platform::TimePoint when = state_->clock();
    std::string line;
    line.reserve(tag.size() + message.size() + 3);
    line.append("[").append(tag).append("] ").append(message);
    state_->queue->async([state = state_.get(), line = std::move(line), when, synchronise]() mutable {
      state->fold(std::move(line), when, synchronise);
    });
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
  }
}

const std::string& VXMLogFile::latest_path() const { return state_->latest_path; }

const std::string& VXMLogFile::launch_path() const { return state_->launch_path; }

void VXMLogFile::flush() { state_->queue->wait_idle(); }

}  // namespace vxm
