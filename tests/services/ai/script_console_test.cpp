// The AI Script Console's model against a loopback backend and the user's
// own key: sending, the route fallback, the backend's refusals, reading
// replies into lines and a draft, the script check, saving, copying and
// clearing, and the key watch.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/services/ai/ai_test_app.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/feedback/feedback_backend.h"
#include "platform/core/main_queue.h"
#include "platform/core/pasteboard.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_log.h"
#include "services/ai/script_console.h"
#include "services/scripting/jsx_runner.h"
#include "services/scripting/script_library.h"
#include "tests/services/ai/ai_wire_server.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scratch_folder.h"
#include "tests/services/ai/key_watch_reads.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Role = VXMAIConsoleLine::Role;

// Runs the console model end to end against a loopback server that plays both the backend and the
// three key providers. A test sets the server's answer and types a prompt; the rig then turns the
// main queue and the event loop until the model stops being busy, and the test compares the lines,
// the draft and the requests the server saw. Settings and keys live in memory and scripts in a
// scratch folder. The retry sleep, the log observer and the provider addresses are set through
// free functions outside the model, so the rig installs them when it is made and puts them back
// when it goes.
struct ScriptConsoleRig {
  // The server comes first because the constructor body asks it for its address, and the console
  // is declared after the settings, keys and library it is built on.
  AIWireServer server;
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  fs::path folder;
  std::unique_ptr<VXMScriptLibrary> library;
  std::unique_ptr<VXMAIScriptConsoleVM> vm;
  std::vector<std::string> logs;
  VXMMemoryPasteboard pasteboard;

