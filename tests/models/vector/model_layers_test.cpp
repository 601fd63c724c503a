// Layers and the current layer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"

using namespace vxmtest;
using nlohmann::json;

namespace {

// Three layers in document order, so the first is the bottom one while the JSON lists it last. The
// titles leave a gap at "Layer 2" for the naming test. Layer commands go by title and not by id,
// and each layer holds one rect.
constexpr const char* kThree =
    "<svg xmlns=\"http://www.w3.org/2000/svg\">"
    "<g id=\"l1\"><title>Layer 1</title><rect id=\"a\" width=\"1\" height=\"1\"/></g>"
    "<g id=\"l3\"><title>Layer 3</title><rect id=\"b\" width=\"1\" height=\"1\"/></g>"
    "<g id=\"top\"><title>Top</title><rect id=\"c\" width=\"1\" height=\"1\"/></g>"
    "</svg>";

// Returns the layer names with the topmost first. No current layer is passed because only the
// order matters; value() throws when the model gives no JSON, which fails the calling test.
std::vector<std::string> names_top_down(VXMSkiaModel& m) {
  std::vector<std::string> out;
  for (const json& l : json::parse(m.masterLayersJSONWithCurrentLayer(std::nullopt).value())) out.push_back(l["name"]);
  return out;
}

}  // namespace

TEST(ModelLayers, JsonListsTopFirstWithPaletteColours) {
  auto m = loaded(kThree);
  const json layers = json::parse(m->masterLayersJSONWithCurrentLayer("Layer 3").value());
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0]["name"], "Top");
  // Palette colours are dealt from the bottom up: Layer 1 has the first, Layer 3 the second and
  // Top the third. A layer's own colour, set further down, replaces its palette colour.
  EXPECT_EQ(layers[0]["color"], "#3BA84F");
  EXPECT_EQ(layers[1]["color"], "#E03B3B");
  EXPECT_EQ(layers[2]["color"], "#4F80FF");
  // The layer marked current is the one named in the argument; the test has not set a current
  // layer in the model.
  EXPECT_EQ(layers[1]["current"], true);
  EXPECT_EQ(layers[0]["current"], false);
  ASSERT_TRUE(m->masterLayerSetColor("Top", "#123456"));
  EXPECT_EQ(json::parse(m->masterLayersJSONWithCurrentLayer("").value())[0]["color"], "#123456");
}

TEST(ModelLayers, CreateTakesTheFirstFreeNumberAndBecomesCurrent) {
  auto m = loaded(kThree);
  ASSERT_TRUE(m->masterLayerCreate(std::nullopt));
  EXPECT_EQ(m->undoLabel(), "Create Layer");
  // Layer 1 and Layer 3 are taken, so the gap at 2 is filled; counting the layers would have given
  // 4. The new layer goes on top.
  EXPECT_EQ(names_top_down(*m).front(), "Layer 2");
  EXPECT_EQ(m->masterCurrentLayerName(), "Layer 2");
  const auto nid = m->masterCreateShape("rect", std::nullopt, 0, 0, 1, 1);
  ASSERT_TRUE(nid);
  // The layer's id is its name with the blank turned into an underscore. The new shape is its last
  // child, which shows that drawing goes into the layer just made current.
  EXPECT_EQ(by_id(*m, "Layer_2")->children.back().attr("data-vxm-nid"), *nid);
  expect_undo_all_restores(*m, kThree);
}

TEST(ModelLayers, RenameMoveMergeAndCloneKeepTheCurrentLayerInStep) {
  auto m = loaded(kThree);
  ASSERT_TRUE(m->masterSetCurrentLayer("Layer 3"));
  EXPECT_FALSE(m->masterSetCurrentLayer("nope"));
  EXPECT_FALSE(m->masterLayerRename("Layer 3", "Top"));  // taken
  ASSERT_TRUE(m->masterLayerRename("Layer 3", "Middle"));
  EXPECT_EQ(m->undoLabel(), "Rename Layer");
  EXPECT_EQ(m->masterCurrentLayerName(), "Middle");

  // The number counts steps upward and is cut off at the top: 5 steps from the middle of three
  // layers end in first place. Once there, one more step or 0 steps would change nothing, and both
  // refuse.
  ASSERT_TRUE(m->masterLayerMove("Middle", 5));
  EXPECT_EQ(m->undoLabel(), "Move Layer");
  EXPECT_EQ(names_top_down(*m), (std::vector<std::string>{"Middle", "Top", "Layer 1"}));
  EXPECT_FALSE(m->masterLayerMove("Middle", 1));
  EXPECT_FALSE(m->masterLayerMove("Middle", 0));

  ASSERT_TRUE(m->masterLayerClone("Layer 1", "Copy"));
  EXPECT_EQ(m->undoLabel(), "Duplicate Layer");
  // The copy goes directly above its source, not on top of the stack, and becomes the current
  // layer.
  EXPECT_EQ(names_top_down(*m), (std::vector<std::string>{"Middle", "Top", "Copy", "Layer 1"}));
  EXPECT_EQ(m->masterCurrentLayerName(), "Copy");
  const svgscene::Node* copy = by_id(*m, "a");
  ASSERT_NE(copy, nullptr);  // the source keeps its id, the copy has a fresh one

  ASSERT_TRUE(m->masterLayerMergeDown("Copy"));
  EXPECT_EQ(m->undoLabel(), "Merge Layer");
  // Merging down removes the current layer Copy, so the layer that received its content, the one
  // right below it, becomes current. The bottom layer has nothing below it and refuses.
  EXPECT_EQ(m->masterCurrentLayerName(), "Layer 1");
  EXPECT_FALSE(m->masterLayerMergeDown("Layer 1"));

  ASSERT_TRUE(m->masterLayerMergeAll());
  EXPECT_EQ(m->undoLabel(), "Merge all Layers");
  // Merging everything keeps the name of the bottom layer.
  EXPECT_EQ(names_top_down(*m), (std::vector<std::string>{"Layer 1"}));
  EXPECT_FALSE(m->masterLayerMergeAll());
  EXPECT_FALSE(m->masterLayerDelete("Layer 1"));  // the only layer
  expect_undo_all_restores(*m, kThree);
}

