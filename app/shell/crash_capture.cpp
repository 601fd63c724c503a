#include "app/shell/crash_capture.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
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

// The sanitizers' runtime, where the program carries one (weak: null elsewhere).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr int kSignals[] = {SIGABRT, SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGTRAP};
constexpr int kSignalCount = static_cast<int>(sizeof kSignals / sizeof kSignals[0]);
constexpr int kMaxSignalFrames = 64;
// Frames above the faulting one that the report leaves out: this handler's,
// the kernel's return trampoline's, and a chained handler's (a sanitizer's
// report calls back from deep inside its own).
constexpr int kHandlerFrames = 48;

// Written once at installation, before any handler can run: the pending
// file, and the name its report is written under until it is whole.
char g_path[4096];
char g_part_path[4096 + 8];
void* g_frames[kMaxSignalFrames + kHandlerFrames];
struct sigaction g_previous[kSignalCount];  // the actions found at installation
// The main thread's alternate stack, so that a stack overflow is reported
// too; the frames are unwound from the registers the signal interrupted, the
// same from either stack. Room for a chained sanitizer's report as well.
alignas(16) char g_alt_stack[256 * 1024];
std::atomic<bool> g_installed{false};
std::atomic<bool> g_terminating{false};

// The signal being reported, for a sanitizer's death callback: its report
// comes first, then this one from the same context.
struct PendingSignal {
  int signal = 0;
  siginfo_t* info = nullptr;
  void* context = nullptr;
};
PendingSignal g_pending;
std::atomic<bool> g_pending_claimed{false};  // by the first thread to fault
std::atomic<bool> g_pending_set{false};      // g_pending written
std::atomic<bool> g_reported{false};

std::mutex g_hooks_mu;
VXMCrashCaptureHooks* g_hooks = nullptr;  // replaced whole, never freed while installed

VXMCrashCaptureHooks hooks_copy() {
  std::lock_guard lock(g_hooks_mu);
  return g_hooks ? *g_hooks : VXMCrashCaptureHooks{};
}

// ---- async-signal-safe writing ----------------------------------------------

// Set when a write of the report failed (a full disk): the report is then
// dropped rather than left cut.
std::atomic<bool> g_put_failed{false};

void put(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      g_put_failed.store(true);
      return;
    }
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

