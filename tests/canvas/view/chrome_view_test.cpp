// The chrome on the canvas's frames: the selection box and its handles in the
// layer colour at the mapped cage corners, the marquee's dashes in the
// accent colour, the move ghost at the dragged place, guides in their colour.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "canvas/view/shift_layer.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/element_geometry.h"
#include "scene/structure/symbols.h"

namespace {

const char* kChromeDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x"
    R"x(<g id="layer1" data-vxm-color="#0F0"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="20" y="20" width="100" height="50" fill="#ccc"/></g>)x"
    R"x(<g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title><line id="gd" data-vxm-guide="1" x1="300" y1="-1000" x2="300" y2="1000"/></g>)x"
    R"x(</svg>)x";

class ChromeViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kChromeDoc, 800, 400);
    view->setActiveTool("select");
  }
  // Whether a pixel within three pixels of the world point passes the test.
  bool near(double x, double y, const std::function<bool(int, int, int)>& test) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const uint32_t p = view->frameSurface()->getPixel(int(d.x) + dx, int(d.y) + dy);
        if (test((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)) return true;
      }
    return false;
  }
  static bool layerGreen(int r, int g, int b) { return r == 0 && g == 0xFF && b == 0; }
  static bool accentish(int r, int g, int b) { return b > r + 0x30 && b > g + 0x10; }
  static bool guideCyan(int r, int g, int b) { return r < 0x40 && g > 0xB0 && b > 0xE0; }
};

TEST_F(ChromeViewTest, HandlesInTheLayerColourMarqueeAndGuides) {
  view->renderNow();
  EXPECT_FALSE(near(20, 20, layerGreen));
  EXPECT_TRUE(near(300, 100, guideCyan));
  click(at(60, 40));
  ASSERT_EQ(view->selection().size(), 1u);
  view->renderNow();
  for (auto [x, y] : {std::pair{20.0, 20.0}, {120.0, 20.0}, {120.0, 70.0}, {20.0, 70.0}, {70.0, 20.0}, {120.0, 45.0}})
    EXPECT_TRUE(near(x, y, layerGreen)) << x << "," << y;
  EXPECT_FALSE(near(45, 32, layerGreen));  // nothing inside away from the centre handle
  // An open marquee over empty canvas draws its dashes in the accent colour.
  mouse(QEvent::MouseButtonPress, at(200, 120));
  mouse(QEvent::MouseMove, at(260, 160));
  view->renderNow();
  EXPECT_TRUE(view->marquee);
  EXPECT_TRUE(near(230, 160, accentish) || near(232, 160, accentish));
  EXPECT_TRUE(near(260, 140, accentish));
  mouse(QEvent::MouseButtonRelease, at(260, 160));
  view->renderNow();
  EXPECT_FALSE(near(260, 140, accentish));
}

TEST_F(ChromeViewTest, TheMoveGhostFollowsTheDrag) {
  click(at(60, 40));
  mouse(QEvent::MouseButtonPress, at(60, 40));
  mouse(QEvent::MouseMove, at(100, 80));
  mouse(QEvent::MouseMove, at(160, 140));
  ASSERT_TRUE(view->dragMoved);
  view->renderNow();
  // Outlines of the rect moved by (100, 100), in its group colour (the layer's).
  EXPECT_TRUE(near(220, 170, layerGreen));
  EXPECT_TRUE(near(170, 120, layerGreen));
  mouse(QEvent::MouseButtonRelease, at(160, 140));
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "r")->attr("x"), "120");
}

// Outlines in two layer colours: rotated and fractional shapes, curves, and
// a long shape running off the view on both sides.
std::string chromeGhostLayerDoc() {
  std::string s = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x";
  s += R"x(<g id="lg" data-vxm-color="#0F0"><title>Green</title>)x";
  for (int i = 0; i < 12; ++i)
    s += "<rect x=\"" + std::to_string(15 + 29 * i) + ".3\" y=\"" + std::to_string(12 + 7 * (i % 5)) +
         ".7\" width=\"21.4\" height=\"" + std::to_string(13 + i) + ".1\" transform=\"rotate(" + std::to_string(7 * i) +
         " 200 100)\" fill=\"#ccc\"/>";
  s += R"x(<ellipse cx="90.25" cy="140.5" rx="40.2" ry="17.7" fill="#aaa"/>)x";
  s += R"x(</g><g id="lp" data-vxm-color="#F0C"><title>Pink</title>)x";
  s += R"x(<path d="M-300 160 C-100 60 300 260 900 150 L900 190 L-300 185 Z" fill="#ddd"/>)x";
  for (int i = 0; i < 8; ++i)
    s += "<circle cx=\"" + std::to_string(40 + 45 * i) + ".6\" cy=\"105.2\" r=\"" + std::to_string(6 + i) +
         ".4\" fill=\"#bbb\"/>";
  s += "</g></svg>";
  return s;
}

