// The tool slots' choice rules: the remembered member, what a click
// activates, the active face, the release under the flyout row.
#include <gtest/gtest.h>

#include <set>

#include "app/toolbox/tool_slot_rules.h"

namespace vxm::toolbox {
namespace {

// A document with an engine that accepts just the given tools; an empty set refuses every one.
DocumentTools engineAccepting(std::set<vxm_tool> accepted) {
  DocumentTools doc;
  doc.has_document = true;
  doc.has_engine = true;
  // The set is captured by value because the parameter is gone once this function returns, while
  // the returned document keeps calling the lambda.
  doc.accepts = [accepted](vxm_tool t) { return accepted.count(t) > 0; };
  return doc;
}

TEST(ToolSlotRules, RememberedSubTool) {
  // With nothing stored, or with an identifier that names no tool, the slot falls back to its
  // default member.
  EXPECT_EQ(rememberedSubTool(ToolSlotKind::pen, std::nullopt), vxm_tool::tool_path);
  EXPECT_EQ(rememberedSubTool(ToolSlotKind::pen, "delanchor"), vxm_tool::tool_del_anchor);
  EXPECT_EQ(rememberedSubTool(ToolSlotKind::text, "no such tool"), vxm_tool::tool_text);
  // Another tool's identifier is used as it stands.
  EXPECT_EQ(rememberedSubTool(ToolSlotKind::rect, "textpath"), vxm_tool::tool_text_path);
}

TEST(ToolSlotRules, ClickChoosesRememberedThenFirstAcceptedThenDefault) {
  struct Case {
    const char* what;
    ToolSlotKind kind;
    vxm_tool remembered;
    DocumentTools doc;
    vxm_tool expected;
  };
  // The accepts callback stays unset here: without an engine the remembered tool is taken as it
  // is.
  DocumentTools no_engine;
  no_engine.has_document = true;
  const Case cases[] = {
      {"accepted", ToolSlotKind::pen, vxm_tool::tool_del_anchor, engineAccepting({vxm_tool::tool_del_anchor}),
       vxm_tool::tool_del_anchor},
      {"first accepted", ToolSlotKind::rect, vxm_tool::tool_rect_frame, engineAccepting({vxm_tool::tool_rect}),
       vxm_tool::tool_rect},
      {"second member", ToolSlotKind::text, vxm_tool::tool_text,
       engineAccepting({vxm_tool::tool_text_path, vxm_tool::tool_text_paragraph}), vxm_tool::tool_text_path},
      {"none accepted", ToolSlotKind::text, vxm_tool::tool_text_paragraph, engineAccepting({}), vxm_tool::tool_text},
      {"no document", ToolSlotKind::pen, vxm_tool::tool_add_anchor, DocumentTools{}, vxm_tool::tool_path},
      {"no engine accepts all", ToolSlotKind::pen, vxm_tool::tool_add_anchor, no_engine, vxm_tool::tool_add_anchor},
  };
  // In "second member" the remembered tool_text is refused and both others are accepted;
  // tool_text_path wins because it comes earlier in the slot. Without a document the remembered
  // tool is not used at all, and the pen slot gives tool_path.
  for (const auto& c : cases) EXPECT_EQ(toolForClick(c.kind, c.remembered, c.doc), c.expected) << c.what;
}

TEST(ToolSlotRules, ActiveFaceAndReleaseIndex) {
  // Any member makes its slot active, not just the default one.
  EXPECT_TRUE(slotIsActive(ToolSlotKind::pen, vxm_tool::tool_convert_anchor));
  EXPECT_FALSE(slotIsActive(ToolSlotKind::pen, vxm_tool::tool_rect));

  // Items 30 wide, one point apart: x / 31 truncated is the item.
  EXPECT_EQ(memberAtRelease(ToolSlotKind::text, 10, 30), vxm_tool::tool_text);
  // 31 / 31 is 1, the second item. 92 / 31 truncates to 2, the last of the three, and 93 / 31 is
  // 3, past the end.
  EXPECT_EQ(memberAtRelease(ToolSlotKind::text, 31, 30), vxm_tool::tool_text_path);
  EXPECT_EQ(memberAtRelease(ToolSlotKind::text, 92, 30), vxm_tool::tool_text_paragraph);
  EXPECT_FALSE(memberAtRelease(ToolSlotKind::text, 93, 30).has_value());
  // Truncation alone would turn -1 / 31 into 0 and choose the first item, so a negative x has to
  // be ruled out separately.
  EXPECT_FALSE(memberAtRelease(ToolSlotKind::text, -1, 30).has_value());

  // The tooltip joins the name of the member shown with a hint that belongs to the whole slot.
  EXPECT_EQ(toolSlotTooltip(ToolSlotKind::rect, vxm_tool::tool_rect_frame),
            "Rectangle Frame \u2014 long-press for the rectangle tools");
  EXPECT_EQ(toolSlotInfo(ToolSlotKind::rect).defaults_key, "VXMRectSlotSubTool");
}

}  // namespace
}  // namespace vxm::toolbox
