// The spray settings over an in-memory defaults store: loading, the stroke
// parameters' clamps, the plain look, seeds and the shared disc size; and the
// preview burst's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engines/core/tool_sizes.h"
#include "palettes/tools/spray_burst.h"
#include "palettes/tools/spray_store.h"
#include "platform/qt/user_defaults.h"

using vxm::palettes::sprayBurst;
using vxm::palettes::sprayStampPolygon;
using vxm::palettes::VXMSpraySettings;
using vxm::palettes::VXMSprayStore;

TEST(SprayStore, LoadsDefaultsAndFallsBackOnTheWrongKind) {
  platform::UserDefaults empty("");
  VXMSprayStore fresh(empty, nullptr);
  const VXMSpraySettings& s = fresh.settings();
  EXPECT_EQ(s.size, 15);
  EXPECT_EQ(s.density, 20);
  EXPECT_EQ(s.dot_size, 1);
  EXPECT_EQ(s.dot_variance, 1);
  EXPECT_EQ(s.opacity, 1);
  EXPECT_EQ(s.opacity_var, 0);
  EXPECT_EQ(s.edge_fade, 0);
  EXPECT_EQ(s.spread, 90);
  // Four fields in one comparison: shape "circle", origin "even", direction "all" and rotate
  // "off".
  EXPECT_EQ(s.shape + s.origin + s.direction + s.rotate, "circleevenalloff");
  // With no stored seed one is drawn at random, so only its range can be checked.
  EXPECT_GE(s.seed, 1);
  EXPECT_LE(s.seed, 999999);
  EXPECT_FALSE(empty.contains("VXMSpray.seed")) << "a drawn seed is not written back";

  struct Case {
    const char* key;
    const char* stored;
    double size, density;
  };
  // Zero is a valid density and is kept, but a size has to be above zero or the default 15 is
  // used. Text that is not a number gives the default too, while "37.5" stored as a string is read
  // as a number.
  for (const Case& c : std::vector<Case>{{"VXMSpraySize", "-4", 15, 20},
                                         {"VXMSpraySize", "0", 15, 20},
                                         {"VXMSpraySize", "37.5", 37.5, 20},
                                         {"VXMSpray.density", "lots", 15, 20},
                                         {"VXMSpray.density", "0", 15, 0}}) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    platform::UserDefaults d("");
    d.set_string(c.key, c.stored);
    VXMSprayStore store(d, nullptr);
    EXPECT_EQ(store.settings().size, c.size);
    EXPECT_EQ(store.settings().density, c.density);
  }
  platform::UserDefaults d("");
  d.set_string("VXMSpray.shape", "star");
  d.set_string("VXMSpray.direction", "sideways");
  d.set_integer("VXMSpray.seed", 77);
  VXMSprayStore store(d, nullptr);
  EXPECT_EQ(store.settings().shape, "star");
  EXPECT_EQ(store.settings().direction, "sideways") << "strings are used unchanged";
  EXPECT_EQ(store.settings().seed, 77);
}

