// Gradients, the one preview slot (gradient, colour, font and swatch
// previews), non-scaling strokes and the document's swatch library through
// the model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "scene/core/writer.h"

using namespace vxmtest;
using nlohmann::json;

namespace {

constexpr const char* kShapes =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\"><g><title>L</title>"
    "<rect id=\"r\" width=\"10\" height=\"10\" fill=\"#ff0000\" se:fill-swatch=\"A\"/>"
    "<g id=\"grp\"><line id=\"ln\" x2=\"5\" stroke=\"#000000\"/><rect id=\"gr\" width=\"2\" height=\"2\"/></g>"
    "<text id=\"t\" x=\"0\" y=\"20\" style=\"font-size:12px\">T</text>"
    "<path id=\"p\" d=\"M0 0L5 5\" stroke=\"blue\" vector-effect=\"non-scaling-stroke\"/>"
    "</g></svg>";

json stops(std::initializer_list<json> list) { return json(list); }

const json kTwoStops = stops({{{"offset", 0}, {"color", "#ff0000"}}, {{"offset", 1}, {"color", "#0000ff"}, {"opacity", 0.5}}});

}  // namespace

TEST(ModelGradients, SetAndReadBack) {
  auto m = loaded(kShapes);
  const std::string r = nid_of(*m, "r");
  struct Row {
    VXMOptString kind;
    const char* type;
    bool has_angle;
  };
  for (const Row& row : {Row{"radial", "radial", false}, {"Linear", "linear", true}, {std::nullopt, "linear", true},
                         {"sweep", "sweep", true}, {"conical", "conical", true}}) {
    SCOPED_TRACE(row.type);
    ASSERT_TRUE(m->masterSetGradient({r}, "fill", row.kind, 30, "pad", kTwoStops,
                                     {{"startRadius", 0.1}, {"endRadius", 0.6}, {"focusOffset", "not a number"}}));
    EXPECT_EQ(m->undoLabel(), "Fill Gradient");
    const json g = m->masterGetGradient({r}, "fill");
    ASSERT_TRUE(g.is_object());
    EXPECT_EQ(g["type"], row.type);
    EXPECT_EQ(g["target"], "fill");
    EXPECT_EQ(g["spreadMethod"], "pad");  // "pad" writes none, which reads as pad
    EXPECT_EQ(g.contains("angle"), row.has_angle);
    EXPECT_EQ(g.contains("startRadius"), std::string(row.type) == "conical");
    ASSERT_EQ(g["stops"].size(), 2u);
    EXPECT_EQ(g["stops"][1]["opacity"], 0.5);
    EXPECT_EQ(g["stops"][0]["opacity"], 1);
  }
  // A stop without colour is black; a single stop refuses.
  ASSERT_TRUE(m->masterSetGradient({r}, "stroke", "linear", 0, "reflect",
                                   stops({{{"offset", 0}}, {{"offset", 1}, {"color", "#fff"}}}), nullptr));
  EXPECT_EQ(m->undoLabel(), "Stroke Gradient");
  EXPECT_EQ(m->masterGetGradient({r}, "stroke")["stops"][0]["color"], "#000000");
  EXPECT_EQ(m->masterGetGradient({r}, "stroke")["spreadMethod"], "reflect");
  const int64_t cursor = m->undoCursor();
  EXPECT_FALSE(m->masterSetGradient({r}, "fill", "linear", 0, "", stops({{{"offset", 0}}}), nullptr));
  EXPECT_FALSE(m->masterSetGradient({r}, std::nullopt, "linear", 0, "", kTwoStops, nullptr));
  EXPECT_EQ(m->undoCursor(), cursor);
  EXPECT_TRUE(m->masterGetGradient({nid_of(*m, "gr")}, "fill").is_null());  // a solid fill
  expect_undo_all_restores(*m, kShapes);
}

