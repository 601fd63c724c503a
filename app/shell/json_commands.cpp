/*
 * Turns one JSON request into calls on the current engine and one JSON reply.
 * dispatchScriptCommand picks the engine, applies two refusals (control switched off, vector
 * command on a PDF) and starts the command named by "cmd". The engine answers through callbacks:
 * jsonCommandsStep wraps one so that a failure is replied at once and a value goes on to the next
 * step, and the commands that select, create or move end in a selection report. Every reply text
 * is written by vxmJSONReplyText.
 */
#include "app/shell/json_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "engines/pdf/pdf_engine.h"
#include "platform/tolvendi/error.h"

const char* const kVXMExternalControlOff = "external control is disabled in Settings ▸ MCP Server.";

namespace {

using json = nlohmann::json;
using Reply = std::function<void(std::string)>;
using EnginePtr = std::shared_ptr<VXMEditorEngine>;

// The commands that need outside control switched on. The others only read, so they answer without
// it; a new command that changes a document belongs in this list.
const std::vector<std::string>& jsonCommandsGated() {
  static const std::vector<std::string> names = {"selectAll", "deselectAll", "selectByNids", "create",
                                                 "move",      "undo",        "redo",         "execCommand"};
  return names;
}

// The commands refused for a PDF engine. undo and redo are gated but not listed here, so they work
// on both kinds of document.
const std::vector<std::string>& jsonCommandsVectorOnly() {
  static const std::vector<std::string> names = {"selectAll", "deselectAll", "selectByNids", "create",
                                                 "move",      "execCommand", "getSVGString"};
  return names;
}

bool jsonCommandsListed(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// A number as the reply writes it: whole values without a fraction.
json jsonCommandsNumber(double v) {
  // The bound lies just under 2^53 (about 9.007e15), where a double still holds every whole number
  // exactly and the cast to int64_t fits: 3.0 is written as 3, 2.5 stays 2.5. An infinity or NaN
  // stays a double, which the JSON library writes as null.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return json(int64_t(v));
  return json(v);
}

json jsonCommandsFailure(const std::string& error) { return json{{"ok", false}, {"error", error}}; }

// Answers the failure of an engine call, else goes on with its value.
template <class T, class Next>
VXMCompletion<T> jsonCommandsStep(Reply reply, Next next) {
  return [reply = std::move(reply), next = std::move(next)](VXMResult<T> r) mutable {
    if (!r.ok()) return reply(vxmJSONReplyText(jsonCommandsFailure(tolvendi::describe(r.error()))));
    // A void result carries no value, so the next step is then called without an argument.
    if constexpr (std::is_void_v<T>)
      next();
    else
      next(std::move(r.value()));
  };
}

// Asks for the selected ids first and the undo names second, and replies only when both are there;
// a failure of either becomes the reply. The first callback holds the engine, which keeps it alive
// for the second call.
void jsonCommandsSelectionReport(const EnginePtr& engine, json extra, Reply reply) {
  engine->js_get_selected_nids_a(jsonCommandsStep<VXMStrings>(
      reply, [engine, extra = std::move(extra), reply](VXMStrings nids) mutable {
        engine->js_get_undo_names_a(jsonCommandsStep<VXMUndoNames>(
            reply, [nids = std::move(nids), extra = std::move(extra), reply](VXMUndoNames names) {
              json out{{"ok", true},
                       {"count", nids.size()},
                       {"nids", nids},
                       {"undo", names.undo},
                       {"redo", names.redo}};
              // The command's own members go in last, so one with the name of a standard member
              // would replace it. selectByNids adds "matched" beside "count" this way.
              for (auto it = extra.begin(); it != extra.end(); ++it) out[it.key()] = it.value();
              reply(vxmJSONReplyText(out));
            }));
      }));
}

void jsonCommandsUndoNames(const EnginePtr& engine, Reply reply) {
  engine->js_get_undo_names_a(jsonCommandsStep<VXMUndoNames>(reply, [reply](VXMUndoNames names) {
    reply(vxmJSONReplyText(json{{"ok", true}, {"undo", names.undo}, {"redo", names.redo}}));
  }));
}

}  // namespace

const std::vector<std::string>& vxmScriptCommandNames() {
  static const std::vector<std::string> names = {
      "ping",        "commands",    "getSelectionInfo", "getSVGString", "getUndoNames", "selectAll",  "deselectAll",
      "selectByNids", "create",     "move",             "undo",         "redo",         "execCommand"};
  return names;
}

std::optional<double> vxmNumberArgument(const json& request, const std::string& key) {
  if (!request.is_object()) return std::nullopt;
  const auto it = request.find(key);
  if (it == request.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  double value = 0;
  // from_chars reads the C locale's form and no leading white space or "+".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "1e3" gives 1000, while "12px" stops at the "p" and gives
  // none, as does a value out of double's range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string vxmJSONReplyText(const json& reply) {
  std::string text;
  try {
    // The strict handler throws on text that is not UTF-8 instead of altering it, and the catch
    // below then answers with a fixed text that needs no encoding.
    text = reply.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return R"({"ok":false,"error":"result not encodable"})";
  }
  // A "/" can only stand inside a text of the written JSON.
  std::string out;
  out.reserve(text.size() + 8);
  // Writes "a/b" as "a\/b", which a JSON reader takes for the same text.
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

void dispatchScriptCommand(const json& request, VXMDocManager& controller,
                           const std::function<bool()>& externalControl, Reply done) {
  // One answer, however the engines behave.
  auto answered = std::make_shared<bool>(false);
  // Copies of reply travel into several callbacks and share this one flag. An engine that calls
  // back twice, or that answers and then throws into the catch below, still yields a single
  // answer; the later ones are dropped.
  Reply reply = [answered, done = std::move(done)](std::string text) {
    if (*answered) return;
    *answered = true;
    if (done) done(std::move(text));
  };
  try {
    // A missing or non-text "cmd" leaves the name empty and ends as an unknown command. A
    // non-empty name proves the request is an object, which the find calls of the branches below
    // rely on.
    std::string name;
    if (request.is_object())
      if (const auto it = request.find("cmd"); it != request.end() && it->is_string()) name = it->get<std::string>();

    EnginePtr engine = controller.current_pdf_engine;
    if (!engine) engine = controller.current_skia_engine();
    // This comes before the name is looked at, so even "ping" and "commands" need an engine.
    if (!engine) return reply(vxmJSONReplyText(jsonCommandsFailure("no engine")));
    const bool pdf = std::dynamic_pointer_cast<VXMPdfEngine>(engine) != nullptr;

    // A missing externalControl counts as switched off. This check precedes the PDF one, so
    // "selectAll" on a PDF gets the settings refusal first and the PDF refusal only once control
    // is on.
    if (jsonCommandsListed(jsonCommandsGated(), name) && !(externalControl && externalControl()))
      return reply(vxmJSONReplyText(jsonCommandsFailure(kVXMExternalControlOff)));
    if (jsonCommandsListed(jsonCommandsVectorOnly(), name) && pdf) {
      json out = jsonCommandsFailure("'" + name + "' operates on a vector scene; this is a PDF document, " +
                                     "which has none. The scriptable PDF surface is the app's MCP " +
                                     "server (Settings ▸ MCP Server, or --mcp-stdio / --mcp-http): " +
                                     "pages, text, annotations, forms, redaction, OCR, export.");
      out["engine"] = "pdf";
      return reply(vxmJSONReplyText(out));
    }

    if (name == "ping") {
      const bool skia = std::dynamic_pointer_cast<VXMSkiaEngine>(engine) != nullptr;
      // Takes the raw result rather than a wrapped step: when the selection cannot be read, ping
      // still succeeds and reports 0.
      engine->js_get_selected_nids_a([reply, skia](VXMResult<VXMStrings> r) {
        const size_t selected = r.ok() ? r.value().size() : 0;
        reply(vxmJSONReplyText(
            json{{"ok", true}, {"protocol", "mptest/1"}, {"engine", skia ? "skia" : "pdf"}, {"selection", selected}}));
      });
    } else if (name == "commands") {
      reply(vxmJSONReplyText(json{{"ok", true}, {"commands", vxmScriptCommandNames()}}));
    } else if (name == "getSelectionInfo") {
      jsonCommandsSelectionReport(engine, json::object(), reply);
    } else if (name == "getSVGString") {
      engine->js_get_svg_string_a(jsonCommandsStep<VXMOptString>(reply, [reply](VXMOptString svg) {
        if (!svg) return reply(vxmJSONReplyText(jsonCommandsFailure("this engine produced no SVG serialization.")));
        reply(vxmJSONReplyText(json{{"ok", true}, {"svg", *svg}}));
      }));
    } else if (name == "getUndoNames") {
      jsonCommandsUndoNames(engine, reply);
    } else if (name == "selectAll" || name == "deselectAll") {
      auto next = jsonCommandsStep<void>(reply, [engine, reply] {
        jsonCommandsSelectionReport(engine, json::object(), reply);
      });
      if (name == "selectAll")
        engine->js_select_all_a(std::move(next));
      else
        engine->js_deselect_all_a(std::move(next));
    } else if (name == "selectByNids") {
      // Items that are not texts are skipped. With no usable "nids" the engine still gets the
      // call, with an empty list.
      VXMStrings nids;
      if (const auto it = request.find("nids"); it != request.end() && it->is_array())
        for (const json& item : *it)
          if (item.is_string()) nids.push_back(item.get<std::string>());
      engine->js_select_by_nids_a(nids, jsonCommandsStep<int64_t>(reply, [engine, reply](int64_t matched) {
                                    jsonCommandsSelectionReport(engine, json{{"matched", matched}}, reply);
                                  }));
    } else if (name == "create") {
      std::string kind = "rect";
      if (const auto it = request.find("kind"); it != request.end() && it->is_string()) kind = it->get<std::string>();
      // An absent or unreadable number takes its default without an error, so a bare "create" asks
      // for a 100 by 100 "rect" at 0, 0.
      const double x = vxmNumberArgument(request, "x").value_or(0);
      const double y = vxmNumberArgument(request, "y").value_or(0);
      const double w = vxmNumberArgument(request, "w").value_or(100);
      const double h = vxmNumberArgument(request, "h").value_or(100);
      engine->js_create_shape_a(kind, x, y, w, h, jsonCommandsStep<void>(reply, [engine, reply, kind] {
                                  jsonCommandsSelectionReport(engine, json{{"created", kind}}, reply);
                                }));
    } else if (name == "move") {
      const double dx = vxmNumberArgument(request, "dx").value_or(0);
      const double dy = vxmNumberArgument(request, "dy").value_or(0);
      // The reply repeats the offsets as they were read, not as sent: a "dx" of "10" comes back as
      // the number 10.
      engine->js_move_selection_a(dx, dy, jsonCommandsStep<void>(reply, [engine, reply, dx, dy] {
                                    jsonCommandsSelectionReport(engine, json{{"dx", jsonCommandsNumber(dx)}, {"dy", jsonCommandsNumber(dy)}}, reply);
                                  }));
    } else if (name == "undo") {
      // The undo call takes no callback, so the names are asked for right after it and tell what
      // can be undone and redone next.
      engine->js_menu_undo_now();
      jsonCommandsUndoNames(engine, reply);
    } else if (name == "redo") {
      engine->js_menu_redo_now();
      jsonCommandsUndoNames(engine, reply);
    } else if (name == "execCommand") {
      std::string command;
      if (const auto it = request.find("command"); it != request.end() && it->is_string())
        command = it->get<std::string>();
      if (command.empty())
        return reply(vxmJSONReplyText(jsonCommandsFailure("execCommand requires a non-empty \"command\".")));
      engine->js_exec_command_a(command, jsonCommandsStep<void>(reply, [reply, command] {
                                  reply(vxmJSONReplyText(json{{"ok", true}, {"command", command}}));
                                }));
    } else {
      // The list of valid names goes along, so a caller can correct itself from this one reply.
      json out = jsonCommandsFailure("unknown command '" + name + "'.");
      out["commands"] = vxmScriptCommandNames();
      reply(vxmJSONReplyText(out));
    }
  } catch (...) {
    reply(vxmJSONReplyText(jsonCommandsFailure(tolvendi::describe(std::current_exception()))));
  }
}
