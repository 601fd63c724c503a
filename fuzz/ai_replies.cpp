// What an AI model and the AI services answer, and the drawings attached to
// a request. The first byte chooses the surface; the rest is the text.
// - A one-shot reply (or an agent's JSON fallback), on a drawing or a PDF
//   document: a PDF document is never edited; an edit carries SVG markup
//   with a root, a replacement the size its markup reads as, a failure its
//   error; an unrecognised reply names its first 200 characters, cut from its
//   own bytes.
// - The transcript page of a reply: the only markup on the page is the
//   page's own (every "<" opens one of its tags, every link is http or https).
// - The prompt echo and the shown texts: every cut is the text's own bytes,
//   a head of the characters asked and, for the log, the tail of the rest.
// - An attached SVG file: its size reads as positive whole numbers; drawn
//   for the request, it is a picture within 1024 pixels a side.
// - A provider's model list: the newest id picked is one of the list's, of
//   the provider's family; versions compare antisymmetrically.
// - The backend's configuration and a provider's error answer: what is read
//   is what the JSON holds.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ai_console.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ai_text.h"
#include "services/ai/attachments.h"
#include "services/ai/console_rules.h"
#include "services/ai/transcript_page.h"

namespace {

using nlohmann::json;

bool ai_replies_starts(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

void one_shot(const std::string& reply, bool pdf) {
  using Kind = VXMAIReplyPlan::Kind;
  const VXMAIReplyPlan plan = aiPlanReply(reply, pdf);
  FUZZ_CHECK(plan.error.has_value() == (plan.kind == Kind::fail));
  if (pdf) FUZZ_CHECK(plan.kind == Kind::show || plan.kind == Kind::fail);
  if (plan.kind == Kind::insert || plan.kind == Kind::replace) FUZZ_CHECK(plan.svg.find("<svg") != std::string::npos);
  if (plan.kind == Kind::replace) {
    FUZZ_CHECK(plan.size.first > 0 && plan.size.second > 0);
    FUZZ_CHECK(plan.size == aiSVGDocumentSize(plan.svg).value_or(std::pair<long long, long long>{612, 792}));
  }
  if (plan.kind == Kind::fail && plan.error->kind() == VXMAIError::Kind::api) {
    static constexpr std::string_view unrecognised = "Unrecognized model reply: ";
    const std::string& text = plan.error->localizedDescription();
    if (ai_replies_starts(text, unrecognised)) {
      const std::string_view head = std::string_view(text).substr(unrecognised.size());
      FUZZ_CHECK(ai_replies_starts(reply, head));
      FUZZ_CHECK(head.size() == vxmAICharEnd(reply, 200));
    }
  }
}

// Every "<" of the page opens one of the page's own tags.
void transcript(const std::string& reply) {
  static const std::vector<std::string_view> tags = {
      "<div>", "<div class=\"gap\"></div>", "</div>", "<pre><code>", "</pre>", "<code>", "</code>", "<ul>",
      "</ul>", "<li>", "</li>", "<h2>", "</h2>", "<h3>", "</h3>", "<h4>", "</h4>", "<b>", "</b>", "<i>", "</i>",
      "</a>", "<a href=\"http://", "<a href=\"https://"};
  const std::string html = markdownBlocksToHTML(reply);
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const std::string_view rest = std::string_view(html).substr(at);
    FUZZ_CHECK_MSG(std::any_of(tags.begin(), tags.end(), [&](std::string_view tag) { return ai_replies_starts(rest, tag); }),
                   std::string(rest.substr(0, 40)));
  }
}

void cuts(const std::string& text) {
  const std::size_t count = vxmAICharCount(text);
  const std::string payload = aiPromptLogPayload(text);
  if (count <= 2000) {
    FUZZ_CHECK(payload == text);
  } else {
    const std::string head = vxmAICharPrefix(text, 1400);
    FUZZ_CHECK(ai_replies_starts(text, head) && ai_replies_starts(payload, head));
    FUZZ_CHECK(vxmAICharCount(head) == 1400);
    const std::string_view tail = std::string_view(text).substr(vxmAICharEnd(text, count - 600));
    FUZZ_CHECK(payload.size() > tail.size() && payload.compare(payload.size() - tail.size(), tail.size(), tail) == 0);
  }
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(60), count, count + 1}) {
    const std::size_t end = vxmAICharEnd(text, n);
    FUZZ_CHECK(end <= text.size());
    if (n >= count) FUZZ_CHECK(end == text.size());
    if (n < count) FUZZ_CHECK(vxmAICharCount(std::string_view(text).substr(0, end)) == n);
  }
  const std::string shown = aiShownToolResult(text);
  FUZZ_CHECK(count <= 240 ? shown == text : shown == vxmAICharPrefix(text, 239) + "\u2026");
  (void)aiPromptPreview(text, 600);
  (void)aiAgentFirstMessage(text, "go");
}

