// Colour adjustments, markers, filter effects (with reading the image
// effects back), Expand Appearance and Flatten Transparency, mesh gradients
// and patterns through the model: answers, labels and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "models/vector/extents.h"
#include "models/vector/nid_book.h"
#include "scene/core/reader.h"

using namespace vxmtest;
using nlohmann::json;

namespace {

// Most tests load a fresh model from this drawing, change it and at the end pass the same text to
// the undo check, so an edit here reaches many expected values. Each shape has a part: a carries a
// swatch link, b and c stand beside it for blending, p alone has a marker scale, s spells its fill
// inside a style with stray blanks, lin points at a gradient id, and flat and grp have no fill to
// offer as a mesh seed.
constexpr const char* kDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\"><g><title>L</title>"
    "<rect id=\"a\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\" se:fill-swatch=\"S\"/>"
    "<rect id=\"b\" x=\"20\" y=\"0\" width=\"10\" height=\"10\" fill=\"#00ff00\"/>"
    "<rect id=\"c\" x=\"40\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>"
    "<path id=\"p\" d=\"M0 20 L30 20 L40 30\" stroke=\"#336699\" fill=\"none\" data-vxm-marker-scale=\"150\"/>"
    "<rect id=\"s\" width=\"50\" height=\"20\" style=\"stroke:blue; fill:  #ff6633 ;\"/>"
    "<line id=\"flat\" x2=\"10\"/><g id=\"grp\"><rect id=\"gr\" width=\"1\" height=\"1\"/></g>"
    "<rect id=\"lin\" width=\"5\" height=\"5\" fill=\"url(#lg)\"/>"
    "</g></svg>";

}  // namespace

TEST(ModelColors, AdjustFilterAndBlend) {
  auto m = loaded(kDrawing);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b"), c = nid_of(*m, "c");
  // An adjustment by 0, 0, 0 changes nothing, so it refuses and leaves the undo list empty. This
  // has to run before the first real edit, or canUndo would be true for another reason.
  EXPECT_FALSE(m->masterAdjustColors({a}, 0, 0, 0));
  EXPECT_FALSE(m->canUndo());
  // A hue shift of 120 degrees takes pure red, #ff0000, to pure green. The result is written in
  // upper case and the comparison below is case-sensitive.
  ASSERT_TRUE(m->masterAdjustColors({a}, 120, 0, 0));
  EXPECT_EQ(m->undoLabel(), "Adjust Colors");
  EXPECT_EQ(by_id(*m, "a")->attr("fill"), "#00FF00");
  // The swatch link has to go with the old colour, since the fill no longer shows what the swatch
  // holds.
  EXPECT_FALSE(by_id(*m, "a")->has_attr("se:fill-swatch"));
  ASSERT_TRUE(m->masterFilterColors({b}, true));
  EXPECT_EQ(m->undoLabel(), "Invert Colors");
  ASSERT_TRUE(m->masterFilterColors({c}, false));
  EXPECT_EQ(m->undoLabel(), "Convert to Grayscale");

  // A blend keeps its two ends and recolours what lies between, so two elements are refused.
  // Direction names are matched by exact case: "Horizontal" fails where "horizontal" succeeds with
  // the same three elements.
  EXPECT_FALSE(m->masterBlendColors({a, b}, "frontback"));
  EXPECT_FALSE(m->masterBlendColors({a, b, c}, "Horizontal"));
  EXPECT_FALSE(m->masterBlendColors({a, b, c}, std::nullopt));
  ASSERT_TRUE(m->masterBlendColors({a, b, c}, "horizontal"));
  EXPECT_EQ(m->undoLabel(), "Blend Horizontally");

  const json none = {{"frontback", false}, {"horizontal", false}, {"vertical", false}};
  EXPECT_EQ(m->masterBlendColorsCaps({a, b}), none);
  // The caps go by how many elements are given and not by their layout: vertical is offered
  // although a, b and c all sit at y 0.
  EXPECT_EQ(m->masterBlendColorsCaps({a, b, c}), json({{"frontback", true}, {"horizontal", true}, {"vertical", true}}));
  expect_undo_all_restores(*m, kDrawing);
  // A model that has loaded no drawing answers with the same three keys, all false, so a caller
  // can read them without a special case.
  VXMSkiaModel empty;
  EXPECT_EQ(empty.masterBlendColorsCaps({a, b, c}), none);
}

