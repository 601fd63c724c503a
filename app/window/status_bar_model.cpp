/*
 * Produces the readout text for each status mode and maps modes to their stored names through one
 * table, used in both directions. It also supplies the sample texts from which the status bar
 * derives its fixed readout width.
 */
#include "app/window/status_bar_model.h"

#include <algorithm>
#include <cmath>

#include "app/window/named_values.h"
#include "app/window/panel_view_models.h"
#include "app/window/tool_catalogue.h"

namespace {

long long whole(double v) {
  if (!std::isfinite(v)) return 0;
  // Clamped before the cast, because converting an out-of-range double to an integer is undefined.
  return static_cast<long long>(std::clamp(v, -9.2e18, 9.2e18));
}

}  // namespace

// The names the status row's mode is stored under.
constexpr VXMNamedValue<VXMStatusMode> kStatusModeNames[] = {{VXMStatusMode::zoom_level, "Zoom Level"},
                                                             {VXMStatusMode::current_tool, "Current Tool"},
                                                             {VXMStatusMode::canvas_size, "Canvas Size"},
                                                             {VXMStatusMode::undo_count, "Undoes"}};

std::string_view vxmRawValue(VXMStatusMode mode) { return vxmNameIn(kStatusModeNames, mode); }

std::optional<VXMStatusMode> vxmStatusModeFromRaw(std::string_view raw) {
  return vxmValueNamedIn(kStatusModeNames, raw);
}

std::string vxmStatusReadout(VXMStatusMode mode, const SVGBottomPanelVM& bottom, const SVGToolVM& tool) {
  switch (mode) {
    case VXMStatusMode::current_tool:
      return std::string(vxm_tool_display_name(tool.currentTool()));
    case VXMStatusMode::canvas_size: {
      const VXMCanvasSize& s = bottom.svg_canvas_size();
      // Fractions are cut, not rounded: 595.9 by 841.5 reads "595 x 841 px".
      return std::to_string(whole(std::trunc(s.width))) + " x " + std::to_string(whole(std::trunc(s.height))) + " px";
    }
    case VXMStatusMode::undo_count:
      return "Undoes: " + std::to_string(bottom.svg_undo_stack());
    case VXMStatusMode::zoom_level:
      break;
  }
  // Zoom is already a percentage, so 66.7 reads "Zoom: 67%". Placed after the switch, this also
  // answers a mode outside the enum.
  return "Zoom: " + std::to_string(whole(std::round(double(bottom.svg_zoom())))) + "%";
}

std::vector<std::string> vxmStatusReadoutSamples() {
  std::vector<std::string> texts;
  // Every tool name is measured, so a newly listed tool widens the readout by itself if needed.
  for (vxm_tool t : vxm_tool_all_cases()) texts.emplace_back(vxm_tool_display_name(t));
  texts.insert(texts.end(), {"99999 x 99999 px", "Undoes: 9999", "Zoom: 1600%"});
  return texts;
}