// The report is written beside the pending file and takes its name only
// once whole, so a process killed while it writes (or a full disk) never
// leaves a cut report for the next launch.
int open_report() {
  g_put_failed.store(false);
  return g_path[0] ? ::open(g_part_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
}

void finish_report(int fd) {
  const bool whole = !g_put_failed.load() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !whole || ::rename(g_part_path, g_path) != 0) ::unlink(g_part_path);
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
    if (const int fd = open_report(); fd >= 0) {
      put(fd, report.data(), report.size());
      finish_report(fd);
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

int signal_slot(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

bool is_handler(const struct sigaction& a) {
  if (a.sa_flags & SA_SIGINFO) return a.sa_sigaction != nullptr;
  return a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

// Reads n bytes at address into out without faulting: a system call, which
// answers EFAULT for an address the process has not mapped. Where the call
// itself is refused (a sandbox's filter), nothing is known.
enum class Read { done, unmapped, unknown };
Read read_own_memory(const void* address, void* out, std::size_t n) {
  iovec local{out, n};
  iovec remote{const_cast<void*>(address), n};
  const ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (got == static_cast<ssize_t>(n)) return Read::done;
  return got < 0 && errno == EFAULT ? Read::unmapped : Read::unknown;
}

// Where the thread was when the signal came: the instruction, whether it is
// no code (unmapped), and then the return address its caller left (a call
// through a bad pointer).
struct FaultPlace {
  void* pc = nullptr;
  bool noCode = false;
  void* caller = nullptr;
};

FaultPlace fault_place(const siginfo_t* info, const void* context) {
  FaultPlace place;
  if (!context) return place;
  const auto* uc = static_cast<const ucontext_t*>(context);
  void* caller = nullptr;
#if defined(__x86_64__)
  place.pc = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
  const void* sp = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RSP]);
  // A call pushes its return address, then jumps.
  if (read_own_memory(sp, &caller, sizeof caller) != Read::done) caller = nullptr;
#elif defined(__aarch64__)
  place.pc = reinterpret_cast<void*>(uc->uc_mcontext.pc);
  caller = reinterpret_cast<void*>(uc->uc_mcontext.regs[30]);  // the link register
#else
  (void)uc;
#endif
  unsigned char probe[8];
  const bool fetch = info && info->si_code > 0 && info->si_addr == place.pc;
  place.noCode = place.pc && fetch && read_own_memory(place.pc, probe, sizeof probe) == Read::unmapped;
  if (place.noCode) place.caller = caller;
  return place;
}

// The frames from the faulting one down: the stack is unwound from here
// through the signal's frame (the unwinder reads the interrupted registers
// the kernel saved there), and everything above the faulting instruction is
// left out. The unwinder reads the code at each frame's address, so where
// the faulting instruction is no code (a call through a bad pointer) the
// report holds that address and its caller's only.
void put_signal_frames(int fd, const siginfo_t* info, const void* context) {
  const FaultPlace place = fault_place(info, context);
  if (place.noCode) {
    void* known[2] = {place.pc, place.caller};
    ::backtrace_symbols_fd(known, place.caller ? 2 : 1, fd);
    return;
  }
  const int n = ::backtrace(g_frames, kMaxSignalFrames + kHandlerFrames);
  int first = -1;
  for (int i = 0; place.pc && i < n && i <= kHandlerFrames && first < 0; ++i)
    if (g_frames[i] == place.pc) first = i;
  if (first >= 0) {
    ::backtrace_symbols_fd(g_frames + first, std::min(n - first, kMaxSignalFrames), fd);
    return;
  }
  // Not found (an unwinder that could not pass the signal's frame): the
  // faulting address, then everything unwound.
  int head = 0;
  if (place.pc) {
    ::backtrace_symbols_fd(&place.pc, 1, fd);
    head = 1;
  }
  ::backtrace_symbols_fd(g_frames, std::min(n, kMaxSignalFrames - head), fd);
}

void write_report(int sig, const siginfo_t* info, const void* context) {
  if (g_reported.exchange(true)) return;  // one report per death, by the first thread to fault
  const int64_t secs = vxm_crash_seconds_since_last();
  const char* summary = vxm_crash_last_summary();
  const char* detail = vxm_crash_last_detail();
  const int fd = open_report();
  if (fd < 0) return;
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
  put_signal_frames(fd, info, context);
  finish_report(fd);
}

// A sanitizer's report ends the process from here, once it is written.
void after_sanitizer_report() {
  if (!g_pending_set.load()) return;  // a report of its own (a bad access it found), no signal
  write_report(g_pending.signal, g_pending.info, g_pending.context);
}

}  // namespace

void writeSignalReport(int sig, siginfo_t* info, void* context) {
  const int slot = signal_slot(sig);
  const struct sigaction* previous = slot >= 0 && is_handler(g_previous[slot]) ? &g_previous[slot] : nullptr;
  if (previous) {
    // The handler that was there first gets the signal as it came, with
    // its action back in place. A sanitizer's reports and ends the process
    // (this report follows from its death callback); any other's runs after
    // this report is on disk.
    const bool sanitizer = __sanitizer_set_death_callback != nullptr;
    if (!sanitizer) write_report(sig, info, context);
    if (!g_pending_claimed.exchange(true)) {
      g_pending = {sig, info, context};
      g_pending_set.store(true);
    }
    ::sigaction(sig, previous, nullptr);
    if (previous->sa_flags & SA_SIGINFO)
      previous->sa_sigaction(sig, info, context);
    else
      previous->sa_handler(sig);
  }
  // It returned, or there was none: the report, then the signal's own end.
  write_report(sig, info, context);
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
  std::memcpy(g_part_path, p.c_str(), p.size());
  std::memcpy(g_part_path + p.size(), ".part", sizeof ".part");

  // The first backtrace may load the unwinder: never inside the handler.
  (void)::backtrace(g_frames, kMaxSignalFrames);

  std::set_terminate(handle_uncaught_exception);
  vxm_crash_install_preprocessor();
  vxm_crash_set_handler(recordRuntimeException);

  // SA_ONSTACK uses the thread's alternate stack only where it has one (the
  // main thread's, below; a sanitizer gives each thread its own): elsewhere
  // the handler runs on the faulting thread's stack.
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&alt, nullptr);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(after_sanitizer_report);
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = writeSignalReport;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(kSignals[i], &sa, &g_previous[i]);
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
  std::filesystem::remove(path->string() + ".part", ec);  // a report cut short by its process's end
  const std::optional<std::string> text = platform::read_regular_file(*path, 64u << 20, ec);
  if (!text || !tolvendi::utf8::valid(*text) || text->empty()) return false;
  std::filesystem::remove(*path, ec);  // a failure is ignored: reported again next launch
  const std::string report = "PREVIOUS-LAUNCH CRASH\n" + *text;
  if (hooks.logFile) hooks.logFile("CRASH", report);
  if (hooks.errorWindowAppend) hooks.errorWindowAppend(report);
  if (hooks.reportPreviousCrash) hooks.reportPreviousCrash(*text);
  return true;
}