TEST(ModelMarkers, SetRemoveAndScale) {
  auto m = loaded(kDrawing);
  const std::string p = nid_of(*m, "p"), a = nid_of(*m, "a");
  // The last field is the text looked for inside the marker attribute, kept apart from the
  // requested type because the two can differ: the mid row asks for "square" and expects an arrow.
  // The END row shows that the position is matched without regard to case.
  struct Row {
    const char* pos;
    const char* type;
    const char* attr;
    const char* label;
    const char* kind;
  };
  for (const Row& row : {Row{"start", "circle", "marker-start", "Start Marker", "circle"},
                         {"mid", "square", "marker-mid", "Mid Marker", "arrow"},
                         {"END", "arrow", "marker-end", "End Marker", "arrow"}}) {
    SCOPED_TRACE(row.pos);
    ASSERT_TRUE(m->masterSetMarker({p}, row.pos, row.type, -1));
    EXPECT_EQ(m->undoLabel(), row.label);
    EXPECT_NE(by_id(*m, "p")->attr(row.attr).find(row.kind), std::string::npos);
  }
  EXPECT_EQ(by_id(*m, "p")->attr("data-vxm-marker-scale"), "150");  // a negative scale keeps it
  // The type "none" takes the marker attribute off, yet the step is labelled like one that sets a
  // marker.
  ASSERT_TRUE(m->masterSetMarker({p}, "start", "none", 100));
  EXPECT_EQ(m->undoLabel(), "Start Marker");
  EXPECT_FALSE(by_id(*m, "p")->has_attr("marker-start"));
  ASSERT_TRUE(m->masterSetMarkerScale({p}, 200));
  EXPECT_EQ(m->undoLabel(), "Marker Scale");
  // Only rectangles: both refuse.
  EXPECT_FALSE(m->masterSetMarker({a}, "end", "arrow", 100));
  EXPECT_FALSE(m->masterSetMarkerScale({a}, 100));
  // Here p could take a marker, so the missing position alone is the reason for the refusal.
  EXPECT_FALSE(m->masterSetMarker({p}, std::nullopt, "arrow", 100));
  expect_undo_all_restores(*m, kDrawing);
}

TEST(ModelEffects, BlurShadowAndImageEffects) {
  auto m = loaded(kDrawing);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b");
  // Blur: the first element only; 0 removes.
  ASSERT_TRUE(m->masterSetBlur({a, b}, 5));
  EXPECT_EQ(m->undoLabel(), "Blur");
  // The filter id is the element's id plus "_blur", which is how the check after the removal finds
  // the same filter again.
  EXPECT_EQ(by_id(*m, "a")->attr("filter"), "url(#a_blur)");
  EXPECT_FALSE(by_id(*m, "b")->has_attr("filter"));
  ASSERT_TRUE(m->masterSetBlur({a}, 0));
  // Removing the blur deletes the filter element itself and not just the reference to it, so no
  // unused definition stays behind.
  EXPECT_EQ(by_id(*m, "a_blur"), nullptr);
  // A nil colour is black; the filter ids follow the element ids.
  ASSERT_TRUE(m->masterDropShadow({a, b}, 4, 4, 3, std::nullopt, 50, false));
  EXPECT_EQ(m->undoLabel(), "Drop Shadow");
  const svgscene::Node* shadow = by_id(*m, "vxm_dropshadow_b");
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->children[0].attr("flood-color"), "#000000");
  // Only an element with an effect can be expanded: a has its shadow by now, while c was left
  // alone throughout.
  EXPECT_TRUE(m->masterCanExpandAppearance({a}));
  EXPECT_FALSE(m->masterCanExpandAppearance({nid_of(*m, "c")}));

  ASSERT_TRUE(m->masterImageFilter({b}, true, false, false, 0.25, 0, 0, 0, false));
  EXPECT_EQ(m->undoLabel(), "Image Effects");
  const json fx = m->masterGetImageFilter({b});
  // The switches come back as the numbers 0 and 1. The type matters here, because nlohmann::json
  // does not hold true and 1 to be equal.
  EXPECT_EQ(fx["active"], 1);
  EXPECT_EQ(fx["grayscale"], 1);
  EXPECT_EQ(fx["brightness"], 0.25);
  EXPECT_EQ(fx["sepia"], 0);
  // All eight keys are reported even though only grayscale and brightness were set; the rest read
  // 0. The neutral value below is therefore a full object and not an empty one.
  EXPECT_EQ(fx.size(), 8u);
  const json neutral = {{"active", 0}, {"blur", 0},       {"brightness", 0}, {"contrast", 0},
                        {"grayscale", 0}, {"invert", 0}, {"saturation", 0}, {"sepia", 0}};
  EXPECT_EQ(m->masterGetImageFilter({a}), neutral);  // a drop shadow is no image effect
  EXPECT_EQ(m->masterGetImageFilter({}), neutral);
  // With every switch off, every amount 0 and the last flag true, b reads as neutral again.
  ASSERT_TRUE(m->masterImageFilter({b}, false, false, false, 0, 0, 0, 0, true));
  EXPECT_EQ(m->masterGetImageFilter({b}), neutral);
  expect_undo_all_restores(*m, kDrawing);
}

