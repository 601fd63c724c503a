// The editor-engine operations the web editor engine serves: each writes its
// page call (editor_calls.h), evaluates it and decodes the answer. Errors of
// the evaluation reach the caller; without a web view the answer is the
// decoder's default.
#include <functional>
#include <string>
#include <utility>

#include "engines/core/tool.h"
#include "engines/web/editor_calls.h"
#include "engines/web/web_editor_engine.h"

namespace {

// Evaluates the script and drops its answer.
void web_editor_ops_drop(VXMWebEditorEngine& engine, const std::string& script, VXMDone done) {
  // The callback takes ownership of done, because the page's answer may arrive after this function
  // has returned.
  engine.run_editor_jsx(script, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

// Evaluates the script and completes with the decoded answer.
template <class T>
void web_editor_ops_decode(VXMWebEditorEngine& engine, const std::string& script, VXMCompletion<T> done,
                           std::function<T(const VXMJSON&)> decode) {
  // The decoder runs on a successful result alone, so decoders deal with page answers and not with
  // errors. Both callables are moved into the callback to outlive this call.
  engine.run_editor_jsx(script, [done = std::move(done), decode = std::move(decode)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, decode(r.value()));
  });
}

// Evaluates the script and completes with its text answer, moved out of it.
void web_editor_ops_text(VXMWebEditorEngine& engine, const std::string& script, VXMCompletion<VXMOptString> done) {
  // The error test has to come first: std::move(r).value() gives up the result's contents, so r
  // must not be read after it.
  engine.run_editor_jsx(script, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, vxmcalls::decodeOptionalText(std::move(r).value()));
  });
}

// For builders that return no script when there is nothing to send. That case counts as success:
// done completes without a page call, and the caller cannot tell it from a script that ran.
void web_editor_ops_maybe(VXMWebEditorEngine& engine, const std::optional<std::string>& script, VXMDone done) {
  if (!script) return vxm_complete(done);
  web_editor_ops_drop(engine, *script, std::move(done));
}

}  // namespace

// Works on the tool's ordinal, with both ends of the gap excluded: 37 and 44 are available, 38 and
// 43 are not. Inserting or reordering tools in the enumeration shifts the gap, so these bounds
// must move with it.
bool VXMWebEditorEngine::isToolAvailable(vxm_tool tool) const {
  const int n = vxm_tool_ordinal(tool);
  return n < 38 || n > 43;  // the PDF markup and object tools have no page
}

