// The random walk's rules (tools/monkey/monkey_walk.h): a seed gives the same
// events every time, every kind of event among them and never a quit, and
// the output lines that fail a walk are told from the program's own.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "tools/monkey/monkey_walk.h"

namespace {

using vxm_monkey::Event;
using vxm_monkey::Kind;

std::string spell(const Event& e) {
  std::string s = vxm_monkey::kindName(e.kind) + " " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
                  e.modifiers + " " + e.text;
  for (const std::string& k : e.keys) s += " " + k;
  return s;
}

TEST(MonkeyWalk, ASeedGivesTheSameEventsEveryTimeAndAnotherSeedOthers) {
  vxm_monkey::Walk a(42), b(42), c(43);
  int differ = 0;
  for (int i = 0; i < 500; ++i) {
    const std::string fromA = spell(a.next());
    EXPECT_EQ(fromA, spell(b.next())) << "event " << i;
    differ += fromA != spell(c.next());
  }
  EXPECT_GT(differ, 400);
}

TEST(MonkeyWalk, EveryKindComesAndNothingQuitsOrNamesAFolder) {
  vxm_monkey::Walk walk(7);
  std::set<Kind> kinds;
  for (int i = 0; i < 5000; ++i) {
    const Event e = walk.next();
    kinds.insert(e.kind);
    for (const std::string& k : e.keys) {
      EXPECT_NE(k, "ctrl+q");
      EXPECT_EQ(k.find("alt+F4"), std::string::npos);
    }
    EXPECT_EQ(e.text.find_first_of("/~.\\"), std::string::npos) << e.text;
    for (double share : {e.x, e.y, e.x2, e.y2, e.window}) {
      EXPECT_GE(share, 0.0);
      EXPECT_LT(share, 1.0);
    }
  }
  EXPECT_EQ(kinds.size(), 9u) << "click, double-click, right-click, drag, wheel, type, key, chord and menu";
}

TEST(MonkeyWalk, TheMenusMixIsMostlyMnemonicsAndWindowChordsAndNeverQuits) {
  EXPECT_EQ(vxm_monkey::mixNamed("menus"), vxm_monkey::Mix::menus);
  EXPECT_EQ(vxm_monkey::mixNamed("standard"), vxm_monkey::Mix::standard);
  EXPECT_FALSE(vxm_monkey::mixNamed("menu"));
  vxm_monkey::Walk menus(9, vxm_monkey::Mix::menus), again(9, vxm_monkey::Mix::menus), standard(9);
  int mnemonics = 0, hops = 0, closes = 0, differ = 0;
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    const Event e = menus.next();
    EXPECT_EQ(spell(e), spell(again.next())) << "event " << i;
    differ += spell(e) != spell(standard.next());
    int inEvent = 0;
    for (const std::string& k : e.keys) {
      EXPECT_NE(k, "ctrl+q");
      inEvent += k.rfind("alt+", 0) == 0;
      closes += k == "ctrl+w";
    }
    mnemonics += inEvent > 0;
    hops += inEvent > 1;
    EXPECT_EQ(e.text.find_first_of("/~.\\"), std::string::npos) << e.text;
  }
  EXPECT_GT(mnemonics, n / 3) << "most events reach the menu bar";
  EXPECT_GT(hops, n / 10) << "mnemonics one after the other";
  EXPECT_GT(closes, n / 50) << "windows close between them";
  EXPECT_GT(differ, n * 9 / 10) << "the mix is not the standard walk's";
}

TEST(MonkeyWalk, FaultsAreTheSanitizersReportsAndQtsWarningsAboutDeletedObjects) {
  struct Case {
    const char* line;
    bool fault;
  };
  const Case cases[] = {
      {"==12345==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010", true},
      {"SUMMARY: AddressSanitizer: heap-use-after-free (/usr/bin/vxm+0x1234)", true},
      {"../canvas/core/grips.cpp:120:17: runtime error: signed integer overflow", true},
      {"==7==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address", true},
      {"QObject: shared QObject was deleted directly. The program is malformed and may crash.", true},
      {"QCoreApplication::postEvent: Unexpected null receiver", true},
      {"QObject::setParent: Cannot set parent, new parent is in a different thread", true},
      {"QWidget::repaint: Recursive repaint detected", true},
      {"QThread: Destroyed while thread is still running", true},
      {"QObject::~QObject: Timers cannot be stopped from another thread", true},
      {"WARNING: ThreadSanitizer: data race (pid=4242)", true},
      {"==4242==ERROR: ThreadSanitizer: SEGV on unknown address 0x000000000010", true},
      {"SUMMARY: ThreadSanitizer: data race ../canvas/view/tiles.cpp:88 in VXMTileCache::install()", true},
      {"QObject (VXMColorsPaletteView): was deleted while its event was delivered", true},
      // The program's own lines, and Qt's that name no deleted object.
      {"document: «memo.pdf» past the boot's quiet period", false},
      {"annotations: the note was deleted (undo brings it back)", false},
      {"qt.qpa.xcb: QXcbConnection: XCB error: 3 (BadWindow)", false},
      {"QPainter::begin: Paint device returned engine == 0, type: 2", false},
      {"[VXM-1310] GPU backend unavailable — falling back to the CPU raster canvas", false},
      {"WARN runtime: the error window was destroyed by the user", false},
      {"recents: recorded «==12==ERROR» (Save As)", false},
      {"the saveruntime error: was typed", false},
      {"QObject:: deleted", false},
      {"QWidget (unclosed: deleted", false},
  };
  for (const Case& c : cases) EXPECT_EQ(vxm_monkey::faultIn(c.line).has_value(), c.fault) << c.line;

  // A line of a megabyte (a typed name, a logged reply) is read in one pass.
  const std::string longLine = "QWidget::setGeometry: " + std::string(1 << 20, 'x');
  EXPECT_FALSE(vxm_monkey::faultIn(longLine));
  EXPECT_TRUE(vxm_monkey::faultIn(longLine + " deleted"));
  EXPECT_TRUE(vxm_monkey::faultIn(std::string(1 << 20, '=') + "==9==ERROR: AddressSanitizer: SEGV"));
}

