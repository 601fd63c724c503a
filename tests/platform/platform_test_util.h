// Test support for the platform and application layers: temporary folders,
// environment overrides and a throw-away home.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/folders.h"
#include "platform/core/unified_log.h"

namespace test {

// A fresh folder removed with its content at the end of the scope, named
// for this process as the program's own temporary folders are, so that what
// a killed test (a death test's child) left goes when the next test program
// makes its first one.
class TempFolder {
 public:
  TempFolder() {
    static const int swept = platform::remove_dead_owners_folders();
    (void)swept;
    std::error_code ec;
    const std::optional<std::filesystem::path> made = platform::make_private_temp_folder("test", ec);
    if (!made) std::abort();
    path_ = *made;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// HOME in a temporary folder with the XDG base variables unset, so every
// application folder falls under it.
class TempHome {
 public:
  TempHome()
      : home_("HOME", root_.path().string()),
        config_("XDG_CONFIG_HOME", std::nullopt),
        state_("XDG_STATE_HOME", std::nullopt),
        data_("XDG_DATA_HOME", std::nullopt) {}
  const std::filesystem::path& path() const { return root_.path(); }

 private:
  TempFolder root_;
  ScopedEnv home_, config_, state_, data_;
};

// Files may grow to limit bytes in this scope: a longer write fails with
// EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

// The status of a child process that runs write and is killed once it has
// written mark bytes to one file, as kill -9 would at that byte: the file
// size limit stops it there and its SIGXFSZ ends the child (without a core).
inline int killed_writing_at(rlim_t mark, const std::function<void()>& write) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{mark, mark};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    write();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

inline bool killed_by_size_limit(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ; }

// Moves p's times seconds into the past (what a writer killed that long ago
// left behind).
inline void age(const std::filesystem::path& p, int seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Messages the process log stored that contain needle.
inline std::vector<std::string> logged(const std::string& needle) {
  std::vector<std::string> out;
  for (const auto& e : platform::UnifiedLog::shared().entries())
    if (e.message.find(needle) != std::string::npos) out.push_back(e.message);
  return out;
}

}  // namespace test
