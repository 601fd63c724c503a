// The web editor engine's swatch operations: each builds one call of a
// function of the editor page, evaluates it and reads the page's answer.
// Texts and JSON travel as Base64 of their UTF-8 bytes, ids and colours as
// string literals, so the page receives every value unchanged.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/core/web_engine.h"
#include "engines/web/editor_calls.h"
#include "engines/values/gradient_payload.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/text.h"

namespace {

// The quotes are part of the result, so callers add none: abc gives 'YWJj'.
std::string webSwatchBase64(const std::string& text) { return "'" + tolvendi::to_base64(text) + "'"; }

// Evaluates the call; the answer goes to `read`, an error to the completion.
template <class T, class Read>
void webSwatchEval(VXMEditorJS& engine, const std::string& script, VXMCompletion<T> done, Read read) {
  // Read is copied into the closure so that it is still there when the answer arrives.
  engine.run_editor_jsx(script, [done = std::move(done), read](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, read(r.value()));
  });
}

void webSwatchEvalDone(VXMEditorJS& engine, const std::string& script, VXMDone done) {
  engine.run_editor_jsx(script, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

// An answer that is not a string, such as null, reads as an empty text and not as an error.
std::string webSwatchText(const VXMJSON& answer) { return answer.is_string() ? answer.get<std::string>() : ""; }

// The flag on window stops a second run from wrapping the wrapper. From then on canvasContent is
// written only to the in-memory state.data, every other key still goes through the original
// setter, and the copy already in localStorage is removed.
const char* const kWebSwatchLeakGuard =
    "(function(){try{\n"
    "    if (window.__vxm_swatch_leak_guard) return;\n"
    "    window.__vxm_swatch_leak_guard = true;\n"
    "    var orig = state.set;\n"
    "    state.set = function(k, v){\n"
    "        if (k === 'canvasContent') { try { state.data.canvasContent = v } catch(_){} return; }\n"
    "        return orig(k, v);\n"
    "    };\n"
    "    localStorage.removeItem('md-canvasContent');\n"
    "}catch(e){}})()";

}  // namespace

// The call must include its argument list, since only the prefix is added. While the page has no
// main object the script yields undefined instead of throwing, so a call made too early does
// nothing in the page.
std::string vxmWebSwatchCall(const std::string& call) {
  return "(typeof window.main !== 'undefined' && window.main) ? window.main." + call + " : undefined";
}

void VXMEditorJS::js_swatch_get_library_a(VXMCompletion<std::string> done) {
  webSwatchEval<std::string>(*this, vxmWebSwatchCall("js_swatch_get_library()"), std::move(done), webSwatchText);
}

// The bool is unnamed because the script does not depend on it.
void VXMEditorJS::js_swatch_set_library_a(const std::string& library, bool, VXMDone done) {
  webSwatchEvalDone(*this, vxmWebSwatchCall("js_swatch_set_library(" + webSwatchBase64(library) + ")"),
                    std::move(done));
}

void VXMEditorJS::js_swatch_get_tombs_a(VXMCompletion<std::string> done) {
  webSwatchEval<std::string>(*this, vxmWebSwatchCall("js_swatch_get_tombs()"), std::move(done), webSwatchText);
}

void VXMEditorJS::js_swatch_set_tombs_a(const std::string& tombs, VXMDone done) {
  webSwatchEvalDone(*this, vxmWebSwatchCall("js_swatch_set_tombs(" + webSwatchBase64(tombs) + ")"), std::move(done));
}

// The page function takes target, id and colour in this order; all three are strings, so a swap
// would go unnoticed by the compiler.
void VXMEditorJS::js_swatch_apply_a(const std::string& target, const std::string& swatchId, const std::string& hex,
                                    VXMDone done) {
  webSwatchEvalDone(*this,
                    vxmWebSwatchCall("js_swatch_apply(" + jsQuoted(target) + ", " + jsQuoted(swatchId) + ", " +
                                     jsQuoted(hex) + ")"),
                    std::move(done));
}

void VXMEditorJS::js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable,
                                     VXMDone done) {
  std::string object;
  try {
    // Each inner pair starts with a string, so the list becomes an object and not an array. The
    // dump throws if the id or colour is not valid UTF-8, and nothing is evaluated then.
    object = nlohmann::json{{"id", swatchId}, {"hex", hex}, {"undoable", undoable}}.dump();
  } catch (const nlohmann::json::exception&) {
    return vxm_fail(done, std::current_exception());
  }
  webSwatchEvalDone(*this, vxmWebSwatchCall("js_swatch_update(" + webSwatchBase64(object) + ")"), std::move(done));
}