// The move ghost is laid by the pen once into layers (in bands of rows,
// each holding only the lines that reach it) and laid each frame at the
// offset in whole device pixels: there, pixel for pixel the pen laying the
// moved outlines onto the frame, at the rounded offset and at the exact one;
// a fraction of a pixel shows at the nearest whole one, the release moves by
// the exact offset. Another camera or selection draws the layers again; past
// their memory cap the outlines are laid onto the frame.
TEST_F(ChromeViewTest, TheMoveGhostIsLaidFromLayersAtWholeDevicePixels) {
  bindDrawing(chromeGhostLayerDoc(), 800, 400);
  view->setActiveTool("select");
  view->setBoundingBoxHidden(true);  // the cage is drawn at the exact offset
  // The layers are stroked in bands of rows (several threads); thin ones
  // here, so that band edges cross the outlines everywhere.
  view->ghostMove().ghostMoveLayerBandRows = 40;
  view->smartGuides = view->snapToPoint = false;
  std::vector<std::string> nids;
  for (const char* layer : {"lg", "lp"})
    for (const svgscene::Node& n : svgscene::find_element_by_id(*view->scene(), layer)->children)
      if (n.is_element() && n.name != "title") nids.push_back(n.attr("data-vxm-nid"));
  view->applySelectionNids(nids);
  ASSERT_EQ(view->selection().size(), 22u);
  const svgscene::Node* circle = nullptr;
  for (const svgscene::Node& n : svgscene::find_element_by_id(*view->scene(), "lp")->children)
    if (n.name == "circle" && !circle) circle = &n;
  const QPointF p = at(40.6, 105.2);  // the first circle's centre
  const int fw = view->frameSurface()->width(), fh = view->frameSurface()->height();
  auto frame = [&] {
    view->renderNow();
    return vxmFramePixels(*view);
  };
  auto compare = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return vxmComparePixelsWith(fw, fh, [&](int x, int y) { return a[size_t(y) * size_t(fw) + size_t(x)]; },
                                [&](int x, int y) { return b[size_t(y) * size_t(fw) + size_t(x)]; });
  };
  // This frame's pixels drawn fresh, and with the outlines laid onto the frame at the exact offset.
  auto fresh = [&] {
    view->ghostMove().ghostMoveLayerFresh = true;
    std::vector<uint32_t> f = frame();
    view->ghostMove().ghostMoveLayerFresh = false;
    return f;
  };
  auto stroked = [&] {
    view->ghostMove().ghostMoveLayerKept = false;
    std::vector<uint32_t> f = frame();
    view->ghostMove().ghostMoveLayerKept = true;
    EXPECT_EQ(view->ghostMove().ghostMoveLaid_, 0);
    return f;
  };
  mouse(QEvent::MouseButtonPress, p);
  struct Step {
    QPointF by;  // view points from the press
    int laid;    // 2: the layers drawn on this frame
  };
  // The fifth step is a fifth of a view point short of the sixth; the last
  // leaves the layers' region.
  const Step steps[] = {{{7, 5}, 2}, {{13, -9}, 1}, {{-40, 31}, 1}, {{0, 0}, 1}, {{-3.8, 16.8}, 1},
                        {{-4, 17}, 1}, {{150, -20}, 2}};
  std::vector<uint32_t> before = frame(), fractional;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.by.x());
    mouse(QEvent::MouseMove, p + step.by);
    ASSERT_TRUE(view->dragMoved);
    const std::vector<uint32_t> shown = frame();
    EXPECT_EQ(view->ghostMove().ghostMoveLaid_, step.laid);
    EXPECT_GT(view->ghostMoveLayerBytes(), 0u);
    size_t moved = 0;
    for (size_t i = 0; i < shown.size(); ++i) moved += shown[i] != before[i];
    if (step.by != QPointF(0, 0) && step.by != QPointF(-4, 17)) { EXPECT_GT(moved, 500u); }
    before = shown;
    if (step.by.x() != std::round(step.by.x())) {
      fractional = shown;
      EXPECT_FALSE(compare(shown, stroked()).exact());  // stroked between the pixels
      continue;
    }
    EXPECT_TRUE(compare(shown, fresh()).exact()) << compare(shown, fresh()).describe();
    EXPECT_TRUE(compare(shown, stroked()).exact()) << compare(shown, stroked()).describe();
    if (step.by == QPointF(-4, 17)) { EXPECT_TRUE(compare(shown, fractional).exact()); }
  }
  EXPECT_EQ(view->ghostMove().ghostMoveLayerBuilds_, 2u);
  // Another camera, then another selection: drawn again, still exact.
  const gfx::Point from = view->worldFromView({p.x(), p.y()});
  view->panByViewDelta({10, 3});
  std::vector<uint32_t> shown = frame();
  EXPECT_EQ(view->ghostMove().ghostMoveLayerBuilds_, 3u);
  EXPECT_TRUE(compare(shown, fresh()).exact());
  nids.pop_back();
  view->applySelectionNids(nids);
  ASSERT_TRUE(view->pendingMove && view->dragMoved);
  shown = frame();
  EXPECT_EQ(view->ghostMove().ghostMoveLayerBuilds_, 4u);
  EXPECT_TRUE(compare(shown, fresh()).exact());
  // Past the cap (the next selection's layers would need more): stroked.
  view->ghostMove().ghostMoveLayerCap = 256;
  nids.pop_back();
  view->applySelectionNids(nids);
  shown = frame();
  EXPECT_EQ(view->ghostMove().ghostMoveLaid_, 0);
  EXPECT_EQ(view->ghostMoveLayerBytes(), 0u);
  EXPECT_TRUE(compare(shown, stroked()).exact());
  mouse(QEvent::MouseMove, p + QPointF(-3.8, 16.8));
  EXPECT_TRUE(compare(frame(), stroked()).exact());
  EXPECT_EQ(view->ghostMove().ghostMoveLayerBuilds_, 4u);
  view->ghostMove().ghostMoveLayerCap = 0;
  // The release moves by the exact offset and lets the layers go.
  const double cx = circle->attr_num("cx", 0);
  const QPointF last = p + QPointF(-3.8, 16.8);
  const gfx::Point to = view->worldFromView({last.x(), last.y()});
  const uint64_t nid = circle->nid;
  mouse(QEvent::MouseButtonRelease, last);
  vxmDrainMainQueue();
  frame();
  EXPECT_EQ(view->ghostMoveLayerBytes(), 0u);
  EXPECT_NEAR(view->scene()->find(nid)->attr_num("cx", 0), cx + (to.x - from.x), 1e-3);
}

