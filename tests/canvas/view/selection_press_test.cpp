// Selection presses on a drawing: click, Shift-click (removing on release),
// narrowing a multiple selection on release, the marquee and its return to
// the base below three points, empty clicks, select-behind with Command and
// the Option-Shift cycle, entering a group, a gradient fill's double click,
// and the cage's grips and rings. Each change is reported once, as nid texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"

namespace {

const char* kStack =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
    R"(<defs><linearGradient id="lg"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/>)"
    R"(</linearGradient></defs><g id="layer1"><title>Layer 1</title>)"
    R"(<rect id="a" x="10" y="10" width="40" height="40" fill="#f00"/>)"
    R"(<rect id="b" x="20" y="20" width="40" height="40" fill="#0f0"/>)"
    R"(<rect id="c" x="30" y="30" width="40" height="40" fill="#00f"/>)"
    R"(<g id="grp"><rect id="g1" x="100" y="10" width="20" height="20"/>)"
    R"(<rect id="g2" x="130" y="10" width="20" height="20"/></g>)"
    R"x(<rect id="grad" x="100" y="60" width="30" height="30" fill="url(#lg)"/></g></svg>)x";

class SelectionPressTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kStack, 400, 200);
    view->setActiveTool("select");
    view->onNativeSelectionChanged = [this](const std::vector<std::string>& nids) { reports.push_back(nids); };
    view->onEditorAction = [this](const std::string& a) { actions.push_back(a); };
  }
  const svgscene::Node* byId(const std::string& id) const {
    std::vector<const svgscene::Node*> stack{&view->scene()->root()};
    while (!stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      const svgscene::Attr* a = n->is_element() ? n->find_attr("id") : nullptr;
      if (a && a->value == id) return n;
      for (const auto& c : n->children) stack.push_back(&c);
    }
    return nullptr;
  }
  uint64_t nid(const std::string& id) const {
    const svgscene::Node* n = byId(id);
    return n ? n->nid : 0;
  }
  std::string nidText(const std::string& id) const {
    const svgscene::Attr* a = byId(id)->find_attr("data-vxm-nid");
    return a ? a->value : "";
  }
  std::vector<uint64_t> ids(std::initializer_list<const char*> names) const {
    std::vector<uint64_t> v;
    for (const char* n : names) v.push_back(nid(n));
    return v;
  }

  std::vector<std::vector<std::string>> reports;
  std::vector<std::string> actions;
};