TEST(ModelEffects, ObjectsWithoutIdsRefuseTheFilters) {
  // The switch element has a node number but no id. Filter ids are built from element ids, so
  // there is nothing to name its filter after.
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title><rect id=\"a\" width=\"1\" height=\"1\"/>"
      "<switch data-vxm-nid=\"77\"/></g></svg>";
  auto m = loaded(text);
  const std::string a = nid_of(*m, "a");
  // Blur looks at the first element only, so the one without an id has to lead here. The other two
  // commands take every element, and there it stands last: one such element refuses the whole
  // call, although a could have been filtered.
  EXPECT_FALSE(m->masterSetBlur({"77", a}, 3));
  EXPECT_FALSE(m->masterDropShadow({a, "77"}, 1, 1, 1, "#000", 100, false));
  EXPECT_FALSE(m->masterImageFilter({a, "77"}, true, false, false, 0, 0, 0, 0, false));
  // The refusals leave no undo step, so a was not given a filter before the element without an id
  // was reached.
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelEffects, ExpandAppearanceAndFlattenTransparency) {
  auto m = loaded(kDrawing);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b");
  ASSERT_TRUE(m->masterDropShadow({a}, 2, 2, 0, "#123456", 100, false));
  // The plain b is passed along with the shadowed a. It is skipped and does not make the call
  // fail, so one group comes back, named by its node number.
  const VXMStrings groups = m->masterExpandAppearance({b, a});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Expand Appearance");
  const svgscene::Node* g = by_nid(*m, groups[0]);
  ASSERT_NE(g, nullptr);
  // The shadow copy is the group's first child because SVG paints in document order and the shadow
  // must lie under the element. Its fill is the shadow's colour.
  EXPECT_EQ(g->children[0].attr("fill"), "#123456");
  EXPECT_TRUE(m->masterExpandAppearance({b}).empty());

  ASSERT_TRUE(m->masterChangeAttribute({b}, "fill-opacity", 0.5));
  EXPECT_TRUE(m->masterCanFlattenTransparency({b}));
  EXPECT_FALSE(m->masterCanFlattenTransparency({nid_of(*m, "c")}));
  ASSERT_TRUE(m->masterFlattenTransparency({b}, std::nullopt));  // over white
  EXPECT_EQ(m->undoLabel(), "Flatten Transparency");
  // Green at opacity 0.5 over white: red and blue become 0.5 * 0 + 0.5 * 255 = 127.5, rounded to
  // 128 or 80 in hex, and green stays 255. The opacity is now part of the colour, which is why a
  // second flatten refuses.
  EXPECT_EQ(by_id(*m, "b")->attr("fill"), "#80FF80");
  EXPECT_FALSE(m->masterFlattenTransparency({b}, "#000"));  // nothing left to flatten
  expect_undo_all_restores(*m, kDrawing);
}

