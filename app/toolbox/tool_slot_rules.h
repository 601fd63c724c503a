// The toolbox's tool slots without their widgets: the pen, rectangle and text
// cells each hold a group of tools, remember the member used last (a raw tool
// identifier in the user defaults), and choose what a click or a flyout item
// activates from what the active document's engine accepts. Plain C++.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "engines/core/tool.h"

namespace vxm::toolbox {

enum class ToolSlotKind { pen, rect, text };

struct ToolSlotInfo {
  vxm_tool stands_for;            // the toolbox tool whose cell the slot takes
  std::string_view defaults_key;  // "VXMPenSlotSubTool", ...
  vxm_tool default_sub_tool;
  std::string_view ax_identifier;  // "vxm.tool.pen", ...
};

const ToolSlotInfo& toolSlotInfo(ToolSlotKind kind);
// The slot's members in flyout order.
std::span<const vxm_tool> toolSlotMembers(ToolSlotKind kind);

// The remembered sub-tool: the stored identifier when it names a tool (any
// tool), else the slot's default.
vxm_tool rememberedSubTool(ToolSlotKind kind, std::optional<std::string_view> stored);

// What the active document accepts: none without an active document;
// otherwise whether its engine (if it has one) runs the tool.
struct DocumentTools {
  bool has_document = false;
  bool has_engine = false;
  std::function<bool(vxm_tool)> accepts;  // asked only with an engine

  bool available(vxm_tool tool) const { return has_document && (!has_engine || (accepts && accepts(tool))); }
};

// A click: the remembered member when accepted, else the first accepted
// member, else the default.
vxm_tool toolForClick(ToolSlotKind kind, vxm_tool remembered, const DocumentTools& doc);

// Whether the slot's cell shows as active for the current tool.
bool slotIsActive(ToolSlotKind kind, vxm_tool current);

// The member under a release at x in the flyout row of `cell`-wide items one
// point apart, or none.
std::optional<vxm_tool> memberAtRelease(ToolSlotKind kind, double x, double cell);

// The tooltip of the slot's cell for its remembered sub-tool.
std::string_view toolSlotTooltip(ToolSlotKind kind, vxm_tool remembered);

// A brush size as committed: rounded to whole points (halves away from zero)
// and clamped to 1 ... 400.
int64_t brushSizeForCommit(double draft);

}  // namespace vxm::toolbox
