// The text wrap palette's values: reading the engine's state (a zero count
// discards everything; unknown texts kept; mixed flags from numbers), the
// parameters an edit sends and the evaluation of the engine's answer.
#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "palettes/styles/text_wrap_icon.h"
#include "palettes/styles/text_wrap_state.h"

namespace {

using namespace vxm::palettes;
using nlohmann::json;

// The count decides whether the rest is read at all. Zero, a missing count or the text "2" gives
// the default state, even when a mode is present.
TEST(TextWrapState, ReadsTheEnginesState) {
  const VXMTextWrapState empty;
  for (const char* text : {R"({"count":0})", R"({"count":0,"mode":"ContourTextWrap"})", "[]", "nope", R"({"mode":"x"})",
                           R"({"count":"2"})"})
    EXPECT_EQ(VXMTextWrapState::fromJSON(text), empty) << text;
  VXMTextWrapState two = VXMTextWrapState::fromJSON(R"({"count":2})");
  EXPECT_EQ(two.count, 2);
  EXPECT_EQ(two.mode, "");
  // A side absent from the JSON reads as empty, which is not the "BothSides" a default state
  // carries. An empty side is then left out of what an edit sends.
  EXPECT_EQ(two.side, "");
  EXPECT_TRUE(two.uniform);
  // Numbers and booleans stand in for each other: modeMixed 1 reads as true and left true as 1.
  // The text "4" is not converted and gives 0. Reading does not clamp, so right stays -3, whereas
  // a negative offset set through the model becomes 0.
  const VXMTextWrapState odd =
      VXMTextWrapState::fromJSON(R"({"count":1,"mode":"contourtextwrap","modeMixed":1,"top":"4","left":true,"right":-3})");
  // The unknown spelling is kept as text although it maps to no mode, because matching respects
  // case.
  EXPECT_EQ(odd.mode, "contourtextwrap");
  EXPECT_EQ(textWrapModeFromRaw(odd.mode), std::nullopt);
  EXPECT_TRUE(odd.modeMixed);
  EXPECT_EQ(odd.top, 0);
  EXPECT_EQ(odd.left, 1);
  EXPECT_EQ(odd.right, -3);
  // Only zero means no objects: -1 is kept as it is, and true passes as a count in the next check.
  EXPECT_EQ(VXMTextWrapState::fromJSON(R"({"count":-1})").count, -1);
  EXPECT_EQ(VXMTextWrapState::fromJSON(R"({"count":true,"side":"LeftSide"})").side, "LeftSide");
}

// Each mode and side must survive the trip to its raw text and back, which also catches two values
// sharing one text.
TEST(TextWrapState, ModesAndSides) {
  for (VXMTextWrapMode m : kTextWrapModes) EXPECT_EQ(textWrapModeFromRaw(textWrapModeRaw(m)), m);
  for (VXMTextWrapSide s : kTextWrapSides) EXPECT_EQ(textWrapSideFromRaw(textWrapSideRaw(s)), s);
  // Contour counts as a box wrap although its outline is not a box.
  EXPECT_TRUE(textWrapModeIsBoxWrap(VXMTextWrapMode::contour));
  EXPECT_FALSE(textWrapModeIsBoxWrap(VXMTextWrapMode::jumpObject));
  EXPECT_EQ(textWrapSideTitle(VXMTextWrapSide::bothSides), "Both Right & Left Sides");
  EXPECT_EQ(textWrapModeFromRaw(""), std::nullopt);
}

// Mixed offsets do not hold the numbers back: top 6 and the three zeros are still sent. A mixed
// side is different, because sending one would overwrite the objects' differing sides, so the
// seven keys become six. An empty side is left out in the same way.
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

// The result is the failure text, and nullopt means success. Either ok or noop as a true boolean
// is success, and an error beside it is ignored; the text "true" does not count. An error that is
// not text, a missing one or no answer at all gives the general sentence.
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
  // The label "thrown" marks the case without an answer, which has no JSON to dump.
  for (const Case& c : cases) EXPECT_EQ(textWrapAnswerFailure(c.answer), c.failure) << (c.answer ? c.answer->dump() : "thrown");
}

}  // namespace

