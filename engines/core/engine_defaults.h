// VXMEngineDefaults: an editor engine that answers every operation with its
// shared default (the answers in brackets in editor_engine.h) and changes
// nothing. Engines derive from it and override what they implement; a bare
// VXMEngineDefaults is the engine with nothing to do.
//
// Where a PDF document has nothing to do, its answer is the default (the
// styles' "No editable document.", the script refusal, canFormatText false,
// canUndo false); where drawings and web pages share an answer and only the
// PDF engine implements the operation, theirs is (isReady and
// supportsDrawingCommands true, isPdfDocument false).
//
// Asynchronous defaults complete at once on the main thread; called from
// another thread they complete in a later turn of the main queue.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engines/core/editor_engine.h"

// The refusal of the style and text-wrap operations on a document without
// editable content, and its message.
inline constexpr std::string_view kVXMNoEditableDocument = "No editable document.";
// The script refusal of an engine without a vector scene.
inline constexpr std::string_view kVXMNoScriptRuntime =
    "ExtendScript (.jsx) describes a vector scene and a PDF document has no such runtime — this app's "
    "scriptable PDF surface is the MCP server (Settings ▸ MCP Server, or the binary with --mcp-stdio / "
    "--mcp-http), whose tools are the real page, text, annotation, form, redaction and export operations.";
// The hint of an engine that has no text to format.
inline constexpr std::string_view kVXMNoTextToFormatHint =
    "Select some text, type in a text box, or pick a text box to format it.";

// {"ok": false, "error": message}.
VXMJSON vxm_style_refusal(std::string_view message);

