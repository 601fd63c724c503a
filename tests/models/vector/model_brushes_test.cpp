// Brushes, hatches and the pencil through the model: the brush JSON, brush
// strokes applied, rebuilt and removed, hatch groups, freehand strokes and
// pen paths.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/curve_fit.h"

using vxmtest::by_id;
using vxmtest::by_nid;
using vxmtest::loaded;
using vxmtest::nid_of;

namespace {

// Wraps the body in a single layer with the id L. The line breaks around and inside the body
// become text children of that layer, so a test that counts children has to reckon with them.
std::string drawing(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">\n<g id=\"L\"><title>Layer</title>\n" +
         body + "\n</g>\n</svg>\n";
}

// Two brushes with different ids and artwork. Neither states its width, so that has to be measured
// from the markup.
const std::string kBrushA =
    R"({"id":"A","markup":"<rect width='4' height='4' fill='red'/>","spacing":5})";
const std::string kBrushB =
    R"({"id":"B","markup":"<circle cx='2' cy='2' r='2' fill='blue'/>","spacing":6})";

}  // namespace

TEST(ModelBrushes, ActiveBrushReadsTheJSON) {
  VXMSkiaModel m;
  // Expected values for a JSON whose seed or rotation is unusual.
  struct Row {
    const char* json;
    uint32_t seed;
    svgscene::BrushRotation rotation;
  };
  // Seeds keep their low 32 bits, so 4294967297, which is 2^32 + 1, becomes 1. A negative or
  // quoted seed becomes 0, and 12.9 is cut to 12. Both "vibra" and "vibrate" are understood,
  // "step" means Rotate, and an unknown word turns rotation off.
  for (const Row& row : std::vector<Row>{
           {R"({"markup":"<rect/>","seed":4294967297,"rot_style":"vibra"})", 1, svgscene::BrushRotation::Vibra},
           {R"({"markup":"<rect/>","seed":-5,"rot_style":"vibrate"})", 0, svgscene::BrushRotation::Vibra},
           {R"({"markup":"<rect/>","seed":"7","rot_style":"step"})", 0, svgscene::BrushRotation::Rotate},
           {R"({"markup":"<rect/>","seed":12.9,"rot_style":"spin"})", 12, svgscene::BrushRotation::Off},
       }) {
    SCOPED_TRACE(row.json);
    m.setActiveBrushJSON(std::string(row.json));
    ASSERT_NE(m.activeBrushDef(), nullptr);
    EXPECT_EQ(m.activeBrushDef()->seed, row.seed);
    EXPECT_EQ(m.activeBrushDef()->rot_style, row.rotation);
  }
  for (const char* off : {"", "[]", "{\"markup\":\"\"}", "{\"markup\":5}", "{not json"}) {
    // A valid brush is set first. Without it the null below would only show that no brush had ever
    // been active, not that the bad JSON cleared one.
    m.setActiveBrushJSON(std::string(R"({"markup":"<rect/>"})"));
    m.setActiveBrushJSON(std::string(off));
    EXPECT_EQ(m.activeBrushDef(), nullptr) << off;
  }
}

