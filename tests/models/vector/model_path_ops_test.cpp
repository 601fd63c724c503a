// Path operations through the model: Outline Stroke, Offset Path, Expand,
// Join paths, Smooth, Add Anchor Points, Subdivide and Round Corners; their
// saved text, labels, answers and pictures.
#include <gtest/gtest.h>

#include "model_test_util.h"
#include "scene/structure/structure_test_util.h"

using vxmtest::by_id;
using vxmtest::by_nid;
using vxmtest::loaded;
using vxmtest::nid_of;

namespace {

// Wraps markup in a drawing of 100 by 100 with one layer, which the tests load before running path
// operations on elements found by id. A successful operation is judged by its answer, the undo
// label and the attributes it leaves, and a refusal by an empty or false answer with nothing to
// undo. Several tests then undo everything and expect the starting text back, so the wrapper's
// exact characters matter there.
std::string model_path_ops_drawing(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\n<g id=\"L\"><title>Layer</title>\n" +
         body + "\n</g>\n</svg>\n";
}

}  // namespace

// Two kinds of operand are covered: p has fill and stroke and turns into a group of two shapes,
// while q has only a stroke and turns into a single shape.
TEST(ModelPathOps, OutlineStrokeOfAFilledPathKeepsThePicture) {
  const std::string text = model_path_ops_drawing(
      "<path id=\"p\" d=\"M10 10 L60 10 L60 60 Z\" fill=\"blue\" stroke=\"red\" stroke-width=\"6\"/>\n"
      "<path id=\"q\" d=\"M10 80 L90 80\" fill=\"none\" stroke=\"red\" stroke-width=\"4\"/>");
  auto m = loaded(text);
  VXMStrings out;
  // The command runs inside the callback, because the picture has to be compared around it. The
  // list out is filled only once this call has returned.
  const int changed = stest::picture_change(*m->masterScene(), 100, 100, 48, [&] {
    out = m->masterOutlineStroke({nid_of(*m, "p"), nid_of(*m, "q")});
  });
  EXPECT_LE(changed, 60) << "only antialiased edge pixels may differ";
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(m->undoLabel(), "Outline Stroke");
  const svgscene::Node* g = by_nid(*m, out[0]);
  ASSERT_EQ(g->name, "g");
  std::vector<std::string> fills;
  // Children come in document order and later ones are painted over earlier ones, so blue before
  // red means that the outline covers the fill. Nodes that are not elements are passed over.
  for (const svgscene::Node& c : g->children)
    if (c.is_element()) fills.push_back(c.attr("fill"));
  EXPECT_EQ(fills, (std::vector<std::string>{"blue", "red"})) << "the outline lies above the fill";
  const svgscene::Node* alone = by_nid(*m, out[1]);
  EXPECT_EQ(alone->attr("id"), "q") << "an outline standing alone takes the element's id";
  EXPECT_EQ(alone->attr("fill"), "red");
  vxmtest::expect_undo_all_restores(*m, text);
}