// The class declares no data members, so whatever an engine remembers lives in the deriving class
// and these defaults have no state of their own to set up. A bare instance must be constructible,
// so a pure virtual operation added to VXMEditorEngine needs a default here as well; otherwise
// this class turns abstract and code that creates it directly stops compiling.
class VXMEngineDefaults : public VXMEditorEngine {
 public:
  // Because of override, a signature here has to match the virtual in VXMEditorEngine exactly.
  // Changing a parameter type in one place alone is a compile error rather than a silent second
  // function, so interface, defaults and engines are edited together.
  bool supportsTool(vxm_tool tool) const override;
  bool isToolAvailable(vxm_tool tool) const override;
  // The optional keeps two answers apart: no list at all, and a list that happens to be empty. A
  // caller has to test for the value before it iterates, and an override must not use one answer
  // to mean the other.
  std::optional<std::vector<vxm_tool>> paletteTools() const override;
  // For this and the other operations that take a completion, a call from the main thread can run
  // done before the call itself returns. A caller therefore sets up whatever its completion reads
  // before calling, and must expect re-entry; from another thread the same completion arrives
  // later.
  void js_init_probe_a(VXMDone done) override;
  // Strings, lists and other arguments taken by const reference are only sure to live until the
  // call returns. An override that finishes its work in a later turn has to copy what it needs
  // into the closure; capturing the reference would leave it dangling.
  void js_vxm_debug_a(const std::string& text, VXMDone done) override;
  void js_update_preferences_a(VXMDone done) override;
  void js_set_paint_family_a(const std::string& family, VXMDone done) override;
  void js_set_host_name_a(const std::string& hostName, VXMDone done) override;
  void js_set_diagnostics_enabled_a(bool enabled, VXMDone done) override;
  void js_set_pixel_perfect_a(bool on, VXMDone done) override;
  void js_set_compact_mode_a(int64_t mode, VXMDone done) override;
  void js_set_scale_strokes_a(bool on, VXMDone done) override;
  void js_set_transform_pattern_tiles_a(bool on, VXMDone done) override;
  void js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) override;
  void js_set_canvas_size_a(double width, double height, bool fitContent, VXMDone done) override;
  void js_zoom_fit_a(VXMDone done) override;
  // VXMCompletion<int64_t> hands back a number where VXMDone only signals the end. An override has
  // to complete with a value of exactly this type, which the two-argument answer takes care of by
  // converting to the completion's own T.
  void js_make_guides_a(VXMCompletion<int64_t> done) override;
  void js_clear_guides_a(VXMDone done) override;
  void js_set_native_rulers_a(bool shown, VXMDone done) override;
  void js_deselect_all_a(VXMDone done) override;
  void js_select_all_a(VXMDone done) override;
  void js_hide_selection_a(VXMDone done) override;
  void js_show_all_a(VXMDone done) override;
  void js_lock_selection_a(VXMDone done) override;
  void js_unlock_all_a(VXMDone done) override;
  void js_select_element_ids_a(const VXMStrings& elementIds, bool toggle, VXMDone done) override;
  void js_select_by_nids_a(const VXMStrings& nids, VXMCompletion<int64_t> done) override;
  void js_get_selected_nids_a(VXMCompletion<VXMStrings> done) override;
  void js_paste_in_a(const std::string& place, VXMDone done) override;
  void js_paste_target_a(VXMCompletion<std::string> done) override;
  // prefer_system has three states: true, false and not given. Testing the optional itself only
  // tells whether a preference was passed, so an override must look at the contained bool as well:
  // an optional holding false still tests as true.
  void js_paste_smart_a(const std::string& text, const std::string& system_svg, std::optional<bool> prefer_system, VXMDone done) override;
  void js_exec_command_a(const std::string& command, VXMDone done) override;
  // There is no completion here, so the caller gets no signal when the entry has been handled. An
  // override that starts longer work has to report its end by some other route.
  void menu_selected_js(const std::string& entry) override;
  void js_move_up_a(VXMDone done) override;
  void js_move_down_a(VXMDone done) override;
  void js_move_to_front_a(VXMDone done) override;
  void js_move_to_back_a(VXMDone done) override;
  void js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) override;
  // Unlike js_reorder_a, this one names its element and reports a bool. Both strings have the same
  // type, so swapping elementId and direction still compiles; keep the order when forwarding.
  void js_reorder_element_a(const std::string& elementId, const std::string& direction, int64_t steps, VXMCompletion<bool> done) override;
  void js_move_selection_a(double dx, double dy, VXMDone done) override;
  void js_has_selected_points_a(VXMCompletion<bool> done) override;
  void js_move_selected_points_a(double dx, double dy, VXMDone done) override;
  // Five doubles followed by two bools are told apart by position alone. A call with moveH and
  // angle exchanged, or random and copy exchanged, compiles without a word, so check the order
  // against this declaration when adding a caller or an override.
  void js_transform_each_a(double scaleH, double scaleV, double moveH, double moveV, double angle, bool random, bool copy, VXMCompletion<bool> done) override;
  void js_transform_again_a(VXMDone done) override;
  void js_transform_again_copy_a(VXMDone done) override;
  void js_duplicate_selection_a(double dx, double dy, VXMDone done) override;
  void js_move_preview_a(double dx, double dy, VXMDone done) override;
  void js_clear_preview_transform_a(VXMDone done) override;
  void js_reset_bounding_box_a(VXMDone done) override;
  void js_can_reset_bounding_box_a(VXMCompletion<bool> done) override;
  void js_expand_selection_a(bool outlineStroke, VXMCompletion<int64_t> done) override;
  void js_rasterize_selection_a(bool whiteBackground, double ppi, VXMDone done) override;
  void js_path_join_a(VXMDone done) override;
  void js_compound_make_a(VXMDone done) override;
  void js_compound_release_a(VXMDone done) override;
  void js_clip_make_a(VXMDone done) override;
  void js_clip_release_a(VXMDone done) override;
  // The clip and crop mark queries both answer with VXMMakeReleaseCaps, so a change to that struct
  // reaches js_crop_marks_caps_a too. Blends have their own type, VXMBlendCaps.
  void js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override;
  void js_pathfinder_a(const std::string& operation, VXMDone done) override;
  void js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) override;
  void js_can_outline_stroke_a(VXMCompletion<bool> done) override;
  void js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) override;
  void js_offset_path_a(double distance, const std::string& join, VXMCompletion<bool> done) override;
  void js_smooth_path_a(VXMCompletion<bool> done) override;
  void js_create_outlines_a(VXMCompletion<int64_t> done) override;
  void js_convert_to_path_a(VXMCompletion<bool> done) override;
  void js_group_a(VXMCompletion<bool> done) override;
  void js_ungroup_a(VXMCompletion<bool> done) override;
  void js_pathfinder_ex_a(const std::string& operation, VXMDone done) override;
  // seed is unsigned and 32 bits wide. A negative or wider integer is reduced modulo 2^32 on the
  // way in, so -1 arrives as 4294967295 and 4294967296 arrives as 0; two different wide seeds can
  // therefore become the same one.
  void js_roughen_a(double segmentLength, double deviation, uint32_t seed, VXMCompletion<int64_t> done) override;
  void js_trim_path_a(double start, double stop, bool complement, VXMCompletion<int64_t> done) override;
  void js_hatch_fill_a(double angle, double spacing, double lineWidth, VXMCompletion<int64_t> done) override;
  void js_pattern_along_path_a(int64_t stamp, double size, double spacing, double phase, int64_t style, VXMCompletion<int64_t> done) override;
  void js_blend_make_a(int64_t steps, VXMCompletion<int64_t> done) override;
  void js_blend_set_steps_a(int64_t steps, VXMCompletion<int64_t> done) override;
  void js_blend_release_a(VXMCompletion<int64_t> done) override;
  void js_blend_caps_a(VXMCompletion<VXMBlendCaps> done) override;
  void js_expand_appearance_a(VXMCompletion<int64_t> done) override;
  void js_can_expand_appearance_a(VXMCompletion<bool> done) override;
  void js_crop_marks_make_a(VXMCompletion<bool> done) override;
  void js_crop_marks_release_a(VXMCompletion<bool> done) override;
  void js_crop_marks_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override;
  void js_flatten_transparency_a(const std::string& background, VXMCompletion<bool> done) override;
  void js_can_flatten_transparency_a(VXMCompletion<bool> done) override;
  void js_mesh_seed_fill_a(VXMCompletion<std::string> done) override;
  void js_add_anchor_points_a(VXMDone done) override;
  void js_subdivide_path_a(VXMDone done) override;
  void js_is_text_on_path_a(VXMCompletion<bool> done) override;
  void js_create_shape_a(const std::string& kind, double x, double y, double width, double height, VXMDone done) override;
  // A map holds one value per parameter name. Building it from a list that names a key twice keeps
  // the first value, and inserting an existing key changes nothing, so a caller that wants to
  // replace a value has to assign it.
  void js_create_shape_ex_a(const std::string& kind, const std::map<std::string, double>& params, double x, double y, VXMDone done) override;
  void js_create_shape_nid_a(const std::string& kind, double x, double y, double width, double height, VXMCompletion<std::string> done) override;
  void js_create_line_nid_a(double x1, double y1, double x2, double y2, VXMCompletion<std::string> done) override;
  // An absent color is a separate request from any color value, so an override has to check the
  // optional before it reads it. Dereferencing it when empty is undefined behaviour.
  void js_set_color_a(const std::string& target, const std::optional<VXMColor>& color, VXMDone done) override;
  void js_sync_selection_color_a(VXMDone done) override;
  void js_set_gradient_fill_a(const VXMJSON& payload, VXMDone done) override;
  void js_get_gradient_fill_a(const std::string& target, VXMCompletion<VXMOptJSON> done) override;
  void js_set_pattern_fill_a(const VXMJSON& payload, VXMDone done) override;
  void js_apply_mesh_gradient_a(const VXMJSON& payload, VXMCompletion<std::string> done) override;
  void js_get_mesh_gradient_a(const std::string& target, VXMCompletion<VXMOptJSON> done) override;
  void js_set_mesh_corner_color_a(int64_t row, int64_t column, const std::string& color, const std::string& target, VXMDone done) override;
  // The preview calls ending in _now carry no completion. An override either finishes before it
  // returns or queues the rest itself, and in the second case it has to keep a copy of payload,
  // not the reference.
  void js_gradient_preview_now(const VXMJSON& payload) override;
  // The bool comes back directly instead of through a completion, so an override must know its
  // answer by the time it returns and cannot wait for work that is still queued.
  bool js_gradient_preview_end_now(const VXMOptJSON& payload) override;
  void setActivePaintTarget(bool stroke) override;
  void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity, VXMDone done) override;
  void js_nudge_font_size_a(double delta, VXMCompletion<VXMTextEditResult> done) override;
  void js_set_text_tracking_a(double tracking, VXMDone done) override;
  void js_set_text_align_a(const std::string& code, VXMDone done) override;
  void js_set_text_leading_a(double leading, VXMDone done) override;
  void js_set_text_word_spacing_a(double spacing, VXMDone done) override;
  void js_set_text_case_a(const std::string& mode, VXMDone done) override;
  void js_nudge_text_metric_a(const std::string& metric, bool absolute, double value, VXMCompletion<VXMTextEditResult> done) override;
  void js_is_area_text_a(VXMCompletion<bool> done) override;
  void js_text_attrs_a(VXMCompletion<bool> done) override;
  void js_font_preview_begin_now() override;
  void js_font_preview_apply_now(const std::string& family) override;
  void js_font_preview_end_now(const VXMOptString& family) override;
  void js_text_preview_apply_now(const std::string& settings) override;
  void js_text_preview_end_now(const VXMOptString& settings) override;
  // The callback receives bare JSON, not a VXMResult, so there is no separate place for an error.
  // The attributes come by const reference: a receiver that keeps them beyond the callback has to
  // copy them.
  void js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) override;
  void js_text_set_char_a(const VXMJSON& options, VXMDone done) override;
  void js_text_set_para_a(const VXMJSON& options, VXMDone done) override;
  // The default says no, so an engine that implements the text operations must override this as
  // well, or callers that ask first will see formatting as unavailable. Its partner textFormatHint
  // supplies the wording and needs an override when the standard hint does not fit the engine.
  bool canFormatText() const override;
  std::string textFormatHint() const override;
  void js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) override;
  // Each layer name maps to a vector whose length the type does not fix. A receiver should check
  // the size before indexing, since a missing layer or a short vector is not ruled out by the
  // signature.
  void js_layer_bboxes_a(VXMCompletion<std::map<std::string, std::vector<double>>> done) override;
  void js_mesh_previews_a(VXMCompletion<std::map<std::string, std::string>> done) override;
  void js_layer_set_options_a(const std::string& name, const std::string& newName, const std::string& hex, bool visible, bool locked, VXMDone done) override;
  void js_layer_set_locked_a(const std::string& name, bool locked, VXMDone done) override;
  void js_layer_select_a(const std::string& name, VXMDone done) override;
  void js_layer_set_visible_a(const std::string& name, bool visible, VXMDone done) override;
  void js_element_set_visible_a(const VXMStrings& elementIds, bool visible, VXMDone done) override;
  void js_element_set_locked_a(const VXMStrings& elementIds, bool locked, VXMDone done) override;
  void js_layer_create_a(const std::string& name, VXMDone done) override;
  void js_layer_delete_a(const std::string& name, VXMDone done) override;
  void js_layer_move_a(const std::string& name, int64_t delta, VXMDone done) override;
  void js_layer_select_all_a(const std::string& name, VXMDone done) override;
  void js_layer_clone_a(const std::string& name, const std::string& newName, VXMDone done) override;
  void js_layer_merge_down_a(const std::string& name, VXMDone done) override;
  void js_layer_merge_all_a(VXMDone done) override;
  void js_layers_reverse_a(VXMDone done) override;
  void js_place_image_a(const VXMPlacedImage& image, VXMDone done) override;
  void js_trace_image_a(const std::string& image, const VXMTraceOptions& options, VXMDone done) override;
  void js_import_svg_a(const std::string& svg, VXMDone done) override;
  // js_replace_svg_a is built from this step followed by js_import_svg_a, in that order, so the
  // import meets an empty page rather than the previous content. A change to what either step
  // does, or to when it completes, also affects replacing a document.
  void js_set_svg_string_a(const std::string& svg, bool flag, VXMDone done) override;
  // js_set_svg_string_a of the empty page, then js_import_svg_a.
  void js_replace_svg_a(int64_t width, int64_t height, const std::string& svg, VXMDone done) override;
  void js_import_pdf_a(const VXMBytes& pdf, int64_t page, VXMDone done) override;
  void js_list_images_a(VXMDone done) override;
  void js_select_image_a(const std::string& elementId, VXMDone done) override;
  void js_embed_image_a(const std::string& elementId, VXMDone done) override;
  void js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link, const std::string& name, bool proxy, bool restore, const VXMOptString& orig, std::optional<bool> preview, VXMDone done) override;
  void js_extract_image_a(const std::string& elementId, const std::string& href, const std::string& link, const std::string& name, VXMDone done) override;
  void js_trace_selected_image_a(const VXMTraceOptions& options, VXMDone done) override;
  void js_place_image_element_a(const VXMPlacedImage& image, VXMDone done) override;
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override;
  // The completion itself is taken by const reference here, while js_get_svg_string_a takes its
  // own by value. An override that answers after returning has to copy it first.
  void js_get_svg_string_now(const VXMSaveTextCompletion& completion) override;
  void js_seed_node_ids_a(VXMCompletion<int64_t> done) override;
  void js_get_svg_string_nids_a(VXMCompletion<VXMOptString> done) override;
  void js_apply_native_move_a(const VXMStrings& nids, double dx, double dy, VXMCompletion<bool> done) override;
  void js_apply_native_resize_a(const VXMStrings& nids, double scaleX, double scaleY, double anchorX, double anchorY, VXMCompletion<bool> done) override;
  void js_apply_native_rotate_a(const VXMStrings& nids, double angle, VXMCompletion<bool> done) override;
  void js_apply_native_path_edit_a(const std::string& nid, const std::string& segments, const std::string& pointKind, int64_t point, double dx, double dy, bool linked, const std::string& label, VXMCompletion<bool> done) override;
  void js_apply_native_path_op_a(const std::string& nid, const std::string& segments, const std::string& operation, double a, double b, VXMCompletion<bool> done) override;
  // Begin, edit and end each carry the nid again, so an override can check that a call belongs to
  // the text it is editing. Each also has its own bool completion, which lets a caller wait for
  // one step before sending the next.
  void js_gpu_text_edit_begin_a(const std::string& nid, int64_t caret, VXMCompletion<bool> done) override;
  void js_apply_native_text_edit_a(const std::string& nid, const std::string& text, int64_t caret, VXMCompletion<bool> done) override;
  void js_gpu_text_edit_end_a(const std::string& nid, VXMCompletion<bool> done) override;
  void js_apply_native_set_attr_a(const VXMStrings& nids, const std::string& name, const std::string& value, VXMCompletion<bool> done) override;
  void js_menu_undo_now() override;
  void js_menu_redo_now() override;
  // This default is false whatever the derived engine does. An engine that overrides
  // js_menu_undo_now without overriding this keeps telling callers that there is nothing to undo.
  bool canUndo() const override;
  bool canRedo() const override;
  void js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) override;
  void js_set_active_brush_a(const std::optional<VXMBrushDef>& brush, VXMDone done) override;
  void js_define_brush_a(VXMCompletion<bool> done) override;
  void js_apply_brush_to_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) override;
  void js_update_brush_on_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) override;
  void js_remove_brush_from_selection_a(VXMCompletion<bool> done) override;
  void js_define_hatch_a(VXMCompletion<bool> done) override;
  void js_apply_hatch_to_selection_a(const VXMHatchDef& hatch, VXMCompletion<bool> done) override;
  void js_remove_hatch_from_selection_a(VXMCompletion<bool> done) override;
  // An empty optional inside the result stands for no hatch definition. A receiver therefore looks
  // at the result first and at the optional within it second, before reading any field.
  void js_hatch_def_for_selection_a(VXMCompletion<std::optional<VXMHatchDef>> done) override;
  void js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) override;
  void js_create_symbol_from_selection_a(VXMDone done) override;
  void js_place_symbol_a(const std::string& symbolId, VXMDone done) override;
  void js_delete_symbol_a(const std::string& symbolId, VXMDone done) override;
  void js_place_library_symbol_a(const std::string& pathData, const std::string& title, const std::string& libraryId, double size, VXMDone done) override;
  void js_symbol_duplicate_a(const std::string& symbolId, const std::string& title, VXMCompletion<std::string> done) override;
  void js_symbol_rename_a(const std::string& symbolId, const std::string& title, VXMCompletion<bool> done) override;
  void js_break_link_to_symbol_a(VXMCompletion<int64_t> done) override;
  // The default answers with the refusal in kVXMNoScriptRuntime, whose text speaks of PDF
  // documents. An engine that does have a vector scene needs its own override, or its users would
  // read a message that does not apply to them.
  void js_run_jsx_a(const std::string& script, VXMCompletion<VXMScriptResult> done) override;
  void js_align_page_a(const std::string& code, VXMDone done) override;
  void js_char_styles_a(VXMCompletion<std::string> done) override;
  // The refusal is a JSON value, {"ok": false, "error": "No editable document."}, delivered
  // through the same completion as a success. A caller has to read "ok"; that the completion ran
  // with a value does not mean a style was created.
  void js_char_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_char_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_para_styles_a(VXMCompletion<std::string> done) override;
  void js_para_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_para_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_document_languages_a(VXMCompletion<std::string> done) override;
  void js_object_styles_a(VXMCompletion<std::string> done) override;
  void js_object_style_current_a(VXMCompletion<std::string> done) override;
  void js_object_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_object_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_object_style_apply_a(const std::string& styleId, VXMCompletion<VXMJSON> done) override;
  void js_text_wrap_state_a(VXMCompletion<std::string> done) override;
  // Shares the refusal message of the style operations, so one check of "ok" and "error" serves
  // both kinds of caller.
  void js_text_wrap_apply_a(const VXMJSON& wrap, VXMCompletion<VXMJSON> done) override;
  void js_text_wrap_list_a(VXMCompletion<std::string> done) override;
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override;
  // cmyk may be absent, and when present its length is not fixed by the type. An override checks
  // both before it reads components by index.
  void js_swatch_create_a(const std::string& name, const std::string& hex,
                          const std::optional<std::vector<double>>& cmyk, VXMCompletion<std::string> done) override;
  // undoable has no default value, so callers state their choice at the call.
  void js_swatch_set_library_a(const std::string& library, bool undoable, VXMDone done) override;
  void js_swatch_get_tombs_a(VXMCompletion<std::string> done) override;
  void js_swatch_set_tombs_a(const std::string& tombs, VXMDone done) override;
  void js_swatch_apply_a(const std::string& target, const std::string& swatchId, const std::string& hex, VXMDone done) override;
  void js_swatch_query_a(const std::string& query, VXMCompletion<std::string> done) override;
  void js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable, VXMDone done) override;
  void js_swatch_delete_refs_a(const std::string& swatchId, VXMDone done) override;
  void js_swatch_set_gradient_a(const VXMGradientPayload& payload, const std::string& target, VXMDone done) override;
  void js_swatch_autocreate_a(VXMCompletion<int64_t> done) override;
  void js_install_swatch_guard_a(VXMDone done) override;
  void js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) override;
  void js_set_spray_params_a(int64_t size, VXMDone done) override;
  void js_set_eraser_params_a(int64_t size, VXMDone done) override;
  void js_transform_tool_apply_a(bool flag, VXMDone done) override;
  // The default reports ready from construction on. An engine that loads its document later has to
  // override this and hold back true until its operations can work.
  bool isReady() const override;
  void js_document_inks_a(VXMCompletion<std::string> done) override;
  void js_detected_color_mode_a(VXMCompletion<std::string> done) override;
  void js_set_pdf_text_color_a(const std::string& paint, VXMCompletion<bool> done) override;
  // True unless overridden, and isPdfDocument is false unless overridden. An engine for PDF
  // documents has to override the two together; changing only isPdfDocument would leave it
  // claiming support for drawing commands.
  bool supportsDrawingCommands() const override;
  bool isPdfDocument() const override;
  void js_layout_snapshot_a(VXMCompletion<VXMOptString> done) override;
  // Page indexes are signed 64-bit values, so the type lets negative and too large numbers
  // through. An override has to check the range itself before it touches a page.
  void js_page_duplicate_a(int64_t index, VXMCompletion<bool> done) override;
  void js_page_move_a(int64_t from, int64_t to, VXMCompletion<bool> done) override;
  void js_pages_move_a(const std::vector<int64_t>& indexes, int64_t gap, VXMCompletion<bool> done) override;
  void js_pages_duplicate_a(const std::vector<int64_t>& indexes, VXMCompletion<bool> done) override;
  // masterId is optional, so a call without a master is distinct from a call with some id. The
  // choice applies to the whole list of indexes, which may also be empty.
  void js_apply_master_a(const std::optional<std::string>& masterId, const std::vector<int64_t>& indexes,
                         VXMCompletion<bool> done) override;
  void js_page_command_a(const std::string& command, VXMCompletion<bool> done) override;
  void js_goto_page_a(int64_t index, VXMCompletion<bool> done) override;
  void js_copy_selected_text_a(VXMCompletion<bool> done) override;
  void js_page_thumbnail_a(int64_t index, int64_t longSidePx, VXMCompletion<std::optional<VXMBytes>> done) override;
  // The image is shared and const: a receiver may keep it as long as it likes but cannot alter it
  // through this pointer. The pointer can be null, which takes the place of the empty optional in
  // js_page_thumbnail_a.
  void js_page_thumbnail_image_a(int64_t index, int64_t longSidePx, VXMCompletion<std::shared_ptr<const gfx::Image>> done) override;
  void js_page_data_a(int64_t index, VXMCompletion<std::optional<VXMBytes>> done) override;
  // This class keeps no counter, so an engine whose content changes has to override this for its
  // edits to show in the number.
  int64_t contentRevision() const override;
  void js_brush_width_a(bool spray, VXMCompletion<std::optional<double>> done) override;
  // Answers for one key, and text_attr_unavailable_reason gives the wording for the same key. An
  // engine that restricts some attributes overrides both along with text_attrs_all_available, so
  // that the summary does not contradict the single answers.
  bool text_attr_available(const std::string& key) const override;
  std::string text_attr_unavailable_reason(const std::string& key) const override;
  bool is_bridge_ready() const override;
  bool text_attrs_all_available() const override;
  bool text_color_available() const override;

 protected:
  // Runs work on the main thread: at once when called there, else posted to
  // the main queue. Posted work holds a shared-owned engine weakly: once the
  // engine is gone, `gone` runs instead (when given).
  void onMainActor(std::function<void()> work, std::function<void()> gone = {});

  // Completes on the main thread (now, or posted when called elsewhere; a
  // posted completion runs even when the engine is gone).
  void answer(VXMDone done);
  // T comes from the completion and V from the value, so the value need not have the exact type:
  // with a VXMCompletion<int64_t>, answer(std::move(done), 0) delivers an int64_t 0, and
  // std::nullopt becomes an empty optional. A bare lambda passed as done gives the compiler no T
  // to deduce.
  template <class T, class V>
  void answer(VXMCompletion<T> done, V&& value) {
    // A call without a completion is allowed. It returns before the value is converted, and
    // nothing is posted.
    if (!done) return;
    // The value is converted and stored now, on the calling thread, so a posted answer does not
    // point into the caller's variables. The conversion is an explicit cast: 2.7 for an int64_t
    // becomes 2 without a compile error. The closure does not capture this, which is why it can
    // outlive the engine.
    auto run = [done = std::move(done), v = T(std::forward<V>(value))]() mutable { done(VXMResult<T>(std::move(v))); };
    // The closure becomes a std::function, which requires it to be copyable, so a move-only T does
    // not compile here. It moves v out when it runs, hence mutable, and must run only once: a
    // second run would deliver a moved-from value.
    answerOnMain(std::move(run));
  }

 private:
  // Both answer overloads are the way in for derived engines, since this is private. Being no
  // template, it keeps the choice between running now and posting in one place for all value
  // types.
  void answerOnMain(std::function<void()> run);
};
