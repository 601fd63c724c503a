// The random walk's rules (tools/monkey/monkey_walk.h): a seed gives the same
// events every time, every kind of event among them and never a quit, and
// the output lines that fail a walk are told from the program's own.
#include <gtest/gtest.h>

#include <set>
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
      // The program's own lines, and Qt's that name no deleted object.
      {"document: «memo.pdf» past the boot's quiet period", false},
      {"annotations: the note was deleted (undo brings it back)", false},
      {"qt.qpa.xcb: QXcbConnection: XCB error: 3 (BadWindow)", false},
      {"QPainter::begin: Paint device returned engine == 0, type: 2", false},
      {"[VXM-1310] GPU backend unavailable — falling back to the CPU raster canvas", false},
      {"WARN runtime: the error window was destroyed by the user", false},
  };
  for (const Case& c : cases) EXPECT_EQ(vxm_monkey::faultIn(c.line).has_value(), c.fault) << c.line;
}

}  // namespace