  ScriptConsoleRig() {
    folder = vxmtest::scratchFolder("vxm-ai-console-");
    library = std::make_unique<VXMScriptLibrary>(std::nullopt, folder / "Scripts");
    defaults.set_string("VXMFeedbackEndpoint", server.base());
    // The same text is expected later in the X-Api-Key header and must not turn up in the logs.
    defaults.set_string("VXMFeedbackIngestKey", "feedfacefeedfacefeedfacefeedface");
    vm = std::make_unique<VXMAIScriptConsoleVM>(defaults, *keys, *library);
    vm->pasteboard = &pasteboard;
    // Returns at once, so a request that is tried again costs the test no real waiting.
    vxmSetAIRetrySleep([](double, VXMAICancel*) { return true; });
    // The observer holds this rig's address, so the destructor has to take it out before logs is
    // gone.
    vxmSetAILogObserver([this](std::string_view level, std::string_view text) {
      logs.push_back(std::string(level) + ": " + std::string(text));
    });
    // The own-key tests send to these providers too; pointing them at the loopback server keeps
    // made-up keys and prompts on the machine.
    for (VXMAIPrefs::Provider p : {VXMAIPrefs::Provider::claude, VXMAIPrefs::Provider::openai, VXMAIPrefs::Provider::gemini})
      vxmSetAIProviderBase(p, server.base());
  }
  ~ScriptConsoleRig() {
    // The console goes first so that it starts no more key reads. Reads already out still use
    // keys, a member destroyed after this body, so they are waited for next.
    vm.reset();
    vxmtest::waitForKeyWatchReads();
    vxmSetAIRetrySleep({});
    vxmSetAILogObserver({});
    for (VXMAIPrefs::Provider p : {VXMAIPrefs::Provider::claude, VXMAIPrefs::Provider::openai, VXMAIPrefs::Provider::gemini})
      vxmSetAIProviderBase(p, "");
    fs::remove_all(folder);
  }
  // The backend answers content for every request (as its "content").
  void content(const std::string& text) { server.answer(200, json({{"content", text}}).dump()); }
  // Turns the main queue and the event loop (its timers) until done.
  void pump(const std::function<bool()>& done, int seconds = 20) {
    // Running out of time is not reported here: the loop just ends, and the caller has to check
    // its condition afterwards. A condition that stays false makes this a plain wait of the given
    // seconds with both queues turning.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
      platform::MainQueue::shared().drain();
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Waits just for busy to fall, whatever the outcome, so success or refusal has to be read from
  // the lines. A prompt refused at once leaves busy false and the pump returns without a turn.
  void send(const std::string& text) {
    vm->prompt = text;
    vm->send();
    pump([this] { return !vm->busy; });
    EXPECT_FALSE(vm->busy);
  }
  // Starts at index 1 to skip the welcome line; a list of one line gives an empty result.
  std::vector<std::pair<Role, std::string>> linesAfterWelcome() const {
    std::vector<std::pair<Role, std::string>> out;
    for (size_t i = 1; i < vm->lines.size(); ++i) out.emplace_back(vm->lines[i].role, vm->lines[i].text);
    return out;
  }
};

const std::string kScriptConsoleSource = "#target illustrator\nvar doc = app.activeDocument;";

TEST(ScriptConsole, AnAcceptedScriptBecomesTheDraftAndRuns) {
  ScriptConsoleRig rig;
  ASSERT_EQ(rig.vm->lines.size(), 1u);
  EXPECT_EQ(rig.vm->lines[0].text, kVXMAIScriptWelcome);
  // JSON within JSON: this object is dumped to a string, which content() then puts in the
  // "content" field of the backend's own answer.
  rig.content(json({{"name", "Grid"}, {"message", "Draws a grid."},
                    {"source", kScriptConsoleSource + "\ndoc.pathItems.rectangle(0, 0, 5, 5);"}})
                  .dump());
  // The blanks and the line break around the request test the trimming: both the user line and the
  // sent body must read "draw a grid".
  rig.send("  draw a grid \n");
  const std::string source = kScriptConsoleSource + "\ndoc.pathItems.rectangle(0, 0, 5, 5);";
  // One reply gives three lines after the user's: the message, the file name with its size, and
  // the source itself. The size may be taken from size(), which counts bytes, because this source
  // is plain ASCII.
  EXPECT_EQ(rig.linesAfterWelcome(), (std::vector<std::pair<Role, std::string>>{
                                         {Role::user, "draw a grid"},
                                         {Role::assistant, "Draws a grid."},
                                         {Role::info, "Grid.jsx \u2014 " + std::to_string(source.size()) + " characters"},
                                         {Role::info, source}}));
  ASSERT_TRUE(rig.vm->draft);
  EXPECT_EQ(*rig.vm->draft, (VXMAIScriptConsoleVM::Draft{"Grid", source}));
  EXPECT_EQ(rig.vm->prompt, "");
  // The start time outlives the request; busy is what tells that it has ended.
  EXPECT_TRUE(rig.vm->busy_started);

  const auto seen = rig.server.requests();
  // A single request means that an answer from /ai/script makes no second call to /ai.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/ai/script");
  EXPECT_EQ(seen[0].header("X-Api-Key"), "feedfacefeedfacefeedfacefeedface");
  // The "?" makes a device id missing from the settings fail the test, where an empty default
  // would match an absent header.
  EXPECT_EQ(seen[0].header("X-Device-Id"), rig.defaults.string("VXMDeviceId").value_or("?"));
  const json body = json::parse(seen[0].body);
  // Compares the whole object, so an extra field in the body fails as surely as a missing one.
  EXPECT_EQ(body, json({{"model", "auto"}, {"system", aiScriptSystemPrompt()}, {"user", "Script request: draw a grid"},
                        {"system_custom", true}, {"purpose", "script"}}));
  // Looks for the first eight characters of the key, so a log line with a shortened key is caught
  // as well as one with the full key.
  for (const std::string& line : rig.logs) EXPECT_EQ(line.find("feedface"), std::string::npos) << line;

  rig.vm->saveDraft();
  const fs::path saved = rig.folder / "Scripts/Grid.jsx";
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), source);
  EXPECT_EQ(rig.vm->lines.back().text, "Saved Grid.jsx in the Scripts palette (Imported) \u2014 select it and press Run.");

  // The saved script runs on a drawing.
  aiTestApp();
  const std::string resources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources").string();
  svgscene::set_asset_root(resources + "/plimbard/jsadd/illustrator/", resources + "/scripting_dom.js");
  svgscene::Scene scene{svgscene::parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>)")};
  // Runs the text read back from the file instead of the draft, so a change made by saving would
  // show here too.
  const svgscene::JsxResult run = svgscene::run_jsx(text.str(), scene, {}, {}, "");
  EXPECT_TRUE(run.ok) << run.error;
  EXPECT_TRUE(run.committed);
}

