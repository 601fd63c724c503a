// The AI console's pure rules: provider tags and the server model setting,
// prompt assembly and the prompt echo's cuts, busy phrases, the decoding of
// a model's answer, the agent's tool-step texts and the three providers'
// agent wire shapes.
#include <gtest/gtest.h>

#include <clocale>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/user_defaults.h"
#include "services/ai/agent_wire.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ai_text.h"
#include "services/ai/ai_tools.h"
#include "services/ai/console_rules.h"

namespace {

using nlohmann::json;
using Provider = VXMAIPrefs::Provider;

// Holds the defaults store for the status-line test, which reads the same line before and after a
// stored key changes it.
struct ConsoleRulesRig {
  platform::UserDefaults defaults{""};
};

TEST(ConsoleRules, KeyStatusTagsAndStatusLines) {
  ConsoleRulesRig r;
  // The flag passed in says the key is missing, while the tag says whether the provider is usable,
  // so the two are opposites: claude with true gives "claude:false". Native ignores the flag.
  EXPECT_EQ(aiKeyStatusTag(Provider::native, true), "native:true") << "native needs no key";
  EXPECT_EQ(aiKeyStatusTag(Provider::claude, true), "claude:false");
  EXPECT_EQ(aiProviderStatusLine(r.defaults, Provider::claude, true),
            "AI: Claude (own key) \u2014 no key yet (add it in Settings \u25b8 AI)");
  const std::string openai = aiKeyStatusTag(Provider::openai, false);
  EXPECT_EQ(openai, "openai:true");
  // Two usable providers must still give different tags, so that comparing tags also notices a
  // change of provider.
  EXPECT_NE(aiKeyStatusTag(Provider::gemini, false), openai);
  EXPECT_EQ(aiProviderStatusLine(r.defaults, Provider::gemini, false), "AI: gemini-3.1-pro-preview \u00b7 own key");
  // With nothing stored, the line shows a built-in model name. A value under the provider's
  // resolved-model key replaces that name and leaves the rest of the line alone.
  r.defaults.set_string("VXMAIResolvedModel.gemini", "gemini-9-pro");
  EXPECT_EQ(aiProviderStatusLine(r.defaults, Provider::gemini, false), "AI: gemini-9-pro \u00b7 own key");
}

TEST(ConsoleRules, NormalizedServerModel) {
  // Input is trimmed and lower-cased before it is matched, and whatever fails to match becomes
  // "auto", as do null and empty. A bare "claude-" passes, but a doubled prefix does not. An inner
  // space rejects the gpt name yet is kept in "o3 mini", so the families follow different
  // patterns.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "auto"},        {"", "auto"},          {"  Claude-Sonnet-4 \n", "claude-sonnet-4"},
      {"AUTO", "auto"},              {"gpt-4o mini", "auto"}, {"claude-claude-x", "auto"},
      {"claude-", "claude-"},        {"o3-mini", "o3-mini"}, {"o4", "o4"},
      {"o3 mini", "o3 mini"},        {"o1-preview", "auto"}, {"gemini-2.5-pro", "auto"},
      {"gpt-5", "gpt-5"},            {"gpt-gpt-5", "auto"}};
  for (const auto& [raw, want] : cases) EXPECT_EQ(aiNormalizedServerModel(raw), want) << raw.value_or("<none>");
}