TEST_F(SelectionPressTest, ClickShiftClickNarrowAndEmptyClick) {
  click(at(65, 65));  // only c
  EXPECT_EQ(view->selection(), ids({"c"}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::vector<std::string>{nidText("c")});
  EXPECT_EQ(view->scene()->selection(), ids({"c"}));

  click(at(12, 12), Qt::ShiftModifier);  // adds a
  EXPECT_EQ(view->selection(), ids({"c", "a"}));
  EXPECT_EQ(reports.size(), 2u);
  // Shift on a selected object removes it only on release.
  mouse(QEvent::MouseButtonPress, at(65, 65), Qt::ShiftModifier);
  EXPECT_EQ(view->selection(), ids({"c", "a"}));
  mouse(QEvent::MouseButtonRelease, at(65, 65), Qt::ShiftModifier);
  EXPECT_EQ(view->selection(), ids({"a"}));
  EXPECT_EQ(reports.size(), 3u);

  // Pressing one of several selected keeps them all; the release narrows.
  click(at(65, 65), Qt::ShiftModifier);
  mouse(QEvent::MouseButtonPress, at(15, 40));  // a, away from the joint cage's grips
  EXPECT_EQ(view->selection(), ids({"a", "c"}));
  mouse(QEvent::MouseButtonRelease, at(15, 40));
  EXPECT_EQ(view->selection(), ids({"a"}));

  const size_t before = reports.size();
  click(at(190, 5));  // empty canvas
  EXPECT_TRUE(view->selection().empty());
  EXPECT_EQ(reports.size(), before + 1);
  click(at(190, 5));  // nothing changes, nothing is reported
  EXPECT_EQ(reports.size(), before + 1);
}

TEST_F(SelectionPressTest, MarqueeAddsObjectsAndReturnsToItsBase) {
  click(at(12, 12));
  mouse(QEvent::MouseButtonPress, at(195, 95), Qt::ShiftModifier);
  EXPECT_TRUE(view->marquee);
  mouse(QEvent::MouseMove, at(90, 5), Qt::ShiftModifier);
  // Objects touched: the group (not its children) and the gradient rect, after the base.
  EXPECT_EQ(view->selection(), ids({"a", "grp", "grad"}));
  mouse(QEvent::MouseMove, at(194, 94), Qt::ShiftModifier);  // back within three points
  EXPECT_EQ(view->selection(), ids({"a"}));
  mouse(QEvent::MouseMove, at(125, 50), Qt::ShiftModifier);
  mouse(QEvent::MouseButtonRelease, at(125, 50), Qt::ShiftModifier);
  EXPECT_FALSE(view->marquee);
  EXPECT_EQ(view->selection(), ids({"a", "grad"}));
  EXPECT_EQ(reports.back(), (std::vector<std::string>{nidText("a"), nidText("grad")}));
  // Without Shift the marquee starts from nothing.
  drag(at(195, 95), at(140, 5));
  EXPECT_EQ(view->selection(), ids({"grp"}));
}

TEST_F(SelectionPressTest, SelectBehindAndCycle) {
  click(at(35, 35));  // the topmost of the three
  EXPECT_EQ(view->selection(), ids({"c"}));
  // Command-click selects the object behind the selected one, on release.
  mouse(QEvent::MouseButtonPress, at(35, 35), Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, at(35, 35), Qt::ControlModifier);
  EXPECT_EQ(view->selection(), ids({"b"}));
  // Option-Shift cycles through the stack and wraps.
  click(at(35, 35));
  EXPECT_EQ(view->selection(), ids({"c"}));
  const char* order[] = {"b", "a", "c", "b"};
  for (const char* expected : order) {
    SCOPED_TRACE(expected);
    click(at(35, 35), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->selection(), ids({expected}));
    EXPECT_EQ(reports.back(), std::vector<std::string>{nidText(expected)});
  }
}

TEST_F(SelectionPressTest, DoubleClicksEnterGroupsAndOpenGradients) {
  click(at(105, 15));
  EXPECT_EQ(view->selection(), ids({"grp"}));
  doubleClick(at(105, 15));
  EXPECT_EQ(view->isolationGroup, nid("grp"));
  EXPECT_EQ(view->selection(), ids({"grp"}));
  click(at(135, 15));  // inside the group: its child
  EXPECT_EQ(view->selection(), ids({"g2"}));
  click(at(190, 5));  // empty canvas leaves the group
  EXPECT_EQ(view->isolationGroup, 0u);
  click(at(135, 15));
  EXPECT_EQ(view->selection(), ids({"grp"}));

  doubleClick(at(110, 70));
  EXPECT_EQ(view->selection(), ids({"grad"}));
  EXPECT_EQ(actions, std::vector<std::string>{"open:gradient"});
  doubleClick(at(65, 65));  // a flat fill opens nothing
  EXPECT_EQ(actions.size(), 1u);
}

TEST_F(SelectionPressTest, GripsAndRingsOfTheCage) {
  click(at(65, 65));
  // c's cage: world 30..70; the "e" grip sits at the right edge's middle.
  std::string dir;
  EXPECT_EQ(view->gripHitAtView({at(70, 50).x(), at(70, 50).y()}, &dir), 1);
  EXPECT_EQ(dir, "e");
  const QPointF se = at(70, 70);
  EXPECT_EQ(view->gripHitAtView({se.x() + 8, se.y() + 8}, &dir), 2);
  EXPECT_EQ(dir, "se");
  EXPECT_TRUE(view->selCenterGripHitAtView({at(50, 50).x() + 5, at(50, 50).y()}));
  // Two selected objects have no rings.
  click(at(12, 12), Qt::ShiftModifier);
  EXPECT_EQ(view->gripHitAtView({se.x() + 8, se.y() + 8}, &dir), 0);
  // A press on a grip of the joint cage (10..70) arms a resize and leaves the selection alone.
  mouse(QEvent::MouseButtonPress, at(70, 40));
  EXPECT_TRUE(view->resizing);
  EXPECT_EQ(view->resizeDir, "e");
  mouse(QEvent::MouseButtonRelease, at(70, 40));
  EXPECT_FALSE(view->resizing);
  EXPECT_EQ(view->selection(), ids({"c", "a"}));
}

}  // namespace