TEST(ScriptConsole, TheBackendFallsBackToTheGeneralRouteAndReportsItsRefusals) {
  ScriptConsoleRig rig;
  // This answer serves both routes, so the fallback fails as well. The body has no "error" text,
  // which is why the last line reads "HTTP 404" after the status.
  rig.server.answer(404, "{}");
  rig.send("x");
  const auto seen = rig.server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/ai/script");
  EXPECT_EQ(seen[1].path, "/ai");
  // The fallback repeats the body unchanged, so the general route still gets the console's own
  // system prompt and its purpose.
  EXPECT_EQ(seen[1].body, seen[0].body);
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(),
                       "warning: [AIScript] /ai/script is not deployed on the backend \u2014 falling back to /ai "
                       "(system_custom + purpose:script)"),
            1);
  EXPECT_EQ(rig.vm->lines.back().role, Role::error);
  EXPECT_EQ(rig.vm->lines.back().text, "AI (404): HTTP 404");

  struct Case {
    int status;
    std::string body, line;
  };
  // The limit in the message comes from the reply when it has one (20) and is given as 50 when it
  // has none. The last case is a success by its status, yet its empty content must still end in an
  // error line.
  for (const Case& c : std::vector<Case>{
           {429, R"({"error":"daily_limit","limit":20})", "Daily AI limit reached (20 calls/day). Try again tomorrow."},
           {429, R"({"error":"daily_limit"})", "Daily AI limit reached (50 calls/day). Try again tomorrow."},
           {500, R"({"error":"boom"})", "AI (500): boom"},
           {200, R"({"content":""})", "The model returned no usable content."}}) {
    rig.server.answer(c.status, c.body);
    rig.send("x");
    EXPECT_EQ(rig.vm->lines.back().text, c.line);
  }
  EXPECT_FALSE(rig.vm->draft) << "failures leave the draft as it was";

  // An address of blanks counts as not configured. The number of requests is taken first, since
  // the server has already seen those of the cases above.
  rig.defaults.set_string("VXMFeedbackEndpoint", "  ");
  const size_t before = rig.server.requests().size();
  rig.send("x");
  EXPECT_EQ(rig.vm->lines.back().text, kVXMAIBackendNotConfigured);
  EXPECT_EQ(rig.server.requests().size(), before) << "nothing leaves the machine";
}

TEST(ScriptConsole, TheUsersOwnKeyGoesToItsProvider) {
  ScriptConsoleRig rig;
  // No key for this provider is in the store yet, so the first request has to stop before it
  // reaches the network.
  rig.defaults.set_string("VXMAIProvider", "openai");
  rig.vm->prompt = "write it";
  rig.vm->send();
  rig.pump([&] { return !rig.vm->busy; });  // the key is looked for on the request's worker
  // There is no user line here: a request that lacks its key is not shown as sent, and its text
  // stays in the prompt.
  EXPECT_EQ(rig.linesAfterWelcome(),
            (std::vector<std::pair<Role, std::string>>{
                {Role::error, "No API key for OpenAI (own key) \u2014 add it in Settings \u25b8 AI."}}));
  EXPECT_EQ(rig.vm->prompt, "write it");
  EXPECT_FALSE(rig.vm->busy);
  EXPECT_TRUE(rig.server.requests().empty());

  VXMAIKeyItems(*rig.keys, rig.defaults).write("VXMAIKeyOpenAI", "sk-own");
  // One handler plays both calls to the provider: the GET lists the models and the other request
  // asks for the completion, whose content is again JSON as a string.
  rig.server.answer([](const httplib::Request& req, httplib::Response& res, int) {
    if (req.method == "GET")
      res.set_content(R"({"data":[{"id":"gpt-7"}]})", "application/json");
    else
      res.set_content(json({{"choices", {{{"message", {{"content", R"({"source":"var a = 1;"})"}}}}}}}).dump(),
                      "application/json");
  });
  rig.send("write it");
  ASSERT_TRUE(rig.vm->draft);
  // The reply has a source but no name, so the draft takes the fallback name.
  EXPECT_EQ(rig.vm->draft->name, "AI Script");
  const auto seen = rig.server.requests();
  // The list of models is asked for first, and its single id, gpt-7, becomes the model of the
  // second request. It is then kept in the settings under the provider's own entry.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/v1/chat/completions");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer sk-own");
  EXPECT_EQ(json::parse(seen[1].body)["model"], "gpt-7");
  EXPECT_EQ(rig.defaults.string("VXMAIResolvedModel.openai"), "gpt-7") << "stored back on the main queue";
}

