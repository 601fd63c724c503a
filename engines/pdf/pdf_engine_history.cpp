// The PDF engine's selection, clipboard and history commands: each is one
// model call on the main thread; what the model declines only leaves a line
// in the log.
#include <string>

#include "engines/core/text_edit_state.h"
#include "engines/pdf/pdf_engine.h"
#include "platform/core/main_queue.h"
#include "platform/core/pasteboard.h"
#include "platform/tolvendi/logger.h"

using tolvendi::ALog;
using tolvendi::tlog_level;

// The four stacking commands below share this path and differ only in the direction word, which
// reaches the model unchanged. A false return means nothing moved and is logged at debug level,
// never reported to the caller.
void VXMPdfEngine::arrangeSelection(const std::string& direction, VXMDone done) {
  onMainActor(
      [this, direction, done]() mutable {
        if (std::shared_ptr<VXMPdfEngineCalls> m = model.lock()) {
          if (!m->reorderSelectionInDirection(direction))
            ALog.generic_log("PDF P4: Arrange '" + direction + "' moved nothing", tlog_level::debug);
        }
        // Sits outside the model check, so the command is answered whether or not the model still
        // exists or moved something.
        answer(std::move(done));
      },
      [done]() { vxm_complete(done); });
}

void VXMPdfEngine::js_move_up_a(VXMDone done) { arrangeSelection("forward", std::move(done)); }
void VXMPdfEngine::js_move_down_a(VXMDone done) { arrangeSelection("backward", std::move(done)); }
void VXMPdfEngine::js_move_to_front_a(VXMDone done) { arrangeSelection("front", std::move(done)); }
void VXMPdfEngine::js_move_to_back_a(VXMDone done) { arrangeSelection("back", std::move(done)); }

void VXMPdfEngine::js_move_selection_a(double dx, double dy, VXMDone done) {
  onMainActor(
      [this, dx, dy, done]() mutable {
        // The model's result is not looked at, so the caller learns only that the command ran, not
        // that anything moved.
        if (std::shared_ptr<VXMPdfEngineCalls> m = model.lock()) m->nudgeSelectionByDx(dx, dy);
        answer(std::move(done));
      },
      [done]() { vxm_complete(done); });
}

void VXMPdfEngine::js_duplicate_selection_a(double dx, double dy, VXMDone done) {
  onMainActor(
      [this, dx, dy, done]() mutable {
        if (std::shared_ptr<VXMPdfEngineCalls> m = model.lock()) m->duplicateSelectionByDx(dx, dy);
        answer(std::move(done));
      },
      [done]() { vxm_complete(done); });
}

// Answers true only after text was handed to the pasteboard. No model, no text or no pasteboard
// all answer false, and none of them touches what the pasteboard already holds.
void VXMPdfEngine::js_copy_selected_text_a(VXMCompletion<bool> done) {
  onMainActor(
      [this, done]() mutable {
        std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
        if (!m) return answer(std::move(done), false);
        int64_t undecoded = 0;
        std::optional<std::string> text = m->textSelectionTextForPasteboardWithUndecodedGlyphs(&undecoded);
        // The text selection comes first; the selected objects are asked only when it returns no
        // value at all. An empty string from the text selection does not fall through to them and
        // ends in the false answer below.
        if (!text) {
          // Drops any count left by the first attempt, so the warning below covers only the text
          // that is really copied.
          undecoded = 0;
          text = m->selectedTextWithUndecodedGlyphs(&undecoded);
        }
        if (!text || text->empty()) return answer(std::move(done), false);
        if (undecoded > 0)
          ALog.log_warn("PDF copy as text: " + std::to_string(undecoded) + " glyph(s) the file gives no meaning " +
                        "for were left out (no /ToUnicode, no usable encoding)");
        if (!pasteboard) return answer(std::move(done), false);
        // Clearing and writing come after every check, because a copy that fails must not wipe the
        // user's earlier pasteboard contents.
        pasteboard->clearAndWrite({{std::string(kVXMPlainStringPasteboardType), *text}});
        answer(std::move(done), true);
      },
      [done]() {
        // Captures only `done`, not the engine, and tests it first because calling an empty
        // std::function throws.
        if (done) done(VXMResult<bool>(false));
      });
}

// Runs straight on the caller's thread, with no hop and no completion, unlike the `_a` commands.
// When the model steps nothing, it returns before the tick, so no palette refresh is asked for.
void VXMPdfEngine::stepHistory(bool undo) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return;
  if (!(undo ? m->undo() : m->redo())) {
    ALog.generic_log(undo ? "PDF P3: \u2318Z with nothing to undo on the document"
                          : "PDF P3: \u21e7\u2318Z with nothing to redo on the document",
                     tlog_level::debug);
    return;
  }
  // The text palettes read the restored attributes in a later turn.
  platform::MainQueue::shared().post([] {
    // The tick is read when the block runs, not when it is posted, so other bumps made in between
    // are kept. The block captures nothing and does not depend on the engine's lifetime.
    VXMTextEditState& state = VXMTextEditState::shared();
    state.set_text_sel_tick(state.text_sel_tick() + 1);
  });
}

void VXMPdfEngine::js_menu_undo_now() { stepHistory(true); }
void VXMPdfEngine::js_menu_redo_now() { stepHistory(false); }

bool VXMPdfEngine::canUndo() const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  return m && m->canUndo();
}

bool VXMPdfEngine::canRedo() const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  return m && m->canRedo();
}

void VXMPdfEngine::js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) {
  onMainActor(
      [this, done]() mutable {
        VXMUndoNames names;
        if (std::shared_ptr<VXMPdfEngineCalls> m = model.lock()) {
          // A label is asked for only when that step is possible; otherwise the field keeps its
          // default, which is also the answer for both when the model is gone.
          if (m->canUndo()) names.undo = m->undoLabel();
          if (m->canRedo()) names.redo = m->redoLabel();
        }
        answer(std::move(done), std::move(names));
      },
      [done]() {
        if (done) done(VXMResult<VXMUndoNames>(VXMUndoNames{}));
      });
}

void VXMPdfEngine::js_document_inks_a(VXMCompletion<std::string> done) {
  onMainActor(
      [this, done]() mutable {
        std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
        answer(std::move(done), m ? m->documentInksJSON() : std::string());
      },
      [done]() {
        if (done) done(VXMResult<std::string>(std::string()));
      });
}

void VXMPdfEngine::js_detected_color_mode_a(VXMCompletion<std::string> done) {
  onMainActor(
      [this, done]() mutable {
        std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
        // A missing model and a mode the model cannot tell both end as an empty string, so the
        // caller cannot tell them apart.
        std::optional<std::string> mode = m ? m->detectedColorMode() : std::nullopt;
        answer(std::move(done), mode.value_or(std::string()));
      },
      [done]() {
        if (done) done(VXMResult<std::string>(std::string()));
      });
}
