/*
 * Decides which tool a toolbox slot stands for, as plain functions of their arguments with no
 * widgets and no stored state. A slot's remembered tool is read from its stored text by
 * rememberedSubTool, and toolForClick then checks it against what the document offers. The member
 * lists drive the click fallback, the active test and the choice made by releasing over a row of
 * cells.
 */
#include "app/toolbox/tool_slot_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vxm::toolbox {
namespace {

// The order matters in these lists: it is the left-to-right order memberAtRelease counts in and
// the order toolForClick tries.
constexpr std::array<vxm_tool, 4> kPen{vxm_tool::tool_path, vxm_tool::tool_add_anchor, vxm_tool::tool_del_anchor,
                                       vxm_tool::tool_convert_anchor};
constexpr std::array<vxm_tool, 2> kRect{vxm_tool::tool_rect, vxm_tool::tool_rect_frame};
constexpr std::array<vxm_tool, 3> kText{vxm_tool::tool_text, vxm_tool::tool_text_path,
                                        vxm_tool::tool_text_paragraph};

const ToolSlotInfo kPenInfo{vxm_tool::tool_path, "VXMPenSlotSubTool", vxm_tool::tool_path, "vxm.tool.pen"};
const ToolSlotInfo kRectInfo{vxm_tool::tool_rect, "VXMRectSlotSubTool", vxm_tool::tool_rect, "vxm.tool.rectslot"};
const ToolSlotInfo kTextInfo{vxm_tool::tool_text, "VXMTextSlotSubTool", vxm_tool::tool_text, "vxm.tool.text"};

}  // namespace

const ToolSlotInfo& toolSlotInfo(ToolSlotKind kind) {
  switch (kind) {
    case ToolSlotKind::rect: return kRectInfo;
    case ToolSlotKind::text: return kTextInfo;
    case ToolSlotKind::pen: break;
  }
  return kPenInfo;
}

std::span<const vxm_tool> toolSlotMembers(ToolSlotKind kind) {
  switch (kind) {
    case ToolSlotKind::rect: return kRect;
    case ToolSlotKind::text: return kText;
    case ToolSlotKind::pen: break;
  }
  return kPen;
}

// Text that is absent or names no known tool gives the slot's default.
vxm_tool rememberedSubTool(ToolSlotKind kind, std::optional<std::string_view> stored) {
  if (stored) {
    if (auto tool = vxm_tool_from_raw(*stored)) return *tool;
  }
  return toolSlotInfo(kind).default_sub_tool;
}

// The remembered tool wins if available, then the first available member in list order. If the
// document offers none of them, the default is returned although it is unavailable, so callers
// always get a tool.
vxm_tool toolForClick(ToolSlotKind kind, vxm_tool remembered, const DocumentTools& doc) {
  if (doc.available(remembered)) return remembered;
  for (vxm_tool member : toolSlotMembers(kind))
    if (doc.available(member)) return member;
  return toolSlotInfo(kind).default_sub_tool;
}

bool slotIsActive(ToolSlotKind kind, vxm_tool current) {
  const auto members = toolSlotMembers(kind);
  return std::find(members.begin(), members.end(), current) != members.end();
}

std::optional<vxm_tool> memberAtRelease(ToolSlotKind kind, double x, double cell) {
  // Cells sit cell + 1 apart, and the gap counts with the cell on its left. With a cell of 30, x =
  // 30 gives 0.97 and index 0, and x = 62 gives index 2: the third pen tool, but nothing in the
  // rectangle slot, which has two.
  const double position = x / (cell + 1);
  // Written as a negation so that NaN is refused along with negative positions; converting either
  // to size_t below would be undefined.
  if (!(position >= 0)) return std::nullopt;
  const auto index = static_cast<size_t>(std::trunc(position));
  const auto members = toolSlotMembers(kind);
  if (index >= members.size()) return std::nullopt;
  return members[index];
}

std::string_view toolSlotTooltip(ToolSlotKind kind, vxm_tool remembered) {
  switch (kind) {
    case ToolSlotKind::pen: return "Pen \u2014 long-press for anchor tools";
    case ToolSlotKind::text: return "Text \u2014 long-press for Type on a Path / Area Type";
    case ToolSlotKind::rect: break;
  }
  return remembered == vxm_tool::tool_rect_frame ? "Rectangle Frame \u2014 long-press for the rectangle tools"
                                                 : "Rectangle \u2014 long-press for the frame tools (double-click for size)";
}

int64_t brushSizeForCommit(double draft) {
  // Tested before the cast, which is undefined for NaN. Infinity therefore gives 1, not the upper
  // limit.
  if (!std::isfinite(draft)) return 1;
  // Rounds before clamping, halves away from zero: 2.5 gives 3, 0.4 rounds to 0 and is raised to
  // 1, and 1000 gives 400.
  return static_cast<int64_t>(std::clamp(std::round(draft), 1.0, 400.0));
}

}  // namespace vxm::toolbox
