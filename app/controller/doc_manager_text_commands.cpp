// The Type menu's commands: paragraph alignment and change case at once;
// tracking, leading and word spacing in a value dialog tried live on the
// text; Area Type Options and Type on a Path Options read the selected
// text's options, open their dialog and write the confirmed ones back; the
// text threads go to the canvas.
//
// Engine steps run in a later main-queue turn on the engine of that moment
// (the PDF engine when the document has one, else the native engine); their
// answers and failures are not shown. Dialogs open side by side in windows of
// their own and act on the selection at the moment of OK.
#include <QVariant>
#include <nlohmann/json.hpp>
#include <variant>

#include "app/controller/doc_manager.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/text_options_dialogs.h"
#include "app/dialogs/text_value_dialog.h"
#include "app/settings/pref_ui_obj.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/reporting.h"
#include "engines/native/skia_engine.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

// One instance serves all documents. applySelectedPanel overwrites it with each selection, and the
// three value dialogs read it when they open.
VXMSelectionTextMetrics& VXMSelectionTextMetrics::last() {
  static VXMSelectionTextMetrics metrics;
  return metrics;
}

namespace {

using TextCommandsWeak = std::weak_ptr<VXMDocManager>;
using TextValueOperation = void (VXMEditorEngine::*)(double, VXMDone);

// The engine step of a command, answers and failures dropped.
void textCommandsTask(const TextCommandsWeak& weak, std::function<void(VXMEditorEngine& engine)> step) {
  // Owns the step and holds the controller weakly, so a document closed before the turn runs ends
  // the command quietly. The engine is looked up inside the turn, and the step may use the
  // reference only during the call.
  platform::MainQueue::shared().post([weak, step = std::move(step)] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (std::shared_ptr<VXMEditorEngine> engine = self->activeEngine()) step(*engine);
  });
}

// The native engine when it is the document's engine (no PDF engine), else null.
std::shared_ptr<VXMSkiaEngine> textCommandsNativeEngine(VXMDocManager& ctl) {
  // The cast gives null for an engine of another type and for no engine at all, so callers need a
  // single test.
  return std::dynamic_pointer_cast<VXMSkiaEngine>(ctl.activeEngine());
}

// Keeps a value dialog's preview alive as long as the dialog's view lives; the
// chain's own steps keep it until the finish step has run.
class TextValuePreviewKeeper : public QObject {
 public:
  TextValuePreviewKeeper(std::shared_ptr<VXMTextValuePreview> preview, QObject* parent)
      : QObject(parent), preview_(std::move(preview)) {}

 private:
  std::shared_ptr<VXMTextValuePreview> preview_;
};

// Shared by tracking, leading and word spacing, which differ only in title, start value and the
// engine method passed as a member pointer. Changes schedule a trial, OK commits the value, and
// the callback given to presentCommandDialog reverts.
void openTextValueDialog(VXMDocManager& ctl, const std::weak_ptr<VXMDocManager>& weak, const char* title,
                         std::optional<double> start, TextValueOperation operation) {
  // A selection that reports no metric starts the dialog at 0.
  const double startValue = start.value_or(0);
  // Each trial and the final value go to the engine of that moment; the undo
  // position is the one the engine's sync step last reported.
  VXMTextValuePreview::Apply apply = [weak, operation](double value, VXMDone done) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    std::shared_ptr<VXMEditorEngine> engine = self ? self->activeEngine() : nullptr;
    // The completion must be called even with no engine, or the preview would wait for a step that
    // never ends.
    if (!engine) return vxm_complete(done);
    ((*engine).*operation)(value, std::move(done));
  };
  // No controller gives nullopt, which is distinct from an undo position of 0.
  VXMTextValuePreview::UndoPosition position = [weak]() -> std::optional<int64_t> {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return std::nullopt;
    return self->panelState().svg_bottom_panel_sui_vm.svg_undo_stack();
  };
  std::shared_ptr<VXMTextValuePreview> preview =
      VXMTextValuePreview::make(ctl.activeEngine(), std::move(apply), std::move(position), startValue);
  // The dialog's callbacks hold the preview weakly, so ownership stays with the keeper and a late
  // call after the view is gone does nothing.
  const std::weak_ptr<VXMTextValuePreview> weakPreview = preview;
  // The callbacks are made before the dialog exists, so they share this box, which is filled in
  // once the dialog has been presented.
  auto box = std::make_shared<VXMSheetBox>();
  auto* view = new VXMTextValueDialog(
      QString::fromUtf8(title), QStringLiteral("px"), startValue,
      [weakPreview](double v) {
        if (auto p = weakPreview.lock()) p->schedule(v);
      },
      [box] { box->close(); },
      [weakPreview, box](double v) {
        // The commit comes before the close, because closing can end the view and with it the
        // keeper that owns the preview.
        if (auto p = weakPreview.lock()) p->commit(v);
        box->close();
      });
  // Not leaked: the view is the parent and deletes the keeper with itself. The view has to exist
  // first, hence the weak pointer taken before this move.
  new TextValuePreviewKeeper(std::move(preview), view);
  box->dialog = ctl.presentCommandDialog(view, title, [weakPreview] {
    if (auto p = weakPreview.lock()) p->revert();
  });
}