TEST(ModelBrushes, ApplyIsOneStepAndRebuildsKeepTheGroup) {
  // Two plain paths, a rotated rectangle and a lone moveto: three shapes that can carry a stroke
  // and one that cannot.
  const std::string text = drawing(
      "<path id=\"p1\" d=\"M0 0 L50 0\" stroke=\"black\"/>\n<path id=\"p2\" d=\"M0 20 L50 20\"/>\n"
      "<rect id=\"r\" x=\"0\" y=\"40\" width=\"50\" height=\"10\" transform=\"rotate(10)\" fill=\"green\"/>\n"
      "<path id=\"dot\" d=\"M5 5\"/>");
  auto m = loaded(text);
  const std::optional<VXMStrings> out =
      m->masterApplyBrushToSelection({nid_of(*m, "p1"), nid_of(*m, "p2"), nid_of(*m, "r"), nid_of(*m, "dot")},
                                     kBrushA);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 3u) << "the point has no length";
  EXPECT_EQ(m->undoLabel(), "Apply Brush");
  // Three strokes were made, yet one undo takes all of them back.
  EXPECT_EQ(m->undoCursor(), 1);
  // The answers follow the order of the nids given, so the third belongs to the rectangle. Its
  // rotation moves to the group, but its fill does not.
  const svgscene::Node* rect_stroke = by_nid(*m, (*out)[2]);
  EXPECT_EQ(rect_stroke->attr("transform"), "rotate(10)");
  EXPECT_FALSE(rect_stroke->has_attr("fill"));
  EXPECT_EQ(rect_stroke->attr("data-vxm-brush-id"), "A");
  // Copied as text, since the commands below change the tree before the id is compared.
  const std::string rect_group_id = rect_stroke->attr("id");

  // Brush B over the stroke of A: the same spine, the group's id and opacity kept.
  const std::string group_id = by_nid(*m, (*out)[0])->attr("id");
  // Gives the group something of its own that a rebuild could lose.
  ASSERT_TRUE(m->masterChangeAttribute({(*out)[0]}, std::string("opacity"), 0.5));
  EXPECT_FALSE(m->masterUpdateBrushOnSelection({(*out)[0]}, kBrushB)) << "B names no stroke made with B";
  const std::optional<VXMStrings> rebuilt = m->masterApplyBrushToSelection({(*out)[0]}, kBrushB);
  ASSERT_TRUE(rebuilt && rebuilt->size() == 1);
  const svgscene::Node* g = by_nid(*m, rebuilt->front());
  EXPECT_EQ(g->attr("id"), group_id);
  EXPECT_EQ(g->attr("opacity"), "0.5");
  EXPECT_EQ(g->attr("data-vxm-brush-id"), "B");
  EXPECT_EQ(g->attr("data-vxm-brush-spine"), "M0 0 L50 0");
  const nlohmann::json def = nlohmann::json::parse(g->attr("data-vxm-brush-def"));
  // The circle has its centre at 2 and radius 2, so it runs from 0 to 4. The JSON gave no width;
  // the stored definition has the measured one.
  EXPECT_EQ(def["w"], 4);
  // The stroke now carries the id B, so the update that was refused above is accepted.
  ASSERT_TRUE(m->masterUpdateBrushOnSelection({rebuilt->front()}, kBrushB));

  // Remove: the spine as a plain path with the group's id and transform.
  const std::optional<VXMStrings> removed = m->masterRemoveBrushFromSelection({(*out)[2]});
  ASSERT_TRUE(removed && removed->size() == 1);
  const svgscene::Node* path = by_nid(*m, removed->front());
  EXPECT_EQ(path->name, "path");
  EXPECT_EQ(path->attr("transform"), "rotate(10)");
  EXPECT_EQ(path->attr("id"), rect_group_id);
  EXPECT_EQ(m->undoLabel(), "Remove Brush");
  // The point was never brushed, so there is nothing to remove.
  EXPECT_FALSE(m->masterRemoveBrushFromSelection({nid_of(*m, "dot")}));
  vxmtest::expect_undo_all_restores(*m, text);
}