// The pattern for most operations below: a fixed script or one from a vxmcalls builder, sent with
// its answer dropped. Calls with arguments go through a builder, which keeps the quoting of values
// out of this file.
void VXMWebEditorEngine::js_init_probe_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_init_probe()", done); }
void VXMWebEditorEngine::js_vxm_debug_a(const std::string& text, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::vxmDebug(text), done);
}
void VXMWebEditorEngine::js_set_paint_family_a(const std::string& family, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setPaintFamily(family), done);
}
void VXMWebEditorEngine::js_set_host_name_a(const std::string& hostName, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setHostName(hostName), done);
}
void VXMWebEditorEngine::js_set_diagnostics_enabled_a(bool enabled, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setDiagnosticsEnabled(enabled), done);
}
void VXMWebEditorEngine::js_set_pixel_perfect_a(bool on, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setPixelPerfect(on), done);
}
void VXMWebEditorEngine::js_set_compact_mode_a(int64_t mode, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setCompactMode(mode), done);
}
// setCursorUris may return no script; the operation then completes successfully without touching
// the page.
void VXMWebEditorEngine::js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) {
  web_editor_ops_maybe(*this, vxmcalls::setCursorUris(uris), done);
}
void VXMWebEditorEngine::js_set_canvas_size_a(double width, double height, bool fitContent, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setCanvasSize(width, height, fitContent), done);
}
void VXMWebEditorEngine::js_zoom_fit_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_zoom_fit()", done); }
// The explicit <int64_t> is needed: neither a plain function nor a lambda can be matched against
// std::function<T(...)> during template deduction, so the compiler could not work out T from the
// decoder. The same holds for the other decode calls.
void VXMWebEditorEngine::js_make_guides_a(VXMCompletion<int64_t> done) {
  web_editor_ops_decode<int64_t>(*this, vxmcalls::makeGuides(), done, vxmcalls::decodeCount);
}
void VXMWebEditorEngine::js_clear_guides_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_clear_guides()", done); }
void VXMWebEditorEngine::js_set_native_rulers_a(bool shown, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setNativeRulers(shown), done);
}
void VXMWebEditorEngine::js_deselect_all_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_deselect_all()", done); }
// Calls the canvas object itself, not one of the page's main.js_ functions, so it depends on
// svgCanvas being reachable by that name in the page.
void VXMWebEditorEngine::js_select_all_a(VXMDone done) {
  web_editor_ops_drop(*this, "svgCanvas.selectAllInCurrentLayer()", done);
}
void VXMWebEditorEngine::js_hide_selection_a(VXMDone done) {
  web_editor_ops_drop(*this, "main.js_hide_selection()", done);
}
void VXMWebEditorEngine::js_show_all_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_show_all()", done); }
void VXMWebEditorEngine::js_lock_selection_a(VXMDone done) {
  web_editor_ops_drop(*this, "main.js_lock_selection()", done);
}
void VXMWebEditorEngine::js_unlock_all_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_unlock_all()", done); }
// An optional script again: when the builder yields none, the page's selection stays as it was and
// done still succeeds.
void VXMWebEditorEngine::js_select_element_ids_a(const VXMStrings& elementIds, bool toggle, VXMDone done) {
  web_editor_ops_maybe(*this, vxmcalls::selectElementIds(elementIds, toggle), done);
}
// Completes with the count decoded from the page's answer. selectNids below builds on this method
// and drops the count, so a change to the script or its error handling affects both.
void VXMWebEditorEngine::js_select_by_nids_a(const VXMStrings& nids, VXMCompletion<int64_t> done) {
  web_editor_ops_decode<int64_t>(*this, vxmcalls::selectByNids(nids), done, vxmcalls::decodeCount);
}
void VXMWebEditorEngine::js_get_selected_nids_a(VXMCompletion<VXMStrings> done) {
  web_editor_ops_decode<VXMStrings>(*this, vxmcalls::getSelectedNids(), done, vxmcalls::decodeStringList);
}
void VXMWebEditorEngine::js_paste_in_a(const std::string& place, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::pasteIn(place), done);
}
// "canvas" is the fallback handed to the text decoder. It covers a missing text answer, not a
// failed evaluation, which still fails done.
void VXMWebEditorEngine::js_paste_target_a(VXMCompletion<std::string> done) {
  web_editor_ops_decode<std::string>(*this, vxmcalls::pasteTarget(), done,
                                     [](const VXMJSON& a) { return vxmcalls::decodeText(a, "canvas"); });
}
// prefer has three states, and the builder receives it as it is: true, false, or no preference.
// Collapsing nullopt to false here would turn "not stated" into an explicit choice.
void VXMWebEditorEngine::js_paste_smart_a(const std::string& text, const std::string& system_svg,
                                          std::optional<bool> prefer, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::pasteSmart(text, system_svg, prefer), done);
}
// Uses the menuAction builder, whereas menu_selected_js uses menuItem; the two are separate page
// calls and not interchangeable. Here the caller gets the outcome through done.
void VXMWebEditorEngine::js_exec_command_a(const std::string& command, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::menuAction(command), done);
}
// For callers that do not wait: there is no done, so runReportingErrors supplies one and takes the
// failure. The script is built before the task and captured by value, so the task does not depend
// on the entry reference staying valid.
void VXMWebEditorEngine::menu_selected_js(const std::string& entry) {
  const std::string script = vxmcalls::menuItem(entry);
  runReportingErrors([this, script](VXMDone done) { web_editor_ops_drop(*this, script, done); });
}
void VXMWebEditorEngine::js_move_up_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_move_up()", done); }
void VXMWebEditorEngine::js_move_down_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_move_down()", done); }
void VXMWebEditorEngine::js_move_to_front_a(VXMDone done) {
  web_editor_ops_drop(*this, "main.js_move_to_front()", done);
}
void VXMWebEditorEngine::js_move_to_back_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_move_to_back()", done); }
// Direction and step count go to the builder unchecked; no range is enforced here, so a zero or
// negative count is for the builder or the page to deal with.
void VXMWebEditorEngine::js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::reorder(direction, steps), done);
}
// Sends the moveSelected call, distinct from previewMove and duplicateMove, which serve the
// preview and duplicate operations in the moves code.
void VXMWebEditorEngine::js_move_selection_a(double dx, double dy, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::moveSelected(dx, dy), done);
}
void VXMWebEditorEngine::js_reset_bounding_box_a(VXMDone done) {
  web_editor_ops_drop(*this, "main.js_reset_bounding_box()", done);
}
void VXMWebEditorEngine::js_rasterize_selection_a(bool, double, VXMDone done) {
  web_editor_ops_drop(*this, "main.js_rasterize_selection()", done);
}
void VXMWebEditorEngine::js_path_join_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_path_join()", done); }
void VXMWebEditorEngine::js_compound_make_a(VXMDone done) {
  web_editor_ops_drop(*this, "main.js_compound_make()", done);
}
void VXMWebEditorEngine::js_compound_release_a(VXMDone done) {
  web_editor_ops_drop(*this, "main.js_compound_release()", done);
}
void VXMWebEditorEngine::js_clip_make_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_clip_make()", done); }
void VXMWebEditorEngine::js_clip_release_a(VXMDone done) { web_editor_ops_drop(*this, "main.js_clip_release()", done); }
void VXMWebEditorEngine::js_sync_selection_color_a(VXMDone done) {
  web_editor_ops_drop(*this, "main.js_sync_selection_color()", done);
}

