// The commit of a live move whose old and new places cover most of the view:
// the last live frame stands while the tiles are drawn again off the main
// thread, and what stands once they are in is what a fresh view draws. An
// edit, an undo, a pan or a zoom in between supersedes that work; closing
// the view in between joins its threads.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <atomic>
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

// Holds each tile drawn off the main thread until opened (or 300 ms passed).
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
    gate = std::make_shared<CommitSettleGate>();
    view->settleTileHook = [g = gate] {
      ++g->calls;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (!g->open.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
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
  std::shared_ptr<CommitSettleGate> gate;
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
    const auto [worst, off] = worstDifference(interim, vxmFramePixels(*view));
    std::printf("%s: the live frame against the settled one: %zu pixels differ, by %d levels at most\n", k.what, off,
                worst);
    if (k.worst >= 0) EXPECT_LE(worst, k.worst);
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
    // Its undo shows the state before again, from the kept tiles.
    const uint64_t again = view->generationsShownAgain();
    ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(view->generationsShownAgain(), again + 1);
    EXPECT_EQ(differing(shownPixels(), freshPixels()), 0u);
  }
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
    if (k.action == 0) ASSERT_TRUE(model->undo());
    if (k.action == 4) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    view->resetView();
    vxmSettleAndRender(*view);
  }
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
