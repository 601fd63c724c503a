// The commit of a move whose old and new places cover most of the view: the
// last live frame, or for a ghost move the layers drawn during the drag at
// the final offset, stands while the tiles are drawn again off the main
// thread, and what stands once they are in is what a fresh view draws. An
// edit, an undo, a pan or a zoom in between supersedes that work; closing
// the view in between joins its threads.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/renderer.h"

namespace {

// Translucent, overlapping shapes over the whole page, every other one a
// circle; the even ones move.
std::string commitSettleDoc() {
  std::string s =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><g id="layer1"><title>Layer 1</title>)x"
      R"x(<rect id="under" x="0" y="0" width="400" height="300" fill="#e8f0ff"/>)x";
  for (int i = 0; i < 48; ++i) {
    const int x = 10 + (i % 8) * 48, y = 10 + (i / 8) * 48;
    const std::string id = "s" + std::to_string(i);
    const char* fill = i % 3 == 0 ? "#c03020" : i % 3 == 1 ? "#2060c0" : "#20a040";
    if (i % 2)
      s += "<circle id=\"" + id + "\" cx=\"" + std::to_string(x + 25) + "\" cy=\"" + std::to_string(y + 25) +
           "\" r=\"30\" fill=\"" + fill + "\" fill-opacity=\"0.6\"/>";
    else
      s += "<rect id=\"" + id + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" width=\"50\" height=\"45\" fill=\"" + fill + "\" fill-opacity=\"0.7\"/>";
  }
  return s + "</g></svg>";
}

// Holds each tile drawn off the main thread until opened or until its work
// is cancelled (which joins the threads drawing it): however late a busy
// machine runs the main thread, no held work finishes on its own.
struct CommitSettleGate {
  std::atomic<bool> open{false};
  std::atomic<int> calls{0};
};

class CommitSettleTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(commitSettleDoc(), 640, 420);
    view->setActiveTool("select");
    view->setSmartGuides(false);
    view->setSnapToPoint(false);
    vxmHidePageChrome(*view);
    view->renderNow();
    // The ghost's layers below the frames' priority rather than on idle
    // processors only: on a busy machine those may not come for a while.
    view->ghostMove().ghostLayersIdle = false;
    gate = std::make_shared<CommitSettleGate>();
    view->ghostMove().settleTileHook = [g = gate] {
      ++g->calls;
      while (!g->open.load() && !VXMTileCache::laterCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  // What a new view of the scene shows at this view's zoom with the nodes selected.
  std::vector<uint32_t> freshViewFrame(const std::vector<std::string>& nids) {
    VXMSkiaView fresh;
    vxmShowBound(fresh, model, 640, 420);
    vxmHidePageChrome(fresh);
    vxmDrainMainQueue();
    fresh.setZoom(view->camera().zoom, view->camera().pan);
    fresh.applySelectionNids(nids);
    vxmSettleAndRender(fresh);
    return vxmFramePixels(fresh);
  }
  std::string nidOf(const std::string& id) const {
    const svgscene::Node* n = svgscene::find_by_id(view->scene()->root(), id);
    return n ? n->attr("data-vxm-nid") : std::string();
  }
  // A live drag of shapes (the even ones when none are given) by (dx, dy)
  // view points, released: the commit's tiles are then held by the gate.
  void liveMoveAndRelease(double dx, double dy, std::vector<int> shapes = {}) {
    if (shapes.empty())
      for (int i = 0; i < 48; i += 2) shapes.push_back(i);
    std::vector<std::string> nids;
    for (int i : shapes) nids.push_back(nidOf("s" + std::to_string(i)));
    view->applySelectionNids(nids);
    const QPointF p = at(35, 32);
    mouse(QEvent::MouseButtonPress, p);
    view->holdLiveArmed = true;
    mouse(QEvent::MouseMove, p + QPointF(dx / 2, dy / 2));
    mouse(QEvent::MouseMove, p + QPointF(dx, dy));
    view->renderNow();
    ASSERT_TRUE(view->liveMoveInFlight());
    mouse(QEvent::MouseButtonRelease, p + QPointF(dx, dy));
  }
  // The largest difference of a channel between two frames, and how many
  // pixels differ.
  static std::pair<int, size_t> worstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    size_t off = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      int d = 0;
      for (int k = 0; k < 32; k += 8) d = std::max(d, std::abs(int((a[i] >> k) & 255) - int((b[i] >> k) & 255)));
      worst = std::max(worst, d);
      off += d > 0;
    }
    return {worst, off};
  }
  // Opens the gate and runs the main queue until the tiles are in.
  void settle() {
    gate->open = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view->tiles().pendingWork() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      vxmDrainMainQueue();
    }
    EXPECT_FALSE(view->tiles().pendingWork());
    view->renderNow();
  }
  // The frame, without the selection's chrome.
  std::vector<uint32_t> shownPixels() {
    view->applySelectionNids({});
    vxmSettleAndRender(*view);
    return vxmFramePixels(*view);
  }
  // What a new view of the scene at this camera shows.
  std::vector<uint32_t> freshPixels() {
    VXMSkiaView fresh;
    vxmShowBound(fresh, model, 640, 420);
    vxmHidePageChrome(fresh);
    vxmDrainMainQueue();
    fresh.setZoom(view->camera().zoom, view->camera().pan);
    fresh.applySelectionNids({});
    vxmSettleAndRender(fresh);
    return vxmFramePixels(fresh);
  }
  static size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // After a release whose frame stands: it stands while the tiles are
  // drawn, also once the view heard of the commit from the main queue; the
  // tiles then replace it (within worst levels, -1: any, printed), the
  // settled frame is a fresh view's, and the undo shows the state before
  // again from the kept tiles.
  void standsThenSettles(const char* what, const char* road, int worst) {
    vxmDrainMainQueue();
    EXPECT_TRUE(view->tiles().pendingWork());
    view->renderNow();
    EXPECT_TRUE(view->settlingFromLiveFrame());
    const std::vector<uint32_t> interim = vxmFramePixels(*view);
    settle();
    EXPECT_FALSE(view->settlingFromLiveFrame());
    EXPECT_GT(gate->calls.load(), 0);
    // Every tile of the settled frame came from that work.
    EXPECT_EQ(view->tiles().lastStats().rasterised, 0);
    const auto [most, off] = worstDifference(interim, vxmFramePixels(*view));
    std::printf("%s: %s against the settled frame: %zu pixels differ, by %d levels at most\n", what, road, off, most);
    if (worst >= 0) { EXPECT_LE(most, worst); }
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
    const uint64_t again = view->generationsShownAgain();
    ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(view->generationsShownAgain(), again + 1);
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
  }
  // A ghost drag of shapes (as liveMoveAndRelease picks them) by (dx, dy)
  // view points, not released; its first frame starts the layers.
  void ghostDrag(double dx, double dy, std::vector<int> shapes = {}) {
    if (shapes.empty())
      for (int i = 0; i < 48; i += 2) shapes.push_back(i);
    std::vector<std::string> nids;
    for (int i : shapes) nids.push_back(nidOf("s" + std::to_string(i)));
    view->applySelectionNids(nids);
    dragAt = at(35, 32);
    mouse(QEvent::MouseButtonPress, dragAt);
    mouse(QEvent::MouseMove, dragAt + QPointF(dx / 2, dy / 2));
    mouse(QEvent::MouseMove, dragAt + QPointF(dx, dy));
    dragTo = dragAt + QPointF(dx, dy);
    view->renderNow();
    ASSERT_FALSE(view->liveMoveInFlight());
  }
  // Waits until the ghost's layers are drawn.
  void awaitGhostLayers() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view->ghostLayersRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(view->ghostLayersReady());
  }
  std::shared_ptr<CommitSettleGate> gate;
  QPointF dragAt, dragTo;
};

