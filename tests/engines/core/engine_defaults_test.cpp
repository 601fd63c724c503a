// A bare VXMEngineDefaults answers every operation of the interface with its
// shared default, completing exactly once.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "engines/engine_test_util.h"
#include "engines/core/engine_defaults.h"
#include "engines/values/asset_defs.h"
#include "engines/values/gradient_payload.h"
#include "engines/values/layer_rows.h"
#include "gfx/image.h"

using namespace enginetest;

namespace {

using E = VXMEditorEngine;

// Runs a table of small checks against one default engine, then looks at which thread an answer
// arrives on. Each row ties an operation's name to a function that calls it through the interface
// and compares the result. The first test walks the table in order, using the name both as the
// failure label and as the key that exposes duplicates. All rows share one engine object, so a
// default that changed state would be felt by the rows after it. The second test leaves the table
// aside and follows a single completion from a worker thread through the main queue.
struct Row {
  // Label for failures and key for the duplicate check. The table holds string literals, which
  // live as long as the program, so a bare pointer is enough. Nothing links this text to the
  // method that `check` calls: when a row is copied to make a new one, both the name and the call
  // have to be changed by hand.
  const char* operation;
  // Takes the interface type, not the defaults class, so a row can call only what the interface
  // declares. The functions capture nothing and keep no state between runs, which lets them sit in
  // a static table. They return nothing: a mismatch is reported by the expectation inside, and
  // because those expectations are not fatal the loop goes on to the next row.
  std::function<void(E&)> check;
};

// One row per operation, in declaration order.
const std::vector<Row>& rows() {
  // Built on the first call and kept for the rest of the run. Rows come in a few shapes: a direct
  // call whose return value is compared, `completed` for operations that only signal that they are
  // done, and `answer_of<T>` for those that complete with a value, where T must match the
  // completion's type. Operations with neither a return value nor a completion are just called.
  // The two `_now` rows that take a callback count it themselves and expect 1 straight after the
  // call, so those answers must arrive before the call returns, without the main queue.
  static const std::vector<Row> table = {
    {"supportsTool", [](E& e) { EXPECT_EQ(e.supportsTool(vxm_tool::tool_rect), false); }},
    {"isToolAvailable", [](E& e) { EXPECT_EQ(e.isToolAvailable(vxm_tool::tool_rect), false); }},
    {"paletteTools", [](E& e) { EXPECT_EQ(e.paletteTools(), std::nullopt); }},
    {"js_init_probe_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_init_probe_a(d); })); }},
    {"js_vxm_debug_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_vxm_debug_a("x", d); })); }},
    {"js_update_preferences_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_update_preferences_a(d); })); }},
    {"js_set_paint_family_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_paint_family_a("x", d); })); }},
    {"js_set_host_name_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_host_name_a("x", d); })); }},
    {"js_set_diagnostics_enabled_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_diagnostics_enabled_a(true, d); })); }},
    {"js_set_pixel_perfect_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_pixel_perfect_a(true, d); })); }},
    {"js_set_compact_mode_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_compact_mode_a(int64_t(2), d); })); }},
    {"js_set_scale_strokes_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_scale_strokes_a(true, d); })); }},
    {"js_set_transform_pattern_tiles_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_transform_pattern_tiles_a(true, d); })); }},
    {"js_set_cursor_uris_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_cursor_uris_a({}, d); })); }},
    {"js_set_canvas_size_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_canvas_size_a(1.5, 1.5, true, d); })); }},
    {"js_zoom_fit_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_zoom_fit_a(d); })); }},
    {"js_make_guides_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_make_guides_a(d); })), int64_t(0)); }},
    {"js_clear_guides_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_clear_guides_a(d); })); }},
    {"js_set_native_rulers_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_native_rulers_a(true, d); })); }},
    {"js_deselect_all_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_deselect_all_a(d); })); }},
    {"js_select_all_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_select_all_a(d); })); }},
    {"js_hide_selection_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_hide_selection_a(d); })); }},
    {"js_show_all_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_show_all_a(d); })); }},
    {"js_lock_selection_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_lock_selection_a(d); })); }},
    {"js_unlock_all_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_unlock_all_a(d); })); }},
    {"js_select_element_ids_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_select_element_ids_a(VXMStrings{"3"}, true, d); })); }},
    {"js_select_by_nids_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_select_by_nids_a(VXMStrings{"3"}, d); })), int64_t(0)); }},
    {"js_get_selected_nids_a", [](E& e) { EXPECT_EQ((answer_of<VXMStrings>([&](VXMCompletion<VXMStrings> d) { e.js_get_selected_nids_a(d); })), VXMStrings()); }},
    {"js_paste_in_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_paste_in_a("x", d); })); }},
    {"js_paste_target_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_paste_target_a(d); })), std::string()); }},
    {"js_paste_smart_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_paste_smart_a("x", "x", true, d); })); }},
    {"js_exec_command_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_exec_command_a("x", d); })); }},
    {"menu_selected_js", [](E& e) { e.menu_selected_js("x"); }},
    {"js_move_up_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_move_up_a(d); })); }},
    {"js_move_down_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_move_down_a(d); })); }},
    {"js_move_to_front_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_move_to_front_a(d); })); }},
    {"js_move_to_back_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_move_to_back_a(d); })); }},
    {"js_reorder_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_reorder_a("x", int64_t(2), d); })); }},
    {"js_reorder_element_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_reorder_element_a("x", "x", int64_t(2), d); })), false); }},
    {"js_move_selection_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_move_selection_a(1.5, 1.5, d); })); }},
    {"js_has_selected_points_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_has_selected_points_a(d); })), false); }},
    {"js_move_selected_points_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_move_selected_points_a(1.5, 1.5, d); })); }},
    {"js_transform_each_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_transform_each_a(1.5, 1.5, 1.5, 1.5, 1.5, true, true, d); })), false); }},
    {"js_transform_again_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_transform_again_a(d); })); }},
    {"js_transform_again_copy_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_transform_again_copy_a(d); })); }},
    {"js_duplicate_selection_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_duplicate_selection_a(1.5, 1.5, d); })); }},
    {"js_move_preview_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_move_preview_a(1.5, 1.5, d); })); }},
    {"js_clear_preview_transform_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_clear_preview_transform_a(d); })); }},
    {"js_reset_bounding_box_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_reset_bounding_box_a(d); })); }},
    {"js_can_reset_bounding_box_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_can_reset_bounding_box_a(d); })), false); }},
    {"js_expand_selection_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_expand_selection_a(true, d); })), int64_t(0)); }},
    {"js_rasterize_selection_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_rasterize_selection_a(true, 1.5, d); })); }},
    {"js_path_join_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_path_join_a(d); })); }},
    {"js_compound_make_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_compound_make_a(d); })); }},
    {"js_compound_release_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_compound_release_a(d); })); }},
    {"js_clip_make_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_clip_make_a(d); })); }},
    {"js_clip_release_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_clip_release_a(d); })); }},
    {"js_clip_caps_a", [](E& e) { EXPECT_EQ((answer_of<VXMMakeReleaseCaps>([&](VXMCompletion<VXMMakeReleaseCaps> d) { e.js_clip_caps_a(d); })), (VXMMakeReleaseCaps())); }},
    {"js_pathfinder_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_pathfinder_a("x", d); })); }},
    {"js_pathfinder_operands_a", [](E& e) { EXPECT_EQ((answer_of<VXMPathfinderOperands>([&](VXMCompletion<VXMPathfinderOperands> d) { e.js_pathfinder_operands_a(d); })), (VXMPathfinderOperands())); }},
    {"js_can_outline_stroke_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_can_outline_stroke_a(d); })), false); }},
    {"js_outline_stroke_a", [](E& e) { EXPECT_EQ((answer_of<VXMOutlineStrokeResult>([&](VXMCompletion<VXMOutlineStrokeResult> d) { e.js_outline_stroke_a(d); })), (VXMOutlineStrokeResult())); }},
    {"js_offset_path_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_offset_path_a(1.5, "x", d); })), false); }},
    {"js_smooth_path_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_smooth_path_a(d); })), false); }},
    {"js_create_outlines_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_create_outlines_a(d); })), int64_t(0)); }},
    {"js_convert_to_path_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_convert_to_path_a(d); })), false); }},
    {"js_group_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_group_a(d); })), false); }},
    {"js_ungroup_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_ungroup_a(d); })), false); }},
    {"js_pathfinder_ex_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_pathfinder_ex_a("x", d); })); }},
    {"js_roughen_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_roughen_a(1.5, 1.5, 7u, d); })), int64_t(0)); }},
    {"js_trim_path_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_trim_path_a(1.5, 1.5, true, d); })), int64_t(0)); }},
    {"js_hatch_fill_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_hatch_fill_a(1.5, 1.5, 1.5, d); })), int64_t(0)); }},
    {"js_pattern_along_path_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_pattern_along_path_a(int64_t(2), 1.5, 1.5, 1.5, int64_t(2), d); })), int64_t(0)); }},
    {"js_blend_make_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_blend_make_a(int64_t(2), d); })), int64_t(0)); }},
    {"js_blend_set_steps_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_blend_set_steps_a(int64_t(2), d); })), int64_t(0)); }},
    {"js_blend_release_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_blend_release_a(d); })), int64_t(0)); }},
    {"js_blend_caps_a", [](E& e) { EXPECT_EQ((answer_of<VXMBlendCaps>([&](VXMCompletion<VXMBlendCaps> d) { e.js_blend_caps_a(d); })), (VXMBlendCaps{false, false, -1})); }},
    {"js_expand_appearance_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_expand_appearance_a(d); })), int64_t(0)); }},
    {"js_can_expand_appearance_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_can_expand_appearance_a(d); })), false); }},
    {"js_crop_marks_make_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_crop_marks_make_a(d); })), false); }},
    {"js_crop_marks_release_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_crop_marks_release_a(d); })), false); }},
    {"js_crop_marks_caps_a", [](E& e) { EXPECT_EQ((answer_of<VXMMakeReleaseCaps>([&](VXMCompletion<VXMMakeReleaseCaps> d) { e.js_crop_marks_caps_a(d); })), (VXMMakeReleaseCaps())); }},
    {"js_flatten_transparency_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_flatten_transparency_a("x", d); })), false); }},
    {"js_can_flatten_transparency_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_can_flatten_transparency_a(d); })), false); }},
    {"js_mesh_seed_fill_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_mesh_seed_fill_a(d); })), std::string()); }},
    {"js_add_anchor_points_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_add_anchor_points_a(d); })); }},
    {"js_subdivide_path_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_subdivide_path_a(d); })); }},
    {"js_is_text_on_path_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_is_text_on_path_a(d); })), false); }},
    {"js_create_shape_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_create_shape_a("x", 1.5, 1.5, 1.5, 1.5, d); })); }},
    {"js_create_shape_ex_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_create_shape_ex_a("x", {}, 1.5, 1.5, d); })); }},
    {"js_create_shape_nid_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_create_shape_nid_a("x", 1.5, 1.5, 1.5, 1.5, d); })), std::string()); }},
    {"js_create_line_nid_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_create_line_nid_a(1.5, 1.5, 1.5, 1.5, d); })), std::string()); }},
    {"js_set_color_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_color_a("x", VXMColor{}, d); })); }},
    {"js_sync_selection_color_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_sync_selection_color_a(d); })); }},
    {"js_set_gradient_fill_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_gradient_fill_a(VXMJSON::object(), d); })); }},
    {"js_get_gradient_fill_a", [](E& e) { EXPECT_EQ((answer_of<VXMOptJSON>([&](VXMCompletion<VXMOptJSON> d) { e.js_get_gradient_fill_a("x", d); })), VXMOptJSON()); }},
    {"js_set_pattern_fill_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_pattern_fill_a(VXMJSON::object(), d); })); }},
    {"js_apply_mesh_gradient_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_apply_mesh_gradient_a(VXMJSON::object(), d); })), std::string()); }},
    {"js_get_mesh_gradient_a", [](E& e) { EXPECT_EQ((answer_of<VXMOptJSON>([&](VXMCompletion<VXMOptJSON> d) { e.js_get_mesh_gradient_a("x", d); })), VXMOptJSON()); }},
    {"js_set_mesh_corner_color_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_mesh_corner_color_a(int64_t(2), int64_t(2), "x", "x", d); })); }},
    {"js_gradient_preview_now", [](E& e) { e.js_gradient_preview_now(VXMJSON::object()); }},
    {"js_gradient_preview_end_now", [](E& e) { EXPECT_EQ(e.js_gradient_preview_end_now(std::nullopt), false); }},
    {"setActivePaintTarget", [](E& e) { e.setActivePaintTarget(true); }},
    {"js_set_eyedropper_options_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_eyedropper_options_a(true, true, true, true, d); })); }},
    {"js_nudge_font_size_a", [](E& e) { EXPECT_EQ((answer_of<VXMTextEditResult>([&](VXMCompletion<VXMTextEditResult> d) { e.js_nudge_font_size_a(1.5, d); })), (VXMTextEditResult())); }},
    {"js_set_text_tracking_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_text_tracking_a(1.5, d); })); }},
    {"js_set_text_align_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_text_align_a("x", d); })); }},
    {"js_set_text_leading_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_text_leading_a(1.5, d); })); }},
    {"js_set_text_word_spacing_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_text_word_spacing_a(1.5, d); })); }},
    {"js_set_text_case_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_text_case_a("x", d); })); }},
    {"js_nudge_text_metric_a", [](E& e) { EXPECT_EQ((answer_of<VXMTextEditResult>([&](VXMCompletion<VXMTextEditResult> d) { e.js_nudge_text_metric_a("x", true, 1.5, d); })), (VXMTextEditResult())); }},
    {"js_is_area_text_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_is_area_text_a(d); })), false); }},
    {"js_text_attrs_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_text_attrs_a(d); })), false); }},
    {"js_font_preview_begin_now", [](E& e) { e.js_font_preview_begin_now(); }},
    {"js_font_preview_apply_now", [](E& e) { e.js_font_preview_apply_now("x"); }},
    {"js_font_preview_end_now", [](E& e) { e.js_font_preview_end_now(std::nullopt); }},
    {"js_text_preview_apply_now", [](E& e) { e.js_text_preview_apply_now("x"); }},
    {"js_text_preview_end_now", [](E& e) { e.js_text_preview_end_now(std::nullopt); }},
    {"js_text_get_attrs_now", [](E& e) { int n = 0; e.js_text_get_attrs_now([&](const VXMJSON& a) { ++n; EXPECT_EQ(a, VXMJSON::object()); }); EXPECT_EQ(n, 1); }},
    {"js_text_set_char_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_text_set_char_a(VXMJSON::object(), d); })); }},
    {"js_text_set_para_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_text_set_para_a(VXMJSON::object(), d); })); }},
    {"canFormatText", [](E& e) { EXPECT_EQ(e.canFormatText(), false); }},
    {"textFormatHint", [](E& e) { EXPECT_EQ(e.textFormatHint(), std::string(kVXMNoTextToFormatHint)); }},
    {"js_get_layers_a", [](E& e) { EXPECT_EQ((answer_of<std::vector<VXMLayer>>([&](VXMCompletion<std::vector<VXMLayer>> d) { e.js_get_layers_a(d); })), (std::vector<VXMLayer>())); }},
    {"js_layer_bboxes_a", [](E& e) { EXPECT_EQ((answer_of<std::map<std::string, std::vector<double>>>([&](VXMCompletion<std::map<std::string, std::vector<double>>> d) { e.js_layer_bboxes_a(d); })), (std::map<std::string, std::vector<double>>())); }},
    {"js_mesh_previews_a", [](E& e) { EXPECT_EQ((answer_of<std::map<std::string, std::string>>([&](VXMCompletion<std::map<std::string, std::string>> d) { e.js_mesh_previews_a(d); })), (std::map<std::string, std::string>())); }},
    {"js_layer_set_options_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_set_options_a("x", "x", "x", true, true, d); })); }},
    {"js_layer_set_locked_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_set_locked_a("x", true, d); })); }},
    {"js_layer_select_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_select_a("x", d); })); }},
    {"js_layer_set_visible_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_set_visible_a("x", true, d); })); }},
    {"js_element_set_visible_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_element_set_visible_a(VXMStrings{"3"}, true, d); })); }},
    {"js_element_set_locked_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_element_set_locked_a(VXMStrings{"3"}, true, d); })); }},
    {"js_layer_create_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_create_a("x", d); })); }},
    {"js_layer_delete_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_delete_a("x", d); })); }},
    {"js_layer_move_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_move_a("x", int64_t(2), d); })); }},
    {"js_layer_select_all_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_select_all_a("x", d); })); }},
    {"js_layer_clone_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_clone_a("x", "x", d); })); }},
    {"js_layer_merge_down_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_merge_down_a("x", d); })); }},
    {"js_layer_merge_all_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layer_merge_all_a(d); })); }},
    {"js_layers_reverse_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_layers_reverse_a(d); })); }},
    {"js_place_image_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_place_image_a(VXMPlacedImage{}, d); })); }},
    {"js_trace_image_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_trace_image_a("x", VXMTraceOptions{}, d); })); }},
    {"js_import_svg_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_import_svg_a("x", d); })); }},
    {"js_set_svg_string_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_svg_string_a("x", true, d); })); }},
    {"js_import_pdf_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_import_pdf_a(VXMBytes{}, int64_t(2), d); })); }},
    {"js_list_images_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_list_images_a(d); })); }},
    {"js_select_image_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_select_image_a("x", d); })); }},
    {"js_embed_image_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_embed_image_a("x", d); })); }},
    {"js_update_image_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_update_image_a("x", "x", "x", "x", true, true, std::nullopt, true, d); })); }},
    {"js_extract_image_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_extract_image_a("x", "x", "x", "x", d); })); }},
    {"js_trace_selected_image_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_trace_selected_image_a(VXMTraceOptions{}, d); })); }},
    {"js_place_image_element_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_place_image_element_a(VXMPlacedImage{}, d); })); }},
    {"js_get_svg_string_a", [](E& e) { EXPECT_EQ((answer_of<VXMOptString>([&](VXMCompletion<VXMOptString> d) { e.js_get_svg_string_a(d); })), VXMOptString()); }},
    {"js_get_svg_string_now", [](E& e) { int n = 0; e.js_get_svg_string_now([&](VXMOptString t, std::exception_ptr x) { ++n; EXPECT_FALSE(t); EXPECT_FALSE(x); }); EXPECT_EQ(n, 1); }},
    {"js_seed_node_ids_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_seed_node_ids_a(d); })), int64_t(0)); }},
    {"js_get_svg_string_nids_a", [](E& e) { EXPECT_EQ((answer_of<VXMOptString>([&](VXMCompletion<VXMOptString> d) { e.js_get_svg_string_nids_a(d); })), VXMOptString()); }},
    {"js_apply_native_move_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_native_move_a(VXMStrings{"3"}, 1.5, 1.5, d); })), false); }},
    {"js_apply_native_resize_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_native_resize_a(VXMStrings{"3"}, 1.5, 1.5, 1.5, 1.5, d); })), false); }},
    {"js_apply_native_rotate_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_native_rotate_a(VXMStrings{"3"}, 1.5, d); })), false); }},
    {"js_apply_native_path_edit_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_native_path_edit_a("x", "x", "x", int64_t(2), 1.5, 1.5, true, "x", d); })), false); }},
    {"js_apply_native_path_op_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_native_path_op_a("x", "x", "x", 1.5, 1.5, d); })), false); }},
    {"js_gpu_text_edit_begin_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_gpu_text_edit_begin_a("x", int64_t(2), d); })), false); }},
    {"js_apply_native_text_edit_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_native_text_edit_a("x", "x", int64_t(2), d); })), false); }},
    {"js_gpu_text_edit_end_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_gpu_text_edit_end_a("x", d); })), false); }},
    {"js_apply_native_set_attr_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_native_set_attr_a(VXMStrings{"3"}, "x", "x", d); })), false); }},
    {"js_menu_undo_now", [](E& e) { e.js_menu_undo_now(); }},
    {"js_menu_redo_now", [](E& e) { e.js_menu_redo_now(); }},
    {"canUndo", [](E& e) { EXPECT_EQ(e.canUndo(), false); }},
    {"canRedo", [](E& e) { EXPECT_EQ(e.canRedo(), false); }},
    {"js_get_undo_names_a", [](E& e) { EXPECT_EQ((answer_of<VXMUndoNames>([&](VXMCompletion<VXMUndoNames> d) { e.js_get_undo_names_a(d); })), (VXMUndoNames())); }},
    {"js_set_active_brush_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_active_brush_a(std::nullopt, d); })); }},
    {"js_define_brush_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_define_brush_a(d); })), false); }},
    {"js_apply_brush_to_selection_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_brush_to_selection_a(VXMBrushDef{}, d); })), false); }},
    {"js_update_brush_on_selection_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_update_brush_on_selection_a(VXMBrushDef{}, d); })), false); }},
    {"js_remove_brush_from_selection_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_remove_brush_from_selection_a(d); })), false); }},
    {"js_define_hatch_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_define_hatch_a(d); })), false); }},
    {"js_apply_hatch_to_selection_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_hatch_to_selection_a(VXMHatchDef{}, d); })), false); }},
    {"js_remove_hatch_from_selection_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_remove_hatch_from_selection_a(d); })), false); }},
    {"js_hatch_def_for_selection_a", [](E& e) { EXPECT_EQ((answer_of<std::optional<VXMHatchDef>>([&](VXMCompletion<std::optional<VXMHatchDef>> d) { e.js_hatch_def_for_selection_a(d); })), (std::optional<VXMHatchDef>())); }},
    {"js_list_symbols_a", [](E& e) { EXPECT_EQ((answer_of<std::vector<VXMSymbolDef>>([&](VXMCompletion<std::vector<VXMSymbolDef>> d) { e.js_list_symbols_a(d); })), (std::vector<VXMSymbolDef>())); }},
    {"js_create_symbol_from_selection_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_create_symbol_from_selection_a(d); })); }},
    {"js_place_symbol_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_place_symbol_a("x", d); })); }},
    {"js_delete_symbol_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_delete_symbol_a("x", d); })); }},
    {"js_place_library_symbol_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_place_library_symbol_a("x", "x", "x", 1.5, d); })); }},
    {"js_symbol_duplicate_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_symbol_duplicate_a("x", "x", d); })), std::string()); }},
    {"js_symbol_rename_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_symbol_rename_a("x", "x", d); })), false); }},
    {"js_break_link_to_symbol_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_break_link_to_symbol_a(d); })), int64_t(0)); }},
    {"js_run_jsx_a", [](E& e) { EXPECT_EQ((answer_of<VXMScriptResult>([&](VXMCompletion<VXMScriptResult> d) { e.js_run_jsx_a("x", d); })), (VXMScriptResult{false, "", std::string(kVXMNoScriptRuntime), std::nullopt})); }},
    {"js_align_page_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_align_page_a("x", d); })); }},
    {"js_char_styles_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_char_styles_a(d); })), std::string("[]")); }},
    {"js_char_style_create_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_char_style_create_a(VXMJSON::object(), d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_char_style_edit_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_char_style_edit_a("CharacterStyle/A", VXMJSON::object(), d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_para_styles_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_para_styles_a(d); })), std::string("[]")); }},
    {"js_para_style_create_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_para_style_create_a(VXMJSON::object(), d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_para_style_edit_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_para_style_edit_a("ParagraphStyle/A", VXMJSON::object(), d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_object_styles_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_object_styles_a(d); })), std::string("[]")); }},
    {"js_object_style_current_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_object_style_current_a(d); })), std::string()); }},
    {"js_object_style_create_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_object_style_create_a(VXMJSON::object(), d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_object_style_edit_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_object_style_edit_a("ObjectStyle/A", VXMJSON::object(), d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_object_style_apply_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_object_style_apply_a("ObjectStyle/A", d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_text_wrap_state_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_text_wrap_state_a(d); })), std::string(R"({"count":0})")); }},
    {"js_text_wrap_apply_a", [](E& e) { EXPECT_EQ((answer_of<VXMJSON>([&](VXMCompletion<VXMJSON> d) { e.js_text_wrap_apply_a(VXMJSON::object(), d); })), vxm_style_refusal(kVXMNoEditableDocument)); }},
    {"js_text_wrap_list_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_text_wrap_list_a(d); })), std::string("[]")); }},
    {"js_swatch_get_library_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_swatch_get_library_a(d); })), std::string("[]")); }},
    {"js_document_languages_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_document_languages_a(d); })), std::string("[]")); }},
    {"js_swatch_create_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_swatch_create_a("R=1 G=2 B=3", "#010203", std::vector<double>{1, 2, 3, 4}, d); })), std::string()); }},
    {"js_swatch_set_library_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_swatch_set_library_a("x", true, d); })); }},
    {"js_swatch_get_tombs_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_swatch_get_tombs_a(d); })), std::string()); }},
    {"js_swatch_set_tombs_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_swatch_set_tombs_a("x", d); })); }},
    {"js_swatch_apply_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_swatch_apply_a("x", "x", "x", d); })); }},
    {"js_swatch_query_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_swatch_query_a("x", d); })), std::string()); }},
    {"js_swatch_update_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_swatch_update_a("x", "x", true, d); })); }},
    {"js_swatch_delete_refs_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_swatch_delete_refs_a("x", d); })); }},
    {"js_swatch_set_gradient_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_swatch_set_gradient_a(VXMGradientPayload{}, "x", d); })); }},
    {"js_swatch_autocreate_a", [](E& e) { EXPECT_EQ((answer_of<int64_t>([&](VXMCompletion<int64_t> d) { e.js_swatch_autocreate_a(d); })), int64_t(0)); }},
    {"js_install_swatch_guard_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_install_swatch_guard_a(d); })); }},
    {"js_swatch_usage_a", [](E& e) { EXPECT_EQ((answer_of<std::map<std::string, int64_t>>([&](VXMCompletion<std::map<std::string, int64_t>> d) { e.js_swatch_usage_a(d); })), (std::map<std::string, int64_t>())); }},
    {"js_set_spray_params_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_spray_params_a(int64_t(2), d); })); }},
    {"js_set_eraser_params_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_eraser_params_a(int64_t(2), d); })); }},
    {"js_transform_tool_apply_a", [](E& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_transform_tool_apply_a(true, d); })); }},
    {"isReady", [](E& e) { EXPECT_EQ(e.isReady(), true); }},
    {"js_document_inks_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_document_inks_a(d); })), std::string()); }},
    {"js_detected_color_mode_a", [](E& e) { EXPECT_EQ((answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_detected_color_mode_a(d); })), std::string()); }},
    {"js_set_pdf_text_color_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_set_pdf_text_color_a("x", d); })), false); }},
    {"supportsDrawingCommands", [](E& e) { EXPECT_EQ(e.supportsDrawingCommands(), true); }},
    {"isPdfDocument", [](E& e) { EXPECT_EQ(e.isPdfDocument(), false); }},
    {"js_layout_snapshot_a", [](E& e) { EXPECT_EQ((answer_of<VXMOptString>([&](VXMCompletion<VXMOptString> d) { e.js_layout_snapshot_a(d); })), VXMOptString()); }},
    {"js_page_duplicate_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_page_duplicate_a(int64_t(2), d); })), false); }},
    {"js_page_move_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_page_move_a(int64_t(2), int64_t(2), d); })), false); }},
    {"js_pages_move_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_pages_move_a(std::vector<int64_t>{1}, int64_t(2), d); })), false); }},
    {"js_pages_duplicate_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_pages_duplicate_a(std::vector<int64_t>{1}, d); })), false); }},
    {"js_apply_master_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_apply_master_a(std::string("A"), std::vector<int64_t>{1}, d); })), false); }},
    {"js_page_command_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_page_command_a("x", d); })), false); }},
    {"js_goto_page_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_goto_page_a(int64_t(2), d); })), false); }},
    {"js_copy_selected_text_a", [](E& e) { EXPECT_EQ((answer_of<bool>([&](VXMCompletion<bool> d) { e.js_copy_selected_text_a(d); })), false); }},
    {"js_page_thumbnail_a", [](E& e) { EXPECT_EQ((answer_of<std::optional<VXMBytes>>([&](VXMCompletion<std::optional<VXMBytes>> d) { e.js_page_thumbnail_a(int64_t(2), int64_t(2), d); })), (std::optional<VXMBytes>())); }},
    {"js_page_thumbnail_image_a", [](E& e) { EXPECT_EQ(answer_of<std::shared_ptr<const gfx::Image>>([&](VXMCompletion<std::shared_ptr<const gfx::Image>> d) { e.js_page_thumbnail_image_a(int64_t(2), int64_t(2), d); }), nullptr); }},
    {"js_page_data_a", [](E& e) { EXPECT_EQ((answer_of<std::optional<VXMBytes>>([&](VXMCompletion<std::optional<VXMBytes>> d) { e.js_page_data_a(int64_t(2), d); })), (std::optional<VXMBytes>())); }},
    {"contentRevision", [](E& e) { EXPECT_EQ(e.contentRevision(), 0); }},
    {"js_brush_width_a", [](E& e) { EXPECT_EQ((answer_of<std::optional<double>>([&](VXMCompletion<std::optional<double>> d) { e.js_brush_width_a(true, d); })), (std::optional<double>())); }},
    {"text_attr_available", [](E& e) { EXPECT_EQ(e.text_attr_available("x"), false); }},
    {"text_attr_unavailable_reason", [](E& e) { EXPECT_EQ(e.text_attr_unavailable_reason("x"), std::string()); }},
    {"is_bridge_ready", [](E& e) { EXPECT_EQ(e.is_bridge_ready(), false); }},
    {"text_attrs_all_available", [](E& e) { EXPECT_EQ(e.text_attrs_all_available(), false); }},
    {"text_color_available", [](E& e) { EXPECT_EQ(e.text_color_available(), false); }},
  };
  // Handed out by reference, so the loop and the row count at the end of the first test look at
  // the same vector and nothing is copied or rebuilt.
  return table;
}

}  // namespace

// Holds the defaults in place: an engine that leaves an operation alone gets the answer listed
// here, so changing a default means changing its row as well. Most answers are empty, zero or
// false, but not all. `isReady` and `supportsDrawingCommands` are true, while `is_bridge_ready` is
// false; the blend caps carry -1 as their third value; list-like strings answer "[]" in some
// operations and an empty string in others. Those differences are part of what is checked, so they
// should not be evened out.
TEST(EngineDefaults, EveryOperationAnswersItsDefault) {
  // One engine serves the whole table and is not reset between rows. Rows that set something, such
  // as the preference and canvas calls, run before many that read, so the readers also show that
  // the earlier calls left their defaults unchanged.
  auto engine = std::make_shared<VXMEngineDefaults>();
  // Holds `std::string` rather than the rows' `const char*`, because a set of pointers would
  // compare addresses, and two equal names at different addresses would then pass as different.
  std::set<std::string> names;
  for (const Row& row : rows()) {
    // The expectations sit in the table's functions, where a failure would point at a table line
    // alone. The trace adds the operation's name to each failure in this turn of the loop and is
    // dropped when the turn ends, so it does not leak into the next row or the count below.
    SCOPED_TRACE(row.operation);
    // `insert` returns a pair whose second part is false when the name is already in the set. If
    // "js_group_a" stood in two rows, the first would insert it and the second would fail here.
    // The failure is not fatal, so the second row's check still runs.
    EXPECT_TRUE(names.insert(row.operation).second) << "listed twice";
    // The arguments in the rows are fillers such as "x", 1.5, 2 or an empty JSON object, and the
    // defaults are expected to give the same fixed answer whatever they are. The style operations
    // that create, edit or apply do not answer with an empty value: they return the refusal built
    // from `kVXMNoEditableDocument`, so a caller gets a reason back. `js_run_jsx_a` likewise
    // returns a failed result with `kVXMNoScriptRuntime` as its error text.
    row.check(*engine);
  }
  // Works together with the duplicate check: the names are all different and there are 245 of
  // them, so a row that is deleted, or replaced by a copy of another, is noticed. The number has
  // to be raised by hand with each added row. It says nothing about which row is gone, and an
  // operation added to the interface without a row does not change it.
  EXPECT_EQ(rows().size(), 245u);
}

// An operation may be called from any thread, but its completion belongs to the main one. The test
// splits this into two moments: after the worker has ended nothing may have been delivered, and
// after the main queue has run the answer must have come exactly once, on this thread. The order
// join, check, drain, check is what separates the two; draining before the first check would hide
// whether the answer had waited.
TEST(EngineDefaults, AnswersFromAnotherThreadCompleteOnTheMainThread) {
  auto engine = std::make_shared<VXMEngineDefaults>();
  // Starts as the id that stands for no thread. If the completion never ran, the comparison at the
  // end would fail instead of matching by accident.
  std::thread::id completedOn;
  // A plain int is enough. The completion is expected to run on this thread during the drain, and
  // had it run on the worker, the join would still order that write before the first read.
  int calls = 0;
  // The thread is a temporary, so it has to be joined within this same statement: destroying a
  // thread that is still joinable ends the program. The join also means that the call into the
  // engine has returned before anything below is read.
  std::thread([&] {
    // The completion refers to `calls` and `completedOn` on this function's stack and outlives the
    // worker, since it waits in the queue. Both variables must therefore still exist when the
    // queue runs, which the drain further down ensures. This operation is a handy probe because it
    // completes with a value, so delivery and content can be checked together.
    engine->js_make_guides_a([&](VXMResult<int64_t> r) {
      ++calls;
      // Recorded inside the completion, because the thread that runs it is the thing being tested;
      // the id of the thread that made the call would show nothing.
      completedOn = std::this_thread::get_id();
      // Zero is the same default that the table lists for this operation, so the hop between
      // threads must not change the answer.
      EXPECT_EQ(r.value(), 0);
    });
  }).join();
  // The worker has ended and the main queue has not been run since, so a count of 1 here could
  // only come from a completion run directly on the worker.
  EXPECT_EQ(calls, 0) << "not on the calling thread";
  // The test has no event loop of its own, so queued completions wait until the queue is drained
  // by hand. Without this call the count would stay at 0.
  drain_main_queue();
  // Rules out both a lost answer, which would leave 0, and one delivered twice, which would give
  // 2.
  EXPECT_EQ(calls, 1);
  // The test body itself runs on the main thread, so its own id is the one to expect.
  EXPECT_EQ(completedOn, std::this_thread::get_id());
}