// The drawing defines no element g, so the refusal cannot depend on finding a gradient. The query
// and the command have to agree, and the refused command must leave no step.
TEST(ModelPathOps, GradientStrokesAreNotOutlined) {
  auto m = loaded(model_path_ops_drawing("<path id=\"p\" d=\"M0 0 L50 0\" stroke=\"url(#g)\" stroke-width=\"3\"/>"));
  EXPECT_FALSE(m->masterCanOutlineStroke({nid_of(*m, "p")}));
  EXPECT_TRUE(m->masterOutlineStroke({nid_of(*m, "p")}).empty());
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelPathOps, OffsetPathGoesAboveEachSourceWithTheJoinOnce) {
  auto m = loaded(model_path_ops_drawing(
      "<g id=\"g\"><rect id=\"r\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" stroke-linejoin=\"bevel\"/>"
      "<circle id=\"c\" cx=\"60\" cy=\"60\" r=\"10\"/></g>"));
  const std::string g = nid_of(*m, "g");
  // A distance of 0 is refused. It is tried first, while the history is still empty, so that
  // canUndo can prove it.
  EXPECT_TRUE(m->masterOffsetPath({g}, 0, std::string("round")).empty());
  EXPECT_FALSE(m->canUndo());
  const VXMStrings out = m->masterOffsetPath({g}, 5, std::string("round"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(m->undoLabel(), "Offset Path");
  const svgscene::Node* group = by_id(*m, "g");
  // The order is r, its offset, c, its offset. The group's markup has no white space between its
  // children, so the indexes below count elements only.
  ASSERT_EQ(group->children.size(), 4u);
  EXPECT_EQ(group->children[1].attr("stroke-linejoin"), "round");
  // Reading the attribute by name shows one value and would not reveal a second one. Counting
  // proves that the source's bevel was replaced and not joined by another stroke-linejoin.
  size_t joins = 0;
  for (const svgscene::Attr& a : group->children[1].attrs) joins += a.name == "stroke-linejoin";
  EXPECT_EQ(joins, 1u);
  EXPECT_EQ(group->children[0].attr("id"), "r");
  EXPECT_EQ(group->children[2].attr("id"), "c");
}

// Join: the nearer end decides the direction; backwards, the curves and arcs
// of the upper path keep their shape (reversed), forwards they stay as they are.
TEST(ModelPathOps, JoinPathsKeepsCurvesAndArcs) {
  // Path a ends at 10,0. Forwards, b starts at 20,0, which is 10 away, while its other end at 45,0
  // is 35 away, so b is appended as it stands. Backwards, the near end is b's last point, so b is
  // reversed: the control points 30,5 and 25,5 change places and the arc's sweep flag goes from 0
  // to 1. Both rows therefore give the same text, with a line to 20,0 over the gap.
  struct Row {
    const char* name;
    const char* upper;
    const char* joined;
  };
  for (const Row& row : std::vector<Row>{
           {"forwards", "M20 0 C25 5 30 5 35 0 A5 5 0 0 1 45 0",
            "M0,0L10,0L20,0C25,5 30,5 35,0A5,5 0 0 1 45,0"},
           {"backwards", "M45 0 A5 5 0 0 0 35 0 C30 5 25 5 20 0",
            "M0,0L10,0L20,0C25,5 30,5 35,0A5,5 0 0 1 45,0"},
       }) {
    SCOPED_TRACE(row.name);
    const std::string text = model_path_ops_drawing(std::string("<path id=\"a\" d=\"M0 0 L10 0\" stroke=\"red\"/>\n<path id=\"b\" d=\"") +
                                     row.upper + "\" stroke=\"blue\"/>");
    auto m = loaded(text);
    const std::string a = nid_of(*m, "a");
    // The nids are given with b first, yet a is the path that stays: the order in the drawing
    // decides, not the order of the list.
    EXPECT_EQ(m->masterJoinPaths({nid_of(*m, "b"), a}), VXMStrings{a});
    EXPECT_EQ(m->undoLabel(), "Join paths");
    EXPECT_EQ(by_nid(*m, a)->attr("d"), row.joined);
    EXPECT_EQ(by_nid(*m, a)->attr("stroke"), "red");
    EXPECT_EQ(by_id(*m, "b"), nullptr);
    vxmtest::expect_undo_all_restores(*m, text);
  }
  auto m = loaded(model_path_ops_drawing("<path id=\"a\" d=\"M0 0 L10 0\"/><rect id=\"r\" width=\"5\" height=\"5\"/>"));
  const std::string a = nid_of(*m, "a");
  // The same path named twice does not make a pair, and in the next call a rect does not count as
  // a path.
  EXPECT_TRUE(m->masterJoinPaths({a, a}).empty());
  EXPECT_TRUE(m->masterJoinPaths({a, nid_of(*m, "r")}).empty());
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelPathOps, AddAnchorPointsSplitsStraightSidesAndCubics) {
  auto m = loaded(model_path_ops_drawing(
      "<path id=\"p\" d=\"M0 0 L10 0 L10 10 L0 10 L0 0 Z\"/>\n<path id=\"q\" d=\"M0 0 Q5 5 10 0\"/>"));
  EXPECT_FALSE(m->masterAddAnchorPoints({nid_of(*m, "q")})) << "quadratics only: nothing to split";
  EXPECT_FALSE(m->canUndo());
  // The quadratic that was refused alone does not stop the command when p can be split.
  EXPECT_TRUE(m->masterAddAnchorPoints({nid_of(*m, "p"), nid_of(*m, "q")}));
  EXPECT_EQ(m->undoLabel(), "Add Anchor Points");
  // Four sides of length 10 gain a middle point each. The path already returns to 0,0 before its
  // Z, so the closing side has no length and gains nothing.
  EXPECT_EQ(by_id(*m, "p")->attr("d"), "M0,0L5,0L10,0L10,5L10,10L5,10L0,10L0,5L0,0z");
}

TEST(ModelPathOps, SmoothChangesPathsAndSelectsTheList) {
  auto m = loaded(model_path_ops_drawing(
      "<rect id=\"r\" width=\"5\" height=\"5\"/>\n"
      "<path id=\"p\" d=\"M0 0 L10 1 L20 0 L30 1 L40 0 L50 1 L60 0\"/>"));
  // The rect cannot be smoothed. It is in the list to show that it is left as it was and still
  // ends up selected, in the order given.
  const VXMStrings list{nid_of(*m, "r"), nid_of(*m, "p")};
  const std::string before = by_id(*m, "p")->attr("d");
  EXPECT_TRUE(m->masterSmoothPaths(list));
  EXPECT_EQ(m->undoLabel(), "Smooth");
  EXPECT_NE(by_id(*m, "p")->attr("d"), before);
  EXPECT_EQ(by_id(*m, "r")->attr("width"), "5");
  EXPECT_EQ(m->masterSelectionNids(), list);
}

TEST(ModelPathOps, RoundCornersAndSubdivide) {
  auto m = loaded(model_path_ops_drawing("<rect id=\"r\" width=\"50\" height=\"40\"/>\n<polyline id=\"l\" points=\"0,0 10,0 10,5\"/>"));
  const std::string r = nid_of(*m, "r");
  EXPECT_TRUE(m->masterRoundCorners({r}, 0).empty());
  EXPECT_EQ(m->masterRoundCorners({r}, 10), VXMStrings{r});
  EXPECT_EQ(by_id(*m, "r")->attr("rx"), "10");
  // In SVG a missing ry follows rx, so one attribute rounds both directions.
  EXPECT_FALSE(by_id(*m, "r")->has_attr("ry"));
  const VXMStrings out = m->masterSubdividePaths({nid_of(*m, "l")});
  ASSERT_EQ(out.size(), 1u);
  // The polyline is answered as a path element, so it is looked up by the returned nid and not by
  // its old id.
  EXPECT_EQ(by_nid(*m, out[0])->name, "path");
  EXPECT_EQ(m->undoLabel(), "Subdivide");
}

// Expand of a brush stroke and a plain shape together is one step.
TEST(ModelPathOps, ExpandIsOneStep) {
  const std::string text = model_path_ops_drawing(
      "<g id=\"b\" class=\"vxm-brush-stroke\" data-vxm-brush-spine=\"M0 0 L10 0\"><rect width=\"2\" height=\"2\"/></g>\n"
      "<rect id=\"r\" x=\"20\" y=\"20\" width=\"10\" height=\"10\" fill=\"red\" stroke=\"blue\" stroke-width=\"2\"/>");
  auto m = loaded(text);
  // Filled inside the callback below, as the expansion must happen while the picture is being
  // compared.
  VXMStrings out;
  EXPECT_LE(stest::picture_change(*m->masterScene(), 100, 100, 48,
                                  [&] { out = m->masterExpandSelection({nid_of(*m, "b"), nid_of(*m, "r")}, true); }),
            40)
      << "only antialiased edge pixels may differ";
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(m->undoLabel(), "Expand");
  // The group keeps its id but loses the stored spine, so it no longer carries the data of a brush
  // stroke.
  EXPECT_FALSE(by_id(*m, "b")->has_attr("data-vxm-brush-spine"));
  // One undo must empty the history. Had the brush stroke and the rect been expanded as two steps,
  // canUndo would still be true here.
  ASSERT_TRUE(m->undo());
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(m->serializeMasterForSave().value_or(""), text);
}
