// The PDF page-object tool on the widget, bound to the fake model: picking
// and its reports, the click-versus-move threshold, grips, nudges and their
// refusals, the object menu, stale selections and the selection frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "canvas/view/pdf_tool_test_support.h"

namespace {

class PdfObjectToolTest : public VXMPdfToolTest {
 protected:
  void SetUp() override {
    VXMPdfToolTest::SetUp();
    VXMPdfObjectInfo o;
    o.oid = "o1", o.page = 0, o.ord = 3, o.kind = "Path";
    o.rect = {100, 100, 100, 50};
    o.art = {102, 102, 96, 46};
    o.resizable = true, o.canRaise = false, o.canLower = true;
    pdf->objects = {o};
    view->onPdfObjectSelectionChanged = [this](const QVariantMap& m) {
      reports.push_back(m.isEmpty() ? std::string("nil") : m.value("oid").toString().toStdString());
      if (!m.isEmpty()) { EXPECT_TRUE(m.contains("screenRect")); }
    };
    tool("pdfobject");
  }
  QAction* menuItem(const char* title) const {
    if (!view->pdfObjectMenu()) return nullptr;
    for (QAction* a : view->pdfObjectMenu()->actions())
      if (a->text() == title) return a;
    return nullptr;
  }
  std::vector<std::string> reports;
};

TEST_F(PdfObjectToolTest, ClicksPickAndEmptyClicksReportNilOnce) {
  click(at(150, 120));
  EXPECT_EQ(reports, (std::vector<std::string>{"o1"}));
  EXPECT_EQ(pdf->toolOid, "o1");
  click(at(150, 122));
  EXPECT_EQ(reports.size(), 1u) << "the same object again is no new report";
  click(at(400, 400));
  click(at(410, 400));
  EXPECT_EQ(reports, (std::vector<std::string>{"o1", "nil"}));
  EXPECT_EQ(pdf->toolOid, "");
  EXPECT_TRUE(callsOf("move obj").empty());
}

TEST_F(PdfObjectToolTest, MovesBelowHalfAUnitAreClicks) {
  drag(at(150, 120), at(150.4, 120.4));
  EXPECT_TRUE(callsOf("move obj").empty());
  drag(at(150, 120), at(150.5, 120));
  EXPECT_EQ(callsOf("move obj"), (std::vector<std::string>{"move obj o1 3 0 0.5 0"}));
  // Shift snaps the move to 45 degrees; the new dictionary replaces the old.
  drag(at(150, 120), at(160, 121), Qt::ShiftModifier);
  EXPECT_EQ(callsOf("move obj").back(), "move obj o1 3 0 " + FakePdfModel::num(std::hypot(10, 1)) + " 0");
  gfx::Rect r;
  ASSERT_TRUE(view->vxm_pdfObjectRect(&r));
  EXPECT_NEAR(r.left, 100 + 0.5 + std::hypot(10, 1), 1e-9);
  EXPECT_EQ(reports.size(), 1u) << "accepted edits replace the selection without a report";
}

TEST_F(PdfObjectToolTest, TheEastGripPastTheLeftEdgeLeavesOneUnit) {
  click(at(150, 120));
  // The "e" grip sits on the right edge's middle; 6.5 view points catch it.
  drag(at(205, 126), at(-200, 126));
  ASSERT_EQ(callsOf("resize obj").size(), 1u);
  EXPECT_EQ(callsOf("resize obj")[0], "resize obj o1 3 0 " + FakePdfModel::num(1.0 / 96) + " 1 102 102");
  // A grip drag with Shift is not constrained; a drag off every grip moves.
  drag(at(150, 120), at(190, 160));
  EXPECT_EQ(callsOf("move obj").size(), 1u);
}

TEST_F(PdfObjectToolTest, ARefusedNudgeAlertsOncePerSelection) {
  click(at(150, 120));
  pdf->objectResult = false;
  pdf->objectRefusal = "clip-installer";
  key(Qt::Key_Right);
  key(Qt::Key_Right, QEvent::KeyPress, Qt::ShiftModifier | Qt::AltModifier);
  key(Qt::Key_Down, QEvent::KeyPress, Qt::ShiftModifier);
  EXPECT_EQ(callsOf("move obj"),
            (std::vector<std::string>{"move obj o1 3 0 1 0", "move obj o1 3 0 100 0", "move obj o1 3 0 0 10"}));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0], (std::pair<std::string, std::string>{
                             "Object cannot be changed",
                             "This object can\u2019t be moved: it sets a clip the rest of the page paints through."}));
  EXPECT_EQ(logged("PDF alert (CO-1209): Object cannot be changed"), 1);
  closeAlerts();
  // Picking again re-arms it.
  click(at(400, 400));
  click(at(150, 120));
  key(Qt::Key_Left);
  EXPECT_EQ(logged("PDF alert (CO-1209): Object cannot be changed"), 2);
}

