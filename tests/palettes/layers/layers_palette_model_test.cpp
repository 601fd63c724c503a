// What the Layers palette shows, without widgets: the row size and its
// metrics, the list's rows, an object row's states and help texts, the menu's
// titles and enabling, and Locate Object's target.
#include <gtest/gtest.h>

#include "palettes/layers/layers_palette_model.h"
#include "platform/qt/user_defaults.h"
#include "tests/palettes/layers/layers_test_util.h"

using vxm::layers::kRowSizeKey;
using vxm::layers::layerHasSelection;
using vxm::layers::layerTargetHelp;
using vxm::layers::listRows;
using vxm::layers::locateTarget;
using vxm::layers::menuItems;
using vxm::layers::objectLockHelp;
using vxm::layers::objectRowState;
using vxm::layers::rowMetrics;
using vxm::layers::rowSizeText;
using vxm::layers::storedRowSize;
using vxm::layers::storeRowSize;
using vxm::layers::VXMLayersListRow;
using vxm::layers::VXMLayersMenuItem;
using vxm::layers::VXMLayersMenuState;
using vxm::layers::VXMLayersRowMetrics;
using vxm::layers::VXMLayersRowSize;
using vxm::layers::VXMLocateTarget;
using vxm::layers::VXMObjectRowState;
using layerstest::layer;
using layerstest::object;

TEST(LayersPaletteModel, RowSizesAreStoredAsTheirExactTexts) {
  platform::UserDefaults d("");
  EXPECT_EQ(storedRowSize(d), VXMLayersRowSize::medium) << "absent";
  // The match is exact, capital letters included, and an unknown or empty text falls back to
  // medium instead of failing.
  for (const char* text : {"Large", "huge", ""}) {
    d.set_string(kRowSizeKey, text);
    EXPECT_EQ(storedRowSize(d), VXMLayersRowSize::medium) << text;
  }
  storeRowSize(d, VXMLayersRowSize::small);
  EXPECT_EQ(d.string(kRowSizeKey), "small");
  EXPECT_EQ(storedRowSize(d), VXMLayersRowSize::small);
  struct Case {
    VXMLayersRowSize size;
    // Layer thumbnail width and height, object thumbnail width and height, then the layer inset,
    // in the order compared below.
    int lw, lh, ow, oh, inset;
  };
  for (const Case& c : {Case{VXMLayersRowSize::small, 20, 15, 17, 13, 1}, Case{VXMLayersRowSize::medium, 26, 20, 22, 17, 3},
                        Case{VXMLayersRowSize::large, 36, 27, 30, 23, 5}}) {
    const VXMLayersRowMetrics m = rowMetrics(c.size);
    // Compared as one list, so a mismatch prints all five numbers of the row size together.
    EXPECT_EQ(std::vector<int>({m.layerThumbWidth, m.layerThumbHeight, m.objectThumbWidth, m.objectThumbHeight, m.layerInset}),
              std::vector<int>({c.lw, c.lh, c.ow, c.oh, c.inset}))
        << rowSizeText(c.size);
  }
}

TEST(LayersPaletteModel, RowsStatesAndHelpTexts) {
  VXMLayer top = layer("Top");
  VXMLayerObject frame = object("f");
  frame.pair_id = "t";
  frame.label = "Area Text";
  VXMLayerObject group = object("g", {object("a"), object("b", {object("deep")})});
  // b is hidden by itself, so its child must carry the inherited mark. It is set by hand here
  // because these rows do not come from the parse.
  group.children[1].visible = false;
  group.children[1].children[0].parent_hidden = true;
  top.objects = {group, frame};
  std::vector<VXMLayer> layers = {top, layer("Empty")};

  using K = VXMLayersListRow::Kind;
  // Writes a list of rows as one text: L for a layer, - for a divider, and an object's id followed
  // by its depth, so "deep2" is the row "deep" two levels down.
  auto kinds = [](const std::vector<VXMLayersListRow>& rows) {
    std::string s;
    for (const VXMLayersListRow& r : rows)
      s += r.kind == K::layer ? "L" : r.kind == K::divider ? "-" : r.object->id + std::to_string(r.depth);
    return s;
  };
  // The second argument names the open layers and the third the open groups. With both empty, each
  // layer gives its own row and a divider.
  EXPECT_EQ(kinds(listRows(layers, {}, {})), "L-L-");
  EXPECT_EQ(kinds(listRows(layers, {"Top", "Empty"}, {})), "L-g0f0-L-") << "no second divider for a layer without objects";
  // Children follow their group directly and one level deeper; f comes after everything in g
  // because it is g's next sibling.
  EXPECT_EQ(kinds(listRows(layers, {"Top"}, {"g", "b"})), "L-g0a1b1deep2f0-L-");

  EXPECT_TRUE(layerHasSelection(top, {"deep"})) << "nested two groups deep";
  // The text t has no row, but it counts through the pair_id of the frame f.
  EXPECT_TRUE(layerHasSelection(top, {"t"}));
  EXPECT_FALSE(layerHasSelection(top, {"x"}));

  const VXMObjectRowState f = objectRowState(frame, top, {"t"});
  EXPECT_TRUE(f.selected) << "its partner selected";
  EXPECT_EQ(f.name, "Area Text");
  EXPECT_EQ(f.eyeHelp, "Hide Area Text");
  EXPECT_EQ(f.targetHelp, "Select Area Text (\u21E7-click to add to the selection)");
  const VXMObjectRowState deep = objectRowState(group.children[1].children[0], top, {});
  // A row without a label is named by its tag in angle brackets.
  EXPECT_EQ(deep.name, "<rect>");
  EXPECT_TRUE(deep.eyeInherited);
  // The row's own flag is still on; the inherited hiding alone is enough for it not to be shown.
  EXPECT_FALSE(deep.shown);
  EXPECT_EQ(deep.eyeHelp, "Hidden with its parent");
  const VXMObjectRowState b = objectRowState(group.children[1], top, {});
  EXPECT_EQ(b.eyeHelp, "Show <g>");
  // The layer's own flags reach the row through this argument. The parse leaves top-level rows of
  // a hidden or locked layer unmarked, so the state has to combine both sources; the frame itself
  // is neither hidden nor locked.
  VXMLayer hidden = layer("H", false, false, true);
  const VXMObjectRowState inHidden = objectRowState(frame, hidden, {});
  EXPECT_TRUE(inHidden.eyeInherited);
  EXPECT_EQ(inHidden.eyeHelp, "Hidden with its parent");
  EXPECT_TRUE(inHidden.lockInherited);
  EXPECT_EQ(inHidden.lockHelp, "Locked with its parent");
  EXPECT_EQ(objectLockHelp(true, false, ""), "Unlock ");
  EXPECT_EQ(layerTargetHelp("A"), "Select all objects in A (\u21E7-click to add to the selection)");
}

