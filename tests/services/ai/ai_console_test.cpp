// The AI console's model against loopback fakes of the maker's backend and
// the three providers, with a memory key store and a recording engine: the
// backend's configuration cache and error sentences, the send checks, the
// one-shot road on a drawing and a PDF for each provider, reply application
// with its PDF rule, "/prompt", status lines, attachments and the transcript
// file on a private data folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/feedback/feedback_backend.h"
#include "engines/core/engine_defaults.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/pdf_document.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_console.h"
#include "services/ai/ai_log.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ai_text.h"
#include "services/ai/ai_tools.h"
#include "services/ai/attachments.h"
#include "services/ai/console_rules.h"
#include "services/ai/transcript_store.h"
#include "tests/services/ai/ai_test_app.h"
#include "tests/services/ai/ai_wire_server.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scratch_folder.h"
#include "tests/services/ai/key_watch_reads.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Role = VXMAIConsoleLine::Role;
using Provider = VXMAIPrefs::Provider;

// An engine that records what the console asks of it.
class ConsoleRecordingEngine : public VXMEngineDefaults {
 public:
  // What the console gets when it reads the document. Tests set other text, or reset it to play a
  // failed read.
  std::optional<std::string> text = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  std::vector<std::string> imported;
  std::vector<std::string> replaced;
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override { vxm_complete(done, text); }
  void js_import_svg_a(const std::string& svg, VXMDone done) override {
    // Recorded before the completion is called, so whatever the completion sets off can already
    // see the entry.
    imported.push_back(svg);
    vxm_complete(done);
  }
  void js_replace_svg_a(int64_t w, int64_t h, const std::string& svg, VXMDone done) override {
    // Keeps size and text in one string, for example "800x600 <svg ...>", so a single comparison
    // covers both.
    replaced.push_back(std::to_string(w) + "x" + std::to_string(h) + " " + svg);
    vxm_complete(done);
  }
};

struct ConsoleRig {
  // Members are destroyed in reverse order, so the server, declared first, goes last. The console
  // is declared after the defaults and the key store it works with.
  AIWireServer server;
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  fs::path data;
  // The console is given a function that reads this member, so a test can change the path after
  // the rig is made.
  std::optional<std::string> documentPath;
  std::shared_ptr<ConsoleRecordingEngine> engine = std::make_shared<ConsoleRecordingEngine>();
  std::unique_ptr<VXMAIConsoleVM> vm;
  std::vector<std::string> logs, logFile;
  std::string oldData;

  // With make false no console is built. Tests use that to prepare settings, a stalled key store
  // or a document path first, because the console already reads them while it is made.
  explicit ConsoleRig(bool make = true) {
    aiTestApp();
    data = vxmtest::scratchFolder("vxm-ai-console-");
    if (const char* d = std::getenv("XDG_DATA_HOME")) oldData = d;
    // Transcripts are stored below this folder. Pointing it at a scratch folder keeps the tests
    // away from the user's own files, and the earlier value is kept for the destructor.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    defaults.set_string("VXMFeedbackEndpoint", server.base());
    defaults.set_string("VXMFeedbackIngestKey", "feedfacefeedfacefeedfacefeedface");
    // The configuration is cached for the whole process, so a model read by an earlier test would
    // otherwise show up here and no request would be sent.
    aiForgetServerConfigForTesting();
    // Stands in for the pause between retries and returns at once. Answers that are tried again,
    // such as a 503, then cost no waiting time.
    vxmSetAIRetrySleep([](double, VXMAICancel*) { return true; });
    // This hook and the next one capture the rig, so the destructor has to take them out before
    // the vectors they write to are gone.
    vxmSetAILogObserver([this](std::string_view, std::string_view text) { logs.emplace_back(text); });
    vxmSetAILogFileSink([this](std::string_view tag, std::string_view text) {
      logFile.push_back("[" + std::string(tag) + "] " + std::string(text));
    });
    for (Provider p : {Provider::claude, Provider::openai, Provider::gemini}) vxmSetAIProviderBase(p, server.base());
    if (make) build();
  }
  ~ConsoleRig() {
    // The console goes first, then the key reads still running are waited for, since they use the
    // rig's key store. After that the hooks can be taken out and the folder removed without
    // anything still using them.
    vm.reset();
    vxmtest::waitForKeyWatchReads();
    vxmSetAIRetrySleep({});
    vxmSetAILogObserver({});
    vxmSetAILogFileSink({});
    for (Provider p : {Provider::claude, Provider::openai, Provider::gemini}) vxmSetAIProviderBase(p, "");
    aiForgetServerConfigForTesting();
    // An empty former value is treated as not set, as in the constructor, where oldData stays
    // empty if the variable doesn't exist.
    if (oldData.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    fs::remove_all(data);
  }
  void build() {
    // On a second call the new console is made before the old one is destroyed, so both exist for
    // a moment. The path function reads the member at each call.
    vm = std::make_unique<VXMAIConsoleVM>([this] { return documentPath; }, defaults, *keys);
  }
  void key(const char* item, const char* value) { keys->set(kVXMAIKeyService, item, item, value); }
  // Turns the main queue and the event loop (its timers) until done.
  void pump(const std::function<bool()>& done, int seconds = 20) {
    // Running out of time is not reported here: the function just returns, and the caller has to
    // check its condition afterwards. With a condition that stays false it serves as a plain wait
    // of the given length.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
      platform::MainQueue::shared().drain();
      QCoreApplication::processEvents();
      // The short sleep leaves the processor to the workers and the server's threads while nothing
      // is due on the main thread.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Runs what was posted after the last pass, so the caller sees the effects of work that
    // finished together with the condition.
    platform::MainQueue::shared().drain();
  }
  void send(const std::string& text, bool pdf = false) {
    vm->prompt = text;
    vm->send_prompt(VXMAIConsoleTarget{engine, pdf});
    // A send that is refused or answered at once doesn't leave the console busy, so this returns
    // immediately. A real request is followed to its end.
    pump([this] { return !vm->busy; });
    EXPECT_FALSE(vm->busy);
  }
  // Starts at 1 by default to leave out the greeting. Tests pass a higher index to skip lines they
  // have already checked.
  std::vector<std::pair<Role, std::string>> lines(std::size_t from = 1) const {
    std::vector<std::pair<Role, std::string>> out;
    for (std::size_t i = from; i < vm->lines().size(); ++i) out.emplace_back(vm->lines()[i].role, vm->lines()[i].text);
    return out;
  }
  // The model's reply travels as a string inside the backend's JSON, so an action object is JSON
  // within JSON and the dump does the escaping.
  std::string backendContent(const std::string& text) { return json({{"content", text}}).dump(); }
};

TEST(AIConsoleBackend, TheConfigurationIsCachedOnceItWasRead) {
  ConsoleRig rig(false);
  const VXMAIBackend backend{rig.server.base(), "feedfacefeedfacefeedfacefeedface", "DEV"};
  // An empty model name doesn't count as a configuration and must not be cached; the next call has
  // to ask again.
  rig.server.answer(200, R"({"model":""})");
  EXPECT_FALSE(aiFetchServerConfig(backend));
  rig.server.answer(200, R"({"model":"claude-x","system_prompt_version":7})");
  std::optional<VXMAIServerConfig> c = aiFetchServerConfig(backend);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->model, "claude-x");
  EXPECT_FALSE(c->system_prompt_version) << "a number is no version";
  // The server would now fail, so the model can come from nowhere but the cache. The two requests
  // counted below are the refused answer and the good one.
  rig.server.answer(500, "{}");
  EXPECT_EQ(aiFetchServerConfig(backend)->model, "claude-x");
  const auto seen = rig.server.requests();
  ASSERT_EQ(seen.size(), 2u) << "the cached answer sends nothing";
  EXPECT_EQ(seen[1].path, "/ai/config");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].header("X-Api-Key"), "feedfacefeedfacefeedfacefeedface");
  // Forgets the cached answer first. Otherwise the call without an address could be answered from
  // the cache and prove nothing.
  aiForgetServerConfigForTesting();
  EXPECT_FALSE(aiFetchServerConfig({"", "", "DEV"})) << "no address: none, nothing sent";
  EXPECT_EQ(rig.server.requests().size(), 2u);
}

