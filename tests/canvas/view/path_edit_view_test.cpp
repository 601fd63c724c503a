// Anchor editing as a user meets it on a drawing: direct selection of a shape
// converts it (keeping its look) in one step, anchor and handle drags are one
// labelled step each with normalised data, companions move with the path,
// the grid and Shift rules hold, a still press and non-finite values change
// nothing, Escape and an empty click leave; the chrome draws grips of 5
// points and hides handles for two or more anchors; on a projected PDF page
// a drag of two anchors is reported with their segment numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "canvas/fake_pdf_model.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/renderer.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kPathEditDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="urn:test" width="400" height="200">)x"
    R"x(<defs><mask id="m1"><rect width="400" height="200" fill="#fff"/></mask></defs>)x"
    R"x(<g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="box" x="20" y="20" width="60" height="40" fill="#c00" stroke="#000" stroke-dashoffset="3")x"
    R"x( mask="url(#m1)" se:fill-swatch="sw1"/>)x"
    R"x(<path id="p" d="m 150 50 l 50 0 l 0 50" fill="none" stroke="#000"/>)x"
    R"x(<path id="q" d="M 250 50 L 300 50" fill="none" stroke="#000"/>)x"
    R"x(<path id="c" d="M 20 150 C 20 120 80 120 80 150" fill="none" stroke="#000"/></g></svg>)x";

class PathEditViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kPathEditDoc, 800, 400);
    loaded = *model->serializeMasterForSave();
    view->setActiveTool("directselect");
    vxmHidePageChrome(*view);
  }
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  void undoToLoaded() {
    while (model->canUndo()) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }
  // The pixels of a frame drawn now.
  std::vector<uint32_t> framePixels() {
    view->renderNow();
    return vxmFramePixels(*view);
  }
  // The frame drawn whole: the path, the outline and the chrome over every row.
  std::vector<uint32_t> drawnWhole() {
    view->pathEditState().peChromeRowsKept = false;
    view->layeredPreviews().previewBandWhole = true;
    view->keptFrames().keptRowsWhole = true;
    std::vector<uint32_t> px = framePixels();
    view->pathEditState().peChromeRowsKept = true;
    view->layeredPreviews().previewBandWhole = false;
    view->keptFrames().keptRowsWhole = false;
    return px;
  }
  std::string loaded;
};

TEST_F(PathEditViewTest, DirectSelectingAShapeConvertsItKeepingItsLook) {
  click(at(50, 20));  // the rect's top edge
  ASSERT_TRUE(view->pathEdit);
  EXPECT_EQ(model->undoLabel(), "Convert to Path");
  const svgscene::Node* path = el("box");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->name, "path");
  EXPECT_EQ(view->pathEditNode, path->nid);
  for (const char* a : {"mask", "stroke-dashoffset", "fill-swatch", "fill", "stroke"})
    EXPECT_TRUE(path->has_attr(a)) << a;
  EXPECT_FALSE(path->has_attr("width"));
  EXPECT_FALSE(path->attr("data-vxm-nid").empty());  // seeded afresh
  // In the rect's place among its siblings.
  EXPECT_EQ(&el("layer1")->children[1], path);
  undoToLoaded();
}

TEST_F(PathEditViewTest, AnchorDragIsOneNormalisedStep) {
  view->enterPathEditNode(el("p")->nid);
  ASSERT_TRUE(view->pathEdit);
  // The anchor at (200, 50), dragged by 10 units.
  drag(at(200, 50), at(210, 50));
  EXPECT_EQ(model->undoLabel(), "Move path point");
  const std::string d = el("p")->attr("d");
  EXPECT_EQ(d.find('l'), std::string::npos) << d;  // normalised: absolute
  EXPECT_NE(d.find("210"), std::string::npos) << d;
  EXPECT_NE(d.find("100"), std::string::npos) << d;  // the next anchor stays at (200, 100)
  EXPECT_FALSE(view->previewOpen());
  // A press without movement leaves no step.
  const size_t steps = model->masterScene()->history().cursor();
  click(at(210, 50));
  EXPECT_EQ(model->masterScene()->history().cursor(), steps);
  undoToLoaded();
}

// A drag writes the draft, the grips and the data fed to the renderer again
// only for the segments it moves and those the last move wrote: every event
// leaves the preview, the draft, the data, the grips and the handle lines,
// and the release the step, that writing them whole gives. The closing anchor laid on its subpath's start
// hides the start's grip (written whole then) and shows it again.
TEST_F(PathEditViewTest, DragEventsWriteOnlyTheSegmentsTheyMoveAsWritingThemWhole) {
  bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
              R"(<path id="s" d="M 20 20 C 30 10 50 10 60 20 L 100 20 C 110 40 90 60 80 60 L 40 40 Z)"
              R"( M 150 150 C 160 130 180 130 190 150 C 200 170 220 170 230 150" fill="none" stroke="#000"/>)"
              R"(</g></svg>)",
              800, 400);
  view->setActiveTool("directselect");
  struct Case {
    const char* what;
    svgscene::Point press;
    std::vector<svgscene::Point> moves;  // from the press, in units
    Qt::KeyboardModifiers mods;
    bool meets;  // a move lays the closing anchor on the start
    size_t altFrom = 99;  // the moves from this one hold Option
  };
  const Case cases[] = {
      {"an anchor between a curve and a line", {80, 60}, {{3, 2}, {5, -1}, {9, 4}, {2, 2}}, Qt::NoModifier, false},
      {"the closing anchor onto its start and off", {40, 40}, {{-10, -10}, {-20, -20}, {-20, -10}, {-30, -20}},
       Qt::ControlModifier, true},
      {"a handle", {50, 10}, {{2, 3}, {4, 7}, {-3, 1}}, Qt::NoModifier, false},
      {"the second subpath's first anchor", {150, 150}, {{2, 1}, {6, 3}, {1, 8}}, Qt::NoModifier, false},
      {"its last anchor", {230, 150}, {{2, 1}, {6, 3}, {1, 8}}, Qt::NoModifier, false},
      // Symmetric handles: the opposite one follows, then stays (Option) and is put back.
      {"a linked handle let go", {180, 130}, {{2, 3}, {4, 7}, {-3, 1}, {5, 2}}, Qt::NoModifier, false, 2},
  };
  struct Seen {
    std::string d;
    std::vector<RawSeg> draft;
    std::vector<svgscene::Point> grips, lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Seen> seen[2];
    std::string saved[2];
    int byTouch = 0, whole = 0;
    for (int road = 0; road < 2; ++road) {
      view->pathEditState().peDraftByTouch = road == 0;
      view->enterPathEditNode(el("s")->nid);
      ASSERT_TRUE(view->pathEdit);
      mouse(QEvent::MouseButtonPress, at(c.press.x, c.press.y), c.mods);
      ASSERT_TRUE(view->peDragging);
      for (size_t k = 0; k < c.moves.size(); ++k) {
        const svgscene::Point m = c.moves[k];
        mouse(QEvent::MouseMove, at(c.press.x + m.x, c.press.y + m.y), k >= c.altFrom ? c.mods | Qt::AltModifier : c.mods);
        Seen s{el("s")->attr("d"), view->peDraft, {}, {}};
        // The data handed to the renderer and the outline is the draft's.
        svgscene::PathData read;
        ASSERT_TRUE(vxm_raw_segments_read_directly(view->peDraft, &read));
        ASSERT_EQ(view->pathEditState().peEdgeGeometryNid_, el("s")->nid);
        EXPECT_TRUE(view->pathEditState().peEdgeGeometry_.cmds == read.cmds);
        EXPECT_EQ(view->pathEditState().peEdgeGeometryBox_, svgscene::path_bounds(read));
        for (const PEGrip& g : view->peGrips) s.grips.push_back(g.pos);
        for (const PELine& l : view->peLines) s.lines.push_back(l.handle), s.lines.push_back(l.anchor);
        seen[road].push_back(std::move(s));
        if (road == 0) (view->pathEditState().peGripsWritten_ >= 0 ? byTouch : whole) += 1;
      }
      mouse(QEvent::MouseButtonRelease, at(c.press.x + c.moves.back().x, c.press.y + c.moves.back().y), c.mods);
      saved[road] = el("s")->attr("d");
      view->exitPathEdit();
      ASSERT_TRUE(model->undo());
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[0][i].d, seen[1][i].d);
      EXPECT_TRUE(seen[0][i].draft == seen[1][i].draft);
      EXPECT_EQ(seen[0][i].grips, seen[1][i].grips);
      EXPECT_EQ(seen[0][i].lines, seen[1][i].lines);
    }
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_NE(saved[0], el("s")->attr("d"));
    // The first move writes everything; so do the moves that hide or show a grip.
    EXPECT_EQ(whole, c.meets ? 3 : 1);
    EXPECT_EQ(byTouch, int(c.moves.size()) - whole);
  }
  view->pathEditState().peDraftByTouch = true;
}

TEST_F(PathEditViewTest, GridShiftAndCompanions) {
  // The grid of 10: the press at x = 203 snaps to 200, the pointer at 207 to 210.
  view->snapGridEnabled = true;
  view->snapGridStep = 10;
  view->snapGridOrigin = 0;
  view->enterPathEditNode(el("q")->nid);
  drag(at(300, 50), at(304, 50));
  EXPECT_EQ(model->masterScene()->history().cursor(), 0u);  // 300 and 304 meet the same grid line
  mouse(QEvent::MouseButtonPress, at(303, 50));
  mouse(QEvent::MouseMove, at(307, 50));
  mouse(QEvent::MouseButtonRelease, at(307, 50));
  EXPECT_NE(el("q")->attr("d").find("310"), std::string::npos) << el("q")->attr("d");
  view->snapGridEnabled = false;
  undoToLoaded();
  // Shift holds the drag to 45°: 100 right and 30 down moves only right.
  view->enterPathEditNode(el("q")->nid);
  drag(at(300, 50), at(350, 65), Qt::ShiftModifier);
  EXPECT_NE(el("q")->attr("d").find("352.2"), std::string::npos) << el("q")->attr("d");
  EXPECT_EQ(el("q")->attr("d").find("65"), std::string::npos) << el("q")->attr("d");
  undoToLoaded();
  // Three anchors over two paths move in one step.
  view->enterPathEditNode(el("q")->nid);
  ASSERT_TRUE(view->peAddCompanionNode(el("p")->nid));
  view->peSelectAllAnchorsOfNode(el("q")->nid, true);
  view->peCo[0].selected = {1};
  ASSERT_EQ(view->peSelectedPointTotal(), 3u);
  drag(at(250, 50), at(250, 60));
  EXPECT_EQ(model->undoLabel(), "Move path point");
  EXPECT_EQ(el("q")->attr("d"), "M250,60L300,60");
  EXPECT_NE(el("p")->attr("d").find("200,60"), std::string::npos) << el("p")->attr("d");
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);
}

