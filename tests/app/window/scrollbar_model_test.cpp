// The scrollbars' logic: thumb metrics, drags against a recording controller,
// arrow steps and the deferred sync.
#include "app/window/scrollbar_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/main_queue.h"

namespace {

// A controller over a canvas whose extent and view are fixed: scrollTo clamps
// and moves the offsets, as the document controller does.
struct FakeController : VXMScrollPort {
  VXMWorkareaScroll canvas;
  bool hasGeometry = true;
  // Holds the distance of each move that changed an offset, not the resulting position.
  std::vector<std::pair<double, double>> moves;
  int syncs = 0;
  SVGBottomPanelVM* vm = nullptr;

  std::optional<VXMWorkareaScroll> scrollGeometry() const override {
    return hasGeometry ? std::optional(canvas) : std::nullopt;
  }
  void scrollTo(const VXMWorkareaScroll& g, double x, double y) override {
    // The inner max keeps the upper bound at 0 when the content is smaller than the view;
    // std::clamp is undefined if its upper bound is below its lower one.
    x = std::clamp(x, 0.0, std::max(0.0, g.content_w - g.view_w));
    y = std::clamp(y, 0.0, std::max(0.0, g.content_h - g.view_h));
    // A request that clamps to the current offset is not recorded, so tests can read an unchanged
    // moves list as "nothing moved".
    if (x == g.scroll_x && y == g.scroll_y) return;
    moves.emplace_back(x - g.scroll_x, y - g.scroll_y);
    canvas.scroll_x = x;
    canvas.scroll_y = y;
  }
  // This is the fake's one path into the view model. scrollTo() leaves the view model alone, which
  // lets tests tell the model's own writes from a sync.
  void syncWorkareaScroll() override {
    ++syncs;
    if (vm) vm->set_svg_workarea_scroll(scrollGeometry());
  }
};

struct Bar {
  SVGBottomPanelVM vm;
  std::shared_ptr<FakeController> ctl = std::make_shared<FakeController>();
  VXMScrollbarModel model;
  // The default is a 1000 x 4000 extent seen through a 500 x 1000 view, at offset 0. The
  // controller and the view model start with the same record.
  explicit Bar(bool vertical, VXMWorkareaScroll g = {0, 0, 1000, 4000, 500, 1000})
      : model(vm, vertical, [this]() -> std::shared_ptr<VXMScrollPort> { return ctl; }) {
    ctl->canvas = g;
    ctl->vm = &vm;
    vm.set_svg_workarea_scroll(g);
  }
};

// Loops until nothing is pending, since a task that runs may queue another.
void scrollbar_model_drain() {
  while (platform::MainQueue::shared().pending() > 0) platform::MainQueue::shared().drain();
}

TEST(Scrollbar, ThumbMetrics) {
  using T = VXMScrollbarModel::Thumb;
  struct Case {
    const char* what;
    std::optional<VXMWorkareaScroll> g;
    double track;
    T thumb;
  };
  // Thumb is {length, offset}. The length is track * view / extent, at least 24, and the offset is
  // the scrolled share of the remaining travel. Halfway: 400 * 1000 / 4000 = 100, then 1500 / 3000
  // * 300 = 150. At the long document's end the length would be 4, so it becomes 24 and the travel
  // 376. An extent just 1 over the view counts as unscrollable and fills the track.
  const Case cases[] = {
      {"no record", std::nullopt, 300, {300, 0}},
      {"extent = view + 1", VXMWorkareaScroll{0, 0, 0, 1001, 0, 1000}, 300, {300, 0}},
      {"a quarter in view, at the start", VXMWorkareaScroll{0, 0, 0, 4000, 0, 1000}, 400, {100, 0}},
      {"a quarter in view, halfway", VXMWorkareaScroll{0, 1500, 0, 4000, 0, 1000}, 400, {100, 150}},
      {"long document at its end", VXMWorkareaScroll{0, 99000, 0, 100000, 0, 1000}, 400, {24, 376}},
      {"track under 24", VXMWorkareaScroll{0, 500, 0, 100000, 0, 1000}, 20, {24, 0}},
      {"offset below 0", VXMWorkareaScroll{0, -50, 0, 4000, 0, 1000}, 400, {100, 0}},
      {"offset beyond the range", VXMWorkareaScroll{0, 9000, 0, 4000, 0, 1000}, 400, {100, 300}},
  };
  for (const Case& c : cases) {
    Bar bar(true);
    // Only the view model gets the case's record, so the metrics have to come from there and not
    // from the controller.
    bar.vm.set_svg_workarea_scroll(c.g);
    EXPECT_EQ(bar.model.thumbMetrics(c.track), c.thumb) << c.what;
  }
  // Across, half of the extent is in view: length 100, and 250 / 500 of the 100 travel gives 50.
  Bar horizontal(false, {250, 0, 1000, 0, 500, 0});
  EXPECT_EQ(horizontal.model.thumbMetrics(200), (VXMScrollbarModel::Thumb{100, 50}));
}

TEST(Scrollbar, DragMovesByTheRangeOverTheTravelAndClamps) {
  Bar bar(true);  // extent 4000, view 1000: range 3000
  const double track = 400, thumb = bar.model.thumbMetrics(track).length;  // 100, travel 300
  bar.model.dragChanged(30, track, thumb);
  // No sync has run and the fake's scrollTo() does not touch the view model, so the model wrote
  // this value itself: 30 / 300 * 3000 = 300.
  EXPECT_EQ(bar.vm.svg_workarea_scroll()->scroll_y, 300) << "the thumb follows at once";
  EXPECT_EQ(bar.ctl->canvas.scroll_y, 300);
  bar.model.dragChanged(60, track, thumb);  // from the origin, not from the last change
  EXPECT_EQ(bar.ctl->canvas.scroll_y, 600);
  bar.model.dragChanged(1000, track, thumb);
  EXPECT_EQ(bar.ctl->canvas.scroll_y, 3000);
  bar.model.dragChanged(-1000, track, thumb);
  EXPECT_EQ(bar.ctl->canvas.scroll_y, 0);
  // Leaves the offset at 100, where the next drag starts.
  bar.model.dragChanged(10, track, thumb);
  bar.model.dragEnded();
  EXPECT_FALSE(bar.model.dragging());
  scrollbar_model_drain();
  // Five changes and one release end in a single sync, run from the queue.
  EXPECT_EQ(bar.ctl->syncs, 1);
  // A second drag starts from the offset at its own start.
  bar.model.dragChanged(10, track, thumb);
  // The starting 100 plus 10 / 300 * 3000 = 100.
  EXPECT_EQ(bar.ctl->canvas.scroll_y, 200);
  EXPECT_EQ(bar.ctl->canvas.scroll_x, 0) << "the other axis stays";
}

TEST(Scrollbar, DragsIgnoredWithoutRoom) {
  Bar unscrollable(true, {0, 0, 0, 1001, 0, 1000});
  unscrollable.model.dragChanged(50, 400, 400);
  EXPECT_FALSE(unscrollable.model.dragging());
  Bar shortTrack(true);
  // The 24-point thumb is longer than the 20-point track, so there is no travel to divide by.
  shortTrack.model.dragChanged(50, 20, 24);
  EXPECT_FALSE(shortTrack.model.dragging());
  EXPECT_TRUE(shortTrack.ctl->moves.empty());
  Bar none(true);
  // The controller still has its geometry; the missing record in the view model is enough to
  // refuse the drag.
  none.vm.set_svg_workarea_scroll(std::nullopt);
  none.model.dragChanged(50, 400, 100);
  EXPECT_FALSE(none.model.dragging());
}

TEST(Scrollbar, ArrowsStepFortyPointsAndStopAtTheEnd) {
  Bar bar(true);
  bar.model.step(0, 40);
  bar.model.step(0, -40);
  EXPECT_EQ(bar.ctl->moves, (std::vector<std::pair<double, double>>{{0, 40}, {0, -40}}));
  // Only the controller's offset changes here. The step has to start from it, because the view
  // model's older offset would leave room to move.
  bar.ctl->canvas.scroll_y = 3000;
  bar.model.step(0, 40);
  EXPECT_EQ(bar.ctl->moves.size(), 2u) << "the end of the range stays put";
  bar.ctl->hasGeometry = false;
  bar.model.step(0, 40);
  EXPECT_EQ(bar.ctl->moves.size(), 2u);
}

TEST(Scrollbar, ControllerGoneStillShowsTheDragButMovesNothing) {
  SVGBottomPanelVM vm;
  vm.set_svg_workarea_scroll(VXMWorkareaScroll{0, 0, 0, 4000, 0, 1000});
  VXMScrollbarModel model(vm, true, [] { return std::shared_ptr<VXMScrollPort>(); });
  model.dragChanged(30, 400, 100);
  EXPECT_EQ(vm.svg_workarea_scroll()->scroll_y, 300);
  // With no controller, the step and the sync have nothing to act on; getting through the drain
  // without a crash is the check.
  model.step(0, 40);
  model.requestScrollSync();
  scrollbar_model_drain();
}

TEST(Scrollbar, SyncIsDeferredAndVoidedWhenTheBarIsGone) {
  auto bar = std::make_unique<Bar>(true);
  bar->model.requestScrollSync();
  EXPECT_EQ(bar->ctl->syncs, 0);
  scrollbar_model_drain();
  EXPECT_EQ(bar->ctl->syncs, 1);
  // Keeps the controller alive past the bar so its sync count can still be read.
  std::shared_ptr<FakeController> ctl = bar->ctl;
  bar->model.requestScrollSync();
  // The bar goes while its request is still queued; the drain then has to run that task without a
  // sync.
  bar.reset();
  scrollbar_model_drain();
  EXPECT_EQ(ctl->syncs, 1);
}

}  // namespace