TEST(AIConsoleBackend, ErrorSentencesOfTheAIRoute) {
  ConsoleRig rig(false);
  const VXMAIBackend backend{rig.server.base(), "", "DEV"};
  struct Case {
    int status;
    std::string body, sentence;
  };
  // The same body with status 503 and 404 shows which kind of failure gets this ending: it is
  // added for the busy server and not for the unknown route.
  const std::string congestion = " \u2014 temporary congestion upstream (already retried); try again in a moment";
  // A limit that isn't a number falls back to 50, and a body that isn't JSON falls back to the
  // status. With a status of 200 an empty text or a reply of another shape is still an error.
  for (const Case& c : std::vector<Case>{
           {429, R"({"error":"daily_limit","limit":30})", "Daily AI limit reached (30 calls/day). Try again tomorrow."},
           {429, R"({"error":"daily_limit","limit":"x"})", "Daily AI limit reached (50 calls/day). Try again tomorrow."},
           {500, R"({"error":"ai_not_configured"})",
            "AI is not configured on the server (missing Anthropic/OpenAI key on Render for this model)."},
           {503, R"({"error":"busy"})", "AI (503): busy" + congestion},
           {404, R"({"error":"busy"})", "AI (404): busy"},
           {401, "not json", "AI (401): HTTP 401"},
           {200, R"({"content":""})", "The model returned no usable content."},
           {200, "[]", "The model returned no usable content."}}) {
    rig.server.answer(c.status, c.body);
    try {
      vxmBackendComplete("auto", "s", "u", {}, std::nullopt, false, backend);
      // Reached if no exception came, which would otherwise let the case pass in silence.
      ADD_FAILURE() << c.body;
    } catch (const VXMAIError& e) {
      EXPECT_EQ(e.localizedDescription(), c.sentence) << c.status << " " << c.body;
    }
  }
  // Without an address the call has to throw as well, instead of returning an empty text.
  EXPECT_THROW(vxmBackendComplete("auto", "s", "u", {}, std::nullopt, false, {"", "", "DEV"}), VXMAIError);
}

TEST(AIConsoleSend, TheChecksBeforeAnythingIsSent) {
  ConsoleRig rig;
  EXPECT_EQ(rig.vm->lines()[0].text, kVXMAIConsoleGreeting);
  // Blank text without an attachment is dropped without a word: no line, no error.
  rig.vm->prompt = "   ";
  rig.vm->send_prompt(VXMAIConsoleTarget{rig.engine, false});
  EXPECT_EQ(rig.vm->lines().size(), 1u) << "nothing typed, nothing attached";
  rig.vm->prompt = "a star";
  // Without a document the prompt stays in the field, so the user can open one and send the same
  // text again.
  rig.vm->send_prompt(std::nullopt);
  EXPECT_EQ(rig.lines(), (std::vector<std::pair<Role, std::string>>{{Role::error, "No active document."}}));
  EXPECT_EQ(rig.vm->prompt, "a star") << "kept";

  rig.defaults.set_string("VXMAIProvider", "gemini");
  // The pixel comes from a temporary vector. It lives until the end of the whole statement, so the
  // pointer is good while the attachment is made. One pixel of four bytes makes a row of 4.
  rig.vm->attach(aiAttachmentSize(1, 1) ? aiMakeAttachment(std::vector<std::uint32_t>{0xff00ff00u}.data(), 1, 1, 4, "a.png")
                                        : std::nullopt);
  ASSERT_EQ(rig.vm->pending.size(), 1u);
  // The user line shows the paperclip and the number of attachments before the text. The missing
  // key is found after that line is added, so the attachment is already used up although nothing
  // was sent.
  rig.send("a star");
  EXPECT_EQ(rig.lines(2), (std::vector<std::pair<Role, std::string>>{
                              {Role::user, "\U0001F4CE1 a star"},
                              {Role::error, "No API key for Gemini (own key) \u2014 add it in Settings \u25b8 AI."}}));
  EXPECT_TRUE(rig.vm->pending.empty()) << "consumed";
  EXPECT_TRUE(rig.server.requests().empty());
}