TEST_F(PathEditViewTest, HandlesRetractAndNonFiniteValuesChangeNothing) {
  view->enterPathEditNode(el("c")->nid);
  // The second handle (80, 120) dropped onto its anchor (80, 150).
  mouse(QEvent::MouseButtonPress, at(80, 120));
  ASSERT_TRUE(view->peDragCtrl);
  mouse(QEvent::MouseMove, at(80, 135));
  EXPECT_TRUE(view->previewOpen());
  mouse(QEvent::MouseMove, at(80, 149));
  mouse(QEvent::MouseButtonRelease, at(80, 149));
  EXPECT_EQ(model->undoLabel(), "Retract handle");
  undoToLoaded();
  view->enterPathEditNode(el("c")->nid);
  EXPECT_FALSE(view->pathEditMoveSelectedPointsDx(std::nan(""), 1));
  EXPECT_FALSE(view->pathEditSetSelectedAnchorX(1, INFINITY));
  EXPECT_FALSE(model->canUndo());
  EXPECT_TRUE(view->pathEditMoveSelectedPointsDx(5, 0));
  EXPECT_EQ(model->undoLabel(), "Move path point(s)");
  EXPECT_EQ(el("c")->attr("d").find("nan"), std::string::npos);
  undoToLoaded();
}

TEST_F(PathEditViewTest, EscapeOrAnEmptyClickLeaves) {
  view->enterPathEditNode(el("p")->nid);
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->pathEdit);
  ASSERT_EQ(view->selection().size(), 1u);  // the path is selected again
  EXPECT_EQ(view->selection()[0], el("p")->nid);
  view->enterPathEditNode(el("p")->nid);
  click(at(380, 190));
  EXPECT_FALSE(view->pathEdit);
  EXPECT_TRUE(view->selection().empty());
  // Another tool ends it too; the anchor tools keep it.
  view->enterPathEditNode(el("p")->nid);
  view->setActiveTool("convertanchor");
  EXPECT_TRUE(view->pathEdit);
  view->setActiveTool("rect");
  EXPECT_FALSE(view->pathEdit);
}

TEST_F(PathEditViewTest, GripsAreFivePointsAndHandlesHideForTwoAnchors) {
  view->enterPathEditNode(el("c")->nid);
  view->renderNow();
  const double bs = view->backingScale();
  auto px = [&](gfx::Point d) { return view->frameSurface()->getPixel(int(d.x), int(d.y)) | 0xFF000000u; };
  const gfx::Point anchor = view->cameraMatrix().mapPoint({20, 150});
  // The selected first anchor: filled blue, 5 points wide (10 device pixels at ratio 2).
  EXPECT_EQ(px(anchor), kVXMChromeAccent);
  EXPECT_EQ(px({anchor.x + 2 * bs, anchor.y}), kVXMChromeAccent);
  EXPECT_NE(px({anchor.x + 3.5 * bs, anchor.y}), kVXMChromeAccent);
  const gfx::Point handle = view->cameraMatrix().mapPoint({20, 120});
  EXPECT_EQ(px(handle), 0xFFFFFFFFu);  // a handle grip: a white circle
  view->peSelectAllAnchorsOfNode(el("c")->nid, true);
  view->renderNow();
  EXPECT_FALSE(view->peHandlesVisible());
  bool blue = false;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) blue = blue || px({handle.x + dx, handle.y + dy}) == kVXMChromeAccent;
  EXPECT_FALSE(blue);
}

// A marquee adds each anchor inside once, in path order, after the anchors
// already selected (and a selected number that names no anchor).
TEST_F(PathEditViewTest, AMarqueeAddsEachAnchorInsideOnceAfterTheSelection) {
  bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
              R"(<path id="m" d="M 0 50 L 10 50 L 20 50 L 30 50 Z M 40 50 L 50 50 L 60 50" fill="none" stroke="#000"/>)"
              R"(</g></svg>)",
              800, 400);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("m")->nid);
  ASSERT_TRUE(view->pathEdit);
  const struct {
    std::vector<int> base;
    double from, to;
    std::vector<int> want;
  } cases[] = {
      {{}, 5, 45, {1, 2, 3, 5}},
      {{3, 99, 1}, 5, 45, {3, 99, 1, 2, 5}},
      {{6, -1}, -5, 65, {6, -1, 0, 1, 2, 3, 5, 7}},
      {{2}, 100, 200, {2}},
  };
  for (const auto& c : cases) {
    view->peSelected = c.base;
    view->peSelectAnchorsInWorldRect({c.from, 40, c.to, 60}, true);
    EXPECT_EQ(view->peSelected, c.want) << c.from << " " << c.to;
  }
}

// Dense zigzags of curves: grips 12 device pixels apart at ratio 1 and
// handles 4 from their anchors, so grips and handle lines overlap their
// neighbours, on whole units and on odd fractions of a unit under a camera
// panned by a fraction of a pixel, running off the view's edges. The frames
// drawn from stamps and level by level equal the one drawn mark by mark.
TEST_F(PathEditViewTest, GripsFromStampsAndByLevelsMatchGripsDrawnOneByOne) {
  for (const double step : {6.0, 6.137}) {
    SCOPED_TRACE(step);
    std::string d = "M -20.3 170.21";
    for (int i = 0; i < 80; ++i) {
      const double x = -20.3 + i * step, y = 170.21 + (i % 7) * 0.0371;
      d += " C " + std::to_string(x + 2.013) + " " + std::to_string(i % 2 ? y + 2 : y - 2) + " " +
           std::to_string(x + 4.1) + " " + std::to_string(i % 2 ? y - 2.07 : y + 2.07) + " " +
           std::to_string(x + step) + " " + std::to_string(y + (i % 3) * 0.013);
    }
    bindDrawing(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)") +
                    "<path id=\"z\" d=\"" + d + "\" fill=\"none\" stroke=\"#000\"/></g></svg>",
                800, 400);
    vxmHidePageChrome(*view);
    if (step != 6.0) view->panByViewDelta({0.37, -0.21});
    view->setActiveTool("directselect");
    view->enterPathEditNode(el("z")->nid);
    ASSERT_TRUE(view->pathEdit);
    enum Road { kStamps, kLevels, kOneByOne };
    auto frame = [&](Road road) {
      view->pathEditState().peMarksOneByOne = road == kOneByOne;
      view->pathEditState().peMarksByLevels = road == kLevels;
      const std::vector<uint32_t> px = framePixels();
      EXPECT_EQ(view->pathEditState().peStampedMarks_ > 0, road == kStamps);
      return px;
    };
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(pass);
      if (pass == 1) view->peAnchorPressSelect(30, false);  // its handles show
      if (pass == 2) view->peSelectAllAnchorsOfNode(el("z")->nid, true);
      EXPECT_EQ(view->peHandlesVisible(), pass < 2);
      const std::vector<uint32_t> oneByOne = frame(kOneByOne);
      for (Road road : {kStamps, kLevels}) {
        SCOPED_TRACE(road == kStamps ? "stamps" : "levels");
        const std::vector<uint32_t> px = frame(road);
        ASSERT_EQ(px.size(), oneByOne.size());
        size_t differing = 0, chrome = 0;
        for (size_t i = 0; i < px.size(); ++i) {
          differing += px[i] != oneByOne[i];
          chrome += (oneByOne[i] | 0xFF000000u) == kVXMChromeAccent;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(chrome, 500u);  // the grips are drawn
      }
    }
  }
}

// The grips that stay put during a drag come from a kept layer and the
// dragged ones are stamped over it: each frame is the frame with every grip
// stamped in its turn, pixel for pixel, through drag steps, a pan (the layer
// is made again), a new selection and a companion's grips. Only where a
// dragged grip lands on a later one does it differ: the dragged grip is then
// on top, and nothing outside its square changes.
TEST_F(PathEditViewTest, GripsKeptInALayerAreTheGripsStampedInTurn) {
  bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
              R"(<path id="a" d="M 40 60 C 40 30 100 30 100 60 C 100 90 160 90 160 60 L 220 60 L 220 120")"
              R"( fill="none" stroke="#000"/><path id="b" d="M 250 50 L 300 50" fill="none" stroke="#000"/></g></svg>)",
              800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("a")->nid);
  ASSERT_TRUE(view->pathEdit);
  ASSERT_TRUE(view->peAddCompanionNode(el("b")->nid));
  const double bs = view->backingScale();
  const int w = view->frameSurface()->width();
  // The frame as drawn, and the same frame with every grip stamped in its turn.
  auto frames = [&] {
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> out;
    out.first = vxmFramePixels(*view);
    EXPECT_GT(view->pathEditState().peStampedMarks_, 0u);
    view->pathEditState().peGripLayerKept = false;
    out.second = framePixels();
    view->pathEditState().peGripLayerKept = true;
    return out;
  };
  auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  };
  auto liveGrips = [&] {
    return std::count(view->pathEditState().peGripLayer_.live.begin(), view->pathEditState().peGripLayer_.live.end(),
                      1);
  };
  auto dragStep = [&](double dx, double dy) {
    view->applyPathEditDraft(dx, dy, false, false, false);  // draws the frame
    return frames();
  };
  const VXMSegGeom g1 = vxm_raw_seg_geometry(view->peRaw)[1];
  view->peSeedAnchorDragSeg(1, {g1.end.x, g1.end.y});
  // Step 1 makes the layer (the companion came in since the last frame),
  // step 2 makes it again without the grips that moved, step 3 keeps it;
  // the pan of step 4 (by whole device pixels) starts again.
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    if (step == 4) view->panByViewDelta({3, -1});
    const auto [layered, inTurn] = dragStep(4.25 * step, 2.5 * step);
    EXPECT_EQ(differing(layered, inTurn), 0u);
    if (step == 3 || step == 6) {
      EXPECT_EQ(view->pathEditState().peGripLayer_.made, 0u);
      EXPECT_EQ(liveGrips(), 4);  // the anchor, its two handles and the move grip
    }
  }
  view->commitPathEdit();
  EXPECT_EQ(model->undoLabel(), "Move path point");
  // Another anchor selected (grips change colour), then dragged onto the
  // later anchor below it.
  view->peAnchorPressSelect(3, false);
  view->renderNow();
  {
    const auto [layered, inTurn] = frames();
    EXPECT_EQ(differing(layered, inTurn), 0u);
  }
  const VXMSegGeom g3 = vxm_raw_seg_geometry(view->peRaw)[3];
  const VXMSegGeom g4 = vxm_raw_seg_geometry(view->peRaw)[4];
  view->peSeedAnchorDragSeg(3, {g3.end.x, g3.end.y});
  dragStep(0, 20);
  const auto [layered, inTurn] = dragStep(g4.end.x - g3.end.x, g4.end.y - g3.end.y);
  EXPECT_EQ(liveGrips(), 1);
  const gfx::Point c = view->cameraMatrix().mapPoint({g4.end.x, g4.end.y});
  auto at = [&](const std::vector<uint32_t>& px, gfx::Point p) {
    return px[size_t(std::floor(p.y)) * size_t(w) + size_t(std::floor(p.x))] | 0xFF000000u;
  };
  EXPECT_EQ(at(layered, c), kVXMChromeAccent);  // the dragged, selected anchor on top
  EXPECT_EQ(at(inTurn, c), 0xFFFFFFFFu);        // in its turn, under the later white one
  const double reach = 2.5 * bs + bs / 2 + 1;
  size_t inside = 0, outside = 0;
  for (size_t i = 0; i < layered.size(); ++i) {
    if (layered[i] == inTurn[i]) continue;
    const double x = double(i % size_t(w)) + 0.5, y = double(i / size_t(w)) + 0.5;
    (std::fabs(x - c.x) <= reach && std::fabs(y - c.y) <= reach ? inside : outside)++;
  }
  EXPECT_GT(inside, 0u);
  EXPECT_EQ(outside, 0u);
  view->commitPathEdit();
}