// A selection left still under the selection tool has its move ghost's
// layers drawn ahead of any press, also when the view was still in a zoom's
// gesture (whose end draws no frame of its own), and they stay through frames
// that change nothing: the drag's first frame only lays them, pixel for pixel
// the pen's outlines there. Another selection lets them go.
TEST_F(ChromeViewTest, TheMoveGhostsLayersAreDrawnAheadOfADragOfAStillSelection) {
  bindDrawing(chromeGhostLayerDoc(), 800, 400);
  view->setActiveTool("select");
  view->setBoundingBoxHidden(true);
  view->smartGuides = view->snapToPoint = false;
  std::vector<std::string> nids;
  for (const char* layer : {"lg", "lp"})
    for (const svgscene::Node& n : svgscene::find_element_by_id(*view->scene(), layer)->children)
      if (n.is_element() && n.name != "title") nids.push_back(n.attr("data-vxm-nid"));
  // No frame is drawn meanwhile but those the view asks for itself.
  auto still = [&](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      vxmDrainMainQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // Still until the layers have been drawn that many times (a loaded machine
  // draws them later), and a little longer, for a build too many to show.
  auto stillUntilBuilt = [&](unsigned builds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (view->ghostMove().ghostMoveLayerBuilds_ < builds && std::chrono::steady_clock::now() < until) still(20);
    still(200);
  };
  view->applySelectionNids(nids);
  view->zoomInStep();
  // The frame starts inside the gesture, which lasts a quarter of a second: on
  // a loaded machine the frame itself can outlast it.
  ASSERT_TRUE(view->camera().inZoomGesture(vxmMonotonicSeconds()));
  view->renderNow();
  stillUntilBuilt(1);
  EXPECT_EQ(view->ghostMove().ghostMoveLayerBuilds_, 1u);
  EXPECT_GT(view->ghostMoveLayerBytes(), 0u);
  view->renderNow();
  EXPECT_GT(view->ghostMoveLayerBytes(), 0u);
  // Another selection: those go, and the new one's come once it is still.
  nids.pop_back();
  view->applySelectionNids(nids);
  view->renderNow();
  EXPECT_EQ(view->ghostMoveLayerBytes(), 0u);
  stillUntilBuilt(2);
  ASSERT_EQ(view->ghostMove().ghostMoveLayerBuilds_, 2u);
  const int fw = view->frameSurface()->width(), fh = view->frameSurface()->height();
  auto frame = [&] {
    view->renderNow();
    return vxmFramePixels(*view);
  };
  const QPointF p = at(40.6, 105.2);  // the first circle's centre
  mouse(QEvent::MouseButtonPress, p);
  mouse(QEvent::MouseMove, p + QPointF(7, 5));
  ASSERT_TRUE(view->dragMoved);
  const std::vector<uint32_t> shown = frame();
  EXPECT_EQ(view->ghostMove().ghostMoveLaid_, 1);
  EXPECT_EQ(view->ghostMove().ghostMoveLayerBuilds_, 2u);
  view->ghostMove().ghostMoveLayerFresh = true;
  const std::vector<uint32_t> fresh = frame();
  view->ghostMove().ghostMoveLayerFresh = false;
  const auto diff = vxmComparePixelsWith(fw, fh, [&](int x, int y) { return shown[size_t(y) * size_t(fw) + size_t(x)]; },
                                         [&](int x, int y) { return fresh[size_t(y) * size_t(fw) + size_t(x)]; });
  EXPECT_TRUE(diff.exact()) << diff.describe();
  mouse(QEvent::MouseButtonRelease, p + QPointF(7, 5));
  vxmDrainMainQueue();
  frame();
  EXPECT_EQ(view->ghostMoveLayerBytes(), 0u);
}

// Half way to the edge of the layers' region the drag's next layers are
// drawn on a thread around where it is; past the edge the frame lays those,
// pixel for pixel the pen's outlines there, without drawing any itself.
TEST_F(ChromeViewTest, TheMoveGhostsNextLayersAreDrawnOnAThreadBeforeTheDragLeavesItsRegion) {
  bindDrawing(chromeGhostLayerDoc(), 800, 400);
  view->setActiveTool("select");
  view->setBoundingBoxHidden(true);
  view->smartGuides = view->snapToPoint = false;
  std::vector<std::string> nids;
  for (const char* layer : {"lg", "lp"})
    for (const svgscene::Node& n : svgscene::find_element_by_id(*view->scene(), layer)->children)
      if (n.is_element() && n.name != "title") nids.push_back(n.attr("data-vxm-nid"));
  view->applySelectionNids(nids);
  view->renderNow();
  const double bs = view->backingScale();
  const int fw = view->frameSurface()->width(), fh = view->frameSurface()->height();
  const double m = previewShiftMargin(fw, fh, bs);
  auto frame = [&] {
    view->renderNow();
    return vxmFramePixels(*view);
  };
  const QPointF p = at(40.6, 105.2);
  mouse(QEvent::MouseButtonPress, p);
  mouse(QEvent::MouseMove, p + QPointF(7, 5));
  frame();
  ASSERT_EQ(view->ghostMove().ghostMoveLaid_, 2);
  const uint64_t builds = view->ghostMove().ghostMoveLayerBuilds_;
  // Six tenths of the margin on: laid, and the next ones started.
  mouse(QEvent::MouseMove, p + QPointF(7 + std::round(0.6 * m) / bs, 5));
  frame();
  EXPECT_EQ(view->ghostMove().ghostMoveLaid_, 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (view->ghostMoveNextPending() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Past the first layers' region, within the next ones'.
  mouse(QEvent::MouseMove, p + QPointF(7 + std::round(1.2 * m) / bs, 5));
  const std::vector<uint32_t> shown = frame();
  EXPECT_EQ(view->ghostMove().ghostMoveLaid_, 1);
  EXPECT_EQ(view->ghostMove().ghostMoveLayerBuilds_, builds + 1);
  view->ghostMove().ghostMoveLayerFresh = true;
  const std::vector<uint32_t> fresh = frame();
  view->ghostMove().ghostMoveLayerFresh = false;
  const auto diff = vxmComparePixelsWith(fw, fh, [&](int x, int y) { return shown[size_t(y) * size_t(fw) + size_t(x)]; },
                                         [&](int x, int y) { return fresh[size_t(y) * size_t(fw) + size_t(x)]; });
  EXPECT_TRUE(diff.exact()) << diff.describe();
  // A pan during the drag measures the outlines again: the layers drawn
  // meanwhile are waited for and let go first.
  mouse(QEvent::MouseMove, p + QPointF(7 + std::round(1.9 * m) / bs, 5));
  frame();
  view->panByViewDelta({10, 3});
  frame();
  EXPECT_FALSE(view->ghostMoveNextPending());
  view->pendingMove = view->dragMoved = false;
  mouse(QEvent::MouseButtonRelease, p);
}

const char* kChromeTextDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x"
    R"x(<g id="layer1" data-vxm-color="#0F0"><title>Layer 1</title>)x"
    R"x(<text id="pt" x="20" y="60" font-size="30">Point</text>)x"
    R"x(<rect id="fr" x="200" y="20" width="150" height="100" fill="none" data-vxm-area-text="#at"/>)x"
    R"x(<text id="at" data-vxm-area="150,100" data-vxm-area-shape="#fr" font-size="20"><tspan x="200" y="60">Area</tspan></text>)x"
    R"x(<path id="tf" data-idml-kind="TextFrame" d="M20 120 H120 V180 H20 Z" fill="none"/></g></svg>)x";

class ChromeTextViewTest : public ChromeViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kChromeTextDoc, 800, 400);
    view->setActiveTool("select");
    vxmHidePageChrome(*view);
  }
  void select(const char* id) {
    view->applySelectionNids({svgscene::find_element_by_id(*view->scene(), id)->attr("data-vxm-nid")});
    view->renderNow();
  }
  // The layer colour along a world row between two x.
  int greenRun(double x0, double x1, double y) const {
    int n = 0;
    for (double x = x0; x <= x1; x += 1) n += near(x, y, layerGreenOnly) ? 1 : 0;
    return n;
  }
  static bool layerGreenOnly(int r, int g, int b) { return r == 0 && g == 0xFF && b == 0; }
};

