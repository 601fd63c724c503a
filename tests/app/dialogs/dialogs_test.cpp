// The floating dialog host, the Guide dialog's shown values and commits, and
// the image-trace options.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <cstdlib>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/guide_dialog.h"
#include "app/dialogs/image_trace_view.h"
#include "platform/core/main_queue.h"

namespace {

// Checks the floating dialog host and the models behind the guide and image-trace dialogs without
// a visible screen. The model tests work on plain values, while the tests that build widgets call
// app() first, because Qt needs a QApplication before the first widget exists. That application is
// made once and never deleted, so it outlives the tests. Dialogs put part of their work on the
// shared main queue, which drain() runs by hand in place of an event loop. The set of open dialogs
// is shared too, so a test has to close what it presents or later counts would be off.
QApplication& app() {
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_dialogs_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Runs the main queue until nothing is pending, since one task may queue another. The limit of 20
// rounds keeps a task that queues itself again from hanging the test.
void drain() {
  for (int i = 0; i < 20 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

TEST(GuideDialogModel, ShownValuesAndCommits) {
  VXMGuideDialogModel pt;
  pt.axisLabel = "X";
  // Points keep two decimals only when there is a fraction, while millimetres below are rounded to
  // whole numbers with halves going away from zero, so 0.5 shows 1 and -0.5 shows -1.
  EXPECT_EQ(pt.format(12.5), "12.50");
  EXPECT_EQ(pt.format(12), "12");
  VXMGuideDialogModel mm;
  mm.axisLabel = "X";
  mm.unit = VXMSetupUnits::millimeters;
  EXPECT_EQ(mm.format(25.4), "25");
  EXPECT_EQ(mm.format(0.5), "1");
  EXPECT_EQ(mm.format(-0.5), "-1");

  // Values and shown text are in the row's unit, but the report is in points. A leading plus adds
  // to the current value, so +10mm on 20 gives 30 mm, about 85.04 points. Text that can't be read
  // keeps the value, and so does 3mm in a picas field: the 1 pica stays and reports 12 points.
  struct Case {
    VXMSetupUnits unit;
    double value;
    const char* typed;
    double reported;  // points
    const char* shown;
  } cases[] = {
      {VXMSetupUnits::points, 0, "1in", 72, "72"},
      {VXMSetupUnits::millimeters, 20, "+10mm", 30 * 72 / 25.4, "30"},
      {VXMSetupUnits::points, 0, "10.25*2", 20.5, "20.50"},
      {VXMSetupUnits::points, 7, "abc", 7, "7"},
      {VXMSetupUnits::picas, 1, "3mm", 12, "1"},
      {VXMSetupUnits::picas, 1, "3", 36, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::optional<double> reported;
    VXMGuideDialogModel m{"X", c.unit, {}, [&](double p) { reported = p; }, c.value, {}};
    m.text = c.typed;
    m.ok();
    ASSERT_TRUE(reported);
    EXPECT_NEAR(*reported, c.reported, 1e-9);
    EXPECT_EQ(m.text, c.shown);
  }
  // OK without editing re-reads the shown text: 25.4 mm shows 25 and reports 25 mm.
  std::optional<double> reported;
  VXMGuideDialogModel m{"X", VXMSetupUnits::millimeters, {}, [&](double p) { reported = p; }, 25.4, {}};
  m.appear();
  m.ok();
  // 25 * 72 / 25.4 is 70.866; the unrounded 25.4 mm would have given 72.
  EXPECT_DOUBLE_EQ(*reported, 70.86614173228347);
}

TEST(ImageTrace, TheTenValuesFromTheControls) {
  VXMImageTraceModel m;
  EXPECT_EQ(m.traceValues(), (VXMTraceOptions{"color", 16, 8, 0, 1.0, 1.0, "hq", 6, 4, 60}));
  // The three points lie on 10^(1 - precision / 5): 0 gives 10, 5 gives 1 and 10 gives 0.1, so a
  // higher precision means a smaller tolerance.
  struct Case {
    double precision, tolerance;
  } cases[] = {{0, 10}, {5, 1}, {10, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.precision);
    m.precision = c.precision;
    EXPECT_NEAR(m.traceValues().ltres, c.tolerance, 1e-12);
    EXPECT_EQ(m.traceValues().qtres, m.traceValues().ltres);
  }
  // Fractions are cut toward zero, not rounded or floored: 7.9 becomes 7 instead of 8, and -3.5
  // becomes -3 instead of -4.
  m.colors = 7.9;
  m.corner = -3.5;
  EXPECT_EQ(m.traceValues().colors, 7);
  EXPECT_EQ(m.traceValues().cornerThreshold, -3);
}

TEST(ImageTrace, HiddenSlidersKeepTheirValues) {
  app();
  std::vector<VXMTraceOptions> traced;
  VXMImageTraceModel model;
  model.onTrace = [&](const VXMTraceOptions& o) { traced.push_back(o); };
  VXMImageTraceView view(model);
  // Rebuilds the sliders and lists the rows that are left. Sending the deferred deletes at once
  // removes widgets given to deleteLater, which findChildren would otherwise still return next to
  // the new ones.
  auto rows = [&view] {
    std::vector<std::string> names;
    view.rebuildSliders();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : view.findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively))
      if (!w->objectName().isEmpty() && w->findChild<QSlider*>()) names.push_back(w->objectName().toStdString());
    return names;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"Detail", "Denoise", "Corners"}));
  // The model is changed directly and not through a control, so the rows follow only because
  // rows() rebuilds them.
  view.model().engine = "standard";
  EXPECT_EQ(rows(), (std::vector<std::string>{"Colors", "Detail", "Simplify", "Blur"}));
  view.model().mode = "bw";
  EXPECT_EQ(rows(), (std::vector<std::string>{"Detail", "Simplify", "Blur"}));
  view.findChild<QPushButton*>("trace")->click();
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0].colors, 16) << "a hidden slider's value is still passed";
  EXPECT_EQ(traced[0].engine, "standard");
}

