// Thread ports on the canvas as a user meets them: the red plus of an
// overflowing selected box (hit 7 view points off, missed at 8), a press on
// it, then a press on another box links the two in one step and the ports
// turn into arrows; a click on the source itself makes a box of its size
// after it ("Link New Threaded Text"); Escape and a tool change end the mode.
// Option-double-click asks for an area text's type options or reports the
// link of an image.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace {

const char* kThreadPortsDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com" width="400" height="300">)"
    R"(<g id="layer1">)"
    R"(<text id="a" x="20" y="20" font-family="sans-serif" font-size="12" data-vxm-area="80,30" )"
    R"(data-vxm-text="one two three four five six seven eight nine ten eleven twelve"/>)"
    R"(<text id="b" x="200" y="20" font-family="sans-serif" font-size="12" data-vxm-area="120,100" data-vxm-text=""/>)"
    R"(<image id="e" x="20" y="200" width="40" height="40"/>)"
    R"(<image id="l" x="100" y="200" width="40" height="40" se:link-href="photo.png"/>)"
    R"(</g></svg>)";

class ThreadPortsViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kThreadPortsDrawing, 400, 300);
    loaded = *model->serializeMasterForSave();
    view->onMasterCommit = [this] { ++commits; };
    view->setActiveTool("select");
  }
  svgscene::Scene& scene() { return *model->masterScene(); }
  uint64_t nidOf(const char* id) { return view->findMasterElementById(id); }
  void select(const char* id) { scene().set_selection({nidOf(id)}); }
  // The view point of a box's far corner, where its out port sits.
  QPointF outPort(const char* id) {
    const svgscene::Node* n = scene().find(nidOf(id));
    double w = 0, h = 0;
    std::sscanf(n->attr("data-vxm-area").c_str(), "%lf,%lf", &w, &h);
    return at(n->attr_num("x", 0) + w, n->attr_num("y", 0) + h);
  }
  int pixelsOfColour(QPointF centre, QRgb colour) {
    view->renderNow();
    const QImage img = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double bs = view->backingScale();
    int count = 0;
    for (int dy = -10; dy <= 10; ++dy)
      for (int dx = -10; dx <= 10; ++dx) {
        const QRgb p = img.pixel(int(centre.x() * bs) + dx, int(centre.y() * bs) + dy);
        if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
            std::abs(qBlue(p) - qBlue(colour)) < 40)
          ++count;
      }
    return count;
  }
  std::string saved() { return *model->serializeMasterForSave(); }

  std::string loaded;
  int commits = 0;
};

constexpr QRgb kThreadPortsRed = qRgb(0xD6, 0, 0), kThreadPortsBlue = qRgb(0x4D, 0xA6, 0xFF);

TEST_F(ThreadPortsViewTest, OverflowPortLinksToAnotherBox) {
  select("a");
  view->refreshAreaPortCache();
  ASSERT_EQ(view->areaPorts().size(), 1u);
  EXPECT_TRUE(view->areaPorts()[0].overflow);
  EXPECT_FALSE(view->areaPorts()[0].hasPrev || view->areaPorts()[0].hasNext);
  const QPointF port = outPort("a");
  EXPECT_GT(pixelsOfColour(port, kThreadPortsRed), 10);
  EXPECT_EQ(pixelsOfColour(at(20, 20), kThreadPortsBlue), 0);  // no in port

  EXPECT_EQ(view->areaOutPortHitAtView({port.x() + 7, port.y() + 7}), nidOf("a"));
  EXPECT_EQ(view->areaOutPortHitAtView({port.x() - 7, port.y() - 7}), nidOf("a"));
  EXPECT_EQ(view->areaOutPortHitAtView({port.x() + 8, port.y() + 8}), 0u);
  EXPECT_EQ(view->areaOutPortHitAtView({port.x() + 8, port.y()}), 0u);

  // Escape leaves thread loading; so does a tool change.
  click(port);
  EXPECT_EQ(view->threadLoadFrom, nidOf("a"));
  key(Qt::Key_Escape);
  EXPECT_EQ(view->threadLoadFrom, 0u);
  click(port);
  view->setActiveTool("text");
  EXPECT_EQ(view->threadLoadFrom, 0u);
  view->setActiveTool("select");
  EXPECT_EQ(saved(), loaded);

  // A press on the port, then on the other box: one step.
  select("a");
  click(port);
  ASSERT_EQ(view->threadLoadFrom, nidOf("a"));
  click(at(250, 60));
  EXPECT_EQ(view->threadLoadFrom, 0u);
  EXPECT_EQ(scene().undo_label(), "Link Threaded Text");
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(scene().find(nidOf("a"))->attr("data-vxm-thread-next"), "b");
  // The source, still selected, now shows arrows and no red plus.
  select("a");
  view->refreshAreaPortCache();
  ASSERT_EQ(view->areaPorts().size(), 1u);
  EXPECT_TRUE(view->areaPorts()[0].hasNext);
  EXPECT_EQ(pixelsOfColour(port, kThreadPortsRed), 0);
  EXPECT_GT(pixelsOfColour(port, kThreadPortsBlue), 10);
  EXPECT_EQ(view->areaOutPortHitAtView({port.x(), port.y()}), 0u);  // threaded on: nothing to start

  while (scene().can_undo()) scene().undo();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(ThreadPortsViewTest, AClickOnTheSourceMakesABoxOfItsSize) {
  select("a");
  click(outPort("a"));
  ASSERT_EQ(view->threadLoadFrom, nidOf("a"));
  click(at(60, 35));  // on the source itself
  EXPECT_EQ(view->threadLoadFrom, 0u);
  EXPECT_EQ(scene().undo_label(), "Link New Threaded Text");
  EXPECT_EQ(commits, 1);
  const std::string next = scene().find(nidOf("a"))->attr("data-vxm-thread-next");
  ASSERT_FALSE(next.empty());
  const uint64_t box = view->findMasterElementById(next.substr(next[0] == '#' ? 1 : 0).c_str());
  ASSERT_NE(box, 0u);
  const svgscene::Node* n = scene().find(box);
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(n->attr("data-vxm-area").c_str(), "%lf,%lf", &w, &h), 2);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 30);
  EXPECT_NEAR(n->attr_num("x", 0), 60, 1e-6);
  EXPECT_NEAR(n->attr_num("y", 0), 35, 1e-6);

  // A drag on empty canvas draws the box.
  while (scene().can_undo()) scene().undo();
  EXPECT_EQ(saved(), loaded);
  select("a");
  click(outPort("a"));
  drag(at(40, 150), at(140, 210));
  EXPECT_EQ(scene().undo_label(), "Link New Threaded Text");
  while (scene().can_undo()) scene().undo();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(ThreadPortsViewTest, OptionDoubleClickAsksForTypeOptionsOrTheOriginal) {
  std::vector<std::string> actions;
  view->onEditorAction = [&](const std::string& a) { actions.push_back(a); };
  select("a");
  doubleClick(at(250, 60), Qt::AltModifier);  // the empty area box b
  EXPECT_EQ(actions, (std::vector<std::string>{"areatypeoptions"}));
  EXPECT_EQ(scene().selection(), (std::vector<uint64_t>{nidOf("b")}));
  EXPECT_FALSE(view->textEdit);
  doubleClick(at(120, 220), Qt::AltModifier);  // a linked image
  doubleClick(at(40, 220), Qt::AltModifier);   // an embedded one: a beep, nothing asked
  EXPECT_EQ(actions, (std::vector<std::string>{"areatypeoptions", "editoriginal:photo.png"}));
  EXPECT_EQ(saved(), loaded);
}

}  // namespace
