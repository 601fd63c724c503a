// The ghost on the canvas: a resize drag that is not live draws the
// selection's outline at its new size in the accent colour with the pivot
// marker at the fixed point; the document itself stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/view/shift_layer.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kGhostDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="10" y="10" width="100" height="50" fill="#f00"/></g></svg>)x";

class GhostViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kGhostDoc, 800, 400);
    view->setActiveTool("select");
  }
  // Whether an accent-coloured pixel lies within two pixels of the world point
  // (a one-pixel line is blended with what lies under it at ratio 1).
  bool accentNear(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const uint32_t p = view->frameSurface()->getPixel(int(d.x) + dx, int(d.y) + dy);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (b > r + 0x30 && b > g + 0x10) return true;  // the accent, also blended over the paper
      }
    return false;
  }
  // The rect selected and its "e" grip dragged from x 110 to 160, not live: the ghost.
  void startResizeGhost(const svgscene::Node& r) {
    view->applySelectionNids({r.attr("data-vxm-nid")});
    view->captureOrigTransforms();
    view->gestureBaseBox = view->gestureBaseInk = {10, 10, 110, 60};
    view->downWorld = {110, 35};
    view->resizeDir = "e";
    view->resizing = true;
    view->updateResizeToWorld(160, 35, false, false);
    view->renderNow();
  }
};

TEST_F(GhostViewTest, ResizeDrawsTheOutlineAtTheNewSizeAndThePivot) {
  const svgscene::Node* r = svgscene::find_element_by_id(*view->scene(), "r");
  startResizeGhost(*r);
  ASSERT_TRUE(view->gestureGhost);
  EXPECT_TRUE(accentNear(160, 35));   // the ghost's right edge
  EXPECT_TRUE(accentNear(135, 10));   // its top edge beyond the rect
  EXPECT_TRUE(accentNear(10, 35));    // the pivot marker on the fixed edge
  EXPECT_FALSE(accentNear(135, 35));  // inside: the document, not outlines
  EXPECT_EQ(r->attr("width"), "100");
  const gfx::Matrix G = view->gestureGhostMatrixWorld();
  EXPECT_DOUBLE_EQ(G.a, 1.5);
  view->finishResize();
  EXPECT_FALSE(view->gestureGhost);
  EXPECT_EQ(r->attr("width"), "150");
}

// The outlines are measured once per gesture and mapped each frame: an edit
// of the selection during the gesture is measured again.
TEST_F(GhostViewTest, TheOutlineFollowsAnEditMadeDuringTheGesture) {
  const svgscene::Node* r = svgscene::find_element_by_id(*view->scene(), "r");
  startResizeGhost(*r);
  ASSERT_TRUE(view->gestureGhost);
  EXPECT_TRUE(accentNear(135, 10));
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(r->nid, "y", std::string("110"));
  scene.commit(tx);
  vxmDrainMainQueue();
  view->updateResizeToWorld(170, 35, false, false);
  view->renderNow();
  EXPECT_TRUE(accentNear(140, 110)) << "the top edge where the rect is now";
  EXPECT_FALSE(accentNear(140, 10)) << "nothing where it was";
}

