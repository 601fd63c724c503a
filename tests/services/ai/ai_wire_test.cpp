// The AI wire against loopback servers: the retrying send, the network
// sentences, the provider bodies and replies, the backend request.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/feedback/feedback_backend.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_backend.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_log.h"
#include "services/ai/ai_prefs.h"
#include "tests/services/ai/ai_wire_server.h"

namespace {

using P = VXMAIPrefs::Provider;
using nlohmann::json;

// Records the retry waits and log lines, sleeps not at all, fixes the jitter at 0.5.
struct AIWireRecorder {
  // Guards waits and lines while the hooks append to them. The tests read both directly, after the
  // call under test has returned.
  std::mutex mutex;
  std::vector<double> waits;
  std::vector<std::string> lines;
  AIWireRecorder() {
    vxmSetAIRetrySleep([this](double s, VXMAICancel* cancel) {
      std::lock_guard lock(mutex);
      waits.push_back(s);
      // The answer tells the client whether to go on: true after a full wait, false once the call
      // has been cancelled.
      return !(cancel && cancel->cancelled());
    });
    vxmSetAIRetryJitter([] { return 0.5; });
    vxmSetAILogObserver([this](std::string_view level, std::string_view text) {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(level) + ": " + std::string(text));
    });
  }
  ~AIWireRecorder() {
    // The hooks hold a pointer to this object and are set through free functions, so they must be
    // cleared before its members go away.
    vxmSetAIRetrySleep({});
    vxmSetAIRetryJitter({});
    vxmSetAILogObserver({});
  }
};

VXMHTTPRequest aiWireGet(const std::string& url, long timeout = 10) {
  VXMHTTPRequest r;
  r.url = url;
  r.timeoutSeconds = timeout;
  return r;
}

// Gives the sentence of a VXMAIError. A call that throws nothing yields a marker text, so the
// comparison fails with something readable; other exceptions pass through.
std::string aiWireErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const VXMAIError& e) {
    return e.localizedDescription();
  }
  return "<no error>";
}

TEST(AIWireSend, TransientStatusesRetryWithGrowingWaitsThenHandBackTheLastReply) {
  AIWireRecorder rec;
  AIWireServer server;
  server.answer(503, "<html>busy</html>");
  const VXMAIReply reply = VXMAIClient::send(aiWireGet(server.base() + "/x"), 3);
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(server.requests().size(), 3u);
  // Three attempts have two waits between them: 2 + 0.5 and 4 + 0.5, the half being the recorder's
  // jitter. The log lines show the same waits as 2s and 4s.
  EXPECT_EQ(rec.waits, (std::vector<double>{2.5, 4.5}));
  ASSERT_EQ(rec.lines.size(), 2u);
  EXPECT_EQ(rec.lines[0], "warning: [AIConsole] HTTP 503 (transient) \u2014 retry 1/2 in 2s");
  EXPECT_EQ(rec.lines[1], "warning: [AIConsole] HTTP 503 (transient) \u2014 retry 2/2 in 4s");
}

TEST(AIWireSend, FinalStatusesAndOneAttemptAreNotRetried) {
  AIWireRecorder rec;
  AIWireServer server;
  // 404 and 200 are final although two more attempts are allowed; 503 could be retried but has
  // only the one attempt.
  for (const auto& [status, attempts] : std::vector<std::pair<int, int>>{{404, 3}, {200, 3}, {503, 1}}) {
    server.seen.clear();
    server.answer(status, "{}");
    EXPECT_EQ(VXMAIClient::send(aiWireGet(server.base()), attempts).status, status);
    EXPECT_EQ(server.requests().size(), 1u) << status;
  }
  EXPECT_TRUE(rec.waits.empty());
  EXPECT_TRUE(rec.lines.empty());
}

