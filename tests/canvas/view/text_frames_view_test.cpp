// Page-layout text frames on a canvas that shows its scene through a proxy
// model: a text-tool click inside overlapping frames enters the text of the
// later one, a click elsewhere or a drag asks for a new frame (the click's
// 200 by 100, the drag's box); a frame the controller made is entered when
// its text reaches the scene, even two changes later, unless another session
// came first; the red plus of an overset story starts thread loading, and the
// next press asks the controller to thread the two frames (or the source to a
// new one, also for a press on the source).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace {

const char* kTextFramesDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
    R"(<path id="f1" d="M20 20 H220 V120 H20 Z" fill="none" data-idml-kind="TextFrame" data-idml-self="u1" )"
    R"(data-vxm-nid="idml:u1"/>)"
    R"(<text id="t1" x="24" y="36" font-size="14" data-idml-story="s1" data-idml-self="u1" data-idml-overset="true" )"
    R"(data-vxm-nid="idmlaux:text:u1">first</text>)"
    R"(<path id="f2" d="M120 60 H320 V160 H120 Z" fill="none" data-idml-kind="TextFrame" data-idml-self="u2"/>)"
    R"(<text id="t2" x="124" y="76" font-size="14" data-idml-story="s1" data-idml-self="u2" )"
    R"(data-vxm-nid="idmlaux:text:u2">second</text>)"
    R"(<text id="later" x="20" y="180" font-size="14">third</text>)"
    R"(<text id="plain" x="250" y="180" font-size="14">other</text>)"
    R"(</g></svg>)";

class TextFramesViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    vxmTestApp();
    model = std::make_shared<VXMSkiaModel>();
    ASSERT_TRUE(model->loadMasterSVG(kTextFramesDrawing));
    view = std::make_unique<VXMSkiaView>();
    vxmShowProxied(*view, model, 400, 200);
    vxmDrainMainQueue();
    ASSERT_FALSE(view->isSkiaMaster());
    view->onNativeCreateTextFrame = [this](double x, double y, double w, double h) {
      frames.emplace_back(x, y, w, h);
    };
    view->onNativeThreadFrames = [this](const std::string& from, const std::string& to) {
      threads.push_back(from + ">" + to);
    };
  }
  svgscene::Scene& scene() { return *model->masterScene(); }
  uint64_t nidOf(const char* id) { return view->findMasterElementById(id); }
  // One committed change of the shown scene, heard by the view.
  void change(const char* id, const char* name, const char* value) {
    svgscene::Transaction tx = scene().begin("change");
    tx.set_attr(nidOf(id), name, std::string(value));
    scene().commit(tx);
    vxmDrainMainQueue();
  }

  std::vector<std::tuple<double, double, double, double>> frames;
  std::vector<std::string> threads;
};

TEST_F(TextFramesViewTest, AClickEntersTheFrameOnTopElseAFrameIsAskedFor) {
  view->setActiveTool("text");
  click(at(200, 100));  // inside both frames: the later one
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(view->textEditNode(), nidOf("t2"));
  click(at(50, 110));  // ends that session, enters the first frame
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(view->textEditNode(), nidOf("t1"));
  view->exitTextEdit();
  EXPECT_TRUE(frames.empty());

  click(at(350, 130));
  EXPECT_FALSE(view->textEdit);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], std::make_tuple(350.0, 130.0, 200.0, 100.0));
  drag(at(390, 150), at(340, 120));
  ASSERT_EQ(frames.size(), 2u);
  const auto [x, y, w, h] = frames[1];
  EXPECT_NEAR(x, 340, 1e-6);
  EXPECT_NEAR(y, 120, 1e-6);
  EXPECT_NEAR(w, 50, 1e-6);
  EXPECT_NEAR(h, 30, 1e-6);
  // No size, no frame.
  view->textToolCreateIdmlFrameFrom({10, 10}, {10, 50});
  EXPECT_EQ(frames.size(), 2u);
}

TEST_F(TextFramesViewTest, AMadeFrameIsEnteredWhenItsTextArrives) {
  view->enterIdmlTextSessionForFrameSelf("u3");
  vxmDrainMainQueue();
  EXPECT_FALSE(view->textEdit);
  EXPECT_EQ(view->pendingIdmlTextFrameSelf(), "u3");
  change("plain", "font-size", "15");  // not yet
  EXPECT_FALSE(view->textEdit);
  change("later", "data-vxm-nid", "idmlaux:text:u3");
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(view->textEditNode(), nidOf("later"));
  EXPECT_TRUE(view->pendingIdmlTextFrameSelf().empty());
  view->exitTextEdit();

  // Editing other text first forgets the frame.
  view->enterIdmlTextSessionForFrameSelf("u4");
  view->enterTextEditNode(nidOf("plain"), {0, 0}, false);
  vxmDrainMainQueue();
  EXPECT_TRUE(view->pendingIdmlTextFrameSelf().empty());
  view->exitTextEdit();
  change("later", "data-vxm-nid", "idmlaux:text:u4");
  EXPECT_FALSE(view->textEdit);
}

TEST_F(TextFramesViewTest, ThreadLoadingAsksForTheFrames) {
  // The stories flow in boxes of their frames' size.
  change("t1", "x", "20");
  change("t1", "y", "20");
  change("t1", "data-vxm-area", "200,100");
  change("t2", "x", "120");
  change("t2", "y", "60");
  change("t2", "data-vxm-area", "200,100");
  view->setActiveTool("select");
  // The selected frame's overset story shows the red plus at its box's far corner.
  scene().set_selection({nidOf("f1")});
  click(at(220, 120));
  ASSERT_EQ(view->threadLoadFrom, nidOf("t1"));
  click(at(250, 140));  // on the second frame's box
  EXPECT_EQ(view->threadLoadFrom, 0u);
  view->enterThreadLoadFrom(nidOf("t1"));
  click(at(380, 20));  // on empty canvas: a new frame after the source
  view->enterThreadLoadFrom(nidOf("t1"));
  click(at(60, 100));  // on the source itself: a new frame too
  EXPECT_EQ(threads, (std::vector<std::string>{"u1>u2", "u1>", "u1>"}));
  view->enterThreadLoadFrom(nidOf("plain"));  // no frame identifier: nothing sent
  click(at(250, 140));
  EXPECT_EQ(view->threadLoadFrom, 0u);
  EXPECT_EQ(threads.size(), 3u);
}

}  // namespace
