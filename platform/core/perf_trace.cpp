/*
 * Both ways of recording an event check the enabled flag and then meet in record(), which stamps
 * the event and overwrites the oldest slot once the ring is full. One lock guards the ring and its
 * counters; the flag is a relaxed atomic outside it, so a disabled trace never takes the lock. A
 * poller passes the last seq it saw to the copy function and gets what came later.
 */
#include "platform/core/perf_trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/main_queue.h"

namespace {

struct TraceState {
  std::mutex lock;
  VXMPerfEvent ring[kVXMPerfRingSize];
  std::size_t write = 0;
  std::size_t valid = 0;
  uint32_t lastSeq = 0;
  uint64_t firstTicks = 0;  // 0: no event since start or clear
  std::atomic<uint32_t> enabled{1};
};

TraceState& state() {
  static TraceState* s = new TraceState();  // lives for the process
  return *s;
}

// The environment is read once, at the first recorded event; changing the variable after that has
// no effect.
bool echoing() {
  static const bool on = [] {
    const char* v = std::getenv("VXM_PERF_STDOUT");
    return v && v[0] != 0 && v[0] != '0';
  }();
  return on;
}

void copy_cut(char* dst, std::size_t cap, const char* src) {
  // At most cap - 1 bytes are taken, which leaves room for the NUL; the cut counts bytes, so it
  // can split a multi-byte character.
  std::size_t n = src ? strnlen(src, cap - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

void record(const char* name, const char* detail, double ms) {
  const char* shownName = name && *name ? name : "?";
  if (echoing()) std::fprintf(stderr, "[perf] %8.2f ms  %-44s %s\n", ms, shownName, detail ? detail : "");
  TraceState& s = state();
  const uint64_t now = vxm_perf_now();
  const bool onMain = platform::MainQueue::is_main_thread();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.firstTicks == 0) s.firstTicks = now;
  VXMPerfEvent& e = s.ring[s.write];
  copy_cut(e.name, sizeof e.name, shownName);
  copy_cut(e.detail, sizeof e.detail, detail);
  e.ms = ms;
  e.t_end = double(now - s.firstTicks) / 1e9;
  e.seq = ++s.lastSeq;
  e.main_thread = onMain;
  s.write = (s.write + 1) % kVXMPerfRingSize;
  if (s.valid < kVXMPerfRingSize) ++s.valid;
}

}  // namespace

uint64_t vxm_perf_now() {
  // Never 0, so 0 can mean "no first event yet".
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count()) |
         1u;
}

void vxm_perf_end(uint64_t start, const char* name, const char* detail) {
  if (!vxm_perf_enabled()) return;
  const uint64_t now = vxm_perf_now();
  // The forced low bit lets two close stamps come out equal, which counts as 0 ms; the test also
  // keeps the unsigned subtraction from wrapping.
  record(name, detail, now > start ? double(now - start) / 1e6 : 0.0);
}

void vxm_perf_record(const char* name, const char* detail, double ms) {
  if (!vxm_perf_enabled()) return;
  record(name, detail, ms);
}

void vxm_perf_set_enabled(bool enabled) { state().enabled.store(enabled ? 1 : 0, std::memory_order_relaxed); }

bool vxm_perf_enabled() { return state().enabled.load(std::memory_order_relaxed) != 0; }

std::size_t vxm_perf_copy_since(VXMPerfEvent* out, std::size_t capacity, uint32_t since) {
  if (!out || capacity == 0) return 0;
  TraceState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  std::size_t n = 0;
  // While the ring fills, write equals valid and this gives 0; once full it gives write itself,
  // the slot to be overwritten next. With write 10 and valid 4096: (10 + 4096 - 4096) % 4096 = 10.
  const std::size_t oldest = (s.write + kVXMPerfRingSize - s.valid) % kVXMPerfRingSize;
  for (std::size_t i = 0; i < s.valid && n < capacity; ++i) {
    const VXMPerfEvent& e = s.ring[(oldest + i) % kVXMPerfRingSize];
    if (e.seq > since) out[n++] = e;
  }
  return n;
}

void vxm_perf_clear() {
  TraceState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // lastSeq stays, so a poller's since value still works after a clear. Old slots keep their
  // bytes, but valid = 0 hides them.
  s.write = 0;
  s.valid = 0;
  s.firstTicks = 0;
}

VXMPerfScope::~VXMPerfScope() {
  // A detail given to the constructor wins over text in the inline buffer.
  vxm_perf_end(start_, name_, detail_ ? detail_ : (buffer_[0] ? buffer_ : nullptr));
}
