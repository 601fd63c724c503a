// The Edit and Object menus' commands on the selection: paste in front and
// back, hide, show, lock and unlock, Select All; join, compound paths, masks,
// group, convert to path, blends and crop marks; the canvas's path and text
// commands; arrange (with picked PDF page objects); reset bounding box,
// Expand Appearance and the pathfinder.
//
// An engine-routed command starts one main-queue task holding the controller
// weakly and returns; the task picks the active engine when it runs, and a
// reported failure ends it without an alert or a follow-up.
#include <QAction>
#include <QVariant>
#include <algorithm>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/menu_services.h"
#include "app/controller/variant_numbers.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"

namespace {
using Weak = std::weak_ptr<VXMDocManager>;
using EnginePtr = std::shared_ptr<VXMEditorEngine>;

// Alert texts of refused commands.
constexpr const char* kBlendMakeRefused = "Blend: select at least two shapes or paths to blend between.";
constexpr const char* kBlendReleaseRefused = "Release Blend: select a blend to release.";
constexpr const char* kCropMakeRefused = "Crop Marks: select the artwork the marks should frame.";
constexpr const char* kCropReleaseRefused = "Release Crop Marks: this document has no crop marks.";
constexpr const char* kExpandAppearanceRefused =
    "Expand Appearance: the selection has no expandable appearance (a live drop shadow or other filter effect).";

// A completion that runs `then` with the controller, only for an answer (not a failure).
template <class T>
VXMCompletion<T> onAnswer(const Weak& weak, std::function<void(VXMDocManager&, const T&)> then) {
  // A failed result ends here, so `then` never sees one. The controller is locked for the length
  // of the call and may be gone by the time the engine answers, in which case the answer is
  // dropped.
  return [weak, then = std::move(then)](VXMResult<T> r) {
    if (!r.ok()) return;
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) then(*self, r.value());
  };
}
}  // namespace

// Posts the operation instead of running it, so the engine is the one active when the task runs,
// not when the menu item was chosen. With no controller or no engine left by then the operation is
// never called; a command that must still do something without an engine has to post its own task,
// as visibilityCommand and launchPathfinder do.
void VXMDocManager::runEngineCommand(
    std::function<void(VXMDocManager& self, const std::shared_ptr<VXMEditorEngine>& engine)> operation) {
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, operation = std::move(operation)] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    EnginePtr engine = self->activeEngine();
    if (!engine) return;
    operation(*self, engine);
  });
}

// Wraps the text in an exception pointer because that is the form presentError is given. Without a
// current view controller there is nowhere to show the alert and the text is dropped.
void VXMDocManager::presentCommandAlert(const std::string& text) {
  if (!current_vc) return;
  current_vc->presentError(std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(text)));
}

// ---- selection-state commands ------------------------------------------------------------------

void VXMDocManager::x_paste_in_front() {
  // Both paste commands share one engine call and differ only in the placement word. The empty
  // completion means that nobody hears the result.
  runEngineCommand([](VXMDocManager&, const EnginePtr& e) { e->js_paste_in_a("front", {}); });
}

void VXMDocManager::x_paste_in_back() {
  runEngineCommand([](VXMDocManager&, const EnginePtr& e) { e->js_paste_in_a("back", {}); });
}

namespace {
// Hide, show, lock and unlock: the engine's operation, then the Layers
// palette re-reads (also when there is no engine).
void visibilityCommand(VXMDocManager& ctl, const Weak& weak, void (VXMEditorEngine::*op)(VXMDone)) {
  (void)ctl;
  // Posted directly and not through runEngineCommand, which would return silently without an
  // engine and skip the palette refresh.
  platform::MainQueue::shared().post([weak, op] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // Captures the weak pointer and not `self`, so a completion the engine holds on to does not
    // keep the controller alive.
    auto refresh = [weak] {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->panelState().svg_layers_vm.scheduleRefresh();
    };
    EnginePtr engine = self->activeEngine();
    if (!engine) return refresh();
    ((*engine).*op)([refresh](VXMResult<void> r) {
      // After a failed operation the palette is not asked to re-read.
      if (r.ok()) refresh();
    });
  });
}

// One engine command whose answer nothing waits for.
template <class Answer>
void runEngineOp(VXMDocManager& ctl, void (VXMEditorEngine::*op)(VXMCompletion<Answer>)) {
  // The answer type is deduced from the member pointer, so operations with different answers can
  // share this helper. The empty completion discards the answer, a failure included.
  ctl.runEngineCommand([op](VXMDocManager&, const EnginePtr& e) { ((*e).*op)({}); });
}
}  // namespace