// Every frame of a resize and a rotate ghost drawn over the last one equals
// the frame drawn whole: the ghost growing, shrinking, flipped across its
// fixed edge (crossing where it was), turned half round, its pivot moving,
// and a pan, an edit of another shape and the grid's tiles drawn again in
// between (each followed by a frame drawn whole); after the gesture ends
// nothing of it is left.
TEST_F(GhostViewTest, KeptGhostFramesEqualFramesDrawnWhole) {
  const std::string doc =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><g id="layer1"><title>Layer 1</title>)x"
      R"x(<rect x="0" y="0" width="400" height="300" fill="#e8f0e0"/>)x"
      R"x(<circle id="other" cx="300" cy="200" r="60" fill="#c9a" opacity="0.7"/>)x"
      R"x(<rect id="a" x="60" y="50" width="90" height="40" fill="#f00"/>)x"
      R"x(<circle id="b" cx="120" cy="150" r="33" fill="#0a0"/>)x"
      R"x(<rect id="c" x="170" y="70" width="50" height="30" transform="rotate(30 195 85)" fill="#00f"/>)x"
      R"x(<polyline id="d" points="40,220 90,120 140,230 190,110 240,240" fill="none" stroke="#000"/>)x"
      R"x(<path id="e" d="M 200 160 C 240 100 300 240 330 150 S 360 260 250 250 Z" fill="#fc0"/>)x"
      R"x(</g></svg>)x";
  // Each step, then a frame: m, a mouse move of the resize grip by x view
  // points; r, the rotation set to x degrees; c, the rotation's centre moved
  // by x world units; p, a pan; t, the grid's tiles drawn again; e, an edit
  // of shapes in and outside the selection; d, the view told of it (its
  // frame drawn when it hears); f, a frame with nothing changed;
  // u, the button released (the resize ends); o, the rotation ends.
  struct Step {
    char what;
    double x = 0;
  };
  const std::vector<Step> steps = {
      {'m', 30},  {'m', 45},  {'m', 80},  {'m', 20}, {'f'},      {'m', -60}, {'m', -150}, {'m', -90}, {'p'},
      {'m', -80}, {'m', 10},  {'t'},      {'m', 25}, {'e'},      {'d'},      {'m', 40},  {'u'},       {'r', 10},  {'r', 40},
      {'r', 95},  {'r', 180}, {'r', 181}, {'c', 7},  {'r', 200}, {'c', -30}, {'r', 330}, {'o'},
  };
  std::vector<std::vector<uint32_t>> frames[2];
  std::string kept;
  for (const bool road : {false, true}) {
    SCOPED_TRACE(road ? "kept" : "whole");
    bindDrawing(doc, 440, 330);
    view->setActiveTool("select");
    view->setGridVisible(true);
    view->setGridConfig(20, 2, 2, false, 0);
    view->keptFrames().ghostFrameKept = road;
    std::vector<std::string> nids;
    for (const char* id : {"a", "b", "c", "d", "e"})
      nids.push_back(svgscene::find_element_by_id(*view->scene(), id)->attr("data-vxm-nid"));
    view->applySelectionNids(nids);
    view->renderNow();
    const svgscene::Rect b = view->selectionCageBoxWorld();
    const QPointF grip = at(b.xmax, (b.ymin + b.ymax) / 2);
    mouse(QEvent::MouseButtonPress, grip);
    ASSERT_TRUE(view->resizing);
    for (const Step& s : steps) {
      const int before = view->keptFrames().ghostFramesKept_;
      switch (s.what) {
        case 'm':
          mouse(QEvent::MouseMove, grip + QPointF(s.x, 0));
          break;
        case 'r':
          view->rotating = view->gestureGhost = true;
          if (view->rotCx == 0) view->rotCx = (b.xmin + b.xmax) / 2, view->rotCy = (b.ymin + b.ymax) / 2;
          view->curAngle = s.x;
          break;
        case 'c':
          view->rotCx += s.x;
          break;
        case 'p':
          view->panByViewDelta({5, 3});
          break;
        case 't':
          view->setGridConfig(20, 1, 1, false, 0);
          break;
        case 'e': {
          // The frame before the view hears of it: the selection's edges move.
          svgscene::Scene& scene = *model->masterScene();
          svgscene::Transaction tx = scene.begin("Edit");
          tx.set_attr(svgscene::find_element_by_id(scene, "a")->nid, "x", std::string("75"));
          tx.set_attr(svgscene::find_element_by_id(scene, "other")->nid, "r", std::string("50"));
          scene.commit(tx);
          break;
        }
        case 'd':
          vxmDrainMainQueue();
          break;
        case 'u':
          mouse(QEvent::MouseButtonRelease, grip + QPointF(40, 0));
          break;
        case 'o':
          view->rotating = view->gestureGhost = false;
          break;
      }
      // A move of the grip and the release draw their own frame.
      if (s.what != 'm' && s.what != 'u') view->renderNow();
      frames[road].push_back(vxmFramePixels(*view));
      if (road) kept += view->keptFrames().ghostFramesKept_ > before ? 'K' : '.';
    }
    EXPECT_FALSE(view->gestureGhost);
  }
  // Whole for the first frame of each gesture, after a pan, tiles drawn
  // again and an edit, and once the gesture ends (the view hearing of the
  // edit draws its frame whole as it hears).
  EXPECT_EQ(kept, ".KKKKKKK.KK.K.KK..KKKKKKKK.");
  ASSERT_EQ(frames[0].size(), frames[1].size());
  for (size_t k = 0; k < frames[0].size(); ++k)
    EXPECT_TRUE(frames[0][k] == frames[1][k]) << "step " << k << " (" << steps[k].what << ")";
  // The ghost shows: the grown frame differs from the frame after the release.
  EXPECT_FALSE(frames[1][2] == frames[1][16]);
}

