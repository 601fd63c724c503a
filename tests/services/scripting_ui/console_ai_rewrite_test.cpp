// A script console's AI rewrite against loopback fakes of the maker's backend
// and of a provider, with a key store in memory: blank prompts, a double
// Return, the size of the source sent, the replies (message only, fenced,
// prose, SVG), a user script saved at once and undone by one Undo, a demo
// left edited with no file written, and the key hint until a key is added.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/core/local_time.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ui/script_console_view.h"
#include "services/scripting/ui/js_code_editor.h"
#include "services/scripting/ui/script_console_vm.h"
#include "services/scripting/ui/script_console_window.h"
#include "tests/services/ai/ai_wire_server.h"
#include "tests/services/scripting_ui/scripting_ui_test_util.h"
#include "tests/support/held_key_store.h"
#include "tests/services/ai/key_watch_reads.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using scriptui::slurp;
using scriptui::spit;
using vxm::scripting::VXMScriptConsoleController;
using vxm::scripting::VXMScriptConsoleManager;
using Role = VXMAIConsoleLine::Role;

// Ends in a line feed, unlike the new text, so a comparison also notices a terminator added or
// lost.
constexpr const char* kRewriteOld = "var a = 1;\n";
// Ten characters long, the count that the transcript's lines quote.
constexpr const char* kRewriteNew = "var b = 2;";

// Wires a real console window to a loopback server, a scratch folder and an in-memory key store.
// The manager is built from `library`, `defaults` and `*keys`, so those members must stay declared
// above `consoles`.
struct RewriteRig {
  AIWireServer server;
  scriptui::Folder folder;
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  VXMScriptsVM library{scriptui::kDemo, folder.scripts()};
  std::unique_ptr<VXMScriptConsoleManager> consoles =
      std::make_unique<VXMScriptConsoleManager>(library, defaults, *keys);
  scriptui::Alerts alerts;
  // Not owned: it points at the console that `consoles` holds, is set by open(), and is of no use
  // once the manager is reset.
  VXMScriptConsoleController* c = nullptr;

  RewriteRig() {
    defaults.set_string("VXMFeedbackEndpoint", server.base());
    defaults.set_string("VXMFeedbackIngestKey", "00112233445566778899aabbccddeeff");
    // Set through a free function, not in `defaults`, so it would outlast this rig; the destructor
    // sets it again to keep this server's address from later tests.
    vxmSetAIProviderBase(VXMAIPrefs::Provider::claude, server.base());
  }
  ~RewriteRig() {
    // Order matters. The consoles go first so that they start no further key reads, then the reads
    // still out are awaited, as they use `keys`, then the posted work is run. Only after that are
    // the members destroyed.
    consoles.reset();
    vxmtest::waitForKeyWatchReads();
    scriptui::settle();
    vxmSetAIProviderBase(VXMAIPrefs::Provider::claude, "");
  }
  void open(const VXMScript& s) {
    consoles->open_console(s);
    scriptui::settle();
    c = consoles->console(s.url);
    // An ASSERT in a helper leaves only the helper: the calling test goes on, with `c` null.
    ASSERT_NE(c, nullptr);
  }
  void openUser() {
    spit(folder.scripts() / "mine.jsx", kRewriteOld);
    // The library lists the folder again after the file is written and before the console opens on
    // it.
    library.reload();
    open(VXMScript{folder.scripts() / "mine.jsx", false});
  }
  // The backend's answer to every script request: its "content" is reply.
  void replies(const std::string& reply) {
    // The reply is captured by value because the handler runs on later requests, when this
    // function has returned.
    server.answer([reply](const httplib::Request&, httplib::Response& res, int) {
      res.set_content(json({{"content", reply}}).dump(), "application/json");
    });
  }
  VXMAIScriptPromptField* prompt() const { return c->view->findChild<VXMAIScriptPromptField*>("vxm.scriptconsole.prompt"); }
  QToolButton* send() const { return c->view->findChild<QToolButton*>("vxm.scriptconsole.send"); }
  // Types the request as a user would and waits for the answer. The prompt must be enabled. Return
  // has to set `ai_busy` at once, or the wait would end before the request had begun.
  void ask(const char* request) {
    prompt()->setFocus();
    QTest::keyClicks(prompt(), request);
    QTest::keyClick(prompt(), Qt::Key_Return);
    ASSERT_TRUE(scriptui::pump([&] { return !c->vm->ai_busy; }));
    // Lets work posted along with the end of the request reach the widgets before they are read.
    scriptui::settle();
  }
  QString editorText() const { return c->view->editor()->text(); }
  // The lines of one role, in transcript order, so back() is the latest of that role.
  std::vector<std::string> texts(Role role) const {
    std::vector<std::string> out;
    for (const auto& l : c->vm->lines)
      if (l.role == role) out.push_back(l.text);
    return out;
  }
  // Leaves out other methods, since a provider may also be sent GET requests that are not
  // rewrites.
  std::vector<AIWireServer::Seen> posts() {
    std::vector<AIWireServer::Seen> out;
    for (const auto& s : server.requests())
      if (s.method == "POST") out.push_back(s);
    return out;
  }
};