// Handle lines that stay put are laid from their kept pixels: the frames of a
// drag must look as the lines drawn one by one (the same colour laid in
// another order: a rounding level where lines overlap), at any drag step;
// laid pixel by pixel they are the kept image laid whole.
TEST_F(PathEditViewTest, HandleLinesKeptAsPixelsLookAsDrawnOneByOne) {
  std::string d = "M 5.3 100.7";
  for (int i = 0; i < 200; ++i) {
    const double x = 5.3 + i * 1.93;
    d += " C " + std::to_string(x + 0.7) + " " + std::to_string(i % 2 ? 94.1 : 107.3) + " " +
         std::to_string(x + 1.3) + " " + std::to_string(i % 2 ? 107.9 : 93.2) + " " + std::to_string(x + 1.93) +
         " " + std::to_string(100.7 + (i % 5) * 0.31);
  }
  bindDrawing(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)") +
                  "<path id=\"z\" d=\"" + d + "\" fill=\"none\" stroke=\"#000\"/></g></svg>",
              800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  view->peAnchorPressSelect(101, false);
  ASSERT_TRUE(view->peHandlesVisible());
  view->pathEditState().peGripLayerKept = false;  // the dragged grips stay in their turn (dense grips overlap)
  auto grabbed = [&](bool oneByOne) {
    view->pathEditState().peMarksOneByOne = oneByOne;
    return framePixels();
  };
  auto expectLikeOneByOne = [&](const std::string& step) {
    const std::vector<uint32_t> kept = grabbed(false);
    const size_t keptLines = view->pathEditState().peKeptLines_;
    // The kept lines laid pixel by pixel are the kept image laid whole.
    view->pathEditState().peLineLayerByRuns = false;
    EXPECT_EQ(grabbed(false), kept) << step;
    view->pathEditState().peLineLayerByRuns = true;
    const std::vector<uint32_t> oneByOne = grabbed(true);
    EXPECT_GE(keptLines, 256u) << step;
    const int w = view->frameSurface()->width();
    const VXMPixelDiff diff = vxmComparePixelsWith(
        w, view->frameSurface()->height(), [&](int x, int y) { return kept[size_t(y) * size_t(w) + size_t(x)]; },
        [&](int x, int y) { return oneByOne[size_t(y) * size_t(w) + size_t(x)]; });
    EXPECT_LE(diff.worst, 1) << step << ": " << diff.describe();
  };
  expectLikeOneByOne("still");
  const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[101];
  view->peSeedAnchorDragSeg(101, {g.end.x, g.end.y});
  for (int step = 1; step <= 3; ++step) {
    view->pathEditState().peMarksOneByOne = false;
    view->applyPathEditDraft(3.3 * step, 2.1 * step, false, false, false);
    // The step's frame moved only the dragged anchor's two lines in the
    // sorted list; sorting afresh gives the same list, and the same frame.
    EXPECT_EQ(view->pathEditState().peLinesResorted_, 2u) << step;
    const auto moved = view->peLineKeyedNow();
    const std::vector<uint32_t> frame = framePixels();
    view->pathEditState().peLineKeyed_.clear();
    EXPECT_EQ(framePixels(), frame) << step;
    EXPECT_EQ(view->pathEditState().peLinesResorted_, view->pathEditState().peLineKeyed_.size()) << step;
    EXPECT_EQ(view->pathEditState().peLineKeyed_, moved) << step;
    expectLikeOneByOne("drag step " + std::to_string(step));
  }
  view->commitPathEdit();
  EXPECT_EQ(model->undoLabel(), "Move path point");
}

// The edited path's outline is stroked again only in the rows where it, or
// what lies under it, changed: each frame of a drag is the frame with the
// outline stroked whole, pixel for pixel. The path's wide stroke changes
// rows the outline's change does not reach.
// Three rows of 60 curves across the page in a stroke of that look (a drag
// on it is previewed in layers).
std::string pathEditSerpentineDrawing(const std::string& look = R"(stroke-width="24")", const std::string& extra = "") {
  std::string d = "M 5.3 60.7";
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 60; ++i) {
      const double x = row % 2 ? 375.3 - i * 6.1 : 9.3 + i * 6.1, dir = row % 2 ? -6.1 : 6.1;
      const double y = 60.7 + row * 40;
      d += " C " + std::to_string(x - dir * 0.6) + " " + std::to_string(y - 9.3) + " " +
           std::to_string(x - dir * 0.3) + " " + std::to_string(y + 8.1) + " " + std::to_string(x) + " " +
           std::to_string(y + (i % 3) * 0.37);
    }
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)") +
         "<path id=\"z\" d=\"" + d + "\" fill=\"none\" stroke=\"#8a8\" " + look + "/>" + extra +
         "</g></svg>";
}

TEST_F(PathEditViewTest, TheOutlineStrokedOnlyWhereItChangedIsTheOutlineStrokedWhole) {
  bindDrawing(pathEditSerpentineDrawing(), 800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  std::vector<uint32_t> last = framePixels();
  const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[90];
  view->peSeedAnchorDragSeg(90, {g.end.x, g.end.y});
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    view->applyPathEditDraft(3.3 * step, -2.1 * step, false, false, false);  // draws the frame
    // The outline's own kept rows, or those of the drag frame drawn again
    // in its changed rows over the last one when it takes the frame.
    const int keptFrame = view->pathEditState().peChromeRowsDrawn_;
    const int rows = keptFrame > 0 && keptFrame < h ? keptFrame : view->keptFrames().edgeRowsDrawn_;
    // The outline flattened only where the drag changed curves (the two at the anchor).
    ASSERT_TRUE(view->pathEditState().peOutlineMemo_);
    EXPECT_EQ(view->pathEditState().peOutlineMemo_->reused, 178u);
    const std::vector<uint32_t> mended = vxmFramePixels(*view);
    view->keptFrames().keptRowsWhole = true;
    const std::vector<uint32_t> whole = framePixels();
    view->keptFrames().keptRowsWhole = false;
    // And flattened whole.
    view->pathEditState().peOutlineMemoKept = false;
    view->setSelectionBoxLayerKept(true);  // the outline is read again
    const std::vector<uint32_t> plain = framePixels();
    view->pathEditState().peOutlineMemoKept = true;
    ASSERT_EQ(mended.size(), whole.size());
    ASSERT_EQ(plain.size(), whole.size());
    size_t differing = 0, changed = 0, unlikePlain = 0;
    for (size_t i = 0; i < whole.size(); ++i)
      differing += mended[i] != whole[i], changed += whole[i] != last[i], unlikePlain += plain[i] != whole[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(unlikePlain, 0u);
    EXPECT_GT(changed, 50u);  // the drag, or the rect, shows
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, h / 2);
    // The outline is laid by the hairline rasteriser: a little apart from
    // Cairo's stroke of it, and nowhere far.
    view->selectionChrome().outlineHairline = false;
    const std::vector<uint32_t> cairo = framePixels();
    view->selectionChrome().outlineHairline = true;
    EXPECT_TRUE(framePixels() == whole);  // and the rows kept again
    ASSERT_EQ(cairo.size(), whole.size());
    const int fw = view->frameSurface()->width();
    const VXMPixelDiff near = vxmComparePixelsWith(
        fw, h, [&](int x, int y) { return whole[size_t(y) * size_t(fw) + size_t(x)]; },
        [&](int x, int y) { return cairo[size_t(y) * size_t(fw) + size_t(x)]; });
    EXPECT_GT(near.over2, 20) << near.describe();
    EXPECT_LE(near.worst, 64) << near.describe();
    last = whole;
  }
  view->commitPathEdit();
  EXPECT_EQ(model->undoLabel(), "Move path point");
  // The outline read from the drag's segments gives way to the text once
  // the text is another: it follows an edit of the path's data.
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(el("z")->nid, "d", std::string("M 20 20 L 380 20"));
  scene.commit(tx);
  vxmDrainMainQueue();
  framePixels();
  const gfx::Point on = view->cameraMatrix().mapPoint({110, 20});
  const uint32_t px = view->frameSurface()->getPixel(int(on.x), int(on.y));
  EXPECT_GT(int(px & 0xFF), int((px >> 16) & 0xFF) + 40) << std::hex << px;  // the accent over the green stroke
}