TEST(ConsoleRules, OutputRulesAreAppendedOnce) {
  // Exact lengths make a change to either rule's wording show up here. The first is a count of
  // bytes, the second a count of characters.
  EXPECT_EQ(aiOutputRule().size(), 384u);
  EXPECT_EQ(vxmAICharCount(aiLanguageRule()), 516u);
  EXPECT_EQ(aiWithOutputRules(""), aiOutputRule() + "\n" + aiLanguageRule());
  // The quoted word "action" is enough for the output rule to count as present, so a prompt that
  // has it and the full language rule comes back unchanged.
  const std::string both = "Use \"action\".\n" + aiLanguageRule();
  EXPECT_EQ(aiWithOutputRules(both), both);
  // The first 40 bytes of the language rule do not count as the rule. Because "action" is present,
  // the language rule alone is added, after a newline.
  const std::string partial = "Answer with \"action\". " + aiLanguageRule().substr(0, 40);
  EXPECT_EQ(aiWithOutputRules(partial), partial + "\n" + aiLanguageRule()) << "a partial rule gets the whole rule";
  EXPECT_EQ(aiWithOutputRules(aiSVGOneShotPrompt()), aiSVGOneShotPrompt()) << "the built-in prompt carries both";
  EXPECT_EQ(VXMAIPrefs::withAdvisorRules(aiPDFAdvisorPrompt()), aiPDFAdvisorPrompt());
  EXPECT_EQ(aiSVGOneShotPrompt(), vxmBuiltInBasePrompt());
  // Taking addresses here relies on the three prompt functions returning references; returning by
  // value would not compile. The symbols are searched for as UTF-8 byte sequences.
  for (const std::string* p : {&aiSVGOneShotPrompt(), &aiPDFAdvisorPrompt(), &aiAgentInstructions()})
    for (const char* mac : {"macOS", "\u2318", "\u2325", "\u2303", "\u21e7", "this Mac", "File \u25b8 MCP"})
      EXPECT_EQ(p->find(mac), std::string::npos) << mac;
}

TEST(ConsoleRules, AgentAndOneShotSystemPrompts) {
  platform::UserDefaults d{""};
  EXPECT_EQ(aiAgentSystemPrompt(d), aiAgentInstructions());
  // The padding shows that the stored prompt is trimmed before it is compared with the built-in
  // one. Saving the default text therefore leaves the user with no custom prompt.
  d.set_string("VXMAIBasePrompt", "  " + aiSVGOneShotPrompt() + "\n");
  EXPECT_EQ(aiAgentSystemPrompt(d), aiAgentInstructions()) << "the one-shot prompt is not the user's own";
  EXPECT_FALSE(aiOneShotSystemPrompt(d, true).custom);
  // The second argument selects the PDF advisor prompt in place of the drawing prompt, as long as
  // no custom prompt is in force.
  EXPECT_EQ(aiOneShotSystemPrompt(d, true).prompt, aiPDFAdvisorPrompt());
  d.set_string("VXMAIBasePrompt", "Draw in blue.");
  // The agent keeps its own instructions and adds the user's text below them, whereas the one-shot
  // path further down replaces the built-in prompt with that text.
  EXPECT_EQ(aiAgentSystemPrompt(d),
            aiAgentInstructions() + "\n\nAdditional instructions from the user's preferences:\nDraw in blue.");
  const VXMAIOneShotSystem custom = aiOneShotSystemPrompt(d, false);
  EXPECT_TRUE(custom.custom);
  // The output rule follows the user's text with no separator put between them, so any spacing
  // there has to come from the rule itself.
  EXPECT_EQ(custom.prompt, "Draw in blue." + aiOutputRule() + "\n" + aiLanguageRule());
  // Switching the system prompt off empties both prompts. The one-shot result still reports custom
  // as true, so that flag does not promise any text.
  d.set_boolean("VXMAIUseSystemPrompt", false);
  d.remove("VXMAIBasePrompt");
  EXPECT_EQ(aiAgentSystemPrompt(d), "");
  EXPECT_EQ(aiOneShotSystemPrompt(d, false).prompt, "");
  EXPECT_TRUE(aiOneShotSystemPrompt(d, false).custom);
  // The agent loop does not depend on the system prompt switch, which is still off here. When its
  // key is absent it reads as on, the reverse of the debug prompt setting.
  EXPECT_TRUE(aiAgentLoopEnabled(d));
  d.set_string("VXMAIAgentLoop", "maybe");
  EXPECT_TRUE(aiAgentLoopEnabled(d)) << "not a Boolean reads as on";
  EXPECT_FALSE(aiDebugPromptEnabled(d)) << "absent: the transcript shows the conversation only";
  d.set_boolean("VXMAIDebugPrompt", true);
  EXPECT_TRUE(aiDebugPromptEnabled(d));
  d.set_boolean("VXMAIDebugPrompt", false);
  EXPECT_FALSE(aiDebugPromptEnabled(d));
}

