// The panel view models: tool switching, the live gesture box's clearing on
// the main queue's test clock, and the paint-target hand-off to the engine.
#include "app/window/panel_view_models.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engines/core/engine_defaults.h"
#include "platform/core/main_queue.h"

namespace {

void advance(double seconds) {
  auto& q = platform::MainQueue::shared();
  q.drain();
  q.advance(seconds);
  while (q.pending() > 0) q.drain();
}

TEST(ToolVM, PreviousToolSkipsTheSelectionTool) {
  using T = vxm_tool;
  struct Case {
    std::vector<vxm_tool> switches;
    vxm_tool current, previous;
  };
  const Case cases[] = {
      {{}, T::tool_selection, T::tool_rect},
      {{T::tool_rect}, T::tool_rect, T::tool_rect},
      {{T::tool_rect, T::tool_text}, T::tool_text, T::tool_rect},
      {{T::tool_text, T::tool_selection, T::tool_line}, T::tool_line, T::tool_text},
      {{T::tool_line, T::tool_line}, T::tool_line, T::tool_line},  // no comparison with the current tool
      {{T::tool_ellipse, T::tool_line, T::tool_line}, T::tool_line, T::tool_line},
  };
  for (const Case& c : cases) {
    SVGToolVM vm;
    for (vxm_tool t : c.switches) vm.setCurrentTool(t);
    EXPECT_EQ(vm.currentTool(), c.current) << c.switches.size();
    EXPECT_EQ(vm.previousTool(), c.previous) << c.switches.size();
  }
}

// The controller's rule for a new sample: bump the token, publish a different box.
void sample(SVGInfoPanelVM& vm, double x) {
  vm.bumpLiveMetricsClearToken();
  VXMLiveMetrics box{x, 0, 10, 10, std::nullopt};
  if (vm.live_metrics() != box) vm.set_live_metrics(box);
}

TEST(InfoVM, LiveMetricsClearHalfASecondAfterTheLastGesture) {
  SVGInfoPanelVM vm;
  sample(vm, 1);
  vm.scheduleLiveMetricsClear();
  advance(0.3);
  sample(vm, 2);
  vm.scheduleLiveMetricsClear();
  advance(0.2);  // the first clear falls due and does nothing
  EXPECT_TRUE(vm.live_metrics());
  advance(0.29);
  EXPECT_TRUE(vm.live_metrics());
  advance(0.01);
  EXPECT_FALSE(vm.live_metrics());

  // A sample 0.2 s after an end voids the pending clear until the next end.
  sample(vm, 3);
  vm.scheduleLiveMetricsClear();
  advance(0.2);
  sample(vm, 4);
  advance(1.0);
  EXPECT_TRUE(vm.live_metrics());
  vm.scheduleLiveMetricsClear();
  advance(0.5);
  EXPECT_FALSE(vm.live_metrics());
}

TEST(InfoVM, NothingShownLeavesTheTokenAlone) {
  SVGInfoPanelVM vm;
  const int64_t token = vm.live_metrics_clear_token();
  vm.scheduleLiveMetricsClear();
  vm.set_svg_panel(nullptr);
  EXPECT_EQ(vm.live_metrics_clear_token(), token);
  EXPECT_EQ(platform::MainQueue::shared().delayed_pending(), 0u);
}

TEST(InfoVM, NewSelectionClearsTheBoxAtOnceAndVoidsThePendingClear) {
  SVGInfoPanelVM vm;
  sample(vm, 1);
  vm.scheduleLiveMetricsClear();
  const int64_t token = vm.live_metrics_clear_token();
  vm.set_svg_panel(nullptr);
  EXPECT_FALSE(vm.live_metrics());
  EXPECT_EQ(vm.live_metrics_clear_token(), token + 1);
  sample(vm, 2);  // a new gesture right after: the old clear must not take it
  advance(0.6);
  EXPECT_TRUE(vm.live_metrics());
}

TEST(InfoVM, ClearAfterTheModelIsGoneDoesNothing) {
  auto vm = std::make_unique<SVGInfoPanelVM>();
  sample(*vm, 1);
  vm->scheduleLiveMetricsClear();
  vm.reset();
  advance(0.6);  // must not touch the released model
  SUCCEED();
}

struct PaintEngine : VXMEngineDefaults {
  std::vector<bool> targets;
  void setActivePaintTarget(bool stroke) override { targets.push_back(stroke); }
};

TEST(InfoVM, PaintTargetReachesTheEngineOncePerChange) {
  SVGInfoPanelVM vm;
  auto engine = std::make_shared<PaintEngine>();
  vm.svg_info_delegatex = engine;
  int published = 0;
  QObject::connect(&vm, &SVGInfoPanelVM::changed, [&](const QString& p) { published += p == "active_paint"; });
  vm.set_active_paint(SVGPanelEnumColorType::fill);
  EXPECT_TRUE(engine->targets.empty());
  vm.set_active_paint(SVGPanelEnumColorType::stroke);
  vm.set_active_paint(SVGPanelEnumColorType::stroke);
  vm.set_active_paint(SVGPanelEnumColorType::fill);
  EXPECT_EQ(engine->targets, (std::vector<bool>{true, false}));
  EXPECT_EQ(published, 4) << "every assignment is announced";
  engine.reset();
  vm.set_active_paint(SVGPanelEnumColorType::stroke);  // the engine is gone: no effect, no crash
  EXPECT_EQ(vm.active_paint(), SVGPanelEnumColorType::stroke);
}

TEST(InfoVM, PaintTypeRawValues) {
  EXPECT_EQ(SVGPanelEnumColorTypeFromRaw("fill"), SVGPanelEnumColorType::fill);
  EXPECT_EQ(SVGPanelEnumColorTypeFromRaw("stroke"), SVGPanelEnumColorType::stroke);
  EXPECT_FALSE(SVGPanelEnumColorTypeFromRaw("Fill"));
  EXPECT_STREQ(vxmRawValue(SVGPanelEnumColorType::stroke), "stroke");
}

TEST(InfoVM, InitialValues) {
  SVGInfoPanelVM info;
  EXPECT_EQ(info.active_paint(), SVGPanelEnumColorType::fill);
  EXPECT_TRUE(info.current_menu().menu_items.empty());
  EXPECT_EQ(info.current_menu().rulers, 1);
  EXPECT_EQ(info.current_menu().wireframe, 0);
  EXPECT_FALSE(info.reference_anchor_placed());
  EXPECT_EQ(info.pdfSeedFontSize, 12.0);
  SVGBottomPanelVM bottom;
  EXPECT_EQ(bottom.svg_zoom(), 100.0f);
  EXPECT_FALSE(bottom.svg_is_pan_activated());
  bottom.bumpNavigatorRefreshNonce();
  bottom.bumpNavigatorRefreshNonce();
  EXPECT_EQ(bottom.svg_navigator_refresh_nonce(), 2);
}

}  // namespace