// A number of the snapshot, 0 when missing or of another type.
double areaTypeNumber(const VXMSkiaView::AreaTypeOptions& snapshot, const char* key) {
  auto it = snapshot.find(key);
  if (it == snapshot.end()) return 0;
  // get_if gives null for another held type where std::get would throw, so an unexpected value
  // reads as 0.
  const double* v = std::get_if<double>(&it->second);
  return v ? *v : 0;
}

// The fallback covers a missing key and a value of another type; an empty string that is present
// is returned as it is.
std::string areaTypeText(const VXMSkiaView::AreaTypeOptions& snapshot, const char* key, const char* missing) {
  auto it = snapshot.find(key);
  if (it == snapshot.end()) return missing;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : missing;
}

}  // namespace

void VXMDocManager::x_text_align(const QVariant& code) {
  // Checked by exact type, so a number is refused and not turned into text.
  if (code.typeId() != QMetaType::QString) return;
  const std::string c = code.toString().toStdString();
  textCommandsTask(weakSelf(), [c](VXMEditorEngine& e) { e.js_set_text_align_a(c, {}); });
}

void VXMDocManager::x_text_tracking() {
  openTextValueDialog(*this, weakSelf(), "Tracking", VXMSelectionTextMetrics::last().tracking,
                      &VXMEditorEngine::js_set_text_tracking_a);
}

void VXMDocManager::x_text_leading() {
  openTextValueDialog(*this, weakSelf(), "Leading", VXMSelectionTextMetrics::last().leading,
                      &VXMEditorEngine::js_set_text_leading_a);
}

void VXMDocManager::x_text_word_spacing() {
  openTextValueDialog(*this, weakSelf(), "Spacing", VXMSelectionTextMetrics::last().wordSpacing,
                      &VXMEditorEngine::js_set_text_word_spacing_a);
}

void VXMDocManager::x_change_case(const QVariant& mode) {
  if (mode.typeId() != QMetaType::QString) return;
  const std::string m = mode.toString().toStdString();
  // The two receivers use different names: for the mode "upper" the routing gets "case_upper",
  // while the engine step below gets plain "upper".
  const std::string command = "case_" + m;
  const int64_t routed = routeTextEditCommand(command);
  // Only 1 means the text editor has handled the command. Going on would change the case a second
  // time, through the engine.
  if (routed == 1) return;
  // This answer is reported and then goes on to the engine step, as other answers than 1 do.
  if (routed == 2) {
    reportDeadPath("skia:edit_command_smart", command);
    tolvendi::ALog.log_warn("edit_command_smart('" + command +
                            "'): no native twin webview-free — the invoking control must be claimed natively or "
                            "greyed (GAP-TEXT-12)");
  }
  textCommandsTask(weakSelf(), [m](VXMEditorEngine& e) { e.js_set_text_case_a(m, {}); });
}

// Reads the options once when it opens, and writes to what is selected at OK. Opened from the
// canvas it is the compact form, which changes only the insets and the vertical alignment.
void VXMDocManager::showAreaTypeOptions(bool fromCanvas) {
  VXMSkiaView* canvas = main_skia_view.data();
  std::optional<VXMSkiaView::AreaTypeOptions> snapshot = canvas ? canvas->areaTypeOptions() : std::nullopt;
  if (!snapshot) {
    tolvendi::ALog.log_warn(
        "Area Type Options: no area-text snapshot at click time — the selection is not a single area text; nothing "
        "presented");
    return;
  }
  VXMAreaTypeOptionsValues v;
  v.width = areaTypeNumber(*snapshot, "width");
  v.height = areaTypeNumber(*snapshot, "height");
  v.inset = areaTypeNumber(*snapshot, "inset");
  v.insetTop = areaTypeNumber(*snapshot, "insetTop");
  v.insetRight = areaTypeNumber(*snapshot, "insetRight");
  v.insetBottom = areaTypeNumber(*snapshot, "insetBottom");
  v.insetLeft = areaTypeNumber(*snapshot, "insetLeft");
  v.vAlign = areaTypeText(*snapshot, "vAlign", "top");
  v.mode = areaTypeText(*snapshot, "firstBaseline", "legacy");
  // The dialog shows "legacy" as "ascent". The shown mode is also passed as the initial one, so
  // this substitution alone is no change of baseline.
  if (v.mode == "legacy") v.mode = "ascent";
  v.fixedMin = areaTypeNumber(*snapshot, "firstBaselineMin");
  // The sides start linked only if all four are exactly equal: 4, 4, 4, 4 links them, 4, 4, 4, 0
  // does not. Missing insets read as 0 and so count as equal.
  const bool chained = v.insetTop == v.insetRight && v.insetTop == v.insetBottom && v.insetTop == v.insetLeft;
  const VXMSetupUnits unit = vxmSetupUnitsFromShort(prefs().settings().units);

  auto box = std::make_shared<VXMSheetBox>();
  const TextCommandsWeak weak = weakSelf();
  const bool compact = fromCanvas;
  auto* view = new VXMAreaTypeOptionsDialog(
      compact, [box] { box->close(); },
      [weak, box, compact](const VXMAreaTypeOptionsValues& out, bool baselineChanged) {
        // Writes the four sides and not the single "inset" value, which is only read for the
        // dialog.
        VXMSkiaView::AreaTypeOptions options = {{"insetTop", out.insetTop},
                                                {"insetRight", out.insetRight},
                                                {"insetBottom", out.insetBottom},
                                                {"insetLeft", out.insetLeft},
                                                {"vAlign", out.vAlign}};
        // The compact form leaves these keys out entirely, so the values read at opening are not
        // sent back as if they had been edited.
        if (!compact) {
          options["width"] = out.width;
          options["height"] = out.height;
          // Without a baseline change neither key is sent, so confirming other values does not
          // write "ascent" over a text that was "legacy".
          if (baselineChanged) {
            options["firstBaseline"] = out.mode;
            options["firstBaselineMin"] = out.fixedMin;
          }
        }
        if (std::shared_ptr<VXMDocManager> self = weak.lock())
          if (VXMSkiaView* c = self->main_skia_view.data()) c->setAreaTypeOptions(options);
        box->close();
      },
      v, chained, unit, v.mode, v.fixedMin);
  box->dialog = presentCommandDialog(view, compact ? "Text Frame Options" : "Area Type Options");
}

