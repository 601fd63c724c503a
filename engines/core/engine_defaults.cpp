/*
 * Supplies do-nothing behaviour for a whole engine interface, so a command completes without
 * touching a document and a query gets false, zero, an empty value or a refusal. Methods ending in
 * _a finish through answer, apart from js_replace_svg_a, which chains two of the others; for plain
 * completions answer goes through answerOnMain, which runs the callback at once on the main thread
 * or posts it there. Methods ending in _now finish before they return, on the calling thread. The
 * methods keep no state between calls, so no call order is needed. onMainActor is the separate
 * helper for work that depends on the engine still being alive.
 */
#include "engines/core/engine_defaults.h"

#include <nlohmann/json.hpp>

#include "engines/values/asset_defs.h"
#include "engines/values/gradient_payload.h"
#include "engines/values/layer_rows.h"
#include "gfx/image.h"
#include "platform/core/main_queue.h"

// The two inner pairs each start with a string key, which is what makes the JSON initializer list
// become an object and not an array. The view is copied into a std::string, so the result doesn't
// depend on the caller's buffer. A message of "busy" gives an object with ok set to false and
// error set to "busy". The style and text wrap methods further down hand this back as their value,
// so their callers have to look at ok.
VXMJSON vxm_style_refusal(std::string_view message) {
  return VXMJSON{{"ok", false}, {"error", std::string(message)}};
}

// Runs work on the main thread, or runs gone in its place if the engine was destroyed while the
// task waited in the queue. At most one of the two is called. work must hold a callable, because
// it is invoked without a check and an empty std::function throws; gone may be empty.
void VXMEngineDefaults::onMainActor(std::function<void()> work, std::function<void()> gone) {
  // On the main thread the work runs before this method returns, and gone is dropped unused.
  // Callers must therefore cope with both immediate and later execution, for instance by not
  // holding a lock that work also takes.
  if (platform::MainQueue::is_main_thread()) {
    work();
    return;
  }
  // A weak pointer lets the queued task notice that the engine has gone without keeping it alive
  // just because the task is still waiting.
  std::weak_ptr<VXMEditorEngine> weak = weak_from_this();
  // Records whether a shared_ptr owned the engine at the time of the call. Without this flag, an
  // engine that was never held by a shared_ptr would look the same in the task as one that has
  // died, since lock gives null for both, and its work would be skipped. For such an unowned
  // engine work runs with no lifetime check, so the caller has to guarantee the lifetime.
  const bool shared = !weak.expired();
  // Both callbacks are moved into the closure because they must outlast this call. The engine
  // pointer itself is not captured, so the closure can be run or destroyed after the engine is
  // gone.
  platform::MainQueue::shared().post([weak, shared, work = std::move(work), gone = std::move(gone)]() {
    // keep holds a strong reference until the task ends, so the engine can't be destroyed on
    // another thread halfway through work. If it turns out to be the last reference, the engine is
    // destroyed here, on the main thread, after work returns.
    std::shared_ptr<VXMEditorEngine> keep = weak.lock();
    // Reached with shared true and keep null when the last owner let go between the post and this
    // moment. gone is then the caller's one chance to settle a pending completion.
    if (shared && !keep) {
      if (gone) gone();
      return;
    }
    work();
  });
}

// Differs from onMainActor in having no liveness check: the closure that answer passes in holds
// just the callback, so it can still be delivered after the engine has been destroyed. Anything
// that uses engine members belongs in onMainActor. run must not be empty.
void VXMEngineDefaults::answerOnMain(std::function<void()> run) {
  // When already on the main thread the callback fires inside the caller's own call, so the
  // caller's state has to be consistent before it invokes a method that answers.
  if (platform::MainQueue::is_main_thread()) {
    run();
    return;
  }
  platform::MainQueue::shared().post(std::move(run));
}

