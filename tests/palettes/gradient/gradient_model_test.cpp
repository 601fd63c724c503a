// The gradient model: its defaults, what it reads of the engine's gradient
// and mesh dictionaries, sampling, adding and removing stops, the angle and
// percent rules and the default mesh blend.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "palettes/gradient/gradient_model.h"

namespace gradientmodeltest {

using nlohmann::json;
using vxm::palettes::VXMGradientStop;
using vxm::palettes::VXMGradientVM;

// Colours come in the order of the model's list, which is not the offset order once addStop has
// appended a stop.
std::vector<std::string> colours(const VXMGradientVM& vm) {
  std::vector<std::string> out;
  for (const VXMGradientStop& s : vm.stops()) out.push_back(s.color);
  return out;
}

TEST(GradientModel, StartsWithItsDefaults) {
  VXMGradientVM vm;
  EXPECT_EQ(vm.kind(), "linear");
  ASSERT_EQ(vm.stops().size(), 2u);
  EXPECT_EQ(colours(vm), (std::vector<std::string>{"#000000", "#FFFFFF"}));
  EXPECT_EQ(vm.stops()[0].offset, 0);
  EXPECT_EQ(vm.stops()[1].offset, 1);
  EXPECT_NE(vm.stops()[0].id, vm.stops()[1].id);
  EXPECT_FALSE(vm.selected());
  EXPECT_EQ(vm.angle(), 0);
  EXPECT_EQ(vm.spreadMethod(), "pad");
  EXPECT_EQ(vm.conicalInner(), 0);
  EXPECT_EQ(vm.conicalOuter(), 50);
  EXPECT_EQ(vm.conicalFocus(), 0);
  EXPECT_EQ(vm.meshRows(), 2);
  // Rows and columns count the cells between corners, so a mesh of 2 by 2 has 3 by 3 corner
  // colours.
  EXPECT_EQ(vm.meshColors(), (std::vector<std::vector<std::string>>{{"#FF5252", "#FF9449", "#FFD740"},
                                                                     {"#A08BA9", "#AAB790", "#B4E377"},
                                                                     {"#40C4FF", "#54DAD7", "#69F0AE"}}));
}

TEST(GradientModel, AnglesAndPercentsByTheirRules) {
  // Angles are wrapped into 0 up to but not including 360 and rounded to four decimals. Rounding
  // can reach 360 again, which must also read as 0: 359.99996 rounds to 360.0000 and gives 0, and
  // -0.00001 wraps to 359.99999 and ends the same way. NaN and infinity give 0.
  struct Case {
    double in, angle;
  } const angles[] = {{370, 10},   {-30, 330},      {360, 0},    {-360, 0},      {359.99996, 0},
                      {12.34567, 12.3457}, {720.5, 0.5}, {-0.00001, 0}, {-90, 270}, {NAN, 0}, {INFINITY, 0}};
  for (const Case& c : angles) {
    SCOPED_TRACE(c.in);
    EXPECT_NEAR(vxm::palettes::normalizedGradientAngle(c.in), c.angle, 1e-9);
  }
  // A fraction becomes a percentage with one decimal, held between 0 and 200: 0.1234 is 12.34 and
  // gives 12.3, while 2.5 is 250 and gives 200. Infinity gives 0, not the upper limit.
  struct Percent {
    double in, percent;
  } const percents[] = {{0.5, 50}, {0.1234, 12.3}, {2.5, 200}, {-0.2, 0}, {INFINITY, 0}, {0.3333, 33.3}};
  for (const Percent& p : percents) {
    SCOPED_TRACE(p.in);
    EXPECT_NEAR(vxm::palettes::gradientPercentOfFraction(p.in), p.percent, 1e-9);
  }
}

TEST(GradientModel, LoadsWhatTheDictionaryHolds) {
  struct Case {
    const char* name;
    json gradient;
    std::string kind;
    double angle;
    std::string spread;
  } const cases[] = {
      {"radialGradient reads as linear", {{"type", "radialGradient"}}, "linear", 0, "pad"},
      {"mesh reads as linear", {{"type", "mesh"}}, "linear", 0, "pad"},
      {"sweep", {{"type", "sweep"}, {"angle", 370}}, "sweep", 10, "pad"},
      {"Reflect is not reflect", {{"spreadMethod", "Reflect"}}, "linear", 0, "pad"},
      {"repeat", {{"spreadMethod", "repeat"}}, "linear", 0, "repeat"},
      {"a Boolean angle counts as a number", {{"angle", true}}, "linear", 1, "pad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh model, since a load leaves values without a key as they were. The
    // expected linear, 0 and pad are then the defaults showing through.
    VXMGradientVM vm;
    vm.load(c.gradient);
    EXPECT_EQ(vm.kind(), c.kind);
    EXPECT_EQ(vm.angle(), c.angle);
    EXPECT_EQ(vm.spreadMethod(), c.spread);
  }
  // Absent keys keep what the previous selection left.
  VXMGradientVM vm;
  // The three radii arrive as fractions and are held as percentages by the rule above: 0.1234
  // gives 12.3, 2.5 is cut to 200 and -0.2 is raised to 0.
  vm.load({{"type", "conical"}, {"startRadius", 0.1234}, {"endRadius", 2.5}, {"focusOffset", -0.2}});
  EXPECT_EQ(vm.kind(), "conical");
  EXPECT_NEAR(vm.conicalInner(), 12.3, 1e-12);
  EXPECT_EQ(vm.conicalOuter(), 200);
  EXPECT_EQ(vm.conicalFocus(), 0);
  vm.load({{"angle", 45}});
  EXPECT_EQ(vm.kind(), "conical");
  EXPECT_NEAR(vm.conicalInner(), 12.3, 1e-12);
}

TEST(GradientModel, LoadsStopsNeverFewerThanTwo) {
  VXMGradientVM vm;
  // A single stop is completed by a second one at offset 1 with the same colour, so the rest of
  // the model can count on two.
  vm.load({{"stops", json::array({{{"offset", 0.3}, {"color", "#ff0000"}}})}});
  ASSERT_EQ(vm.stops().size(), 2u);
  EXPECT_EQ(vm.stops()[0].offset, 0.3);
  EXPECT_EQ(vm.stops()[1].offset, 1);
  EXPECT_EQ(colours(vm), (std::vector<std::string>{"#FF0000", "#FF0000"}));
  ASSERT_TRUE(vm.selected()) << "the first stop by offset";
  EXPECT_EQ(*vm.selected(), vm.stops()[0].id);

  const std::vector<VXMGradientStop> before = vm.stops();
  vm.load({{"stops", json::array()}});
  EXPECT_EQ(vm.stops(), before) << "an empty list changes nothing";

  // The stops come out sorted by offset: 1.5 is cut to 1 and moves behind the stop at 0. The rgb()
  // form is read, but the name "red" is not and turns into black.
  vm.load({{"stops", json::array({{{"offset", 1.5}, {"color", "red"}},
                                  {{"offset", 0}, {"color", "rgb(0, 128, 255)"}, {"opacity", 0.5}}})}});
  ASSERT_EQ(vm.stops().size(), 2u);
  EXPECT_EQ(colours(vm), (std::vector<std::string>{"#0080FF", "#000000"}));
  EXPECT_EQ(vm.stops()[1].offset, 1);
  EXPECT_EQ(vm.stops()[1].opacity, 1) << "no opacity reads as 1";
  EXPECT_EQ(vm.stops()[0].opacity, 0.5);
}

TEST(GradientModel, ReloadingTheSameStopsKeepsTheirIdentity) {
  VXMGradientVM vm;
  const json three = {{"stops", json::array({{{"offset", 0}, {"color", "#ff0000"}},
                                             {{"offset", 0.5}, {"color", "#00ff00"}},
                                             {{"offset", 1}, {"color", "#0000ff"}}})}};
  vm.load(three);
  const std::vector<VXMGradientStop> first = vm.stops();
  // The last stop is selected, not the first, so that a selection falling back to the default
  // would show up below.
  vm.setSelected(first[2].id);
  // The first offset is off by 4e-7, below the tolerance of 1e-6, and the colours differ only in
  // case. The list counts as unchanged, so the stops keep their ids and the selection stays valid.
  vm.load({{"stops", json::array({{{"offset", 0.0000004}, {"color", "#FF0000"}},
                                  {{"offset", 0.5}, {"color", "#00FF00"}},
                                  {{"offset", 1}, {"color", "#0000FF"}}})}});
  EXPECT_EQ(vm.stops(), first) << "colours by case, offsets within 1e-6: the same stops";
  EXPECT_EQ(vm.selected(), first[2].id);
  // Another list: the selection follows the position in offset order.
  vm.load({{"stops", json::array({{{"offset", 0}, {"color", "#111111"}},
                                  {{"offset", 0.4}, {"color", "#222222"}},
                                  {{"offset", 0.8}, {"color", "#333333"}}})}});
  EXPECT_EQ(vm.selected(), vm.stops()[2].id);
  // The selection was at position 2 and this list ends at position 1, so it falls back to the
  // first stop.
  vm.load({{"stops", json::array({{{"offset", 0}, {"color", "#111111"}}, {{"offset", 1}, {"color", "#222222"}}})}});
  EXPECT_EQ(vm.selected(), vm.stops()[0].id) << "the position is gone: the first stop";
}

TEST(GradientModel, SamplesAddsAndRemovesStops) {
  VXMGradientVM vm;
  // Halfway between 0 and 255 is 127.5, which rounds to 128, or 80 in hex, for each channel.
  EXPECT_EQ(vm.sample(0.5), (std::pair<std::string, double>{"#808080", 1}));
  EXPECT_EQ(vm.sample(0).first, "#000000") << "a stop's own text at its offset";
  // The new stop takes the colour sampled at its offset, so adding it doesn't change how the
  // gradient looks there. It also becomes the selected one.
  const VXMGradientStop added = vm.addStop(0.5);
  ASSERT_EQ(vm.stops().size(), 3u);
  EXPECT_EQ(vm.stops().back().id, added.id) << "appended, not sorted in";
  EXPECT_EQ(vm.selected(), added.id);
  EXPECT_EQ(added.color, "#808080");
  vm.removeStop(added.id);
  ASSERT_EQ(vm.stops().size(), 2u);
  EXPECT_EQ(vm.selected(), vm.stops()[0].id) << "the removed stop was selected: the first by offset";
  // With two stops left, the removal is refused without any error, so a caller sees it only in the
  // unchanged count.
  vm.removeStop(vm.stops()[0].id);
  EXPECT_EQ(vm.stops().size(), 2u) << "a gradient keeps two stops";
}

TEST(GradientModel, LoadsMeshesAndResizesTheirCorners) {
  VXMGradientVM vm;
  json rows = json::array();
  // 26 corner rows would fit the 25 rows asked for, but the count is cut to 20 first and then
  // needs 21. The colours no longer match and the defaults for 20 by 3 are used.
  for (int r = 0; r < 26; ++r) rows.push_back(json::array({{{"color", "#010101"}}}));
  vm.loadMesh({{"rows", 25}, {"cols", 3}, {"colors", rows}});
  EXPECT_EQ(vm.meshRows(), 20);
  EXPECT_EQ(vm.meshCols(), 3);
  EXPECT_EQ(vm.meshColors(), vxm::palettes::defaultMeshColors(20, 3)) << "26 rows do not match 21";
  const auto kept = vm.meshColors();
  // Both counts have to be present and usable before anything is taken: the valid cols of 2 here
  // is dropped along with the bad rows.
  vm.loadMesh({{"rows", 0}, {"cols", 2}});
  vm.loadMesh({{"rows", 2}});
  EXPECT_EQ(vm.meshRows(), 20) << "rows 0 or a missing count changes nothing";
  EXPECT_EQ(vm.meshColors(), kept);

  VXMGradientVM two;
  // 2.9 is cut to 2, which needs the three corner rows given. Only the number of rows is matched,
  // not their lengths: with one column each row would have two corners, yet the rows of one are
  // kept as they are. A corner without a colour reads as black.
  two.loadMesh({{"rows", 2.9},
                {"cols", 1},
                {"colors", json::array({json::array({{{"color", "#ff0000"}}, {{"color", "#00ff00"}}}),
                                        json::array({{{"color", "#0000ff"}}}), json::array({json::object()})})}});
  EXPECT_EQ(two.meshRows(), 2);
  EXPECT_EQ(two.meshColors(), (std::vector<std::vector<std::string>>{{"#FF0000", "#00FF00"}, {"#0000FF"}, {"#000000"}}));

  VXMGradientVM grown;
  const auto nine = grown.meshColors();
  // Setting the count is followed by resizeMeshColors, which fits the grid to it. Three rows need
  // four corner rows: the three old ones stay and the fourth comes from the defaults for the new
  // size, 3 by 2.
  grown.setMeshRows(3);
  grown.resizeMeshColors();
  ASSERT_EQ(grown.meshColors().size(), 4u);
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(grown.meshColors()[r], nine[r]);
  EXPECT_EQ(grown.meshColors()[3], vxm::palettes::defaultMeshColors(3, 2)[3]);
}

}  // namespace gradientmodeltest