TEST(ConsoleAIRewrite, BlankPromptsSendNothingAndADoubleReturnSendsOnce) {
  RewriteRig rig;
  rig.openUser();
  auto* transcript = rig.c->view->findChild<QWidget*>("vxm.scriptconsole.transcript");
  EXPECT_FALSE(transcript->isVisible()) << "the first line alone opens no transcript";
  EXPECT_FALSE(rig.c->view->findChild<QWidget*>("vxm.scriptconsole.output")->isVisible()) << "nor an output area";
  // Set on the model, past the widget, so that the model's own refusal of blanks is tested and not
  // merely the disabled button.
  rig.c->vm->prompt = " \n\t  ";
  rig.c->vm->send_prompt();
  EXPECT_EQ(rig.c->vm->lines.size(), 1u) << "only the console's first line";
  EXPECT_FALSE(rig.c->vm->ai_busy);
  rig.prompt()->setPlainText("   ");
  EXPECT_FALSE(rig.send()->isEnabled()) << "blanks only";

  std::mutex gate;
  // Held by the test so that the server's handler blocks and the busy state can be looked at for
  // as long as needed. The checks up to the unlock are EXPECTs: an ASSERT would return with the
  // handler still waiting.
  gate.lock();
  rig.server.answer([&](const httplib::Request&, httplib::Response& res, int) {
    std::lock_guard wait(gate);
    // JSON within JSON: the backend's "content" is a string, which itself holds the model's answer
    // as an object.
    res.set_content(json({{"content", json({{"message", "Nothing to change."}}).dump()}}).dump(), "application/json");
  });
  rig.prompt()->clear();
  rig.prompt()->setFocus();
  QTest::keyClicks(rig.prompt(), "make it red");
  QTest::keyClick(rig.prompt(), Qt::Key_Return);
  EXPECT_TRUE(rig.c->vm->ai_busy);
  EXPECT_FALSE(rig.prompt()->isEnabled());
  EXPECT_TRUE(rig.c->view->findChild<QWidget*>("vxm_script_console_busy")->isVisible());
  EXPECT_TRUE(transcript->isVisible());
  EXPECT_EQ(rig.c->view->findChildren<QWidget*>("vxm.scriptconsole.line").size(), 2) << "the info line and the request";
  // The prompt widget is disabled by now, so the second Return is imitated on the model with a
  // text that would be sent if the console were idle.
  rig.c->vm->prompt = "make it red";
  rig.c->vm->send_prompt();  // the second Return finds the console busy
  gate.unlock();
  ASSERT_TRUE(scriptui::pump([&] { return !rig.c->vm->ai_busy; }));
  EXPECT_EQ(rig.posts().size(), 1u);
  EXPECT_EQ(rig.texts(Role::user), std::vector<std::string>{"make it red"});
  EXPECT_EQ(rig.texts(Role::assistant), std::vector<std::string>{"Nothing to change."});
  EXPECT_EQ(rig.editorText(), kRewriteOld) << "a message alone leaves the editor";
  const json sent = json::parse(rig.posts()[0].body);
  EXPECT_EQ(rig.posts()[0].path, "/ai/script");
  EXPECT_EQ(sent["model"], "auto");
  EXPECT_EQ(sent["purpose"], "script");
  // Three line feeds stand before "Request": one ends the source itself, two separate the
  // sections.
  EXPECT_NE(sent["user"].get<std::string>().find("Current source:\nvar a = 1;\n\n\nRequest: make it red"),
            std::string::npos);
}

