// Switch paint, the eyedropper and a gradient given its own stops again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

constexpr const char* kPaint =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
    "<path id=\"p\" d=\"M0 0H5V5Z\" fill=\"#ff0000\" fill-opacity=\"0.5\" se:fill-swatch=\"s1\"/>"
    "<path id=\"bare\" d=\"M0 0H5V5Z\"/>"
    "<rect id=\"src\" width=\"1\" height=\"1\" fill=\"#00ff00\" stroke-width=\"3\" opacity=\"0.25\"/>"
    "<g id=\"grp\"><rect id=\"g1\" width=\"1\" height=\"1\" stroke=\"blue\"/><line id=\"ln\" x2=\"4\" stroke=\"red\"/></g>"
    "</g></svg>";

}  // namespace

TEST(ModelPaint, SwitchSwapsOwnPaintsAndOpacities) {
  auto m = loaded(kPaint);
  ASSERT_TRUE(m->masterSwitchPaint({nid_of(*m, "p")}));
  EXPECT_EQ(m->undoLabel(), "Switch fill and stroke");
  const svgscene::Node* p = by_id(*m, "p");
  EXPECT_EQ(p->attr("fill"), "none");
  EXPECT_EQ(p->attr("stroke"), "#ff0000");
  EXPECT_EQ(p->attr("stroke-opacity"), "0.5");
  EXPECT_FALSE(p->has_attr("fill-opacity"));
  EXPECT_FALSE(p->has_attr("fill-swatch"));
  EXPECT_FALSE(m->masterSwitchPaint({nid_of(*m, "bare")}));
  expect_undo_all_restores(*m, kPaint);
}

TEST(ModelPaint, EyedropperCopiesEnabledPropertiesToLeavesAndOpacityToTheTarget) {
  auto m = loaded(kPaint);
  const std::string src = nid_of(*m, "src"), grp = nid_of(*m, "grp");
  ASSERT_TRUE(m->masterEyedropperApply(src, {grp}));
  EXPECT_EQ(m->undoLabel(), "Eyedropper");
  EXPECT_EQ(by_id(*m, "g1")->attr("fill"), "#00ff00");
  EXPECT_EQ(by_id(*m, "g1")->attr("stroke"), "none");
  EXPECT_EQ(by_id(*m, "g1")->attr("stroke-width"), "3");
  EXPECT_FALSE(by_id(*m, "ln")->has_attr("fill"));  // lines take no fill
  EXPECT_EQ(by_id(*m, "grp")->attr("opacity"), "0.25");
  EXPECT_FALSE(by_id(*m, "g1")->has_attr("opacity"));
  ASSERT_TRUE(m->undo());

  m->masterSetEyedropperOptionsFill(true, false, false, false);
  ASSERT_TRUE(m->masterEyedropperApply(src, {grp}));
  EXPECT_EQ(by_id(*m, "g1")->attr("stroke"), "blue");
  EXPECT_FALSE(by_id(*m, "grp")->has_attr("opacity"));
  EXPECT_FALSE(m->masterEyedropperApply("no-such", {grp}));
  EXPECT_FALSE(m->masterEyedropperApply(std::nullopt, {grp}));
  expect_undo_all_restores(*m, kPaint);
}

TEST(ModelPaint, BackgroundFillHonoursTheOptions) {
  auto m = loaded(kPaint);
  const std::string grp = nid_of(*m, "grp");
  ASSERT_TRUE(m->masterEyedropperApplyBackgroundFill(std::nullopt, {grp}));
  EXPECT_EQ(by_id(*m, "g1")->attr("fill"), "#ffffff");
  EXPECT_EQ(by_id(*m, "ln")->attr("stroke"), "none");
  m->masterSetEyedropperOptionsFill(false, false, true, true);
  EXPECT_FALSE(m->masterEyedropperApplyBackgroundFill("#123456", {grp}));
  expect_undo_all_restores(*m, kPaint);
}

