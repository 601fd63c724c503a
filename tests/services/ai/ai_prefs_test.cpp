// Model resolution, the model-list picks and the key test against loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/qt/user_defaults.h"
#include "services/ai/ai_prefs.h"
#include "tests/services/ai/ai_wire_server.h"

namespace {

using P = VXMAIPrefs::Provider;
using nlohmann::json;

// Checks how a provider is read from the settings, how the newest model is picked from a list
// reply, how long a resolved model stays cached, what the key test answers and how the advisor
// rules are appended. Two builders shape model-list replies; the pick tests pass them straight in,
// and a cache test serves one over loopback HTTP. The fixture points three providers at one
// scripted server and has its own defaults object, so cached names and dates are planted by hand
// before resolveModel runs.
json aiPrefsIds(const std::vector<std::string>& ids) {
  json data = json::array();
  for (const std::string& id : ids) data.push_back({{"id", id}});
  return {{"data", data}};
}

json aiPrefsGemini(const std::vector<std::pair<std::string, bool>>& models) {
  json list = json::array();
  // A false flag lists only embedContent, which makes the model one that cannot write text and
  // must not be picked.
  for (const auto& [name, generates] : models)
    list.push_back({{"name", name},
                    {"supportedGenerationMethods", generates ? json{"countTokens", "generateContent"} : json{"embedContent"}}});
  return {{"models", list}};
}

TEST(AIPrefsProvider, OnlyTheExactRawValueNamesAProvider) {
  platform::UserDefaults defaults{""};
  // The match is case-sensitive and untrimmed: "Claude" and " gemini" name nobody, and what names
  // nobody reads as native.
  for (const auto& [raw, provider] : std::vector<std::pair<std::string, P>>{
           {"Claude", P::native}, {"", P::native}, {" gemini", P::native}, {"gemini", P::gemini}, {"openai", P::openai}}) {
    defaults.set_string("VXMAIProvider", raw);
    EXPECT_EQ(VXMAIPrefs::provider(defaults), provider) << raw;
  }
  EXPECT_EQ(VXMAIPrefs::allCases.size(), 4u);
  EXPECT_EQ(VXMAIPrefs::allCases.front(), P::native);
}

TEST(AIPrefsPicks, TheNewestFlagshipOfEachList) {
  // The names read as {4}, {4, 1} and {4, 5}, since the long date at the end is not a version
  // piece. The sonnet's 9 does not count, because only opus names compete.
  EXPECT_EQ(VXMAIPrefs::latestClaudeModel(aiPrefsIds({"claude-opus-4-20250514", "claude-opus-4-1-20250805",
                                                      "claude-opus-4-5", "claude-sonnet-9"})),
            "claude-opus-4-5");
  // Both names read as {4, 5}; the tie goes to the dated one, which is also first in the list
  // here.
  EXPECT_EQ(VXMAIPrefs::latestClaudeModel(aiPrefsIds({"claude-opus-4-5-20251101", "claude-opus-4-5"})),
            "claude-opus-4-5-20251101");
  EXPECT_EQ(VXMAIPrefs::latestClaudeModel(aiPrefsIds({"claude-opus-latest"})), std::nullopt);
  EXPECT_EQ(VXMAIPrefs::latestOpenAIModel(aiPrefsIds({"gpt-4.1", "gpt-5", "gpt-5.1-mini", "gpt-4o", "gpt-5.2"})),
            "gpt-5.2");
  EXPECT_EQ(VXMAIPrefs::latestOpenAIModel(json{{"data", "nope"}}), std::nullopt);

  // The tts variant has the highest number, 3.1, but is passed over, so 3 beats 2.5. The answer
  // comes back without its "models/" prefix.
  const std::vector<std::pair<std::string, bool>> three = {
      {"models/gemini-2.5-pro", true}, {"models/gemini-3-pro-preview", true}, {"models/gemini-3.1-pro-preview-tts", true}};
  EXPECT_EQ(VXMAIPrefs::latestGeminiModel(aiPrefsGemini(three)), "gemini-3-pro-preview");
  auto withStable = three;
  // The preview and the stable name share version 3, and the stable one wins although it comes
  // last.
  withStable.push_back({"models/gemini-3-pro", true});
  EXPECT_EQ(VXMAIPrefs::latestGeminiModel(aiPrefsGemini(withStable)), "gemini-3-pro");
  EXPECT_EQ(VXMAIPrefs::latestGeminiModel(
                aiPrefsGemini({{"models/gemini-2.5-flash-lite", true}, {"models/gemini-2.5-flash", true}})),
            "gemini-2.5-flash");
  EXPECT_EQ(VXMAIPrefs::latestGeminiModel(aiPrefsGemini({{"models/gemini-9-pro", false}, {"models/gemini-2-pro", true}})),
            "gemini-2-pro");
}

TEST(AIPrefsPicks, VersionsReadUpToTheFirstPieceThatIsNoSmallInteger) {
  using V = std::vector<long long>;
  EXPECT_EQ(VXMAIPrefs::modelVersion("4-1-20250805", '-'), (V{4, 1}));
  // Empty pieces are skipped instead of ending the read, so stray separators do no harm.
  EXPECT_EQ(VXMAIPrefs::modelVersion("--4--5-", '-'), (V{4, 5}));
  // Signs are accepted; "x" ends the read, so the 7 behind it is never reached.
  EXPECT_EQ(VXMAIPrefs::modelVersion("+3.-2.x.7", '.'), (V{3, -2}));
  EXPECT_EQ(VXMAIPrefs::modelVersion("latest", '-'), V{});
  EXPECT_TRUE(VXMAIPrefs::isNewerVersion({4, 5}, {4, 1, 9}));
  // A trailing zero does not make a version newer than the shorter one.
  EXPECT_FALSE(VXMAIPrefs::isNewerVersion({5, 0}, {5}));
  EXPECT_FALSE(VXMAIPrefs::isNewerVersion({5}, {5}));
}

struct AIPrefsModels : ::testing::Test {
  AIWireServer server;
  platform::UserDefaults defaults{""};
  void SetUp() override {
    for (P p : {P::claude, P::openai, P::gemini}) vxmSetAIProviderBase(p, server.base());
  }
  void TearDown() override {
    // The override outlives the fixture, while the server it names is destroyed right after this,
    // so it has to be cleared for later tests.
    for (P p : {P::claude, P::openai, P::gemini}) vxmSetAIProviderBase(p, "");
  }
};

TEST_F(AIPrefsModels, TheCacheHoldsForJustUnderADay) {
  server.answer(200, aiPrefsIds({"claude-opus-7"}).dump());
  defaults.set_string("VXMAIResolvedModel.claude", " claude-opus-6 ");
  // One second short of a day still counts as fresh: the stored name is returned trimmed and no
  // request goes out. At 86400 seconds, below, the list is fetched again.
  defaults.set_date("VXMAIResolvedModelAt.claude", platform::Clock::now() - std::chrono::seconds(86399));
  EXPECT_EQ(VXMAIPrefs::resolveModel(P::claude, "k", defaults), "claude-opus-6");
  EXPECT_TRUE(server.requests().empty());

  defaults.set_date("VXMAIResolvedModelAt.claude", platform::Clock::now() - std::chrono::seconds(86400));
  EXPECT_EQ(VXMAIPrefs::resolveModel(P::claude, "k", defaults), "claude-opus-7");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/v1/models");
  EXPECT_EQ(server.requests()[0].header("x-api-key"), "k");
  EXPECT_EQ(defaults.string("VXMAIResolvedModel.claude"), "claude-opus-7");
  EXPECT_EQ(VXMAIPrefs::resolveModel(P::claude, "k", defaults), "claude-opus-7");
  EXPECT_EQ(server.requests().size(), 1u) << "the fresh cache answers";
}

TEST_F(AIPrefsModels, AFailedListFallsBackToTheStaleCacheOrTheDefault) {
  server.answer(500, "{}");
  for (P p : {P::claude, P::openai, P::gemini}) EXPECT_EQ(VXMAIPrefs::resolveModel(p, "k", defaults), VXMAIPrefs::defaultModel(p));
  // The default is handed out but not stored, so it cannot pass for a resolved model later.
  EXPECT_FALSE(defaults.contains("VXMAIResolvedModel.claude"));
  EXPECT_EQ(VXMAIPrefs::defaultModel(P::claude), "claude-opus-5");
  EXPECT_EQ(VXMAIPrefs::defaultModel(P::openai), "gpt-5.6");
  EXPECT_EQ(VXMAIPrefs::defaultModel(P::gemini), "gemini-3.1-pro-preview");
  EXPECT_EQ(VXMAIPrefs::resolveModel(P::native, "", defaults), "auto");

  // Cut to whole milliseconds so that the equality check on the stored date does not depend on
  // finer digits surviving the round trip.
  const platform::TimePoint stale = std::chrono::floor<std::chrono::milliseconds>(platform::Clock::now() - std::chrono::hours(48));
  defaults.set_string("VXMAIResolvedModel.gemini", "gemini-old");
  defaults.set_date("VXMAIResolvedModelAt.gemini", stale);
  // Valid JSON with status 200 still counts as a failed list when it is an array and not an
  // object.
  server.answer(200, "[1, 2]");
  EXPECT_EQ(VXMAIPrefs::resolveModel(P::gemini, "k", defaults), "gemini-old");
  EXPECT_EQ(defaults.date("VXMAIResolvedModelAt.gemini"), stale) << "a failed refresh keeps the date";
  const auto seen = server.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().path, "/v1beta/models");
}

