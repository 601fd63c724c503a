// The text wrap palette's values: reading the engine's state (a zero count
// discards everything; unknown texts kept; mixed flags from numbers), the
// parameters an edit sends and the evaluation of the engine's answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "palettes/styles/text_wrap_state.h"

namespace {

using namespace vxm::palettes;
using nlohmann::json;

TEST(TextWrapState, ReadsTheEnginesState) {
  const VXMTextWrapState empty;
  for (const char* text : {R"({"count":0})", R"({"count":0,"mode":"ContourTextWrap"})", "[]", "nope", R"({"mode":"x"})",
                           R"({"count":"2"})"})
    EXPECT_EQ(VXMTextWrapState::fromJSON(text), empty) << text;
  VXMTextWrapState two = VXMTextWrapState::fromJSON(R"({"count":2})");
  EXPECT_EQ(two.count, 2);
  EXPECT_EQ(two.mode, "");
  EXPECT_EQ(two.side, "");
  EXPECT_TRUE(two.uniform);
  const VXMTextWrapState odd =
      VXMTextWrapState::fromJSON(R"({"count":1,"mode":"contourtextwrap","modeMixed":1,"top":"4","left":true,"right":-3})");
  EXPECT_EQ(odd.mode, "contourtextwrap");
  EXPECT_EQ(textWrapModeFromRaw(odd.mode), std::nullopt);
  EXPECT_TRUE(odd.modeMixed);
  EXPECT_EQ(odd.top, 0);
  EXPECT_EQ(odd.left, 1);
  EXPECT_EQ(odd.right, -3);
  EXPECT_EQ(VXMTextWrapState::fromJSON(R"({"count":-1})").count, -1);
  EXPECT_EQ(VXMTextWrapState::fromJSON(R"({"count":true,"side":"LeftSide"})").side, "LeftSide");
}

TEST(TextWrapState, ModesAndSides) {
  for (VXMTextWrapMode m : kTextWrapModes) EXPECT_EQ(textWrapModeFromRaw(textWrapModeRaw(m)), m);
  for (VXMTextWrapSide s : kTextWrapSides) EXPECT_EQ(textWrapSideFromRaw(textWrapSideRaw(s)), s);
  EXPECT_TRUE(textWrapModeIsBoxWrap(VXMTextWrapMode::contour));
  EXPECT_FALSE(textWrapModeIsBoxWrap(VXMTextWrapMode::jumpObject));
  EXPECT_EQ(textWrapSideTitle(VXMTextWrapSide::bothSides), "Both Right & Left Sides");
  EXPECT_EQ(textWrapModeFromRaw(""), std::nullopt);
}

TEST(TextWrapState, ParametersOfAnEdit) {
  VXMTextWrapState s;
  s.count = 3;
  s.mode = "BoundingBoxTextWrap";
  s.inverse = true;
  s.top = 6;
  s.offsetsMixed = true;
  EXPECT_EQ(s.parameters(), (json{{"mode", "BoundingBoxTextWrap"}, {"inverse", true}, {"top", 6.0}, {"left", 0.0},
                                  {"bottom", 0.0}, {"right", 0.0}, {"side", "BothSides"}}));
  s.sideMixed = true;
  EXPECT_EQ(s.parameters().size(), 6u);
  s.sideMixed = false;
  s.side = "";
  EXPECT_FALSE(s.parameters().contains("side"));
}

TEST(TextWrapState, AnswersOfAnEdit) {
  struct Case {
    std::optional<json> answer;
    std::optional<std::string> failure;
  } const cases[] = {
      {json{{"ok", true}, {"error", "ignored"}}, std::nullopt},
      {json{{"noop", true}}, std::nullopt},
      {json{{"ok", false}}, "The text wrap could not be applied."},
      {json{{"ok", false}, {"error", 4}}, "The text wrap could not be applied."},
      {json{{"ok", "true"}, {"error", "No."}}, "No."},
      {std::nullopt, "The text wrap could not be applied."},
  };
  for (const Case& c : cases) EXPECT_EQ(textWrapAnswerFailure(c.answer), c.failure) << (c.answer ? c.answer->dump() : "thrown");
}

}  // namespace
