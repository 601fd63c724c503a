#include "platform/core/crash_context.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

namespace {

std::atomic<bool> g_installed{false};
std::atomic<bool> g_paused{false};
std::atomic<bool> g_busy{false};
std::atomic<int64_t> g_last_time{0};

// What the readers see, and the scratch a recording builds in (only one
// recording runs at a time: the busy flag).
char g_summary[kVXMCrashSummaryBytes];
char g_detail[kVXMCrashDetailBytes];
char s_summary[kVXMCrashSummaryBytes];
char s_detail[kVXMCrashDetailBytes];
void* s_frames[kVXMCrashMaxFrames];

// The second being counted and the throws recorded in it (busy flag held).
int64_t g_second = 0;
int g_count = 0;

std::mutex g_hooks_mu;
VXMCrashHandler* g_handler = nullptr;        // owned, replaced under the lock
VXMCrashWindowText* g_window_text = nullptr;  // likewise

// A fixed buffer filled from the front; what does not fit is dropped, never
// leaving half a UTF-8 sequence at the end.
struct Writer {
  char* p;
  std::size_t cap;  // terminating NUL included
  std::size_t len = 0;
  bool full = false;

  Writer(char* buf, std::size_t size) : p(buf), cap(size) { p[0] = '\0'; }

  void put(const char* s, std::size_t n) {
    if (full) return;
    std::size_t room = cap - 1 - len;
    if (n > room) {
      n = room;
      // Back off to the start of a code point.
      while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
      full = true;
    }
    std::memcpy(p + len, s, n);
    len += n;
    p[len] = '\0';
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put(const std::string& s) { put(s.data(), s.size()); }
  void num(long long v) {
    char b[24];
    int n = std::snprintf(b, sizeof b, "%lld", v);
    if (n > 0) put(b, static_cast<std::size_t>(n));
  }
};

// The demangled name of a type; the mangled one when demangling fails (an
// allocation failure included).
void put_type(Writer& w, const std::type_info& type) {
  const char* raw = type.name();
  if (*raw == '*') ++raw;  // local types carry a leading '*'
  int status = 0;
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  if (d && status == 0) {
    w.put(d);
  } else {
    w.put(raw);
  }
  std::free(d);
}

void put_name(Writer& w, bool is_std, const std::exception* ex, const std::type_info* type) {
  if (is_std) {
    put_type(w, typeid(*ex));
  } else {
    w.put("non-std::exception<");
    if (type) {
      put_type(w, *type);
    } else {
      w.put("?");
    }
    w.put(">");
  }
}

// The short reason straight into a writer (no allocation).
void put_short_reason(Writer& w, const char* reason) {
  std::size_t chars = 0;
  const char* s = reason;
  while (*s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    std::size_t n = 1;
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    for (std::size_t i = 1; i < n; ++i) {
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        n = i;
        break;
      }
    }
    if (chars == kVXMCrashShortReason) {
      w.put("…");
      return;
    }
    if (c == '\n' || c == '\r' || c == '\t') {
      w.put(" ", 1);
    } else {
      w.put(s, n);
    }
    s += n;
    ++chars;
  }
}

void put_thread(Writer& w) {
  if (platform::MainQueue::is_main_thread()) {
    w.put("main");
    return;
  }
  char name[32] = {0};
  pthread_getname_np(pthread_self(), name, sizeof name);
  w.put("thread ");
  w.num(static_cast<long long>(::gettid()));
  if (name[0]) {
    w.put(" (");
    w.put(name);
    w.put(")");
  }
}

void put_windows(Writer& w) {
  if (!platform::MainQueue::is_main_thread()) {
    w.put("(off main thread)");
    return;
  }
  try {
    std::unique_lock lock(g_hooks_mu);
    if (!g_window_text || !*g_window_text) {
      w.put("(no NSApp)");
      return;
    }
    VXMCrashWindowText provider = *g_window_text;
    lock.unlock();
    w.put(provider());
  } catch (...) {
    w.put("(unavailable)");
  }
}

void put_stack(Writer& w) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now != g_second) {
    g_second = now;
    g_count = 0;
  }
  ++g_count;
  if (g_count > kVXMCrashStacksPerSecond) {
    w.put("throw backtrace: (skipped — ");
    w.num(g_count);
    w.put(" exceptions in this second)\n");
    return;
  }
  w.put("throw backtrace:\n");
  const int n = ::backtrace(s_frames, kVXMCrashMaxFrames);
  char** lines = ::backtrace_symbols(s_frames, n);
  for (int i = 0; i < n; ++i) {
    if (lines) {
      w.put(lines[i]);
    } else {
      char b[32];
      int k = std::snprintf(b, sizeof b, "%p", s_frames[i]);
      if (k > 0) w.put(b, static_cast<std::size_t>(k));
    }
    w.put("\n", 1);
  }
  std::free(lines);
}

// Recordings waiting for the handler. One task on the utility queue tells the
// handler of all that are waiting, so a burst of throws wakes it once; past
// kMaxPendingRecordings the oldest are dropped (the handler is slower than
// the throws).
constexpr std::size_t kMaxPendingRecordings = 256;
std::mutex g_pending_mu;
std::deque<std::pair<std::string, std::string>>* g_pending = nullptr;  // never freed
bool g_drain_posted = false;