// The gradient palette's road for a change of stops: it reads the gradient
// (kind, angle, spread, stops) and applies what it read with the stops
// changed. Given its own stops again, a gradient keeps where it lies: its
// axis, centre, focus and radius, units and transform, also those it takes
// through its href chain. Only a new angle lays the axis anew.
TEST(ModelPaint, AGradientGivenItsOwnStopsAgainKeepsItsGeometry) {
  const char* drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="100">)x"
      R"x(<defs><linearGradient id="lg" x1="0.1" y1="0" x2="0.9" y2="0.3"><stop offset="0" stop-color="red"/>)x"
      R"x(<stop offset="1" stop-color="blue"/></linearGradient>)x"
      R"x(<radialGradient id="base" cy="0.55" spreadMethod="reflect" gradientTransform="rotate(10)"/>)x"
      R"x(<radialGradient id="rg" xlink:href="#base" r="0.3" fx="0.6"><stop offset="0" stop-color="white"/>)x"
      R"x(<stop offset="1" stop-color="black"/></radialGradient>)x"
      R"x(<linearGradient id="via" xlink:href="#lg"/></defs>)x"
      R"x(<g><title>L</title><rect id="a" width="50" height="50" fill="url(#lg)"/>)x"
      R"x(<rect id="b" x="60" width="50" height="50" fill="url(#rg)"/>)x"
      R"x(<rect id="c" x="120" width="50" height="50" fill="url(#via)"/></g></svg>)x";
  VXMSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(drawing));
  m.masterSeedUnmarkedNids();
  auto nid = [&](const char* id) {
    const svgscene::Node* n = find_by_attr(m.masterScene()->root(), "id", id);
    return n ? n->attr("data-vxm-nid") : std::string();
  };
  auto again = [&](const std::string& n, double turn) {
    const nlohmann::json g = m.masterGetGradient({n}, std::string("fill"));
    ASSERT_TRUE(g.is_object());
    ASSERT_EQ(g["stops"].size(), 2u);
    ASSERT_TRUE(m.masterSetGradient({n}, std::string("fill"), g.value("type", ""), g.value("angle", 0.0) + turn,
                                    g.value("spreadMethod", ""), g["stops"], nullptr));
  };
  again(nid("a"), 0);
  again(nid("b"), 0);
  again(nid("c"), 0);
  const std::string saved = m.serializeMasterForSave().value_or("");
  // Each rect now names a new gradient, which lies where its old one did.
  EXPECT_EQ(saved.find("fill=\"url(#lg)\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("fill=\"url(#rg)\""), std::string::npos) << saved;
  size_t linear = 0;
  for (size_t at = 0; (at = saved.find(R"x(x1="0.1" y1="0" x2="0.9" y2="0.3")x", at)) != std::string::npos; ++at) ++linear;
  EXPECT_EQ(linear, 2u) << saved;  // lg, and one new gradient for both a and c
  EXPECT_NE(saved.find(R"x(spreadMethod="reflect" gradientTransform="rotate(10)" cx="0.5" cy="0.55" r="0.3" fx="0.6" fy="0.55")x"),
            std::string::npos)
      << saved;
  // A new angle is a new axis.
  again(nid("a"), 90);
  const svgscene::Node* a = find_by_attr(m.masterScene()->root(), "id", "a");
  ASSERT_NE(a, nullptr);
  const std::string id = a->attr("fill").substr(5, a->attr("fill").size() - 6);
  const svgscene::Node* g = find_by_attr(m.masterScene()->root(), "id", id);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->attr("x1"), "0.1");
}