TEST_F(CommitSettleTest, TheLastLiveFrameStandsUntilTheTilesReplaceIt) {
  struct Case {
    const char* what;
    double dx, dy;  // view points
    std::vector<int> shapes;
    int worst;  // the largest difference the live frame may show, -1: any
  };
  const double bs = view->backingScale();
  const std::vector<Case> cases = {
      // Four shapes far apart, each in a paint band of its own, by whole
      // device pixels: the live frame differs by the rounding of its layers
      // only (2 levels measured at ratio 1, 8 at ratio 2).
      {"four shapes, whole pixels", 18 / bs, 11 / bs, {0, 15, 32, 47}, 8},
      // Every other shape: more bands than are kept apart, by part of a
      // pixel (the live frame's own approximations stand for a moment).
      {"interleaved shapes, part of a pixel", 20.3, 12.6, {}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gate->open = false;
    liveMoveAndRelease(k.dx, k.dy, k.shapes);
    EXPECT_EQ(model->undoLabel(), "Move");
    // The release's frame was the live one; the tiles are still being drawn,
    // also once the view heard of the commit from the main queue.
    EXPECT_TRUE(view->settlingFromLiveFrame());
    standsThenSettles(k.what, "the live frame", k.worst);
  }
}

// A marquee started while a commit's tiles are drawn is drawn whole until
// they are in (the tiles change under it); after that its frames are drawn
// over the last one, and equal the same frames drawn whole.
TEST_F(CommitSettleTest, AMarqueeDuringTheIntervalIsKeptOnlyOnceTheTilesAreIn) {
  liveMoveAndRelease(60, 40);
  vxmDrainMainQueue();
  ASSERT_TRUE(view->tiles().pendingWork());
  view->selectionChrome().antsTimeForTests = 0;
  // In the margin left of the page, where the marquee touches nothing
  // (nothing within the hit test's 3 units either).
  const double left = view->worldFromView({3, 3}).x;
  ASSERT_LT(left, -9);
  mouse(QEvent::MouseButtonPress, at(left + 2, 20));
  // While the tiles are drawn (the gate holds them) and in the
  // frame they come in with, the frame is drawn whole.
  int pendingFrames = 0;
  for (double y : {-1.0, 100.0, 160.0}) {
    if (y >= 0) mouse(QEvent::MouseMove, at(-5, y));
    const bool pending = view->tiles().pendingWork();
    pendingFrames += pending;
    view->renderNow();
    if (pending) {
      EXPECT_EQ(view->keptFrames().marqueeFramesKept_, 0) << y;
    }
  }
  EXPECT_GT(pendingFrames, 0);
  settle();
  for (double y : {200.0, 120.0, 250.0, 90.0}) {
    const int before = view->keptFrames().marqueeFramesKept_;
    mouse(QEvent::MouseMove, at(-5, y));
    view->renderNow();
    ASSERT_EQ(view->keptFrames().marqueeFramesKept_, before + 1) << y;
    const std::vector<uint32_t> kept = vxmFramePixels(*view);
    view->keptFrames().marqueeFrameKept = false;
    view->renderNow();
    EXPECT_TRUE(kept == vxmFramePixels(*view)) << y;
    // The frame after one drawn whole off the road is drawn whole and noted.
    view->keptFrames().marqueeFrameKept = true;
    view->renderNow();
  }
  EXPECT_TRUE(view->selection().empty());
  mouse(QEvent::MouseButtonRelease, at(-5, 90));
}

TEST_F(CommitSettleTest, WhatComesDuringTheIntervalSupersedesTheWork) {
  struct Case {
    const char* what;
    int action;  // 0 undo, 1 an edit of a shape, 2 a pan, 3 a zoom, 4 another live move
  };
  for (const Case& k : {Case{"undo", 0}, Case{"edit", 1}, Case{"pan", 2}, Case{"zoom", 3}, Case{"move", 4}}) {
    SCOPED_TRACE(k.what);
    gate->open = false;
    liveMoveAndRelease(24, 10);
    ASSERT_TRUE(view->settlingFromLiveFrame());
    EXPECT_TRUE(view->tiles().pendingWork());
    switch (k.action) {
      case 0:
        ASSERT_TRUE(model->undo());
        vxmDrainMainQueue();
        break;
      case 1: {
        svgscene::Scene& scene = *model->masterScene();
        svgscene::Transaction tx = scene.begin("Edit");
        tx.set_attr(svgscene::find_by_id(scene.root(), "s5")->nid, "fill", std::string("#10a0a0"));
        scene.commit(tx);
        vxmDrainMainQueue();
        break;
      }
      case 2:
        view->panByViewDelta(VXMViewPoint{37, -21});
        break;
      case 3:
        view->zoomInStep();
        break;
      case 4:
        view->renderNow();
        liveMoveAndRelease(-10, 6);
        ASSERT_TRUE(view->settlingFromLiveFrame());
        break;
    }
    view->renderNow();
    // Only a new live move's commit stands in its own live frame.
    EXPECT_EQ(view->settlingFromLiveFrame(), k.action == 4);
    settle();
    EXPECT_FALSE(view->settlingFromLiveFrame());
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
    // And back: the undo, or its redo, again shows what the scene draws.
    if (k.action == 0)
      ASSERT_TRUE(model->redo());
    else
      ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
    if (k.action == 0) { ASSERT_TRUE(model->undo()); }
    if (k.action == 4) { ASSERT_TRUE(model->undo()); }
    vxmDrainMainQueue();
    view->resetView();
    vxmSettleAndRender(*view);
  }
}

TEST_F(CommitSettleTest, AGhostMoveShowsItsLayersUntilTheTilesReplaceThem) {
  struct Case {
    const char* what;
    double dx, dy;  // view points
    std::vector<int> shapes;
    bool duplicate;  // Option held: copies move, the originals stay
    int worst;       // the largest difference the layers' frame may show, -1: any
  };
  const double bs = view->backingScale();
  // The first three rows of shapes: one paint band, below the others.
  std::vector<int> run;
  for (int i = 0; i < 24; ++i) run.push_back(i);
  const std::vector<Case> cases = {
      // By whole device pixels, the layers differ by their rounding only.
      {"a run of shapes, whole pixels", 18 / bs, 11 / bs, run, false, 8},
      // Each copy goes in above its own original; the layers lay all the
      // copies above all the originals.
      {"a run of shapes copied, whole pixels", -14 / bs, 9 / bs, run, true, -1},
      // Bands past the layers' budget are collapsed into one; every other
      // shape, by part of a pixel (the approximations stand for a moment).
      {"four shapes apart, whole pixels", 18 / bs, 11 / bs, {0, 15, 32, 47}, false, -1},
      {"interleaved shapes, part of a pixel", 20.3, 12.6, {}, false, -1},
  };
  // The moved shapes are recorded on threads of their own, a few to a thread.
  view->renderer()->recordApartElements = 2;
  const size_t apart = view->renderer()->recordedApart;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gate->open = false;
    // The moving layers' content is cut from the document's recording.
    const size_t cut = view->ghostSelectedPicturesCut();
    ghostDrag(k.dx, k.dy, k.shapes);
    EXPECT_GT(view->ghostSelectedPicturesCut(), cut);
    awaitGhostLayers();
    mouse(QEvent::MouseButtonRelease, dragTo, k.duplicate ? Qt::AltModifier : Qt::NoModifier);
    EXPECT_EQ(model->undoLabel(), k.duplicate ? "Duplicate" : "Move");
    EXPECT_FALSE(view->ghostLayersReady());  // used up by the release
    EXPECT_TRUE(view->settlingFromLiveFrame());
    standsThenSettles(k.what, "the ghost's layers", k.worst);
  }
  // (Copies go into their layer: that layer is recorded whole, on one thread.)
  EXPECT_EQ(view->renderer()->recordedApart, apart + cases.size() - 1);
}

