// A script run in the web editor's page: the call text carries the source
// intact, the page's answer becomes the result member by member.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/core/web_engine.h"
#include "engines/engine_test_util.h"
#include "platform/tolvendi/text.h"

using namespace enginetest;

namespace {

// Checks js_run_jsx_a on a RecordingWebEngine, which keeps the page call and answers with a
// scripted value or error, so no page is needed. The first test cuts the recorded call apart and
// decodes its payload back to the source. The second feeds one scripted answer per row and
// compares the whole result, and the last sets an error and follows it to the completion.
TEST(WebScriptRun, SourceTravelsAsBase64InOnePageCall) {
  const std::string source = "var s = 'it\\'s \"q\"';\n$.writeln(s + '\\\\');\r\n// é ✓";
  RecordingWebEngine web;
  // This is a JSON string holding text, not a parsed object, so the run has to parse it before it
  // can read the members.
  web.value = R"({"ok":true,"output":"a","value":3})";
  const VXMScriptResult r = answer_of<VXMScriptResult>([&](auto done) { web.js_run_jsx_a(source, done); });
  ASSERT_EQ(web.scripts.size(), 1u);
  const std::string& call = web.scripts[0];
  const std::string head = "main.js_run_jsx('", tail = "')";
  ASSERT_EQ(call.substr(0, head.size()), head);
  ASSERT_EQ(call.substr(call.size() - tail.size()), tail);
  const std::string b64 = call.substr(head.size(), call.size() - head.size() - tail.size());
  // The payload sits between single quotes in the call, so a quote, backslash or line break in it
  // would end or alter that literal.
  EXPECT_EQ(b64.find_first_of("'\"\\\n\r"), std::string::npos);
  EXPECT_EQ(tolvendi::from_base64(b64), source);
  EXPECT_EQ(r, (VXMScriptResult{true, "a", std::nullopt, std::string("3")}));
}

TEST(WebScriptRun, AnswersBecomeResults) {
  struct Row {
    const char* name;
    nlohmann::json answer;
    VXMScriptResult result;
  };
  const auto none = std::nullopt;
  // Results list ok, output, error and value. The number 1 counts as ok, but 2 and the text "true"
  // do not; text that is no JSON object becomes the output.
  const std::vector<Row> rows = {
      {"object value", R"({"ok":true,"value":{"w":1}})", {true, "", none, std::string(R"({"w":1})")}},
      {"failure", R"({"ok":false,"error":"boom"})", {false, "", std::string("boom"), none}},
      {"no ok", R"({"output":"x"})", {false, "x", none, none}},
      {"ok 1", R"({"ok":1})", {true, "", none, none}},
      {"ok 0", R"({"ok":0,"output":"y"})", {false, "y", none, none}},
      {"ok 2", R"({"ok":2})", {false, "", none, none}},
      {"ok text", R"({"ok":"true"})", {false, "", none, none}},
      {"members of the wrong type", R"({"ok":true,"output":5,"error":false,"value":null})", {true, "", none, none}},
      {"boolean value", R"({"ok":true,"value":false})", {true, "", none, std::string("false")}},
      {"text value", R"({"ok":true,"value":"t"})", {true, "", none, std::string("t")}},
      {"plain text", "hello", {true, "hello", none, none}},
      {"json array", "[1,2]", {true, "[1,2]", none, none}},
      {"not a text", 42, {true, "", none, none}},
      {"web view gone", nullptr, {false, "", std::string("no webview"), none}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingWebEngine web;
    web.value = row.answer;
    EXPECT_EQ(answer_of<VXMScriptResult>([&](auto done) { web.js_run_jsx_a("1", done); }), row.result);
  }
}

TEST(WebScriptRun, AFailingEvaluationFailsTheRun) {
  RecordingWebEngine web;
  web.error = "page crashed";
  // Uses result_of because answer_of would throw on this failure.
  const VXMResult<VXMScriptResult> r = result_of<VXMScriptResult>([&](auto done) { web.js_run_jsx_a("1", done); });
  ASSERT_FALSE(r.ok());
  try {
    std::rethrow_exception(r.error());
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "page crashed");
  }
}

}  // namespace
