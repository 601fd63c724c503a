// VXMEditorEngine: the one seam through which a document's controller, its
// palettes, menus, dialogs and scripts drive the document's editor. A drawing's
// engine is VXMSkiaEngine (engines/native/), a PDF document's the PDF engine;
// callers hold the engine as a std::shared_ptr<VXMEditorEngine>.
//
// The 243 operations below keep a fixed declaration order, grouped by family.
// Every engine answers every one: an engine that has nothing to do for an
// operation answers its shared default (VXMEngineDefaults, engine_defaults.h),
// which the comments name in brackets.
//
// Kinds:
// - Asynchronous operations take a completion last and call it exactly once,
//   on the main thread (engine_result.h). Called on the main thread, an
//   operation starts its work at once and may complete before it returns;
//   called from another thread, it posts itself to the main queue. Only a web
//   editor engine's error is ever passed to a completion.
// - Synchronous operations and read-only properties run on the caller's
//   thread, which is the main thread unless a comment says otherwise.
//
// Node ids cross the interface as decimal texts ("nids"); structured answers
// are JSON values (nlohmann::json, declared only), small records
// (engine_values.h) or texts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engines/core/engine_result.h"
#include "engines/core/engine_values.h"
#include "engines/core/tool.h"

namespace gfx {
class Image;
}

using VXMJSON = nlohmann::json;
using VXMOptJSON = std::optional<nlohmann::json>;
using VXMBytes = std::vector<uint8_t>;

class VXMEditorEngine : public std::enable_shared_from_this<VXMEditorEngine> {
 public:
  virtual ~VXMEditorEngine() = default;

  // ---- Tools (synchronous) ------------------------------------------------------------
  // Whether the engine supports the feature a tool stands for [false].
  virtual bool supportsTool(vxm_tool tool) const = 0;
  // Whether the tool can be used in this document [false].
  virtual bool isToolAvailable(vxm_tool tool) const = 0;
  // The tools the tools palette shows instead of its own list [none].
  virtual std::optional<std::vector<vxm_tool>> paletteTools() const = 0;

