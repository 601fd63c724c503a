// The attribute commands, setting a colour and the selection panel JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "scene/paint/paint_text.h"
#include "scene/text/char_styles.h"

using namespace vxmtest;

namespace {

// r has an opacity but no stroke, style or other extra attributes, so a refused command can be
// shown to have added none. The group and its children let group commands be checked on a child.
constexpr const char* kAttrs =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
    "<rect id=\"r\" width=\"10\" height=\"10\" fill=\"#ff0000\" opacity=\"0.5\"/>"
    "<g id=\"grp\"><rect id=\"g1\" width=\"1\" height=\"1\"/><path id=\"g2\" d=\"M0 0H4\"/></g>"
    "</g></svg>";

// One row of the table: a command, what it must answer, the step it must record and one attribute
// to look at afterwards. Answer and label are separate because a command may answer true and still
// record nothing.
struct Step {
  const char* what;
  // Receives the nids of r and grp, which are known only once the drawing is loaded.
  std::function<bool(VXMSkiaModel&, const std::string& r, const std::string& grp)> run;
  bool answer;
  std::optional<std::string> label;  // the new step's label; none when no step is expected
  const char* id;                    // element checked afterwards (nullptr: none)
  const char* attr;
  const char* value;  // nullptr: the attribute must be absent
};

TEST(ModelAttrs, EachCommandIsOneLabelledStepOrNone) {
  // Three outcomes occur. A change answers true with a label; a refusal, or an attribute set to
  // the value it has, answers false without one. Setting align to "center" or knockout to off
  // where the attribute is absent answers true without a label, since that state already holds.
  // Opacity is given in percent, so 25 is written as 0.25.
  const std::vector<Step> steps = {
      {"change attribute", [](auto& m, auto& r, auto&) { return m.masterChangeAttribute({r}, "stroke-width", 4); },
       true, vxm_attr_undo_label("stroke-width"), "r", "stroke-width", "4"},
      {"same opacity", [](auto& m, auto& r, auto&) { return m.masterChangeAttribute({r}, "opacity", 0.5); }, false,
       std::nullopt, "r", "opacity", "0.5"},
      {"null name", [](auto& m, auto& r, auto&) { return m.masterChangeAttribute({r}, std::nullopt, 1); }, false,
       std::nullopt, nullptr, nullptr, nullptr},
      {"name that would break the markup",
       [](auto& m, auto& r, auto&) { return m.masterChangeAttribute({r}, "x=\"1\" onload", 1); }, false, std::nullopt,
       "r", "x", nullptr},
      {"empty stroke attribute name", [](auto& m, auto& r, auto&) { return m.masterSetStrokeAttr({r}, "", "1"); },
       false, std::nullopt, nullptr, nullptr, nullptr},
      {"unknown nid", [](auto& m, auto&, auto&) { return m.masterChangeAttribute({"nope"}, "x", 1); }, false,
       std::nullopt, nullptr, nullptr, nullptr},
      {"opacity", [](auto& m, auto& r, auto&) { return m.masterSetOpacity({r}, 25); }, true, "Opacity", "r", "opacity",
       "0.25"},
      {"opacity NaN", [](auto& m, auto& r, auto&) { return m.masterSetOpacity({r}, std::nan("")); }, false,
       std::nullopt, "r", "opacity", "0.5"},
      {"stroke attr on group",
       [](auto& m, auto&, auto& g) { return m.masterSetStrokeAttr({g}, "stroke-dasharray", "2 2"); }, true,
       vxm_attr_undo_label("stroke-dasharray"), "g2", "stroke-dasharray", "2 2"},
      {"stroke attr null value", [](auto& m, auto& r, auto&) { return m.masterSetStrokeAttr({r}, "stroke", {}); },
       false, std::nullopt, "r", "stroke", nullptr},
      {"align inside", [](auto& m, auto& r, auto&) { return m.masterSetStrokeAlign({r}, "inside"); }, true,
       "Stroke Align", "r", "data-vxm-stroke-align", "inside"},
      {"align unchanged", [](auto& m, auto& r, auto&) { return m.masterSetStrokeAlign({r}, "center"); }, true,
       std::nullopt, "r", "data-vxm-stroke-align", nullptr},
      {"align unknown", [](auto& m, auto& r, auto&) { return m.masterSetStrokeAlign({r}, "sideways"); }, false,
       std::nullopt, "r", "data-vxm-stroke-align", nullptr},
      {"blend", [](auto& m, auto& r, auto&) { return m.masterSetBlendMode({r}, "multiply"); }, true, "Blend Mode", "r",
       "style", "mix-blend-mode: multiply;"},
      {"blend unknown", [](auto& m, auto& r, auto&) { return m.masterSetBlendMode({r}, "bogus"); }, false, std::nullopt,
       "r", "style", nullptr},
      {"knockout on", [](auto& m, auto&, auto& g) { return m.masterSetKnockout({g}, true); }, true, "Knockout Group",
       "grp", "data-vxm-knockout", "1"},
      {"knockout off, already off", [](auto& m, auto&, auto& g) { return m.masterSetKnockout({g}, false); }, true,
       std::nullopt, "grp", "data-vxm-knockout", nullptr},
      {"knockout without a group", [](auto& m, auto& r, auto&) { return m.masterSetKnockout({r}, true); }, false,
       std::nullopt, "r", "data-vxm-knockout", nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // A fresh model for each row, so canUndo speaks of this row's command alone.
    auto m = loaded(kAttrs);
    const std::string r = nid_of(*m, "r"), grp = nid_of(*m, "grp");
    EXPECT_EQ(s.run(*m, r, grp), s.answer);
    EXPECT_EQ(m->canUndo(), s.label.has_value());
    if (s.label) {
      EXPECT_EQ(m->undoLabel(), *s.label);
    }
    if (s.id) {
      const svgscene::Node* el = by_id(*m, s.id);
      ASSERT_NE(el, nullptr);
      // A null value must not reach the comparison. It asks for an absent attribute, which is
      // stricter than an empty one.
      if (s.value)
        EXPECT_EQ(el->attr(s.attr), s.value);
      else
        EXPECT_FALSE(el->has_attr(s.attr));
    }
    // Runs for refused rows as well, where the drawing must be untouched without undoing anything.
    expect_undo_all_restores(*m, kAttrs);
  }
}

// The model has loaded nothing. The panel calls then give no value at all, whereas with a drawing
// an unknown nid still gives JSON that says nothing is selected.
TEST(ModelAttrs, CommandsWithoutADrawingAnswerFalse) {
  VXMSkiaModel m;
  EXPECT_FALSE(m.masterChangeAttribute({"1"}, "x", 1));
  EXPECT_FALSE(m.masterSetOpacity({"1"}, 50));
  EXPECT_FALSE(m.masterSetKnockout({"1"}, true));
  EXPECT_FALSE(m.masterSetColor({"1"}, "fill", "#000"));
  EXPECT_FALSE(m.selectedPanelJSONWithPathEdit(false).has_value());
  EXPECT_FALSE(m.selectedPanelJSONForNids({"1"}, false).has_value());
}

// Encodes the JSON the way the attribute stores it. Base64 has no quotes or angle brackets, so the
// result can be pasted into a double-quoted attribute as it is.
std::string char_styles(const char* json) { return svgscene::base64_encode(json); }

TEST(ModelAttrs, SetColorPaintsTheTargetAndClearsCharacterFills) {
  // Both spans set a fill, but only the first holds something else, "fw". Clearing the fills must
  // therefore shorten the first and drop the second.
  const std::string styled = char_styles(
      "[{\"s\":0,\"e\":2,\"st\":{\"fill\":\"#ff0000\",\"fw\":\"700\"}},"
      "{\"s\":2,\"e\":3,\"st\":{\"fill\":\"#0000ff\",\"fsw\":\"s1\"}}]");
  // The tspans cover the places a character fill can sit: ts has it in an attribute along with a
  // swatch, tf in its style, and tw has none and must stay as written.
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"urn:se\"><g><title>L</title>"
      "<rect id=\"r\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
      "<text id=\"t\" x=\"0\" y=\"10\" data-vxm-charstyles=\"" +
      styled +
      "\">ab<tspan id=\"ts\" fill=\"#0000ff\" se:fill-swatch=\"s1\">c</tspan>"
      "<tspan id=\"tw\" style=\"font-weight:700\">d</tspan>"
      "<tspan id=\"tf\" style=\"fill:#00f;font-weight:700\">e</tspan></text>"
      "</g></svg>";

  // A null label means no step is expected. The written value is checked for refused rows too,
  // where it is the colour the drawing came with.
  struct Case {
    const char* what;
    const char* id;
    VXMOptString target, value;
    bool answer;
    const char* label;
    const char* attr;
    const char* written;
  };
  // A bare "00ff00" gains its "#", while "none" is written as it stands. The target is matched
  // exactly, so "Stroke" with a capital does not mean the stroke.
  const Case cases[] = {
      {"fill", "r", "fill", "00ff00", true, "Fill Color", "fill", "#00ff00"},
      {"stroke", "r", "stroke", "#123456", true, "Stroke Color", "stroke", "#123456"},
      {"other target text means fill", "r", "Stroke", "none", true, "Fill Color", "fill", "none"},
      {"null value", "r", "fill", std::nullopt, false, nullptr, "fill", "#ff0000"},
      {"null target", "r", std::nullopt, "#000000", false, nullptr, "fill", "#ff0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = loaded(text);
    EXPECT_EQ(m->masterSetColor({nid_of(*m, c.id)}, c.target, c.value), c.answer);
    EXPECT_EQ(m->canUndo(), c.label != nullptr);
    // A null label must not be compared with a string.
    if (c.label) {
      EXPECT_EQ(m->undoLabel(), c.label);
    }
    EXPECT_EQ(by_id(*m, c.id)->attr(c.attr), c.written);
    expect_undo_all_restores(*m, text);
  }

  // From here on one model is used throughout, so the stroke step is still in place when the fill
  // is set.
  auto m = loaded(text);
  const std::string t = nid_of(*m, "t");
  EXPECT_FALSE(m->masterSetColor({"nope"}, "fill", "#000000"));
  EXPECT_FALSE(m->canUndo());

  // A stroke leaves the characters' own fills alone.
  ASSERT_TRUE(m->masterSetColor({t}, "stroke", "#00ff00"));
  EXPECT_EQ(by_id(*m, "t")->attr("data-vxm-charstyles"), styled);
  EXPECT_EQ(by_id(*m, "ts")->attr("fill"), "#0000ff");

  ASSERT_TRUE(m->masterSetColor({t}, "fill", "#00ff00"));
  EXPECT_EQ(m->undoLabel(), "Fill Color");
  EXPECT_EQ(by_id(*m, "t")->attr("fill"), "#00ff00");
  EXPECT_FALSE(by_id(*m, "ts")->has_attr("fill"));
  EXPECT_FALSE(by_id(*m, "ts")->has_attr("se:fill-swatch"));
  // A style without a fill is not rewritten. The one of tf loses its fill and is put together
  // again, which is why its spacing and final semicolon differ from the source.
  EXPECT_EQ(by_id(*m, "tw")->attr("style"), "font-weight:700");
  EXPECT_EQ(by_id(*m, "tf")->attr("style"), "font-weight: 700;");
  const auto spans = svgscene::parse_char_style_spans(by_id(*m, "t")->attr("data-vxm-charstyles"));
  ASSERT_EQ(spans.size(), 1u);  // the span that held only fills is gone
  EXPECT_EQ(spans[0].style, (svgscene::CharStyle{{"fw", "700"}}));

  // The same colour again changes nothing and records nothing.
  const int64_t cursor = m->undoCursor();
  EXPECT_FALSE(m->masterSetColor({t}, "fill", "#00ff00"));
  EXPECT_EQ(m->undoCursor(), cursor);
  expect_undo_all_restores(*m, text);
}

TEST(ModelAttrs, PanelJsonDescribesTheNamedElementsOrTheSelection) {
  auto m = loaded(kAttrs);
  const std::string r = nid_of(*m, "r"), grp = nid_of(*m, "grp");
  // An unknown nid is not an error: the JSON comes back and reports an empty selection.
  const auto none = nlohmann::json::parse(m->selectedPanelJSONForNids({"nope"}, false).value());
  EXPECT_EQ(none["has_selection"], false);
  EXPECT_EQ(none["multiselected"], 0);

  const auto one = nlohmann::json::parse(m->selectedPanelJSONForNids({r}, false).value());
  EXPECT_EQ(one["has_selection"], true);
  EXPECT_EQ(one["tagName"], "rect");
  // With the path edit flag set, the same rectangle is reported as "edit_path".
  EXPECT_EQ(nlohmann::json::parse(m->selectedPanelJSONForNids({r}, true).value())["tagName"], "edit_path");
  EXPECT_NE(nlohmann::json::parse(m->selectedPanelJSONForNids({r, grp}, false).value())["multiselected"], 0);

  // The scene's selection: nothing at first, the painted element after a colour change.
  EXPECT_EQ(nlohmann::json::parse(m->selectedPanelJSONWithPathEdit(false).value())["has_selection"], false);
  ASSERT_TRUE(m->masterSetColor({r}, "stroke", "#000000"));
  EXPECT_EQ(nlohmann::json::parse(m->selectedPanelJSONWithPathEdit(false).value())["tagName"], "rect");
}

}  // namespace
