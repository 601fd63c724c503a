// The scripts palette model's runs over a recording engine and a private
// scripts folder: reports, the busy guard, unreadable files, no document,
// parameters through a dialog fake, and the engine's failures.
#include "services/scripting/scripts_vm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "engines/core/engine_defaults.h"
#include "engines/core/reporting.h"
#include "platform/core/main_queue.h"

namespace fs = std::filesystem;

namespace {

// Records the sources it is asked to run; answers `answer` (or fails with
// `error`) at once, or keeps the completion while `hold` is set.
struct RecordingEngine : VXMEngineDefaults {
  // Filled before `hold` and `error` are looked at, so its size counts the runs that reached the
  // engine, whatever became of them.
  std::vector<std::string> sources;
  VXMScriptResult answer{true, "", std::nullopt, std::nullopt};
  std::optional<std::string> error;
  bool hold = false;
  // Holds the one completion kept under `hold`; a test ends the run by calling it itself, at the
  // moment it chooses.
  VXMCompletion<VXMScriptResult> held;
  void js_run_jsx_a(const std::string& script, VXMCompletion<VXMScriptResult> done) override {
    sources.push_back(script);
    if (hold) {
      held = std::move(done);
      return;
    }
    // The failure travels through the completion as an exception pointer and is not thrown at the
    // caller; its what() text is what the model shows after the cross.
    if (error) return vxm_fail(done, std::make_exception_ptr(std::runtime_error(*error)));
    vxm_complete(done, answer);
  }
};

// Shows nothing: it keeps what it was given, and the test plays the user by calling `onRun` with
// one string for each parameter, or plays Cancel by not calling it.
struct DialogFake : VXMScriptParamsPresenter {
  bool window = true;
  std::string title;
  std::vector<VXMScriptParam> params;
  std::function<void(std::vector<std::string>)> onRun;
  bool present(const std::string& t, const std::vector<VXMScriptParam>& p, VXMDocManager*,
               std::function<void(std::vector<std::string>)> run) override {
    // Refusing comes before anything is stored, so `title`, `params` and `onRun` keep their values
    // from an earlier call. The model answers a refusal by running with the defaults.
    if (!window) return false;
    title = t;
    params = p;
    onRun = std::move(run);
    return true;
  }
};

// Lends its address as a distinct non-null document pointer. The address one past it serves as a
// second document, one the engine hook does not know.
int scriptsVmDocToken = 0;
// The model never looks inside the document controller; it only hands it to its hooks.
VXMDocManager* const kScriptsVmDoc = reinterpret_cast<VXMDocManager*>(&scriptsVmDocToken);

// Two declarations and one line of code. The defaults Hi and 3 come back as
// {"count":3,"label":"Hi"} when the script runs without a dialog.
const std::string kParams =
    "// @param label | Label | string | Hi\n// @param count | Count | integer | 3 | 1 | 9\n$.writeln(VXM_PARAMS.label);\n";

struct Palette {
  // The process id keeps test processes that run side by side out of each other's folders. `user`
  // must stay declared above `vm`, which is initialised from it.
  fs::path user = fs::temp_directory_path() / ("vxm_vm_" + std::to_string(::getpid())) / "Scripts";
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  VXMScriptsVM vm{std::nullopt, user};
  int changes = 0;
  Palette() {
    fs::create_directories(user);
    write("Plain.jsx", "$.writeln('x');");
    write("With Params.jsx", kParams);
    // The bytes FF and FE occur in no valid UTF-8 text, so reading this file as text has to fail
    // although the file exists.
    write("Bad.jsx", std::string("var s = '\xff\xfe';"));
    // Listed once the three files are there, and before `onChanged` is set, so `changes` counts
    // just what the test itself sets off.
    vm.reload();
    // Both hooks capture `this`, so a Palette must stay where it was built and not be copied or
    // moved.
    vm.engineOfDocument = [this](VXMDocManager* doc) -> std::shared_ptr<VXMEditorEngine> {
      return doc == kScriptsVmDoc ? engine : nullptr;
    };
    vm.onChanged = [this] { ++changes; };
  }
  // Removes the per-process folder above Scripts, not just Scripts.
  ~Palette() { fs::remove_all(user.parent_path()); }
  void write(const std::string& name, const std::string& text) { std::ofstream(user / name, std::ios::binary) << text; }
  VXMScript script(const std::string& name) { return VXMScript{user / name, false}; }
  // Repeats until a pass runs nothing, because a task may post another one.
  static void drain() {
    while (platform::MainQueue::shared().drain() > 0) {
    }
  }
};

TEST(ScriptsVM, ReportsOfFinishedRuns) {
  // A report is the printed output, a line feed if there is any, then the verdict. With output "a"
  // and error "boom" that gives "a", a new line and the cross with boom. An empty error text
  // counts as no error.
  struct Row {
    VXMScriptResult result;
    const char* report;
  } rows[] = {
      {{true, "", std::nullopt, std::nullopt}, "\u2713 Done."},
      {{true, "a\nb", std::nullopt, std::string("v")}, "a\nb\n\u2713 Done."},
      {{false, "a", std::string("boom"), std::nullopt}, "a\n\u274c boom"},
      {{false, "", std::string("boom"), std::nullopt}, "\u274c boom"},
      {{true, "", std::string(""), std::nullopt}, "\u2713 Done."},
      {{false, "printed", std::nullopt, std::nullopt}, "printed"},
      // A failure that says nothing is not reported as done.
      {{false, "", std::nullopt, std::nullopt}, "\u274c The script failed."},
      {{false, "", std::string(""), std::nullopt}, "\u274c The script failed."},
  };
  for (const Row& row : rows) EXPECT_EQ(VXMScriptsVM::report(row.result), row.report) << row.report;
}

TEST(ScriptsVM, ARunIsBusyUntilItsReport) {
  Palette p;
  p.engine->answer = VXMScriptResult{true, "x", std::nullopt, std::nullopt};
  // Selection, busy flag, output and log line are all set inside this call; the engine is reached
  // once the main queue is drained. The checks before the drain therefore see the running state.
  p.vm.requestRun(p.script("Plain.jsx"), kScriptsVmDoc);
  EXPECT_EQ(p.vm.selection, p.script("Plain.jsx").url);
  EXPECT_TRUE(p.vm.busy);
  EXPECT_EQ(p.vm.output, "Running Plain\u2026");
  EXPECT_TRUE(p.engine->sources.empty()) << "the engine is reached from a task";
  // Read before the drain, while the run's own line is still the last one in the log.
  const std::vector<VXMDebugLogLine> log = vxm_debug_log_lines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().tag, "script");
  EXPECT_EQ(log.back().message, "run \"Plain\"");
  Palette::drain();
  EXPECT_FALSE(p.vm.busy);
  EXPECT_EQ(p.vm.output, "x\n\u2713 Done.");
  EXPECT_EQ(p.engine->sources, std::vector<std::string>{"$.writeln('x');"});
  // A lower bound, so the model may notify more often without breaking the test.
  EXPECT_GE(p.changes, 3);
}

