// The selection panel record read from the selection panel JSON (lenient),
// and the paint box it decodes (strict).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/panel/paint_box.h"
#include "engines/panel/selected_panel.h"

using nlohmann::json;

namespace {

// json::parse throws on malformed text, so a slip in a test's literal fails that test instead of
// reading as an empty panel. fromJSONText, checked below, answers null for such text.
SVGSelectedPanel panel(const char* text) { return SVGSelectedPanel(json::parse(text)); }

}  // namespace

TEST(SelectedPanel, EmptyObjectAndEmptySelectionGiveTheDefaults) {
  // The second text spells out values that equal the defaults, so both texts must give the same
  // record.
  for (const char* text : {"{}", R"({"has_selection":false,"multiselected":0})"}) {
    SCOPED_TRACE(text);
    const SVGSelectedPanel p = panel(text);
    EXPECT_FALSE(p.has_selection);
    EXPECT_EQ(p.multiselected, 0);
    EXPECT_EQ(p.opacity, 100.0);
    EXPECT_EQ(p.blur, 0.0);
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_FALSE(p.tagName || p.nodeName || p.strokeStyles || p.paintbox || p.svgElement || p.ep_point);
    EXPECT_TRUE(p.svgMultiElements.empty());
    EXPECT_FALSE(p.fill_mixed || p.stroke_mixed || p.pathEdit || p.opacity_mixed || p.markerScaleMixed);
    EXPECT_EQ(p.elementFrame(), VXMPanelRect{});
    EXPECT_EQ(p.effectiveStrokeWidth(), 0);
    EXPECT_EQ(p.fillDisplay(), "");
  }
  // Null covers two cases: JSON that parses but whose root is no object, and text that does not
  // parse. An empty object is already enough for a record.
  EXPECT_EQ(SVGSelectedPanel::fromJSONText("[1]"), nullptr);
  EXPECT_EQ(SVGSelectedPanel::fromJSONText("{bad"), nullptr);
  EXPECT_NE(SVGSelectedPanel::fromJSONText("{}"), nullptr);
}

TEST(SelectedPanel, ValuesOfAnotherKindCountAsAbsent) {
  // No conversion is tried here: the text "50" leaves the default of 100 in place. A field without
  // a default, such as strokeMiterlimit, stays empty instead.
  EXPECT_EQ(panel(R"({"opacity":"50"})").opacity, 100.0);
  EXPECT_EQ(panel(R"({"strokeMiterlimit":"4"})").strokeMiterlimit, std::nullopt);
  EXPECT_EQ(panel(R"({"strokeMiterlimit":4})").strokeMiterlimit, 4.0);
  // A fraction is neither rounded nor cut for an integer field, so 2.5 leaves 0. A whole number
  // written as 7.0 is accepted below.
  EXPECT_EQ(panel(R"({"multiselected":2.5})").multiselected, 0);
  EXPECT_EQ(panel(R"({"multiselected":3})").multiselected, 3);
  EXPECT_EQ(panel(R"({"path_x":7.0})").path_x, 7);
  EXPECT_EQ(panel(R"({"paintbox":{"fill":{"type":"solid"}}})").paintbox, std::nullopt) << "an object, not a text";
  // One value that is not a text drops the whole map; the good entry "a" is not kept on its own.
  EXPECT_EQ(panel(R"({"strokeStyles":{"a":"1","b":2}})").strokeStyles, std::nullopt);
  EXPECT_EQ(panel(R"({"strokeStyles":{"a":"1"}})").strokeStyles, (std::map<std::string, std::string>{{"a", "1"}}));
  // Lists follow the same rule: the text in second place costs the valid "rect" before it too.
  EXPECT_TRUE(panel(R"({"svgMultiElements":[{"tag":"rect"},"text"]})").svgMultiElements.empty());
  EXPECT_EQ(panel(R"({"svgMultiElements":[{"tag":"rect"},{"tag":"g","children":[{"tag":"path"}]}]})")
                .svgMultiElements.at(1)
                .children.at(0)
                .tag,
            "path");
  EXPECT_EQ(panel(R"({"nodename":"rect","knockoutGroup":true,"strokeWidth_mixed":true,"textContent":"hi"})").knockout_group,
            true);
}