TEST(ScriptConsole, RepliesReadAsLinesAndADraft) {
  const std::string reply = json({{"name", "Grid"}, {"message", "One sentence."}, {"source", "var a = 1;\nvar b = 2;"}}).dump();
  const std::string svgRefusal =
      "The model answered with SVG/XML markup instead of a script. This console writes JSX scripts (.jsx) "
      "\u2014 nothing was saved. Try again, describing the script you want.";
  struct Case {
    std::string text;
    std::vector<std::pair<Role, std::string>> lines;
    std::optional<VXMAIScriptConsoleVM::Draft> draft;  // after an earlier draft "Old"
  };
  // An earlier draft tells the three outcomes apart: a script replaces it, a source refused as
  // markup or as no script clears it, and a reply without a usable source, such as plain words or
  // a cut-off object, leaves it.
  const VXMAIScriptConsoleVM::Draft old{"Old", "var old;"};
  // Each of the two statements has 10 characters, and the line break between them makes 21.
  const std::vector<std::pair<Role, std::string>> grid = {
      {Role::assistant, "One sentence."}, {Role::info, "Grid.jsx \u2014 21 characters"}, {Role::info, "var a = 1;\nvar b = 2;"}};
  const VXMAIScriptConsoleVM::Draft gridDraft{"Grid", "var a = 1;\nvar b = 2;"};
  // The first three cases hold the same object bare, in a fence and amid prose, and must read
  // alike. Further down, a name with a letter outside ASCII and one of 65 characters both give way
  // to the fallback name while their source is kept. An object with neither source nor message is
  // shown as it stands.
  const std::vector<Case> cases = {
      {reply, grid, gridDraft},
      {"```json\n" + reply + "\n```", grid, gridDraft},
      {"Here it is: " + reply + " Enjoy.", grid, gridDraft},
      {"```js\nvar x = 1;\n```", {{Role::info, "AI Script.jsx \u2014 10 characters"}, {Role::info, "var x = 1;"}},
       VXMAIScriptConsoleVM::Draft{"AI Script", "var x = 1;"}},
      {R"({"source":"<svg xmlns='x'/>"})", {{Role::error, svgRefusal}}, std::nullopt},
      {R"({"source":"draw a red square"})",
       {{Role::error, "The reply is not a runnable script (no JSX code in it) \u2014 nothing was saved."}},
       std::nullopt},
      {R"({"source":"","message":"Use doc.selection."})", {{Role::assistant, "Use doc.selection."}}, old},
      {R"({"source":42})",
       {{Role::error, "Incomplete reply: the model hit its output limit and the JSON is truncated. Ask for a smaller "
                      "script."}},
       old},
      {"  Just words.  ", {{Role::assistant, "Just words."}}, old},
      {R"({"name":"Gr\u00fcn","source":"var a;"})", {{Role::info, "AI Script.jsx \u2014 6 characters"}, {Role::info, "var a;"}},
       VXMAIScriptConsoleVM::Draft{"AI Script", "var a;"}},
      {json({{"name", std::string(65, 'n')}, {"source", "var a;"}}).dump(),
       {{Role::info, "AI Script.jsx \u2014 6 characters"}, {Role::info, "var a;"}},
       VXMAIScriptConsoleVM::Draft{"AI Script", "var a;"}},
      {R"({"other":1})", {{Role::assistant, R"({"other":1})"}}, old},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so that lines and drafts do not carry over from the one before.
    ScriptConsoleRig rig;
    rig.vm->draft = old;
    // Hands the text straight to the reader of replies, so no server answer and no turn of the
    // queue is needed.
    rig.vm->handleReply(c.text);
    EXPECT_EQ(rig.linesAfterWelcome(), c.lines) << c.text;
    EXPECT_EQ(rig.vm->draft, c.draft) << c.text;
  }
}

