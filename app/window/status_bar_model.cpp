#include "app/window/status_bar_model.h"

#include <algorithm>
#include <cmath>

#include "app/window/panel_view_models.h"
#include "app/window/tool_catalogue.h"

namespace {

long long whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<long long>(std::clamp(v, -9.2e18, 9.2e18));
}

}  // namespace

std::string_view vxmRawValue(VXMStatusMode mode) {
  switch (mode) {
    case VXMStatusMode::current_tool:
      return "Current Tool";
    case VXMStatusMode::canvas_size:
      return "Canvas Size";
    case VXMStatusMode::undo_count:
      return "Undoes";
    case VXMStatusMode::zoom_level:
      break;
  }
  return "Zoom Level";
}

std::optional<VXMStatusMode> vxmStatusModeFromRaw(std::string_view raw) {
  for (VXMStatusMode mode : kVXMStatusModes)
    if (vxmRawValue(mode) == raw) return mode;
  return std::nullopt;
}

std::string vxmStatusReadout(VXMStatusMode mode, const SVGBottomPanelVM& bottom, const SVGToolVM& tool) {
  switch (mode) {
    case VXMStatusMode::current_tool:
      return std::string(vxm_tool_display_name(tool.currentTool()));
    case VXMStatusMode::canvas_size: {
      const VXMCanvasSize& s = bottom.svg_canvas_size();
      return std::to_string(whole(std::trunc(s.width))) + " x " + std::to_string(whole(std::trunc(s.height))) + " px";
    }
    case VXMStatusMode::undo_count:
      return "Undoes: " + std::to_string(bottom.svg_undo_stack());
    case VXMStatusMode::zoom_level:
      break;
  }
  return "Zoom: " + std::to_string(whole(std::round(double(bottom.svg_zoom())))) + "%";
}

std::vector<std::string> vxmStatusReadoutSamples() {
  std::vector<std::string> texts;
  for (vxm_tool t : vxm_tool_all_cases()) texts.emplace_back(vxm_tool_display_name(t));
  texts.insert(texts.end(), {"99999 x 99999 px", "Undoes: 9999", "Zoom: 1600%"});
  return texts;
}
