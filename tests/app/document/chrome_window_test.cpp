// The window's chrome in a real application window over a drawing: the zoom
// field and its menu zoom the canvas (and the title follows; every preset to
// exactly its value; Return gives the keys back to the canvas), the readout
// menu shows the zoom, the vertical scrollbar pans the canvas, the band's
// page buttons are dimmed and there is no page control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>

#include "app/settings/pref_ui_obj.h"
#include "app/window/action_bar.h"
#include "app/window/main_layout.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/page_control.h"
#include "app/window/panel_view_models.h"
#include "app/window/scrollbar.h"
#include "app/window/status_bar.h"
#include "app/window/zoom_control.h"
#include "engines/core/pdf_page_navigation.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "scene/render/renderer.h"
#include "tests/app/document/document_window_util.h"
#include "tests/canvas/view/view_test_support.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;

// A poster-sized drawing.
const char* const kChromeWindowPoster =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"3000\" viewBox=\"0 0 4000 3000\">\n"
    "  <rect x=\"400\" y=\"400\" width=\"1200\" height=\"800\" fill=\"#d02020\"/>\n"
    "  <circle cx=\"2000\" cy=\"1500\" r=\"300\" fill=\"#d02020\"/>\n"
    "</svg>\n";

SVGMainSUI* chrome_window_layout(const OpenWindow& w) { return w.doc->viewController()->mainLayout(); }

// The scene renderer's drawing of the text under the canvas's camera.
std::unique_ptr<gfx::Surface> chrome_window_rendered(VXMSkiaView& v, const std::string& svg) {
  VXMSkiaModel model;
  model.loadMasterSVG(svg);
  const std::shared_ptr<svgscene::Scene> scene = model.masterScene();
  auto s = gfx::Surface::MakeRaster(int(v.camera().drawableW), int(v.camera().drawableH));
  gfx::Canvas* c = s->getCanvas();
  c->clear(0xFFFFFFFF);
  c->concat(v.cameraMatrix());
  svgscene::SceneRenderer renderer(scene.get());
  renderer.strokeUnit = v.nonScalingStrokeUnit();
  renderer.draw(c, svgscene::Rect{});
  return s;
}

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
  // What the canvas shows at 150 % is the renderer's drawing at that camera.
  vxmSettleAndRender(*canvas);
  const std::unique_ptr<gfx::Surface> rendered = chrome_window_rendered(*canvas, kChromeWindowPoster);
  int red = 0;
  for (int y = 0; y < rendered->height(); y += 4)
    for (int x = 0; x < rendered->width(); x += 4) red += (rendered->getPixel(x, y) & 0xFFFFFFu) == 0xD02020u;
  EXPECT_GT(red, 100) << "the red circle is in view";
  EXPECT_TRUE(vxmShownVersus(*canvas, rendered.get()).acceptable());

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
  SVGBottomPanelVM& bottom = w.doc->doc_gui->panelState().svg_bottom_panel_sui_vm;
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

