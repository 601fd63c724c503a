// A script run in the web editor's page: the source travels as Base64 so
// quotes, backslashes and line breaks reach the page intact; the page answers
// a JSON text {ok, output, error, value}.
#include <nlohmann/json.hpp>

#include "engines/core/text_edit_state.h"
#include "engines/core/web_engine.h"
#include "platform/tolvendi/text.h"

std::string vxmWebScriptCall(const std::string& source) {
  return "main.js_run_jsx('" + tolvendi::to_base64(source) + "')";
}

VXMScriptResult vxmWebScriptResult(const VXMJSON& answer) {
  // No answer at all: the web view is gone. Answered as the native engine's
  // refusal rather than as a success with nothing printed.
  if (answer.is_null() || answer.is_discarded()) return VXMScriptResult{false, "", std::string("no webview"), std::nullopt};
  if (!answer.is_string()) return VXMScriptResult{true, "", std::nullopt, std::nullopt};
  const std::string& text = answer.get_ref<const std::string&>();
  const VXMJSON parsed = VXMJSON::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return VXMScriptResult{true, text, std::nullopt, std::nullopt};

  VXMScriptResult result;
  if (auto ok = parsed.find("ok"); ok != parsed.end()) {
    if (ok->is_boolean())
      result.ok = ok->get<bool>();
    else if (ok->is_number())
      result.ok = *ok == 1;  // 1 and 0 stand for true and false; other numbers are false
  }
  if (auto out = parsed.find("output"); out != parsed.end() && out->is_string()) result.output = out->get<std::string>();
  if (auto err = parsed.find("error"); err != parsed.end() && err->is_string()) result.error = err->get<std::string>();
  if (auto value = parsed.find("value"); value != parsed.end()) result.value = scriptValueText(*value);
  return result;
}

void VXMEditorJS::js_run_jsx_a(const std::string& script, VXMCompletion<VXMScriptResult> done) {
  run_editor_jsx(vxmWebScriptCall(script), [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, vxmWebScriptResult(r.value()));
  });
}
