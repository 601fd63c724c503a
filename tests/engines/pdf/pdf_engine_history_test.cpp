// The PDF engine's selection, clipboard and history commands over a fake
// model: which model call each makes, what a declined call logs, Copy as
// Text with glyphs that carry no meaning, and the history's titles and the
// text palettes' tick.
#include <gtest/gtest.h>

#include "engines/core/text_edit_state.h"
#include "engines/engine_test_util.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/pdf/pdf_engine_fakes.h"
#include "platform/core/pasteboard.h"
#include "platform/tolvendi/logger.h"

namespace {

using enginetest::answer_of;
using enginetest::completed;
using enginetest::drain_main_queue;

// Commands are noted as lines of text in calls and answer accept, so a test sees both which call
// the engine made and how it treats a refusal. Questions such as canUndo leave no line.
class HistoryFakeModel : public PdfOnePageFakeModel {
 public:
  std::vector<std::string> calls;
  bool accept = true;
  // Empty optional and empty text differ: no value means nothing is selected, while "" means a
  // selection in which no glyph could be read.
  std::optional<std::string> pasteboardText, selectedText;
  int64_t pasteboardUndecoded = 0, selectedUndecoded = 0;
  bool can_undo = false, can_redo = false;


  bool reorderSelectionInDirection(const std::string& direction) override {
    calls.push_back("reorder " + direction);
    return accept;
  }
  bool nudgeSelectionByDx(double dx, double dy) override {
    // The cast to int gives "3" where std::to_string of a double would give "3.000000". It drops
    // fractions, so the cases must use whole offsets.
    calls.push_back("nudge " + std::to_string(int(dx)) + " " + std::to_string(int(dy)));
    return accept;
  }
  bool duplicateSelectionByDx(double dx, double dy) override {
    calls.push_back("duplicate " + std::to_string(int(dx)) + " " + std::to_string(int(dy)));
    return accept;
  }
  // The count is written even when no text is returned, and without a check, so the engine has to
  // pass a valid pointer.
  std::optional<std::string> textSelectionTextForPasteboardWithUndecodedGlyphs(int64_t* undecoded) override {
    *undecoded = pasteboardUndecoded;
    return pasteboardText;
  }
  std::optional<std::string> selectedTextWithUndecodedGlyphs(int64_t* undecoded) override {
    *undecoded = selectedUndecoded;
    return selectedText;
  }
  bool undo() override {
    calls.push_back("undo");
    return accept;
  }
  bool redo() override {
    calls.push_back("redo");
    return accept;
  }
  bool canUndo() override { return can_undo; }
  bool canRedo() override { return can_redo; }
  // Both labels are answered whatever the flags say, so an empty title in a test can only come
  // from the engine.
  std::string undoLabel() override { return "Add Note"; }
  std::string redoLabel() override { return "Delete Page"; }
  std::string documentInksJSON() override { return R"([{"name":"PANTONE 185 C"}])"; }
  std::optional<std::string> detectedColorMode() override { return "cmyk"; }
};

// Members are initialised in the order declared, and the engine is created from the model, so the
// model must stay first. The rig keeps the model alive; the last test relies on that by resetting
// it. There is no controller, and copies go to a pasteboard in memory.
struct HistoryRig {
  std::shared_ptr<HistoryFakeModel> model = std::make_shared<HistoryFakeModel>();
  std::shared_ptr<VXMPdfEngine> engine = VXMPdfEngine::create(model, {});
  std::shared_ptr<VXMMemoryPasteboard> pasteboard = std::make_shared<VXMMemoryPasteboard>();
  HistoryRig() { engine->pasteboard = pasteboard; }
};

// Counts the entries from position since onwards whose message contains part. The log is shared,
// so callers take its size just before the command; otherwise lines from earlier cases would count
// too.
int history_log_lines(const std::string& part, size_t since) {
  int n = 0;
  std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = since; i < entries.size(); ++i)
    if (entries[i].message.find(part) != std::string::npos) ++n;
  return n;
}