TEST(ScriptConsole, TheScriptCheckAndTheFencedBlock) {
  EXPECT_EQ(validateAIScriptSource("var x = 1;").text, "var x = 1;");
  EXPECT_TRUE(validateAIScriptSource("var x = 1;").accepted);
  EXPECT_EQ(validateAIScriptSource("  \n ").text, "The reply carried no script source.");
  // Case does not matter ("<SVG>"), and markup at the start decides even when script words follow,
  // as in "<text>var a</text>".
  for (const char* markup : {"<SVG>", "<?xml ?>", "<!DOCTYPE html>", "<g>", "<g id='x'>", "<text>var a</text>"})
    EXPECT_FALSE(validateAIScriptSource(markup).accepted) << markup;
  EXPECT_TRUE(validateAIScriptSource("<gx> app.redraw()").accepted) << "only the twelve prefixes are markup";
  // The fence is taken off before the check, and the accepted text is what stood inside it.
  EXPECT_EQ(validateAIScriptSource("```\n#target illustrator\n```").text, "#target illustrator");
  EXPECT_EQ(aiScriptFencedBlock("no fence"), std::nullopt);
  EXPECT_EQ(aiScriptFencedBlock("```js\n  code  \n```"), "code");
  EXPECT_EQ(aiScriptFencedBlock("```var a = 1;```"), "var a = 1;") << "no line break: no language tag";
  EXPECT_EQ(aiScriptFencedBlock("```my tag\ncode"), "my tag\ncode") << "a tag holds no space";
  // A fence around nothing but blank text counts as no block, not as an empty script.
  EXPECT_EQ(aiScriptFencedBlock("```\n\n```"), std::nullopt);
  // The bounds belong to the allowed side: 800 characters and 12 line breaks still pass, and one
  // more of either makes the line long.
  EXPECT_FALSE(aiScriptIsLongLine(std::string(800, 'a')));
  EXPECT_TRUE(aiScriptIsLongLine(std::string(801, 'a')));
  EXPECT_FALSE(aiScriptIsLongLine(std::string(12, '\n')));
  EXPECT_TRUE(aiScriptIsLongLine(std::string(13, '\n')));
}

TEST(ScriptConsole, SavingAsksBeforeReplacingAndCopyClearWork) {
  ScriptConsoleRig rig;
  std::vector<std::string> asked;
  bool replace = false;
  // Stands in for the question to the user: it notes the file asked about and answers with
  // replace, which the test flips between saves.
  rig.vm->confirmReplaceScript = [&](const std::string& file) {
    asked.push_back(file);
    return replace;
  };
  int shown = 0;
  rig.vm->showScriptsPalette = [&] { ++shown; };
  rig.vm->draft = VXMAIScriptConsoleVM::Draft{"Grid", "var a;"};
  rig.vm->saveDraft();
  EXPECT_EQ(shown, 1);
  const size_t lines = rig.vm->lines.size();
  // The changed source shows from the file's text which save wrote it.
  rig.vm->draft->source = "var b;";
  rig.vm->saveDraft();
  // One entry after two saves: the first found no such file and did not ask.
  EXPECT_EQ(asked, std::vector<std::string>{"Grid.jsx"});
  EXPECT_EQ(rig.vm->lines.size(), lines) << "Cancel adds nothing";
  replace = true;
  rig.vm->saveDraft();
  EXPECT_EQ(rig.vm->lines.back().text, "Saved Grid.jsx in the Scripts palette (Imported) \u2014 select it and press Run.");
  std::ifstream in(rig.folder / "Scripts/Grid.jsx");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "var b;");
  // Still two after three saves, because the cancelled one did not bring up the palette.
  EXPECT_EQ(shown, 2);

  // The slash makes the name invalid, so it must be turned down with a message and not be taken as
  // a path.
  rig.vm->draft = VXMAIScriptConsoleVM::Draft{"bad/name", "var a;"};
  rig.vm->saveDraft();
  EXPECT_EQ(rig.vm->lines.back().text,
            "Invalid script name: use letters, digits, spaces, '-' or '_' only (max 64 chars), e.g. 'Duplicate Selection'.");

  // The accented letter and the final line break must reach the clipboard unchanged: copying
  // neither trims nor converts the source.
  rig.vm->draft = VXMAIScriptConsoleVM::Draft{"Grid", "var exact = \"\u00e9\";\n"};
  rig.vm->copyDraft();
  EXPECT_EQ(rig.pasteboard.stringForType(kVXMPlainStringPasteboardType), "var exact = \"\u00e9\";\n");
  EXPECT_EQ(rig.vm->lines.back().text, "Copied Grid.jsx to the clipboard.");

  rig.vm->prompt = "kept";
  rig.vm->clear();
  ASSERT_EQ(rig.vm->lines.size(), 1u);
  EXPECT_EQ(rig.vm->lines[0].text, kVXMAIScriptWelcome);
  EXPECT_FALSE(rig.vm->draft);
  EXPECT_EQ(rig.vm->prompt, "kept");
}