TEST(ModelGradients, PreviewsCommitAndClear) {
  auto m = loaded(kShapes);
  const std::string r = nid_of(*m, "r");
  const std::string before = *m->serializeMaster();
  // Two previews, then a commit: one "Fill Gradient" step with the second.
  ASSERT_TRUE(m->masterSetGradientPreview({r}, "fill", "linear", 0, "", kTwoStops, nullptr));
  ASSERT_TRUE(m->masterSetGradientPreview({r}, "fill", "linear", 90, "", kTwoStops, nullptr));
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(m->masterCommitGradientPreview("fill"), 1);
  EXPECT_EQ(m->undoCursor(), 1);
  EXPECT_EQ(m->undoLabel(), "Fill Gradient");
  EXPECT_EQ(m->masterGetGradient({r}, "fill")["angle"], 90);
  ASSERT_TRUE(m->undo());
  EXPECT_EQ(*m->serializeMaster(), before);  // the paint from before the preview
  EXPECT_EQ(m->masterCommitGradientPreview("fill"), 0);  // nothing open

  // A preview that changes nothing commits as 2, without a step: the same
  // gradient again (reused) on an element already painted with it.
  ASSERT_TRUE(m->masterSetGradient({r}, "fill", "linear", 45, "", kTwoStops, nullptr));
  const int64_t cursor = m->undoCursor();
  ASSERT_TRUE(m->masterSetGradientPreview({r}, "fill", "linear", 45, "", kTwoStops, nullptr));
  EXPECT_EQ(m->masterCommitGradientPreview("stroke"), 2);
  EXPECT_EQ(m->undoCursor(), cursor);
  ASSERT_TRUE(m->undo());

  // A gradient preview replaced by a colour preview shows only the colour;
  // a clear goes back to the paint from before the first preview.
  ASSERT_TRUE(m->masterSetGradientPreview({r}, "fill", "radial", 0, "", kTwoStops, nullptr));
  ASSERT_TRUE(m->masterSetColorPreview({r}, "fill", "00ff00"));
  EXPECT_EQ(by_id(*m, "r")->attr("fill"), "#00ff00");
  EXPECT_EQ(m->serializeMaster()->find("radialGradient"), std::string::npos);
  m->masterClearColorPreview();
  EXPECT_EQ(*m->serializeMaster(), before);
  EXPECT_FALSE(m->canUndo());
  // A refused preview still ends the open one.
  ASSERT_TRUE(m->masterSetGradientPreview({r}, "fill", "linear", 0, "", kTwoStops, nullptr));
  EXPECT_FALSE(m->masterSetGradientPreview({r}, "fill", "linear", 0, "", stops({}), nullptr));
  EXPECT_EQ(*m->serializeMaster(), before);
  // Every command first rolls an open preview back.
  ASSERT_TRUE(m->masterSetColorPreview({r}, "fill", "#123456"));
  ASSERT_TRUE(m->masterSetOpacity({r}, 50));
  EXPECT_EQ(by_id(*m, "r")->attr("fill"), "#ff0000");
  ASSERT_TRUE(m->undo());
  ASSERT_TRUE(m->masterSetColorPreview({r}, "fill", "#123456"));
  EXPECT_FALSE(m->undo());  // nothing to undo, but the preview is gone
  EXPECT_EQ(*m->serializeMaster(), before);
  expect_undo_all_restores(*m, kShapes);
}