TEST(AIConsoleOneShot, TheBackendOnADrawingAndAPDF) {
  ConsoleRig rig;
  rig.engine->text = "<svg id=\"doc\"/>";
  // One handler serves both routes. The order of the requests shows that the console asks for the
  // configuration before it sends the prompt.
  rig.server.answer([&](const httplib::Request& req, httplib::Response& res, int) {
    if (req.path == "/ai/config") return res.set_content(R"({"model":"claude-srv"})", "application/json");
    res.set_content(rig.backendContent(R"({"action":"insert","svg":"<rect width=\"5\"/>"})"), "application/json");
  });
  rig.send("a red square");
  ASSERT_EQ(rig.engine->imported.size(), 1u);
  // The reply holds a bare rectangle without a root element, so it has to be wrapped into a
  // complete SVG before the engine gets it.
  EXPECT_EQ(rig.engine->imported[0], aiWrapSVGFragment("<rect width=\"5\"/>"));
  EXPECT_EQ(rig.lines().back(), (std::pair<Role, std::string>{Role::assistant, "Inserted."}));
  EXPECT_EQ(rig.vm->server_model, "claude-srv");
  auto seen = rig.server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/ai/config");
  const json body = json::parse(seen[1].body);
  // The whole body is compared, so an extra field would fail too: with no attachments and no
  // history none may be sent.
  EXPECT_EQ(body, json({{"model", "auto"}, {"system", aiSVGOneShotPrompt()},
                        {"user", "Current SVG document:\n<svg id=\"doc\"/>\n\nUser request: a red square"}}));

  // A failed read sends an empty document; the model stays known, so no second fetch.
  rig.engine->text.reset();
  rig.send("again");
  seen = rig.server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(json::parse(seen[2].body)["user"], "Current SVG document:\n\n\nUser request: again");

  // A PDF is advised: its answer's message shown, nothing changed.
  rig.server.answer(200, rig.backendContent(R"({"action":"insert","svg":"<rect/>","message":"Use the Pages palette."})"));
  rig.send("how do I add a page", true);
  EXPECT_EQ(rig.engine->imported.size(), 2u) << "nothing imported on a PDF";
  EXPECT_EQ(rig.lines().back(), (std::pair<Role, std::string>{Role::assistant, "Use the Pages palette."}));
  const json pdf = json::parse(rig.server.requests().back().body);
  // The advisor gets the request alone. No "Current SVG document" part is sent for a PDF.
  EXPECT_EQ(pdf["user"], "User request: how do I add a page");
  EXPECT_EQ(pdf["system"], aiPDFAdvisorPrompt());
  // The search is for the first part of the ingest key, so a shortened form of it in the log would
  // be found as well.
  for (const std::string& line : rig.logs) EXPECT_EQ(line.find("feedface"), std::string::npos) << line;
}

TEST(AIConsoleOneShot, EachOwnKeyProviderWithAgentModeOff) {
  struct Case {
    Provider provider;
    const char* raw;
    const char* item;
    const char* path;
    std::string reply;
  };
  // One and the same action is wrapped in each provider's own reply shape, so differences in the
  // outcome can come only from the unpacking.
  const std::string action = R"({"action":"replace","svg":"<svg width=\"800\" height=\"600\"><rect/></svg>","message":"ok"})";
  for (const Case& c : std::vector<Case>{
           {Provider::claude, "claude", "VXMAIKeyAnthropic", "/v1/messages",
            json({{"content", {{{"type", "text"}, {"text", action}}}}}).dump()},
           {Provider::openai, "openai", "VXMAIKeyOpenAI", "/v1/chat/completions",
            json({{"choices", {{{"message", {{"content", action}}}}}}}).dump()},
           {Provider::gemini, "gemini", "VXMAIKeyGemini", "/v1beta/models/gemini-3.1-pro-preview:generateContent",
            json({{"candidates", {{{"content", {{"parts", {{{"text", action}}}}}}}}}}).dump()}}) {
    SCOPED_TRACE(c.raw);
    // A new rig for each provider, so settings, key, requests and lines of one case don't reach
    // the next.
    ConsoleRig rig;
    rig.defaults.set_string("VXMAIProvider", c.raw);
    rig.defaults.set_boolean("VXMAIAgentLoop", false);
    // Stores a resolved model together with the current time, so it counts as fresh. Otherwise a
    // lookup of the models would come first, and the count of one request below would not hold.
    rig.defaults.set_string("VXMAIResolvedModel." + std::string(c.raw), VXMAIPrefs::defaultModel(c.provider));
    rig.defaults.set_date("VXMAIResolvedModelAt." + std::string(c.raw), platform::Clock::now());
    rig.key(c.item, "sk-secret-123");
    rig.server.answer(200, c.reply);
    rig.send("edit it");
    ASSERT_EQ(rig.engine->replaced.size(), 1u);
    // Width and height are taken from the reply's root element: width 800 and height 600 give
    // "800x600" in the engine's record.
    EXPECT_EQ(rig.engine->replaced[0], "800x600 <svg width=\"800\" height=\"600\"><rect/></svg>");
    EXPECT_EQ(rig.lines().back(), (std::pair<Role, std::string>{Role::assistant, "ok"}));
    const auto seen = rig.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, c.path);
    EXPECT_NE(seen[0].body.find("User request: edit it"), std::string::npos);
    EXPECT_EQ(seen[0].body.find("sk-secret"), std::string::npos) << "the key travels in a header only";
    // On a PDF the same answer touches nothing.
    rig.send("and here", true);
    EXPECT_EQ(rig.engine->replaced.size(), 1u);
    EXPECT_EQ(rig.lines().back(), (std::pair<Role, std::string>{Role::assistant, "ok"}));
    for (const std::string& line : rig.logs) EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
  }
}

// The provider's key is read off the main thread when sending: while the
// keyring stalls, send_prompt has returned, the main queue turns and the busy
// line says what is awaited; the key it then gives is the one sent. A console
// gone meanwhile is not touched.
TEST(AIConsoleSend, AStalledKeyStoreHoldsNoMainThread) {
  ConsoleRig rig;
  rig.defaults.set_string("VXMAIProvider", "claude");
  rig.defaults.set_boolean("VXMAIAgentLoop", false);
  rig.defaults.set_string("VXMAIResolvedModel.claude", VXMAIPrefs::defaultModel(Provider::claude));
  rig.defaults.set_date("VXMAIResolvedModelAt.claude", platform::Clock::now());
  rig.key("VXMAIKeyAnthropic", "sk-kept");
  rig.server.answer(200, json({{"content", {{{"type", "text"}, {"text", R"({"action":"none","message":"ok"})"}}}}}).dump());
  vxmtest::StalledKeyStore stalled(*rig.keys);
  // The store holds its answers back until it is opened. It is open while the console is made, so
  // that the reads done then are out of the way.
  stalled.open();
  rig.vm = std::make_unique<VXMAIConsoleVM>([] { return std::optional<std::string>(); }, rig.defaults, stalled);
  rig.pump([] { return false; }, 1);  // the settings' change notices, answered while the gate is open
  stalled.close();
  // Remembers how often the main thread had asked so far. The end of the test compares with this
  // number instead of with zero.
  const int onMain = stalled.askedOnMain();

  rig.vm->prompt = "a star";
  // The PDF flag keeps the document out of it: the road then goes from the key straight to the
  // request.
  rig.vm->send_prompt(VXMAIConsoleTarget{rig.engine, true});
  bool turned = false;
  platform::MainQueue::shared().post([&] { turned = true; });
  // Needs both signs: the posted block ran, so the main queue turns, and a reader stands at the
  // closed gate. The limit of two seconds keeps a blocked main thread from going unnoticed.
  rig.pump([&] { return turned && stalled.waiting() > 0; }, 2);
  EXPECT_TRUE(turned && stalled.waiting() > 0) << "the main thread waited";
  EXPECT_TRUE(rig.vm->busy);
  EXPECT_EQ(rig.vm->busy_status, std::optional<std::string>(kVXMAIConsoleReadingKey));
  stalled.open();
  rig.pump([&] { return !rig.vm->busy; });
  EXPECT_FALSE(rig.vm->busy_status);
  EXPECT_EQ(rig.lines().back(), (std::pair<Role, std::string>{Role::assistant, "ok"}));
  const auto seen = rig.server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The header carries the key that was released late, so the request really waited for it.
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-kept");

  // Gone while the key store is asked: its answer goes nowhere.
  stalled.close();
  rig.vm->prompt = "another";
  rig.vm->send_prompt(VXMAIConsoleTarget{rig.engine, true});
  rig.pump([&] { return stalled.waiting() > 0; }, 2);
  ASSERT_GT(stalled.waiting(), 0);
  // Destroys the console while a worker is still inside the key store. Opening the gate afterwards
  // lets that worker finish with no console to report to.
  rig.vm.reset();
  stalled.open();
  rig.pump([&] { return stalled.waiting() == 0; });
  // A full second in which a late request would reach the server. The count below still has the
  // one from the first send.
  rig.pump([] { return false; }, 1);
  EXPECT_EQ(rig.server.requests().size(), 1u);
  EXPECT_EQ(stalled.askedOnMain(), onMain);
}