// The elements the filter commands put into the tree are known to the
// model's book: a later seeding gives the new filters and Expand
// Appearance's shadow copies texts, and the groups' texts resolve, also
// after undo and redo.
TEST(ModelEffects, NewElementsAreLearntAndSeeded) {
  auto m = loaded(kDrawing);
  m->masterSeedUnmarkedNids();
  const std::string a = nid_of(*m, "a"), c = nid_of(*m, "c");
  ASSERT_TRUE(m->masterDropShadow({nid_of(*m, "b")}, 2, 2, 1, "#123456", 100, false));  // makes the defs
  m->masterSeedUnmarkedNids();
  // The defs element already exists and was seeded above, so these two filters land inside a
  // parent the book knows. That is the case to cover: learning only the nodes under a new parent
  // would miss them.
  ASSERT_TRUE(m->masterDropShadow({a, c}, 2, 2, 1, "#123456", 100, false));
  // The first round checks the state after the command, the second the state after an undo and a
  // redo. Nodes are looked up anew in each round, since pointers from before those steps may no
  // longer hold.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    m->masterSeedUnmarkedNids();
    for (const char* id : {"a", "c"}) {
      const std::string ref = by_id(*m, id)->attr("filter");
      ASSERT_TRUE(ref.starts_with("url(#")) << ref;
      // Cuts the id out of the reference: five characters of "url(#" in front and one ")" behind.
      // For "url(#f1)", 8 characters long, that is substr(5, 2), "f1".
      const svgscene::Node* filter = by_id(*m, ref.substr(5, ref.size() - 6));
      ASSERT_NE(filter, nullptr);
      const std::string& text = filter->attr("data-vxm-nid");
      EXPECT_FALSE(text.empty());
      // Compares addresses and not just texts, so a number shared with another node that is found
      // first would fail here.
      EXPECT_EQ(by_nid(*m, text), filter);
    }
    m->undo();
    m->redo();
  }
  // The groups take the numbers after every text handed out so far, in
  // their elements' order, and carry them in the step: the saved text
  // after undo and redo is the saved text right after the command.
  const int64_t largest = vxm_max_data_nid(std::as_const(*m->masterScene()).root(), 0);
  const VXMStrings groups = m->masterExpandAppearance({a, c});
  ASSERT_EQ(groups.size(), 2u);
  // If the largest number in the tree were 40, the group of a would be 41 and that of c 42. The
  // largest has to be read before the command, which adds these numbers itself.
  EXPECT_EQ(groups[0], std::to_string(largest + 1));
  EXPECT_EQ(groups[1], std::to_string(largest + 2));
  const std::string expanded = m->serializeMasterForSave().value_or("<null>");
  m->undo();
  m->redo();
  EXPECT_EQ(m->serializeMasterForSave().value_or("<null>"), expanded);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    m->masterSeedUnmarkedNids();
    for (const std::string& g : groups) {
      const svgscene::Node* group = by_nid(*m, g);
      ASSERT_NE(group, nullptr);
      // Each group holds the shadow copy first and then the element. The copy gets its number from
      // the seeding, unlike the group, whose number comes with the command.
      ASSERT_EQ(group->children.size(), 2u);
      const std::string& copy = group->children[0].attr("data-vxm-nid");
      EXPECT_FALSE(copy.empty());
      EXPECT_EQ(by_nid(*m, copy), &group->children[0]);
    }
    m->undo();
    m->redo();
  }
}

