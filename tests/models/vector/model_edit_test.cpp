// Nudge, delete, duplicate, and the clipboard as SVG text.
#include <gtest/gtest.h>

#include "model_test_util.h"
#include "scene/geometry/numfmt.h"

using namespace vxmtest;

namespace {

// A group scaled by 2 holding a clipped rect (which only a transform can
// move) and a use without coordinates, a clipped rect, a plain one and an
// area pair (frame and text naming each other).
constexpr const char* kEdit =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><clipPath id=\"cp\"><rect width=\"5\" height=\"5\"/></clipPath>"
    "</defs><g><title>L</title>"
    "<g id=\"big\" transform=\"scale(2)\"><rect id=\"inner\" width=\"1\" height=\"1\" clip-path=\"url(#cp)\"/>"
    "<use id=\"u\" href=\"#plain\"/></g>"
    "<rect id=\"plain\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/>"
    "<rect id=\"r\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" clip-path=\"url(#cp)\"/>"
    "<rect id=\"frame\" x=\"0\" y=\"0\" width=\"50\" height=\"20\" data-vxm-area-text=\"#txt\"/>"
    "<text id=\"txt\" x=\"0\" y=\"10\" data-vxm-area-shape=\"#frame\">hi</text>"
    "</g></svg>";

}  // namespace

TEST(ModelEdit, NudgeRewritesGeometryOrFallsBackToATransformInParentUnits) {
  auto m = loaded(kEdit);
  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "plain"), nid_of(*m, "u"), nid_of(*m, "inner")}, 10, 0));
  EXPECT_EQ(m->undoLabel(), "position");
  EXPECT_EQ(by_id(*m, "plain")->attr("x"), "20");
  // In the group's units; a use without coordinates gets them.
  EXPECT_EQ(by_id(*m, "u")->attr("x"), "5");
  EXPECT_FALSE(by_id(*m, "u")->has_attr("y"));
  EXPECT_EQ(by_id(*m, "inner")->attr("transform"), "translate(5,0)");
  EXPECT_EQ(by_id(*m, "inner")->attr("width"), "1");
  // Only the selection given is selected, not the added partner.
  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "txt")}, 0, 1));
  EXPECT_EQ(by_id(*m, "frame")->attr("y"), "1");
  EXPECT_EQ(by_id(*m, "txt")->attr("y"), "11");
  EXPECT_EQ(m->masterScene()->selection().size(), 1u);
  EXPECT_FALSE(m->masterNudgeSelection({"no-such"}, 1, 1));
  EXPECT_FALSE(m->masterNudgeSelection({nid_of(*m, "r")}, 0, 0));
  expect_undo_all_restores(*m, kEdit);
}

TEST(ModelEdit, DeleteTakesTheAreaPartnerAlong) {
  auto m = loaded(kEdit);
  ASSERT_TRUE(m->masterDeleteSelection({nid_of(*m, "txt")}));
  EXPECT_EQ(m->undoLabel(), "Delete Elements");
  EXPECT_EQ(by_id(*m, "txt"), nullptr);
  EXPECT_EQ(by_id(*m, "frame"), nullptr);
  EXPECT_FALSE(m->masterDeleteSelection({"999"}));
  expect_undo_all_restores(*m, kEdit);
}