TEST(ConsoleAIRewrite, TheSourceIsSentWholeUpTo60000Characters) {
  RewriteRig rig;
  rig.openUser();
  // The two sides of the limit: 60000 characters go out in full, 60001 are replaced by a remark,
  // not cut short.
  const std::string at(60000, 'a'), over(60001, 'a');
  // console_request_text builds the text without sending anything, so no answer has to be set up
  // on the server.
  rig.c->vm->set_source(at);
  EXPECT_NE(rig.c->vm->console_request_text("x").find("Current source:\n" + at + "\n\n"), std::string::npos);
  rig.c->vm->set_source(over);
  const std::string request = rig.c->vm->console_request_text("x");
  EXPECT_EQ(request.find(over), std::string::npos);
  EXPECT_EQ(request,
            "You are editing an existing script of this app, \"Mine\" (mine.jsx). Answer with the COMPLETE new source "
            "in \"source\".\n\n(The current source is too large to include in full.)\n\nRequest: x");
}

TEST(ConsoleAIRewrite, AUserScriptIsSavedAtOnceAndOneUndoRestoresIt) {
  RewriteRig rig;
  rig.openUser();
  // The three parts of a full answer; "source" is what replaces the script.
  rig.replies(json({{"name", "Mine"}, {"message", "Renamed the variable."}, {"source", kRewriteNew}}).dump());
  rig.ask("rename a to b");
  EXPECT_EQ(slurp(rig.folder.scripts() / "mine.jsx"), kRewriteNew);
  EXPECT_EQ(rig.editorText(), kRewriteNew);
  // Saving makes the editor and the file agree, so the new version does not count as an unsaved
  // change.
  EXPECT_FALSE(rig.c->vm->dirty);
  // The first line is taken from the console itself, as its wording is not the matter here. The
  // two that follow announce the new version and then report it applied.
  EXPECT_EQ(rig.texts(Role::info),
            (std::vector<std::string>{rig.c->vm->lines[0].text, "A new version is ready \u2014 10 characters.",
                                      "Applied and saved the new version (10 characters). Press Ctrl+Z to undo, "
                                      "then Save."}));
  // The replacement went into the editor as one undo step. Undoing it makes the text differ from
  // what was last saved, so the console and its window count as modified again.
  rig.c->view->editor()->textView()->undo();
  EXPECT_EQ(rig.editorText(), kRewriteOld) << "one Undo";
  EXPECT_TRUE(rig.c->vm->dirty);
  EXPECT_TRUE(rig.c->window->isWindowModified());
}

TEST(ConsoleAIRewrite, ADemoIsLeftEditedWithNoFileWritten) {
  RewriteRig rig;
  // Read before the console opens, to prove later that the demo's own file was not written.
  const std::string shipped = slurp(scriptui::kDemo / "Badge.jsx");
  rig.open(VXMScript{scriptui::kDemo / "Badge.jsx", true});
  // Not JSON at all: the text inside the fence is taken without the fence lines and without the
  // last line feed. That is 19 + 1 + 14 = 34 characters, the count in the line below.
  rig.replies("```jsx\n#target illustrator\nvar badge = 1;\n```");
  rig.ask("simpler");
  EXPECT_EQ(rig.editorText(), "#target illustrator\nvar badge = 1;") << "a fenced block is the new source";
  EXPECT_TRUE(rig.c->vm->dirty);
  EXPECT_EQ(slurp(scriptui::kDemo / "Badge.jsx"), shipped);
  EXPECT_TRUE(fs::is_empty(rig.folder.scripts())) << "nothing saved until Save a Copy";
  EXPECT_EQ(rig.texts(Role::info).back(),
            "Applied the new version (34 characters) to the editor \u2014 press Save (Ctrl+S) to keep it as a copy. "
            "Ctrl+Z undoes it.");
}

