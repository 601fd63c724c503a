// The canvas's text-editing callbacks keep the text palettes' state current:
// begin and end in one turn, a selection change one turn later (even after
// the editing ended), annotation selection ticks, and the select-tool request
// through the tool guard.
#include "app/controller/text_edit_callbacks.h"
#include "controller_test_util.h"
#include "engines/core/text_edit_state.h"

namespace ctltest {
namespace {

TEST(TextEditCallbacks, BeginEndAndSelectionKeepTheStateAndTickEveryTime) {
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  vxmInstallTextEditCallbacks(*f.ctl, &canvas);
  VXMTextEditState& state = VXMTextEditState::shared();
  state.set_text_length(5);
  state.set_text_has_selection(true);
  const int64_t tick = state.text_sel_tick();

  canvas.onNativeTextEditBegin("n1", 0);
  EXPECT_TRUE(state.is_text_editing());
  canvas.onNativeTextEditEnd("n1");
  EXPECT_FALSE(state.is_text_editing());
  EXPECT_FALSE(state.text_has_selection());
  EXPECT_EQ(state.text_length(), 0);
  EXPECT_EQ(state.text_sel_tick(), tick + 2);

  // A selection reported after the editing ended is still written, a turn later.
  canvas.onNativeTextEditSelChanged(true, 7, 2, 9);
  EXPECT_FALSE(state.text_has_selection());
  drain();
  EXPECT_TRUE(state.text_has_selection());
  EXPECT_EQ(state.text_length(), 7);
  EXPECT_EQ(state.applied_char_ref(), "");
  EXPECT_EQ(state.text_sel_tick(), tick + 3);

  canvas.onNativePdfAnnotSelectionChanged();
  EXPECT_EQ(state.text_sel_tick(), tick + 4);
  EXPECT_EQ(state.text_length(), 7) << "an annotation selection only ticks";

  // The controller gone: the state still follows.
  f.ctl.reset();
  canvas.onNativeTextEditBegin("n2", 1);
  EXPECT_TRUE(state.is_text_editing());
  canvas.onNativeTextEditEnd("n2");
  EXPECT_FALSE(state.is_text_editing());
  EXPECT_EQ(state.text_sel_tick(), tick + 6);
}

TEST(TextEditCallbacks, TheSelectToolRequestGoesThroughTheToolGuard) {
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  vxmInstallTextEditCallbacks(*f.ctl, &canvas);
  f.ctl->current_tool = vxm_tool::tool_rect;
  canvas.onNativeRequestSelectTool();
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_selection);

  // On a PDF engine that has no selection tool, the request is ignored.
  auto engine = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = engine;
  f.ctl->current_tool = vxm_tool::tool_pdf_highlight;
  canvas.onNativeRequestSelectTool();
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_pdf_highlight);
}

}  // namespace
}  // namespace ctltest