TEST(SelectedPanel, TextMetricsAreNumbersOrNothing) {
  const SVGSelectedPanel p = panel(R"({"text_tracking": 25, "text_leading": 12.5, "text_word_spacing": "3"})");
  EXPECT_EQ(p.text_tracking, 25);
  EXPECT_EQ(p.text_leading, 12.5);
  EXPECT_EQ(p.text_word_spacing, std::nullopt) << "a text is no number";
  EXPECT_EQ(panel("{}").text_tracking, std::nullopt);
}

TEST(SelectedPanel, AnchorPointsAndAttributes) {
  const SVGSelectedPanel p = panel(R"({"ep_point":{"x":10.6,"y":"-3.5","type":6}})");
  ASSERT_TRUE(p.ep_point);
  // Unlike opacity above, numeric texts count here. Values round to the nearest integer with
  // halves away from zero: 10.6 gives 11, "-3.5" gives -4, and the font size "12.5" below gives
  // 13.
  EXPECT_EQ(p.ep_point->x, 11);
  EXPECT_EQ(p.ep_point->y, -4);
  EXPECT_EQ(p.ep_point->type, VXMPPointEnum::ep_curve);
  const SVGSelectedPanel q = panel(R"({"ep_point":{"type":5}})");
  EXPECT_EQ(q.ep_point->x, 0);
  // A type number without a matching enum value empties only the type; the point itself is kept,
  // and its absent x reads as 0.
  EXPECT_EQ(q.ep_point->type, std::nullopt);

  const SVGAttributes a(json::parse(R"({"rx":2.5e12,"stroke-width":1.5,"font-size":"12.5","x":"nope"})"));
  // Numbers too large for the integer field are clamped: 2.5e12 becomes 1000000000.
  EXPECT_EQ(a.rx, 1000000000);
  EXPECT_EQ(a.stroke_width, 2);
  // The width is kept twice, rounded to 2 for integer users and exact for those that need the
  // fraction.
  EXPECT_EQ(a.stroke_width_exact, 1.5);
  EXPECT_EQ(a.font_size, 13);
  const SVGAttributes b(json::parse(R"({"stroke-width":"abc"})"));
  // With an unreadable text the rounded width falls back to 0, while the exact one stays empty.
  // Only the exact one can tell a missing width from a real 0.
  EXPECT_EQ(b.stroke_width, 0);
  EXPECT_EQ(b.stroke_width_exact, std::nullopt);
  // A bounding box that is present but empty still gives a frame, of zeros. Loose x, y, width and
  // height give one only when all four are there and numeric, as the next cases show.
  EXPECT_EQ(SVGAttributes(json::parse(R"({"boundingBox":{}})")).frame_attr, VXMPanelRect{});
  EXPECT_EQ(SVGAttributes(json::parse(R"({"x":1,"y":2,"width":3})")).frame_attr, std::nullopt);
  EXPECT_EQ(SVGAttributes(json::parse(R"({"x":1,"y":"2","width":3,"height":4})")).frame_attr,
            (VXMPanelRect{1, 2, 3, 4}));
  EXPECT_EQ(SVGAttributes(json::parse(R"({"x":" 1","y":2,"width":3,"height":4})")).frame_attr, std::nullopt)
      << "leading blanks make a text non-numeric";
}

TEST(SelectedPanel, PaintPreviews) {
  // A solid paint has no preview record, so callers must expect nothing for a valid type.
  EXPECT_EQ(VXMPaintPreview::fromJSON(json::parse(R"({"type":"solid"})")), std::nullopt);
  const auto pattern = VXMPaintPreview::fromJSON(json::parse(R"({"type":"pattern"})"));
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->tile, "dots");
  EXPECT_EQ(pattern->tileSize, 12.0);
  EXPECT_EQ(pattern->color, "#808080");
  EXPECT_EQ(pattern->background, "none");
  EXPECT_EQ(pattern->id, "");
  const auto gradient = VXMPaintPreview::fromJSON(
      json::parse(R"({"type":"radial","id":"g","stops":[{"offset":"0.5","opacity":1}],"coords":{"cx":"1","r":"x","fx":2},"angle":"nan"})"));
  ASSERT_TRUE(gradient && gradient->gradient);
  // A stop without a colour is black, and its offset may be a text: "0.5" reads as 0.5.
  EXPECT_EQ(gradient->gradient->stops.at(0).color, "#000000");
  EXPECT_EQ(gradient->gradient->stops.at(0).offset, 0.5);
  // A coordinate that is not numeric is left out of the map, not stored as 0: "r" is gone, while
  // "cx" given as "1" is kept. The angle "nan" counts as absent in the same way.
  EXPECT_EQ(gradient->gradient->coords, (std::map<std::string, double>{{"cx", 1}, {"fx", 2}}));
  EXPECT_EQ(gradient->gradient->angle, std::nullopt);
}