TEST(PdfEngineHistory, ArrangeMoveAndDuplicateReachTheModel) {
  struct Case {
    std::function<void(VXMPdfEngine&, VXMDone)> call;
    std::string modelCall;
  };
  const std::vector<Case> cases = {
      {[](VXMPdfEngine& e, VXMDone d) { e.js_move_up_a(d); }, "reorder forward"},
      {[](VXMPdfEngine& e, VXMDone d) { e.js_move_down_a(d); }, "reorder backward"},
      {[](VXMPdfEngine& e, VXMDone d) { e.js_move_to_front_a(d); }, "reorder front"},
      {[](VXMPdfEngine& e, VXMDone d) { e.js_move_to_back_a(d); }, "reorder back"},
      {[](VXMPdfEngine& e, VXMDone d) { e.js_move_selection_a(3, -4, d); }, "nudge 3 -4"},
      {[](VXMPdfEngine& e, VXMDone d) { e.js_duplicate_selection_a(10, 10, d); }, "duplicate 10 10"},
  };
  for (bool accept : {true, false}) {
    for (const Case& c : cases) {
      // A new rig for each case keeps calls down to the one line the case is about.
      HistoryRig rig;
      rig.model->accept = accept;
      const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
      // The completion must arrive even when the model declines.
      EXPECT_TRUE(completed([&](VXMDone d) { c.call(*rig.engine, d); })) << c.modelCall;
      EXPECT_EQ(rig.model->calls, std::vector<std::string>{c.modelCall});
      // Only a declined arrange says so (and only in the debug log).
      const bool arrange = c.modelCall.rfind("reorder ", 0) == 0;
      // substr(8) cuts off "reorder ", so "reorder front" leaves "front". For the other commands
      // the rest means nothing ("nudge 3 -4" leaves "-4"), and no line is expected. A call text
      // shorter than eight characters would make substr throw.
      EXPECT_EQ(history_log_lines("PDF P4: Arrange '" + c.modelCall.substr(8) + "' moved nothing", mark),
                arrange && !accept ? 1 : 0)
          << c.modelCall;
    }
  }
}

TEST(PdfEngineHistory, CopyAsTextWritesOnlyReadableText) {
  struct Case {
    const char* name;
    std::optional<std::string> pasteboardText, selectedText;
    int64_t pasteboardUndecoded, selectedUndecoded;
    bool answer;
    std::optional<std::string> written;
    int warnings;
    std::string warning;
  };
  // The selected objects are asked for only when there is no text selection at all. An empty text
  // still counts as a selection: the fourth case answers false and does not fall back to
  // "objects". The count in the warning belongs to the text that was written, so the third case
  // reports 5.
  const std::vector<Case> cases = {
      {"text selection", "Hello", "objects", 0, 0, true, "Hello", 0, ""},
      {"two glyphs without meaning", "Helo", std::nullopt, 2, 0, true, "Helo", 1, " 2 glyph(s) "},
      {"no text selection: the selected objects", std::nullopt, "Object text", 0, 5, true, "Object text", 1,
       " 5 glyph(s) "},
      {"every glyph without meaning", "", "objects", 4, 0, false, std::nullopt, 0, ""},
      {"nothing selected", std::nullopt, std::nullopt, 0, 0, false, std::nullopt, 0, ""},
  };
  for (const Case& c : cases) {
    HistoryRig rig;
    // Another type is put on the pasteboard first, so that a replaced content and an untouched one
    // can be told apart afterwards.
    rig.pasteboard->clearAndWrite({{"public.svg-image", "<svg/>"}});
    rig.model->pasteboardText = c.pasteboardText;
    rig.model->selectedText = c.selectedText;
    rig.model->pasteboardUndecoded = c.pasteboardUndecoded;
    rig.model->selectedUndecoded = c.selectedUndecoded;
    const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
    EXPECT_EQ(answer_of<bool>([&](auto d) { rig.engine->js_copy_selected_text_a(d); }), c.answer) << c.name;
    EXPECT_EQ(rig.pasteboard->stringForType(kVXMPlainStringPasteboardType), c.written) << c.name;
    // A copy replaces what the pasteboard held; a refusal leaves it.
    EXPECT_EQ(rig.pasteboard->stringForType("public.svg-image").has_value(), !c.answer) << c.name;
    // Cases without a warning search for the bare prefix, so a warning with any count would break
    // their expected 0.
    EXPECT_EQ(history_log_lines("PDF copy as text:" + c.warning, mark), c.warnings) << c.name;
  }
}

