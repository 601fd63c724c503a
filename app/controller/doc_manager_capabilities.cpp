// The command capability refresh: what the selection allows, kept in
// `caps` so that menu validation (synchronous) never waits for the engine.
//
// A selection schedules one refresh 100 ms later; a newer selection within
// that pause replaces it (only the last one asks the engine). The refresh
// asks the active engine twelve questions in a fixed order, then the canvas
// four, then syncs the hatch store. A question the engine fails (or throws
// on) writes that step's defaults and the refresh goes on; no engine writes
// every default. Clearing the selection resets the fields at once.
//
// The first step re-sends the selection's colours to the panels, and with
// the native engine that description comes straight back through
// applySelectedPanel: while this controller's own sync runs, that echo
// starts no new refresh (nor a Layers refresh), so a selection that stays
// still costs nothing after its first refresh.
#include "app/controller/doc_manager.h"
#include "app/controller/palette_models.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;
using Next = std::function<void()>;
using Step = std::function<void(const Weak&, const Next&)>;

// One engine question: the answer (or the defaults when it fails, throws or
// there is no engine) written through the live controller, then the next step.
template <typename T>
Step ask(void (VXMEditorEngine::*op)(VXMCompletion<T>), void (*write)(VXMCommandCaps&, const T&), T defaults) {
  return [op, write, defaults](const Weak& weak, const Next& next) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return next();
    std::shared_ptr<VXMEditorEngine> engine = self->activeEngine();
    if (!engine) {
      write(self->menuState().caps, defaults);
      return next();
    }
    ++self->menuState().capability_engine_queries;
    self.reset();
    auto answered = std::make_shared<bool>(false);
    auto finish = [weak, write, next, answered](const T& value) {
      if (*answered) return;
      *answered = true;
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) write(s->menuState().caps, value);
      next();
    };
    try {
      ((*engine).*op)([finish, defaults](VXMResult<T> r) { finish(r.ok() ? r.value() : defaults); });
    } catch (...) {
      finish(defaults);
    }
  };
}

// A yes-or-no answer of the engine into one flag (false without an engine).
template <bool VXMCommandCaps::*Flag>
Step askFlag(void (VXMEditorEngine::*op)(VXMCompletion<bool>)) {
  return ask<bool>(op, [](VXMCommandCaps& c, const bool& v) { c.*Flag = v; }, false);
}

// A make/release answer of the engine into its two flags.
template <bool VXMCommandCaps::*Make, bool VXMCommandCaps::*Release>
Step askMakeRelease(void (VXMEditorEngine::*op)(VXMCompletion<VXMMakeReleaseCaps>)) {
  return ask<VXMMakeReleaseCaps>(
      op,
      [](VXMCommandCaps& c, const VXMMakeReleaseCaps& v) {
        c.*Make = v.make;
        c.*Release = v.release;
      },
      VXMMakeReleaseCaps{false, false});
}

void runSteps(std::shared_ptr<const std::vector<Step>> steps, size_t i, const Weak& weak, Next done) {
  if (i >= steps->size()) return done();
  (*steps)[i](weak, [steps, i, weak, done] { runSteps(steps, i + 1, weak, done); });
}

bool capOf(const std::map<std::string, double>& caps, const char* key) {
  auto it = caps.find(key);
  return it != caps.end() && it->second != 0;
}

}  // namespace

void VXMDocManager::refreshCommandCapabilities(bool hasSelection) {
  if (hasSelection) {
    if (menuState().sync_selection_color_task) menuState().sync_selection_color_task->cancel();
    const Weak weak = weakSelf();
    menuState().sync_selection_color_task = platform::MainQueue::shared().post_after(0.1, [weak](bool cancelled) {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) return self->runCapabilityRefresh(cancelled);
      // A refresh that outlived its controller syncs the hatch store without engine.
      if (!cancelled) VXMHatchStore::shared().sync(nullptr, false);
    });
    return;
  }
  menuState().caps.outline_stroke_available = false;
  menuState().caps.reset_bounding_box_available = false;
  menuState().caps.pathfinder_operand_total = 0;
  menuState().caps.pathfinder_operand_boolable = 0;
  menuState().caps.clip_make_available = false;
  menuState().caps.clip_release_available = false;
  menuState().caps.blend_make_available = false;
  menuState().caps.blend_release_available = false;
  menuState().caps.blend_selected_steps = -1;
  menuState().caps.crop_marks_make_available = false;
  refreshCropMarksCaps();
  menuState().caps.create_gradient_mesh_seed.clear();
  menuState().caps.area_type_options_available = false;
  menuState().caps.type_on_path_options_available = false;
  menuState().caps.text_thread_create_available = false;
  menuState().caps.text_thread_release_available = false;
  menuState().caps.text_thread_remove_available = false;
  menuState().caps.fit_rect_to_text_available = false;
  menuState().caps.fit_headline_available = false;
  menuState().caps.text_wrap_make_available = false;
  menuState().caps.text_wrap_release_available = false;
  platform::MainQueue::shared().post([] { VXMHatchStore::shared().clear(); });
}