// Stops given themselves again draw as they did: offsets in percent, out of
// order (each drawn no earlier than the one before it) or missing, opacity
// in percent and a colour inherited from the gradient read as drawn.
TEST(ModelPaint, AGradientsStopsAreReadAsTheyAreDrawn) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)x"
      R"x(<defs><linearGradient id="lg" stop-color="green"><stop offset="10%" stop-color="red"/>)x"
      R"x(<stop offset="0.7" stop-color="yellow" stop-opacity="50%"/><stop offset="0.2" stop-color="inherit"/>)x"
      R"x(<stop stop-color="blue"/><stop offset="3" stop-color="white"/></linearGradient></defs>)x"
      R"x(<g><title>L</title><rect id="a" width="50" height="50" fill="url(#lg)"/></g></svg>)x";
  auto m = loaded(drawing);
  const std::string a = nid_of(*m, "a");
  const nlohmann::json g = m->masterGetGradient({a}, std::string("fill"));
  ASSERT_TRUE(g.is_object());
  struct Stop {
    double offset;
    const char* color;
    double opacity;
  };
  const Stop expected[] = {{0.1, "red", 1}, {0.7, "yellow", 0.5}, {0.7, "green", 1}, {0.7, "blue", 1}, {1, "white", 1}};
  ASSERT_EQ(g["stops"].size(), std::size(expected)) << g.dump();
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(g["stops"][i]["offset"].get<double>(), expected[i].offset);
    EXPECT_EQ(g["stops"][i]["color"], expected[i].color);
    EXPECT_DOUBLE_EQ(g["stops"][i]["opacity"].get<double>(), expected[i].opacity);
  }
  // Given back, they are written in that order with those offsets.
  ASSERT_TRUE(m->masterSetGradient({a}, std::string("fill"), g.value("type", ""), g.value("angle", 0.0),
                                   g.value("spreadMethod", ""), g["stops"], nullptr));
  const std::string saved = m->serializeMasterForSave().value_or("");
  EXPECT_NE(saved.find(R"x(<stop offset="0.7" stop-color="yellow" stop-opacity="0.5"/><stop offset="0.7" stop-color="green"/>)x"),
            std::string::npos)
      << saved;
}

// A gradient given its own stops again keeps what draws it that the palette's
// numbers do not hold: a geometry in percent, a default in user space (a
// share of the viewport), the focal radius, the transform's origin, the
// paint's fallback colour; and a stop offset that is neither number nor
// percentage draws at 0.
TEST(ModelPaint, AGradientGivenItsOwnStopsAgainKeepsWhatItsNumbersDoNotHold) {
  struct Case {
    const char* gradient;
    const char* written;  // in the new gradient, as saved
  } cases[] = {
      {R"x(<linearGradient id="g" x1="10%" x2="90%" y2="0.2">)x", R"x(x1="10%" y1="0%" x2="90%" y2="0.2")x"},
      {R"x(<radialGradient id="g" gradientUnits="userSpaceOnUse" r="40">)x",
       R"x(gradientUnits="userSpaceOnUse" cx="50%" cy="50%" r="40")x"},
      {R"x(<radialGradient id="g" fr="0.2" cx="0.4">)x", R"x(cx="0.4" cy="0.5" r="0.5" fr="0.2")x"},
      {R"x(<radialGradient id="g" gradientTransform="scale(2)" transform-origin="0.5 0.5">)x",
       R"x(gradientTransform="scale(2)" cx="0.5" cy="0.5" r="0.5" transform-origin="0.5 0.5")x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gradient);
    const std::string kind = std::string(c.gradient).substr(1, std::string(c.gradient).find(' ') - 1);
    const std::string drawing =
        std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><defs>)x") + c.gradient +
        R"x(<stop offset="5mm" stop-color="red"/><stop offset="1" stop-color="blue"/></)x" + kind +
        R"x(></defs><g><title>L</title><rect id="a" x="10" width="50" height="50" fill="url(#g) green"/></g></svg>)x";
    auto m = loaded(drawing);
    const std::string a = nid_of(*m, "a");
    const nlohmann::json g = m->masterGetGradient({a}, std::string("fill"));
    ASSERT_TRUE(g.is_object());
    ASSERT_TRUE(m->masterSetGradient({a}, std::string("fill"), g.value("type", ""), g.value("angle", 0.0),
                                     g.value("spreadMethod", ""), g["stops"], nullptr));
    const std::string saved = m->serializeMasterForSave().value_or("");
    EXPECT_EQ(saved.find("fill=\"url(#g) green\""), std::string::npos) << saved;
    EXPECT_NE(saved.find(") green\""), std::string::npos) << saved;  // the fallback colour stays
    EXPECT_NE(saved.find(c.written), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"x(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/>)x"),
              std::string::npos)
        << saved;
  }
}
