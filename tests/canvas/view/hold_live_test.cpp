// Hold to preview: a press held still for half a second makes a move live and
// a resize preview the real content; moving at once, moving 5 points during
// the hold, or releasing early leaves the ghost; images are always live.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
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


// A drawing where the moved shapes sit in a faded group under a clip, over
// and under shapes that stay, twelve alternate shapes of a row (more than
// eight bands of paint order), and a shape far off the page.
std::string holdLiveBandsDoc() {
  std::string s =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><defs><clipPath id="cp">)x"
      R"x(<circle cx="90" cy="70" r="65"/></clipPath></defs><g id="layer1"><title>Layer 1</title>)x"
      R"x(<rect id="under" x="10" y="10" width="180" height="120" fill="#3060c0"/>)x"
      R"x(<g id="faded" opacity="0.6" clip-path="url(#cp)"><circle id="m1" cx="70" cy="60" r="30" fill="#20a040"/>)x"
      R"x(<rect id="keep" x="60" y="50" width="70" height="40" fill="#c03020"/></g>)x"
      R"x(<path id="m2" d="M100 20 L180 40 L140 110 Z" fill="#e0a020" fill-opacity="0.7"/>)x"
      R"x(<rect id="over" x="120" y="60" width="60" height="50" fill="#8040c0" fill-opacity="0.5"/>)x"
      R"x(<rect id="far" x="1500" y="-850" width="600" height="250" fill="#208020"/>)x";
  for (int i = 0; i < 24; ++i)
    s += "<rect id=\"row" + std::to_string(i) + "\" x=\"" + std::to_string(200 + i * 8) +
         "\" y=\"140\" width=\"10\" height=\"30\" fill=\"#" + (i % 2 ? "404040" : "20c0c0") + "\"/>";
  return s + "</g></svg>";
}

class HoldLiveBandsTest : public HoldLiveStackTest {
 protected:
  void SetUp() override {
    bindDrawing(holdLiveBandsDoc(), 800, 400);
    view->setActiveTool("select");
    view->setSmartGuides(false);
    view->setSnapToPoint(false);
    vxmHidePageChrome(*view);
  }
  std::vector<uint32_t> framePixels() {
    gfx::Surface* f = view->frameSurface();
    const VXMSurfacePixels at = vxmSurfacePixels(f);
    std::vector<uint32_t> px;
    for (int j = 0; j < f->height(); ++j)
      for (int i = 0; i < f->width(); ++i) px.push_back(at(i, j));
    return px;
  }
  std::string nidOf(const std::string& id) const {
    const svgscene::Node* n = svgscene::find_by_id(view->scene()->root(), id);
    return n ? n->attr("data-vxm-nid") : std::string();
  }
};

TEST_F(HoldLiveBandsTest, TheUnselectedContentCutFromTheDocumentDrawsAsItsRecording) {
  struct Case {
    std::vector<std::string> ids;
    double dx, dy;
    int zoomOuts;  // the view leaves the recorded part of the document during the drag
    const char* edited = nullptr;  // recoloured first: the edit is spliced into the document picture
  };
  std::vector<std::string> alternate;
  for (int i = 0; i < 24; i += 2) alternate.push_back("row" + std::to_string(i));
  const std::vector<Case> cases = {
      {{"m1"}, 40, 25, 0},         // in the faded, clipped group, under a shape that stays
      {{"m1", "m2"}, -30, 40, 0},  // two bands, over and under translucent shapes
      {alternate, -20, -60, 0},
      {{"m2"}, 60, -10, 8},         // zoomed out until the shape far off the page shows
      {{"m1"}, 50, 30, 0, "over"},  // after an edit of a shape that stays
      {{"m1"}, 50, 30, 0, "keep"},  // after an edit inside the moving shape's group: recorded
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.ids) + (k.edited ? k.edited : ""));
    if (k.edited) {
      svgscene::Scene& scene = *model->masterScene();
      svgscene::Transaction tx = scene.begin("Edit");
      tx.set_attr(svgscene::find_by_id(scene.root(), k.edited)->nid, "fill", std::string("#10a0a0"));
      scene.commit(tx);
      vxmDrainMainQueue();  // the view hears of the edit
      view->renderNow();
    }
    std::vector<std::string> nids;
    for (const std::string& id : k.ids) nids.push_back(nidOf(id));
    view->applySelectionNids(nids);
    view->ghostMove().moveRestFromDocPicture = true;
    const svgscene::Rect b = view->worldBBoxForNode(view->selection().front());
    const double x = (b.xmin + b.xmax) / 2, y = (b.ymin + b.ymax) / 2;
    mouse(QEvent::MouseButtonPress, at(x, y));
    view->holdLiveArmed = true;
    mouse(QEvent::MouseMove, at(x + k.dx / 2, y + k.dy / 2));
    mouse(QEvent::MouseMove, at(x + k.dx, y + k.dy));
    view->renderNow();
    for (int i = 0; i < k.zoomOuts; ++i) {
      view->zoomOutStep();
      view->renderNow();
    }
    ASSERT_TRUE(view->liveMoveInFlight());
    // The faded group holding "keep" was spliced in whole: "m1" inside it has
    // no known calls there, so both pictures are recorded.
    if (k.edited && std::string(k.edited) == "keep")
      EXPECT_EQ(view->moveRestPicturesCut(), 0u);
    else
      EXPECT_GE(view->moveRestPicturesCut(), 2u);
    const std::vector<uint32_t> cut = framePixels();
    // The same frame with the pictures recorded.
    view->ghostMove().moveRestFromDocPicture = false;
    view->clearMovePreviewPictures();
    view->renderNow();
    ASSERT_TRUE(view->liveMoveInFlight());
    EXPECT_EQ(view->moveRestPicturesCut(), 0u);
    const std::vector<uint32_t> recorded = framePixels();
    ASSERT_EQ(cut.size(), recorded.size());
    size_t differing = 0;
    for (size_t i = 0; i < cut.size(); ++i) differing += cut[i] != recorded[i];
    EXPECT_EQ(differing, 0u);
    if (k.zoomOuts) { EXPECT_NE(std::find(cut.begin(), cut.end(), 0xFF208020u), cut.end()); }  // the far shape shows
    view->pendingMove = view->dragMoved = false;  // no commit
    mouse(QEvent::MouseButtonRelease, at(x + k.dx, y + k.dy));
    view->renderNow();
  }
}

