// The gradient presets: the built-in list, the stored JSON (what reads and
// what does not, copied aside before it is replaced), naming and deleting,
// and the chips' fills.
#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "palettes/gradient/gradient_presets.h"
#include "platform/qt/user_defaults.h"

namespace gradientpresetstest {

namespace fs = std::filesystem;
using vxm::palettes::VXMGradientPreset;
using vxm::palettes::VXMGradientPresetStore;

// Each test gets its own temporary folder, deleted when the struct goes out of scope. The defaults
// file lives in it, and the copies of unreadable values are looked for there too, so one test's
// stored presets can't reach another.
struct PresetsFolder {
  fs::path dir;
  PresetsFolder() {
    char tmpl[] = "/tmp/vxm-gradient-presets-XXXXXX";
    // mkdtemp writes the unique suffix into tmpl itself, so this has to be a writable array and
    // not a pointer to a literal.
    dir = mkdtemp(tmpl);
  }
  ~PresetsFolder() {
    // With the error_code overload a failed removal doesn't throw, which inside a destructor would
    // end the whole test run.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string ini() const { return (dir / "defaults.ini").string(); }
  // Matches on the start of the file name, so defaults.ini is not counted. Directory order is
  // unspecified, so index the result only once its size is known to be one.
  std::vector<fs::path> copies() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("vxm.gradient.presets.unreadable-", 0) == 0) out.push_back(e.path());
    return out;
  }
};

// Keeps the store's order, so comparing the result checks order as well as names.
std::vector<std::string> presetNames(const VXMGradientPresetStore& store) {
  std::vector<std::string> out;
  for (const VXMGradientPreset& p : store.presets()) out.push_back(p.name);
  return out;
}

TEST(GradientPresets, TheBuiltInListIsNotWrittenUntilAChange) {
  PresetsFolder f;
  platform::UserDefaults defaults(f.ini());
  VXMGradientPresetStore store(defaults);
  EXPECT_EQ(presetNames(store), (std::vector<std::string>{"White, Black", "Sky Blue", "Orchid", "Sunburst", "Silver"}));
  EXPECT_EQ(store.presets()[3].payload.type, "radial");
  EXPECT_FALSE(store.presets()[3].payload.angle);
  EXPECT_EQ(store.presets()[2].payload.stops[1].opacity, 0);
  // Constructing the store and reading its list leave the key absent; the first add below is what
  // writes it.
  EXPECT_FALSE(defaults.data("vxm.gradient.presets"));
  // Naming: "Gradient <count + 1>", a higher number while the name is taken.
  EXPECT_EQ(store.add({"linear", {}, {}, {}, {}}, "pad").name, "Gradient 6");
  store.add({"linear", {}, {}, {}, {}}, std::nullopt);
  EXPECT_EQ(store.presets().back().name, "Gradient 7");
  // Index 5 is "Gradient 6". Removing it leaves six presets, so the next number tried is 7, which
  // is still taken, and the following add gets "Gradient 8".
  store.remove(store.presets()[5].id);
  EXPECT_EQ(store.add({"linear", {}, {}, {}, {}}, std::nullopt).name, "Gradient 8");
  // Seven presets make the starting number 8, and the clash on plain "Silver" moves it on before
  // it is appended, hence 9 although "Silver 8" is free.
  EXPECT_EQ(store.add({"linear", {}, {}, {}, {}}, std::nullopt, "Silver").name, "Silver 9");
  // Names are compared with case, so "silver" doesn't clash with "Silver".
  EXPECT_EQ(store.add({"linear", {}, {}, {}, {}}, std::nullopt, "silver").name, "silver");
  ASSERT_TRUE(defaults.data("vxm.gradient.presets"));
  // What was saved reads back the same in a new store.
  VXMGradientPresetStore again(defaults);
  EXPECT_EQ(again.presets(), store.presets());
  const nlohmann::json stored = nlohmann::json::parse(*defaults.data("vxm.gradient.presets"));
  EXPECT_EQ(stored[5]["name"], "Gradient 7");
  EXPECT_FALSE(stored[5].contains("spread")) << "a preset without a spread is written without the key";
  EXPECT_EQ(stored[0]["spread"], "pad");
}