TEST(LayersPaletteModel, TheMenusTitlesAndEnabling) {
  // Looks an item up by its exact title. A title that is missing is reported, and an empty item is
  // returned so that the remaining checks still run.
  auto item = [](const std::vector<VXMLayersMenuItem>& items, const std::string& title) {
    for (const VXMLayersMenuItem& i : items)
      if (i.title == title) return i;
    ADD_FAILURE() << "no item " << title;
    return VXMLayersMenuItem{};
  };
  VXMLayersMenuState none;
  // Without a current layer the titles fall back to the word "Layer", which the first group of
  // checks relies on.
  none.layers = 2;
  none.anyVisible = true;
  const std::vector<VXMLayersMenuItem> a = menuItems(none);
  ASSERT_EQ(a.size(), 28u);
  for (const char* title : {"Duplicate \"Layer\"", "Delete \"Layer\"", "Options for \"Layer\"\u2026"})
    EXPECT_FALSE(item(a, title).enabled) << "no current layer: " << title;
  for (const char* title : {"New Sublayer\u2026", "Collect in New Layer", "Release to Layers", "Template",
                            "Outline All Layers", "Paste Remembers Layers"})
    EXPECT_FALSE(item(a, title).enabled) << "never: " << title;
  // anyVisible picks the title as well as the action: with it set the item hides all layers, and
  // without it the same item reads "Show All Layers".
  EXPECT_TRUE(item(a, "Hide All Layers").enabled);
  EXPECT_FALSE(item(a, "Locate Object").enabled);
  // showPreviews was not set here, so this also fixes its default as on.
  EXPECT_TRUE(item(a, "Show Previews").checkable && item(a, "Show Previews").checked);

  VXMLayersMenuState one;
  one.current = "Only";
  // With a single layer, deleting, merging, flattening and reversing are disabled, while
  // duplicating needs only a current layer. Of the lock flags just anyUnlocked is set, so there is
  // nothing to unlock.
  one.layers = 1;
  one.anyUnlocked = true;
  one.hasSelection = true;
  one.showPreviews = false;
  const std::vector<VXMLayersMenuItem> b = menuItems(one);
  EXPECT_TRUE(item(b, "Duplicate \"Only\"").enabled);
  for (const char* title : {"Delete \"Only\"", "Merge Selected", "Flatten Artwork", "Reverse Order", "Unlock All Layers"})
    EXPECT_FALSE(item(b, title).enabled) << title;
  EXPECT_TRUE(item(b, "Show All Layers").enabled) << "no layer visible: the item shows them";
  EXPECT_TRUE(item(b, "Locate Object").enabled);
  EXPECT_FALSE(item(b, "Show Previews").checked);
}

TEST(LayersPaletteModel, LocateObjectGoesToTheFirstSelectedIdOnly) {
  VXMLayer top = layer("Top");
  top.objects = {object("g1", {object("g2", {object("k")})})};
  VXMLayer low = layer("Low");
  low.objects = {object("m")};
  const std::vector<VXMLayer> layers = {top, low};
  const std::optional<VXMLocateTarget> k = locateTarget(layers, {"k", "m"});
  ASSERT_TRUE(k);
  EXPECT_EQ(k->id, "k");
  EXPECT_EQ(k->layer, 0u);
  // The groups around the object run from the outermost inwards, which is the order in which they
  // have to be opened to reach its row.
  EXPECT_EQ(k->groups, (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(locateTarget(layers, {"m"})->groups, std::vector<std::string>());
  // "a-not-listed" sorts before "m". The search does not go on to the next id, although m does
  // have a row.
  EXPECT_FALSE(locateTarget(layers, {"a-not-listed", "m"})) << "the first id in order is not listed: nothing";
  EXPECT_FALSE(locateTarget(layers, {}));
}
