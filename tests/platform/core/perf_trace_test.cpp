/*
 * Drives the performance trace through its C functions and its scope type, and reads events back
 * to check order, sequence numbers, cut texts and the on/off switch. The trace is shared by the
 * whole process, so the tests set the switch and clear the ring around what they record. Sequence
 * numbers run on across a clear, which is why expectations are relative to a number read first.
 */
#include "platform/core/perf_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer has eight places more than the ring, so a copy that returned too many events would
// show in the size.
std::vector<VXMPerfEvent> all_since(uint32_t since) {
  std::vector<VXMPerfEvent> out(kVXMPerfRingSize + 8);
  out.resize(vxm_perf_copy_since(out.data(), out.size(), since));
  return out;
}

uint32_t last_seq() {
  auto events = all_since(0);
  return events.empty() ? 0 : events.back().seq;
}

TEST(PerfTrace, RingKeepsTheNewestEventsOldestFirst) {
  vxm_perf_set_enabled(true);
  vxm_perf_clear();
  vxm_perf_record("seed", nullptr, 1);
  const uint32_t first = all_since(0).front().seq;
  for (int i = 1; i < 5000; ++i) vxm_perf_record("step", nullptr, i);
  auto events = all_since(0);
  ASSERT_EQ(events.size(), kVXMPerfRingSize);
  EXPECT_EQ(events.front().seq, first + 5000 - 4096);  // 905 when the first event was seq 1
  EXPECT_EQ(events.back().seq, first + 4999);
  for (size_t i = 1; i < events.size(); ++i) ASSERT_EQ(events[i].seq, events[i - 1].seq + 1);
  EXPECT_TRUE(all_since(events.back().seq).empty());
  // The bound itself is left out: with a last event of 5000, asking since 4997 gives 4998, 4999
  // and 5000.
  EXPECT_EQ(all_since(events.back().seq - 3).size(), 3u);
  // A small capacity takes the oldest matching ones.
  VXMPerfEvent two[2];
  ASSERT_EQ(vxm_perf_copy_since(two, 2, 0), 2u);
  EXPECT_EQ(two[0].seq, events[0].seq);
  EXPECT_EQ(vxm_perf_copy_since(nullptr, 5, 0), 0u);
  EXPECT_EQ(vxm_perf_copy_since(two, 0, 0), 0u);
}

TEST(PerfTrace, ClearRestartsTimeButNotSequence) {
  vxm_perf_set_enabled(true);
  vxm_perf_record("a", nullptr, 1);
  const uint32_t seq = last_seq();
  vxm_perf_clear();
  EXPECT_TRUE(all_since(0).empty());
  vxm_perf_record("b", "detail", 2);
  auto events = all_since(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].seq, seq + 1);
  // Exactly zero, so time counts from the first event recorded after the clear.
  EXPECT_EQ(events[0].t_end, 0.0);
  EXPECT_STREQ(events[0].detail, "detail");
  EXPECT_TRUE(events[0].main_thread);
}

TEST(PerfTrace, TextsAreCutAndMissingOnesFilled) {
  vxm_perf_set_enabled(true);
  vxm_perf_clear();
  const std::string longName(80, 'n'), longDetail(70, 'd');
  vxm_perf_record(longName.c_str(), longDetail.c_str(), 1);
  vxm_perf_record(nullptr, nullptr, 1);
  auto events = all_since(0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::string(events[0].name), longName.substr(0, 63));
  EXPECT_EQ(std::string(events[0].detail), longDetail.substr(0, 47));
  EXPECT_STREQ(events[1].name, "?");
  EXPECT_STREQ(events[1].detail, "");
}

TEST(PerfTrace, DisabledRecordsNothingAndScopesTime) {
  vxm_perf_clear();
  vxm_perf_set_enabled(false);
  EXPECT_FALSE(vxm_perf_enabled());
  vxm_perf_record("off", nullptr, 1);
  { VXMPerfScope scope("off scope"); }
  EXPECT_TRUE(all_since(0).empty());
  vxm_perf_set_enabled(true);
  {
    // The event is recorded when the scope closes, so the detail may be written until then.
    VXMPerfScope scope("scope");
    std::snprintf(scope.detailBuffer(), VXMPerfScope::kDetailCapacity, "%d shapes", 3);
  }
  auto events = all_since(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_STREQ(events[0].name, "scope");
  EXPECT_STREQ(events[0].detail, "3 shapes");
  EXPECT_GE(events[0].ms, 0.0);
}

}  // namespace