TEST_F(HoldLiveBandsTest, LayersKeptAsRunsLayAsTheirImagesDraw) {
  // Translucent shapes in a faded, clipped group, two bands, more than eight
  // bands, and a duplicate: the frame laid from runs equals the frame drawn
  // from the layers' images, pixel for pixel, here and after a move partly
  // off the view (runs cut at its border).
  struct Case {
    std::vector<std::string> ids;
    double dx, dy;
    Qt::KeyboardModifiers mods;
  };
  std::vector<std::string> alternate;
  for (int i = 0; i < 24; i += 2) alternate.push_back("row" + std::to_string(i));
  const std::vector<Case> cases = {
      {{"m1"}, 40, 25, Qt::NoModifier},
      {{"m1", "m2"}, -30, 40, Qt::NoModifier},
      {alternate, -20, -60, Qt::NoModifier},
      {{"m2", "over"}, 35, -15, Qt::AltModifier},
      {{"under"}, -150, -90, Qt::NoModifier},
  };
  // The sparse layers only (those that stay), then every layer (the moving
  // ones too).
  for (const double share : {0.25, 1.0}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::PrintToString(k.ids) + " share " + std::to_string(share));
      view->layeredPreviews().liveLayersRunsShare = share;
      std::vector<std::string> nids;
      for (const std::string& id : k.ids) nids.push_back(nidOf(id));
      view->applySelectionNids(nids);
      const svgscene::Rect b = view->worldBBoxForNode(view->selection().front());
      const double x = (b.xmin + b.xmax) / 2, y = (b.ymin + b.ymax) / 2;
      view->layeredPreviews().liveLayersInRuns = true;
      mouse(QEvent::MouseButtonPress, at(x, y), k.mods);
      view->holdLiveArmed = true;
      mouse(QEvent::MouseMove, at(x + k.dx / 2, y + k.dy / 2), k.mods);
      mouse(QEvent::MouseMove, at(x + k.dx, y + k.dy), k.mods);
      view->renderNow();
      ASSERT_TRUE(view->liveMoveInFlight());
      EXPECT_GE(view->liveLayersKeptInRuns(), share < 1 ? 1u : 2u);
      const std::vector<uint32_t> runs = framePixels();
      view->layeredPreviews().liveLayersInRuns = false;
      view->clearMovePreviewPictures();
      view->renderNow();
      ASSERT_TRUE(view->liveMoveInFlight());
      EXPECT_EQ(view->liveLayersKeptInRuns(), 0u);
      const std::vector<uint32_t> images = framePixels();
      ASSERT_EQ(runs.size(), images.size());
      size_t differing = 0;
      for (size_t i = 0; i < runs.size(); ++i) differing += runs[i] != images[i];
      EXPECT_EQ(differing, 0u);
      view->pendingMove = view->dragMoved = false;  // no commit
      mouse(QEvent::MouseButtonRelease, at(x + k.dx, y + k.dy), k.mods);
      view->renderNow();
    }
  }
  view->layeredPreviews().liveLayersInRuns = true;
  view->layeredPreviews().liveLayersRunsShare = 0.25;
}

TEST_F(HoldLiveBandsTest, ManyBandsKeepTheShapesBetweenThem) {
  // Twelve alternate shapes of the row moved up: the ones between stay drawn.
  std::vector<std::string> nids;
  for (int i = 0; i < 24; i += 2) nids.push_back(nidOf("row" + std::to_string(i)));
  view->applySelectionNids(nids);
  mouse(QEvent::MouseButtonPress, at(205, 155));
  view->holdLiveArmed = true;
  mouse(QEvent::MouseMove, at(205, 120));
  mouse(QEvent::MouseMove, at(205, 100));
  view->renderNow();
  ASSERT_TRUE(view->liveMoveInFlight());
  for (int i = 1; i < 24; i += 2) EXPECT_EQ(colourAt(200 + i * 8 + 5, 165), 0xFF404040u) << i;
  EXPECT_EQ(colourAt(205, 165), 0xFFFFFFFFu);  // the moved one left
  EXPECT_EQ(colourAt(205, 110), 0xFF20C0C0u);  // and shows where it went
  view->pendingMove = view->dragMoved = false;
  mouse(QEvent::MouseButtonRelease, at(205, 100));
}

}  // namespace