// Whether the chosen provider has a key is read off the main thread, when the
// console is made and whenever the settings change: while a stalled keyring
// holds the read the main queue turns, the input stays usable and the status
// line waits for the answer, which then shows it. A console closed while a
// read is out does not wait for it.
TEST(AIConsoleStatus, AStalledKeyStoreHoldsNoMainThread) {
  ConsoleRig rig(false);
  rig.defaults.set_string("VXMAIProvider", "claude");
  rig.key("VXMAIKeyAnthropic", "sk-kept");
  vxmtest::StalledKeyStore stalled(*rig.keys);
  // Counts how often the main queue turned while the store was holding a read, which is the proof
  // that the main thread was free.
  vxmtest::TurnsWhileHeld turns(stalled);
  rig.vm = std::make_unique<VXMAIConsoleVM>([] { return std::optional<std::string>(); }, rig.defaults, stalled);
  rig.vm->announce_config();
  rig.pump([&] { return turns.count() >= 3; }, 2);
  EXPECT_GE(turns.count(), 3) << "the main thread waited (making the console)";
  EXPECT_FALSE(rig.vm->needs_key) << "no answer yet: the input is not barred";
  EXPECT_TRUE(rig.lines().empty()) << "the status line waits for the answer";
  stalled.open();
  rig.pump([&] { return !rig.lines().empty(); });
  EXPECT_EQ(rig.lines(), (std::vector<std::pair<Role, std::string>>{{Role::info, "AI: claude-opus-5 \u00b7 own key"}}));
  rig.send("/prompt");
  EXPECT_NE(rig.lines().at(2).second.find("agent loop"), std::string::npos) << "the key is known to be stored";

  stalled.close();
  turns.reset();
  // A change of provider starts a new key read, which meets the closed store. The old answer for
  // the other provider must not be used meanwhile.
  rig.defaults.set_string("VXMAIProvider", "gemini");
  rig.pump([&] { return turns.count() >= 3; }, 2);
  EXPECT_GE(turns.count(), 3) << "the main thread waited (a change of the settings)";
  const std::size_t shown = rig.lines().size();
  rig.send("/prompt");
  // The command adds four lines, the user's own and three of debug text, and none of them needs
  // the key.
  EXPECT_EQ(rig.lines().size(), shown + 4) << "/prompt answers at once while the key is read";
  EXPECT_NE(rig.lines().at(shown + 1).second.find("one-shot JSON"), std::string::npos) << "no answer yet: no key";
  stalled.open();
  // The memory store has no key for this provider, so the answer is "none": the input is now
  // barred and the status line says why.
  rig.pump([&] { return rig.vm->needs_key; });
  EXPECT_TRUE(rig.vm->needs_key);
  EXPECT_EQ(rig.lines().back().second, "AI: Gemini (own key) \u2014 no key yet (add it in Settings \u25b8 AI)");

  vxmtest::closeWhileAKeyReadWaits(rig, stalled, "openai");
}

// Exit waits for the key watches' queues, not for those of consoles long
// closed: making and closing many consoles leaves the list as it was, while a
// console closed with a read still out is waited for until that read ends.
TEST(AIConsoleStatus, ClosedConsolesLeaveNoWaitAtExitBehind) {
  ConsoleRig rig(false);
  rig.defaults.set_string("VXMAIProvider", "claude");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // earlier tests' queues end
  // Later counts are compared with this one and not with zero, since other parts of the process
  // may have queues of their own in the list.
  const std::size_t before = VXMAIKeyWatch::queuesAwaitedAtExit();
  for (int i = 0; i < 40; ++i) {
    // Each round replaces the console of the round before. The status line shows that its key
    // watch has run before it is closed.
    rig.build();
    rig.vm->announce_config();
    rig.pump([&] { return !rig.lines().empty(); });
    ASSERT_FALSE(rig.lines().empty()) << "the status line (the key watch answered)";
  }
  rig.vm.reset();
  vxmtest::waitForKeyWatchReads();
  // The entry may leave the list shortly after its read has ended, so the count is polled for up
  // to five seconds before it is checked.
  rig.pump([&] { return VXMAIKeyWatch::queuesAwaitedAtExit() == before; }, 5);
  EXPECT_EQ(VXMAIKeyWatch::queuesAwaitedAtExit(), before);

  vxmtest::StalledKeyStore stalled(*rig.keys);
  rig.vm = std::make_unique<VXMAIConsoleVM>([] { return std::optional<std::string>(); }, rig.defaults, stalled);
  rig.pump([&] { return stalled.waiting() > 0; }, 2);
  ASSERT_GT(stalled.waiting(), 0);
  // Closes the console with its read still held. Its queue has to stay in the list, or the process
  // could exit while the worker is using the key store.
  rig.vm.reset();
  EXPECT_EQ(VXMAIKeyWatch::queuesAwaitedAtExit(), before + 1) << "the read still out is waited for at exit";
  stalled.open();
  vxmtest::waitForKeyWatchReads();
  rig.pump([&] { return VXMAIKeyWatch::queuesAwaitedAtExit() == before; }, 5);
  EXPECT_EQ(VXMAIKeyWatch::queuesAwaitedAtExit(), before);
}