TEST_F(ChromeTextViewTest, BaselinesAnchorSquaresAndTextFrames) {
  if (!view->textMeasureEngine()) GTEST_SKIP() << "no font to measure with";
  view->setBoundingBoxHidden(true);  // only the baselines and edges are in the layer colour then
  view->renderNow();
  // A page-layout text frame is outlined even when nothing is selected, in
  // its group colour (the layer's) at 60 %: green over white.
  EXPECT_TRUE(near(70, 180, [](int r, int g, int b) { return g == 0xFF && r == b && r > 0x40 && r < 0xF0; }));
  EXPECT_EQ(greenRun(30, 60, 60), 0);
  // Inside the anchor square, off the baseline: up and left of the origin.
  auto squareAt = [&](double x, double y) {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    const double bs = view->backingScale();
    const uint32_t p = view->frameSurface()->getPixel(int(d.x - 2 * bs), int(d.y - 2 * bs));
    return layerGreenOnly((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  // A point text: its baseline and the square at its origin.
  select("pt");
  EXPECT_GT(greenRun(30, 60, 60), 20);
  EXPECT_TRUE(squareAt(20, 60));
  // An area text: the baseline, no square.
  select("at");
  EXPECT_GT(greenRun(210, 230, 60), 10);
  EXPECT_FALSE(squareAt(200, 60));
  // A path that stops being a page-layout frame loses its outline, and undo
  // brings it back.
  auto frameOutlined = [&] {
    return near(70, 180, [](int r, int g, int b) { return g == 0xFF && r == b && r > 0x40 && r < 0xF0; });
  };
  view->applySelectionNids({});
  view->renderNow();
  ASSERT_TRUE(frameOutlined());
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(svgscene::find_element_by_id(scene, "tf")->nid, "data-idml-kind", std::string("Graphic"));
  scene.commit(tx);
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_FALSE(frameOutlined());
  scene.undo();
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_TRUE(frameOutlined());
}

// The page-layout text frames are looked for again only when a change may
// make other elements frames: the frames of an anchor drag (previews of path
// data, each rolled back for the next) keep the list found; a preview of the
// kind, its rollback and a commit find it again.
TEST_F(ChromeViewTest, TextFramesAreFoundAgainOnlyWhenAChangeMayMakeOthers) {
  bindDrawing(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x"
              R"x(<g id="layer1" data-vxm-color="#0F0"><title>Layer 1</title>)x"
              R"x(<path id="p" d="M220 20 H320 V80 H220 Z" fill="none"/>)x"
              R"x(<path id="tf" data-idml-kind="TextFrame" d="M20 120 H120 V180 H20 Z" fill="none"/></g></svg>)x",
              800, 400);
  vxmHidePageChrome(*view);
  view->renderNow();
  auto outlined = [&](double x, double y) {
    return near(x, y, [](int r, int g, int b) { return g == 0xFF && r == b && r > 0x40 && r < 0xF0; });
  };
  ASSERT_TRUE(outlined(70, 180));
  ASSERT_FALSE(outlined(270, 80));
  svgscene::Scene& scene = *model->masterScene();
  const uint64_t p = svgscene::find_element_by_id(scene, "p")->nid, tf = svgscene::find_element_by_id(scene, "tf")->nid;
  // An anchor of the frame dragged (the edit's outline over the frame's):
  // no walk, and the frame's outline where the drag left it.
  view->setActiveTool("directselect");
  view->enterPathEditNode(tf);
  ASSERT_TRUE(view->pathEdit);
  view->renderNow();
  size_t walks = view->keptFrames().textFrameWalks_;
  mouse(QEvent::MouseButtonPress, at(120, 180));
  for (int y : {186, 192, 198}) {
    mouse(QEvent::MouseMove, at(120, y));
    ASSERT_TRUE(view->peDragging);
  }
  EXPECT_EQ(view->keptFrames().textFrameWalks_, walks);
  mouse(QEvent::MouseButtonRelease, at(120, 198));
  EXPECT_EQ(model->undoLabel(), "Move path point");
  view->exitPathEditReselect(false);
  view->renderNow();
  EXPECT_TRUE(outlined(70, 198));  // the bottom edge went down with the anchor
  EXPECT_FALSE(outlined(70, 180));
  // Previews of one transaction: its data edits keep the list, the kind
  // edited finds it again (the frame is no longer one), the rollback too.
  walks = view->keptFrames().textFrameWalks_;
  svgscene::Transaction tx = scene.begin("preview", true);
  for (const char* d : {"M20 120 H120 V170 H20 Z", "M20 120 H120 V160 H20 Z"}) {
    tx.set_attr(tf, "d", std::string(d));
    view->previewEdited(tx);
    view->renderNow();
  }
  EXPECT_TRUE(outlined(70, 160));
  EXPECT_EQ(view->keptFrames().textFrameWalks_, walks);
  tx.set_attr(tf, "data-idml-kind", std::string("Graphic"));
  view->previewEdited(tx);
  view->renderNow();
  EXPECT_GT(view->keptFrames().textFrameWalks_, walks);
  EXPECT_FALSE(outlined(70, 160));
  scene.rollback(tx);
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_TRUE(outlined(70, 198));
  ASSERT_FALSE(outlined(270, 80));
  // Commits: one that makes the other path a frame, one that unmakes the first.
  svgscene::Transaction kind = scene.begin("Edit");
  kind.set_attr(p, "data-idml-kind", std::string("TextFrame"));
  scene.commit(kind);
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_TRUE(outlined(270, 80));
  // A commit of the kind: the frame loses its outline.
  svgscene::Transaction edit = scene.begin("Edit");
  edit.set_attr(tf, "data-idml-kind", std::string("Graphic"));
  scene.commit(edit);
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_FALSE(outlined(70, 198));
}

// A still selection's outline is laid from its kept pixels from the second
// frame on, with the pixels of stroking it; an edit of the path and a
// selection of another element draw the new outline.
TEST_F(ChromeViewTest, AStillOutlineComesFromItsPixelsAndFollowsEdits) {
  std::string d = "M 10 100";
  for (int i = 0; i < 80; ++i) d += " Q " + std::to_string(12 + i * 4) + " " + (i % 2 ? "90" : "110") + " " +
                                    std::to_string(14 + i * 4) + " 100";
  bindDrawing(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)") +
                  "<path id=\"z\" d=\"" + d + "\" fill=\"none\" stroke=\"#888\"/>" +
                  R"(<rect id="r2" x="40" y="140" width="80" height="30" fill="#ccc"/></g></svg>)",
              800, 400);
  vxmHidePageChrome(*view);
  view->setBoundingBoxHidden(true);
  auto pixels = [&](bool render = true) {
    if (render) view->renderNow();
    gfx::Surface* s = view->frameSurface();
    const VXMSurfacePixels at = vxmSurfacePixels(s);
    std::vector<uint32_t> px;
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x) px.push_back(at(x, y));
    return px;
  };
  auto select = [&](const char* id) {
    view->applySelectionNids({svgscene::find_element_by_id(*view->scene(), id)->attr("data-vxm-nid")});
  };
  select("z");  // draws a frame
  const std::vector<uint32_t> stroked = pixels(false);
  EXPECT_FALSE(view->selectionEdgesFromPixels());
  pixels();
  const std::vector<uint32_t> kept = pixels();
  EXPECT_TRUE(view->selectionEdgesFromPixels());
  // Laid as an image, the stroke's coverage is rounded once more: a pixel
  // may be one level off, never more.
  ASSERT_EQ(kept.size(), stroked.size());
  int worst = 0;
  for (size_t i = 0; i < kept.size(); ++i)
    for (int sh = 0; sh < 32; sh += 8)
      worst = std::max(worst, std::abs(int((kept[i] >> sh) & 0xFF) - int((stroked[i] >> sh) & 0xFF)));
  EXPECT_LE(worst, 1);
  EXPECT_TRUE(near(14, 100, accentish));
  // Moved 30 units down, the outline is drawn where the path is now.
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(svgscene::find_element_by_id(scene, "z")->nid, "transform", std::string("translate(0 30)"));
  scene.commit(tx);
  vxmDrainMainQueue();
  pixels();
  pixels();
  EXPECT_TRUE(view->selectionEdgesFromPixels());
  EXPECT_FALSE(near(14, 100, accentish));
  EXPECT_TRUE(near(14, 130, accentish));
  // Another selection: the rect's outline only.
  select("r2");
  pixels();
  pixels();
  EXPECT_TRUE(view->selectionEdgesFromPixels());
  EXPECT_FALSE(near(14, 130, accentish));
  EXPECT_TRUE(near(40, 155, accentish));
}

// Many selected elements are outlined by boxes, stroked a few hundred to a
// path when all are upright; the frame has the pixels of one path holding
// them all, where boxes overlap and cross the view's edge too. With tilted
// boxes, and for the smooth outlines of a smaller selection, the outlines
// stay one path.
TEST_F(ChromeViewTest, BatchedSelectionBoxesKeepThePixelsOfOnePath) {
  for (const bool tilted : {false, true}) {
    std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)";
    std::vector<std::string> ids;
    for (int i = 0; i < 480; ++i) {
      const std::string id = "b" + std::to_string(i);
      const std::string rect = "<rect id=\"" + id + "\" x=\"" + std::to_string(-40.3 + (i % 32) * 27.7) +
                               "\" y=\"" + std::to_string(-30.6 + (i / 32) * 19.1) +
                               "\" width=\"31.4\" height=\"22.9\"" + (i % 7 == 0 && i >= 40 ? " rx=\"6\"" : "") +
                               " fill=\"#ddd\"/>";
      const std::string turn = "<g transform=\"rotate(" + std::to_string(9 + i % 40) + " 200 100)\">";
      doc += tilted && i % 3 == 0 ? turn + rect + "</g>" : rect;
      ids.push_back(id);
    }
    bindDrawing(doc + "</g></svg>", 800, 400);
    vxmHidePageChrome(*view);
    view->setBoundingBoxHidden(true);
    // The stroked first frame and the third, laid from the kept pixels.
    auto frames = [&](size_t count, size_t batch) {
      view->applySelectionNids({});
      view->setSelectionEdgeBoxBatch(batch);
      std::vector<std::string> nids;
      for (size_t i = 0; i < count; ++i)
        nids.push_back(svgscene::find_element_by_id(*view->scene(), ids[i])->attr("data-vxm-nid"));
      view->applySelectionNids(nids);
      std::vector<std::vector<uint32_t>> out(2);
      for (int f = 0; f < 3; ++f) {
        if (f > 0) view->renderNow();
        if (f == 1) continue;
        gfx::Surface* s = view->frameSurface();
        const VXMSurfacePixels at = vxmSurfacePixels(s);
        for (int y = 0; y < s->height(); ++y)
          for (int x = 0; x < s->width(); ++x) out[f / 2].push_back(at(x, y));
      }
      EXPECT_TRUE(view->selectionEdgesFromPixels());
      return out;
    };
    for (const size_t count : {size_t(480), size_t(40)}) {
      const auto whole = frames(count, 0);
      EXPECT_EQ(view->selectionEdgePathCount(), 1u);
      const auto untouched = std::count(whole[0].begin(), whole[0].end(), whole[0].front());
      EXPECT_GT(whole[0].size() - size_t(untouched), 1000u) << count;  // outlines were drawn
      for (const size_t batch : {size_t(1), size_t(7), size_t(256)}) {
        const auto split = frames(count, batch);
        const bool batched = !tilted && count == 480;
        EXPECT_EQ(view->selectionEdgePathCount(), batched ? (count + batch - 1) / batch : 1u);
        for (int f = 0; f < 2; ++f)
          EXPECT_TRUE(split[f] == whole[f]) << (tilted ? "tilted, " : "upright, ") << count << " elements, " << batch
                                            << " to a path, frame " << f * 2;
      }
    }
  }
}

