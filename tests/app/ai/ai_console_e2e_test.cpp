// The AI console on a drawing opened by the document controller, against
// loopback fakes of the backend and the providers: a backend "insert" is one
// "Import SVG" step and a "replace" one too (undo then save gives the file's
// own bytes back); the agent loop runs tool turns of Anthropic, OpenAI and
// Gemini, stops at 12 turns and on Stop.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/controller/controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "gfx/pdf_document.h"
#include "models/vector/skia_model.h"
#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"
#include "platform/qt/key_store.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_console.h"
#include "services/ai/ai_log.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ui/document_ai_console.h"
#include "services/scripting/skia_scripting.h"
#include "tests/services/ai/ai_wire_server.h"
#include "tests/support/held_key_store.h"
#include "tests/services/ai/key_watch_reads.h"

namespace ctltest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Role = VXMAIConsoleLine::Role;
using Provider = VXMAIPrefs::Provider;

// weakly_canonical folds the ../.. out of the path, so what goes to the resource folder setting is
// a plain absolute path that does not depend on the fixtures folder.
const fs::path kAIConsoleResources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources");

// Opens one small SVG in a real controller and points the process-wide AI settings at fakes this
// struct owns. Those settings hold raw pointers and addresses into the members, so the destructor
// body resets them before the members go. Two instances alive at once would overwrite each other's
// settings, which is why tests make one at a time. Members die in reverse order: the key store and
// server go before the controller in f.
struct AIConsoleDrawing {
  Fixture f;
  test::TempFolder folder;
  AIWireServer server;
  // Lent to the process as a raw pointer by vxmSetAIKeyStore; this struct stays the owner.
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  std::string source;
  VXMSkiaModel* model = nullptr;
  VXMAIConsoleVM* vm = nullptr;
  // XDG_DATA_HOME as it was before the test. Empty stands for unset, and an empty value is also
  // put back as unset.
  std::string oldData;

