// The brushes and hatch palettes' stores as the drawing engine feeds them:
// user brushes named after the library's count (raised past taken names)
// and saved under their key; the hatch definition adopted from the drawing
// with a fresh id, and saved.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "app/controller/palette_models.h"
#include "platform/qt/user_defaults.h"

TEST(AssetStores, UserBrushesFromDefinitions) {
  platform::UserDefaults defaults("");
  // A stored library: a brush named "Brush 2" and an entry that is no brush.
  VXMBrushDef stored;
  stored.id = "old";
  stored.name = "Brush 2";
  stored.markup = "<circle/>";
  defaults.set_data("VXMUserBrushes", nlohmann::json::array({nlohmann::json::parse(stored.toJSON().dump()),
                                                             nlohmann::json{{"id", 5}}})
                                          .dump());
  VXMBrushesStore store(defaults);
  auto userBrushes = [](const VXMBrushesStore& s) {
    std::vector<VXMBrushDef> out;
    for (const VXMBrushDef& b : s.brushes())
      if (!b.preset) out.push_back(b);
    return out;
  };
  ASSERT_EQ(userBrushes(store).size(), 1u);

  const nlohmann::json definition = {{"markup", "<rect/>"}, {"markups", {"<rect/>", ""}}, {"defs", "<defs/>"},
                                     {"x", 1}, {"y", 2}, {"w", 3.5}, {"h", 4}, {"count", 1}};
  EXPECT_TRUE(store.addDefinedBrush(definition));
  EXPECT_TRUE(store.addDefinedBrush(definition));
  ASSERT_EQ(userBrushes(store).size(), 3u);
  const VXMBrushDef made = userBrushes(store)[1];
  EXPECT_EQ(made.name, "Brush 3") << "two brushes make 2, which is taken";
  EXPECT_EQ(userBrushes(store)[2].name, "Brush 4");
  EXPECT_EQ(made.markup, "<rect/>");
  EXPECT_TRUE(made.markups.empty()) << "one alternative artwork is no list";
  EXPECT_EQ(made.defs, "<defs/>");
  EXPECT_EQ(std::vector<double>({made.x, made.y, made.w, made.h}), std::vector<double>({1, 2, 3.5, 4}));
  EXPECT_FALSE(made.id.empty());
  EXPECT_NE(made.id, userBrushes(store)[2].id);
  EXPECT_FALSE(made.preset);

  // Nothing for a definition without artwork or with a box that is not finite.
  for (const nlohmann::json& refused :
       {nlohmann::json{{"markup", ""}}, nlohmann::json{{"markup", 5}}, nlohmann::json::array({"<rect/>"}),
        nlohmann::json{{"markup", "<rect/>"}, {"w", INFINITY}}, nlohmann::json{{"markup", "<rect/>"}, {"x", NAN}}})
    EXPECT_FALSE(store.addDefinedBrush(refused)) << refused.dump();
  EXPECT_EQ(userBrushes(store).size(), 3u);

  // The library was saved: another store on the same defaults reads it.
  VXMBrushesStore again(defaults);
  ASSERT_EQ(userBrushes(again).size(), 3u);
  EXPECT_EQ(userBrushes(again)[2], userBrushes(store)[2]);
}

TEST(AssetStores, TheHatchDefinitionIsAdoptedAndSaved) {
  platform::UserDefaults defaults("");
  VXMHatchStore store(&defaults);
  int changes = 0;
  QObject::connect(&store, &VXMHatchStore::changed, [&] { ++changes; });

  for (const nlohmann::json& ignored : {nlohmann::json{{"markup", ""}}, nlohmann::json{{"markup", 3}},
                                        nlohmann::json::array()})
    store.adoptDefinition(ignored);
  EXPECT_EQ(store.def, VXMHatchStore::blankDefinition());
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(defaults.contains("VXMHatchFillDefinition"));

  store.adoptDefinition({{"markup", "<h/>"}, {"markups", {"<a/>", ""}}, {"x", 1}, {"w", 5}, {"count", 3},
                         {"angle", 9}, {"id", "drawing"}});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(store.def.markup, "<h/>");
  EXPECT_EQ(store.def.markups, std::vector<std::string>{"<a/>"});
  EXPECT_EQ(store.def.x, 1);
  EXPECT_EQ(store.def.w, 5);
  EXPECT_EQ(store.def.count, 3);
  EXPECT_EQ(store.def.angle, 0) << "only the artwork, its box and count are taken; the layout is kept";
  EXPECT_NE(store.def.id, "drawing");
  EXPECT_FALSE(store.def.id.empty());
  EXPECT_EQ(VXMHatchDef::fromJSONText(defaults.data("VXMHatchFillDefinition").value_or("")), store.def);

  const std::string first = store.def.id;
  store.adoptDefinition({{"markup", "<h2/>"}});
  EXPECT_NE(store.def.id, first);
  EXPECT_EQ(store.def.count, 1);
  EXPECT_EQ(VXMHatchDef::fromJSONText(defaults.data("VXMHatchFillDefinition").value_or(""))->markup, "<h2/>");
}
