/*
 * Connects the canvas's callbacks to the shared text-editing state and to the document controller.
 * Starting and ending an edit write the state at once, while selection changes and sign-spot
 * disarming are posted to the main queue and take effect on a later turn. A counter in the state
 * is moved on with the start of an edit, a text selection change and an annotation selection
 * change.
 */
#include "app/controller/text_edit_callbacks.h"

#include <QVariantMap>

#include "app/controller/doc_manager.h"
#include "canvas/view/skia_view.h"
#include "engines/core/text_edit_state.h"
#include "engines/native/skia_engine.h"
#include "platform/core/main_queue.h"

namespace {

// The count has no meaning of its own: it differs after each event, even when the other fields
// keep their values.
void text_edit_tick() {
  VXMTextEditState& state = VXMTextEditState::shared();
  state.set_text_sel_tick(state.text_sel_tick() + 1);
}

// The native engine's paint family, when the drawing engine is the master.
void text_edit_paint_family(VXMDocManager& ctl, const std::string& family) {
  if (std::shared_ptr<VXMSkiaEngine> engine = ctl.nativeEngineIfSkia()) engine->setPaintFamily(family);
}

}  // namespace

void vxmInstallTextEditCallbacks(VXMDocManager& controller, VXMSkiaView* canvas) {
  if (!canvas) return;
  // The controller must already be owned by a shared_ptr here; otherwise this reference is empty
  // and each handler skips its controller steps.
  const std::weak_ptr<VXMDocManager> weak = controller.weak_from_this();
  canvas->onNativeTextEditBegin = [weak](const std::string&, int64_t) {
    VXMTextEditState::shared().set_is_text_editing(true);
    text_edit_tick();
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    text_edit_paint_family(*self, "text");
    // A text box typed on a PDF page brings the text palette up.
    VXMSkiaView* view = self->main_skia_view.data();
    if (view && view->pdfTextBoxSessionActive()) self->autoShowTextPalette(true, true);
  };
  canvas->onNativeTextEditEnd = [weak](const std::string&) {
    VXMTextEditState& state = VXMTextEditState::shared();
    state.set_is_text_editing(false);
    state.reset();
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // The start of the edit forced the "text" family; this returns to the family of the tool that
    // is current now, which need not be the one the edit began with.
    text_edit_paint_family(*self, VXMSkiaEngine::paintFamilyForTool(vxm_tool_raw_value(self->current_tool)));
    if (self->pdf_model) self->pdfToolState().pdf_text_palette_autoshown = false;
  };
  canvas->onNativeTextEditSelChanged = [weak](bool hasSelection, uint64_t length, uint64_t, uint64_t) {
    // The arguments are copied into the posted block because it runs after this handler has
    // returned.
    platform::MainQueue::shared().post([weak, hasSelection, length] {
      VXMTextEditState& state = VXMTextEditState::shared();
      state.set_text_has_selection(hasSelection);
      state.set_text_length(int64_t(length));
      // The applied references and override flags described the earlier selection, so they are
      // cleared, and the tick moves last, once the fields hold the new values.
      state.set_applied_para_ref("");
      state.set_applied_char_ref("");
      state.set_para_has_override(false);
      state.set_char_has_override(false);
      text_edit_tick();
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->autoShowTextPalette(hasSelection, false);
    });
  };
  canvas->onNativePdfAnnotSelectionChanged = [] { text_edit_tick(); };
  canvas->onNativePdfSignSpotClicked = [weak](const QVariantMap& spot) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->armSignSpot(spot);
  };
  canvas->onNativePdfSignSpotsDisarmed = [weak] {
    platform::MainQueue::shared().post([weak] {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->cancelSignSpot(false);
    });
  };
  canvas->onNativeRequestSelectTool = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->ensureToolAvailable(vxm_tool::tool_selection);
  };
}
