// The path-effect commands: Roughen, Trim Path, Hatch Fill and Pattern Along
// Path. Each opens a new dialog
// (display unit from the settings, taken once); OK closes it at once and, in
// a later main-queue turn, asks the active engine for the effect on the
// selection of that moment. Nothing eligible (an answer of 0), no engine or
// a controller gone logs the command's warning; an engine error is dropped.
#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/path_effect_dialogs.h"
#include "app/settings/pref_ui_obj.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

using PathEffectRun = std::function<void(VXMEditorEngine& engine, VXMCompletion<int64_t> done)>;

// The apply step the path-effect dialogs share.
void runPathEffect(const std::weak_ptr<VXMDocManager>& weak, const std::shared_ptr<VXMSheetBox>& box,
                   std::string warning, PathEffectRun run) {
  if (!weak.expired()) {
    platform::MainQueue::shared().post([weak, warning, run = std::move(run)] {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      std::shared_ptr<VXMEditorEngine> engine = self ? self->activeEngine() : nullptr;
      if (!engine) return tolvendi::ALog.log_warn(warning);
      run(*engine, [warning](VXMResult<int64_t> result) {
        if (result.ok() && result.value() == 0) tolvendi::ALog.log_warn(warning);
      });
    });
  }
  box->close();
}

// Opens a path-effect dialog of type View (its first two arguments the Cancel
// and OK steps, then `extra`): Cancel closes it; OK closes it and runs `call`
// with the engine, the dialog's values and the completion.
template <class View, class Call, class... Extra>
void openPathEffect(VXMDocManager& self, const std::string& title, std::string warning, Call call, Extra... extra) {
  auto box = std::make_shared<VXMSheetBox>();
  const std::weak_ptr<VXMDocManager> weak = self.weak_from_this();
  auto* view = new View(
      [box] { box->close(); },
      [weak, box, warning, call](auto... values) {
        runPathEffect(weak, box, warning, [=](VXMEditorEngine& engine, VXMCompletion<int64_t> done) {
          call(engine, values..., std::move(done));
        });
      },
      extra...);
  box->dialog = self.presentCommandDialog(view, title);
}

}  // namespace

std::shared_ptr<VXMFloatingDialog> VXMDocManager::presentCommandDialog(QWidget* content, const std::string& title,
                                                                       std::function<void()> onClose) {
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  if (!root && main_skia_view) root = main_skia_view.data();
  std::shared_ptr<VXMFloatingDialog> dialog =
      VXMFloatingDialog::make(title, content, root ? root->window() : nullptr, std::move(onClose));
  dialog->present();
  return dialog;
}

void VXMDocManager::x_roughen_path() {
  openPathEffect<VXMRoughenDialogView>(
      *this, "Roughen", "x_roughen_path: nothing eligible in the selection",
      [](VXMEditorEngine& engine, double segLength, double deviation, uint32_t seed, VXMCompletion<int64_t> done) {
        engine.js_roughen_a(segLength, deviation, seed, std::move(done));
      },
      vxmSetupUnitsFromShort(prefs().settings().units));
}

void VXMDocManager::x_trim_path() {
  openPathEffect<VXMTrimPathDialogView>(
      *this, "Trim Path", "x_trim_path: nothing eligible in the selection",
      [](VXMEditorEngine& engine, double start, double end, bool outside, VXMCompletion<int64_t> done) {
        engine.js_trim_path_a(start, end, outside, std::move(done));
      });
}

void VXMDocManager::x_hatch_fill() {
  openPathEffect<VXMHatchFillDialogView>(
      *this, "Hatch Fill", "x_hatch_fill: nothing hatchable in the selection",
      [](VXMEditorEngine& engine, double angle, double spacing, double lineWidth, VXMCompletion<int64_t> done) {
        engine.js_hatch_fill_a(angle, spacing, lineWidth, std::move(done));
      },
      vxmSetupUnitsFromShort(prefs().settings().units));
}

void VXMDocManager::x_pattern_along_path() {
  openPathEffect<VXMPatternAlongPathDialogView>(
      *this, "Pattern Along Path", "x_pattern_along_path: nothing eligible in the selection",
      [](VXMEditorEngine& engine, int stamp, int style, double size, double spacing, double phase,
         VXMCompletion<int64_t> done) {
        engine.js_pattern_along_path_a(stamp, size, spacing, phase, style, std::move(done));
      },
      vxmSetupUnitsFromShort(prefs().settings().units));
}
