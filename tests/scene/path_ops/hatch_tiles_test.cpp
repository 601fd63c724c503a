// Hatch tile groups: the placement lattice, the group markup, applying,
// replacing and removing groups, and the bounds on hostile sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "../geometry/undo_step.h"
#include "scene/geometry/hatch_tiles.h"

using namespace svgscene;

namespace {

// Takes an origin and a size and returns the two corners, so box(2, 2, 2, 2) is the square from
// 2,2 to 4,4.
Rect box(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }

// The id in the markup lets a later test check that copied tiles lose it. With spacing 0 the
// lattice steps by the tile's size; the tests below show a spacing of 10 at scale 1 acting as the
// step itself.
HatchDefinition square_tile(double spacing = 0, double scale = 1, double angle = 0) {
  HatchDefinition def;
  def.markup = R"(<path id="t" d="M0 0 L10 10"/>)";
  def.spacing = spacing;
  def.scale = scale;
  def.angle = angle;
  return def;
}

}  // namespace

TEST(HatchPlacements, Lattice) {
  const Rect tile = box(0, 0, 10, 10);
  // The lattice is centred on the target, here at 50,25, and steps by 10: five steps each way give
  // x = 0 to 100, three give y = -5 to 55. The row at -5 spans y = -10 to 0 and merely touches the
  // target, yet it is kept. The second translate brings the tile's centre to the origin before the
  // first one places it.
  std::vector<std::string> p = hatch_placements(box(0, 0, 100, 50), tile, square_tile());
  ASSERT_EQ(p.size(), 77u);  // 11 columns at x = 0 … 100, 7 rows at y = -5 … 55
  EXPECT_EQ(p.front(), "translate(0,-5) translate(-5,-5)");
  EXPECT_EQ(p.back(), "translate(100,55) translate(-5,-5)");

  p = hatch_placements(box(0, 0, 100, 50), tile, square_tile(0, 2));
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front(), "translate(-10,5) scale(2) translate(-5,-5)");
  EXPECT_EQ(p.size(), 7u * 3u);  // pitch 20: x = -10 … 110, y = 5 … 45

  // The rotation stands between the two translates, so a tile turns about its own centre and not
  // about the drawing's origin.
  p = hatch_placements(box(0, 0, 100, 50), tile, square_tile(0, 1, 45));
  ASSERT_FALSE(p.empty());
  for (const std::string& t : p) EXPECT_NE(t.find(") rotate(45) translate(-5,-5)"), std::string::npos) << t;

  // The tile box's own offset, the spacing and unusable numbers.
  EXPECT_EQ(hatch_placements(box(0, 0, 4, 4), box(2, 2, 2, 2), square_tile(4)),
            std::vector<std::string>{"translate(2,2) translate(-3,-3)"});
  // This tile is already centred on the origin, so the centring translate is left out of the text.
  EXPECT_EQ(hatch_placements(box(0, 0, 4, 4), box(-1, -1, 2, 2), square_tile(4)),
            std::vector<std::string>{"translate(2,2)"});
  EXPECT_TRUE(hatch_placements(box(0, 0, 10, 10), box(0, 0, 0, 0), square_tile()).empty());
  EXPECT_TRUE(hatch_placements(Rect{}, tile, square_tile()).empty());
  EXPECT_TRUE(hatch_placements(box(0, 0, NAN, 10), tile, square_tile()).empty());
  // One axis alone would need 1e9 / 0.001 = 1e12 steps, so the bound has to act before the list is
  // filled.
  EXPECT_TRUE(hatch_placements(box(0, 0, 1e9, 1e9), tile, square_tile(0.001)).empty());  // beyond 20000 cells
  // Unusable settings, unlike an unusable box, do not stop the hatch: placements still come back.
  EXPECT_FALSE(hatch_placements(box(0, 0, 10, 10), tile, square_tile(NAN, NAN, NAN)).empty());
}

