#include "platform/core/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

}  // namespace

RunResult run_program(const RunOptions& options) {
  RunResult result;
  if (options.argv.empty()) {
    result.error = errno_code(EINVAL);
    return result;
  }
  std::optional<std::string> program = resolve_program(options.argv[0], result.error);
  if (!program) return result;

  // Everything the child needs is prepared before the fork: after it, the
  // child only makes async-signal-safe calls.
  std::vector<char*> argv;
  for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (options.environment) {
    for (const std::string& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  char* const* env = options.environment ? envp.data() : environ;
  const char* folder = options.working_folder ? options.working_folder->c_str() : nullptr;

  int out[2] = {-1, -1}, err[2] = {-1, -1}, status_pipe[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(status_pipe, O_CLOEXEC) != 0) {
    result.error = errno_code(errno);
    for (int* fds : {out, err, status_pipe}) {
      close_fd(fds[0]);
      close_fd(fds[1]);
    }
    return result;
  }
  const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    // Default signal handling for the new program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (options.max_file_bytes) {
      struct rlimit lim {};
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(*options.max_file_bytes);
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    int e = 0;
    if (folder && ::chdir(folder) != 0) {
      e = errno;
    } else {
      ::execve(program->c_str(), argv.data(), env);
      e = errno;
    }
    // Tell the parent why nothing runs.
    ssize_t w = ::write(status_pipe[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  const int fork_errno = errno;
  if (devnull >= 0) ::close(devnull);
  close_fd(out[1]);
  close_fd(err[1]);
  close_fd(status_pipe[1]);
  if (pid < 0) {
    result.error = errno_code(fork_errno);
    close_fd(out[0]);
    close_fd(err[0]);
    close_fd(status_pipe[0]);
    return result;
  }
  ::setpgid(pid, pid);  // also from here, so a kill never misses the group

  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(status_pipe[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  close_fd(status_pipe[0]);
  result.started = got == 0;  // the pipe closed on a successful exec
  if (!result.started) result.error = errno_code(exec_errno ? exec_errno : ENOEXEC);

  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  bool killed = false;
  auto kill_group = [&] {
    if (!killed) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      killed = true;
    }
  };
  while (out[0] >= 0 || err[0] >= 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      result.timed_out = true;
      kill_group();
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, static_cast<int>(left > 1000 ? 1000 : left + 1));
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

  // The pipes are closed (or a limit was passed): wait for the exit, still
  // within the time limit.
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (w == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        result.timed_out = true;
        kill_group();
      } else {
        ::usleep(2000);
      }
    }
  }
  if (!result.started) return result;  // the child only reported why execve failed
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace platform
