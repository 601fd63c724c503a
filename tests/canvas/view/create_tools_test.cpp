// Creating shapes on a drawing with the mouse: every box tool by press, drag
// and release (with Shift, Option and grid snapping), the shape dialog on a
// click, the line by click-move-click and by a drag, freehand strokes, the
// rubber band on screen, and what a tool change or Escape drops. The
// callbacks are installed as the document controller installs them, so each
// gesture leaves one undo step in the model and undo gives the bytes back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"

namespace {

const char* kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
    R"(<g id="layer1"><rect x="150" y="70" width="10" height="10" fill="#0a0"/></g></svg>)";

class CreateToolsTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kDrawing, 400, 200);
    loaded = *model->serializeMasterForSave();
    // As the document controller installs them: each report becomes one model command.
    view->onNativeCreateShape = [this](const std::string& kind, double x, double y, double w, double h) {
      calls.push_back(fmt("shape %s %g %g %g %g", kind.c_str(), x, y, w, h));
      model->masterCreateShape(kind, std::nullopt, x, y, w, h);
    };
    view->onNativeCreatePolygon = [this](double cx, double cy, double r, double rot) {
      calls.push_back(fmt("polygon %g %g %g %.4f", cx, cy, r, rot));
      model->masterCreatePolygon(std::nullopt, cx, cy, r, 6, rot);
    };
    view->onNativeCreateStar = [this](double cx, double cy, double r, double rot) {
      calls.push_back(fmt("star %g %g %g %.4f", cx, cy, r, rot));
      model->masterCreateStar(std::nullopt, cx, cy, r, r * 0.5, 5, rot);
    };
    view->onNativeCreateLine = [this](double x1, double y1, double x2, double y2) {
      calls.push_back(fmt("line %g %g %g %g", x1, y1, x2, y2));
      model->masterCreateLine(std::nullopt, x1, y1, x2, y2);
    };
    view->onNativeCreatePath = [this](const std::string& d, bool select) {
      calls.push_back("path " + d + (select ? " selected" : ""));
      model->masterCreatePath(d, std::nullopt, select);
    };
    view->onNativeShapeDialog = [this](const std::string& kind, double x, double y) {
      calls.push_back(fmt("dialog %s %g %g", kind.c_str(), x, y));
    };
  }

  static std::string fmt(const char* f, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
  }

  // One undo step with the label, the saved text changed, undo gives the loaded bytes back.
  void expectOneStep(const std::string& label) {
    EXPECT_EQ(model->undoLabel(), label);
    EXPECT_NE(*model->serializeMasterForSave(), loaded);
    ASSERT_TRUE(model->undo());
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }

  std::string loaded;
  std::vector<std::string> calls;
};

TEST_F(CreateToolsTest, BoxToolsByDragWithModifiersAndSnapping) {
  struct Case {
    const char* tool;
    double x0, y0, x1, y1;
    Qt::KeyboardModifiers mods;
    bool snap;
    const char* call;
    const char* label;
  } cases[] = {
      {"rect", 20, 10, 60, 40, Qt::NoModifier, false, "shape rect 20 10 40 30", "Create rect"},
      {"rect", 60, 40, 20, 10, Qt::NoModifier, false, "shape rect 20 10 40 30", "Create rect"},
      {"ellipse", 50, 50, 30, 60, Qt::ShiftModifier, false, "shape ellipse 30 50 20 20", "Create ellipse"},
      {"roundedrect", 50, 50, 60, 55, Qt::AltModifier, false, "shape roundedrect 40 45 20 10", "Create rounded rect"},
      // Origin and size snap apart: the far corner does not follow the pointer.
      {"rect", 3, 3, 27, 14, Qt::NoModifier, true, "shape rect 0 0 20 10", "Create rect"},
      {"polygon", 100, 50, 130, 50, Qt::NoModifier, false, "polygon 100 50 30 0.0000", "Create polygon"},
      {"star", 100, 50, 70, 50, Qt::ShiftModifier, false, "star 100 50 30 -1.5708", "Create star"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.call);
    calls.clear();
    view->snapGridEnabled = c.snap;
    view->snapGridStep = 10;
    view->snapGridOrigin = 0;
    view->setActiveTool(c.tool);
    drag(at(c.x0, c.y0), at(c.x1, c.y1), c.mods);
    ASSERT_EQ(calls, std::vector<std::string>{c.call});
    EXPECT_FALSE(view->creating);
    EXPECT_TRUE(view->createBox.empty());
    expectOneStep(c.label);
  }
}