// A selection of boxes that grows (a marquee over many elements) strokes
// only the boxes it gained; the frames have the pixels of stroking every box,
// where boxes overlap, cross the view's edge and come in another order. A
// selection that lost boxes strokes again only the kept boxes that reach
// their pixels; a second layer colour strokes them all.
// A box reaching past what our own rasteriser covers (2^22 pixels) sends
// the selection back to strokes, with their pixels; a later selection
// without it is laid again.
TEST_F(ChromeViewTest, ABoxTheLayerCannotLaySendsTheSelectionToStrokes) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)";
  for (int i = 0; i < 450; ++i)
    doc += "<rect id=\"b" + std::to_string(i) + "\" x=\"" + std::to_string((i % 30) * 13.3) + "\" y=\"" +
           std::to_string((i / 30) * 12.7) + "\" width=\"9.5\" height=\"8.25\" fill=\"#ddd\"/>";
  doc += R"(<rect id="far" x="-3000000" y="50" width="6000000" height="40" fill="#ddd"/></g></svg>)";
  bindDrawing(doc, 800, 400);
  vxmHidePageChrome(*view);
  view->setBoundingBoxHidden(true);
  auto nids = [&](bool far) {
    std::vector<std::string> out;
    for (int i = 0; i < 450; ++i)
      out.push_back(svgscene::find_element_by_id(*view->scene(), "b" + std::to_string(i))->attr("data-vxm-nid"));
    if (far) out.push_back(svgscene::find_element_by_id(*view->scene(), "far")->attr("data-vxm-nid"));
    return out;
  };
  auto frame = [&] {
    std::vector<uint32_t> px;
    gfx::Surface* f = view->frameSurface();
    const VXMSurfacePixels at = vxmSurfacePixels(f);
    for (int y = 0; y < f->height(); ++y)
      for (int x = 0; x < f->width(); ++x) px.push_back(at(x, y));
    return px;
  };
  std::vector<std::vector<uint32_t>> frames[2];
  for (const bool kept : {false, true}) {
    view->setSelectionBoxLayerKept(kept);
    for (const bool far : {true, false}) {
      view->applySelectionNids({});
      view->applySelectionNids(nids(far));
      frames[kept].push_back(frame());
      EXPECT_EQ(view->selectionBoxesCopied(), kept && !far) << far;
      view->renderNow();  // a still frame
      frames[kept].push_back(frame());
      EXPECT_EQ(view->selectionBoxesCopied(), kept && !far) << far;
    }
  }
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(frames[1][k] == frames[0][k]) << k;
    EXPECT_GT(std::count(frames[1][k].begin(), frames[1][k].end(), frames[1][k].front()), 100);
  }
  EXPECT_FALSE(frames[1][0] == frames[1][2]);  // the far box shows
}

