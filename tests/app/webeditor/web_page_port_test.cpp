// The web editor engine on a real Qt WebEngine page (offscreen) with the
// tests' editor page: parking and replay, the reload budget, texts that reach
// the page unchanged, page exceptions, messages, and the interceptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engines/core/web_engine.h"
#include "engines/web/editor_calls.h"
#include "tests/app/webeditor/web_editor_test_util.h"

namespace {

using webqt::LivePage;
using webqt::waitFor;

struct CountingHost : VXMWebEditorHost {
  int loaded = 0;
  std::vector<std::string> zooms;
  void editorDidLoad(VXMDone done) override {
    ++loaded;
    vxm_complete(done);
  }
  void setCurrentZoom(float z) override { zooms.push_back(std::to_string(z)); }
};

struct SizeController : VXMDocManagerProtocol {
  std::vector<std::string> sizes;
  void setUndoStackPointer(int64_t) override {}
  void refreshDependentPalettes() override {}
  bool editor_ready() const override { return true; }
  void markDocumentEdited() override {}
  void applyPaintSummary(const std::optional<std::string>&, const std::optional<std::string>&) override {}
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel>) override {}
  void setCanvasSize(double w, double h) override { sizes.push_back(std::to_string(int(w)) + "x" + std::to_string(int(h))); }
};

TEST(WebEditorPage, CallsBeforeReadyAreParkedAndReplayedInOrder) {
  LivePage live;
  auto host = std::make_shared<CountingHost>();
  live.engine->host = host;
  auto gui = std::make_shared<SizeController>();
  live.engine->gui_delegatex = gui;
  std::vector<std::string> answers;
  for (const char* s : {"a", "b", "c"})
    live.engine->run_editor_jsx("main.js_echo('" + std::string(s) + "')",
                                [&](VXMResult<VXMJSON> r) { answers.push_back(LivePage::describe(r)); });
  EXPECT_EQ(live.engine->parkedCount(), 3u);
  live.load(webqt::pageUrl());
  ASSERT_TRUE(waitFor([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"value \"a\"", "value \"b\"", "value \"c\""}));
  std::string calls;
  live.engine->run_editor_jsx("main.js_calls()", [&](VXMResult<VXMJSON> r) { calls = r.value().get<std::string>(); });
  ASSERT_TRUE(waitFor([&] { return !calls.empty(); }));
  const auto list = VXMJSON::parse(calls);
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], R"(js_echo(["a"]))");
  EXPECT_EQ(list[1], R"(js_echo(["b"]))");
  EXPECT_EQ(list[2], R"(js_echo(["c"]))");
  // The document-ready message ran the editor-loaded sequence once.
  ASSERT_TRUE(waitFor([&] { return host->loaded > 0; }));
  webqt::settle(100);
  EXPECT_EQ(host->loaded, 1);
}

TEST(WebEditorPage, TextsReachThePageUnchangedAndExceptionsReachTheCaller) {
  LivePage live;
  live.load(webqt::pageUrl());
  ASSERT_TRUE(waitFor([&] { return live.engine->bridge_ready(); }));
  const std::string text = "it's a \\ back\nslash\r\xE2\x80\xA8 line \xE2\x80\xA9 \"q\" caf\xC3\xA9";
  EXPECT_EQ(live.eval("main.js_echo(" + jsQuoted(text) + ")"), "value " + VXMJSON(text).dump());
  EXPECT_EQ(live.eval("main.js_echo_b64('" + vxmcalls::base64Text(text) + "')"), "value " + VXMJSON(text).dump());
  const std::string ascii = "plain \"ascii\" \\ text\n<svg width='1'/>\x7f";  // the page's ASCII road
  EXPECT_EQ(live.eval("main.js_echo_b64('" + vxmcalls::base64Text(ascii) + "')"), "value " + VXMJSON(ascii).dump());
  EXPECT_EQ(live.eval("main.js_throw('boom: it broke')"), "error boom: it broke");
  EXPECT_EQ(live.eval("null.x"), "error Cannot read properties of null (reading 'x')");
  EXPECT_EQ(live.eval("1 + 2"), "value 3");
  EXPECT_EQ(live.eval("undefined"), "value null");
  EXPECT_EQ(live.eval("({a: [1, 2.5]})"), R"(value {"a":[1,2.5]})");
}

