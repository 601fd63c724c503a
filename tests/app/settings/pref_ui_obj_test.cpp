/*
 * Runs KDPrefUIObj over a user-defaults store whose file lies in a temporary folder. Tests that
 * need earlier contents write them through one UserDefaults in an inner block, then open a second
 * on the same path for the object under test. The results are looked for in three places: the
 * object's settings, its own store, and a fresh store opened on the file. The cases go from an
 * empty store and a readable value, through changes and their signal, to an unreadable value that
 * is copied aside or cannot be.
 */
#include <gtest/gtest.h>

#include "app/settings/pref_ui_obj.h"
#include "platform/platform_test_util.h"
#include "platform/qt/user_defaults.h"

namespace vxm {
namespace {

namespace fs = std::filesystem;

// The unknown key and the null are here to be dropped when the value is encoded again, and the
// integer 14 comes back as 14.0.
constexpr const char* kValid =
    R"({"units":"cm","view_rulers":false,"x_unknown":1,"view_wireframes":false,"pixel_perfect":true,)"
    R"("round_corners_radius":null,"font_size_text":14})";

class PrefTest : public ::testing::Test {
 protected:
  std::string store() const { return (tmp_.path() / "defaults.ini").string(); }
  std::vector<fs::path> kept_aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp_.path()))
      if (e.path().filename().string().starts_with("settings.unreadable-")) out.push_back(e.path());
    // A directory iterator gives its entries in no set order; sorting lets a test index the
    // result.
    std::sort(out.begin(), out.end());
    return out;
  }
  test::TempFolder tmp_;
};

TEST_F(PrefTest, AnEmptyStoreGivesTheDefaultsAndWritesNothing) {
  platform::UserDefaults defaults(store());
  KDPrefUIObj pref(defaults);
  pref.load_pref();
  EXPECT_EQ(pref.settings(), KDSettings{});
  EXPECT_FALSE(defaults.contains("settings"));
  // Loading must not even create the file, let alone the key.
  EXPECT_FALSE(fs::exists(store()));
}

TEST_F(PrefTest, AValidValueLoadsAndIsWrittenBackInTheEncodersForm) {
  {
    platform::UserDefaults defaults(store());
    defaults.set_data("settings", kValid);
  }
  platform::UserDefaults defaults(store());
  KDPrefUIObj pref(defaults);
  pref.load_pref();
  EXPECT_EQ(pref.settings().units, "cm");
  EXPECT_FALSE(pref.settings().view_rulers);
  EXPECT_EQ(pref.settings().font_size_text, 14.0);
  // Unknown keys and nulls are gone from the stored value.
  EXPECT_EQ(defaults.data("settings"), encode_settings(pref.settings()));
  // A fresh store on the same path shows that the new text reached the file. The keys are in the
  // encoder's order: units came first in kValid and now follows pixel_perfect.
  EXPECT_EQ(platform::UserDefaults(store()).data("settings"),
            R"({"view_rulers":false,"view_wireframes":false,"pixel_perfect":true,"units":"cm","font_size_text":14.0})");
}

TEST_F(PrefTest, EveryChangeSavesTheWholeValueAfterPublishingIt) {
  platform::UserDefaults defaults(store());
  KDPrefUIObj pref(defaults);
  // An empty element means that the key was still missing when the signal came.
  std::vector<std::optional<std::string>> stored_when_published;
  QObject::connect(&pref, &KDPrefUIObj::settingsChanged,
                   [&] { stored_when_published.push_back(defaults.data("settings")); });
  KDSettings s = pref.settings();
  s.units = "mm";
  pref.setSettings(s);
  s.pixel_perfect = false;
  pref.setSettings(s);
  ASSERT_EQ(stored_when_published.size(), 2u);
  // Only the first entry can show the order this way: by the second change the store already holds
  // the first one's save.
  EXPECT_FALSE(stored_when_published[0]) << "published before it is saved";
  const KDSettings saved = decode_settings(*platform::UserDefaults(store()).data("settings"));
  EXPECT_EQ(saved.units, "mm");
  EXPECT_FALSE(saved.pixel_perfect);
}

TEST_F(PrefTest, AnUndecodableValueIsKeptAsideAndTheDefaultsStay) {
  // Well-formed JSON with one value of the wrong type: the number 7 for units is enough to have
  // the whole value refused.
  const std::string corrupt = R"({"view_rulers":true,"view_wireframes":false,"pixel_perfect":true,"units":7})";
  {
    platform::UserDefaults defaults(store());
    defaults.set_data("settings", corrupt);
  }
  platform::UserDefaults defaults(store());
  KDPrefUIObj pref(defaults);
  pref.load_pref();
  pref.load_pref();  // a second load keeps a second copy, never replacing the first
  EXPECT_EQ(pref.settings(), KDSettings{});
  const auto kept = kept_aside();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].filename().string().ends_with(".json"));
  EXPECT_NE(kept[0], kept[1]);
  for (const auto& k : kept) {
    EXPECT_EQ(test::slurp(k), corrupt);
    const auto lines = test::logged("ERR load_pref ");
    // Both copies are logged with the same reason, so the path at the end of the line ties each
    // line to its copy, and each must have exactly one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                              return l.find("\"units\" is not a text") != std::string::npos &&
                                     l.ends_with("the stored value was kept in " + k.string());
                            }),
              1);
  }
  EXPECT_EQ(defaults.data("settings"), corrupt) << "stays until a change";

  // The first change replaces it with the defaults plus that change.
  KDSettings s = pref.settings();
  s.units = "pc";
  pref.setSettings(s);
  // Starts from fresh defaults, so the comparison fails if a value that differs from its default
  // came over from the corrupt text.
  KDSettings want;
  want.units = "pc";
  EXPECT_EQ(decode_settings(*platform::UserDefaults(store()).data("settings")), want);
}

TEST_F(PrefTest, WhenTheValueCannotBeKeptAsideNothingReplacesIt) {
  const std::string corrupt = "not json at all";
  {
    platform::UserDefaults defaults(store());
    defaults.set_data("settings", corrupt);
  }
  platform::UserDefaults defaults(store());
  KDPrefUIObj pref(defaults);
  {
    // The disk is full while the copy is made.
    test::FileSizeLimit full(1);
    pref.load_pref();
  }
  EXPECT_TRUE(kept_aside().empty());
  KDSettings s = pref.settings();
  s.units = "mm";
  pref.setSettings(s);
  EXPECT_EQ(pref.settings().units, "mm") << "the value still changes in this run";
  EXPECT_EQ(platform::UserDefaults(store()).data("settings"), corrupt);
  // The failed load and the change after it together give one such line.
  EXPECT_EQ(test::logged("could not be kept aside").size(), 1u);
}

}  // namespace
}  // namespace vxm