void drain_pending() {
  for (;;) {
    std::deque<std::pair<std::string, std::string>> batch;
    {
      std::lock_guard lock(g_pending_mu);
      if (g_pending->empty()) {
        g_drain_posted = false;
        return;
      }
      batch.swap(*g_pending);
    }
    VXMCrashHandler handler;
    {
      std::lock_guard lock(g_hooks_mu);
      if (g_handler) handler = *g_handler;
    }
    for (auto& [summary, detail] : batch)
      if (handler) handler(summary, detail);
  }
}

// Queues a recording for the handler (nothing without one). May throw
// (allocation); the caller catches.
void tell_handler(std::string summary, std::string detail) {
  {
    std::lock_guard lock(g_hooks_mu);
    if (!g_handler || !*g_handler) return;
  }
  bool post = false;
  {
    std::lock_guard lock(g_pending_mu);
    if (!g_pending) g_pending = new std::deque<std::pair<std::string, std::string>>;
    if (g_pending->size() >= kMaxPendingRecordings) g_pending->pop_front();
    g_pending->emplace_back(std::move(summary), std::move(detail));
    post = !g_drain_posted;
    g_drain_posted = true;
  }
  if (!post) return;
  try {
    platform::GlobalQueue::shared(platform::QualityOfService::utility).async(drain_pending);
  } catch (...) {
    std::lock_guard lock(g_pending_mu);
    g_drain_posted = false;
    throw;
  }
}

void record(void* obj, const std::type_info* type) noexcept {
  Writer sum(s_summary, sizeof s_summary);
  Writer det(s_detail, sizeof s_detail);
  try {
    // Is the object a std::exception (or derived from one)? The personality
    // routine's own test, which also adjusts the pointer to the base.
    void* adjusted = obj;
    const bool is_std = type && typeid(std::exception).__do_catch(type, &adjusted, 1);
    const std::exception* ex = is_std ? static_cast<const std::exception*>(adjusted) : nullptr;
    const char* reason = ex ? ex->what() : "";
    if (!reason) reason = "";

    put_name(sum, is_std, ex, type);
    sum.put(": ");
    put_short_reason(sum, reason);

    det.put("name: ");
    put_name(det, is_std, ex, type);
    det.put("\nreason: ");
    det.put(reason);
    det.put("\nthread: ");
    put_thread(det);
    det.put("\nwindows: ");
    put_windows(det);
    det.put("\n");
    put_stack(det);
  } catch (...) {
    // Keep what was written before the failure.
  }
  std::memcpy(g_summary, s_summary, sum.len + 1);
  std::memcpy(g_detail, s_detail, det.len + 1);
  g_last_time.store(static_cast<int64_t>(std::time(nullptr)), std::memory_order_release);

  try {
    tell_handler(std::string(s_summary, sum.len), std::string(s_detail, det.len));
  } catch (...) {
    // The handler is not told of this one.
  }
}

}  // namespace

void vxm_crash_install_preprocessor() { g_installed.store(true, std::memory_order_release); }
bool vxm_crash_preprocessor_installed() { return g_installed.load(std::memory_order_acquire); }

namespace {

// Replaces a hook under the lock; the old one is freed outside it.
template <typename Hook>
void replace_hook(Hook*& slot, Hook hook) {
  auto* fresh = hook ? new Hook(std::move(hook)) : nullptr;
  Hook* old;
  {
    std::lock_guard lock(g_hooks_mu);
    old = slot;
    slot = fresh;
  }
  delete old;
}

}  // namespace

void vxm_crash_set_handler(VXMCrashHandler handler) { replace_hook(g_handler, std::move(handler)); }

void vxm_crash_set_window_text(VXMCrashWindowText provider) { replace_hook(g_window_text, std::move(provider)); }

const char* vxm_crash_last_summary() {
  return g_last_time.load(std::memory_order_acquire) != 0 ? g_summary : nullptr;
}

const char* vxm_crash_last_detail() {
  return g_last_time.load(std::memory_order_acquire) != 0 ? g_detail : nullptr;
}

int64_t vxm_crash_seconds_since_last() {
  const int64_t last = g_last_time.load(std::memory_order_acquire);
  if (last == 0) return -1;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  return now > last ? now - last : 0;
}

void vxm_crash_record_throw(void* obj, const std::type_info* type) noexcept {
  if (!g_installed.load(std::memory_order_acquire) || g_paused.load(std::memory_order_relaxed)) return;
  if (g_busy.exchange(true, std::memory_order_acquire)) return;
  record(obj, type);
  g_busy.store(false, std::memory_order_release);
}

bool vxm_install_remote_view_order_guard() { return false; }

void vxm_crash_pause_recording(bool paused) { g_paused.store(paused, std::memory_order_relaxed); }

std::string vxm_crash_short_reason(const std::string& reason) {
  char buf[kVXMCrashSummaryBytes * 4];
  Writer w(buf, sizeof buf);
  put_short_reason(w, reason.c_str());
  return std::string(buf, w.len);
}

std::string vxm_crash_type_name(const std::type_info& type) {
  char buf[1024];
  Writer w(buf, sizeof buf);
  put_type(w, type);
  return std::string(buf, w.len);
}