TEST(GradientPresets, StoredValuesThatDoNotReadAreCopiedAsideFirst) {
  // An empty array is a valid list and gives no presets, while a value that can't be read gives
  // the five built-in ones. One bad entry or stop makes the whole value unreadable.
  struct Case {
    const char* stored;
    size_t presets;
    bool copied;
  } const cases[] = {
      {"[]", 0, false},
      {R"([{"id":"A","name":"One","payload":{"type":"linear","stops":[]}}])", 1, false},
      {R"([{"id":"A","name":"No payload"}])", 5, true},
      {"not json", 5, true},
      {R"([{"id":"A","name":"Bad stop","payload":{"type":"linear","stops":[{"offset":"x","color":"#fff"}]}}])", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    PresetsFolder f;
    platform::UserDefaults defaults(f.ini());
    // Set before the store is constructed, so that the store meets this value when it loads.
    defaults.set_data("vxm.gradient.presets", c.stored);
    VXMGradientPresetStore store(defaults);
    EXPECT_EQ(store.presets().size(), c.presets);
    EXPECT_EQ(*defaults.data("vxm.gradient.presets"), c.stored) << "untouched until a save";
    const std::vector<fs::path> copies = f.copies();
    ASSERT_EQ(copies.size(), c.copied ? 1u : 0u);
    if (!c.copied) continue;
    EXPECT_EQ(store.keptUnreadableCopy(), copies[0].string());
    std::ifstream in(copies[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.stored) << "the copy holds what was stored";
    // No preset has this id, yet remove still saves, which replaces the unreadable text with the
    // current list.
    store.remove("none");
    EXPECT_NE(*defaults.data("vxm.gradient.presets"), c.stored) << "now saved over";
  }
}

TEST(GradientPresets, DeletingAnIdRemovesEveryPresetWithIt) {
  PresetsFolder f;
  platform::UserDefaults defaults(f.ini());
  defaults.set_data("vxm.gradient.presets",
                    R"([{"id":"A","name":"x","payload":{"type":"linear","stops":[]}},)"
                    R"({"id":"A","name":"y","payload":{"type":"linear","stops":[]}},)"
                    R"({"id":"B","name":"z","payload":{"type":"linear","stops":[]},"spread":"reflect"}])");
  VXMGradientPresetStore store(defaults);
  ASSERT_EQ(store.presets().size(), 3u);
  store.remove("A");
  EXPECT_EQ(presetNames(store), std::vector<std::string>{"z"});
  EXPECT_EQ(store.presets()[0].spread, "reflect");
}

TEST(GradientPresets, ChipsFillByTheKindOfGradient) {
  VXMGradientPayload conical{"conical", {{0, "#fff", 1}, {1, "#000", 1}}, {}, {}, {}};
  // On this 40 by 20 chip both radii are scaled by 20: 0.8 gives 16 and 0.2 gives a focal radius
  // of 4.
  conical.coords = std::map<std::string, double>{{"r0", 0.2}, {"r", 0.8}};
  const QBrush cone = vxm::palettes::gradientPresetFill(conical, 40, 20);
  ASSERT_EQ(cone.gradient()->type(), QGradient::RadialGradient);
  const auto* radial = static_cast<const QRadialGradient*>(cone.gradient());
  EXPECT_DOUBLE_EQ(radial->radius(), 16);
  EXPECT_DOUBLE_EQ(radial->focalRadius(), 4);
  // A zero outer radius is raised to 1, and r0 may be left out.
  conical.coords = std::map<std::string, double>{{"r", 0}};
  EXPECT_DOUBLE_EQ(static_cast<const QRadialGradient*>(vxm::palettes::gradientPresetFill(conical, 40, 20).gradient())->radius(),
                   1);
  const VXMGradientPayload sunburst = VXMGradientPresetStore::builtInPresets()[3].payload;
  EXPECT_DOUBLE_EQ(
      static_cast<const QRadialGradient*>(vxm::palettes::gradientPresetFill(sunburst, 34, 26).gradient())->radius(), 17);
  VXMGradientPayload sweep{"sweep", {}, {}, {}, 4000.0};
  const QBrush turn = vxm::palettes::gradientPresetFill(sweep, 30, 30);
  // Checked first because the static_cast below is valid only for this gradient type. Qt's conical
  // gradient is the one that turns around a point, so it draws "sweep", while "conical" above
  // becomes a radial gradient with a focal radius.
  ASSERT_EQ(turn.gradient()->type(), QGradient::ConicalGradient);
  EXPECT_DOUBLE_EQ(static_cast<const QConicalGradient*>(turn.gradient())->angle(), 3600) << "4000 is taken as 3600";
  // Orchid: opaque pink at the left, clear at the right.
  const VXMGradientPayload orchid = VXMGradientPresetStore::builtInPresets()[2].payload;
  const QBrush ramp = vxm::palettes::gradientPresetFill(orchid, 34, 26);
  const auto* line = static_cast<const QLinearGradient*>(ramp.gradient());
  EXPECT_DOUBLE_EQ(line->start().x(), 0);
  EXPECT_DOUBLE_EQ(line->finalStop().x(), 34);
  EXPECT_EQ(line->stops().front().second.alpha(), 255);
  EXPECT_EQ(line->stops().back().second.alpha(), 0);
}

}  // namespace gradientpresetstest
