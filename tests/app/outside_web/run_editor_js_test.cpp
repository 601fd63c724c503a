// One script in a web view held weakly, on a real page (offscreen): the
// page's answer, the evaluation's error with its error line, and a view that
// is gone (a warning line and no answer, no error); the web editor engine's
// immediate evaluations take the same road.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/tolvendi/logger.h"
#include "tests/app/webeditor/web_editor_test_util.h"

namespace {

// The process log's lines written since the mark.
struct RunJsLog {
  size_t mark = tolvendi::ALog.retrieve_log_entries().size();
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
    for (size_t i = mark; i < entries.size(); ++i) out.push_back(entries[i].message);
    return out;
  }
  int count(const std::string& part) const {
    int n = 0;
    for (const std::string& line : lines())
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
};

// Runs the script in the view and waits for its one completion.
std::string runJs(const std::weak_ptr<VXMWebViewPort>& view, const std::string& script) {
  std::vector<std::string> outs;
  wk_run_editor_js(view, script, [&](VXMResult<VXMJSON> r) { outs.push_back(webqt::LivePage::describe(r)); });
  EXPECT_TRUE(webqt::waitFor([&] { return !outs.empty(); }));
  webqt::settle(20);
  EXPECT_EQ(outs.size(), 1u) << "one completion";
  return outs.empty() ? "timeout" : outs.front();
}

TEST(RunEditorJs, AnswersWithThePageValueOrFailsWithItsError) {
  webqt::LivePage live;
  live.load(webqt::pageUrl());
  ASSERT_TRUE(webqt::waitFor([&] { return live.engine->bridge_ready(); }));
  const RunJsLog log;
  struct Case {
    std::string script, answer;
  };
  const std::vector<Case> cases = {
      {"6 * 7", "value 42"},
      {"({a: [1, 'b']})", R"(value {"a":[1,"b"]})"},
      {"undefined", "value null"},
      {"main.js_echo('it\\'s')", "value \"it's\""},
      {"main.js_throw('boom')", "error boom"},
      {"null.x", "error Cannot read properties of null (reading 'x')"},
  };
  for (const Case& c : cases) EXPECT_EQ(runJs(live.port, c.script), c.answer) << c.script;
  EXPECT_EQ(log.count("ERR run_editor_js main.js_throw('boom') boom"), 1);
  EXPECT_EQ(log.count("ERR run_editor_js null.x Cannot read properties of null"), 1);
  EXPECT_EQ(log.count("run_editor_js"), 2) << "answered scripts write nothing";
}

TEST(RunEditorJs, AViewThatIsGoneAnswersNothingWithAWarning) {
  std::weak_ptr<VXMWebViewPort> gone;
  {
    webqt::LivePage live;
    gone = live.port;
  }
  ASSERT_TRUE(gone.expired());
  const RunJsLog log;
  EXPECT_EQ(runJs(gone, "main.js_echo('x')"), "value null") << "no answer and no error";
  EXPECT_EQ(log.count("WARN wk_run_editor_js_missing_webview"), 1);
  EXPECT_EQ(log.count("run_editor_js"), 1) << "nothing else about it";
}

TEST(RunEditorJs, TheEngineEvaluatesThroughIt) {
  webqt::LivePage live;
  webqt::LogLines file;
  live.load(webqt::pageUrl());
  ASSERT_TRUE(webqt::waitFor([&] { return live.engine->bridge_ready(); }));
  const RunJsLog log;
  EXPECT_EQ(live.eval("main.js_echo('ok')"), "value \"ok\"");
  EXPECT_EQ(live.eval("main.js_throw('bad page')"), "error bad page");
  EXPECT_EQ(log.count("ERR run_editor_js main.js_throw('bad page') bad page"), 1);
  EXPECT_TRUE(file.has("[BRIDGE] eval error: bad page | js: main.js_throw('bad page')"));
}

}  // namespace