// During an anchor or a handle drag the frame with the chrome is kept and
// drawn again only in the rows the move changed (the path's changed segments
// under the chrome, the outline, the lines and grips that moved): each frame
// is the frame drawn whole, pixel for pixel, after many moves, after a frame
// drawn again unchanged, and after a pan and a zoom in the middle of the drag
// (which draw it whole once).
TEST_F(PathEditViewTest, AFrameKeptUnderTheChromeIsTheFrameDrawnWholeThroughADrag) {
  // A second path over the edited one, in the rows the drag reaches.
  // The path's round stroke reaches farther than its outline and grips; a
  // second path lies over it.
  bindDrawing(pathEditSerpentineDrawing(R"(stroke-width="10" stroke-linejoin="round")",
                                        R"(<path d="M 150 40 L 250 150" stroke="#36c" stroke-width="3"/>)"),
              800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  auto viewAt = [&](svgscene::Point w) {
    const gfx::Point d = view->cameraMatrix().mapPoint({w.x, w.y});
    return QPointF(d.x / view->backingScale(), d.y / view->backingScale());
  };
  // 0 the first anchor, 1 the first handle after it, 2 the first two anchors
  // (their handles hidden), dragged up above the path: the move grip in the
  // middle of its box moves too, in rows nothing else changes.
  for (const int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    const bool handle = kind == 1;
    view->peAnchorPressSelect(0, false);
    if (kind == 2) view->peAnchorPressSelect(1, true);
    ASSERT_EQ(view->peHandlesVisible(), kind != 2);
    view->renderNow();
    const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[handle ? 1 : 0];
    const QPointF press = viewAt(handle ? g.c1 : g.end);
    mouse(QEvent::MouseButtonPress, press);
    std::vector<uint32_t> last = framePixels();
    int kept = 0;
    for (int step = 1; step <= 24; ++step) {
      SCOPED_TRACE(step);
      if (step == 9) view->panByViewDelta({-7, 5});
      if (step == 16) view->zoomInStep();
      const bool moved = step % 5 != 0;  // every fifth frame is drawn again unchanged
      if (moved)
        mouse(QEvent::MouseMove, press + QPointF(2.7 * (step % 7) - 5, -1.3 * step - 1.9 * (step % 4) -
                                                                             (step >= 12 ? 16 : 0)));
      else
        view->renderNow();
      ASSERT_TRUE(view->peDragging);
      ASSERT_EQ(view->peDragCtrl, handle);
      ASSERT_EQ(view->peSelectedPointTotal(), kind == 2 ? 2u : 1u);
      const int rows = view->pathEditState().peChromeRowsDrawn_;
      const std::vector<uint32_t> frame = vxmFramePixels(*view);
      const std::vector<uint32_t> whole = drawnWhole();
      ASSERT_EQ(frame.size(), whole.size());
      size_t differing = 0, changed = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i], changed += whole[i] != last[i];
      if (step == 9 || step == 16) {
        // Drawn the plain way: its first frame at the new camera has no line
        // image yet (the next one has), and lines laid in the other order are
        // a rounding level apart where they overlap.
        const int w = view->frameSurface()->width();
        const VXMPixelDiff diff = vxmComparePixelsWith(
            w, h, [&](int x, int y) { return frame[size_t(y) * size_t(w) + size_t(x)]; },
            [&](int x, int y) { return whole[size_t(y) * size_t(w) + size_t(x)]; });
        EXPECT_LE(diff.worst, 1) << diff.describe();
      } else {
        EXPECT_EQ(differing, 0u);
      }
      // A pan or a zoom draws the frame whole (rows == h); other frames keep
      // rows, but for the first after a frame drawn whole: a frame drawn again
      // unchanged draws none.
      EXPECT_GE(rows, 0);
      if (step == 9 || step == 16) { EXPECT_EQ(rows, h); }
      if (!moved) { EXPECT_EQ(changed, 0u); }
      if (moved) { EXPECT_GT(changed, 0u); }
      kept += rows < h / 2 && (moved ? rows > 0 : rows == 0);
      last = whole;
    }
    EXPECT_GE(kept, 16);
    mouse(QEvent::MouseButtonRelease, press + QPointF(4, 4));
    EXPECT_FALSE(view->peDragging);
    EXPECT_EQ(model->undoLabel(), handle ? "Reshape path handle" : "Move path point");
    view->peSelected.clear();
    view->resetView();
    // The drag's kept frame went with it.
    framePixels();
    EXPECT_EQ(view->pathEditState().peChromeRowsDrawn_, -1);
  }
}

// A kept frame of a drag draws its chrome again only in the columns of the
// changed rows where it, or what lies under it, changed: each frame is the
// frame drawn whole. The cases: a change that runs off both sides of the
// view (a closed path's join, its segments reaching far past the view), two
// places far apart in the same rows, a grip jumping far from where it was,
// a drag back to where it started, the first and last anchors together, and
// a session left and another begun on the same path.
TEST_F(PathEditViewTest, AKeptFrameDrawsItsChromeOnlyWhereItChangedAsTheFrameDrawnWhole) {
  const std::string wide = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)") +
                           R"(<g id="layer1"><path id="z" d="M 100 60 C 300 62 500 64 700 66 L 700 160 L -300 160 L -300 66 C -200 64 0 62 100 60 Z")" +
                           R"( fill="none" stroke="#363" stroke-width="4"/>)" +
                           R"(<path d="M 20 30 L 380 180" stroke="#36c" stroke-width="3"/></g></svg>)";
  const std::string serpentine = pathEditSerpentineDrawing(R"(stroke-width="5")");
  // A stroke reaching far past the chrome around the anchor.
  const std::string broad = pathEditSerpentineDrawing(R"(stroke-width="14")");
  struct Case {
    const char* name;
    const std::string* drawing;
    std::vector<int> anchors;          // selected, the first pressed
    std::vector<QPointF> moves;        // from the press, in view points
    bool apart = false;                // two places apart in one run of rows
    bool sessions = false;             // left and begun again half way
    bool standIn = false;              // the third frame drawn whole, standing for the kept one
  };
  auto wobble = [](int n, double by) {
    std::vector<QPointF> m;
    for (int i = 1; i <= n; ++i) m.push_back({by * (i % 4) - 2.5, -1.7 * i + (i % 3)});
    return m;
  };
  const std::vector<Case> cases = {
      {"a closed path's join, off both sides", &wide, {0}, wobble(8, 3.1)},
      {"two places apart in the same rows", &serpentine, {6, 56}, wobble(8, 2.3), true},
      {"a grip jumping to and fro", &serpentine, {30}, {{60, -5}, {-60, 3}, {61, -4}, {-59, 2}, {0, 1}}},
      {"back to where it was and started", &broad, {90}, {{6, -4}, {14, -9}, {6, -4}, {0, 0}, {14, -9}, {0, 0}, {0, 0}}, false, false, true},
      {"the first and last anchors", &serpentine, {0, 180}, wobble(8, 1.9)},
      {"a session left and begun again", &serpentine, {120}, wobble(10, 2.2), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bindDrawing(*c.drawing, 800, c.drawing == &wide ? 700 : 400);
    vxmHidePageChrome(*view);
    view->setActiveTool("directselect");
    view->enterPathEditNode(el("z")->nid);
    ASSERT_TRUE(view->pathEdit);
    const int w = view->frameSurface() ? view->frameSurface()->width() : 0;
    const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
    int kept = 0, cut = 0, apart = 0;
    size_t from = 0;
    for (int session = 0; session < (c.sessions ? 2 : 1); ++session) {
      if (session == 1) {
        view->exitPathEdit();
        framePixels();
        view->enterPathEditNode(el("z")->nid);
        ASSERT_TRUE(view->pathEdit);
      }
      for (size_t i = 0; i < c.anchors.size(); ++i) view->peAnchorPressSelect(c.anchors[i] + session, i > 0);
      view->renderNow();
      const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(c.anchors.front() + session)];
      const gfx::Point d = view->cameraMatrix().mapPoint({g.end.x, g.end.y});
      const QPointF press(d.x / view->backingScale(), d.y / view->backingScale());
      mouse(QEvent::MouseButtonPress, press);
      const size_t to = c.sessions && session == 0 ? c.moves.size() / 2 : c.moves.size();
      for (size_t step = from; step < to; ++step) {
        SCOPED_TRACE(step);
        view->pathEditState().peChromeRowsKept = !(c.standIn && step == 2);
        mouse(QEvent::MouseMove, press + c.moves[step]);
        view->pathEditState().peChromeRowsKept = true;
        ASSERT_TRUE(view->peDragging);
        ASSERT_EQ(view->peSelectedPointTotal(), c.anchors.size());
        const int rows = view->pathEditState().peChromeRowsDrawn_;
        const int64_t pixels = view->pathEditState().peChromePixelsDrawn_;
        const int rects = view->pathEditState().peChromeRectsDrawn_;
        if (rows > 0 && rows < h / 2) {
          ++kept;
          EXPECT_GE(pixels, 0);
          EXPECT_LE(pixels, int64_t(rows) * w);
          cut += pixels < int64_t(rows) * w / 2;
          apart += rects >= 2 && pixels < int64_t(rows) * w / 2;
        }
        // Drawing it whole notes it again: every third frame follows the
        // one before without, and is compared with the next.
        if (step % 3 == 1 && step + 1 < to) continue;
        const std::vector<uint32_t> frame = vxmFramePixels(*view);
        const std::vector<uint32_t> whole = drawnWhole();
        ASSERT_EQ(frame.size(), whole.size());
        size_t differing = 0;
        for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
        EXPECT_EQ(differing, 0u);
      }
      from = to;
      mouse(QEvent::MouseButtonRelease, press + c.moves[to - 1]);
      EXPECT_FALSE(view->peDragging);
    }
    // The first frame of a drag (and of each session) is drawn whole.
    EXPECT_GE(kept, int(c.moves.size()) - 3);
    // The chrome is drawn in a part of those rows only (not in every frame:
    // what lies under it can change farther off), but where the change runs
    // across the view.
    if (c.drawing != &wide) { EXPECT_GE(cut, 1); }
    if (c.apart) { EXPECT_GE(apart, 1); }
    // A drag let go where it started leaves no step.
    const QPointF end = c.moves.back();
    EXPECT_EQ(model->undoLabel(), end.isNull() ? "" : "Move path point");
  }
}

// The outline kept from frame to frame (its flattening walked again only
// around what the drag changed) draws what flattening it whole draws, frame
// by frame: the first and the last anchor, a closed subpath's first anchor
// (its close follows it) and the anchor before its close, a handle, drags
// that come back to where they began, a second session on the path.
TEST_F(PathEditViewTest, AKeptOutlineThroughADragIsTheOutlineFlattenedWhole) {
  std::string d = "M 10.3 40.7";
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 30; ++i) {
      const double dir = row % 2 ? -11.3 : 11.3, x = row % 2 ? 349.3 - i * 11.3 : 21.6 + i * 11.3;
      const double y = 40.7 + row * 40;
      d += " C " + std::to_string(x - dir * 0.7) + " " + std::to_string(y - 9.3) + " " +
           std::to_string(x - dir * 0.3) + " " + std::to_string(y + 8.1) + " " + std::to_string(x) + " " +
           std::to_string(y + (i % 3) * 0.41);
    }
  // The second subpath lies inside the first one's box: its anchors do not
  // move the move grip.
  d += " Z M 30.2 60.4";
  for (int i = 0; i < 12; ++i)
    d += " C " + std::to_string(36.1 + i * 20) + " 56 " + std::to_string(44.3 + i * 20) + " 65 " +
         std::to_string(50.2 + i * 20) + " 60.4";
  bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
              R"(<path id="z" d=")" + d + R"(" fill="none" stroke="#8a8" stroke-width="3"/></g></svg>)",
              800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  auto viewAt = [&](svgscene::Point w) {
    const gfx::Point p = view->cameraMatrix().mapPoint({w.x, w.y});
    return QPointF(p.x / view->backingScale(), p.y / view->backingScale());
  };
  // The frame the outline flattened whole draws (everything else drawn whole too).
  auto flattenedWhole = [&] {
    view->pathEditState().peOutlineMemoKept = false;
    view->setSelectionBoxLayerKept(true);  // the outline is read again
    std::vector<uint32_t> px = drawnWhole();
    view->pathEditState().peOutlineMemoKept = true;
    return px;
  };
  struct Case {
    const char* what;
    int seg;
    bool handle;
  };
  // Segments: 0 the move, 1-60 the closed subpath's curves, 61 its close,
  // 62 the second move, 63-74 its curves.
  const Case cases[] = {{"the first anchor", 0, false},      {"the anchor before the close", 60, false},
                        {"the second subpath's move", 62, false}, {"the last anchor", 74, false},
                        {"a handle", 31, true},              {"a middle anchor", 30, false}};
  for (int session = 0; session < 2; ++session) {
    view->enterPathEditNode(el("z")->nid);
    ASSERT_TRUE(view->pathEdit);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", session " + std::to_string(session));
      view->peSelected.clear();
      view->peAnchorPressSelect(c.seg, false);
      view->renderNow();
      const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(c.seg)];
      const QPointF press = viewAt(c.handle ? g.c1 : g.end);
      mouse(QEvent::MouseButtonPress, press);
      // Out and back: the last moves come back to the press.
      const QPointF by[] = {{3.4, -2.2}, {7.1, -5.3}, {9.6, -1.4}, {4.2, 3.3}, {0.7, 0.4}, {0, 0}, {-2.5, 1.5}};
      int kept = 0;
      for (const QPointF& b : by) {
        mouse(QEvent::MouseMove, press + b);
        ASSERT_TRUE(view->peDragging);
        ASSERT_EQ(view->peDragCtrl, c.handle);
        kept += view->pathEditState().peChromeRowsDrawn_ > 0;
        const std::vector<uint32_t> frame = vxmFramePixels(*view);
        const std::vector<uint32_t> whole = flattenedWhole();
        ASSERT_EQ(frame.size(), whole.size());
        size_t differing = 0;
        for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
        EXPECT_EQ(differing, 0u) << b.x() << "," << b.y();
      }
      EXPECT_GE(kept, 4);
      mouse(QEvent::MouseButtonRelease, press + by[6]);
      EXPECT_EQ(model->undoLabel(), c.handle ? "Reshape path handle" : "Move path point");
    }
    view->exitPathEditReselect(false);
    ASSERT_FALSE(view->pathEdit);
    view->renderNow();
  }
}

