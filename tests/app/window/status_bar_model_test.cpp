// The status readout's texts.
#include "app/window/status_bar_model.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/window/panel_view_models.h"

namespace {

// Checks the text each status mode makes from the two view models, and that a mode's raw value
// converts back to it. The models are changed between checks, so each readout must follow the
// state set just before it.
TEST(StatusReadout, Texts) {
  SVGBottomPanelVM bottom;
  SVGToolVM tool;
  using M = VXMStatusMode;
  EXPECT_EQ(vxmStatusReadout(M::current_tool, bottom, tool), "Selection");
  EXPECT_EQ(vxmStatusReadout(M::undo_count, bottom, tool), "Undoes: 0");
  struct Case {
    VXMCanvasSize size;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Sizes are cut, not rounded: 1920.9 shows 1920. NaN shows 0 and 1e300 stops at a ceiling.
  for (const Case& c : {Case{{1920.9, 1080.2}, "1920 x 1080 px"}, Case{{799.99, 600}, "799 x 600 px"},
                        Case{{nan, 1e300}, "0 x 9200000000000000000 px"}}) {
    bottom.set_svg_canvas_size(c.size);
    EXPECT_EQ(vxmStatusReadout(M::canvas_size, bottom, tool), c.text);
  }
  // Zoom does round: 66.5 gives 67 and 66.4 gives 66, while infinity reads 0.
  for (const auto& [zoom, text] : {std::pair{66.5f, "Zoom: 67%"}, std::pair{66.4f, "Zoom: 66%"},
                                   std::pair{std::numeric_limits<float>::infinity(), "Zoom: 0%"}}) {
    bottom.set_svg_zoom(zoom);
    EXPECT_EQ(vxmStatusReadout(M::zoom_level, bottom, tool), text);
  }
  tool.setCurrentTool(vxm_tool::tool_rect);
  EXPECT_EQ(vxmStatusReadout(M::current_tool, bottom, tool), "Rect");
}

TEST(StatusReadout, ModesAndSamples) {
  for (VXMStatusMode m : kVXMStatusModes) EXPECT_EQ(vxmStatusModeFromRaw(vxmRawValue(m)), m);
  EXPECT_FALSE(vxmStatusModeFromRaw("zoom level"));
  EXPECT_EQ(vxmStatusReadoutSamples().size(), 50u);
}

}  // namespace
