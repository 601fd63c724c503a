// The agent's tools on a drawing opened by the document controller: each
// script tool is one undo step in the saved file, undone to the original
// bytes; the dispatcher's refusals, the raw script tool, the library tools
// on a private Scripts folder, and the time limit of a call.
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/controller/controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"
#include "platform/qt/key_store.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/script_console.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/skia_scripting.h"
#include "tests/services/ai/ai_wire_server.h"

namespace ctltest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The canonical form drops the ../.. so the resource folder is a plain path.
const fs::path kAIE2EResources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources");

// A drawing opened by the controller for calling tools directly, with no console in between. It
// installs the process-wide scripting host and takes it away at the end. It leaves XDG_DATA_HOME
// alone, so the library tools use the folder the environment names.
struct AIE2EDrawing {
  Fixture f;
  test::TempFolder folder;
  std::string source;
  VXMSkiaModel* model = nullptr;
  AIE2EDrawing() {
    vxm_set_resource_folder(kAIE2EResources.string());
    vxmInstallScriptingHost();
    const fs::path file = folder.path() / "drawing.svg";
    source = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">\n"
             "  <g id=\"L1\"><title>Layer 1</title>\n"
             "    <rect id=\"r1\" x=\"10\" y=\"10\" width=\"30\" height=\"30\" fill=\"#ff0000\"/>\n"
             "  </g>\n</svg>\n";
    test::spit(file, source);
    f.doc->text = source;
    f.doc->path = file.string();
    f.ctl->bootNative(nullptr);
    advance(2.5);
    // Borrowed from the controller's engine, and read only once the document is booted.
    model = f.ctl->current_skia_engine()->skia_model();
  }
  ~AIE2EDrawing() {
    VXMSkiaScripting::install(nullptr);
    // Zero takes the shortened limit off again, so a test that set one does not pass it on to the
    // next.
    vxmSetAIToolTimeoutForTesting(0);
  }
  std::string call(const std::string& name, const json& args) {
    std::string result = "<none>";
    runAITool(name, args, *f.ctl->current_skia_engine(), [&](std::string r) { result = std::move(r); });
    drain();
    return result;
  }
  std::string save(const std::string& name) {
    const fs::path file = folder.path() / name;
    std::exception_ptr error;
    f.ctl->saveDocument(file.string(), "public.svg-image", VXMSaveOperation::saveAs,
                        [&](std::exception_ptr e) { error = e; });
    // The save finishes elsewhere and its callback arrives through the queue, so the error can be
    // read only after both the wait and the drain.
    VXMDocManager::waitForSaves();
    drain();
    EXPECT_FALSE(error) << describe(error);
    platform::RunOptions check;
    check.argv = {"xmllint", "--noout", file.string()};
    const platform::RunResult lint = platform::run_program(check);
    EXPECT_TRUE(lint.started && lint.exit_code == 0) << lint.err;
    return test::slurp(file);
  }
};

TEST(AIToolsOnADrawing, EachScriptToolIsOneUndoStepOfTheSavedFile) {
  AIE2EDrawing d;
  struct Case {
    std::string tool;
    json args;
    std::string fragment;
  };
  // The fragments are looked for in the saved file. A circle of radius 5 made by a script is
  // written as an ellipse with rx and ry of 5, and rectangle(3, 4, 50, 60) takes top, left, width
  // and height, giving width 50 and height 60. The cases share one drawing; each undoes its own
  // edit, so the next starts from the same artwork.
  for (const Case& c : std::vector<Case>{
           {"svg_create_shape", {{"kind", "circle"}, {"x", 10}, {"y", 20}, {"radius", 5}}, R"(rx="5" ry="5")"},
           {"svg_create_path", {{"d", "M 1 1 L 9 9"}, {"stroke", "#00ff00"}}, R"(d="M 1 1 L 9 9")"},
           {"svg_run_jsx", {{"code", "app.activeDocument.pathItems.rectangle(3, 4, 50, 60); 1 + 1"}},
            R"(width="50" height="60")"}}) {
    SCOPED_TRACE(c.tool);
    const std::string before = d.save("before.svg");
    const int64_t cursor = d.model->undoCursor();
    const json result = json::parse(d.call(c.tool, c.args));
    EXPECT_EQ(result["ok"], true) << result;
    EXPECT_EQ(d.model->undoCursor(), cursor + 1) << "one step";
    // The shape and path tools bear the same label as raw code because they too run as scripts.
    EXPECT_EQ(d.model->undoLabel(), "Run script");
    const std::string edited = d.save("edited.svg");
    EXPECT_NE(edited.find(c.fragment), std::string::npos);
    ASSERT_TRUE(d.model->undo());
    EXPECT_EQ(d.save("undone.svg"), before);
  }
}

