/*
 * Checks the settings record's JSON form in both directions, and the raw names of the render
 * master. Settings are encoded to a string and decoded back, so the tests pin the exact bytes as
 * well as the values. A table of hand-written documents then separates what decoding tolerates
 * from what it rejects with a described error. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/settings/kd_settings.h"
#include "platform/tolvendi/error.h"

namespace vxm {
namespace {

// The whole string is compared, so key order and spacing count too. Optional fields that hold
// nothing leave no key behind, not even a null.
TEST(KDSettings, DefaultsEncodeTheFourPlainFieldsOnly) {
  EXPECT_EQ(encode_settings(KDSettings{}),
            R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true,"units":"pt"})");
}

// Each field assigned here gets a value other than its default, so one dropped by the encoder or
// decoder would make the final comparison fail.
TEST(KDSettings, EveryFieldRoundTrips) {
  KDSettings s;
  s.view_rulers = false;
  s.view_wireframes = true;
  s.pixel_perfect = false;
  s.units = "mm";
  s.paint_fill_shape = "ff0000";
  s.paint_stroke_shape = "none";
  s.paint_fill_text = "#00ff00";
  s.paint_stroke_text = "0000ff";
  s.stroke_width_shape = 1.5;
  s.font_family_text = "DejaVu Sans/Mono";
  s.font_size_text = 12;
  s.native_rulers_debug = false;
  s.gpu_window_open = true;
  s.render_engine_master = std::string(raw_value(VXMRenderMaster::skia));
  s.sample_document_opened = true;
  s.recent_font_families = std::vector<std::string>{"Liberation Serif", "caf\u00e9"};
  s.round_corners_radius = 25;
  const std::string bytes = encode_settings(s);
  // The encoder writes a slash as \/, and the raw string literal here holds that backslash as it
  // stands in the bytes.
  EXPECT_NE(bytes.find(R"("font_family_text":"DejaVu Sans\/Mono")"), std::string::npos);
  EXPECT_EQ(decode_settings(bytes), s);
  // Equality must look inside the optional font list: the copy differs by one added element only.
  KDSettings other = s;
  other.recent_font_families->push_back("x");
  EXPECT_NE(other, s);
}

TEST(KDSettings, DecodingRules) {
  struct Case {
    const char* name;
    const char* json;
    bool ok;
    const char* reason;  // a part of the error's description
  } cases[] = {
      {"minimal", R"({"view_rulers":false,"view_wireframes":true,"pixel_perfect":true,"units":"in"})", true, ""},
      {"missing units", R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true})", false,
       "\"units\" is missing"},
      {"units a number", R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true,"units":3})", false,
       "\"units\" is not a text"},
      {"Boolean as number", R"({"view_rulers":1,"view_wireframes":false,"pixel_perfect":true,"units":"pt"})", false,
       "\"view_rulers\" is not a Boolean"},
      {"null optional", R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true,"units":"pt",
                            "round_corners_radius":null})", true, ""},
      {"unknown key", R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true,"units":"pt","x":[1]})",
       true, ""},
      {"optional of another type", R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true,
                                       "units":"pt","font_size_text":"12"})", false, "\"font_size_text\""},
      {"font list with a number", R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true,
                                      "units":"pt","recent_font_families":["a",2]})", false,
       "\"recent_font_families\""},
      {"required null", R"({"view_rulers":null,"view_wireframes":false,"pixel_perfect":true,"units":"pt"})", false,
       "\"view_rulers\""},
      {"not JSON", "{\"view_rulers\":", false, "not valid JSON"},
      {"not an object", "[true]", false, "not a JSON object"},
      {"empty", "", false, "not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // A rejected document leaves through the catch. One that should have failed but decodes is
      // caught by the next check, as ok is false there.
      const KDSettings s = decode_settings(c.json);
      EXPECT_TRUE(c.ok);
      // None of the accepted documents gives a radius, and the explicit null must read the same as
      // an absent key.
      EXPECT_FALSE(s.round_corners_radius);
    } catch (const tolvendi::TLGenericError& e) {
      EXPECT_FALSE(c.ok);
      // Only a part of the description is compared, enough to show that the error names the right
      // key or cause.
      EXPECT_NE(e.errorDescription().find(c.reason), std::string::npos) << e.errorDescription();
    }
  }
}

TEST(KDSettings, ValuesJsonCannotHoldFailTheEncoding) {
  KDSettings s;
  s.stroke_width_shape = std::nan("");
  EXPECT_THROW(encode_settings(s), tolvendi::TLGenericError);
  // Back to a number JSON can hold, so that the next failure can come from the font name alone.
  s.stroke_width_shape = 1;
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
  s.font_family_text = std::string("\xff\xfe");
  EXPECT_THROW(encode_settings(s), std::exception);
}

TEST(KDSettings, RenderMasterRawValues) {
  EXPECT_EQ(render_master_from_raw("webview"), VXMRenderMaster::webview);
  EXPECT_EQ(render_master_from_raw("skia"), VXMRenderMaster::skia);
  // Raw names match by exact case; an unknown one gives nullopt, not a default.
  EXPECT_EQ(render_master_from_raw("Skia"), std::nullopt);
  EXPECT_EQ(raw_value(VXMRenderMaster::webview), "webview");
}

}  // namespace
}  // namespace vxm
