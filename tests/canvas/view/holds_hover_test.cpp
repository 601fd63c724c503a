// Temporary tool holds, the cursor at the pointer, focus loss and swatch
// drops as a user meets them: modifier keys borrow a tool and give it back
// (after the button when it is down), the cursor follows the tool, the
// modifiers and the grip under the pointer, and a dragged swatch lands on
// the topmost shape.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kHoldsDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="under" x="20" y="20" width="100" height="80" fill="#00f"/>)x"
    R"x(<rect id="over" x="60" y="40" width="100" height="80" fill="#f00"/></g></svg>)x";

class HoldsHoverTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kHoldsDoc, 800, 400);
    view->setActiveTool("select");
  }
  // A modifier key going down or up, leaving the modifier state `after`. As
  // the platforms deliver it, the event carries the state before the key;
  // QKeyEvent::modifiers() answers the state after it.
  void modifier(int k, bool down, Qt::KeyboardModifiers after) {
    const Qt::KeyboardModifier own = k == Qt::Key_Control ? Qt::ControlModifier
                                     : k == Qt::Key_Alt   ? Qt::AltModifier
                                     : k == Qt::Key_Meta  ? Qt::MetaModifier
                                                          : Qt::ShiftModifier;
    key(k, down ? QEvent::KeyPress : QEvent::KeyRelease, after ^ own);
  }
  std::string cursorAt(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    hover(p, mods);
    return view->lastCursorKey();
  }
  std::string nidOf(const char* id) const {
    return svgscene::find_element_by_id(*view->scene(), id)->attr("data-vxm-nid");
  }
};

