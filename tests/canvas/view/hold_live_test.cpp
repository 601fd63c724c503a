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

}  // namespace