TEST(FloatingDialog, EveryWayOutClosesOnceAndLeavesTheOpenSet) {
  app();
  int closes = 0;
  // Declared before make() so that the callback can refer to it. Capturing it by reference also
  // avoids a cycle in which the dialog would hold a shared pointer to itself.
  std::shared_ptr<VXMFloatingDialog> dialog;
  dialog = VXMFloatingDialog::make("Move", new QLineEdit("12"), nullptr, [&] {
    ++closes;
    dialog->close();  // closing again from the callback does nothing
  });
  dialog->present();
  EXPECT_TRUE(dialog->window->isVisible());
  EXPECT_EQ(VXMFloatingDialog::openDialogs().count(dialog), 1u);
  drain();
  auto* field = dialog->window->findChild<QLineEdit*>();
  EXPECT_EQ(field->selectedText(), "12") << "the first field takes the focus with its text selected";
  dialog->window->close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(dialog->didClose);
  EXPECT_EQ(VXMFloatingDialog::openDialogs().count(dialog), 0u);
  dialog->close();
  dialog->present();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(dialog->window->isVisible()) << "a closed dialog is never shown again";

  // Two dialogs open one after the other are both open; one without a callback closes quietly.
  auto a = VXMFloatingDialog::make("A", new QLineEdit, nullptr);
  auto b = VXMFloatingDialog::make("B", new QLineEdit, nullptr);
  a->present();
  b->present();
  // An exact count, so it also relies on the first dialog having left the set.
  EXPECT_EQ(VXMFloatingDialog::openDialogs().size(), 2u);
  a->close();
  b->close();
  EXPECT_TRUE(VXMFloatingDialog::openDialogs().empty());
  // The window must survive its own close, as it is still read here after a->close().
  EXPECT_FALSE(a->window->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(a->window->windowFlags() & Qt::Tool);
}

// A dialog that only the open set holds (as every command leaves it), closed
// by its window: the close event passes through the dialog's own event
// filter, which must not be released while it handles it.
TEST(FloatingDialog, ClosedByItsWindowItOutlivesTheCloseEvent) {
  app();
  // Both watch without owning: the weak pointer shows when the dialog is released, and the
  // QPointer turns null if the window is destroyed.
  std::weak_ptr<VXMFloatingDialog> weak;
  QPointer<QWidget> window;
  {
    std::shared_ptr<VXMFloatingDialog> dialog = VXMFloatingDialog::make("Guide", new QLineEdit("10"), nullptr);
    dialog->present();
    weak = dialog;
    window = dialog->window;
  }
  drain();
  ASSERT_FALSE(weak.expired()) << "the open set keeps a shown dialog";
  window->close();
  EXPECT_FALSE(weak.expired()) << "released on the next turn, once its close event is done";
  // Closing empties the set at once, yet the dialog is still alive here. It goes only when the
  // queue runs below.
  EXPECT_TRUE(VXMFloatingDialog::openDialogs().empty());
  drain();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
