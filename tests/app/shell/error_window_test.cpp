// The Errors panel: the blocks it appends, the repeat rule, Copy and Clear,
// and posting from another thread.
#include "app/shell/error_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <thread>

#include "app/controller/controller_test_util.h"

namespace {

// The panel under a clock the test moves.
struct ErrorPanelRig {
  VXMErrorWindow panel;
  double clock = 1000;
  ErrorPanelRig() {
    ctltest::app();
    // The panel reads its time through this callback, so a test moves time by setting clock. The
    // lambda holds this, so a rig has to stay where it was built.
    panel.now = [this] { return clock; };
  }
  // The texts of the blocks, in order (what follows each separator line).
  std::vector<std::string> blocks() const {
    std::vector<std::string> out;
    const QString all = QString::fromStdString(panel.text());
    // A separator line is 24 em dashes, a date and time, and 24 em dashes. The multiline option
    // lets ^ match at each line start, not just at the start of the log.
    static const QRegularExpression rule(
        "^\u2014{24} \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \u2014{24}\\n", QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = rule.globalMatch(all);
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      spans.emplace_back(m.capturedStart(), m.capturedEnd());
    }
    for (size_t i = 0; i < spans.size(); ++i) {
      // A block runs up to the next separator, the last one to the end of the log, so its closing
      // line feed stays in: "A" comes back as "A\n".
      const qsizetype end = i + 1 < spans.size() ? spans[i + 1].first : all.size();
      QString block = all.mid(spans[i].second, end - spans[i].second);
      out.push_back(block.toStdString());
    }
    return out;
  }
};

TEST(ErrorWindow, RepeatsWithinASecondAreDroppedAndOthersKept) {
  struct Step {
    double at;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> shown;  // each block ends with the text's line feed
  } const cases[] = {
      {"same text twice within a second", {{0, "A"}, {0.5, "A"}}, {"A\n"}},
      {"again a second later", {{0, "A"}, {1.0, "A"}}, {"A\n", "A\n"}},
      {"a dropped repeat does not move the time", {{0, "A"}, {0.6, "A"}, {1.1, "A"}}, {"A\n", "A\n"}},
      {"A, B, A", {{0, "A"}, {0.1, "B"}, {0.2, "A"}}, {"A\n", "B\n", "A\n"}},
      {"an empty text", {{0, ""}}, {"\n"}},
      {"several lines", {{0, "PREVIOUS-LAUNCH CRASH\nNATIVE SIGNAL 11"}},
       {"PREVIOUS-LAUNCH CRASH\nNATIVE SIGNAL 11\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorPanelRig rig;
    for (const Step& s : c.steps) {
      rig.clock = 1000 + s.at;
      rig.panel.appendNow(s.text);
    }
    EXPECT_EQ(rig.blocks(), c.shown);
  }
}

TEST(ErrorWindow, ClearAcceptsTheLastTextAgainAndCopyTakesTheWholeLog) {
  ErrorPanelRig rig;
  QGuiApplication::clipboard()->setText("before");
  rig.panel.copy_all();
  // Copying an empty log still replaces what the clipboard held.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");

  rig.panel.appendNow("boom");
  EXPECT_TRUE(rig.panel.isVisible());
  EXPECT_FALSE(rig.panel.isActiveWindow());  // shown without taking the focus
  auto* copy = rig.panel.findChild<QPushButton*>("VXMErrorWindow.copy");
  auto* clear = rig.panel.findChild<QPushButton*>("VXMErrorWindow.clear");
  ASSERT_TRUE(copy && clear);
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), rig.panel.text());
  EXPECT_NE(rig.panel.text().find("boom"), std::string::npos);

  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(rig.panel.text(), "");
  // Still inside the one-second repeat window, so "boom" comes back only because Clear also forgot
  // the last text.
  rig.clock += 0.1;
  rig.panel.appendNow("boom");
  EXPECT_EQ(rig.blocks().size(), 1u);
}

TEST(ErrorWindow, APostFromAnotherThreadWaitsForTheMainQueue) {
  ctltest::app();
  VXMErrorWindow& shared = VXMErrorWindow::shared();
  shared.clear_all();
  VXMErrorWindow::post("on the main thread");
  EXPECT_NE(shared.text().find("on the main thread"), std::string::npos);

  std::thread([] {
    VXMErrorWindow::post("first from a worker");
    VXMErrorWindow::post("second from a worker");
  }).join();
  // The worker has ended and both posts are made, yet the log is unchanged until the main queue is
  // drained.
  EXPECT_EQ(shared.text().find("from a worker"), std::string::npos);
  ctltest::drain();
  // Checked on its own because a missing second text would give npos, the largest value, and the
  // order check below would then pass.
  ASSERT_NE(shared.text().find("second from a worker"), std::string::npos);
  EXPECT_LT(shared.text().find("first from a worker"), shared.text().find("second from a worker"));
  shared.hide();
}

}  // namespace