// The backend's ingest key comes from the key store on the request's worker:
// the configuration asked for the status line and a send to the built-in
// service wait for a stalled keyring without holding the main thread, then
// carry the key it gives.
TEST(AIConsoleOneShot, TheBackendsIngestKeyIsReadOffTheMainThread) {
  // The console is built later in the test, because the stalled key store has to be installed
  // before anything asks for the ingest key.
  ConsoleRig rig(false);
  std::unique_ptr<platform::KeyStore> feedbackKeys = platform::make_memory_key_store();
  feedbackKeys->set(kFeedbackKeyService, kFeedbackKeyAccount, "ingest", "ingest-kept");
  vxmtest::StalledKeyStore stalled(*feedbackKeys);
  // Takes the store out again when the test ends, also after a failed ASSERT. It is declared after
  // the store, so it is destroyed before it and no pointer to a dead store is left installed.
  struct Installed {
    explicit Installed(platform::KeyStore* keys) { vxmSetFeedbackKeyStore(keys); }
    ~Installed() { vxmSetFeedbackKeyStore(nullptr); }
  } installed(&stalled);
  vxmtest::TurnsWhileHeld turns(stalled);
  rig.server.answer([&](const httplib::Request& req, httplib::Response& res, int) {
    if (req.path == "/ai/config") return res.set_content(R"({"model":"srv-model"})", "application/json");
    res.set_content(rig.backendContent(R"({"action":"none","message":"fine"})"), "application/json");
  });
  rig.build();
  rig.vm->announce_config();
  rig.pump([&] { return turns.count() >= 3; }, 2);
  EXPECT_GE(turns.count(), 3) << "the main thread waited (the backend's configuration)";
  stalled.open();
  rig.pump([&] { return !rig.lines().empty(); });
  // The status line can name the model because the configuration request got its key once the
  // store was opened.
  EXPECT_EQ(rig.lines(), (std::vector<std::pair<Role, std::string>>{{Role::info, "AI: srv-model"}}));

  stalled.close();
  turns.reset();
  rig.vm->prompt = "a star";
  rig.vm->send_prompt(VXMAIConsoleTarget{rig.engine, true});
  rig.pump([&] { return turns.count() >= 3; }, 2);
  EXPECT_GE(turns.count(), 3) << "the main thread waited (a send)";
  EXPECT_TRUE(rig.vm->busy);
  stalled.open();
  rig.pump([&] { return !rig.vm->busy; });
  EXPECT_EQ(rig.lines().back(), (std::pair<Role, std::string>{Role::assistant, "fine"}));
  const auto seen = rig.server.requests();
  // One configuration request and one send. The second doesn't ask for the configuration again.
  ASSERT_EQ(seen.size(), 2u);
  // The rig also puts an ingest key into the defaults. The header has to carry the one from the
  // key store, so the store takes precedence.
  for (const auto& request : seen) EXPECT_EQ(request.header("X-Api-Key"), "ingest-kept") << request.path;
  EXPECT_EQ(stalled.askedOnMain(), 0);
  // The stalled store is a local declared after the rig and so would be gone before the rig's
  // destructor runs. The console is closed here, while the store still exists.
  rig.vm.reset();
}

TEST(AIConsoleReply, ApplicationOutcomes) {
  ConsoleRig rig;
  struct Case {
    std::string reply;
    bool pdf;
    std::string line;  // the assistant line, or the error's sentence
    bool error;
    std::size_t imports, replaces;
  };
  // Longer than the sentence may quote: of the 300 letters the error shows the first 200.
  const std::string longProse(300, 'p');
  // An empty message is shown as it is, while an absent one gets a default sentence. The action's
  // name has to match exactly, so "Insert" changes nothing and shows just its message. Artwork
  // found in plain prose is inserted, and on a PDF each drawing action turns into the advice line.
  const std::vector<Case> cases = {
      {R"({"action":"insert","svg":"<rect/>","message":""})", false, "", false, 1, 0},
      {R"({"action":"insert","svg":"  "})", false, "The model returned no usable content.", true, 0, 0},
      {R"({"action":"replace","svg":"<svg viewBox=\"-1 0 5 5\"/>"})", false, "Document updated.", false, 0, 1},
      {R"({"action":"none"})", false, "Done.", false, 0, 0},
      {R"({"action":"Insert","svg":"<rect/>","message":"m"})", false, "m", false, 0, 0},
      {"Sure! <svg><circle/></svg> there", false, "Inserted the generated artwork.", false, 1, 0},
      {R"({"action":"insert","svg":"<svg)", false,
       "Incomplete reply: the model hit its output limit and the JSON is truncated. Try a simpler request or a smaller "
       "document.",
       true, 0, 0},
      {longProse, false, "Unrecognized model reply: " + std::string(200, 'p'), true, 0, 0},
      {R"({"action":"replace","svg":"<svg/>"})", true, kVXMAIPDFAdvisesOnly, false, 0, 0},
      {"<svg><circle/></svg>", true, kVXMAIPDFAdvisesOnly, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    rig.engine->imported.clear();
    rig.engine->replaced.clear();
    const std::size_t before = rig.vm->lines().size();
    std::exception_ptr failed;
    bool called = false;
    // The outcome comes through the completion: a null pointer means the reply was applied,
    // otherwise it holds the error.
    rig.vm->applyReply(c.reply, VXMAIConsoleTarget{rig.engine, c.pdf}, [&](std::exception_ptr e) {
      failed = e;
      called = true;
    });
    // The recording engine completes at once, so the completion has to have run by now; no pumping
    // is needed.
    ASSERT_TRUE(called);
    if (c.error) {
      ASSERT_TRUE(failed);
      try {
        std::rethrow_exception(failed);
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), c.line);
      }
      // applyReply hands the error on and adds no line for it. Showing it is left to the caller.
      EXPECT_EQ(rig.vm->lines().size(), before);
    } else {
      EXPECT_FALSE(failed);
      ASSERT_EQ(rig.vm->lines().size(), before + 1);
      EXPECT_EQ(rig.vm->lines().back().text, c.line);
    }
    EXPECT_EQ(rig.engine->imported.size(), c.imports);
    EXPECT_EQ(rig.engine->replaced.size(), c.replaces);
  }
  rig.engine->replaced.clear();
  rig.vm->applyReply(R"({"action":"replace","svg":"<svg viewBox=\"-1 0 5 5\"/>"})", {rig.engine, false}, [](auto) {});
  // The root has a viewBox but neither width nor height, so the page size is used. Eight
  // characters are compared, the size and the blank behind it.
  EXPECT_EQ(rig.engine->replaced.at(0).substr(0, 8), "612x792 ") << "no readable size: the letter page";
}