TEST_F(ChromeViewTest, ABoxSelectionLaysInOnlyTheBoxesItGainedAndTakesOutThoseItLost) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)";
  for (int i = 0; i < 960; ++i) {
    if (i == 950) doc += R"(</g><g id="layer2" data-vxm-color="#0F0">)";
    doc += "<rect id=\"b" + std::to_string(i) + "\" x=\"" + std::to_string(-40.3 + (i % 40) * 11.3) + "\" y=\"" +
           std::to_string(-30.6 + (i / 40) * 9.7) + "\" width=\"31.4\" height=\"22.9\" fill=\"#ddd\"/>";
  }
  bindDrawing(doc + "</g></svg>", 800, 400);
  vxmHidePageChrome(*view);
  view->setBoundingBoxHidden(true);
  auto nidsOf = [&](const std::vector<int>& order) {
    std::vector<std::string> nids;
    for (int i : order)
      nids.push_back(svgscene::find_element_by_id(*view->scene(), "b" + std::to_string(i))->attr("data-vxm-nid"));
    return nids;
  };
  auto range = [](int from, int to, int step = 1) {
    std::vector<int> out;
    for (int i = from; i < to; i += step) out.push_back(i);
    return out;
  };
  // Each step: the selection, and how many boxes the kept layer lays in and takes out for it.
  struct Step {
    std::vector<int> order;
    size_t stroked, removed = 0;
  };
  std::vector<int> grown = range(0, 900, 2);
  for (int i : range(1, 900, 2)) grown.insert(grown.begin(), i);  // the old boxes are no prefix
  std::vector<int> swapped;  // lost scattered boxes and gained others at once
  for (int i : range(0, 800))
    if (i % 3) swapped.push_back(i);
  for (int i : range(880, 940)) swapped.push_back(i);
  const std::vector<Step> steps = {
      {range(0, 900, 2), 450}, {grown, 450}, {range(0, 950), 50}, {range(0, 950), 0},
      // Lost boxes are taken out; no kept box is laid in again.
      {range(0, 800), 0, 150},
      {swapped, 60, 267},
      {range(45, 800), 252, 90},  // the first row crosses the view's edge
      {range(0, 960), 0},           // two colours: stroked as before
      {range(0, 940), 940},
      {range(0, 949), 9},
      {range(0, 450), 450},  // more going than staying: counted afresh
  };
  int copied = 0;  // frames that copied the kept boxes into their pixels
  auto run = [&](bool kept) {
    view->setSelectionBoxLayerKept(kept);
    view->applySelectionNids({});
    std::vector<std::vector<uint32_t>> frames;
    auto grab = [&] {
      gfx::Surface* f = view->frameSurface();
      std::vector<uint32_t>& px = frames.emplace_back();
      const VXMSurfacePixels at = vxmSurfacePixels(f);
      for (int y = 0; y < f->height(); ++y)
        for (int x = 0; x < f->width(); ++x) px.push_back(at(x, y));
    };
    // The frame the selection draws, then a still one.
    for (const Step& s : steps) {
      view->applySelectionNids(nidsOf(s.order));
      if (kept) {
        EXPECT_EQ(view->selectionBoxesStroked(), s.stroked) << "step " << frames.size() / 2;
        EXPECT_EQ(view->selectionBoxesRemoved(), s.removed) << "step " << frames.size() / 2;
      }
      copied += view->selectionBoxesCopied();
      grab();
      view->renderNow();
      if (kept) { EXPECT_EQ(view->selectionBoxesStroked(), 0u); }
      copied += view->selectionBoxesCopied();
      grab();
    }
    return frames;
  };
  const auto stroked = run(false);
  EXPECT_EQ(copied, 0);
  const auto kept = run(true);
  EXPECT_EQ(copied, 20) << "every frame of one colour";
  ASSERT_EQ(kept.size(), stroked.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    const auto untouched = std::count(stroked[k].begin(), stroked[k].end(), stroked[k].front());
    EXPECT_GT(stroked[k].size() - size_t(untouched), 1000u) << k;  // outlines were drawn
    EXPECT_TRUE(kept[k] == stroked[k]) << "step " << k / 2 << (k % 2 ? ", still" : "");
  }
}

// An undo or redo back to a state the view showed takes that state's
// measures of the selection (the shapes' boxes, the outline's boxes, the
// cage) and the box layer counted for it again, and shows the frame of that
// state drawn afresh; a nudge to boxes counted before takes that layer too.
// After an edit of the structure the nodes are new: nothing is given back.
TEST_F(ChromeViewTest, UndoAndRedoOfAManyShapeNudgeShowTheOutlinesOfTheStateTheyReturnTo) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)";
  for (int g = 0; g < 2; ++g) {
    doc += "<g id=\"g" + std::to_string(g) + "\" transform=\"translate(" + std::to_string(3.3 * g) + " 1.7)\">";
    for (int i = 0; i < 300; ++i) {
      const std::string x = std::to_string(-12.3 + (i % 25) * 17.1), y = std::to_string(-8.6 + (i / 25) * 16.9);
      doc += i % 2 ? "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"11.4\" height=\"9.2\" fill=\"#ddd\"/>"
                   : "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"5.6\" fill=\"#bbb\"/>";
    }
    doc += "</g>";
  }
  doc += "</svg>";
  auto frame = [&] {
    std::vector<uint32_t> px;
    gfx::Surface* f = view->frameSurface();
    const VXMSurfacePixels at = vxmSurfacePixels(f);
    for (int y = 0; y < f->height(); ++y)
      for (int x = 0; x < f->width(); ++x) px.push_back(at(x, y));
    return px;
  };
  // Each step, and what its frame takes again: measures given back, box layers taken back.
  struct Step {
    const char* name;
    std::function<void()> edit;
    size_t given, taken;
  };
  const std::vector<Step> steps = {
      {"nudge", [&] { model->masterNudgeSelection(model->masterSelectAllNids(std::nullopt), 7, 3); }, 0, 0},
      // The first way back finds the layer of the state it left kept only
      // from then on: its counts were the ones counted afresh.
      {"undo", [&] { model->undo(); }, 1, 0},
      {"redo", [&] { model->redo(); }, 1, 1},
      {"undo again", [&] { model->undo(); }, 1, 1},
      {"nudge anew", [&] { model->masterNudgeSelection(model->masterSelectAllNids(std::nullopt), 7, 3); }, 0, 1},
      {"undo of the new nudge", [&] { model->undo(); }, 1, 1},
      {"delete", [&] { model->masterDeleteSelection(model->masterSelectAllNids(std::nullopt)); }, 0, 0},
      {"undo of the delete", [&] { model->undo(); }, 0, 0},
  };
  // Once with every cache dropped before each frame, once as a user meets it.
  std::vector<std::vector<uint32_t>> afresh;
  for (const bool fresh : {true, false}) {
    bindDrawing(doc, 800, 400);
    vxmHidePageChrome(*view);
    // Every frame here is the one drawn from the tiles: a selection left
    // still for a moment (a slow step on a loaded machine) would otherwise
    // have its layers drawn ahead, and a nudge would first show the frame
    // laid from them, which the tiles replace only later.
    view->ghostMove().ghostLayersAhead = false;
    view->applySelectionNids(model->masterSelectAllNids(std::nullopt));
    ASSERT_EQ(view->selection().size(), 2u);
    view->renderNow();
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      const size_t given = view->selectionMeasuresGivenBack(), taken = view->selectionBoxLayersTakenBack();
      s.edit();
      vxmDrainMainQueue();
      if (fresh) {
        view->refreshPlacedGraphics();
        view->setSelectionBoxLayerKept(true);
      }
      view->renderNow();
      if (fresh) {
        afresh.push_back(frame());
        continue;
      }
      EXPECT_EQ(view->selectionMeasuresGivenBack() - given, s.given) << s.name;
      EXPECT_EQ(view->selectionBoxLayersTakenBack() - taken, s.taken) << s.name;
      const std::vector<uint32_t> shown = frame();
      EXPECT_TRUE(shown == afresh[i]) << s.name;
      if (std::string_view(s.name) != "delete") {
        EXPECT_EQ(view->selection().size(), 2u) << s.name;
      }
    }
  }
  EXPECT_FALSE(afresh[0] == afresh[1]);  // the nudge shows
  EXPECT_TRUE(afresh[1] == afresh[3]);
  EXPECT_FALSE(afresh[6] == afresh[7]);
}

