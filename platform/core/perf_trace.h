// The process-wide performance trace: a ring of the last kVXMPerfRingSize timed
// events that the canvas, the PDF model and the document controller record into
// and the performance palette polls. Every function may be called from any
// thread. With tracing disabled an event costs one atomic load.
//
// VXM_PERF_STDOUT set to a value that does not start with "0" also echoes every
// event to standard error as "[perf] %8.2f ms  %-44s %s".
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kVXMPerfRingSize = 4096;

// One recorded event. name and detail are NUL-terminated and cut to 63 and 47
// bytes; a missing name reads "?", a missing detail "".
struct VXMPerfEvent {
  char name[64];
  double ms;         // duration in milliseconds
  double t_end;      // seconds from the first event since start or the last clear
  uint32_t seq;      // 1 for the first event ever; never reset
  bool main_thread;  // recorded on the process's main thread
  char detail[48];
};

// Monotonic host ticks (nanoseconds): the start stamp of a timed step.
uint64_t vxm_perf_now();
// Records (when enabled) an event lasting from start until now.
void vxm_perf_end(uint64_t start, const char* name, const char* detail);
// Records (when enabled) an event of the given duration.
void vxm_perf_record(const char* name, const char* detail, double ms);
void vxm_perf_set_enabled(bool enabled);
bool vxm_perf_enabled();
// Copies, oldest first, up to capacity events whose seq exceeds since; answers
// how many. 0 when out is null or capacity is 0.
std::size_t vxm_perf_copy_since(VXMPerfEvent* out, std::size_t capacity, uint32_t since);
// Empties the ring and forgets the first-event time; sequence numbers go on.
void vxm_perf_clear();

// Times its own lifetime as one event. The detail is either a caller-owned text
// that outlives the scope or written into the inline buffer.
class VXMPerfScope {
 public:
  explicit VXMPerfScope(const char* name, const char* detail = nullptr)
      : start_(vxm_perf_now()), name_(name), detail_(detail) {
    buffer_[0] = 0;
  }
  ~VXMPerfScope();
  VXMPerfScope(const VXMPerfScope&) = delete;
  VXMPerfScope& operator=(const VXMPerfScope&) = delete;
  char* detailBuffer() { return buffer_; }
  static constexpr std::size_t kDetailCapacity = 48;

 private:
  uint64_t start_;
  const char* name_;
  const char* detail_;
  char buffer_[kDetailCapacity];
};