TEST(ModelEdit, DuplicateLeavesCopiesOnTopAndMovesTheSources) {
  auto m = loaded(kEdit);
  const std::string r = nid_of(*m, "r"), frame = nid_of(*m, "frame"), txt = nid_of(*m, "txt");
  const VXMStrings answer = m->masterDuplicateSelection({r, txt}, 5, 0);
  EXPECT_EQ(answer, (VXMStrings{r, txt}));
  EXPECT_EQ(m->undoLabel(), "Clone Elements");
  // The clipped source moves through its transform, by the offset as given.
  EXPECT_EQ(by_id(*m, "r")->attr("transform"), "translate(5,0)");
  auto scene = m->masterScene();
  const svgscene::Node& layer = scene->svg_root()->children[1];
  ASSERT_EQ(layer.children.size(), 9u);
  const svgscene::Node& rcopy = layer.children[6];
  const svgscene::Node& fcopy = layer.children[7];
  const svgscene::Node& tcopy = layer.children[8];
  EXPECT_EQ(rcopy.attr("x"), "10");
  EXPECT_NE(rcopy.attr("id"), "r");
  EXPECT_FALSE(rcopy.attr("data-vxm-nid").empty());
  EXPECT_NE(rcopy.attr("data-vxm-nid"), r);
  // The copied pair names itself; the copy of the clipped rect has its own clip.
  EXPECT_EQ(fcopy.attr("data-vxm-area-text"), "#" + tcopy.attr("id"));
  EXPECT_EQ(tcopy.attr("data-vxm-area-shape"), "#" + fcopy.attr("id"));
  EXPECT_NE(rcopy.attr("clip-path"), "url(#cp)");
  EXPECT_NE(by_id(*m, rcopy.attr("clip-path").substr(5, rcopy.attr("clip-path").size() - 6)), nullptr);
  expect_undo_all_restores(*m, kEdit);
}

TEST(ModelClipboard, CopyCarriesDefsAndPastesIntoAnotherDrawing) {
  auto m = loaded(kEdit);
  const auto text = m->masterCopySelectionSVG({nid_of(*m, "r")});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("data-vxm-nid"), std::string::npos);
  EXPECT_NE(text->find("<clipPath id=\"cp\">"), std::string::npos);
  EXPECT_FALSE(m->canUndo());

  auto other = loaded(kLayered);
  const VXMStrings pasted = other->masterPasteSVG(text, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt);
  ASSERT_EQ(pasted.size(), 2u);  // the defs and the rect
  EXPECT_EQ(other->undoLabel(), "Paste elements");
  const svgscene::Node* rect = by_nid(*other, pasted[1]);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->attr("x"), "10");
  // The reference follows the renamed definition.
  const std::string clip = rect->attr("clip-path");
  ASSERT_EQ(clip.rfind("url(#", 0), 0u);
  const svgscene::Node* def = by_id(*other, clip.substr(5, clip.size() - 6));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->name, "clipPath");
  expect_undo_all_restores(*other, kLayered);
}

// Pasted text is parsed as it stands unless it has a style sheet or a
// document type declaration, which are applied first as on opening a file.
TEST(ModelClipboard, PastedStyleSheetsAndEntitiesAreAppliedAndPlainTextKept) {
  struct Case {
    const char* what;
    const char* svg;
    const char* fill;
  };
  const Case cases[] = {
      {"a style sheet", "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>.k{fill:#00ff00}</style>"
                        "<rect class=\"k\" width=\"5\" height=\"5\"/></svg>", "#00ff00"},
      {"an entity", "<!DOCTYPE svg [<!ENTITY c \"#0000ff\">]><svg xmlns=\"http://www.w3.org/2000/svg\">"
                    "<rect fill=\"&c;\" width=\"5\" height=\"5\"/></svg>", "#0000ff"},
      {"plain text", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect fill=\"#ff00ff\" class=\"k\" width=\"5\" "
                     "height=\"5\"/></svg>", "#ff00ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = loaded(kLayered);
    const VXMStrings pasted = m->masterPasteSVG(std::string(c.svg), std::nullopt, std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt);
    ASSERT_EQ(pasted.size(), 1u);
    const svgscene::Node* rect = by_nid(*m, pasted[0]);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->attr("fill"), c.fill);
    expect_undo_all_restores(*m, kLayered);
  }
}