// ---- layers ----
void VXMWebEditorEngine::js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) {
  web_editor_ops_decode<std::vector<VXMLayer>>(*this, vxmcalls::getLayers(), done, vxmcalls::decodeLayers);
}
// The answer becomes a map from a string key to a list of numbers. The list's length is not fixed
// by the type, so callers should check it before indexing.
void VXMWebEditorEngine::js_layer_bboxes_a(VXMCompletion<std::map<std::string, std::vector<double>>> done) {
  web_editor_ops_decode<std::map<std::string, std::vector<double>>>(*this, vxmcalls::layerBboxes(), done,
                                                                    vxmcalls::decodeLayerBboxes);
}
// Sends name, colour and both flags in one page call, so the caller must supply current values for
// the settings it does not mean to change. To alter just the lock or the visibility, use the two
// narrower setters below.
void VXMWebEditorEngine::js_layer_set_options_a(const std::string& name, const std::string& newName,
                                                const std::string& hex, bool visible, bool locked, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::layerSetOptions(name, newName, hex, visible, locked), done);
}
void VXMWebEditorEngine::js_layer_set_locked_a(const std::string& name, bool locked, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::layerSetLocked(name, locked), done);
}
void VXMWebEditorEngine::js_layer_select_a(const std::string& name, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::layerSelect(name), done);
}
void VXMWebEditorEngine::js_layer_set_visible_a(const std::string& name, bool visible, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::layerSetVisible(name, visible), done);
}
// Takes a list of element ids, unlike the layer setters, which take one layer name. If the builder
// returns no script for the list, done completes without a page call.
void VXMWebEditorEngine::js_element_set_visible_a(const VXMStrings& elementIds, bool visible, VXMDone done) {
  web_editor_ops_maybe(*this, vxmcalls::elementSetVisible(elementIds, visible), done);
}
void VXMWebEditorEngine::js_element_set_locked_a(const VXMStrings& elementIds, bool locked, VXMDone done) {
  web_editor_ops_maybe(*this, vxmcalls::elementSetLocked(elementIds, locked), done);
}
void VXMWebEditorEngine::js_layer_create_a(const std::string& name, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::layerCreate(name), done);
}
void VXMWebEditorEngine::js_layer_delete_a(const std::string& name, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::layerDelete(name), done);
}
// The sign and size of delta pass through unchanged; which way a positive value moves the layer is
// not decided here.
void VXMWebEditorEngine::js_layer_move_a(const std::string& name, int64_t delta, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::layerMove(name, delta), done);
}
void VXMWebEditorEngine::js_layer_select_all_a(const std::string& name, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::selectAllInLayer(name), done);
}
void VXMWebEditorEngine::js_layer_clone_a(const std::string& name, const std::string& newName, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::cloneLayer(name, newName), done);
}
void VXMWebEditorEngine::js_layer_merge_down_a(const std::string& name, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::mergeLayerDown(name), done);
}
// Like select-all, this goes directly to svgCanvas and not through a builder.
void VXMWebEditorEngine::js_layer_merge_all_a(VXMDone done) {
  web_editor_ops_drop(*this, "svgCanvas.mergeAllLayers();", done);
}
void VXMWebEditorEngine::js_layers_reverse_a(VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::reverseLayers(), done);
}