namespace {

TEST(TextWrapState, ModeIconsCutTheLinesTheWayTheModeRunsText) {
  using R = VXMTextWrapIconRect;
  using vxm::palettes::VXMTextWrapMode;
  const auto none = textWrapModeIcon(VXMTextWrapMode::none, 22, 16);
  EXPECT_EQ(none.lines, (std::vector<R>{{1, 1.5, 20, 1.6}, {1, 5, 20, 1.6}, {1, 8.5, 20, 1.6}, {1, 12, 20, 1.6}}));
  EXPECT_FALSE(none.outline);
  const auto box = textWrapModeIcon(VXMTextWrapMode::boundingBox, 22, 16);
  // Lines two and three are each split into a left piece from 1 to 7 and a right piece from 16 to
  // 21, so four lines become six rectangles, listed left before right.
  EXPECT_EQ(box.lines, (std::vector<R>{{1, 1.5, 20, 1.6}, {1, 5, 6, 1.6}, {16, 5, 5, 1.6}, {1, 8.5, 6, 1.6},
                                       {16, 8.5, 5, 1.6}, {1, 12, 20, 1.6}}));
  EXPECT_TRUE(box.outline && !box.ellipse);
  const auto contour = textWrapModeIcon(VXMTextWrapMode::contour, 22, 16);
  ASSERT_EQ(contour.lines.size(), 6u);
  // The contour cut follows the ellipse, so it differs by line: line two stops at 7.447 and
  // resumes at 15.553, line three at 7.149 and 15.851. Both gaps are centred on 11.5. The
  // tolerance is needed because these edges are rounded here.
  EXPECT_NEAR(contour.lines[1].x + contour.lines[1].w, 7.447, 1e-3);
  EXPECT_NEAR(contour.lines[2].x, 15.553, 1e-3);
  EXPECT_NEAR(contour.lines[3].x + contour.lines[3].w, 7.149, 1e-3);
  EXPECT_NEAR(contour.lines[4].x, 15.851, 1e-3);
  EXPECT_TRUE(contour.ellipse);
  EXPECT_EQ(textWrapModeIcon(VXMTextWrapMode::jumpObject, 22, 16).lines,
            (std::vector<R>{{1, 1.5, 20, 1.6}, {1, 12, 20, 1.6}}));
  // Text that moves to the next column leaves only the line above the object, and the outline is
  // still drawn.
  EXPECT_EQ(textWrapModeIcon(VXMTextWrapMode::nextColumn, 22, 16).lines, (std::vector<R>{{1, 1.5, 20, 1.6}}));
  EXPECT_TRUE(textWrapModeIcon(VXMTextWrapMode::nextColumn, 22, 16).outline);
  // A narrow picture has no right pieces.
  EXPECT_EQ(textWrapModeIcon(VXMTextWrapMode::boundingBox, 17, 16).lines.size(), 4u);
}

}  // namespace

namespace {

// Drawn at 4 pixels a point: a line's middle is painted, the gap beside the
// object is clear, and only modes other than none draw the outline.
TEST(TextWrapState, ModeIconsAsPixels) {
  using vxm::palettes::VXMTextWrapMode;
  // Takes points and scales them by 4 to pixels, so the tests can use the same coordinates as the
  // rectangles above.
  auto alpha = [](const QImage& img, double x, double y) { return qAlpha(img.pixel(int(x * 4), int(y * 4))); };
  struct Case {
    VXMTextWrapMode mode;
    // Contour needs its own sample point: its right piece already starts at 15.553 on line two, so
    // 15.7 would hit paint, while 15.2 lies in the gap. The box's right piece starts at 16, which
    // leaves 15.7 clear.
    double gapX;  // just right of the object's outline on line two
    bool line2Left, line2Gap, line2Right, line4;
  } const cases[] = {
      {VXMTextWrapMode::none, 15.7, true, true, true, true},
      {VXMTextWrapMode::boundingBox, 15.7, true, false, true, true},
      {VXMTextWrapMode::contour, 15.2, true, false, true, true},
      {VXMTextWrapMode::jumpObject, 15.7, false, false, false, true},
      {VXMTextWrapMode::nextColumn, 15.7, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    const QImage img = vxm::palettes::textWrapModeIconImage(c.mode, 22, 16, 4, Qt::black);
    // 22 by 16 points at 4 pixels each make 88 by 64; a wrong size would make the samples below
    // meaningless.
    ASSERT_EQ(img.size(), QSize(88, 64));
    // Line two starts at 5 and is 1.6 high, so 5.8 is its middle; 12.8 is the same for line four.
    // Sampling there keeps softened edges out of the result, and x 3 and 19 lie well inside the
    // left and right pieces.
    EXPECT_EQ(alpha(img, 3, 5.8) > 200, c.line2Left);
    EXPECT_EQ(alpha(img, c.gapX, 5.8) > 100, c.line2Gap);
    EXPECT_EQ(alpha(img, 19, 5.8) > 200, c.line2Right);
    EXPECT_EQ(alpha(img, 3, 12.8) > 200, c.line4);
    // The outline's left side between lines two and three: every mode but none draws it.
    EXPECT_EQ(alpha(img, 8, 7.5) > 100, c.mode != VXMTextWrapMode::none);
  }
}

}  // namespace