void VXMEngineDefaults::answer(VXMDone done) {
  // An empty callback means the caller doesn't want to be told. The test has to come before the
  // wrapping below, because the lambda around an empty callback would itself count as non-empty,
  // be queued, and then call nothing.
  if (!done) return;
  // The callback gets a default-constructed VXMResult<void>, the same type that js_replace_svg_a
  // inspects with ok() before it goes on to its second step.
  answerOnMain([done = std::move(done)]() { done(VXMResult<void>()); });
}

// ---- the defaults, in declaration order --------------------------------------------

bool VXMEngineDefaults::supportsTool(vxm_tool) const {
  return false;
}

bool VXMEngineDefaults::isToolAvailable(vxm_tool) const {
  return false;
}

// nullopt differs from an empty vector: it says that no list is given, while an empty vector would
// be a list with no tools in it. Callers should test has_value before reading it.
std::optional<std::vector<vxm_tool>> VXMEngineDefaults::paletteTools() const {
  return std::nullopt;
}

// The pattern for commands that yield no value: the callback is moved along and answered, so a
// caller that waits for completion isn't left hanging even though nothing was done. Being called
// back is thus no evidence that the command had an effect.
void VXMEngineDefaults::js_init_probe_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_vxm_debug_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_update_preferences_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_paint_family_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_host_name_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_diagnostics_enabled_a(bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_pixel_perfect_a(bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_compact_mode_a(int64_t, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_scale_strokes_a(bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_transform_pattern_tiles_a(bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_cursor_uris_a(const std::map<std::string, std::string>&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_canvas_size_a(double, double, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_zoom_fit_a(VXMDone done) {
  answer(std::move(done));
}

// Count-style queries answer zero. The literal is written as int64_t(0) to match the completion's
// value type, since a bare 0 is an int.
void VXMEngineDefaults::js_make_guides_a(VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_clear_guides_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_native_rulers_a(bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_deselect_all_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_select_all_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_hide_selection_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_show_all_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_lock_selection_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_unlock_all_a(VXMDone done) {
  answer(std::move(done));
}

// Ids and flag are ignored and no selection is stored, so a later js_get_selected_nids_a still
// answers with an empty list whatever was passed here.
void VXMEngineDefaults::js_select_element_ids_a(const VXMStrings&, bool, VXMDone done) {
  answer(std::move(done));
}

// The count is zero even for a non-empty request: asking for three ids answers 0, not 3. A caller
// comparing the count with the number requested sees that nothing matched.
void VXMEngineDefaults::js_select_by_nids_a(const VXMStrings&, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_get_selected_nids_a(VXMCompletion<VXMStrings> done) {
  answer(std::move(done), VXMStrings());
}

void VXMEngineDefaults::js_paste_in_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

// An empty string stands for no target here, as this completion carries a plain string and not an
// optional.
void VXMEngineDefaults::js_paste_target_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_paste_smart_a(const std::string&, const std::string&, std::optional<bool>, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_exec_command_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

// There is no completion to call, so an empty body is the whole default and the caller gets no
// sign that the command was ignored.
void VXMEngineDefaults::menu_selected_js(const std::string&) {
}

void VXMEngineDefaults::js_move_up_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_move_down_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_move_to_front_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_move_to_back_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_reorder_a(const std::string&, int64_t, VXMDone done) {
  answer(std::move(done));
}

// Completions carrying a bool answer false, which lets a caller tell that no change was made.
// Commands such as js_reorder_a, which take a VXMDone, can't convey that.
void VXMEngineDefaults::js_reorder_element_a(const std::string&, const std::string&, int64_t, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_move_selection_a(double, double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_has_selected_points_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_move_selected_points_a(double, double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_transform_each_a(double, double, double, double, double, bool, bool, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_transform_again_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_transform_again_copy_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_duplicate_selection_a(double, double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_move_preview_a(double, double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_clear_preview_transform_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_reset_bounding_box_a(VXMDone done) {
  answer(std::move(done));
}

// Consistent with js_reset_bounding_box_a, which does nothing: a caller that asks first is told
// there is nothing to reset. If one of the two gains real behaviour, the other has to follow.
void VXMEngineDefaults::js_can_reset_bounding_box_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_expand_selection_a(bool, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_rasterize_selection_a(bool, double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_path_join_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_compound_make_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_compound_release_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_clip_make_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_clip_release_a(VXMDone done) {
  answer(std::move(done));
}

// A value-initialized VXMMakeReleaseCaps is sent, so what callers see depends on that struct's
// default member values. Changing those defaults changes this answer and that of
// js_crop_marks_caps_a too.
void VXMEngineDefaults::js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) {
  answer(std::move(done), VXMMakeReleaseCaps());
}

void VXMEngineDefaults::js_pathfinder_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) {
  answer(std::move(done), VXMPathfinderOperands());
}

void VXMEngineDefaults::js_can_outline_stroke_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

// The struct is sent in its default state, so its member defaults have to make sense for a call
// that outlined nothing, in line with the false from js_can_outline_stroke_a.
void VXMEngineDefaults::js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) {
  answer(std::move(done), VXMOutlineStrokeResult());
}

void VXMEngineDefaults::js_offset_path_a(double, const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_smooth_path_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_create_outlines_a(VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_convert_to_path_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_group_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_ungroup_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_pathfinder_ex_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_roughen_a(double, double, uint32_t, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_trim_path_a(double, double, bool, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_hatch_fill_a(double, double, double, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_pattern_along_path_a(int64_t, double, double, double, int64_t, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_blend_make_a(int64_t, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_blend_set_steps_a(int64_t, VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_blend_release_a(VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

// Capabilities come from the defaults of VXMBlendCaps, while the make, set steps and release calls
// above answer 0. The struct's defaults need to stay in step with those zeros.
void VXMEngineDefaults::js_blend_caps_a(VXMCompletion<VXMBlendCaps> done) {
  answer(std::move(done), VXMBlendCaps());
}

void VXMEngineDefaults::js_expand_appearance_a(VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_can_expand_appearance_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_crop_marks_make_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_crop_marks_release_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_crop_marks_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) {
  answer(std::move(done), VXMMakeReleaseCaps());
}

void VXMEngineDefaults::js_flatten_transparency_a(const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_can_flatten_transparency_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_mesh_seed_fill_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_add_anchor_points_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_subdivide_path_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_is_text_on_path_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_create_shape_a(const std::string&, double, double, double, double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_create_shape_ex_a(const std::string&, const std::map<std::string, double>&, double, double, VXMDone done) {
  answer(std::move(done));
}

// Where a caller expects an id for the new shape, it gets an empty string, because no shape was
// created. It has to test for that before using the id in a later call such as
// js_select_element_ids_a.
void VXMEngineDefaults::js_create_shape_nid_a(const std::string&, double, double, double, double, VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_create_line_nid_a(double, double, double, double, VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_set_color_a(const std::string&, const std::optional<VXMColor>&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_sync_selection_color_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_gradient_fill_a(const VXMJSON&, VXMDone done) {
  answer(std::move(done));
}

// The default-constructed optional tells the caller that there is no gradient, which is distinct
// from a JSON object that is present but has no keys.
void VXMEngineDefaults::js_get_gradient_fill_a(const std::string&, VXMCompletion<VXMOptJSON> done) {
  answer(std::move(done), VXMOptJSON());
}

void VXMEngineDefaults::js_set_pattern_fill_a(const VXMJSON&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_apply_mesh_gradient_a(const VXMJSON&, VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_get_mesh_gradient_a(const std::string&, VXMCompletion<VXMOptJSON> done) {
  answer(std::move(done), VXMOptJSON());
}

void VXMEngineDefaults::js_set_mesh_corner_color_a(int64_t, int64_t, const std::string&, const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_gradient_preview_now(const VXMJSON&) {
}

// Returns its result directly and not through a completion. It is false because
// js_gradient_preview_now applies nothing, so there is no preview to end; calling it without an
// earlier preview is harmless here.
bool VXMEngineDefaults::js_gradient_preview_end_now(const VXMOptJSON&) {
  return false;
}

void VXMEngineDefaults::setActivePaintTarget(bool) {
}

void VXMEngineDefaults::js_set_eyedropper_options_a(bool, bool, bool, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_nudge_font_size_a(double, VXMCompletion<VXMTextEditResult> done) {
  answer(std::move(done), VXMTextEditResult());
}

void VXMEngineDefaults::js_set_text_tracking_a(double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_text_align_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_text_leading_a(double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_text_word_spacing_a(double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_text_case_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_nudge_text_metric_a(const std::string&, bool, double, VXMCompletion<VXMTextEditResult> done) {
  answer(std::move(done), VXMTextEditResult());
}

void VXMEngineDefaults::js_is_area_text_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_text_attrs_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

// The begin, apply and end calls for font previews are empty and share no state, so in these
// defaults they may come in whatever order, or without their counterpart.
void VXMEngineDefaults::js_font_preview_begin_now() {
}

void VXMEngineDefaults::js_font_preview_apply_now(const std::string&) {
}

void VXMEngineDefaults::js_font_preview_end_now(const VXMOptString&) {
}

void VXMEngineDefaults::js_text_preview_apply_now(const std::string&) {
}

void VXMEngineDefaults::js_text_preview_end_now(const VXMOptString&) {
}

// Calls back before returning, on the thread it was called from, with no hop to the main queue. It
// passes an empty object and not a JSON null, so that a receiver can look up keys or iterate
// without a special case. The callback is tested because invoking an empty std::function throws.
void VXMEngineDefaults::js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) {
  if (completion) completion(VXMJSON::object());
}

void VXMEngineDefaults::js_text_set_char_a(const VXMJSON&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_text_set_para_a(const VXMJSON&, VXMDone done) {
  answer(std::move(done));
}

bool VXMEngineDefaults::canFormatText() const {
  return false;
}

// Goes with canFormatText, which is false: this is the text that explains why. The constant is
// copied into a new string, so the caller owns the result.
std::string VXMEngineDefaults::textFormatHint() const {
  return std::string(kVXMNoTextToFormatHint);
}

void VXMEngineDefaults::js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) {
  answer(std::move(done), std::vector<VXMLayer>());
}

// The map is empty, so a lookup for a given layer finds no entry. Callers must treat a missing key
// as no box and not expect a zero-sized vector such as 0, 0, 0, 0.
void VXMEngineDefaults::js_layer_bboxes_a(VXMCompletion<std::map<std::string, std::vector<double>>> done) {
  answer(std::move(done), std::map<std::string, std::vector<double>>());
}

void VXMEngineDefaults::js_mesh_previews_a(VXMCompletion<std::map<std::string, std::string>> done) {
  answer(std::move(done), std::map<std::string, std::string>());
}

void VXMEngineDefaults::js_layer_set_options_a(const std::string&, const std::string&, const std::string&, bool, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_set_locked_a(const std::string&, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_select_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_set_visible_a(const std::string&, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_element_set_visible_a(const VXMStrings&, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_element_set_locked_a(const VXMStrings&, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_create_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_delete_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_move_a(const std::string&, int64_t, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_select_all_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_clone_a(const std::string&, const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_merge_down_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layer_merge_all_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_layers_reverse_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_place_image_a(const VXMPlacedImage&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_trace_image_a(const std::string&, const VXMTraceOptions&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_import_svg_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_svg_string_a(const std::string&, bool, VXMDone done) {
  answer(std::move(done));
}

// Replaces the document in two steps: it first loads an empty page of the wanted size, then
// imports the markup into it. For 800 and 600 the page is an svg root with width 800 and height
// 600 and no children. The numbers are integers, so they are written without decimals; zero or
// negative sizes are written as given, with no range check.
void VXMEngineDefaults::js_replace_svg_a(int64_t width, int64_t height, const std::string& svg, VXMDone done) {
  // The root carries the SVG namespace because a standalone SVG document is not recognised as SVG
  // by XML parsers without it.
  const std::string page = "<svg width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                           "\" xmlns=\"http://www.w3.org/2000/svg\"></svg>";
  // The import is started from the callback because the first step may answer later; started side
  // by side, the blank page could land after the import and wipe it out. svg is captured by value,
  // as the reference parameter may no longer be valid by then.
  js_set_svg_string_a(page, false, [this, svg, done = std::move(done)](VXMResult<void> r) {
    // If the blank page can't be set, the error goes to the original callback and the import is
    // skipped, so the markup isn't added to whatever document was there before.
    if (!r.ok()) return vxm_fail(done, r.error());
    // The original callback is handed on, so the outcome of the import becomes the outcome of the
    // whole replacement and the caller isn't called back after the first step.
    js_import_svg_a(svg, done);
  });
}

void VXMEngineDefaults::js_import_pdf_a(const VXMBytes&, int64_t, VXMDone done) {
  answer(std::move(done));
}

// Takes a plain VXMDone, so the callback says that the call is over but carries no list of images.
void VXMEngineDefaults::js_list_images_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_select_image_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_embed_image_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_update_image_a(const std::string&, const std::string&, const std::string&, const std::string&, bool, bool, const VXMOptString&, std::optional<bool>, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_extract_image_a(const std::string&, const std::string&, const std::string&, const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_trace_selected_image_a(const VXMTraceOptions&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_place_image_element_a(const VXMPlacedImage&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_get_svg_string_a(VXMCompletion<VXMOptString> done) {
  answer(std::move(done), VXMOptString());
}

// The synchronous counterpart of js_get_svg_string_a: the completion runs before this method
// returns and on the calling thread. It gets no text and a null second argument, so a receiver
// must check that the text is present before saving it.
void VXMEngineDefaults::js_get_svg_string_now(const VXMSaveTextCompletion& completion) {
  if (completion) completion(std::nullopt, nullptr);
}

void VXMEngineDefaults::js_seed_node_ids_a(VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_get_svg_string_nids_a(VXMCompletion<VXMOptString> done) {
  answer(std::move(done), VXMOptString());
}

// The native edit calls from here on answer false to report that the change was not taken over. A
// caller that has already shown the move on screen can use that to tell that the document doesn't
// contain it.
void VXMEngineDefaults::js_apply_native_move_a(const VXMStrings&, double, double, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_native_resize_a(const VXMStrings&, double, double, double, double, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_native_rotate_a(const VXMStrings&, double, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_native_path_edit_a(const std::string&, const std::string&, const std::string&, int64_t, double, double, bool, const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_native_path_op_a(const std::string&, const std::string&, const std::string&, double, double, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_gpu_text_edit_begin_a(const std::string&, int64_t, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_native_text_edit_a(const std::string&, const std::string&, int64_t, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_gpu_text_edit_end_a(const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_native_set_attr_a(const VXMStrings&, const std::string&, const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

// An empty body agrees with canUndo, which is false; the same holds for redo and canRedo. An
// engine that implements one half of such a pair needs the other as well, or a menu would offer an
// action that does nothing.
void VXMEngineDefaults::js_menu_undo_now() {
}

void VXMEngineDefaults::js_menu_redo_now() {
}

bool VXMEngineDefaults::canUndo() const {
  return false;
}

bool VXMEngineDefaults::canRedo() const {
  return false;
}

void VXMEngineDefaults::js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) {
  answer(std::move(done), VXMUndoNames());
}

void VXMEngineDefaults::js_set_active_brush_a(const std::optional<VXMBrushDef>&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_define_brush_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_brush_to_selection_a(const VXMBrushDef&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_update_brush_on_selection_a(const VXMBrushDef&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_remove_brush_from_selection_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_define_hatch_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_apply_hatch_to_selection_a(const VXMHatchDef&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_remove_hatch_from_selection_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

// The optional type is written out so that the value matches the completion's type. Absent means
// that the selection has no hatch, as opposed to a VXMHatchDef holding default settings.
void VXMEngineDefaults::js_hatch_def_for_selection_a(VXMCompletion<std::optional<VXMHatchDef>> done) {
  answer(std::move(done), std::optional<VXMHatchDef>());
}

void VXMEngineDefaults::js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) {
  answer(std::move(done), std::vector<VXMSymbolDef>());
}

void VXMEngineDefaults::js_create_symbol_from_selection_a(VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_place_symbol_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_delete_symbol_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_place_library_symbol_a(const std::string&, const std::string&, const std::string&, double, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_symbol_duplicate_a(const std::string&, const std::string&, VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_symbol_rename_a(const std::string&, const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_break_link_to_symbol_a(VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

// Unlike most defaults, this one reports a reason. The struct is filled by position: false first,
// then an empty string, then the kVXMNoScriptRuntime message, then no value. Reordering the
// members of VXMScriptResult could put the message in the wrong string without a compile error,
// since the second and third are both given text.
void VXMEngineDefaults::js_run_jsx_a(const std::string&, VXMCompletion<VXMScriptResult> done) {
  answer(std::move(done), VXMScriptResult{false, "", std::string(kVXMNoScriptRuntime), std::nullopt});
}

void VXMEngineDefaults::js_align_page_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

// The list is sent as JSON text, and "[]" parses to an array with no entries. An empty string
// would not do, because it isn't valid JSON and a parser would fail on it.
void VXMEngineDefaults::js_char_styles_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string("[]"));
}

// The refusal travels as the answer's value, so a caller that just checks that it was called back
// would take it for a created style. The ok field is what separates the two cases.
void VXMEngineDefaults::js_char_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

void VXMEngineDefaults::js_char_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

void VXMEngineDefaults::js_para_styles_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string("[]"));
}

void VXMEngineDefaults::js_para_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

void VXMEngineDefaults::js_para_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

void VXMEngineDefaults::js_document_languages_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string("[]"));
}

void VXMEngineDefaults::js_object_styles_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string("[]"));
}

// Gives an empty string where js_object_styles_a gives "[]", so the two can't share the same
// parsing code without a check for empty text.
void VXMEngineDefaults::js_object_style_current_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_object_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

void VXMEngineDefaults::js_object_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

void VXMEngineDefaults::js_object_style_apply_a(const std::string&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

// The state is a JSON object and not an array, with count at 0. A reader can take count directly,
// without first testing for empty text.
void VXMEngineDefaults::js_text_wrap_state_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string(R"({"count":0})"));
}

void VXMEngineDefaults::js_text_wrap_apply_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done), vxm_style_refusal(kVXMNoEditableDocument));
}

void VXMEngineDefaults::js_text_wrap_list_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string("[]"));
}

void VXMEngineDefaults::js_swatch_get_library_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string("[]"));
}

// An empty string signals that no swatch was made. The optional vector is ignored whether it is
// present or not.
void VXMEngineDefaults::js_swatch_create_a(const std::string&, const std::string&,
                                           const std::optional<std::vector<double>>&,
                                           VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_swatch_set_library_a(const std::string&, bool, VXMDone done) {
  answer(std::move(done));
}

// Empty text is returned here, in contrast to the "[]" from js_swatch_get_library_a. Callers that
// parse both need to handle empty text before the parser sees it.
void VXMEngineDefaults::js_swatch_get_tombs_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_swatch_set_tombs_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_swatch_apply_a(const std::string&, const std::string&, const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_swatch_query_a(const std::string&, VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_swatch_update_a(const std::string&, const std::string&, bool, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_swatch_delete_refs_a(const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_swatch_set_gradient_a(const VXMGradientPayload&, const std::string&, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_swatch_autocreate_a(VXMCompletion<int64_t> done) {
  answer(std::move(done), int64_t(0));
}

void VXMEngineDefaults::js_install_swatch_guard_a(VXMDone done) {
  answer(std::move(done));
}

// No names are listed, so a swatch that isn't used shows up as a missing key and not as an entry
// with the value 0.
void VXMEngineDefaults::js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) {
  answer(std::move(done), std::map<std::string, int64_t>());
}

void VXMEngineDefaults::js_set_spray_params_a(int64_t, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_set_eraser_params_a(int64_t, VXMDone done) {
  answer(std::move(done));
}

void VXMEngineDefaults::js_transform_tool_apply_a(bool, VXMDone done) {
  answer(std::move(done));
}

// One of the two yes answers among these defaults, with supportsDrawingCommands. There is no
// start-up to wait for, so code that polls for readiness can go on at once. is_bridge_ready below
// is a separate question and answers false.
bool VXMEngineDefaults::isReady() const {
  return true;
}

void VXMEngineDefaults::js_document_inks_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_detected_color_mode_a(VXMCompletion<std::string> done) {
  answer(std::move(done), std::string());
}

void VXMEngineDefaults::js_set_pdf_text_color_a(const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

// True although the drawing commands here do nothing, so callers may send them and still get their
// callbacks. An engine that can't accept such commands has to override this, or it will be taken
// to support them.
bool VXMEngineDefaults::supportsDrawingCommands() const {
  return true;
}

bool VXMEngineDefaults::isPdfDocument() const {
  return false;
}

void VXMEngineDefaults::js_layout_snapshot_a(VXMCompletion<VXMOptString> done) {
  answer(std::move(done), VXMOptString());
}

void VXMEngineDefaults::js_page_duplicate_a(int64_t, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_page_move_a(int64_t, int64_t, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_pages_move_a(const std::vector<int64_t>&, int64_t, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_pages_duplicate_a(const std::vector<int64_t>&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

// nullopt is a legal argument for the first parameter, distinct from an empty string. Here both
// lead to the same false, as does an empty page list.
void VXMEngineDefaults::js_apply_master_a(const std::optional<std::string>&, const std::vector<int64_t>&,
                                          VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_page_command_a(const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_goto_page_a(int64_t, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMEngineDefaults::js_copy_selected_text_a(VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

// An absent optional reports that there is no thumbnail, which keeps that case apart from a byte
// buffer that exists but has length zero. Page index and size are not range-checked, since neither
// is used.
void VXMEngineDefaults::js_page_thumbnail_a(int64_t, int64_t, VXMCompletion<std::optional<VXMBytes>> done) {
  answer(std::move(done), std::optional<VXMBytes>());
}

// Answers with a null shared_ptr, so receivers must test the pointer before they dereference the
// image.
void VXMEngineDefaults::js_page_thumbnail_image_a(int64_t, int64_t, VXMCompletion<std::shared_ptr<const gfx::Image>> done) {
  answer(std::move(done), std::shared_ptr<const gfx::Image>());
}

void VXMEngineDefaults::js_page_data_a(int64_t, VXMCompletion<std::optional<VXMBytes>> done) {
  answer(std::move(done), std::optional<VXMBytes>());
}

// Constant 0, so code that compares an earlier revision with the current one sees no change. An
// engine whose content can change needs to return a different number after an edit, or caches
// keyed on it would go stale.
int64_t VXMEngineDefaults::contentRevision() const {
  return 0;
}

// No value means that there is no brush width to show, which a caller can tell apart from a real
// width of 0.0.
void VXMEngineDefaults::js_brush_width_a(bool, VXMCompletion<std::optional<double>> done) {
  answer(std::move(done), std::optional<double>());
}

bool VXMEngineDefaults::text_attr_available(const std::string&) const {
  return false;
}

// Empty even though text_attr_available says false for the same name, so a caller that shows the
// reason needs its own wording when it gets no text.
std::string VXMEngineDefaults::text_attr_unavailable_reason(const std::string&) const {
  return std::string();
}

bool VXMEngineDefaults::is_bridge_ready() const {
  return false;
}

// Agrees with text_attr_available, which refuses whichever name it is given. If an override makes
// some attributes available, this answer has to be reconsidered together with it.
bool VXMEngineDefaults::text_attrs_all_available() const {
  return false;
}

bool VXMEngineDefaults::text_color_available() const {
  return false;
}