TEST(ModelBrushes, BadBrushJSONChangesNothing) {
  auto m = loaded(drawing("<path id=\"p\" d=\"M0 0 L50 0\"/>"));
  const VXMStrings p{nid_of(*m, "p")};
  // In turn: empty text, cut-off JSON, an array, empty markup, artwork without bounds, the same
  // with zero size hints, and a width of 1e400, which is beyond the largest double of about
  // 1.8e308.
  for (const char* bad : {"", "{", "[1]", R"({"markup":""})", R"({"markup":"<g/>"})",
                          R"({"markup":"<g/>","w":0,"h":0,"x":5})", R"({"markup":"<rect width='1e400'/>"})"})
    EXPECT_FALSE(m->masterApplyBrushToSelection(p, std::string(bad))) << bad;
  // A hint of width 3 and height 0 is enough, while 0 by 0 was refused above: one side must be
  // larger than zero.
  EXPECT_TRUE(m->masterApplyBrushToSelection(p, std::string(R"({"markup":"<text>x</text>","w":3,"h":0})")).has_value())
      << "the hint stands for artwork without bounds";
  // A single undo empties the list, which shows that none of the refused calls recorded a step.
  ASSERT_TRUE(m->undo());
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelBrushes, HatchesReplaceInPlaceAndRemoveToTheShape) {
  const std::string hatch =
      R"({"id":"H","markup":"<rect width='4' height='4' fill='red'/>","spacing":6,"angle":0})";
  auto m = loaded(drawing(
      "<rect id=\"r\" x=\"0\" y=\"0\" width=\"40\" height=\"40\" transform=\"rotate(20)\"/>\n"
      "<rect id=\"s\" x=\"60\" y=\"0\" width=\"40\" height=\"40\"/>\n<line id=\"l\" x1=\"0\" y1=\"90\" x2=\"50\" y2=\"90\"/>"));
  EXPECT_FALSE(m->masterApplyHatchToSelection({nid_of(*m, "l")}, hatch)) << "a line has no area";
  const std::optional<VXMStrings> out = m->masterApplyHatchToSelection({nid_of(*m, "r"), nid_of(*m, "s")}, hatch);
  ASSERT_TRUE(out && out->size() == 2);
  EXPECT_EQ(m->undoLabel(), "Apply Hatch");
  // Two shapes were hatched in one step, and the refused line before them added none.
  EXPECT_EQ(m->undoCursor(), 1);
  const svgscene::Node* layer = by_id(*m, "L");
  // Finds a position among all children of the layer, line breaks included. An index one higher
  // therefore means that not even white space lies between a shape and its hatch.
  auto index_of = [&](const std::string& nid) {
    for (size_t i = 0; i < layer->children.size(); ++i)
      if (layer->children[i].attr("data-vxm-nid") == nid) return i;
    return size_t(-1);
  };
  EXPECT_EQ(index_of((*out)[0]), index_of(nid_of(*m, "r")) + 1) << "directly above its shape";
  EXPECT_EQ(by_id(*m, "r")->attr("transform"), "rotate(20)");
  // Both groups were made from the same JSON, so one definition answers for the pair.
  EXPECT_EQ(m->masterHatchDefForSelection(*out).value_or(""), by_nid(*m, (*out)[0])->attr("data-vxm-hatch-def"));

  const std::string rotated = R"({"id":"H2","markup":"<rect width='4' height='4'/>","angle":45})";
  // The nid given is that of the hatch group and not of the shape. The group is replaced, and no
  // second hatch is laid over the first.
  const std::optional<VXMStrings> again = m->masterApplyHatchToSelection({(*out)[0]}, rotated);
  ASSERT_TRUE(again && again->size() == 1);
  EXPECT_EQ(index_of(again->front()), index_of(nid_of(*m, "r")) + 1) << "in place of the old group";
  EXPECT_FALSE(m->masterHatchDefForSelection({again->front(), (*out)[1]})) << "two definitions";

  const std::optional<VXMStrings> below = m->masterRemoveHatchFromSelection({again->front()});
  ASSERT_TRUE(below);
  // Removing answers with the shape under the hatch, whose nid is still valid, and not with the
  // group that is gone.
  EXPECT_EQ(*below, VXMStrings{nid_of(*m, "r")});
  EXPECT_EQ(m->undoLabel(), "Remove Hatch");
}