TEST(AIToolsOnADrawing, TheDispatchersOwnAnswers) {
  AIE2EDrawing d;
  const int64_t cursor = d.model->undoCursor();
  EXPECT_EQ(d.call("svg_nope", json::object()), aiToolErrorResult("unknown tool: svg_nope"));
  EXPECT_TRUE(aiToolResultIsError(d.call("svg_nope", json::object())));
  EXPECT_EQ(d.call("svg_run_jsx", {{"code", ""}}), aiToolErrorResult("code is required"));
  // A number in place of the source is refused like an empty string; it is not converted to text.
  EXPECT_EQ(d.call("svg_run_jsx", {{"code", 7}}), aiToolErrorResult("code is required"));
  // The value of the last expression comes back as a string, "2" and not 2, and what the script
  // printed is kept apart in output.
  EXPECT_EQ(json::parse(d.call("svg_run_jsx", {{"code", "$.writeln('hi'); 1 + 1"}})),
            json({{"ok", true}, {"value", "2"}, {"output", "hi\n"}}));
  // These names must be undefined here, and joining their types checks all four in one call.
  EXPECT_EQ(json::parse(d.call("svg_run_jsx", {{"code", "[typeof __sel, typeof A, typeof M, typeof R].join()"}}))["value"],
            "undefined,undefined,undefined,undefined")
      << "raw code runs without the prologue";
  // A script that throws is answered with ok false, and the call still returns normally.
  EXPECT_EQ(json::parse(d.call("svg_run_jsx", {{"code", "null.x"}}))["ok"], false);
  EXPECT_EQ(json::parse(d.call("svg_import", {{"svg", "<svg/>"}})),
            json({{"ok", false}, {"error", "import is not available in this build"}}));
  // Several of these scripts did run, so this also shows that a script which changes nothing adds
  // no undo step.
  EXPECT_EQ(d.model->undoCursor(), cursor) << "no answer above left a step";
}

TEST(AIToolsOnADrawing, ACallEndsAtItsLimitAndIsRolledBack) {
  AIE2EDrawing d;
  // One second, so the endless loop below ends quickly.
  vxmSetAIToolTimeoutForTesting(1);
  const std::string before = d.save("before.svg");
  const int64_t cursor = d.model->undoCursor();
  // The rectangle is made before the loop starts, so there is a real change to roll back. The loop
  // never ends by itself: the limit has to break into the running script.
  EXPECT_EQ(d.call("svg_run_jsx", {{"code", "app.activeDocument.pathItems.rectangle(1, 1, 5, 5); while (true) {}"}}),
            aiToolErrorResult("tool call timed out after 1s"));
  EXPECT_EQ(d.model->undoCursor(), cursor);
  EXPECT_EQ(d.save("after.svg"), before);
}