TEST(SprayStore, StrokeParamsClampWhatTheModelReceives) {
  struct Case {
    const char* name;
    std::function<void(VXMSprayStore&)> set;
    const char* key;
    nlohmann::json want;
  };
  // Density is rounded and then raised to at least 1: 2.5 gives 3, and 0.4 gives 0 and so 1.
  // Directions become degrees clockwise from the right, as y grows downwards: down-left is 135 and
  // up is 270. -1 stands for all around and also catches unknown names.
  const std::vector<Case> cases = {
      {"density 2.5", [](VXMSprayStore& s) { s.setDensity(2.5); }, "density", 3.0},
      {"density 0.4", [](VXMSprayStore& s) { s.setDensity(0.4); }, "density", 1.0},
      {"density 0", [](VXMSprayStore& s) { s.setDensity(0); }, "density", 1.0},
      {"opacity 0", [](VXMSprayStore& s) { s.setOpacity(0); }, "opacity", 0.05},
      {"opacity 3", [](VXMSprayStore& s) { s.setOpacity(3); }, "opacity", 1.0},
      {"spread 0.2", [](VXMSprayStore& s) { s.setSpread(0.2); }, "spread", 1.0},
      {"spread 400", [](VXMSprayStore& s) { s.setSpread(400); }, "spread", 360.0},
      {"dot size 0.1", [](VXMSprayStore& s) { s.setDotSize(0.1); }, "dotWidth", 0.25},
      {"dot variance -2", [](VXMSprayStore& s) { s.setDotVariance(-2); }, "dotVariance", 0.0},
      {"opacity var -1", [](VXMSprayStore& s) { s.setOpacityVar(-1); }, "opacityVar", 0.0},
      {"edge fade 2", [](VXMSprayStore& s) { s.setEdgeFade(2); }, "edgeFade", 1.0},
      {"direction all", [](VXMSprayStore& s) { s.setDirection("all"); }, "direction", -1.0},
      {"direction unknown", [](VXMSprayStore& s) { s.setDirection("north"); }, "direction", -1.0},
      {"direction down-left", [](VXMSprayStore& s) { s.setDirection("down-left"); }, "direction", 135.0},
      {"direction up", [](VXMSprayStore& s) { s.setDirection("up"); }, "direction", 270.0},
      {"shape", [](VXMSprayStore& s) { s.setShape("hexagon"); }, "shape", "hexagon"},
      {"seed", [](VXMSprayStore& s) { s.setSeed(4242); }, "seed", 4242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UserDefaults d("");
    VXMSprayStore store(d, nullptr);
    c.set(store);
    const nlohmann::json p = store.strokeParams(12.5);
    // The count catches a parameter that is added or dropped, which the single key checked per
    // case would not.
    EXPECT_EQ(p.size(), 13u);
    // The width is passed through as given, fractions included, and does not come from the store's
    // size.
    EXPECT_EQ(p.at("width"), 12.5);
    EXPECT_EQ(p.at(c.key), c.want);
  }
  // Stored values stay unclamped.
  platform::UserDefaults d("");
  VXMSprayStore store(d, nullptr);
  store.setSpread(400);
  EXPECT_EQ(d.real("VXMSpray.spread"), 400);
  // A second store on the same defaults reads 400 back, so the limit of 360 is applied only when
  // stroke parameters are made.
  EXPECT_EQ(VXMSprayStore(d, nullptr).settings().spread, 400);
}

TEST(SprayStore, SizeIsStoredAsAtLeastOneAndHandedOnWhole) {
  platform::UserDefaults d("");
  std::vector<int64_t> widths;
  // The callback receives whole numbers while the defaults keep the fraction: 15.4 is stored as it
  // is and handed on as 15, and 15.5 is handed on as 16.
  VXMSprayStore store(d, [&](int64_t w) { widths.push_back(w); });
  store.setSize(0.5);
  EXPECT_EQ(d.real(kVXMSpraySizeKey), 1);
  store.setSize(15.4);
  EXPECT_EQ(d.real(kVXMSpraySizeKey), 15.4);
  store.setSize(15.5);
  store.setSize(std::nan(""));
  EXPECT_EQ(widths, (std::vector<int64_t>{1, 15, 16})) << "a size that is not a number is not handed on";
  // Another writer's size is taken over; 0, negative and near-equal values are not.
  store.setSize(20);
  // 40 comes first so that the others are measured against it: 40.0005 is too close to count as a
  // change, and the exact comparison below would show it if it were taken over.
  for (const double foreign : {40.0, 0.0, -3.0, 40.0005}) {
    d.set_real(kVXMSpraySizeKey, foreign);
    store.adoptStoredSize();
  }
  EXPECT_EQ(store.settings().size, 40);
}

TEST(SprayStore, ResetKeepsSizeAndSeedAndOnlyTheLookCounts) {
  platform::UserDefaults d("");
  VXMSprayStore store(d, nullptr);
  store.setSize(33);
  store.setSeed(321);
  store.setDensity(70);
  store.setDotSize(5);
  store.setSpread(30);
  EXPECT_FALSE(store.hasCustomLook()) << "density, dot size and spread are not the look";
  const std::vector<std::function<void()>> looks = {
      [&] { store.setShape("star"); },    [&] { store.setOrigin("edges"); }, [&] { store.setDirection("up"); },
      [&] { store.setRotate("random"); }, [&] { store.setEdgeFade(0.2); },  [&] { store.setOpacityVar(0.1); },
      [&] { store.setOpacity(0.8); }};
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(i);
    // Resetting before each setter makes sure that one changed field alone is enough for a custom
    // look.
    store.resetToPlain();
    looks[i]();
    EXPECT_TRUE(store.hasCustomLook());
  }
  store.resetToPlain();
  EXPECT_FALSE(store.hasCustomLook());
  EXPECT_EQ(store.settings().size, 33);
  EXPECT_EQ(store.settings().seed, 321);
  // Density goes back to its default although it does not count as part of the look.
  EXPECT_EQ(store.settings().density, 20);
  // The reset is written to the defaults as well, not only to the settings in memory.
  EXPECT_EQ(d.string("VXMSpray.shape"), "circle");

  // The seed is random, so many draws are made to test both ends of its range.
  for (int i = 0; i < 2000; ++i) {
    store.reseed();
    ASSERT_GE(store.settings().seed, 1);
    ASSERT_LE(store.settings().seed, 999999);
  }
  // Unlike the seed drawn while loading, one from reseed is stored.
  EXPECT_EQ(d.integer("VXMSpray.seed"), store.settings().seed);
}

