// Type-on-a-path brackets as a user meets them: a selected text on a path
// shows three brackets (blue middle square, white start and end squares);
// dragging the start one previews the slide outside the history and ends in
// one "Move Type on a Path" step; the end one sets the end ("Type on a Path
// End"); the middle one dragged below the path flips the text ("Flip Type on
// a Path") unless Ctrl is held; a click, a press the cage's grips take and a
// tool change mid-drag leave the file as it was. Over a bracket the pointer
// shows the on-path text cursor.
// Undo gives the loaded bytes back.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace {

const char* kBracketsDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
    R"(<path id="p" d="M20 120 L380 120" stroke="#000" fill="none"/>)"
    R"(<text id="t" font-family="sans-serif" font-size="20"><textPath id="tp" href="#p">Brackets</textPath></text>)"
    R"(</g></svg>)";

class TextPathBracketsViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kBracketsDrawing, 400, 200);
    loaded = saved();
    view->onMasterCommit = [this] { ++commits; };
    view->setActiveTool("select");
    // Close enough that each bracket has stretches clear of the cage's grips.
    view->zoomToWorldRect({0, 60, 220, 160});
    view->setSelectionByNids({scene().find(nidOf("t"))->attr("data-vxm-nid")});
    ASSERT_EQ(view->textPathBracketSelection(), nidOf("t"));
    ASSERT_TRUE(view->textPathBracketDeviceGeom(nidOf("t"), &geom));
  }
  svgscene::Scene& scene() { return *model->masterScene(); }
  uint64_t nidOf(const char* id) { return view->findMasterElementById(id); }
  std::string saved() { return *model->serializeMasterForSave(); }
  std::string tpAttr(const char* name) { return scene().find(nidOf("tp"))->attr(name); }
  // A view point on a bracket's line that no grip of the cage takes (the
  // grips win over brackets); the brackets are measured anew first.
  QPointF bracket(int i) {
    EXPECT_TRUE(view->textPathBracketDeviceGeom(nidOf("t"), &geom));
    const double s = view->backingScale();
    for (double t = 0; t <= 1; t += 0.05) {
      const VXMViewPoint v{(geom.root[i].x + (geom.tip[i].x - geom.root[i].x) * t) / s,
                           (geom.root[i].y + (geom.tip[i].y - geom.root[i].y) * t) / s};
      std::string dir;
      if (view->gripHitAtView(v, &dir) == 0 && !view->selCenterGripHitAtView(v) &&
          view->textPathBracketHitAtView(v) == i)
        return {v.x, v.y};
    }
    ADD_FAILURE() << "bracket " << i << " lies under the grips";
    return {};
  }
  size_t historyLength() { return scene().history().cursor(); }
  int pixelsNear(svgscene::Point device, QRgb colour, int reach) {
    view->renderNow();
    const QImage img = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const QRgb p = img.pixel(int(std::lround(device.x)) + dx, int(std::lround(device.y)) + dy);
        if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
            std::abs(qBlue(p) - qBlue(colour)) < 40)
          ++count;
      }
    return count;
  }

  VXMBracketGeom geom;
  std::string loaded;
  int commits = 0;
};

constexpr QRgb kBracketsBlue = qRgb(0x4F, 0x80, 0xFF);

