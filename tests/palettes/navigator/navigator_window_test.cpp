// The Navigator palette as a user meets it: the drag layer's presses and
// drags as canvas pans, Window ▸ Navigator over a real drawing (box, zoom
// field, buttons and a thumbnail rendered from the drawing), and the empty
// state without a document.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/panel_view_models.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/navigator/navigator_view.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using vxm::navigator::VXMNavigatorDragLayer;
using vxm::navigator::VXMNavigatorPaletteRoot;

// Drives the navigator through real widgets at two levels. The drag layer alone gets synthetic
// presses and moves, and its pan callback is summed here, so a test can check the total distance
// however many steps it came in. The window cases open a document, make a palette manager the
// shared one, choose the palette from the menu and dig its view out of the panel. Zoom, geometry
// and render counts are then read from that view and from the document's bottom panel model, after
// settle has let pending work finish.
struct NavigatorPans {
  double x = 0, y = 0;
  int count = 0;
};

// Scale 0.24 (800 × 600 in 208 × 156), zoom 2, the view rectangle 48 × 36
// box points with its centre at (100, 60).
std::optional<VXMNavigatorGeometry> navigator_window_geometry() {
  // content 1600 × 1200 view points; the visible 400 × 300 starts 200 units in.
  return VXMNavigatorGeometry::fromStatus(208, 156, 800, 600, 200, VXMWorkareaScroll{0 + 0, 0, 1600, 1200, 400, 300});
}

TEST(NavigatorDragLayer, PressesAndDragsBecomePans) {
  VXMNavigatorDragLayer layer;
  layer.resize(208, 156);
  // With tracking on, Qt delivers move events to the widget even when it holds no button as
  // pressed, so the simulated moves arrive.
  layer.setMouseTracking(true);
  layer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layer, 30000));
  NavigatorPans pans;
  layer.onPan = [&](double dx, double dy) {
    pans.x += dx;
    pans.y += dy;
    ++pans.count;
  };
  const std::optional<VXMNavigatorGeometry> g = navigator_window_geometry();
  ASSERT_TRUE(g);
  // The pan distances below are worked out with this scale, so the test stops here if it differs.
  ASSERT_NEAR(g->scale, 0.24, 1e-12);
  layer.setGeometryValue(g);
  EXPECT_EQ(layer.cursor().shape(), Qt::OpenHandCursor);
  const QPoint centre(int(g->viewRect.center().x), int(g->viewRect.center().y));
  // The cast above cuts off fractions. With a fractional centre the press would miss it slightly
  // and cause a small pan of its own.
  ASSERT_EQ(QPointF(centre), QPointF(g->viewRect.center().x, g->viewRect.center().y)) << "a whole-point centre";

  QTest::mousePress(&layer, Qt::LeftButton, {}, centre);
  EXPECT_EQ(pans.count, 0) << "a press on the centre does not pan";
  // Ten moves of one point add up to 10 box points, and 10 / 0.24 × 2 gives the 83.33 expected
  // below. The release at the last position must add nothing.
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(&layer, centre + QPoint(i, 0));
  QTest::mouseRelease(&layer, Qt::LeftButton, {}, centre + QPoint(10, 0));
  EXPECT_NEAR(pans.x, -83.3333333, 1e-6);
  EXPECT_EQ(pans.y, 0);

  // A click in the margin left of the page centres the view on the page's edge.
  pans = {};
  QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(2, int(g->viewRect.center().y)));
  EXPECT_EQ(pans.count, 1);
  // The press at x = 2 counts as the page's left edge, not as 2. The distance from the view's
  // centre to that edge is turned into canvas points by the scale 0.24 and the zoom 2.
  EXPECT_NEAR(pans.x, -(g->pageRect.left - g->viewRect.center().x) / 0.24 * 2, 1e-9);
  EXPECT_EQ(pans.y, 0);

  // Without a camera nothing pans and the cursor is the default one.
  layer.setGeometryValue(VXMNavigatorGeometry::fromStatus(208, 156, 800, 600, 100, std::nullopt));
  pans = {};
  QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(pans.count, 0);
  EXPECT_NE(layer.cursor().shape(), Qt::OpenHandCursor);
}

// Opens an 800 × 600 drawing with a palette manager bound to it. The palette has to be registered
// and the manager shared before a test uses the Window menu. The document can fail to open, so
// tests assert it before they call bottom.
struct NavigatorWindow {
  std::unique_ptr<OpenWindow> w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  NavigatorWindow() {
    w = std::make_unique<OpenWindow>(
        "nav.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"0 0 800 600\">"
        "<g id=\"l1\"><title>Layer 1</title><rect id=\"r\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" "
        "fill=\"#ff0000\"/></g></svg>\n");
    vxm::navigator::registerNavigatorPalette();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (w->doc) manager->setActiveDoc(w->doc->doc_gui);
  }
  ~NavigatorWindow() {
    // The palette goes first and pending work is settled while the document is still open; the
    // window closes after that, and the shared pointer is cleared last.
    if (manager) manager->hidePalette("Navigator");
    settle();
    w.reset();
    VXMPaletteManager::setShared(nullptr);
  }
  // Unwraps panel, chrome and root in turn. A missing or differently typed layer gives null
  // instead of a crash, so a test can assert the result.
  VXMNavigatorPaletteRoot* root() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Navigator");
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    return chrome ? qobject_cast<VXMNavigatorPaletteRoot*>(chrome->body()) : nullptr;
  }
  SVGBottomPanelVM& bottom() const { return w->doc->doc_gui->panelState().svg_bottom_panel_sui_vm; }
};