TEST(ScriptsVM, ASecondRunDuringARunChangesNothing) {
  Palette p;
  p.engine->hold = true;
  p.vm.requestRun(p.script("Plain.jsx"), kScriptsVmDoc);
  Palette::drain();
  ASSERT_TRUE(p.vm.busy);
  ASSERT_TRUE(p.engine->held);
  // Taken after the first run has reached the engine, so a later difference could come only from
  // the refused runs.
  const int changes = p.changes;
  // Both ways in are tried, the request and the direct run, since each has to respect the busy
  // flag.
  p.vm.requestRun(p.script("With Params.jsx"), kScriptsVmDoc);
  p.vm.run(kScriptsVmDoc, p.script("With Params.jsx"), {}, {});
  Palette::drain();
  EXPECT_EQ(p.vm.selection, p.script("Plain.jsx").url) << "not even the selection moves";
  EXPECT_EQ(p.vm.output, "Running Plain\u2026");
  EXPECT_EQ(p.changes, changes);
  EXPECT_EQ(p.engine->sources.size(), 1u);
  // Completing by hand finishes the run within this call: the flag and the report are checked with
  // no drain in between.
  p.engine->held(VXMScriptResult{false, "", std::string("late"), std::nullopt});
  EXPECT_FALSE(p.vm.busy);
  EXPECT_EQ(p.vm.output, "\u274c late");
}