TEST(PdfEngineHistory, UndoAndRedoStepTheModelAndTickTheTextPalettesLater) {
  for (bool undo : {true, false}) {
    HistoryRig rig;
    // The state is shared by the whole process, so the tick is compared with its value at the
    // start and never with a fixed number.
    VXMTextEditState& state = VXMTextEditState::shared();
    const int64_t tick = state.text_sel_tick();
    undo ? rig.engine->js_menu_undo_now() : rig.engine->js_menu_redo_now();
    EXPECT_EQ(rig.model->calls, std::vector<std::string>{undo ? "undo" : "redo"});
    EXPECT_EQ(state.text_sel_tick(), tick) << "the tick moves in a later turn";
    // Runs the work the command queued for a later turn; until then the tick must stand still.
    drain_main_queue();
    EXPECT_EQ(state.text_sel_tick(), tick + 1);

    // Nothing to step: a debug line and no tick.
    rig.model->accept = false;
    const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
    undo ? rig.engine->js_menu_undo_now() : rig.engine->js_menu_redo_now();
    // Drained again so that a tick wrongly queued by the declined step would show in the next
    // check.
    drain_main_queue();
    EXPECT_EQ(state.text_sel_tick(), tick + 1);
    EXPECT_EQ(history_log_lines(undo ? "PDF P3: \u2318Z with nothing to undo on the document"
                                     : "PDF P3: \u21e7\u2318Z with nothing to redo on the document",
                                mark),
              1);
  }
}

TEST(PdfEngineHistory, TitlesAndFlagsFollowTheModelAndAreEmptyWithoutOne) {
  HistoryRig rig;
  rig.model->can_redo = true;
  EXPECT_FALSE(rig.engine->canUndo());
  EXPECT_TRUE(rig.engine->canRedo());
  // The model answers "Add Note" even now, but canUndo is false, so the engine must give an empty
  // title. Once can_undo is set below, the same label comes through.
  EXPECT_EQ(answer_of<VXMUndoNames>([&](auto d) { rig.engine->js_get_undo_names_a(d); }),
            (VXMUndoNames{"", "Delete Page"}));
  rig.model->can_undo = true;
  EXPECT_EQ(answer_of<VXMUndoNames>([&](auto d) { rig.engine->js_get_undo_names_a(d); }),
            (VXMUndoNames{"Add Note", "Delete Page"}));
  EXPECT_EQ(answer_of<std::string>([&](auto d) { rig.engine->js_document_inks_a(d); }),
            R"([{"name":"PANTONE 185 C"}])");
  EXPECT_EQ(answer_of<std::string>([&](auto d) { rig.engine->js_detected_color_mode_a(d); }), "cmyk");

  // This drops the rig's reference. can_redo was still true on the model, so the false answers
  // that follow show that the engine does not keep the model alive itself.
  rig.model.reset();
  EXPECT_FALSE(rig.engine->canUndo());
  EXPECT_FALSE(rig.engine->canRedo());
  EXPECT_EQ(answer_of<VXMUndoNames>([&](auto d) { rig.engine->js_get_undo_names_a(d); }), VXMUndoNames{});
  EXPECT_EQ(answer_of<std::string>([&](auto d) { rig.engine->js_document_inks_a(d); }), "");
  EXPECT_EQ(answer_of<std::string>([&](auto d) { rig.engine->js_detected_color_mode_a(d); }), "");
  EXPECT_FALSE(answer_of<bool>([&](auto d) { rig.engine->js_copy_selected_text_a(d); }));
  rig.engine->js_menu_undo_now();  // nothing to reach: no crash, nothing logged
}

}  // namespace