  // The order matters: overrides and preferences are in place before bootNative opens the
  // document, and the console is asked for last, so neither starts against the real key store or
  // the real servers.
  AIConsoleDrawing() {
    vxm_set_resource_folder(kAIConsoleResources.string());
    vxmInstallScriptingHost();
    if (const char* d = std::getenv("XDG_DATA_HOME")) oldData = d;
    // setenv acts on the whole process, so whatever is stored under the data home during the test
    // lands in the temporary folder and goes with it.
    setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    vxmSetAIKeyStore(keys.get());
    // Replaces the wait between retries with one that returns at once, so a retried request costs
    // the test no time.
    vxmSetAIRetrySleep([](double, VXMAICancel*) { return true; });
    aiForgetServerConfigForTesting();
    // All three providers and the backend below share one loopback server. A scripted answer goes
    // to whoever asks next, so tests tell the callers apart by request path and body.
    for (Provider p : {Provider::claude, Provider::openai, Provider::gemini}) vxmSetAIProviderBase(p, server.base());
    f.defaults.set_string("VXMFeedbackEndpoint", server.base());
    f.defaults.set_boolean("VXMAIDebugPrompt", false);
    const fs::path file = folder.path() / "drawing.svg";
    // The same text goes to the disk and into the document. The rectangle's id r1 is what the
    // replace test later looks for to see that the old artwork is gone.
    source = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">\n"
             "  <g id=\"L1\"><title>Layer 1</title>\n"
             "    <rect id=\"r1\" x=\"10\" y=\"10\" width=\"30\" height=\"30\" fill=\"#ff0000\"/>\n"
             "  </g>\n</svg>\n";
    test::spit(file, source);
    f.doc->text = source;
    f.doc->path = file.string();
    f.ctl->bootNative(nullptr);
    advance(2.5);
    // model and vm are borrowed from the controller in f and are valid only while it lives.
    model = f.ctl->current_skia_engine()->skia_model();
    vm = &vxmDocumentAIConsole(*f.ctl);
  }
  // Waiting comes first: a key read still running on another thread may be using the store, which
  // is destroyed right after this body. Only then are the global pointers and addresses cleared.
  ~AIConsoleDrawing() {
    vxmtest::waitForKeyWatchReads();  // the document console's reads of keys
    VXMSkiaScripting::install(nullptr);
    vxmSetAIKeyStore(nullptr);
    vxmSetAIRetrySleep({});
    aiForgetServerConfigForTesting();
    for (Provider p : {Provider::claude, Provider::openai, Provider::gemini}) vxmSetAIProviderBase(p, "");
    if (oldData.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  }
  // Switches the console from the backend to a provider with the user's own key. raw is the
  // provider's name in the preferences, item the key's name in the store. The model is written as
  // already resolved just now, so the run needs no lookup request; the tests that count requests
  // exactly depend on that.
  void ownKey(const char* raw, const char* item) {
    f.defaults.set_string("VXMAIProvider", raw);
    f.defaults.set_string("VXMAIResolvedModel." + std::string(raw), "m-1");
    f.defaults.set_date("VXMAIResolvedModelAt." + std::string(raw), platform::Clock::now());
    keys->set(kVXMAIKeyService, item, item, "sk-e2e");
  }
  // Runs the main thread's queued work until done() holds, sleeping 2 ms between rounds so other
  // threads can get on. It gives up after 30 seconds of real time without failing, so the caller
  // has to check the condition itself.
  void pumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Picks up work queued between the last round and the moment done() turned true.
    drain();
  }
  // Sends a prompt and waits for the whole exchange, tool turns included. It needs busy to be up
  // when send_prompt returns, or the wait would end at once. The check after the wait is what
  // reports a timeout. The target's false marks a drawing; the PDF test passes true.
  void send(const std::string& text) {
    vm->prompt = text;
    vm->send_prompt(VXMAIConsoleTarget{f.ctl->current_skia_engine(), false});
    pumpUntil([this] { return !vm->busy; });
    EXPECT_FALSE(vm->busy);
  }
  // Saves a copy under the given name and returns its bytes. Tests compare two such saves, for
  // example before an edit and after its undo, so both sides have gone through the same writer.
  std::string save(const std::string& name) {
    const fs::path file = folder.path() / name;
    std::exception_ptr error;
    // The callback writes to a local by reference, so it has to run before this method returns;
    // waiting for the saves and then draining sees to that.
    f.ctl->saveDocument(file.string(), "public.svg-image", VXMSaveOperation::saveAs,
                        [&](std::exception_ptr e) { error = e; });
    VXMDocManager::waitForSaves();
    drain();
    EXPECT_FALSE(error) << describe(error);
    for (std::vector<std::string> argv : {std::vector<std::string>{"xmllint", "--noout", file.string()},
                                          std::vector<std::string>{"rsvg-convert", "-o", file.string() + ".png", file.string()}}) {
      platform::RunOptions check;
      check.argv = argv;
      const platform::RunResult run = platform::run_program(check);
      // Both tools are required: one that is not installed fails the test just as a bad file does.
      EXPECT_TRUE(run.started && run.exit_code == 0) << argv[0] << ": " << run.err;
    }
    return test::slurp(file);
  }
  std::vector<std::string> texts(Role role) const {
    std::vector<std::string> out;
    for (const VXMAIConsoleLine& l : vm->lines())
      if (l.role == role) out.push_back(l.text);
    return out;
  }
};