TEST(ModelPreviews, ColourAndTextPreviews) {
  auto m = loaded(kShapes);
  const std::string grp = nid_of(*m, "grp"), r = nid_of(*m, "r"), t = nid_of(*m, "t");
  const std::string before = *m->serializeMaster();
  // A fill on a group with a line changes only the rectangle; a stroke both.
  ASSERT_TRUE(m->masterSetColorPreview({grp}, "fill", "abcdef"));
  EXPECT_EQ(by_id(*m, "gr")->attr("fill"), "#abcdef");
  EXPECT_FALSE(by_id(*m, "ln")->has_attr("fill"));
  EXPECT_FALSE(by_id(*m, "grp")->has_attr("fill"));
  ASSERT_TRUE(m->masterSetColorPreview({grp}, "stroke", "none"));
  EXPECT_EQ(by_id(*m, "ln")->attr("stroke"), "none");
  EXPECT_EQ(by_id(*m, "gr")->attr("stroke"), "none");
  EXPECT_FALSE(by_id(*m, "gr")->has_attr("fill"));  // previews never stack
  ASSERT_TRUE(m->masterSetColorPreview({r}, "fill", ""));
  EXPECT_EQ(by_id(*m, "r")->attr("fill"), "#");
  EXPECT_FALSE(m->masterSetColorPreview({r}, std::nullopt, "#000"));
  m->masterClearColorPreview();
  EXPECT_EQ(*m->serializeMaster(), before);

  // Text attributes: the style declaration goes while previewed.
  ASSERT_TRUE(m->masterSetTextAttrPreview({t, r}, "font-size", "30px", true));
  EXPECT_EQ(by_id(*m, "t")->attr("font-size"), "30px");
  EXPECT_FALSE(by_id(*m, "t")->has_attr("style"));
  EXPECT_FALSE(by_id(*m, "r")->has_attr("font-size"));
  ASSERT_TRUE(m->masterSetTextAttrPreview({t, r}, "font-family", "Serif", false));
  EXPECT_EQ(by_id(*m, "r")->attr("font-family"), "Serif");
  EXPECT_EQ(by_id(*m, "t")->attr("style"), "font-size:12px");
  // No text among them: refused, and the open preview is gone.
  EXPECT_FALSE(m->masterSetTextAttrPreview({r}, "font-family", "Serif", false));
  EXPECT_EQ(*m->serializeMaster(), before);
  // An attribute name that would break the markup is refused.
  EXPECT_FALSE(m->masterSetTextAttrPreview({t}, "x=\"1\" onload", "a", true));
  m->masterClearTextPreview();
  EXPECT_EQ(*m->serializeMaster(), before);
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelPreviews, AFontSizePreviewReflowsAreaText) {
  // A layout attribute re-lays area text inside the preview; a paint does not.
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
      "<text id=\"t\" x=\"0\" y=\"10\" font-size=\"10\" data-vxm-area=\"60,300\" "
      "data-vxm-text=\"word word word word\">word word word word</text>"
      "</g></svg>";
  auto m = loaded(text);
  const std::string t = nid_of(*m, "t");
  const std::string before = *m->serializeMaster();
  ASSERT_TRUE(m->masterSetTextAttrPreview({t}, "fill", "#ff0000", true));
  EXPECT_EQ(by_id(*m, "t")->children.size(), 1u);  // the lines as they were
  ASSERT_TRUE(m->masterSetTextAttrPreview({t}, "font-size", "30", true));
  size_t lines = 0;
  for (const svgscene::Node& c : by_id(*m, "t")->children) lines += c.is_element() ? 1 : 0;
  EXPECT_GE(lines, 2u);  // one word a line at 30
  m->masterClearTextPreview();
  EXPECT_EQ(*m->serializeMaster(), before);
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelPreviews, NonScalingStroke) {
  auto m = loaded(kShapes);
  const std::string r = nid_of(*m, "r"), p = nid_of(*m, "p");
  EXPECT_FALSE(m->masterSetNonScalingStroke({r}, false));  // none had one
  EXPECT_FALSE(m->canUndo());
  ASSERT_TRUE(m->masterSetNonScalingStroke({r}, true));
  EXPECT_EQ(m->undoLabel(), "Vector Effect");
  EXPECT_EQ(by_id(*m, "r")->attr("vector-effect"), "non-scaling-stroke");
  EXPECT_FALSE(m->masterSetNonScalingStroke({r}, true));  // nothing changes
  ASSERT_TRUE(m->masterSetNonScalingStroke({r, p}, false));
  EXPECT_EQ(by_id(*m, "p")->attr("vector-effect"), "none");
  expect_undo_all_restores(*m, kShapes);
}

