// The boxes text drags draw before they make anything: the area-text tool's
// frame and the box a thread-load drag draws after an overflowing text, both
// dashed in the chrome blue along the dragged rectangle; no dashes once
// released (or while the drag has not moved). Checked at the device pixel ratio the
// run gives (1, and 2 in the ratio-2 job).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace {

const char* kTextDragPreviewsDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><g id="layer1">)"
    R"(<text id="a" x="20" y="20" font-family="sans-serif" font-size="12" data-vxm-area="80,30" )"
    R"(data-vxm-text="one two three four five six seven eight nine ten eleven twelve"/>)"
    R"(</g></svg>)";

bool textDragPreviewsBlue(uint32_t argb) {
  const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return b - r > 50 && b - g > 30;  // the chrome blue, also where antialiasing paled it
}

class TextDragPreviewsTest : public VXMToolViewTest {
 protected:
  void SetUp() override { bindDrawing(kTextDragPreviewsDrawing, 400, 300); }
  // Runs of blue and not-blue along the top edge of the world box (x0..x1 at y).
  int dashChanges(double x0, double x1, double y) {
    view->renderNow();
    const gfx::Point a = view->cameraMatrix().mapPoint({x0, y}), b = view->cameraMatrix().mapPoint({x1, y});
    int changes = 0;
    bool last = false;
    for (int x = int(a.x) + 2; x < int(b.x) - 2; ++x) {
      bool here = false;
      for (int dy = -1; dy <= 1; ++dy) here |= textDragPreviewsBlue(view->frameSurface()->getPixel(x, int(a.y) + dy));
      changes += here != last;
      last = here;
    }
    return changes;
  }
};

TEST_F(TextDragPreviewsTest, AreaTextFrameAndThreadBoxAreDashed) {
  view->setActiveTool("textparagraph");
  mouse(QEvent::MouseButtonPress, at(150, 100));
  EXPECT_EQ(dashChanges(150, 300, 100), 0) << "no box before the drag moved";
  mouse(QEvent::MouseMove, at(300, 200));
  EXPECT_GE(dashChanges(150, 300, 100), 10) << "a dashed top edge";
  mouse(QEvent::MouseButtonRelease, at(300, 200));
  view->exitTextEdit();

  view->setActiveTool("select");
  model->masterScene()->set_selection({view->findMasterElementById("a")});
  view->enterThreadLoadFrom(view->findMasterElementById("a"));
  mouse(QEvent::MouseButtonPress, at(150, 220));
  mouse(QEvent::MouseMove, at(300, 280));
  ASSERT_TRUE(view->threadLoadDrag);
  EXPECT_GE(dashChanges(150, 300, 220), 10);
  mouse(QEvent::MouseButtonRelease, at(300, 280));
  EXPECT_LE(dashChanges(150, 300, 220), 4) << "no dashes: at most the new box's outline and its ports";
}

}  // namespace
