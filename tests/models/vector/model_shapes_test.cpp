// Shape creation, select all and element ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

// Every attribute of the element but its nid, as name=value pairs.
std::string attrs_of(const svgscene::Node& n) {
  // The attributes are listed in the order the element holds them, so a comparison also pins that
  // order. The nid is left out here, as the tests check it separately.
  std::string out = n.name + ":";
  for (const svgscene::Attr& a : n.attrs)
    if (a.name != "data-vxm-nid") out += " " + a.name + "=" + a.value;
  return out;
}

}  // namespace

// Covers the geometry, the default paint, the undo label, the place in the layer and the selection
// for the creating calls, and then that undo gives the drawing back.
TEST(ModelShapes, EachToolBuildsItsElementOnTopOfTheLayer) {
  struct Case {
    const char* label;
    std::function<VXMOptString(VXMSkiaModel&)> make;
    const char* expected;
  };
  // Some expected values are derived. The radius 5 is limited to 3, half the height of 6. The
  // ellipse in the box 10,20 with size 30 by 40 has its centre at 25,40. The polygon of radius 2
  // with 4 sides starts at 2,0. The star with 3 points has six corners that alternate between the
  // radii 2 and 1, so its second lies at 60 degrees, at 0.5,0.866.
  const Case cases[] = {
      {"Create rect", [](VXMSkiaModel& m) { return m.masterCreateShape("rect", "", 1, 2, 3, 4); },
       "rect: x=1 y=2 width=3 height=4 id=svg_1 fill=#fff stroke=#000 stroke-width=1.5 stroke-linejoin=round "
       "stroke-linecap=round"},
      {"Create rounded rect", [](VXMSkiaModel& m) { return m.masterCreateShape("roundedrect", "", 1, 2, 3, 4); },
       "rect: x=1 y=2 width=3 height=4 rx=10 ry=10 id=svg_1 fill=#fff stroke=#000 stroke-width=1.5 "
       "stroke-linejoin=round stroke-linecap=round"},
      {"Create rounded rect", [](VXMSkiaModel& m) { return m.masterCreateRoundedRect("", 0, 0, 8, 6, 5); },
       "rect: x=0 y=0 width=8 height=6 rx=3 ry=3 id=svg_1 fill=#fff stroke=#000 stroke-width=1.5 "
       "stroke-linejoin=round stroke-linecap=round"},
      {"Create ellipse", [](VXMSkiaModel& m) { return m.masterCreateShape("ellipse", "", 10, 20, 30, 40); },
       "ellipse: cx=25 cy=4e+01 rx=15 ry=2e+01 id=svg_1 fill=#fff stroke=#000 stroke-width=1.5 "
       "stroke-linejoin=round stroke-linecap=round"},
      {"Create line", [](VXMSkiaModel& m) { return m.masterCreateLine("", 0, 0, 5, 5); },
       "line: x1=0 y1=0 x2=5 y2=5 id=svg_1 stroke=#000 stroke-width=1.5 stroke-linejoin=round "
       "stroke-linecap=round fill=none"},
      {"Create polygon", [](VXMSkiaModel& m) { return m.masterCreatePolygon("", 0, 0, 2, 4, 0); },
       "path: d=M2,0L0,2L-2,0L0,-2Z id=svg_1 fill=#fff stroke=#000 stroke-width=1.5 stroke-linejoin=round "
       "stroke-linecap=round"},
      {"Create star", [](VXMSkiaModel& m) { return m.masterCreateStar("", 0, 0, 2, 1, 3, 0); },
       "path: d=M2,0L0.5,0.866L-1,1.732L-1,0L-1,-1.732L0.5,-0.866Z id=svg_1 fill=#fff stroke=#000 "
       "stroke-width=1.5 stroke-linejoin=round stroke-linecap=round"},
  };
  for (const Case& c : cases) {
    // Two rows share the label "Create rounded rect", so the expected text is what tells them
    // apart in a failure.
    SCOPED_TRACE(c.expected);
    // A fresh model for each row, as the expected texts count on the first free id, svg_1.
    auto m = loaded(kLayered);
    const VXMOptString nid = c.make(*m);
    ASSERT_TRUE(nid.has_value());
    EXPECT_EQ(m->undoLabel(), c.label);
    const svgscene::Node* n = by_nid(*m, *nid);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(attrs_of(*n), c.expected);
    // The last child is painted on top. The empty layer name in the calls leads to layer1 here.
    EXPECT_EQ(by_id(*m, "layer1")->children.back().nid, n->nid);
    // The selection holds the scene's numeric node ids, not the nid texts that the commands
    // answer.
    EXPECT_EQ(m->masterScene()->selection(), std::vector<uint64_t>{n->nid});
    expect_undo_all_restores(*m, kLayered);
  }
}