TEST(AIConsolePromptDebug, TheCommandShowsWhatWouldBeSent) {
  ConsoleRig rig;
  // With no model known from the server the debug line has to say "auto".
  rig.vm->server_model = std::nullopt;
  // Blanks around the command and its letter case don't matter. The user line shows the trimmed
  // text in the case it was typed.
  rig.send("  /PROMPT \n");
  auto l = rig.lines();
  // One command makes four lines: the command, the header, the system prompt and the shape of the
  // user message. The indexes below count in steps of four, which works because no status line is
  // announced in this test.
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], (std::pair<Role, std::string>{Role::user, "/PROMPT"}));
  EXPECT_EQ(l[1].second, "\u2301 prompt debug \u2014 native \u00b7 auto \u00b7 one-shot JSON");
  EXPECT_EQ(l[2].second, "\u2301 SYSTEM PROMPT (" + std::to_string(vxmAICharCount(aiSVGOneShotPrompt())) +
                             " chars):\n" + aiSVGOneShotPrompt());
  EXPECT_EQ(l[3].second,
            "\u2301 USER MESSAGE shape: \"Current SVG document:\\n<full document SVG>\\n\\nUser request: <your text>\"");
  EXPECT_TRUE(rig.server.requests().empty());

  rig.defaults.set_string("VXMAIProvider", "claude");
  rig.pump([&] { return rig.vm->needs_key; });  // the key store's answer
  rig.send("/prompt");
  // Index 5 is the header of the second command. An own-key provider without a key is described
  // with the one-shot road, although agent mode is not switched off.
  EXPECT_NE(rig.lines().at(5).second.find("claude-opus-5 \u00b7 one-shot JSON"), std::string::npos) << "no key: one-shot";
  rig.key("VXMAIKeyAnthropic", "k");
  // Writing to the memory store tells nobody. The console reads the key again when this notice
  // arrives.
  platform::UserDefaults::postDidChange();  // as the key's writers do
  rig.pump([&] { return !rig.vm->needs_key; });
  rig.send("/prompt");
  EXPECT_EQ(rig.lines().at(9).second, "\u2301 prompt debug \u2014 claude \u00b7 claude-opus-5 \u00b7 agent loop, " +
                                          std::to_string(vxmAIToolTable().size()) + " tools");
  EXPECT_NE(rig.lines().at(11).second.find("\u2264 20000 chars"), std::string::npos);
  rig.send("/prompt", true);
  // Index 13 is the header of the fourth command: the PDF flag takes precedence over the agent
  // loop, even with a key stored.
  EXPECT_NE(rig.lines().at(13).second.find("one-shot PDF advisor"), std::string::npos);
  rig.defaults.set_boolean("VXMAIUseSystemPrompt", false);
  rig.defaults.set_string("VXMAIProvider", "native");
  rig.send("/prompt");
  EXPECT_EQ(rig.lines().back().second.substr(0, 3), "\u2301");
  // With the system prompt switched off its line stays, with a length of 0 and nothing behind the
  // heading.
  EXPECT_EQ(rig.lines().at(rig.lines().size() - 2).second, "\u2301 SYSTEM PROMPT (0 chars):\n");
  rig.send("/prompt please");
  const auto seen = rig.server.requests();
  ASSERT_FALSE(seen.empty()) << "the command with more words is a request";
  EXPECT_EQ(seen.back().path, "/ai");
}

TEST(AIConsoleStatus, AnnouncedOnceThenOnEveryChangeOfTheTag) {
  ConsoleRig rig;
  rig.defaults.set_string("VXMAIProvider", "openai");
  rig.key("VXMAIKeyOpenAI", "k");
  rig.vm->announce_config();
  // The second call comes before the first has an answer. It must not lead to a second line.
  rig.vm->announce_config();
  rig.pump([&] { return rig.lines().size() > 0; });  // the line follows the key store's answer
  // Waits a full second so that a duplicate line would have time to appear.
  rig.pump([] { return false; }, 1);
  EXPECT_EQ(rig.lines(), (std::vector<std::pair<Role, std::string>>{{Role::info, "AI: gpt-5.6 \u00b7 own key"}}));
  // Neither an unrelated setting nor another value of the same key changes what the line says, so
  // the notices they cause must add nothing.
  rig.defaults.set_string("VXMSomethingElse", "x");
  rig.key("VXMAIKeyOpenAI", "k2");
  platform::UserDefaults::postDidChange();
  rig.pump([] { return false; }, 1);
  EXPECT_EQ(rig.lines().size(), 1u) << "the tag did not change";
  rig.defaults.set_string("VXMAIProvider", "gemini");
  rig.pump([&] { return rig.lines().size() > 1; });
  EXPECT_EQ(rig.lines().back().second, "AI: Gemini (own key) \u2014 no key yet (add it in Settings \u25b8 AI)");
  EXPECT_TRUE(rig.vm->needs_key);
  rig.defaults.set_string("VXMAIProvider", "native");
  rig.pump([&] { return rig.lines().size() > 2; });
  EXPECT_EQ(rig.lines().back().second, "AI: server \u00b7 native (server)");
}

TEST(AIConsoleStatus, TheBackendsModelAndPromptVersionFollowTheGreeting) {
  ConsoleRig rig;
  rig.server.answer(200, R"({"model":"srv-model","system_prompt_version":"v7"})");
  // Added before the status is known. The status line has to be put right behind the greeting, in
  // front of this line, although it arrives later.
  rig.vm->appendLine(Role::user, "earlier");
  rig.vm->announce_config();
  // Three lines are expected in all: the greeting, the status and the earlier one.
  rig.pump([&] { return rig.vm->lines().size() > 2; });
  EXPECT_EQ(rig.lines(), (std::vector<std::pair<Role, std::string>>{{Role::info, "AI: srv-model \u00b7 prompt v7"},
                                                                     {Role::user, "earlier"}}));
  EXPECT_EQ(rig.vm->server_model, "srv-model");
}

TEST(AIConsoleSend, TheTranscriptShowsTheConversationNotTheSystemPrompt) {
  ConsoleRig rig;  // the debug setting never set, as on a fresh home folder
  rig.server.answer(200, rig.backendContent(R"({"action":"none","message":"fine"})"));
  rig.vm->prompt = "what can you do";
  rig.vm->send_prompt(VXMAIConsoleTarget{rig.engine, true});
  rig.pump([&] { return !rig.vm->busy; });
  const auto l = rig.lines();
  // The typed text and the answer, nothing else: an echo of the prompt would add lines.
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], (std::pair<Role, std::string>{Role::user, "what can you do"}));
  EXPECT_EQ(l[1], (std::pair<Role, std::string>{Role::assistant, "fine"}));
  for (const auto& [role, text] : l) EXPECT_EQ(text.find("You are"), std::string::npos) << text;
}