TEST(HatchGroups, BuildApplyReplaceRemove) {
  SceneDoc doc(R"(<svg><rect id="s" width="20" height="10"/><circle id="c" r="4"/></svg>)");
  const std::string before = doc.text();
  CountingIds ids;
  HatchItem item;
  item.nid = doc.nid("s");
  item.outline = "M0 0 L20 0 L20 10 L0 10 Z";
  item.box = box(0, 0, 20, 10);
  item.ref = {"M0 0 L20 0 L20 10 L0 10 Z", "h1", "{}", true, ""};
  // std::ref makes both apply calls draw from one counter. The group takes n1 and its clip path
  // n2, which is why the replacement's clip path below is n3.
  HatchApplyResult r = apply_hatch(doc.scene, {item}, box(0, 0, 10, 10), square_tile(10), std::ref(ids));
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.label, "Apply Hatch");
  EXPECT_EQ(r.failed, 0);
  const Node& g = *doc.scene.find(r.nids[0]);
  EXPECT_EQ(doc.scene.svg_root()->children[1].nid, g.nid);
  // The first child is the clip path and the rest are tiles, so the placement count is one less
  // than the child count.
  EXPECT_EQ(r.placements, static_cast<int32_t>(g.children.size()) - 1);
  const std::string text = serialize(g);
  // The text is cut at the first tile so that the comparison covers the group's own attributes and
  // its clip path. The even-odd flag of the reference shows up twice, as data-vxm-hatch-eo and as
  // the clip rule.
  EXPECT_EQ(text.substr(0, text.find("<g transform")),
            R"~(<g id="n1" class="vxm-hatch-fill" clip-path="url(#n2)" )~"
            R"(data-vxm-hatch-src="M0 0 L20 0 L20 10 L0 10 Z" data-vxm-hatch-id="h1" data-vxm-hatch-def="{}" )"
            R"(data-vxm-hatch-eo="1"><clipPath id="n2" clipPathUnits="userSpaceOnUse">)"
            R"(<path d="M0 0 L20 0 L20 10 L0 10 Z" clip-rule="evenodd"/></clipPath>)");
  EXPECT_EQ(serialize(g.children[1]), R"~(<g transform="translate(0,-5) translate(-5,-5)"><path d="M0 0 L10 10"/></g>)~");
  EXPECT_TRUE(is_hatch_group(g));
  HatchRef back;
  ASSERT_TRUE(read_hatch_ref(g, back));
  EXPECT_EQ(back.group_id, "n1");
  EXPECT_TRUE(back.even_odd);
  expect_one_undo_step(doc, before, "Apply Hatch");

  // Replacing keeps the group's id and place; the clip path gets a new id.
  doc.scene.clear_history();
  const std::string applied = doc.text();
  // A replacement names the group, not the shape, and passes the reference read back from it,
  // which carries the group id n1.
  item.nid = g.nid;
  item.replace = true;
  item.ref = back;
  r = apply_hatch(doc.scene, {item}, box(0, 0, 5, 5), square_tile(5), std::ref(ids), "Edit Hatch");
  ASSERT_TRUE(r.applied);
  const Node& g2 = *doc.scene.find(r.nids[0]);
  EXPECT_EQ(g2.attr("id"), "n1");
  EXPECT_EQ(g2.attr("clip-path"), "url(#n3)");
  EXPECT_EQ(doc.scene.svg_root()->children.size(), 3u);
  EXPECT_EQ(doc.scene.svg_root()->children[1].nid, g2.nid);
  expect_one_undo_step(doc, applied, "Edit Hatch");

  // Removing selects the shape it hatched.
  doc.scene.clear_history();
  const std::string replaced = doc.text();
  // The circle is no hatch group, so it is neither counted nor put in the new selection.
  const HatchRemoveResult rm = remove_hatch(doc.scene, {g2.nid, doc.nid("c")});
  ASSERT_TRUE(rm.removed);
  EXPECT_EQ(rm.count, 1);
  EXPECT_EQ(rm.nids, (std::vector<uint64_t>{doc.nid("s")}));
  expect_one_undo_step(doc, replaced, "Remove Hatch");
  EXPECT_FALSE(remove_hatch(doc.scene, {doc.nid("c")}).removed);
}