TEST(ModelMesh, ApplyReadSeedAndCorner) {
  auto m = loaded(kDrawing);
  const std::string s = nid_of(*m, "s"), a = nid_of(*m, "a");
  // Rows 0 and cols 50: 1 x 20.
  ASSERT_TRUE(m->masterApplyMesh({s}, "fill", 0, 50, nullptr));
  EXPECT_EQ(m->undoLabel(), "Fill Gradient");
  json mesh = m->masterGetMesh({s}, "fill");
  ASSERT_TRUE(mesh.is_object());
  EXPECT_EQ(mesh["rows"], 1);
  EXPECT_EQ(mesh["cols"], 20);
  EXPECT_EQ(mesh["type"], "bilinear");
  EXPECT_EQ(mesh["units"], "userSpaceOnUse");
  EXPECT_EQ(mesh["target"], "fill");
  // A grid with a corner missing in its second row is ignored as a whole;
  // a corner without colour is grey, without opacity opaque.
  json grid = json::array({json::array({{{"color", "#010101"}}, {{"opacity", 0.5}}}),
                           json::array({{{"color", "#030303"}}})});
  ASSERT_TRUE(m->masterApplyMesh({a}, "stroke", 1, 1, grid));
  EXPECT_EQ(m->undoLabel(), "Stroke Gradient");
  EXPECT_EQ(m->masterGetMesh({a}, "stroke")["colors"][0][0]["color"], "#ff5252");  // a has no stroke to seed it
  grid[1].push_back({{"color", "#040404"}});
  ASSERT_TRUE(m->masterApplyMesh({a}, "stroke", 1, 1, grid));
  mesh = m->masterGetMesh({a}, "stroke");
  EXPECT_EQ(mesh["colors"][0][1]["color"], "#808080");
  EXPECT_EQ(mesh["colors"][0][1]["opacity"], 0.5);
  EXPECT_EQ(mesh["colors"][1][1]["color"], "#040404");
  EXPECT_EQ(mesh["colors"][1][1]["opacity"], 1);

  // The row comes before the column, as in the colors array: corner 1, 0 reads back at
  // colors[1][0].
  ASSERT_TRUE(m->masterSetMeshCorner({a}, "stroke", 1, 0, "#0a0b0c"));
  EXPECT_EQ(m->undoLabel(), "Mesh corner colour");
  EXPECT_EQ(m->masterGetMesh({a}, "stroke")["colors"][1][0]["color"], "#0a0b0c");
  const int64_t cursor = m->undoCursor();
  // One row of patches has corner rows 0 and 1, so 2 is the first row out of range. The unchanged
  // cursor shows that none of the three refusals recorded a step.
  EXPECT_FALSE(m->masterSetMeshCorner({a}, "stroke", 2, 0, "#000"));
  EXPECT_FALSE(m->masterSetMeshCorner({a}, "stroke", -1, 0, "#000"));
  EXPECT_FALSE(m->masterSetMeshCorner({a}, "stroke", 0, 0, std::nullopt));
  EXPECT_EQ(m->undoCursor(), cursor);
  // The fill of lin is a reference too, but not to a mesh, and the answer is null instead of an
  // object.
  EXPECT_TRUE(m->masterGetMesh({nid_of(*m, "lin")}, "fill").is_null());
  expect_undo_all_restores(*m, kDrawing);
}

TEST(ModelMesh, SeedFill) {
  auto m = loaded(kDrawing);
  struct Row {
    const char* id;
    const char* seed;
  };
  // The seed is a plain colour or an empty string. For s it is read from the style with the blanks
  // around it trimmed; a reference, a group and a line give none.
  for (const Row& r : {Row{"s", "#ff6633"}, {"a", "#ff0000"}, {"lin", ""}, {"grp", ""}, {"flat", ""}}) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(m->masterMeshSeedFill({nid_of(*m, r.id)}), r.seed);
  }
  auto plain = loaded("<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title><rect id=\"r\" width=\"1\" "
                      "height=\"1\"/><rect id=\"n\" width=\"1\" height=\"1\" fill=\"none\"/></g></svg>");
  // A missing fill and fill="none" are different cases: SVG paints the first black, so black is
  // the seed, and the second has no paint to start from.
  EXPECT_EQ(plain->masterMeshSeedFill({nid_of(*plain, "r")}), "#000000");
  EXPECT_EQ(plain->masterMeshSeedFill({nid_of(*plain, "n")}), "");
  EXPECT_EQ(plain->masterMeshSeedFill({}), "");
}

