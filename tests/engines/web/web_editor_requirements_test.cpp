// Every editor-engine operation the web editor engine serves with a page call,
// by its position in the engine order of the web editor's design: each one
// evaluates its own call (none of them answers the shared default).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engines/web/web_editor_engine.h"
#include "tests/engines/web/web_editor_test_util.h"

namespace {

// Runs a table of engine calls against one fake web view and checks how the first script of each
// begins. The engine is first told that the page is ready and its queued work is run off. Then,
// for each row, the loop empties the recorded scripts, makes the call, drains the main queue and
// compares the front script with the row's prefix. The rows share one engine, so whatever state a
// call leaves behind is there for the rows after it. Answers are not checked: nearly all
// completions are null.
TEST(WebEditorRequirements, EachServedOperationEvaluatesItsPageCall) {
  // The fake view records each script as it is evaluated and posts a null answer to a later
  // main-queue turn. When the rig goes, it releases the engine, drains the queue and moves the
  // test clock on by 1000 seconds so that armed timers end inside this test.
  webeditortest::Rig rig;
  // Puts the engine in its ready state before the first row, so the rows measure the calls
  // themselves and not the wait for the page.
  rig.engine->handleDocReady();
  // Finishes the turns that readiness queued. Scripts from those turns would otherwise land in the
  // first row's list and could stand at its front in place of the expected call.
  webeditortest::drain();
  // The closures below capture this by reference. That holds because the rig is declared before
  // the table and so outlives it.
  VXMWebEditorEngine& e = *rig.engine;
  // Shared by the rows that take a list of ids. For the native calls the prefix ends at "wkutil",
  // so how the ids are encoded is not compared here.
  const VXMStrings ids = {"n1"};
  VXMPlacedImage image;
  // Set because the place row sends this image and the trace row reuses the same href; both
  // prefixes end at the opening quote, so the data itself is not compared.
  image.href = "data:image/png;base64,AA==";
  // A new row needs a number, a closure making exactly one engine call, and the start of the
  // script that call evaluates first. Rows stand in ascending order of number, with gaps between
  // them.
  struct Row {
    // Used only to name the row in a failure message; it takes no part in the comparison.
    int requirement;
    // Wrapped in a closure so that building the table calls nothing; the loop decides when the
    // call happens, after the script list has been emptied. The closure returns nothing, so calls
    // with and without a completion, such as the undo and redo rows, fit the same column.
    std::function<void()> run;
    // As long as the row needs. Cut at the bracket, it checks the page function alone, as in
    // "main.js_set_canvas_size(". Written in full, it also fixes the arguments: an offset of 1 is
    // sent as "1.0", the single byte 1 as "AQ==", and both "tool_rect" and "#group" lose their
    // lead-in to become 'rect' and 'group'. The two forms of js_get_svgstring differ only in their
    // argument, 1 or 0, so there the argument must stay in the prefix. A prefix starting with "("
    // and ending with "?" belongs to a script that tests for the page function before using it.
    std::string prefix;
  } const rows[] = {
      {8, [&] { e.js_init_probe_a(nullptr); }, "main.js_init_probe()"},
      {9, [&] { e.js_vxm_debug_a("x", nullptr); }, "(window.vxm_debug ? vxm_debug("},
      {12, [&] { e.js_set_paint_family_a("text", nullptr); }, "main.js_set_paint_family("},
      {13, [&] { e.js_set_host_name_a("h", nullptr); }, "try{window.vxm_host_name="},
      {14, [&] { e.js_set_diagnostics_enabled_a(true, nullptr); }, "try{window.vxm_diag_enabled="},
      {16, [&] { e.js_set_pixel_perfect_a(true, nullptr); }, "(main.js_set_pixel_perfect ?"},
      {17, [&] { e.js_set_compact_mode_a(1, nullptr); }, "main.js_set_compact_mode(1)"},
      {18, [&] { e.js_set_scale_strokes_a(true, nullptr); }, "main.js_set_scale_strokes(true)"},
      {19, [&] { e.js_set_transform_pattern_tiles_a(true, nullptr); }, "main.js_set_transform_pattern_tiles(true)"},
      {20, [&] { e.js_set_cursor_uris_a({{"select", "data:"}}, nullptr); }, "(main.js_set_cursor_uris ?"},
      {26, [&] { e.js_set_canvas_size_a(1, 2, false, nullptr); }, "main.js_set_canvas_size("},
      {31, [&] { e.js_zoom_fit_a(nullptr); }, "main.js_zoom_fit()"},
      {41, [&] { e.js_make_guides_a(nullptr); }, "main.js_make_guides()"},
      {42, [&] { e.js_clear_guides_a(nullptr); }, "main.js_clear_guides()"},
      {49, [&] { e.js_set_native_rulers_a(true, nullptr); }, "(main.js_set_native_rulers ?"},
      {50, [&] { e.js_deselect_all_a(nullptr); }, "main.js_deselect_all()"},
      {51, [&] { e.js_select_all_a(nullptr); }, "svgCanvas.selectAllInCurrentLayer()"},
      {54, [&] { e.js_paste_in_a("front", nullptr); }, "main.js_paste_in("},
      {55, [&] { e.js_hide_selection_a(nullptr); }, "main.js_hide_selection()"},
      {56, [&] { e.js_show_all_a(nullptr); }, "main.js_show_all()"},
      {57, [&] { e.js_lock_selection_a(nullptr); }, "main.js_lock_selection()"},
      {58, [&] { e.js_unlock_all_a(nullptr); }, "main.js_unlock_all()"},
      {61, [&] { e.js_paste_target_a(nullptr); }, "main.js_paste_target()"},
      {62, [&] { e.js_paste_smart_a("", "", std::nullopt, nullptr); }, "main.js_paste_smart("},
      {64, [&] { e.js_exec_command_a("tool_rect", nullptr); }, "main.js_menu_action('rect')"},
      {65, [&] { e.menu_selected_js("#group"); }, "main.js_menu_action('group')"},
      {66, [&] { e.js_move_up_a(nullptr); }, "main.js_move_up()"},
      {67, [&] { e.js_move_down_a(nullptr); }, "main.js_move_down()"},
      {68, [&] { e.js_move_to_front_a(nullptr); }, "main.js_move_to_front()"},
      {69, [&] { e.js_move_to_back_a(nullptr); }, "main.js_move_to_back()"},
      {70, [&] { e.js_reorder_a("Up", 1, nullptr); }, "main.js_reorder("},
      {72, [&] { e.js_move_selection_a(1, 2, nullptr); }, "editor.moveSelected("},
      {73, [&] { e.js_has_selected_points_a(nullptr); }, "main.js_has_selected_points()"},
      {74, [&] { e.js_move_selected_points_a(1, 2, nullptr); }, "main.js_move_selected_points("},
      {75, [&] { e.js_transform_each_a(100, 100, 0, 0, 0, false, false, nullptr); }, "main.js_transform_each('"},
      {83, [&] { e.js_reset_bounding_box_a(nullptr); }, "main.js_reset_bounding_box()"},
      {84, [&] { e.js_can_reset_bounding_box_a(nullptr); }, "main.js_can_reset_bounding_box()"},
      {86, [&] { e.js_expand_selection_a(false, nullptr); }, "main.js_expand_selection()"},
      {87, [&] { e.js_rasterize_selection_a(true, 72, nullptr); }, "main.js_rasterize_selection("},
      {88, [&] { e.js_path_join_a(nullptr); }, "main.js_path_join()"},
      {90, [&] { e.js_compound_make_a(nullptr); }, "main.js_compound_make()"},
      {91, [&] { e.js_compound_release_a(nullptr); }, "main.js_compound_release()"},
      {92, [&] { e.js_clip_make_a(nullptr); }, "main.js_clip_make()"},
      {93, [&] { e.js_clip_release_a(nullptr); }, "main.js_clip_release()"},
      {94, [&] { e.js_clip_caps_a(nullptr); }, "main.js_clip_caps()"},
      {95, [&] { e.js_pathfinder_a("unite", nullptr); }, "main.js_pathfinder('unite')"},
      {96, [&] { e.js_pathfinder_operands_a(nullptr); }, "main.js_pathfinder_operands()"},
      {97, [&] { e.js_can_outline_stroke_a(nullptr); }, "main.js_can_outline_stroke()"},
      {98, [&] { e.js_outline_stroke_a(nullptr); }, "main.js_outline_stroke()"},
      {99, [&] { e.js_offset_path_a(1, "round", nullptr); }, "main.js_offset_path(1.0, 'round')"},
      {100, [&] { e.js_smooth_path_a(nullptr); }, "main.js_smooth_path()"},
      {110, [&] { e.js_create_shape_a("rect", 0, 0, 1, 1, nullptr); }, "main.js_create_shape('rect', "},
      {111, [&] { e.js_create_shape_ex_a("star", {}, 0, 0, nullptr); }, "main.js_create_shape_ex('"},
      {112, [&] { e.js_set_color_a("fill", VXMColor{}, nullptr); }, "main.js_set_colorx('"},
      {115, [&] { e.js_sync_selection_color_a(nullptr); }, "main.js_sync_selection_color()"},
      {117, [&] { e.js_set_gradient_fill_a(VXMJSON::object(), nullptr); }, "main.js_set_gradient_fill('"},
      {118, [&] { e.js_get_gradient_fill_a("fill", nullptr); }, "main.js_get_gradient_fill('fill')"},
      {119, [&] { e.js_set_pattern_fill_a(VXMJSON::object(), nullptr); }, "main.js_set_pattern_fill('"},
      {120, [&] { e.js_apply_mesh_gradient_a(VXMJSON::object(), nullptr); }, "main.js_apply_mesh_gradient('"},
      {121, [&] { e.js_get_mesh_gradient_a("fill", nullptr); }, "main.js_get_mesh_gradient('fill')"},
      {122, [&] { e.js_set_mesh_corner_color_a(0, 0, "red", "fill", nullptr); }, "main.js_set_mesh_corner_color("},
      {136, [&] { e.js_nudge_font_size_a(1, nullptr); }, "main.js_nudge_font_size(1.0)"},
      {138, [&] { e.js_set_text_tracking_a(10, nullptr); }, "main.js_set_text_tracking(10.0)"},
      {140, [&] { e.js_set_text_align_a("c", nullptr); }, "main.js_text_set_para('"},
      {141, [&] { e.js_set_text_leading_a(12, nullptr); }, "main.js_set_text_leading(12.0)"},
      {142, [&] { e.js_set_text_word_spacing_a(1, nullptr); }, "main.js_set_text_word_spacing(1.0)"},
      {143, [&] { e.js_set_text_case_a("upper", nullptr); }, "main.js_set_text_case('upper')"},
      {144, [&] { e.js_nudge_text_metric_a("tracking", false, 1, nullptr); }, "main.js_nudge_text_metric('tracking', "},
      {145, [&] { e.js_is_area_text_a(nullptr); }, "main.js_is_area_text()"},
      {163, [&] { e.js_get_layers_a(nullptr); }, "main.js_get_layers()"},
      {164, [&] { e.js_layer_bboxes_a(nullptr); }, "main.js_layer_bboxes()"},
      {165, [&] { e.js_mesh_previews_a(nullptr); }, "main.js_mesh_previews()"},
      {168, [&] { e.js_layer_set_options_a("L", "M", "#FFF", true, false, nullptr); }, "main.js_layer_set_options("},
      {169, [&] { e.js_layer_set_locked_a("L", true, nullptr); }, "main.js_layer_set_locked("},
      {170, [&] { e.js_layer_select_a("L", nullptr); }, "main.js_layer_select("},
      {171, [&] { e.js_layer_set_visible_a("L", true, nullptr); }, "main.js_layer_set_visible("},
      {172, [&] { e.js_element_set_visible_a(ids, true, nullptr); }, "main.js_element_set_visible("},
      {173, [&] { e.js_element_set_locked_a(ids, true, nullptr); }, "main.js_element_set_locked("},
      {174, [&] { e.js_select_element_ids_a(ids, false, nullptr); }, "main.js_select_element_ids("},
      {175, [&] { e.js_layer_create_a("L", nullptr); }, "main.js_layer_create("},
      {176, [&] { e.js_layer_delete_a("L", nullptr); }, "main.js_layer_delete("},
      {178, [&] { e.js_layer_move_a("L", 1, nullptr); }, "main.js_layer_move("},
      {179, [&] { e.js_layer_select_all_a("L", nullptr); }, "main.js_layer_select('L'); svgCanvas.selectAllInCurrentLayer();"},
      {180, [&] { e.js_layer_clone_a("L", "M", nullptr); }, "main.js_layer_select('L'); svgCanvas.cloneLayer('M')"},
      {181, [&] { e.js_layer_merge_down_a("L", nullptr); }, "main.js_layer_select('L')"},
      {182, [&] { e.js_layer_merge_all_a(nullptr); }, "svgCanvas.mergeAllLayers();"},
      {183, [&] { e.js_layers_reverse_a(nullptr); }, "(function(){var content=document.getElementById('svgcontent')"},
      {184, [&] { e.js_place_image_a(image, nullptr); }, "main.js_place_image('"},
      {185, [&] { e.js_trace_image_a(image.href, VXMTraceOptions{}, nullptr); }, "main.js_trace_image('"},
      {186, [&] { e.js_import_svg_a("<svg/>", nullptr); }, "main.js_import_svg('"},
      {187, [&] { e.js_set_svg_string_a("<svg/>", true, nullptr); }, "main.js_set_svgstring('"},
      {188, [&] { e.js_get_svg_string_a(nullptr); }, "main.js_get_svgstring(1)"},
      {189, [&] { e.js_get_svg_string_now([](VXMOptString, std::exception_ptr) {}); }, "main.js_get_svgstring(1)"},
      {190, [&] { e.js_import_pdf_a({1}, 1, nullptr); }, "main.js_import_pdf('AQ==', 1)"},
      {191, [&] { e.js_seed_node_ids_a(nullptr); }, "main.js_seed_node_ids()"},
      {192, [&] { e.js_get_svg_string_nids_a(nullptr); }, "main.js_get_svgstring(0)"},
      {193, [&] { e.js_apply_native_move_a(ids, 1, 2, nullptr); }, "main.js_apply_native_move(wkutil"},
      {194, [&] { e.js_apply_native_resize_a(ids, 1, 2, 3, 4, nullptr); }, "main.js_apply_native_resize(wkutil"},
      {195, [&] { e.js_apply_native_rotate_a(ids, 90, nullptr); }, "main.js_apply_native_rotate(wkutil"},
      {196, [&] { e.js_apply_native_path_edit_a("n1", "s", "k", 0, 1, 2, false, "l", nullptr); },
       "main.js_apply_native_path_edit(wkutil"},
      {197, [&] { e.js_apply_native_path_op_a("n1", "s", "op", 1, 2, nullptr); }, "main.js_apply_native_path_op(wkutil"},
      {198, [&] { e.js_gpu_text_edit_begin_a("n1", 0, nullptr); }, "main.js_gpu_text_edit_begin(wkutil"},
      {199, [&] { e.js_apply_native_text_edit_a("n1", "t", 1, nullptr); }, "main.js_apply_native_text_edit(wkutil"},
      {200, [&] { e.js_gpu_text_edit_end_a("n1", nullptr); }, "main.js_gpu_text_edit_end(wkutil"},
      {201, [&] { e.js_apply_native_set_attr_a(ids, "fill", "red", nullptr); }, "main.js_apply_native_set_attr(wkutil"},
      {202, [&] { e.js_select_by_nids_a(ids, nullptr); }, "main.js_select_by_nids(wkutil"},
      {203, [&] { e.js_get_selected_nids_a(nullptr); }, "main.js_get_selected_nids()"},
      {204, [&] { e.js_create_shape_nid_a("rect", 0, 0, 1, 1, nullptr); }, "main.js_create_shape_nid('rect', "},
      {205, [&] { e.js_create_line_nid_a(0, 0, 1, 1, nullptr); }, "main.js_create_line_nid("},
      {206, [&] { e.js_menu_undo_now(); }, "main.js_menu_undo()"},
      {207, [&] { e.js_menu_redo_now(); }, "main.js_menu_redo()"},
      {213, [&] { e.js_get_undo_names_a(nullptr); }, "main.js_get_undo_names()"},
  };
  // Runs in table order on the shared engine, so moving a row can change the state in which later
  // ones start.
  for (const Row& row : rows) {
    // The checks below sit on the same source lines for all rows, so without this trace a failure
    // would not say which operation it belongs to.
    SCOPED_TRACE("requirement " + std::to_string(row.requirement));
    // Must come before the call: the front script is the one compared, and a script left over from
    // the row before would take its place.
    rig.web->scripts.clear();
    row.run();
    // Runs turns until none is due, which covers a script sent from a later turn and also delivers
    // the fake view's null answers before the next row starts. The clock does not move, so a
    // script waiting on a timer would not show up here.
    webeditortest::drain();
    // An assertion rather than an expectation, because front() on an empty list is undefined. It
    // ends the whole test, so the rows after a silent one are not run.
    ASSERT_FALSE(rig.web->scripts.empty());
    // Only the start of the first script counts; further scripts, or text after the prefix, are
    // accepted. The merge-down row, for example, is satisfied by the layer selection that opens
    // its script. The full script is printed on a mismatch, since the prefix alone would not show
    // what was sent.
    EXPECT_TRUE(rig.web->scripts.front().starts_with(row.prefix)) << rig.web->scripts.front();
  }
}

}  // namespace