TEST(WebEditorPage, MessagesReachTheDispatcher) {
  LivePage live;
  auto gui = std::make_shared<SizeController>();
  auto host = std::make_shared<CountingHost>();
  live.engine->gui_delegatex = gui;
  live.engine->host = host;
  live.load(webqt::pageUrl());
  ASSERT_TRUE(waitFor([&] { return live.engine->bridge_ready(); }));
  live.engine->js_set_canvas_size_a(300, 200, false, nullptr);
  live.eval(R"(main.js_post('msg', '{"changed_zoom": 1.5}'))");
  ASSERT_TRUE(waitFor([&] { return !gui->sizes.empty() && !host->zooms.empty(); }));
  EXPECT_EQ(gui->sizes, std::vector<std::string>{"300x200"});
  EXPECT_EQ(host->zooms, std::vector<std::string>{"1.500000"});
}

TEST(WebEditorPage, APageThatNeverGetsReadyIsReloadedTwiceThenParkedCallsFail) {
  LivePage live;
  webqt::LogLines log;
  std::string answer;
  live.engine->run_editor_jsx("main.js_echo('x')", [&](VXMResult<VXMJSON> r) { answer = LivePage::describe(r); });
  live.load(webqt::pageUrl("never_ready"));
  for (int load = 1; load <= 3; ++load) {
    ASSERT_TRUE(waitFor([&] { return live.loads_finished >= load; })) << "load " << load;
    webqt::settle(50);
    platform::MainQueue::shared().advance(kVXMWebWatchdogDelay);  // the watchdog's probe is due
    ASSERT_TRUE(waitFor([&] { return live.engine->reloadRetryCount() >= std::min(load, 2) || !answer.empty(); }));
  }
  ASSERT_TRUE(waitFor([&] { return !answer.empty(); }));
  EXPECT_EQ(answer, "no_webview");
  EXPECT_TRUE(log.has("ready-watchdog: bridge not ready (attempt 2/2) → reloading editor"));
  EXPECT_TRUE(log.has("ready-watchdog: bridge still not ready after 2 reloads → giving up"));
  EXPECT_NE(live.port->url().find("never_ready"), std::string::npos) << "the same file was loaded again";
}

TEST(WebEditorPage, AQuietPageIsFoundByTheProbe) {
  LivePage live;
  live.load(webqt::pageUrl("quiet"));
  ASSERT_TRUE(waitFor([&] { return live.loads_finished >= 1; }));
  webqt::settle(50);
  EXPECT_FALSE(live.engine->bridge_ready());
  platform::MainQueue::shared().advance(kVXMWebWatchdogDelay);
  ASSERT_TRUE(waitFor([&] { return live.engine->bridge_ready(); }));
  EXPECT_EQ(live.engine->reloadRetryCount(), 0);
}

TEST(WebEditorPage, ThePageCannotReachOutsideItsFolder) {
  LivePage live;
  live.load(webqt::pageUrl());
  ASSERT_TRUE(waitFor([&] { return live.engine->bridge_ready(); }));
  // A fetch of a file outside the page's folder, and of a remote address, fail.
  live.eval(
      "window.__r=[];['file:///etc/hostname','http://127.0.0.1:9/x'].forEach(function(u){"
      "var x=new XMLHttpRequest();x.onload=function(){__r.push('loaded')};x.onerror=function(){__r.push('refused')};"
      "try{x.open('GET',u);x.send();}catch(e){__r.push('refused')}}); 0");
  std::string result;
  ASSERT_TRUE(waitFor([&] {
    result = live.eval("JSON.stringify(window.__r)");
    return result.find("\\\"") != std::string::npos && std::count(result.begin(), result.end(), ',') >= 1;
  }));
  EXPECT_EQ(result, R"(value "[\"refused\",\"refused\"]")");
}

}  // namespace