TEST(ModelBrushes, DefineBrushFromTheSelection) {
  auto m = loaded(drawing(
      "<defs><linearGradient id=\"gr\"/></defs>"
      "<rect id=\"a\" x=\"10\" y=\"10\" width=\"10\" height=\"10\" fill=\"url(#gr)\"/>\n"
      "<rect id=\"b\" x=\"30\" y=\"10\" width=\"10\" height=\"20\"/>"));
  auto scene = m->masterScene();
  // The empty lists passed below make the command fall back on the scene's selection, so it has to
  // be set here.
  scene->set_selection(m->masterNodeIdsForNids({nid_of(*m, "a"), nid_of(*m, "b")}));
  // If there is no value, "null" parses to a JSON null and the next line fails cleanly instead of
  // the parser throwing.
  const nlohmann::json def = nlohmann::json::parse(m->masterDefineBrushJSON({}).value_or("null"));
  ASSERT_TRUE(def.is_object());
  EXPECT_EQ(def["count"], 2);
  EXPECT_EQ(def["markups"].size(), 2u);
  // The rectangles span 10 to 20 and 30 to 40, so the common box starts at 10 and is 40 - 10 = 30
  // wide.
  EXPECT_EQ(def["x"], 10);
  EXPECT_EQ(def["w"], 30);
  // The gradient travels with the artwork because the fill of a refers to it. The nids are
  // stripped, as they mean something only inside this model.
  EXPECT_NE(def["defs"].get<std::string>().find("linearGradient"), std::string::npos);
  EXPECT_EQ(def["markup"].get<std::string>().find("data-vxm-nid"), std::string::npos);
  EXPECT_EQ(m->masterDefineHatchJSON({}), m->masterDefineBrushJSON({}));
  // Markup without references needs no definitions, so there is no value.
  EXPECT_FALSE(m->masterDefsMarkupForMarkup(std::string("<rect/>")));
}

