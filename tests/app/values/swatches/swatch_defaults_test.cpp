// The default swatches and the seeding of a loaded library (legacy names,
// folded repeats, tombed defaults, re-parented tints), the ink swatches of
// PDF documents and the three stable orderings.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/values/swatches/swatches_vm.h"

namespace {

// Leaves c, m, y and k unset, which makes the result an RGB swatch.
VXMSwatch defaultsTestOf(std::string id, std::string name, std::string hex) {
  VXMSwatch s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.hex = std::move(hex);
  return s;
}

// The hex is a fixed #000000, not worked out from the four values, so tests using this should
// check names, ids or CMYK. All four values are needed for a process swatch.
VXMSwatch defaultsTestCMYK(std::string id, std::string name, double c, double m, double y, double k) {
  VXMSwatch s = defaultsTestOf(std::move(id), std::move(name), "#000000");
  s.c = c, s.m = m, s.y = y, s.k = k;
  return s;
}

std::vector<std::string> defaultsTestNames(const std::vector<VXMSwatch>& list) {
  std::vector<std::string> out;
  for (const VXMSwatch& s : list) out.push_back(s.name);
  return out;
}

// The first exact match, case included, or null. The pointer leads into the caller's vector, so
// that vector must outlive it and must not grow meanwhile.
const VXMSwatch* defaultsTestFind(const std::vector<VXMSwatch>& list, const std::string& name) {
  for (const VXMSwatch& s : list)
    if (s.name == name) return &s;
  return nullptr;
}

TEST(SwatchDefaults, EmptyLibrarySeedsTheFortyOneInTableOrder) {
  const std::vector<VXMSwatch> seeded = VXMSwatchesVM::seedDefaultSwatches({}, {});
  ASSERT_EQ(seeded.size(), 41u);
  const std::vector<std::string> names = defaultsTestNames(seeded);
  // Relies on the ASSERT above: with fewer than 16 names the range would run past the end.
  const std::vector<std::string> head(names.begin(), names.begin() + 16);
  EXPECT_EQ(head, (std::vector<std::string>{"[None]", "[Registration]", "White", "Black", "Black 80%", "Black 60%",
                                            "Black 40%", "Black 20%", "Cyan", "Magenta", "Yellow", "Yellow 75%",
                                            "Yellow 50%", "Yellow 25%", "Red", "Green"}));
  EXPECT_EQ(seeded.back().name, "Azure 25%");
  // Every tint names its base's new id; RGB Red has no tints, CMYK Red has.
  for (const VXMSwatch& s : seeded)
    if (s.isTint()) {
      const VXMSwatch* base = nullptr;
      for (const VXMSwatch& b : seeded)
        if (b.id == *s.parentId) base = &b;
      ASSERT_NE(base, nullptr) << s.name;
      // rfind with position 0 can match only at the start, so this asks whether the name begins
      // with the base's name and a space, as "Black 80%" does with "Black ".
      EXPECT_EQ(s.name.rfind(base->name + " ", 0), 0u) << s.name;
    }
  EXPECT_FALSE(seeded[14].isProcess()) << "the RGB Red";
  EXPECT_EQ(seeded[14].hex, "#FF0000");
  EXPECT_TRUE(seeded[17].isProcess()) << "the CMYK Red after the RGB Blue";
  EXPECT_EQ(seeded[18].name, "Red 75%");
  // Black has k = 100, and 80 % of that is 80.
  EXPECT_EQ(seeded[4].k, 80) << "Black 80% scales the base's CMYK";
  // A set drops repeats, so a size of 41 means that no two swatches share an id.
  std::set<std::string> ids;
  for (const VXMSwatch& s : seeded) ids.insert(s.id);
  EXPECT_EQ(ids.size(), 41u) << "fresh ids";
}

TEST(SwatchDefaults, ALibraryHoldingEveryDefaultComesBackEqual) {
  std::vector<VXMSwatch> library = VXMSwatchesVM::defaultSwatches();
  for (VXMSwatch& s : library) s.id = "lib-" + s.id;  // other ids
  // The parents need the same prefix as the ids; otherwise the tints would point at ids that no
  // swatch in the library has.
  for (VXMSwatch& s : library)
    if (s.parentId) *s.parentId = "lib-" + *s.parentId;
  // Matching a default by its hex has to ignore case. The cast is needed because tolower is
  // undefined for negative char values.
  for (VXMSwatch& s : library)
    if (!s.isProcess()) for (char& c : s.hex) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Equality covers order, ids and the lower-case hex: a default found in the library is neither
  // added again nor rewritten.
  EXPECT_EQ(VXMSwatchesVM::seedDefaultSwatches(library, {}), library);
}

TEST(SwatchDefaults, TombsKeepDefaultsOut) {
  VXMSwatch yellow = defaultsTestCMYK("", "Yellow", 0, 0, 100, 0);
  // Taken from the default itself instead of being spelled out, so the test follows identityKeys
  // if the form of the keys changes.
  std::vector<std::string> yellowKeys;
  for (const VXMSwatch& d : VXMSwatchesVM::defaultSwatches())
    if (d.name == "Yellow") yellowKeys = d.identityKeys();
  const std::set<std::string> tombs(yellowKeys.begin(), yellowKeys.end());
  const std::vector<VXMSwatch> seeded = VXMSwatchesVM::seedDefaultSwatches({}, tombs);
  // 41 less 4. The tombs hold only Yellow's own keys; its 75 %, 50 % and 25 % tints go because
  // their base is not there.
  EXPECT_EQ(seeded.size(), 37u) << "Yellow and its three tints left out";
  EXPECT_FALSE(defaultsTestFind(seeded, "Yellow"));
  EXPECT_FALSE(defaultsTestFind(seeded, "Yellow 50%"));

  const std::vector<VXMSwatch> noRed = VXMSwatchesVM::seedDefaultSwatches({}, {"#FF0000"});
  int reds = 0;
  // The comparison counts as 1 or 0, so the sum is the number of swatches named Red.
  for (const VXMSwatch& s : noRed) reds += s.name == "Red";
  EXPECT_EQ(reds, 1) << "the hex key keeps the RGB Red out, the CMYK Red stays";
  EXPECT_TRUE(defaultsTestFind(noRed, "Red")->isProcess());
}

TEST(SwatchDefaults, AUserBlackAdoptsTheDefaultTints) {
  // The library's Black stands in for the default one, which is not added. The default tints still
  // are, and their parent becomes "mine" rather than the id of a Black that is absent.
  const std::vector<VXMSwatch> seeded =
      VXMSwatchesVM::seedDefaultSwatches({defaultsTestCMYK("mine", "Black", 0, 0, 0, 100)}, {});
  int blacks = 0;
  for (const VXMSwatch& s : seeded) {
    blacks += s.name == "Black";
    if (s.name == "Black 60%") {
      EXPECT_EQ(s.parentId, "mine");
    }
  }
  EXPECT_EQ(blacks, 1);
  EXPECT_EQ(seeded.back().id, "mine") << "the library's own swatches follow the added defaults";
}

TEST(SwatchDefaults, RepeatedDefaultsFoldIntoTheFirst) {
  // A tint of b2, the repeat about to be folded away. It would be left without a base if its
  // parent were not changed.
  VXMSwatch tintOfSecond = defaultsTestCMYK("t2", "Black 50%", 0, 0, 0, 50);
  tintOfSecond.parentId = "b2", tintOfSecond.tintPercent = 50;
  std::vector<VXMSwatch> two{defaultsTestCMYK("b1", "Black", 0, 0, 0, 100),
                             defaultsTestCMYK("b2", "black", 0, 0, 0, 100), tintOfSecond};
  // "Black" and "black" count as the same default, and the one listed first is kept. Three
  // swatches become two: b1 and the tint t2, now under b1.
  std::vector<VXMSwatch> folded = VXMSwatchesVM::mergeDuplicateDefaults(two);
  ASSERT_EQ(folded.size(), 2u);
  EXPECT_EQ(folded[1].parentId, "b1") << "the tint moves to the keeper";

  VXMSwatch tintOfFirst = tintOfSecond;
  tintOfFirst.id = "t1", tintOfFirst.parentId = "b1";
  // The list is now b1, b2, t2 under b2 and t1 under b1. Moving t2 would give b1 two 50 % tints,
  // so t2 is dropped and t1 stays, though t1 comes later in the list.
  two.push_back(tintOfFirst);
  folded = VXMSwatchesVM::mergeDuplicateDefaults(two);
  ASSERT_EQ(folded.size(), 2u) << "dropped: the keeper already has a 50 % tint";
  EXPECT_EQ(folded[1].id, "t1");
}

TEST(SwatchDefaults, LegacyMigration) {
  VXMSwatch registerTint = defaultsTestOf("rt", "R 50%", "#808080");
  registerTint.parentId = "reg2", registerTint.tintPercent = 50;
  // Seven go in and six come out, since the two register swatches fold into one called Register. A
  // name that is just the hex becomes the colour's name where there is one, as with Red and Blue;
  // otherwise it becomes the RGB label, 12 34 56 being 18, 52 and 86.
  const std::vector<VXMSwatch> migrated = VXMSwatchesVM::migrateLegacySwatches({
      defaultsTestOf("a", "RGB Green", "#00FF00"),
      defaultsTestOf("b", "FF0000", "#ff0000"),
      defaultsTestOf("c", "#0000ff", "#0000ff"),
      defaultsTestOf("d", "#123456", "#123456"),
      defaultsTestCMYK("reg", "REGISTER", 100, 100, 100, 100),
      defaultsTestCMYK("reg2", "Register", 100, 100, 100, 100),
      registerTint,
  });
  EXPECT_EQ(defaultsTestNames(migrated), (std::vector<std::string>{"Green", "Red", "Blue", "R=18 G=52 B=86 #123456",
                                                                   "Register", "R 50%"}));
  // The name is taken whatever the case and whatever the colour: "red" is a green here, and it
  // still stops FF0000 from being renamed.
  const std::vector<VXMSwatch> taken = VXMSwatchesVM::migrateLegacySwatches(
      {defaultsTestOf("r", "red", "#00AA00"), defaultsTestOf("b", "FF0000", "#ff0000")});
  EXPECT_EQ(taken[1].name, "FF0000") << "another swatch without CMYK is already named red";
}

TEST(SwatchDefaults, PdfInkSwatches) {
  const std::string inks =
      R"([{"name":"Cyan","process":true,"minted":false,"deviceN":false,"space":"DeviceCMYK","hasTint":true,"rgb":[0,1,1]},)"
      R"({"name":"cyan","process":false,"minted":false,"deviceN":false,"space":"DeviceCMYK","hasTint":true,"rgb":[1.2,-0.5,0.5]},)"
      R"({"name":"Gold","process":false,"minted":true,"deviceN":true,"space":"DeviceRGB","hasTint":false,"rgb":[1,1,1,1]}])";
  const std::vector<VXMSwatch> cmyk = VXMSwatchesVM::pdfInkSwatches(inks, "cmyk");
  // Four base swatches and two inks. The process row Cyan is already among the base swatches; the
  // row "cyan" is not a process ink, so it is listed.
  ASSERT_EQ(cmyk.size(), 6u) << "four process swatches, the ink Cyan skipped";
  EXPECT_EQ(cmyk[0].id, "pdfprocess:cyan");
  EXPECT_EQ(cmyk[3].k, 100);
  EXPECT_EQ(cmyk[4].id, "pdfink:cyan");
  // 1.2 becomes FF, -0.5 becomes 00 and 0.5 gives 127.5, rounded to 80.
  EXPECT_EQ(cmyk[4].hex, "#FF0080") << "channels clamped to 1, 0 and 0.5";
  EXPECT_EQ(cmyk[4].isSpot, true);
  // The colour is read only from a list of three values. The four ones here would otherwise look
  // like white; black is used in their place.
  EXPECT_EQ(cmyk[5].hex, "#000000") << "four rgb values";

  const std::vector<VXMSwatch> rgb = VXMSwatchesVM::pdfInkSwatches(inks, "rgb");
  // Eight base swatches and all three inks, so the first ink is at index 8.
  ASSERT_EQ(rgb.size(), 11u);
  EXPECT_EQ(rgb[3].id, "pdfrgb:cyan");
  EXPECT_EQ(rgb[8].id, "pdfink:Cyan") << "in rgb mode the ink Cyan is listed too";
  // Like the Gold row above but without hasTint and with three colour values, so the missing key
  // is the only thing that can keep it out.
  const std::string badRow =
      R"([{"name":"Gold","process":false,"minted":true,"deviceN":true,"space":"DeviceRGB","rgb":[1,1,1]}])";
  EXPECT_EQ(VXMSwatchesVM::pdfInkSwatches(badRow, "").size(), 4u) << "a row without hasTint: base set only";
  EXPECT_EQ(VXMSwatchesVM::pdfInkSwatches("", "cmyk").size(), 4u);
}

TEST(SwatchDefaults, OrderingsAreStable) {
  VXMSwatch gradient = defaultsTestOf("g", "G", "#FFFFFF");
  gradient.gradient = VXMGradientPayload{"linear", {}, {}, {}, {}};
  // The list mixes the kinds and holds "Apple" before "apple", so each ordering has to move some
  // swatches and leave equal ones as they stand.
  const std::vector<VXMSwatch> list{defaultsTestOf("r1", "b", "#808080"), gradient,
                                    defaultsTestOf("r2", "Apple", "#FF0000"), defaultsTestOf("n", "apple", "none"),
                                    defaultsTestCMYK("p", "C", 100, 0, 0, 0), defaultsTestOf("k", "K", "#000000"),
                                    defaultsTestOf("v", "V", "#00FF00")};
  // A space follows each id, the last one too, which is why the expected strings end in one.
  auto ids = [](const std::vector<VXMSwatch>& l) {
    std::string out;
    for (const VXMSwatch& s : l) out += s.id + " ";
    return out;
  };
  // None first, then process, RGB and gradient swatches. Within the RGB group r1, r2, k and v keep
  // the order of the list.
  EXPECT_EQ(ids(VXMSwatchesVM::sortedByKind(list)), "n p r1 r2 k v g ");
  EXPECT_EQ(ids(VXMSwatchesVM::sortedByName(list)), "r2 n r1 p g k v ") << "Apple and apple keep their order";
  // The names are empty here, so only the colours can decide the order.
  const std::vector<VXMSwatch> hues{defaultsTestOf("grey", "", "#808080"), defaultsTestOf("red", "", "#FF0000"),
                                    defaultsTestOf("none", "", "none"), defaultsTestOf("green", "", "#00FF00"),
                                    defaultsTestOf("black", "", "#000000")};
  // None leads, then colours by hue, red at 0 degrees before green at 120. Black and grey have no
  // hue and come last, the darker first.
  EXPECT_EQ(ids(VXMSwatchesVM::sortedByColor(hues)), "none red green black grey ");
}

}  // namespace