void VXMDocManager::x_hide_selection() { visibilityCommand(*this, weakSelf(), &VXMEditorEngine::js_hide_selection_a); }
void VXMDocManager::x_show_all() { visibilityCommand(*this, weakSelf(), &VXMEditorEngine::js_show_all_a); }
void VXMDocManager::x_lock_selection() { visibilityCommand(*this, weakSelf(), &VXMEditorEngine::js_lock_selection_a); }
void VXMDocManager::x_unlock_all() { visibilityCommand(*this, weakSelf(), &VXMEditorEngine::js_unlock_all_a); }

// Goes straight to the canvas, in the caller's own turn, with no queued task and no engine lookup.
// Without a canvas nothing happens.
void VXMDocManager::x_select_all() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->menuSelectAll();
}

// ---- object commands through the active engine ------------------------------------------------------

void VXMDocManager::x_object_join() {
  // The canvas joins the selected anchors of the path it edits itself.
  if (VXMSkiaView* canvas = main_skia_view.data(); canvas && canvas->pathEditJoinSelectedAnchors()) return;
  // Reached when there is no canvas or the canvas reports that it joined nothing. The early return
  // above keeps one command from joining in both places.
  runEngineOp(*this, &VXMEditorEngine::js_path_join_a);
}

// This and the commands down to convert to path show no alert when the engine finds nothing to do,
// because runEngineOp drops the answer.
void VXMDocManager::x_compound_make() { runEngineOp(*this, &VXMEditorEngine::js_compound_make_a); }
void VXMDocManager::x_compound_release() { runEngineOp(*this, &VXMEditorEngine::js_compound_release_a); }
void VXMDocManager::x_mask_make() { runEngineOp(*this, &VXMEditorEngine::js_clip_make_a); }
void VXMDocManager::x_mask_release() { runEngineOp(*this, &VXMEditorEngine::js_clip_release_a); }
void VXMDocManager::x_group() { runEngineOp(*this, &VXMEditorEngine::js_group_a); }
void VXMDocManager::x_ungroup() { runEngineOp(*this, &VXMEditorEngine::js_ungroup_a); }
void VXMDocManager::x_convert_to_path() { runEngineOp(*this, &VXMEditorEngine::js_convert_to_path_a); }

// Turns the stored setting into a usable step count: missing, zero or negative gives 8, and
// anything above 256 is cut to 256. So 0 becomes 8, 12 stays 12 and 1000 becomes 256.
int64_t VXMDocManager::blendSteps() const {
  const int64_t v = userDefaults().integer("vxm_blend_steps").value_or(0);
  return v <= 0 ? 8 : std::min<int64_t>(v, 256);
}

void VXMDocManager::x_blend_make() {
  // Read before the task is posted, so the blend uses the setting as it was when the command was
  // given.
  const int64_t steps = blendSteps();
  const Weak weak = weakSelf();
  runEngineCommand([weak, steps](VXMDocManager&, const EnginePtr& e) {
    e->js_blend_make_a(steps, onAnswer<int64_t>(weak, [](VXMDocManager& self, const int64_t& made) {
                         // Zero is a successful answer meaning that no blend was made, so the user
                         // is told why. An engine failure is stopped in onAnswer and shows no
                         // alert.
                         if (made == 0) self.presentCommandAlert(kBlendMakeRefused);
                       }));
  });
}

void VXMDocManager::x_blend_release() {
  const Weak weak = weakSelf();
  runEngineCommand([weak](VXMDocManager&, const EnginePtr& e) {
    // Same rule as for making a blend: an answer of zero released brings the alert, a failure
    // stays silent.
    e->js_blend_release_a(onAnswer<int64_t>(weak, [](VXMDocManager& self, const int64_t& released) {
      if (released == 0) self.presentCommandAlert(kBlendReleaseRefused);
    }));
  });
}

namespace {
// Make or release crop marks: a refusal tells the user why; the menu's crop
// marks items are read again either way.
void cropMarksCommand(VXMDocManager& ctl, void (VXMEditorEngine::*op)(VXMCompletion<bool>), const char* refused) {
  const Weak weak = ctl.weak_from_this();
  // `refused` is captured as a bare pointer, which holds up because the callers pass constants
  // with static storage that outlive the queued task.
  ctl.runEngineCommand([weak, op, refused](VXMDocManager&, const EnginePtr& e) {
    ((*e).*op)(onAnswer<bool>(weak, [refused](VXMDocManager& self, const bool& done) {
      if (!done) self.presentCommandAlert(refused);
      // Runs for both true and false answers, but not after an engine failure, which onAnswer
      // filters out; the menu flags then stay as they were.
      self.refreshCropMarksCaps();
    }));
  });
}
}  // namespace

void VXMDocManager::x_crop_marks_make() {
  cropMarksCommand(*this, &VXMEditorEngine::js_crop_marks_make_a, kCropMakeRefused);
}