TEST(ScriptsVM, RunsThatNeverStart) {
  // The messages for unreadable files carry the full file name, unlike the running line, which
  // drops the extension.
  struct Row {
    const char* name;
    const char* file;
    VXMDocManager* doc;
    std::string output;
  } rows[] = {
      {"no document", "Plain.jsx", nullptr, "No active document."},
      {"a document without an engine", "Plain.jsx", reinterpret_cast<VXMDocManager*>(&scriptsVmDocToken + 1),
       "No active document."},
      {"not UTF-8", "Bad.jsx", kScriptsVmDoc, "Could not read Bad.jsx."},
      {"missing", "Gone.jsx", kScriptsVmDoc, "Could not read Gone.jsx."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh model for each row, so an output left by the row before cannot pass for this one's.
    Palette p;
    p.vm.requestRun(p.script(row.file), row.doc);
    Palette::drain();
    EXPECT_EQ(p.vm.output, row.output);
    EXPECT_FALSE(p.vm.busy);
    EXPECT_TRUE(p.engine->sources.empty());
  }
  Palette p;
  p.vm.engineOfDocument = nullptr;
  // No drain follows: without an engine the message is set before run() returns.
  p.vm.run(kScriptsVmDoc, std::nullopt, {}, {});
  EXPECT_EQ(p.vm.output, "No active document.") << "without the application's hook";
}

TEST(ScriptsVM, AFailingEngineReportsItsError) {
  Palette p;
  p.engine->error = "page crashed";
  p.vm.requestRun(p.script("Plain.jsx"), kScriptsVmDoc);
  Palette::drain();
  EXPECT_FALSE(p.vm.busy);
  EXPECT_EQ(p.vm.output, "\u274c page crashed");
}

TEST(ScriptsVM, DeclaredParametersGoThroughTheDialog) {
  Palette p;
  auto dialog = std::make_shared<DialogFake>();
  p.vm.paramsPresenter = dialog;
  p.vm.requestRun(p.script("With Params.jsx"), kScriptsVmDoc);
  Palette::drain();
  EXPECT_EQ(dialog->title, "With Params");
  ASSERT_EQ(dialog->params.size(), 2u);
  EXPECT_TRUE(p.engine->sources.empty()) << "nothing runs before the dialog's Run";
  EXPECT_FALSE(p.vm.busy);
  ASSERT_TRUE(dialog->onRun);
  // Strings in the order of declaration. The model turns them into typed JSON: "12" becomes the
  // number 12, while "Yo" stays a string.
  dialog->onRun({"Yo", "12"});
  Palette::drain();
  ASSERT_EQ(p.engine->sources.size(), 1u);
  // The script's text stays whole and the arguments follow it as a comment line, so line numbers
  // within the script do not shift. The keys stand in alphabetical order, count before label, not
  // as declared.
  EXPECT_EQ(p.engine->sources[0], kParams + "\n//__VXM_JSX_ARGS__:{\"count\":12,\"label\":\"Yo\"}\n");

  // Cancelled: the dialog never calls back; nothing runs and the report stays.
  const std::string before = p.vm.output;
  // Emptied to drop the first dialog's action; the next request stores a new one, which the test
  // leaves uncalled.
  dialog->onRun = nullptr;
  p.vm.requestRun(p.script("With Params.jsx"), kScriptsVmDoc);
  Palette::drain();
  EXPECT_EQ(p.engine->sources.size(), 1u);
  EXPECT_EQ(p.vm.output, before);

  // Without a document window, or with no dialog at all: the defaults at once.
  for (bool installed : {true, false}) {
    dialog->window = false;
    p.vm.paramsPresenter = installed ? dialog : nullptr;
    p.vm.requestRun(p.script("With Params.jsx"), kScriptsVmDoc);
    Palette::drain();
    EXPECT_EQ(p.engine->sources.back(), kParams + "\n//__VXM_JSX_ARGS__:{\"count\":3,\"label\":\"Hi\"}\n");
  }
  // A script without parameters runs at once with its text unchanged.
  p.vm.paramsPresenter = dialog;
  dialog->window = true;
  // Cleared so that a title still empty after the run proves the dialog was not asked.
  dialog->title.clear();
  p.vm.requestRun(p.script("Plain.jsx"), kScriptsVmDoc);
  Palette::drain();
  EXPECT_EQ(dialog->title, "");
  EXPECT_EQ(p.engine->sources.back(), "$.writeln('x');");
}

TEST(ScriptsVM, TheDialogsRunActionOutlivingTheModelDoesNothing) {
  auto dialog = std::make_shared<DialogFake>();
  std::shared_ptr<RecordingEngine> engine;
  {
    Palette p;
    // A share of the engine outlives the palette, so its record can still be read after the model
    // is gone.
    engine = p.engine;
    p.vm.paramsPresenter = dialog;
    // The scope closes without a drain, so the dialog has to be asked within this call for `onRun`
    // to be set afterwards.
    p.vm.requestRun(p.script("With Params.jsx"), kScriptsVmDoc);
  }
  ASSERT_TRUE(dialog->onRun);
  dialog->onRun({"a", "1"});
  // Runs whatever the late action might have posted; without it a wrongly started run could go
  // unseen.
  Palette::drain();
  EXPECT_TRUE(engine->sources.empty());
}

}  // namespace
