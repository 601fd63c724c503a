// A view showing a peer's mirror text: an attribute set, a resize and a
// rotation are one local step each and are reported with nid texts; the
// mirror's next text is checked against the expectations (0.500 and #FF0000
// answer 0.5 and #ff0000; a divergent node is counted). On a drawing no
// expectations are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include <QMouseEvent>

#include "canvas/view/view_test_support.h"
#include "scene/core/scene.h"

namespace {

std::string mirrorText(const char* opacityA, const char* fillB) {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)") +
         R"(<rect data-vxm-nid="a1" x="10" y="10" width="20" height="20" opacity=")" + opacityA + R"("/>)" +
         R"(<rect data-vxm-nid="b2" x="40" y="10" width="20" height="20" fill=")" + fillB + R"("/>)" +
         R"(<rect x="70" y="10" width="20" height="20"/></svg>)";
}

class WriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxmTestApp();
    view.resize(400, 200);
    view.setSceneMode(true);
    ASSERT_TRUE(view.loadSVGString(mirrorText("1", "#000")));
    view.onNativeSetAttr = [this](const std::vector<std::string>& nids, const std::string& attr,
                                  const std::string& value) {
      std::string line = attr + "=" + value;
      for (const std::string& n : nids) line += " " + n;
      reports.push_back(line);
    };
  }
  size_t depth() const { return view.scene()->history().cursor(); }

  VXMSkiaView view;
  std::vector<std::string> reports;
};

TEST_F(WriteBackTest, AnAttributeSetIsOneStepReportedAndCheckedAgainstTheMirror) {
  view.applySelectionNids({"a1", "b2"});
  view.applyNativeSetAttr("opacity", "0.5", "0.5");
  EXPECT_EQ(depth(), 1u);
  EXPECT_EQ(view.scene()->undo_label(), "Opacity");
  EXPECT_EQ(reports, std::vector<std::string>{"opacity=0.5 a1 b2"});
  EXPECT_TRUE(view.checksumPending());
  // The mirror writes 0.500: the same number.
  std::string mirror = mirrorText("0.500", "#000");
  mirror.replace(mirror.find(R"(fill="#000")"), 12, R"(fill="#000" opacity="0.5")");
  ASSERT_TRUE(view.loadSVGString(mirror));
  EXPECT_FALSE(view.checksumPending());
  EXPECT_EQ(view.checksumIdentical(), 2);
  EXPECT_EQ(view.checksumDiverged(), 0);

  // A second write-back replaces the first one's expectations; upper-case
  // colours compare equal, a node the mirror lost counts as diverged.
  view.applySelectionNids({"b2"});
  view.applyNativeSetAttr("fill", "#ff0000", "#ff0000");
  view.applySelectionNids({"a1", "b2"});
  view.applyNativeSetAttr("fill", "#ff0000", "#ff0000");
  ASSERT_TRUE(view.loadSVGString(mirrorText("0.5", "#FF0000")));
  EXPECT_EQ(view.checksumIdentical(), 1);
  EXPECT_EQ(view.checksumDiverged(), 1);  // a1 has no fill in the mirror
  EXPECT_EQ(view.checksumDivergedTotal(), 1);
  // Nothing is due now: the next text checks nothing.
  ASSERT_TRUE(view.loadSVGString(mirrorText("0.5", "#FF0000")));
  EXPECT_EQ(view.checksumDivergedTotal(), 1);
}

TEST_F(WriteBackTest, UnseededNodesStayLocalAndNothingIsReported) {
  view.applyNativeSetAttr("opacity", "0.5", "0.5");  // no selection: nothing
  EXPECT_EQ(depth(), 0u);
  // The third rect carries no nid text: a click selects it, the change stays local.
  view.setActiveTool("select");
  const gfx::Point d = view.cameraMatrix().mapPoint({80, 20});
  const QPointF p(d.x / view.backingScale(), d.y / view.backingScale());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, p, p, Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
  ASSERT_EQ(view.selection().size(), 1u);
  view.applyNativeSetAttr("opacity", "0.5", "0.5");
  EXPECT_EQ(depth(), 1u);
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(view.checksumPending());
  EXPECT_TRUE(view.expectedSignatures().empty());
}

TEST(WriteBackOnADrawing, KeepsNoExpectations) {
  vxmTestApp();
  auto model = std::make_shared<VXMSkiaModel>();
  ASSERT_TRUE(model->loadMasterSVG(mirrorText("1", "#000")));
  VXMSkiaView view;
  vxmShowBound(view, model, 400, 200);
  vxmDrainMainQueue();
  int reported = 0;
  view.onNativeSetAttr = [&](const std::vector<std::string>&, const std::string&, const std::string&) { ++reported; };
  view.applySelectionNids({"a1"});
  view.applyNativeSetAttr("opacity", "0.25", "0.25");
  EXPECT_EQ(model->undoLabel(), "Opacity");
  EXPECT_EQ(reported, 0);
  EXPECT_FALSE(view.checksumPending());
  EXPECT_TRUE(view.expectedSignatures().empty());
  vxmDrainMainQueue();
}

TEST_F(WriteBackTest, ResizesAndRotationsAreReportedWithNidTexts) {
  std::vector<std::string> got;
  view.onNativeResize = [&](const std::vector<std::string>& nids, double sx, double sy, double ax, double ay) {
    got.push_back("resize " + nids.at(0) + " " + std::to_string(int(sx)) + " " + std::to_string(int(sy)) + " " +
                  std::to_string(int(ax)) + " " + std::to_string(int(ay)));
  };
  view.onNativeRotate = [&](const std::vector<std::string>& nids, double angle) {
    got.push_back("rotate " + nids.at(0) + " " + std::to_string(int(angle)));
  };
  view.applySelectionNids({"a1"});
  view.captureOrigTransforms();
  view.curSx = view.curSy = 2;
  view.curAX = view.curAY = 10;
  view.commitResize(false);
  EXPECT_EQ(view.expectedSignatures().count("a1"), 1u);
  EXPECT_TRUE(view.checksumPending());
  // The mirror scaled it the same way.
  std::string mirror = mirrorText("1", "#000");
  mirror.replace(mirror.find(R"(width="20" height="20" opacity)"), 30, R"(width="40" height="40" opacity)");
  ASSERT_TRUE(view.loadSVGString(mirror));
  EXPECT_EQ(view.checksumIdentical(), 1);
  EXPECT_EQ(view.checksumDiverged(), 0);

  view.applySelectionNids({"a1"});
  view.captureOrigTransforms();
  view.curAngle = 90;
  view.rotCx = view.rotCy = 20;
  view.commitRotate(false);
  EXPECT_EQ(got, (std::vector<std::string>{"resize a1 2 2 10 10", "rotate a1 90"}));
}

}  // namespace