// ---- document ----
void VXMWebEditorEngine::js_import_svg_a(const std::string& svg, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::importSvg(svg), done);
}
// The flag travels as a number: true becomes 1 and false 0. loadSVGQuietly sends the same call
// with quiet in this position, so the two methods must stay in step.
void VXMWebEditorEngine::js_set_svg_string_a(const std::string& svg, bool flag, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setSvgString(svg, flag ? 1 : 0), done);
}
// Success may still carry no text: the decoder returns an optional, so callers have to test for
// nullopt as well as for an error.
void VXMWebEditorEngine::js_get_svg_string_a(VXMCompletion<VXMOptString> done) {
  web_editor_ops_text(*this, vxmcalls::getSvgString(), done);
}
// Callback form of js_get_svg_string_a, sent through run_editor_jsxb. Failure gives (nullopt,
// error) and success gives (text, nullptr), where the text may itself be nullopt. Test the error
// to detect failure, not the text. The completion is copied into the callback, since the caller's
// reference may be gone by then.
void VXMWebEditorEngine::js_get_svg_string_now(const VXMSaveTextCompletion& completion) {
  run_editor_jsxb(vxmcalls::getSvgString(), [completion](VXMResult<VXMJSON> r) {
    // An empty completion is tested when the answer arrives, so the script is still evaluated in
    // that case.
    if (!completion) return;
    if (!r.ok()) return completion(std::nullopt, r.error());
    completion(vxmcalls::decodeOptionalText(std::move(r).value()), nullptr);
  });
}
void VXMWebEditorEngine::js_seed_node_ids_a(VXMCompletion<int64_t> done) {
  web_editor_ops_decode<int64_t>(*this, vxmcalls::seedNodeIds(), done, vxmcalls::decodeCount);
}
// Sends a different script from js_get_svg_string_a but shares its text decoding, with the same
// optional result.
void VXMWebEditorEngine::js_get_svg_string_nids_a(VXMCompletion<VXMOptString> done) {
  web_editor_ops_text(*this, vxmcalls::getSvgStringNids(), done);
}
// Undo and redo return at once and have no completion; a failed evaluation goes through
// runReportingErrors, so the caller cannot learn from here when the page has finished.
void VXMWebEditorEngine::js_menu_undo_now() {
  runReportingErrors([this](VXMDone done) { web_editor_ops_drop(*this, "main.js_menu_undo()", done); });
}
void VXMWebEditorEngine::js_menu_redo_now() {
  runReportingErrors([this](VXMDone done) { web_editor_ops_drop(*this, "main.js_menu_redo()", done); });
}
void VXMWebEditorEngine::js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) {
  web_editor_ops_decode<VXMUndoNames>(*this, vxmcalls::getUndoNames(), done, vxmcalls::decodeUndoNames);
}

// ---- the abstract interface's own members ----
void VXMWebEditorEngine::loadSVGQuietly(const std::string& svg, bool quiet, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::setSvgString(svg, quiet ? 1 : 0), done);
}
// Reuses js_select_by_nids_a and narrows its result to success or failure. A count of 0 completes
// done just as a count of 3 does, so callers that need to know whether something was selected
// should use the counting method.
void VXMWebEditorEngine::selectNids(const VXMStrings& nids, VXMDone done) {
  js_select_by_nids_a(nids, [done = std::move(done)](VXMResult<int64_t> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}
// From here to the end, the same vxmcalls builders serve the information panel's svg_ methods.
// These versions return the error to the caller through done, while the panel's hand it to
// runReportingErrors; a change to a builder reaches both.
void VXMWebEditorEngine::alignElement(const std::string& code, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::alignElement(code), done);
}
void VXMWebEditorEngine::distribute(const std::string& type, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::distribute(type), done);
}
void VXMWebEditorEngine::changeAngle(int64_t angle, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::changeAngle(angle), done);
}
void VXMWebEditorEngine::changeBlur(double stdDeviation, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::changeBlur(stdDeviation), done);
}
// apply fills the same builder argument as final in svg_change_attribute, so both callers must
// keep the same meaning for it.
void VXMWebEditorEngine::changeAttribute(const std::string& name, double value, bool apply, VXMDone done) {
  web_editor_ops_drop(*this, vxmcalls::changeAttribute(name, value, apply), done);
}
