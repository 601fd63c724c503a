// Reading a PDF document with the arrow keys, guide picking, the navigator's
// rectangles, screen rectangles and the panel description, on the widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QKeyEvent>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "canvas/fake_pdf_model.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/view_test_support.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/paint/panel_json.h"

namespace {

// Builds one 600 x 800 page at content height y. The tests place pages at 0, 820 and 1640, so
// spread 1 covers 820 … 1620 and the last page ends at 2440.
VXMPageChromeInput pdfPage(double y, int spread) {
  VXMPageChromeInput p;
  p.x = 0, p.y = y, p.w = 600, p.h = 800;
  p.spreadIndex = spread;
  p.pageSelf = "page" + std::to_string(spread);
  return p;
}

// Delivers the press synchronously, so the caller can check pan and actions on the next line. A
// QKeyEvent starts out accepted, so false means that a handler ignored it. True says only that the
// key was taken, not that anything moved.
bool sendKey(VXMSkiaView& v, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(&v, &press);
  return press.isAccepted();
}

// Three 600 x 800 pages, 20 units apart (content 0 … 2440), in a 400 x 300
// view at zoom 1: the first page's height fills the view, so the view shows
// 0 … 800 exactly, at 0.375 points per unit.
class PdfReading : public ::testing::Test {
 protected:
  // The application must exist before the first widget is made. The pages go in before the zoom is
  // set, because the tests expect zoom 1 to fit a page: 300 points / 800 units = 0.375. The queue
  // is drained last, so that work posted during setup does not run in the middle of a test.
  void SetUp() override {
    vxmTestApp();
    pdf = std::make_shared<FakePdfModel>();
    pdf->scene = std::make_shared<svgscene::Scene>(svgscene::parse_svg(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 2440" width="600" height="2440"/>)"));
    view = std::make_unique<VXMSkiaView>();
    vxmShowProxied(*view, pdf, 400, 300);
    view->setPageChrome({pdfPage(0, 0), pdfPage(820, 1), pdfPage(1640, 2)});
    view->setZoom(1, {0, 0});
    // Stands in for the application's action handler: it records the name and reports success, so
    // an action alone changes nothing in the view.
    view->sendAction = [this](const std::string& a) {
      actions.push_back(a);
      return true;
    };
    vxmDrainMainQueue();
  }
  // The view goes first, while the actions vector that its callback writes to still exists;
  // members are destroyed in reverse order, which would otherwise take actions before view.
  // Draining afterwards keeps posted work from leaking into the next test.
  void TearDown() override {
    view.reset();
    vxmDrainMainQueue();
  }
  // The content rectangle now on screen. It uses EXPECT because ASSERT cannot be used in a
  // function that returns a value; on failure the caller gets a default rectangle.
  gfx::Rect visible() const {
    gfx::Rect r;
    EXPECT_TRUE(view->vxm_pdfScrollMetricsVisible(&r, nullptr, nullptr, nullptr));
    return r;
  }
  std::shared_ptr<FakePdfModel> pdf;
  std::unique_ptr<VXMSkiaView> view;
  std::vector<std::string> actions;
};

TEST_F(PdfReading, MetricsDescribeTheViewAndThePages) {
  gfx::Rect vis;
  // top starts at -1 so that the expected 0 proves the call wrote it.
  double ppu = 0, top = -1, height = 0;
  ASSERT_TRUE(view->vxm_pdfScrollMetricsVisible(&vis, &ppu, &top, &height));
  EXPECT_DOUBLE_EQ(ppu, 0.375);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(height, 2440);
  EXPECT_NEAR(vis.top, 0, 1e-9);
  EXPECT_NEAR(vis.height(), 800, 1e-9);
  // Without pages there is nothing to scroll through.
  view->setPageChrome({});
  EXPECT_FALSE(view->vxm_pdfScrollMetricsVisible(&vis, &ppu, &top, &height));
  EXPECT_TRUE(sendKey(*view, Qt::Key_Down));  // consumed, though nothing moves
  EXPECT_FALSE(view->vxm_pdfScrollStep(1));
}

TEST_F(PdfReading, UpArrowAtTheTopIsConsumedWithoutMoving) {
  const VXMViewPoint pan = view->camera().pan;
  // The two kinds of result differ here: the scroll calls return false because nothing moved,
  // while the key event and the arrow handler return true because the key was still taken.
  EXPECT_FALSE(view->vxm_pdfScrollStep(-1));
  EXPECT_FALSE(view->vxm_pdfScrollScreenful(-1));
  EXPECT_TRUE(sendKey(*view, Qt::Key_Up));
  EXPECT_TRUE(view->vxm_pdfArrowNavigate(126, true, false));
  EXPECT_EQ(view->camera().pan.x, pan.x);
  EXPECT_EQ(view->camera().pan.y, pan.y);
}

TEST_F(PdfReading, DownStepsBy48PointsAndOptionByNineTenthsOfTheView) {
  const double pan0 = view->camera().pan.y;
  ASSERT_TRUE(sendKey(*view, Qt::Key_Down));
  // Pan is in view points and falls as the reader moves down. 48 points at 0.375 points per unit
  // are 128 content units, which is where the 128 below comes from.
  EXPECT_DOUBLE_EQ(view->camera().pan.y, pan0 - 48);
  EXPECT_NEAR(visible().top, 48 / 0.375, 1e-6);
  ASSERT_TRUE(sendKey(*view, Qt::Key_Down, Qt::AltModifier));
  // Nine tenths of the 800 visible units is 720, so the top lands at 848. The view then spans 848
  // … 1648 with its centre at 1248, inside the second page (820 … 1620).
  EXPECT_NEAR(visible().top, 128 + 0.9 * 800, 1e-6);
  EXPECT_EQ(view->targetSpreadIndex(), 1);  // the view centre is on the second page now
  // Crossing into another page must not change the scale, and the two steps back must undo the two
  // steps down exactly.
  EXPECT_NEAR(visible().height(), 800, 1e-6);
  ASSERT_TRUE(sendKey(*view, Qt::Key_Up, Qt::AltModifier));
  ASSERT_TRUE(sendKey(*view, Qt::Key_Up));
  EXPECT_NEAR(visible().top, 0, 1e-6);
}

// A notch of the mouse wheel scrolls as many lines as the desktop's setting
// says (ten view points a line); a trackpad's pixels scroll as they come.
TEST_F(PdfReading, AWheelNotchScrollsTheDesktopsLines) {
  // The line count is application-wide, so it is saved here and put back at the end. The checks
  // between are EXPECTs, which do not return early and skip the restore.
  const int saved = QApplication::wheelScrollLines();
  auto wheel = [this](QPoint pixels, QPoint angle) {
    const QPointF at(200, 150);
    QWheelEvent e(at, view->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &e);
  };
  for (int lines : {3, 5}) {
    SCOPED_TRACE(lines);
    QApplication::setWheelScrollLines(lines);
    view->setZoom(1, {0, 0});
    const double pan0 = view->camera().pan.y;
    // Qt reports one notch as 120 angle units, negative towards the user. With 3 lines pan drops
    // by 30 points, with 5 lines by 50.
    wheel({}, {0, -120});  // one notch down
    EXPECT_NEAR(view->camera().pan.y, pan0 - 10.0 * lines, 1e-9);
  }
  view->setZoom(1, {0, 0});
  const double pan0 = view->camera().pan.y;
  // Both deltas are given, and the pixels must win: 7 points, not the 50 that the angle would give
  // with the setting still at 5 lines.
  wheel({0, -7}, {0, -120});
  EXPECT_NEAR(view->camera().pan.y, pan0 - 7, 1e-9) << "precise deltas unchanged";
  QApplication::setWheelScrollLines(saved);
}

TEST_F(PdfReading, ScrollingStopsAtTheLastPage) {
  // From the top, steps of 720 units reach 720, 1440 and then the limit of 1640 instead of 2160.
  // The fourth and fifth presses move nothing but are still accepted.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(sendKey(*view, Qt::Key_Down, Qt::AltModifier));
  EXPECT_NEAR(visible().top, 2440 - 800, 1e-6);
  const double pan = view->camera().pan.y;
  EXPECT_TRUE(sendKey(*view, Qt::Key_Down));
  EXPECT_EQ(view->camera().pan.y, pan);
}

TEST_F(PdfReading, LeftAndRightTurnPagesThroughTheSentAction) {
  EXPECT_TRUE(sendKey(*view, Qt::Key_Left));
  EXPECT_TRUE(sendKey(*view, Qt::Key_Right));
  EXPECT_EQ(actions, (std::vector<std::string>{"x_prev_page", "x_next_page"}));
  actions.clear();
  // Keys that turn no page are the canvas's all the same: nothing is sent.
  sendKey(*view, Qt::Key_Left, Qt::AltModifier);
  // False here means that the arrow handler declined: codes 123 to 126 are the arrows, and a
  // modifier flag rules out turning a page. The same first flag does not stop the up arrow, which
  // is taken in the test at the top of the document.
  EXPECT_FALSE(view->vxm_pdfArrowNavigate(124, true, false));
  sendKey(*view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_FALSE(view->vxm_pdfArrowNavigate(125, false, true));
  EXPECT_FALSE(view->vxm_pdfArrowNavigate(36, false, false));  // return: not an arrow
  EXPECT_TRUE(actions.empty());
}

TEST_F(PdfReading, HomeAndEndGoToTheEndsPageDownScrollsAScreenful) {
  EXPECT_TRUE(sendKey(*view, Qt::Key_Home));
  EXPECT_TRUE(sendKey(*view, Qt::Key_End));
  sendKey(*view, Qt::Key_Home, Qt::ShiftModifier);  // with a modifier: nothing
  EXPECT_EQ(actions, (std::vector<std::string>{"x_first_page", "x_last_page"}));
  const double top = visible().top;
  sendKey(*view, Qt::Key_PageDown);
  // The distance is left open; what is fixed is that Page Up undoes Page Down.
  EXPECT_GT(visible().top, top);
  sendKey(*view, Qt::Key_PageUp);
  EXPECT_NEAR(visible().top, top, 1e-6);
}

TEST_F(PdfReading, ACaretOrATextSelectionKeepsTheArrowKeys) {
  const struct {
    const char* what;
    bool selected;
    int caret;
  } cases[] = {{"caret at 0", false, 0}, {"caret at 7", false, 7}, {"text selected", true, -1}};
  const double pan = view->camera().pan.y;
  for (const auto& c : cases) {
    pdf->textSelected = c.selected;
    pdf->caret = c.caret;
    for (int code : {123, 124, 125, 126}) EXPECT_FALSE(view->vxm_pdfArrowNavigate(code, false, false)) << c.what;
    sendKey(*view, Qt::Key_Left);
    sendKey(*view, Qt::Key_Down);
  }
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(view->camera().pan.y, pan);
  // With both states cleared the same key works again, so the refusal depends on the model's
  // current state and is not remembered.
  pdf->textSelected = false;
  pdf->caret = -1;
  EXPECT_TRUE(sendKey(*view, Qt::Key_Left));
}

TEST_F(PdfReading, ScrollByWorldTakesOnlyNormalDeltas) {
  const double pan = view->camera().pan.y;
  // 1e-320 is nonzero but subnormal, below the smallest normal double of about 2.2e-308, so a
  // plain test against zero would let it through. NaN must be kept out because it would spoil the
  // pan for good.
  for (double d : {0.0, 1e-320, std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_FALSE(view->vxm_pdfScrollByWorld(d, 0.375)) << d;
  EXPECT_EQ(view->camera().pan.y, pan);
  EXPECT_TRUE(view->vxm_pdfScrollByWorld(100, 0.375));
  // 100 units x 0.375 points per unit = 37.5 points.
  EXPECT_DOUBLE_EQ(view->camera().pan.y, pan - 37.5);
}

// A drawing (no PDF model): the arrow keys are not the reader's (the canvas
// takes them, with nothing selected they do nothing).
TEST(SkiaViewNav, ArrowKeysOnADrawingDoNotNavigate) {
  vxmTestApp();
  auto model = std::make_shared<VXMSkiaModel>();
  ASSERT_TRUE(model->loadMasterSVG(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"/>)")));
  VXMSkiaView view;
  view.resize(300, 200);
  view.setSceneMode(true);
  view.setMasterModel(model);
  view.bindMasterScene();
  std::vector<std::string> actions;
  view.sendAction = [&](const std::string& a) {
    actions.push_back(a);
    return true;
  };
  const gfx::Matrix before = view.cameraMatrix();
  EXPECT_FALSE(view.vxm_pdfScrollMetricsVisible(nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(view.vxm_pdfArrowNavigate(124, false, false));
  sendKey(view, Qt::Key_Down);
  EXPECT_EQ(view.cameraMatrix().f, before.f);
  EXPECT_FALSE(view.vxm_pdfScrollStep(1));
  EXPECT_TRUE(actions.empty());
  vxmDrainMainQueue();
}

// The vertical guides lie 2 units apart, so x = 101 is equally far from both. All guides run
// 100000 units past the 400 x 300 page on either side.
const char* kGuidesDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300" width="400" height="300">)"
    R"(<g id="art"><title>Art</title><rect id="box" x="20" y="30" width="100" height="50" fill="#f00"/></g>)"
    R"(<g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title>)"
    R"(<line id="g1" data-vxm-guide="v" x1="100" y1="-100000" x2="100" y2="100300"/>)"
    R"(<line id="g2" data-vxm-guide="v" x1="102" y1="-100000" x2="102" y2="100300"/>)"
    R"(<line id="g3" data-vxm-guide="h" x1="-100000" y1="200" x2="100400" y2="200"/>)"
    R"(</g></svg>)";

class SkiaViewDrawing : public VXMBoundViewTest {
 protected:
  void SetUp() override {
    bindNewView(std::string(kGuidesDrawing), 500, 400);
    // A zoom other than 1 and an uneven offset expose code that leaves out the scale or the pan.
    view->setZoom(2, {13, -7});
  }
  // The view point of a world point.
  VXMViewPoint viewOf(double x, double y) const {
    // The camera matrix maps to device pixels; dividing by the backing scale gives view points on
    // high-density screens too.
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return {d.x / view->backingScale(), d.y / view->backingScale()};
  }
};

TEST_F(SkiaViewDrawing, GuidePickingTiesLockingAndCoordinates) {
  std::string id, kind;
  double coord = 0;
  // Halfway between the two vertical guides: the later one wins.
  const VXMViewPoint mid = viewOf(101, 150);
  ASSERT_TRUE(view->guideHitAtView(mid, &id, &kind, &coord));
  EXPECT_EQ(id, "g2");
  EXPECT_EQ(kind, "v");
  EXPECT_EQ(coord, 102);
  ASSERT_TRUE(view->guideHitAtView(viewOf(300, 200), &id, &kind, &coord));
  EXPECT_EQ(id, "g3");
  EXPECT_EQ(coord, 200);
  // Within 5 view points, whatever the zoom.
  const VXMViewPoint g3 = viewOf(300, 200);
  // The offset is added after mapping, so it is in view points. The outputs may be null when only
  // the hit matters.
  EXPECT_TRUE(view->guideHitAtView({g3.x, g3.y + 4.9}, nullptr, nullptr, nullptr));
  EXPECT_FALSE(view->guideHitAtView({g3.x, g3.y + 5.1}, nullptr, nullptr, nullptr));

  view->setGuidesLocked(true);
  // A miss must leave the caller's id alone, which the marker value shows.
  id = "untouched";
  EXPECT_FALSE(view->guideHitAtView(mid, &id, &kind, &coord));
  EXPECT_EQ(id, "untouched");
  view->setGuidesLocked(false);
  EXPECT_TRUE(view->guideHitAtView(mid, &id, &kind, &coord));

  VXMSkiaView empty;
  EXPECT_FALSE(empty.guideHitAtView({0, 0}, &id, &kind, &coord));
}

TEST_F(SkiaViewDrawing, NavigatorRectOnlyInSceneModeAndMatchingTheView) {
  gfx::Rect page, vis;
  double ppu = 0;
  ASSERT_TRUE(view->navigatorPageRect(&page, &vis, &ppu));
  EXPECT_EQ(page, gfx::Rect::XYWH(0, 0, 400, 300));
  double z = 0;
  ASSERT_TRUE(view->rulerZoom(&z, nullptr, nullptr));
  EXPECT_EQ(ppu, z);
  // The visible rectangle is compared with the corners of the 500 x 400 view itself, not with
  // their overlap with the page.
  const gfx::Point topLeft = view->contentPointFromViewPoint({0, 0});
  const gfx::Point bottomRight = view->contentPointFromViewPoint({500, 400});
  EXPECT_NEAR(vis.left, topLeft.x, 1e-9);
  EXPECT_NEAR(vis.top, topLeft.y, 1e-9);
  EXPECT_NEAR(vis.right, bottomRight.x, 1e-9);
  EXPECT_NEAR(vis.bottom, bottomRight.y, 1e-9);
  view->setSceneMode(false);  // DOM mode has no navigator
  EXPECT_FALSE(view->navigatorPageRect(&page, &vis, &ppu));
}

TEST_F(SkiaViewDrawing, ScreenRectFollowsTheWidgetOnTheScreen) {
  const gfx::Rect world = gfx::Rect::XYWH(20, 30, 100, 50);
  VXMSkiaView hidden;
  EXPECT_EQ(hidden.screenRectFromWorldRect(world), gfx::Rect());  // never shown: no window

  QWidget window;
  window.setGeometry(70, 90, 700, 600);
  view->setParent(&window);
  view->move(15, 25);
  window.show();
  // Changing a widget's parent hides it, so the view needs its own show().
  view->show();
  vxmDrainMainQueue();
  const VXMViewPoint a = viewOf(20, 30), b = viewOf(120, 80);
  // The origin is asked for rather than computed from 70 + 15 and 90 + 25, since the window system
  // may place the window elsewhere.
  const QPoint origin = view->mapToGlobal(QPoint(0, 0));
  const gfx::Rect screen = view->screenRectFromWorldRect(world);
  EXPECT_NEAR(screen.left, origin.x() + a.x, 1e-6);
  EXPECT_NEAR(screen.top, origin.y() + a.y, 1e-6);
  EXPECT_NEAR(screen.right, origin.x() + b.x, 1e-6);
  EXPECT_NEAR(screen.bottom, origin.y() + b.y, 1e-6);
  // A rect given with its corners swapped comes out normalised.
  EXPECT_EQ(view->screenRectFromWorldRect(gfx::Rect::LTRB(120, 80, 20, 30)), screen);
  // A QWidget deletes its children when it is destroyed. The view must be detached before the
  // local window goes out of scope, or the fixture would be left with a deleted view.
  view->setParent(nullptr);
}

TEST_F(SkiaViewDrawing, PanelDescriptionOfTheScenesSelection) {
  svgscene::Scene* scene = view->scene();
  ASSERT_NE(scene, nullptr);
  // A bound scene with nothing selected still gives a description, one that says so; only a view
  // without a scene, as at the end, gives no value.
  const std::optional<std::string> none = view->proxySelectedPanelJSON();
  ASSERT_TRUE(none.has_value());
  EXPECT_NE(none->find("\"has_selection\":false"), std::string::npos) << *none;
  const svgscene::Node* box = svgscene::find_by_id(scene->root(), "box");
  ASSERT_NE(box, nullptr);
  // The selection is kept by numeric node id, so the element is looked up by its id attribute
  // first.
  scene->set_selection({box->nid});
  const std::optional<std::string> one = view->proxySelectedPanelJSON();
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, svgscene::selected_panel_json(*scene, {box->nid}, false));
  EXPECT_NE(one->find("rect"), std::string::npos) << *one;

  VXMSkiaView empty;
  EXPECT_FALSE(empty.proxySelectedPanelJSON().has_value());
}

}  // namespace