TEST_F(CreateToolsTest, ClickBelowThreeViewPointsOpensTheShapeDialog) {
  int frames = 0;
  view->onNativeCreateFrame = [&](double x, double y, double w, double h) {
    calls.push_back(fmt("frame %g %g %g %g", x, y, w, h));
    ++frames;
  };
  for (const char* tool : {"rect", "ellipse", "roundedrect", "polygon", "star", "rectframe"}) {
    view->setActiveTool(tool);
    const QPointF p = at(40, 30);
    mouse(QEvent::MouseButtonPress, p);
    mouse(QEvent::MouseMove, p + QPointF(2.9, -2.9));
    mouse(QEvent::MouseButtonRelease, p + QPointF(2.9, -2.9));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"dialog rect 40 30", "dialog ellipse 40 30", "dialog roundedrect 40 30",
                                             "dialog polygon 40 30", "dialog star 40 30", "frame 40 30 0 0"}));
  EXPECT_FALSE(model->canUndo());
  // Three view points on one axis make it a drag.
  calls.clear();
  view->setActiveTool("rect");
  drag(at(40, 30), at(40, 30) + QPointF(3, 3));
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("shape rect 40 30 ", 0), 0u) << calls[0];
}

TEST_F(CreateToolsTest, LineByClicksOrDragAndWhatDropsIt) {
  view->setActiveTool("line");
  click(at(10, 10));
  EXPECT_TRUE(view->lineArmed);
  hover(at(50, 30));
  click(at(50, 30));
  ASSERT_EQ(calls, std::vector<std::string>{"line 10 10 50 30"});
  EXPECT_FALSE(view->lineArmed);
  expectOneStep("Create line");

  // Press, drag, release; the second point snaps, Option centres on the first.
  calls.clear();
  view->snapGridEnabled = true;
  view->snapGridStep = 10;
  drag(at(51, 51), at(69, 58), Qt::AltModifier);
  ASSERT_EQ(calls, std::vector<std::string>{"line 32 42 70 60"});
  expectOneStep("Create line");
  view->snapGridEnabled = false;

  // Two clicks on one point create nothing and keep the first point.
  calls.clear();
  click(at(20, 20));
  click(at(20, 20));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(view->lineArmed);
  // Escape drops the armed line, and so does a box dragged when the tool changes.
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->lineArmed);
  view->setActiveTool("rect");
  mouse(QEvent::MouseButtonPress, at(10, 10));
  mouse(QEvent::MouseMove, at(40, 40));
  EXPECT_TRUE(view->creating);
  view->setActiveTool("select");
  EXPECT_FALSE(view->creating);
  mouse(QEvent::MouseButtonRelease, at(40, 40));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(model->canUndo());
}

TEST_F(CreateToolsTest, RubberBandIsDrawnInBlueWhileDragging) {
  view->setActiveTool("rect");
  mouse(QEvent::MouseButtonPress, at(20, 20));
  mouse(QEvent::MouseMove, at(80, 60));
  view->renderNow();
  const gfx::Matrix M = view->cameraMatrix();
  const gfx::Point left = M.mapPoint({20, 40});  // middle of the left edge, device pixels
  // The one-point line may straddle two device pixels: any bluish pixel beside the edge counts.
  auto blueNear = [&](gfx::Point d) {
    gfx::Surface* s = view->frameSurface();
    bool blue = false;
    for (int dx = -1; dx <= 1; ++dx) {
      const uint32_t p = s->getPixel(int(std::lround(d.x)) + dx, int(d.y));
      blue |= int(p & 0xFF) > int((p >> 16) & 0xFF) + 60;
    }
    return blue;
  };
  ASSERT_NE(view->frameSurface(), nullptr);
  EXPECT_TRUE(blueNear(left));
  EXPECT_FALSE(blueNear(M.mapPoint({50, 40})));
  mouse(QEvent::MouseButtonRelease, at(80, 60));
  ASSERT_TRUE(model->undo());  // the created rectangle is not blue, but keep the page empty
  view->renderNow();
  EXPECT_FALSE(blueNear(left));
}

TEST_F(CreateToolsTest, FreehandStrokesReportPointsAndTimes) {
  std::vector<gfx::Point> got;
  std::vector<double> times;
  int erases = 0;
  view->onNativePencilStroke = [&](const std::vector<gfx::Point>& p, const std::vector<double>& t, double) {
    got = p;
    times = t;
  };
  view->onNativeEraseStroke = [&](const std::vector<gfx::Point>&) { ++erases; };
  view->setActiveTool("fhpath");
  mouse(QEvent::MouseButtonPress, at(10, 10), Qt::NoModifier, 1000);
  mouse(QEvent::MouseMove, at(20, 15), Qt::NoModifier, 1050);
  mouse(QEvent::MouseButtonRelease, at(20, 15), Qt::NoModifier, 1060);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[1].x, 20, 1e-9);
  EXPECT_NEAR(got[1].y, 15, 1e-9);
  EXPECT_EQ(times, (std::vector<double>{1.0, 1.05}));
  EXPECT_FALSE(view->pencilActive);
  // A one-point pencil or eraser stroke reports nothing.
  got.clear();
  click(at(30, 30));
  EXPECT_TRUE(got.empty());
  view->setActiveTool("eraser");
  click(at(30, 30));
  EXPECT_EQ(erases, 0);
  drag(at(30, 30), at(40, 40));
  EXPECT_EQ(erases, 1);
}