TEST_F(CommitSettleTest, AGhostDragEndingBeforeItsLayersFinishesThemOrTakesTheTiles) {
  // The first tiles pass (the lower layer's over the view come first),
  // the others are held until opened.
  struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> calls{0};
    int passFirst = 0;
  };
  auto layersGate = std::make_shared<Gate>();
  view->ghostMove().ghostLayerTileHook = [g = layersGate] {
    if (++g->calls <= g->passFirst) return;
    while (!g->open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const double bs = view->backingScale();
  std::vector<int> run;
  for (int i = 0; i < 24; ++i) run.push_back(i);
  auto awaitHeld = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (layersGate->calls.load() <= layersGate->passFirst && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Every layer thread held in its turn (each counts once as it stops): the
    // count stands still for a while, however late a busy machine runs them.
    for (int seen = layersGate->calls.load(), still = 0; still < 100 && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int now = layersGate->calls.load();
      still = now == seen ? still + 1 : 0;
      seen = now;
    }
  };
  // Released while they are held past an eighth of their tiles: what is
  // left of them is drawn then, and their frame stands as for a longer drag.
  layersGate->passFirst = int(12 * bs * bs);
  ghostDrag(18 / bs, 11 / bs, run);
  awaitHeld();
  ASSERT_TRUE(view->ghostLayersRunning());
  ASSERT_GE(view->ghostLayersDone(), 0.125);
  std::thread opener([g = layersGate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    g->open = true;
  });
  mouse(QEvent::MouseButtonRelease, dragTo);
  opener.join();
  EXPECT_EQ(model->undoLabel(), "Move");
  EXPECT_FALSE(view->ghostLayersRunning());
  ASSERT_TRUE(view->settlingFromLiveFrame());
  standsThenSettles("a drag ending before its layers", "the layers finished at release", 8);
  // Released while they are held at their first tiles (barely begun), or
  // past their reach: no wait for them; the tiles are drawn before the frame.
  const double reach = std::ceil(std::max(view->camera().drawableW, view->camera().drawableH) / 8);
  for (const auto& [passFirst, dx] : {std::pair<int, double>{0, 18}, {int(12 * bs * bs), reach + 300}}) {
    SCOPED_TRACE(passFirst ? "past the reach" : "barely begun");
    layersGate->open = false;
    layersGate->calls = 0;
    layersGate->passFirst = passFirst;
    gate->open = false;
    ghostDrag(dx / bs, 0, run);
    awaitHeld();
    ASSERT_TRUE(view->ghostLayersRunning());
    const int held = layersGate->calls.load();
    mouse(QEvent::MouseButtonRelease, dragTo);
    EXPECT_EQ(model->undoLabel(), "Move");
    EXPECT_FALSE(view->settlingFromLiveFrame());
    EXPECT_FALSE(view->tiles().pendingWork());
    EXPECT_EQ(layersGate->calls.load(), held);  // still held: the release did not draw or wait on them
    layersGate->open = true;
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
    ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
  }
  // A drag that ends without a commit keeps them for the next drag of the
  // same selection; another tool drops them.
  layersGate->open = false;
  layersGate->passFirst = 0;
  ghostDrag(20, 12);
  ASSERT_TRUE(view->ghostLayersRunning());
  layersGate->open = true;
  view->pendingMove = view->dragMoved = false;
  mouse(QEvent::MouseButtonRelease, dragTo);
  view->renderNow();
  EXPECT_TRUE(view->ghostLayersRunning() || view->ghostLayersReady());
  view->setActiveTool("rect");
  view->renderNow();
  EXPECT_FALSE(view->ghostLayersRunning() || view->ghostLayersReady());
}

// A large selection left still under the selection tool has its layers
// drawn before any press: a drag of it released at once finds them. While
// frames keep coming (a pan), or under another tool, none are started.
TEST_F(CommitSettleTest, AStillSelectionHasItsLayersDrawnAheadOfItsDrag) {
  const double bs = view->backingScale();
  std::vector<std::string> nids;
  for (int i = 0; i < 24; ++i) nids.push_back(nidOf("s" + std::to_string(i)));
  // Frames for ms, as fast as they come: panning by a pixel each, or with
  // nothing changed (as hovering draws them).
  auto framesFor = [&](int ms, bool pan) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
      if (pan) view->panByViewDelta(VXMViewPoint{i % 2 ? 1.0 : -1.0, i % 2 ? 1.0 : -1.0});
      QCoreApplication::processEvents();
      view->renderNow();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  // Panning: the wait starts again at each frame.
  view->applySelectionNids(nids);
  view->renderNow();
  framesFor(400, true);
  EXPECT_FALSE(view->ghostLayersRunning() || view->ghostLayersReady());
  // Another tool: none either.
  view->setActiveTool("rect");
  framesFor(400, false);
  EXPECT_FALSE(view->ghostLayersRunning() || view->ghostLayersReady());
  // Frames that change nothing do not hold them back.
  view->setActiveTool("select");
  view->applySelectionNids(nids);
  framesFor(400, false);
  awaitGhostLayers();
  // The press and the drag's frames keep them; the release lays them.
  const QPointF p = at(35, 32), to = p + QPointF(18 / bs, 11 / bs);
  mouse(QEvent::MouseButtonPress, p);
  mouse(QEvent::MouseMove, p + QPointF(9 / bs, 6 / bs));
  mouse(QEvent::MouseMove, to);
  view->renderNow();
  EXPECT_TRUE(view->ghostLayersReady());
  mouse(QEvent::MouseButtonRelease, to);
  EXPECT_EQ(model->undoLabel(), "Move");
  ASSERT_TRUE(view->settlingFromLiveFrame());
  standsThenSettles("a still selection dragged", "the layers drawn ahead", 8);
}

// A nudge of a still selection (the model's pure translation) is shown
// from the layers drawn ahead, its chrome that of the state before moved;
// the edit is recorded and its tiles drawn after that frame, which they
// then replace with a fresh view's pixels, chrome included. Nudges that
// follow one another take the layers further on; an undo gives the
// drawing's text back, whether it comes before the edit was patched in or
// after.
TEST_F(CommitSettleTest, ANudgeIsShownFromTheLayersUntilItsTilesReplaceThem) {
  // A device pixel in document units.
  const double px = 1 / view->cameraMatrix().a;
  std::vector<std::string> nids;
  for (int i = 0; i < 24; ++i) nids.push_back(nidOf("s" + std::to_string(i)));
  const std::string before = *model->serializeMaster();
  // The layers drawn ahead, once the selection stood still (after the fit's
  // zoom gesture of a view just opened, too).
  auto stillSelection = [&] {
    view->applySelectionNids(nids);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!view->ghostLayersRunning() && !view->ghostLayersReady() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      view->renderNow();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    awaitGhostLayers();
  };
  // What a new view of the scene shows with the same selection.
  auto freshSelected = [&] { return freshViewFrame(nids); };
  // One nudge to its frame from the layers: the notice, then the frame.
  auto nudgeShown = [&](double dx, double dy) {
    const uint64_t shown = view->translationsFromLayers();
    EXPECT_TRUE(model->masterNudgeSelection(nids, dx, dy));
    // One turn of the main queue: the view hears of the edit.
    platform::MainQueue::shared().drain();
    EXPECT_EQ(view->translationsFromLayers(), shown + 1);
    EXPECT_TRUE(view->translationShownFromLayers());
    view->renderNow();
    EXPECT_TRUE(view->settlingFromLiveFrame());
    return vxmFramePixels(*view);
  };
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> nudges;  // document units, one frame each
    int worst;  // the largest difference the frame from the layers may show, -1: any
  };
  const std::vector<Case> cases = {
      // Whole device pixels: the layers differ by their rounding only, the
      // chrome moved by whole pixels is where it is measured.
      {"one nudge, whole pixels", {{10 * px, 0}}, 8},
      {"three nudges one after another", {{10 * px, 0}, {0, -10 * px}, {-4 * px, 6 * px}}, 8},
      {"a nudge by part of a pixel", {{1.3, 0.6}}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gate->open = false;
    stillSelection();
    for (const auto& [dx, dy] : k.nudges) {
      const std::vector<uint32_t> interim = nudgeShown(dx, dy);
      // The edit goes in after that frame; its tiles are held by the gate,
      // and the frame stands meanwhile.
      vxmDrainMainQueue();
      EXPECT_FALSE(view->translationShownFromLayers());
      EXPECT_TRUE(view->tiles().pendingWork());
      view->renderNow();
      EXPECT_TRUE(view->settlingFromLiveFrame());
      EXPECT_EQ(differing(vxmFramePixels(*view), interim), 0u);
      settle();
      gate->open = false;
      EXPECT_FALSE(view->settlingFromLiveFrame());
      EXPECT_EQ(view->tiles().lastStats().rasterised, 0);
      const std::vector<uint32_t> settled = vxmFramePixels(*view);
      EXPECT_EQ(differing(settled, freshSelected()), 0u);
      const auto [most, off] = worstDifference(interim, settled);
      std::printf("%s: the layers against the settled frame: %zu pixels differ, by %d levels at most\n", k.what, off,
                  most);
      if (k.worst >= 0) { EXPECT_LE(most, k.worst); }
    }
    for (size_t i = 0; i < k.nudges.size(); ++i) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    view->renderNow();
    EXPECT_EQ(*model->serializeMaster(), before);
    EXPECT_EQ(differing(vxmFramePixels(*view), freshSelected()), 0u);
  }
  // An undo while the frame from the layers stands, before the edit went in:
  // the state the tiles show comes back as it was; the redo is shown from
  // the layers again.
  gate->open = false;
  stillSelection();
  const std::vector<uint32_t> selected = vxmFramePixels(*view);
  nudgeShown(10 * px, 4 * px);
  const std::string nudged = *model->serializeMaster();
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  view->renderNow();
  EXPECT_FALSE(view->settlingFromLiveFrame());
  EXPECT_EQ(*model->serializeMaster(), before);
  EXPECT_EQ(differing(vxmFramePixels(*view), selected), 0u);
  ASSERT_TRUE(model->redo());
  platform::MainQueue::shared().drain();
  EXPECT_TRUE(view->translationShownFromLayers());
  view->renderNow();
  vxmDrainMainQueue();
  settle();
  EXPECT_EQ(*model->serializeMaster(), nudged);
  EXPECT_EQ(differing(vxmFramePixels(*view), freshSelected()), 0u);
  // A pan while the frame stands: the edit goes in before the pan's frame.
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  gate->open = false;
  stillSelection();
  nudgeShown(10 * px, 0);
  view->panByViewDelta(VXMViewPoint{12, 7});
  gate->open = true;
  vxmSettleAndRender(*view);
  EXPECT_FALSE(view->settlingFromLiveFrame());
  EXPECT_EQ(differing(vxmFramePixels(*view), freshSelected()), 0u);
  // The layers let go while the frame stands (none kept ahead any more):
  // the frames meanwhile are still the one the nudge showed.
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  gate->open = false;
  stillSelection();
  const std::vector<uint32_t> interim = nudgeShown(0, 10 * px);
  vxmDrainMainQueue();
  view->ghostMove().ghostLayersAhead = false;
  view->renderNow();
  EXPECT_FALSE(view->ghostLayersRunning() || view->ghostLayersReady());
  EXPECT_TRUE(view->settlingFromLiveFrame());
  EXPECT_EQ(differing(vxmFramePixels(*view), interim), 0u);
  view->ghostMove().ghostLayersAhead = true;
  settle();
  EXPECT_FALSE(view->settlingFromLiveFrame());
  EXPECT_EQ(differing(vxmFramePixels(*view), freshSelected()), 0u);
}

// A nudge pressed right after a new selection's frame, before the view was
// still: the layers start once that frame is presented, and what is left of
// them for the nudge's offset is drawn at the nudge (here on the main thread
// first: the layers' own threads wait for it). The frame stands until the
// tiles replace it with a fresh view's pixels; a second nudge at once (the
// layers then hold only the first offset) takes the tiles' road, one once
// the view is still again is laid from layers drawn anew; undo gives the
// drawing's text back.
TEST_F(CommitSettleTest, ANudgeRightAfterANewSelectionIsShownFromItsLayersFinishedThen) {
  const double px = 1 / view->cameraMatrix().a;
  std::vector<std::string> nids;
  for (int i = 0; i < 24; ++i) nids.push_back(nidOf("s" + std::to_string(i)));
  const std::string before = *model->serializeMaster();
  const std::thread::id mainThread = std::this_thread::get_id();
  auto mainDrew = std::make_shared<std::atomic<bool>>(false);
  // Fewer threads than the layers have tiles, so that some are left for the
  // main thread while the threads wait (as on a machine of few cores).
  view->ghostMove().ghostLayerThreads = 2;
  view->ghostMove().ghostLayerTileHook = [mainThread, mainDrew] {
    if (std::this_thread::get_id() == mainThread) {
      mainDrew->store(true);
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!mainDrew->load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  auto freshSelected = [&] { return freshViewFrame(nids); };
  struct Case {
    const char* what;
    int nudges;  // one after another, before the first went in (a second once still, for one)
  };
  for (const Case& k : {Case{"one nudge", 1}, Case{"a second nudge at once", 2}}) {
    SCOPED_TRACE(k.what);
    mainDrew->store(false);
    gate->open = false;
    view->applySelectionNids({});
    // After the fit's zoom gesture of a view just opened.
    vxmSettleAndRender(*view);
    vxmDrainMainQueue();
    ASSERT_FALSE(view->ghostLayersRunning() || view->ghostLayersReady());
    // The selection's frame; the layers start after it, before any wait.
    view->applySelectionNids(nids);
    view->renderNow();
    EXPECT_FALSE(view->ghostLayersRunning() || view->ghostLayersReady());
    platform::MainQueue::shared().drain();
    ASSERT_TRUE(view->ghostLayersRunning());
    const uint64_t shown = view->translationsFromLayers();
    ASSERT_TRUE(model->masterNudgeSelection(nids, 10 * px, 0));
    platform::MainQueue::shared().drain();
    EXPECT_TRUE(mainDrew->load());
    EXPECT_EQ(view->translationsFromLayers(), shown + 1);
    EXPECT_TRUE(view->translationShownFromLayers());
    view->renderNow();
    EXPECT_TRUE(view->settlingFromLiveFrame());
    const std::vector<uint32_t> interim = vxmFramePixels(*view);
    if (k.nudges == 2) {
      ASSERT_TRUE(model->masterNudgeSelection(nids, 0, 6 * px));
      platform::MainQueue::shared().drain();
      EXPECT_EQ(view->translationsFromLayers(), shown + 1);
      EXPECT_FALSE(view->translationShownFromLayers());
    }
    vxmDrainMainQueue();
    settle();
    gate->open = false;
    EXPECT_FALSE(view->settlingFromLiveFrame());
    const std::vector<uint32_t> settled = vxmFramePixels(*view);
    EXPECT_EQ(differing(settled, freshSelected()), 0u);
    if (k.nudges == 1) {
      const auto [most, off] = worstDifference(interim, settled);
      std::printf("%s: the layers finished at the nudge against the settled frame: %zu pixels differ, by %d levels "
                  "at most\n",
                  k.what, off, most);
      EXPECT_LE(most, 8);
      // Once the view is still again the layers are drawn anew (those
      // hurried held only that offset): the next nudge is laid from them.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
      while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        view->renderNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      awaitGhostLayers();
      ASSERT_TRUE(model->masterNudgeSelection(nids, 0, 6 * px));
      platform::MainQueue::shared().drain();
      EXPECT_EQ(view->translationsFromLayers(), shown + 2);
      vxmDrainMainQueue();
      settle();
      gate->open = false;
      EXPECT_EQ(differing(vxmFramePixels(*view), freshSelected()), 0u);
    }
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    view->renderNow();
    EXPECT_EQ(*model->serializeMaster(), before);
    EXPECT_EQ(differing(vxmFramePixels(*view), freshSelected()), 0u);
  }
}

TEST_F(CommitSettleTest, WhatComesDuringAGhostDragOrItsIntervalSupersedesTheLayers) {
  struct Case {
    const char* what;
    // During the drag: 0 an edit of the shape under all, 1 a pan, 2 a zoom,
    // 3 another selection; after the release: 4 an undo, 5 an edit.
    int action;
  };
  const double bs = view->backingScale();
  const size_t frame = size_t(view->camera().drawableW * view->camera().drawableH);
  std::vector<int> run;
  for (int i = 0; i < 24; ++i) run.push_back(i);
  auto recolourUnder = [&](const char* fill) {
    svgscene::Scene& scene = *model->masterScene();
    svgscene::Transaction tx = scene.begin("Edit");
    tx.set_attr(svgscene::find_by_id(scene.root(), "under")->nid, "fill", std::string(fill));
    scene.commit(tx);
    vxmDrainMainQueue();
  };
  for (const Case& k : {Case{"edit", 0}, Case{"pan", 1}, Case{"zoom", 2}, Case{"selection", 3},
                        Case{"undo in the interval", 4}, Case{"edit in the interval", 5}}) {
    SCOPED_TRACE(k.what);
    gate->open = false;
    ghostDrag(18 / bs, 11 / bs, run);
    awaitGhostLayers();
    switch (k.action) {
      case 0:
        recolourUnder("#10a0a0");
        break;
      case 1:
        view->panByViewDelta(VXMViewPoint{37, -21});
        break;
      case 2:
        view->zoomInStep();
        break;
      case 3:
        view->setSelectionByNids({nidOf("s0"), nidOf("s23")});
        break;
    }
    vxmSettleAndRender(*view);
    if (k.action == 3) {
      // The commit moves what was selected at the press: no layers for another selection.
      EXPECT_FALSE(view->ghostLayersRunning() || view->ghostLayersReady());
      mouse(QEvent::MouseButtonRelease, dragTo);
      EXPECT_FALSE(view->settlingFromLiveFrame());
    } else {
      // Layers drawn before a change no longer hold: they are drawn again
      // for the frame as it is now.
      awaitGhostLayers();
      mouse(QEvent::MouseButtonRelease, dragTo);
      ASSERT_TRUE(view->settlingFromLiveFrame());
      view->renderNow();
      const std::vector<uint32_t> interim = vxmFramePixels(*view);
      if (k.action == 4) {
        ASSERT_TRUE(model->undo());
        vxmDrainMainQueue();
      }
      if (k.action == 5) recolourUnder("#f0e0a0");
      view->renderNow();
      EXPECT_EQ(view->settlingFromLiveFrame(), k.action < 4);
      settle();
      if (k.action < 4) {
        const auto [worst, off] = worstDifference(interim, vxmFramePixels(*view));
        // After the zoom the offset falls on part of a device pixel: the
        // layers are off by up to half a pixel, but never the old picture.
        if (k.action == 2)
          EXPECT_LT(off, frame / 4) << worst << " levels at most";
        else
          EXPECT_LE(worst, 8) << off << " pixels differ";
      }
    }
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
    if (k.action != 4) { ASSERT_TRUE(model->undo()); }
    if (k.action == 0 || k.action == 5) { ASSERT_TRUE(model->undo()); }
    vxmDrainMainQueue();
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
    view->resetView();
    vxmSettleAndRender(*view);
  }
}

TEST_F(CommitSettleTest, ClosingTheViewDuringAGhostDragJoinsItsLayers) {
  auto layersGate = std::make_shared<CommitSettleGate>();
  view->ghostMove().ghostLayerTileHook = [g = layersGate] {
    ++g->calls;
    while (!g->open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ghostDrag(20, 12);
  ASSERT_TRUE(view->ghostLayersRunning());
  std::thread opener([g = layersGate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    g->open = true;
  });
  view.reset();
  opener.join();
  const int calls = layersGate->calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(layersGate->calls.load(), calls);
}

TEST_F(CommitSettleTest, ClosingTheViewDuringTheIntervalJoinsItsThreads) {
  liveMoveAndRelease(20, 12);
  ASSERT_TRUE(view->tiles().pendingWork());
  view.reset();
  const int calls = gate->calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gate->calls.load(), calls);  // nothing draws on after the view
  vxmDrainMainQueue();                   // a report of the work, if any, finds no view
}

}  // namespace
