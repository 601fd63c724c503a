// Script run on a drawing through an installed test host: the log line, the
// sync step before the answer, the result conversion and the refusals.
#include <gtest/gtest.h>

#include "engines/core/reporting.h"
#include "engines/drawing_test_util.h"
#include "engines/native/skia_scripting.h"

using namespace enginetest;

namespace {

// Answers the report it is given; when it commits, moves the selection as one
// labelled step first (so the drawing really changed).
struct TestHost : VXMSkiaScripting {
  // Left empty, the host still records the run but gives no report, which the engine has to treat
  // as a refusal.
  std::optional<VXMSkiaScriptResult> report;
  std::vector<std::pair<std::string, VXMStrings>> runs;
  std::vector<std::string> names;
  std::optional<VXMSkiaScriptResult> runJSX(const std::string& script, VXMSkiaModelCommands& model,
                                            const VXMStrings& selection,
                                            const std::function<void(const std::string&)>&,
                                            const std::string& documentName) override {
    runs.emplace_back(script, selection);
    names.push_back(documentName);
    // The move is made before the report is returned, so the undo label already reads Script when
    // the engine runs its sync step.
    if (report && report->committed) model.masterMoveSelection(selection, 1, 0, false, std::string("Script"));
    return report;
  }
};

struct Installed {
  // Shared with the installed slot, so a test can set the report and read the recorded runs while
  // the engine uses the same host.
  std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
  Installed() { VXMSkiaScripting::install(host); }
  // Installation outlasts a single engine, so the host is removed here; otherwise the test that
  // expects no host would find this one.
  ~Installed() { VXMSkiaScripting::install(nullptr); }
};

// Searches the log without a mark, so a line from an earlier row would also match. The rows below
// avoid this by each expecting a different message.
bool logged(const std::string& tag, const std::string& message) {
  for (const VXMDebugLogLine& line : vxm_debug_log_lines())
    if (line.tag == tag && line.message == message) return true;
  return false;
}

}  // namespace

TEST(ScriptRun, ReportsBecomeResultsAndACommitSyncsBeforeTheAnswer) {
  struct Row {
    const char* name;
    // The two types order their fields differently: the report has the value third and the error
    // fourth, the result has the error third and the value fourth.
    VXMSkiaScriptResult report;
    VXMScriptResult result;
    std::string tag, line;
    int syncs;
  };
  // Empty strings for value and error become missing ones in the result. The log is finer: a
  // missing error is written as "unknown error", an empty one leaves nothing after the colon. The
  // sync step depends on the commit and not on success, so a script that fails after committing
  // still gives one.
  const std::vector<Row> rows = {
      {"changes nothing", {true, "out", "", std::nullopt, false}, {true, "out", std::nullopt, std::nullopt},
       "script", "run ok (committed=no)", 0},
      {"edits", {true, "", "42", std::nullopt, true}, {true, "", std::nullopt, "42"}, "script",
       "run ok (committed=yes)", 1},
      {"fails without a message", {false, "", "", std::nullopt, false}, {false, "", std::nullopt, std::nullopt},
       "ERROR", "script run failed: unknown error", 0},
      {"fails with an empty message", {false, "p", "", std::string(), false}, {false, "p", std::nullopt, std::nullopt},
       "ERROR", "script run failed: ", 0},
      {"fails after committing", {false, "", "", std::string("boom"), true}, {false, "", "boom", std::nullopt},
       "ERROR", "script run failed: boom", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new host per row keeps the recorded runs at one.
    Installed installed;
    installed.host->report = row.report;
    Drawing d(engine_fixture("drawing.svg"));
    d.select({"r1"});
    // Every other row: a document whose controller names it.
    if ((&row - rows.data()) % 2 == 1) d.engine->documentName = [] { return std::string("poster.svg"); };
    // Recorded inside the completion, because the same check made after the drain would also pass
    // if the sync step came after the answer.
    std::optional<int> stepsAtAnswer;
    std::optional<std::string> labelAtAnswer;
    std::optional<VXMScriptResult> result;
    d.engine->js_run_jsx_a("app.doc()", [&](VXMResult<VXMScriptResult> r) {
      stepsAtAnswer = d.controller->sync_steps();
      labelAtAnswer = d.model.undoLabel();
      result = r.value();
    });
    // The answer may be waiting on the main queue, so it is drained before the result is read.
    drain_main_queue();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, row.result);
    EXPECT_EQ(stepsAtAnswer, row.syncs) << "the sync step runs before the answer";
    if (row.report.committed) { EXPECT_EQ(labelAtAnswer, "Script");
    }
    EXPECT_TRUE(logged(row.tag, row.line));
    ASSERT_EQ(installed.host->runs.size(), 1u);
    // The host receives the model's nid for the selected element, not the id r1 written in the
    // SVG.
    EXPECT_EQ(installed.host->runs[0], (std::pair<std::string, VXMStrings>{"app.doc()", {d.nid("r1")}}));
    // Without a documentName callback the host is given an empty name.
    EXPECT_EQ(installed.host->names, std::vector<std::string>{d.engine->documentName ? "poster.svg" : ""});
  }
}

TEST(ScriptRun, RefusedWithoutAHostAReportOrADrawing) {
  const VXMScriptResult refusal{false, "", std::string("no webview"), std::nullopt};
  {
    // This part runs before any host is installed, which is why it sits in its own block above the
    // installation.
    Drawing d(engine_fixture("drawing.svg"));
    EXPECT_EQ(answer_of<VXMScriptResult>([&](auto done) { d.engine->js_run_jsx_a("x", done); }), refusal);
  }
  Installed installed;
  {
    Drawing d(engine_fixture("drawing.svg"));
    EXPECT_EQ(answer_of<VXMScriptResult>([&](auto done) { d.engine->js_run_jsx_a("x", done); }), refusal);
    EXPECT_EQ(installed.host->runs.size(), 1u) << "the host ran but gave no report";
  }
  // The drawing lost and no text to rebuild it: the host is never asked.
  FakeRoad road;
  road.model->master = false;
  // The host is now ready to report success, so a refusal can only mean that it was not asked.
  installed.host->report = VXMSkiaScriptResult{true, "", "", std::nullopt, false};
  EXPECT_EQ(answer_of<VXMScriptResult>([&](auto done) { road.engine->js_run_jsx_a("x", done); }), refusal);
  EXPECT_EQ(installed.host->runs.size(), 1u);
}

TEST(ScriptRun, WithoutADrawingTheAttachedWebEngineRunsIt) {
  Installed installed;
  // A working host is installed as well, so the test shows that a missing drawing sends the script
  // to the web engine and not to the host.
  installed.host->report = VXMSkiaScriptResult{true, "", "", std::nullopt, false};
  FakeRoad road(true);
  road.model->master = false;
  // The web engine answers with JSON text; the fields it leaves out, error and value, become
  // missing ones in the result.
  road.web->value = R"({"ok":true,"output":"web"})";
  EXPECT_EQ(answer_of<VXMScriptResult>([&](auto done) { road.engine->js_run_jsx_a("x", done); }),
            (VXMScriptResult{true, "web", std::nullopt, std::nullopt}));
  ASSERT_EQ(road.web->scripts.size(), 1u);
  // The script travels inside a quoted argument in encoded form, so quotes or line breaks in it
  // cannot break the call.
  EXPECT_EQ(road.web->scripts[0], "main.js_run_jsx('eA==')");
  EXPECT_TRUE(installed.host->runs.empty());
}