TEST(HatchGroups, FailuresAndBounds) {
  SceneDoc doc(R"(<svg><g id="first" class="vxm-hatch-fill"/><rect id="s" width="20" height="10"/></svg>)");
  CountingIds ids;
  HatchItem good{doc.nid("s"), false, "M0 0 L20 0 L20 10 L0 10 Z", box(0, 0, 20, 10), {}};
  // Three separate reasons to fail: no such node, no outline, and a box 1e6 wide, which at a step
  // of 10 needs about 1e5 cells per axis against a limit of 20000 in total.
  HatchItem missing = good, empty = good, huge = good;
  missing.nid = 9999;
  empty.outline.clear();
  huge.box = box(0, 0, 1e6, 1e6);
  // A tile of many nodes on a lattice near its cell limit: beyond the copy budget.
  HatchDefinition heavy = square_tile();
  heavy.markup = "<g>";
  for (int i = 0; i < 100; ++i) heavy.markup += "<circle r=\"1\"/>";
  heavy.markup += "</g>";
  HatchItem crowded = good;
  // The lattice is 131 by 131 = 17161 cells, still under the cell limit, but at 101 nodes per tile
  // that makes over 1.7 million copied nodes.
  crowded.box = box(0, 0, 1300, 1300);
  HatchApplyResult r = apply_hatch(doc.scene, {missing, empty, huge}, box(0, 0, 10, 10), square_tile(), std::ref(ids));
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.failed, 3);
  r = apply_hatch(doc.scene, {crowded}, box(0, 0, 10, 10), heavy, std::ref(ids));
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.failed, 1);
  EXPECT_FALSE(doc.scene.can_undo());
  // The other items still go in; copied tiles lose their ids.
  r = apply_hatch(doc.scene, {missing, good}, box(0, 0, 10, 10), square_tile(), std::ref(ids));
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(count_of(doc.text(), "id=\"t\""), 0u);
  // Neither entry holds an element, so there is nothing to repeat and no group is built.
  HatchDefinition nothing;
  nothing.markups = {"", "text only"};
  EXPECT_FALSE(build_hatch_group("M0 0 L1 1", box(0, 0, 1, 1), box(0, 0, 1, 1), nothing, std::ref(ids), {}).built);
  EXPECT_FALSE(build_hatch_group("M0 0 L1 1", box(0, 0, 1, 1), box(0, 0, 1, 1), square_tile(), IdSource(), {}).built);

  // White space between a shape and its group does not hide the shape.
  SceneDoc spaced("<svg><rect id=\"s\" width=\"2\" height=\"2\"/>\n  <!-- hatch -->\n  "
                  "<g id=\"h\" class=\"vxm-hatch-fill\"/></svg>");
  EXPECT_EQ(remove_hatch(spaced.scene, {spaced.nid("h")}).nids, (std::vector<uint64_t>{spaced.nid("s")}));

  // A group first in its parent is removed and nothing takes its place in the selection.
  const HatchRemoveResult rm = remove_hatch(doc.scene, {doc.nid("first")});
  EXPECT_TRUE(rm.removed);
  EXPECT_TRUE(rm.nids.empty());
}

TEST(HatchGroups, Recognition) {
  // The class must match as a whole word. In the fourth case the first textual hit is inside a
  // longer name, so a search that stopped there would miss the real one. Without the class, a
  // source attribute that is not empty is enough.
  struct Case {
    const char* attrs;
    bool hatch;
  } cases[] = {
      {R"(class="vxm-hatch-fill")", true},
      {R"(class="other vxm-hatch-fill")", true},
      {R"(class="vxm-hatch-fill-x")", false},
      {R"(class="vxm-hatch-fill-x vxm-hatch-fill")", true},
      {R"(data-vxm-hatch-src="M0 0")", true},
      {R"(data-vxm-hatch-src="")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    SceneDoc doc(std::string("<svg><g id=\"g\" ") + c.attrs + "/></svg>");
    EXPECT_EQ(is_hatch_group(doc.el("g")), c.hatch);
  }
}