TEST(ModelShapes, NoStrokeLeavesOutStrokeAttributesButKeepsTheWidth) {
  auto m = loaded(kLayered);
  m->setCurrentShapePaintFill("#abc", "none");
  m->setCurrentShapeStrokeWidth(0);
  // The capital letter makes this an unknown kind, and an unknown kind is drawn as a rect, as the
  // expected text shows.
  const auto nid = m->masterCreateShape("Ellipse", "", 0, 0, 2, 2);  // kinds compare exactly
  ASSERT_TRUE(nid);
  // With the stroke set to "none", the line join and line cap go missing along with the stroke
  // itself, while the width is written even at 0.
  EXPECT_EQ(attrs_of(*by_nid(*m, *nid)),
            "rect: x=0 y=0 width=2 height=2 id=svg_1 fill=#abc stroke-width=0");
}

// The refused calls run on one model, so the single canUndo check after them covers them together.
TEST(ModelShapes, RefusalsLeaveTheHistoryAlone) {
  const double nan = std::nan("");
  auto m = loaded(kLayered);
  // A missing kind is refused, unlike an unknown one, which becomes a rect.
  EXPECT_FALSE(m->masterCreateShape(std::nullopt, "", 0, 0, 1, 1));
  EXPECT_FALSE(m->masterCreateShape("rect", "", 0, 0, 0, 1));
  EXPECT_FALSE(m->masterCreateShape("rect", "", nan, 0, 1, 1));
  // The ends are only 0.00001 apart, too short to count as a line.
  EXPECT_FALSE(m->masterCreateLine("", 1, 1, 1.00001, 1));
  EXPECT_FALSE(m->masterCreatePolygon("", 0, 0, -1, 5, 0));
  // Counts from scripts beyond the vertex budget.
  EXPECT_FALSE(m->masterCreatePolygon("", 0, 0, 10, int64_t(1) << 40, 0));
  EXPECT_FALSE(m->masterCreateStar("", 0, 0, 10, 5, int64_t(1) << 40, 0));
  EXPECT_FALSE(m->canUndo());
  auto bare = loaded("<svg xmlns='http://www.w3.org/2000/svg'><defs/></svg>");
  // Identify Layers gives even an empty drawing "Layer 1".
  EXPECT_TRUE(bare->masterCreateShape("rect", "", 0, 0, 1, 1));
}

