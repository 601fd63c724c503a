/*
 * Runs one tool call of the AI model and hands back its result as text. A call goes through
 * runAITool, which looks the tool up and then takes one of three roads: native script-library
 * tools answer at once in C++, svg_run_jsx sends the model's own code to the engine as it stands,
 * and the other tools have their body wrapped with the arguments into a script. Failures take the
 * form {"ok":false,"error":...}, which aiToolResultIsError recognises. Engine calls race a
 * main-queue timer, but the answer is delivered only when the engine calls back. The time limit is
 * one process-wide setting.
 */
#include "services/ai/ai_dispatcher.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "services/ai/ai_log.h"
#include "services/ai/ai_text.h"
#include "services/ai/ai_tools.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/skia_scripting.h"

namespace {

using nlohmann::json;

// Returned by reference, so the testing setter writes to the same value that later calls read.
double& aiDispatcherTimeout() {
  static double seconds = aiToolTimeoutSeconds;
  return seconds;
}

// The seconds as the time-out sentences write them: whole when whole.
std::string aiDispatcherSeconds(double seconds) {
  // 20.0 gives "20" and 2.5 gives "2.5"; std::to_string on the double would give "20.000000".
  if (seconds == std::floor(seconds)) return std::to_string(static_cast<long long>(seconds));
  std::ostringstream out;
  out << seconds;
  return out.str();
}

std::string aiDispatcherTimeoutText() {
  return "tool call timed out after " + aiDispatcherSeconds(aiDispatcherTimeout()) + "s";
}

// One-line JSON. A strict dump throws on text that is not valid UTF-8; the fixed fallback still
// reads as a failure in aiToolResultIsError, though it carries no message.
std::string aiDispatcherCompact(const json& value) {
  try {
    return value.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const std::exception&) {
    return "{\"ok\":false}";
  }
}

std::string aiDispatcherBase64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over, and padding brings the last group to four characters. "{}" is
  // the bytes 0x7B 0x7D, so n is 0x7B7D00 and the result is "e30=".
  if (i < bytes.size()) {
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned n = (a << 16) | (b << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// An absent key, a value that is not a string and an empty string all give none, so callers need a
// single "is required" check.
std::optional<std::string> aiDispatcherString(const json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

std::string aiDispatcherKind(const VXMScript& script) { return script.builtin ? "demo" : "imported"; }

// The wrapped or raw script's result as the model reads it.
std::string aiDispatcherShape(bool raw, const VXMScriptResult& result) {
  // A script error wins over any value the script also returned.
  if (result.error && !result.error->empty()) return aiToolErrorResult(*result.error);
  // Raw code returns whatever it likes, so its value is put in a field beside ok and output
  // instead of being taken for the result itself.
  if (raw)
    return aiDispatcherCompact({{"ok", result.ok}, {"value", result.value.value_or("")}, {"output", result.output}});
  // A wrapped script has already returned JSON.stringify(R), so its text passes unchanged; dumping
  // it again would turn the object into a quoted string.
  if (result.value && !result.value->empty()) return *result.value;
  return aiDispatcherCompact({{"ok", result.ok}, {"output", result.output}});
}

}  // namespace

// Zero or a negative number restores the default limit.
void vxmSetAIToolTimeoutForTesting(double seconds) {
  aiDispatcherTimeout() = seconds > 0 ? seconds : aiToolTimeoutSeconds;
}

std::string aiToolErrorResult(const std::string& message) {
  return aiDispatcherCompact({{"ok", false}, {"error", message}});
}

// Parsing runs without exceptions: text that is not JSON becomes a discarded value, which is no
// object, and so counts as no error. Only a boolean false under "ok" does; a missing "ok" or the
// text "false" does not.
bool aiToolResultIsError(const std::string& text) {
  const json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object()) return false;
  const auto ok = parsed.find("ok");
  return ok != parsed.end() && ok->is_boolean() && !ok->get<bool>();
}

std::string aiToolArgumentText(const std::string& key, const json& arguments) {
  const auto it = arguments.find(key);
  std::string value;
  if (it != arguments.end()) {
    if (it->is_string()) {
      value = "\"" + it->get<std::string>() + "\"";
    } else {
      try {
        const std::string wrapped = json::array({*it}).dump(-1, ' ', false, json::error_handler_t::strict);
        value = wrapped.substr(1, wrapped.size() - 2);
      } catch (const std::exception&) {
        value = it->dump(-1, ' ', false, json::error_handler_t::replace);
      }
    }
  }
  return key + ":" + vxmAICharCut(value, 60, 57, "\u2026");
}

std::string aiToolArgumentsSummary(const json& arguments, int limit) {
  if (!arguments.is_object() || arguments.empty()) return "{}";
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : arguments.items()) {  // nlohmann orders keys ascending
    (void)value;
    if (!first) text += ", ";
    first = false;
    text += aiToolArgumentText(key, arguments);
  }
  text += "}";
  // A limit below 1 means no cut; it also keeps limit - 1 from going negative before the cast to
  // size_t.
  if (limit < 1) return text;
  return vxmAICharCut(text, static_cast<size_t>(limit), static_cast<size_t>(limit - 1), "\u2026}");
}

// Builds a self-calling function around the tool's body. The body finds its arguments in A and the
// global main, or null, in M, and leaves its result in R.
std::string wrapAIToolScript(const std::string& body, const json& arguments) {
  std::string args;
  try {
    args = arguments.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const std::exception&) {
    // Arguments that cannot be dumped as strict UTF-8 reach the body as an empty A.
    args = "{}";
  }
  std::string script = "(function(){\n";
  // The decoder works in two steps: Base64 to one character per byte, then UTF-8 to JavaScript's
  // UTF-16. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9; code points from 0x10000 up become a
  // surrogate pair, so 0x1F600 turns into D83D DE00.
  script += R"JS(function __b64d(s) {
  var bin;
  if (typeof atob === "function") {
    bin = atob(String(s).replace(/[^A-Za-z0-9+\/]/g, ""));
  } else {
    var T = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", bits = 0, acc = 0;
    bin = "";
    s = String(s);
    for (var i = 0; i < s.length; i++) {
      var v = T.indexOf(s.charAt(i));
      if (v < 0) continue;
      acc = (acc << 6) | v; bits += 6;
      if (bits >= 8) { bits -= 8; bin += String.fromCharCode((acc >> bits) & 255); }
    }
  }
  var out = "";
  for (var j = 0; j < bin.length;) {
    var c = bin.charCodeAt(j), cp, n = 0;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) === 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) === 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) === 0xF0) { cp = c & 0x07; n = 4; }
    else { cp = 0xFFFD; n = 1; }
    for (var k = 1; k < n; k++) cp = (cp << 6) | (bin.charCodeAt(j + k) & 0x3F);
    j += n;
    if (cp >= 0x10000) { cp -= 0x10000; out += String.fromCharCode(0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)); }
    else out += String.fromCharCode(cp);
  }
  return out;
}
var A = {};
try { A = JSON.parse(__b64d(")JS";
  // Base64 keeps quotes, backslashes and line breaks of the arguments out of the script's string
  // literal, where they would end it or change its meaning.
  script += aiDispatcherBase64(args);
  script += R"JS(")); } catch (e) { return JSON.stringify({ok: false, error: "bad args: " + e}); }