void VXMDocManager::runCapabilityRefresh(bool cancelled) {
  if (cancelled) return;
  using E = VXMEditorEngine;
  using C = VXMCommandCaps;
  static const auto steps = std::make_shared<const std::vector<Step>>(std::vector<Step>{
      // 1: the selection's colours to the panels again; its echo schedules nothing.
      [](const Weak& weak, const Next& next) {
        std::shared_ptr<VXMDocManager> self = weak.lock();
        std::shared_ptr<VXMEditorEngine> engine = self ? self->activeEngine() : nullptr;
        if (!engine) return next();
        ++self->menuState().capability_engine_queries;
        self->menuState().in_capability_colour_sync_ = true;
        auto answered = std::make_shared<bool>(false);
        auto finish = [weak, next, answered] {
          if (*answered) return;
          *answered = true;
          if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->menuState().in_capability_colour_sync_ = false;
          next();
        };
        self.reset();
        try {
          engine->js_sync_selection_color_a([finish](VXMResult<void>) { finish(); });
        } catch (...) {
          finish();
        }
      },
      askFlag<&C::outline_stroke_available>(&E::js_can_outline_stroke_a),
      askFlag<&C::reset_bounding_box_available>(&E::js_can_reset_bounding_box_a),
      ask<VXMPathfinderOperands>(
          &E::js_pathfinder_operands_a,
          [](C& c, const VXMPathfinderOperands& v) {
            c.pathfinder_operand_total = v.total;
            c.pathfinder_operand_boolable = v.boolable;
            c.pathfinder_operand_expanded = v.expanded;
          },
          VXMPathfinderOperands{0, 0, false}),
      askMakeRelease<&C::clip_make_available, &C::clip_release_available>(&E::js_clip_caps_a),
      ask<VXMBlendCaps>(
          &E::js_blend_caps_a,
          [](C& c, const VXMBlendCaps& v) {
            c.blend_make_available = v.make;
            c.blend_release_available = v.release;
            c.blend_selected_steps = v.steps;
          },
          VXMBlendCaps{false, false, -1}),
      askMakeRelease<&C::crop_marks_make_available, &C::crop_marks_release_available>(&E::js_crop_marks_caps_a),
      askFlag<&C::expand_appearance_available>(&E::js_can_expand_appearance_a),
      askFlag<&C::flatten_transparency_available>(&E::js_can_flatten_transparency_a),
      ask<std::string>(&E::js_mesh_seed_fill_a,
                       [](C& c, const std::string& v) { c.create_gradient_mesh_seed = v; }, std::string()),
      askFlag<&C::area_type_options_available>(&E::js_is_area_text_a),
      askFlag<&C::type_on_path_options_available>(&E::js_is_text_on_path_a),
  });
  runSteps(steps, 0, weakSelf(), [weak = weakSelf()] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return VXMHatchStore::shared().sync(nullptr, false);
    VXMSkiaView* canvas = self->main_skia_view.data();
    const std::map<std::string, double> threads = canvas ? canvas->textThreadCaps() : std::map<std::string, double>();
    self->menuState().caps.text_thread_create_available = capOf(threads, "create");
    self->menuState().caps.text_thread_release_available = capOf(threads, "release");
    self->menuState().caps.text_thread_remove_available = capOf(threads, "remove");
    self->menuState().caps.fit_rect_to_text_available = canvas && canvas->canFitAreaTextToContent();
    self->menuState().caps.fit_headline_available = canvas && canvas->canFitHeadline();
    const std::map<std::string, double> wrap = canvas ? canvas->textWrapCaps() : std::map<std::string, double>();
    self->menuState().caps.text_wrap_make_available = capOf(wrap, "make");
    self->menuState().caps.text_wrap_release_available = capOf(wrap, "release");
    VXMHatchStore::shared().sync(self->activeEngine(), self->userDefaults().boolean("VXMBetaHatchFill").value_or(false));
  });
}

void VXMDocManager::refreshCropMarksCaps() {
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    std::shared_ptr<VXMEditorEngine> engine = self->activeEngine();
    auto write = [weak](VXMMakeReleaseCaps v) {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) {
        s->menuState().caps.crop_marks_make_available = v.make;
        s->menuState().caps.crop_marks_release_available = v.release;
      }
    };
    if (!engine) return write({});
    try {
      engine->js_crop_marks_caps_a([write](VXMResult<VXMMakeReleaseCaps> r) { write(r.ok() ? r.value() : VXMMakeReleaseCaps{}); });
    } catch (...) {
      write({});
    }
  });
}