TEST(ModelShapes, SelectAllTakesSelectableTopLevelElementsWithDistinctNids) {
  // Layer A holds one element for each reason to take or skip: a repeated nid, hiding by attribute
  // and by style, a lock, and a group with a child. The guides layer comes last, so it would be
  // the topmost if it counted as a layer.
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\">"
      "<g><title>A</title><rect id=\"a1\" data-vxm-nid=\"7\"/><rect id=\"a2\" data-vxm-nid=\"7\"/>"
      "<rect id=\"hidden\" display=\"none\"/><rect id=\"styled\" style=\"display:none\"/><rect id=\"locked\" data-locked=\"true\"/>"
      "<g id=\"grp\"><rect id=\"inside\"/></g></g>"
      "<g><title>B</title><rect id=\"b1\"/></g>"
      "<g id=\"vxm_guides_layer\"><title>Guides</title><line id=\"guide\"/></g>"
      "</svg>";
  auto m = loaded(svg);
  const VXMStrings all = m->masterSelectAllNids("A");
  // Hiding counts by attributes only: the styled rect is taken.
  ASSERT_EQ(all.size(), 4u);
  // The first holder of the repeated text keeps 7 and the second is given the next number, 8.
  EXPECT_EQ(all[0], "7");
  EXPECT_EQ(all[1], "8");
  EXPECT_EQ(by_nid(*m, all[2])->attr("id"), "styled");
  EXPECT_EQ(by_nid(*m, all[3])->attr("id"), "grp");
  // An unknown layer and no current layer: the topmost real layer.
  const VXMStrings top = m->masterSelectAllNids("nope");
  ASSERT_EQ(top.size(), 1u);
  // The answer is from B, although the guides layer lies above it.
  EXPECT_EQ(by_nid(*m, top[0])->attr("id"), "b1");
  EXPECT_EQ(m->masterSelectAllNids("A"), all);  // stable texts
  EXPECT_FALSE(m->canUndo());
  // Giving a2 its new number is not an edit: the saved text still has 7 twice, just as it was
  // loaded.
  EXPECT_EQ(m->serializeMasterForSave().value(), svg);
}

TEST(ModelShapes, EnsureElementIdsNamesWhatTheLoadLeftWithout) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><rect/></defs><g><title>L</title></g>"
      "<g><title>M</title><text id=\"t\"><tspan>x</tspan></text></g></svg>";
  // Loading already gives ids to elements inside layers, so this drawing is chosen to have both
  // layer groups without one.
  auto m = loaded(svg);
  // The load named the elements inside layers; the two layer groups remain.
  EXPECT_EQ(m->masterEnsureElementIds(), 2);
  // The second call finds the ids that the first one wrote, so there is nothing left to name.
  EXPECT_EQ(m->masterEnsureElementIds(), 0);
  EXPECT_FALSE(m->masterScene()->svg_root()->children[0].has_attr("id"));  // defs
  // Outside the history: nothing to undo, and the unedited save is unchanged.
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(m->serializeMasterForSave().value(), svg);
  // A drawing without meshes gives an empty object, not a missing value.
  EXPECT_EQ(m->masterMeshPreviewsJSON().value(), "{}");
}

TEST(ModelShapes, NumberingCountsOnFromTheLargestUsableNid) {
  // Each row gives the text one element already has and the number the next one should get. 5
  // leads to 6, and 12abc counts by its leading digits, so 13 follows. The text of 23 digits is
  // too large, 9007199254740993 is 2 to the power of 53 plus 1 and so beyond what a double holds
  // exactly, and -4 is negative, so after these the numbering starts at 1.
  struct Case {
    const char* existing;
    const char* next;
  };
  // Values the counter cannot count on from are not taken as the largest.
  for (const Case c : {Case{"5", "6"}, Case{"99999999999999999999999", "1"}, Case{"9007199254740993", "1"},
                       Case{"12abc", "13"}, Case{"-4", "1"}}) {
    SCOPED_TRACE(c.existing);
    // The rect named fresh has no nid, so asking for the whole layer makes the model number it.
    auto m = loaded(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title><rect data-vxm-nid=\"") +
                    c.existing + "\" width=\"1\" height=\"1\"/><rect id=\"fresh\" width=\"1\" height=\"1\"/></g></svg>");
    const VXMStrings all = m->masterSelectAllNids(std::nullopt);
    ASSERT_EQ(all.size(), 2u);
    // A text that is no use for counting is still left in place as that element's nid.
    EXPECT_EQ(all[0], c.existing);
    EXPECT_EQ(all[1], c.next);
  }
}

