#include "app/shell/crash_capture.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "platform/core/crash_context.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/utf8.h"

namespace {

constexpr int kSignals[] = {SIGABRT, SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGTRAP};
constexpr int kMaxSignalFrames = 64;

// Written once at installation, before any handler can run.
char g_path[4096];
void* g_frames[kMaxSignalFrames];
alignas(16) char g_alt_stack[64 * 1024];
std::atomic<bool> g_installed{false};
std::atomic<bool> g_terminating{false};

std::mutex g_hooks_mu;
VXMCrashCaptureHooks* g_hooks = nullptr;  // replaced whole, never freed while installed

VXMCrashCaptureHooks hooks_copy() {
  std::lock_guard lock(g_hooks_mu);
  return g_hooks ? *g_hooks : VXMCrashCaptureHooks{};
}

// ---- async-signal-safe writing ----------------------------------------------

void put(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}
void put(int fd, const char* s) { put(fd, s, std::strlen(s)); }
void put_num(int fd, long long v) {
  char buf[24];
  char* p = buf + sizeof buf;
  const bool negative = v < 0;
  unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (negative) *--p = '-';
  put(fd, p, static_cast<std::size_t>(buf + sizeof buf - p));
}

std::string demangled(const char* raw) {
  if (*raw == '*') ++raw;
  int status = 0;
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string out = d && status == 0 ? d : raw;
  std::free(d);
  return out;
}

std::vector<std::string> current_stack() {
  void* frames[kMaxSignalFrames];
  const int n = ::backtrace(frames, kMaxSignalFrames);
  std::vector<std::string> lines;
  char** symbols = ::backtrace_symbols(frames, n);
  for (int i = 0; i < n; ++i) lines.push_back(symbols ? symbols[i] : "?");
  std::free(symbols);
  return lines;
}

// handleUncaughtException: the terminate handler.
[[noreturn]] void handle_uncaught_exception() {
  if (g_terminating.exchange(true)) std::abort();
  try {
    std::string name = "std::terminate";
    std::optional<std::string> reason;
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        name = demangled(typeid(e).name());
        reason = e.what();
      } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        name = "non-std::exception<" + (t ? demangled(t->name()) : std::string("?")) + ">";
      }
    }
    const std::string report = vxmUncaughtExceptionReport(name, reason, current_stack());
    if (g_path[0]) {
      const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        put(fd, report.data(), report.size());
        ::close(fd);
      }
    }
    const VXMCrashCaptureHooks hooks = hooks_copy();
    if (hooks.logFile) hooks.logFile("CRASH", report);
    if (platform::MainQueue::is_main_thread()) {
      if (hooks.errorWindowAppend) hooks.errorWindowAppend(report);
      if (hooks.runEventLoopFor) hooks.runEventLoopFor(0.2);
    }
  } catch (...) {
  }
  std::abort();  // SIGABRT: its signal report replaces the file's content
}

}  // namespace

void writeSignalReport(int sig) {
  const int64_t secs = vxm_crash_seconds_since_last();
  const char* summary = vxm_crash_last_summary();
  const char* detail = vxm_crash_last_detail();
  const int fd = g_path[0] ? ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  if (fd >= 0) {
    put(fd, "NATIVE SIGNAL ");
    put_num(fd, sig);
    if (summary && secs >= 0 && secs <= 5) {
      put(fd, " — objc exception ");
      put_num(fd, secs);
      put(fd, "s before: ");
      put(fd, summary);
    }
    put(fd, "\n");
    if (detail) {
      put(fd, "\nLAST OBJC EXCEPTION (thrown ");
      put_num(fd, secs);
      put(fd, "s before the signal)\n");
      put(fd, detail);
    }
    put(fd, "\nsignal backtrace:\n");
    const int n = ::backtrace(g_frames, kMaxSignalFrames);
    ::backtrace_symbols_fd(g_frames, n, fd);
    ::close(fd);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

std::optional<std::filesystem::path> vxmPendingCrashPath() {
  const platform::AppFolders folders = platform::app_folders();
  if (!folders.logs) return std::nullopt;
  const std::filesystem::path state = folders.logs->parent_path();
  (void)platform::create_folders(state);  // a failure only makes the writes fail
  return state / "pending_crash.txt";
}

bool installCrashCapture(const std::filesystem::path& path, VXMCrashCaptureHooks hooks) {
  {
    auto* fresh = new VXMCrashCaptureHooks(std::move(hooks));
    std::lock_guard lock(g_hooks_mu);
    g_hooks = fresh;  // the old one is left: a dying thread may still hold it
  }
  if (g_installed.load()) return true;
  const std::string p = path.string();
  if (p.empty() || p.size() >= sizeof g_path) return false;
  std::memcpy(g_path, p.c_str(), p.size() + 1);

  // The first backtrace may load the unwinder: never inside the handler.
  (void)::backtrace(g_frames, kMaxSignalFrames);

  std::set_terminate(handle_uncaught_exception);
  vxm_crash_install_preprocessor();
  vxm_crash_set_handler(recordRuntimeException);

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&alt, nullptr);
  for (int sig : kSignals) {
    struct sigaction sa {};
    sa.sa_handler = writeSignalReport;
    sa.sa_flags = SA_ONSTACK;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  g_installed.store(true);
  return true;
}

std::string vxmUncaughtExceptionReport(const std::string& name, const std::optional<std::string>& reason,
                                       const std::vector<std::string>& stack) {
  std::string out = "NATIVE EXCEPTION\nname: " + name + "\nreason: " + reason.value_or("(nil)") +
                    "\nuserInfo: {}\ncall stack:\n";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i) out += "\n";
    out += stack[i];
  }
  return out;
}

void recordRuntimeException(const std::string& summary, const std::string& detail) {
  const VXMCrashCaptureHooks hooks = hooks_copy();
  // One line with its message: the throw may well be handled (the stack and
  // the windows go with a crash's report, and to the remote report here).
  if (hooks.logFile) hooks.logFile("ERROR", summary);
  if (hooks.reportErrorRemotely) hooks.reportErrorRemotely("objc exception: " + summary, detail, "objc-exception");
}

bool reportPreviousLaunchCrash(const std::optional<std::filesystem::path>& given, const VXMCrashCaptureHooks& hooks) {
  const std::optional<std::filesystem::path> path = given ? given : vxmPendingCrashPath();
  if (!path) return false;
  std::error_code ec;
  const std::optional<std::string> text = platform::read_regular_file(*path, 64u << 20, ec);
  if (!text || !tolvendi::utf8::valid(*text) || text->empty()) return false;
  std::filesystem::remove(*path, ec);  // a failure is ignored: reported again next launch
  const std::string report = "PREVIOUS-LAUNCH CRASH\n" + *text;
  if (hooks.logFile) hooks.logFile("CRASH", report);
  if (hooks.errorWindowAppend) hooks.errorWindowAppend(report);
  if (hooks.reportPreviousCrash) hooks.reportPreviousCrash(*text);
  return true;
}
