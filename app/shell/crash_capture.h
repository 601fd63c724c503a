// Crash capture: in GUI mode the application keeps a one-file record of how
// its last run died. Fatal signals and uncaught exceptions are written as
// plain text into "pending_crash.txt" while the process dies (written as
// "pending_crash.txt.part" and renamed once whole, so that a report cut by
// the process's end or a full disk is never read); the next GUI launch reads
// it, deletes it (and any cut report), logs it, shows it in the error window
// and hands it to the remote reporter.
//
// Reports (\n is a line feed):
//   uncaught exception: "NATIVE EXCEPTION\nname: " name "\nreason: " reason
//     "\nuserInfo: {}\ncall stack:\n" the stack lines joined with "\n";
//   fatal signal: "NATIVE SIGNAL " number, then " — objc exception " S
//     "s before: " summary when the recorder (platform/core/crash_context.h)
//     recorded an exception S = 0..5 s before, "\n"; then, when it recorded
//     one at all, "\nLAST OBJC EXCEPTION (thrown " S "s before the signal)\n"
//     and its detail; then "\nsignal backtrace:\n" and up to 64 frames in
//     backtrace_symbols_fd's line format, from the faulting one down: the
//     stack is unwound through the signal's frame from the interrupted
//     registers (SA_SIGINFO's context), and the handler's own frames are left
//     out. Where the faulting instruction is no code (a call through a bad
//     pointer), its address and its caller's come first, then what was
//     unwound.
// The signal handler makes only async-signal-safe calls (open, write, close,
// backtrace, backtrace_symbols_fd, sigaction, raise, process_vm_readv) on
// memory set up at installation: backtrace runs once there (its first call
// may load a library), the path is a fixed C buffer. The main thread's
// handler runs on an alternate stack so that a stack overflow is reported
// too; other threads' run on their own stacks (or a sanitizer's alternate
// stack).
//
// Chaining: a handler already installed for one of the signals (a
// sanitizer's) keeps the signal. Under a sanitizer its handler gets the
// signal first, as it came, and reports it; the pending file is written from
// the sanitizer's death callback once its report is out. Any other handler
// found runs after the report is written. When the handler found returns,
// the process still ends by the signal.
//
// Plain C++: the application supplies the log file, the error window and the
// remote reporter through VXMCrashCaptureHooks, so everything here runs in
// tests without a window.
#pragma once

#include <signal.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VXMCrashCaptureHooks {
  // A line of the application log file ("CRASH", "ERROR"); it must be on
  // storage when the call returns (the process may end right after).
  std::function<void(std::string_view level, std::string_view message)> logFile;
  // Shows text in the error window; called on the main thread only.
  std::function<void(const std::string& text)> errorWindowAppend;
  // Runs the main thread's event loop for a while (so the error window draws
  // before an uncaught exception ends the process).
  std::function<void(double seconds)> runEventLoopFor;
  // The remote reporter: (message, detail, category).
  std::function<void(const std::string& message, const std::string& detail, const std::string& category)>
      reportErrorRemotely;
  // The remote reporter of the previous launch's crash: its whole text.
  std::function<void(const std::string& text)> reportPreviousCrash;
};

// "pending_crash.txt" in the state folder ($XDG_STATE_HOME/vxm, beside the
// logs), whose folder is created (a failure is ignored); none without a home.
std::optional<std::filesystem::path> vxmPendingCrashPath();

// Installs the terminate handler, the exception recorder (with its observer)
// and the handlers of SIGABRT, SIGSEGV, SIGILL, SIGBUS, SIGFPE and SIGTRAP,
// all writing to path. Once per process (later calls only replace the hooks);
// false, installing nothing, for an empty path or one too long for the
// handler's buffer.
bool installCrashCapture(const std::filesystem::path& path, VXMCrashCaptureHooks hooks);

// The previous launch's report: reads path as UTF-8 (unreadable, invalid or
// empty: nothing happens and the file stays), deletes it, logs "CRASH"
// "PREVIOUS-LAUNCH CRASH\n" + text, shows that text in the error window and
// hands the text to the remote reporter of crashes. Answers whether a report
// was made. Main thread.
bool reportPreviousLaunchCrash(const std::optional<std::filesystem::path>& path, const VXMCrashCaptureHooks& hooks);

// The uncaught-exception report for a name, reason and stack lines.
std::string vxmUncaughtExceptionReport(const std::string& name, const std::optional<std::string>& reason,
                                       const std::vector<std::string>& stack);

// The recorder's observer: one log-file line "ERROR" with the summary (the
// name and the reason on one line; no stack, as the throw may be handled: a
// crash's report carries the last one's detail) and a remote report
// "objc exception: " + summary with the detail (category "objc-exception").
void recordRuntimeException(const std::string& summary, const std::string& detail);

// The fatal-signal handler (SA_SIGINFO; exposed for tests): writes the signal
// report to the installed path (once per process, by the first thread to
// fault), hands the signal to the handler found at installation (above),
// then restores the default action and raises the signal again.
void writeSignalReport(int signal, siginfo_t* info, void* context);