TEST_F(PdfObjectToolTest, TheMenuEnablesByStackingAndDuplicateGoesTwentyRightAndDown) {
  rightClick(at(150, 120));
  ASSERT_NE(view->pdfObjectMenu(), nullptr);
  EXPECT_EQ(view->pdfObjectMenu()->title(), "Object");
  ASSERT_TRUE(menuItem("Bring to Front") && menuItem("Send to Back") && menuItem("Duplicate"));
  EXPECT_FALSE(menuItem("Bring to Front")->isEnabled());
  EXPECT_FALSE(menuItem("Bring Forward")->isEnabled());
  EXPECT_TRUE(menuItem("Send Backward")->isEnabled());
  EXPECT_TRUE(menuItem("Delete")->isEnabled());
  view->pdfObjectMenu()->hide();
  menuItem("Duplicate")->trigger();
  EXPECT_EQ(callsOf("duplicate obj"), (std::vector<std::string>{"duplicate obj o1 3 0 20 20"}));
  EXPECT_EQ(view->pdfObjSel, "o1-copy") << "the copy is selected";
  EXPECT_EQ(reports, (std::vector<std::string>{"o1"})) << "without a report";
  menuItem("Send to Back")->trigger();
  EXPECT_EQ(callsOf("reorder obj").back(), "reorder obj o1-copy 0 back");
  // On empty page area the menu clears the selection and shows nothing.
  QMenu* before = view->pdfObjectMenu();
  rightClick(at(400, 400));
  EXPECT_EQ(view->pdfObjectMenu(), before);
  EXPECT_TRUE(view->pdfObjSel.empty());
}

TEST_F(PdfObjectToolTest, AStaleSelectionIsDroppedAndNotEdited) {
  click(at(150, 120));
  ++pdf->revision;  // an undo elsewhere
  view->renderNow();
  EXPECT_EQ(reports, (std::vector<std::string>{"o1", "nil"}));
  // A drag that outlived its selection alerts, unless it barely moved.
  click(at(150, 120));
  mouse(QEvent::MouseButtonPress, at(150, 120));
  mouse(QEvent::MouseMove, at(170, 120));
  ++pdf->revision;
  mouse(QEvent::MouseButtonRelease, at(170, 120));
  EXPECT_TRUE(callsOf("move obj").empty());
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].first, "Object cannot be changed");
  EXPECT_NE(alerts()[0].second.find("The page changed while that object was selected"), std::string::npos);
  closeAlerts();
  EXPECT_FALSE(view->vxm_pdfObjectDeleteSelected()) << "no fresh selection to delete";
  click(at(150, 120));
  key(Qt::Key_Delete);
  EXPECT_EQ(callsOf("delete obj"), (std::vector<std::string>{"delete obj o1 0"}));
  EXPECT_EQ(reports.back(), "nil");
}

// What a pick's report brings up (the Edit palette, its window laid out
// again) may repaint the canvas before the pick returns: the pick, by a
// click or by the object menu, is already fresh then, and a drag from it moves.
TEST_F(PdfObjectToolTest, APickRepaintedDuringItsReportStaysFresh) {
  view->onPdfObjectSelectionChanged = [this](const QVariantMap& m) {
    reports.push_back(m.isEmpty() ? std::string("nil") : m.value("oid").toString().toStdString());
    view->renderNow();
  };
  ++pdf->revision;  // the page changed before the first pick
  drag(at(150, 120), at(160, 120));
  EXPECT_EQ(reports, (std::vector<std::string>{"o1"}));
  EXPECT_EQ(callsOf("move obj"), (std::vector<std::string>{"move obj o1 3 0 10 0"}));
  EXPECT_TRUE(alerts().empty());
  click(at(400, 400));
  ++pdf->revision;
  rightClick(at(150, 120));
  EXPECT_EQ(reports, (std::vector<std::string>{"o1", "nil", "o1"}));
  EXPECT_TRUE(view->pdfObjects().pdfObjInfo);
}

TEST_F(PdfObjectToolTest, TheSelectionFrameAndGripsAreDrawn) {
  click(at(150, 120));
  const uint32_t inside = shownAt(150, 125);
  EXPECT_NE(inside, 0xFFFFFFFF) << "the tinted frame";
  EXPECT_GT(gfx::ColorGetB(inside), gfx::ColorGetR(inside));
  // A grip: white in the middle, framed in blue.
  const uint32_t grip = shownAt(200, 125);
  EXPECT_EQ(grip, 0xFFFFFFFF);
  // The grip is 9 device pixels wide whatever the pixel ratio.
  const gfx::Point d = view->cameraMatrix().mapPoint({200, 125});
  const uint32_t edge = view->frameSurface()->getPixel(int(d.x + 4.5), int(d.y));
  EXPECT_LT(gfx::ColorGetR(edge), 180u) << std::hex << edge;
}

}  // namespace