// The document's console is made on the main thread without opening the
// application's key store there (opening may wait on the keyring): the store
// is taken when the console's queue asks it, so the one in use by then
// answers, off the main thread.
TEST(AIConsoleOnADrawing, TheKeyStoreIsTakenWhenTheConsoleAsksIt) {
  AIConsoleDrawing d;
  // Lets the reads begun while the drawing was set up finish, so that whatever waits in the
  // stalled store below was asked for after the switch.
  vxmtest::waitForKeyWatchReads();
  std::unique_ptr<platform::KeyStore> later = platform::make_memory_key_store();  // no key in it
  // Holds each read until open() is called, which lets the test see that a read arrived before it
  // is answered.
  vxmtest::StalledKeyStore stalled(*later);
  vxmSetAIKeyStore(&stalled);
  // Changing the provider makes the console look for a key again. The key sits in the old store
  // and the new one is empty, so needs_key can only come from the new store.
  d.ownKey("claude", "VXMAIKeyAnthropic");  // the key goes to the store the console was made with
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (stalled.waiting() == 0 && std::chrono::steady_clock::now() < until) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(stalled.waiting(), 0) << "the console asked the store it was made with";
  // Lets the held reads through to the empty store behind.
  stalled.open();
  d.pumpUntil([&] { return d.vm->needs_key; });
  EXPECT_TRUE(d.vm->needs_key) << "the answer of the store in use";
  EXPECT_EQ(stalled.askedOnMain(), 0);
  // stalled and later are destroyed before d, so reads must be over and the global pointer back on
  // d's store before this scope ends.
  vxmtest::waitForKeyWatchReads();
  vxmSetAIKeyStore(d.keys.get());
}

