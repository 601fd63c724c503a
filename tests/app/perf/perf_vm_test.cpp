// The performance palette's model fed by a trace of injected events.
#include "app/perf/perf_vm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "platform/core/perf_trace.h"
#include "tests/app/perf/fake_trace.h"

namespace {

TEST(PerfVM, RowsAggregateByNameAndSortByTotal) {
  FakeTrace trace;
  VXMPerfVM vm(trace.source());
  trace.record("draw", 2);
  trace.record("layout", 10);
  trace.record("draw", 20);
  trace.record("draw", 5);
  vm.poll();
  ASSERT_EQ(vm.rows().size(), 2u);
  // Name, count, total, longest, last: the three draws give 2 + 20 + 5 = 27 with 20 the longest
  // and 5 the last. 27 puts the row above layout's 10.
  EXPECT_EQ(vm.rows()[0], (VXMPerfVM::Row{"draw", 3, 27, 20, 5}));
  EXPECT_EQ(vm.rows()[1].id, "layout");
  EXPECT_EQ(vm.lastSeq(), 4u);
  // The floor (3 ms): the 2 ms event is counted but not on the tape; newest first.
  ASSERT_EQ(vm.lines().size(), 3u);
  // The tape reads 5, 20, 10 from the top.
  EXPECT_EQ(vm.lines()[0].ms, 5);
  EXPECT_EQ(vm.lines()[2].name, "layout");
  // The model asks for events after number 4, the last it has seen, and the ring has none.
  vm.poll();  // nothing new: nothing changes
  EXPECT_EQ(vm.rows()[0].count, 3);
}

TEST(PerfVM, FloorIsInclusiveAndOnlyAffectsLaterEvents) {
  FakeTrace trace;
  VXMPerfVM vm(trace.source());
  trace.record("a", 3);
  trace.record("b", 1);
  vm.poll();
  EXPECT_EQ(vm.lines().size(), 1u) << "exactly the floor is listed";
  // b was read under the old floor of 3 and its number is already passed, so lowering the floor
  // does not bring it back.
  vm.setTapeFloorMs(0);
  trace.record("c", 0);
  vm.poll();
  EXPECT_EQ(vm.lines().size(), 2u) << "b stays off the tape, c joins";
  EXPECT_EQ(vm.lines()[0].name, "c");
}

TEST(PerfVM, TapeCapAndPausedRingOverflow) {
  FakeTrace trace;
  VXMPerfVM vm(trace.source());
  trace.record("first", 50);
  vm.poll();
  vm.setPaused(true);
  // The ring keeps the last 4096 of these, so 5000 - 4096 = 904 are lost before the model reads
  // again. "first" was counted before the pause and keeps its row, hence two rows below.
  for (int i = 0; i < 5000; ++i) trace.record("burst", 10);
  vm.poll();
  EXPECT_EQ(vm.rows().size(), 1u) << "paused reads nothing";
  vm.setPaused(false);
  vm.poll();
  ASSERT_EQ(vm.rows().size(), 2u);
  EXPECT_EQ(vm.rows()[0].count, 4096) << "the oldest of the burst left the ring";
  // The 10 ms events all reach the 3 ms floor, so the tape fills up to its cap and pushes out the
  // line of "first".
  EXPECT_EQ(vm.lines().size(), VXMPerfVM::tapeCap);
  EXPECT_EQ(vm.lines().back().name, "burst") << "the oldest line was dropped";
  EXPECT_NE(vm.reportText().find("recent (newest first, 4096 events held):"), std::string::npos);
}

TEST(PerfVM, ClearEmptiesEverythingAndNothingComesBack) {
  FakeTrace trace;
  VXMPerfVM vm(trace.source());
  trace.record("old", 50);
  vm.poll();
  // Must empty the source's ring along with the model, or the poll below could read "old" again.
  vm.clear();
  EXPECT_TRUE(vm.rows().empty());
  EXPECT_TRUE(vm.lines().empty());
  vm.poll();
  EXPECT_TRUE(vm.rows().empty());
  // Gets number 2, as clearing the ring does not restart the count, so it is still newer than the
  // last event read.
  trace.record("new", 50);
  vm.poll();
  ASSERT_EQ(vm.rows().size(), 1u);
  EXPECT_EQ(vm.rows()[0].id, "new");
}

TEST(PerfVM, ReportFormat) {
  FakeTrace trace;
  VXMPerfVM vm(trace.source());
  trace.record("render", 12.25, true, "page 1");
  // At 45 characters it is wider than the 40 of the name column: it is printed whole and pushes
  // its own numbers to the right.
  const std::string longName(45, 'x');
  trace.record(longName.c_str(), 100, false);
  vm.poll();
  // Rows go by total, so the long name's 100 ms comes first. The average has two decimals and the
  // rest one: 12.25 shows as 12.25 and as 12.2. An open circle marks the event recorded off the
  // main thread.
  const std::string want = std::string("vxm \u2014 Performance\n\n") +
                           "operation" + std::string(31, ' ') + "   count   total ms       avg       max      last\n" +
                           longName + "       1      100.0    100.00     100.0     100.0\n" +
                           "render                                         1       12.2     12.25      12.2      12.2\n" +
                           "\nrecent (newest first, 2 events held):\n" +
                           "    0.500s \u25CB " + longName + "    100.0 ms  \n" +
                           "    0.000s \u25CF render                                       12.2 ms  page 1\n";
  EXPECT_EQ(vm.reportText(), want);
}

TEST(PerfVM, EmphasisAndNumbers) {
  // "ABC draw" is emphasised but "AB c" is not, while a lone "A" is. A leading digit and an empty
  // name are not.
  const std::pair<const char*, bool> cases[] = {
      {"USER: click", true}, {"ABC draw", true}, {"Abc", false}, {"PDF", true}, {"9AB", false},
      {"abc", false},        {"A", true},        {"", false},    {"AB c", false}};
  for (const auto& [name, bold] : cases) EXPECT_EQ(vxmPerfEmphasised(name), bold) << name;
  // From 100 on no decimals are shown, below it one: 99.94 becomes "99.9" and 16 becomes "16.0".
  EXPECT_EQ(vxmPerfNumber(100), "100");
  EXPECT_EQ(vxmPerfNumber(99.94), "99.9");
  EXPECT_EQ(vxmPerfNumber(16), "16.0");
}

TEST(PerfVM, TraceSwitchAndRefresh) {
  FakeTrace trace;
  trace.enabled = false;
  VXMPerfVM vm(trace.source());
  EXPECT_FALSE(vm.enabled());
  vm.setEnabled(true);
  // The model's switch has to reach the trace itself through the source.
  EXPECT_TRUE(trace.enabled);
  trace.record("a", 5);
  vm.start();
  EXPECT_TRUE(vm.refreshing());
  EXPECT_EQ(vm.rows().size(), 1u) << "start polls at once";
  vm.stop();
  EXPECT_FALSE(vm.refreshing());
}

}  // namespace