TEST(AIWireSend, RetryAfterRaisesTheWaitOnlyWhenItReadsAsAFiniteNumber) {
  struct Case {
    const char* value;
    double wait;
  };
  // The usual first wait is 2.5. A header of 30 raises it, 120 is cut to 60, and 1 is below it and
  // changes nothing. Not-a-number, infinities, a date and "30s" are ignored, so a header cannot
  // cause an endless wait.
  for (const Case& c : std::vector<Case>{{"30", 30}, {"120", 60}, {"1", 2.5}, {"nan", 2.5}, {"inf", 2.5},
                                         {"-inf", 2.5}, {"Wed, 21 Oct 2015 07:28:00 GMT", 2.5}, {"30s", 2.5}}) {
    AIWireRecorder rec;
    AIWireServer server;
    server.answer([&](const httplib::Request&, httplib::Response& res, int i) {
      // Only the first request gets the 429, so there is exactly one wait to compare.
      res.status = i == 0 ? 429 : 200;
      res.set_header("Retry-After", c.value);
      res.set_content("{}", "application/json");
    });
    EXPECT_EQ(VXMAIClient::send(aiWireGet(server.base()), 3).status, 200);
    EXPECT_EQ(rec.waits, std::vector<double>{c.wait}) << c.value;
  }
}

TEST(AIWireSend, TimeOutsAreRetriedThenReadAsOneSentence) {
  AIWireRecorder rec;
  AIWireServer server;
  server.answer([](const httplib::Request&, httplib::Response& res, int) {
    // The reply takes 1.5 seconds against a time-out of 1 second, so each attempt times out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("{}", "application/json");
  });
  const std::string error = aiWireErrorOf([&] { VXMAIClient::send(aiWireGet(server.base() + "/slow", 1), 3); });
  EXPECT_EQ(error,
            "Network error: could not reach 127.0.0.1 \u2014 the request timed out. Check your internet connection, "
            "and any VPN, proxy or firewall that may block 127.0.0.1, then try again.");
  // Three attempts leave two log lines: a line is written for a retry, and the last failure is
  // reported through the error instead.
  ASSERT_EQ(rec.lines.size(), 2u);
  EXPECT_EQ(rec.lines[0], "warning: [AIConsole] transport failure -1001 reaching 127.0.0.1 \u2014 retry 1/2 in 2s");
  EXPECT_EQ(rec.lines[1], "warning: [AIConsole] transport failure -1001 reaching 127.0.0.1 \u2014 retry 2/2 in 4s");
}

TEST(AIWireSend, TransportFailuresReadAsTheirKindsSentence) {
  AIWireRecorder rec;
  int closedPort = 0;
  {
    AIWireServer gone;
    // The port is taken from a server that is destroyed at the end of this block, so nothing
    // listens there when the request is sent.
    closedPort = gone.port;
  }
  AIWireServer tls(true);
  struct Case {
    std::string url;
    std::string reason;
    size_t retries;
    long timeout = 5;
  };
  // The name lookup is the machine's resolver's to answer: it is given the
  // time a slow resolver on a loaded machine may take, so that its answer,
  // not the request's time-out, decides the sentence.
  for (const Case& c : std::vector<Case>{
           {"http://127.0.0.1:" + std::to_string(closedPort) + "/", "the connection was refused", 2},
           {tls.base(true) + "/v1/messages", "the secure connection failed", 2},
           {"http://no-such-host.invalid/", "its hostname could not be resolved (DNS)", 2, 30},
       }) {
    rec.lines.clear();
    const std::string error = aiWireErrorOf([&] { VXMAIClient::send(aiWireGet(c.url, c.timeout), 3); });
    // Looks only for the reason between the dash and the full stop, so one check serves all three
    // hosts.
    EXPECT_NE(error.find(" \u2014 " + c.reason + ". "), std::string::npos) << error;
    EXPECT_EQ(rec.lines.size(), c.retries) << c.url;
  }
  EXPECT_TRUE(tls.requests().empty()) << "nothing is sent over an untrusted connection";
  // No host: the message names the endpoint generically.
  EXPECT_EQ(VXMAIClient::networkErrorMessage(VXMURLError(kVXMURLTimedOut, "x"), std::nullopt),
            "Network error: could not reach the AI endpoint \u2014 the request timed out. Check your internet "
            "connection, and any VPN, proxy or firewall that may block the AI endpoint, then try again.");
  // An exception that is not a URL error keeps its own text, and the address given with it is not
  // used.
  EXPECT_EQ(VXMAIClient::networkErrorMessage(std::runtime_error("plain"), "http://h/"), "plain");
  // Being offline or cancelled is not worth another attempt, while a bad server response is.
  EXPECT_FALSE(VXMAIClient::isTransient(VXMURLError(kVXMURLNotConnectedToInternet, "x")));
  EXPECT_FALSE(VXMAIClient::isTransient(VXMURLError(kVXMURLCancelled, "x")));
  EXPECT_TRUE(VXMAIClient::isTransient(VXMURLError(kVXMURLBadServerResponse, "x")));
}