// Two rows of curves closed, then a subpath of twelve bulging below them,
// along the bottom of the path's box.
std::string pathEditBoxedCurvesDrawing() {
  std::string d = "M 10.3 40.7";
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 30; ++i) {
      const double dir = row % 2 ? -11.3 : 11.3, x = row % 2 ? 349.3 - i * 11.3 : 21.6 + i * 11.3;
      const double y = 40.7 + row * 40;
      d += " C " + std::to_string(x - dir * 0.7) + " " + std::to_string(y - 9.3) + " " +
           std::to_string(x - dir * 0.3) + " " + std::to_string(y + 8.1) + " " + std::to_string(x) + " " +
           std::to_string(y + (i % 3) * 0.41);
    }
  d += " Z M 30.2 150.4";
  for (int i = 0; i < 12; ++i)
    d += " C " + std::to_string(36.1 + i * 20) + " 140 " + std::to_string(44.3 + i * 20) + " 162 " +
         std::to_string(50.2 + i * 20) + " 150.4";
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
         R"(<path id="z" d=")" + d + R"(" fill="none" stroke="#8a8" stroke-width="3"/></g></svg>)";
}

// The move grip sits in the middle of the path's box: a drag that moves a
// side of the box moves it too, a pixel or two at a time, in rows nothing
// else changes, and often only after some frames where it stayed. Each kept
// frame is the frame drawn whole (no grip left where it was). The drags, each
// with an anchor inside the box selected too (the handles hidden): a subpath
// along the bottom, its last anchor (the box's bottom moves at the fourth
// step only); the right end (the box's right side); the first anchor, at the
// top left corner (both sides at once).
TEST_F(PathEditViewTest, AKeptFrameMovesTheMoveGripWithThePathsBox) {
  const std::string drawing = pathEditBoxedCurvesDrawing();
  const std::vector<QPointF> outAndDown = {{3.4, -2.2}, {7.1, -5.3}, {9.6, -1.4}, {4.2, 3.3}, {5.1, 4.9}, {2.2, 0.6}};
  const std::vector<QPointF> outward = {{0.4, 0.3}, {-1.2, -0.8}, {-3.9, -2.6}, {-7.3, -4.4}, {-2.1, -1.3}, {1.1, 0.5}};
  struct Case {
    const char* what;
    int seg;
    std::vector<QPointF> moves;  // from the press, in view points
  };
  // Segments: 0 the move, 1-60 the closed subpath's curves (30 the right
  // end), 61 its close, 62 the second move, 63-74 its curves.
  // One after another on the path, each starting where the one before left it
  // (the grip layer then holds the move grip as one that moves).
  const Case cases[] = {{"the top left corner", 0, outward},
                        {"the bottom subpath's last anchor", 74, outAndDown},
                        {"the right end, right", 30, {{1.5, 0.2}, {4.6, -0.7}, {9.3, 1.1}, {3.2, 0.4}, {12.8, -0.9}}},
                        {"the bottom subpath's last anchor again", 74, outAndDown}};
  bindDrawing(drawing, 800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  int kept = 0, moved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->peSelected.clear();
    view->peAnchorPressSelect(c.seg, false);
    view->peAnchorPressSelect(68, true);  // the bottom subpath's middle, far below the grip
    ASSERT_FALSE(view->peHandlesVisible());
    view->renderNow();
    const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(c.seg)];
    const gfx::Point p = view->cameraMatrix().mapPoint({g.end.x, g.end.y});
    const QPointF press(p.x / view->backingScale(), p.y / view->backingScale());
    svgscene::Point grip;
    ASSERT_TRUE(view->peMoveGripLocal(&grip));
    mouse(QEvent::MouseButtonPress, press);
    for (size_t step = 0; step < c.moves.size(); ++step) {
      SCOPED_TRACE(step);
      mouse(QEvent::MouseMove, press + c.moves[step]);
      ASSERT_TRUE(view->peDragging);
      const int rows = view->pathEditState().peChromeRowsDrawn_;
      svgscene::Point now;
      ASSERT_TRUE(view->peMoveGripLocal(&now));
      kept += rows > 0 && rows < h / 2;
      moved += rows > 0 && rows < h / 2 && !(now.x == grip.x && now.y == grip.y);
      grip = now;
      const std::vector<uint32_t> frame = vxmFramePixels(*view);
      const std::vector<uint32_t> whole = drawnWhole();
      ASSERT_EQ(frame.size(), whole.size());
      size_t differing = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
      EXPECT_EQ(differing, 0u);
    }
    mouse(QEvent::MouseButtonRelease, press + c.moves.back());
    EXPECT_EQ(model->undoLabel(), "Move path point");
  }
  // Kept frames (the corner's drag draws its frames whole), and kept frames
  // where the grip moved.
  EXPECT_GE(kept, 8);
  EXPECT_GE(moved, 4);
}

// Kept drag frames one after another tell the outline's hairline what the
// outline shares with the one before: each such frame is the frame drawn
// whole with the outline read and taken again.
TEST_F(PathEditViewTest, KeptFramesInARowLayTheOutlineAsItIsTakenAfresh) {
  bindDrawing(pathEditBoxedCurvesDrawing(), 800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  int compared = 0;
  // Segments 30 the right end and 45 a curve of the lower row; 68 keeps the handles hidden.
  for (const int seg : {30, 45}) {
    SCOPED_TRACE(seg);
    view->peSelected.clear();
    view->peAnchorPressSelect(seg, false);
    view->peAnchorPressSelect(68, true);
    view->renderNow();
    const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(seg)];
    const gfx::Point p = view->cameraMatrix().mapPoint({g.end.x, g.end.y});
    const QPointF press(p.x / view->backingScale(), p.y / view->backingScale());
    mouse(QEvent::MouseButtonPress, press);
    for (int step = 1; step <= 12; ++step) {
      SCOPED_TRACE(step);
      mouse(QEvent::MouseMove, press + QPointF(1.7 * step - 0.3 * (step % 3), -0.9 * step + 1.1 * (step % 4)));
      ASSERT_TRUE(view->peDragging);
      // Every other frame follows a kept one with nothing drawn between.
      if (step % 2 || view->pathEditState().peChromeRowsDrawn_ <= 0 ||
          view->pathEditState().peChromeRowsDrawn_ >= h / 2)
        continue;
      const std::vector<uint32_t> frame = vxmFramePixels(*view);
      view->setSelectionBoxLayerKept(true);  // the outline read and taken again
      const std::vector<uint32_t> whole = drawnWhole();
      ASSERT_EQ(frame.size(), whole.size());
      size_t differing = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
      EXPECT_EQ(differing, 0u);
      ++compared;
    }
    mouse(QEvent::MouseButtonRelease, press + QPointF(3, 3));
  }
  EXPECT_GE(compared, 4);
}

// A drag's outline is written in place over the last frame's: only the
// commands the drag events wrote (and those they start) are flattened again
// and only the points that changed written, and the kept frame compares only
// those places. Random drags of anchors (a move of a closed subpath and of an
// open one, the last curve before a close, two anchors far apart) and of a
// handle: every other frame, following a kept one, has the outline made
// whole from the path and is the frame drawn whole.
TEST_F(PathEditViewTest, AnOutlineWrittenInPlaceByADragIsTheOutlineMadeWhole) {
  bindDrawing(pathEditBoxedCurvesDrawing(), 800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  struct Case {
    const char* what;
    std::vector<int> selected;  // the first is pressed
    bool handle = false;        // the press takes its outgoing handle
  };
  const Case cases[] = {
      {"a curve's anchor", {45}},
      {"the closed subpath's move", {0}},
      {"the open subpath's move", {62}},
      {"the last curve before the close", {60}},
      {"two anchors far apart", {30, 70}},
      {"a handle", {20}, true},
  };
  std::mt19937 rng(37);
  auto num = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  int compared = 0;
  const int64_t splicedBefore = view->pathEditState().peOutlineSpliced_,
                plannedBefore = view->layeredPreviews().previewPlansByCommand_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->peSelected.clear();
    for (size_t i = 0; i < c.selected.size(); ++i) view->peAnchorPressSelect(c.selected[i], i > 0);
    view->renderNow();
    const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(c.selected.front())];
    svgscene::Point at = g.end;
    if (c.handle) {
      const VXMSegGeom next = vxm_raw_seg_geometry(view->peRaw)[size_t(c.selected.front() + 1)];
      at = next.c1;
    }
    const gfx::Point p = view->cameraMatrix().mapPoint({at.x, at.y});
    const QPointF press(p.x / view->backingScale(), p.y / view->backingScale());
    mouse(QEvent::MouseButtonPress, press);
    QPointF by(0, 0);
    for (int step = 1; step <= 12; ++step) {
      SCOPED_TRACE(step);
      by += QPointF(num(-2.5, 2.5), num(-2.5, 2.5));
      mouse(QEvent::MouseMove, press + by + QPointF(3, 2));
      ASSERT_TRUE(view->peDragging);
      ASSERT_EQ(view->peDragCtrl, c.handle);
      EXPECT_TRUE(view->previewKeptPathIsNow());
      // The renderer's path, written in place by the feed, is the data's.
      const auto cached = view->renderer()->pathCache->find(view->pathEditNode);
      ASSERT_NE(cached, view->renderer()->pathCache->end());
      EXPECT_TRUE(cached->second == svgscene::to_skpath(view->pathEditState().peEdgeGeometry_, gfx::FillType::Winding));
      if (step % 2 || view->pathEditState().peChromeRowsDrawn_ <= 0 ||
          view->pathEditState().peChromeRowsDrawn_ >= h / 2)
        continue;
      const std::vector<uint32_t> frame = vxmFramePixels(*view);
      const std::vector<std::pair<uint32_t, gfx::Path>> outline = view->selectionEdgePaths();
      view->setSelectionBoxLayerKept(true);  // the outline read and made whole
      const std::vector<uint32_t> whole = drawnWhole();
      EXPECT_TRUE(view->selectionEdgePaths() == outline);
      ASSERT_EQ(frame.size(), whole.size());
      size_t differing = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
      EXPECT_EQ(differing, 0u);
      ++compared;
    }
    mouse(QEvent::MouseButtonRelease, press + by + QPointF(3, 2));
  }
  EXPECT_GE(compared, 16);
  // Most frames wrote the outline in place (a curve whose flattening gained
  // or lost a point makes it whole).
  EXPECT_GE(view->pathEditState().peOutlineSpliced_ - splicedBefore, 40);
  // And the path's rows were planned from the commands written.
  EXPECT_GE(view->layeredPreviews().previewPlansByCommand_ - plannedBefore, 40);
}

