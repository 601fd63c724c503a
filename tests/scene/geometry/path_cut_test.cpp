// The Subdivide and Cut path commands on whole elements.
#include "scene/core/writer.h"
#include "scene/geometry/path_cut.h"
#include "undo_step.h"

#include <gtest/gtest.h>

using namespace svgscene;

namespace {

// Runs subdivide_selection and cut_path_at on small SVG documents and checks the path text, node
// ids, selection and undo state they leave. Nodes are looked up by their id attribute to get the
// numeric nid that the commands take. New id attributes come from a CountingIds passed in as a
// lambda, so a test can tell whether a command asked for one. A command that applies must add one
// undo step and select the nodes it reports; a refused one must leave nothing to undo.
const char* kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"><path id="p" d="M0 0L10 0L10 10"/>)"
    R"(<rect id="r" x="0" y="0" width="10" height="10" fill="red"/><line id="l" x2="5"/>)"
    R"(<path id="q" d="M0 0L10 0L10 10L0 10Z"/><path id="m" d="M20 20L30 20M0 0L10 0L10 10L0 10Z"/></g></svg>)";

}  // namespace

TEST(SubdivideCommand, PathsAndShapes) {
  SceneDoc doc(kDrawing);
  const std::string before = doc.text();
  CountingIds ids;
  const uint64_t p = doc.nid("p"), r = doc.nid("r");
  // The nids go in as r, p although p comes first in the drawing, so the order check on res.nids
  // below cannot pass by echoing the input.
  const PathCommandResult res = subdivide_selection(doc.scene, {r, p}, [&] { return ids(); });
  ASSERT_TRUE(res.applied);
  EXPECT_EQ(res.changed, 2);
  EXPECT_EQ(ids.calls, 0);  // the rect keeps its id
  EXPECT_EQ(doc.attr("p", "d"), "M0,0L5,0L10,0L10,5L10,10");
  EXPECT_EQ(doc.nid("p"), p);
  // The rect's attributes x, y, width and height give way to d, while id and fill stay. Its
  // closing edge is halved too: 0,5 is the middle of the way from 0,10 back to 0,0.
  EXPECT_EQ(serialize(doc.el("r")), R"(<path id="r" fill="red" d="M0,0L5,0L10,0L10,5L10,10L5,10L0,10L0,5z"/>)");
  EXPECT_EQ(res.nids, (std::vector<uint64_t>{p, doc.nid("r")}));  // document order
  EXPECT_EQ(doc.scene.selection(), res.nids);
  expect_one_undo_step(doc, before, "Subdivide");
}