TEST(MonkeyWalk, TheHangBoundCountsTheTimeTheProgramHadTheMachineFor) {
  struct Case {
    double wall, cpuWait;
    bool past;
  };
  // A bound of 5 s, at most 30 s of the wall clock.
  const Case cases[] = {
      {4.9, 0.0, false},   // answered in time on an idle machine
      {5.0, 0.0, true},    // a real hang on an idle machine
      {7.0, 2.5, false},   // slower on a loaded machine, within its own 5 s
      {7.6, 2.5, true},    // 5.1 s of its own: a hang however loaded
      {29.9, 25.0, false},
      {30.0, 29.0, true},  // past the wall-clock cap
      {6.0, -1.0, true},   // a figure that went back counts as none
  };
  for (const Case& c : cases)
    EXPECT_EQ(vxm_monkey::pastHangBound(c.wall, c.cpuWait, 5.0, 30.0), c.past) << c.wall << " s, " << c.cpuWait;
}

// A hang's report says what the main thread did meanwhile: its share of
// running and of sleeping, by where it slept, the largest first.
TEST(MonkeyWalk, AHangsReportSaysWhereTheMainThreadWas) {
  vxm_monkey::ThreadSamples none;
  EXPECT_EQ(none.summary(), "");
  vxm_monkey::ThreadSamples busy;
  for (int i = 0; i < 5; ++i) busy.add('R', "0");
  EXPECT_EQ(busy.summary(), "running 100%");
  vxm_monkey::ThreadSamples mixed;
  for (int i = 0; i < 2; ++i) mixed.add('R', "0");
  for (int i = 0; i < 5; ++i) mixed.add('S', "futex_wait_queue");
  mixed.add('S', "do_poll");
  mixed.add('D', "jbd2_log_wait_commit");
  mixed.add('S', "");
  EXPECT_EQ(mixed.summary(),
            "running 20%, asleep 80% (futex_wait_queue 50%, do_poll 10%, disk: jbd2_log_wait_commit 10%, ...)");
}

// Time asleep on the disk counts with the CPU wait only when the main thread
// took major faults meanwhile (its own pages read back while memory was
// short); a file read on the main thread counts against the bound.
TEST(MonkeyWalk, DiskSleepCountsAsTheMachinesOnlyWhenItPagedIn) {
  vxm_monkey::ThreadSamples samples;
  for (int i = 0; i < 2; ++i) samples.add('R', "0");
  for (int i = 0; i < 6; ++i) samples.add('D', "folio_wait_bit_common");
  samples.add('S', "do_poll");
  samples.add('S', "");
  EXPECT_DOUBLE_EQ(samples.diskShare(), 0.6);
  EXPECT_DOUBLE_EQ(vxm_monkey::pagedInSeconds(8.0, samples, 0), 0.0);
  EXPECT_DOUBLE_EQ(vxm_monkey::pagedInSeconds(8.0, samples, 3), 4.8);
  EXPECT_DOUBLE_EQ(vxm_monkey::pagedInSeconds(8.0, vxm_monkey::ThreadSamples{}, 3), 0.0);
  // 8 s unanswered with 1.9 s of CPU wait: a hang when the disk sleep was a
  // read of its own, none when it was the machine paging the program back in.
  EXPECT_TRUE(vxm_monkey::pastHangBound(8.0, 1.9 + vxm_monkey::pagedInSeconds(8.0, samples, 0), 5.0, 30.0));
  EXPECT_FALSE(vxm_monkey::pastHangBound(8.0, 1.9 + vxm_monkey::pagedInSeconds(8.0, samples, 3), 5.0, 30.0));
}

TEST(MonkeyWalk, AQuestionGoesToTheTopmostWindowThatAnswersAndHasNotGone) {
  struct W {
    unsigned long id;
    bool pingable;
  };
  const std::vector<W> windows = {{1, true}, {2, true}, {3, false}};  // bottom to top
  const auto ask = [&](std::vector<unsigned long> gone) {
    const W* w = vxm_monkey::windowToAsk(windows, gone);
    return w ? w->id : 0ul;
  };
  EXPECT_EQ(ask({}), 2u) << "a menu or tooltip that answers no ping is passed over";
  EXPECT_EQ(ask({2}), 1u) << "the window that went while it was asked is not asked again";
  EXPECT_EQ(ask({1, 2}), 0u) << "no window is left to ask";
  EXPECT_EQ(vxm_monkey::windowToAsk(std::vector<W>{}, std::vector<unsigned long>{}), nullptr);
}

}  // namespace