// Runs in three stages: a main-queue turn finds the native engine, its answer fills the dialog,
// and OK posts another turn to write back. The controller is looked up anew at each stage, as the
// document may close in between.
void VXMDocManager::x_type_on_path_options() {
  const TextCommandsWeak weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    std::shared_ptr<VXMSkiaEngine> native = self ? textCommandsNativeEngine(*self) : nullptr;
    if (!native) return;
    native->textOnPathOptions([weak](VXMResult<VXMOptJSON> r) {
      // Failure, an empty answer and a value that is not an object all end here without a dialog;
      // the dereference below relies on the first two tests.
      if (!r.ok() || !r.value() || !r.value()->is_object()) return;
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self) return;
      const VXMJSON& o = *r.value();
      // These readers refer to the answer by reference and are used only inside this callback. A
      // missing key or a wrong type gives the fallback, where a plain get would throw on a wrong
      // type.
      auto text = [&o](const char* key, const char* missing) {
        auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string(missing);
      };
      auto number = [&o](const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
      };
      auto flag = [&o](const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_boolean() && it->get<bool>();
      };
      VXMTypeOnPathOptionsValues v;
      v.align = text("align", "baseline");
      v.flip = flag("flip");
      v.spacing = number("spacing");
      v.offset = number("startOffset");
      // The path length and canFlip inform the dialog only; they are not among the options written
      // back.
      v.pathLength = number("pathLength");
      v.canFlip = flag("canFlip");
      v.effect = text("effect", kVXMFollowPathEffect);
      auto box = std::make_shared<VXMSheetBox>();
      auto* view = new VXMTypeOnPathOptionsDialog(
          [box] { box->close(); },
          [weak, box](const VXMTypeOnPathOptionsValues& out) {
            // nlohmann makes an object of a list whose entries are all pairs starting with a
            // string, so this becomes keyed options and not an array.
            const VXMJSON options = {{"align", out.align},
                                     {"flip", out.flip},
                                     {"spacing", out.spacing},
                                     {"startOffset", out.offset},
                                     {"effect", out.effect}};
            if (!weak.expired()) {
              // The options are copied into the turn because the dialog's values may be gone by
              // then. If the document has no native engine at that moment, the write is dropped.
              platform::MainQueue::shared().post([weak, options] {
                std::shared_ptr<VXMDocManager> self = weak.lock();
                if (std::shared_ptr<VXMSkiaEngine> native = self ? textCommandsNativeEngine(*self) : nullptr)
                  native->setTextOnPathOptions(options, {});
              });
            }
            box->close();
          },
          v);
      box->dialog = self->presentCommandDialog(view, "Type on a Path Options");
    });
  });
}

// The canvas acts first and the thread capabilities are refreshed after it, so the menu reflects
// the new state. Without a canvas neither happens.
void VXMDocManager::x_text_thread_create() {
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    canvas->textThreadCreate();
    refreshTextThreadCaps();
  }
}

void VXMDocManager::x_text_thread_release() {
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    // Calls the canvas directly, not through a posted engine step, so the refresh that follows
    // already sees the release.
    canvas->textThreadRelease();
    refreshTextThreadCaps();
  }
}

void VXMDocManager::x_text_thread_remove() {
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    canvas->textThreadRemove();
    // Needed after a removal too, since the commands enabled for the thread may no longer apply.
    refreshTextThreadCaps();
  }
}