TEST(AIConsoleSend, ASecondSendWhileBusyAndThePromptEcho) {
  ConsoleRig rig;
  rig.defaults.set_boolean("VXMAIDebugPrompt", true);
  // Names the model for the built-in service as well; the request's body is checked for it below.
  rig.defaults.set_string("VXMOpenAIModel", "gpt-5");
  rig.server.answer([&](const httplib::Request&, httplib::Response& res, int) {
    // The pause is on the server's thread and keeps the first request open while the second send
    // is tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    res.set_content(rig.backendContent(R"({"action":"none","message":"fine"})"), "application/json");
  });
  rig.vm->prompt = "first";
  rig.vm->send_prompt(VXMAIConsoleTarget{rig.engine, true});
  // send_prompt marks the console busy before it returns, so the second send can follow without
  // any pumping.
  ASSERT_TRUE(rig.vm->busy);
  const std::size_t lines = rig.vm->lines().size();
  rig.vm->prompt = "second";
  rig.vm->send_prompt(VXMAIConsoleTarget{rig.engine, true});
  EXPECT_EQ(rig.vm->lines().size(), lines) << "ignored while busy";
  EXPECT_EQ(rig.vm->prompt, "second") << "the typed text stays";
  rig.pump([&] { return !rig.vm->busy; });
  const auto l = rig.lines();
  // The user line, the summary, the start of the system prompt, the user message and the answer,
  // in this order.
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[1].second, "\u2301 " + aiPromptSummary(aiPDFAdvisorPrompt(), "User request: first", "gpt-5", "one-shot native"));
  // The transcript gets the first 600 characters at most; the whole text goes to the log file,
  // which is checked at the end.
  EXPECT_EQ(l[2].second, "\u2301 system \u25b8 " + aiPromptPreview(aiPDFAdvisorPrompt(), 600));
  EXPECT_EQ(l[3].second, "\u2301 user \u25b8 User request: first");
  EXPECT_EQ(l[4], (std::pair<Role, std::string>{Role::assistant, "fine"}));
  EXPECT_EQ(json::parse(rig.server.requests().back().body)["model"], "gpt-5");
  bool full = false;
  for (const std::string& line : rig.logFile) full = full || line == "[AI] SYSTEM PROMPT:\n" + aiPDFAdvisorPrompt();
  EXPECT_TRUE(full) << "the log file has the whole prompt";
}

TEST(AIConsoleAttachments, SizesLimitsAndRemoval) {
  // The longer side is brought to 1024 and the other follows: 4000 x 3000 is scaled by 0.256,
  // giving 1024 x 768. Smaller images aren't enlarged. For 3000 x 1 the height would round to 0
  // and is held at 1.
  for (const auto& [in, out] : std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>>{
           {{4000, 3000}, {1024, 768}}, {{300, 200}, {300, 200}}, {{3000, 1}, {1024, 1}}, {{1, 5000}, {1, 1024}}})
    EXPECT_EQ(aiAttachmentSize(in.first, in.second), out);
  // A side of zero gives no size, and with it no attachment.
  EXPECT_FALSE(aiAttachmentSize(0, 5));

  std::vector<std::uint32_t> pixels(1200 * 900, 0xff336699u);
  // The row length is given in bytes, 1200 pixels of four bytes each. The result is scaled by 1024
  // / 1200, so 900 becomes 768.
  const std::optional<VXMAIAttachment> big = aiMakeAttachment(pixels.data(), 1200, 900, 1200 * 4, "pasted-1.jpg");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->mediaType, "image/jpeg");
  EXPECT_EQ(aiAttachmentPixelSize(*big), (std::pair<int, int>{1024, 768}));

  ConsoleRig rig;
  // Takes the top left 10 x 10 pixels of the large buffer; the row length stays that of the full
  // image. The fifth attachment is refused.
  for (int i = 0; i < 5; ++i) rig.vm->attach(aiMakeAttachment(pixels.data(), 10, 10, 1200 * 4, rig.vm->next_attachment_name("pasted")));
  ASSERT_EQ(rig.vm->pending.size(), 4u) << "at most four";
  EXPECT_EQ(rig.vm->pending[0].name, "pasted-1.jpg");
  EXPECT_EQ(rig.vm->pending[1].name, "pasted-2.jpg");
  // A refused attachment is reported by the result, and the four that are there stay as they were.
  EXPECT_FALSE(rig.vm->attach(big));
  // With four attachments the last index is 3, so 4 and -1 are both outside and must change
  // nothing.
  rig.vm->remove_attachment(4);
  rig.vm->remove_attachment(-1);
  EXPECT_EQ(rig.vm->pending.size(), 4u);
  rig.vm->remove_attachment(0);
  EXPECT_EQ(rig.vm->pending.size(), 3u);
  // The remaining attachments move up and keep the names they were given.
  EXPECT_EQ(rig.vm->pending[0].name, "pasted-2.jpg");
}

TEST(AIConsoleAttachments, AnImageDeclaringTooManyPixelsIsDroppedBeforeDecoding) {
  // A PNG header of 12000 x 10000 pixels (120 million, within the codecs' own
  // limits) with a tiny image's data behind it.
  std::vector<std::uint32_t> one = {0xffffffffu};
  std::vector<std::uint8_t> png;
  // A real one-pixel PNG is the starting point, so everything but the patched size is well formed.
  ASSERT_TRUE(gfx::encodePNG({one.data(), 1, 1, 4}, &png));
  const auto put = [&](int at, std::uint32_t v) {
    // Writes the highest byte first: 12000 is 0x2EE0 and becomes 00 00 2E E0.
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
  };
  // Bytes 0 to 7 are the PNG signature, 8 to 11 the chunk's length and 12 to 15 its type. The
  // width therefore starts at 16 and the height at 20.
  put(16, 12000);  // IHDR width and height, big-endian
  put(20, 10000);
  std::uint32_t crc = 0xffffffffu;  // the chunk's CRC-32 over its type and data
  // Bytes 12 to 28 are the type and the 13 bytes of data; the checksum follows at 29. It has to be
  // computed again, because a reader may reject a header whose checksum doesn't fit.
  for (int i = 12; i < 29; ++i) {
    crc ^= png[i];
    // The subtraction turns the lowest bit into a mask: a 1 gives all ones and applies the
    // polynomial, a 0 leaves the shifted value alone.
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put(29, crc ^ 0xffffffffu);
  ASSERT_TRUE(gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()))) << "the header reads";
  // The counter is compared before and after, which shows that the refusal rests on the declared
  // size and not on a failed decoding.
  const std::uint64_t decodes = gfx::codecDecodeCount();
  EXPECT_FALSE(aiAttachmentFromBytes(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), "x.png"));
  EXPECT_EQ(gfx::codecDecodeCount(), decodes) << "not decoded";
  EXPECT_FALSE(aiAttachmentFromBytes("not an image", "x.txt"));
  // The same tiny image with its true size is accepted, so the refusal above comes from the
  // declared size.
  std::vector<std::uint8_t> ok;
  ASSERT_TRUE(gfx::encodePNG({one.data(), 1, 1, 4}, &ok));
  EXPECT_TRUE(aiAttachmentFromBytes(std::string_view(reinterpret_cast<const char*>(ok.data()), ok.size()), "y.png"));
}