TEST(ConsoleRules, PromptPreviewAndLogPayloadCuts) {
  const std::string marker = " chars \u2014 type /prompt for the full system prompt]";
  // Trimming comes before measuring: the 600 letters fit the limit exactly once the newlines
  // around them are gone, so no marker is added.
  EXPECT_EQ(aiPromptPreview("\n\n" + std::string(600, 'a') + "\n ", 600), std::string(600, 'a'));
  EXPECT_EQ(aiPromptPreview(std::string(601, 'a'), 600), std::string(600, 'a') + " \u2026[+1" + marker);
  // Three two-byte letters with a limit of 2 keep four bytes and report one character left over; a
  // byte count would have reported a different number.
  EXPECT_EQ(aiPromptPreview("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9 \u2026[+1" + marker) << "characters, not bytes";
  const std::string exact(2000, 'x');
  EXPECT_EQ(aiPromptLogPayload(exact), exact);
  // 1400 + 1 + 600 makes 2001 characters, one past the limit of 2000. The head keeps 1400 and the
  // tail 600, so exactly the "b" is dropped.
  const std::string over = std::string(1400, 'a') + "b" + std::string(600, 'c');
  EXPECT_EQ(aiPromptLogPayload(over),
            std::string(1400, 'a') + "\n\u2026[1 chars omitted]\u2026\n" + std::string(600, 'c'));
  // The arguments run system, user, model, label, but the label and model come first in the
  // output. The two-byte letter counts as one character.
  EXPECT_EQ(aiPromptSummary("abc", "\u00e9", "m", "one-shot native"),
            "one-shot native \u00b7 m \u00b7 system 3 chars \u00b7 user 1 chars");
}

TEST(ConsoleRules, CutsAreMadeOnTheBytesMeasured) {
  // Characters are graphemes; a byte that starts no valid sequence is one.
  struct Case {
    std::string text;
    // n is the number of characters asked for; end is the byte offset where the last of them
    // stops.
    std::size_t n, end;
  };
  // In the Latin-1 row, \xe9 would open a three-byte UTF-8 sequence, but a space or the end of the
  // text follows, so it counts alone and five characters are five bytes. The last row asks for
  // more than there is and stops at the end of the text.
  const std::vector<Case> cases = {
      {"e\u0301x", 1, 3},                 // a combining accent stays with its letter
      {"a\r\nb", 2, 3},                  // CR LF is one character
      {"\xf0\x9f\x98\x80z", 1, 4},       // a four-byte character
      {"\xff\xfe", 1, 1},                 // bytes that start nothing
      {"\xe2\x82", 1, 1},                 // a sequence cut short
      {"\xc0\xaf", 1, 1},                 // an overlong form
      {"\xed\xa0\x80", 2, 2},             // an encoded surrogate
      {"caf\xe9 caf\xe9", 5, 5},          // Latin-1
      {"abc", 9, 3},
  };
  for (const Case& c : cases) {
    // The offset and the prefix must agree, since callers may measure with one and cut with the
    // other.
    EXPECT_EQ(vxmAICharEnd(c.text, c.n), c.end) << c.text;
    EXPECT_EQ(vxmAICharPrefix(c.text, c.n), c.text.substr(0, c.end)) << c.text;
  }
  EXPECT_EQ(vxmAICharCount("caf\xe9 \xff\xfe"), 7u);
  // The limit and the number kept are separate arguments. Three characters fit a limit of 3 and
  // stay whole; four exceed it, so one is kept and the mark added.
  EXPECT_EQ(vxmAICharCut("\xe9\xe9\xe9", 3, 1, "~"), "\xe9\xe9\xe9");
  EXPECT_EQ(vxmAICharCut("\xe9\xe9\xe9\xe9", 3, 1, "~"), "\xe9~");

  // A Latin-1 drawing in the prompt echo: head and tail are the text's own bytes.
  std::string latin1;
  while (latin1.size() < 2600) latin1 += "caf\xe9 ";
  // Five bytes a round stop at exactly 2600. No \xe9 is followed by a continuation byte, so bytes
  // and characters are equal in number, and byte offsets can be used for the expected head, tail
  // and 600 omitted.
  const std::size_t count = latin1.size();
  EXPECT_EQ(aiPromptLogPayload(latin1), latin1.substr(0, 1400) + "\n\u2026[" + std::to_string(count - 2000) +
                                            " chars omitted]\u2026\n" + latin1.substr(count - 600));
  // 1500 + 1 + 700 + 1 gives 2202 characters, so 202 are omitted. The tail is 600 characters but
  // 601 bytes, because its last letter takes two; a tail cut by bytes would lose one "b".
  const std::string mixed = std::string(1500, 'a') + "\xe9" + std::string(700, 'b') + "\u00e9";
  EXPECT_EQ(aiPromptLogPayload(mixed), std::string(1400, 'a') + "\n\u2026[202 chars omitted]\u2026\n" +
                                           std::string(599, 'b') + "\u00e9");
  // A stray byte counts as one character here too: 300 exceed the limit of 240, so 239 are kept
  // and the ellipsis takes the last place.
  EXPECT_EQ(aiShownToolResult(std::string(300, '\xe9')), std::string(239, '\xe9') + "\u2026");
  EXPECT_EQ(aiPromptPreview(std::string(700, '\x80'), 600).substr(0, 601), std::string(600, '\x80') + " ");
}

TEST(ConsoleRules, BusyPhrasesAndTheirRotation) {
  const std::vector<std::string> general = {
      "studying the composition",   "picking the right palette",  "tracing the first B\u00e9zier curves",
      "arranging light and shadow", "aligning the anchor points", "giving the scene some depth",
      "refining the details",       "one last touch on the gradients"};
  // Topic phrases come first and the general ones follow in fixed order. The head is taken by
  // value, so it can be extended and returned.
  const auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), general.begin(), general.end());
    return head;
  };
  // The flower is named before the sky, yet its phrase comes last: the order follows the rules'
  // own list, not the prompt's words.
  EXPECT_EQ(aiBusyPhrasesFor("draw a red flower under the night sky"),
            with({"painting the sky", "lighting up the stars", "opening the petals"}));
  // Italian words select phrases as well, and one prompt can match several topics.
  EXPECT_EQ(aiBusyPhrasesFor("Colori del tramonto"),
            with({"looking for the perfect colors", "mixing the colors of the sunset"}));
  // Keywords match inside longer words: "starting" brings in the star phrase and "seaside" the
  // water one.
  EXPECT_EQ(aiBusyPhrasesFor("starting by the seaside"), with({"working out the star's points", "rippling the water"}));
  EXPECT_EQ(aiBusyPhrasesFor("CITT\u00c0"), with({"raising the skyline"})) << "lower-cased beyond ASCII";
  EXPECT_EQ(aiBusyPhrasesFor("hello"), general);
  const std::vector<std::string> three = {"a", "b", "c"};
  // A phrase lasts five seconds and the list then wraps: 14 seconds is still the third phrase, 15
  // is back to the first. A negative time gives the first phrase.
  for (const auto& [seconds, want] : std::vector<std::pair<long long, std::string>>{
           {0, "a"}, {4, "a"}, {5, "b"}, {9, "b"}, {10, "c"}, {14, "c"}, {15, "a"}, {-3, "a"}})
    EXPECT_EQ(aiBusyPhrase(std::nullopt, three, seconds), want) << seconds;
  // An empty list falls back to a fixed word, so the rotation has no list length of zero to divide
  // by.
  EXPECT_EQ(aiBusyPhrase(std::nullopt, {}, 7), "Elaborating");
  // A status text wins over the rotation, which would have shown "b" at seven seconds.
  EXPECT_EQ(aiBusyPhrase(std::string("turn 2/12"), three, 7), "turn 2/12");
}