void VXMEditorJS::js_swatch_delete_refs_a(const std::string& swatchId, VXMDone done) {
  webSwatchEvalDone(*this, vxmWebSwatchCall("js_swatch_delete_refs(" + jsQuoted(swatchId) + ")"), std::move(done));
}

void VXMEditorJS::js_swatch_set_gradient_a(const VXMGradientPayload& payload, const std::string& target,
                                           VXMDone done) {
  nlohmann::json object = nlohmann::json::object();
  try {
    // Going through text turns the payload's JSON into a plain nlohmann::json that the target can
    // be added to.
    const nlohmann::json parsed = nlohmann::json::parse(payload.toJSON().dump());
    // Anything but an object is ignored, because setting a string key on an array or a number
    // would throw.
    if (parsed.is_object()) object = parsed;
  } catch (const nlohmann::json::exception&) {
    // A payload that cannot be written or parsed falls back to an empty object, so the call still
    // goes out with only the target, for example {"target":"fill"}.
    object = nlohmann::json::object();
  }
  // Set after the payload is taken over, so the argument wins over a target the payload may carry.
  object["target"] = target;
  std::string text;
  try {
    text = object.dump();
  } catch (const nlohmann::json::exception&) {
    return vxm_fail(done, std::current_exception());
  }
  webSwatchEvalDone(*this, vxmWebSwatchCall("js_set_gradient_fill(" + webSwatchBase64(text) + ")"), std::move(done));
}

void VXMEditorJS::js_swatch_autocreate_a(VXMCompletion<int64_t> done) {
  webSwatchEval<int64_t>(*this, vxmWebSwatchCall("js_swatch_autocreate()"), std::move(done), vxmcalls::decodeWholeNumber);
}

// Runs without vxmWebSwatchCall, since the guard works on the page's state object and not on main.
// The script catches its own exceptions, so done does not report a failure inside it.
void VXMEditorJS::js_install_swatch_guard_a(VXMDone done) {
  run_editor_jsx(kWebSwatchLeakGuard, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

void VXMEditorJS::js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) {
  using Usage = std::map<std::string, int64_t>;
  webSwatchEval<Usage>(*this, vxmWebSwatchCall("js_swatch_usage()"), std::move(done), vxmcalls::decodeSwatchUsage);
}

// Marks one of the two toolbar buttons as active. The second argument of toggleClass sets the
// class instead of flipping it, so repeating the call with the same value changes nothing.
void VXMEditorJS::setActivePaintTarget(bool stroke) {
  const std::string script = std::string("(function(t){try{\n") +
                             "    $('#tool_fill').toggleClass('active', t === 'fill');\n" +
                             "    $('#tool_stroke').toggleClass('active', t === 'stroke');\n" + "}catch(e){}})('" +
                             (stroke ? "stroke" : "fill") + "')";
  std::weak_ptr<VXMEditorEngine> weak = weak_from_this();
  // With no shared owner the weak pointer could never be locked later, so the script runs at once.
  if (weak.expired()) return run_editor_jsx(script, nullptr);
  platform::MainQueue::shared().post([weak, script] {
    // The weak pointer lets a queued turn outlive the engine harmlessly: the script is dropped if
    // the engine is gone, and otherwise keep holds it for the length of the call.
    if (auto keep = std::static_pointer_cast<VXMEditorJS>(weak.lock())) keep->run_editor_jsx(script, nullptr);
  });
}