TEST(AIConsoleAttachments, FilesOfDrawingsAndPDFDocuments) {
  ConsoleRig rig(false);
  const fs::path svg = rig.data / "wide.svg";
  // The stream is a temporary and is closed at the end of this statement, so the file is complete
  // before it is read.
  std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="1000"><rect width="2000" height="1000" fill="#c00"/></svg>)";
  const std::optional<VXMAIAttachment> drawn = aiAttachmentFromFile(svg.string());
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->name, "wide.svg");
  // 2000 x 1000 is scaled by 0.512 to 1024 x 512.
  EXPECT_EQ(aiAttachmentPixelSize(*drawn), (std::pair<int, int>{1024, 512}));
  // A size written elsewhere in the text (here a comment) does not set the
  // scale: the page drawn is the root's, and it is brought within 1024.
  const fs::path decoy = rig.data / "decoy.svg";
  std::ofstream(decoy) << R"(<!-- width="1" height="1" --><svg xmlns="http://www.w3.org/2000/svg" width="16000" )"
                          R"(height="8000"><rect width="16000" height="8000" fill="#00c"/></svg>)";
  const std::optional<VXMAIAttachment> large = aiAttachmentFromFile(decoy.string());
  ASSERT_TRUE(large);
  EXPECT_EQ(aiAttachmentPixelSize(*large), (std::pair<int, int>{1024, 512}));
  auto pdf = gfx::PdfDocument::Make();
  pdf->beginPage(300, 200)->drawRect(gfx::Rect::XYWH(10, 10, 100, 50), gfx::Paint(0xFF00A000u));
  pdf->endPage();
  pdf->close();
  // The ending is in capitals on purpose: the kind of file has to be recognized regardless of
  // case.
  const fs::path doc = rig.data / "page.PDF";
  std::ofstream(doc, std::ios::binary) << std::string(pdf->bytes().begin(), pdf->bytes().end());
  const std::optional<VXMAIAttachment> page = aiAttachmentFromFile(doc.string());
  ASSERT_TRUE(page);
  const auto size = aiAttachmentPixelSize(*page);
  ASSERT_TRUE(size);
  // Compares the proportions without division. A page of 300 x 200 has the ratio 3 to 2, so twice
  // the width equals three times the height at any scale.
  EXPECT_EQ(size->first * 2, size->second * 3) << "the first page's proportions";
  // The name says PDF but the content doesn't, so the file gives no attachment.
  const fs::path text = rig.data / "notes.pdf";
  std::ofstream(text) << "not a PDF";
  EXPECT_FALSE(aiAttachmentFromFile(text.string()));
  EXPECT_FALSE(aiAttachmentFromFile((rig.data / "missing.png").string()));
}

TEST(AIConsoleTranscript, StoredPerDocumentPathWithoutInfoLines) {
  ConsoleRig rig(false);
  // Set before the console is made, because the console loads the stored transcript while it is
  // built.
  rig.documentPath = "/docs/drawing.svg";
  const fs::path file = rig.data / "vxm/aichats" / aiTranscriptFileName("/docs/drawing.svg");
  // The name is the SHA-256 of the path in hexadecimal, so any path gives a valid file name of
  // fixed length. The value here is the well-known digest of "abc".
  EXPECT_EQ(aiTranscriptFileName("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
  rig.build();
  rig.vm->announce_config();
  rig.vm->appendLine(Role::info, "status");
  const auto slurp = [&] {
    // Opens the file afresh at each call, so it shows what the last change has saved.
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(slurp(), "[]") << "greeting and status only";
  rig.vm->appendLine(Role::user, "hi");
  // The same text twice in a row is stored twice; lines aren't merged.
  rig.vm->appendLine(Role::user, "hi");
  rig.vm->appendLine(Role::error, "e");
  EXPECT_EQ(json::parse(slurp()), json::parse(R"([{"role":"user","text":"hi"},{"role":"user","text":"hi"},{"role":"error","text":"e"}])"));

  // A stored info line is skipped and dropped at the next save.
  {
    // The block closes the stream, so the text is in the file before the next console reads it.
    std::ofstream out(file);
    out << R"([{"role":"info","text":"x"},{"role":"assistant","text":"a"},{"role":"user","text":"u"}])";
  }
  rig.build();
  EXPECT_EQ(rig.lines(), (std::vector<std::pair<Role, std::string>>{{Role::assistant, "a"}, {Role::user, "u"}}));
  EXPECT_EQ(json::parse(slurp()), json::parse(R"([{"role":"assistant","text":"a"},{"role":"user","text":"u"}])"));

  // A broken file is ignored and replaced at the next change.
  {
    std::ofstream out(file);
    // The entry has a role but no text, which makes the stored transcript unusable. The new
    // console then starts with the greeting alone.
    out << R"([{"role":"user"}])";
  }
  rig.build();
  EXPECT_EQ(rig.vm->lines().size(), 1u);
  rig.vm->appendLine(Role::user, "new");
  EXPECT_EQ(json::parse(slurp()), json::parse(R"([{"role":"user","text":"new"}])"));

  // Every text comes back as it was written; a text that is not UTF-8 still leaves a readable file.
  const std::string odd = "quote \" backslash \\ tab \t nl \n ctl \x01 \u00e9 \U0001F600 </svg>";
  rig.vm->appendLine(Role::assistant, odd);
  // These two bytes can't occur in UTF-8. The file still has to be valid JSON afterwards, so that
  // one bad text doesn't cost the whole transcript.
  rig.vm->appendLine(Role::assistant, std::string("bad \xff\xfe bytes"));
  ASSERT_TRUE(json::accept(slurp()));
  rig.build();
  ASSERT_GE(rig.vm->lines().size(), 3u);
  // The broken text is the last line, so the one with the quotes and control characters is the
  // last but one and has to come back unchanged.
  EXPECT_EQ(rig.vm->lines()[rig.vm->lines().size() - 2].text, odd);
  // The transcript's own writer has to give the same bytes as the JSON library for the same line.
  EXPECT_EQ(aiTranscriptJSON({VXMAIConsoleLine::make(Role::user, odd)}), json::array({{{"role", "user"}, {"text", odd}}}).dump());

  // An untitled document writes nothing.
  rig.documentPath.reset();
  const fs::path folder = rig.data / "vxm/aichats";
  // Removes what the earlier steps stored, so anything found there afterwards was written by the
  // untitled document.
  fs::remove_all(folder);
  rig.build();
  rig.vm->appendLine(Role::user, "untitled");
  // The folder may be made as long as it stays empty; what counts is that no transcript is in it.
  EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder));
}

}  // namespace