TEST(ModelBrushes, PencilFitsAtTheZoomAndRedraws) {
  // The same 41 points of a sine curve in two types, one for the model and one for the fitting
  // function that gives the expected path.
  std::vector<VXMPoint> points;
  std::vector<svgscene::Point> pts;
  for (int i = 0; i <= 40; ++i) {
    const double x = i * 2.0, y = 20 + 10 * std::sin(i * 0.3);
    points.push_back({x, y});
    pts.push_back({x, y});
  }
  auto m = loaded(drawing("<path id=\"old\" d=\"M0 0 L1 1\" stroke=\"red\" transform=\"translate(5 5)\" opacity=\"0.7\"/>"));
  const VXMOptString fresh = m->masterPencilStroke(points, std::nullopt, std::nullopt, 2);
  ASSERT_TRUE(fresh);
  // The tolerance shrinks as the zoom grows: 2.5 / 2 = 1.25 at zoom 2.
  EXPECT_EQ(by_nid(*m, *fresh)->attr("d"), svgscene::fitted_path_d(pts, 1.25));
  EXPECT_EQ(m->undoLabel(), "Pencil Stroke");
  EXPECT_FALSE(m->masterPencilStroke({{1, 1}}, std::nullopt, std::nullopt, 1));

  auto scene = m->masterScene();
  const std::string old = nid_of(*m, "old");
  // Selecting a path turns the next pencil stroke into a redraw of it.
  scene->set_selection(m->masterNodeIdsForNids({old}));
  const VXMOptString redrawn = m->masterPencilStroke(points, std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(redrawn);
  const svgscene::Node* p = by_nid(*m, *redrawn);
  EXPECT_EQ(p->attr("id"), "old");
  EXPECT_EQ(p->attr("stroke"), "red");
  EXPECT_EQ(p->attr("opacity"), "0.7");
  // The new points are written as given. Keeping translate(5 5) would shift the redrawn line by 5
  // in both directions.
  EXPECT_FALSE(p->has_attr("transform"));
  // A zoom of 0 cannot be divided by; it gives the plain tolerance of 2.5.
  EXPECT_EQ(p->attr("d"), svgscene::fitted_path_d(pts, 2.5));
  EXPECT_EQ(m->undoLabel(), "Redraw");
  const svgscene::Node* layer = by_id(*m, "L");
  size_t first = 0;
  while (!layer->children[first].is_element() || layer->children[first].name == "title") ++first;
  EXPECT_EQ(layer->children[first].attr("id"), "old") << "at the old index";
}

TEST(ModelBrushes, PencilWithABrush) {
  std::vector<VXMPoint> points{{0, 0}, {20, 0}, {40, 5}, {60, 0}};
  auto m = loaded(drawing(""));
  m->setActiveBrushJSON(std::string(R"({"id":"A","markup":"<g/>"})"));
  const VXMOptString plain = m->masterPencilStroke(points, std::nullopt, std::nullopt, 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(by_nid(*m, *plain)->name, "path") << "artwork without bounds falls back to a plain path";
  EXPECT_EQ(m->undoLabel(), "Pencil Stroke");

  m->setActiveBrushJSON(kBrushA);
  // Clears the selection so that the next stroke is a new one and not a redraw of a selected path.
  m->masterScene()->set_selection({});
  // One number for each of the four points.
  const VXMOptString brushed = m->masterPencilStroke(points, std::vector<double>{0, 0.1, 0.2, 0.3}, std::nullopt, 1);
  ASSERT_TRUE(brushed);
  EXPECT_EQ(by_nid(*m, *brushed)->attr("data-vxm-brush-id"), "A");
  EXPECT_EQ(m->undoLabel(), "Brush Stroke");
}

TEST(ModelBrushes, CreatePathKeepsOrReplacesTheSelection) {
  auto m = loaded(drawing("<rect id=\"r\" width=\"5\" height=\"5\"/>"));
  const VXMStrings before{nid_of(*m, "r")};
  m->masterScene()->set_selection(m->masterNodeIdsForNids(before));
  const VXMOptString kept = m->masterCreatePath(std::string("M0 0 L9 9"), std::string(""), false);
  ASSERT_TRUE(kept);
  // With the last argument false the new path is added but the rectangle stays selected; with
  // true, below, the new path takes its place.
  EXPECT_EQ(m->masterSelectionNids(), before);
  EXPECT_EQ(m->undoLabel(), "Create path");
  const VXMOptString chosen = m->masterCreatePath(std::string("M0 0 L9 9"), std::nullopt, true);
  EXPECT_EQ(m->masterSelectionNids(), VXMStrings{*chosen});
  // An empty path is refused.
  EXPECT_FALSE(m->masterCreatePath(std::string(""), std::nullopt, true));
}

// Single-colour art takes the colour the path is drawn with: its own fill,
// else its stroke when it has no fill, what it inherits from its group, or
// SVG's initial black; only a path that paints with neither side takes the
// current shape paint.
TEST(ModelBrushes, StampsTakeTheColourThePathIsDrawnWith) {
  struct Case {
    const char* name;
    const char* body;
    const char* fill;  // of the art in the first stamp
  };
  // In the last row the fill is a gradient, which has no single colour, and there is no stroke, so
  // the current paint is all that is left. That row needs the longer raw string delimiter because
  // its url(#g) is followed by a quote, which would end the usual form early.
  const Case cases[] = {
      {"a red line without a fill", R"(<path id="p" d="M0 0 L80 0" fill="none" stroke="#c00000" stroke-width="4"/>)",
       "#c00000"},
      {"a fill in the style", R"(<path id="p" d="M0 0 L80 0" style="fill:#00a000;stroke:none"/>)", "#00a000"},
      {"a fill from the group", R"(<g fill="#0000c0" stroke="none"><path id="p" d="M0 0 L80 0"/></g>)", "#0000c0"},
      {"no paint anywhere", R"(<path id="p" d="M0 0 L80 0"/>)", "#000000"},
      {"a fill and a stroke", R"(<path id="p" d="M0 0 L80 0" fill="#ffff00" stroke="#0000ff"/>)", "#ffff00"},
      {"a gradient and no stroke", R"x(<path id="p" d="M0 0 L80 0" fill="url(#g)" stroke="none"/>)x", "#ff00ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = loaded(drawing(c.body));
    // No drawing in the table uses this colour, so a stamp that shows it must have taken the
    // current paint. In the same way the brush's own red would show that the art was not
    // recoloured.
    m->setCurrentShapePaintFill(std::string("#ff00ff"), std::string("none"));
    const std::optional<VXMStrings> out = m->masterApplyBrushToSelection({nid_of(*m, "p")}, kBrushA);
    ASSERT_TRUE(out && out->size() == 1);
    const svgscene::Node* group = by_nid(*m, out->front());
    // Checks each level before it is entered, as front() on an empty list is undefined: the group,
    // its first stamp, and the art inside that.
    ASSERT_TRUE(group && !group->children.empty() && !group->children.front().children.empty());
    EXPECT_EQ(group->children.front().children.front().attr("fill"), c.fill);
  }
}