TEST(ConsoleAIRewrite, RefusedRepliesLeaveTheEditorAndTheFile) {
  // A "source" that is markup or prose is refused with an error line. A reply without a "source"
  // is shown as the assistant's words, and JSON with neither message nor source appears as it
  // came.
  struct Case {
    std::string reply;
    Role role;
    std::string line;
  } cases[] = {
      {json({{"source", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>"}}).dump(), Role::error,
       "The model answered with SVG/XML markup instead of a script. This console writes JSX scripts (.jsx) "
       "\u2014 nothing was saved. Try again, describing the script you want."},
      {json({{"source", "Here is what I would do."}}).dump(), Role::error,
       "The reply is not a runnable script (no JSX code in it) \u2014 nothing was saved."},
      {"I cannot help with that.", Role::assistant, "I cannot help with that."},
      {json({{"name", "x"}}).dump(), Role::assistant, json({{"name", "x"}}).dump()},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so the last line of a role cannot stem from the case before.
    RewriteRig rig;
    rig.openUser();
    rig.replies(c.reply);
    rig.ask("draw");
    EXPECT_EQ(rig.texts(c.role).back(), c.line) << c.reply;
    EXPECT_EQ(rig.editorText(), kRewriteOld) << c.reply;
    EXPECT_EQ(slurp(rig.folder.scripts() / "mine.jsx"), kRewriteOld) << c.reply;
    EXPECT_FALSE(rig.c->vm->dirty);
  }
}

TEST(ConsoleAIRewrite, AnOwnKeyProviderWithoutAKeyShowsTheHintUntilOneIsAdded) {
  RewriteRig rig;
  // Chosen before the console is made, which is when it first asks whether the provider has a key.
  rig.defaults.set_string("VXMAIProvider", "claude");
  rig.openUser();
  EXPECT_TRUE(scriptui::pump([&] { return rig.c->vm->needs_key; })) << "answered from the key store's queue";
  EXPECT_FALSE(rig.prompt()->isEnabled());
  EXPECT_EQ(rig.prompt()->placeholderText().toStdString(),
            "Add your Claude (own key) API key in Settings \u25b8 AI to send");
  EXPECT_EQ(rig.send()->toolTip(), rig.prompt()->placeholderText());
  // The prompt widget is disabled, so the request goes in through the model. The missing key is
  // then found out by the request itself, apart from the hint.
  rig.c->vm->prompt = "x";
  rig.c->vm->send_prompt();
  ASSERT_TRUE(scriptui::pump([&] { return !rig.c->vm->ai_busy; }));  // the key is looked for on the worker
  ASSERT_FALSE(rig.texts(Role::error).empty());
  EXPECT_EQ(rig.texts(Role::error).back(), "No API key for Claude (own key) \u2014 add it in Settings \u25b8 AI.");
  EXPECT_EQ(rig.c->vm->prompt, "x") << "the request stays typed";

  // The open console picks up the new key without being reopened; the wait below is for its next
  // read to come back.
  VXMAIKeyItems(*rig.keys, rig.defaults).write("VXMAIKeyAnthropic", "sk-test");
  ASSERT_TRUE(scriptui::pump([&] { return !rig.c->vm->needs_key; }));
  EXPECT_TRUE(rig.prompt()->isEnabled());
  EXPECT_TRUE(rig.send()->isEnabled());

  rig.server.answer([](const httplib::Request& req, httplib::Response& res, int) {
    // GET requests get an empty object, so that only the POST carries a script.
    if (req.method == "GET") return res.set_content("{}", "application/json");
    // This provider's "content" is a list of typed blocks, not a string as with the backend; the
    // model's JSON sits in the text of the first block.
    res.set_content(json({{"content", {{{"type", "text"}, {"text", json({{"source", kRewriteNew}}).dump()}}}}}).dump(),
                    "application/json");
  });
  // The refused request "x" is still typed; without this the new words would be added to it.
  rig.prompt()->clear();
  rig.ask("rename");
  ASSERT_FALSE(rig.posts().empty());
  EXPECT_EQ(rig.posts().back().path, "/v1/messages");
  EXPECT_EQ(rig.posts().back().header("x-api-key"), "sk-test");
  EXPECT_EQ(slurp(rig.folder.scripts() / "mine.jsx"), kRewriteNew);
}

TEST(ConsoleAIRewrite, AFailedRequestIsAnErrorLine) {
  RewriteRig rig;
  rig.openUser();
  // The same status and body answer every request, so trying again could not turn the failure into
  // a success.
  rig.server.answer(400, json({{"error", {{"message", "bad request"}}}}).dump());
  rig.ask("x");
  ASSERT_FALSE(rig.texts(Role::error).empty());
  // A failed request must leave the script as it was and free the console for the next one.
  EXPECT_EQ(rig.editorText(), kRewriteOld);
  EXPECT_FALSE(rig.c->vm->ai_busy);
}

// The console never asks the key store on the main thread: whether the
// provider has a key is read when it is made and when the settings change,
// and a rewrite reads its key on the request's worker, busy meanwhile with
// the request still typed. A console closed while a read is out does not
// wait for it.
TEST(ConsoleAIRewrite, AStalledKeyStoreHoldsNoMainThread) {
  RewriteRig rig;
  rig.defaults.set_string("VXMAIProvider", "claude");
  // A resolved model stamped with the current time is in place before the console is made. The
  // handler below answers every request alike, with no branch for GET.
  rig.defaults.set_string("VXMAIResolvedModel.claude", VXMAIPrefs::defaultModel(VXMAIPrefs::Provider::claude));
  rig.defaults.set_date("VXMAIResolvedModelAt.claude", platform::Clock::now());
  // Put straight into the inner store, before the stalling wrapper is laid over it.
  rig.keys->set(kVXMAIKeyService, "VXMAIKeyAnthropic", "VXMAIKeyAnthropic", "sk-test");
  spit(rig.folder.scripts() / "mine.jsx", kRewriteOld);
  rig.library.reload();
  rig.server.answer([](const httplib::Request&, httplib::Response& res, int) {
    res.set_content(json({{"content", {{{"type", "text"}, {"text", json({{"source", kRewriteNew}}).dump()}}}}}).dump(),
                    "application/json");
  });
  // Wraps the rig's store; reads made while it is closed wait until open(). Each part of the test
  // follows one pattern: close, start something that needs a key, see the main thread keep
  // turning, open, check the outcome.
  vxmtest::StalledKeyStore stalled(*rig.keys);
  vxmtest::TurnsWhileHeld turns(stalled);
  // qWaitFor turns only Qt's event loop, so the main queue is drained inside the condition. The
  // result is false when the time runs out.
  const auto waitFor = [](const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor([&] {
      platform::MainQueue::shared().drain();
      return done();
    }, ms);
  };
  // Built directly, without a window or the manager, because the rig's manager holds the plain
  // store and this model has to read the stalled one.
  auto vm = std::make_unique<vxm::scripting::VXMScriptConsoleVM>(VXMScript{rig.folder.scripts() / "mine.jsx", false},
                                                                  kRewriteOld, rig.library, rig.defaults, stalled);
  EXPECT_TRUE(waitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited (making the console)";
  EXPECT_FALSE(vm->needs_key) << "no answer yet: the input is not barred";
  stalled.open();
  // The condition is never true, so this is a plain pause of 300 ms in which the released read can
  // deliver its answer before the store closes again.
  waitFor([] { return false; }, 300);

  stalled.close();
  // Counts from zero again, so the three turns awaited next belong to this read and not to the one
  // before.
  turns.reset();
  vm->prompt = "rename";
  vm->send_prompt();
  EXPECT_TRUE(waitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited (a rewrite)";
  // The worker is still waiting for the key here, so nothing has been sent; the prompt is emptied
  // only when the rewrite goes on.
  EXPECT_TRUE(vm->ai_busy);
  EXPECT_EQ(vm->prompt, "rename") << "taken once the key was found";
  stalled.open();
  EXPECT_TRUE(waitFor([&] { return !vm->ai_busy; }, 10000));
  EXPECT_EQ(vm->source, kRewriteNew);
  EXPECT_EQ(vm->prompt, "");
  const auto posts = rig.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].header("x-api-key"), "sk-test");

  stalled.close();
  turns.reset();
  // Changing the provider makes the open console read again. Only the Anthropic key is stored, so
  // the answer for this provider is that a key is needed.
  rig.defaults.set_string("VXMAIProvider", "gemini");
  EXPECT_TRUE(waitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited (a change of the settings)";
  stalled.open();
  EXPECT_TRUE(waitFor([&] { return vm->needs_key; }, 10000));

  stalled.close();
  // Yet another provider, to send one more read out while the store is closed.
  rig.defaults.set_string("VXMAIProvider", "openai");
  // Waits until a read is really blocked; destroying the model sooner would show nothing about a
  // pending one.
  ASSERT_TRUE(waitFor([&] { return stalled.waiting() > 0; }, 2000));
  // If the destructor waited for the read, this line would hang, since the store is opened only
  // afterwards.
  vm.reset();
  EXPECT_GT(stalled.waiting(), 0) << "closing the console did not wait for the keyring";
  stalled.open();
  // The read released above still uses `stalled`, a local, so it must be over before this test
  // returns.
  vxmtest::waitForKeyWatchReads();
  // Covers the whole test: making the console, the rewrite, both changes of the settings and the
  // closing.
  EXPECT_EQ(stalled.askedOnMain(), 0);
}

}  // namespace
