// Spray strokes and erase strokes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"

using namespace vxmtest;
using nlohmann::json;

namespace {

// Three points, a number the upper bounds on dots below are built on: points times rounded
// density.
const std::vector<VXMPoint> kStroke = {{50, 50}, {60, 52}, {70, 55}};

// A group that is not found counts as zero dots, so the lower-bound checks fail on it instead of
// dereferencing null.
size_t dot_count(const VXMSkiaModel& m, const std::string& group) {
  const svgscene::Node* g = by_nid(m, group);
  return g ? g->children.size() : 0;
}

// The nid and id are left out, so dots from two separate models can be compared by their remaining
// attributes. A missing group gives empty text, which is why the dot count is checked before two
// results are compared.
std::string dots_text(const VXMSkiaModel& m, const std::string& group) {
  std::string out;
  if (const svgscene::Node* g = by_nid(m, group))
    for (const svgscene::Node& c : g->children)
      for (const svgscene::Attr& a : c.attrs)
        if (a.name != "data-vxm-nid" && a.name != "id") out += a.name + "=" + a.value + ";";
  return out;
}

}  // namespace

TEST(ModelSpray, FixedSeedRepeatsAndMakesOneStep) {
  auto a = loaded(kLayered);
  auto b = loaded(kLayered);
  const json params = {{"seed", 42}, {"density", 5}, {"width", 20}};
  const auto ga = a->masterSprayStroke(kStroke, std::nullopt, params);
  // The layer is named here and left open for the first model. "Layer 1" is the title of the
  // single layer in kLayered, so both strokes must produce the same dots.
  const auto gb = b->masterSprayStroke(kStroke, "Layer 1", params);
  ASSERT_TRUE(ga && gb);
  EXPECT_EQ(a->undoLabel(), "Spray");
  EXPECT_GT(dot_count(*a, *ga), 0u);
  // Density 5 over 3 points allows at most 15 dots. The check is a bound, not an equality, so a
  // stroke may yield fewer.
  EXPECT_LE(dot_count(*a, *ga), 15u);
  EXPECT_EQ(dots_text(*a, *ga), dots_text(*b, *gb));
  // The group lies on top of the layer.
  const svgscene::Node* layer = by_id(*a, "layer1");
  // SVG paints later siblings over earlier ones, so the last child is the topmost.
  EXPECT_EQ(layer->children.back().attr("data-vxm-nid"), *ga);
  expect_undo_all_restores(*a, kLayered);
}

TEST(ModelSpray, DensityRoundsAndColourFallsBack) {
  struct Case {
    double density;
    size_t most;
  };
  // A density of 0.4 still has to give a dot, so its limit is 1 per point, 3 in all. A density of
  // 2.5 rounds up to 3, giving 3 x 3 = 9.
  for (const Case c : {Case{0.4, 3}, Case{2.5, 9}}) {
    auto m = loaded(kLayered);
    const auto g = m->masterSprayStroke(kStroke, std::nullopt, json{{"seed", 7}, {"density", c.density}});
    ASSERT_TRUE(g);
    EXPECT_GE(dot_count(*m, *g), 1u);
    EXPECT_LE(dot_count(*m, *g), c.most);
  }
  auto m = loaded(kLayered);
  // With "none" as the current paint the dots would have no colour to take, so the group falls
  // back to black.
  m->setCurrentShapePaintFill("none", "none");
  const auto g = m->masterSprayStroke(kStroke, std::nullopt, json{{"seed", 1}});
  ASSERT_TRUE(g);
  EXPECT_EQ(by_nid(*m, *g)->attr("fill"), "#000000");
}