// With one anchor selected (its handles and every other anchor's shown), a
// drag of the bottom subpath's last anchor draws its frames again in the rows
// it changes, and there handle lines meet the outline at the subpath's other
// anchors, far from the dragged one. Each kept frame is the frame drawn
// whole: a line stroked under a clip to a rectangle of the row runs is laid
// as the frame drawn whole lays it, whatever other lines share its rows.
TEST_F(PathEditViewTest, AKeptFrameLaysMeetingHandleLinesAsTheFrameDrawnWhole) {
  bindDrawing(pathEditBoxedCurvesDrawing(), 800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  view->peAnchorPressSelect(74, false);
  ASSERT_TRUE(view->peHandlesVisible());
  view->renderNow();
  const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[74];
  const gfx::Point p = view->cameraMatrix().mapPoint({g.end.x, g.end.y});
  const QPointF press(p.x / view->backingScale(), p.y / view->backingScale());
  mouse(QEvent::MouseButtonPress, press);
  int kept = 0;
  for (const QPointF& by : {QPointF(3.4, -2.2), QPointF(7.1, -5.3), QPointF(9.6, -1.4), QPointF(4.2, 3.3)}) {
    SCOPED_TRACE(std::to_string(by.x()) + "," + std::to_string(by.y()));
    mouse(QEvent::MouseMove, press + by);
    kept += view->pathEditState().peChromeRowsDrawn_ > 0;
    const std::vector<uint32_t> frame = vxmFramePixels(*view);
    const std::vector<uint32_t> whole = drawnWhole();
    ASSERT_EQ(frame.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
    EXPECT_EQ(differing, 0u);
  }
  mouse(QEvent::MouseButtonRelease, press + QPointF(4.2, 3.3));
  EXPECT_GE(kept, 3);
}

// A frame drawn again over the last one takes its marks from the last
// frame's and rewrites only the grips and lines the drag events wrote: after
// every move they are the marks made afresh, with the grips' centres, for an
// anchor (handles shown, one partly off the view), a handle whose opposite
// follows, and two anchors (handles hidden).
TEST_F(PathEditViewTest, MarksKeptByChangeAreTheMarksMadeAfresh) {
  bindDrawing(pathEditBoxedCurvesDrawing(), 800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  struct Case {
    const char* what;
    std::vector<int> selected;
    int seg;
    bool handle;  // the press takes the anchor's incoming handle
    bool offView = false;  // the anchor near the view's top, dragged off it and back
  };
  const Case cases[] = {{"an anchor", {40}, 40, false},
                        {"a linked handle", {20}, 20, true},
                        {"two anchors", {70, 10}, 70, false},
                        {"an anchor and its lines off the view and back", {40}, 40, false, true}};
  const std::vector<QPointF> around = {{1.4, -2.2}, {7.1, -5.3}, {9.6, -1.4}, {-4.2, -30}, {-3, 2}};
  const std::vector<QPointF> offAndBack = {{0, -2}, {0, -30}, {0, -31}, {0, -4}, {0, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.offView) {
      // The anchor 14 view points below the view's top.
      view->setZoomPercent(300);
      const VXMSegGeom a = vxm_raw_seg_geometry(view->peRaw)[size_t(c.seg)];
      auto top = [&] { return view->cameraMatrix().mapPoint({a.end.x, a.end.y}).y / view->backingScale(); };
      // The way a pan moves the drawing, then as far as it takes.
      const double t0 = top();
      view->panByViewDelta({0, 1});
      const double sign = top() < t0 ? 1 : -1;
      for (int k = 0; k < 8 && std::fabs(top() - 14) > 0.25; ++k) view->panByViewDelta({0, sign * (top() - 14)});
      ASSERT_NEAR(top(), 14, 0.5);
      view->renderNow();
    }
    for (size_t k = 0; k < c.selected.size(); ++k) view->peAnchorPressSelect(c.selected[k], k > 0);
    view->renderNow();
    const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(c.seg)];
    const svgscene::Point p = c.handle ? g.c2 : g.end;
    const gfx::Point d = view->cameraMatrix().mapPoint({p.x, p.y});
    const QPointF press(d.x / view->backingScale(), d.y / view->backingScale());
    mouse(QEvent::MouseButtonPress, press, c.selected.size() > 1 ? Qt::ShiftModifier : Qt::NoModifier);
    ASSERT_TRUE(view->peDragging);
    EXPECT_EQ(view->peDragCtrl, c.handle);
    const int64_t before = view->pathEditState().peMarksByChangeFrames_;
    const std::vector<QPointF>& moves = c.offView ? offAndBack : around;
    for (const QPointF& by : moves) {
      SCOPED_TRACE(std::to_string(by.x()) + "," + std::to_string(by.y()));
      mouse(QEvent::MouseMove, press + by);
      std::vector<std::pair<gfx::Point, gfx::Point>> lines;
      std::vector<VXMSkiaView::PEGripMark> grips;
      view->peChromeMarks(&lines, &grips);
      EXPECT_TRUE(grips == view->peKeptGripMarks());
      EXPECT_TRUE(lines == view->peKeptLineMarks());
      ASSERT_EQ(view->peKeptGripCentres().size(), grips.size());
      for (size_t i = 0; i < grips.size(); ++i) {
        const svgscene::Point w = view->peAbs.apply(grips[i].pos);
        EXPECT_EQ(view->cameraMatrix().mapPoint({w.x, w.y}), view->peKeptGripCentres()[i]) << i;
      }
    }
    mouse(QEvent::MouseButtonRelease, press + moves.back());
    EXPECT_GE(view->pathEditState().peMarksByChangeFrames_ - before, c.offView ? 2 : 3);
  }
}

// With many handle lines shown (most laid from their kept image), a kept
// frame finds the lines it strokes, and what moved, from the lines that
// changed since the last frame (not by comparing every line); each kept frame
// of an anchor drag and of handle drags is the frame drawn whole, where the
// dragged lines cross the rows of the kept lines around them, when one is
// dropped back where it was and when a linked handle is let go. The marks
// kept are the marks made afresh.
TEST_F(PathEditViewTest, AKeptFrameOverKeptHandleLinesTakesOnlyTheChangedLines) {
  // Three rows of 60 curves, every anchor's handles symmetric.
  std::string d = "M 3.25 60.5";
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 60; ++i) {
      const double dir = row % 2 ? -6.25 : 6.25, x1 = row % 2 ? 378.25 - i * 6.25 : 9.5 + i * 6.25;
      const double x0 = x1 - dir, y = 60.5 + row * 40;
      d += " C " + std::to_string(x0 + 0.3 * dir) + " " + std::to_string(i == 0 ? y : y - 8.125) + " " +
           std::to_string(x1 - 0.3 * dir) + " " + std::to_string(y + 8.125) + " " + std::to_string(x1) + " " +
           std::to_string(y);
    }
  bindDrawing(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)") +
                  "<path id=\"z\" d=\"" + d + "\" fill=\"none\" stroke=\"#8a8\" stroke-width=\"3\"/></g></svg>",
              800, 400);
  vxmHidePageChrome(*view);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  struct Case {
    const char* what;
    int seg;
    bool handle;
    bool letGo = false;  // Option held from the fourth move: the opposite handle stays
  };
  // Compared with the frame drawn whole every second move: the frame after
  // one drawn whole makes its marks afresh, the one after it by change.
  const std::vector<QPointF> moves = {{1.4, -2.2}, {3.1, -5.3}, {6.6, 1.4}, {2.2, 7.3},
                                      {1.1, 3.3},  {0, 0},      {-4.1, 2.6}, {-3.3, -1.2}};
  for (const Case& c : {Case{"an anchor", 40, false}, Case{"a linked handle", 130, true},
                       Case{"a linked handle let go with Option", 100, true, true}}) {
    SCOPED_TRACE(c.what);
    view->peAnchorPressSelect(c.seg, false);
    ASSERT_TRUE(view->peHandlesVisible());
    view->renderNow();
    const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(c.seg)];
    const svgscene::Point p = c.handle ? g.c2 : g.end;
    const gfx::Point at = view->cameraMatrix().mapPoint({p.x, p.y});
    const QPointF press(at.x / view->backingScale(), at.y / view->backingScale());
    mouse(QEvent::MouseButtonPress, press);
    ASSERT_TRUE(view->peDragging);
    EXPECT_EQ(view->peDragCtrl, c.handle);
    const int64_t strokedBefore = view->pathEditState().peStrokedByChangeFrames_,
                  linesBefore = view->pathEditState().peLinesByChangeFrames_;
    int kept = 0;
    for (size_t k = 0; k < moves.size(); ++k) {
      const QPointF by = moves[k];
      SCOPED_TRACE(std::to_string(by.x()) + "," + std::to_string(by.y()));
      mouse(QEvent::MouseMove, press + by, c.letGo && k >= 3 ? Qt::AltModifier : Qt::NoModifier);
      if (view->pathEditState().peChromeRowsDrawn_ > 0) {
        ++kept;
        EXPECT_GE(view->pathEditState().peKeptLines_, 256u);
      }
      std::vector<std::pair<gfx::Point, gfx::Point>> lines;
      std::vector<VXMSkiaView::PEGripMark> grips;
      view->peChromeMarks(&lines, &grips);
      EXPECT_TRUE(grips == view->peKeptGripMarks());
      EXPECT_TRUE(lines == view->peKeptLineMarks());
      if (k % 2 == 0) continue;
      const std::vector<uint32_t> frame = vxmFramePixels(*view);
      const std::vector<uint32_t> whole = drawnWhole();
      ASSERT_EQ(frame.size(), whole.size());
      size_t differing = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
      EXPECT_EQ(differing, 0u);
    }
    mouse(QEvent::MouseButtonRelease, press + moves.back());
    EXPECT_GE(kept, 6);
    EXPECT_GE(view->pathEditState().peStrokedByChangeFrames_ - strokedBefore, 3);
    EXPECT_GE(view->pathEditState().peLinesByChangeFrames_ - linesBefore, 3);
  }
}

