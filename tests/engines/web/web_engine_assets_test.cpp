// The web editor engine's brush and symbol page calls: their texts, the
// Base64 brush payloads (decoding to the engine dictionary), ids and paths
// with quotes and backslashes reaching the page unchanged, the list read
// leniently, and the errors passed on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../engine_test_util.h"
#include "engines/core/web_engine.h"
#include "platform/tolvendi/text.h"

namespace {

using namespace enginetest;

// The payload between the call's quotes, decoded.
nlohmann::json web_assets_payload(const std::string& script, const std::string& head) {
  // Searching backwards from position 0 can match only there, so this is a starts-with check.
  EXPECT_EQ(script.rfind(head, 0), 0u) << script;
  // The 2 stands for the closing quote and bracket, which are cut off along with the head.
  const std::string inner = script.substr(head.size(), script.size() - head.size() - 2);
  // None of these characters needs escaping inside a quoted script literal, so the payload can be
  // placed between the quotes as it is.
  EXPECT_EQ(inner.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  // Text that does not decode is read as JSON null, so the caller's comparison fails instead of
  // the parser throwing.
  return nlohmann::json::parse(tolvendi::from_base64(inner).value_or("null"));
}

TEST(WebEngineAssets, BrushCallsCarryTheEngineDictionaryAsBase64) {
  VXMBrushDef brush;
  // Holds both kinds of quote and a backslash, the characters that would end or alter a script
  // literal if written raw.
  brush.id = "it's \"q\" \\";
  brush.name = "not sent";
  // The accented letter checks that text beyond ASCII survives the Base64 trip as well.
  brush.markup = "<path d='M0 0'/>\u00e9";
  brush.markups = {"<a/>", "<b/>"};
  brush.defs = "<g/>";
  auto web = std::make_shared<RecordingWebEngine>();
  web->value = false;  // the page's own answer is not used

  EXPECT_TRUE(completed([&](VXMDone d) { web->js_set_active_brush_a(std::nullopt, d); }));
  // No brush is sent as an empty literal, not as an encoded null.
  EXPECT_EQ(web->scripts.back(), "main.js_set_active_brush('')");
  EXPECT_TRUE(completed([&](VXMDone d) { web->js_set_active_brush_a(brush, d); }));
  const nlohmann::json sent = web_assets_payload(web->scripts.back(), "main.js_set_active_brush('");
  EXPECT_EQ(sent, nlohmann::json(brush.engineDictionary()));
  EXPECT_EQ(sent["id"], brush.id) << "the id arrives unchanged";
  EXPECT_FALSE(sent.contains("name"));

  // The page answered false, yet the result is true: it reports that the call ran, not what the
  // page made of it.
  EXPECT_EQ(answer_of<bool>([&](VXMCompletion<bool> d) { web->js_apply_brush_to_selection_a(brush, d); }), true);
  EXPECT_EQ(web_assets_payload(web->scripts.back(), "main.js_apply_brush_to_selection('"),
            nlohmann::json(brush.engineDictionary()));
  EXPECT_EQ(answer_of<bool>([&](VXMCompletion<bool> d) { web->js_define_brush_a(d); }), true)
      << "true once the page ran it, whatever it finds";
  EXPECT_EQ(web->scripts.back(), "main.js_define_brush()");

  // The library arrives already in Base64 ("W10=" is "[]") and goes into the script unchanged; the
  // page decodes it.
  EXPECT_TRUE(completed([&](VXMDone d) { web->pushBrushLibrary("W10=", d); }));
  EXPECT_EQ(web->scripts.back(), "window.__vxm_brush_library = JSON.parse(atob('W10='))");

  auto failing = std::make_shared<RecordingWebEngine>();
  // Makes the evaluation itself fail. Unlike a false answer, this has to reach the caller.
  failing->error = "page gone";
  EXPECT_EQ(error_text(result_of<bool>([&](VXMCompletion<bool> d) { failing->js_define_brush_a(d); })), "page gone");
  EXPECT_EQ(error_text(result_of<bool>([&](VXMCompletion<bool> d) { failing->js_apply_brush_to_selection_a(brush, d); })),
            "page gone");
}

TEST(WebEngineAssets, SymbolCallsWriteIdsAndPathsAsLiterals) {
  auto web = std::make_shared<RecordingWebEngine>();
  const std::string id = "s'1\"\\";
  EXPECT_TRUE(completed([&](VXMDone d) { web->js_place_symbol_a(id, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { web->js_delete_symbol_a(id, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { web->js_create_symbol_from_selection_a(d); }));
  // Placing a library symbol takes two page calls, the path first and then a symbol made from the
  // selection. The title and "lib/x" appear in neither, and 150 is written as 150.0.
  EXPECT_TRUE(completed([&](VXMDone d) { web->js_place_library_symbol_a("M0 0 L\"1\\' 2", "Title", "lib/x", 150, d); }));
  // In the single-quoted ids the quote and the backslash are escaped while the double quote stays.
  // The path is written as a JSON array read at index 0, so there the double quote is escaped and
  // the single one is not.
  EXPECT_EQ(web->scripts, (std::vector<std::string>{
                              "main.js_place_symbol('s\\'1\"\\\\')",
                              "main.js_delete_symbol('s\\'1\"\\\\')",
                              "main.js_create_symbol_from_selection()",
                              "main.js_place_shape_path([\"M0 0 L\\\"1\\\\' 2\"][0], 150.0)",
                              "main.js_create_symbol_from_selection()",
                          }));
  // The path literal reads back as the path.
  const std::string& place = web->scripts[3];
  // Cuts from the opening bracket through the closing one; the added 1 keeps that "]" so the piece
  // parses as JSON.
  const std::string array = place.substr(place.find('['), place.find("][0]") - place.find('[') + 1);
  EXPECT_EQ(nlohmann::json::parse(array)[0], "M0 0 L\"1\\' 2");

  // Duplicate and rename send nothing; Break Link unlinks nothing.
  web->scripts.clear();
  // Both calls still complete, with an empty id and a count of 0, so a caller is not left waiting.
  EXPECT_EQ(answer_of<std::string>([&](VXMCompletion<std::string> d) { web->js_symbol_duplicate_a(id, "T", d); }), "");
  EXPECT_EQ(answer_of<int64_t>([&](VXMCompletion<int64_t> d) { web->js_break_link_to_symbol_a(d); }), 0);
  EXPECT_TRUE(web->scripts.empty());

  // A failed placing makes no symbol.
  auto failing = std::make_shared<RecordingWebEngine>();
  failing->error = "page gone";
  EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { failing->js_place_library_symbol_a("M0 0", "", "", 1.5, d); })),
            "page gone");
  // The second call is missing: creating a symbol after a failed placing would act on whatever
  // happened to be selected.
  EXPECT_EQ(failing->scripts, std::vector<std::string>{"main.js_place_shape_path([\"M0 0\"][0], 1.5)"});
}

// Leniency works on two levels. An answer that is no array, or an array with one non-object in it,
// gives an empty list. Inside a good array only the entries without a text id are dropped. A name
// that is not text falls back to the id, so "b" is named "b", and the "uses" of 4 is not taken
// over.
TEST(WebEngineAssets, TheSymbolListIsReadLeniently) {
  struct Case {
    const char* name;
    nlohmann::json answer;
    std::vector<VXMSymbolDef> symbols;
  } const cases[] = {
      {"no answer", nullptr, {}},
      {"not text", 5, {}},
      {"not JSON", "[{", {}},
      {"an object", R"({"id":"a"})", {}},
      {"an array holding a non-object", R"([{"id":"a"}, 3])", {}},
      {"ids, names and previews",
       R"([{"id":"a","name":"Star","previewSvg":"<svg/>","uses":4},{"name":"no id"},{"id":7},{"id":"b","name":3}])",
       {{"a", "Star", "<svg/>", 0}, {"b", "b", "", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto web = std::make_shared<RecordingWebEngine>();
    web->value = c.answer;
    using List = std::vector<VXMSymbolDef>;
    // Even an unreadable answer completes with a value, never with an error.
    EXPECT_EQ(answer_of<List>([&](VXMCompletion<List> d) { web->js_list_symbols_a(d); }), c.symbols);
    EXPECT_EQ(web->scripts, std::vector<std::string>{"main.js_list_symbols()"});
  }
}

TEST(WebEngineAssets, ShortestDecimals) {
  // A whole number keeps one decimal, so 13 becomes "13.0", while 1e21 switches to exponent form.
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {150, "150.0"}, {-1.5, "-1.5"}, {13, "13.0"}, {0.1, "0.1"}, {1e21, "1e+21"}})
    EXPECT_EQ(vxmShortestDecimal(value), text);
}

}  // namespace