TEST_F(TextPathBracketsViewTest, TheStartBracketSlidesTheTextInOneStep) {
  EXPECT_EQ(view->textPathBracketHitAtView({at(150, 80).x(), at(150, 80).y()}), -1);
  // Over a bracket the pointer shows the on-path text cursor.
  const QPointF start = bracket(0);
  EXPECT_EQ(view->desiredCursorAtView({start.x(), start.y()}, Qt::NoModifier).path,
            "images/ai-cursors/ai_cursor_text_horizontal_on_path.png");
  const size_t before = historyLength();
  mouse(QEvent::MouseButtonPress, start);
  ASSERT_TRUE(view->tpBrk.active);
  mouse(QEvent::MouseMove, at(90, 110));
  EXPECT_TRUE(view->previewOpen());
  EXPECT_EQ(tpAttr("startOffset"), "7e+01");  // 90 along a path starting at 20, shortest form
  mouse(QEvent::MouseMove, at(120.004, 110));
  EXPECT_EQ(tpAttr("startOffset"), "1e+02");  // each move replaces the preview (shortest form)
  EXPECT_EQ(historyLength(), before);
  mouse(QEvent::MouseButtonRelease, at(120.004, 110));
  EXPECT_FALSE(view->tpBrk.active || view->previewOpen());
  EXPECT_EQ(historyLength(), before + 1);
  EXPECT_EQ(scene().undo_label(), "Move Type on a Path");
  EXPECT_EQ(commits, 1);
  EXPECT_NE(saved().find("startOffset=\"1e+02\""), std::string::npos);
  // Back to the path's start: the attribute goes.
  mouse(QEvent::MouseButtonPress, bracket(0));
  ASSERT_TRUE(view->tpBrk.active);
  mouse(QEvent::MouseMove, at(10, 120));
  mouse(QEvent::MouseButtonRelease, at(10, 120));
  EXPECT_EQ(tpAttr("startOffset"), "");
  EXPECT_EQ(saved().find("startOffset"), std::string::npos);
  EXPECT_EQ(historyLength(), before + 2);
  scene().undo();
  scene().undo();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextPathBracketsViewTest, EndAndMiddleBrackets) {
  // The end bracket pulled back into the text sets its end.
  const QPointF end = bracket(2);
  const double endX = geom.root[2].x / view->backingScale();
  mouse(QEvent::MouseButtonPress, end);
  ASSERT_EQ(view->tpBrk.kind, 2);
  const gfx::Point endWorld = view->worldFromView({endX - 20, end.y()});
  mouse(QEvent::MouseMove, QPointF(endX - 20, end.y()));
  mouse(QEvent::MouseButtonRelease, QPointF(endX - 20, end.y()));
  EXPECT_EQ(scene().undo_label(), "Type on a Path End");
  EXPECT_NEAR(std::stod(tpAttr("data-vxm-tp-end")), endWorld.x - 20, 0.01);

  // The middle bracket below the path flips the text; with Ctrl it only slides.
  const QPointF mid = bracket(1);
  mouse(QEvent::MouseButtonPress, mid, Qt::ControlModifier);
  ASSERT_EQ(view->tpBrk.kind, 1);
  mouse(QEvent::MouseMove, at(200, 140), Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, at(200, 140), Qt::ControlModifier);
  EXPECT_EQ(scene().undo_label(), "Move Type on a Path");
  EXPECT_EQ(tpAttr("data-vxm-tp-flip"), "");
  mouse(QEvent::MouseButtonPress, bracket(1));
  ASSERT_EQ(view->tpBrk.kind, 1);
  mouse(QEvent::MouseMove, at(200, 140));
  mouse(QEvent::MouseButtonRelease, at(200, 140));
  EXPECT_EQ(scene().undo_label(), "Flip Type on a Path");
  EXPECT_EQ(tpAttr("data-vxm-tp-flip"), "1");
  EXPECT_EQ(commits, 3);
  while (scene().can_undo()) scene().undo();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextPathBracketsViewTest, AClickOrAToolChangeLeavesTheFile) {
  const size_t before = historyLength();
  // Where a cage grip lies over the start bracket the grip takes the press.
  const double s = view->backingScale();
  bool underGrip = false;
  for (double t = 0; t <= 1 && !underGrip; t += 0.05) {
    const VXMViewPoint v{(geom.root[0].x + (geom.tip[0].x - geom.root[0].x) * t) / s,
                         (geom.root[0].y + (geom.tip[0].y - geom.root[0].y) * t) / s};
    std::string dir;
    if (view->gripHitAtView(v, &dir) == 0 || view->textPathBracketHitAtView(v) != 0) continue;
    underGrip = true;
    mouse(QEvent::MouseButtonPress, QPointF(v.x, v.y));
    EXPECT_FALSE(view->tpBrk.active);
    mouse(QEvent::MouseButtonRelease, QPointF(v.x, v.y));
  }
  ASSERT_TRUE(underGrip) << "a grip over the start bracket";
  EXPECT_EQ(historyLength(), before);
  click(bracket(0));
  EXPECT_FALSE(view->tpBrk.active);
  EXPECT_EQ(historyLength(), before);
  mouse(QEvent::MouseButtonPress, bracket(0));
  mouse(QEvent::MouseMove, at(150, 110));
  ASSERT_TRUE(view->previewOpen());
  view->setActiveTool("text");
  EXPECT_FALSE(view->tpBrk.active || view->previewOpen());
  mouse(QEvent::MouseButtonRelease, at(150, 110));
  EXPECT_EQ(historyLength(), before);
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(saved(), loaded);
  // No brackets with a text tool, or with two elements selected.
  EXPECT_EQ(view->textPathBracketSelection(), 0u);
  view->setActiveTool("select");
  view->setSelectionByNids({scene().find(nidOf("t"))->attr("data-vxm-nid"), scene().find(nidOf("p"))->attr("data-vxm-nid")});
  EXPECT_EQ(view->textPathBracketSelection(), 0u);
}

TEST_F(TextPathBracketsViewTest, BracketsAreDrawnAtTheirPoints) {
  const double s = view->backingScale();
  // The middle square is solid blue; the start square white inside a blue rim.
  EXPECT_GE(pixelsNear(geom.root[1], kBracketsBlue, int(2 * s)), int(16 * s * s));
  EXPECT_GE(pixelsNear(geom.root[0], qRgb(255, 255, 255), int(s)), int(4 * s * s));
  EXPECT_GT(pixelsNear(geom.root[0], kBracketsBlue, int(3 * s)), 0);
  EXPECT_GT(pixelsNear(geom.tip[2], kBracketsBlue, int(s)), 0);
  // The middle line just below its tip, clear of the text's own baseline.
  const svgscene::Point nearTip{geom.tip[1].x, geom.tip[1].y + 3 * s};
  EXPECT_GT(pixelsNear(nearTip, kBracketsBlue, int(s)), 0);
  view->setBoundingBoxHidden(true);
  EXPECT_EQ(pixelsNear(nearTip, kBracketsBlue, int(s)), 0);
  EXPECT_EQ(pixelsNear(geom.root[0], qRgb(255, 255, 255), 0), 0);  // the start square is gone too
}

}  // namespace
