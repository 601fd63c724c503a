// The web editor engine's image operations as the page receives them: ids as
// string literals, the other calls' JSON objects (base64) with exactly the
// keys their conditions allow, and the page's errors passed on.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "../engine_test_util.h"
#include "engines/core/web_engine.h"

namespace {

nlohmann::json web_links_payload(const std::string& call) {
  const std::optional<std::string> text = VXMWebImageCalls::payloadOf(call);
  EXPECT_TRUE(text) << call;
  return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

TEST(WebEngineLinks, IdsReachThePageUnchanged) {
  EXPECT_EQ(VXMWebImageCalls::listImages(), "main.js_list_images()");
  EXPECT_EQ(VXMWebImageCalls::selectImage("it's"), "main.js_select_image('it\\'s')");
  EXPECT_EQ(VXMWebImageCalls::selectImage("a\\b"), "main.js_select_image('a\\\\b')");
  EXPECT_EQ(VXMWebImageCalls::embedImage("x\ny"), "main.js_embed_image('x\\ny')");
}

TEST(WebEngineLinks, ObjectsCarryOnlyTheKeysTheirConditionsAllow) {
  const struct {
    std::string call;
    const char* function;
    nlohmann::json expected;
  } cases[] = {
      {VXMWebImageCalls::updateImage("i'd", "data:a", "", "", false, false, std::nullopt, std::nullopt),
       "main.js_update_image('", {{"id", "i'd"}, {"href", "data:a"}}},
      {VXMWebImageCalls::updateImage("i", "h", "/l.png", "l.png", true, true, std::string("o"), false),
       "main.js_update_image('",
       {{"id", "i"}, {"href", "h"}, {"link", "/l.png"}, {"name", "l.png"}, {"proxy", true}, {"restore", true},
        {"orig", "o"}, {"preview", false}}},
      {VXMWebImageCalls::extractImage("i", "h", "", "n"), "main.js_update_image('",
       {{"id", "i"}, {"href", "h"}, {"name", "n"}}},
      {VXMWebImageCalls::traceSelectedImage({"bw", 4, 8, 1, 0.5, 0.25, "hq", 6, 4, 60}),
       "main.js_trace_selected_image('",
       {{"mode", "bw"}, {"colors", 4}, {"pathomit", 8}, {"blur", 1}, {"ltres", 0.5}, {"qtres", 0.25}}},
      {VXMWebImageCalls::placeImage({"data:p", 10, 20, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt}),
       "main.js_place_image('", {{"href", "data:p"}, {"width", 10.0}, {"height", 20.0}, {"link", ""}, {"name", ""}}},
      {VXMWebImageCalls::placeImage({"data:p", 1, 2, std::string("o"), true, VXMPoint{3, 4}, std::string("/a.png"),
                                     std::string("a.png")}),
       "main.js_place_image('",
       {{"href", "data:p"}, {"width", 1.0}, {"height", 2.0}, {"link", "/a.png"}, {"name", "a.png"}, {"orig", "o"},
        {"preview", true}, {"x", 3.0}, {"y", 4.0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call.rfind(c.function, 0), 0u) << c.call;
    EXPECT_EQ(c.call.find('\'', std::string(c.function).size()), c.call.size() - 2) << "no quote inside";
    EXPECT_EQ(web_links_payload(c.call), c.expected) << c.call;
  }
}

TEST(WebEngineLinks, TheEngineEvaluatesTheCallsAndPassesErrorsOn) {
  auto web = std::make_shared<enginetest::RecordingWebEngine>();
  int ok = 0, failed = 0;
  auto count = [&](VXMResult<void> r) { ++(r.ok() ? ok : failed); };
  web->js_list_images_a(count);
  web->js_select_image_a("a'b", count);
  web->js_update_image_a("i", "h", "", "", false, false, std::nullopt, true, count);
  ASSERT_EQ(web->scripts.size(), 3u);
  EXPECT_EQ(web->scripts[1], "main.js_select_image('a\\'b')");
  EXPECT_EQ(web_links_payload(web->scripts[2]), (nlohmann::json{{"id", "i"}, {"href", "h"}, {"preview", true}}));
  web->error = "page gone";
  web->js_embed_image_a("i", count);
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(failed, 1);
  // Text that is not UTF-8 cannot be sent: the operation fails before the page sees anything.
  web->error.reset();
  web->js_extract_image_a("i", "\xFF\xFE", "", "", count);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(web->scripts.size(), 4u);
}

}  // namespace