TEST(AIToolsOnADrawing, TheLibraryToolsWorkOnTheUsersScriptsFolder) {
  AIE2EDrawing d;
  // No overwrite is passed, so this needs a Scripts folder without a Grid Maker.jsx. The extension
  // is added to the name by the tool.
  const json saved = json::parse(d.call("svg_save_script", {{"name", "Grid Maker"}, {"source", "var a = 1;"}}));
  ASSERT_EQ(saved["ok"], true) << saved;
  EXPECT_EQ(saved["name"], "Grid Maker.jsx");
  const fs::path path = saved["path"].get<std::string>();
  // XDG_DATA_HOME must be set for this test, because fs::path cannot be built from the null that
  // getenv gives for an unset variable.
  EXPECT_EQ(path.parent_path(), fs::path(std::getenv("XDG_DATA_HOME")) / "vxm/Scripts");
  EXPECT_EQ(test::slurp(path), "var a = 1;");
  EXPECT_EQ(saved["message"], "Saved in the Scripts palette (Imported) \u2014 select it and press Run.");
  EXPECT_EQ(d.call("svg_save_script", {{"name", "Grid Maker"}, {"source", "var b;"}}),
            aiToolErrorResult("A script named 'Grid Maker.jsx' already exists \u2014 pass overwrite:true to replace it."));
  EXPECT_EQ(json::parse(d.call("svg_save_script", {{"name", "Grid Maker"}, {"source", "var b;"}, {"overwrite", true}}))["ok"],
            true);
  // A name with a path in it is refused outright, so it cannot lead out of the Scripts folder.
  EXPECT_EQ(d.call("svg_save_script", {{"name", "../x"}, {"source", "var b;"}}),
            aiToolErrorResult("Invalid script name: use letters, digits, spaces, '-' or '_' only (max 64 chars), e.g. "
                              "'Duplicate Selection'."));
  EXPECT_EQ(d.call("svg_save_script", {{"name", "x"}}), aiToolErrorResult("source is required"));
  EXPECT_EQ(d.call("svg_read_script", json::object()), aiToolErrorResult("name is required"));

  // The lookup ignores outer spaces, case and the missing extension, and answers with the stored
  // name. The source read back is var b, which shows that the overwrite took effect.
  const json read = json::parse(d.call("svg_read_script", {{"name", " grid maker "}}));
  EXPECT_EQ(read, json({{"ok", true}, {"name", "Grid Maker.jsx"}, {"kind", "imported"}, {"source", "var b;"}}));
  EXPECT_EQ(d.call("svg_read_script", {{"name", "Nope"}}),
            aiToolErrorResult("no script named 'Nope' in the library (call svg_list_scripts)"));
  const json list = json::parse(d.call("svg_list_scripts", json::object()));
  EXPECT_EQ(list["count"], list["scripts"].size());
  // The library may hold other scripts, so the test searches for its own entry and then compares
  // it whole; an extra field would fail it.
  bool found = false;
  for (const json& s : list["scripts"])
    if (s["name"] == "Grid Maker.jsx") found = s == json({{"name", "Grid Maker.jsx"}, {"display_name", "Grid Maker"},
                                                         {"kind", "imported"}});
  EXPECT_TRUE(found) << list;
}

TEST(AIToolsOnADrawing, AConsoleScriptRunsThroughTheScriptsPalette) {
  AIE2EDrawing d;
  AIWireServer backend;
  // The first line is a host directive, not plain JavaScript, so the run below also shows that a
  // saved script may begin with one.
  const std::string source = "#target illustrator\nvar doc = app.activeDocument;\ndoc.pathItems.rectangle(5, 6, 70, 80);";
  // The draft is JSON packed as a string inside the reply, so it is dumped twice.
  backend.answer(200, json({{"content", json({{"name", "Box"}, {"source", source}}).dump()}}).dump());
  platform::UserDefaults defaults{""};
  defaults.set_string("VXMFeedbackEndpoint", backend.base());
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  // This library works on a folder of the test's own, apart from the one the library tools use.
  VXMScriptsVM library(std::nullopt, d.folder.path() / "Scripts");
  VXMAIScriptConsoleVM console(defaults, *keys, library);
  console.prompt = "a box";
  console.send();
  // Waits about 10 seconds at most (2000 rounds of 5 ms) and ends silently; the check for a draft
  // below catches a timeout.
  for (int i = 0; i < 2000 && console.busy; ++i) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(console.draft);
  console.saveDraft();
  const std::optional<VXMScript> saved = library.findScript("Box");
  ASSERT_TRUE(saved);
  const int64_t cursor = d.model->undoCursor();
  // Stays empty until the callback comes. An error is turned into a default result, so a value
  // here proves only that the callback ran; the checks of ok and of the undo step tell whether the
  // script worked.
  std::optional<VXMScriptResult> ran;
  // The source is read from the saved file and not from the draft, so what runs is what saveDraft
  // wrote.
  VXMScriptsVM::runScriptSource(test::slurp(saved->url), {}, {}, *d.f.ctl->current_skia_engine(),
                                [&](VXMResult<VXMScriptResult> r) { ran = r.value_or({}); });
  drain();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(ran->ok) << ran->error.value_or("");
  EXPECT_EQ(d.model->undoCursor(), cursor + 1);
  EXPECT_NE(d.save("scripted.svg").find(R"(width="70" height="80")"), std::string::npos);
}

}  // namespace
}  // namespace ctltest
