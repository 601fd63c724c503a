// A move of many elements planned on threads against the same move made
// element by element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test_util.h"
#include "scene/core/change.h"
#include "scene/core/writer.h"
#include "scene/geometry/move.h"
#include "scene/geometry/transform.h"
#include "tests/support/drawing_difference.h"

using namespace vxmtest;

namespace {

// Under a rotated layer: shapes of every kind, a text with lines, uses, a
// clipped and a masked element, a PDF-placed one alone and in a group that
// moves in part, a rect in percent (moved by its transform), a nested
// group, and gradients filled by several moved shapes (one shared with a
// shape that stays, so copied under fresh ids in the order of the fills).
constexpr const char* kMovesDrawing =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="300" height="200">)x"
    R"x(<defs><linearGradient id="lg" gradientUnits="userSpaceOnUse" x2="50"><stop offset="0"/></linearGradient>)x"
    R"x(<radialGradient id="rg" gradientUnits="userSpaceOnUse" r="9"><stop offset="0"/></radialGradient>)x"
    R"x(<clipPath id="cp"><rect width="300" height="200"/></clipPath><mask id="mk"><rect width="9"/></mask></defs>)x"
    R"x(<g id="layer" transform="rotate(30) translate(5,0)"><title>L</title>)x"
    R"x(<path id="p" d="M10 10 L40 10 C50 20 50 30 40 40 Z" fill="url(#lg)"/>)x"
    R"x(<rect id="r" x="60" y="10" width="20.0" height="20" fill="url(#rg)"/>)x"
    R"x(<circle id="c" cx="100" cy="20" r="8" fill="url(#lg)"/><ellipse id="e" cx="130" rx="9" fill="url(#rg)"/>)x"
    R"x(<line id="l" x1="150" y1="10" x2="170" y2="30"/><polyline id="pl" points="1,2 3,4 5"/>)x"
    R"x(<polygon id="pg" points="180,10 200,30 180,30"/>)x"
    R"x(<text id="t">AB<tspan id="ts" x="30" y="60">C</tspan><tspan>D</tspan></text>)x"
    R"x(<use id="u" xlink:href="#r" x="5"/><use id="u0" xlink:href="#c"/>)x"
    R"x(<rect id="k" clip-path="url(#cp)" x="200" y="100" width="10" height="10"/>)x"
    R"x(<g id="mg" mask="url(#mk)"><rect x="1" y="1" width="2" height="2"/></g>)x"
    R"x(<rect id="o" data-pdf-oid="7" x="40" y="0" width="5" height="5"/>)x"
    R"x(<g id="grp" transform="scale(2) rotate(15)"><rect id="s" x="50" y="40" width="10" height="10"/>)x"
    R"x(<g id="inner" transform="translate(3,1)"><circle id="ic" cx="1" cy="1" r="1" fill="url(#lg)"/></g>)x"
    R"x(<rect id="go" data-pdf-oid="8" x="4" width="5" height="5"/></g>)x"
    R"x(<rect id="odd" x="5%" y="3" width="4" height="4"/></g>)x"
    R"x(<rect id="stays" width="1" height="1" fill="url(#rg)"/></svg>)x";

struct MovesRun {
  std::vector<std::string> bytes;  // before the nudge, after it, after its undo and after its redo
  std::vector<std::string> touched, edits;  // of the nudge's step, in its order
};

std::string moves_name(const svgscene::Scene& scene, uint64_t nid) {
  const svgscene::Node* n = scene.find(nid);
  if (!n) return "?";
  return n->has_attr("id") ? n->attr("id") : n->name;
}

std::string moves_written(const svgscene::Scene& scene) {
  std::string out;
  svgscene::write_node(scene.root(), out, "data-vxm-nid");
  return out;
}

MovesRun moves_nudge(svgscene::detail::MovePlanning road, const std::vector<std::string>& ids, double dx, double dy) {
  svgscene::detail::g_move_planning = road;
  MovesRun out;
  auto m = loaded(kMovesDrawing);
  VXMStrings nids;
  for (const std::string& id : ids) nids.push_back(nid_of(*m, id));
  const svgscene::Scene& scene = *m->masterScene();
  out.bytes.push_back(moves_written(scene));
  EXPECT_TRUE(m->masterNudgeSelection(nids, dx, dy));
  out.bytes.push_back(moves_written(scene));
  const svgscene::ChangeSet& step = scene.history().entries().back();
  for (uint64_t nid : step.touched()) out.touched.push_back(moves_name(scene, nid));
  for (size_t i = 0; i < step.size(); ++i)
    step.at(i).for_each_attr_edit([&](uint64_t nid, std::string_view key) {
      out.edits.push_back(moves_name(scene, nid) + "/" + std::string(key));
    });
  EXPECT_TRUE(m->undo());
  out.bytes.push_back(moves_written(scene));
  EXPECT_TRUE(m->redo());
  out.bytes.push_back(moves_written(scene));
  svgscene::detail::g_move_planning = svgscene::detail::MovePlanning::Auto;
  return out;
}

}  // namespace

// Planned on threads or made one element at a time, a nudge writes the
// same bytes, undoes and redoes to the same bytes, and records the same
// edits in the same order; selections that are not apart (an element with
// its ancestor, one listed twice) move as they always did.
TEST(ModelMoves, PlannedNudgeIsTheNudgeOneElementAtATime) {
  const std::vector<std::string> apart{"p", "r", "c", "e", "l", "pl", "pg", "t", "u",
                                       "u0", "k", "mg", "o", "grp", "odd"};
  struct Case {
    std::vector<std::string> ids;
    double dx, dy;
  };
  const Case cases[] = {
      {apart, 1, 0},
      {apart, -0.3, 2.75},
      {{"ic", "s", "go", "c"}, 1e-7, 3},
      {{"grp", "s"}, 2, 1},
      {{"s", "grp", "r"}, 2, 1},
      {{"t", "ts"}, 2, 2},
      {{"r", "c", "r"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ids.front() << " and " << c.ids.size() - 1 << " more by " << c.dx << ","
                                    << c.dy);
    const MovesRun one = moves_nudge(svgscene::detail::MovePlanning::Serial, c.ids, c.dx, c.dy);
    const MovesRun planned = moves_nudge(svgscene::detail::MovePlanning::Threads, c.ids, c.dx, c.dy);
    ASSERT_EQ(planned.bytes.size(), 4u);
    EXPECT_NE(planned.bytes[1], planned.bytes[0]);
    EXPECT_EQ(planned.bytes[2], planned.bytes[0]);
    EXPECT_EQ(planned.bytes[3], planned.bytes[1]);
    EXPECT_EQ(planned.bytes, one.bytes);
    EXPECT_EQ(planned.touched, one.touched);
    EXPECT_EQ(planned.edits, one.edits);
  }
}

// Definitions need not stand in defs: a clip path and a symbol loose under
// the root are no objects of Select All, so a move of everything moves the
// clipped rect and the use alone and their definitions come along once.
TEST(ModelMoves, SelectAllLeavesDefinitionsOutsideDefsAlone) {
  const char* drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 200 200">)x"
      R"x(<clipPath id="clip"><circle cx="100" cy="100" r="60"/></clipPath>)x"
      R"x(<symbol id="sym"><rect x="20" y="20" width="10" height="10"/></symbol>)x"
      R"x(<mask id="mk"><rect width="9" height="9" fill="white"/></mask>)x"
      R"x(<linearGradient id="lg"><stop offset="0"/></linearGradient>)x"
      R"x(<rect id="r" width="200" height="200" fill="url(#lg)" clip-path="url(#clip)"/>)x"
      R"x(<use id="u" xlink:href="#sym"/></svg>)x";
  VXMSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(drawing));
  const VXMStrings all = m.masterSelectAllNids(std::nullopt);
  EXPECT_EQ(all.size(), 2u);
  ASSERT_FALSE(m.masterMoveSelection(all, 10, 10, false, "Move").empty());
  const std::string saved = m.serializeMasterForSave().value_or("");
  for (const char* def : {"<clipPath id=\"clip\">", "<symbol id=\"sym\">", "<mask id=\"mk\">", "<linearGradient id=\"lg\">"})
    EXPECT_NE(saved.find(def), std::string::npos) << def << " in " << saved;
  EXPECT_NE(saved.find(R"x(<use id="u" xlink:href="#sym" x="10" y="10"/>)x"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"x(clip-path="url(#clip)" transform="translate()x"), std::string::npos) << saved;
}

// A transform the style declares is the one readers draw: an element that
// moves by its transform (here for its clip path) moves through that one,
// the attribute left as it was.
TEST(ModelMoves, AStyleTransformTakesTheMove) {
  const char* drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200">)x"
      R"x(<defs><clipPath id="clip"><circle cx="100" cy="100" r="60"/></clipPath></defs>)x"
      R"x(<rect id="r" width="50" height="50" clip-path="url(#clip)" transform="scale(3)")x"
      R"x( style="fill:green;transform:scale(2)"/></svg>)x";
  VXMSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(drawing));
  ASSERT_FALSE(m.masterMoveSelection(m.masterSelectAllNids(std::nullopt), 10, 10, false, "Move").empty());
  const std::string saved = m.serializeMasterForSave().value_or("");
  EXPECT_NE(saved.find(R"x(transform="scale(3)" style="fill:green;transform:translate(10px, 10px) scale(2)")x"),
            std::string::npos)
      << saved;
  // So do a rotation and a scale the handles commit (about the origin here).
  for (const char* kind : {"rotate", "scale"}) {
    SCOPED_TRACE(kind);
    VXMSkiaModel t;
    ASSERT_TRUE(t.loadMasterSVG(drawing));
    const bool rotate = std::string(kind) == "rotate";
    ASSERT_FALSE(t.masterTransformCommit(t.masterSelectAllNids(std::nullopt), kind, rotate ? 100 : 200,
                                         rotate ? 100 : 200, rotate ? 90 : 0, std::nullopt, 9, 0, 0, true, false,
                                         "Transform")
                     .empty());
    const std::string out = t.serializeMasterForSave().value_or("");
    EXPECT_NE(out.find(R"x(transform="scale(3)" style="fill:green;transform:matrix()x"), std::string::npos) << out;
    EXPECT_NE(out.find(") scale(2)\""), std::string::npos) << out;
    expect_undo_all_restores(t, drawing);
  }
}

// Elements that move by their transform, which they keep (a clip, a
// mask, a transform-origin, a transform their style declares), take each
// nudge into the translate leading it: a hundred nudges leave one
// translate, drawn as one move of the sum, each still its own undo step.
TEST(ModelMoves, RepeatedNudgesKeepOneTranslate) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">)x"
      R"x(<defs><clipPath id="cp"><rect width="120" height="200"/></clipPath>)x"
      R"x(<mask id="mk"><rect width="200" height="200" fill="white"/></mask></defs><g><title>L</title>)x"
      R"x(<rect id="k" x="20" y="20" width="40" height="20" fill="blue" clip-path="url(#cp)" transform="rotate(20)" )x"
      R"x(transform-origin="40 30"/>)x"
      R"x(<rect id="s" x="30" y="100" width="30" height="30" fill="green" clip-path="url(#cp)" )x"
      R"x(style="transform:rotate(15deg);transform-origin:45px 115px"/>)x"
      R"x(<g id="g" mask="url(#mk)" transform="translate(2,3) scale(0.8)" style="transform-box:fill-box;)x"
      R"x(transform-origin:center"><rect x="20" y="150" width="30" height="30" fill="red"/></g></g></svg>)x";
  const auto translates = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("translate("); at != std::string::npos; at = text.find("translate(", at + 1)) ++n;
    return n;
  };
  auto m = loaded(drawing);
  const VXMStrings nids{nid_of(*m, "k"), nid_of(*m, "s"), nid_of(*m, "g")};
  const size_t steps = m->masterScene()->history().size();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(m->masterNudgeSelection(nids, 1, 0.5));
  EXPECT_EQ(m->masterScene()->history().size(), steps + 100);
  struct Expect {
    const char* id;
    const char* attr;
    double x, y;
  } const expected[] = {{"k", "transform", 100, 50}, {"s", "style", 100, 50}, {"g", "transform", 102, 53}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id);
    const std::string text = by_id(*m, e.id)->attr(e.attr);
    EXPECT_EQ(translates(text), 1u) << text;
    const std::string_view list = std::string_view(text).substr(text.find("translate("));
    const std::optional<svgscene::LeadingTranslate> t = svgscene::leading_translate(list, e.attr[0] == 's');
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(t->x, e.x);
    EXPECT_EQ(t->y, e.y);
  }
  const std::string saved = m->serializeMasterForSave().value_or("");
  auto once = loaded(drawing);
  ASSERT_TRUE(once->masterNudgeSelection({nid_of(*once, "k"), nid_of(*once, "s"), nid_of(*once, "g")}, 100, 50));
  EXPECT_LT(test::differing_share(saved, once->serializeMasterForSave().value_or(""), 200, 200), 0.002);
  EXPECT_GT(test::differing_share(saved, drawing, 200, 200), 0.01);
  expect_undo_all_restores(*m, drawing);
}

// A use draws a copy of its target in its own space: when the target moves
// with it, the use follows through the target alone (moved once, not twice),
// whatever the chain of uses, and its x and y stay as written when that
// brings them back. A nested viewport moves by its x and y (readers that
// take no transform on an svg element would leave it in place).
TEST(ModelMoves, AUseWhoseTargetMovesFollowsItOnce) {
  struct Case {
    const char* body;
    const char* expected;  // in the saved text after Select All moved by 10, 10
  };
  const Case cases[] = {
      {R"x(<rect id="r" x="20" y="20" width="9" height="9"/><use id="u" xlink:href="#r" x="0" y="90"/>)x",
       R"x(<use id="u" xlink:href="#r" x="0" y="90"/>)x"},
      {R"x(<rect id="r" x="20" width="9" height="9"/><use id="u1" xlink:href="#r" y="60"/>)x"
       R"x(<use id="u2" xlink:href="#u1" y="60"/>)x",
       R"x(<use id="u1" xlink:href="#r" y="60"/><use id="u2" xlink:href="#u1" y="60"/>)x"},
      // Its copy moves by 20 in a use scaled by 2: the use takes 10 back.
      {R"x(<rect id="r" width="9" height="9"/><use id="u" xlink:href="#r" transform="scale(2)"/>)x",
       R"x(<use id="u" xlink:href="#r" transform="scale(2)" x="-5" y="-5"/>)x"},
      // A target in definitions stays: the use moves.
      {R"x(<defs><rect id="r" width="9" height="9"/></defs><use id="u" xlink:href="#r" x="1"/>)x",
       R"x(<use id="u" xlink:href="#r" x="11" y="10"/>)x"},
      // Targets and uses moved through their transforms (the copy moves by
      // 20 in the use scaled by 2, the use by 10 itself).
      {R"x(<rect id="r" x="5%" width="9" height="9"/><use id="u" xlink:href="#r" x="3%"/>)x",
       R"x(<use id="u" xlink:href="#r" x="3%"/>)x"},
      {R"x(<rect id="r" x="5%" width="9" height="9"/><use id="u" xlink:href="#r" x="3%" transform="scale(2)"/>)x",
       R"x(<use id="u" xlink:href="#r" x="3%" transform="translate(-10,-10) scale(2)"/>)x"},
      // (Not a use: a stroke's user-space pattern follows a move of everything.)
      {R"x(<pattern id="p" patternUnits="userSpaceOnUse" width="20" height="20"/>)x"
       R"x(<rect id="r" width="9" height="9" stroke="url(#p)"/>)x",
       R"x(<pattern id="p" patternUnits="userSpaceOnUse" width="20" height="20" patternTransform="matrix(1,0,0,1,10,10)"/>)x"},
      {R"x(<svg id="n" x="50" y="50" width="100" height="100"><circle r="80%"/></svg>)x"
       R"x(<use id="u" xlink:href="#n" x="100"/>)x",
       R"x(<svg id="n" x="60" y="60" width="100" height="100"><circle r="80%" id="svg_1"/></svg>)x"
       R"x(<use id="u" xlink:href="#n" x="100"/>)x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string drawing =
        std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )x"
                    R"x(viewBox="0 0 200 200">)x") +
        c.body + "</svg>";
    auto m = loaded(drawing);
    ASSERT_FALSE(m->masterMoveSelection(m->masterSelectAllNids(std::nullopt), 10, 10, false, "Move").empty());
    const std::string saved = m->serializeMasterForSave().value_or("");
    EXPECT_NE(saved.find(c.expected), std::string::npos) << saved;
    expect_undo_all_restores(*m, drawing);
  }
}

// A filter's feImage draws the element it names in the filtered element's
// space, which a move of the filtered element moves (through its
// transform): an element it names that moves too, or the filtered element
// itself, is drawn through a use that takes that second move back, along a
// chain of uses too and again at a second move; a filter an element left in
// place names too is copied for the moved one. An element in definitions
// stays, and the image follows the filtered element alone.
TEST(ModelMoves, AFilterImageOfAnElementThatMovesMovesOnce) {
  struct Case {
    const char* body;
    std::vector<const char*> moved;  // ids, or all when empty
    int32_t moves;                   // of 10, 10 each
    std::vector<const char*> expected;  // in the saved text
  };
  const Case cases[] = {
      {R"x(<filter id="f"><feImage xlink:href="#d"/></filter>)x"
       R"x(<rect id="r" width="90" height="90" filter="url(#f)"/><circle id="d" cx="20" cy="20" r="9"/>)x",
       {}, 1,
       {R"x(<feImage xlink:href="#svg_1"/></filter><defs><use id="svg_1" href="#d" transform="translate(-10 -10)"/></defs>)x",
        R"x(<circle id="d" cx="30" cy="30" r="9"/>)x"}},
      // The filtered element itself, moved by its transform.
      {R"x(<filter id="f"><feImage href="#r"/></filter><rect id="r" width="90" height="90" filter="url(#f)"/>)x",
       {}, 1,
       {R"x(<feImage href="#svg_1"/></filter><defs><use id="svg_1" href="#r" transform="translate(-10 -10)"/></defs>)x"}},
      // Through a use scaled by 2: the target's move of 10 draws as 20 there.
      {R"x(<filter id="f"><feImage xlink:href="#u"/></filter><defs><use id="u" href="#d" transform="scale(2)"/></defs>)x"
       R"x(<rect id="r" width="90" height="90" filter="url(#f)"/><circle id="d" cx="20" cy="20" r="9"/>)x",
       {}, 1,
       {R"x(<feImage xlink:href="#svg_1"/>)x", R"x(<use id="svg_1" href="#u" transform="translate(-20 -20)"/>)x"}},
      // Moved twice: the use the first move made takes the second move back too.
      {R"x(<filter id="f"><feImage xlink:href="#d"/></filter>)x"
       R"x(<rect id="r" width="90" height="90" filter="url(#f)"/><circle id="d" cx="20" cy="20" r="9"/>)x",
       {}, 2,
       {R"x(<feImage xlink:href="#svg_1"/></filter><defs><use id="svg_1" href="#d" transform="translate(-20 -20)"/></defs><g>)x",
        R"x(<circle id="d" cx="40" cy="40" r="9"/>)x"}},
      // Shared with an element that stays: the moved one's filter is a copy.
      {R"x(<filter id="f"><feImage xlink:href="#d"/></filter>)x"
       R"x(<rect id="r" width="90" height="90" filter="url(#f)"/><rect id="s" width="9" height="9" filter="url(#f)"/>)x"
       R"x(<circle id="d" cx="20" cy="20" r="9"/>)x",
       {"r", "d"}, 1,
       {R"x(<filter id="f"><feImage xlink:href="#d"/></filter><filter id="svg_2"><feImage xlink:href="#svg_1"/></filter>)x"
        R"x(<defs><use id="svg_1" href="#d" transform="translate(-10 -10)"/></defs>)x",
        R"x(<rect id="r" width="90" height="90" filter="url(#svg_2)" transform=)x",
        R"x(<rect id="s" width="9" height="9" filter="url(#f)"/>)x"}},
      // The filter named by the style (which wins over the attribute), or by a sheet.
      {R"x(<filter id="f"><feImage xlink:href="#d"/></filter><filter id="g"/>)x"
       R"x(<rect id="r" width="90" height="90" filter="url(#g)" style="filter:url(#f)"/><circle id="d" cx="20" cy="20" r="9"/>)x",
       {}, 1,
       {R"x(<feImage xlink:href="#svg_1"/></filter><defs><use id="svg_1" href="#d" transform="translate(-10 -10)"/></defs>)x",
        R"x(<circle id="d" cx="30" cy="30" r="9"/>)x"}},
      {R"x(<style>#r { filter: url(#f) }</style><filter id="f"><feImage xlink:href="#d"/></filter>)x"
       R"x(<rect id="r" width="90" height="90"/><circle id="d" cx="20" cy="20" r="9"/>)x",
       {}, 1,
       {R"x(<feImage xlink:href="#svg_1"/></filter><defs><use id="svg_1" href="#d" transform="translate(-10 -10)"/></defs>)x"}},
      // Shared, named by the style: the copy is named there too.
      {R"x(<filter id="f"><feImage xlink:href="#d"/></filter>)x"
       R"x(<rect id="r" width="90" height="90" style="filter:url(#f)"/><rect id="s" width="9" height="9" filter="url(#f)"/>)x"
       R"x(<circle id="d" cx="20" cy="20" r="9"/>)x",
       {"r", "d"}, 1,
       {R"x(<filter id="f"><feImage xlink:href="#d"/></filter><filter id="svg_2"><feImage xlink:href="#svg_1"/></filter>)x",
        R"x(<rect id="r" width="90" height="90" style="filter:url(#svg_2)" transform=)x",
        R"x(<rect id="s" width="9" height="9" filter="url(#f)"/>)x"}},
      // What it names stays: nothing to take back.
      {R"x(<filter id="f"><feImage xlink:href="#d"/></filter><defs><circle id="d" cx="20" cy="20" r="9"/></defs>)x"
       R"x(<rect id="r" width="90" height="90" filter="url(#f)"/>)x",
       {}, 1,
       {R"x(<filter id="f"><feImage xlink:href="#d"/></filter><defs><circle id="d" cx="20" cy="20" r="9"/></defs>)x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string drawing =
        std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )x"
                    R"x(viewBox="0 0 200 200">)x") +
        c.body + "</svg>";
    auto m = loaded(drawing);
    VXMStrings nids;
    for (const char* id : c.moved) nids.push_back(nid_of(*m, id));
    if (nids.empty()) nids = m->masterSelectAllNids(std::nullopt);
    for (int32_t i = 0; i < c.moves; ++i)
      ASSERT_FALSE(m->masterMoveSelection(nids, 10, 10, false, "Move").empty());
    const std::string saved = m->serializeMasterForSave().value_or("");
    for (const char* expected : c.expected) EXPECT_NE(saved.find(expected), std::string::npos) << expected << "\n" << saved;
    expect_undo_all_restores(*m, drawing);
  }
}
