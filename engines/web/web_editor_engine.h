// VXMWebEditorEngine: the web editor engine over a web-view port. Every
// operation is one script evaluated in the editor page; calls on the page's
// bridge ("main.") wait, parked, until the page reports its document ready;
// a page whose bridge does not come up is reloaded within a budget; the
// messages the page posts are dispatched to a host port (web_editor_messages.h).
//
// Plain C++: the Qt side (app/webeditor/) implements VXMWebViewPort over a web
// page and forwards its navigation events and messages here. Main thread only;
// the watchdog and the fire-and-forget work are main-queue posts.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/core/info_panel_protocol.h"
#include "engines/core/web_engine.h"

namespace platform {
class DelayedPost;
}

class VXMWebEditorHost;

// The error of a call that cannot reach the page: no web view, a parked call
// dropped, failed or never replayed.
class VXMNoWebViewError : public std::runtime_error {
 public:
  VXMNoWebViewError() : std::runtime_error("We cannot find the connected editor window (WK View)") {}
};

// An exception the page threw, with its message.
class VXMPageScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the engine needs of the web view showing the editor page.
class VXMWebViewPort {
 public:
  // The page's answer (null for none) or the evaluation's error.
  using EvalDone = std::function<void(VXMJSON value, std::exception_ptr error)>;
  virtual ~VXMWebViewPort() = default;
  // Evaluates the script in the page's main world; done runs later on the main thread.
  virtual void evaluate(const std::string& script, EvalDone done) = 0;
  virtual void reload() = 0;
  // Loads a file URL granting read access to the folder (a file path).
  virtual void loadFile(const std::string& fileUrl, const std::string& readAccessFolder) = 0;
  // The page's URL ("" for none).
  virtual std::string url() const = 0;
  virtual bool isLoading() const = 0;
  virtual void stopLoading() = 0;
  // Removes the user scripts and message handlers and forgets the engine.
  virtual void detach() = 0;
};

// One script in a web view held weakly, on the main thread: completes with
// the page's answer (null for none), or fails with the evaluation's error
// after an error line "run_editor_js <script> <error>" (the script on one
// line, cut as the bridge's lines are). A view that is gone is no error: a
// warning line "wk_run_editor_js_missing_webview" and a null answer.
void wk_run_editor_js(const std::weak_ptr<VXMWebViewPort>& view, const std::string& script,
                      VXMCompletion<VXMJSON> done);

// The counts of the ready gate's log texts.
inline constexpr size_t kVXMWebParkingCapacity = 256;
inline constexpr double kVXMWebWatchdogDelay = 2.5;
inline constexpr int kVXMWebReloadBudget = 2;
inline constexpr std::string_view kVXMWebReadinessScript =
    "(typeof window.main !== 'undefined' && window.__vxm_js_loaded === true) ? 1 : 0";

// A script on one line for logs: newlines become blanks, and past `cut`
// characters (code points) the rest becomes "…".
std::string vxmWebOneLine(std::string_view script, size_t cut = 200);
// The short label of a script: trimmed, cut before its first "(", a leading
// "main." dropped, at most 80 characters.
std::string vxmWebScriptLabel(std::string_view script);

class VXMWebEditorEngine : public VXMEditorJS, public SVGInfoPanelVMProtocol {
 public:
  VXMWebEditorEngine();
  ~VXMWebEditorEngine() override;

  // ---- wiring (the creator sets them) ----
  std::weak_ptr<VXMWebViewPort> wk_view;
  std::weak_ptr<HexErrorProtocol> error_delegatex;
  std::weak_ptr<VXMWebEditorHost> host;

  // ---- evaluation ----
  // Completes with the page's answer; without a web view with a null answer
  // (a dead path, no error); a bridge call before readiness is parked.
  void run_editor_jsx(const std::string& script, VXMCompletion<VXMJSON> done) override;
  // As above, but without a web view the completion gets the no-web-view
  // error, and the call starts in a later main-queue turn.
  void run_editor_jsxb(const std::string& script, VXMCompletion<VXMJSON> done);
  bool bridge_ready() const override { return bridge_ready_; }

  // ---- ready gate ----
  bool parkMainEval(const std::string& script, VXMCompletion<VXMJSON> done);
  void replayPendingMainEvals();
  void failPendingMainEvals();
  void armReadyWatchdog();
  void probeBridgeReady();
  void decideAfterProbe(const VXMJSON& result);
  void handleNavigationFailure(const std::string& description);
  void handleDocReady();
  void resetReadyGateForNavigation();
  void handleContentProcessTermination();
  void detachWebView();

