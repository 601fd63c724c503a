// Hold to preview: a press held still for half a second makes a move live and
// a resize preview the real content; moving at once, moving 5 points during
// the hold, or releasing early leaves the ghost; images are always live.
#include <gtest/gtest.h>

#include <QTest>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kHoldLiveDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="20" y="20" width="100" height="50" fill="#ccc"/>)x"
    R"x(<image id="img" x="200" y="100" width="40" height="40" href="missing.png"/></g></svg>)x";

class HoldLiveTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kHoldLiveDoc, 800, 400);
    view->setActiveTool("select");
  }
};

TEST_F(HoldLiveTest, HoldingStillMakesTheMoveLive) {
  mouse(QEvent::MouseButtonPress, at(60, 40));
  QTest::qWait(650);
  EXPECT_TRUE(view->holdLiveArmed);
  mouse(QEvent::MouseMove, at(90, 60));
  EXPECT_TRUE(view->moveDragIsLive());
  mouse(QEvent::MouseButtonRelease, at(90, 60));
  EXPECT_FALSE(view->holdLiveArmed);
  ASSERT_TRUE(model->undo());

  // Dragging at once, drifting 5 points during the hold, releasing early: no.
  mouse(QEvent::MouseButtonPress, at(60, 40));
  mouse(QEvent::MouseMove, at(90, 60));
  QTest::qWait(650);
  EXPECT_FALSE(view->moveDragIsLive());
  mouse(QEvent::MouseButtonRelease, at(90, 60));
  ASSERT_TRUE(model->undo());
  mouse(QEvent::MouseButtonPress, at(60, 40));
  const QPointF p = at(60, 40);
  mouse(QEvent::MouseMove, QPointF(p.x() + 5, p.y()));  // 5 points, then still
  QTest::qWait(650);
  EXPECT_FALSE(view->holdLiveArmed);
  mouse(QEvent::MouseButtonRelease, QPointF(p.x() + 5, p.y()));
  ASSERT_TRUE(model->undo());
  click(at(60, 40));
  QTest::qWait(650);
  EXPECT_FALSE(view->holdLiveArmed);
  // A selection of only images is live without holding.
  click(at(220, 120));
  EXPECT_TRUE(view->moveDragIsLive());
}

TEST_F(HoldLiveTest, HoldingAGripMakesTheResizePreviewLive) {
  click(at(60, 40));
  const svgscene::Rect b = view->selectionCageBoxWorld();
  mouse(QEvent::MouseButtonPress, at(b.xmax, (b.ymin + b.ymax) / 2));
  ASSERT_TRUE(view->resizing);
  QTest::qWait(650);
  EXPECT_TRUE(view->holdLiveResizeArmed);
  mouse(QEvent::MouseMove, at(b.xmax + 25, (b.ymin + b.ymax) / 2));
  mouse(QEvent::MouseMove, at(b.xmax + 50, (b.ymin + b.ymax) / 2));
  EXPECT_FALSE(view->gestureGhost);
  EXPECT_TRUE(view->previewOpen());
  mouse(QEvent::MouseButtonRelease, at(b.xmax + 50, (b.ymin + b.ymax) / 2));
  EXPECT_EQ(model->undoLabel(), "Scale");
  // A quick drag shows the ghost.
  ASSERT_TRUE(model->undo());
  click(at(60, 40));
  const svgscene::Rect c = view->selectionCageBoxWorld();
  mouse(QEvent::MouseButtonPress, at(c.xmax, (c.ymin + c.ymax) / 2));
  mouse(QEvent::MouseMove, at(c.xmax + 50, (c.ymin + c.ymax) / 2));
  EXPECT_TRUE(view->gestureGhost);
  mouse(QEvent::MouseButtonRelease, at(c.xmax + 50, (c.ymin + c.ymax) / 2));
}

const char* kHoldLiveStackDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="low" x="150" y="20" width="200" height="40" fill="#00f"/>)x"
    R"x(<rect id="mid" x="20" y="20" width="60" height="60" fill="#f00"/>)x"
    R"x(<rect id="top" x="150" y="100" width="200" height="60" fill="#0f0"/></g></svg>)x";

class HoldLiveStackTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kHoldLiveStackDoc, 800, 400);
    view->setActiveTool("select");
    view->setSmartGuides(false);
    view->setSnapToPoint(false);
    vxmHidePageChrome(*view);
  }
  uint32_t colourAt(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return view->frameSurface()->getPixel(int(d.x), int(d.y)) | 0xFF000000u;
  }
};

TEST_F(HoldLiveStackTest, ALiveMoveKeepsTheStackingAndADuplicateShowsBoth) {
  // Held still, then dragged by (160, 60): the red square lies over the blue
  // band and under the green one, and is gone from where it was.
  mouse(QEvent::MouseButtonPress, at(50, 50));
  QTest::qWait(650);
  ASSERT_TRUE(view->holdLiveArmed);
  mouse(QEvent::MouseMove, at(130, 80));
  mouse(QEvent::MouseMove, at(210, 110));
  view->renderNow();
  EXPECT_TRUE(view->liveMoveInFlight());
  EXPECT_EQ(view->movePreviewPictureCount(), 3u);
  EXPECT_EQ(colourAt(200, 90), 0xFFFF0000u);  // moved, on white
  EXPECT_EQ(colourAt(200, 120), 0xFF00FF00u);  // the green one stays above it
  EXPECT_EQ(colourAt(30, 30), 0xFFFFFFFFu);    // the old place is empty
  mouse(QEvent::MouseButtonRelease, at(210, 110));
  view->renderNow();
  EXPECT_FALSE(view->liveMoveInFlight());
  EXPECT_EQ(model->undoLabel(), "Move");
  EXPECT_EQ(colourAt(200, 90), 0xFFFF0000u);
  ASSERT_TRUE(model->undo());

  // With Option the source stays in place under its moving copy.
  view->renderNow();
  click(at(50, 50));
  mouse(QEvent::MouseButtonPress, at(50, 50), Qt::AltModifier);
  QTest::qWait(650);
  mouse(QEvent::MouseMove, at(130, 80), Qt::AltModifier);
  mouse(QEvent::MouseMove, at(210, 110), Qt::AltModifier);
  view->renderNow();
  EXPECT_EQ(colourAt(30, 30), 0xFFFF0000u);
  EXPECT_EQ(colourAt(200, 90), 0xFFFF0000u);
  mouse(QEvent::MouseButtonRelease, at(210, 110), Qt::AltModifier);
  EXPECT_EQ(model->undoLabel(), "Duplicate");

  // A quick drag leaves the document as it is and shows the ghost only.
  ASSERT_TRUE(model->undo());
  click(at(50, 50));
  mouse(QEvent::MouseButtonPress, at(50, 50));
  mouse(QEvent::MouseMove, at(210, 110));
  view->renderNow();
  EXPECT_FALSE(view->liveMoveInFlight());
  EXPECT_EQ(colourAt(30, 30), 0xFFFF0000u);
  mouse(QEvent::MouseButtonRelease, at(210, 110));
}

}  // namespace