// A number is written once, in place of an empty text, and names the
// element afterwards; the answer is the text the element carries.
TEST(ModelShapes, NumberingWritesOneTextThatResolvesBack) {
  // The three forms are no attribute, an empty one before the others and an empty one after them.
  // They must end alike.
  for (const char* rect : {"<rect width=\"1\" height=\"1\"/>", "<rect data-vxm-nid=\"\" width=\"1\" height=\"1\"/>",
                           "<rect width=\"1\" height=\"1\" data-vxm-nid=\"\"/>"}) {
    SCOPED_TRACE(rect);
    // The first rect has the nid 4, so 5 is the number expected for the second.
    auto m = loaded(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title><rect data-vxm-nid=\"4\" "
                                "width=\"1\" height=\"1\"/>") +
                    rect + "</g></svg>");
    const VXMStrings all = m->masterSelectAllNids(std::nullopt);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], "5");
    const svgscene::Node* el = by_nid(*m, all[1]);
    ASSERT_NE(el, nullptr);
    // Filling the empty attribute has to reuse it. Adding another beside it would give a count of
    // 2.
    EXPECT_EQ(std::count_if(el->attrs.begin(), el->attrs.end(),
                            [](const svgscene::Attr& a) { return a.name == "data-vxm-nid"; }),
              1);
    // The way back from text to node must reach the same element, or later commands given "5"
    // would miss it.
    EXPECT_EQ(m->masterNodeIdsForNids({"5"}), std::vector<uint64_t>{el->nid});
    // Asked again, the element keeps its text.
    EXPECT_EQ(m->masterSelectAllNids(std::nullopt), all);
  }
}