TEST(SprayBurst, DiscStampsAndCounts) {
  struct Case {
    const char* name;
    double size, dot, density, h;
    double radius;
    size_t stamps;
  };
  // A size of 15 has radius 7.5, which is drawn as 24, so a dot of 1 becomes 24 / 7.5 = 3.2. A dot
  // of 10 would be 32 and is held at 12; 0.01 would be 0.032 and is raised to 0.8. At size 1 the
  // radius counts as 1, not 0.5, giving 24 * 0.1. There are three stamps per unit of density,
  // between 8 and 180: 20 gives 60, 1 gives 8, and 100 gives 180 instead of 300.
  const std::vector<Case> cases = {
      {"size 15, dot 1", 15, 1, 20, 54, 3.2, 60},
      {"dot 10: the largest", 15, 10, 20, 54, 12, 60},
      {"dot 0.01: the floor", 15, 0.01, 20, 54, 0.8, 60},
      {"density 1", 15, 1, 1, 54, 3.2, 8},
      {"density 100", 15, 1, 100, 54, 3.2, 180},
      {"density not a number", 15, 1, std::nan(""), 54, 3.2, 8},
      {"a small size: the dot itself", 1, 0.1, 20, 54, 24 * 0.1, 60},
      {"10 high: nothing", 15, 1, 20, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXMSpraySettings s;
    s.size = c.size;
    s.dot_size = c.dot;
    s.density = c.density;
    s.seed = 7;
    const auto b = sprayBurst(s, 198, c.h);
    EXPECT_EQ(b.stamps.size(), c.stamps);
    // A burst without stamps is not asked for its radii.
    if (c.stamps) {
      EXPECT_DOUBLE_EQ(b.discRadius, 24);
      EXPECT_NEAR(b.stampRadius, c.radius, 1e-9);
    }
  }
}

TEST(SprayBurst, SameSeedSamePictureAndTheDirectionCone) {
  VXMSpraySettings s;
  s.seed = 99;
  const auto first = sprayBurst(s, 198, 54);
  EXPECT_EQ(sprayBurst(s, 198, 54).stamps, first.stamps);
  // Two values a stamp: the shape and the opacity move no stamp.
  VXMSpraySettings look = s;
  look.shape = "star";
  look.opacity = 0.3;
  const auto moved = sprayBurst(look, 198, 54);
  for (size_t i = 0; i < first.stamps.size(); ++i) {
    EXPECT_EQ(moved.stamps[i].x, first.stamps[i].x);
    EXPECT_EQ(moved.stamps[i].y, first.stamps[i].y);
  }
  EXPECT_DOUBLE_EQ(moved.groupAlpha, 0.3);
  VXMSpraySettings turned = s;
  // Random rotation takes a further random value for each stamp, after its position. The first
  // position is therefore unchanged, while the second is made from values further along the
  // sequence.
  turned.rotate = "random";
  const auto later = sprayBurst(turned, 198, 54);
  EXPECT_EQ(later.stamps[0].x, first.stamps[0].x) << "the first stamp keeps its place";
  EXPECT_NE(later.stamps[1].x, first.stamps[1].x) << "later stamps move";
  VXMSpraySettings reseeded = s;
  reseeded.seed = 100;
  EXPECT_NE(sprayBurst(reseeded, 198, 54).stamps, first.stamps);

  VXMSpraySettings right = s;
  right.direction = "right";
  right.spread = 90;
  right.density = 100;
  for (const auto& st : sprayBurst(right, 198, 54).stamps) {
    // The angle is measured from the burst's centre, half of 198 × 54, with 0 pointing right. A
    // spread of 90 reaches 45 degrees to either side.
    const double angle = std::atan2(st.y - 27, st.x - 99) * 180 / std::numbers::pi;
    EXPECT_LE(std::abs(angle), 45 + 1e-9);
  }
  // Edge fade 1: stamps near the rim are faint, floored at 0.05; no fade: all opaque.
  VXMSpraySettings fade = s;
  fade.edge_fade = 1;
  // Starting from the edges puts stamps close to the rim, where the fade is strongest, so that a
  // faint one is sure to be among them.
  fade.origin = "edges";
  double faintest = 1;
  for (const auto& st : sprayBurst(fade, 198, 54).stamps) faintest = std::min(faintest, st.alpha);
  EXPECT_GE(faintest, 0.05);
  EXPECT_LT(faintest, 0.2);
  // The first burst was made with the default edge fade of 0.
  for (const auto& st : first.stamps) EXPECT_EQ(st.alpha, 1);
}

TEST(SprayBurst, StampOutlines) {
  struct Case {
    const char* shape;
    size_t vertices;
    double firstX, firstY;  // first vertex, unrotated, r = 10 at the origin
  };
  // The square's corners lie on the circle of radius 10 at 45 degrees, so each coordinate is 10 /
  // √2, about 7.07.
  const double h = 10 / std::sqrt(2.0);
  // y grows downwards, so -10 is the top, where the triangle and the star begin; the diamond and
  // the hexagon begin at the right. The cross begins at the left corner of its upper arm, whose
  // half width is 0.34 of the radius.
  const std::vector<Case> cases = {
      {"square", 4, h, h},   {"diamond", 4, 10, 0},   {"triangle", 3, 0, -10}, {"hexagon", 6, 10, 0},
      {"star", 10, 0, -10},  {"cross", 12, -3.4, -10}, {"blob", 4, h, h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const auto poly = sprayStampPolygon(c.shape, 0, 0, 10, 0);
    ASSERT_EQ(poly.size(), c.vertices);
    EXPECT_NEAR(poly[0].x, c.firstX, 1e-9);
    EXPECT_NEAR(poly[0].y, c.firstY, 1e-9);
  }
  // A circle has no corners to list, so the result is empty whatever the angle.
  EXPECT_TRUE(sprayStampPolygon("circle", 0, 0, 10, 45).empty());
  const auto star = sprayStampPolygon("star", 0, 0, 10, 0);
  // The star's ten vertices alternate between the points at 10 and the notches at 4.5, so index 1
  // is a notch.
  EXPECT_NEAR(std::hypot(star[1].x, star[1].y), 4.5, 1e-9);
  // Rotation by 90° about the centre (5, 5): the diamond's (15, 5) goes to (5, 15).
  const auto turned = sprayStampPolygon("diamond", 5, 5, 10, 90);
  EXPECT_NEAR(turned[0].x, 5, 1e-9);
  EXPECT_NEAR(turned[0].y, 15, 1e-9);
}
