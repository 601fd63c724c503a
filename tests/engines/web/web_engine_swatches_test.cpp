// The web editor engine's swatch page calls against a recording engine: the
// wrapped call texts, Base64 and string-literal arguments, the answers read
// (and their defaults for answers of the wrong type), errors passed on, the
// leak guard and the tool-button script.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../engine_test_util.h"
#include "engines/core/web_engine.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/text.h"

namespace {

using enginetest::RecordingWebEngine;

std::string swatchCallB64(const std::string& text) { return "'" + tolvendi::to_base64(text) + "'"; }

TEST(WebEngineSwatches, CallTextsAndArguments) {
  auto web = std::make_shared<RecordingWebEngine>();
  web->js_swatch_get_library_a({});
  web->js_swatch_set_library_a("[]", true, {});
  web->js_swatch_set_library_a("[]", false, {});
  web->js_swatch_set_library_a("", true, {});
  web->js_swatch_set_tombs_a("[\"NONE\"]", {});
  web->js_swatch_apply_a("fill", "it's\\a", "#FF0000", {});
  web->js_swatch_delete_refs_a("a'b", {});
  web->js_swatch_update_a("S1", "#00FF00", false, {});
  VXMGradientPayload g{"linear", {}, {}, {}, {}};
  web->js_swatch_set_gradient_a(g, "stroke", {});
  const std::string wrap = "(typeof window.main !== 'undefined' && window.main) ? window.main.";
  const std::vector<std::string> expected = {
      wrap + "js_swatch_get_library() : undefined",
      wrap + "js_swatch_set_library(" + swatchCallB64("[]") + ") : undefined",
      wrap + "js_swatch_set_library(" + swatchCallB64("[]") + ") : undefined",  // the flag is not passed
      wrap + "js_swatch_set_library('') : undefined",
      wrap + "js_swatch_set_tombs(" + swatchCallB64("[\"NONE\"]") + ") : undefined",
      wrap + "js_swatch_apply('fill', 'it\\'s\\\\a', '#FF0000') : undefined",
      wrap + "js_swatch_delete_refs('a\\'b') : undefined",
      wrap + "js_swatch_update(" + swatchCallB64(R"({"hex":"#00FF00","id":"S1","undoable":false})") + ") : undefined",
      wrap + "js_set_gradient_fill(" + swatchCallB64(R"({"stops":[],"target":"stroke","type":"linear"})") +
          ") : undefined",
  };
  EXPECT_EQ(web->scripts, expected);
  // A payload's own "target" gives way to the caller's.
  web->scripts.clear();
  VXMGradientPayload targeted = g;
  targeted.coords = std::map<std::string, double>{{"x1", 0}};
  web->js_swatch_set_gradient_a(targeted, "fill", {});
  const std::string sent = web->scripts.at(0);
  const size_t from = sent.find("('") + 2;
  const std::string object = *tolvendi::from_base64(sent.substr(from, sent.find("')") - from));
  EXPECT_EQ(nlohmann::json::parse(object)["target"], "fill");
}

TEST(WebEngineSwatches, AnswersAndTheirDefaults) {
  auto web = std::make_shared<RecordingWebEngine>();
  struct Case {
    nlohmann::json answer;
    std::string library;
    int64_t created;
    std::map<std::string, int64_t> usage;
  } cases[] = {
      {nlohmann::json(), "", 0, {}},  // no main object / no web view
      {"[{\"id\":\"a\"}]", "[{\"id\":\"a\"}]", 0, {}},
      {3, "", 3, {}},
      {"3", "3", 0, {}},  // digits in a string are no count
      {R"({"a":2,"b":0})", R"({"a":2,"b":0})", 0, {{"a", 2}, {"b", 0}}},
      {R"({"a":1.5})", R"({"a":1.5})", 0, {}},
      {"[1]", "[1]", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    web->value = c.answer;
    std::optional<std::string> library, tombs;
    std::optional<int64_t> created;
    std::optional<std::map<std::string, int64_t>> usage;
    web->js_swatch_get_library_a([&](VXMResult<std::string> r) { library = r.value(); });
    web->js_swatch_get_tombs_a([&](VXMResult<std::string> r) { tombs = r.value(); });
    web->js_swatch_autocreate_a([&](VXMResult<int64_t> r) { created = r.value(); });
    web->js_swatch_usage_a([&](VXMResult<std::map<std::string, int64_t>> r) { usage = r.value(); });
    EXPECT_EQ(library, c.library);
    EXPECT_EQ(tombs, c.library);
    EXPECT_EQ(created, c.created);
    EXPECT_EQ(usage, c.usage);
  }
  web->error = "page threw";
  bool failed = false;
  web->js_swatch_apply_a("fill", "a", "#000000", [&](VXMResult<void> r) { failed = !r.ok(); });
  EXPECT_TRUE(failed) << "an evaluation's error reaches the caller";
}

TEST(WebEngineSwatches, LeakGuardAndToolButtons) {
  auto web = std::make_shared<RecordingWebEngine>();
  web->js_install_swatch_guard_a({});
  ASSERT_EQ(web->scripts.size(), 1u);
  EXPECT_EQ(web->scripts[0].rfind("(function(){try{\n    if (window.__vxm_swatch_leak_guard) return;", 0), 0u);
  EXPECT_EQ(web->scripts[0].find("main."), std::string::npos) << "runs before the bridge is up";
  EXPECT_NE(web->scripts[0].find("localStorage.removeItem('md-canvasContent');\n}catch(e){}})()"), std::string::npos);
  web->scripts.clear();
  web->setActivePaintTarget(true);
  EXPECT_TRUE(web->scripts.empty()) << "evaluated in a later turn";
  while (platform::MainQueue::shared().drain() > 0) {
  }
  ASSERT_EQ(web->scripts.size(), 1u);
  EXPECT_EQ(web->scripts[0], "(function(t){try{\n    $('#tool_fill').toggleClass('active', t === 'fill');\n"
                             "    $('#tool_stroke').toggleClass('active', t === 'stroke');\n}catch(e){}})('stroke')");
}

}  // namespace