TEST(ScriptConsole, SendingNothingOrWhileBusyDoesNothing) {
  ScriptConsoleRig rig;
  rig.vm->prompt = " \n\t ";
  rig.vm->send();
  EXPECT_EQ(rig.vm->lines.size(), 1u);
  rig.vm->prompt = "x";
  // Set by hand, with no request under way, to test the guard alone; the prompt has text, so busy
  // is the one reason to refuse.
  rig.vm->busy = true;
  rig.vm->send();
  EXPECT_EQ(rig.vm->lines.size(), 1u);
  EXPECT_TRUE(rig.server.requests().empty());
}

TEST(ScriptConsole, TheUserMessageCarriesTheLibrary) {
  ScriptConsoleRig rig;
  EXPECT_EQ(aiScriptUserMessage("make it", *rig.library), "Script request: make it");
  // The list shows a readable name for a file: here the number in front is dropped, the hyphen
  // becomes a space and the words get capitals.
  rig.library->saveScript("01_recolour-selection", "var a;", false);
  rig.library->saveScript("Grid", "var grid = 1;", false);
  // Cleared so that the next message has the list alone, whatever the saves left selected.
  rig.library->selection.reset();
  EXPECT_EQ(aiScriptUserMessage("make it", *rig.library),
            "Scripts already in the library: Recolour Selection, Grid\n\nScript request: make it");
  rig.library->selection = rig.folder / "Scripts/Grid.jsx";
  EXPECT_EQ(aiScriptUserMessage("make it", *rig.library),
            "Scripts already in the library: Recolour Selection, Grid\n\n"
            "The script currently selected in the Scripts palette is \"Grid\":\nvar grid = 1;\n\nScript request: make it");
  // The last argument lets this save replace Grid. The source now has 20001 + 4 = 20005
  // characters, too long to send along, and its heading is left out with it.
  rig.library->saveScript("Grid", std::string(20001, 'x') + " var", true);
  EXPECT_EQ(aiScriptUserMessage("make it", *rig.library).find("currently selected"), std::string::npos);
}

TEST(ScriptConsole, TheKeyWatchFollowsTheSettings) {
  ScriptConsoleRig rig;
  EXPECT_FALSE(rig.vm->needs_key);
  rig.defaults.set_string("VXMAIProvider", "gemini");
  rig.pump([&] { return rig.vm->needs_key; });  // answered from the key store's queue
  EXPECT_TRUE(rig.vm->needs_key);
  // Writing through the key items is enough for the watch to look again; the test posts no change
  // of the settings itself.
  VXMAIKeyItems(*rig.keys, rig.defaults).write("VXMAIKeyGemini", "g-key");
  rig.pump([&] { return !rig.vm->needs_key; });
  EXPECT_FALSE(rig.vm->needs_key);
}