TEST(ConsoleRules, ActionDecoding) {
  struct Case {
    std::string reply;
    std::optional<VXMAIAction> want;
  };
  // Text or a code fence around a single object is tolerated, but two objects in one reply give
  // nothing rather than the first. A null field equals an absent one, while a wrongly typed one
  // rejects the whole reply. An action without its svg still decodes, so whoever uses the result
  // has to check for it.
  const std::vector<Case> cases = {
      {"```json\n{\"action\":\"insert\",\"svg\":\"<rect/>\"}\n```", VXMAIAction{"insert", "<rect/>", std::nullopt}},
      {"Here you go: {\"action\":\"none\",\"message\":\"hi\"} enjoy", VXMAIAction{"none", std::nullopt, "hi"}},
      {"} nothing {", std::nullopt},
      {"{\"action\":\"insert\",\"svg\":5}", std::nullopt},
      {"{\"action\":\"replace\"}", VXMAIAction{"replace", std::nullopt, std::nullopt}},
      {"{\"action\":\"none\",\"svg\":null,\"message\":null}", VXMAIAction{"none", std::nullopt, std::nullopt}},
      {"{\"action\":\"a\"} and {\"action\":\"b\"}", std::nullopt},
      {"{\"svg\":\"<svg/>\"}", std::nullopt},
      {"{\"action\":\"insert\",\"svg\":\"<svg", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(aiParseAction(c.reply), c.want) << c.reply;
}

TEST(ConsoleRules, FragmentsSizesAndMarkupSpans) {
  EXPECT_EQ(aiWrapSVGFragment("  <rect/><circle/> \n"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><rect/><circle/></svg>");
  // Text that already holds an svg element is trimmed but not wrapped, even when other words stand
  // before it.
  EXPECT_EQ(aiWrapSVGFragment(" text <svg><g/></svg> "), "text <svg><g/></svg>");
  using Size = std::optional<std::pair<long long, long long>>;
  // Fractions are cut off, not rounded, and a unit after the number is ignored. A zero width makes
  // the viewBox decide. Attribute names are looked for across the whole text, so "stroke-width"
  // supplies the 3 and the second svg tag the 9. A viewBox with a negative origin or with commas
  // gives no size.
  const std::vector<std::pair<std::string, Size>> sizes = {
      {"<svg width=\"800\" height=\"600.9\">", std::pair{800LL, 600LL}},
      {"<svg width=\"0\" height=\"5\" viewBox=\"0 0 1024 768\">", std::pair{1024LL, 768LL}},
      {"<svg viewBox='0 0 1024 768'>", std::pair{1024LL, 768LL}},
      {"<svg viewBox=\"-5 0 10 10\">", std::nullopt},
      {"<svg viewBox=\"0,0,10,10\">", std::nullopt},
      {"<svg width=\"100mm\" height=\"50\">", std::pair{100LL, 50LL}},
      {"<svg><rect stroke-width=\"3\"/></svg><svg height=\"9\">", std::pair{3LL, 9LL}},
      {"<svg width=\"1.2.3\" height=\"4\">", std::nullopt},
      {"<svg>", std::nullopt}};
  for (const auto& [svg, want] : sizes) EXPECT_EQ(aiSVGDocumentSize(svg), want) << svg;
  // A megabyte of one character where the viewBox's value runs (the long
  // value once overflowed the pattern matcher's stack) is read in one pass.
  for (const char c : {' ', '9', '.'}) {
    // Each run is glued to the 20. Spaces merely trail the value, so the size is still 10 by 20;
    // nines make a number too large to use, and points make a malformed one.
    const std::string run(1 << 20, c);
    EXPECT_EQ(aiSVGDocumentSize("<svg viewBox=\"0 0 10 20" + run + "\">"),
              c == ' ' ? Size(std::pair{10LL, 20LL}) : Size()) << c;
    // Without the closing quote there is no value to read, whichever character fills the run.
    EXPECT_EQ(aiSVGDocumentSize("<svg viewBox=\"0 0 10 20" + run), Size()) << c;
  }
  // The long run now stands before the tag, so the search for the attribute is put under load as
  // well as the reading of its value.
  EXPECT_EQ(aiSVGDocumentSize(std::string(1 << 20, '=') + "<svg viewBox='0 0 3 4'>"), Size(std::pair{3LL, 4LL}));
  // The span runs from the first opening tag to the last closing one, taking in the text between
  // two drawings. Tags in the wrong order or in capitals give nothing.
  EXPECT_EQ(aiSVGMarkupSpan("a <svg>1</svg> b <svg>2</svg> c"), "<svg>1</svg> b <svg>2</svg>");
  EXPECT_EQ(aiSVGMarkupSpan("</svg> then <svg>"), std::nullopt);
  EXPECT_EQ(aiSVGMarkupSpan("<SVG></SVG>"), std::nullopt);
}

TEST(ConsoleRules, SizesReadAlikeUnderADecimalCommaLocale) {
  // The name is copied because a later setlocale call may overwrite the buffer the pointer refers
  // to.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  // A failed setlocale leaves the locale as it was, so skipping at this point needs no restoring.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale";
  // Both sizes are read under the comma locale, which is restored before anything is compared. A
  // locale-bound number reader would stop at the point in "100.5" and leave ".5" in front of the
  // next value.
  const auto fromBox = aiSVGDocumentSize("<svg viewBox=\"0 0 100.5 50.25\">");
  const auto fromSize = aiSVGDocumentSize("<svg width=\"7.5\" height=\"8.9\">");
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(fromBox, (std::optional<std::pair<long long, long long>>{{100, 50}}));
  EXPECT_EQ(fromSize, (std::optional<std::pair<long long, long long>>{{7, 8}}));
}

TEST(ConsoleRules, ToolStepTexts) {
  EXPECT_EQ(aiTurnStatus(3), "turn 3/12");
  // The new tool name replaces the earlier one, so the turn prefix stays and names do not pile up
  // over the steps of a turn.
  EXPECT_EQ(aiToolStepStatus(std::string("turn 2/12 \u00b7 svg_list_elements"), "svg_select"), "turn 2/12 \u00b7 svg_select");
  EXPECT_EQ(aiToolStepStatus(std::nullopt, "svg_select"), " \u00b7 svg_select");
  EXPECT_EQ(aiShownToolResult(std::string(240, 'r')), std::string(240, 'r'));
  EXPECT_EQ(aiShownToolResult(std::string(241, 'r')), std::string(239, 'r') + "\u2026");
  // The cross needs a JSON object whose ok is the Boolean false. The string "false" and text that
  // is not JSON both get the arrow.
  for (const auto& [result, mark] : std::vector<std::pair<std::string, std::string>>{
           {R"({"ok":false,"error":"x"})", "  \u2717 "},
           {R"({"ok":true})", "  \u2192 "},
           {R"({"ok":"false"})", "  \u2192 "},
           {"plain", "  \u2192 "}})
    EXPECT_EQ(aiToolResultMark(result), mark) << result;
  EXPECT_EQ(aiToolArgumentsSummary(json::object(), 160), "{}");
}

TEST(ConsoleRules, AgentFirstMessageAtTheInlineLimit) {
  // The limit is inclusive: 20000 characters are sent inline, and one more replaces the document
  // with a hint naming the tools that can fetch it.
  const std::string atLimit(20000, 'x'), over(20001, 'x');
  EXPECT_EQ(aiAgentFirstMessage(atLimit, "go"), "Current SVG document:\n" + atLimit + "\n\nUser request: go");
  EXPECT_EQ(aiAgentFirstMessage(over, "go"),
            "The current document is large (20001 chars) \u2014 call svg_get_document or svg_list_elements when you "
            "need to inspect it.\n\nUser request: go");
  // An empty document is reported in the same words as one that could not be read.
  const std::string unread =
      "The document could not be read; inspect it with svg_get_document if you need it.\n\nUser request: go";
  EXPECT_EQ(aiAgentFirstMessage(std::nullopt, "go"), unread);
  EXPECT_EQ(aiAgentFirstMessage(std::string(), "go"), unread);
}

TEST(AgentWire, FirstMessagesWithAndWithoutImagesAndSystemPrompts) {
  const std::vector<VXMAIAttachment> image = {{"1", "image/jpeg", "QUJD", "a.jpg", ""}};
  EXPECT_EQ(aiAgentConversation(Provider::claude, "s", "t", {}), json::parse(R"([{"role":"user","content":"t"}])"));
  // Part order differs by provider: Claude and Gemini get the image before the text, OpenAI the
  // text before the image.
  EXPECT_EQ(aiAgentConversation(Provider::claude, "s", "t", image)[0]["content"],
            json::parse(R"([{"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"QUJD"}},
                           {"type":"text","text":"t"}])"));
  // For OpenAI the system prompt travels as the first message and is left out when empty. The
  // other two conversations omit it, and the request body carries it instead.
  EXPECT_EQ(aiAgentConversation(Provider::openai, "", "t", {}), json::parse(R"([{"role":"user","content":"t"}])"));
  EXPECT_EQ(aiAgentConversation(Provider::openai, "s", "t", image),
            json::parse(R"([{"role":"system","content":"s"},{"role":"user","content":[{"type":"text","text":"t"},
                           {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,QUJD"}}]}])"));
  EXPECT_EQ(aiAgentConversation(Provider::gemini, "s", "t", {}),
            json::parse(R"([{"role":"user","parts":[{"text":"t"}]}])"));
  EXPECT_EQ(aiAgentConversation(Provider::gemini, "s", "t", image)[0]["parts"][0],
            json::parse(R"({"inline_data":{"mime_type":"image/jpeg","data":"QUJD"}})"));

  const json conv = json::array();
  const json claude = aiAgentBody(Provider::claude, "m", "", conv);
  // An empty system prompt leaves the field out altogether, for Gemini as for Claude, rather than
  // sending an empty string.
  EXPECT_FALSE(claude.contains("system"));
  EXPECT_EQ(claude["max_tokens"], 32000);
  EXPECT_EQ(claude["tools"].size(), vxmAIToolTable().size());
  EXPECT_EQ(aiAgentBody(Provider::claude, "m", "s", conv)["system"], "s");
  EXPECT_FALSE(aiAgentBody(Provider::gemini, "m", "", conv).contains("system_instruction"));
  EXPECT_EQ(aiAgentBody(Provider::gemini, "m", "s", conv)["system_instruction"],
            json::parse(R"({"parts":[{"text":"s"}]})"));
  EXPECT_EQ(aiAgentBody(Provider::gemini, "m", "s", conv)["tools"][0]["function_declarations"], aiToolsForGemini());
  const json openai = aiAgentBody(Provider::openai, "m", "s", conv);
  // The "s" passed in is not put into this body, so an OpenAI prompt has to be given to
  // aiAgentConversation to be sent at all.
  EXPECT_EQ(openai.size(), 3u) << "model, messages and tools only";
  EXPECT_EQ(aiAgentHeaders(Provider::openai, "k"), (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer k"}}));
}

TEST(AgentWire, RepliesAndToolResultsPerProvider) {
  const json anthropic = json::parse(R"({"content":[{"type":"thinking","x":1},{"type":"text","text":" a "},
      {"type":"tool_use","id":"t1","name":"svg_select","input":{"ids":["r1"]}},{"type":"text","text":"b"}],
      "stop_reason":"tool_use"})");
  const VXMAIAgentReply a = aiReadAgentReply(Provider::claude, anthropic);
  // Text blocks are joined with a newline and the result is trimmed at its ends: " a " and "b"
  // lose the leading space but keep the one before the line break.
  EXPECT_EQ(a.text, "a \nb");
  ASSERT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(a.calls[0].id, "t1");
  EXPECT_EQ(a.turn, json({{"role", "assistant"}, {"content", anthropic["content"]}})) << "every block goes back";
  // A content entry that is not an object is passed over without an exception.
  EXPECT_TRUE(aiReadAgentReply(Provider::claude, json::parse(R"({"content":[1]})")).calls.empty());

  // OpenAI sends arguments as JSON text, which has to be parsed a second time. Missing arguments
  // and an array both become an empty object, so a tool still receives an object.
  const VXMAIAgentReply o = aiReadAgentReply(Provider::openai, json::parse(R"({"choices":[{"message":{"content":null,
      "tool_calls":[{"id":"c1","function":{"name":"n1","arguments":"{\"a\":1}"}},{"id":"c2","function":{"name":"n2"}},
      {"id":"c3","function":{"name":"n3","arguments":"[1]"}}]}}]})"));
  EXPECT_EQ(o.text, "");
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[0].input, json({{"a", 1}}));
  EXPECT_EQ(o.calls[1].input, json::object());
  EXPECT_EQ(o.calls[2].input, json::object());
  // An OpenAI reply without a usable message throws, whereas the Gemini reply with no candidates
  // below yields an empty list of calls.
  for (const char* bad : {R"({})", R"({"choices":[]})", R"({"choices":[{"nomessage":1}]})", R"({"choices":[1]})"})
    EXPECT_THROW(aiReadAgentReply(Provider::openai, json::parse(bad)), VXMAIError) << bad;

  // One part can hold both text and a call, and both must be read.
  const VXMAIAgentReply g = aiReadAgentReply(Provider::gemini, json::parse(R"({"candidates":[{"content":{"role":"x",
      "parts":[{"text":"hi","functionCall":{"name":"f"}}]}}]})"));
  EXPECT_EQ(g.text, "hi");
  ASSERT_EQ(g.calls.size(), 1u);
  EXPECT_EQ(g.calls[0].input, json::object()) << "no args: an empty input";
  // The role "x" in the reply is replaced by "model" in the turn kept for the conversation.
  EXPECT_EQ(g.turn["role"], "model");
  EXPECT_TRUE(aiReadAgentReply(Provider::gemini, json::parse(R"({"candidates":[]})")).calls.empty());

  const std::string failed = R"({"ok":false,"error":"no"})";
  const VXMAIAgentCall call{"t1", "svg_select", json::object()};
  // Three kinds of result: a JSON object that reports failure, plain text, and valid JSON that is
  // not an object.
  const std::vector<std::pair<VXMAIAgentCall, std::string>> results = {{call, failed}, {call, "plain"}, {call, "[1]"}};
  json c = json::array();
  aiAppendToolResults(Provider::claude, c, results);
  // Claude takes all three results as blocks of a single message, while OpenAI below gets one
  // message per result.
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]["content"][0], json::parse(R"({"type":"tool_result","tool_use_id":"t1","content":"{\"ok\":false,\"error\":\"no\"}","is_error":true})"));
  EXPECT_EQ(c[0]["content"][1]["is_error"], false);
  json o2 = json::array();
  aiAppendToolResults(Provider::openai, o2, results);
  ASSERT_EQ(o2.size(), 3u);
  EXPECT_EQ(o2[0], json({{"role", "tool"}, {"tool_call_id", "t1"}, {"content", failed}}));
  json g2 = json::array();
  aiAppendToolResults(Provider::gemini, g2, results);
  // Gemini's response field is given an object: a result that parses to one goes in as parsed, and
  // the others are wrapped as text under "result". That includes "[1]", which stays a string.
  EXPECT_EQ(g2[0]["parts"][0]["functionResponse"]["response"], json::parse(failed));
  EXPECT_EQ(g2[0]["parts"][1]["functionResponse"]["response"], json({{"result", "plain"}}));
  EXPECT_EQ(g2[0]["parts"][2]["functionResponse"]["response"], json({{"result", "[1]"}}));
}