// Many crossing outlines (tilted rects, circles, a long polyline, some off
// the view) under a resize and a rotate ghost. The ghost's pen gives the same
// pixels on any count of threads, and looks as Cairo's stroke of them does:
// nearly every pixel Cairo's stroke colours mostly is the pen's, and the pen touches
// no pixel more than one away from one Cairo's stroke touches.
class GhostBandsTest : public VXMToolViewTest {};

TEST_F(GhostBandsTest, ThePenDrawsTheOutlinesOnAnyCountOfThreads) {
  std::string svg = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">)x"
                    R"x(<g id="layer1"><title>Layer 1</title>)x";
  for (int i = 0; i < 90; ++i) {
    const std::string x = std::to_string(-40 + (i * 37) % 430), y = std::to_string(-30 + (i * 53) % 330);
    if (i % 3 == 0)
      svg += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"" + std::to_string(8 + i % 40) + "\" fill=\"#0a0\"/>";
    else
      svg += "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + std::to_string(30 + (i * 7) % 90) +
             "\" height=\"" + std::to_string(20 + (i * 11) % 70) + "\" transform=\"rotate(" +
             std::to_string((i * 13) % 90) + " " + x + " " + y + ")\" fill=\"#c00\"/>";
  }
  svg += R"x(<polyline points="0,0 400,300 0,300 400,0 200,-50 200,350" fill="none" stroke="#000"/>)x";
  svg += "</g></svg>";
  bindDrawing(svg, 900, 700);
  view->setActiveTool("select");
  view->applySelectionNids(model->masterSelectAllNids(std::nullopt));
  ASSERT_EQ(view->selection().size(), 91u);
  struct Case {
    const char* name;
    bool rotate;
    double at;
  };
  const Case cases[] = {{"resize", false, 1.37}, {"rotate", true, 33.3}};
  const int w = view->frameSurface()->width(), h = view->frameSurface()->height();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const svgscene::Rect b = view->selectionCageBoxWorld();
    view->gestureGhost = false;
    view->renderNow();
    const std::vector<uint32_t> under = vxmFramePixels(*view);
    view->gestureGhost = true;
    if (k.rotate) {
      view->rotating = true;
      view->curAngle = k.at;
      view->rotCx = (b.xmin + b.xmax) / 2, view->rotCy = (b.ymin + b.ymax) / 2;
    } else {
      view->resizing = true;
      view->curSx = k.at, view->curSy = 1 / k.at, view->curAX = b.xmin, view->curAY = b.ymin;
    }
    view->keptFrames().keptRowsWhole = true;
    auto frame = [&](bool pen, int threads) {
      view->ghostMove().ghostPen = pen;
      view->ghostMove().ghostBandThreads = threads;
      view->renderNow();
      return vxmFramePixels(*view);
    };
    const std::vector<uint32_t> cairo = frame(false, 0);
    EXPECT_EQ(view->ghostMove().ghostBands_, 0);
    const std::vector<uint32_t> one = frame(true, 1);
    EXPECT_EQ(view->ghostMove().ghostBands_, 4);
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_TRUE(frame(true, threads) == one);
      EXPECT_EQ(view->ghostMove().ghostBands_, std::min(h / 32, 4 * threads));
    }
    // The look: the pen's pixels against Cairo's, both over the same frame.
    auto blue = [](uint32_t p) {
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
      return bl - std::max(r, g);
    };
    int strong = 0, missed = 0, touched = 0, stray = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        // Mostly covered by Cairo: the accent stands out of what lies under.
        if (blue(cairo[i]) - blue(under[i]) > 120) {
          ++strong;
          missed += blue(one[i]) - blue(under[i]) < 60;
        }
        if (one[i] == under[i]) continue;
        ++touched;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            const size_t j = size_t(yy) * size_t(w) + size_t(xx);
            near = cairo[j] != under[j];
          }
        stray += !near;
      }
    EXPECT_GT(strong, 2000);
    EXPECT_GT(touched, strong);
    // Where two lines each cover part of one pixel, the pen gives it the
    // larger part and Cairo the union: a few such pixels come out lighter.
    EXPECT_LE(missed, strong / 1000) << "of " << strong;
    EXPECT_EQ(stray, 0) << "of " << touched;
    view->keptFrames().keptRowsWhole = false;
    view->ghostMove().ghostPen = true;
    view->ghostMove().ghostBandThreads = 0;
    view->resizing = view->rotating = view->gestureGhost = false;
  }
}

}  // namespace

