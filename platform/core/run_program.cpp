#include "platform/core/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/files.h"

extern char** environ;

namespace platform {
namespace {

std::error_code errno_code(int e) { return std::error_code(e, std::generic_category()); }

// The path to execute for argv[0], or nothing with ec set.
std::optional<std::string> resolve_program(const std::string& name, std::error_code& ec) {
  if (name.empty()) {
    ec = errno_code(ENOENT);
    return std::nullopt;
  }
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  int last_error = ENOENT;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // relative PATH entries are never searched
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      last_error = EACCES;
    }
  }
  ec = errno_code(last_error);
  return std::nullopt;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Everything the guard and the program need, prepared before the fork: after
// it only async-signal-safe calls are made (no allocation).
struct Launch {
  const char* program;
  char* const* argv;
  char* const* env;
  const char* folder;
  const std::optional<std::uint64_t>* max_file_bytes;
  int devnull, out, err;  // the program's standard input, output and error
  int lifeline;           // read end; hangs up when the caller closes it or dies
  // Write end of the guard's reports, in this order: whether the program
  // started (0, or the errno of its fork, chdir or execve), then how it
  // ended (its wait status), once nothing of the run is left.
  int report;
};

// Writes the value's bytes whole (the reader may be gone: the error is moot).
template <class T>
void send(int fd, const T& value) {
  (void)platform::write_all(fd, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

// Reads size bytes; false on an end or error before them.
bool read_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t r = ::read(fd, p, size);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    size -= static_cast<std::size_t>(r);
  }
  return true;
}

// Closes every descriptor above 2 but the ones kept: descriptors of the
// caller's other runs (their lifelines above all) must not live on in this one.
void close_all_but(int* keep, int count) {
  std::sort(keep, keep + count);
  // Kernels before close_range are served one descriptor at a time.
  struct rlimit lim {};
  const unsigned top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? unsigned(lim.rlim_cur) : 65536u;
  auto close_from_to = [&](unsigned from, unsigned to) {
    if (::syscall(SYS_close_range, from, to, 0u) == 0) return;
    for (unsigned fd = from; fd <= to && fd < top; ++fd) ::close(static_cast<int>(fd));
  };
  unsigned from = 3;
  for (int i = 0; i < count; ++i) {
    if (keep[i] < static_cast<int>(from)) continue;
    if (keep[i] > static_cast<int>(from)) close_from_to(from, static_cast<unsigned>(keep[i] - 1));
    from = static_cast<unsigned>(keep[i]) + 1;
  }
  close_from_to(from, ~0u);
}

// The parent pid of process pid from its /proc stat line, or -1.
pid_t parent_of(int proc_fd, const char* pid) {
  char path[64];
  std::size_t n = std::strlen(pid);
  if (n > 40) return -1;
  std::memcpy(path, pid, n);
  std::memcpy(path + n, "/stat", 6);
  const int fd = ::openat(proc_fd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[512];
  const ssize_t got = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (got <= 0) return -1;
  buf[got] = '\0';
  // The command name in parentheses may hold anything: fields count from its last ')'.
  const char* p = nullptr;
  for (const char* q = buf; *q; ++q)
    if (*q == ')') p = q;
  if (!p || !p[1] || !p[2] || !p[3]) return -1;  // ") S <ppid>"
  p += 4;
  pid_t ppid = 0;
  for (; *p >= '0' && *p <= '9'; ++p) ppid = ppid * 10 + (*p - '0');
  return ppid;
}

// Sends SIGKILL to each child of this process. A child is never reaped by
// anyone else, so its pid cannot have passed to another process meanwhile.
void kill_children() {
  const int proc_fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc_fd < 0) return;
  const pid_t self = ::getpid();
  alignas(8) char buf[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, proc_fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct Entry {
        unsigned long long ino;
        long long off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const Entry* e = reinterpret_cast<const Entry*>(buf + at);
      at += e->reclen;
      if (e->name[0] < '1' || e->name[0] > '9') continue;
      if (parent_of(proc_fd, e->name) != self) continue;
      pid_t pid = 0;
      for (const char* c = e->name; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
      ::kill(pid, SIGKILL);
    }
  }
  ::close(proc_fd);
}

// Ends every process still under the guard and reaps it; the program's wait
// status goes to status when it is reaped here. As the guard is a subreaper,
// what a dying process started becomes the guard's child and is found on the
// next round, however far it had moved away (another session, another group).
void end_everything(pid_t program, int& status) {
  for (;;) {
    int st = 0;
    pid_t w = ::waitpid(-1, &st, WNOHANG);
    if (w < 0 && errno == ECHILD) return;
    if (w > 0) {
      if (w == program) status = st;
      continue;
    }
    kill_children();
    w = ::waitpid(-1, &st, WNOHANG);
    if (w > 0) {
      if (w == program) status = st;
      continue;
    }
    if (w < 0 && errno == ECHILD) return;
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

// The program itself, in the guard's child.
[[noreturn]] void exec_program(const Launch& l, int exec_report) {
  ::setpgid(0, 0);
  // Default signal handling for the new program.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) ::sigaction(s, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  if (l.devnull >= 0) ::dup2(l.devnull, 0);
  ::dup2(l.out, 1);
  ::dup2(l.err, 2);
  if (*l.max_file_bytes) {
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(**l.max_file_bytes);
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  int e = 0;
  if (l.folder && ::chdir(l.folder) != 0) {
    e = errno;
  } else {
    ::execve(l.program, l.argv, l.env);
    e = errno;
  }
  // Tell the guard why nothing runs.
  send(exec_report, e);
  ::_exit(127);
}

// The guard: the caller's child, which starts the program and stays its
// parent and the subreaper of all it starts, so that nothing of the run
// outlives the caller. It ends everything when the caller closes the
// lifeline (a limit passed) and when the caller dies however it dies (the
// kernel closes the lifeline then), and reports how the program ended and
// whether anything it started runs on.
[[noreturn]] void guard(const Launch& l) {
  ::setpgid(0, 0);  // away from the caller's group: a terminal's Ctrl+C is the caller's to handle
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &ign, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int keep[] = {l.devnull, l.out, l.err, l.lifeline, l.report};
  close_all_but(keep, sizeof keep / sizeof keep[0]);
  int started_errno = 0;
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    started_errno = errno;
    send(l.report, started_errno);
    ::_exit(127);
  }
  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    started_errno = errno;
    send(l.report, started_errno);
    ::_exit(127);
  }
  const pid_t program = ::fork();
  if (program == 0) {
    ::close(exec_pipe[0]);
    ::close(l.lifeline);
    ::close(l.report);
    exec_program(l, exec_pipe[1]);
  }
  const int fork_errno = errno;
  ::close(exec_pipe[1]);
  if (l.devnull >= 0) ::close(l.devnull);
  ::close(l.out);
  ::close(l.err);
  if (program < 0) {
    started_errno = fork_errno;
    send(l.report, started_errno);
    ::_exit(127);
  }
  int e = 0;
  if (read_all(exec_pipe[0], &e, sizeof e)) started_errno = e ? e : ENOEXEC;
  ::close(exec_pipe[0]);
  send(l.report, started_errno);

  int status = 0;
  bool ended_by_itself = false;
  const int program_fd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  for (;;) {
    pollfd fds[2] = {{l.lifeline, POLLIN, 0}, {program_fd, POLLIN, 0}};
    const int n = ::poll(fds, program_fd >= 0 ? 2 : 1, program_fd >= 0 ? -1 : 20);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[0].revents != 0) break;  // the caller ends the run, or is gone
    const pid_t w = ::waitpid(program, &status, WNOHANG);
    if (w == program) {
      ended_by_itself = true;
      break;
    }
  }
  if (!ended_by_itself) {
    end_everything(program, status);
    send(l.report, status);
    send(l.report, 0);
    ::_exit(0);
  }
  // The program is done. What it left running (a server it started) runs on
  // for as long as the caller does: the guard stays, their subreaper, until
  // the last of them ends or the caller goes.
  auto anything_left = [] {
    for (;;) {
      const pid_t w = ::waitpid(-1, nullptr, WNOHANG);
      if (w > 0) continue;
      return w == 0 || errno == EINTR;
    }
  };
  const int left = anything_left() ? 1 : 0;
  send(l.report, status);
  send(l.report, left);
  while (left) {
    pollfd fd{l.lifeline, POLLIN, 0};
    if (::poll(&fd, 1, 500) > 0) {
      end_everything(program, status);
      break;
    }
    if (!anything_left()) break;
  }
  ::_exit(0);
}

// The guards of runs whose programs left something running, each with the
// write end of its lifeline, kept open while the guard lives.
struct Lingering {
  std::mutex mutex;
  std::vector<std::pair<pid_t, int>> guards;

  void add(pid_t guard, int lifeline) {
    std::lock_guard<std::mutex> hold(mutex);
    guards.emplace_back(guard, lifeline);
  }
  // Reaps the guards whose charges have all ended.
  void reap() {
    std::lock_guard<std::mutex> hold(mutex);
    std::erase_if(guards, [](const std::pair<pid_t, int>& g) {
      if (::waitpid(g.first, nullptr, WNOHANG) != g.first) return false;
      ::close(g.second);
      return true;
    });
  }
};

Lingering& lingering() {
  static auto* guards = new Lingering;  // to the end of the process, whose end closes the lifelines
  return *guards;
}

}  // namespace

RunResult run_program(const RunOptions& options) {
  lingering().reap();
  RunResult result;
  if (options.argv.empty()) {
    result.error = errno_code(EINVAL);
    return result;
  }
  std::optional<std::string> program = resolve_program(options.argv[0], result.error);
  if (!program) return result;

  std::vector<char*> argv;
  for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (options.environment) {
    for (const std::string& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  int out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1}, lifeline[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0 ||
      ::pipe2(lifeline, O_CLOEXEC) != 0) {
    result.error = errno_code(errno);
    for (int* fds : {out, err, report, lifeline}) {
      close_fd(fds[0]);
      close_fd(fds[1]);
    }
    return result;
  }
  const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const Launch launch{program->c_str(),
                      argv.data(),
                      options.environment ? envp.data() : environ,
                      options.working_folder ? options.working_folder->c_str() : nullptr,
                      &options.max_file_bytes,
                      devnull,
                      out[1],
                      err[1],
                      lifeline[0],
                      report[1]};

  const pid_t pid = ::fork();
  if (pid == 0) guard(launch);
  const int fork_errno = errno;
  if (devnull >= 0) ::close(devnull);
  close_fd(out[1]);
  close_fd(err[1]);
  close_fd(report[1]);
  close_fd(lifeline[0]);
  if (pid < 0) {
    result.error = errno_code(fork_errno);
    for (int fd : {out[0], err[0], report[0], lifeline[1]}) ::close(fd);
    return result;
  }

  int started_errno = 0;
  if (!read_all(report[0], &started_errno, sizeof started_errno)) started_errno = ECHILD;
  result.started = started_errno == 0;
  if (!result.started) result.error = errno_code(started_errno);

  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  bool killed = false;
  // Closing the lifeline has the guard end the program and all it started.
  auto kill_group = [&] {
    if (!killed) {
      close_fd(lifeline[1]);
      killed = true;
    }
  };
  // How long the next poll may wait (at most a second); -1 once the time
  // limit is passed, the run then ended.
  auto poll_wait = [&]() -> int {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      result.timed_out = true;
      kill_group();
      return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(left > 1000 ? 1000 : left + 1);
  };
  while (out[0] >= 0 || err[0] >= 0) {
    const int wait = poll_wait();
    if (wait < 0) break;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      kill_group();
      break;
    }
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out[0] : err[0];
      if (fd < 0 || fds[i].revents == 0) continue;
      char buf[16384];
      const ssize_t r = ::read(fd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        close_fd(fd);
        continue;
      }
      std::string& into = i == 0 ? result.out : result.err;
      const std::size_t room = options.max_output - into.size();
      into.append(buf, static_cast<std::size_t>(r) < room ? static_cast<std::size_t>(r) : room);
      if (static_cast<std::size_t>(r) > room) {
        result.output_overflow = true;
        kill_group();
      }
    }
    if (result.output_overflow) break;
  }
  close_fd(out[0]);
  close_fd(err[0]);

  // The pipes are closed (or a limit was passed): wait for the end, still
  // within the time limit.
  while (!killed) {
    const int wait = poll_wait();
    if (wait < 0) break;
    pollfd fd{report[0], POLLIN, 0};
    const int n = ::poll(&fd, 1, wait);
    if (n > 0) break;
    if (n < 0 && errno != EINTR) kill_group();
  }
  int status = 0, left = 0;
  const bool reported = read_all(report[0], &status, sizeof status);
  if (reported && !read_all(report[0], &left, sizeof left)) left = 0;
  close_fd(report[0]);
  int guard_status = 0;
  if (reported && left && lifeline[1] >= 0) {
    lingering().add(pid, lifeline[1]);  // reaped by a later run once what was left has ended
  } else {
    close_fd(lifeline[1]);
    while (::waitpid(pid, &guard_status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!result.started) return result;  // the program's start failed and was reported
  if (!reported) status = guard_status;  // the guard itself was killed
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace platform
