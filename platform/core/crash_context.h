// The exception-context recorder: every exception thrown while it is
// installed is described, before it propagates, into fixed static buffers (a
// one-line summary, a detail text with the windows and the call stack) that a
// signal handler may read, so that a crash report names the exception that
// came before the crash.
//
// The recorder sees throws through the interposed __cxa_throw of
// platform/crash/throw_hook.cpp, which the application links (and which the
// recorder's tests and benchmarks link). Without it nothing is recorded.
//
// What is recorded of a thrown object:
//   - a std::exception: name = its demangled dynamic type, reason = what();
//   - anything else: name = "non-std::exception<T>" with T its demangled
//     type, reason "".
// The summary is "name: short reason", the reason with line feeds, carriage
// returns and tabs turned into blanks and cut to 300 characters followed by
// "…" when longer. The detail holds the name, the whole reason, the thread,
// the windows (the window-text provider's answer on the main thread, "(off
// main thread)" elsewhere, "(no NSApp)" without a provider) and the throw's
// call stack (at most 48 frames; from the ninth throw within one second of
// the wall clock on, a "skipped" line instead).
//
// The recorder never changes what is thrown: recording catches everything it
// raises itself (an allocation failure included), keeps what fits, and the
// original object is thrown on unchanged. A throw while a recording is under
// way (on any thread) is not recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>

// Installing is idempotent. Until installed, throws are only passed on.
void vxm_crash_install_preprocessor();
bool vxm_crash_preprocessor_installed();

// Called asynchronously on the utility global queue (platform/core/
// global_queue.h) with the summary and a copy of the detail of every recorded
// exception. Replaces the previous handler; an empty function removes it.
using VXMCrashHandler = std::function<void(const std::string& summary, const std::string& detail)>;
void vxm_crash_set_handler(VXMCrashHandler handler);

// The windows part of the detail, supplied by the application layer (for
// example "key=Report<VXMDocWindow> main=Report<VXMDocWindow>
// firstResponder=VXMSkiaView"). Called only on the main thread, while an
// exception is being recorded; it must not throw towards the recorder (what
// it throws is caught and the windows read "(unavailable)").
using VXMCrashWindowText = std::function<std::string()>;
void vxm_crash_set_window_text(VXMCrashWindowText provider);

// The readers touch only static memory and one atomic value: a signal
// handler may call them.
// The summary (at most 511 bytes), or null before the first recording.
const char* vxm_crash_last_summary();
// The detail (at most 16383 bytes), or null before the first recording.
const char* vxm_crash_last_detail();
// Whole seconds since the last recording (0 when the clock went back), or -1
// before the first recording.
int64_t vxm_crash_seconds_since_last();

// Buffer sizes, terminating NUL included.
inline constexpr std::size_t kVXMCrashSummaryBytes = 512;
inline constexpr std::size_t kVXMCrashDetailBytes = 16384;
// Frames of a throw's call stack, and how many throws within one second
// carry one.
inline constexpr int kVXMCrashMaxFrames = 48;
inline constexpr int kVXMCrashStacksPerSecond = 8;
// The short reason's length in characters before "…".
inline constexpr std::size_t kVXMCrashShortReason = 300;

// The window-order guard protects a toolkit's remote-view class against
// ordering notifications of other windows. This desktop's toolkit has no such
// class: installing answers false (and may be tried again), as it does
// wherever the class is absent.
bool vxm_install_remote_view_order_guard();

// ---- for the interposed __cxa_throw and for measurement ---------------------

// Records a thrown object (obj points at it, type is its static type as the
// throw names it). Never throws, never changes the object.
void vxm_crash_record_throw(void* obj, const std::type_info* type) noexcept;

// Benchmarks compare a throw with and without recording in one run: while
// paused, throws are passed on unrecorded even when installed.
void vxm_crash_pause_recording(bool paused);

// The recorder's text rules, exposed for tests.
std::string vxm_crash_short_reason(const std::string& reason);
// The demangled name of a type (its mangled name when that fails).
std::string vxm_crash_type_name(const std::type_info& type);