TEST(SelectedPanel, DerivedValues) {
  const SVGSelectedPanel edit = panel(R"({"tagName":"edit_path","path_x":5})");
  // The frame takes its x from path_x here, and the numbers not given count as 0.
  EXPECT_EQ(edit.elementFrame(), (VXMPanelRect{5, 0, 0, 0}));
  EXPECT_EQ(panel(R"({"strokeWidth":3})").effectiveStrokeWidth(), 3);
  const SVGSelectedPanel one =
      panel(R"({"strokeWidth":3,"svg_element":{"attributes":{"stroke-width":2,"fill":"#f00","stroke":"#0f0"}}})");
  // The element's own stroke-width of 2 goes before the panel's strokeWidth of 3, which counts
  // alone only in the case above.
  EXPECT_EQ(one.effectiveStrokeWidth(), 2);
  EXPECT_EQ(one.fillDisplay(), "#f00");
  EXPECT_EQ(one.strokeDisplay(), "#0f0");
  // The paint box travels as a text that itself holds JSON, hence the escaped quotes; as a plain
  // object it would count as absent. It has only a fill, so the stroke falls back to the element's
  // attribute.
  const SVGSelectedPanel boxed = panel(
      R"({"paintbox":"{\"fill\":{\"type\":\"solid\",\"paint\":{\"solidColor\":\"#123\"}}}","svg_element":{"attributes":{"fill":"#f00","stroke":"#0f0"}}})");
  EXPECT_EQ(boxed.fillDisplay(), "#123") << "the paint box wins";
  EXPECT_EQ(boxed.strokeDisplay(), "#0f0");
}

TEST(PaintBox, StrictDecodingAndEncodingWithoutEmptyKeys) {
  const VXMPaintBoxModel only = VXMPaintBoxModel::fromJSONString(R"({"fill":{"type":"solid","paint":{"alpha":100}}})");
  EXPECT_TRUE(only.fill);
  EXPECT_FALSE(only.stroke);
  EXPECT_FALSE(only.canvas);
  // Absent stroke and canvas are left out, not written as null. Keys come out sorted, "paint"
  // before "type", whatever their order in the input, so texts can be compared directly.
  EXPECT_EQ(only.toJSONString(), R"({"fill":{"paint":{"alpha":100},"type":"solid"}})");
  EXPECT_EQ(VXMPaintBoxModel::fromJSONString(only.toJSONString()), only);
  EXPECT_ANY_THROW(VXMPaintBoxModel::fromJSONString(R"({"fill":{"paint":{}}})")) << "fill without its type";
  EXPECT_ANY_THROW(VXMPaintBoxModel::fromJSONString(R"({"fill":{"type":"solid","rect":{"w":1}}})"));
  // Where the panel treats a wrong number as absent, the paint box refuses the whole text: 1.5 is
  // no integer alpha.
  EXPECT_ANY_THROW(VXMPaintBoxModel::fromJSONString(R"({"fill":{"type":"solid","paint":{"alpha":1.5}}})"));
  EXPECT_ANY_THROW(VXMPaintBoxModel::fromJSONString("[]"));
  // The byte 0xFF never occurs in UTF-8. A try block is used because the message is compared as
  // well; without ADD_FAILURE a decoder that accepted the text would pass unnoticed.
  try {
    VXMPaintBoxModel::fromJSONString(std::string("{\"fill\":\"\xFF\"}"));
    ADD_FAILURE() << "text that is not UTF-8 must fail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "missing data");
  }
}