  // The navigation events of the web view.
  void navigationStarted() { resetReadyGateForNavigation(); }
  void navigationFinished() { armReadyWatchdog(); }
  void navigationFailed(const std::string& description) { handleNavigationFailure(description); }
  void contentProcessTerminated() { handleContentProcessTermination(); }
  // One message the page posted (web_editor_messages.cpp).
  void didReceiveScriptMessage(const std::string& name, const VXMJSON& body);

  // Runs a fire-and-forget operation in a later main-queue turn, keeping the
  // engine alive; its error goes to error_delegatex.
  void runReportingErrors(std::function<void(VXMDone)> operation);
  // Hands an error to error_delegatex when it is set.
  void reportError(std::exception_ptr error);

  bool deallocated() const { return deallocated_jsc_; }
  bool docReadyHandled() const { return doc_ready_handled_; }
  int reloadRetryCount() const { return reload_retry_count_; }
  size_t parkedCount() const { return pending_main_evals_.size(); }

  // ---- the page's file write (web_editor_messages.cpp) ----
  // Writes the Base64 bytes to the path when it lies in a subfolder of the
  // host's data folder; answers the reply JSON text.
  std::string writeFileFromPage(const std::string& path, const std::string& b64);

  // ---- engine operations served (web_editor_operations.cpp) ----
  bool isToolAvailable(vxm_tool tool) const override;
  void js_init_probe_a(VXMDone done) override;
  void js_vxm_debug_a(const std::string& text, VXMDone done) override;
  void js_set_paint_family_a(const std::string& family, VXMDone done) override;
  void js_set_host_name_a(const std::string& hostName, VXMDone done) override;
  void js_set_diagnostics_enabled_a(bool enabled, VXMDone done) override;
  void js_set_pixel_perfect_a(bool on, VXMDone done) override;
  void js_set_compact_mode_a(int64_t mode, VXMDone done) override;
  void js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) override;
  void js_set_canvas_size_a(double width, double height, bool fitContent, VXMDone done) override;
  void js_zoom_fit_a(VXMDone done) override;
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
  void js_paste_smart_a(const std::string& text, const std::string& system_svg, std::optional<bool> prefer,
                        VXMDone done) override;
  void js_exec_command_a(const std::string& command, VXMDone done) override;
  void menu_selected_js(const std::string& entry) override;
  void js_move_up_a(VXMDone done) override;
  void js_move_down_a(VXMDone done) override;
  void js_move_to_front_a(VXMDone done) override;
  void js_move_to_back_a(VXMDone done) override;
  void js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) override;
  void js_move_selection_a(double dx, double dy, VXMDone done) override;
  void js_reset_bounding_box_a(VXMDone done) override;
  void js_rasterize_selection_a(bool whiteBackground, double ppi, VXMDone done) override;
  void js_path_join_a(VXMDone done) override;
  void js_compound_make_a(VXMDone done) override;
  void js_compound_release_a(VXMDone done) override;
  void js_clip_make_a(VXMDone done) override;
  void js_clip_release_a(VXMDone done) override;
  void js_sync_selection_color_a(VXMDone done) override;
  void js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) override;
  void js_layer_bboxes_a(VXMCompletion<std::map<std::string, std::vector<double>>> done) override;
  void js_layer_set_options_a(const std::string& name, const std::string& newName, const std::string& hex,
                              bool visible, bool locked, VXMDone done) override;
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
  void js_import_svg_a(const std::string& svg, VXMDone done) override;
  void js_set_svg_string_a(const std::string& svg, bool flag, VXMDone done) override;
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override;
  void js_get_svg_string_now(const VXMSaveTextCompletion& completion) override;
  void js_seed_node_ids_a(VXMCompletion<int64_t> done) override;
  void js_get_svg_string_nids_a(VXMCompletion<VXMOptString> done) override;
  void js_menu_undo_now() override;
  void js_menu_redo_now() override;
  bool canUndo() const override { return true; }
  bool canRedo() const override { return true; }
  void js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) override;
  void js_gradient_preview_now(const VXMJSON&) override {}
  bool js_gradient_preview_end_now(const VXMOptJSON&) override { return false; }
  void js_text_preview_apply_now(const std::string&) override {}
  void js_text_preview_end_now(const VXMOptString&) override {}

  // ---- shapes, paths, native mirrors and text (web_editor_shapes.cpp) ----
  // Flags read a Boolean or a number other than 0; counts answer whether the
  // page made anything.
  void js_create_shape_a(const std::string& kind, double x, double y, double width, double height,
                         VXMDone done) override;
  void js_create_shape_nid_a(const std::string& kind, double x, double y, double width, double height,
                             VXMCompletion<std::string> done) override;
  void js_create_line_nid_a(double x1, double y1, double x2, double y2, VXMCompletion<std::string> done) override;
  void js_pathfinder_a(const std::string& operation, VXMDone done) override;
  void js_can_outline_stroke_a(VXMCompletion<bool> done) override;
  void js_offset_path_a(double distance, const std::string& join, VXMCompletion<bool> done) override;
  void js_smooth_path_a(VXMCompletion<bool> done) override;
  void js_can_reset_bounding_box_a(VXMCompletion<bool> done) override;
  void js_has_selected_points_a(VXMCompletion<bool> done) override;
  void js_move_selected_points_a(double dx, double dy, VXMDone done) override;
  void js_mesh_previews_a(VXMCompletion<std::map<std::string, std::string>> done) override;
  void js_apply_native_move_a(const VXMStrings& nids, double dx, double dy, VXMCompletion<bool> done) override;
  void js_apply_native_rotate_a(const VXMStrings& nids, double angle, VXMCompletion<bool> done) override;
  void js_apply_native_set_attr_a(const VXMStrings& nids, const std::string& name, const std::string& value,
                                  VXMCompletion<bool> done) override;
  void js_gpu_text_edit_begin_a(const std::string& nid, int64_t caret, VXMCompletion<bool> done) override;
  void js_apply_native_text_edit_a(const std::string& nid, const std::string& text, int64_t caret,
                                   VXMCompletion<bool> done) override;
  void js_gpu_text_edit_end_a(const std::string& nid, VXMCompletion<bool> done) override;
  void js_set_text_tracking_a(double tracking, VXMDone done) override;
  void js_set_text_leading_a(double leading, VXMDone done) override;
  void js_set_text_word_spacing_a(double spacing, VXMDone done) override;
  void js_set_text_case_a(const std::string& mode, VXMDone done) override;
  void js_nudge_font_size_a(double delta, VXMCompletion<VXMTextEditResult> done) override;
  void js_nudge_text_metric_a(const std::string& metric, bool absolute, double value,
                              VXMCompletion<VXMTextEditResult> done) override;
  void js_is_area_text_a(VXMCompletion<bool> done) override;

  // ---- paint, gradients, meshes, transform each, path capabilities and
  // import (web_editor_shapes.cpp) ----
  // Records read from the page's JSON text; a colour goes as its six
  // upper-case hex digits (nothing is sent without one).
  void js_set_scale_strokes_a(bool on, VXMDone done) override;
  void js_set_transform_pattern_tiles_a(bool on, VXMDone done) override;
  void js_transform_each_a(double scaleH, double scaleV, double moveH, double moveV, double angle, bool random,
                           bool copy, VXMCompletion<bool> done) override;
  void js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override;
  void js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) override;
  void js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) override;
  void js_create_shape_ex_a(const std::string& kind, const std::map<std::string, double>& params, double x, double y,
                            VXMDone done) override;
  void js_set_color_a(const std::string& target, const std::optional<VXMColor>& color, VXMDone done) override;
  void js_set_gradient_fill_a(const VXMJSON& payload, VXMDone done) override;
  void js_get_gradient_fill_a(const std::string& target, VXMCompletion<VXMOptJSON> done) override;
  void js_set_pattern_fill_a(const VXMJSON& payload, VXMDone done) override;
  void js_apply_mesh_gradient_a(const VXMJSON& payload, VXMCompletion<std::string> done) override;
  void js_get_mesh_gradient_a(const std::string& target, VXMCompletion<VXMOptJSON> done) override;
  void js_set_mesh_corner_color_a(int64_t row, int64_t column, const std::string& color, const std::string& target,
                                  VXMDone done) override;
  void js_set_text_align_a(const std::string& code, VXMDone done) override;
  void js_apply_native_resize_a(const VXMStrings& nids, double scaleX, double scaleY, double anchorX, double anchorY,
                                VXMCompletion<bool> done) override;
  void js_apply_native_path_edit_a(const std::string& nid, const std::string& segments, const std::string& pointKind,
                                   int64_t point, double dx, double dy, bool linked, const std::string& label,
                                   VXMCompletion<bool> done) override;
  void js_apply_native_path_op_a(const std::string& nid, const std::string& segments, const std::string& operation,
                                 double a, double b, VXMCompletion<bool> done) override;
  void js_import_pdf_a(const VXMBytes& pdf, int64_t page, VXMDone done) override;
  // The host's settings as Base64 JSON (nothing is sent without a host or
  // settings; an encoding error fails the call).
  void js_update_preferences_a(VXMDone done) override;
  void js_trace_image_a(const std::string& image, const VXMTraceOptions& options, VXMDone done) override;
  // The page's count of elements made (0 for any other answer); the outline
  // flag is the page's own choice.
  void js_expand_selection_a(bool outlineStroke, VXMCompletion<int64_t> done) override;

  // ---- immediate evaluation (web_editor_moves.cpp) ----
  // Hands the script to the web view when the bridge is ready (answer and
  // errors not observed) and answers true; otherwise logs the dropped script
  // ("BRIDGE") and answers false; without a web view answers false. Never
  // parks, never waits.
  bool js_eval_now(const std::string& script);
  // The font menu's hover previews, on the immediate path.
  void js_font_preview_begin_now() override;
  void js_font_preview_apply_now(const std::string& family) override;
  void js_font_preview_end_now(const VXMOptString& family) override;

  // ---- moves, brushes, eyedropper and text attributes (web_editor_moves.cpp) ----
  // Numbers in the shortest decimal form; payloads as Base64 of their JSON.
  void js_duplicate_selection_a(double dx, double dy, VXMDone done) override;
  void js_move_preview_a(double dx, double dy, VXMDone done) override;
  void js_clear_preview_transform_a(VXMDone done) override;
  void js_set_spray_params_a(int64_t size, VXMDone done) override;
  void js_set_eraser_params_a(int64_t size, VXMDone done) override;
  // The page's width when it is a number above 0, else none.
  void js_brush_width_a(bool spray, VXMCompletion<std::optional<double>> done) override;
  void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity, VXMDone done) override;
  // Always completes once: the page's JSON object, else an empty object (at
  // once without a web view).
  void js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) override;
  void js_text_set_char_a(const VXMJSON& options, VXMDone done) override;
  void js_text_set_para_a(const VXMJSON& options, VXMDone done) override;

  // The abstract interface's own members, each one page call.
  void loadSVGQuietly(const std::string& svg, bool quiet, VXMDone done) override;
  void selectNids(const VXMStrings& nids, VXMDone done) override;
  void alignElement(const std::string& code, VXMDone done) override;
  void distribute(const std::string& type, VXMDone done) override;
  void changeAngle(int64_t angle, VXMDone done) override;
  void changeBlur(double stdDeviation, VXMDone done) override;
  void changeAttribute(const std::string& name, double value, bool apply, VXMDone done) override;

  // ---- the information panel's requests (web_editor_panel.cpp) ----
  // Each starts a task evaluating its page call (an error goes to
  // error_delegatex) and returns at once; the colour picker and the round
  // corners dialog are the controller's.
  void svg_begin_undo(const std::string& attr) override;
  void svg_end_undo() override;
  void svg_change_attribute(const std::string& name, double value, bool final) override;
  void svg_change_angle(int64_t degrees) override;
  void svg_change_blur(double stdDeviation) override;
  void svg_align_element(const std::string& code) override;
  void svg_distribute(const std::string& type) override;
  void svg_change_stroke_style(const std::string& dash) override;
  void svg_set_text_anchor(const std::string& anchor) override;
  void svg_set_stroke_attr(const std::string& attribute, const std::string& value) override;
  void svg_set_stroke_align(const std::string& mode) override;
  void svg_set_marker(const std::string& pos, const std::string& type) override;
  void svg_set_marker_scale(double percent) override;
  void svg_set_blend_mode(const std::string& mode) override;
  void svg_set_nonscaling_stroke(bool on) override;
  void svg_open_color_picker(const std::string& initial, SVGPanelEnumColorType side) override;
  void svg_switch_paint() override;
  void svg_set_paint(const std::string& target, const std::string& colour) override;
  void svg_set_segtype(VXMPPointEnum type) override;
  void svg_set_font_family(const std::string& family) override;
  void svg_set_font_size(int64_t points) override;
  void svg_nudge_font_size(double step) override;
  void svg_set_font_bold_italic(bool bold, bool italic) override;
  void svg_node_clone() override;
  void svg_node_delete() override;
  void svg_open_close_path() override;
  void svg_round_selected_corners() override;

 private:
  void panelTask(std::string script);
  struct PendingEval {
    std::string script;
    VXMCompletion<VXMJSON> done;
  };
  void reloadPage(VXMWebViewPort& web);
  void evaluateNow(VXMWebViewPort& web, const std::string& script, VXMCompletion<VXMJSON> done, bool logErrors);
  void runPostReadyTask();
  void pushBrushState();

  bool deallocated_jsc_ = false;
  bool doc_ready_handled_ = false;
  std::shared_ptr<platform::DelayedPost> ready_watchdog_;
  int reload_retry_count_ = 0;
  bool bridge_ready_ = false;
  std::deque<PendingEval> pending_main_evals_;
};