TEST_F(AIPrefsModels, TheKeyTestsVerdicts) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> verdict;
  };
  // No verdict means the key was accepted. A 401 gets its own sentence, a 400 shows the server's
  // message, and an empty body leaves only the status.
  for (const Case& c : std::vector<Case>{{200, "{}", std::nullopt},
                                         {401, R"({"error":{"type":"auth"}})", "Invalid or unauthorized key (HTTP 401)."},
                                         {429, "", "HTTP 429."},
                                         {400, R"({"error":{"message":"API key not valid."}})", "API key not valid."}}) {
    server.answer(c.status, c.body);
    EXPECT_EQ(VXMAIPrefs::testKey(P::openai, " sk-1 "), c.verdict) << c.status;
  }
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-1");
  const size_t before = server.requests().size();
  // A key that is blank after trimming is refused before anything is sent, so the request count
  // must not move.
  EXPECT_EQ(VXMAIPrefs::testKey(P::claude, "   "), "Enter a key first.");
  EXPECT_EQ(server.requests().size(), before);
  vxmSetAIProviderBase(P::gemini, "http://no-such-host.invalid");
  const std::optional<std::string> unreachable = VXMAIPrefs::testKey(P::gemini, "k");
  ASSERT_TRUE(unreachable);
  // Finding the text at position 0 is a prefix test; the reason after the dash is left open
  // because it depends on the machine's resolver.
  EXPECT_EQ(unreachable->rfind("Network error: could not reach no-such-host.invalid \u2014 ", 0), 0u) << *unreachable;
}

TEST(AIPrefsAdvisor, TheRulesAreAppendedOnce) {
  const std::string once = VXMAIPrefs::withAdvisorRules("Base.");
  EXPECT_EQ(once.rfind("Base.\n- OUTPUT (CRITICAL): ", 0), 0u);
  EXPECT_NE(once.find("\n- LANGUAGE (CRITICAL): "), std::string::npos);
  EXPECT_EQ(VXMAIPrefs::withAdvisorRules(once), once);
  // A prompt that already spells out its own "action" answer form must not get the OUTPUT rule on
  // top.
  const std::string own = VXMAIPrefs::withAdvisorRules("Answer as {\"action\": ...}.");
  EXPECT_EQ(own.find("- OUTPUT"), std::string::npos);
}

}  // namespace