TEST(ModelSpray, Refusals) {
  // A model with nothing loaded must return no value, not fail on the absent scene.
  VXMSkiaModel none;
  EXPECT_FALSE(none.masterSprayStroke(kStroke, std::nullopt).has_value());
  auto m = loaded(kLayered);
  EXPECT_FALSE(m->masterSprayStroke({}, std::nullopt).has_value());
  // A density that would try more dots than the budget is refused outright.
  std::vector<VXMPoint> many(1000, VXMPoint{5, 5});
  // 1000 points at density 1e9 would ask for 1e12 dots, so the refusal has to come before the work
  // starts.
  EXPECT_FALSE(m->masterSprayStroke(many, std::nullopt, json{{"density", 1e9}}).has_value());
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelErase, CutsAFilledCircleIntoAPathInItsPlace) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
      "<rect id=\"first\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>"
      "<circle id=\"c\" cx=\"50\" cy=\"50\" r=\"20\" fill=\"red\" stroke=\"blue\" transform=\"translate(1,2)\""
      " style=\"opacity:0.5;cursor:move\"/>"
      "<circle id=\"hollow\" cx=\"50\" cy=\"50\" r=\"20\" style=\"fill: none\" stroke=\"blue\"/>"
      "<line id=\"l\" x1=\"0\" y1=\"50\" x2=\"100\" y2=\"50\" stroke=\"black\"/>"
      "</g></svg>";
  auto m = loaded(svg);
  // The translate(1,2) moves the circle's centre to (51, 52), so a stroke along y = 52 runs
  // through its middle. It passes both edges, at x = 31 and x = 71.
  ASSERT_TRUE(m->masterEraseStroke({{20, 52}, {90, 52}}, 10));
  EXPECT_EQ(m->undoLabel(), "Erase");
  // The path that replaces the circle does not carry the old id on.
  EXPECT_EQ(by_id(*m, "c"), nullptr);
  const svgscene::Node* layer = by_id(*m, "first");
  ASSERT_NE(layer, nullptr);
  auto scene = m->masterScene();
  const svgscene::Node& g = scene->svg_root()->children[0];
  // Index 0 is the title and index 1 the rect "first", so index 2 shows that the path took the
  // circle's place in the stacking order.
  const svgscene::Node& cut = g.children[2];
  EXPECT_EQ(cut.name, "path");
  EXPECT_EQ(cut.attr("fill"), "red");
  EXPECT_EQ(cut.attr("stroke"), "blue");
  // The opacity was a style declaration and becomes an attribute. The style itself is dropped,
  // cursor included.
  EXPECT_EQ(cut.attr("opacity"), "0.5");
  EXPECT_EQ(cut.attr("transform"), "translate(1,2)");
  EXPECT_EQ(cut.attr("fill-rule"), "evenodd");
  EXPECT_FALSE(cut.has_attr("style"));
  EXPECT_FALSE(cut.attr("d").empty());
  // The new path needs a nid of its own, as model commands address elements by it.
  EXPECT_FALSE(cut.attr("data-vxm-nid").empty());
  // A shape with no fill and a line are never cut.
  EXPECT_NE(by_id(*m, "hollow"), nullptr);
  EXPECT_NE(by_id(*m, "l"), nullptr);
  expect_undo_all_restores(*m, svg);
}

TEST(ModelErase, SkipsWhatItMayNotCutAndRemovesWhatIsGone) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\">"
      "<g display=\"none\"><title>Hidden</title><rect id=\"h\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></g>"
      "<g><title>Open</title>"
      "<rect id=\"small\" x=\"2\" y=\"2\" width=\"4\" height=\"4\"/>"
      "<rect id=\"locked\" data-locked=\"true\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>"
      "<g display=\"none\"><rect id=\"inner\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></g>"
      "</g></svg>";
  auto m = loaded(svg);
  EXPECT_FALSE(m->masterEraseStroke({{5, 5}}, 50));  // one point
  // The stroke is far wider than the 4 by 4 rect it crosses, so nothing of "small" is left and the
  // element is removed.
  ASSERT_TRUE(m->masterEraseStroke({{0, 4}, {10, 4}}, 40));
  EXPECT_EQ(by_id(*m, "small"), nullptr);
  // These three lie under the same stroke. A hidden layer, a lock and a hidden inner group are
  // what keep them.
  for (const char* kept : {"h", "locked", "inner"}) {
    SCOPED_TRACE(kept);
    const svgscene::Node* n = by_id(*m, kept);
    ASSERT_NE(n, nullptr);
    // A cut would have turned the element into a path, so the name shows that it was left whole.
    EXPECT_EQ(n->name, "rect");
  }
  // Taking back the one erase empties the undo history, which the canUndo check at the end depends
  // on.
  ASSERT_TRUE(m->undo());
  EXPECT_NE(by_id(*m, "small"), nullptr);
  // A stroke that misses everything records nothing.
  EXPECT_FALSE(m->masterEraseStroke({{500, 500}, {600, 600}}, 10));
  EXPECT_FALSE(m->canUndo());
}
