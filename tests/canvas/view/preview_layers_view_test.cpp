// Live previews whose edit reaches across the view are drawn in layers: the
// rest of the drawing from pictures made once per gesture, the edited
// elements from the scene each frame. Every frame must show what a full
// redraw of the scene shows (the same view, its cached pictures dropped),
// editing chrome included; after the release and after undo too. Near
// edits, and edits under a group that composites its content, keep the
// patched road and show the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"
#include "scene/structure/symbols.h"

namespace {

// A zigzag across the whole page, shapes under and over it, and a gradient
// four rects across the page share.
std::string previewLayersDoc(const char* pathWrapOpen, const char* pathWrapClose, const std::string& pathD,
                             const char* pathLook = R"x(fill="none" stroke="#103060" stroke-width="6")x") {
  return std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><defs>)x"
                     R"x(<linearGradient id="shared"><stop offset="0" stop-color="#f80"/><stop offset="1" stop-color="#08f"/></linearGradient>)x"
                     R"x(</defs><g id="layer1"><title>Layer 1</title>)x"
                     R"x(<rect x="10" y="10" width="380" height="280" fill="#dde8f0"/>)x"
                     R"x(<circle cx="120" cy="140" r="50" fill="#c03030"/>)x") +
         pathWrapOpen + R"x(<path id="long" )x" + pathLook + R"x( d=")x" + pathD + "\"/>" +
         pathWrapClose +
         R"x(<rect id="over" x="200" y="60" width="80" height="160" fill="#30a050" opacity="0.8"/>)x"
         R"x(<rect id="g1" x="20" y="20" width="60" height="40" fill="url(#shared)"/>)x"
         R"x(<rect id="g2" x="320" y="20" width="60" height="40" fill="url(#shared)"/>)x"
         R"x(<rect id="g3" x="20" y="240" width="60" height="40" fill="url(#shared)"/>)x"
         R"x(<rect id="g4" x="320" y="240" width="60" height="40" fill="url(#shared)"/></g></svg>)x";
}

constexpr const char* kPreviewLayersZigzag = "M20,30 L380,80 L20,130 L380,180 L20,230 L380,280";

class PreviewLayersViewTest : public VXMToolViewTest {
 protected:
  void load(const std::string& svg) {
    bindDrawing(svg, 800, 600);
    loaded = *model->serializeMasterForSave();
    vxmHidePageChrome(*view);
    vxmSettleAndRender(*view);
  }
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  // The document with the long path of that data and look, panned by pan
  // view points, the path opened with direct selection.
  void editLongPath(const std::string& d, const char* look, QPointF pan = {}, int zoomIn = 0) {
    load(previewLayersDoc("", "", d, look));
    for (int i = 0; i < zoomIn; ++i) view->zoomInStep();
    if (pan != QPointF() || zoomIn > 0) {
      view->panByViewDelta({pan.x(), pan.y()});
      vxmSettleAndRender(*view);
    }
    view->setActiveTool("directselect");
    view->enterPathEditNode(el("long")->nid);
  }
  // What the view shows now against what it shows once every cached
  // picture is dropped and the frame drawn from the scene again.
  void expectFullRedrawLooksTheSame(const std::string& step) {
    view->renderNow();
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    view->refreshAfterExternalPreviewNow();
    EXPECT_FALSE(view->previewLayersActive()) << step;
    const QImage full = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), full.size());
    const VXMPixelDiff d = vxmComparePixelsWith(
        shown.width(), shown.height(), [&](int x, int y) { return uint32_t(shown.pixel(x, y)); },
        [&](int x, int y) { return uint32_t(full.pixel(x, y)); });
    EXPECT_TRUE(d.acceptable()) << step << ": " << d.describe();
  }
  void undoToLoaded() {
    while (model->canUndo()) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
    expectFullRedrawLooksTheSame("undone");
  }
  // Drags the long path's anchor at (380, 80) by the steps, checking each frame.
  void dragAnchor(std::vector<QPointF> steps, bool layeredExpected) {
    view->setActiveTool("directselect");
    view->enterPathEditNode(el("long")->nid);
    ASSERT_TRUE(view->pathEdit);
    const QPointF p = at(380, 80);
    mouse(QEvent::MouseButtonPress, p);
    for (const QPointF& s : steps) {
      mouse(QEvent::MouseMove, p + s);
      ASSERT_TRUE(view->previewOpen());
      EXPECT_EQ(view->previewLayersActive(), layeredExpected) << s.x();
      expectFullRedrawLooksTheSame("drag by " + std::to_string(s.x()));
    }
    mouse(QEvent::MouseButtonRelease, p + steps.back());
    vxmDrainMainQueue();
    EXPECT_FALSE(view->previewOpen());
    EXPECT_FALSE(view->previewLayersActive());
    EXPECT_EQ(model->undoLabel(), "Move path point");
    expectFullRedrawLooksTheSame("released");
  }
  std::string loaded;
};

TEST_F(PreviewLayersViewTest, AnAnchorDragAcrossThePageShowsWhatAFullRedrawShows) {
  load(previewLayersDoc("", "", kPreviewLayersZigzag));
  dragAnchor({{-20, 10}, {-120, 60}, {-300, 140}}, true);
  undoToLoaded();
}

// Rows of cubics 10 units long with handles 4 units off the row, over
// x0 … x0 + 160, 20 units apart: rows rows running down from y = 40, or up
// from y = 260; 16 curves a row.
std::string previewLayersSerpentine(double x0, bool up, bool start, int rows = 12) {
  std::string d;
  char buf[128];
  for (int k = 0; k < rows; ++k) {
    const int row = up ? 11 - k : k;
    const double y = 40 + row * 20;
    const bool right = (k % 2 == 0) != up;
    const double from = right ? x0 : x0 + 160, dir = right ? 10 : -10;
    std::snprintf(buf, sizeof buf, "%s%g,%g", start && k == 0 ? "M" : "L", from, y);
    d += buf;
    for (int i = 0; i < 16; ++i) {
      const double x = from + i * dir;
      std::snprintf(buf, sizeof buf, " C%g,%g %g,%g %g,%g", x + dir * 0.3, y - 4, x + dir * 0.7, y + 4, x + dir, y);
      d += buf;
    }
  }
  return d;
}

// The one edited path of a layered drag is drawn again only in the rows its
// moved segments reach, over the kept pixels of the others: each frame must
// be the frame drawn whole, pixel for pixel, with strokes whose miters and
// caps reach across the rows drawn, a filled closed path whose closing line
// moves with its first anchor, and a view that shows only part of the path.
TEST_F(PreviewLayersViewTest, AnEditedPathDrawnOnlyWhereItChangedIsTheFrameDrawnWhole) {
  struct Case {
    const char* name;
    std::string d;
    const char* look;
    QPointF anchor;  // world
    QPointF pan;     // view points
  };
  const std::string open = previewLayersSerpentine(30, false, true) + previewLayersSerpentine(210, true, false);
  // Two rows of sharp teeth (60 lines each) whose miters reach 7 times half
  // the width out of their tips.
  std::string teeth;
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i <= 60; ++i)
      teeth += (i == 0 ? (row == 0 ? "M" : " L") : " L") + std::to_string(30 + 5.6 * i) + "," +
               std::to_string(100 * (row + 1) + (i % 2 ? 20 : 0));
  const Case cases[] = {
      {"miter joins", teeth, R"x(fill="none" stroke="#103060" stroke-width="6" stroke-miterlimit="10")x",
       {30 + 5.6 * 30, 100}, {}},
      {"smooth joins", open, R"x(fill="none" stroke="#103060" stroke-width="6")x", {110, 140}, {}},
      // Ending at (210, 60): the closing line to the first anchor reaches
      // rows its first curve does not.
      {"filled and closed, its first anchor",
       previewLayersSerpentine(30, false, true) + previewLayersSerpentine(210, true, false, 11) + " Z",
       R"x(fill="#e0c040" fill-opacity="0.7" stroke="#103060" stroke-width="3" stroke-linejoin="round")x"
       R"x( stroke-linecap="square")x",
       {30, 40}, {}},
      {"running off the view", open, R"x(fill="none" stroke="#601030" stroke-width="2.5")x", {290, 200},
       {-250, -180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editLongPath(c.d, c.look, c.pan);
    ASSERT_TRUE(view->pathEdit);
    // The path's outline is chrome laid from its kept pixels on a frame
    // drawn again unchanged (within a level of stroking it): not compared here.
    view->setSelectionEdgesHidden(true);
    const QPointF p = at(c.anchor.x(), c.anchor.y());
    mouse(QEvent::MouseButtonPress, p);
    gfx::Surface* s = view->frameSurface();
    auto pixels = [&] { return vxmFramePixels(*view); };
    // The first frame of the gesture draws the path whole.
    mouse(QEvent::MouseMove, p + QPointF(7, 5));
    ASSERT_TRUE(view->previewLayersActive());
    EXPECT_EQ(view->layeredPreviews().previewBandRowsDrawn_, s->height());
    std::vector<uint32_t> before = pixels();
    for (const QPointF& step : {QPointF(13, -9), QPointF(-4, 17), QPointF(-4.5, 17.25)}) {
      mouse(QEvent::MouseMove, p + step);  // draws the frame
      ASSERT_TRUE(view->previewLayersActive());
      const int rows = view->layeredPreviews().previewBandRowsDrawn_;
      const std::vector<uint32_t> mended = pixels();
      // Drawn again unchanged: every row kept, no tile laid, the same frame.
      view->renderNow();
      EXPECT_EQ(view->layeredPreviews().previewBandRowsDrawn_, 0) << step.x();
      EXPECT_TRUE(pixels() == mended) << step.x();
      view->layeredPreviews().previewBandWhole = true;
      view->renderNow();
      view->layeredPreviews().previewBandWhole = false;
      const std::vector<uint32_t> whole = pixels();
      ASSERT_EQ(mended.size(), whole.size());
      size_t differing = 0, moved = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += mended[i] != whole[i];
      for (size_t i = 0; i < before.size(); ++i) moved += before[i] != whole[i];
      EXPECT_EQ(differing, 0u) << step.x();
      // Only some rows were drawn, and the drag shows.
      EXPECT_GT(rows, 0) << step.x();
      EXPECT_LT(rows, s->height() / 3) << step.x();
      EXPECT_GT(moved, 20u) << step.x();
      before = whole;
    }
    mouse(QEvent::MouseButtonRelease, p + QPointF(-4.5, 17.25));
    vxmDrainMainQueue();
    EXPECT_EQ(model->undoLabel(), "Move path point");
    expectFullRedrawLooksTheSame("released");
    undoToLoaded();
  }
}

// With miter joins a segment moved moves the point that ends its
// neighbour's outer edge, and that edge's slope with it: pixels along the
// whole neighbour come out a level apart, far from the moved segment. A
// short segment after a long shallow line, its end dragged in small steps:
// each mended frame must still be the frame drawn whole, the rows drawn
// again reaching along the long line, and fewer than half the view.
TEST_F(PreviewLayersViewTest, AMovedSegmentsMiterNeighbourIsDrawnAgainAlongAllItsLength) {
  // Lines across the page first, so that the edit reaches across the view.
  editLongPath("M20,30 L380,40 L20,200 L300,250 L320,235",
               R"x(fill="none" stroke="#103060" stroke-width="3" stroke-miterlimit="10")x");
  ASSERT_TRUE(view->pathEdit);
  view->setSelectionEdgesHidden(true);
  const QPointF p = at(320, 235);
  mouse(QEvent::MouseButtonPress, p);
  mouse(QEvent::MouseMove, p + QPointF(0.5, 0.5));
  ASSERT_TRUE(view->previewLayersActive());
  int mended = 0;
  for (int k = 1; k <= 24; ++k) {
    const QPointF step(0.5 + 0.37 * k, 0.5 - 0.23 * k);
    mouse(QEvent::MouseMove, p + step);  // draws the frame
    ASSERT_TRUE(view->previewLayersActive());
    const int rows = view->layeredPreviews().previewBandRowsDrawn_;
    const std::vector<uint32_t> shown = vxmFramePixels(*view);
    view->layeredPreviews().previewBandWhole = true;
    view->renderNow();
    view->layeredPreviews().previewBandWhole = false;
    const std::vector<uint32_t> whole = vxmFramePixels(*view);
    ASSERT_EQ(shown.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += shown[i] != whole[i];
    EXPECT_EQ(differing, 0u) << k;
    mended += rows > 0 && rows < view->frameSurface()->height() / 2;
  }
  EXPECT_GE(mended, 20);
  mouse(QEvent::MouseButtonRelease, p + QPointF(9.38, -5.02));
  vxmDrainMainQueue();
  EXPECT_EQ(model->undoLabel(), "Move path point");
  undoToLoaded();
}

// Anchors of a long path turned with the rotate tool: the frame on the
// surface is the last one, and only the rows the turned segments, the outline
// and the grips reach are drawn again over it (tiles, path, outline, grips),
// the strokes there bridged past the runs of segments far from those rows;
// the move grip, once the pixels under it are kept, is put back and stamped
// at its new place without rows of its own.
// Each frame must be the frame drawn whole, pixel for pixel, for sharp miters
// that overlap their neighbours, round and square caps, a view zoomed in and
// one that shows only part of the path. Another tool mid-drag puts the path
// back.
TEST_F(PreviewLayersViewTest, TurnedAnchorsAreDrawnOnlyInTheRowsTheyReachAsTheFrameDrawnWhole) {
  struct Case {
    const char* name;
    std::string d;
    const char* look;
    int firstSeg, lastSeg;  // the anchors turned
    QPointF pan;            // view points
    int zoomIn;
  };
  const std::string open = previewLayersSerpentine(30, false, true) + previewLayersSerpentine(210, true, false);
  // Two rows of sharp teeth (60 lines each) joined by a long diagonal.
  std::string teeth;
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i <= 60; ++i)
      teeth += (i == 0 && row == 0 ? "M" : " L") + std::to_string(30 + 5.6 * i) + "," +
               std::to_string(100 * (row + 1) + (i % 2 ? 20 : 0));
  const Case cases[] = {
      {"miter joins", teeth, R"x(fill="none" stroke="#103060" stroke-width="6" stroke-miterlimit="10")x", 26, 34,
       {}, 0},
      {"miter joins, zoomed in", teeth, R"x(fill="none" stroke="#103060" stroke-width="6" stroke-miterlimit="10")x",
       28, 32, {}, 1},
      {"round caps and joins", open,
       R"x(fill="none" stroke="#103060" stroke-width="4" stroke-linecap="round" stroke-linejoin="round")x", 1, 16,
       {}, 0},
      {"square caps, zoomed in", open, R"x(fill="none" stroke="#601030" stroke-width="3" stroke-linecap="square")x",
       40, 52, {}, 2},
      {"running off the view", open, R"x(fill="none" stroke="#601030" stroke-width="2.5")x", 150, 170,
       {-250, -180}, 0},
  };
  // Frames that put the pixels under the move grip back where it was and
  // stamped it at its new place, drawing no rows for it.
  int movedGripPutBack = 0;
  for (const Case& c : cases) {
    // The round caps' drag ends with another tool.
    const bool switched = &c == &cases[2];
    // Every other case draws the edited path in bands of 3 rows on the tile
    // threads (even on one processor); the others as the processors decide.
    const bool banded = (&c - cases) % 2 == 0;
    SCOPED_TRACE(c.name);
    editLongPath(c.d, c.look, c.pan, c.zoomIn);
    view->pathEditState().pePathBandRows = banded ? 3 : 0;
    ASSERT_TRUE(view->pathEdit);
    view->peSelected.clear();
    for (int seg = c.firstSeg; seg <= c.lastSeg; ++seg) view->peSelected.push_back(seg);
    view->setActiveTool("xrotate");
    ASSERT_TRUE(view->xformPointsAvailable());
    gfx::Point pivot;
    ASSERT_TRUE(view->currentXformPivotWorld(&pivot));
    gfx::Surface* s = view->frameSurface();
    auto pixels = [&] { return vxmFramePixels(*view); };
    const QPointF p = at(pivot.x + 60, pivot.y);
    const std::string pressed = el("long")->attr("d");
    mouse(QEvent::MouseButtonPress, p);
    mouse(QEvent::MouseMove, p + QPointF(0, 6));
    ASSERT_TRUE(view->previewLayersActive());
    std::vector<uint32_t> before = pixels();
    int keptFrames = 0, putBack = 0;
    const int64_t inPlaceBefore = view->pathEditState().peFedPathsInPlace_;
    for (const QPointF step : {QPointF(-1, 9), QPointF(-2, 13.5), QPointF(0, 4.25), QPointF(1, -6)}) {
      mouse(QEvent::MouseMove, p + step);  // draws the frame
      ASSERT_TRUE(view->previewOpen());
      const int rows = view->pathEditState().peChromeRowsDrawn_, bands = view->pathEditState().pePathBandsDrawn_;
      putBack += view->pathEditState().peMoveGripPutBack_;
      const std::vector<uint32_t> kept = pixels();
      // The frame drawn whole stands for this one: the next is drawn over it.
      view->layeredPreviews().previewBandWhole = view->keptFrames().keptRowsWhole = true;
      view->renderNow();
      view->layeredPreviews().previewBandWhole = view->keptFrames().keptRowsWhole = false;
      const std::vector<uint32_t> whole = pixels();
      ASSERT_EQ(kept.size(), whole.size());
      size_t differing = 0, moved = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += kept[i] != whole[i];
      for (size_t i = 0; i < before.size(); ++i) moved += before[i] != whole[i];
      EXPECT_EQ(differing, 0u) << step.y();
      EXPECT_GT(moved, 20u) << step.y();
      if (banded && rows > 0 && rows < s->height() / 2) { EXPECT_GE(bands, rows / 4); }
      keptFrames += rows > 0 && rows < s->height() / 2;
      before = whole;
    }
    // The frames were drawn in their changed rows only: the grip layer made
    // on the first frame leaves out the turned anchors and the move grip in
    // the middle of the path's box, and holds.
    EXPECT_EQ(keptFrames, 4);
    // Each event after the first wrote the renderer's path in place, in the
    // commands the turn moves.
    EXPECT_EQ(view->pathEditState().peFedPathsInPlace_ - inPlaceBefore, 4);
    movedGripPutBack += putBack;
    if (switched) {
      // Another tool mid-drag: the path as at the press, shown as a full redraw shows it.
      view->setActiveTool("directselect");
      EXPECT_EQ(el("long")->attr("d"), pressed);
      EXPECT_FALSE(view->previewOpen());
      expectFullRedrawLooksTheSame("another tool");
      mouse(QEvent::MouseButtonRelease, p + QPointF(1, -6));
      vxmDrainMainQueue();
      EXPECT_FALSE(model->canUndo());
      continue;
    }
    mouse(QEvent::MouseButtonRelease, p + QPointF(1, -6));
    vxmDrainMainQueue();
    EXPECT_EQ(model->undoLabel(), "Rotate points");
    EXPECT_EQ(view->pathEditState().peChromeRowsDrawn_, -1) << "the release draws the frame the plain way";
    expectFullRedrawLooksTheSame("released");
    undoToLoaded();
  }
  EXPECT_GE(movedGripPutBack, 8);
}

// A path whose anchors are all dragged together moves whole: its stroke and
// its outline are laid each frame from layers drawn once, shifted by the
// offset. At whole device pixels that must be, pixel for pixel, stroking the
// moved path afresh culled to the layers' region moved alike; the frame stays
// close to the one culled to the view. A moved region that no longer holds the
// view draws the layers again. Two paints (a fill under a stroke) round
// differently when laid, so such a path is drawn as before.
TEST_F(PreviewLayersViewTest, APathMovedWholeIsItsLayersLaidShiftedByWholePixels) {
  struct Case {
    const char* name;
    std::string d;
    const char* look;
    QPointF pan;  // view points
    int zoomIn;
    bool shifted;
    int worst;  // levels the layers may be off stroking afresh (see below)
  };
  const std::string open = previewLayersSerpentine(30, false, true) + previewLayersSerpentine(210, true, false);
  const std::string closed = open + " Z";
  const Case cases[] = {
      {"a stroke", open, R"x(fill="none" stroke="#103060" stroke-width="6")x", {}, 0, true, 0},
      {"a fill running off the view", closed, R"x(fill="#e0c040" stroke="none")x", {-250, -180}, 0, true, 0},
      {"a fill and a stroke", closed, R"x(fill="#e0c040" stroke="#103060" stroke-width="3")x", {}, 0, false, 0},
      // Zoomed in, the path's device coordinates are multiples of 1/64: the
      // moved path, off a whole pixel by the rounding of its moved numbers
      // (1e-9 of a pixel), has points on the other side of a rounding tie of
      // Cairo's 24.8 fixed point, and rows along them a level or two apart.
      {"a fill zoomed in", closed, R"x(fill="#e0c040" stroke="none")x", {}, 3, true, 2},
      // More set pixels than the view has: past the layers' memory cap.
      {"a fill over the whole region", closed, R"x(fill="#e0c040" stroke="none")x", {}, 6, false, 0},
  };
  // The offsets from the press, in view points: the first frame draws the
  // path (it has not been seen to move whole yet), the second draws the
  // layers, the last leaves their region.
  struct Step {
    QPointF by;
    int laid;
  };
  const Step steps[] = {{{7, 5}, 0}, {{13, -9}, 2}, {{-4, 17}, 1}, {{60, -45}, 1}, {{-1, 0}, 1}, {{300, 10}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editLongPath(c.d, c.look, c.pan, c.zoomIn);
    ASSERT_TRUE(view->pathEdit);
    ASSERT_TRUE(view->peSelectAllAnchorsOfNode(el("long")->nid, true));
    // An anchor well inside the view.
    QPointF p(-1, -1);
    for (const PEGrip& g : view->peGrips) {
      const QPointF v = at(g.pos.x, g.pos.y);
      if (!g.ctrl && v.x() > 100 && v.y() > 100 && v.x() < 700 && v.y() < 500) {
        p = v;
        break;
      }
    }
    ASSERT_GE(p.x(), 0);
    mouse(QEvent::MouseButtonPress, p);
    std::vector<uint32_t> before = vxmFramePixels(*view);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.by.x());
      mouse(QEvent::MouseMove, p + step.by);
      ASSERT_TRUE(view->previewLayersActive());
      ASSERT_TRUE(view->peDragging);
      EXPECT_EQ(view->layeredPreviews().previewShiftLaid_, c.shifted ? step.laid : 0);
      const std::vector<uint32_t> laid = vxmFramePixels(*view);
      view->layeredPreviews().previewShiftFresh = true;
      view->renderNow();
      view->layeredPreviews().previewShiftFresh = false;
      const std::vector<uint32_t> fresh = vxmFramePixels(*view);
      ASSERT_EQ(laid.size(), fresh.size());
      size_t moved = 0;
      for (size_t i = 0; i < laid.size(); ++i) moved += laid[i] != before[i];
      const int fw = view->frameSurface()->width();
      const VXMPixelDiff d = vxmComparePixelsWith(
          fw, view->frameSurface()->height(), [&](int x, int y) { return laid[size_t(y) * size_t(fw) + size_t(x)]; },
          [&](int x, int y) { return fresh[size_t(y) * size_t(fw) + size_t(x)]; });
      EXPECT_LE(d.worst, c.worst) << d.describe();
      EXPECT_GT(moved, 100u);
      before = laid;
    }
    // Against the frame drawn with the path stroked culled to the view.
    const std::vector<uint32_t> laid = vxmFramePixels(*view);
    view->layeredPreviews().previewShiftKept = false;
    view->renderNow();
    view->layeredPreviews().previewShiftKept = true;
    EXPECT_EQ(view->layeredPreviews().previewShiftLaid_, 0);
    const std::vector<uint32_t> whole = vxmFramePixels(*view);
    const int fw = view->frameSurface()->width();
    const VXMPixelDiff near = vxmComparePixelsWith(
        fw, view->frameSurface()->height(), [&](int x, int y) { return laid[size_t(y) * size_t(fw) + size_t(x)]; },
        [&](int x, int y) { return whole[size_t(y) * size_t(fw) + size_t(x)]; });
    EXPECT_TRUE(near.acceptable()) << near.describe();
    mouse(QEvent::MouseButtonRelease, p + steps[std::size(steps) - 1].by);
    vxmDrainMainQueue();
    EXPECT_FALSE(view->previewLayersActive());
    EXPECT_EQ(model->undoLabel(), "Move path point");
    expectFullRedrawLooksTheSame("released");
    undoToLoaded();
  }
}

// At a fraction of a device pixel the layers are laid at the nearest whole
// pixel; the release commits the path moved exactly.
TEST_F(PreviewLayersViewTest, APathMovedWholeByAFractionIsLaidAtTheNearestPixelAndCommittedExactly) {
  editLongPath(previewLayersSerpentine(30, false, true) + previewLayersSerpentine(210, true, false),
               R"x(fill="none" stroke="#103060" stroke-width="6")x");
  ASSERT_TRUE(view->pathEdit);
  ASSERT_TRUE(view->peSelectAllAnchorsOfNode(el("long")->nid, true));
  view->setSelectionEdgesHidden(true);  // the grips are drawn where the anchors are: left out
  const QPointF p = at(30, 40);
  mouse(QEvent::MouseButtonPress, p);
  mouse(QEvent::MouseMove, p + QPointF(7, 5));
  mouse(QEvent::MouseMove, p + QPointF(13, -9));
  ASSERT_EQ(view->layeredPreviews().previewShiftLaid_, 2);
  mouse(QEvent::MouseMove, p + QPointF(23, -9));
  const std::vector<uint32_t> whole = vxmFramePixels(*view);
  // 10.2 view points on from the layers' frame: 10.2 or 20.4 device pixels.
  const QPointF last = p + QPointF(23.2, -9);
  mouse(QEvent::MouseMove, last);
  EXPECT_EQ(view->layeredPreviews().previewShiftLaid_, 1);
  EXPECT_TRUE(vxmFramePixels(*view) == whole);
  view->layeredPreviews().previewShiftFresh = true;
  view->renderNow();
  view->layeredPreviews().previewShiftFresh = false;
  EXPECT_FALSE(vxmFramePixels(*view) == whole);  // stroked where it is, between the pixels
  mouse(QEvent::MouseButtonRelease, last);
  vxmDrainMainQueue();
  EXPECT_EQ(model->undoLabel(), "Move path point");
  const gfx::Point from = view->worldFromView({p.x(), p.y()}), to = view->worldFromView({last.x(), last.y()});
  double x = 0, y = 0;
  ASSERT_EQ(std::sscanf(el("long")->attr("d").c_str(), "M%lf,%lf", &x, &y), 2) << el("long")->attr("d");
  EXPECT_NEAR(x, 30 + (to.x - from.x), 1e-3);
  EXPECT_NEAR(y, 40 + (to.y - from.y), 1e-3);
  expectFullRedrawLooksTheSame("released");
  undoToLoaded();
}

// A move-all drag (a press on the edited path's stroke) shows the path's
// outline moved. Moved by whole device pixels it is laid from a layer drawn
// once: pixel for pixel the moved outline stroked afresh into the layer's
// region moved alike, and close to the outline stroked culled to the view;
// between pixels it is stroked as before. The release moves the path in one step.
TEST_F(PreviewLayersViewTest, TheMoveAllOutlineIsLaidShiftedByWholePixels) {
  // The path runs off the view.
  editLongPath(previewLayersSerpentine(30, false, true) + previewLayersSerpentine(210, true, false),
               R"x(fill="none" stroke="#103060" stroke-width="6")x", {-250, -180});
  ASSERT_TRUE(view->pathEdit);
  // The move grip, at the path's centre.
  svgscene::Point grip;
  ASSERT_TRUE(view->peMoveGripLocal(&grip));
  const QPointF p = at(grip.x, grip.y);
  mouse(QEvent::MouseButtonPress, p);
  ASSERT_TRUE(view->peMoveAll);
  struct Step {
    QPointF by;
    bool whole;
  };
  // The last step leaves the layer's region; the fraction is a fifth of a view point.
  const Step steps[] = {{{7, 5}, true}, {{13, -9}, true}, {{-4.2, 17}, false}, {{-4, 17}, true}, {{200, 10}, true}};
  std::vector<uint32_t> before = vxmFramePixels(*view);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.by.x());
    mouse(QEvent::MouseMove, p + step.by);
    view->renderNow();
    const std::vector<uint32_t> shown = vxmFramePixels(*view);
    const bool laid = view->pathEditState().peMoveAllLaid_;
    view->layeredPreviews().previewShiftFresh = true;
    view->renderNow();
    view->layeredPreviews().previewShiftFresh = false;
    const std::vector<uint32_t> fresh = vxmFramePixels(*view);
    view->pathEditState().peMoveAllLayerKept = false;
    view->renderNow();
    view->pathEditState().peMoveAllLayerKept = true;
    const std::vector<uint32_t> stroked = vxmFramePixels(*view);
    ASSERT_EQ(shown.size(), stroked.size());
    size_t differing = 0, moved = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != fresh[i], moved += shown[i] != before[i];
    EXPECT_GT(moved, 100u);
    const int fw = view->frameSurface()->width();
    const VXMPixelDiff near = vxmComparePixelsWith(
        fw, view->frameSurface()->height(), [&](int x, int y) { return shown[size_t(y) * size_t(fw) + size_t(x)]; },
        [&](int x, int y) { return stroked[size_t(y) * size_t(fw) + size_t(x)]; });
    if (step.whole) {
      EXPECT_TRUE(laid);
      EXPECT_EQ(differing, 0u);
      EXPECT_TRUE(near.acceptable()) << near.describe();
    } else {
      EXPECT_FALSE(laid);
      EXPECT_TRUE(near.exact()) << near.describe();
    }
    before = shown;
  }
  mouse(QEvent::MouseButtonRelease, p + steps[std::size(steps) - 1].by);
  vxmDrainMainQueue();
  EXPECT_EQ(model->undoLabel(), "Move path");
  expectFullRedrawLooksTheSame("released");
  undoToLoaded();
}

// A press held still opens no preview and no layers.
TEST_F(PreviewLayersViewTest, AGradientManyShapesShareDrawsTheirNewLookEachFrame) {
  load(previewLayersDoc("", "", kPreviewLayersZigzag));
  view->applySelectionNids({el("g1")->attr("data-vxm-nid")});
  view->setActiveTool("gradienttool");
  // The shared axis runs along g1's top edge: its end is at (80, 20).
  const QPointF p = at(80, 20);
  mouse(QEvent::MouseButtonPress, p);
  EXPECT_FALSE(view->previewLayersActive());
  for (const QPointF& s : {QPointF(-20, 10), QPointF(-40, 30)}) {
    mouse(QEvent::MouseMove, p + s);
    ASSERT_TRUE(view->previewOpen());
    EXPECT_TRUE(view->previewLayersActive());
    EXPECT_EQ(view->layeredPreviews().previewBandRowsDrawn_, view->frameSurface()->height());  // the moved end: drawn
    view->renderNow();
    EXPECT_EQ(view->layeredPreviews().previewBandRowsDrawn_, 0);  // nothing changed: the kept pixels
    expectFullRedrawLooksTheSame("gradient end moved by " + std::to_string(s.x()));
  }
  mouse(QEvent::MouseButtonRelease, p + QPointF(-40, 30));
  vxmDrainMainQueue();
  EXPECT_EQ(model->undoLabel(), "Gradient Tool");
  EXPECT_FALSE(view->previewLayersActive());
  expectFullRedrawLooksTheSame("released");
  undoToLoaded();
}

// Where drawing the edited path apart from the rest would change the
// result, or the edit stays near, the frames are patched as before.
TEST_F(PreviewLayersViewTest, CompositingGroupsAndNearEditsKeepThePatchedRoad) {
  struct Case {
    const char* name;
    const char* open;
    const char* close;
    const char* d;
    std::vector<QPointF> steps;
  };
  const Case cases[] = {
      {"group opacity", R"x(<g opacity="0.5">)x", "</g>", kPreviewLayersZigzag, {{-20, 10}, {-300, 140}}},
      {"group blend mode", R"x(<g style="mix-blend-mode:multiply">)x", "</g>", kPreviewLayersZigzag,
       {{-20, 10}, {-300, 140}}},
      {"a short path", "", "", "M340,70 L380,80 L370,95", {{-4, 3}, {-8, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(previewLayersDoc(c.open, c.close, c.d));
    dragAnchor(c.steps, false);
    undoToLoaded();
  }
}

// The model's own live preview (a colour or gradient dragged in a palette):
// the frame after each preview step, and after its rollback, shows what a
// full redraw shows. A colour is drawn where it touched, with no full draw
// between; a gradient adds a definition, whose reach is not known.
TEST_F(PreviewLayersViewTest, AModelPreviewIsDrawnWhereItTouchedAsAFullRedrawWould) {
  load(previewLayersDoc("", "", kPreviewLayersZigzag));
  const VXMStrings over = model->masterNidsForElementIds({"over"});
  const VXMStrings ramp = model->masterNidsForElementIds({"g2"});
  ASSERT_EQ(over.size(), 1u);
  // (A rollback tells the scene's observers itself: no refresh is asked.)
  const auto stepShowsAFullRedraw = [&](const std::string& step, bool patched = true, bool refresh = true) {
    const uint64_t fullDraws = view->renderer()->fullDraws;
    if (refresh) {
      view->refreshAfterExternalPreviewNow();
    } else {
      view->renderNow();
    }
    if (patched) {
      EXPECT_EQ(view->renderer()->fullDraws, fullDraws) << step << ": drawn whole";
    }
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    view->refreshPlacedGraphics();  // every cached picture dropped
    view->renderNow();
    const QImage full = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const VXMPixelDiff d = vxmComparePixelsWith(
        shown.width(), shown.height(), [&](int x, int y) { return uint32_t(shown.pixel(x, y)); },
        [&](int x, int y) { return uint32_t(full.pixel(x, y)); });
    EXPECT_TRUE(d.acceptable()) << step << ": " << d.describe();
    EXPECT_NE(shown.pixel(int(at(240, 140).x()), int(at(240, 140).y())), 0u) << step;
  };
  for (const char* colour : {"ff0000", "0000ff", "ffff00"}) {
    ASSERT_TRUE(model->masterSetColorPreview(over, std::string("fill"), std::string(colour)));
    stepShowsAFullRedraw(std::string("colour ") + colour);
  }
  // As a drag sends them: several steps between two frames, each only asking
  // for a frame; the frame patches once and shows the last step.
  for (const char* colour : {"00ff00", "ff00ff", "00ffff"}) {
    ASSERT_TRUE(model->masterSetColorPreview(over, std::string("fill"), std::string(colour)));
    view->refreshAfterExternalPreview();
  }
  stepShowsAFullRedraw("three steps, one frame", true, false);
  model->masterClearColorPreview();
  vxmDrainMainQueue();
  stepShowsAFullRedraw("rolled back", true, false);
  ASSERT_TRUE(model->masterSetGradientPreview(ramp, std::string("fill"), std::string("linear"), 45,
                                              std::string("pad"),
                                              nlohmann::json::parse(R"([{"offset":0,"color":"#000000"},)"
                                                                    R"({"offset":1,"color":"#ffffff"}])"),
                                              nullptr));
  stepShowsAFullRedraw("gradient");
  model->masterClearGradientPreview();
  vxmDrainMainQueue();
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);
}

}  // namespace
