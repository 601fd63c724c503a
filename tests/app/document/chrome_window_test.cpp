// The window's chrome in a real application window over a drawing: the zoom
// field and its menu zoom the canvas (and the title follows), the readout
// menu shows the zoom, the vertical scrollbar pans the canvas, the band's
// page buttons are dimmed and there is no page control.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <QMenu>
#include <QToolButton>

#include "app/window/action_bar.h"
#include "app/window/main_layout.h"
#include "app/window/page_control.h"
#include "app/window/panel_view_models.h"
#include "app/window/scrollbar.h"
#include "app/window/status_bar.h"
#include "app/window/zoom_control.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;

// A drawing large enough that the canvas may zoom out to 6 % (the camera
// stops at a tenth of the fitting zoom).
const char* const kChromeWindowPoster =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"3000\" viewBox=\"0 0 4000 3000\">\n"
    "  <rect x=\"400\" y=\"400\" width=\"1200\" height=\"800\" fill=\"#d02020\"/>\n"
    "</svg>\n";

SVGMainSUI* chrome_window_layout(const OpenWindow& w) { return w.doc->viewController()->mainLayout(); }

void chrome_window_type(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
  settle();
}

}  // namespace

TEST(ChromeWindow, TheZoomFieldAndItsMenuZoomTheCanvasAndTheTitleFollows) {
  OpenWindow w("poster.svg", kChromeWindowPoster);
  ASSERT_TRUE(w.doc);
  w.doc->setDisplayName("Chrome");
  SVGMainSUI* layout = chrome_window_layout(w);
  ASSERT_NE(layout, nullptr);
  QLineEdit* field = layout->statusBar()->zoomControl()->field();
  VXMUndoGatedCanvasView* canvas = w.canvas();

  struct Case {
    const char* typed;
    double zoom;
    const char* shown;
  };
  const Case cases[] = {{"150", 150, "150%"}, {"5", 6, "6%"},         {"0", 6, "6%"},
                        {"-20", 6, "6%"},     {"2000", 1600, "1600%"}, {"66.6", 66.6, "67%"},
                        {"abc", 66.6, "67%"}, {"12px", 66.6, "67%"}};
  for (const Case& c : cases) {
    chrome_window_type(field, c.typed);
    EXPECT_NEAR(canvas->camera().zoomPercent(), c.zoom, 0.01) << c.typed;
    EXPECT_EQ(field->text(), c.shown) << c.typed;
  }
  chrome_window_type(field, "150");
  EXPECT_EQ(w.doc->windowController()->windowTitle().remove("[*]"), "Chrome @ 150%");

  // The presets menu: a preset, then Fit On Screen shows the whole drawing.
  QList<QAction*> presets = layout->statusBar()->zoomControl()->menuButton()->menu()->actions();
  ASSERT_EQ(presets.size(), 12);
  presets[5]->trigger();  // 200%
  settle();
  EXPECT_NEAR(canvas->camera().zoomPercent(), 200, 0.01);
  presets.last()->trigger();
  settle();
  const double fitted = canvas->camera().zoomPercent();
  EXPECT_LT(fitted, 200);
  EXPECT_LE(4000 * fitted / 100, canvas->width());
  EXPECT_LE(3000 * fitted / 100, canvas->height());
  EXPECT_EQ(field->text(), QString::number(qRound(fitted)) + "%");

  // The readout shows the zoom once "Zoom Level" is chosen, checked alone.
  QToolButton* readout = layout->statusBar()->readout();
  QList<QAction*> modes = readout->menu()->actions();
  auto zoom_level = std::find_if(modes.begin(), modes.end(), [](QAction* a) { return a->text() == "Zoom Level"; });
  ASSERT_NE(zoom_level, modes.end());
  chrome_window_type(field, "150");
  (*zoom_level)->trigger();
  settle();
  EXPECT_EQ(readout->text(), "Zoom: 150%");
  for (QAction* a : modes) EXPECT_EQ(a->isChecked(), a == *zoom_level) << a->text().toStdString();
}

TEST(ChromeWindow, TheVerticalScrollbarPansTheCanvasAndTheBandFitsADrawing) {
  OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  SVGMainSUI* layout = chrome_window_layout(w);
  ASSERT_NE(layout, nullptr);
  chrome_window_type(layout->statusBar()->zoomControl()->field(), "800");
  SVGBottomPanelVM& bottom = w.doc->doc_gui->svg_bottom_panel_sui_vm;
  VXMScrollbarSUI* bar = layout->verticalScrollbar();
  ASSERT_TRUE(bottom.svg_workarea_scroll());
  const VXMWorkareaScroll before = *bottom.svg_workarea_scroll();
  ASSERT_GT(before.content_h, before.view_h + 1) << "at 800 % the drawing scrolls";
  const double panY = w.canvas()->camera().pan.y;

  QWidget* track = bar->track();
  const VXMScrollbarModel::Thumb thumb = bar->model().thumbMetrics(track->height());
  const QPoint grip(track->width() / 2, int(thumb.offset + thumb.length / 2));
  QTest::mousePress(track, Qt::LeftButton, {}, grip);
  QTest::mouseMove(track, grip + QPoint(0, 6));  // under 10 points: nothing
  settle();
  EXPECT_EQ(w.canvas()->camera().pan.y, panY);
  QTest::mouseMove(track, grip + QPoint(0, 20));
  QTest::mouseRelease(track, Qt::LeftButton, {}, grip + QPoint(0, 20));
  settle();
  const double range = before.content_h - before.view_h;
  const double wanted = std::clamp(before.scroll_y + range * 20 / (track->height() - thumb.length), 0.0, range);
  ASSERT_TRUE(bottom.svg_workarea_scroll());
  EXPECT_NEAR(bottom.svg_workarea_scroll()->scroll_y, wanted, 1.0);
  EXPECT_NE(w.canvas()->camera().pan.y, panY);

  // The arrows move 40 points; at the end of the range the canvas stays put.
  const double at = bottom.svg_workarea_scroll()->scroll_y;
  QTest::mouseClick(bar->forwardButton(), Qt::LeftButton);
  settle();
  EXPECT_NEAR(bottom.svg_workarea_scroll()->scroll_y, std::min(at + 40, range), 1.0);
  for (int i = 0; i < 400 && bottom.svg_workarea_scroll()->scroll_y < range - 0.5; ++i) {
    QTest::mouseClick(bar->forwardButton(), Qt::LeftButton);
    settle();
  }
  const double endPan = w.canvas()->camera().pan.y;
  QTest::mouseClick(bar->forwardButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(w.canvas()->camera().pan.y, endPan);

  // A drawing: no page control, the page buttons dimmed.
  ASSERT_NE(layout->statusBar()->pageControl(), nullptr);
  EXPECT_FALSE(layout->statusBar()->pageControl()->isVisibleTo(layout));
  EXPECT_FALSE(layout->actionBar()->sidebarButton()->isEnabled());
  EXPECT_FALSE(layout->actionBar()->organizerButton()->isEnabled());
}

TEST(ChromeWindow, APdfWindowZoomsFromTheFieldToo) {
  OpenWindow w("page.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(w.doc);
  SVGMainSUI* layout = chrome_window_layout(w);
  ASSERT_NE(layout, nullptr);
  QLineEdit* field = layout->statusBar()->zoomControl()->field();
  chrome_window_type(field, "150");
  EXPECT_NEAR(w.canvas()->camera().zoomPercent(), 150, 0.01);
  chrome_window_type(field, "abc");
  EXPECT_EQ(field->text(), "150%");
  EXPECT_NEAR(w.canvas()->camera().zoomPercent(), 150, 0.01);
}