// The key store is never asked on the main thread: whether the provider has a
// key is read when the console is made and when the settings change, and a
// request reads its key (the provider's, or the backend's ingest key) on its
// worker. While a stalled keyring holds a read the main queue turns; a
// request waits busy with its prompt still typed, then goes with the key. A
// console closed while a read is out does not wait for it.
TEST(ScriptConsole, AStalledKeyStoreHoldsNoMainThread) {
  ScriptConsoleRig rig;
  // The rig's console reads the plain store, so it is closed before one is made over the stalled
  // store.
  rig.vm.reset();
  rig.defaults.set_string("VXMAIProvider", "openai");
  // A model resolved just now spares the request for the list of models, so each request below
  // reaches the server once.
  rig.defaults.set_string("VXMAIResolvedModel.openai", "gpt-7");
  rig.defaults.set_date("VXMAIResolvedModelAt.openai", platform::Clock::now());
  rig.keys->set(kVXMAIKeyService, "VXMAIKeyOpenAI", "VXMAIKeyOpenAI", "sk-own");
  // The settings hold an ingest key as well; the header checked below shows that the one in the
  // key store is used.
  rig.keys->set(kFeedbackKeyService, kFeedbackKeyAccount, "ingest", "ingest-kept");
  vxmtest::StalledKeyStore stalled(*rig.keys);
  // Puts the feedback key store back to none when the test is left, also by an early return. Being
  // declared after stalled, it goes before it, so the pointer does not outlive the store.
  struct Installed {
    explicit Installed(platform::KeyStore* keys) { vxmSetFeedbackKeyStore(keys); }
    ~Installed() { vxmSetFeedbackKeyStore(nullptr); }
  } installed(&stalled);
  vxmtest::TurnsWhileHeld turns(stalled);
  rig.vm = std::make_unique<VXMAIScriptConsoleVM>(rig.defaults, stalled, *rig.library);
  rig.pump([&] { return turns.count() >= 3; }, 2);
  EXPECT_GE(turns.count(), 3) << "the main thread waited (making the console)";
  EXPECT_FALSE(rig.vm->needs_key) << "no answer yet: the input is not barred";
  stalled.open();
  // needs_key is false before and after this answer, so there is no change to wait for; one second
  // of turning lets the released read end.
  rig.pump([] { return false; }, 1);

  const std::string source = R"({"source":"var a = 1;"})";
  rig.server.answer([&](const httplib::Request& req, httplib::Response& res, int) {
    if (req.path == "/v1/chat/completions")
      return res.set_content(json({{"choices", {{{"message", {{"content", source}}}}}}}).dump(), "application/json");
    res.set_content(json({{"content", source}}).dump(), "application/json");
  });
  // The two rounds read different keys on the worker: the provider's own for openai and the
  // backend's ingest key for native.
  for (const char* provider : {"openai", "native"}) {
    SCOPED_TRACE(provider);
    rig.defaults.set_string("VXMAIProvider", provider);
    // The change of provider starts a read by the watch. It gets a second to end while the gate is
    // open, so that the read held below is the request's.
    rig.pump([] { return false; }, 1);
    stalled.close();
    turns.reset();
    // Without this, the second round could pass on the draft of the first.
    rig.vm->draft.reset();
    rig.vm->prompt = "write it";
    rig.vm->send();
    rig.pump([&] { return turns.count() >= 3; }, 2);
    EXPECT_GE(turns.count(), 3) << "the main thread waited (a request)";
    EXPECT_TRUE(rig.vm->busy);
    stalled.open();
    rig.pump([&] { return !rig.vm->busy; });
    EXPECT_TRUE(rig.vm->draft);
    EXPECT_EQ(rig.vm->prompt, "");
  }
  const auto seen = rig.server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-own");
  EXPECT_EQ(seen[1].header("X-Api-Key"), "ingest-kept");

  stalled.close();
  turns.reset();
  rig.defaults.set_string("VXMAIProvider", "gemini");
  rig.pump([&] { return turns.count() >= 3; }, 2);
  EXPECT_GE(turns.count(), 3) << "the main thread waited (a change of the settings)";
  rig.vm->prompt = "no key";
  rig.vm->send();
  EXPECT_EQ(rig.vm->prompt, "no key") << "kept while the key is looked for";
  stalled.open();
  // The watch and the request look for the key separately and may end in either order, so both are
  // waited for.
  rig.pump([&] { return rig.vm->needs_key && !rig.vm->busy; });
  EXPECT_TRUE(rig.vm->needs_key);
  EXPECT_EQ(rig.vm->lines.back().text, aiScriptMissingKeyLine(VXMAIPrefs::Provider::gemini));
  EXPECT_EQ(rig.vm->prompt, "no key") << "nothing sent: the request stays typed";
  EXPECT_EQ(rig.server.requests().size(), 2u);

  // The console refers to stalled, a local that is gone before the rig's destructor runs. This
  // call closes the console and waits for its last read while the store still exists.
  vxmtest::closeWhileAKeyReadWaits(rig, stalled, "claude");
}

}  // namespace