TEST(ModelLayers, DeleteOptionsVisibilityLockAndReverse) {
  auto m = loaded(kThree);
  ASSERT_TRUE(m->masterSetCurrentLayer("Top"));
  ASSERT_TRUE(m->masterLayerDelete("Top"));
  EXPECT_EQ(m->undoLabel(), "Delete Layer");
  // The deleted layer was the current one, so the topmost of the remaining layers takes over and
  // the model is not left pointing at a name that is gone.
  EXPECT_EQ(m->masterCurrentLayerName(), "Layer 3");
  EXPECT_FALSE(m->masterLayerDelete(std::nullopt));

  ASSERT_TRUE(m->masterSetCurrentLayer("Layer 3"));
  // A taken name does not refuse the whole call: the colour, visibility and lock are still applied
  // in one step, and the current layer keeps its name.
  ASSERT_TRUE(m->masterLayerSetOptions("Layer 3", "Layer 1", "#00ff00", false, true));
  EXPECT_EQ(m->undoLabel(), "Layer Options");
  const json after = json::parse(m->masterLayersJSONWithCurrentLayer("Layer 3").value());
  EXPECT_EQ(after[0]["name"], "Layer 3");  // the taken name was skipped
  EXPECT_EQ(after[0]["color"], "#00ff00");
  EXPECT_EQ(after[0]["visible"], false);
  EXPECT_EQ(after[0]["locked"], true);
  EXPECT_EQ(m->masterCurrentLayerName(), "Layer 3");

  EXPECT_TRUE(m->masterLayerSetVisible("Layer 1", false));
  EXPECT_EQ(m->undoLabel(), "Layer Visibility");
  EXPECT_TRUE(m->masterLayerSetLocked("Layer 1", true));
  EXPECT_EQ(m->undoLabel(), "Layer Lock");
  EXPECT_FALSE(m->masterLayerSetVisible("nope", true));
  ASSERT_TRUE(m->masterLayersReverse());
  EXPECT_EQ(m->undoLabel(), "Reverse Layer Order");
  // Top was deleted above, so two layers are left and the reversal swaps them.
  EXPECT_EQ(names_top_down(*m), (std::vector<std::string>{"Layer 1", "Layer 3"}));
  expect_undo_all_restores(*m, kThree);
}

// In a drawing that names the SVG namespace by a prefix alone, a bare g is
// in no namespace and readers draw nothing inside it: the layers the model
// makes (around loose content, and new ones) take the root's prefix.
TEST(ModelLayers, LayersOfAPrefixedDrawingTakeItsPrefix) {
  const std::string drawing =
      R"x(<svg:svg xmlns:svg="http://www.w3.org/2000/svg" viewBox="0 0 9 9"><svg:rect id="r" width="9" height="9"/>)x"
      R"x(</svg:svg>)x";
  auto m = loaded(drawing);
  // The drawing has a loose rect and no group, yet there is a current layer right after loading:
  // the one the model put around the rect.
  const VXMOptString current = m->masterCurrentLayerName();
  ASSERT_TRUE(current.has_value());
  ASSERT_TRUE(m->masterLayerRename(current, "Art"));
  ASSERT_TRUE(m->masterLayerCreate(std::string("Top")));
  const std::string saved = m->serializeMasterForSave().value_or("");
  EXPECT_NE(saved.find(R"x(<svg:g><se:title>Art</se:title><svg:rect id="r")x"), std::string::npos) << saved;
  // Searching for "<g" catches a bare group anywhere in the text, including the new empty layer,
  // and does not match "<svg:g".
  EXPECT_EQ(saved.find("<g"), std::string::npos) << saved;
}
