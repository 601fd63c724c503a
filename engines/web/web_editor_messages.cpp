// The dispatcher of the editor page's messages: every message is logged, and
// each event of the "msg" channel becomes one effect on the document
// controller or the host port (web_editor_messages.h). Keys are tried in a
// fixed order; a key whose value has the wrong type is passed over.
#include "engines/web/web_editor_messages.h"

#include <cstdlib>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engines/core/reporting.h"
#include "engines/panel/selected_panel.h"
#include "engines/web/web_editor_engine.h"
#include "platform/core/files.h"
#include "platform/core/whole_number.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace fs = std::filesystem;

namespace {

// Takes its own copy and swaps each newline for a space, so the length stays the same and the byte
// counts in the summary still match the text.
std::string web_editor_messages_flat(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// A string comes back bare, without JSON quotes; anything else comes back as compact JSON. The
// replace handler matters because a plain dump throws on text that is not valid UTF-8, and logging
// must not stop a message.
std::string web_editor_messages_text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Integers and floats both count as numbers. A missing key, a wrong type and a value that is not
// an object at all give nullopt, because find on a non-object returns end().
std::optional<double> web_editor_messages_number(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> web_editor_messages_string(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool web_editor_messages_is_http_url(const std::string& text) {
  const auto colon = text.find("://");
  if (colon == std::string::npos) return false;
  const std::string scheme = text.substr(0, colon);
  if (scheme != "http" && scheme != "https") return false;
  const std::string rest = text.substr(colon + 3);
  return !rest.empty() && rest.find_first_of(" \t\r\n") == std::string::npos && rest.front() != '/';
}

}  // namespace

// Builds the log form of a body, such as "{ fill = red; stroke = none }". Each value is flattened
// first, and the finished summary goes through vxmWebOneLine with a limit of 300.
std::string vxmWebBodySummary(const nlohmann::json& body) {
  std::string summary;
  if (body.is_object()) {
    // A saved document is reported by its size alone, whatever other keys the body has; get_ref
    // reads that size without copying the text.
    if (auto saved = body.find("svg_string_saved"); saved != body.end() && saved->is_string())
      return "[svg saved " + std::to_string(saved->get_ref<const std::string&>().size()) + " bytes]";
    summary = "{ ";
    bool first = true;
    for (const auto& [key, value] : body.items()) {  // nlohmann keeps keys sorted
      if (!first) summary += "; ";
      first = false;
      const std::string text = web_editor_messages_flat(web_editor_messages_text(value));
      // A value of exactly 300 bytes is still written out, while one of 301 becomes "<301 bytes>",
      // so one long value does not crowd out the keys after it.
      if (text.size() > 300)
        summary += key + " = <" + std::to_string(text.size()) + " bytes>";
      else
        summary += key + " = " + text;
    }
    summary += " }";
  } else {
    summary = web_editor_messages_flat(web_editor_messages_text(body));
  }
  return vxmWebOneLine(summary, 300);
}

// Turns a path named by the page into the file to write, or nullopt when it is refused. With the
// data folder /data/app, "/data/app/img/a.png" is accepted, while "/data/app/a.png" and
// "/data/other/img/a.png" are not.
std::optional<fs::path> vxmWebPageWritePath(const fs::path& dataFolder, const std::string& requested,
                                            const fs::path& home) {
  if (dataFolder.empty() || requested.empty()) return std::nullopt;
  fs::path path;
  if (requested == "~")
    path = home;
  else if (requested.starts_with("~/"))
    path = home / requested.substr(2);
  else
    path = requested;
  // Also refuses "~" and "~/x" when home is empty, since they then become an empty or a relative
  // path.
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  // Base and target must both be canonical before they are compared; otherwise a link in either
  // one would make the relative path below meaningless.
  const fs::path base = fs::weakly_canonical(dataFolder, ec);
  if (ec) return std::nullopt;
  // Every link on the way is followed, the last component's too.
  const fs::path target = fs::weakly_canonical(path.lexically_normal(), ec);
  if (ec) return std::nullopt;
  const fs::path inside = target.lexically_relative(base);
  // A first component of ".." means the target lies outside the base, "." means it is the base
  // itself, and an empty result means no relative path exists between the two.
  if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") return std::nullopt;
  // "img/a.png" has two components and passes; "a.png" has one and is refused.
  if (std::distance(inside.begin(), inside.end()) < 2) return std::nullopt;  // a subfolder, not the folder itself
  // An existing directory cannot be the file to write. A target that does not exist yet gives
  // false here and goes on, so new files are accepted.
  if (fs::is_directory(target, ec)) return std::nullopt;
  return target;
}

// Reduces a dropped name to its last component, treating both slash styles as separators:
// "C:\pics\a.png" gives "a.png" and "dir/sub/" gives "sub". A name with nothing usable left, such
// as "///" or "..", becomes "attachment", so the result is never empty.
std::string vxmWebDroppedFileName(const std::string& name) {
  std::string last = name;
  while (!last.empty() && (last.back() == '/' || last.back() == '\\')) last.pop_back();
  if (auto slash = last.find_last_of("/\\"); slash != std::string::npos) last = last.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return "attachment";
  return last;
}

// Decodes, checks the path, creates the parent folders and writes, in that order, so bad base64 or
// a refused path leaves the disk untouched. The result is JSON text whose "ok" tells success from
// failure; failures add "error".
std::string VXMWebEditorEngine::writeFileFromPage(const std::string& path, const std::string& b64) {
  nlohmann::json reply;
  const auto bytes = tolvendi::from_base64(b64);
  if (!bytes) {
    reply = {{"ok", false}, {"error", "invalid base64"}};
    return reply.dump();
  }
  auto hostNow = host.lock();
  const auto dataFolder = hostNow ? hostNow->applicationDataFolder() : std::nullopt;
  // getenv returns null when HOME is unset, and a path cannot be built from null, hence the empty
  // path passed below in that case.
  const char* homeEnv = std::getenv("HOME");
  const auto target = dataFolder ? vxmWebPageWritePath(*dataFolder, path, homeEnv ? fs::path(homeEnv) : fs::path())
                                 : std::nullopt;
  if (!target) {
    reply = {{"ok", false}, {"error", "path outside the application folder"}};
    return reply.dump();
  }
  std::error_code ec;
  fs::create_directories(target->parent_path(), ec);
  // The write is tried only if the folders could be made; ec then holds whichever step failed
  // first, and the reply reports it.
  if (!ec) ec = platform::write_file_atomic(*target, *bytes);
  if (ec)
    reply = {{"ok", false}, {"error", ec.message()}, {"path", target->string()}};
  else
    reply = {{"ok", true}, {"bytes", bytes->size()}, {"path", target->string()}};
  // The path or the system's message may hold bytes that are not UTF-8, which a plain dump would
  // throw on. The earlier replies hold only fixed text and need no handler.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Logs first, so a message is on record even when no row accepts it. An object on "msg" is handled
// entirely by the table and returns; other channels and other body types go on to the branches at
// the end.
void VXMWebEditorEngine::didReceiveScriptMessage(const std::string& name, const VXMJSON& body) {
  if (name == "scriptlog" || name == "msg") vxmLogFileWrite("JS", name + " " + vxmWebBodySummary(body));

  if (name == "msg" && body.is_object()) {
    // Both are locked once for the whole dispatch and captured by reference. Either may be empty,
    // so an effect that uses one has to test it first.
    auto hostNow = host.lock();
    auto gui = gui_delegatex.lock();
    // Each row: the key, whether its value has the row's type, and the
    // effect (nothing when the controller it needs is gone).
    const auto present = [](const VXMJSON&) { return true; };
    const auto isString = [](const VXMJSON& v) { return v.is_string(); };
    const auto isObject = [](const VXMJSON& v) { return v.is_object(); };
    const auto isArray = [](const VXMJSON& v) { return v.is_array(); };
    // Holds for signed and unsigned integers; a value stored as a float, such as 2.0, does not
    // pass.
    const auto isInteger = [](const VXMJSON& v) { return v.is_number_integer(); };
    const auto isNumber = [](const VXMJSON& v) { return v.is_number(); };
    // accepts decides whether the row claims the message, and effect runs only after it has said
    // yes, so an effect may read fields that its accepts has checked.
    struct Event {
      const char* key;
      std::function<bool(const VXMJSON&)> accepts;
      std::function<void(const VXMJSON&)> effect;
    };
    // Built anew for each message because the effects capture this call's locals by reference; a
    // table kept between calls would refer to locals that are gone.
    const std::vector<Event> events = {
        {"doc_ready", present, [&](const VXMJSON&) { handleDocReady(); }},
        {"vxm_write_file",
         [](const VXMJSON& v) {
           // contains must come before each index: on a const JSON object, operator[] with a
           // missing key is undefined behaviour.
           return v.is_object() && v.contains("path") && v["path"].is_string() && v.contains("b64") &&
                  v["b64"].is_string();
         },
         [&](const VXMJSON& v) {
           vxmLogFileWrite("JS", "vxm_write_file -> " + writeFileFromPage(v["path"].get<std::string>(),
                                                                         v["b64"].get<std::string>()));
         }},
        {"pdf_log", isString,
         [&](const VXMJSON& v) { tolvendi::ALog.generic_log("PDFImport " + v.get<std::string>(), tolvendi::tlog_level::debug); }},
        {"pdf_error", isString,
         [&](const VXMJSON& v) {
           const std::string text = v.get<std::string>();
           tolvendi::ALog.generic_log("pdf_error " + text, tolvendi::tlog_level::error);
           // The error has already been logged at this point, so it is kept even without a host.
           if (!hostNow) return;
           if (text.starts_with("Pathfinder")) {
             std::string rest = text;
             // The longer form is cut first so that its space goes too: "Pathfinder: no shape"
             // becomes "no shape". The inner loop removes every occurrence, not only the one at
             // the start.
             for (const std::string_view cut : {"Pathfinder: ", "Pathfinder:"})
               for (size_t at; (at = rest.find(cut)) != std::string::npos;) rest.erase(at, cut.size());
             hostNow->pdfImportFailed("Pathfinder", rest);
           } else {
             hostNow->pdfImportFailed("PDF import failed", text);
           }
         }},
        {"load_fonts", isObject,
         [&](const VXMJSON& v) {
           if (!gui || !hostNow) return;
           VXMJSON fonts = VXMJSON::object();
           for (const auto& [id, description] : v.items())
             if (description.is_object()) fonts[id] = description;
           hostNow->loadFonts(fonts);
         }},
        {"element_changed", isArray,
         [&](const VXMJSON& v) {
           std::vector<std::string> tags;
           for (const auto& element : v)
             if (element.is_object() && element.contains("tag") && element["tag"].is_string())
               tags.push_back(element["tag"].get<std::string>());
           // A change that names one lone group does not refresh the palettes. Two tags such as
           // "g" and "path" do, and so does a list with no tags at all.
           if (tags.size() == 1 && tags[0] == "g") return;
           if (gui) gui->refreshDependentPalettes();
         }},
        {"selected_panel", isObject,
         [&](const VXMJSON& v) {
           const auto metric = [&](const char* key) { return web_editor_messages_number(v, key); };
           // A metric that is missing or not a number is passed as nullopt. The host gets the
           // metrics even when the document controller is gone.
           if (hostNow) hostNow->textMetrics(metric("text_leading"), metric("text_tracking"), metric("text_word_spacing"));
           if (gui) gui->applySelectedPanel(std::make_shared<const SVGSelectedPanel>(v));
         }},
        {"svg_string_saved", isString,
         [&](const VXMJSON& v) {
           if (gui && hostNow) hostNow->editorTextSaved(v.get<std::string>());
         }},
        {"changed_canvas_size",
         [](const VXMJSON& v) { return v.is_array(); },
         [&](const VXMJSON& v) {
           // The row accepts any array, so [800] or [800.5, 600] still ends the dispatch, just
           // without an effect; [800, 600] sets the size.
           if (v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer() || !gui) return;
           gui->setCanvasSize(double(v[0].get<int64_t>()), double(v[1].get<int64_t>()));
         }},
        {"undo_stack_pointer", isInteger,
         [&](const VXMJSON& v) {
           if (gui) gui->setUndoStackPointer(v.get<int64_t>());
         }},
        {"changed_zoom", isNumber,
         [&](const VXMJSON& v) {
           // A zoom no float holds is passed over.
           const std::optional<float> zoom = platform::finiteFloat(v.get<double>());
           if (gui && hostNow && zoom) hostNow->setCurrentZoom(*zoom);
         }},
        {"object_copy", isString,
         [&](const VXMJSON& v) {
           if (gui && hostNow && !v.get_ref<const std::string&>().empty()) hostNow->objectCopied(v.get<std::string>());
         }},
        {"feedback_chat_toggle", present,
         [&](const VXMJSON&) {
           if (gui && hostNow) hostNow->feedbackChatToggle();
         }},
        {"feedback_chat_drop",
         [](const VXMJSON& v) {
           // The base64 is decoded here as well as in the effect, so the effect can dereference
           // its own result without a test, and undecodable data lets later rows have the message.
           return v.is_object() && v.contains("name") && v["name"].is_string() && v.contains("dataB64") &&
                  v["dataB64"].is_string() && tolvendi::from_base64(v["dataB64"].get<std::string>()).has_value();
         },
         [&](const VXMJSON& v) {
           if (!gui || !hostNow) return;
           const auto bytes = tolvendi::from_base64(v["dataB64"].get<std::string>());
           hostNow->feedbackChatDrop(vxmWebDroppedFileName(v["name"].get<std::string>()),
                                     web_editor_messages_string(v, "mime").value_or(""), *bytes);
         }},
        {"feedback_chat_drop_url",
         [](const VXMJSON& v) { return v.is_string() && web_editor_messages_is_http_url(v.get<std::string>()); },
         [&](const VXMJSON& v) {
           if (gui && hostNow) hostNow->feedbackChatDropURL(v.get<std::string>());
         }},
        {"toggle_palettes", isNumber,
         [&](const VXMJSON& v) {
           // Only whether truncatedNumber returns a value for the bounds 2 and 2 counts; the
           // number itself is dropped and becomes a flag.
           if (hostNow) hostNow->togglePalettes(platform::truncatedNumber(v.get<double>(), 2, 2).has_value());
         }},
        {"palette_tab_toggle", present,
         [&](const VXMJSON&) {
           if (hostNow) hostNow->togglePalettes(false);
         }},
        {"workarea_scroll",
         [](const VXMJSON& v) {
           // Exactly six numbers are required because the effect copies indexes 0 to 5 without
           // further checks.
           if (!v.is_array() || v.size() != 6) return false;
           for (const auto& n : v)
             if (!n.is_number()) return false;
           return true;
         },
         [&](const VXMJSON& v) {
           if (!gui || !hostNow) return;
           std::array<double, 6> scroll{};
           for (size_t i = 0; i < 6; ++i) scroll[i] = v[i].get<double>();
           hostNow->workareaScroll(scroll);
         }},
        {"vxm_ruler_geom", isObject,
         [&](const VXMJSON& v) {
           if (!gui || !hostNow) return;
           std::map<std::string, double> geometry;
           // All or nothing: one missing or non-numeric entry cancels the call, so the host gets a
           // complete set of these names and no others.
           for (const char* key : {"cx", "cy", "cw", "ch", "wx", "wy", "ww", "wh", "contentX", "contentY", "zoom"}) {
             auto n = web_editor_messages_number(v, key);
             if (!n) return;
             geometry[key] = *n;
           }
           hostNow->rulerGeometry(geometry);
         }},
        {"swatches_changed", present,
         [&](const VXMJSON&) {
           // The colours are read from the message body, beside the key, not from its value:
           // {"swatches_changed": true, "fill": "red"} gives the fill "red" and no stroke.
           if (gui) gui->applyPaintSummary(web_editor_messages_string(body, "fill"), web_editor_messages_string(body, "stroke"));
         }},
        {"paint_family", isString,
         [&](const VXMJSON& v) {
           if (hostNow) hostNow->paintFamily(v.get<std::string>() == "text" ? "text" : "shape");
         }},
        {"paint_memory", isObject,
         [&](const VXMJSON& v) {
           if (!hostNow) return;
           // One string among the two is enough, and then the whole object is handed on, other
           // keys included.
           if (!web_editor_messages_string(v, "fill") && !web_editor_messages_string(v, "stroke")) return;
           hostNow->rememberPaint(v);
         }},
        {"shape_dialog",
         [](const VXMJSON& v) { return v.is_object() && v.contains("kind") && v["kind"].is_string(); },
         [&](const VXMJSON& v) {
           if (gui && hostNow)
             hostNow->shapeDialog(v["kind"].get<std::string>(), web_editor_messages_number(v, "x").value_or(0),
                                  web_editor_messages_number(v, "y").value_or(0));
         }},
        {"measure", isObject,
         [&](const VXMJSON& v) {
           if (!gui || !hostNow) return;
           std::map<std::string, double> values;
           // Unlike the ruler geometry, entries that are not numbers are merely left out, so the
           // host may receive a partial or empty map.
           for (const auto& [key, n] : v.items())
             if (n.is_number()) values[key] = n.get<double>();
           hostNow->measure(values);
         }},
        {"images",
         [](const VXMJSON& v) {
           // A single entry that is not an object refuses the whole list, while an empty array is
           // accepted and delivered.
           if (!v.is_array()) return false;
           for (const auto& e : v)
             if (!e.is_object()) return false;
           return true;
         },
         [&](const VXMJSON& v) {
           if (gui) gui->deliverImageList(v);
         }},
        {"brush_defined", isObject,
         [&](const VXMJSON& v) {
           if (hostNow) hostNow->brushDefined(v);
         }},
        {"symbols_changed", present,
         [&](const VXMJSON&) {
           if (hostNow) hostNow->symbolsChanged();
         }},
        {"dbg", isString,
         [&](const VXMJSON& v) {
           if (hostNow) hostNow->debugLine(v.get<std::string>());
         }},
        {"selected_mode", isString,
         [&](const VXMJSON& v) {
           const std::string mode = v.get<std::string>();
           if (mode == "textedit" || !gui || !hostNow) return;
           // A mode name that vxm_tool_from_raw does not know falls back to the selection tool.
           hostNow->adoptEditorTool(vxm_tool_from_raw(mode).value_or(vxm_tool::tool_selection));
         }},
        {"exported_png", isString,
         [&](const VXMJSON& v) {
           if (!gui || !hostNow) return;
           std::string url = v.get<std::string>();
           // Drops the header of a data URL: "data:image/png;base64,AAAA" leaves "AAAA". Without a
           // comma the whole string is tried as base64, and if decoding fails the host is not
           // called.
           if (auto comma = url.rfind(','); comma != std::string::npos) url = url.substr(comma + 1);
           if (auto bytes = tolvendi::from_base64(url)) hostNow->exportedPNG(*bytes);
         }},
        {"update_context_panel", isObject,
         [&](const VXMJSON& v) {
           if (gui && hostNow) hostNow->contextPanel(v);
         }},
        {"shape_created", present,
         [&](const VXMJSON&) {
           if (gui && hostNow) hostNow->shapeCreated();
         }},
        {"text_edit_started", present,
         [&](const VXMJSON&) {
           if (hostNow) hostNow->textEditStarted();
         }},
        {"text_edit_ended", present,
         [&](const VXMJSON&) {
           if (hostNow) hostNow->textEditEnded();
         }},
        {"text_edit_sel", isObject,
         [&](const VXMJSON& v) {
           if (!hostNow) return;
           // A field that is missing or of the wrong type counts as false or 0, and the host is
           // still told.
           const bool has = v.contains("has") && v["has"].is_boolean() && v["has"].get<bool>();
           const int64_t len = v.contains("len") && v["len"].is_number_integer() ? v["len"].get<int64_t>() : 0;
           hostNow->textEditSelection(has, len);
         }},
        {"js_undo", isObject,
         [&](const VXMJSON& v) { tolvendi::ALog.generic_log("js_undo " + v.dump(), tolvendi::tlog_level::debug); }},
        {"js_redo", isObject,
         [&](const VXMJSON& v) { tolvendi::ALog.generic_log("js_redo " + v.dump(), tolvendi::tlog_level::debug); }},
    };
    // The first row that accepts its value ends the search, even if its effect then does nothing.
    // With {"pdf_log": 3, "selected_mode": "textedit"}, pdf_log is passed over for its type,
    // selected_mode claims the message, and no later row is tried.
    for (const auto& event : events) {
      auto it = body.find(event.key);
      if (it == body.end() || !event.accepts(*it)) continue;
      event.effect(*it);
      return;
    }
    return;
  }
  if (name == "log" && body.is_string()) {
    tolvendi::ALog.generic_log("WKLOG " + body.get<std::string>(), tolvendi::tlog_level::debug);
    vxmLogFileWrite("JS", body.get<std::string>());
    return;
  }
  // The error is written to both logs before the host is locked, so it is recorded even when there
  // is no host to tell.
  if (name == "err" && body.is_string()) {
    const std::string text = body.get<std::string>();
    tolvendi::ALog.generic_log("WKERR " + text, tolvendi::tlog_level::error);
    vxmLogFileWrite("JSERR", text);
    if (auto hostNow = host.lock()) hostNow->pageError(text);
    return;
  }
  // Reached by objects from other channels, and by objects sent to "log" or "err", whose branches
  // take only strings.
  if (body.is_object()) tolvendi::ALog.generic_log("dict " + body.dump(), tolvendi::tlog_level::debug);
}
