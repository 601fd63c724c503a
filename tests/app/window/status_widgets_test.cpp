// The scrollbar and zoom widgets wired to their models: a real thumb drag,
// the arrows, and typing into the zoom field (offscreen).
#include "app/window/scrollbar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/window/status_bar.h"
#include "app/window/zoom_control.h"
#include "canvas/view/qt_env.h"
#include "platform/core/main_queue.h"

namespace {

// Drives the scrollbar, zoom field and status bar with simulated mouse and key input, then
// compares the widget text, the view model and the requests a recording port received. The zoom
// tests empty the main queue before they read the field, so that work queued by an entry has run.
// The drain loops until nothing is pending, because a task may queue another one.
void status_widgets_drain() {
  while (platform::MainQueue::shared().pending() > 0) platform::MainQueue::shared().drain();
}

// Plays both the scroll and the zoom controller and only records what is asked of it. It never
// changes its own geometry, so a scroll request leaves g at scroll 0.
struct Port : VXMScrollPort, VXMZoomPort {
  // Scroll x and y come first, then the content's width and height, then the visible width and
  // height: 1000 of 4000 points are visible vertically.
  VXMWorkareaScroll g{0, 0, 1000, 4000, 500, 1000};
  std::vector<std::pair<double, double>> wanted;
  std::vector<double> zooms;
  int fits = 0;
  std::optional<VXMWorkareaScroll> scrollGeometry() const override { return g; }
  void scrollTo(const VXMWorkareaScroll&, double x, double y) override { wanted.emplace_back(x, y); }
  void syncWorkareaScroll() override {}
  bool canvasSetZoomPercent(double p) override {
    zooms.push_back(p);
    return true;
  }
  bool canvasFitPage() override { return ++fits, true; }
  void setCurrentZoom(float) override {}
  void refreshWorkareaScroll() override {}
};

TEST(ScrollbarWidget, ThumbDragAndArrows) {
  vxmTestApp();
  SVGBottomPanelVM vm;
  auto port = std::make_shared<Port>();
  vm.set_svg_workarea_scroll(port->g);
  VXMScrollbarSUI bar(vm, true, [port] { return port; });
  bar.resize(16, 436);  // a 400-point track between the two 18-point arrows
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, 30000));
  QWidget* track = bar.track();
  ASSERT_EQ(track->height(), 400);
  const VXMScrollbarModel::Thumb thumb = bar.model().thumbMetrics(400);
  // The thumb takes the visible share of the track: 400 * 1000 / 4000 = 100.
  ASSERT_EQ(thumb.length, 100);
  // The middle of the thumb, which covers 0 to 100 while the scroll is 0.
  const QPoint grip(8, 50);
  QTest::mousePress(track, Qt::LeftButton, {}, grip);
  QTest::mouseMove(track, grip + QPoint(0, 6));  // under 10 points: nothing
  EXPECT_TRUE(port->wanted.empty());
  QTest::mouseMove(track, grip + QPoint(0, 30));
  QTest::mouseRelease(track, Qt::LeftButton, {}, grip + QPoint(0, 30));
  ASSERT_FALSE(port->wanted.empty());
  // The thumb can travel 400 - 100 = 300 points while the content scrolls 4000 - 1000 = 3000, so a
  // 30-point drag asks for 30 * 3000 / 300 = 300.
  EXPECT_EQ(port->wanted.back(), (std::pair<double, double>{0, 300}));
  // The port stores nothing in the view model, so this value was written on the scrollbar's side.
  EXPECT_EQ(vm.svg_workarea_scroll()->scroll_y, 300);

  port->wanted.clear();
  QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(8, 390));  // the track outside the thumb
  EXPECT_TRUE(port->wanted.empty());
  QTest::mouseClick(bar.forwardButton(), Qt::LeftButton);
  QTest::mouseClick(bar.backButton(), Qt::LeftButton);
  // The results are 40 either side of the port's unchanged scroll of 0, not of the 300 the view
  // model holds after the drag.
  EXPECT_EQ(port->wanted, (std::vector<std::pair<double, double>>{{0, 40}, {0, -40}}));
  status_widgets_drain();
}

// Counts the paint events a widget receives.
struct StatusWidgetsPaints : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False passes the event on, so the track still paints itself while being counted.
    return false;
  }
};

TEST(ScrollbarWidget, AScrollAlongOneAxisRepaintsOnlyThatBarsThumb) {
  vxmTestApp();
  SVGBottomPanelVM vm;
  vm.set_svg_workarea_scroll(VXMWorkareaScroll{0, 0, 4000, 4000, 1000, 1000});
  QWidget window;
  // Both bars are children of the window, which deletes them. They get an empty port provider,
  // since this test moves the view model directly.
  auto* vertical = new VXMScrollbarSUI(vm, true, {}, &window);
  auto* horizontal = new VXMScrollbarSUI(vm, false, {}, &window);
  vertical->setGeometry(0, 0, 16, 436);
  horizontal->setGeometry(20, 0, 436, 16);
  window.resize(460, 440);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
  // Lets the first paints finish before the filters go in, so that only paints caused by scrolling
  // are counted.
  QCoreApplication::processEvents();
  StatusWidgetsPaints v, h;
  vertical->track()->installEventFilter(&v);
  horizontal->track()->installEventFilter(&h);

  for (int y = 40; y <= 200; y += 40) {
    vm.set_svg_workarea_scroll(VXMWorkareaScroll{0, double(y), 4000, 4000, 1000, 1000});
    // Handling events after each step keeps the five updates from merging into one paint, which
    // the count of at least 5 below relies on.
    QCoreApplication::processEvents();
  }
  EXPECT_GE(v.paints, 5) << "the vertical thumb follows every step";
  EXPECT_EQ(h.paints, 0);
  // The same record again repaints neither; a horizontal step only the other.
  vm.set_svg_workarea_scroll(VXMWorkareaScroll{0, 200, 4000, 4000, 1000, 1000});
  QCoreApplication::processEvents();
  const int before = v.paints;
  vm.set_svg_workarea_scroll(VXMWorkareaScroll{300, 200, 4000, 4000, 1000, 1000});
  QCoreApplication::processEvents();
  EXPECT_EQ(v.paints, before);
  // The count runs from the start of the test, so this single paint is the one for the step of x
  // from 0 to 300.
  EXPECT_EQ(h.paints, 1);
  vertical->track()->removeEventFilter(&v);
  horizontal->track()->removeEventFilter(&h);
  status_widgets_drain();
}