TEST(ModelClipboard, CutRemovesAndPasteInPlaceRestoresPlacement) {
  auto m = loaded(kLayered);
  const std::string r = nid_of(*m, "r"), e = nid_of(*m, "e");
  const auto text = m->masterCutSelectionSVG({r});
  ASSERT_TRUE(text);
  EXPECT_EQ(m->undoLabel(), "Cut Elements");
  EXPECT_EQ(by_id(*m, "r"), nullptr);
  // Pasted behind the ellipse, in place.
  const VXMStrings back = m->masterPasteSVG(text, std::nullopt, "back", e, std::nullopt, "Paste in Place");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Paste in Place");
  const svgscene::Node& layer = m->masterScene()->svg_root()->children[1];
  const svgscene::Node* pasted = by_nid(*m, back[0]);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->attr("x"), "10");
  size_t at = 0, ellipse = 0;
  for (size_t i = 0; i < layer.children.size(); ++i) {
    if (layer.children[i].nid == pasted->nid) at = i;
    if (layer.children[i].attr("id") == "e") ellipse = i;
  }
  EXPECT_EQ(at + 1, ellipse);
  // Centred on a point.
  const VXMStrings centred = m->masterPasteSVG(text, std::nullopt, std::nullopt, std::nullopt, VXMPoint{100, 100},
                                               std::nullopt);
  ASSERT_EQ(centred.size(), 1u);
  EXPECT_EQ(by_nid(*m, centred[0])->attr("x"), "90");
  // Nothing to paste.
  for (const char* bad : {"", "not svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"})
    EXPECT_TRUE(m->masterPasteSVG(std::string(bad), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt)
                    .empty())
        << bad;
  expect_undo_all_restores(*m, kLayered);
}

// Moves write the short decimals a user expects where binary arithmetic
// leaves noise in the last digits (0.7 + 0.1 is 0.7999999999999999), and
// numbers that need every digit keep them.
TEST(ModelEdit, MovedCoordinatesCarryNoRoundingNoise) {
  struct Case {
    const char* what;
    double x, width;  // of the rect, whose y is 1 and height 2
    char op;          // 'n' nudge, 'd' duplicate, 'p' paste centred on (to, 2)
    double by;        // the offset in x, or the centre's x
    const char* x_after;
  };
  const Case cases[] = {
      {"nudge 0.7 by 0.1", 0.7, 5, 'n', 0.1, "0.8"},
      {"nudge 0.1 by 0.2", 0.1, 5, 'n', 0.2, "0.3"},
      {"nudge 4.35 by 0.1", 4.35, 5, 'n', 0.1, "4.45"},
      {"nudge 1/3 by 1", 1.0 / 3, 5, 'n', 1, "1.3333333333333333"},
      {"nudge 10 by 2.5", 10, 5, 'n', 2.5, "12.5"},
      {"duplicate 1.1 by 2.2", 1.1, 5, 'd', 2.2, "3.3"},
      {"paste 10.1 wide 20.2 at 100.3", 10.1, 20.2, 'p', 100.3, "90.2"},
      {"paste 10 wide 20 at 100", 10, 20, 'p', 100, "90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title><rect id=\"r\" x=\"" +
                            svgscene::fmt_num(c.x) + "\" y=\"1\" width=\"" + svgscene::fmt_num(c.width) +
                            "\" height=\"2\"/></g></svg>";
    auto m = loaded(svg);
    const std::string r = nid_of(*m, "r");
    const svgscene::Node* moved = nullptr;
    if (c.op == 'n') {
      ASSERT_TRUE(m->masterNudgeSelection({r}, c.by, 0));
      moved = by_id(*m, "r");
    } else if (c.op == 'd') {
      ASSERT_EQ(m->masterDuplicateSelection({r}, c.by, 0).size(), 1u);
      moved = by_id(*m, "r");
    } else {
      const auto text = m->masterCopySelectionSVG({r});
      ASSERT_TRUE(text);
      const VXMStrings pasted =
          m->masterPasteSVG(text, std::nullopt, std::nullopt, std::nullopt, VXMPoint{c.by, 2}, std::nullopt);
      ASSERT_EQ(pasted.size(), 1u);
      moved = by_nid(*m, pasted[0]);
    }
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->attr("x"), c.x_after);
    EXPECT_EQ(moved->attr("y"), "1");
    EXPECT_EQ(moved->attr("width"), svgscene::fmt_num(c.width));
  }
}