void VXMDocManager::x_crop_marks_release() {
  cropMarksCommand(*this, &VXMEditorEngine::js_crop_marks_release_a, kCropReleaseRefused);
}


// ---- path and text commands on the canvas -------------------------------------------------------------

namespace {
// A key missing from the map counts as off, and any nonzero number counts as on.
bool capFlag(const std::map<std::string, double>& caps, const char* key) {
  auto it = caps.find(key);
  return it != caps.end() && it->second != 0;
}
}  // namespace

void VXMDocManager::x_reorient_path() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->pathEditReorientSubpath();
}

void VXMDocManager::x_fit_rect_to_text() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->fitAreaTextToContent();
  // The canvas is asked again after the fit, so the flag describes the text as the fit left it.
  // With no canvas the flag is cleared.
  VXMSkiaView* canvas = main_skia_view.data();
  menuState().caps.fit_rect_to_text_available = canvas && canvas->canFitAreaTextToContent();
}

void VXMDocManager::x_type_fit_headline() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->fitHeadline();
  // Same order as in x_fit_rect_to_text: fit first, then read whether a fit is still possible.
  VXMSkiaView* canvas = main_skia_view.data();
  menuState().caps.fit_headline_available = canvas && canvas->canFitHeadline();
}

void VXMDocManager::x_type_wrap_make() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->textWrapMake();
  // Must follow the canvas call, since making a wrap can change which of the two wrap commands
  // applies.
  refreshTextWrapCaps();
}

void VXMDocManager::x_type_wrap_release() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->textWrapRelease();
  refreshTextWrapCaps();
}

void VXMDocManager::refreshTextWrapCaps() {
  VXMSkiaView* canvas = main_skia_view.data();
  // Without a canvas the flags keep their last values, unlike the two fit commands, which clear
  // theirs.
  if (!canvas) return;
  const std::map<std::string, double> wrap = canvas->textWrapCaps();
  menuState().caps.text_wrap_make_available = capFlag(wrap, "make");
  menuState().caps.text_wrap_release_available = capFlag(wrap, "release");
}

// Reads the three thread flags from one canvas answer, so they describe the same moment. As with
// the wrap flags, no canvas leaves them untouched.
void VXMDocManager::refreshTextThreadCaps() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  const std::map<std::string, double> thread = canvas->textThreadCaps();
  menuState().caps.text_thread_create_available = capFlag(thread, "create");
  menuState().caps.text_thread_release_available = capFlag(thread, "release");
  menuState().caps.text_thread_remove_available = capFlag(thread, "remove");
}

void VXMDocManager::x_insert_special_char(const QVariant& text) {
  // The type must be exactly QString. A number, which QVariant could also turn into text, is
  // refused and not inserted.
  if (text.typeId() != QMetaType::QString) return;
  const std::string s = text.toString().toStdString();
  if (s.empty()) return;
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->textEditInsertString(s);
}

void VXMDocManager::x_set_font_size_menu(const QVariant& size) {
  // Checked before the conversion because toLongLong yields 0 for a value it cannot convert, and
  // that 0 would then go on as a font size.
  if (!vxmVariantIsWholeNumber(size)) return;
  const int64_t points = size.toLongLong();
  // Has to come before the delegate is read below. If that delegate has expired or is not a
  // VXMSkiaEngine, the cast gives null and the size is not applied.
  bindInfoPanelDelegate();
  // The drawing engine's panel sets the size; the PDF engine has no such panel action yet.
  if (auto native =
          std::dynamic_pointer_cast<VXMSkiaEngine>(panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock()))
    native->setFontSize(double(points), {});
}

// ---- arrange ------------------------------------------------------------------------------------------------

namespace {
// One arrange command in its two forms: the word for picked PDF page objects and the engine
// operation for everything else.
struct ArrangeRoute {
  const char* word;
  void (VXMEditorEngine::*op)(VXMDone);
};
}  // namespace

static void arrange(VXMDocManager& ctl, const ArrangeRoute& route) {
  VXMSkiaView* canvas = ctl.main_skia_view.data();
  // The PDF route needs a model, pick mode switched on, a canvas and an empty scene selection. A
  // single selected scene object is enough to send the command to the engine instead, even in pick
  // mode.
  if (ctl.pdf_model && ctl.pdfToolState().pdf_object_pick && ctl.pdf_model->sceneSelectionCount() < 1 && canvas) {
    // A temporary action that only carries the command word in its data. It is destroyed on
    // return, so the callee must not keep the pointer.
    QAction item;
    item.setData(QString::fromLatin1(route.word));
    ctl.sendPdfObjectCommand(&item, canvas);
    return;
  }
  // Copies the member pointer out because `route` refers to a temporary built by the caller, which
  // is gone when the queued task runs.
  auto op = route.op;
  ctl.runEngineCommand([op](VXMDocManager&, const EnginePtr& e) { ((*e).*op)({}); });
}