// The pages column is a PDF's: a drawing's window has none and its canvas
// takes the room, whatever the shared sidebar state says.
TEST(ChromeWindow, OnlyAPdfWindowHasThePagesColumn) {
  VXMPagesSidebarState::shared().setVisible(true);
  {
    OpenWindow w("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"/>\n");
    ASSERT_TRUE(w.doc);
    SVGMainSUI* layout = chrome_window_layout(w);
    ASSERT_NE(layout, nullptr);
    EXPECT_FALSE(layout->sidebarPane()->isVisible()) << "a drawing has no pages column";
    EXPECT_EQ(layout->editorColumn()->width(), layout->split()->width()) << "the canvas takes the room";
  }
  OpenWindow w("page.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(w.doc);
  SVGMainSUI* layout = chrome_window_layout(w);
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->sidebarPane()->isVisible()) << "a PDF shows its pages";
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

// Every preset zooms to exactly its value and the field shows it, whatever
// the drawing's size: on a small drawing that fits at several times its size
// and on a huge one that fits at a fraction of a percent.
TEST(ChromeWindow, EveryPresetZoomsToItsValueAndTheFieldShowsIt) {
  struct Drawing {
    const char* name;
    const char* svg;
  };
  const Drawing drawings[] = {
      {"small", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"90\" viewBox=\"0 0 120 90\">"
                "<rect x=\"10\" y=\"10\" width=\"50\" height=\"40\" fill=\"#d02020\"/></svg>\n"},
      {"huge", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" height=\"45000\" "
               "viewBox=\"0 0 60000 45000\"><rect x=\"1000\" y=\"1000\" width=\"20000\" height=\"9000\" "
               "fill=\"#d02020\"/></svg>\n"},
  };
  for (const Drawing& d : drawings) {
    SCOPED_TRACE(d.name);
    OpenWindow w(std::string(d.name) + ".svg", d.svg);
    ASSERT_TRUE(w.doc);
    SVGMainSUI* layout = chrome_window_layout(w);
    ASSERT_NE(layout, nullptr);
    VXMZoomControlSUI* control = layout->statusBar()->zoomControl();
    const QList<QAction*> items = control->menuButton()->menu()->actions();
    ASSERT_GE(items.size(), int(kVXMZoomPresets.size()));
    for (size_t i = 0; i < kVXMZoomPresets.size(); ++i) {
      const float preset = kVXMZoomPresets[i];
      SCOPED_TRACE(preset);
      EXPECT_EQ(items[int(i)]->text(), QString::number(int(preset)) + "%");
      items[int(i)]->trigger();
      settle();
      EXPECT_NEAR(w.canvas()->camera().zoomPercent(), preset, 1e-6);
      EXPECT_EQ(control->field()->text(), QString::number(int(preset)) + "%");
    }
  }
}

// Return in the zoom field applies the zoom (or puts the shown one back) and
// hands the keyboard to the canvas: the next keys are the canvas's, here a
// tool letter and Delete, and nothing more is typed into the field.
TEST(ChromeWindow, ReturnInTheZoomFieldGivesTheKeysBackToTheCanvas) {
  OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  w.activate();
  SVGMainSUI* layout = chrome_window_layout(w);
  ASSERT_NE(layout, nullptr);
  QLineEdit* field = layout->statusBar()->zoomControl()->field();
  VXMUndoGatedCanvasView* canvas = w.canvas();
  struct Case {
    const char* typed;
    double zoom;
    const char* shown;
    Qt::Key next;
    const char* tool;  // the canvas's tool after the next key
  };
  const Case cases[] = {{"150", 150, "150%", Qt::Key_P, "path"}, {"abc", 150, "150%", Qt::Key_V, "select"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 30000));
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), canvas) << "the canvas has the keyboard at once";
    settle();
    EXPECT_NEAR(canvas->camera().zoomPercent(), c.zoom, 0.01);
    EXPECT_EQ(field->text(), c.shown);
    QTest::keyClick(QApplication::focusWidget(), c.next);
    settle();
    EXPECT_EQ(canvas->activeTool, c.tool);
    EXPECT_EQ(field->text(), c.shown) << "the key was not typed into the field";
  }
  // Delete reaches the canvas too: the selected rectangle goes.
  VXMSkiaModel* model = w.doc->doc_gui->current_skia_engine()->skia_model();
  const VXMStrings all = model->masterSelectAllNids(std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  canvas->applySelectionNids({all[0]});
  settle();
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 30000));
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  settle();
  EXPECT_EQ(model->masterSelectAllNids(std::nullopt).size(), 1u) << "Delete deleted the selected rectangle";
  EXPECT_EQ(field->text(), "150%");
}

namespace {

// Three A4 pages.
std::string chrome_window_a4_pdf() { return docwin::pages_pdf(3, 595.28, 841.89, 0xFF00A000u); }

}  // namespace

TEST(ChromeWindow, APdfWindowsPageControlGoesToTheTypedPageAndShowsItsSize) {
  vxm::KDPrefUIObj& prefs = vxm::KDPrefUIObj::shared();
  const vxm::KDSettings saved = prefs.settings();
  vxm::KDSettings points = saved;
  points.units = "pt";
  prefs.setSettings(points);

  OpenWindow w("a4.pdf", chrome_window_a4_pdf());
  ASSERT_TRUE(w.doc);
  SVGMainSUI* layout = chrome_window_layout(w);
  ASSERT_NE(layout, nullptr);
  VXMStatusPageControl* control = layout->statusBar()->pageControl();
  ASSERT_NE(control, nullptr);
  settle();
  ASSERT_TRUE(control->isVisibleTo(layout)) << "a PDF document's engine navigates pages";
  EXPECT_EQ(control->countLabel()->text(), "of 3");
  EXPECT_EQ(control->pageField()->text(), "1");
  EXPECT_FALSE(control->firstButton()->isEnabled());
  EXPECT_FALSE(control->previousButton()->isEnabled());
  EXPECT_TRUE(control->nextButton()->isEnabled());
  EXPECT_EQ(control->sizeLabel()->text(), "595 x 842 pt");

  const auto page = [&w] {
    const auto* nav = dynamic_cast<const VXMPdfPageNavigation*>(w.doc->doc_gui->current_pdf_engine.get());
    return nav ? nav->current_page_index() : -1;
  };
  struct Case {
    const char* typed;
    int64_t index;
    const char* shown;
  } const cases[] = {{"2", 1, "2"}, {"999", 2, "3"}, {"0", 0, "1"}, {"abc", 0, "1"}, {" 3 ", 2, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    chrome_window_type(control->pageField(), c.typed);
    settle();
    EXPECT_EQ(page(), c.index);
    EXPECT_EQ(control->pageField()->text(), c.shown);
  }
  // On the last page the forward buttons are dimmed; the first page button goes back.
  EXPECT_TRUE(control->firstButton()->isEnabled());
  EXPECT_FALSE(control->nextButton()->isEnabled());
  EXPECT_FALSE(control->lastButton()->isEnabled());
  QTest::mouseClick(control->firstButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(control->pageField()->text(), "1");

  vxm::KDSettings mm = points;
  mm.units = "mm";
  prefs.setSettings(mm);
  settle();
  EXPECT_EQ(control->sizeLabel()->text(), "210 x 297 mm");
  // The band's page buttons are live in a PDF window.
  EXPECT_TRUE(layout->actionBar()->sidebarButton()->isEnabled());
  EXPECT_TRUE(layout->actionBar()->organizerButton()->isEnabled());
  prefs.setSettings(saved);
}