TEST(NavigatorWindow, WindowNavigatorShowsTheDrawingAndItsZoomControlsZoom) {
  NavigatorWindow t;
  ASSERT_TRUE(t.w->doc);
  t.w->choose({"Window", "Navigator"});
  settle();
  ASSERT_NE(t.root(), nullptr);
  auto* view = t.root()->view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->thumbnailBox()->size(), QSize(208, 156));
  EXPECT_FALSE(view->zoomInButton()->icon().isNull());
  EXPECT_FALSE(view->thumbnail().isNull()) << "the forced render on showing";
  EXPECT_EQ(view->thumbnails().renders(), 1);
  ASSERT_TRUE(view->currentGeometry());

  // The second column is the zoom after clamping: 3 ends at 6 and 5000 at 1600. The last row also
  // sets up the checks that follow.
  const struct {
    const char* typed;
    double zoom;
  } fields[] = {{"250 %", 250}, {" 42% ", 42}, {"3", 6}, {"5000", 1600}};
  for (const auto& c : fields) {
    view->zoomField()->setText(QString::fromUtf8(c.typed));
    view->commitZoomText();
    settle();
    EXPECT_NEAR(t.bottom().svg_zoom(), c.zoom, 0.5) << c.typed;
    EXPECT_EQ(view->zoomField()->text().toStdString(), vxm::navigator::formatZoom(c.zoom)) << c.typed;
  }
  view->zoomField()->setText(QStringLiteral("abc"));
  view->commitZoomText();
  // Checked without settle: the refused text is replaced before commitZoomText returns.
  EXPECT_EQ(view->zoomField()->text(), QStringLiteral("1600%")) << "the status zoom back";
  view->zoomOutButton()->click();
  settle();
  // One step out multiplies by 0.75: 1600 × 0.75 = 1200.
  EXPECT_NEAR(t.bottom().svg_zoom(), 1200, 0.5);

  // An edit, then ten undo-pointer moves within 300 ms: one more render.
  ASSERT_TRUE(t.w->doc->doc_gui->current_skia_engine()->skia_model()->masterCreateShape("rect", std::nullopt, 1, 1,
                                                                                          5, 5));
  // Ten changes 0.02 s apart take 0.2 s, less than the schedule's delay, so the count is still 1
  // afterwards. The shape created before them makes the drawing's text differ; without it no new
  // render would be due.
  for (int i = 0; i < 10; ++i) {
    t.bottom().set_svg_undo_stack(t.bottom().svg_undo_stack() + 1);
    ctltest::advance(0.02);
  }
  EXPECT_EQ(view->thumbnails().renders(), 1);
  // The gap after a render can be several seconds (throttleGap(0.8) is 6), so the clock moves well
  // past it.
  ctltest::advance(7);
  settle();
  EXPECT_EQ(view->thumbnails().renders(), 2);
}

// The page outline and the picture are independent: geometry needs only the canvas, while a
// thumbnail needs drawing text. The test therefore expects a page of some width next to a null
// picture and a render count of 0.
TEST(NavigatorWindow, APdfShowsItsPageOutlineWithoutAPicture) {
  std::unique_ptr<OpenWindow> w = std::make_unique<OpenWindow>("page.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(w->doc);
  vxm::navigator::registerNavigatorPalette();
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
  VXMPaletteManager::setShared(manager);
  // The manager learns of the document before the menu is used, so the palette builds its view and
  // not the empty state.
  manager->setActiveDoc(w->doc->doc_gui);
  w->choose({"Window", "Navigator"});
  settle();
  vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Navigator");
  auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
  auto* root = chrome ? qobject_cast<VXMNavigatorPaletteRoot*>(chrome->body()) : nullptr;
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->view(), nullptr);
  const std::optional<VXMNavigatorGeometry> g = root->view()->currentGeometry();
  ASSERT_TRUE(g) << "the page placed from the canvas";
  EXPECT_GT(g->pageRect.width(), 0);
  EXPECT_TRUE(root->view()->thumbnail().isNull()) << "a PDF's engine gives no drawing text";
  EXPECT_EQ(root->view()->thumbnails().renders(), 0);
  // Hidden and settled before the window is destroyed, as in the fixture above.
  manager->hidePalette("Navigator");
  settle();
  w.reset();
  VXMPaletteManager::setShared(nullptr);
}

TEST(NavigatorWindow, NoDocumentShowsTheEmptyState) {
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
  // The root refers to the manager, which is declared earlier and so outlives it. No document was
  // ever made active, hence no view.
  VXMNavigatorPaletteRoot root(*manager);
  ASSERT_NE(root.emptyState(), nullptr);
  EXPECT_EQ(root.view(), nullptr);
  bool found = false;
  // The empty state may hold several labels, so one match among them is enough.
  for (QLabel* l : root.emptyState()->findChildren<QLabel*>()) found |= l->text() == QStringLiteral("No open document.");
  EXPECT_TRUE(found);
}

}  // namespace
