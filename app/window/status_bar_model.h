// The status row's switchable readout without widgets: the four modes and
// the text each shows from the window's status and tool models.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SVGBottomPanelVM;
class SVGToolVM;

enum class VXMStatusMode { current_tool, canvas_size, undo_count, zoom_level };

inline constexpr std::array<VXMStatusMode, 4> kVXMStatusModes = {
    VXMStatusMode::current_tool, VXMStatusMode::canvas_size, VXMStatusMode::undo_count, VXMStatusMode::zoom_level};
// "Current Tool", "Canvas Size", "Undoes", "Zoom Level" (also the menu titles).
std::string_view vxmRawValue(VXMStatusMode mode);
std::optional<VXMStatusMode> vxmStatusModeFromRaw(std::string_view raw);

// The readout: the tool's display name, "W x H px" (cut toward zero),
// "Undoes: N" or "Zoom: N%" (nearest, halves away from zero). Values that are
// not finite read as 0 and larger ones are clamped before the conversion.
std::string vxmStatusReadout(VXMStatusMode mode, const SVGBottomPanelVM& bottom, const SVGToolVM& tool);

// The texts the readout's one width must hold: every tool name and the three
// widest samples.
std::vector<std::string> vxmStatusReadoutSamples();
