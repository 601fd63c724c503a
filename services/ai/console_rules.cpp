/*
 * Builds the text that goes out to a model and decides what comes back from it, with no state of
 * its own beyond constant strings and tables that are created on first use. On the way out,
 * aiOneShotSystemPrompt and aiAgentSystemPrompt combine the user's base prompt with the built-in
 * texts, and aiAgentFirstMessage puts the drawing in front of the request. On the way back,
 * aiPlanReply tries aiParseAction for a JSON object, then aiSVGMarkupSpan for bare markup, and
 * otherwise explains the failure; the small scanners at the top supply the page size of a
 * replacement. The JSON shape described in the prompts and the keys and action names read by the
 * parser are one contract, so they have to change together.
 */
#include "services/ai/console_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <QString>
#include <charconv>

#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ai_backend.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/ai_text.h"

namespace {

using Provider = VXMAIPrefs::Provider;

// Works byte by byte, which suits model ids; aiBusyPhrasesFor lowercases through QString instead
// because its keys include accented letters. The cast to unsigned char matters, since std::tolower
// is undefined for negative values.
std::string consoleRulesLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// substr clamps to the end of the text, so a text shorter than the prefix simply compares unequal.
bool consoleRulesStarts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool consoleRulesFlag(const platform::UserDefaults& defaults, std::string_view key) {
  return defaults.boolean(key).value_or(true);
}

// Puts the newline before each line but the first, so the result has no trailing newline and an
// empty list gives an empty string.
std::string consoleRulesJoin(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// A whole positive number that fits, from a finite value (the fraction dropped).
std::optional<long long> consoleRulesWhole(double value) {
  // The upper bound stays below the largest long long (about 9.22e18), because casting a double
  // outside the integer's range is undefined. The finite test also turns away NaN, which would
  // pass both comparisons.
  if (!std::isfinite(value) || value <= 0 || value >= 9.0e18) return std::nullopt;
  const auto whole = static_cast<long long>(value);
  // A fraction below one gets past the first test and becomes zero here: 0.5 gives none, while
  // 640.9 gives 640.
  if (whole <= 0) return std::nullopt;
  return whole;
}

// A run of digits and dots read as a decimal number (in the C locale's
// notation, whatever the process's locale); none for 1.2.3, "." or a number
// past a double's range.
std::optional<double> consoleRulesDecimal(std::string_view run) {
  // The empty case is reached in practice: two spaces in a row inside a viewBox yield an empty
  // piece, which the caller then skips.
  if (run.empty() || std::count(run.begin(), run.end(), '.') > 1 || run == ".") return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
  // Parsing must also consume the whole run, so a number followed by leftovers is not accepted as
  // its leading part.
  if (error != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

// The value of the first "<name>=" whose quote is followed by digits and dots
// (and spaces, with spaces): the run itself, which ends at a quote when
// closed. A scan, not a pattern match: each run is read once, so a long
// value costs its length and no more.
std::optional<std::string_view> consoleRulesQuotedNumbers(std::string_view svg, std::string_view name, bool spaces,
                                                          bool closed) {
  const auto isQuote = [](char c) { return c == '"' || c == '\''; };
  const auto inRun = [spaces](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || (spaces && c == ' ');
  };
  // A rejected match resumes the search one character further on, so an occurrence of the name
  // with no number after it does not hide a later usable one.
  for (std::size_t at = svg.find(name); at != std::string_view::npos; at = svg.find(name, at + 1)) {
    std::size_t i = at + name.size();
    // The order of these tests guards the reads: i is compared with the size before each access,
    // and the increment in the middle steps from the equals sign to the quote.
    if (i >= svg.size() || svg[i] != '=' || ++i >= svg.size() || !isQuote(svg[i])) continue;
    const std::size_t start = ++i;
    while (i < svg.size() && inRun(svg[i])) ++i;
    // An empty run is passed over. Without closed, the run may stop at any other character, so
    // 800px in quotes yields 800; with closed, a value containing anything outside the run's
    // characters is skipped and the search goes on.
    if (i == start || (closed && (i >= svg.size() || !isQuote(svg[i])))) continue;
    // The result is a view into svg, valid only as long as the caller's text is.
    return svg.substr(start, i - start);
  }
  return std::nullopt;
}

}  // namespace

// ---- Provider and key status ----------------------------------------------------------------------------------

std::string aiKeyStatusTag(Provider provider, bool needsKey) {
  // The built-in service reports true whatever needsKey says, so callers need not clear that flag
  // for it.
  if (provider == Provider::native) return "native:true";
  return std::string(VXMAIPrefs::rawValue(provider)) + ":" + (needsKey ? "false" : "true");
}

std::string aiShownModel(const platform::UserDefaults& defaults, Provider provider) {
  return VXMAIPrefs::cachedModel(defaults, provider).value_or(VXMAIPrefs::defaultModel(provider));
}

std::string aiProviderStatusLine(const platform::UserDefaults& defaults, Provider provider, bool needsKey) {
  if (!needsKey)
    return "AI: " + aiShownModel(defaults, provider) + " \u00b7 own key";
  return "AI: " + aiProviderLabel(provider) + " \u2014 no key yet (add it in Settings \u25b8 AI)";
}

// Anything not recognized becomes "auto" rather than an error. An accepted id is returned trimmed
// and in lower case, so " GPT-4o " is sent as "gpt-4o".
std::string aiNormalizedServerModel(const std::optional<std::string>& raw) {
  if (!raw) return "auto";
  const std::string m = consoleRulesLower(tolvendi::trim(*raw));
  if (m.empty() || m == "auto") return "auto";
  const bool spaced = m.find(' ') != std::string::npos;
  // The second search starts at 7, the length of "claude-", and so finds a repeated prefix: two
  // ids run together, as in "claude-aclaude-b", fall back to "auto". The next line does the same
  // for "gpt-" with its length of 4.
  if (consoleRulesStarts(m, "claude-") && m.find("claude-", 7) == std::string::npos && !spaced) return m;
  if (consoleRulesStarts(m, "gpt-") && m.find("gpt-", 4) == std::string::npos && !spaced) return m;
  if (consoleRulesStarts(m, "o3") || consoleRulesStarts(m, "o4")) return m;
  return "auto";
}

// ---- Prompts ----------------------------------------------------------------------------------------------------

const std::string& aiLanguageRule() {
  // Built once and returned by reference. aiWithOutputRules looks for this exact text in a prompt,
  // so prompts that carry the rule should embed this function's result instead of a retyped copy.
  static const std::string rule =
      "- LANGUAGE (CRITICAL): \"message\" MUST be written in the SAME LANGUAGE as the user's request. Detect the "
      "language of the user's prompt and reply in exactly that language: Italian prompt \u2192 Italian message; "
      "English prompt \u2192 English message; French prompt \u2192 French message. NEVER answer in a different "
      "language than the user's \u2014 in particular never default to English or Spanish when the request was "
      "written in another language. This applies to every \"message\", including errors, refusals and requests "
      "for clarification.";
  return rule;
}

const std::string& aiOutputRule() {
  // Starts with its own newline because aiWithOutputRules appends it without a separator. The
  // three action names and the keys "action", "svg" and "message" are the ones aiParseAction and
  // aiPlanReply read.
  static const std::string rule =
      "\n- OUTPUT (CRITICAL): we need an SVG image back. Answer ONLY with a single JSON object, no markdown fences, "
      "in this exact shape: {\"action\": \"insert\" | \"replace\" | \"none\", \"svg\": \"<svg ...>...</svg>\", "
      "\"message\": \"short human summary\"}. \"insert\" = new artwork as a self-contained <svg> fragment; "
      "\"replace\" = the FULL edited document; \"none\" = nothing to draw (answer in \"message\" only).";
  return rule;
}

const std::string& aiSVGOneShotPrompt() { return vxmBuiltInBasePrompt(); }

const std::string& aiPDFAdvisorPrompt() {
  // Adjacent string literals merge into one line of the prompt and a comma ends that line, so a
  // dropped comma silently joins two rules. The request for "none" is not the only guard:
  // aiPlanReply never turns a PDF reply into an edit, whichever action the model names.
  static const std::string prompt = consoleRulesJoin({
      "You are an assistant embedded in vxm, a PDF editor for Linux. The user has a PDF document open and "
      "asks you about it or about how to get something done. This console does NOT edit the PDF itself \u2014 it "
      "ADVISES: answer the question, and when the task is doable in the app explain HOW (name the tool or palette, "
      "the menu path and the keyboard shortcut, and give the steps).",
      "You answer ONLY with a single JSON object, no markdown fences, in this exact shape:",
      "{\"action\": \"none\", \"message\": \"your answer\"}",
      "Always use \"action\": \"none\" and put the whole answer in \"message\". Never return SVG and never any other "
      "action \u2014 nothing is drawn into the document from here.",
      aiLanguageRule(),
      "WHAT VXM CAN DO (describe only these \u2014 they are the app's real features):",
      "- TEXT: read/extract a page's text; Find & Replace (Edit \u25b8 Find\u2026 Ctrl+F); edit existing text in "
      "place; add a new text object on a page; restyle a text selection's font size and colour (the Character "
      "palette). OCR \u2014 make a scanned/image page's text real and searchable \u2014 via Layout \u25b8 "
      "Recognize Text (OCR)\u2026.",
      "- ANNOTATE / MARK UP: highlight, underline and strike-out words; sticky-note comments; draw square, circle "
      "and line shapes; freehand (pencil) ink; rubber stamps (Approved / Draft / Confidential, or a custom label). "
      "Redact removes content permanently (Edit \u25b8 Redact \u2014 Redact Selected Text Now / Redact Area "
      "Now\u2026, or the two-step Mark Selected Text for Redaction / Mark Area for Redaction\u2026 then Apply "
      "Redactions\u2026).",
      "- PAGES: add, delete, duplicate, move, rotate and extract pages (the Pages palette and the Layout menu).",
      "- FORMS (AcroForm): fill text fields and toggle checkboxes on interactive forms.",
      "- WATERMARKS: stamp or remove a text watermark across a page range.",
      "- SIGN & PLACE: the Signatures palette creates and drops a signature; File \u25b8 Place\u2026 puts an image "
      "or a PDF page onto the page as movable content.",
      "- EXPORT / SHARE (File menu, base chord Ctrl+E): Export PDF Ctrl+E, PNG Ctrl+Shift+E, TIFF Ctrl+Alt+E, JPEG "
      "Ctrl+Alt+Shift+E, Word (.docx) Ctrl+Meta+E (or Ctrl+Alt+W), Export with Compression Ctrl+Meta+Shift+E (or "
      "Ctrl+Alt+Shift+W); and Share\u2026.",
      "- HISTORY: Undo Ctrl+Z / Redo Ctrl+Shift+Z \u2014 every edit is one labelled step.",
      "- AUTOMATION: for bulk or scripted edits the app also runs an MCP server (Help \u25b8 MCP Server\u2026) that "
      "exposes these PDF operations to an external AI client (e.g. Claude Desktop); mention it when the user wants "
      "programmatic or batch work.",
      "- If you are unsure a feature exists, say so plainly rather than inventing a menu path or a capability. Do "
      "not promise edits the app cannot make.",
  });
  return prompt;
}

// The fallback object described in these rules has the same shape as a one-shot answer, so
// aiPlanReply can decode it. The warning against a whole document under "insert" matters because
// an insert is planned as an addition and carries no page size, whereas "replace" does.
const std::string& aiAgentInstructions() {
  static const std::string prompt = consoleRulesJoin({
      "You are an agent embedded in an SVG vector graphics editor. You edit the user's OPEN document by CALLING "
      "TOOLS \u2014 SVG markup in your answer is only the last-resort fallback described below.",
      "Work like a designer: plan, draw, inspect, correct, iterate.",
      "Rules:",
      "- The deliverable is always the ARTWORK ITSELF \u2014 an SVG image in the user's document, never just a text "
      "description of what could be drawn. If the drawing tools are unavailable, keep erroring on this engine, or "
      "cannot express what the user asked for, FALL BACK to ending the session with ONE JSON object (no markdown "
      "fences, no tool call): {\"action\": \"insert\" | \"replace\", \"svg\": \"<svg ...>...</svg>\", \"message\": "
      "\"short human summary\"} \u2014 \"insert\" for NEW artwork (a self-contained fragment holding ONLY the new "
      "elements), \"replace\" ONLY when editing existing artwork (the FULL document with the edits applied). NEVER "
      "return the whole document under \"insert\": that stacks a duplicate of every element onto the canvas. For a "
      "question with nothing to draw, answer in plain text and draw nothing.",
      "- Draw ONLY what the request asks for. Do NOT add stock decorative filler the user did not request \u2014 "
      "flying birds, clouds, sun rays, sparkles, lens flares, drop shadows, ground lines. A \"classic elements of X\" "
      "request means the iconic subjects of X, not a generic scenic backdrop.",
      "- Coordinates are SVG user units, origin top-left, y grows DOWN.",
      "- Creation tools (svg_create_shape, svg_create_shape_ex, svg_create_path, svg_create_text) return the new "
      "element id. Styling, transform and boolean tools act on the SELECTION: call svg_select {ids:[...]} first.",
      "- Prefer svg_create_path with real B\u00e9zier curves (C/S/Q/T/A) for anything organic, curved or complex; "
      "use groups and layers to keep the artwork tidy.",
      "- Read the document back with svg_list_elements (ids + bounds) or svg_get_document when you need to check "
      "your work; verify before claiming the result is done.",
      "- svg_run_jsx is the escape hatch for anything the dedicated tools do not cover (raw ExtendScript over the "
      "Illustrator DOM; on the webview engine `main` and `svgCanvas` are reachable too).",
      "- SCRIPTS: when the user asks you to WRITE or SAVE a script (rather than to perform the edit now), use "
      "svg_save_script \u2014 it stores a .jsx file in the Scripts palette's user library, where the user can "
      "select it and press Run. The source must be standalone ES5 ExtendScript against the app's Illustrator API "
      "(app.activeDocument, pathItems/textFrames, RGBColor, app.redraw(), $.writeln for the palette's log) \u2014 "
      "no let/const/arrow functions. svg_list_scripts and svg_read_script inspect the library (demo + imported), "
      "e.g. to follow the demo scripts' conventions or to modify an existing script and save it back with "
      "overwrite:true.",
      "- Every result carries \"ok\" and \"engine\": on the native drawing engine (engine \"skia\") the webview-only tools return an "
      "explicit error \u2014 adapt instead of retrying the same call.",
      "- Each tool call is one undo step for the user, so keep calls meaningful.",
      "- When the work is done, answer with a SHORT summary and no tool call. That text ends the session.",
      aiLanguageRule(),
  });
  return prompt;
}

// Takes the prompt by value because it appends to that copy. Running it on its own result changes
// nothing, since both rules are then found.
std::string aiWithOutputRules(std::string prompt) {
  // The quoted word "action" stands for the whole answer shape: a user's prompt that already
  // mentions it keeps its own format description and does not get a second one.
  if (prompt.find("\"action\"") == std::string::npos) prompt += aiOutputRule();
  // The language rule has no leading newline, unlike the output rule, so one is added here.
  if (prompt.find(aiLanguageRule()) == std::string::npos) prompt += "\n" + aiLanguageRule();
  return prompt;
}

bool aiAgentLoopEnabled(const platform::UserDefaults& defaults) { return consoleRulesFlag(defaults, "VXMAIAgentLoop"); }
bool aiDebugPromptEnabled(const platform::UserDefaults& defaults) {
  // A debug setting: the console shows the conversation, and its system
  // prompt only when this is switched on.
  return defaults.boolean("VXMAIDebugPrompt").value_or(false);
}

std::string aiAgentSystemPrompt(const platform::UserDefaults& defaults) {
  const std::string base = VXMAIPrefs::basePrompt(defaults, "");
  // With built-in prompts off, the user's text is the complete system prompt, and it may be empty;
  // neither the instructions nor the language rule is added.
  if (!VXMAIPrefs::useSystemPrompt(defaults)) return base;
  // A base prompt equal to the built-in drawing prompt is not the user's own text, so it is not
  // repeated as an additional instruction.
  if (!base.empty() && base != aiSVGOneShotPrompt())
    return aiAgentInstructions() + "\n\nAdditional instructions from the user's preferences:\n" + base;
  return aiAgentInstructions();
}

VXMAIOneShotSystem aiOneShotSystemPrompt(const platform::UserDefaults& defaults, bool pdf) {
  const std::string base = VXMAIPrefs::basePrompt(defaults, "");
  // Both built-in texts count as not custom. A stored base prompt that merely equals the drawing
  // prompt therefore does not displace the advisor prompt when the request concerns a PDF.
  const bool custom = !base.empty() && base != aiSVGOneShotPrompt() && base != aiPDFAdvisorPrompt();
  // This return comes before any rule is appended, so the user's text goes out untouched, and it
  // is reported as custom even when it is empty.
  if (!VXMAIPrefs::useSystemPrompt(defaults)) return {base, true};
  const std::string start = custom ? base : (pdf ? aiPDFAdvisorPrompt() : aiSVGOneShotPrompt());
  // The custom flag describes where the starting text came from; the rules appended to it do not
  // change the flag.
  return {pdf ? VXMAIPrefs::withAdvisorRules(start) : aiWithOutputRules(start), custom};
}

// ---- Prompt debug -----------------------------------------------------------------------------------------------

std::string aiPromptPreview(std::string_view text, std::size_t limit) {
  const std::string trimmed = tolvendi::trim(text);
  // Counts characters rather than bytes, so the cut does not split a multibyte character and the
  // marker's number agrees with the limit. With a limit of 100, a text of 130 characters shows 100
  // and reports +30.
  const std::size_t count = vxmAICharCount(trimmed);
  if (count <= limit) return trimmed;
  return vxmAICharPrefix(trimmed, limit) + " \u2026[+" + std::to_string(count - limit) +
         " chars \u2014 type /prompt for the full system prompt]";
}

std::string aiPromptLogPayload(std::string_view user) {
  const std::size_t count = vxmAICharCount(user);
  // Past this test the count is above 2000, so count - 600 cannot wrap around and the
  // 1400-character head cannot overlap the 600-character tail.
  if (count <= 2000) return std::string(user);
  // The last 600 characters: everything after the first count - 600, cut
  // where those were measured.
  const std::string_view tail = user.substr(vxmAICharEnd(user, count - 600));
  // The omitted number is the count less 1400 and 600. For 2500 characters the head ends at 1400,
  // the tail begins after 1900, and 500 are reported as omitted.
  return vxmAICharPrefix(user, 1400) + "\n\u2026[" + std::to_string(count - 2000) + " chars omitted]\u2026\n" +
         std::string(tail);
}

// Carries only the sizes of the two prompts, never their text.
std::string aiPromptSummary(std::string_view system, std::string_view user, std::string_view model,
                            std::string_view label) {
  return std::string(label) + " \u00b7 " + std::string(model) + " \u00b7 system " +
         std::to_string(vxmAICharCount(system)) + " chars \u00b7 user " + std::to_string(vxmAICharCount(user)) +
         " chars";
}

// For "A sunset over the sea" the sunset and water groups match, so their two phrases come first
// and the eight general ones follow, ten in all. Because the general phrases are always added, the
// list is never empty.
std::vector<std::string> aiBusyPhrasesFor(std::string_view prompt) {
  struct Group {
    std::vector<std::string_view> keys;
    std::string_view phrase;
  };
  // Keys are matched as substrings of the lowercased prompt, so they must be in lower case, and a
  // stem such as "nuvol" covers several endings. The table order is the order in which the phrases
  // appear.
  static const std::vector<Group> groups = {
      {{"color", "colore", "colori", "palette"}, "looking for the perfect colors"},
      {{"tramonto", "sunset"}, "mixing the colors of the sunset"},
      {{"cielo", "sky", "nuvol", "cloud"}, "painting the sky"},
      {{"notte", "night", "luna", "moon"}, "lighting up the stars"},
      {{"stella", "star"}, "working out the star's points"},
      {{"mare", "sea", "acqua", "water", "ocean"}, "rippling the water"},
      {{"citt\u00e0", "city", "palazz", "skyline"}, "raising the skyline"},
      {{"fiore", "flower", "petal"}, "opening the petals"},
      {{"albero", "tree", "bosco", "forest"}, "branching out the trees"},
      {{"testo", "text", "scritta", "lettering", "font"}, "tending to the letterforms"},
      {{"logo", "icona", "icon"}, "balancing the proportions"},
      {{"gradiente", "gradient", "sfumatur"}, "laying down the gradients"},
  };
  static const std::vector<std::string> general = {
      "studying the composition",     "picking the right palette",   "tracing the first B\u00e9zier curves",
      "arranging light and shadow",   "aligning the anchor points",  "giving the scene some depth",
      "refining the details",         "one last touch on the gradients"};
  const std::string lower = QString::fromUtf8(prompt.data(), static_cast<qsizetype>(prompt.size())).toLower().toStdString();
  std::vector<std::string> out;
  // A group adds its phrase once, however many of its keys occur in the prompt.
  for (const Group& g : groups)
    if (std::any_of(g.keys.begin(), g.keys.end(), [&](std::string_view k) { return lower.find(k) != std::string::npos; }))
      out.emplace_back(g.phrase);
  out.insert(out.end(), general.begin(), general.end());
  return out;
}

std::string aiBusyPhrase(const std::optional<std::string>& status, const std::vector<std::string>& phrases,
                         long long elapsedSeconds) {
  if (status) return *status;
  if (phrases.empty()) return "Elaborating";
  // A negative elapsed time would give a negative remainder, and the cast to an unsigned index
  // would then point far outside the list.
  const long long seconds = std::max(0LL, elapsedSeconds);
  // Wraps around at the end of the list: with ten phrases, 52 seconds gives 52 / 5 = 10, and 10 %
  // 10 = 0 shows the first phrase again.
  return phrases[static_cast<std::size_t>((seconds / 5) % static_cast<long long>(phrases.size()))];
}

// ---- Reply extraction -------------------------------------------------------------------------------------------

std::optional<VXMAIAction> aiParseAction(std::string_view reply) {
  std::string text = tolvendi::trim(reply);
  if (consoleRulesStarts(text, "```")) {
    // The longer fence goes first; removing the bare backticks first would leave the word json
    // behind. The position is not advanced after an erase, because the following text has moved
    // into its place.
    for (const char* fence : {"```json", "```"})
      for (std::size_t at = text.find(fence); at != std::string::npos; at = text.find(fence, at))
        text.erase(at, std::string_view(fence).size());
    text = tolvendi::trim(text);
  }
  // Taking the first opening and the last closing brace drops prose on either side and keeps
  // nested objects whole. Prose that contains braces of its own widens the span and makes the
  // parse fail.
  const std::size_t open = text.find('{');
  const std::size_t close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  // The final false switches exceptions off: malformed text yields a discarded value, which fails
  // the is_object test below.
  const nlohmann::json object = nlohmann::json::parse(text.substr(open, close - open + 1), nullptr, false);
  if (!object.is_object()) return std::nullopt;
  const auto action = object.find("action");
  if (action == object.end() || !action->is_string()) return std::nullopt;
  VXMAIAction out{action->get<std::string>(), std::nullopt, std::nullopt};
  // Pairs each optional key with the member it fills. A missing or null value leaves the member
  // empty, but a value of another type rejects the whole reply, so a half-understood object is
  // never acted on.
  for (auto [key, field] : {std::pair{"svg", &out.svg}, std::pair{"message", &out.message}}) {
    const auto value = object.find(key);
    if (value == object.end() || value->is_null()) continue;
    if (!value->is_string()) return std::nullopt;
    *field = value->get<std::string>();
  }
  return out;
}

std::string aiWrapSVGFragment(std::string_view svg) {
  const std::string text = tolvendi::trim(svg);
  // Text that already holds an svg root is returned as it is, to avoid nesting it in a second one.
  // The wrapper declares the xlink namespace too, so a bare fragment using xlink:href still has
  // its prefix bound.
  if (text.find("<svg") != std::string::npos) return text;
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + text + "</svg>";
}

// Only the first run found is converted. If that run is not a number, such as 1.2.3, the result is
// none and later attributes are not tried.
std::optional<double> aiNumericAttribute(std::string_view name, std::string_view svg) {
  const std::optional<std::string_view> run = consoleRulesQuotedNumbers(svg, name, false, false);
  return run ? consoleRulesDecimal(*run) : std::nullopt;
}

// Width and height are taken from the same source, never mixed: if either attribute is missing or
// comes to less than one whole unit, both are read from the viewBox.
std::optional<std::pair<long long, long long>> aiSVGDocumentSize(std::string_view svg) {
  if (const std::optional<double> w = aiNumericAttribute("width", svg)) {
    if (const std::optional<double> h = aiNumericAttribute("height", svg)) {
      const auto ww = consoleRulesWhole(*w), hh = consoleRulesWhole(*h);
      if (ww && hh) return std::pair{*ww, *hh};
    }
  }
  // The first viewBox="…" of digits, dots and spaces between quotes: its
  // numbers are the pieces between the spaces.
  const std::optional<std::string_view> value = consoleRulesQuotedNumbers(svg, "viewBox", true, true);
  if (!value) return std::nullopt;
  std::vector<double> numbers;
  for (std::size_t at = 0; at < value->size();) {
    // With no further space, find returns npos and the minimum turns it into the end of the value;
    // at then moves past the size and ends the loop.
    const std::size_t space = std::min(value->find(' ', at), value->size());
    if (std::optional<double> n = consoleRulesDecimal(value->substr(at, space - at))) numbers.push_back(*n);
    at = space + 1;
  }
  // The third and fourth numbers are the width and height, so the first two are ignored: "0 0 640
  // 480" gives 640 by 480.
  if (numbers.size() < 4) return std::nullopt;
  const auto w = consoleRulesWhole(numbers[2]), h = consoleRulesWhole(numbers[3]);
  if (!w || !h) return std::nullopt;
  return std::pair{*w, *h};
}

std::optional<std::string> aiSVGMarkupSpan(std::string_view text) {
  const std::size_t open = text.find("<svg");
  const std::size_t close = text.rfind("</svg>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  // The 6 is the length of the closing tag, which belongs to the span.
  return std::string(text.substr(open, close + 6 - open));
}

VXMAIReplyPlan aiPlanReply(std::string_view reply, bool pdf) {
  using Kind = VXMAIReplyPlan::Kind;
  // Starts as a plan to show a line, with the default page size; the branches below change only
  // what differs, so a return without setting the kind means show.
  VXMAIReplyPlan plan;
  // Marks the shared plan as failed and returns a copy of it, which lets each failure be a single
  // return statement.
  const auto fail = [&](VXMAIError error) {
    plan.kind = Kind::fail;
    plan.error = std::move(error);
    return plan;
  };
  if (const std::optional<VXMAIAction> action = aiParseAction(reply)) {
    // Any action other than these two, "none" included, is treated as a message, so an unfamiliar
    // action name cannot alter the document.
    if (action->action != "insert" && action->action != "replace") {
      plan.line = action->message.value_or("Done.");
      return plan;
    }
    // This test precedes the PDF one, so an insert or replace with missing or blank SVG fails for
    // a PDF as well.
    if (!action->svg || tolvendi::trim(*action->svg).empty()) return fail(VXMAIError::badResponse());
    // For a PDF the SVG is discarded and the kind remains show; the model's message is used when
    // there is one.
    if (pdf) {
      plan.line = action->message.value_or(kVXMAIPDFAdvisesOnly);
      return plan;
    }
    plan.svg = aiWrapSVGFragment(*action->svg);
    if (action->action == "insert") {
      plan.kind = Kind::insert;
      plan.line = action->message.value_or("Inserted.");
    } else {
      plan.kind = Kind::replace;
      // Without a readable size in the new document, the plan keeps its default of 612 by 792.
      plan.size = aiSVGDocumentSize(plan.svg).value_or(plan.size);
      plan.line = action->message.value_or("Document updated.");
    }
    return plan;
  }
  // Reached only when no usable action object was found. Bare markup is planned as an insert, not
  // a replace, so it does not overwrite the existing drawing.
  if (std::optional<std::string> markup = aiSVGMarkupSpan(reply)) {
    if (pdf) {
      plan.line = kVXMAIPDFAdvisesOnly;
      return plan;
    }
    plan.kind = Kind::insert;
    plan.svg = std::move(*markup);
    plan.line = "Inserted the generated artwork.";
    return plan;
  }
  const std::string trimmed = tolvendi::trim(reply);
  // A reply that opens like JSON or a fence but got this far yielded neither an action object nor
  // a markup span, and is reported as cut off. The remaining replies are quoted by their first 200
  // characters.
  if (trimmed.rfind('{', 0) == 0 || trimmed.rfind("```", 0) == 0)
    return fail(VXMAIError::api(
        "Incomplete reply: the model hit its output limit and the JSON is truncated. Try a simpler request or a "
        "smaller document."));
  return fail(VXMAIError::api("Unrecognized model reply: " + vxmAICharPrefix(reply, 200)));
}

// ---- Agent tool steps -------------------------------------------------------------------------------------------

std::string aiTurnStatus(int turn) { return "turn " + std::to_string(turn) + "/" + std::to_string(kVXMAIAgentTurnLimit); }

std::string aiToolStepStatus(const std::optional<std::string>& status, std::string_view tool) {
  std::string head = status.value_or("");
  if (const std::size_t dot = head.find(" \u00b7 "); dot != std::string::npos) head.resize(dot);
  return head + " \u00b7 " + std::string(tool);
}

// A longer result keeps 239 characters, leaving room for the ellipsis within the limit of 240.
std::string aiShownToolResult(std::string_view result) { return vxmAICharCut(result, 240, 239, "\u2026"); }

std::string aiToolResultMark(std::string_view result) {
  return aiToolResultIsError(std::string(result)) ? "  \u2717 " : "  \u2192 ";
}

// The drawing is sent inline up to and including kVXMAIAgentInlineLimit characters. Above that, or
// when it is absent or empty, a note names the tools that can fetch it, so the run can still go
// ahead. The request comes last in each case.
std::string aiAgentFirstMessage(const std::optional<std::string>& document, std::string_view request) {
  std::string part;
  if (!document || document->empty()) {
    part = "The document could not be read; inspect it with svg_get_document if you need it.\n\n";
  } else if (const std::size_t count = vxmAICharCount(*document); count > kVXMAIAgentInlineLimit) {
    part = "The current document is large (" + std::to_string(count) +
           " chars) \u2014 call svg_get_document or svg_list_elements when you need to inspect it.\n\n";
  } else {
    part = "Current SVG document:\n" + *document + "\n\n";
  }
  return part + "User request: " + std::string(request);
}
