// Nudge, delete, duplicate, and the clipboard as SVG text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model_test_util.h"
#include "outside_readers.h"
#include "scene/geometry/numfmt.h"
#include "scene/core/attr_batch.h"
#include "scene/core/change.h"
#include "scene/core/writer.h"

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
  // In the group's units; a use without coordinates gets them. Its copy of
  // the moved rect moves by 20 in the group scaled by 2: the use takes 10 back.
  EXPECT_EQ(by_id(*m, "u")->attr("x"), "-5");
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

// A nudge tells the view what it was: the content tokens it went between
// (a redo goes between the same two), the elements it moved, area partners
// included, and the offset. Nothing before the first, and a refused nudge
// leaves the last one told.
TEST(ModelEdit, ANudgeTellsTheTranslationItMade) {
  auto m = loaded(kEdit);
  EXPECT_EQ(m->masterLastTranslation(), nullptr);
  const svgscene::Scene& scene = *m->masterScene();
  const uint64_t before = scene.content_state();
  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "txt"), nid_of(*m, "plain")}, 3, -2));
  const VXMSceneTranslation* t = m->masterLastTranslation();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->before, before);
  EXPECT_EQ(t->after, scene.content_state());
  EXPECT_NE(t->after, before);
  std::vector<uint64_t> moved = {by_id(*m, "txt")->nid, by_id(*m, "plain")->nid, by_id(*m, "frame")->nid};
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(t->moved, moved);
  EXPECT_EQ(t->dx, 3);
  EXPECT_EQ(t->dy, -2);
  const VXMSceneTranslation told = *t;
  ASSERT_TRUE(m->undo());
  EXPECT_EQ(scene.content_state(), told.before);
  ASSERT_TRUE(m->redo());
  EXPECT_EQ(scene.content_state(), told.after);
  EXPECT_FALSE(m->masterNudgeSelection({nid_of(*m, "plain")}, 0, 0));
  ASSERT_NE(m->masterLastTranslation(), nullptr);
  EXPECT_EQ(m->masterLastTranslation()->after, told.after);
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

// Duplicate, then delete the originals: the copies draw what the originals
// drew, each drawing from the copies of what it drew from (a use from its
// target's copy, a shape from its group's own gradient), and what they
// share with elements left alone (a gradient in the drawing's defs) stays.
TEST(ModelEdit, DuplicatesDrawFromOneAnotherOnceTheOriginalsAreGone) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 99 99">)x"
      R"x(<defs><linearGradient id="shared"><stop offset="0"/></linearGradient></defs><g><title>L</title>)x"
      R"x(<rect id="r" width="9" height="9" fill="url(#shared)"/><use id="u" xlink:href="#r" x="20"/>)x"
      R"x(<g id="g"><defs><radialGradient id="own"><stop offset="0"/></radialGradient></defs>)x"
      R"x(<circle id="c" r="5" style="fill: url(#own)"/></g></g></svg>)x";
  auto m = loaded(drawing);
  const VXMStrings all{nid_of(*m, "r"), nid_of(*m, "u"), nid_of(*m, "g")};
  ASSERT_EQ(m->masterDuplicateSelection(all), all);
  ASSERT_TRUE(m->masterDeleteSelection(all));
  const svgscene::Node& layer = m->masterScene()->svg_root()->children[1];
  ASSERT_EQ(layer.children.size(), 4u);
  const svgscene::Node &rcopy = layer.children[1], &ucopy = layer.children[2], &gcopy = layer.children[3];
  EXPECT_EQ(rcopy.attr("fill"), "url(#shared)");
  EXPECT_EQ(ucopy.attr("href"), "#" + rcopy.attr("id"));
  ASSERT_EQ(gcopy.children.size(), 2u);
  const std::string own = gcopy.children[0].children[0].attr("id");
  EXPECT_NE(own, "own");
  EXPECT_EQ(gcopy.children[1].attr("style"), "fill: url(#" + own + ")");
  expect_undo_all_restores(*m, drawing);
}

// A use of a nested svg kept in definitions takes that svg along when
// copied (the drawing's own svg element never comes along).
TEST(ModelClipboard, CopyCarriesTheNestedSvgAUseDraws) {
  const std::string drawing =
      R"x(<svg id="top" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)x"
      R"x(<defs><svg id="port" viewBox="0 0 9 9"><circle r="4"/></svg></defs><g><title>L</title>)x"
      R"x(<use id="u" xlink:href="#port" width="20" height="20"/><use id="v" xlink:href="#top"/></g></svg>)x";
  auto m = loaded(drawing);
  const VXMOptString text = m->masterCopySelectionSVG({nid_of(*m, "u"), nid_of(*m, "v")});
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"x(<defs><svg id="port" viewBox="0 0 9 9"><circle r="4")x"), std::string::npos) << *text;
  EXPECT_EQ(text->find(R"x(id="top")x"), std::string::npos) << *text;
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