// The kept frame of a drag holds the page chrome and guides too (drawn again
// in the changed rows with the rest): a change of them, of the selection or
// of the selected anchors during the drag draws the frame whole, and the
// frames after it are the frames drawn whole again.
TEST_F(PathEditViewTest, AKeptFrameOfADragFollowsPageChromeGuideAndSelectionChanges) {
  bindDrawing(pathEditSerpentineDrawing(
                  R"(stroke-width="6")",
                  R"(</g><g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title>)"
                  R"(<line id="gv" data-vxm-guide="1" x1="30" y1="-1000" x2="30" y2="1000"/>)"
                  R"(<line id="gh" data-vxm-guide="1" x1="-1000" y1="30" x2="1000" y2="30"/>)"),
              800, 400);
  view->setActiveTool("directselect");
  view->setArtboardHidden(false);
  view->setPageTilingHidden(false);
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  view->peAnchorPressSelect(0, false);
  view->renderNow();
  const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[0];
  const gfx::Point d = view->cameraMatrix().mapPoint({g.end.x, g.end.y});
  const QPointF press(d.x / view->backingScale(), d.y / view->backingScale());
  mouse(QEvent::MouseButtonPress, press);
  // What changes before the step's move; the frame then is drawn whole.
  enum Change { None, Margin, GuidesHidden, GuidesShown, Selected, Deselected, AnchorAdded, AnchorSwapped };
  const std::map<int, Change> changes = {{4, Margin},    {7, GuidesHidden}, {10, GuidesShown},  {12, Selected},
                                         {14, Deselected}, {17, AnchorSwapped}, {19, AnchorAdded}};
  // The frame drawn last is the frame drawn whole.
  auto expectWhole = [&](const char* what) {
    const std::vector<uint32_t> frame = vxmFramePixels(*view);
    const std::vector<uint32_t> whole = drawnWhole();
    ASSERT_EQ(frame.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
    EXPECT_EQ(differing, 0u) << what;
  };
  int kept = 0;
  for (int step = 1; step <= 22; ++step) {
    SCOPED_TRACE(step);
    const auto c = changes.find(step);
    const Change change = c == changes.end() ? None : c->second;
    view->pathEditState().peChromeRowsDrawn_ = -2;  // no frame yet
    if (change == Margin) view->setPageMargin(20);
    if (change == GuidesHidden || change == GuidesShown) view->setGuidesHidden(change == GuidesHidden);
    if (change == Selected) view->selectAllInLayer();
    if (change == Deselected) view->deselectAllSelection();
    if (change == AnchorAdded) view->peAnchorPressSelect(3, true);
    if (change == AnchorSwapped) view->peAnchorPressSelect(6, false);
    if (change == Selected) { EXPECT_FALSE(view->selection().empty()); }
    if (change != None) {
      // The first frame after it (some changes draw one themselves).
      if (view->pathEditState().peChromeRowsDrawn_ == -2) view->renderNow();
      EXPECT_TRUE(view->pathEditState().peChromeRowsDrawn_ == h || view->pathEditState().peChromeRowsDrawn_ == -1)
          << view->pathEditState().peChromeRowsDrawn_;
      expectWhole("the change");
    }
    // Up from the path's start across the page margin's line and the guide.
    mouse(QEvent::MouseMove, press + QPointF(1.7 * (step % 3), -2.3 * step));
    ASSERT_TRUE(view->peDragging);
    kept += view->pathEditState().peChromeRowsDrawn_ > 0 && view->pathEditState().peChromeRowsDrawn_ < h / 2;
    expectWhole("the move");
  }
  EXPECT_GE(kept, 8);
  mouse(QEvent::MouseButtonRelease, press + QPointF(0, -50));
  EXPECT_EQ(model->undoLabel(), "Move path point");
}

// A drag of every anchor moves the path whole, laid from its shifted layers:
// each such frame is drawn whole, and one drawn again with nothing changed
// keeps the last. A change of the page chrome, the guides or the selected
// anchors in between draws it whole again. Each frame is the frame the same
// road draws whole.
TEST_F(PathEditViewTest, AFrameOfAPathMovedWholeIsKeptOnlyWhileNothingChanges) {
  bindDrawing(pathEditSerpentineDrawing(
                  R"(stroke-width="6")",
                  R"(</g><g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title>)"
                  R"(<line id="gh" data-vxm-guide="1" x1="-1000" y1="70" x2="1000" y2="70"/>)"),
              800, 400);
  view->setActiveTool("directselect");
  view->setArtboardHidden(false);
  view->setPageTilingHidden(false);
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  ASSERT_TRUE(view->peSelectAllAnchorsOfNode(el("z")->nid, true));
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[30];
  const QPointF press = at(g.end.x, g.end.y);
  mouse(QEvent::MouseButtonPress, press);
  // The second move lays the path from its layers.
  int n = 0;
  for (; n < 2; ++n) mouse(QEvent::MouseMove, press + QPointF(3 * n + 3, -2 * n - 2));
  ASSERT_TRUE(view->previewShiftShown());
  enum Step { Move, Again, Margin, GuidesHidden, AnchorDropped };
  const Step steps[] = {Again, Move,         Again, Again, Margin,        Again,
                        Move,  GuidesHidden, Again, Move,  AnchorDropped, Again};
  std::vector<uint32_t> last = vxmFramePixels(*view);
  int kept = 0;
  for (const Step step : steps) {
    SCOPED_TRACE(n);
    view->pathEditState().peChromeRowsDrawn_ = -2;  // no frame yet
    if (step == Move) {
      ++n;
      mouse(QEvent::MouseMove, press + QPointF(3 * n, -2 * n));
    }
    if (step == Margin) view->setPageMargin(20);
    if (step == GuidesHidden) view->setGuidesHidden(true);
    if (step == AnchorDropped) view->peAnchorPressSelect(5, true);  // its grip turns white
    if (view->pathEditState().peChromeRowsDrawn_ == -2) view->renderNow();
    ASSERT_TRUE(view->peDragging);
    const int rows = view->pathEditState().peChromeRowsDrawn_;
    const std::vector<uint32_t> frame = vxmFramePixels(*view);
    // The same frame drawn whole by the same road.
    view->pathEditState().peChromeRowsKept = false;
    view->renderNow();
    view->pathEditState().peChromeRowsKept = true;
    const std::vector<uint32_t> whole = vxmFramePixels(*view);
    ASSERT_EQ(frame.size(), whole.size());
    size_t differing = 0, changed = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i], changed += whole[i] != last[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(view->previewShiftShown());
    if (step == Again) {
      EXPECT_EQ(changed, 0u);
      kept += rows == 0;
    } else {
      EXPECT_GT(changed, 0u);
      EXPECT_EQ(rows, h);
    }
    last = whole;
  }
  EXPECT_EQ(kept, int(std::count(std::begin(steps), std::end(steps), Again)));
  mouse(QEvent::MouseButtonRelease, press + QPointF(3 * n, -2 * n));
  EXPECT_EQ(model->undoLabel(), "Move path point");
}

// The move-all outline is flattened once and moved each frame: frames equal
// the outline read and flattened each frame, also after an edit of the path
// made during the gesture.
TEST_F(PathEditViewTest, TheMoveAllOutlineIsMovedAndFollowsAnEdit) {
  const uint64_t nid = el("c")->nid;
  view->enterPathEditNode(nid);
  ASSERT_TRUE(view->peSelectAllAnchorsOfNode(nid, true));
  view->peMoveAll = true;
  auto grabbed = [&](bool plain) {
    view->pathEditState().peMarksByLevels = plain;
    return framePixels();
  };
  const std::vector<uint32_t> still = grabbed(false);
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    if (step == 2) {
      svgscene::Scene& scene = *model->masterScene();
      svgscene::Transaction tx = scene.begin("Edit");
      tx.set_attr(nid, "d", std::string("M 20 150 C 20 100 90 100 90 150"));
      scene.commit(tx);
      vxmDrainMainQueue();
    }
    view->peMoveAllDelta = {12.5 + 7 * step, -3.25 * step};
    const std::vector<uint32_t> moved = grabbed(false), plain = grabbed(true);
    ASSERT_EQ(moved.size(), plain.size());
    size_t differing = 0, fromStill = 0;
    for (size_t i = 0; i < moved.size(); ++i) differing += moved[i] != plain[i], fromStill += moved[i] != still[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(fromStill, 100u);  // the outline shows moved
  }
  view->peMoveAll = false;
}

// The move-all outline stroked between pixels keeps the rows of the frame
// under it and with it: a frame drawn again with it where it was keeps
// every row, one where a guide under it went draws the guide's rows again,
// and a move draws the rows the outline spans. Each frame is the frame
// stroking the outline whole gives.
TEST_F(PathEditViewTest, AMoveAllOutlineBetweenPixelsKeepsTheRowsThatStayed) {
  bindDrawing(pathEditSerpentineDrawing(
                  R"(stroke-width="6")",
                  R"(</g><g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title>)"
                  R"(<line id="gh" data-vxm-guide="1" x1="-1000" y1="62" x2="1000" y2="62"/>)"),
              800, 400);
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("z")->nid);
  ASSERT_TRUE(view->pathEdit);
  const int h = view->frameSurface() ? view->frameSurface()->height() : 0;
  svgscene::Point grip;
  ASSERT_TRUE(view->peMoveGripLocal(&grip));
  const QPointF press = at(grip.x, grip.y);
  mouse(QEvent::MouseButtonPress, press);
  // The first move draws the outline's layer at its offset (laid from it by whole pixels).
  mouse(QEvent::MouseMove, press + QPointF(4, 4));
  ASSERT_TRUE(view->peMoveAll);
  view->renderNow();
  ASSERT_TRUE(view->pathEditState().peMoveAllLaid_);
  enum Step { Move, Again, GuidesHidden, GuidesShown };
  const Step steps[] = {Move, Again, Again, GuidesHidden, Again, Move, GuidesShown, Move, Again};
  int n = 0;
  for (const Step step : steps) {
    SCOPED_TRACE(n);
    if (step == Move) {
      ++n;
      // A fifth and three tenths of a view point off whole pixels.
      mouse(QEvent::MouseMove, press + QPointF(4 + 3.2 * n, 5.3 - 2.3 * n));
    }
    if (step == GuidesHidden || step == GuidesShown) view->setGuidesHidden(step == GuidesHidden);
    view->renderNow();
    ASSERT_FALSE(view->pathEditState().peMoveAllLaid_);
    const int rows = view->pathEditState().peMoveAllRowsDrawn_;
    const std::vector<uint32_t> frame = vxmFramePixels(*view);
    view->keptFrames().keptRowsWhole = true;
    const std::vector<uint32_t> whole = framePixels();
    view->keptFrames().keptRowsWhole = false;
    ASSERT_EQ(frame.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += frame[i] != whole[i];
    EXPECT_EQ(differing, 0u);
    // The whole frame stood for the kept one: the next is drawn in rows again.
    if (step == Again) { EXPECT_EQ(rows, 0); }
    if (step == GuidesHidden || step == GuidesShown) { EXPECT_TRUE(rows > 0 && rows < h / 4) << rows; }
    // The first frame between pixels is drawn whole; the rows the outline spans after it.
    if (step == Move) { EXPECT_TRUE(n == 1 ? rows == h : rows > h / 8 && rows < h / 2) << rows; }
    view->renderNow();  // drawn again over the whole frame: kept
    EXPECT_EQ(view->pathEditState().peMoveAllRowsDrawn_, 0);
  }
  mouse(QEvent::MouseButtonRelease, press + QPointF(4 + 3.2 * n, 5.3 - 2.3 * n));
  vxmDrainMainQueue();
  EXPECT_EQ(model->undoLabel(), "Move path");
}

// A previewed drag hands the renderer the path data of the new text without
// its reading it: it must be what reading the text gives (the box too).
TEST_F(PathEditViewTest, ADraggedAnchorHandsTheRendererThePathItsTextReads) {
  bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
              R"(<path id="a" d="M 20 150 C 20 120 80 120 80 150 Q 100 170 120 150 A 10 12 20 0 1 140 150 Z L 5 -0")"
              R"( fill="none" stroke="#000"/></g></svg>)",
              800, 400);
  view->setActiveTool("directselect");
  const uint64_t nid = el("a")->nid;
  view->enterPathEditNode(nid);
  ASSERT_TRUE(view->pathEdit);
  auto expectFedAsRead = [&] {
    const svgscene::SceneRenderer* r = view->renderer();
    ASSERT_TRUE(r && r->pathCache && r->localBoundsCache);
    ASSERT_TRUE(r->pathCache->count(nid) && r->localBoundsCache->count(nid));
    const gfx::Path fed = r->pathCache->at(nid);
    const svgscene::PathData read = svgscene::node_path(*el("a"));
    const gfx::Path want = svgscene::to_skpath(read);
    EXPECT_EQ(fed.verbs(), want.verbs());
    EXPECT_EQ(fed.points(), want.points());
    EXPECT_EQ(fed.conicWeights(), want.conicWeights());
    EXPECT_EQ(r->localBoundsCache->at(nid).box, svgscene::path_bounds(read));
    // The outline reads the same data.
    const svgscene::PathData* outline = view->peEdgeGeometryOf(*el("a"));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(svgscene::to_skpath(*outline).points(), want.points());
    // The move grip sits in the middle of the box of the text read.
    const svgscene::Rect box = svgscene::path_bounds(read);
    svgscene::Point grip;
    ASSERT_TRUE(view->peMoveGripLocal(&grip));
    EXPECT_EQ(grip.x, (box.xmin + box.xmax) / 2);
    EXPECT_EQ(grip.y, (box.ymin + box.ymax) / 2);
  };
  for (int seg : {1, 2, 3}) {
    SCOPED_TRACE(seg);
    const VXMSegGeom g = vxm_raw_seg_geometry(view->peRaw)[size_t(seg)];
    view->peSeedAnchorDragSeg(seg, {g.end.x, g.end.y});
    view->applyPathEditDraft(7.25, -3.125 * seg, false, false, false);
    expectFedAsRead();
    // A second event writes again only the commands the anchor's move changes.
    view->applyPathEditDraft(-6.5, 4.75 * seg, false, false, false);
    expectFedAsRead();
    EXPECT_EQ(el("a")->attr("d"), vxm_raw_segments_to_d(view->peDraft));
    EXPECT_GT(view->pathEditState().peDraftText_.rewritten, 0u);
    EXPECT_LE(view->pathEditState().peDraftText_.rewritten, 3u);
    view->commitPathEdit();
  }
  EXPECT_EQ(model->undoLabel(), "Move path point");
  // So does the preview of turning selected anchors.
  view->setActiveTool("xrotate");
  view->peSelected = {1, 2};
  ASSERT_TRUE(view->xformPointsAvailable());
  const QPointF p = at(60, 100);
  mouse(QEvent::MouseButtonPress, p);
  for (const QPointF& step : {QPointF(-10, 10), QPointF(-14.5, 19.25)}) {
    const std::string was = el("a")->attr("d");
    mouse(QEvent::MouseMove, p + step);
    ASSERT_TRUE(view->previewOpen());
    EXPECT_NE(el("a")->attr("d"), was);
    expectFedAsRead();
  }
  mouse(QEvent::MouseButtonRelease, p + QPointF(-14.5, 19.25));
  EXPECT_FALSE(view->previewOpen());
}

