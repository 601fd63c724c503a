// The web editor engine's ready gate on a fake web view and the test clock:
// parking, replay, the watchdog's probe and reload budget, navigation
// failures, the content process ending, teardown and the log lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engines/web/web_editor_test_util.h"

namespace {

using webeditortest::advance;
using webeditortest::drain;
using webeditortest::LogLines;
using webeditortest::Rig;

// What decides is how the script starts: the "main." call is held back because the gate is still
// closed, while the "svgCanvas." one goes straight to the web view. The parked call's callback
// stays silent, so the single "value null" belongs to the other script and is what the fake
// replies when no answer is set.
TEST(WebEditorGate, BridgeCallsWaitForReadinessOthersRunAtOnce) {
  Rig rig;
  auto& out = rig.out;
  rig.engine->run_editor_jsx("svgCanvas.mergeAllLayers();", rig.record(out));
  rig.engine->run_editor_jsx("main.js_zoom_fit()", rig.record(out));
  drain();
  EXPECT_EQ(rig.web->scripts, std::vector<std::string>{"svgCanvas.mergeAllLayers();"});
  EXPECT_EQ(out, std::vector<std::string>{"value null"});
  EXPECT_EQ(rig.engine->parkedCount(), 1u);
}

TEST(WebEditorGate, DocReadyReplaysParkedCallsInOrderOnce) {
  Rig rig;
  LogLines log;
  // Answering with the script's length ties each result to its own call: "main.a()" has 8
  // characters, "main.bb()" 9 and "main.ccc()" 10, so swapped callbacks would show up as swapped
  // numbers.
  rig.web->answer = [](const std::string& s) { return std::make_pair(VXMJSON(s.size()), std::exception_ptr()); };
  auto& out = rig.out;
  for (const char* s : {"main.a()", "main.bb()", "main.ccc()"}) rig.engine->run_editor_jsx(s, rig.record(out));
  rig.engine->didReceiveScriptMessage("msg", {{"doc_ready", true}});
  drain();
  const auto calls = rig.web->calls();
  // Becoming ready may run further scripts after the replay, so just the first three are compared.
  // The size check must be an ASSERT, since the iterator range below would otherwise run past the
  // end.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"main.a()", "main.bb()", "main.ccc()"}));
  EXPECT_EQ(out, (std::vector<std::string>{"value 8", "value 9", "value 10"}));
  EXPECT_TRUE(log.has("[BRIDGE] bridge ready → replaying 3 parked eval(s)"));
  EXPECT_TRUE(rig.engine->bridge_ready());

  // A second document-ready changes nothing and replays nothing.
  const size_t before = rig.web->scripts.size();
  rig.engine->didReceiveScriptMessage("msg", {{"doc_ready", 1}});
  drain();
  EXPECT_EQ(rig.web->scripts.size(), before);
  EXPECT_EQ(out.size(), 3u);
}

TEST(WebEditorGate, TheQueueHolds256AndFailsTheOldestFirst) {
  Rig rig;
  LogLines log;
  auto& out = rig.out;
  auto& oldest = rig.other;
  // This call records into its own list, so its failure can be told apart from the results of the
  // 255 calls that follow. Its line break is there for the log check below, which expects a space
  // in its place.
  rig.engine->run_editor_jsx("main.first(\n1)", rig.record(oldest));
  // One call is already parked, so 255 more bring the queue to exactly 256, which must not drop
  // anything yet. The next call is the one that overflows it.
  for (int i = 1; i < 256; ++i) rig.engine->run_editor_jsx("main.c(" + std::to_string(i) + ")", rig.record(out));
  EXPECT_TRUE(oldest.empty());
  rig.engine->run_editor_jsx("main.newest()", rig.record(out));
  // The dropped call fails inside the call that displaced it: nothing drains the queue or moves
  // the clock before this check.
  EXPECT_EQ(oldest, std::vector<std::string>{"no_webview"});
  EXPECT_EQ(rig.engine->parkedCount(), 256u);
  EXPECT_TRUE(log.has("[BRIDGE] pending queue full (256) → dropping the oldest parked eval: main.first( 1)"));
  rig.engine->handleDocReady();
  drain();
  const auto calls = rig.web->calls();
  ASSERT_GE(calls.size(), 256u);
  EXPECT_EQ(calls[0], "main.c(1)");
  EXPECT_EQ(calls[255], "main.newest()");
  // Calls 1 to 255 plus the newest make 256 answers; the dropped call must not be replayed or
  // answered here.
  EXPECT_EQ(out.size(), 256u);
}

TEST(WebEditorGate, ProbeAnswersOtherThanOneAreNotReady) {
  struct Case {
    const char* what;
    std::function<std::pair<VXMJSON, std::exception_ptr>(const std::string&)> answer;
    bool ready;
  } const cases[] = {
      {"number 1", [](const std::string&) { return std::make_pair(VXMJSON(1), std::exception_ptr()); }, true},
      {"number 0", [](const std::string&) { return std::make_pair(VXMJSON(0), std::exception_ptr()); }, false},
      {"string 1", [](const std::string&) { return std::make_pair(VXMJSON("1"), std::exception_ptr()); }, false},
      {"none", [](const std::string&) { return std::make_pair(VXMJSON(), std::exception_ptr()); }, false},
      {"error",
       [](const std::string&) {
         // The value is a valid 1 on purpose: an error has to outweigh the value that comes with
         // it.
         return std::make_pair(VXMJSON(1), std::make_exception_ptr(std::runtime_error("boom")));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig per case gives each one a full reload budget and no leftover probe.
    Rig rig;
    rig.web->answer = c.answer;
    rig.engine->navigationStarted();
    rig.engine->navigationFinished();
    advance(2.4);
    EXPECT_TRUE(rig.web->scripts.empty()) << "the probe waits 2.5 s";
    advance(0.1);
    EXPECT_EQ(rig.web->scripts.front(), kVXMWebReadinessScript);
    EXPECT_EQ(rig.engine->docReadyHandled(), c.ready);
    // A failed probe costs one reload straight away, while a ready one leaves the page alone.
    EXPECT_EQ(rig.web->loads.size(), c.ready ? 0u : 1u);
  }
}

TEST(WebEditorGate, TwoReloadsThenTheParkedCallsFail) {
  Rig rig;
  LogLines log;
  // With a file URL set, the reload is recorded as a file load with the page's folder as its
  // second path; the tests that set no URL see a plain "reload" instead.
  rig.web->page_url = "file:///opt/vxm/editor/index.html";
  auto& out = rig.out;
  rig.engine->run_editor_jsx("main.js_get_layers()", rig.record(out));
  // No answer is set, so each probe gets null and counts as not ready. Rounds one and two each use
  // up a reload; round three finds the budget empty and fails the parked call.
  for (int load = 0; load < 3; ++load) {
    rig.engine->navigationStarted();
    rig.engine->navigationFinished();
    advance(2.5);
  }
  EXPECT_EQ(rig.web->loads, (std::vector<std::string>(2, "file file:///opt/vxm/editor/index.html /opt/vxm/editor/")));
  EXPECT_EQ(out, std::vector<std::string>{"no_webview"});
  EXPECT_TRUE(log.has("[OPEN] ready-watchdog: bridge not ready (attempt 2/2) → reloading editor"));
  EXPECT_TRUE(log.has("[OPEN] ready-watchdog: bridge still not ready after 2 reloads → giving up"));
  EXPECT_TRUE(log.has("[BRIDGE] bridge gave up → failing 1 parked eval(s)"));
  // Calls are parked again until a later load becomes ready.
  rig.engine->run_editor_jsx("main.again()", rig.record(out));
  EXPECT_EQ(rig.engine->parkedCount(), 1u);
}

TEST(WebEditorGate, NavigationFailuresShareTheBudgetAndKeepParkedCalls) {
  Rig rig;
  LogLines log;
  auto& out = rig.out;
  rig.engine->run_editor_jsx("main.x()", rig.record(out));
  // The clock is not advanced, so these reloads come from the failures themselves and not from a
  // probe. The third failure finds the budget spent but, unlike the watchdog giving up, leaves the
  // parked call waiting.
  for (int i = 0; i < 3; ++i) rig.engine->navigationFailed("offline");
  EXPECT_EQ(rig.web->loads, (std::vector<std::string>{"reload", "reload"}));
  EXPECT_TRUE(log.has("[OPEN] ready-watchdog: navigation failed (attempt 1/2) → reloading editor: offline"));
  EXPECT_TRUE(log.has("[OPEN] ready-watchdog: navigation failed and out of reload budget: offline"));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(rig.engine->parkedCount(), 1u);

  // Document ready resets the budget; a failure after it is ignored.
  rig.engine->handleDocReady();
  drain();
  EXPECT_EQ(rig.engine->reloadRetryCount(), 0);
  rig.engine->navigationFailed("late");
  // The budget is full again at this point, so it is the ready state that prevents a third reload.
  EXPECT_EQ(rig.web->loads.size(), 2u);
}

TEST(WebEditorGate, ContentProcessEndFailsParkedCallsAndReloads) {
  Rig rig;
  LogLines log;
  auto& out = rig.out;
  rig.engine->handleDocReady();
  rig.engine->contentProcessTerminated();
  EXPECT_FALSE(rig.engine->bridge_ready());
  // The first termination closed a gate that was open, so this call is parked instead of run. The
  // second termination then has something to fail.
  rig.engine->run_editor_jsx("main.y()", rig.record(out));
  rig.engine->contentProcessTerminated();
  EXPECT_EQ(out, std::vector<std::string>{"no_webview"});
  EXPECT_EQ(rig.web->loads, (std::vector<std::string>{"reload", "reload"}));
  EXPECT_TRUE(log.has("[OPEN] web content process terminated → resetting ready-gate and reloading editor"));
  EXPECT_TRUE(log.has("reloading editor: web content process terminated"));
}

TEST(WebEditorGate, TeardownFailsParkedCallsAndStopsLaterProbes) {
  Rig rig;
  auto& out = rig.out;
  // Set beforehand so that the check after detaching proves the load was stopped.
  rig.web->loading = true;
  rig.engine->run_editor_jsx("main.z()", rig.record(out));
  // Schedules a probe that is still pending when the view is detached; advancing 3 seconds goes
  // past its 2.5 second delay, so a surviving probe would leave a script behind.
  rig.engine->navigationFinished();
  rig.engine->detachWebView();
  EXPECT_EQ(out, std::vector<std::string>{"no_webview"});
  EXPECT_TRUE(rig.web->detached);
  EXPECT_FALSE(rig.web->loading);
  advance(3);
  EXPECT_TRUE(rig.web->scripts.empty());
  rig.engine->navigationFailed("gone");
  EXPECT_TRUE(rig.web->loads.empty());
}

TEST(WebEditorGate, WithoutAWebViewOnlyTheCompletionFormFails) {
  auto engine = std::make_shared<VXMWebEditorEngine>();
  std::vector<std::string> out;
  // Without a web view this form reports success with a null value, so its caller cannot tell a
  // missing view from a script that returned null. The other form reports an error.
  engine->run_editor_jsx("main.js_get_layers()", [&](VXMResult<VXMJSON> r) {
    out.push_back(r.ok() && r.value().is_null() ? "null" : "other");
  });
  engine->run_editor_jsxb("main.js_get_svgstring(1)", [&](VXMResult<VXMJSON> r) {
    out.push_back(webeditortest::isNoWebView(r.error()) ? "no_webview" : "other");
  });
  EXPECT_EQ(out, (std::vector<std::string>{"null", "no_webview"}));
  // The report is keyed by the bare function name, without "main." or the parentheses.
  EXPECT_TRUE(vxm_dead_path_reported("js_get_layers"));
}

TEST(WebEditorGate, EvaluationErrorsReachTheCallerAndTheLog) {
  Rig rig;
  LogLines log;
  rig.web->answer = [](const std::string&) {
    return std::make_pair(VXMJSON(), std::make_exception_ptr(VXMPageScriptError("ReferenceError: nope")));
  };
  // The gate has to open first, or the call below would be parked and never reach the failing
  // answer.
  rig.engine->handleDocReady();
  drain();
  auto& out = rig.out;
  rig.engine->run_editor_jsx("main.nope(\n)", rig.record(out));
  drain();
  EXPECT_EQ(out, std::vector<std::string>{"error ReferenceError: nope"});
  EXPECT_TRUE(log.has("[BRIDGE] eval error: ReferenceError: nope | js: main.nope( )"));
}

TEST(WebEditorGate, LogFormsOfScripts) {
  std::string script;
  for (int i = 0; i < 25; ++i) script += "main.abc\n12;";  // 250 characters
  const std::string line = vxmWebOneLine(script);
  // Sizes are in bytes: 200 ASCII characters plus the ellipsis, which takes several bytes. Each
  // pass adds 12 characters, 300 in total, so the text is well over the limit.
  EXPECT_EQ(line.size(), 200u + std::string("…").size());
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_TRUE(line.ends_with("…"));
  EXPECT_EQ(vxmWebOneLine("short\nline"), "short line");
  // A long script's line is its first 200 characters, however many bytes each takes.
  for (const std::string ch : {"\u00e9", "\U0001F600", "a"}) {
    // The three samples take 2, 4 and 1 bytes in UTF-8, so the kept text is 400, 800 or 200 bytes
    // long. Cutting at a byte count would shorten the first two or split a character.
    std::string longer, first;
    for (int i = 0; i < 3000; ++i) longer += ch;
    for (int i = 0; i < 200; ++i) first += ch;
    EXPECT_EQ(vxmWebOneLine(longer), first + "…") << ch;
    // Exactly 200 characters still fit, so no ellipsis is added.
    EXPECT_EQ(vxmWebOneLine(first), first) << ch;
  }
  // Surrounding whitespace, the "main." prefix and the call's parentheses are removed; another
  // object's prefix stays, as the next check shows.
  EXPECT_EQ(vxmWebScriptLabel("  main.js_get_layers()\n"), "js_get_layers");
  EXPECT_EQ(vxmWebScriptLabel("svgCanvas.mergeAllLayers();"), "svgCanvas.mergeAllLayers");
}

}  // namespace
