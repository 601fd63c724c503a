/*
 * Turns a plain-language request into a checked .jsx draft that the user can save or copy. send()
 * builds the two prompts and hands them to sendAIScriptRequest, which does the slow work on a
 * worker and posts the outcome back to the main queue; answered() and handleReply() then decode,
 * check and show it. The console's lines, draft and busy flag are changed on the main thread, and
 * busy holds it to one request at a time. A weak token lets callbacks drop out once the console is
 * gone.
 */
#include "services/ai/script_console.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/pasteboard.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_log.h"
#include "services/ai/ai_text.h"
#include "services/scripting/script_library.h"
#include "services/scripting/scripts_vm.h"

namespace {

using nlohmann::json;
using Provider = VXMAIPrefs::Provider;

// The reply shape described here is a contract with decodeAIScriptReply, which reads "name",
// "source" and "message", and with validateAIScriptSource, which looks for script tokens such as
// #target. A change to a key or to the opening line has to be made on both sides. The empty
// "source" allowed for questions is what makes handleReply show the message and leave the draft
// alone.
constexpr const char* kScriptConsoleMainRules = R"P(You are a scripting assistant embedded in vxm, a vector graphics editor that runs Adobe Illustrator-compatible ExtendScript. Your ONLY job is to WRITE SCRIPTS for this app. You never draw for the user and you never edit the open document: the deliverable is the SOURCE of a .jsx file that the user saves in the Scripts palette (Window ▸ Scripts) and runs when they choose to.

OUTPUT (CRITICAL): answer ONLY with a single JSON object, no markdown fences, in this exact shape:
{"name": "Short Script Name", "source": "…the full .jsx source…", "message": "short human summary"}
- "name": letters, digits, spaces, '-' and '_' only, max 64 characters. The app adds the .jsx extension.
- "source": the COMPLETE standalone script — never a diff, never an excerpt, never a fenced block. It MUST begin with the `#target illustrator` line (a header comment before it is fine).
- "message": one or two sentences on what the script does and what it expects (e.g. a selection).
- If the request is a QUESTION about the scripting API rather than a script to write, answer with "source": "" and put the explanation in "message".

NEVER PRODUCE (CRITICAL — this is NOT the drawing console):
- NEVER answer with SVG, XML or HTML markup. "source" must never start with "<svg", "<?xml", "<!DOCTYPE" or any tag, and must never be a picture OF a script, of a code editor or of a result. If you are tempted to DRAW the outcome, write the SCRIPT that produces it instead.
- NEVER answer with the {"action": …, "svg": …} shape of the drawing console: that contract does not exist here.
- NEVER wrap the script in markdown fences and never put prose around the JSON.
- The app writes "source" verbatim into a .jsx file and RUNS it, so anything that is not runnable ExtendScript is rejected before the user ever sees it.

THE LANGUAGE:
- ES5 ExtendScript ONLY — var and function. NO let/const, arrow functions, template literals, classes, destructuring, spread or getters/setters: the source runs through the app's Illustrator compatibility layer and modern syntax throws.
- Open with `#target illustrator` (the runner strips the preprocessor directives) and `var doc = app.activeDocument;`.
- Globals: app, activeDocument, documents, selection, activeLayer, plus $ ($.writeln("…") prints into the Scripts palette's output pane) and alert/confirm/prompt.

THE DOM (what really exists here):
- Document: doc.width and doc.height (the drawing's size), doc.selection (a fresh array of the selected items on every read), doc.layers (an array with length, index access and getByName), doc.activeLayer (the current layer, or null). There are no artboards.
- Collections: doc.pathItems (every rectangle, ellipse, circle, line, polyline, polygon and path of the drawing), doc.textFrames, doc.groupItems (groups, layers included) and doc.pageItems (all of them); each is an array with length, index access, getByName(name) and removeAll(). A layer and a group have pathItems, textFrames, groupItems and pageItems of their own (direct children only).
- Creation (new items go into the current layer): pathItems.rectangle(top, left, width, height), pathItems.ellipse(top, left, width, height), pathItems.add() then item.setEntirePath([[x, y], ...]) and item.closed = true; textFrames.add() or textFrames.pointText([x, y]) then frame.contents = "…"; groupItems.add().
- Every item: typename ("PathItem", "TextFrame", "GroupItem"), name, position ([left, top], settable), left, top, width, height, geometricBounds ([left, top, right, bottom]), translate(dx, dy), rotate(degrees) about the centre, resize(scaleX%, scaleY%) about the centre, duplicate(), remove(), moveToBeginning(container), moveToEnd(container), opacity (0-100).
- Paint: filled, fillColor, stroked, strokeColor, strokeWidth. Colours are objects, never literals: new RGBColor() with red, green, blue (0-255), new GrayColor() with gray (0-100), new NoColor(); a gradient is a new Gradient() (type GradientType.LINEAR or GradientType.RADIAL; gradientStops.add() gives a stop with rampPoint 0-100, color and opacity 0-100) put into a new GradientColor() (gradient, angle in degrees) and assigned to fillColor or strokeColor.
- Text: frame.contents, frame.textRange.characterAttributes.size, .fillColor and .textFont (an object with name, or a font name).
- app.redraw() (the canvas redraws after the run anyway). Nothing else exists: no app.executeMenuCommand, no matrices, no app.undo/redo, no CMYKColor, no symbols, swatches, spots, meshes, graphs, plugin, raster or placed items, no compound paths and no per-character ranges. Never use them.

THIS APP'S CONVENTIONS:
- PARAMETERS: declare each one in a header comment line, `// @param <key> | <Label> | <type> | <default> | <extra>` (type: string | number | integer | boolean | choice; extra: "min..max" for numbers, comma-separated options for a choice). Running the script brings up a modal with those fields and the values arrive as the global object VXM_PARAMS, read Illustrator-compatibly: `var n = (typeof VXM_PARAMS !== 'undefined' && VXM_PARAMS.count != null) ? VXM_PARAMS.count : 10;`. A bare `prompt("Label", "default")` still works (it is answered with its own default headlessly), but prefer the declaration. Never a ScriptUI dialog.
- The Scripts palette RUNS a script with its Run button; DOUBLE-CLICKING one opens it in its own Script Console window, where the source can be edited, saved and run.
- Coordinates are the document's user units, origin top-left, y grows DOWN.
- Read doc.selection ONCE into a plain array (it is a live getter) and fail LOUDLY when a script that operates on the selection finds none: `throw new Error("Nothing selected — select one or more objects first.")`. NEVER silently fall back to the whole document.
- End with `app.redraw();` and a `$.writeln("…")` line reporting what was done — that text is what the user reads in the palette's output pane.
- Keep the script self-contained: no #include, no file system access, no network.
)P";

// The main rules end with a line feed, so this text joins them as one more bullet of their last
// list.
constexpr const char* kScriptConsoleLanguageRule =
    R"P(- LANGUAGE (CRITICAL): "message" MUST be written in the SAME LANGUAGE as the user's request. Detect the language of the user's prompt and reply in exactly that language: Italian prompt → Italian message; English prompt → English message; French prompt → French message. NEVER answer in a different language than the user's — in particular never default to English or Spanish when the request was written in another language. This applies to every "message", including errors, refusals and requests for clarification.)P";

// Begins with two line feeds because the language rule before it ends without one; they set the
// example off as its own section.
constexpr const char* kScriptConsoleExample = R"P(

WHAT THE DIALECT LOOKS LIKE — this is the shape of the app's own shipped scripts (plimbard/jsadd/illustrator/demo/*.jsx), condensed. Write "source" like this:

// Recolour Selection — Adobe Illustrator compatible
// Fills every selected path with one colour.
// @param hex | Fill colour (RRGGBB) | string | F5A623 |
#target illustrator
var doc = app.activeDocument;
var hex = (typeof VXM_PARAMS !== 'undefined' && VXM_PARAMS.hex != null) ? String(VXM_PARAMS.hex) : 'F5A623';
hex = hex.replace(/^#/, '');
var colour = new RGBColor();
colour.red = parseInt(hex.substr(0, 2), 16);
colour.green = parseInt(hex.substr(2, 2), 16);
colour.blue = parseInt(hex.substr(4, 2), 16);

// doc.selection is a live getter: read it once into a plain array.
var items = [];
var sel = doc.selection;
for (var i = 0; i < sel.length; i++) {
  items.push(sel[i]);
}
if (items.length === 0) {
  throw new Error('Nothing selected — select one or more objects first.');
}
var count = 0;
for (var j = 0; j < items.length; j++) {
  if (items[j].typename === 'PathItem') {
    items[j].fillColor = colour;
    count++;
  }
}
app.redraw();
$.writeln("Recoloured " + count + " path(s).");)P";

std::string scriptConsoleTrim(const std::string& text) { return tolvendi::trim(text); }

// Trims spaces and tabs only (not line ends).
std::string scriptConsoleTrimBlanks(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

bool scriptConsoleStarts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Changes ASCII letters in the default locale. The cast to unsigned char matters because
// std::tolower is undefined for negative values, which the bytes of multi-byte UTF-8 characters
// can be where char is signed.
std::string scriptConsoleLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The search goes on from the point of the erase, so a match formed across the gap and starting
// before it stays: taking "ab" out of "aabb" leaves "ab". The searched text must not be empty, as
// it would match at once every time and the loop would not end.
void scriptConsoleReplaceAll(std::string& text, const std::string& what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// An absent key and a JSON null both give nullopt and are fine; a value of another type also gives
// nullopt but sets bad. The flag is not cleared here, so one flag can gather the result of several
// calls.
std::optional<std::string> scriptConsoleField(const json& object, const char* key, bool& bad) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

const std::string& aiScriptSystemPrompt() {
  // Built once on the first call, so the returned reference stays good for later callers.
  static const std::string prompt =
      std::string(kScriptConsoleMainRules) + kScriptConsoleLanguageRule + kScriptConsoleExample;
  return prompt;
}

std::string aiScriptUserMessage(const std::string& request, VXMScriptLibrary& library) {
  std::string message;
  // Only an empty list triggers a reload; a filled one is used as it stands, without looking at
  // the disk again.
  if (library.scripts.empty()) library.reload();
  const std::vector<VXMScriptListInfo> list = library.scriptListInfo();
  if (!list.empty()) {
    std::string names;
    for (const VXMScriptListInfo& info : list) {
      if (info.display_name.empty()) continue;
      if (!names.empty()) names += ", ";
      names += info.display_name;
    }
    message += "Scripts already in the library: " + names + "\n\n";
  }
  if (const std::optional<VXMScript> selected = library.selectedScript()) {
    // The selected script is context, not a requirement: if the file can't be read, is not UTF-8
    // or has more than 20000 characters, it is left out whole and the request still goes. The
    // UTF-8 test matters because this text ends up in a JSON body, and the limit counts
    // characters, not bytes.
    std::ifstream in(selected->url, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    const std::string source = text.str();
    if (in && !in.bad() && vxmAIIsUTF8(source) && vxmAICharCount(source) <= 20000)
      message += "The script currently selected in the Scripts palette is \"" + selected->displayName() + "\":\n" +
                 source + "\n\n";
  }
  return message + "Script request: " + request;
}

// Returns the "content" string of a 200 reply. A body that is not JSON, has no such string or has
// an empty one is a bad response, so a caller that gets a value has text to decode.
std::string postAIScriptBackend(const std::string& path, const std::string& model, const std::string& system,
                                const std::string& user, const VXMAIBackend& backend, VXMAICancel* cancel) {
  const json body = {{"model", model}, {"system", system}, {"user", user}, {"system_custom", true}, {"purpose", "script"}};
  const VXMAIReply reply = vxmBackendPost(backend, path, body, cancel);
  if (reply.status == 200) {
    // With exceptions turned off, a body that fails to parse becomes a discarded value, which
    // is_object() refuses, so it ends in badResponse like the other malformed bodies.
    const json parsed = json::parse(reply.body, nullptr, false);
    if (parsed.is_object()) {
      const auto content = parsed.find("content");
      if (content != parsed.end() && content->is_string() && !content->get<std::string>().empty())
        return content->get<std::string>();
    }
    throw VXMAIError::badResponse();
  }
  // These statuses are read as "no such route" on the script path alone. On "/ai" a 404 is an
  // ordinary API error, which is what stops requestAIScript's fallback from asking for a further
  // one.
  if (path != "/ai" && (reply.status == 404 || reply.status == 405 || reply.status == 501))
    throw VXMAIScriptRouteMissing();
  throw VXMAIError::api(vxmBackendErrorText(reply.status, reply.body, false));
}

// Tries the script route first and repeats the same request on "/ai" if that route is not there.
// Other failures, such as a 500 or a bad response, go straight to the caller without a second
// request.
std::string requestAIScript(const std::string& model, const std::string& system, const std::string& user,
                            const VXMAIBackend& backend, VXMAICancel* cancel) {
  try {
    return postAIScriptBackend("/ai/script", model, system, user, backend, cancel);
  } catch (const VXMAIScriptRouteMissing&) {
    vxmAILog(tolvendi::tlog_level::warning,
             "[AIScript] /ai/script is not deployed on the backend \u2014 falling back to /ai (system_custom + "
             "purpose:script)");
    return postAIScriptBackend("/ai", model, system, user, backend, cancel);
  }
}

// Gives the text between the first fence and the next, or up to the end of the text when no
// closing fence came. Blank content gives nullopt, so a value returned here is never empty.
std::optional<std::string> aiScriptFencedBlock(const std::string& text) {
  const size_t first = text.find("```");
  if (first == std::string::npos) return std::nullopt;
  const size_t start = first + 3;
  const size_t next = text.find("```", start);
  std::string piece = text.substr(start, next == std::string::npos ? std::string::npos : next - start);
  if (const size_t lf = piece.find('\n'); lf != std::string::npos) {
    // A first line of one word is taken as the language tag and dropped: "```jsx", then "var a;",
    // gives "var a;". A first line with a space inside, such as "#target illustrator", counts as
    // code and is kept.
    const std::string tag = scriptConsoleTrimBlanks(piece.substr(0, lf));
    if (!tag.empty() && tag.find(' ') == std::string::npos) piece = piece.substr(lf + 1);
  }
  piece = scriptConsoleTrim(piece);
  if (piece.empty()) return std::nullopt;
  return piece;
}

// Accepts a JSON object, bare, fenced or with prose around it, and also a fenced script with no
// JSON at all. nullopt means that neither could be read; handleReply then decides how to show the
// raw text.
std::optional<VXMAIScriptReply> decodeAIScriptReply(const std::string& text) {
  std::string t = scriptConsoleTrim(text);
  // A fenced reply that nowhere mentions "source" is taken to be the script itself, so name and
  // message stay unset and the draft later gets the default name. An empty block falls through to
  // the JSON path and fails there for want of braces.
  if (scriptConsoleStarts(t, "```") && t.find("\"source\"") == std::string::npos) {
    if (std::optional<std::string> block = aiScriptFencedBlock(t)) return VXMAIScriptReply{std::nullopt, *block, std::nullopt};
  }
  if (scriptConsoleStarts(t, "```")) {
    scriptConsoleReplaceAll(t, "```json");
    scriptConsoleReplaceAll(t, "```");
    t = scriptConsoleTrim(t);
  }
  // Cutting from the first '{' to the last '}' drops prose on either side: 'Here: {"source": ""}
  // Done' still parses. A reply broken off before its closing brace finds none, or is cut at an
  // inner brace and fails to parse.
  const size_t open = t.find('{');
  const size_t close = t.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  const json object = json::parse(t.substr(open, close - open + 1), nullptr, false);
  if (!object.is_object()) return std::nullopt;
  // One flag serves all three fields, so a single value of the wrong type, such as a number for
  // "source", rejects the whole reply and not just that field.
  bool bad = false;
  VXMAIScriptReply reply{scriptConsoleField(object, "name", bad), scriptConsoleField(object, "source", bad),
                         scriptConsoleField(object, "message", bad)};
  if (bad) return std::nullopt;
  return reply;
}

// The text of the result has two meanings: the cleaned source when accepted, the line to show the
// user when not. Callers should go on with that text and not with their argument, since a
// surrounding fence may have been taken off.
VXMAIScriptCheck validateAIScriptSource(const std::string& source) {
  std::string text = scriptConsoleTrim(source);
  if (scriptConsoleStarts(text, "```")) {
    if (std::optional<std::string> block = aiScriptFencedBlock(text)) text = *block;
  }
  text = scriptConsoleTrim(text);
  if (text.empty()) return {false, "The reply carried no script source."};
  const std::string lower = scriptConsoleLower(text);
  // Only the start of the text is compared, lowercased, so a script with markup inside a string
  // still passes. The list holds "<g " and "<g>" separately so that other tags beginning with g do
  // not match.
  for (const char* prefix : {"<svg", "<?xml", "<!doctype", "<html", "<body", "<div", "<g ", "<g>", "<rect", "<path",
                             "<circle", "<text"}) {
    if (scriptConsoleStarts(lower, prefix))
      return {false,
              "The model answered with SVG/XML markup instead of a script. This console writes JSX scripts (.jsx) "
              "\u2014 nothing was saved. Try again, describing the script you want."};
  }
  // A plain substring search, not a parse: one token anywhere, even in a comment, is enough. A
  // lone alert("hi") has none and is refused, but passes with the #target line that the system
  // prompt demands.
  bool code = false;
  for (const char* token : {"#target", "var ", "function ", "app.", "$.writeln", "@param"})
    if (text.find(token) != std::string::npos) code = true;
  if (!code) return {false, "The reply is not a runnable script (no JSX code in it) \u2014 nothing was saved."};
  return {true, text};
}

// Falls back to a fixed name when the model gave none or validatedScriptName refuses it, so the
// draft starts with a usable name. An accepted name is kept as the model wrote it, apart from the
// trimming.
std::string aiScriptDraftName(const std::optional<std::string>& name) {
  if (!name || !validatedScriptName(*name)) return "AI Script";
  return scriptConsoleTrim(*name);
}

// Counts line feeds, not lines: 13 lines without a final line feed have 12 and are not long, while
// a 14th line makes it long. Over 800 characters is long however few the lines.
bool aiScriptIsLongLine(const std::string& text) {
  size_t feeds = 0;
  for (char c : text)
    if (c == '\n') ++feeds;
  return feeds > 12 || vxmAICharCount(text) > 800;
}

// ---- The console model --------------------------------------------------------------------------------------------

std::optional<std::string> aiScriptRequestKey(platform::KeyStore& keys, VXMAIPrefs::Provider provider) {
  // Native needs no key, so it gets a present value; nullopt is kept for the one case where a key
  // is needed and was not found.
  if (provider == VXMAIPrefs::Provider::native) return std::string();
  return VXMAIPrefs::apiKey(keys, VXMAIPrefs::keyItem(provider));
}

std::string aiScriptMissingKeyLine(VXMAIPrefs::Provider provider) {
  return "No API key for " + aiProviderLabel(provider) + " \u2014 add it in Settings \u25b8 AI.";
}

// Runs the request on a worker, and calls done on the main queue with either a reply or an error
// text. Neither callback is posted back into a console whose alive token has expired. defaults and
// keys are captured by reference and pointer, not owned, so both must outlive the worker's run.
void sendAIScriptRequest(platform::UserDefaults& defaults, platform::KeyStore& keys, VXMAIPrefs::Provider provider,
                         const std::string& system, const std::string& user, std::weak_ptr<int> alive,
                         std::function<void()> started,
                         std::function<void(const std::optional<std::string>& reply, const std::string& error)> done) {
  using Provider = VXMAIPrefs::Provider;
  // What the request needs from the settings is read here, on the main thread.
  std::optional<VXMAIBackend> backend;
  // Stays empty for native, and also when no fresh model is cached; in that second case the worker
  // has to ask the provider.
  std::optional<std::string> model;
  if (provider == Provider::native)
    backend = vxmAIBackendSettings(defaults, alive);
  else
    model = VXMAIPrefs::freshCachedModel(defaults, provider);
  // Read now although it may not be needed: the worker falls back on it when fetching the latest
  // model fails, and so does not touch the settings for it.
  const std::optional<std::string> staleModel = VXMAIPrefs::cachedModel(defaults, provider);
  // For native, started runs right here, before the work is queued and before this function
  // returns. For the other providers it waits until the worker has found a key.
  if (backend && started) started();
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([&defaults, keys = &keys, alive, provider, system, user, backend, model, staleModel, started, done] {
        std::optional<std::string> reply, found;
        std::string error;
        try {
          if (backend) {
            reply = requestAIScript("auto", system, user, vxmAIBackendWithKey(*backend));
          } else if (const std::optional<std::string> key = aiScriptRequestKey(*keys, provider); !key) {
            error = aiScriptMissingKeyLine(provider);
          } else {
            if (started)
              platform::MainQueue::shared().post([alive, started] {
                // Tested on the main queue and not before posting, because the console may go away
                // between the post and its run.
                if (!alive.expired()) started();
              });
            // The model is chosen in this order: fresh cache, the provider's latest, the older
            // cached one, then the built-in default. A failed lookup therefore does not stop the
            // request.
            std::string use;
            if (model) {
              use = *model;
            } else if ((found = VXMAIPrefs::fetchLatestModel(provider, *key))) {
              use = *found;
            } else {
              use = staleModel.value_or(VXMAIPrefs::defaultModel(provider));
            }
            reply = VXMAIClient::completeWithModel(provider, *key, use, system, user, {});
          }
        } catch (const std::exception& e) {
          // Turns a failure on either route into text for done instead of letting it leave the
          // worker. reply is assigned only when a request succeeds, so it is still empty here.
          error = e.what();
        }
        platform::MainQueue::shared().post([&defaults, alive, provider, reply, found, error, done] {
          if (alive.expired()) return;
          // Settings are written back here, on the main thread. The fetched model is stored even
          // if the request made with it then failed, so the next request need not look it up
          // again.
          if (found) VXMAIPrefs::storeResolvedModel(defaults, provider, *found);
          done(reply, error);
        });
      });
}

// Allocated once and not deleted, so its destructor does not run at exit, when other statics may
// already be gone.
VXMAIScriptConsoleVM& VXMAIScriptConsoleVM::shared() {
  static VXMAIScriptConsoleVM* console =
      new VXMAIScriptConsoleVM(platform::UserDefaults::standard(), vxmAIKeyStoreOnUse(), VXMScriptsVM::shared());
  return *console;
}

VXMAIScriptConsoleVM::VXMAIScriptConsoleVM(platform::UserDefaults& defaults, platform::KeyStore& keys,
                                           VXMScriptLibrary& library)
    : defaults_(defaults), keys_(keys), library_(library) {
  lines.push_back(Line::make(Line::Role::info, kVXMAIScriptWelcome));
  // The watch writes into needs_key by reference and calls back through this, so it must not
  // outlive the model; holding it in a member sees to that. With native chosen it answers during
  // this very call, and with another provider later, on the main queue.
  key_watch_ = VXMAIKeyWatch::keepingNeedsKey(defaults_, keys_, needs_key, [this] { changed(); });
}

VXMAIScriptConsoleVM::~VXMAIScriptConsoleVM() = default;

void VXMAIScriptConsoleVM::changed() {
  if (onChanged) onChanged();
}

void VXMAIScriptConsoleVM::append(Line::Role role, std::string text) { lines.push_back(Line::make(role, std::move(text))); }

// Does nothing for a blank prompt or while a request is out. busy is set before anything is
// queued, and answered() is where it falls again, so each path of the request has to end there.
void VXMAIScriptConsoleVM::send() {
  const std::string request = scriptConsoleTrim(prompt);
  if (request.empty() || busy) return;
  // Read once, so that the request and its log lines name the same provider even if the setting
  // changes meanwhile.
  const Provider provider = VXMAIPrefs::provider(defaults_);
  busy = true;
  busy_started = platform::Clock::now();
  const std::string system = aiScriptSystemPrompt();
  const std::string user = aiScriptUserMessage(request, library_);
  // The prompt is taken once the request goes with a key (the key is read on
  // the request's worker); without one it stays, under the error line.
  const auto started = [this, provider, request, system, user] {
    prompt.clear();
    append(Line::Role::user, request);
    const std::string raw(VXMAIPrefs::rawValue(provider));
    const std::string systemChars = std::to_string(vxmAICharCount(system));
    const std::string userChars = std::to_string(vxmAICharCount(user));
    vxmAILog(tolvendi::tlog_level::debug, "AIScript \u25b8 prompt: " + request + " (provider " + raw + ", system " +
                                              systemChars + " chars, user " + userChars + " chars)");
    // This line carries lengths only; the text of the request goes into the debug line above.
    vxmAILogFile("AIScript",
                 "\u25b8 " + raw + " \u00b7 system " + systemChars + " chars \u00b7 user " + userChars + " chars");
    changed();
  };
  // Shows the busy state at once, since for a provider with a key started comes only after the key
  // has been read, which may take a while.
  changed();
  // life_ is passed on as a weak pointer; its expiry is what keeps the two callbacks, which hold a
  // bare this, from running after the model is gone.
  sendAIScriptRequest(defaults_, keys_, provider, system, user, life_, started,
                      [this](const std::optional<std::string>& reply, const std::string& error) {
                        answered(reply, error);
                      });
}

// Ends a request, whether it brought a reply or an error. A reply may still turn into an error
// line in handleReply, when it can't be decoded or its source is refused.
void VXMAIScriptConsoleVM::answered(const std::optional<std::string>& reply, const std::string& error) {
  if (reply) {
    const std::string length = std::to_string(vxmAICharCount(*reply));
    vxmAILog(tolvendi::tlog_level::debug,
             "AIScript \u25c2 response (" + length + " chars): " + vxmAICharPrefix(*reply, 400));
    vxmAILogFile("AIScript", "\u25c2 response (" + length + " chars)");
    handleReply(*reply);
  } else {
    vxmAILog(tolvendi::tlog_level::error, "AIScript \u2717 error: " + error);
    append(Line::Role::error, error);
  }
  // handleReply has already called changed() with busy still set, so the call after this is the
  // one that shows the console as idle.
  busy = false;
  changed();
}

void VXMAIScriptConsoleVM::handleReply(const std::string& text) {
  const std::optional<VXMAIScriptReply> reply = decodeAIScriptReply(text);
  if (!reply) {
    const std::string trimmed = scriptConsoleTrim(text);
    // Text that begins like JSON or a fence but did not decode is reported as cut off, as with
    // '{"name": "A", "sou'. Other text is taken as a plain answer in prose and shown as it came.
    if (scriptConsoleStarts(trimmed, "{") || scriptConsoleStarts(trimmed, "```"))
      append(Line::Role::error,
             "Incomplete reply: the model hit its output limit and the JSON is truncated. Ask for a smaller script.");
    else
      append(Line::Role::assistant, trimmed);
    return changed();
  }
  const std::string source = scriptConsoleTrim(reply->source.value_or(""));
  const std::string message = scriptConsoleTrim(reply->message.value_or(""));
  if (!message.empty()) append(Line::Role::assistant, message);
  if (!source.empty()) {
    const VXMAIScriptCheck check = validateAIScriptSource(source);
    if (!check.accepted) {
      // A refused source drops the earlier draft too, so that saving can't write an old script
      // beneath a newer error. A reply with only a message does not come here and keeps the draft.
      draft.reset();
      append(Line::Role::error, check.text);
    } else {
      const std::string name = aiScriptDraftName(reply->name);
      // Keeps the checked text, without its fence, and not the reply's own source, so that what is
      // shown, copied and saved is the same.
      draft = Draft{name, check.text};
      append(Line::Role::info, name + ".jsx \u2014 " + std::to_string(vxmAICharCount(check.text)) + " characters");
      append(Line::Role::info, check.text);
    }
  } else if (!reply->message) {
    // With neither a source nor a message there is nothing else to show, so '{"name": "X"}'
    // appears as its raw text.
    append(Line::Role::assistant, text);
  }
  changed();
}

// Saves without overwriting first, and asks about replacing only when the library reports that the
// name exists; other errors are just shown. The draft stays after a save, so it can be saved or
// copied again.
void VXMAIScriptConsoleVM::saveDraft() {
  if (!draft) return;
  // A copy, so that name and source hold for both attempts even if a callback in between resets
  // the draft.
  const Draft d = *draft;
  try {
    didSave(library_.saveScript(d.name, d.source, false));
  } catch (const VXMScriptLibraryError& e) {
    if (e.kind() != VXMScriptLibraryError::exists) {
      append(Line::Role::error, e.what());
      return changed();
    }
    // The question names the file by its validated form, and by the draft's own name if validation
    // gives none.
    const std::string file = validatedScriptName(d.name).value_or(d.name) + ".jsx";
    // With no confirm callback set the answer counts as no, so an existing script is not replaced
    // without consent.
    if (!confirmReplaceScript || !confirmReplaceScript(file)) return;
    try {
      // Any failure of this second try, whatever its kind, is shown and ends the save; it does not
      // ask again.
      didSave(library_.saveScript(d.name, d.source, true));
    } catch (const VXMScriptLibraryError& again) {
      append(Line::Role::error, again.what());
      changed();
    }
  }
}

// Shared end of both save attempts. The file name shown comes from the path the library returned,
// not from the draft, so it is the name actually used.
void VXMAIScriptConsoleVM::didSave(const std::filesystem::path& file) {
  append(Line::Role::info, "Saved " + file.filename().string() +
                               " in the Scripts palette (Imported) \u2014 select it and press Run.");
  vxmAILog(tolvendi::tlog_level::debug, "AIScript \u25b8 saved " + file.string());
  if (showScriptsPalette) showScriptsPalette();
  changed();
}

void VXMAIScriptConsoleVM::copyDraft() {
  if (!draft) return;
  if (pasteboard) pasteboard->clearAndWrite({{std::string(kVXMPlainStringPasteboardType), draft->source}});
  append(Line::Role::info, "Copied " + draft->name + ".jsx to the clipboard.");
  changed();
}

// Leaves the prompt and busy as they are: a request already out is not cancelled, and its answer
// is added below the fresh welcome line.
void VXMAIScriptConsoleVM::clear() {
  draft.reset();
  lines.clear();
  lines.push_back(Line::make(Line::Role::info, kVXMAIScriptWelcome));
  changed();
}