TEST_F(CreateToolsTest, UnknownToolsDisabledInteractionAndSpacePanChangeNoDocument) {
  for (const char* tool : {"nosuchtool", "path", "xrotate"}) {
    SCOPED_TRACE(tool);
    view->setActiveTool(tool);
    drag(at(20, 20), at(60, 60));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(model->canUndo());
  }
  view->setActiveTool("rect");
  view->interactionDisabled = true;
  mouse(QEvent::MouseButtonPress, at(20, 20));
  EXPECT_FALSE(view->leftMouseDown);
  EXPECT_FALSE(view->creating);
  view->interactionDisabled = false;

  // Space held: the press pans whatever the tool, and creates nothing.
  key(Qt::Key_Space);
  const VXMViewPoint pan0 = view->camera().pan;
  view->setZoom(4, pan0);
  const VXMViewPoint pan1 = view->camera().pan;
  drag(QPointF(100, 100), QPointF(90, 95));
  EXPECT_DOUBLE_EQ(view->camera().pan.x, pan1.x - 10);
  EXPECT_DOUBLE_EQ(view->camera().pan.y, pan1.y - 5);
  key(Qt::Key_Space, QEvent::KeyRelease);
  EXPECT_FALSE(view->spacePanning);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CreateToolsTest, CreatedNidIsSelectedNowOrWhenItArrives) {
  const VXMOptString nid = model->masterCreateShape("rect", std::nullopt, 5, 5, 10, 10);
  ASSERT_TRUE(nid && !nid->empty());
  vxmDrainMainQueue();
  view->selectCreatedNid(*nid);
  ASSERT_EQ(view->selection().size(), 1u);
  EXPECT_TRUE(view->pendingCreatedNid.empty());
  EXPECT_EQ(view->lastEmittedSelNids(), std::vector<std::string>{*nid});
  view->selectCreatedNid("999999");
  EXPECT_EQ(view->pendingCreatedNid, "999999");
  EXPECT_EQ(view->selection().size(), 1u);  // unchanged
}

TEST_F(CreateToolsTest, PenClicksReturnCloseAndToolSwitch) {
  struct Case {
    const char* what;
    double zoomPercent;
    int end;  // 0 Return, 1 click on the first anchor, 2 another tool
    const char* call;
  } cases[] = {
      {"Return at 100%", 100, 0, "path M 0 0 L 10 20 L 30 0"},
      {"Return at 200% keeps the half", 200, 0, "path M 0 0 L 10.5 20 L 30 0"},
      {"first anchor closes and selects", 100, 1, "path M 0 0 L 10 20 L 30 0 L 0 0 Z selected"},
      {"a tool change ends it open", 100, 2, "path M 0 0 L 10 20 L 30 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    view->setActiveTool("path");
    view->setZoomPercent(c.zoomPercent);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.5, 20.0}, {30.0, 0.0}}) click(at(x, y));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(view->penAnchors.size(), 3u);
    if (c.end == 0) key(Qt::Key_Return);
    if (c.end == 1) click(at(1, 1));  // within six view points of the first anchor
    if (c.end == 2) view->setActiveTool("select");
    ASSERT_EQ(calls, std::vector<std::string>{c.call});
    EXPECT_FALSE(view->penActive);
    EXPECT_TRUE(view->penAnchors.empty());
    expectOneStep("Create path");
  }
}

TEST_F(CreateToolsTest, PenHandlesMirrorUnlessOptionBreaksThem) {
  view->setActiveTool("path");
  view->setZoomPercent(100);
  click(at(0, 0));
  mouse(QEvent::MouseButtonPress, at(20, 0));
  mouse(QEvent::MouseMove, at(21, 1));  // under three view points: no handle yet
  EXPECT_FALSE(view->penAnchors.back().hasOut);
  mouse(QEvent::MouseMove, at(30, 10));
  mouse(QEvent::MouseButtonRelease, at(30, 10));
  key(Qt::Key_Return);
  ASSERT_EQ(calls, std::vector<std::string>{"path M 0 0 C 0 0 10 -10 20 0"});
  ASSERT_TRUE(model->undo());

  calls.clear();
  click(at(0, 0));
  mouse(QEvent::MouseButtonPress, at(20, 0), Qt::AltModifier);
  mouse(QEvent::MouseMove, at(30, 10), Qt::AltModifier);
  mouse(QEvent::MouseButtonRelease, at(30, 10), Qt::AltModifier);
  const VXMPenAnchor last = view->penAnchors.back();
  EXPECT_TRUE(last.hasOut);
  EXPECT_FALSE(last.hasIn);
  // The rubber band follows the pointer while hovering.
  hover(at(50, 40));
  EXPECT_TRUE(view->penHasCur);
  EXPECT_NEAR(view->penCur.x, 50, 1e-9);
  key(Qt::Key_Escape);
  EXPECT_EQ(calls, std::vector<std::string>{"path M 0 0 L 20 0"});
}

}  // namespace
