// The web editor engine's moves, brush widths, eyedropper options and text
// attributes: each one page call; setting operations drop the answer.
#include <functional>
#include <string>
#include <utility>

#include "engines/core/reporting.h"
#include "engines/web/editor_calls.h"
#include "engines/web/web_editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

// Runs the script through run_editor_jsx and reduces the outcome to done: an evaluation error is
// passed on unchanged, while a value is discarded, so the caller learns that the call ran but not
// what the page answered.
void web_editor_moves_drop(VXMWebEditorEngine& engine, const std::string& script, VXMDone done) {
  engine.run_editor_jsx(script, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

}  // namespace

// Hands the script straight to the web view, outside run_editor_jsx. True means the script was
// handed over, not that it succeeded; false means there was no web view or the bridge was not
// ready.
bool VXMWebEditorEngine::js_eval_now(const std::string& script) {
  auto web = wk_view.lock();
  if (!web) return false;
  // A script that comes too early is logged and dropped, not queued, so a preview step lost here
  // is not replayed once the bridge is up.
  if (!bridge_ready()) {
    vxmLogFileWrite("BRIDGE", "bridge not ready → dropping immediate (menu-tracking) eval: " + script);
    return false;
  }
  // The empty callback swallows both the answer and the exception, so a script error does not show
  // up here.
  web->evaluate(script, [](VXMJSON, std::exception_ptr) {});
  return true;
}
void VXMWebEditorEngine::js_font_preview_begin_now() { js_eval_now("main.js_font_preview_begin()"); }
void VXMWebEditorEngine::js_font_preview_apply_now(const std::string& family) {
  js_eval_now(vxmcalls::fontPreviewApply(family));
}
void VXMWebEditorEngine::js_font_preview_end_now(const VXMOptString& family) {
  js_eval_now(vxmcalls::fontPreviewEnd(family));
}

void VXMWebEditorEngine::js_duplicate_selection_a(double dx, double dy, VXMDone done) {
  web_editor_moves_drop(*this, vxmcalls::duplicateMove(dx, dy), std::move(done));
}
void VXMWebEditorEngine::js_move_preview_a(double dx, double dy, VXMDone done) {
  web_editor_moves_drop(*this, vxmcalls::previewMove(dx, dy), std::move(done));
}
void VXMWebEditorEngine::js_clear_preview_transform_a(VXMDone done) {
  web_editor_moves_drop(*this, vxmcalls::clearPreviewTransform(), std::move(done));
}
void VXMWebEditorEngine::js_set_spray_params_a(int64_t size, VXMDone done) {
  web_editor_moves_drop(*this, vxmcalls::setBrushParams(true, size), std::move(done));
}
// Shares setBrushParams with the spray setter; the flag picks the tool. A size of 12 becomes
// setBrushParams(false, 12) here and setBrushParams(true, 12) there.
void VXMWebEditorEngine::js_set_eraser_params_a(int64_t size, VXMDone done) {
  web_editor_moves_drop(*this, vxmcalls::setBrushParams(false, size), std::move(done));
}
// Keeps two outcomes apart: a failed evaluation fails done, while an answer the decoder does not
// accept as a positive number completes it with an empty optional.
void VXMWebEditorEngine::js_brush_width_a(bool spray, VXMCompletion<std::optional<double>> done) {
  run_editor_jsx(vxmcalls::brushWidth(spray), [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, vxmcalls::decodePositiveNumber(r.value()));
  });
}
void VXMWebEditorEngine::js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity,
                                                     VXMDone done) {
  web_editor_moves_drop(*this, vxmcalls::setEyedropperOptions(fill, stroke, strokeWeight, opacity), std::move(done));
}
// Has no error channel: a missing view and a failed evaluation both give the completion an empty
// object, which looks the same as a selection without attributes. An empty completion is allowed.
void VXMWebEditorEngine::js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) {
  if (wk_view.expired()) {
    tolvendi::ALog.generic_log("run_editor_jsxb missing wk", tolvendi::tlog_level::warning);
    reportDeadPath("js_text_get_attrs");
    if (completion) completion(VXMJSON::object());
    return;
  }
  run_editor_jsxb("main.js_text_get_attrs()", [completion = std::move(completion)](VXMResult<VXMJSON> r) {
    if (completion) completion(r.ok() ? vxmcalls::decodeObjectText(r.value()) : VXMJSON::object());
  });
}
// Encoding the options may throw before anything reaches the page; the exception is turned into a
// failure of done, so callers handle one error path.
void VXMWebEditorEngine::js_text_set_char_a(const VXMJSON& options, VXMDone done) {
  std::string script;
  try {
    script = vxmcalls::base64JSONCall("js_text_set_char", options);
  } catch (...) {
    return vxm_fail(done, std::current_exception());
  }
  web_editor_moves_drop(*this, script, std::move(done));
}
void VXMWebEditorEngine::js_text_set_para_a(const VXMJSON& options, VXMDone done) {
  std::string script;
  try {
    script = vxmcalls::base64JSONCall("js_text_set_para", options);
  } catch (...) {
    return vxm_fail(done, std::current_exception());
  }
  web_editor_moves_drop(*this, script, std::move(done));
}