var M = (typeof main !== "undefined") ? main : null;
var R = null;
try {
)JS";
  script += body;
  // Whatever the body throws becomes an error result, and an R left unset counts as a failure.
  // Unless ok is exactly false it is set to true, so a body may leave it out; the selection count
  // is added only when main offers it, and a failure there is swallowed.
  script += R"JS(
} catch (e) { R = {ok: false, error: (e && e.message) ? e.message : String(e)}; }
if (!R) R = {ok: false, error: "tool produced no result"};
if (R.ok !== false) {
  R.ok = true;
  try {
    if (M && typeof M.js_selection_count === "function") { var n = Number(M.js_selection_count()); R.selection_count = isNaN(n) ? 0 : n; }
  } catch (e) {}
  try { R.engine = M ? "webview" : "native"; } catch (e) {}
}
return JSON.stringify(R);
})()
)JS";
  return script;
}

std::string runNativeAITool(const std::string& name, const json& arguments) {
  VXMScriptsVM& library = VXMScriptsVM::shared();
  if (name == "svg_list_scripts") {
    json list = json::array();
    for (const VXMScriptListInfo& info : library.scriptListInfo())
      list.push_back({{"name", info.name}, {"display_name", info.display_name}, {"kind", info.kind}});
    // Counted before the list is moved into the answer, since a moved-from list no longer holds
    // the entries.
    const size_t count = list.size();
    return aiDispatcherCompact({{"ok", true}, {"scripts", std::move(list)}, {"count", count}});
  }
  if (name == "svg_read_script") {
    const std::optional<std::string> wanted = aiDispatcherString(arguments, "name");
    if (!wanted) return aiToolErrorResult("name is required");
    const std::optional<VXMScript> script = library.findScript(*wanted);
    if (!script)
      return aiToolErrorResult("no script named '" + *wanted + "' in the library (call svg_list_scripts)");
    const std::string file = script->url.filename().string();
    std::ifstream in(script->url, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // The input stream is tested, not text: an empty file sets the fail bit on text only, and so
    // still returns ok with an empty source.
    if (!in || in.bad()) return aiToolErrorResult("could not read " + file);
    return aiDispatcherCompact(
        {{"ok", true}, {"name", file}, {"kind", aiDispatcherKind(*script)}, {"source", text.str()}});
  }
  if (name == "svg_save_script") {
    const std::optional<std::string> wanted = aiDispatcherString(arguments, "name");
    if (!wanted) return aiToolErrorResult("name is required");
    const std::optional<std::string> source = aiDispatcherString(arguments, "source");
    if (!source) return aiToolErrorResult("source is required");
    const auto overwrite = arguments.find("overwrite");
    // Only a boolean true permits replacing; the text "true" or the number 1 counts as no.
    const bool replace = overwrite != arguments.end() && overwrite->is_boolean() && overwrite->get<bool>();
    try {
      const std::filesystem::path saved = library.saveScript(*wanted, *source, replace);
      vxmAILog(tolvendi::tlog_level::debug, "AI \u2699 svg_save_script \u2192 " + saved.string());
      return aiDispatcherCompact({{"ok", true},
                                  {"name", saved.filename().string()},
                                  {"path", saved.string()},
                                  {"message", "Saved in the Scripts palette (Imported) \u2014 select it and press Run."}});
    } catch (const VXMScriptLibraryError& e) {
      return aiToolErrorResult(e.what());
    }
  }
  return aiToolErrorResult("unknown native tool: " + name);
}

// Unknown tools, native tools and missing code call done before this function returns, so a caller
// must be ready for an answer during the call itself.
void runAITool(const std::string& name, const json& arguments, VXMEditorEngine& engine,
               std::function<void(std::string)> done) {
  const VXMAITool* tool = vxmAITool(name);
  if (!tool) return done(aiToolErrorResult("unknown tool: " + name));
  if (tool->native) return done(runNativeAITool(name, arguments));
  const bool raw = name == "svg_run_jsx";
  std::string script;
  if (raw) {
    const std::optional<std::string> code = aiDispatcherString(arguments, "code");
    if (!code) return done(aiToolErrorResult("code is required"));
    script = *code;
  } else {
    script = wrapAIToolScript(tool->body, arguments);
  }

  // The race: whichever ends first decides, and the answer waits for the engine.
  struct Race {
    bool timedOut = false;
    bool answered = false;
    std::shared_ptr<platform::DelayedPost> timer;
    std::function<void(std::string)> done;
  };
  // Shared by the timer's and the engine's callbacks, both of which can outlive this call.
  auto race = std::make_shared<Race>();
  race->done = std::move(done);
  const double seconds = aiDispatcherTimeout();
  // The timer only marks the call as late; it neither stops the script nor calls done. A cancelled
  // timer must not set the mark.
  race->timer = platform::MainQueue::shared().post_after(seconds, [race](bool cancelled) {
    if (!cancelled) race->timedOut = true;
  });
  // Has to match the runner's own time-out sentence to the letter, full stop included. With a
  // limit of 20 it is "script timed out after 20s.", which the model then sees as "tool call timed
  // out after 20s".
  const std::string timeoutRunnerText = "script timed out after " + aiDispatcherSeconds(seconds) + "s.";
  // Must be a named object: it lasts until runAITool returns and so covers the js_run_jsx_a call
  // below.
  VXMScriptTimeLimit limit(seconds);
  engine.js_run_jsx_a(script, [race, raw, timeoutRunnerText](VXMResult<VXMScriptResult> r) {
    // A second callback is dropped, so done runs at most once.
    if (race->answered) return;
    race->answered = true;
    if (race->timer) race->timer->cancel();
    std::string text;
    // Lateness is checked first: a script that finished after the timer fired is reported as timed
    // out even if it succeeded, and its edits may already be in the document.
    if (race->timedOut) {
      text = aiToolErrorResult(aiDispatcherTimeoutText());
    } else if (!r.ok()) {
      text = aiToolErrorResult(tolvendi::describe(r.error()));
    } else if (r.value().error && *r.value().error == timeoutRunnerText) {
      text = aiToolErrorResult(aiDispatcherTimeoutText());
    } else {
      text = aiDispatcherShape(raw, r.value());
    }
    race->done(std::move(text));
  });
}