void VXMDocManager::x_bring_to_front() { arrange(*this, {"obj_front", &VXMEditorEngine::js_move_to_front_a}); }
void VXMDocManager::x_bring_forward() { arrange(*this, {"obj_forward", &VXMEditorEngine::js_move_up_a}); }
void VXMDocManager::x_send_backward() { arrange(*this, {"obj_backward", &VXMEditorEngine::js_move_down_a}); }
void VXMDocManager::x_send_to_back() { arrange(*this, {"obj_back", &VXMEditorEngine::js_move_to_back_a}); }

// ---- reset bounding box, dialogs, Expand Appearance, pathfinder ----------------------------------------------

void VXMDocManager::x_reset_bounding_box() { runEngineOp(*this, &VXMEditorEngine::js_reset_bounding_box_a); }


void VXMDocManager::x_expand_appearance() {
  const Weak weak = weakSelf();
  runEngineCommand([weak](VXMDocManager&, const EnginePtr& e) {
    // The completion holds the engine strongly, so the follow-up question goes to the same engine
    // that did the expansion, even if another one has become active meanwhile.
    e->js_expand_appearance_a([weak, e](VXMResult<int64_t> r) {
      if (!r.ok()) return;
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self) return;
      // No return after the alert: the menu flag is read again whether or not something was
      // expanded.
      if (r.value() == 0) self->presentCommandAlert(kExpandAppearanceRefused);
      // Asked only after the expansion has answered, so the flag reflects its outcome. If this
      // question itself fails, the command counts as unavailable.
      e->js_can_expand_appearance_a([weak](VXMResult<bool> can) {
        if (std::shared_ptr<VXMDocManager> s = weak.lock())
          s->menuState().caps.expand_appearance_available = can.value_or(false);
      });
    });
  });
}

void VXMDocManager::x_pathfinder(const QVariant& operation) {
  if (operation.typeId() != QMetaType::QString) return;
  runPathfinder(operation.toString().toStdString(), nullptr);
}

namespace {
// Shared body of both pathfinder entry points. The completion is called on each way out of the
// task: controller gone, no engine, and the engine's answer, good or bad. A caller waiting for it
// is therefore not left hanging when the operation cannot run.
void launchPathfinder(const Weak& weak, const std::string& op, std::function<void()> completion,
                      void (VXMEditorEngine::*call)(const std::string&, VXMDone)) {
  platform::MainQueue::shared().post([weak, op, completion = std::move(completion), call] {
    // The completion may be empty, as it is from x_pathfinder, and calling an empty std::function
    // throws. Captured by copy so that the engine's callback can still use it after this task
    // ends.
    auto finish = [completion] {
      if (completion) completion();
    };
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return finish();
    EnginePtr engine = self->activeEngine();
    if (!engine) {
      // With no engine this stores default operands, so the menu does not keep counts from an
      // earlier selection.
      self->refreshPathfinderOperands();
      return finish();
    }
    ((*engine).*call)(op, [weak, finish](VXMResult<void>) {
      // Success or failure, the operands describe the selection now.
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->refreshPathfinderOperands();
      // The refresh above only queues its query, so the completion must not count on the new
      // operand numbers being stored yet.
      finish();
    });
  });
}
}  // namespace

void VXMDocManager::runPathfinder(const std::string& op, std::function<void()> completion) {
  launchPathfinder(weakSelf(), op, std::move(completion), &VXMEditorEngine::js_pathfinder_a);
}

// Differs from runPathfinder only in the engine method called; queueing, refresh and completion
// are the same.
void VXMDocManager::runPathfinderEx(const std::string& op, std::function<void()> completion) {
  launchPathfinder(weakSelf(), op, std::move(completion), &VXMEditorEngine::js_pathfinder_ex_a);
}

void VXMDocManager::refreshPathfinderOperands() {
  // The engine is taken now and not inside the task, unlike in runEngineCommand. The shared
  // pointer keeps it alive until the question has been put.
  EnginePtr engine = activeEngine();
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, engine] {
    auto store = [weak](VXMPathfinderOperands v) {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) {
        s->menuState().caps.pathfinder_operand_total = v.total;
        s->menuState().caps.pathfinder_operand_boolable = v.boolable;
        s->menuState().caps.pathfinder_operand_expanded = v.expanded;
      }
    };
    // No engine and a failed query both store default operands, so stale values never stay behind
    // as if they described the current selection.
    if (!engine) return store({});
    engine->js_pathfinder_operands_a(
        [store](VXMResult<VXMPathfinderOperands> r) { store(r.ok() ? r.value() : VXMPathfinderOperands{}); });
  });
}