TEST(ModelMesh, PreviewsJson) {
  auto m = loaded(kDrawing);
  EXPECT_EQ(m->masterMeshPreviewsJSON(), "{}");
  ASSERT_TRUE(m->masterApplyMesh({nid_of(*m, "s")}, "fill", 2, 2, nullptr));
  const json previews = json::parse(*m->masterMeshPreviewsJSON());
  ASSERT_EQ(previews.size(), 1u);
  // The previews are keyed by the element's id and not by its node number. Each is a piece of SVG
  // holding the rendered mesh as an inline PNG, and its size is that of s, 50 x 20.
  const std::string fragment = previews["s"];
  EXPECT_NE(fragment.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_NE(fragment.find("width=\"50\" height=\"20\""), std::string::npos);
  VXMSkiaModel none;
  EXPECT_FALSE(none.masterMeshPreviewsJSON().has_value());
}

TEST(ModelPatterns, TilesChildrenAndMarkup) {
  auto m = loaded(kDrawing);
  const std::string a = nid_of(*m, "a");
  // An unknown tile is dots; size 0 is 12; the swatch link goes.
  ASSERT_TRUE(m->masterSetPattern({a}, "fill", "zigzag", std::nullopt, std::nullopt, 0, std::nullopt, 0, 0));
  EXPECT_EQ(m->undoLabel(), "Fill Pattern");
  EXPECT_FALSE(by_id(*m, "a")->has_attr("se:fill-swatch"));
  const std::string fill = by_id(*m, "a")->attr("fill");
  ASSERT_TRUE(fill.starts_with("url(#"));
  const svgscene::Node* pattern = by_id(*m, fill.substr(5, fill.size() - 6));
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->attr("width"), "12");
  EXPECT_EQ(VXMSkiaModel::patternTileMarkup("dots", "#000000", "", 12).value_or("").substr(0, 7), "<circle");
  // An image tile needs a picture. This call and the next differ in the missing picture name as
  // well as the target, and only the one with a name goes through.
  EXPECT_FALSE(m->masterSetPattern({a}, "fill", "image", "#000", "", 10, std::nullopt, 5, 5));
  ASSERT_TRUE(m->masterSetPattern({a}, "stroke", "image", "#000", "", 10, "pic.png", 5, 5));
  EXPECT_EQ(m->undoLabel(), "Stroke Pattern");

  // Element descriptions.
  using Children = std::vector<VXMStrings>;
  // A child is its element name followed by attribute names and values in pairs, so a valid list
  // has an odd length of at least 3; this one has 7. The quote inside the fill value is allowed in
  // a value.
  const Children ok = {{"rect", "width", "2", "height", "2", "fill", "a\"b"}};
  ASSERT_TRUE(m->masterSetPatternChildren(ok, {a}, "fill", 4, 4, "rotate(45)"));
  struct Bad {
    const char* name;
    Children children;
    double w, h;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each row breaks one rule and is otherwise valid, so the refusal can be pinned on that rule.
  // The row with rect and g shows that one bad child refuses the whole list.
  for (const Bad& bad : {Bad{"text", {{"text", "x", "1"}}, 4, 4},
                         {"even entries", {{"rect", "x"}}, 4, 4},
                         {"no attribute", {{"rect"}}, 4, 4},
                         {"an id", {{"rect", "id", "x"}}, 4, 4},
                         {"a colon", {{"rect", "xlink:href", "#a"}}, 4, 4},
                         {"a blank", {{"rect", "x y", "1"}}, 4, 4},
                         {"one bad among good", {{"rect", "x", "1"}, {"g", "x", "1"}}, 4, 4},
                         {"empty", {}, 4, 4},
                         {"height 0", ok, 4, 0},
                         {"infinite width", ok, inf, 4}}) {
    SCOPED_TRACE(bad.name);
    EXPECT_FALSE(m->masterSetPatternChildren(bad.children, {a}, "fill", bad.w, bad.h, std::nullopt));
  }
  // Refused before the nodes are looked at.
  EXPECT_FALSE(m->masterSetPatternChildren(ok, {a}, std::nullopt, 4, 4, std::nullopt));
  expect_undo_all_restores(*m, kDrawing);
}

TEST(ModelPatterns, TileMarkup) {
  EXPECT_FALSE(VXMSkiaModel::patternTileMarkup("image", "#000", "", 10).has_value());
  EXPECT_FALSE(VXMSkiaModel::patternTileMarkup("dots", "#000", "", -1).has_value());
  // NaN needs its own case because every ordered comparison with it is false, so a check like size
  // < 0 lets it pass.
  EXPECT_FALSE(VXMSkiaModel::patternTileMarkup("dots", "#000", "", std::nan("")).has_value());
  // Unlike masterSetPattern, which falls back to dots for the same name, the markup function
  // refuses a kind it does not know. A missing or empty kind is accepted.
  EXPECT_FALSE(VXMSkiaModel::patternTileMarkup("zigzag", "#000", "", 10).has_value());
  EXPECT_EQ(VXMSkiaModel::patternTileMarkup(std::nullopt, std::nullopt, std::nullopt, 10),
            VXMSkiaModel::patternTileMarkup("", "#000000", "", 10));
  const std::string quoted = VXMSkiaModel::patternTileMarkup("grid", "a\"<b>&", "", 8).value_or("");
  // The colour goes into an attribute of the markup, so quotes, angle brackets and ampersands must
  // be escaped or they would end the attribute early.
  EXPECT_NE(quoted.find("a&quot;&lt;b&gt;&amp;"), std::string::npos) << quoted;
  EXPECT_EQ(quoted.find("a\"<b"), std::string::npos);
}

TEST(ModelEffects, ImageEffectsAreReadFromTheElementsOwnFilterOnly) {
  // "vxm_imgfx_ab" contains "vxm_imgfx_a" but is b's filter, not a's.
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title><defs>"
      "<filter id=\"vxm_imgfx_ab\" data-vxm-imgfx='{\"grayscale\":true,\"brightness\":0.25,\"note\":\"x\",\"k\":7}'/>"
      "<filter id=\"vxm_imgfx_a\" data-vxm-imgfx=\"{\"/></defs>"
      "<rect id=\"a\" filter=\"url(#vxm_imgfx_ab)\"/><rect id=\"ab\" filter=\"url(#vxm_imgfx_ab)\"/>"
      "<rect id=\"gone\" filter=\"url(#vxm_imgfx_gone)\"/></g></svg>";
  auto m = loaded(text);
  // The reference of a leads to the filter belonging to ab, and the filter named after a holds
  // broken JSON. Neither may count, so a reads as inactive.
  EXPECT_EQ(m->masterGetImageFilter({nid_of(*m, "a")})["active"], 0);
  EXPECT_EQ(m->masterGetImageFilter({nid_of(*m, "gone")})["active"], 0);  // its filter was deleted
  const json fx = m->masterGetImageFilter({nid_of(*m, "ab")});
  EXPECT_EQ(fx["active"], 1);
  // The stored value is the JSON word true, and it is read back as the number 1, just like effects
  // set through the model.
  EXPECT_EQ(fx["grayscale"], 1);
  EXPECT_EQ(fx["brightness"], 0.25);
  EXPECT_EQ(fx["invert"], 0);
  EXPECT_EQ(fx["k"], 7);              // other numbers are copied
  EXPECT_FALSE(fx.contains("note"));  // texts are not
}

TEST(ModelEffects, FilterReach) {
  struct Row {
    const char* primitives;
    double h, v;
  };
  // The reach is three standard deviations of blur plus the size of the offset, per axis. First
  // row: 3 * 4 + 3 = 15 across and 3 * 2 + 5 = 11 down, the sign of dy dropped. A bare
  // feDropShadow uses the SVG defaults of 2: 3 * 2 + 2 = 8. A single deviation serves both axes,
  // and a blur without one adds nothing; the offset nested in feMerge still counts.
  for (const Row& r : {Row{"<feGaussianBlur stdDeviation='4 2'/><feOffset dx='3' dy='-5'/>", 15, 11},
                       {"<feDropShadow/>", 8, 8}, {"<feGaussianBlur stdDeviation='2,'/>", 6, 6},
                       {"<feGaussianBlur/><feMerge><feOffset dx='1'/></feMerge>", 1, 0}}) {
    SCOPED_TRACE(r.primitives);
    const auto doc = svgscene::parse_svg(std::string("<filter>") + r.primitives + "</filter>");
    double h = 0, v = 0;
    vxm_filter_reach(doc.root.children[0], h, v);
    EXPECT_EQ(h, r.h);
    EXPECT_EQ(v, r.v);
  }
}