namespace {

// Shapes of every kind, numbers in lists, transformed and nested groups, a
// text with a positioned line, uses with and without coordinates, clipped
// and PDF-placed elements that move only by their transform (alone and in
// a group that moves in part), and user-space gradients: one filled only by
// what moves (shifted), one shared with a shape that stays (copied).
constexpr const char* kNudgeKinds =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="300" height="200">)x"
    R"x(<defs><linearGradient id="lg" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="50" y2="0">)x"
    R"x(<stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient>)x"
    R"x(<radialGradient id="rg" gradientUnits="userSpaceOnUse" cx="5" cy="5" r="9" gradientTransform="scale(2)">)x"
    R"x(<stop offset="0" stop-color="#0f0"/></radialGradient>)x"
    R"x(<clipPath id="cp"><rect x="0" y="0" width="300" height="200"/></clipPath></defs>)x"
    R"x(<g id="layer1"><title>Layer 1</title>)x"
    R"x(<path id="p" d="M10 10 L40 10 C50 20 50 30 40 40 Z" fill="url(#lg)"/>)x"
    R"x(<path id="q" d="m5 5 h10 v10 a4 4 0 0 1 -4 4 z" fill="url(#rg)" transform="rotate(15)"/>)x"
    R"x(<rect id="r" x="60" y="10" width="20" height="20" rx="3"/>)x"
    R"x(<circle id="c" cx="100" cy="20" r="8"/><ellipse id="e" cx="130" cy="20" rx="9" ry="5"/>)x"
    R"x(<line id="l" x1="150" y1="10" x2="170" y2="30" stroke="#000"/>)x"
    R"x(<polyline id="pl" points="1,2 3,4 5,6"/><polygon id="pg" points="180,10 200,30 180,30"/>)x"
    R"x(<image id="im" x="3" y="4" width="8" height="8" href="data:image/png;base64,AAAA"/>)x"
    R"x(<text id="t" x="10 14" y="60">AB<tspan id="ts" x="30" y="60">C</tspan><tspan id="ts2">D</tspan></text>)x"
    R"x(<use id="u" xlink:href="#r" x="5"/><use id="u0" xlink:href="#c"/>)x"
    R"x(<g id="grp" transform="scale(2) rotate(30)"><rect id="s" x="50" y="40" width="10" height="10"/>)x"
    R"x(<g id="inner" transform="translate(3,1)"><circle id="ic" cx="1" cy="1" r="1" fill="url(#lg)"/></g>)x"
    R"x(<rect id="o" data-pdf-oid="7" transform="rotate(30)" x="40" y="0" width="5" height="5"/></g>)x"
    R"x(<g id="clipped" clip-path="url(#cp)"><rect id="cr" x="1" y="1" width="2" height="2"/></g>)x"
    R"x(<rect id="k" clip-path="url(#cp)" x="200" y="100" width="10" height="10" transform="skewX(10)"/>)x"
    R"x(<rect id="odd" x="5%" y="3" width="4" height="4"/>)x"
    R"x(<rect id="stays" x="0" y="0" width="1" height="1" fill="url(#rg)"/></g></svg>)x";

struct NudgeResult {
  std::vector<std::string> bytes;  // before the nudge, after it, after its undo and after its redo
  std::string label;
  std::vector<std::string> touched, edits, selection;
};

// The id of the node (its tag when it has none).
std::string name_of(const svgscene::Scene& scene, uint64_t nid) {
  const svgscene::Node* n = scene.find(nid);
  if (!n) return "?";
  return n->has_attr("id") ? n->attr("id") : n->name;
}

// The tree as written, read from the scene itself (the model's save answers
// the loaded text whenever the history is back at its start).
std::string written(const svgscene::Scene& scene) {
  std::string out;
  svgscene::write_node(scene.root(), out, "data-vxm-nid");
  return out;
}

NudgeResult nudge_with(bool batching, const std::vector<std::string>& ids, double dx, double dy) {
  svgscene::detail::g_attr_batching = batching;
  NudgeResult out;
  auto m = loaded(kNudgeKinds);
  VXMStrings nids;
  for (const std::string& id : ids) nids.push_back(nid_of(*m, id));
  const svgscene::Scene& scene = *m->masterScene();
  out.bytes.push_back(written(scene));
  EXPECT_TRUE(m->masterNudgeSelection(nids, dx, dy));
  out.bytes.push_back(written(scene));
  out.label = m->undoLabel();
  const svgscene::ChangeSet& step = scene.history().entries().back();
  for (uint64_t nid : step.touched()) out.touched.push_back(name_of(scene, nid));
  for (size_t i = 0; i < step.size(); ++i)
    step.at(i).for_each_attr_edit(
        [&](uint64_t nid, std::string_view key) { out.edits.push_back(name_of(scene, nid) + "/" + std::string(key)); });
  std::sort(out.edits.begin(), out.edits.end());
  for (uint64_t nid : scene.selection()) out.selection.push_back(name_of(scene, nid));
  EXPECT_TRUE(m->undo());
  out.bytes.push_back(written(scene));
  EXPECT_TRUE(m->redo());
  out.bytes.push_back(written(scene));
  svgscene::detail::g_attr_batching = true;
  return out;
}

}  // namespace

// A nudge keeps its attribute edits as one record: what it writes, what its
// undo and redo give back, its label, what its step touched and edited and
// the selection after it are those of the edits made one by one.
TEST(ModelEdit, NudgeOfManyElementsIsTheNudgeOfSingleEdits) {
  const std::vector<std::string> all{"p", "q", "r", "c", "e", "l", "pl", "pg", "im", "t",
                                     "u", "u0", "grp", "clipped", "k", "odd"};
  struct Case {
    std::vector<std::string> ids;
    double dx, dy;
  };
  const Case cases[] = {
      {all, 1, 0},
      {all, -0.3, 2.75},
      {{"grp"}, 0, -1},
      {{"ic", "s", "o"}, 1e-7, 3},
      {{"t", "ts"}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ids.size() << " elements by " << c.dx << "," << c.dy);
    const NudgeResult single = nudge_with(false, c.ids, c.dx, c.dy);
    const NudgeResult batched = nudge_with(true, c.ids, c.dx, c.dy);
    ASSERT_EQ(batched.bytes.size(), 4u);
    EXPECT_NE(batched.bytes[1], batched.bytes[0]);
    EXPECT_EQ(batched.bytes[2], batched.bytes[0]);
    EXPECT_EQ(batched.bytes[3], batched.bytes[1]);
    EXPECT_EQ(batched.bytes, single.bytes);
    EXPECT_EQ(batched.label, single.label);
    EXPECT_EQ(batched.touched, single.touched);
    EXPECT_EQ(batched.edits, single.edits);
    EXPECT_EQ(batched.selection, single.selection);
    EXPECT_FALSE(batched.edits.empty());
  }
  // The gradient filled only by what moved is shifted; the one shared with
  // a shape that stays is copied for the moved shape to fill with.
  const NudgeResult whole = nudge_with(true, all, 1, 0);
  for (const char* edit : {"lg/gradientTransform", "q/fill"})
    EXPECT_NE(std::find(whole.edits.begin(), whole.edits.end(), edit), whole.edits.end()) << edit;
  EXPECT_EQ(std::find(whole.edits.begin(), whole.edits.end(), "rg/gradientTransform"), whole.edits.end());
  // The whole drawing's move is a few records, not one per attribute.
  svgscene::detail::g_attr_batching = true;
  auto m = loaded(kNudgeKinds);
  VXMStrings nids;
  for (const std::string& id : all) nids.push_back(nid_of(*m, id));
  ASSERT_TRUE(m->masterNudgeSelection(nids, 1, 0));
  EXPECT_LE(m->masterScene()->history().entries().back().size(), 4u);
}

// A text on a path copied alone travels with its path: within the drawing
// and into another one, the pasted text lies on the pasted path (its href
// renamed with it), both where the paste centres them, the text without the
// x and y that would push it along the path in other readers; the source
// path stays. Nudged, the text moves by its path. xmllint and rsvg-convert
// read the result.
TEST(ModelClipboard, TextOnAPathTravelsWithItsPath) {
  constexpr const char* kOnPath =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" "
      "height=\"300\"><g><title>L</title>"
      "<path id=\"curve\" d=\"M20 100 C 80 20 160 20 220 100\" fill=\"none\" stroke=\"#888\"/>"
      "<text id=\"t\" font-size=\"14\"><textPath xlink:href=\"#curve\">Along the curve</textPath></text>"
      "</g></svg>";
  auto m = loaded(kOnPath);
  const auto text = m->masterCopySelectionSVG({nid_of(*m, "t")});
  ASSERT_TRUE(text);
  // The path once, beside the text, not again among definitions.
  EXPECT_EQ(text->find("<defs>"), std::string::npos);
  EXPECT_LT(text->find("id=\"curve\""), text->find("<text"));
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "in the same drawing" : "in another drawing");
    auto target = same ? loaded(kOnPath) : loaded(kLayered);
    const VXMStrings pasted =
        target->masterPasteSVG(text, std::nullopt, std::nullopt, std::nullopt, VXMPoint{300, 200}, std::nullopt);
    ASSERT_EQ(pasted.size(), 2u);  // the path and the text
    const svgscene::Node* path = by_nid(*target, pasted[0]);
    const svgscene::Node* onPath = by_nid(*target, pasted[1]);
    ASSERT_TRUE(path && onPath);
    EXPECT_EQ(path->name, "path");
    EXPECT_NE(path->attr("id"), same ? "curve" : "");
    ASSERT_FALSE(onPath->children.empty());
    const svgscene::Node* tp = nullptr;
    for (const svgscene::Node& c : onPath->children)
      if (c.is_element()) tp = &c;
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(tp->href(), "#" + path->attr("id"));
    EXPECT_FALSE(onPath->has_attr("x"));
    EXPECT_FALSE(onPath->has_attr("y"));
    EXPECT_NE(path->attr("d"), "M20 100 C 80 20 160 20 220 100");  // moved to where the paste centres it
    if (same) { EXPECT_EQ(by_id(*target, "curve")->attr("d"), "M20 100 C 80 20 160 20 220 100"); }
    // Nudged, it goes with its path.
    const std::string d = path->attr("d");
    ASSERT_TRUE(target->masterNudgeSelection({pasted[1]}, 0, 10));
    EXPECT_NE(by_nid(*target, pasted[0])->attr("d"), d);
    EXPECT_FALSE(by_nid(*target, pasted[1])->has_attr("y"));
    const std::string saved = *target->serializeMasterForSave();
    if (auto complaint = outside::xmllint_complaint_of_text(saved)) { EXPECT_EQ(*complaint, ""); }
    outside::SavedText file(saved);
    if (auto drawn = outside::rsvg_draws(file.path())) { EXPECT_TRUE(*drawn); }
  }
}