// The layer's counts are made while nothing is selected and kept when a
// selection lets them go: each selection laid in them has the pixels its
// strokes have, the first one, and those after one that held other boxes:
// the left half swept afresh, ten boxes on the right counted in one by one
// where the whole selection's boxes were, and taken out again.
TEST_F(ChromeViewTest, ABoxLayerLaidInCountsMadeAheadOrLetGoHasThePixelsOfItsStrokes) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)";
  for (int i = 0; i < 900; ++i)
    doc += "<rect id=\"b" + std::to_string(i) + "\" x=\"" + std::to_string(-20.3 + (i % 30) * 14.1) + "\" y=\"" +
           std::to_string(-10.6 + (i / 30) * 7.3) + "\" width=\"" + std::to_string(9.4 + i % 7) +
           "\" height=\"12.9\" fill=\"#ddd\"/>";
  bindDrawing(doc + "</g></svg>", 800, 400);
  vxmHidePageChrome(*view);
  view->setBoundingBoxHidden(true);
  std::vector<std::string> all, left, more;
  for (int i = 0; i < 900; ++i) {
    all.push_back(svgscene::find_element_by_id(*view->scene(), "b" + std::to_string(i))->attr("data-vxm-nid"));
    if (i % 30 < 15) left.push_back(all.back());
  }
  more = left;
  for (int i = 0; i < 10; ++i) more.push_back(all[size_t(30 * (3 + 2 * i) + 27)]);
  auto frame = [&] {
    std::vector<uint32_t> px;
    gfx::Surface* f = view->frameSurface();
    const VXMSurfacePixels at = vxmSurfacePixels(f);
    for (int y = 0; y < f->height(); ++y)
      for (int x = 0; x < f->width(); ++x) px.push_back(at(x, y));
    return px;
  };
  // Each selection's frame (nothing selected in between).
  const std::vector<const std::vector<std::string>*> order = {&all, nullptr, &left, &more, &left, nullptr, &all};
  auto run = [&](bool kept) {
    view->setSelectionBoxLayerKept(kept);
    view->applySelectionNids({});
    std::vector<std::vector<uint32_t>> frames;
    for (const std::vector<std::string>* sel : order) {
      view->applySelectionNids(sel ? *sel : std::vector<std::string>{});
      if (!sel) continue;
      frames.push_back(frame());
      // The ten boxes come in one by one, and go out so.
      if (kept && sel == &more) { EXPECT_EQ(view->selectionBoxesStroked(), 10u); }
      if (kept && sel == &left && frames.size() == 3) { EXPECT_EQ(view->selectionBoxesRemoved(), 10u); }
    }
    return frames;
  };
  const auto stroked = run(false);
  const auto laid = run(true);
  ASSERT_EQ(laid.size(), stroked.size());
  for (size_t k = 0; k < laid.size(); ++k) EXPECT_TRUE(laid[k] == stroked[k]) << k;
  // A view of another size makes counts of that size.
  view->resize(700, 300);
  view->renderNow();
  view->setSelectionBoxLayerKept(false);
  view->applySelectionNids(left);
  const std::vector<uint32_t> leftStroked = frame();
  view->applySelectionNids({});
  view->setSelectionBoxLayerKept(true);
  view->applySelectionNids({});
  view->applySelectionNids(left);
  EXPECT_TRUE(view->selectionBoxesCopied());
  EXPECT_TRUE(frame() == leftStroked);
}