TEST_F(HoldsHoverTest, CommandAndControlBorrowArrowsAndGiveThemBack) {
  struct Case {
    const char* tool;
    const char* lastArrow;  // used before the tool
    int key;
    Qt::KeyboardModifiers mods;
    const char* borrowed;
  } cases[] = {
      {"rect", "directselect", Qt::Key_Control, Qt::ControlModifier, "directselect"},
      {"rect", "select", Qt::Key_Control, Qt::ControlModifier, "select"},
      {"path", "select", Qt::Key_Control, Qt::ControlModifier, "directselect"},
      {"directselect", "directselect", Qt::Key_Control, Qt::ControlModifier, "select"},
      {"select", "select", Qt::Key_Control, Qt::ControlModifier, "directselect"},
      {"ellipse", "select", Qt::Key_Meta, Qt::MetaModifier, "select"},
      {"select", "select", Qt::Key_Meta, Qt::MetaModifier, "select"},  // Control on an arrow: nothing
      {"pdfreadselect", "select", Qt::Key_Control, Qt::ControlModifier, "pdfreadselect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.borrowed);
    view->setActiveTool(c.lastArrow);
    view->setActiveTool(c.tool);
    modifier(c.key, true, c.mods);
    EXPECT_EQ(view->activeTool, c.borrowed);
    modifier(c.key, false, Qt::NoModifier);
    EXPECT_EQ(view->activeTool, c.tool);
    EXPECT_EQ(view->tempOwner, 0);
  }
  // Command with Option gives the zoom, whose press draws a marquee.
  view->setActiveTool("rect");
  modifier(Qt::Key_Control, true, Qt::ControlModifier);
  modifier(Qt::Key_Alt, true, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(view->activeTool, "zoom");
  mouse(QEvent::MouseButtonPress, at(200, 150), Qt::ControlModifier | Qt::AltModifier);
  mouse(QEvent::MouseMove, at(260, 180), Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(view->zoomMarquee);
  mouse(QEvent::MouseButtonRelease, at(260, 180), Qt::ControlModifier | Qt::AltModifier);
  modifier(Qt::Key_Alt, false, Qt::ControlModifier);
  EXPECT_EQ(view->activeTool, "select");  // Command alone now: the arrow
  modifier(Qt::Key_Control, false, Qt::NoModifier);
  EXPECT_EQ(view->activeTool, "rect");
}

TEST_F(HoldsHoverTest, ReleasingDuringADragWaitsForTheButton) {
  view->setActiveTool("rect");
  modifier(Qt::Key_Control, true, Qt::ControlModifier);
  ASSERT_EQ(view->activeTool, "select");
  mouse(QEvent::MouseButtonPress, at(200, 150), Qt::ControlModifier);
  mouse(QEvent::MouseMove, at(220, 170), Qt::ControlModifier);
  modifier(Qt::Key_Control, false, Qt::NoModifier);
  EXPECT_EQ(view->activeTool, "select");
  mouse(QEvent::MouseButtonRelease, at(230, 180));
  EXPECT_EQ(view->activeTool, "select");  // given back in the next turn
  vxmDrainMainQueue();
  EXPECT_EQ(view->activeTool, "rect");
}

TEST_F(HoldsHoverTest, HoldsThatNeverStartOrAreDropped) {
  // Not while the pen has an open path.
  view->setActiveTool("path");
  click(at(200, 150));
  ASSERT_TRUE(view->penActive);
  modifier(Qt::Key_Control, true, Qt::ControlModifier);
  EXPECT_EQ(view->activeTool, "path");
  modifier(Qt::Key_Control, false, Qt::NoModifier);
  key(Qt::Key_Escape);
  // A tool chosen by the controller during a hold drops it.
  view->setActiveTool("ellipse");
  modifier(Qt::Key_Control, true, Qt::ControlModifier);
  ASSERT_EQ(view->activeTool, "select");
  view->setActiveTool("star");
  modifier(Qt::Key_Control, false, Qt::NoModifier);
  EXPECT_EQ(view->activeTool, "star");
  // Losing the focus gives a borrowed tool back.
  modifier(Qt::Key_Control, true, Qt::ControlModifier);
  ASSERT_EQ(view->activeTool, "select");
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(view.get(), &out);
  EXPECT_EQ(view->activeTool, "star");
  EXPECT_EQ(view->tempOwner, 0);
}

TEST_F(HoldsHoverTest, TheCursorFollowsToolModifiersAndGrips) {
  const QPointF empty = at(300, 170);
  EXPECT_EQ(cursorAt(empty), "images/ai-cursors/ai_cursor_select.png|1|1");
  EXPECT_EQ(cursorAt(empty, Qt::ShiftModifier), "images/ai-cursors/ai_cursor_select_shift.png|1|1");
  EXPECT_EQ(cursorAt(empty, Qt::AltModifier), "images/ai-cursors/ai_cursor_select_option.png|1|1");
  EXPECT_EQ(cursorAt(at(140, 100), Qt::AltModifier), "duplicate");  // Option over an object
  click(at(140, 100));
  ASSERT_EQ(view->selection().size(), 1u);
  const svgscene::Rect b = view->selectionCageBoxWorld();
  EXPECT_EQ(cursorAt(at(b.xmax, (b.ymin + b.ymax) / 2)), "system:" + std::to_string(int(VXMSystemCursor::SizeHor)));
  EXPECT_EQ(cursorAt(at(b.xmin, b.ymin)), "system:" + std::to_string(int(VXMSystemCursor::SizeFDiag)));
  const double ring = 7 / view->cameraMatrix().a * view->backingScale();  // 7 view points out on both axes
  EXPECT_EQ(cursorAt(at(b.xmax + ring, b.ymax + ring)), "images/rotate.png|12|12");
  view->setActiveTool("rect");
  EXPECT_EQ(cursorAt(empty), "images/ai-cursors/ai_cursor_rect.png|6|6");
  EXPECT_EQ(cursorAt(empty, Qt::AltModifier), "images/ai-cursors/ai_cursor_rect_option.png|6|6");
  view->setActiveTool("spray");
  EXPECT_EQ(cursorAt(empty).rfind("ring:", 0), 0u);
  // Leaving the view forgets the cursor.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_EQ(view->lastCursorKey(), "");
}

TEST_F(HoldsHoverTest, ASwatchLandsOnTheTopmostShapeAndFilesWin) {
  std::vector<std::string> dropped;
  view->onSwatchDragProbe = [](const std::string& id) { return id == "sw1"; };
  view->onDropSwatch = [&](const std::string& id, const std::string& nid) { dropped.push_back(id + " " + nid); };
  int files = 0;
  view->onDropFiles = [&](const QList<QUrl>&, double, double) { ++files; };
  // (Qt delivers moves and drops to the widget that accepted the drag's entry.)
  auto drag = [&](QMimeData& mime, QPointF p) {
    QDragEnterEvent e(p.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &e);
    return e.isAccepted();
  };
  auto drop = [&](QMimeData& mime, QPointF p) {
    QDropEvent e(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &e);
    return e.isAccepted();
  };
  QMimeData swatch;
  swatch.setText("  sw1\n");
  EXPECT_TRUE(drag(swatch, at(40, 30)));
  EXPECT_EQ(view->swatchDrop().node(), svgscene::find_element_by_id(*view->scene(), "under")->nid);
  EXPECT_TRUE(drag(swatch, at(90, 60)));  // both shapes: the topmost
  EXPECT_EQ(view->swatchDrop().node(), svgscene::find_element_by_id(*view->scene(), "over")->nid);
  EXPECT_FALSE(drag(swatch, at(300, 170)));  // empty canvas: no target, no highlight
  EXPECT_FALSE(view->swatchDrop().shown());
  EXPECT_TRUE(drop(swatch, at(90, 60)));
  EXPECT_EQ(dropped, std::vector<std::string>{"sw1 " + nidOf("over")});
  EXPECT_FALSE(view->swatchDrop().shown());
  EXPECT_FALSE(drop(swatch, at(300, 170)));
  QMimeData unknown;
  unknown.setText("other");
  EXPECT_FALSE(drag(unknown, at(90, 60)));
  // A drag carrying a file and a swatch id is a file drop.
  QMimeData both;
  both.setText("sw1");
  both.setUrls({QUrl::fromLocalFile("/tmp/Photo.JPG")});
  EXPECT_TRUE(drag(both, at(90, 60)));
  EXPECT_FALSE(view->swatchDrop().shown());
  EXPECT_TRUE(drop(both, at(90, 60)));
  EXPECT_EQ(files, 1);
  EXPECT_EQ(dropped.size(), 1u);
}

}  // namespace