TEST(ZoomWidget, TypingAndReturnApplyTheZoom) {
  vxmTestApp();
  SVGBottomPanelVM vm;
  auto port = std::make_shared<Port>();
  VXMZoomControlSUI zoom(vm, [port] { return port; });
  zoom.show();
  QLineEdit* field = zoom.field();
  EXPECT_EQ(field->text(), "100%");
  // The cases run in order on one field, so the unreadable "abc" and "12px" fall back to the 67%
  // left by "66.6". Readable entries are held between 6 and 1600.
  const std::pair<const char*, const char*> cases[] = {
      {"150", "150%"}, {"2000", "1600%"}, {"-20", "6%"}, {"66.6", "67%"}, {"abc", "67%"}, {"12px", "67%"}};
  for (const auto& [typed, shown] : cases) {
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    status_widgets_drain();
    EXPECT_EQ(field->text(), shown) << typed;
  }
  // Unreadable entries never reach the port, so six entries leave four zooms. The last one went
  // through a float, so it equals double(66.6f) and not 66.6.
  EXPECT_EQ(port->zooms, (std::vector<double>{150, 1600, 6, double(66.6f)}));

  QList<QAction*> items = zoom.menuButton()->menu()->actions();
  ASSERT_EQ(items.size(), 12);
  QStringList titles;
  for (QAction* a : items) titles << a->text();
  // Ten presets, a separator and the fit item. The separator has no text, which gives the two
  // commas in a row.
  EXPECT_EQ(titles.join(','), "25%,50%,66%,100%,150%,200%,300%,400%,600%,800%,,Fit On Screen");
  items[2]->trigger();
  status_widgets_drain();
  EXPECT_EQ(field->text(), "66%");
  items.last()->trigger();
  EXPECT_EQ(port->fits, 1);
}

// The field shows the whole zoom, its first digit too, at the status row's
// width: the point under the field's left edge is before the first character.
TEST(ZoomWidget, TheFieldShowsTheWholeZoomUpToEightDigits) {
  vxmTestApp();
  SVGBottomPanelVM vm;
  auto port = std::make_shared<Port>();
  VXMZoomControlSUI zoom(vm, [port] { return port; });
  zoom.setFixedWidth(80 - 8);  // as the status row sets it
  zoom.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&zoom, 30000));
  QLineEdit* field = zoom.field();
  const double normal = field->font().pointSizeF();
  EXPECT_EQ(normal, 11);
  // Set on the view model, these zooms may pass the 1600 limit that typed entries meet. All are
  // whole numbers below 2^24, so a float holds them exactly and the expected text has no rounding
  // in it.
  for (float z : {100.f, 1600.f, 70059.f, 101128.f, 12800000.f}) {
    vm.set_svg_zoom(z);
    field->repaint();  // the line edit takes its scroll when painted
    const QString text = field->text();
    EXPECT_EQ(text, QString::number(qlonglong(z)) + "%");
    EXPECT_EQ(field->cursorPositionAt(QPoint(0, field->height() / 2)), 0) << text.toStdString();
    EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(text), field->contentsRect().width()) << text.toStdString();
    if (z <= 100) {
      EXPECT_EQ(field->font().pointSizeF(), normal) << text.toStdString();
    }
  }
  // After the longest text the font must return to its normal size, not stay at one chosen for a
  // longer zoom.
  vm.set_svg_zoom(150);
  EXPECT_EQ(field->font().pointSizeF(), normal);
}

TEST(StatusBarWidget, ReadoutModeIsPerWindowAndChecked) {
  vxmTestApp();
  SVGBottomPanelVM bottom;
  SVGToolVM tool;
  VXMStatusBarSUI bar(bottom, tool);
  bar.show();
  EXPECT_EQ(bar.readout()->text(), "Selection");
  bottom.set_svg_zoom(150);
  QList<QAction*> items = bar.readout()->menu()->actions();
  ASSERT_EQ(items.size(), 4);
  items[3]->trigger();
  EXPECT_EQ(bar.readout()->text(), "Zoom: 150%");
  // Choosing one mode must clear the check mark of the others.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i]->isChecked(), i == 3) << i;
  EXPECT_EQ(bar.readout()->width(), VXMStatusBarSUI::readoutWidth());

  bottom.set_svg_canvas_size({123456789, 987654321});  // wider than the readout: elided, the frame stays
  items[1]->trigger();
  // U+2026 is the ellipsis that ends a shortened text.
  EXPECT_TRUE(bar.readout()->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(bar.readout()->width(), VXMStatusBarSUI::readoutWidth());

  // It shares both view models with the first bar, whose mode has been changed, so the mode must
  // be kept in each bar.
  VXMStatusBarSUI second(bottom, tool);
  EXPECT_EQ(second.statusMode(), VXMStatusMode::current_tool) << "a second window starts at Current Tool";
}

}  // namespace