TEST(ModelShapes, FreshIdsSkipIdsThatEnteredAfterTheFirstCommand) {
  auto m = loaded(kLayered);
  const auto first = m->masterCreateShape("rect", "", 0, 0, 1, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(by_nid(*m, *first)->attr("id"), "svg_1");
  // A layer named so that its group's id is the next one the model would give.
  ASSERT_TRUE(m->masterLayerCreate("svg 2"));
  // The layer's name with a space turned into the id svg_2. Without this the test would not create
  // the clash it is about.
  ASSERT_NE(by_id(*m, "svg_2"), nullptr);
  // The layer is addressed by its title, "svg 2", and not by the id of its group.
  const auto second = m->masterCreateShape("rect", "svg 2", 0, 0, 1, 1);
  ASSERT_TRUE(second);
  // The model gave out svg_1 last, so a plain count would reach svg_2 and repeat the layer's id.
  // It has to look at the ids now in the drawing and go on to svg_3.
  EXPECT_EQ(by_nid(*m, *second)->attr("id"), "svg_3");
  const VXMStrings copies = m->masterTransformCommit({*second}, "rotate", 0, 0, 0, std::nullopt, 4, true, std::nullopt);
  ASSERT_EQ(copies.size(), 1u);
  // A copy must not keep the id of its source, svg_3, so it takes the next free one.
  EXPECT_EQ(by_nid(*m, copies[0])->attr("id"), "svg_4");
}

// What the creating commands put into the drawing carries no pointer-events
// of its own, so a lock's pointer-events "none" holds for it in every reader
// (a style declaration would win over the attribute), and the new markup is
// what the command makes and nothing else.
TEST(ModelShapes, NewElementsCarryNoPointerEventsOfTheirOwn) {
  // Rect a covers 10 to 50 and b 30 to 70, so the pathfinder rows have an overlap to work on. The
  // text itself has no pointer-events, so any found later came from the command.
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">\n<g id=\"L\"><title>Layer</title>\n"
      "<rect id=\"a\" x=\"10\" y=\"10\" width=\"40\" height=\"40\" fill=\"red\" stroke=\"black\" stroke-width=\"4\"/>\n"
      "<rect id=\"b\" x=\"30\" y=\"30\" width=\"40\" height=\"40\" fill=\"blue\"/>\n</g>\n</svg>\n";
  // The pencil and spray rows hold this list by reference, so it must live at least as long as the
  // table of cases.
  const std::vector<VXMPoint> stroke = {{20, 20}, {40, 25}, {60, 40}, {80, 70}, {100, 90}};
  struct Case {
    const char* name;
    // The second argument is a and b in drawing order. Rows that create from nothing ignore it.
    std::function<void(VXMSkiaModel&, const VXMStrings& ab)> run;
  };
  const Case cases[] = {
      {"rect", [](VXMSkiaModel& m, const VXMStrings&) { m.masterCreateShape("rect", "", 1, 2, 3, 4); }},
      {"line", [](VXMSkiaModel& m, const VXMStrings&) { m.masterCreateLine("", 0, 0, 5, 5); }},
      {"star", [](VXMSkiaModel& m, const VXMStrings&) { m.masterCreateStar("", 50, 50, 20, 0); }},
      {"pen path", [](VXMSkiaModel& m, const VXMStrings&) { m.masterCreatePath("M0 0L10 10", "", true); }},
      {"pencil", [&](VXMSkiaModel& m, const VXMStrings&) { m.masterPencilStroke(stroke, std::nullopt, "", 1); }},
      {"spray", [&](VXMSkiaModel& m, const VXMStrings&) { m.masterSprayStroke(stroke, ""); }},
      {"area text", [](VXMSkiaModel& m, const VXMStrings&) { m.masterCreateAreaTextAtX(0, 0, 80, 40, false, ""); }},
      {"text pencil",
       [](VXMSkiaModel& m, const VXMStrings&) {
         m.masterTextPencilStroke("M0 100L150 100", "abc", {}, {}, {}, "Helvetica", 12, 0, "#000", "");
       }},
      {"unite", [](VXMSkiaModel& m, const VXMStrings& ab) { m.masterPathfinder(ab, "unite"); }},
      {"divide", [](VXMSkiaModel& m, const VXMStrings& ab) { m.masterPathfinderEx(ab, "divide"); }},
      {"outline stroke", [](VXMSkiaModel& m, const VXMStrings& ab) { m.masterOutlineStroke({ab[0]}); }},
      {"hatch", [](VXMSkiaModel& m, const VXMStrings& ab) { m.masterHatchFill({ab[0]}, 45, 4, 1); }},
      {"brush",
       [](VXMSkiaModel& m, const VXMStrings& ab) {
         m.masterApplyBrushToSelection({ab[0]}, std::string(R"({"id":"B","markup":"<rect width='4' height='4'/>"})"));
       }},
      {"rasterize",
       [](VXMSkiaModel& m, const VXMStrings& ab) {
         m.masterReplaceSelectionWithImage(ab, "data:image/png;base64,AA==", 10, 10, 60, 60);
       }},
      {"symbol path", [](VXMSkiaModel& m, const VXMStrings&) { m.masterPlaceShapePath("M0 0L10 0L10 10Z", 20, 200, 200, ""); }},
      {"library symbol",
       [](VXMSkiaModel& m, const VXMStrings&) {
         m.masterPlaceLibrarySymbol("M0 0L10 0L10 10Z", "tri", "Triangle", 20, 200, 200, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = loaded(text);
    // Looked up anew for each model, because the nids belong to the model just loaded.
    const VXMStrings ab = {nid_of(*m, "a"), nid_of(*m, "b")};
    const uint64_t before = m->undoCursor();
    c.run(*m, ab);
    // A command that refused would leave no pointer-events either, so the search below means
    // something only after exactly one step was made.
    ASSERT_EQ(m->undoCursor(), before + 1) << "the command made its step";
    const std::string saved = m->serializeMasterForSave().value_or("");
    // The whole saved text is searched, so an attribute, a style declaration or a definition
    // placed elsewhere in the drawing would be found too.
    EXPECT_EQ(saved.find("pointer-events"), std::string::npos) << saved;
  }
}