TEST(AIConsoleOnADrawing, ABackendInsertIsOneImportStepThatUndoTakesBack) {
  AIConsoleDrawing d;
  const std::string before = d.save("before.svg");
  // The backend's content field is itself JSON packed in a string, hence the raw literal inside
  // another object. There is no message in it, so the console falls back to its own "Inserted."
  // line.
  d.server.answer(200, json({{"content", R"({"action":"insert","svg":"<circle cx=\"50\" cy=\"50\" r=\"9\" fill=\"#00f\"/>"})"}}).dump());
  const int64_t cursor = d.model->undoCursor();
  d.send("a blue dot");
  EXPECT_EQ(d.texts(Role::assistant), std::vector<std::string>{"Inserted."});
  EXPECT_EQ(d.model->undoCursor(), cursor + 1);
  EXPECT_EQ(d.model->undoLabel(), "Import SVG");
  const std::string edited = d.save("edited.svg");
  // An imported circle is written back with its r attribute, so the radius of 9 can be looked for
  // as it was sent.
  EXPECT_NE(edited.find("r=\"9\""), std::string::npos);
  ASSERT_TRUE(d.model->undo());
  EXPECT_EQ(d.save("undone.svg"), before);
}

TEST(AIConsoleOnADrawing, AReplaceIsOneStepAndUndoGivesTheDrawingBack) {
  AIConsoleDrawing d;
  const std::string before = d.save("before.svg");
  // This answer carries a message, which the console shows in place of a text of its own. The new
  // page is 800 by 600 against the old 200 by 100, so the step has to cover the page size as well
  // as the artwork.
  d.server.answer(200, json({{"content", R"({"action":"replace","message":"Redrawn.","svg":"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\"><ellipse cx=\"400\" cy=\"300\" rx=\"40\" ry=\"20\"/></svg>"})"}}).dump());
  const int64_t cursor = d.model->undoCursor();
  d.send("redraw it");
  EXPECT_EQ(d.texts(Role::assistant), std::vector<std::string>{"Redrawn."});
  EXPECT_EQ(d.model->undoCursor(), cursor + 1) << "the page and the artwork are one step";
  const std::string replaced = d.save("replaced.svg");
  EXPECT_NE(replaced.find("width=\"800\""), std::string::npos);
  EXPECT_NE(replaced.find("<ellipse"), std::string::npos);
  EXPECT_EQ(replaced.find("id=\"r1\""), std::string::npos) << "the old artwork is gone";
  ASSERT_TRUE(d.model->canUndo());
  ASSERT_TRUE(d.model->undo());
  // Equal bytes show that the one undo restored both the page size and the rectangle.
  EXPECT_EQ(d.save("undone.svg"), before);
}

TEST(AIConsoleOnAPDF, AnInsertAnswerLeavesTheSavedFileAsItWas) {
  AIConsoleDrawing d;  // for its backend, folders and settings
  // A second controller with its own defaults, so the backend address has to be set again here. It
  // is declared after d and so goes first, while d's server and key store still exist.
  Fixture f;
  f.defaults.set_string("VXMFeedbackEndpoint", d.server.base());
  f.defaults.set_boolean("VXMAIDebugPrompt", false);
  auto pdf = gfx::PdfDocument::Make();
  // One page of 300 by 200 with a filled rectangle. The bytes are complete only after close(),
  // which is why they are copied below it.
  pdf->beginPage(300, 200)->drawRect(gfx::Rect::XYWH(50, 50, 200, 100), gfx::Paint(0xFF00A000u));
  pdf->endPage();
  pdf->close();
  f.doc->pdf = true;
  f.doc->pdf_bytes = std::string(pdf->bytes().begin(), pdf->bytes().end());
  f.ctl->bootPdf(nullptr);
  ASSERT_TRUE(f.ctl->current_pdf_engine);
  const auto savePdf = [&](const std::string& name) {
    const fs::path file = d.folder.path() / name;
    std::exception_ptr error;
    f.ctl->saveDocument(file.string(), "com.adobe.pdf", VXMSaveOperation::saveAs, [&](std::exception_ptr e) { error = e; });
    VXMDocManager::waitForSaves();
    drain();
    EXPECT_FALSE(error) << describe(error);
    platform::RunOptions check;
    check.argv = {"qpdf", "--check", file.string()};
    const platform::RunResult run = platform::run_program(check);
    // Unlike the SVG tools, qpdf may be missing: the check then passes, and the byte comparison at
    // the end still applies.
    EXPECT_TRUE(!run.started || run.exit_code == 0) << run.out << run.err;
    return test::slurp(file);
  };
  const std::string before = savePdf("before.pdf");
  d.server.answer(200, json({{"content", R"({"action":"insert","svg":"<rect width=\"99\" height=\"99\"/>"})"}}).dump());
  // This is the console of the PDF's controller, not d.vm.
  VXMAIConsoleVM& vm = vxmDocumentAIConsole(*f.ctl);
  vm.prompt = "add a box";
  vm.send_prompt(VXMAIConsoleTarget{f.ctl->current_pdf_engine, true});
  // pumpUntil only drains and polls, so it serves a console of another controller too.
  d.pumpUntil([&] { return !vm.busy; });
  EXPECT_EQ(vm.lines().back().text, kVXMAIPDFAdvisesOnly);
  EXPECT_EQ(savePdf("after.pdf"), before) << "nothing changed";
}

// Answers of a provider scripted per request: tool calls of the named tools, then text.
std::string aiConsoleAnthropicTurn(const std::vector<std::pair<std::string, json>>& calls, const std::string& text) {
  // Starts as an array so that a turn with neither text nor calls still sends a list instead of
  // null.
  json content = json::array();
  if (!text.empty()) content.push_back({{"type", "text"}, {"text", text}});
  // Ids start again at t0 in each reply, so two turns of one conversation can both hold a t0.
  int n = 0;
  for (const auto& [name, input] : calls)
    content.push_back({{"type", "tool_use"}, {"id", "t" + std::to_string(n++)}, {"name", name}, {"input", input}});
  // The stop reason follows from the calls: with any, the agent loop runs them and asks again;
  // with none, it ends.
  return json({{"content", content}, {"stop_reason", calls.empty() ? "end_turn" : "tool_use"}}).dump();
}

// Shared by the three providers' tests. Anthropic and Gemini get it as an object, OpenAI as a JSON
// string.
const json kAIConsoleCircle = {{"kind", "circle"}, {"x", 60}, {"y", 40}, {"radius", 6}};
const json kAIConsolePath = {{"d", "M 1 1 L 9 9"}, {"stroke", "#00ff00"}};

TEST(AIConsoleAgent, AnthropicToolTurnsThenASummary) {
  AIConsoleDrawing d;
  d.ownKey("claude", "VXMAIKeyAnthropic");
  d.server.answer([](const httplib::Request&, httplib::Response& res, int index) {
    // Request 0 gets text and a circle, request 1 a path without text, and later ones only text,
    // which ends the loop.
    const std::string body = index == 0   ? aiConsoleAnthropicTurn({{"svg_create_shape", kAIConsoleCircle}}, "Drawing.")
                             : index == 1 ? aiConsoleAnthropicTurn({{"svg_create_path", kAIConsolePath}}, "")
                                          : aiConsoleAnthropicTurn({}, "Added a circle and a line.");
    res.set_content(body, "application/json");
  });
  const int64_t cursor = d.model->undoCursor();
  d.send("a circle and a line");
  EXPECT_EQ(d.model->undoCursor(), cursor + 2) << "each tool call one step";
  // The second turn had no text and leaves no empty assistant line.
  EXPECT_EQ(d.texts(Role::assistant), (std::vector<std::string>{"Drawing.", "Added a circle and a line."}));
  const std::vector<std::string> info = d.texts(Role::info);
  // After a first line that is not checked come the pairs: call at 1 and its result at 2, call at
  // 3 and its result at 4. Comparing rfind(x, 0) with 0 tests for a prefix.
  ASSERT_GE(info.size(), 5u);
  EXPECT_EQ(info[1].rfind("\u2699 svg_create_shape {", 0), 0u) << info[1];
  EXPECT_EQ(info[2].rfind("  \u2192 ", 0), 0u) << info[2];
  EXPECT_EQ(info[3].rfind("\u2699 svg_create_path {", 0), 0u) << info[3];
  const auto seen = d.server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/v1/messages");
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-e2e");
  const json third = json::parse(seen[2].body);
  EXPECT_EQ(third["model"], "m-1");
  // One user message plus two pairs of assistant turn and results make 5, so index 2 holds the
  // result of the first call.
  ASSERT_EQ(third["messages"].size(), 5u) << "user, then two turns each with their results";
  EXPECT_EQ(third["messages"][2]["content"][0]["type"], "tool_result");
  EXPECT_EQ(third["messages"][2]["content"][0]["tool_use_id"], "t0");
  const std::string saved = d.save("agent.svg");
  EXPECT_NE(saved.find("M 1 1 L 9 9"), std::string::npos);
}

TEST(AIConsoleAgent, OpenAIAndGeminiEachRunATool) {
  for (const char* raw : {"openai", "gemini"}) {
    SCOPED_TRACE(raw);
    // Made inside the loop so that its destructor resets the process-wide settings before the next
    // provider starts.
    AIConsoleDrawing d;
    const bool openai = std::string(raw) == "openai";
    d.ownKey(raw, openai ? "VXMAIKeyOpenAI" : "VXMAIKeyGemini");
    d.server.answer([openai](const httplib::Request&, httplib::Response& res, int index) {
      json body;
      if (openai) {
        // OpenAI sends null content beside tool calls, so the first reply also tests that null is
        // not read as text.
        json message = {{"role", "assistant"}, {"content", index == 0 ? json(nullptr) : json("Done drawing.")}};
        if (index == 0)
          message["tool_calls"] = {{{"id", "c1"}, {"type", "function"},
                                    {"function", {{"name", "svg_create_shape"}, {"arguments", kAIConsoleCircle.dump()}}}}};
        // The extra brace level makes choices an array of one object; with one level fewer it
        // would be a plain object.
        body = {{"choices", {{{"message", message}}}}};
      } else {
        json part = index == 0 ? json({{"functionCall", {{"name", "svg_create_shape"}, {"args", kAIConsoleCircle}}}})
                               : json({{"text", "Done drawing."}});
        // Gemini's call has no id here, so its result is matched by the function's name, as
        // checked below.
        body = {{"candidates", {{{"content", {{"role", "model"}, {"parts", {part}}}}}}}};
      }
      res.set_content(body.dump(), "application/json");
    });
    const int64_t cursor = d.model->undoCursor();
    d.send("a circle");
    EXPECT_EQ(d.model->undoCursor(), cursor + 1);
    EXPECT_EQ(d.texts(Role::assistant), std::vector<std::string>{"Done drawing."});
    const auto seen = d.server.requests();
    ASSERT_EQ(seen.size(), 2u);
    const json second = json::parse(seen[1].body);
    if (openai) {
      EXPECT_EQ(second["messages"].back()["role"], "tool");
      EXPECT_EQ(second["messages"].back()["tool_call_id"], "c1");
    } else {
      // Gemini takes the model in the path, not in the body, so the resolved model shows up here.
      EXPECT_EQ(seen[0].path, "/v1beta/models/m-1:generateContent");
      EXPECT_EQ(second["contents"][1]["role"], "model");
      EXPECT_EQ(second["contents"][2]["parts"][0]["functionResponse"]["name"], "svg_create_shape");
    }
  }
}

TEST(AIConsoleAgent, TwelveTurnsAtMost) {
  AIConsoleDrawing d;
  d.ownKey("claude", "VXMAIKeyAnthropic");
  d.server.answer([](const httplib::Request&, httplib::Response& res, int) {
    // Each reply asks for another tool, so the turn limit is the only thing that can end this run.
    res.set_content(aiConsoleAnthropicTurn({{"svg_get_document", json::object()}}, ""), "application/json");
  });
  d.send("loop forever");
  EXPECT_EQ(d.server.requests().size(), 12u) << "no 13th request";
  EXPECT_EQ(d.vm->lines().back().text, "Stopped after 12 tool turns \u2014 ask again to continue.");
  // Ending at the limit must clear the running state just as a normal end does, or the console
  // would stay busy.
  EXPECT_FALSE(d.vm->agent_running);
  EXPECT_FALSE(d.vm->busy_status);
}

TEST(AIConsoleAgent, StopDuringAReplyOfThreeCallsRunsNone) {
  AIConsoleDrawing d;
  d.ownKey("claude", "VXMAIKeyAnthropic");
  d.server.answer([](const httplib::Request&, httplib::Response& res, int) {
    // Holds the reply back so that the stop arrives while the first request is still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    res.set_content(aiConsoleAnthropicTurn({{"svg_create_shape", kAIConsoleCircle},
                                            {"svg_create_path", kAIConsolePath},
                                            {"svg_create_shape", kAIConsoleCircle}},
                                           ""),
                    "application/json");
  });
  const int64_t cursor = d.model->undoCursor();
  // send() is not used because it would block until the run is over, leaving no moment to press
  // Stop.
  d.vm->prompt = "three shapes";
  d.vm->send_prompt(VXMAIConsoleTarget{d.f.ctl->current_skia_engine(), false});
  // Waits until the request is on the server, so the stop falls during the reply and not before
  // the request.
  d.pumpUntil([&] { return !d.server.requests().empty(); });
  ASSERT_TRUE(d.vm->agent_running);
  d.vm->request_stop();
  EXPECT_EQ(d.vm->busy_status, "stopping\u2026");
  d.pumpUntil([&] { return !d.vm->busy; });
  EXPECT_EQ(d.model->undoCursor(), cursor) << "no tool ran";
  const std::vector<std::string> info = d.texts(Role::info);
  // The reply's three calls are still listed, but none has a result line, neither the arrow of a
  // success nor the cross of a failure. Each comparison adds 0 or 1.
  int calls = 0, results = 0;
  for (const std::string& l : info) {
    calls += l.rfind("\u2699 ", 0) == 0;
    results += l.rfind("  \u2192 ", 0) == 0 || l.rfind("  \u2717 ", 0) == 0;
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(results, 0);
  EXPECT_EQ(d.vm->lines().back().text, "Stopped by the user.");
  // Stopping also means that no follow-up request is sent.
  EXPECT_EQ(d.server.requests().size(), 1u);
}

}  // namespace
}  // namespace ctltest