TEST(AIWireSend, ARedirectIsNotFollowed) {
  AIWireRecorder rec;
  AIWireServer other;
  AIWireServer server;
  // The redirect points to a second server. Following it would carry the x-api-key header there,
  // so the 302 must come back as an ordinary API error and the other server must see nothing.
  server.answer([&](const httplib::Request&, httplib::Response& res, int) {
    res.status = 302;
    res.set_header("Location", other.base() + "/stolen");
  });
  const std::string error = aiWireErrorOf(
      [&] { VXMAIClient::postJSON(server.base() + "/v1/messages", {{"x-api-key", "sk-secret"}}, json::object()); });
  EXPECT_EQ(error, "AI (302): HTTP 302");
  EXPECT_TRUE(other.requests().empty());
}

TEST(AIWireSend, AReplyOverTheBoundEndsAsNoUsableContent) {
  AIWireServer server;
  server.answer([](const httplib::Request&, httplib::Response& res, int) {
    // One byte over the limit, the smallest reply that has to be turned down.
    res.set_content(std::string(kVXMAIMaxReplyBytes + 1, 'a'), "application/json");
  });
  // Starts as a different kind, so the last check passes only if the catch block really ran and
  // read badResponse.
  VXMAIError::Kind kind = VXMAIError::Kind::api;
  try {
    VXMAIClient::send(aiWireGet(server.base()), 1);
    ADD_FAILURE() << "no error";
  } catch (const VXMAIError& e) {
    kind = e.kind();
    EXPECT_EQ(e.localizedDescription(), "The model returned no usable content.");
  }
  EXPECT_EQ(kind, VXMAIError::Kind::badResponse);
}

TEST(AIWireSend, ACancelledWaitEndsTheCallWithTheCancellation) {
  AIWireServer server;
  server.answer(503, "{}");
  VXMAICancel cancel;
  // Cancels while the retry is waiting and then returns what waitFor says about a cancelled call.
  // The client has to end with the cancellation and not send a second request.
  vxmSetAIRetrySleep([](double, VXMAICancel* c) {
    c->cancel();
    return c->waitFor(10);
  });
  EXPECT_THROW(VXMAIClient::send(aiWireGet(server.base()), 3, &cancel), VXMAICancelled);
  // This test sets the hook without the recorder, so it must clear it itself or later tests would
  // be cancelled on their first retry.
  vxmSetAIRetrySleep({});
  EXPECT_EQ(server.requests().size(), 1u);
}

// --- Provider requests ---

struct AIWireProviders : ::testing::Test {
  AIWireRecorder rec;
  AIWireServer server;
  platform::UserDefaults defaults{""};
  // The backend's ingest key is read from a store of this test's own: an
  // earlier test's key moved into the process's store would answer first.
  std::unique_ptr<platform::KeyStore> feedbackKeys = platform::make_memory_key_store();
  void SetUp() override {
    vxmSetFeedbackKeyStore(feedbackKeys.get());
    for (P p : {P::claude, P::openai, P::gemini}) {
      vxmSetAIProviderBase(p, server.base());
      // A model name with a fresh date is planted for each provider, so complete() sends its one
      // request without first asking for the model list. The tests that count requests rely on
      // this.
      defaults.set_string("VXMAIResolvedModel." + std::string(VXMAIPrefs::rawValue(p)), "m-1");
      defaults.set_date("VXMAIResolvedModelAt." + std::string(VXMAIPrefs::rawValue(p)), platform::Clock::now());
    }
  }
  void TearDown() override {
    for (P p : {P::claude, P::openai, P::gemini}) vxmSetAIProviderBase(p, "");
    // The setter received a raw pointer to a store the fixture owns, so it is cleared before that
    // store is destroyed.
    vxmSetFeedbackKeyStore(nullptr);
  }
};