TEST(ModelSwatches, LibraryTombsAndLinks) {
  // A plain JSON library reads back as stored; setting writes base64.
  const std::string lib = R"([{"id":"A","name":"Red","hex":"#FF0000","cmyk":[0,1,1,0]}])";
  const std::string text = std::string(kShapes).replace(std::string(kShapes).find("<svg ") + 4, 0,
                                                         " se:swatches='" + lib + "'");
  auto m = loaded(text);
  EXPECT_EQ(m->masterSwatchGetLibrary(), lib);
  EXPECT_EQ(m->masterSwatchGetTombs(), "[]");
  ASSERT_TRUE(m->masterSwatchSetTombs(R"(["#00FF00"])"));
  EXPECT_EQ(m->undoLabel(), "Set Swatch Tombs");
  EXPECT_EQ(m->masterSwatchGetTombs(), R"(["#00FF00"])");
  // Not undoable: changed, but no step and no dirty mark.
  const int64_t cursor = m->undoCursor();
  ASSERT_TRUE(m->masterSwatchSetLibrary(lib + " ", false));
  EXPECT_EQ(m->undoCursor(), cursor);
  EXPECT_EQ(m->masterSwatchGetLibrary(), lib + " ");
  EXPECT_FALSE(m->masterSwatchSetLibrary(std::nullopt));

  // Applying to a group paints every leaf (lines too) and links them.
  const std::string grp = nid_of(*m, "grp"), r = nid_of(*m, "r");
  ASSERT_TRUE(m->masterSwatchApply({grp}, "stroke", "B", "#0000ff"));
  EXPECT_EQ(m->undoLabel(), "Stroke Color");
  EXPECT_EQ(by_id(*m, "ln")->attr("stroke-swatch"), "B");
  EXPECT_EQ(by_id(*m, "gr")->attr("stroke"), "#0000ff");
  // B over A: only B's link stays.
  ASSERT_TRUE(m->masterSwatchApply({r}, "fill", "B", "0000ff"));
  EXPECT_EQ(by_id(*m, "r")->attr("fill-swatch"), "B");
  EXPECT_FALSE(m->masterSwatchApply({r}, "fill", "", "#000"));
  // Undoable update on an element linked on both paints counts twice.
  ASSERT_TRUE(m->masterSwatchApply({r}, "stroke", "B", "#0000ff"));
  EXPECT_EQ(m->masterSwatchUpdate("B", "#010203", true), 4);  // r twice, ln and gr
  EXPECT_EQ(m->undoLabel(), "Update Swatch");
  EXPECT_EQ(by_id(*m, "r")->attr("stroke"), "#010203");
  const json usage = m->masterSwatchUsage();
  EXPECT_EQ(usage["B"], 4);
  // The live form is a preview: cleared, nothing changed, no step.
  const std::string now = *m->serializeMaster();
  const int64_t steps = m->undoCursor();
  EXPECT_EQ(m->masterSwatchUpdate("B", "#ffffff", false), 4);
  EXPECT_EQ(by_id(*m, "gr")->attr("stroke"), "#ffffff");
  m->masterClearColorPreview();
  EXPECT_EQ(*m->serializeMaster(), now);
  EXPECT_EQ(m->undoCursor(), steps);
  EXPECT_EQ(m->masterSwatchUpdate("", "#fff", true), 0);
  ASSERT_TRUE(m->masterSwatchDeleteRefs("B"));
  EXPECT_EQ(m->undoLabel(), "Delete Swatch");
  EXPECT_FALSE(by_id(*m, "ln")->has_attr("stroke-swatch"));
  EXPECT_EQ(by_id(*m, "ln")->attr("stroke"), "#010203");
}

TEST(ModelSwatches, AutocreateAndTombs) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
      "<rect id=\"r\" width=\"1\" height=\"1\" fill=\"rgb(255, 0, 0)\"/>"
      "<text id=\"t\"><tspan id=\"ts\" fill=\"#00f\">x</tspan></text>"
      "<rect id=\"g\" fill=\"url(#gr)\" se:fill-swatch=\"old\"/></g></svg>";
  auto m = loaded(text);
  EXPECT_EQ(m->masterSwatchAutocreate(), 2);
  EXPECT_EQ(m->undoLabel(), "Add Unused Colors");
  const json lib = json::parse(m->masterSwatchGetLibrary());
  ASSERT_EQ(lib.size(), 2u);
  EXPECT_EQ(lib[0]["name"], "#FF0000");
  EXPECT_EQ(lib[0]["hex"], "#FF0000");
  EXPECT_EQ(by_id(*m, "r")->attr("fill-swatch"), lib[0]["id"]);
  EXPECT_FALSE(by_id(*m, "ts")->has_attr("fill-swatch"));  // a tspan gets no link
  // The library is stored as base64 now.
  EXPECT_NE(by_id(*m, "r")->attr("fill-swatch"), "");
  EXPECT_NE(m->serializeMaster()->find("se:swatches=\"W3"), std::string::npos);
  EXPECT_EQ(m->masterSwatchAutocreate(), 0);
  // A gradient fill with a link is no use of the swatch.
  EXPECT_FALSE(m->masterSwatchUsage().contains("old"));
  // Tombed and gone from the library: not made again, no new link.
  ASSERT_TRUE(m->masterSwatchSetTombs(R"(["#ff0000","#0000FF"])"));
  ASSERT_TRUE(m->masterSwatchSetLibrary("[]"));
  EXPECT_EQ(m->masterSwatchAutocreate(), 0);
  expect_undo_all_restores(*m, text);
}
