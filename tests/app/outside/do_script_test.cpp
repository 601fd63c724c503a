// DoScript over a private session bus: the answers before a run (the switch,
// the script text and its file, no document), JSON commands against JSX
// scripts, a PDF's refusal, the result forms, and the time-out: the runner
// stopped and rolled back at the limit, and the main-queue timer answering a
// run that never completes (its late answer dropped).
#include <QBuffer>
#include <QDBusConnection>
#include <QImage>
#include <memory>

#include "app/controller/controller_test_util.h"
#include "app/outside/outside_test_util.h"
#include "app/outside/private_bus.h"
#include "app/shell/do_script.h"
#include "app/shell/outside_control_bus.h"
#include "engines/core/engine_defaults.h"
#include "engines/pdf/pdf_engine.h"

namespace ctltest {
namespace {

// The switch and the front document are plain fields that the environment's closures read when
// called, so a test changes them between two calls and the next answer follows. The closures hold
// this scope's address, so it must stay where it was built. Fields are destroyed in reverse order,
// which takes the bus object away before the bus it is attached to.
struct BusScope {
  outsidetest::PrivateBus bus;
  VXMOutsideControlBus object;
  bool control = true;
  std::shared_ptr<VXMDocManager> document;
  test::TempFolder home;

  BusScope() {
    app();
    object.environment.externalControl = [this] { return control; };
    object.environment.activeDocument = [this] { return document; };
    object.environment.home = home.path().string();
    if (bus.ready()) {
      EXPECT_TRUE(object.attach(bus.app()));
    }
  }
};

// A macro, not a function: GTEST_SKIP returns from the function it stands in, so from a helper the
// test body would carry on without a bus.
#define VXM_NEED_BUS(scope) \
  if (!(scope).bus.ready()) GTEST_SKIP() << "no dbus-run-session"

TEST(DoScriptBus, AnswersBeforeARun) {
  BusScope s;
  VXM_NEED_BUS(s);
  s.control = false;
  const std::string off = "ERROR: external control is disabled in Settings ▸ MCP Server.";
  EXPECT_EQ(s.bus.doScript(""), off);
  EXPECT_EQ(s.bus.doScript("app.documents.add()"), off);

  s.control = true;
  EXPECT_EQ(s.bus.doScript(" \n\t"), "ERROR: no script text and no 'file' path given.");
  const std::string missing = (s.home.path() / "nothing.jsx").string();
  // Blank text gives way to the file. The tilde stands for the environment's home, here the
  // temporary folder, so the message names the full path.
  EXPECT_EQ(s.bus.doScript("  \n", "~/nothing.jsx"),
            "ERROR: could not read file '" + missing + "': No such file or directory");
  test::spit(s.home.path() / "empty.jsx", "");
  EXPECT_EQ(s.bus.doScript("", "~/empty.jsx"), "ERROR: empty script.");
  test::spit(s.home.path() / "one.jsx", "1 + 1");
  EXPECT_EQ(s.bus.doScript("", "~/one.jsx"), "ERROR: no active document.") << "read, then no document";
  EXPECT_EQ(s.bus.doScript("1 + 1"), "ERROR: no active document.");
}

TEST(DoScriptBus, RunsOnTheFrontDrawing) {
  BusScope s;
  VXM_NEED_BUS(s);
  OutsideDrawing d;
  s.document = d.f.ctl;
  const int64_t cursor = d.model().undoCursor();

  // The script makes two changes, a new rectangle and its name, so the single undo step checked
  // below means they were grouped. Its last expression is the assignment, whose value 'made'
  // becomes the answer.
  test::spit(s.home.path() / "rect.jsx",
             "var r = app.activeDocument.pathItems.rectangle(-10, 10, 30, 20); r.name = 'made';");
  EXPECT_EQ(s.bus.doScript(" \n ", "~/rect.jsx"), "made") << "the script's value";
  EXPECT_EQ(d.model().undoCursor(), cursor + 1) << "one undo step";
  EXPECT_EQ(d.model().undoLabel(), "Run script");
  test::spit(s.home.path() / "space.jsx", " ");
  // A file URL works like a path. One space in a file is run and gives no value, hence OK, while a
  // file of zero bytes is refused as empty and blank text in the call itself counts as no text.
  EXPECT_EQ(s.bus.doScript("", "file://" + (s.home.path() / "space.jsx").string()), "OK") << "a space is a script";

  EXPECT_EQ(s.bus.doScript("6 * 7"), "42");
  EXPECT_EQ(s.bus.doScript("$.writeln('hello'); ''"), "hello\n");
  const std::string failed = s.bus.doScript("$.writeln('before'); throw new Error('broken')");
  // rfind limited to position 0 is a prefix test. The message comes first with its line, then what
  // the script had printed before it threw.
  EXPECT_EQ(failed.rfind("ERROR: ", 0), 0u) << failed;
  EXPECT_NE(failed.find("broken (line 1)\nbefore"), std::string::npos) << failed;

  EXPECT_EQ(s.bus.doScript(" \n{\"cmd\":\"ping\"}\n "), R"({"engine":"skia","ok":true,"protocol":"mptest\/1","selection":0})");
  // An object with an empty or absent cmd is no command. These two go to the script runner, and
  // the test asks no more than that no ping answer comes back.
  for (const char* notCommand : {R"({"cmd":""})", R"({"other":1})"}) {
    const std::string answer = s.bus.doScript(notCommand);
    EXPECT_EQ(answer.find("mptest"), std::string::npos) << notCommand << " ran as a script: " << answer;
  }
  EXPECT_EQ(s.bus.doScript(R"({"cmd":"create","x":5})").find(R"("created":"rect")") != std::string::npos, true);
}

TEST(DoScriptBus, AppDocumentsListsEveryOpenDocument) {
  BusScope s;
  VXM_NEED_BUS(s);
  OutsideDrawing d;
  s.document = d.f.ctl;
  // The list of open documents is static and would outlive this test. Being declared after the
  // drawing, this guard is destroyed first, so the list's closure is gone before the model it
  // points to.
  struct Reset {
    ~Reset() { VXMSkiaScripting::setOpenDocuments(nullptr); }
  } reset;
  const std::string names = "var n = []; for (var i = 0; i < app.documents.length; i++) n.push(app.documents[i].name);"
                            " n.join('|') + '/' + app.documents.indexOf(app.activeDocument);";
  EXPECT_EQ(s.bus.doScript(names), "Untitled/0") << "without a list, the run's own document";

  // The model's address tells which entry is the run's own. That entry keeps its place, index 1,
  // but its given name is replaced by the document's own, so 'ignored' does not show.
  const VXMSkiaModelCommands* own = &d.f.ctl->current_skia_engine()->native_model();
  VXMSkiaScripting::setOpenDocuments([own] {
    return std::vector<VXMScriptOpenDocument>{{"first.svg", nullptr}, {"ignored", own}, {"report.pdf", nullptr}};
  });
  EXPECT_EQ(s.bus.doScript(names), "first.svg|Untitled|report.pdf/1")
      << "two drawings and a PDF, the run's own one in its place and under its own name";
  EXPECT_EQ(s.bus.doScript("app.documents[2].typename + ':' + (app.documents[2].pathItems === undefined)"),
            "Document:true")
      << "another document is listed, not edited";

  VXMSkiaScripting::setOpenDocuments([] { return std::vector<VXMScriptOpenDocument>{{"other.svg", nullptr}}; });
  EXPECT_EQ(s.bus.doScript(names), "Untitled/0") << "a list without the run's document is not used";
}

TEST(DoScriptBus, APdfDocumentRefusesScripts) {
  BusScope s;
  VXM_NEED_BUS(s);
  Fixture f;
  f.ctl->current_pdf_engine = VXMPdfEngine::create({}, {});
  s.document = f.ctl;
  EXPECT_EQ(s.bus.doScript("1"), "ERROR: " + std::string(kVXMNoScriptRuntime));
  EXPECT_EQ(s.bus.doScript(R"({"cmd":"ping"})"), R"({"engine":"pdf","ok":true,"protocol":"mptest\/1","selection":0})");
}

TEST(DoScriptBus, ATimedOutRunChangedNothing) {
  BusScope s;
  VXM_NEED_BUS(s);
  OutsideDrawing d;
  s.document = d.f.ctl;
  s.object.environment.timeoutSeconds = 1;
  const std::string before = d.saved();
  const int64_t cursor = d.model().undoCursor();
  // The rectangle is made before the endless loop, so there is a change to roll back. The cursor
  // shows that no step was left, the saved text that no shape was.
  EXPECT_EQ(s.bus.doScript("app.activeDocument.pathItems.rectangle(0, 0, 5, 5); while (true) {}"),
            "ERROR: script timed out after 1s.");
  EXPECT_EQ(d.model().undoCursor(), cursor);
  EXPECT_EQ(d.saved(), before) << "the stopped run was rolled back";
}

TEST(DoScriptBus, ImportSignatureImageIsBoundedAndObeysTheSwitch) {
  BusScope s;
  VXM_NEED_BUS(s);
  std::vector<QSize> imported;
  s.object.importSignature = [&](const QImage& image) {
    imported.push_back(image.size());
    return true;
  };
  QImage picture(40, 16, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  auto call = [&](const QString& uri, const QByteArray& bytes) {
    const QDBusMessage r = s.bus.call("ImportSignatureImage", {uri, bytes});
    return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() && r.arguments().at(0).toBool();
  };
  EXPECT_TRUE(call("", png));
  EXPECT_FALSE(call("file://" + QString::fromStdString(s.home.path().string()), {})) << "a folder";
  EXPECT_FALSE(call("", "not a picture"));
  s.control = false;
  EXPECT_FALSE(call("", png));
  EXPECT_EQ(imported, (std::vector<QSize>{QSize(40, 16)})) << "only the first call reached the import";
}

// Never answers until told to.
class StalledEngine : public VXMEngineDefaults {
 public:
  // Each completion is parked here instead of being called, so the test decides when the engine
  // answers.
  VXMCompletion<VXMScriptResult> held;
  VXMCompletion<VXMStrings> heldNids;
  void js_run_jsx_a(const std::string&, VXMCompletion<VXMScriptResult> done) override { held = std::move(done); }
  void js_get_selected_nids_a(VXMCompletion<VXMStrings> done) override { heldNids = std::move(done); }
};

TEST(DoScript, TheTimerAnswersAStalledRunOnTheTestClock) {
  Fixture f;
  auto engine = std::make_shared<StalledEngine>();
  f.ctl->current_pdf_engine = engine;
  VXMDoScriptEnvironment env;
  env.externalControl = [] { return true; };
  env.activeDocument = [&] { return f.ctl; };
  std::vector<std::string> answers;
  VXMDoScriptCommand::perform("1", "", env, [&](std::string t) { answers.push_back(t); });
  VXMDoScriptCommand::perform(R"({"cmd":"ping"})", "", env, [&](std::string t) { answers.push_back(t); });
  // The environment keeps its default limit of 30 seconds. The clock stands at 29.9 here with no
  // answer, and at 30.1 after the next step, where both the script and the command have been given
  // up, each in its own form.
  advance(29.9);
  EXPECT_TRUE(answers.empty());
  advance(0.2);
  EXPECT_EQ(answers, (std::vector<std::string>{"ERROR: script timed out after 30s.",
                                               R"({"error":"command timed out after 30s.","ok":false})"}));
  // Completing both now, after the timer has answered, would raise the count to 3 or 4 if late
  // answers got through.
  engine->held(VXMScriptResult{true, "", std::nullopt, std::string("late")});
  engine->heldNids(VXMStrings{});
  drain();
  EXPECT_EQ(answers.size(), 2u) << "a late answer is dropped";
}

TEST(DoScript, ResultForms) {
  // Result fields in order: success, printed output, error, value. On success a non-empty value
  // wins, then the output, then OK; a failure gives its message, or a stock one, followed by the
  // output on a new line if there is any.
  const std::vector<std::pair<VXMScriptResult, std::string>> cases = {
      {{true, "", std::nullopt, std::nullopt}, "OK"},
      {{true, "out", std::nullopt, std::string("")}, "out"},
      {{true, "out", std::nullopt, std::string("v")}, "v"},
      {{false, "", std::nullopt, std::nullopt}, "ERROR: unknown script error"},
      {{false, "printed", std::string("bad"), std::nullopt}, "ERROR: bad\nprinted"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(VXMDoScriptCommand::resultText(result), text);
}

}  // namespace
}  // namespace ctltest