TEST(SubdivideCommand, NothingToChangeLeavesNoStep) {
  SceneDoc doc(kDrawing);
  CountingIds ids;
  // A line element and a nid that no node has: neither can be subdivided, so the whole call is
  // refused.
  EXPECT_FALSE(subdivide_selection(doc.scene, {doc.nid("l"), 424242}, [&] { return ids(); }).applied);
  EXPECT_FALSE(subdivide_selection(doc.scene, {}, [&] { return ids(); }).applied);
  EXPECT_FALSE(doc.scene.can_undo());
  // A circle without an id takes a fresh one, placed before its d.
  SceneDoc circle(R"(<svg><circle r="5" fill="blue"/></svg>)");
  const uint64_t nid = circle.scene.svg_root()->children[0].nid;
  const PathCommandResult res = subdivide_selection(circle.scene, {nid}, [&] { return ids(); });
  ASSERT_TRUE(res.applied);
  const std::string text = serialize(*circle.scene.find(res.nids[0]));
  // rfind from position 0 can match only at the start, so this is a prefix test. It stops at the
  // first curve and leaves the curve's numbers unchecked. The id n1 also shows that the refused
  // calls above, which share ids, took none.
  EXPECT_EQ(text.rfind(R"(<path fill="blue" id="n1" d="M5,0C)", 0), 0u) << text;
}

TEST(CutPathCommand, Pieces) {
  struct Case {
    const char* id;
    // Index into all commands of the path, moves included. In m, 0 is the first M, 2 the second M,
    // and 4 the edge from 10,0 to 10,10, whose middle is 10,5.
    uint32_t segment;
    const char* first_d;
    const char* second_d;  // "" when one piece
    bool second_selected_first;
  };
  const Case cases[] = {
      {"p", 1, "M0,0L5,0", "M5,0L10,0L10,10", false},
      {"q", 2, "M10,5L10,10L0,10L0,0L10,0L10,5", "", false},
      {"m", 4, "M20,20L30,20", "M10,5L10,10L0,10L0,0L10,0L10,5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A new document and id counter for each case, so that the undo check sees one cut and a
    // second piece is named n1 every time.
    SceneDoc doc(kDrawing);
    const std::string before = doc.text();
    CountingIds ids;
    const uint64_t nid = doc.nid(c.id);
    const CutPathResult r = cut_path_at(doc.scene, nid, c.segment, [&] { return ids(); }, 0.5, 1);
    ASSERT_TRUE(r.applied);
    EXPECT_EQ(doc.nid(c.id), nid);  // a path stays the first piece
    EXPECT_EQ(doc.attr(c.id, "d"), c.first_d);
    if (*c.second_d) {
      ASSERT_NE(r.second_nid, 0u);
      const Node* second = doc.scene.find(r.second_nid);
      EXPECT_EQ(second->attr("id"), "n1");
      EXPECT_EQ(second->attr("d"), c.second_d);
      uint64_t parent = 0;
      size_t at = 0, first_at = 0;
      ASSERT_TRUE(doc.scene.find_parent_and_index(r.second_nid, parent, at));
      ASSERT_TRUE(doc.scene.find_parent_and_index(nid, parent, first_at));
      EXPECT_EQ(at, first_at + 1);  // directly above the first piece
      EXPECT_EQ(r.nids, c.second_selected_first ? (std::vector<uint64_t>{r.second_nid, nid})
                                                : (std::vector<uint64_t>{nid, r.second_nid}));
    } else {
      EXPECT_EQ(r.second_nid, 0u);
      EXPECT_EQ(r.nids, (std::vector<uint64_t>{nid}));
    }
    EXPECT_EQ(doc.scene.selection(), r.nids);
    expect_one_undo_step(doc, before, "Cut path");
  }
}

TEST(CutPathCommand, ShapesAndRefusals) {
  SceneDoc doc(kDrawing);
  const std::string before = doc.text();
  CountingIds ids;
  const CutPathResult r = cut_path_at(doc.scene, doc.nid("r"), 1, [&] { return ids(); }, 0.5, 1);
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.second_nid, 0u);  // a rect is one closed subpath: opened, one piece
  EXPECT_EQ(serialize(doc.el("r")), R"(<path id="r" fill="red" d="M5,0L10,0L10,10L0,10L0,0L5,0"/>)");
  EXPECT_EQ(r.nids, (std::vector<uint64_t>{doc.nid("r")}));
  expect_one_undo_step(doc, before, "Cut path");

  SceneDoc untouched(kDrawing);
  const std::string text = untouched.text();
  // Command 0 is the M, which draws nothing to cut; 9 in the next call is past p's three commands.
  EXPECT_FALSE(cut_path_at(untouched.scene, untouched.nid("p"), 0, [&] { return ids(); }, 0.5, 1).applied);
  EXPECT_FALSE(cut_path_at(untouched.scene, untouched.nid("p"), 9, [&] { return ids(); }, 0.5, 1).applied);
  EXPECT_FALSE(cut_path_at(untouched.scene, untouched.nid("l"), 1, [&] { return ids(); }, 0.5, 1).applied);
  EXPECT_FALSE(cut_path_at(untouched.scene, 999999, 1, [&] { return ids(); }, 0.5, 1).applied);
  EXPECT_FALSE(untouched.scene.can_undo());
  EXPECT_EQ(untouched.text(), text);
}
