// The pathfinder through the model: shape modes and cutting pathfinders on
// small drawings, their answers, labels and saved text, the operand report,
// and refusals that leave no step.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"

using vxmtest::by_nid;
using vxmtest::loaded;
using vxmtest::nid_of;

namespace {

// Wraps markup in a drawing of 200 by 200 with one layer, on which the tests combine overlapping
// shapes. The codes unite, subtract, subtract_back and intersect go to masterPathfinder, and
// divide, trim, merge and crop to masterPathfinderEx. Both answer the nids of the resulting
// elements, or an empty list on refusal. Results are checked by parsing their path data back and
// comparing its bounding box, so the tests do not depend on how an outline is written.
std::string model_pathfinder_drawing(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">\n<g id=\"L\"><title>Layer</title>\n" +
         body + "\n</g>\n</svg>\n";
}

// The box is in the element's own space, as its transform is not read here. A null node gives a
// default Rect, so the caller goes on to its box check without touching the node.
svgscene::Rect bounds_of(const svgscene::Node* n) {
  return n ? svgscene::path_bounds(svgscene::parse_path(n->attr("d"))) : svgscene::Rect{};
}

void expect_box(const svgscene::Rect& r, double x0, double y0, double x1, double y1) {
  EXPECT_NEAR(r.xmin, x0, 0.1);
  EXPECT_NEAR(r.ymin, y0, 0.1);
  EXPECT_NEAR(r.xmax, x1, 0.1);
  EXPECT_NEAR(r.ymax, y1, 0.1);
}

// Square a covers 0 to 20 and b, painted above it, 10 to 30, so they share the square from 10 to
// 20. The stroke-opacity on a is there for the trim test.
const char* kSquares =
    "<rect id=\"a\" x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"red\" stroke=\"black\" stroke-width=\"2\" "
    "stroke-opacity=\"0.5\"/>\n"
    "<rect id=\"b\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"blue\" stroke=\"green\"/>";

}  // namespace

TEST(ModelPathfinder, UniteKeepsTheTopPathAndItsTransform) {
  const std::string text = model_pathfinder_drawing(
      "<circle id=\"c\" cx=\"10\" cy=\"10\" r=\"10\" fill=\"red\"/>\n"
      "<path id=\"p\" d=\"M10 0 H30 V20 H10 Z\" transform=\"translate(5 0)\" fill=\"blue\" opacity=\"0.5\"/>");
  auto m = loaded(text);
  const std::string p = nid_of(*m, "p");
  // The upper operand p survives with its own nid, although c is named first. Its transform stays
  // too, so the result is written in p's space.
  EXPECT_EQ(m->masterPathfinder({nid_of(*m, "c"), p}, std::string("unite")), VXMStrings{p});
  EXPECT_EQ(m->undoLabel(), "Pathfinder unite");
  const svgscene::Node* path = by_nid(*m, p);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->attr("transform"), "translate(5 0)");
  EXPECT_EQ(path->attr("fill-rule"), "evenodd");
  EXPECT_EQ(path->attr("opacity"), "0.5");
  // The circle, in the path's own space, runs from -5 to 15.
  expect_box(bounds_of(path), -5, 0, 30, 20);
  EXPECT_EQ(vxmtest::by_id(*m, "c"), nullptr);
  vxmtest::expect_undo_all_restores(*m, text);
}

TEST(ModelPathfinder, ShapeModesTakeTheirStyleSourceAndOrder) {
  const std::string body =
      "<circle id=\"c\" cx=\"20\" cy=\"20\" r=\"20\" fill=\"red\"/>\n"
      "<rect id=\"s1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"green\"/>\n"
      "<rect id=\"s2\" x=\"30\" y=\"30\" width=\"20\" height=\"20\" fill=\"blue\" transform=\"rotate(0)\"/>";
  {
    auto m = loaded(model_pathfinder_drawing(body));
    // The circle is the lowest operand but is named second, which shows that position in the
    // drawing picks the base and not the order of the list.
    const VXMStrings out =
        m->masterPathfinder({nid_of(*m, "s2"), nid_of(*m, "c"), nid_of(*m, "s1")}, std::string("subtract"));
    ASSERT_EQ(out.size(), 1u);
    const svgscene::Node* n = by_nid(*m, out[0]);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->attr("fill"), "red") << "subtract keeps the lowest operand's paint";
    // Searching backwards from position 0 finds the text only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(n->attr("id").rfind("svg_", 0), 0u) << "a circle style source becomes a new path";
    // The squares bite into the circle at two corners of its box, but the points at 0,20 and 20,0
    // and at 40,20 and 20,40 remain, so the box keeps its full size.
    expect_box(bounds_of(n), 0, 0, 40, 40);
  }
  {
    auto m = loaded(model_pathfinder_drawing(body));
    // Here the top operand s2 is the one kept, and the two below are cut from it. The circle's
    // edge meets the side x = 30 at about y = 37.3, so the corners 30,50 and 50,30 survive and the
    // box is unchanged.
    const VXMStrings out =
        m->masterPathfinder({nid_of(*m, "c"), nid_of(*m, "s1"), nid_of(*m, "s2")}, std::string("subtract_back"));
    ASSERT_EQ(out.size(), 1u);
    const svgscene::Node* n = by_nid(*m, out[0]);
    EXPECT_EQ(n->attr("fill"), "blue");
    EXPECT_EQ(n->attr("transform"), "rotate(0)");
    // The upper square less the circle's quarter over it.
    expect_box(bounds_of(n), 30, 30, 50, 50);
    EXPECT_EQ(vxmtest::by_id(*m, "c"), nullptr);
    EXPECT_EQ(vxmtest::by_id(*m, "s1"), nullptr);
  }
}