// Every frame of a marquee drag drawn over the last one equals the frame
// drawn whole: growing and shrinking over boxes, the ants marching on the
// spot, the boxes changing colour (a marquee going from one layer to the
// other), a pan, a zoom and tiles drawn again in between, and frames of
// outlines (too few boxes) or a text's baseline between frames of boxes.
TEST_F(ChromeViewTest, KeptMarqueeFramesEqualFramesDrawnWhole) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)";
  for (int layer = 0; layer < 2; ++layer) {
    doc += layer ? R"(<g id="l2" data-vxm-color="#F0F"><title>Two</title>)"
                 : R"(<g id="l1" data-vxm-color="#0F0"><title>One</title>)";
    for (int i = 0; i < 800; ++i)
      doc += "<rect x=\"" + std::to_string(3 + (i % 40) * 9.7) + "\" y=\"" +
             std::to_string(3 + layer * 102 + (i / 40) * 4.6) + "\" width=\"6.2\" height=\"3.1\" fill=\"#ddd\"/>";
    // A text in the bottom right corner: its baseline is drawn once it is selected.
    if (layer) doc += R"(<text x="391" y="186" font-size="9">Ab</text>)";
    doc += "</g>";
  }
  doc += "</svg>";
  // Each step: an event (m: a mouse move to x, y; a: the ants at time x; p:
  // a pan; z: a zoom in; t: the grid's tiles drawn again), then a frame.
  struct Step {
    char what;
    double x = 0, y = 0;
  };
  const std::vector<Step> steps = {
      {'m', 100, 60},  {'m', 395, 5},   {'m', 395, 3},   {'m', 300, 5},   {'m', 395, 5},   {'a', 0.13},
      {'a', 0.31},     {'m', 395, 195}, {'m', 250, 190}, {'m', 390, 185}, {'p', 5, 3},     {'m', 380, 190},
      {'m', 385, 194}, {'t'},           {'m', 390, 192}, {'m', 392, 160}, {'m', 60, 50},   {'m', 394, 196},
      {'m', 396, 190}, {'z'},           {'m', 300, 196}, {'m', 310, 190}, {'m', 20, 20},   {'m', -8, 98},
  };
  std::vector<std::vector<uint32_t>> frames[2];
  std::string kept;
  for (const bool road : {false, true}) {
    bindDrawing(doc, 420, 230);
    view->setActiveTool("select");
    view->setGridVisible(true);
    view->setGridConfig(20, 2, 2, false, 0);
    view->keptFrames().marqueeFrameKept = road;
    view->selectionChrome().antsTimeForTests = 0;
    view->renderNow();
    mouse(QEvent::MouseButtonPress, at(-8, 98));
    for (const Step& s : steps) {
      const int before = view->keptFrames().marqueeFramesKept_;
      switch (s.what) {
        case 'm':
          mouse(QEvent::MouseMove, at(s.x, s.y));
          break;
        case 'a':
          view->selectionChrome().antsTimeForTests = s.x;
          break;
        case 'p':
          view->panByViewDelta({s.x, s.y});
          break;
        case 'z':
          view->zoomInStep();
          while (view->camera().inZoomGesture(vxmMonotonicSeconds()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          break;
        case 't':
          view->setGridConfig(20, 4, 2, false, 0);
          break;
      }
      view->renderNow();
      frames[road].push_back(vxmFramePixels(*view));
      if (road) kept += view->keptFrames().marqueeFramesKept_ > before ? 'K' : '.';
    }
    mouse(QEvent::MouseButtonRelease, at(-8, 98));
  }
  // Whole for outlines (under 401 elements) and the frame after them or
  // after a baseline, a pan, tiles drawn again, a zoom and a marquee
  // selecting nothing, else kept.
  EXPECT_EQ(kept, "..KKKKKK.K.KK.KK.....K..");
  ASSERT_EQ(frames[0].size(), frames[1].size());
  for (size_t k = 0; k < frames[0].size(); ++k) {
    EXPECT_EQ(frames[0][k].size(), frames[1][k].size());
    EXPECT_TRUE(frames[0][k] == frames[1][k]) << "step " << k << " (" << steps[k].what << ")";
  }
  // The boxes were drawn in both colours.
  auto has = [&](const std::vector<uint32_t>& px, uint32_t c) { return std::count(px.begin(), px.end(), c) > 1000; };
  EXPECT_TRUE(has(frames[1][4], 0xFF00FF00));
  EXPECT_TRUE(has(frames[1][7], 0xFFFF00FF));
}

// A huge path (30,000 segments, past svgscene::kHugeGeometryText) in the
// green layer: its outline comes off the main thread in a later frame, in
// the layer colour along the path; a move of it is one step that writes its
// transform and leaves its text alone, and the outline is laid where it went.
class ChromeHugeViewTest : public VXMToolViewTest {};

TEST_F(ChromeHugeViewTest, AHugePathIsOutlinedOffTheMainThreadAndMovedByItsTransform) {
  std::string d = "M10 10";
  for (int i = 1; i <= 30000; ++i) {
    const double x = 10 + (i % 300), y = 10 + 0.006 * i;  // rows of a zigzag down the page
    d += " L" + std::to_string(x) + " " + std::to_string(y);
  }
  ASSERT_GT(d.size(), svgscene::kHugeGeometryText);
  bindDrawing(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x"
                R"x(<g id="layer1" data-vxm-color="#0F0"><title>Layer 1</title><path id="p" fill="none" stroke="#000" d=")x" +
                    d + R"x("/></g></svg>)x",
                800, 400);
  view->setActiveTool("select");
  auto green = [&](double x, double y) {
    const gfx::Point p = view->cameraMatrix().mapPoint({x, y});
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const uint32_t c = view->frameSurface()->getPixel(int(p.x) + dx, int(p.y) + dy);
        if (((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) < 0x60 && (c & 0xFF) < 0x60) return true;
      }
    return false;
  };
  click(at(10, 10));
  ASSERT_EQ(view->selection().size(), 1u);
  view->waitHugeOutlines();
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_TRUE(view->hugeOutlinesCurrent());
  // Along the zigzag's rows, not beside them.
  EXPECT_TRUE(green(160, 10.6));
  EXPECT_TRUE(green(160, 190));
  EXPECT_FALSE(green(360, 100));

  const std::string before = svgscene::find_element_by_id(*view->scene(), "p")->attr("d");
  const size_t steps = view->scene()->history().cursor();
  // Dragged by a point of its first row, away from the cage's grips.
  drag(at(100, 10.54), at(150, 10.54));
  const svgscene::Node* p = svgscene::find_element_by_id(*view->scene(), "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->attr("d"), before);
  EXPECT_EQ(p->attr("transform"), "translate(50,0)");
  EXPECT_EQ(view->scene()->history().cursor(), steps + 1);
  view->waitHugeOutlines();
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_TRUE(green(360, 100));
}

// The commit of a huge path's move costs its frame what the screen shows:
// the frame after the release stands as the tiles were, the path is
// recorded for the tiles only once that frame is presented, and the outline
// is drawn from the copy of the path the selection made (the move left its
// text alone).
TEST_F(ChromeHugeViewTest, AHugeMoveIsRecordedAfterItsFrameAndKeepsItsOutlineCopy) {
  std::string d = "M10 10";
  for (int i = 1; i <= 30000; ++i) d += " L" + std::to_string(10 + (i % 300)) + " " + std::to_string(10 + 0.006 * i);
  bindDrawing(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x"
              R"x(<path id="p" fill="none" stroke="#000" d=")x" + d + R"x("/></svg>)x",
              800, 400);
  view->setActiveTool("select");
  // Black along the path's first row (with nothing selected).
  auto ink = [&](double x, double y) {
    view->deselectAllSelection();
    vxmDrainMainQueue();
    view->renderNow();
    const gfx::Point p = view->cameraMatrix().mapPoint({x, y});
    return (view->frameSurface()->getPixel(int(p.x), int(p.y)) & 0xFF) < 0x80;
  };
  ASSERT_TRUE(ink(30, 10.12));
  click(at(10, 10));
  ASSERT_EQ(view->selection().size(), 1u);
  view->waitHugeOutlines();
  vxmDrainMainQueue();
  view->renderNow();
  const VXMHugeOutlines* outlines = view->selectionChrome().hugeOutlines_.get();
  ASSERT_NE(outlines, nullptr);
  ASSERT_EQ(outlines->requested().size(), 1u);
  const svgscene::Node* copy = outlines->requested().front().element.get();
  const gfx::PictureRef recorded = view->docPicture().current;
  ASSERT_NE(recorded, nullptr);
  const std::string saved = svgscene::serialize_document(view->scene()->root());

  drag(at(100, 10.54), at(150, 10.54));
  // The release's frame is presented: the move is in the scene, one step,
  // and nothing of the path was recorded or copied for it.
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "p")->attr("transform"), "translate(50,0)");
  EXPECT_TRUE(view->translationShownFromLayers());
  EXPECT_EQ(view->docPicture().current, recorded);
  ASSERT_EQ(outlines->requested().size(), 1u);
  EXPECT_EQ(outlines->requested().front().element.get(), copy);
  // Then the path is recorded where it went, and its tiles drawn.
  vxmDrainMainQueue();
  EXPECT_FALSE(view->translationShownFromLayers());
  EXPECT_NE(view->docPicture().current, recorded);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (view->tiles().pendingWork() && std::chrono::steady_clock::now() < until) {
    vxmDrainMainQueue();
    view->renderNow();
  }
  ASSERT_FALSE(view->tiles().pendingWork());
  view->renderNow();
  EXPECT_TRUE(ink(150, 10.54));
  EXPECT_FALSE(ink(30, 10.12));
  // Its undo gives the drawing back byte for byte.
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  EXPECT_EQ(svgscene::serialize_document(view->scene()->root()), saved);
}

}  // namespace