  // ---- Web editor setup and preferences ---------------------------------------------------
  virtual void js_init_probe_a(VXMDone done) = 0;
  virtual void js_vxm_debug_a(const std::string& text, VXMDone done) = 0;
  virtual void js_update_preferences_a(VXMDone done) = 0;
  virtual void js_set_paint_family_a(const std::string& family, VXMDone done) = 0;
  virtual void js_set_host_name_a(const std::string& hostName, VXMDone done) = 0;
  virtual void js_set_diagnostics_enabled_a(bool enabled, VXMDone done) = 0;
  virtual void js_set_pixel_perfect_a(bool on, VXMDone done) = 0;
  virtual void js_set_compact_mode_a(int64_t mode, VXMDone done) = 0;
  virtual void js_set_scale_strokes_a(bool on, VXMDone done) = 0;
  virtual void js_set_transform_pattern_tiles_a(bool on, VXMDone done) = 0;
  virtual void js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) = 0;
  virtual void js_set_canvas_size_a(double width, double height, bool fitContent, VXMDone done) = 0;

  // ---- View and guides ---------------------------------------------------------------
  virtual void js_zoom_fit_a(VXMDone done) = 0;
  // The number of guides made [0].
  virtual void js_make_guides_a(VXMCompletion<int64_t> done) = 0;
  virtual void js_clear_guides_a(VXMDone done) = 0;
  virtual void js_set_native_rulers_a(bool shown, VXMDone done) = 0;

  // ---- Selection and visibility -------------------------------------------------------
  virtual void js_deselect_all_a(VXMDone done) = 0;
  virtual void js_select_all_a(VXMDone done) = 0;
  virtual void js_hide_selection_a(VXMDone done) = 0;
  virtual void js_show_all_a(VXMDone done) = 0;
  virtual void js_lock_selection_a(VXMDone done) = 0;
  virtual void js_unlock_all_a(VXMDone done) = 0;
  virtual void js_select_element_ids_a(const VXMStrings& elementIds, bool toggle, VXMDone done) = 0;
  // [0]
  virtual void js_select_by_nids_a(const VXMStrings& nids, VXMCompletion<int64_t> done) = 0;
  // [empty list]
  virtual void js_get_selected_nids_a(VXMCompletion<VXMStrings> done) = 0;

  // ---- Paste and commands ------------------------------------------------------------------
  // place: "front" or "back".
  virtual void js_paste_in_a(const std::string& place, VXMDone done) = 0;
  // [empty text]
  virtual void js_paste_target_a(VXMCompletion<std::string> done) = 0;
  virtual void js_paste_smart_a(const std::string& text, const std::string& system_svg,
                                std::optional<bool> prefer_system, VXMDone done) = 0;
  virtual void js_exec_command_a(const std::string& command, VXMDone done) = 0;
  // Synchronous: the menu entry chosen in the web editor's own menu.
  virtual void menu_selected_js(const std::string& entry) = 0;

  // ---- Arrange, move and transform -------------------------------------------------------
  virtual void js_move_up_a(VXMDone done) = 0;
  virtual void js_move_down_a(VXMDone done) = 0;
  virtual void js_move_to_front_a(VXMDone done) = 0;
  virtual void js_move_to_back_a(VXMDone done) = 0;
  // direction: "Up" moves toward the front, anything else toward the back.
  virtual void js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) = 0;
  // [false]
  virtual void js_reorder_element_a(const std::string& elementId, const std::string& direction, int64_t steps,
                                    VXMCompletion<bool> done) = 0;
  virtual void js_move_selection_a(double dx, double dy, VXMDone done) = 0;
  // [false]
  virtual void js_has_selected_points_a(VXMCompletion<bool> done) = 0;
  virtual void js_move_selected_points_a(double dx, double dy, VXMDone done) = 0;
  // [false]
  virtual void js_transform_each_a(double scaleH, double scaleV, double moveH, double moveV, double angle,
                                   bool random, bool copy, VXMCompletion<bool> done) = 0;
  virtual void js_transform_again_a(VXMDone done) = 0;
  virtual void js_transform_again_copy_a(VXMDone done) = 0;
  virtual void js_duplicate_selection_a(double dx, double dy, VXMDone done) = 0;
  virtual void js_move_preview_a(double dx, double dy, VXMDone done) = 0;
  virtual void js_clear_preview_transform_a(VXMDone done) = 0;

  // ---- Paths and objects -----------------------------------------------------------------
  virtual void js_reset_bounding_box_a(VXMDone done) = 0;
  // [false]
  virtual void js_can_reset_bounding_box_a(VXMCompletion<bool> done) = 0;
  // The number of elements made [0].
  virtual void js_expand_selection_a(bool outlineStroke, VXMCompletion<int64_t> done) = 0;
  // ppi: pixels per inch (72 is one pixel per document unit).
  virtual void js_rasterize_selection_a(bool whiteBackground, double ppi, VXMDone done) = 0;
  virtual void js_path_join_a(VXMDone done) = 0;
  virtual void js_compound_make_a(VXMDone done) = 0;
  virtual void js_compound_release_a(VXMDone done) = 0;
  virtual void js_clip_make_a(VXMDone done) = 0;
  virtual void js_clip_release_a(VXMDone done) = 0;
  // [false, false]
  virtual void js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) = 0;
  virtual void js_pathfinder_a(const std::string& operation, VXMDone done) = 0;
  // [0, 0, false]
  virtual void js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) = 0;
  // [false]
  virtual void js_can_outline_stroke_a(VXMCompletion<bool> done) = 0;
  // [0, 0]
  virtual void js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) = 0;
  // [false]
  virtual void js_offset_path_a(double distance, const std::string& join, VXMCompletion<bool> done) = 0;
  // [false]
  virtual void js_smooth_path_a(VXMCompletion<bool> done) = 0;
  // The number of elements made [0].
  virtual void js_create_outlines_a(VXMCompletion<int64_t> done) = 0;
  // [false]
  virtual void js_convert_to_path_a(VXMCompletion<bool> done) = 0;
  // [false]
  virtual void js_group_a(VXMCompletion<bool> done) = 0;
  // [false]
  virtual void js_ungroup_a(VXMCompletion<bool> done) = 0;
  virtual void js_pathfinder_ex_a(const std::string& operation, VXMDone done) = 0;
  // The following five answer how many elements they made [0].
  virtual void js_roughen_a(double segmentLength, double deviation, uint32_t seed, VXMCompletion<int64_t> done) = 0;
  virtual void js_trim_path_a(double start, double stop, bool complement, VXMCompletion<int64_t> done) = 0;
  virtual void js_hatch_fill_a(double angle, double spacing, double lineWidth, VXMCompletion<int64_t> done) = 0;
  virtual void js_pattern_along_path_a(int64_t stamp, double size, double spacing, double phase, int64_t style,
                                       VXMCompletion<int64_t> done) = 0;
  virtual void js_blend_make_a(int64_t steps, VXMCompletion<int64_t> done) = 0;
  virtual void js_blend_set_steps_a(int64_t steps, VXMCompletion<int64_t> done) = 0;
  virtual void js_blend_release_a(VXMCompletion<int64_t> done) = 0;
  // [false, false, -1]
  virtual void js_blend_caps_a(VXMCompletion<VXMBlendCaps> done) = 0;
  // [0]
  virtual void js_expand_appearance_a(VXMCompletion<int64_t> done) = 0;
  // [false]
  virtual void js_can_expand_appearance_a(VXMCompletion<bool> done) = 0;
  // [false]
  virtual void js_crop_marks_make_a(VXMCompletion<bool> done) = 0;
  // [false]
  virtual void js_crop_marks_release_a(VXMCompletion<bool> done) = 0;
  // [false, false]
  virtual void js_crop_marks_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) = 0;
  // [false]
  virtual void js_flatten_transparency_a(const std::string& background, VXMCompletion<bool> done) = 0;
  // [false]
  virtual void js_can_flatten_transparency_a(VXMCompletion<bool> done) = 0;
  // [empty text]
  virtual void js_mesh_seed_fill_a(VXMCompletion<std::string> done) = 0;
  virtual void js_add_anchor_points_a(VXMDone done) = 0;
  virtual void js_subdivide_path_a(VXMDone done) = 0;
  // [false]
  virtual void js_is_text_on_path_a(VXMCompletion<bool> done) = 0;

  // ---- Shapes ------------------------------------------------------------------------------
  virtual void js_create_shape_a(const std::string& kind, double x, double y, double width, double height,
                                 VXMDone done) = 0;
  // params: named numbers of the kind ("w", "h", "rx", "r", "sides", "r2", "points").
  virtual void js_create_shape_ex_a(const std::string& kind, const std::map<std::string, double>& params, double x,
                                    double y, VXMDone done) = 0;
  // The new element's nid [empty text].
  virtual void js_create_shape_nid_a(const std::string& kind, double x, double y, double width, double height,
                                     VXMCompletion<std::string> done) = 0;
  // [empty text]
  virtual void js_create_line_nid_a(double x1, double y1, double x2, double y2, VXMCompletion<std::string> done) = 0;

  // ---- Paint -----------------------------------------------------------------------------------
  // target: "fill" or "stroke"; no colour sets none.
  virtual void js_set_color_a(const std::string& target, const std::optional<VXMColor>& color, VXMDone done) = 0;
  virtual void js_sync_selection_color_a(VXMDone done) = 0;
  // payload: the gradient payload (a JSON object).
  virtual void js_set_gradient_fill_a(const VXMJSON& payload, VXMDone done) = 0;
  // [none]
  virtual void js_get_gradient_fill_a(const std::string& target, VXMCompletion<VXMOptJSON> done) = 0;
  virtual void js_set_pattern_fill_a(const VXMJSON& payload, VXMDone done) = 0;
  // [empty text]
  virtual void js_apply_mesh_gradient_a(const VXMJSON& payload, VXMCompletion<std::string> done) = 0;
  // [none]
  virtual void js_get_mesh_gradient_a(const std::string& target, VXMCompletion<VXMOptJSON> done) = 0;
  virtual void js_set_mesh_corner_color_a(int64_t row, int64_t column, const std::string& color,
                                          const std::string& target, VXMDone done) = 0;
  // Synchronous.
  virtual void js_gradient_preview_now(const VXMJSON& payload) = 0;
  // Synchronous [false].
  virtual bool js_gradient_preview_end_now(const VXMOptJSON& payload) = 0;
  // Synchronous: the panels edit the stroke (true) or the fill.
  virtual void setActivePaintTarget(bool stroke) = 0;
  virtual void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity,
                                           VXMDone done) = 0;

  // ---- Text ----------------------------------------------------------------------------------------
  // [the zero record]
  virtual void js_nudge_font_size_a(double delta, VXMCompletion<VXMTextEditResult> done) = 0;
  virtual void js_set_text_tracking_a(double tracking, VXMDone done) = 0;
  virtual void js_set_text_align_a(const std::string& code, VXMDone done) = 0;
  virtual void js_set_text_leading_a(double leading, VXMDone done) = 0;
  virtual void js_set_text_word_spacing_a(double spacing, VXMDone done) = 0;
  virtual void js_set_text_case_a(const std::string& mode, VXMDone done) = 0;
  // metric: "tracking" or "leading" [the zero record].
  virtual void js_nudge_text_metric_a(const std::string& metric, bool absolute, double value,
                                      VXMCompletion<VXMTextEditResult> done) = 0;
  // [false]
  virtual void js_is_area_text_a(VXMCompletion<bool> done) = 0;
  // Whether the selection holds text [false].
  virtual void js_text_attrs_a(VXMCompletion<bool> done) = 0;
  // Synchronous font and text-attribute previews.
  virtual void js_font_preview_begin_now() = 0;
  virtual void js_font_preview_apply_now(const std::string& family) = 0;
  virtual void js_font_preview_end_now(const VXMOptString& family) = 0;
  virtual void js_text_preview_apply_now(const std::string& settings) = 0;
  virtual void js_text_preview_end_now(const VXMOptString& settings) = 0;
  // Synchronous: hands the text attributes of the selection (a JSON object) to
  // the completion, at once or later on the main thread [an empty object].
  virtual void js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) = 0;
  virtual void js_text_set_char_a(const VXMJSON& options, VXMDone done) = 0;
  virtual void js_text_set_para_a(const VXMJSON& options, VXMDone done) = 0;
  // Synchronous [false].
  virtual bool canFormatText() const = 0;
  // Synchronous: why no text can be formatted [the hint of an engine without text].
  virtual std::string textFormatHint() const = 0;

  // ---- Layers --------------------------------------------------------------------------------------------
  // [empty list]
  virtual void js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) = 0;
  // Layer name to [x, y, width, height] [empty].
  virtual void js_layer_bboxes_a(VXMCompletion<std::map<std::string, std::vector<double>>> done) = 0;
  // Element id to the preview's data URL [empty].
  virtual void js_mesh_previews_a(VXMCompletion<std::map<std::string, std::string>> done) = 0;
  virtual void js_layer_set_options_a(const std::string& name, const std::string& newName, const std::string& hex,
                                      bool visible, bool locked, VXMDone done) = 0;
  virtual void js_layer_set_locked_a(const std::string& name, bool locked, VXMDone done) = 0;
  virtual void js_layer_select_a(const std::string& name, VXMDone done) = 0;
  virtual void js_layer_set_visible_a(const std::string& name, bool visible, VXMDone done) = 0;
  virtual void js_element_set_visible_a(const VXMStrings& elementIds, bool visible, VXMDone done) = 0;
  virtual void js_element_set_locked_a(const VXMStrings& elementIds, bool locked, VXMDone done) = 0;
  virtual void js_layer_create_a(const std::string& name, VXMDone done) = 0;
  virtual void js_layer_delete_a(const std::string& name, VXMDone done) = 0;
  virtual void js_layer_move_a(const std::string& name, int64_t delta, VXMDone done) = 0;
  virtual void js_layer_select_all_a(const std::string& name, VXMDone done) = 0;
  virtual void js_layer_clone_a(const std::string& name, const std::string& newName, VXMDone done) = 0;
  virtual void js_layer_merge_down_a(const std::string& name, VXMDone done) = 0;
  virtual void js_layer_merge_all_a(VXMDone done) = 0;
  virtual void js_layers_reverse_a(VXMDone done) = 0;

  // ---- Images and import -----------------------------------------------------------------------------------
  virtual void js_place_image_a(const VXMPlacedImage& image, VXMDone done) = 0;
  // image: the picture to trace as a PNG data URL.
  virtual void js_trace_image_a(const std::string& image, const VXMTraceOptions& options, VXMDone done) = 0;
  virtual void js_import_svg_a(const std::string& svg, VXMDone done) = 0;
  // Replaces the document with the text (nothing for empty text).
  virtual void js_set_svg_string_a(const std::string& svg, bool flag, VXMDone done) = 0;
  // Replaces the drawing by an empty width x height page holding the svg's
  // elements (as js_import_svg_a pastes them), one undo step where the engine
  // keeps a history.
  virtual void js_replace_svg_a(int64_t width, int64_t height, const std::string& svg, VXMDone done) = 0;
  virtual void js_import_pdf_a(const VXMBytes& pdf, int64_t page, VXMDone done) = 0;
  virtual void js_list_images_a(VXMDone done) = 0;
  virtual void js_select_image_a(const std::string& elementId, VXMDone done) = 0;
  virtual void js_embed_image_a(const std::string& elementId, VXMDone done) = 0;
  virtual void js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                                 const std::string& name, bool proxy, bool restore, const VXMOptString& orig,
                                 std::optional<bool> preview, VXMDone done) = 0;
  virtual void js_extract_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                                  const std::string& name, VXMDone done) = 0;
  virtual void js_trace_selected_image_a(const VXMTraceOptions& options, VXMDone done) = 0;
  // A linked image: image.linkHref and image.linkName are given.
  virtual void js_place_image_element_a(const VXMPlacedImage& image, VXMDone done) = 0;

  // ---- Document text and node ids -----------------------------------------------------------------------------
  // The document text for export, print and previews [none].
  virtual void js_get_svg_string_a(VXMCompletion<VXMOptString> done) = 0;
  // Synchronous, callable from any thread: the document text for saving. The
  // completion is called exactly once, before the operation returns [neither
  // text nor error].
  virtual void js_get_svg_string_now(const VXMSaveTextCompletion& completion) = 0;
  // [0]
  virtual void js_seed_node_ids_a(VXMCompletion<int64_t> done) = 0;
  // [none]
  virtual void js_get_svg_string_nids_a(VXMCompletion<VXMOptString> done) = 0;

  // ---- Replays of native canvas edits (each answers whether it was applied) [false] -----------------------
  virtual void js_apply_native_move_a(const VXMStrings& nids, double dx, double dy, VXMCompletion<bool> done) = 0;
  virtual void js_apply_native_resize_a(const VXMStrings& nids, double scaleX, double scaleY, double anchorX,
                                        double anchorY, VXMCompletion<bool> done) = 0;
  virtual void js_apply_native_rotate_a(const VXMStrings& nids, double angle, VXMCompletion<bool> done) = 0;
  virtual void js_apply_native_path_edit_a(const std::string& nid, const std::string& segments,
                                           const std::string& pointKind, int64_t point, double dx, double dy,
                                           bool linked, const std::string& label, VXMCompletion<bool> done) = 0;
  virtual void js_apply_native_path_op_a(const std::string& nid, const std::string& segments,
                                         const std::string& operation, double a, double b,
                                         VXMCompletion<bool> done) = 0;
  virtual void js_gpu_text_edit_begin_a(const std::string& nid, int64_t caret, VXMCompletion<bool> done) = 0;
  virtual void js_apply_native_text_edit_a(const std::string& nid, const std::string& text, int64_t caret,
                                           VXMCompletion<bool> done) = 0;
  virtual void js_gpu_text_edit_end_a(const std::string& nid, VXMCompletion<bool> done) = 0;
  virtual void js_apply_native_set_attr_a(const VXMStrings& nids, const std::string& name, const std::string& value,
                                          VXMCompletion<bool> done) = 0;

  // ---- Undo ------------------------------------------------------------------------------------------------
  // Synchronous.
  virtual void js_menu_undo_now() = 0;
  virtual void js_menu_redo_now() = 0;
  // Properties [false].
  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
  // [two empty texts]
  virtual void js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) = 0;

  // ---- Brushes, hatches and symbols -------------------------------------------------------------------------
  virtual void js_set_active_brush_a(const std::optional<VXMBrushDef>& brush, VXMDone done) = 0;
  // The next seven answer whether they did something [false].
  virtual void js_define_brush_a(VXMCompletion<bool> done) = 0;
  virtual void js_apply_brush_to_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) = 0;
  virtual void js_update_brush_on_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) = 0;
  virtual void js_remove_brush_from_selection_a(VXMCompletion<bool> done) = 0;
  virtual void js_define_hatch_a(VXMCompletion<bool> done) = 0;
  virtual void js_apply_hatch_to_selection_a(const VXMHatchDef& hatch, VXMCompletion<bool> done) = 0;
  virtual void js_remove_hatch_from_selection_a(VXMCompletion<bool> done) = 0;
  // [none]
  virtual void js_hatch_def_for_selection_a(VXMCompletion<std::optional<VXMHatchDef>> done) = 0;
  // [empty list]
  virtual void js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) = 0;
  virtual void js_create_symbol_from_selection_a(VXMDone done) = 0;
  virtual void js_place_symbol_a(const std::string& symbolId, VXMDone done) = 0;
  virtual void js_delete_symbol_a(const std::string& symbolId, VXMDone done) = 0;
  virtual void js_place_library_symbol_a(const std::string& pathData, const std::string& title,
                                         const std::string& libraryId, double size, VXMDone done) = 0;
  // The new symbol's id [empty text].
  virtual void js_symbol_duplicate_a(const std::string& symbolId, const std::string& title,
                                     VXMCompletion<std::string> done) = 0;
  // [false]
  virtual void js_symbol_rename_a(const std::string& symbolId, const std::string& title,
                                  VXMCompletion<bool> done) = 0;
  // How many elements were unlinked [0].
  virtual void js_break_link_to_symbol_a(VXMCompletion<int64_t> done) = 0;

  // ---- Scripts and alignment ----------------------------------------------------------------------------------
  // [refused: scripts describe a vector scene]
  virtual void js_run_jsx_a(const std::string& script, VXMCompletion<VXMScriptResult> done) = 0;
  virtual void js_align_page_a(const std::string& code, VXMDone done) = 0;

  // ---- Style resources and text wrap -------------------------------------------------------------------------
  // Lists answer JSON text; create, edit and apply answer a JSON object with
  // "ok" and, when refused, "error" [refused: "No editable document."].
  virtual void js_char_styles_a(VXMCompletion<std::string> done) = 0;
  virtual void js_char_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) = 0;
  // Edit takes the id of the edited style and its parameters object.
  virtual void js_char_style_edit_a(const std::string& styleId, const VXMJSON& style,
                                    VXMCompletion<VXMJSON> done) = 0;
  virtual void js_para_styles_a(VXMCompletion<std::string> done) = 0;
  virtual void js_para_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) = 0;
  virtual void js_para_style_edit_a(const std::string& styleId, const VXMJSON& style,
                                    VXMCompletion<VXMJSON> done) = 0;
  // The languages the document declares, a JSON array of objects with a
  // "value" text ["[]"].
  virtual void js_document_languages_a(VXMCompletion<std::string> done) = 0;
  virtual void js_object_styles_a(VXMCompletion<std::string> done) = 0;
  virtual void js_object_style_current_a(VXMCompletion<std::string> done) = 0;
  virtual void js_object_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) = 0;
  virtual void js_object_style_edit_a(const std::string& styleId, const VXMJSON& style,
                                      VXMCompletion<VXMJSON> done) = 0;
  // Puts the selected objects on the style of that id.
  virtual void js_object_style_apply_a(const std::string& styleId, VXMCompletion<VXMJSON> done) = 0;
  virtual void js_text_wrap_state_a(VXMCompletion<std::string> done) = 0;
  virtual void js_text_wrap_apply_a(const VXMJSON& wrap, VXMCompletion<VXMJSON> done) = 0;
  virtual void js_text_wrap_list_a(VXMCompletion<std::string> done) = 0;

  // ---- Swatches ---------------------------------------------------------------------------------------------
  // ["[]"]
  virtual void js_swatch_get_library_a(VXMCompletion<std::string> done) = 0;
  virtual void js_swatch_set_library_a(const std::string& library, bool undoable, VXMDone done) = 0;
  // Makes a swatch of the colour ("#RRGGBB", optional C, M, Y, K) under the
  // name; the new swatch's id, or the empty text when none was made [empty text].
  virtual void js_swatch_create_a(const std::string& name, const std::string& hex,
                                  const std::optional<std::vector<double>>& cmyk, VXMCompletion<std::string> done) = 0;
  // [empty text]
  virtual void js_swatch_get_tombs_a(VXMCompletion<std::string> done) = 0;
  virtual void js_swatch_set_tombs_a(const std::string& tombs, VXMDone done) = 0;
  virtual void js_swatch_apply_a(const std::string& target, const std::string& swatchId, const std::string& hex,
                                 VXMDone done) = 0;
  // [empty text]
  virtual void js_swatch_query_a(const std::string& query, VXMCompletion<std::string> done) = 0;
  virtual void js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable,
                                  VXMDone done) = 0;
  virtual void js_swatch_delete_refs_a(const std::string& swatchId, VXMDone done) = 0;
  virtual void js_swatch_set_gradient_a(const VXMGradientPayload& payload, const std::string& target,
                                        VXMDone done) = 0;
  // The number of swatches made [0].
  virtual void js_swatch_autocreate_a(VXMCompletion<int64_t> done) = 0;
  virtual void js_install_swatch_guard_a(VXMDone done) = 0;
  // Swatch id to use count [empty].
  virtual void js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) = 0;

  // ---- Tool options -----------------------------------------------------------------------------------------
  virtual void js_set_spray_params_a(int64_t size, VXMDone done) = 0;
  virtual void js_set_eraser_params_a(int64_t size, VXMDone done) = 0;
  virtual void js_transform_tool_apply_a(bool flag, VXMDone done) = 0;

  // ---- Document kind and PDF pages --------------------------------------------------------------------------
  // Property [true].
  virtual bool isReady() const = 0;
  // [empty text]
  virtual void js_document_inks_a(VXMCompletion<std::string> done) = 0;
  // [empty text]
  virtual void js_detected_color_mode_a(VXMCompletion<std::string> done) = 0;
  // paint: the paint as JSON text [false].
  virtual void js_set_pdf_text_color_a(const std::string& paint, VXMCompletion<bool> done) = 0;
  // Properties [true], [false].
  virtual bool supportsDrawingCommands() const = 0;
  virtual bool isPdfDocument() const = 0;
  // The page layout snapshot as JSON text [none].
  virtual void js_layout_snapshot_a(VXMCompletion<VXMOptString> done) = 0;
  // Page commands answer whether they did something [false].
  virtual void js_page_duplicate_a(int64_t index, VXMCompletion<bool> done) = 0;
  virtual void js_page_move_a(int64_t from, int64_t to, VXMCompletion<bool> done) = 0;
  virtual void js_pages_move_a(const std::vector<int64_t>& indexes, int64_t gap, VXMCompletion<bool> done) = 0;
  virtual void js_pages_duplicate_a(const std::vector<int64_t>& indexes, VXMCompletion<bool> done) = 0;
  // A master (none: no master) applied to the pages (0-based, ascending) [false].
  virtual void js_apply_master_a(const std::optional<std::string>& masterId, const std::vector<int64_t>& indexes,
                                 VXMCompletion<bool> done) = 0;
  virtual void js_page_command_a(const std::string& command, VXMCompletion<bool> done) = 0;
  virtual void js_goto_page_a(int64_t index, VXMCompletion<bool> done) = 0;
  virtual void js_copy_selected_text_a(VXMCompletion<bool> done) = 0;
  // PNG data of a page [none].
  virtual void js_page_thumbnail_a(int64_t index, int64_t longSidePx, VXMCompletion<std::optional<VXMBytes>> done) = 0;
  // A picture of a page [none].
  virtual void js_page_thumbnail_image_a(int64_t index, int64_t longSidePx,
                                         VXMCompletion<std::shared_ptr<const gfx::Image>> done) = 0;
  // [none]
  virtual void js_page_data_a(int64_t index, VXMCompletion<std::optional<VXMBytes>> done) = 0;
  // Property [0].
  virtual int64_t contentRevision() const = 0;

  // ---- Joined requirements ------------------------------------------------------------------------------------
  // The spray's (true) or the eraser's width [none].
  virtual void js_brush_width_a(bool spray, VXMCompletion<std::optional<double>> done) = 0;
  // Synchronous: whether the text control for an attribute key can be used [false],
  // and why not [empty text].
  virtual bool text_attr_available(const std::string& key) const = 0;
  virtual std::string text_attr_unavailable_reason(const std::string& key) const = 0;
  // Properties of the text palettes: whether the engine takes the font
  // preview calls now [false], whether every text attribute can be edited
  // [false], and whether the character palette offers a text colour [false].
  virtual bool is_bridge_ready() const = 0;
  virtual bool text_attrs_all_available() const = 0;
  virtual bool text_color_available() const = 0;
};