TEST(AgentWire, GeminiReducesSchemasAndSkipsEmptyProperties) {
  VXMAITool bare{"t0", "none", json::object(), "", false};
  VXMAITool empty{"t1", "empty", json::parse(R"({"type":"object","properties":{}})"), "", false};
  // Covers the reduction in one schema: types go to upper case, also inside items; minimum,
  // default and format are dropped; and the property "bad" disappears because its value is not an
  // object.
  VXMAITool listy{"t2", "list",
                  json::parse(R"({"type":"object","required":["ids"],"properties":{"ids":{"type":"array",
                     "description":"d","items":{"type":"string"}},"mode":{"type":"string","enum":["a","b"],
                     "minimum":3},"bad":5,"n":{"type":"integer","default":1,"format":"x"}}})"),
                  "", false};
  // No schema and a schema with empty properties give the same outcome: the parameters key is
  // absent.
  EXPECT_EQ(geminiFunctionDeclaration(bare), json({{"name", "t0"}, {"description", "none"}}));
  EXPECT_EQ(geminiFunctionDeclaration(empty), json({{"name", "t1"}, {"description", "empty"}}));
  EXPECT_EQ(geminiFunctionDeclaration(listy)["parameters"],
            json::parse(R"({"type":"OBJECT","required":["ids"],"properties":{"ids":{"type":"ARRAY","description":"d",
               "items":{"type":"STRING"}},"mode":{"type":"STRING","enum":["a","b"]},"n":{"type":"INTEGER"}}})"));
  for (const json& decl : aiToolsForGemini()) {
    const VXMAITool* tool = vxmAITool(decl["name"].get<std::string>());
    // Stops the test before the pointer is dereferenced if a declared name has no entry in the
    // tool table.
    ASSERT_TRUE(tool);
    EXPECT_EQ(decl, geminiFunctionDeclaration(*tool));
  }
}

}  // namespace