// The operands are named top first, yet the pieces come in painting order: what is left of a, what
// is left of b, and the shared square. The shared square takes the paint of b, the upper operand.
TEST(ModelPathfinder, DivideGivesThreePiecesFromBottomToTop) {
  auto m = loaded(model_pathfinder_drawing(kSquares));
  const VXMStrings out = m->masterPathfinderEx({nid_of(*m, "b"), nid_of(*m, "a")}, std::string("divide"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(m->undoLabel(), "Pathfinder divide");
  const svgscene::Node* layer = vxmtest::by_id(*m, "L");
  std::vector<std::string> fills;
  // The paint is read from the layer and not from the answer, so the order in the drawing is
  // tested as well.
  for (const svgscene::Node& c : layer->children)
    if (c.is_element() && c.name == "path") fills.push_back(c.attr("fill") + "/" + c.attr("stroke"));
  EXPECT_EQ(fills, (std::vector<std::string>{"red/black", "blue/green", "blue/green"}));
  expect_box(bounds_of(by_nid(*m, out[2])), 10, 10, 20, 20);
  EXPECT_EQ(m->masterSelectionNids(), out);

  // Divide takes two operands only. A third one makes it refuse and leave the history empty.
  auto three = loaded(model_pathfinder_drawing(std::string(kSquares) + "<rect id=\"x\" width=\"5\" height=\"5\"/>"));
  EXPECT_TRUE(three->masterPathfinderEx({nid_of(*three, "a"), nid_of(*three, "b"), nid_of(*three, "x")},
                                        std::string("divide"))
                  .empty());
  EXPECT_FALSE(three->canUndo());
}

TEST(ModelPathfinder, TrimDropsStrokeButKeepsItsOtherSettings) {
  auto m = loaded(model_pathfinder_drawing(kSquares));
  const VXMStrings out = m->masterPathfinderEx({nid_of(*m, "a"), nid_of(*m, "b")}, std::string("trim"));
  ASSERT_EQ(out.size(), 2u);
  // Square a loses its corner from 10 to 20 to the square above it. The remaining L shape still
  // reaches all four sides, so its box stays 0 to 20.
  const svgscene::Node* lower = by_nid(*m, out[0]);
  EXPECT_EQ(lower->attr("fill"), "red");
  EXPECT_FALSE(lower->has_attr("stroke"));
  EXPECT_FALSE(lower->has_attr("stroke-width"));
  EXPECT_EQ(lower->attr("stroke-opacity"), "0.5");
  expect_box(bounds_of(lower), 0, 0, 20, 20);
  expect_box(bounds_of(by_nid(*m, out[1])), 10, 10, 30, 30);
}

TEST(ModelPathfinder, MergeUnitesVisiblePartsOfTheSameFill) {
  auto m = loaded(model_pathfinder_drawing(
      "<rect id=\"a\" x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"red\"/>\n"
      "<rect id=\"b\" x=\"15\" y=\"0\" width=\"20\" height=\"20\" fill=\"blue\"/>\n"
      "<rect id=\"c\" x=\"30\" y=\"0\" width=\"20\" height=\"20\" fill=\"red\"/>"));
  // What stays visible is a from 0 to 15, b from 15 to 35 and c from 35 to 50. The two red parts
  // do not touch, yet they become one path, whose box runs from 0 to 50.
  const VXMStrings out =
      m->masterPathfinderEx({nid_of(*m, "a"), nid_of(*m, "b"), nid_of(*m, "c")}, std::string("merge"));
  ASSERT_EQ(out.size(), 2u);
  const svgscene::Node* red = by_nid(*m, out[0]);
  EXPECT_EQ(red->attr("fill"), "red");
  expect_box(bounds_of(red), 0, 0, 50, 20);
  EXPECT_EQ(by_nid(*m, out[1])->attr("fill"), "blue");
  const svgscene::Node* layer = vxmtest::by_id(*m, "L");
  // The layer also holds its title, so the index has to be searched for. The loop has no end test
  // and counts on the merge above having left a path in the layer.
  size_t first_path = 0;
  while (layer->children[first_path].name != "path") ++first_path;
  EXPECT_EQ(layer->children[first_path].attr("fill"), "red") << "placed where the lowest was";
}

// Refusals answer the empty array and leave no step: codes compared exactly,
// text that has no outline yet, a crop that leaves nothing, and booleans
// that cannot be computed (never read as empty areas that delete operands).
TEST(ModelPathfinder, RefusalsChangeNothing) {
  // The coordinates of huge lie just under the largest double, about 1.8e308, so sums or products
  // of them overflow. The refused calls below share one model, and the checks at the end cover
  // them together.
  const std::string text = model_pathfinder_drawing(std::string(kSquares) +
                                   "\n<text id=\"t\" x=\"0\" y=\"50\">Hi</text>\n"
                                   "<rect id=\"far\" x=\"150\" y=\"150\" width=\"10\" height=\"10\"/>\n"
                                   "<path id=\"huge\" d=\"M1.6e308 0 L1.7e308 0 L1.7e308 1e307 Z\"/>");
  auto m = loaded(text);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b");
  EXPECT_TRUE(m->masterPathfinder({a, b}, std::string("Unite")).empty());
  EXPECT_TRUE(m->masterPathfinder({a, b}, std::nullopt).empty());
  // The code is valid for the other call only: unite is not known here.
  EXPECT_TRUE(m->masterPathfinderEx({a, b}, std::string("unite")).empty());
  EXPECT_TRUE(m->masterPathfinder({a, nid_of(*m, "t")}, std::string("unite")).empty());
  // A single plain shape has nothing to combine with. A single group does, as the test of a group
  // combined within itself shows.
  EXPECT_TRUE(m->masterPathfinder({a}, std::string("unite")).empty());
  // The uppermost operand, far, starts at 150 while a and b end at 30, so cropping to it would
  // leave nothing.
  EXPECT_TRUE(m->masterPathfinderEx({a, b, nid_of(*m, "far")}, std::string("crop")).empty());
  for (const char* op : {"unite", "intersect"})
    EXPECT_TRUE(m->masterPathfinder({a, nid_of(*m, "huge")}, std::string(op)).empty()) << op;
  for (const char* op : {"trim", "merge", "crop"})
    EXPECT_TRUE(m->masterPathfinderEx({a, nid_of(*m, "huge")}, std::string(op)).empty()) << op;
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(m->serializeMasterForSave().value_or(""), text);
}

TEST(ModelPathfinder, ASingleGroupIsCombinedWithinItself) {
  auto m = loaded(model_pathfinder_drawing(
      "<g id=\"g\" fill=\"orange\">"
      "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/><rect x=\"5\" y=\"0\" width=\"10\" height=\"10\"/>"
      "<circle cx=\"30\" cy=\"5\" r=\"5\"/></g>"));
  const std::string g = nid_of(*m, "g");
  auto scene = m->masterScene();
  // The operand report takes no nids and reads the selection, so that has to be set on the scene
  // first. The pathfinder call below is given its nids directly.
  scene->set_selection(m->masterNodeIdsForNids({g}));
  // The group counts as its three shapes, and expanded tells that one group was opened.
  EXPECT_EQ(m->masterPathfinderOperands(), (nlohmann::json{{"total", 3}, {"boolable", 3}, {"expanded", 1}}));
  const VXMStrings out = m->masterPathfinder({g}, std::string("unite"));
  ASSERT_EQ(out.size(), 1u);
  // The rects join to 0 to 15 and the circle stands apart at 25 to 35. Separate areas still give
  // one element.
  expect_box(bounds_of(by_nid(*m, out[0])), 0, 0, 35, 10);
  EXPECT_NE(vxmtest::by_id(*m, "g"), nullptr) << "the group stays, holding the result";

  // A model with no drawing loaded answers zeros.
  VXMSkiaModel empty;
  EXPECT_EQ(empty.masterPathfinderOperands(), (nlohmann::json{{"total", 0}, {"boolable", 0}, {"expanded", 0}}));
}

// A group operand counts with the outline of its children's strokes.
TEST(ModelPathfinder, GroupOperandsIncludeStrokeOutlines) {
  auto m = loaded(model_pathfinder_drawing(
      "<g id=\"g\" stroke=\"black\" stroke-width=\"4\"><path d=\"M0 0 L20 0\" fill=\"none\"/></g>\n"
      "<rect id=\"r\" x=\"0\" y=\"10\" width=\"20\" height=\"10\"/>"));
  const VXMStrings out = m->masterPathfinder({nid_of(*m, "g"), nid_of(*m, "r")}, std::string("unite"));
  ASSERT_EQ(out.size(), 1u);
  // The open line has no area of its own. Its inherited stroke of width 4 reaches from -2 to 2,
  // which is why the top is -2 and not 10.
  expect_box(bounds_of(by_nid(*m, out[0])), 0, -2, 20, 20);
}