TEST_F(AIWireProviders, OneShotBodiesPathsAndHeadersPerProvider) {
  const std::vector<VXMAIAttachment> two = {{"1", "image/png", "AAA=", "a.png", ""},
                                            {"2", "image/jpeg", "BBB=", "b.jpg", ""}};
  struct Case {
    P provider;
    std::string system;
    bool attachments;
    std::string path, header, headerValue;
    json body;
  };
  // The cases pin where the formats differ. An empty system text leaves its field out. Without
  // attachments the Claude and OpenAI content is a plain string, with them a list. Images come
  // before the text for Claude and Gemini, but after it for OpenAI, where the system text is a
  // message of its own. Only the Claude body carries max_tokens.
  const std::vector<Case> cases = {
      {P::claude, "", false, "/v1/messages", "x-api-key", "sk-1",
       {{"model", "m-1"}, {"max_tokens", 64000}, {"messages", {{{"role", "user"}, {"content", "hi"}}}}}},
      {P::claude, "S", true, "/v1/messages", "anthropic-version", "2023-06-01",
       {{"model", "m-1"},
        {"max_tokens", 64000},
        {"system", "S"},
        {"messages",
         {{{"role", "user"},
           {"content",
            {{{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", "AAA="}}}},
             {{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", "BBB="}}}},
             {{"type", "text"}, {"text", "hi"}}}}}}}}},
      {P::openai, "", false, "/v1/chat/completions", "Authorization", "Bearer sk-1",
       {{"model", "m-1"}, {"messages", {{{"role", "user"}, {"content", "hi"}}}}}},
      {P::openai, "S", true, "/v1/chat/completions", "Authorization", "Bearer sk-1",
       {{"model", "m-1"},
        {"messages",
         {{{"role", "system"}, {"content", "S"}},
          {{"role", "user"},
           {"content",
            {{{"type", "text"}, {"text", "hi"}},
             {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,AAA="}}}},
             {{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64,BBB="}}}}}}}}}}},
      {P::gemini, "", false, "/v1beta/models/m-1:generateContent", "x-goog-api-key", "sk-1",
       {{"contents", {{{"parts", {{{"text", "hi"}}}}}}}}},
      {P::gemini, "S", true, "/v1beta/models/m-1:generateContent", "x-goog-api-key", "sk-1",
       {{"contents",
         {{{"parts",
            {{{"inline_data", {{"mime_type", "image/png"}, {"data", "AAA="}}}},
             {{"inline_data", {{"mime_type", "image/jpeg"}, {"data", "BBB="}}}},
             {{"text", "hi"}}}}}}},
        {"system_instruction", {{"parts", {{{"text", "S"}}}}}}}},
  };
  // One reply holds the answer in all three providers' shapes, so the same server script serves
  // each case and each reader takes its own part.
  server.answer(200, R"({"content":[{"type":"text","text":"ok"}],
                         "choices":[{"message":{"content":"ok"}}],
                         "candidates":[{"content":{"parts":[{"text":"ok"}]}}]})");
  for (const Case& c : cases) {
    server.seen.clear();
    EXPECT_EQ(VXMAIClient::complete(c.provider, "sk-1", c.system, "hi", c.attachments ? two : std::vector<VXMAIAttachment>{},
                                    defaults),
              "ok");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, c.path);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header(c.header), c.headerValue);
    // Comparing parsed JSON ignores key order but still fails on a field too many or too few.
    EXPECT_EQ(json::parse(seen[0].body), c.body) << c.path << " " << c.system;
  }
}

TEST_F(AIWireProviders, RepliesAndErrorsReadAsTheirSentences) {
  struct Case {
    P provider;
    int status;
    std::string body;
    std::string expected;  // the text, or "!" + the error sentence
  };
  // Added only to transient statuses: the 503 case ends with it, the 401 and 404 cases do not.
  const std::string congestion = " \u2014 temporary congestion upstream (already retried); try again in a moment";
  // Claude text blocks and Gemini parts are joined and entries without text skipped, while OpenAI
  // uses just the first choice. A reply stopped by max_tokens is an error even though it holds
  // text. An error may be a plain string or an object with a message; without either, the status
  // stands in.
  const std::vector<Case> cases = {
      {P::claude, 200, R"({"content":[{"type":"text","text":"A"},{"type":"tool_use"},{"type":"text","text":"B"}]})", "AB"},
      {P::claude, 200, R"({"stop_reason":"max_tokens","content":[{"type":"text","text":"A"}]})",
       "!Reply truncated: the model hit its output limit (max_tokens). Try a simpler request or a smaller document."},
      {P::claude, 200, "not json", "!The model returned no usable content."},
      {P::claude, 200, R"({"content":[{"type":"text","text":""}]})", "!The model returned no usable content."},
      {P::openai, 200, R"({"choices":[{"message":{"content":"X"}},{"message":{"content":"Y"}}]})", "X"},
      {P::openai, 200, R"({"choices":[]})", "!The model returned no usable content."},
      {P::gemini, 200, R"({"candidates":[{"content":{"parts":[{"text":"G"},{"x":1},{"text":"H"}]}}]})", "GH"},
      {P::gemini, 404, R"({"error":"no such model"})", "!AI (404): no such model"},
      {P::openai, 404, R"({"error":{"code":1}})", "!AI (404): HTTP 404"},
      {P::claude, 401, R"({"error":{"message":"key rejected"}})", "!AI (401): key rejected"},
      {P::claude, 503, "<html>down</html>", "!AI (503): HTTP 503" + congestion},
  };
  for (const Case& c : cases) {
    server.answer(c.status, c.body);
    std::string got;
    try {
      got = VXMAIClient::complete(c.provider, "sk-live-123", "", "hi", {}, defaults);
    } catch (const VXMAIError& e) {
      // The mark keeps an error sentence from passing for a model's reply with the same words.
      got = "!" + e.localizedDescription();
    }
    EXPECT_EQ(got, c.expected) << c.body;
  }
  // The retried 503 case is what fills the log here; none of its lines may contain the user's key.
  for (const std::string& line : rec.lines) EXPECT_EQ(line.find("sk-live-123"), std::string::npos) << line;
}

TEST_F(AIWireProviders, AGeminiModelIdTravelsAsOnePathSegment) {
  server.answer(200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})");
  // Unencoded, the slashes and the question mark would change which address is called. As one
  // segment they become %2F and %3F, the space becomes %20 and the dots stay.
  defaults.set_string("VXMAIResolvedModel.gemini", "gemini x/../y?z");
  EXPECT_EQ(VXMAIClient::complete(P::gemini, "k", "", "hi", {}, defaults), "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  // Compares the target as sent, because path is already decoded and would hide whether the
  // encoding took place.
  EXPECT_EQ(server.requests()[0].target, "/v1beta/models/gemini%20x%2F..%2Fy%3Fz:generateContent");
}

// --- The maker's backend ---

TEST_F(AIWireProviders, NativeGoesToTheBackendWithBothHeadersAndModelAuto) {
  // The blank and the line break around the address must be trimmed before /ai is added to it.
  defaults.set_string("VXMFeedbackEndpoint", " " + server.base() + "\n");
  defaults.set_string("VXMFeedbackIngestKey", "0123456789abcdef0123456789abcdef");
  server.answer(200, R"({"content":"from backend"})");
  EXPECT_EQ(VXMAIClient::complete(P::native, "", "S", "U", {{"1", "image/png", "QQ==", "n", ""}}, defaults),
            "from backend");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/ai");
  EXPECT_EQ(seen[0].header("X-Api-Key"), "0123456789abcdef0123456789abcdef");
  const std::string device = seen[0].header("X-Device-Id");
  // 36 characters is the length of a UUID in text form: 32 digits and 4 hyphens. The next check
  // allows no lower-case letter in it.
  EXPECT_EQ(device.size(), 36u);
  EXPECT_EQ(std::count_if(device.begin(), device.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }), 0) << device;
  // The id sent is also the one stored, so later calls from the same defaults identify the same
  // device.
  EXPECT_EQ(defaults.string("VXMDeviceId").value_or(""), device);
  // Only the type and the data of an attachment are sent; its name "n" does not appear in the
  // body.
  EXPECT_EQ(json::parse(seen[0].body),
            json({{"model", "auto"}, {"system", "S"}, {"user", "U"}, {"images", {{{"mime", "image/png"}, {"dataB64", "QQ=="}}}}}));
}

TEST_F(AIWireProviders, BackendRefusalsReadAsTheirSentences) {
  defaults.set_string("VXMFeedbackEndpoint", server.base());
  struct Case {
    int status;
    std::string body, error;
  };
  // The daily limit is taken from the reply, as with 20, and reads as 50 when the reply has none.
  // A 503 with a known error code gets its own sentence instead of the congestion text, and a 200
  // with empty content is still an error.
  for (const Case& c : std::vector<Case>{
           {429, R"({"error":"daily_limit","limit":20})", "Daily AI limit reached (20 calls/day). Try again tomorrow."},
           {429, R"({"error":"daily_limit"})", "Daily AI limit reached (50 calls/day). Try again tomorrow."},
           {503, R"({"error":"ai_not_configured"})",
            "AI is not configured on the server (missing Anthropic/OpenAI key on Render for this model)."},
           {500, "", "AI (500): HTTP 500 \u2014 temporary congestion upstream (already retried); try again in a moment"},
           {200, R"({"content":""})", "The model returned no usable content."},
       }) {
    server.answer(c.status, c.body);
    EXPECT_EQ(aiWireErrorOf([&] { VXMAIClient::complete(P::native, "", "", "u", {}, defaults); }), c.error) << c.body;
  }
}

TEST(AIWireBackend, WithoutAnAddressNothingLeavesTheMachine) {
  AIWireServer server;
  platform::UserDefaults defaults{""};
  // The server's address sits in the key's setting, so a request reaching it would mean the wrong
  // setting was read as the endpoint.
  defaults.set_string("VXMFeedbackIngestKey", server.base());  // not an address
  EXPECT_EQ(aiWireErrorOf([&] { VXMAIClient::complete(P::native, "", "", "u", {}, defaults); }),
            kVXMAIBackendNotConfigured);
  EXPECT_TRUE(server.requests().empty());
}

TEST(AIWireBackend, TheDeviceIdMovesOnceFromTheEarlierKey) {
  platform::UserDefaults defaults{""};
  defaults.set_string("VXMFeedbackDeviceID", "OLD-ID");
  EXPECT_EQ(feedbackDeviceId(defaults), "OLD-ID");
  // The earlier key is removed once its value has moved, so the next call must find the same id
  // under the new key.
  EXPECT_FALSE(defaults.contains("VXMFeedbackDeviceID"));
  EXPECT_EQ(feedbackDeviceId(defaults), "OLD-ID");
  platform::UserDefaults fresh{""};
  const std::string made = feedbackDeviceId(fresh);
  // With nothing stored an id is made and kept: asking again gives the same one, and other
  // defaults give a different one.
  EXPECT_EQ(made, feedbackDeviceId(fresh));
  EXPECT_NE(made, feedbackDeviceId(defaults));
}

TEST(AIWireBackend, TheKeyHintFollowsTheProviderAndItsKey) {
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  struct Case {
    const char* raw;
    bool needs;
    const char* label;
  };
  // "Claude" with a capital is no provider's raw value, so it falls back to native, which needs no
  // key.
  for (const Case& c : std::vector<Case>{{"native", false, "Native (server)"},
                                         {"Claude", false, "Native (server)"},
                                         {"claude", true, "Claude (own key)"},
                                         {"openai", true, "OpenAI (own key)"},
                                         {"gemini", true, "Gemini (own key)"}}) {
    defaults.set_string("VXMAIProvider", c.raw);
    // The store is still empty in this loop, so the answer depends on the provider alone. The hint
    // below names the provider even when no key is needed.
    EXPECT_EQ(aiNeedsKey(VXMAIPrefs::provider(defaults), *keys), c.needs) << c.raw;
    EXPECT_EQ(aiKeyHint(defaults), std::string("Add your ") + c.label + " API key in Settings \u25b8 AI to send");
  }
  keys->set(kVXMAIKeyService, "VXMAIKeyGemini", "VXMAIKeyGemini", "  \n");
  EXPECT_TRUE(aiNeedsKey(P::gemini, *keys)) << "a blank key is no key";
  keys->set(kVXMAIKeyService, "VXMAIKeyGemini", "VXMAIKeyGemini", "g-1");
  EXPECT_FALSE(aiNeedsKey(P::gemini, *keys));
}

}  // namespace
