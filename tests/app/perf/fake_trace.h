// A ring like the process trace, fed by the test: the last 4096 events,
// sequence numbers that never reset.
#pragma once

#include <cstring>
#include <deque>

#include "app/perf/perf_vm.h"
#include "platform/core/perf_trace.h"

struct FakeTrace {
  std::deque<VXMPerfEvent> ring;
  uint32_t seq = 0;
  bool enabled = true;

  void record(const char* name, double ms, bool main = true, const char* detail = "") {
    // Zeroed first, and the copies stop one byte short, so overlong names and details are cut and
    // still end in a null.
    VXMPerfEvent e{};
    std::strncpy(e.name, name, sizeof e.name - 1);
    std::strncpy(e.detail, detail, sizeof e.detail - 1);
    e.ms = ms;
    // Uses seq before it is raised: event 1 ends at 0.0 s, event 2 at 0.5 s.
    e.t_end = seq * 0.5;
    e.seq = ++seq;
    e.main_thread = main;
    ring.push_back(e);
    if (ring.size() > kVXMPerfRingSize) ring.pop_front();
  }
  // The functions capture this, so the trace must outlive any model built on the source.
  VXMPerfSource source() {
    return {[this](VXMPerfEvent* out, std::size_t cap, uint32_t since) {
              std::size_t n = 0;
              for (const VXMPerfEvent& e : ring)
                if (e.seq > since && n < cap) out[n++] = e;
              return n;
            },
            [this] { ring.clear(); }, [this](bool on) { enabled = on; }, [this] { return enabled; }};
  }
};
