// The performance palette's widgets over an injected trace (offscreen): the
// table and tape show the model, the switches drive it, Clear empties both,
// the floor field keeps its value on unreadable text, Copy gives the report.
#include "app/perf/perf_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/palettes/palette_window_manager.h"
#include "canvas/view/qt_env.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/perf/fake_trace.h"

TEST(PerfPalette, ShowsTheModelAndDrivesIt) {
  vxmTestApp();
  FakeTrace trace;
  VXMPerformancePaletteView view(trace.source());
  trace.record("draw", 2);
  trace.record("USER: open", 150, true, "a.svg");
  trace.record("draw", 20, false);
  view.show();  // starts the refresh and polls once
  ASSERT_TRUE(view.vm().refreshing());
  QTableWidget* table = view.table();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "USER: open");
  EXPECT_EQ(table->item(0, 4)->text(), "150");
  EXPECT_EQ(table->item(0, 4)->foreground().color(), QColor(Qt::red));
  EXPECT_EQ(table->item(0, 0)->font().weight(), QFont::DemiBold);
  EXPECT_EQ(table->item(1, 0)->text(), "draw");
  EXPECT_EQ(table->item(1, 1)->text(), "2");
  EXPECT_EQ(table->item(1, 2)->text(), "22.0");
  EXPECT_EQ(table->item(1, 3)->text(), "11.0");
  EXPECT_EQ(table->item(1, 0)->font().weight(), QFont::Normal);
  // The tape: newest first, the 2 ms event under the 3 ms floor left out.
  QAbstractItemModel* tape = view.tape()->model();
  ASSERT_EQ(tape->rowCount(), 2);
  EXPECT_TRUE(tape->index(0, 0).data().toString().contains(QString::fromUtf8("\u25CB draw")));
  const QModelIndex open = tape->index(1, 0);
  EXPECT_TRUE(open.data().toString().contains("a.svg"));
  EXPECT_EQ(open.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_EQ(open.data(Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);

  // Unreadable floor text puts the value back; a number moves the floor.
  view.floorField()->setText("abc");
  QTest::keyClick(view.floorField(), Qt::Key_Return);
  EXPECT_EQ(view.vm().tapeFloorMs(), 3.0);
  EXPECT_EQ(view.floorField()->text(), "3");
  view.floorField()->setText("1");
  QTest::keyClick(view.floorField(), Qt::Key_Return);
  EXPECT_EQ(view.vm().tapeFloorMs(), 1.0);

  QTest::mouseClick(view.traceSwitch(), Qt::LeftButton);
  EXPECT_FALSE(trace.enabled);
  QTest::mouseClick(view.copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), view.vm().reportText());
  QTest::mouseClick(view.recentBox(), Qt::LeftButton);
  EXPECT_FALSE(view.tape()->isVisible());

  QTest::mouseClick(view.clearButton(), Qt::LeftButton);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(tape->rowCount(), 0);
  trace.record("layout", 5);
  view.vm().poll();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), "layout");

  view.hide();
  EXPECT_FALSE(view.vm().refreshing());
}

// The floating palette "Performance" of the real manager has the view as its
// body, built once; the model polls only while the palette is on screen.
TEST(PerfPalette, IsTheBodyOfTheFloatingPerformancePalette) {
  vxmTestApp();
  FakeTrace trace;
  trace.record("draw", 20);
  registerPerformancePalette(trace.source());
  platform::UserDefaults defaults{""};
  vxm::palettes::PaletteWindowManager manager(defaults);
  manager.setScreensForTesting({QRectF(0, 0, 1600, 1000)});

  manager.togglePalette("Performance");
  vxm::palettes::VXMPalettePanel* panel = manager.existingPanel("Performance");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(manager.isPaletteVisible("Performance"));
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Performance"), true);
  auto* view = panel->findChild<VXMPerformancePaletteView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->vm().refreshing());
  ASSERT_EQ(view->table()->rowCount(), 1);
  EXPECT_EQ(view->table()->item(0, 0)->text(), "draw");

  manager.togglePalette("Performance");
  EXPECT_FALSE(manager.isPaletteVisible("Performance"));
  EXPECT_FALSE(view->vm().refreshing());
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Performance"), false);
  // Shown again: the same body and model, polling again.
  manager.togglePalette("Performance");
  EXPECT_EQ(panel->findChild<VXMPerformancePaletteView*>(), view);
  EXPECT_TRUE(view->vm().refreshing());
}