TEST(PathEditPdfView, ADragOfTwoAnchorsReportsTheirSegments) {
  vxmTestApp();
  auto pdf = std::make_shared<FakePdfModel>();
  pdf->scene = std::make_shared<svgscene::Scene>(svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 200" width="400" height="200">)"
      R"(<path id="pp" data-vxm-nid="41" d="M 10 10 L 50 10 L 90 10 L 130 10 L 170 10 L 210 10" stroke="#000"/></svg>)"));
  VXMSkiaView view;
  vxmShowProxied(view, pdf, 800, 400);
  vxmDrainMainQueue();
  std::vector<std::string> reports;
  view.onNativePathEdit = [&](const std::string& nid, const std::string& segs, const std::string& kind, int num,
                              double dx, double dy, bool, const std::string& label) {
    reports.push_back(nid + " " + segs + " " + kind + " " + std::to_string(num) + " " +
                      std::to_string(std::lround(dx)) + " " + std::to_string(std::lround(dy)) + " " + label);
  };
  view.setActiveTool("directselect");
  view.enterPathEditNode(svgscene::find_element_by_id(*pdf->scene, "pp")->nid);
  ASSERT_TRUE(view.pathEdit);
  view.peSelected = {3, 5};
  view.peSeedAnchorDragSeg(3, {130, 10});
  view.peSelected = {3, 5};
  view.applyPathEditDraft(0, 20, false, false, false);
  view.commitPathEdit();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "41 3,5 anchor 0 0 20 Move path point");
  // The projected scene holds the data as written.
  EXPECT_EQ(svgscene::find_element_by_id(*pdf->scene, "pp")->attr("d"), "M 10 10 L 50 10 L 90 10 L 130 30 L 170 10 L 210 30");
}

}  // namespace

namespace {

const char* kAnchorCommandsDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<path id="sq" d="M 0 0 L 10 0 L 10 10 L 0 10 Z" fill="none" stroke="#000"/>)x"
    R"x(<path id="two" d="M 100 0 L 110 5" fill="none" stroke="#000"/>)x"
    R"x(<path id="three" d="M 200 0 L 250 0 L 300 50" fill="none" stroke="#000"/></g></svg>)x";

class AnchorCommandsViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kAnchorCommandsDoc, 800, 400);
    view->setActiveTool("directselect");
  }
  uint64_t nid(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id)->nid; }
  std::string d(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id)->attr("d"); }
  size_t steps() const { return model->masterScene()->history().cursor(); }
};

TEST_F(AnchorCommandsViewTest, EachCommandIsOneLabelledStep) {
  view->enterPathEditNode(nid("sq"));
  view->peSelected = {1};
  ASSERT_TRUE(view->filletSelectedCornersRadius(0));
  EXPECT_EQ(steps(), 0u);  // radius 0 changes nothing
  // Radius 8 at the corner (10, 0) of a 10 × 10 square: cut back 5, half the side.
  ASSERT_TRUE(view->filletSelectedCornersRadius(8));
  EXPECT_EQ(model->undoLabel(), "Round corners");
  EXPECT_NE(d("sq").find("5,0"), std::string::npos) << d("sq");
  EXPECT_NE(d("sq").find("10,5"), std::string::npos) << d("sq");
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  struct Case {
    const char* label;
    std::function<bool()> run;
  } cases[] = {
      {"Smooth", [&] { view->peSelected = {1}; return view->smoothSelectedAnchors(); }},
      {"Toggle Path Segment Type", [&] { view->peSelected = {1, 2}; return view->pathEditSetSegType(0); }},
      {"Toggle path open/close", [&] { view->peSelected = {2}; return view->pathEditOpenCloseSubpath(); }},
      {"Reorient path", [&] { view->peSelected = {2}; return view->pathEditReorientSubpath(); }},
      {"Clone path node(s)", [&] { view->peSelected = {1}; return view->pathEditCloneSelectedNodes(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    view->enterPathEditNode(nid("sq"));
    const size_t before = steps();
    ASSERT_TRUE(c.run());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(model->undoLabel(), c.label);
    ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
  }
}

TEST_F(AnchorCommandsViewTest, AverageJoinAndDeletes) {
  // Average "x" of (200, 0) and (300, 50): both at x = 250, y kept.
  view->enterPathEditNode(nid("three"));
  view->peSelected = {0, 2};
  ASSERT_TRUE(view->pathEditAverageSelectedPoints("x"));
  EXPECT_EQ(model->undoLabel(), "Average path points");
  EXPECT_EQ(d("three"), "M250,0L250,0L250,50");
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  view->enterPathEditNode(nid("three"));
  view->peSelected = {1};
  const size_t before = steps();
  EXPECT_TRUE(view->pathEditAverageSelectedPoints(""));  // one anchor: nothing
  EXPECT_EQ(steps(), before);
  view->peSelected = {0, 1, 2};
  EXPECT_FALSE(view->pathEditJoinSelectedAnchors());
  // Both anchors of a two-point path: the element goes, the session ends.
  view->enterPathEditNode(nid("two"));
  view->peSelected = {0, 1};
  ASSERT_TRUE(view->pathEditDeleteSelectedNodes());
  EXPECT_EQ(model->undoLabel(), "Delete Elements");
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "two"), nullptr);
  EXPECT_FALSE(view->pathEdit);
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  // A companion emptied by a delete goes in the same step.
  view->enterPathEditNode(nid("three"));
  ASSERT_TRUE(view->peAddCompanionNode(nid("two")));
  view->peSelected = {2};  // its end: the first two anchors stay
  view->peCo[0].selected = {0, 1};
  const size_t beforeDelete = steps();
  view->deletePathEditNodes();
  EXPECT_EQ(steps(), beforeDelete + 1);
  EXPECT_EQ(model->undoLabel(), "Delete node");
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "two"), nullptr);
  EXPECT_TRUE(view->peCo.empty());
  EXPECT_TRUE(view->pathEdit);
  EXPECT_EQ(d("three"), "M200,0L250,0");
}

}  // namespace