// A kept layer in blocks of a few pixels lays what the same layer kept as
// runs lays: runs shorter and longer than a block, gaps shorter than one
// (two runs in one block), a run at the kept part's right edge, fully and
// partly covered pixels; moved so that blocks are cut by every side of the
// frame, and moved off it.
TEST(ShiftBlocks, LayWhatTheRunsLay) {
  const int W = 61, H = 9;
  auto s = gfx::Surface::MakeRaster(W, H);
  ASSERT_TRUE(s);
  uint32_t* px = s->pixels();
  const size_t stride = s->rowBytes() / sizeof(uint32_t);
  // One opaque colour at a coverage: the colour times it, premultiplied.
  auto covered = [](uint32_t a) {
    auto ch = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | ch(0x4F) << 16 | ch(0x80) << 8 | ch(0xFF);
  };
  struct Run {
    int y, x, n;
  };
  const Run runs[] = {{0, 0, 1},  {0, 3, 2},  {0, 9, 8},   {0, 18, 9},  {1, 5, 3}, {1, 10, 1},
                      {1, 12, 20}, {2, 40, 21}, {3, 55, 6}, {5, 1, 60}, {7, 30, 1}, {8, 0, 2}, {8, 58, 3}};
  for (const Run& r : runs)
    for (int i = 0; i < r.n; ++i) px[size_t(r.y) * stride + size_t(r.x + i)] = covered(i % 3 ? 255 : 40 + 30 * (i % 7));
  const gfx::Rect region = gfx::Rect::LTRB(-20, -3, W - 20, H - 3);
  // Kept over all of it, and over a part that cuts the long runs.
  const VXMPixelRect part{0, 0, 58, H};
  for (const VXMPixelRect* p : {static_cast<const VXMPixelRect*>(nullptr), &part}) {
    VXMPreviewShiftLayer byRuns;
    VXMShiftBlocks byBlocks;
    ASSERT_TRUE(previewShiftKeep(*s, region, 1 << 20, &byRuns, p));
    ASSERT_TRUE(previewShiftKeepBlocks(*s, region, 1 << 20, &byBlocks, p));
    const int fw = 37, fh = 7;
    std::vector<uint32_t> frame(size_t(fw) * fh);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    for (auto [kx, ky] : {std::pair{0, 0}, {20, 3}, {23, 2}, {5, 1}, {25, 0}, {-30, 0}, {17, 5}, {0, -7}, {80, 0}, {-60, 3}}) {
      SCOPED_TRACE(std::to_string(kx) + "," + std::to_string(ky));
      std::vector<uint32_t> a = frame, b = frame;
      previewShiftLay(byRuns, a.data(), size_t(fw), fw, fh, kx, ky);
      previewShiftLayBlocks(byBlocks, b.data(), size_t(fw), fw, fh, kx, ky);
      EXPECT_EQ(a, b);
    }
  }
  // Past the cap nothing is kept.
  VXMShiftBlocks capped;
  EXPECT_FALSE(previewShiftKeepBlocks(*s, region, 64, &capped));
  EXPECT_TRUE(capped.blocks.empty() && capped.px.empty() && !capped.valid);
}