void attachment(const std::string& svg) {
  if (const auto size = aiSVGDocumentSize(svg)) FUZZ_CHECK(size->first > 0 && size->second > 0);
  if (const auto drawn = aiAttachmentFromSVG(svg, "", "a.svg")) {
    const auto pixels = aiAttachmentPixelSize(*drawn);
    FUZZ_CHECK(pixels && pixels->first >= 1 && pixels->second >= 1);
    FUZZ_CHECK_MSG(pixels->first <= kVXMAIAttachmentSide && pixels->second <= kVXMAIAttachmentSide,
                   std::to_string(pixels->first) + " x " + std::to_string(pixels->second));
  }
}

// The id picked is one of the list's "data" ids (Claude, OpenAI) or of its
// "models" names (Gemini), with the family's prefix.
void model_lists(const std::string& text) {
  const json list = json::parse(text, nullptr, false);
  if (list.is_object()) {
    std::vector<std::string> ids;
    if (const auto data = list.find("data"); data != list.end() && data->is_array())
      for (const json& item : *data)
        if (item.is_object() && item.contains("id") && item["id"].is_string()) ids.push_back(item["id"]);
    const auto listed = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    if (const auto claude = VXMAIPrefs::latestClaudeModel(list))
      FUZZ_CHECK(listed(*claude) && ai_replies_starts(*claude, "claude-opus-"));
    if (const auto openai = VXMAIPrefs::latestOpenAIModel(list))
      FUZZ_CHECK(listed(*openai) && ai_replies_starts(*openai, "gpt-"));
    if (const auto gemini = VXMAIPrefs::latestGeminiModel(list)) FUZZ_CHECK(ai_replies_starts(*gemini, "gemini-"));
  }
  const size_t cut = text.find('\n');
  const std::string a = text.substr(0, cut), b = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  for (char separator : {'.', '-'}) {
    const std::vector<long long> va = VXMAIPrefs::modelVersion(a, separator), vb = VXMAIPrefs::modelVersion(b, separator);
    for (long long v : va) FUZZ_CHECK(v > -1000 && v < 1000);
    FUZZ_CHECK(!(VXMAIPrefs::isNewerVersion(va, vb) && VXMAIPrefs::isNewerVersion(vb, va)));
    FUZZ_CHECK(!VXMAIPrefs::isNewerVersion(va, va));
  }
  // The built-in service's model: "auto", or the id as written, trimmed and in lower case.
  std::string lowered = tolvendi::trim(a);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string model = aiNormalizedServerModel(a);
  FUZZ_CHECK_MSG(model == "auto" || model == lowered, model);
}

void service_answers(const std::string& text) {
  const json body = json::parse(text, nullptr, false);
  const std::optional<VXMAIServerConfig> config = aiReadServerConfig(text);
  const bool readable = body.is_object() && body.contains("model") && body["model"].is_string() &&
                        !body["model"].get<std::string>().empty();
  FUZZ_CHECK(config.has_value() == readable);
  if (config) FUZZ_CHECK(config->model == body["model"].get<std::string>());
  if (const std::optional<std::string> message = VXMAIPrefs::providerMessage(text)) {
    FUZZ_CHECK(body.is_object() && body.contains("error"));
    const json& error = body["error"];
    if (error.is_string()) {
      FUZZ_CHECK(*message == error.get<std::string>());
    } else {
      const auto said = error.is_object() ? error.find("message") : error.end();
      FUZZ_CHECK(said != error.end() && said->is_string() && said->get<std::string>() == *message);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      one_shot(text, false);
      break;
    case 1:
      one_shot(text, true);
      break;
    case 2:
      transcript(text);
      break;
    case 3:
      cuts(text);
      break;
    case 4:
      attachment(text);
      break;
    case 5:
      model_lists(text);
      break;
    default:
      service_answers(text);
      break;
  }
  return 0;
}
