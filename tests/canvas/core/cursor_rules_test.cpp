// Cursor and hold rules: which hold a modifier state wants over a tool, the
// tool it lends, and the cursor images of the tools and grips.
#include "canvas/core/cursor_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(CursorRules, HoldOwnersAndTheToolsTheyLend) {
  struct Case {
    bool command, option, control;
    const char* base;
    int owner;
    const char* lent;  // with last arrow "directselect"
  } cases[] = {
      {true, false, false, "select", 1, "directselect"},
      {true, false, false, "directselect", 1, "select"},
      {true, false, false, "rect", 2, "directselect"},
      {true, false, false, "path", 2, "directselect"},
      {true, false, true, "ellipse", 2, "directselect"},   // Control does not matter with Command
      {false, false, true, "ellipse", 3, "directselect"},
      {false, false, true, "select", 0, "select"},          // Control on an arrow: none
      {false, true, false, "rect", 0, "rect"},              // Option alone: none
      {true, true, false, "pdfreadselect", 4, "zoom"},      // zoom even over the PDF selection tools
      {false, true, true, "rect", 4, "zoom"},
      {true, false, false, "pdfannotselect", 0, "pdfannotselect"},
      {false, false, false, "rect", 0, "rect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const int owner = vxmDesiredHoldOwner(c.command, c.option, c.control, c.base);
    EXPECT_EQ(owner, c.owner);
    EXPECT_EQ(vxmTempToolForOwner(owner, c.base, "directselect"), c.lent);
  }
  EXPECT_EQ(vxmGuestArrowFor("convertanchor", "select"), "directselect");
  EXPECT_EQ(vxmGuestArrowFor("star", ""), "select");
}

TEST(CursorRules, ToolImagesHotSpotsAndFallbacks) {
  EXPECT_EQ(vxmToolTableCursor("rect", false).key(), "images/ai-cursors/ai_cursor_rect.png|6|6");
  EXPECT_EQ(vxmToolTableCursor("rect", true).key(), "images/ai-cursors/ai_cursor_rect_option.png|6|6");
  EXPECT_EQ(vxmToolTableCursor("fhpath", true).key(), "images/ai-cursors/ai_cursor_pencil_erase.png|0|13");
  EXPECT_EQ(vxmToolTableCursor("addanchor", true).key(), "images/ai-cursors/ai_cursor_pen_delete.png|7|0");
  EXPECT_EQ(vxmToolTableCursor("text", false).system, VXMSystemCursor::IBeam);
  EXPECT_EQ(vxmToolTableCursor("xhand", false).system, VXMSystemCursor::OpenHand);
  EXPECT_EQ(vxmToolTableCursor("gradienttool", false).kind, VXMCursorSpec::Kind::System);
  EXPECT_EQ(vxmToolTableCursor("no-such-tool", false).key(), "images/ai-cursors/ai_cursor_select.png|1|1");
  EXPECT_EQ(vxmToolTableCursor("rectframe", false).key(), "images/ai-cursors/ai_cursor_select.png|1|1");
  for (auto [dir, want] : {std::pair{"e", VXMSystemCursor::SizeHor}, {"s", VXMSystemCursor::SizeVer},
                           {"nw", VXMSystemCursor::SizeFDiag}, {"sw", VXMSystemCursor::SizeBDiag}})
    EXPECT_EQ(vxmGripResizeCursor(dir).system, want) << dir;
}

}  // namespace
