// The AI console's pure rules: what the chosen provider needs and how it is
// announced, the built-in prompts and how a system prompt is assembled, the
// prompt-debug texts, the busy phrases, the decoding of a model's JSON answer
// (action, SVG fragment, page size) and the texts of an agent tool step.
// Plain C++ over the AI settings; every function reads the settings afresh.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/ai/ai_prefs.h"
#include "services/ai/ai_types.h"

namespace platform {
class UserDefaults;
}  // namespace platform

// ---- Provider and key status ----------------------------------------------------------------------------------

// "native:true" for the built-in service, else "<raw>:true" or "<raw>:false"
// by whether the provider's key is stored (needsKey: it is not).
std::string aiKeyStatusTag(VXMAIPrefs::Provider provider, bool needsKey);
// The model shown for an own-key provider: its cached model, else its default.
std::string aiShownModel(const platform::UserDefaults& defaults, VXMAIPrefs::Provider provider);
// "AI: <model> · own key", or "AI: <label> — no key yet (add it in Settings ▸ AI)"
// when needsKey (the provider's key is not stored).
std::string aiProviderStatusLine(const platform::UserDefaults& defaults, VXMAIPrefs::Provider provider,
                                 bool needsKey);
// The built-in service's model setting ("VXMOpenAIModel") as it is sent:
// "auto" unless it is a plausible Claude, GPT or o-series id.
std::string aiNormalizedServerModel(const std::optional<std::string>& raw);

// ---- Prompts ----------------------------------------------------------------------------------------------------

// The language rule every built-in prompt carries.
const std::string& aiLanguageRule();
// The output rule appended to a drawing prompt that lacks the answer shape.
const std::string& aiOutputRule();
// The drawing prompt of a one-shot request (the same text as vxmBuiltInBasePrompt()).
const std::string& aiSVGOneShotPrompt();
// The advisor prompt of a one-shot request on a PDF document.
const std::string& aiPDFAdvisorPrompt();
// The built-in instructions of the agent mode.
const std::string& aiAgentInstructions();

// The prompt with the output rule and the language rule appended where missing.
std::string aiWithOutputRules(std::string prompt);
// The agent's system prompt: the instructions, then the user's own base
// prompt as additional instructions; the base prompt alone when built-in
// prompts are off.
std::string aiAgentSystemPrompt(const platform::UserDefaults& defaults);
// "VXMAIAgentLoop", true when absent; "VXMAIDebugPrompt" (every request
// echoed into the transcript, its system prompt too), false when absent.
bool aiAgentLoopEnabled(const platform::UserDefaults& defaults);
bool aiDebugPromptEnabled(const platform::UserDefaults& defaults);

// The system prompt of a one-shot request and whether it is the user's own.
struct VXMAIOneShotSystem {
  std::string prompt;
  bool custom = false;
};
VXMAIOneShotSystem aiOneShotSystemPrompt(const platform::UserDefaults& defaults, bool pdf);

// ---- Prompt debug -----------------------------------------------------------------------------------------------

// The trimmed text, or its first limit characters and the omission marker.
std::string aiPromptPreview(std::string_view text, std::size_t limit);
// The user message as the logs carry it: whole up to 2000 characters, else
// the first 1400, the omission marker and the last 600.
std::string aiPromptLogPayload(std::string_view user);
// "<label> · <model> · system <n> chars · user <m> chars".
std::string aiPromptSummary(std::string_view system, std::string_view user, std::string_view model,
                            std::string_view label);

// The phrases of the busy row for a prompt: the matching groups' phrases in
// table order, then the eight general ones.
std::vector<std::string> aiBusyPhrasesFor(std::string_view prompt);
// The busy row's phrase: the status when set, else the phrase of the
// elapsed seconds (each shown five seconds), else "Elaborating".
std::string aiBusyPhrase(const std::optional<std::string>& status, const std::vector<std::string>& phrases,
                         long long elapsedSeconds);

// ---- Reply extraction -------------------------------------------------------------------------------------------

struct VXMAIAction {
  std::string action;
  std::optional<std::string> svg;
  std::optional<std::string> message;
  bool operator==(const VXMAIAction&) const = default;
};

// The JSON object of a reply (fences and prose around it removed), or none.
std::optional<VXMAIAction> aiParseAction(std::string_view reply);
// The trimmed text, wrapped in a namespace-declaring svg root when it has none.
std::string aiWrapSVGFragment(std::string_view svg);
// The first "<name>=" number of the text (digits and dots after a quote).
std::optional<double> aiNumericAttribute(std::string_view name, std::string_view svg);
// Width and height (whole, positive) from the size attributes, else the viewBox.
std::optional<std::pair<long long, long long>> aiSVGDocumentSize(std::string_view svg);
// The text from the first "<svg" through the last "</svg>", when that is a span.
std::optional<std::string> aiSVGMarkupSpan(std::string_view text);

inline constexpr const char* kVXMAIPDFAdvisesOnly =
    "Nothing was changed: on a PDF document the AI console advises only.";

// What a one-shot answer (or an agent's JSON fallback) does to its document.
// Its JSON object inserts a fragment (wrapped in a root when it has none) or
// replaces the drawing with a document (at that document's size, else 612 by
// 792), or shows its message; without an object, its SVG markup is inserted;
// a PDF document is advised, never edited. A JSON answer with no SVG to
// insert or replace, or an answer with neither object nor markup, fails.
struct VXMAIReplyPlan {
  enum class Kind { insert, replace, show, fail };
  Kind kind = Kind::show;
  std::string svg;                                // insert, replace: what the engine is given
  std::pair<long long, long long> size{612, 792};  // replace
  std::string line;  // the assistant's line: shown at once, or once the engine answered
  std::optional<VXMAIError> error;  // fail
};
VXMAIReplyPlan aiPlanReply(std::string_view reply, bool pdf);

// ---- Agent tool steps -------------------------------------------------------------------------------------------

// "turn <n>/12".
std::string aiTurnStatus(int turn);
// The status while a tool runs: the head of status before " · ", then " · " and the tool.
std::string aiToolStepStatus(const std::optional<std::string>& status, std::string_view tool);
// A tool result as the transcript shows it: at most 240 characters.
std::string aiShownToolResult(std::string_view result);
// "  ✗ " for a failed result, "  → " otherwise.
std::string aiToolResultMark(std::string_view result);

// The largest drawing the agent's first message carries inline.
inline constexpr std::size_t kVXMAIAgentInlineLimit = 20000;
inline constexpr int kVXMAIAgentTurnLimit = 12;
// The first message of an agent run: the drawing (or a note on it), then the request.
std::string aiAgentFirstMessage(const std::optional<std::string>& document, std::string_view request);
