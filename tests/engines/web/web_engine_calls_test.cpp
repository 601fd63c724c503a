// The web editor engine's own page calls: align to the page with its code as
// a string literal (and the drawing engine handing over to it), the errors it
// passes on, and the paint preview around the colour picker.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../engine_test_util.h"
#include "engines/core/web_engine.h"

namespace {

using namespace enginetest;

// Makes calls on a recording web engine and compares the scripts it collected with the exact
// expected text. Alignment is tried directly, then through the drawing engine, which either does
// the work itself or passes it on to its web engine. The preview calls are queued rather than run
// at once, so that test must drain the main queue before it looks. The last test expects no script
// at all, only a refusal in the reply.
TEST(WebEngineCalls, AlignToThePageWritesTheCodeAsAStringLiteral) {
  struct Case {
    std::string code, script;
  } const cases[] = {
      {"hcenter", "main.js_align_page('hcenter')"},
      {"it's", "main.js_align_page('it\\'s')"},
      {"a\\b", "main.js_align_page('a\\\\b')"},
      {"l1\nl2\r", "main.js_align_page('l1\\nl2\\r')"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9", "main.js_align_page('x\\u2028y\\u2029')"},
      {"caf\xC3\xA9", "main.js_align_page('caf\xC3\xA9')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto web = std::make_shared<RecordingWebEngine>();
    // An answer of an unexpected kind must not disturb the call, which completes without a value.
    web->value = "ignored";
    EXPECT_TRUE(completed([&](VXMDone d) { web->js_align_page_a(c.code, d); }));
    // A raw line break would end the literal early, so it is written as an escape, as are U+2028
    // and U+2029; the accented letter passes through as UTF-8.
    EXPECT_EQ(web->scripts, std::vector<std::string>{c.script});
  }
  auto failing = std::make_shared<RecordingWebEngine>();
  failing->error = "page gone";
  EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { failing->js_align_page_a("left", d); })), "page gone");
}

// The page is asked when there is no master, when nothing is selected, or when the master refuses.
// Only a master that accepts a selection keeps the script list empty, and the call completes in
// all four cases.
TEST(WebEngineCalls, TheDrawingEngineHandsAlignmentItCannotDoToThePage) {
  struct Case {
    bool master;
    VXMStrings selection;
    bool refused;
    std::vector<std::string> scripts;
  } const cases[] = {
      {false, {}, false, {"main.js_align_page('r')"}},
      {true, {}, false, {"main.js_align_page('r')"}},
      {true, {"3"}, true, {"main.js_align_page('r')"}},
      {true, {"3"}, false, {}},
  };
  for (const Case& c : cases) {
    FakeRoad road(true);
    road.model->master = c.master;
    road.model->selection = c.selection;
    // Set only for the refusing row; the last row has the same master and selection without it, so
    // the refusal alone makes the difference.
    if (c.refused) road.model->answers["masterAlign"] = false;
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_align_page_a("r", d); }));
    EXPECT_EQ(road.web->scripts, c.scripts);
  }
}

TEST(WebEngineCalls, ThePaintPreviewCallsRunInALaterTurn) {
  auto web = std::make_shared<RecordingWebEngine>();
  web->paintPreviewBegin();
  web->paintPreviewEnd(true);
  web->paintPreviewEnd(false);
  // Nothing may have run yet: the calls wait for the drain and then come out in the order they
  // were made.
  EXPECT_TRUE(web->scripts.empty());
  drain_main_queue();
  EXPECT_EQ(web->scripts, (std::vector<std::string>{"main.js_paint_preview_begin()", "main.js_paint_preview_end(true)",
                                                    "main.js_paint_preview_end(false)"}));
  // An engine gone before the turn makes no call.
  std::weak_ptr<RecordingWebEngine> weak = web;
  web->paintPreviewBegin();
  // Drops the last owner while the call is still queued. The queued turn must cope with the engine
  // being gone.
  web.reset();
  drain_main_queue();
  // Shows that after the drain nothing, the queue included, still holds the engine.
  EXPECT_TRUE(weak.expired());
}

}  // namespace

namespace {

TEST(WebEngineCalls, NamedTextStylesAreRefusedWithoutAPageCall) {
  using enginetest::RecordingWebEngine;
  auto web = std::make_shared<RecordingWebEngine>();
  // An ordinary set of values, so the refusal does not come from bad input.
  const VXMJSON params = {{"name", "A"}, {"basedOn", ""}};
  struct Case {
    const char* what;
    std::function<void(VXMCompletion<VXMJSON>)> call;
    const char* error;
  } const cases[] = {
      {"character create", [&](VXMCompletion<VXMJSON> d) { web->js_char_style_create_a(params, d); },
       "This document has no style resources, so a named character style cannot be created."},
      {"character edit", [&](VXMCompletion<VXMJSON> d) { web->js_char_style_edit_a("CharacterStyle/A", params, d); },
       "This document has no style resources, so a named character style cannot be edited."},
      {"paragraph create", [&](VXMCompletion<VXMJSON> d) { web->js_para_style_create_a(params, d); },
       "This document has no style resources, so a named paragraph style cannot be created."},
      {"paragraph edit", [&](VXMCompletion<VXMJSON> d) { web->js_para_style_edit_a("ParagraphStyle/A", params, d); },
       "This document has no style resources, so a named paragraph style cannot be edited."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VXMResult<VXMJSON> reply = enginetest::result_of<VXMJSON>(c.call);
    // The refusal is a successful result whose body says "ok": false with a message; a caller that
    // looks only for errors would miss it.
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value(), (VXMJSON{{"ok", false}, {"error", c.error}}));
  }
  // Checked once after the loop, so it covers all four calls together.
  EXPECT_TRUE(web->scripts.empty());
}

}  // namespace
