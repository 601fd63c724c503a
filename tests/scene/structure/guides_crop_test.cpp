// Guides and crop marks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/structure/crop_marks.h"
#include "scene/structure/guides.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

namespace {

// Checks ruler guides and crop marks: where they are placed in the document, the exact lines
// written, and how they are found, moved, replaced and removed. The id source defined first counts
// up through a reference, so the counter must outlive it, and the numbers show the order in which
// ids are taken. Guides live in a layer that is created on demand and recognised by id or marker,
// while crop marks form a single group that avoids that layer. Edits that change nothing or are
// refused must leave no undo step.
IdSource guides_crop_counter_ids(int& n) {
  return [&n] { return "i" + std::to_string(++n); };
}

}  // namespace

TEST(Guides, CreateMakesLayerOnceAndRefusesBadOrientation) {
  Doc d("<svg width='640' height='480'><g id='L'><title>L</title></g></svg>");
  // Orientation is matched exactly, so even a capital V is refused with id 0.
  for (const char* bad : {"x", "vv", "", "V"})
    stest::expect_no_step(d.scene, [&] { EXPECT_EQ(guide_create(d.scene, bad, nullptr, 5, 640, 480), 0u); });
  // Something is selected beforehand so that the later check can show that creating a guide clears
  // the selection.
  d.scene.set_selection({d.nid("L")});
  int n = 0;
  uint64_t g = 0;
  // The guide runs 100000 units past both edges of the page: from -100000 to 480 + 100000 =
  // 100480. The position 120.5 is stored as given, since creation does not round.
  const std::string after = stest::expect_step(d.scene, "Create Guide", [&] { g = guide_create(d.scene, "v", guides_crop_counter_ids(n), 120.5, 640, 480); });
  EXPECT_EQ(after,
            "<svg width='640' height='480'><g id='L'><title>L</title></g>"
            "<g id=\"vxm_guides_layer\" data-vxm-locked=\"true\" data-vxm-guides-layer=\"1\" "
            "style=\"pointer-events:none\" display=\"inline\"><se:title>Guides</se:title>"
            "<line x1=\"120.5\" y1=\"-100000\" x2=\"120.5\" y2=\"100480\" data-vxm-guide=\"v\" fill=\"none\" "
            "stroke=\"#00d0ff\" stroke-width=\"1\" vector-effect=\"non-scaling-stroke\" shape-rendering=\"crispEdges\" "
            "id=\"i1\"/></g></svg>");
  EXPECT_TRUE(d.scene.selection().empty());
  // The second guide reuses the layer; an empty id source still writes "id".
  ASSERT_NE(guide_create(d.scene, "h", nullptr, 7, 640, 480), 0u);
  // The title and two guides; a second layer would have left this count at two.
  EXPECT_EQ(find_guides_layer(d.scene)->children.size(), 3u);
  EXPECT_NE(d.text().find("<line x1=\"-100000\" y1=\"7\" x2=\"100640\" y2=\"7\""), std::string::npos);
  EXPECT_NE(d.text().find("crispEdges\" id=\"\"/>"), std::string::npos);
  // The layer was made in the same step as the first guide, so two undos remove both guides and
  // the layer with them.
  d.scene.undo();
  d.scene.undo();
  EXPECT_EQ(find_guides_layer(d.scene), nullptr);

  // Moves land on whole units; a move to where it stands is no step.
  ASSERT_NE(g = guide_create(d.scene, "v", nullptr, 120.5, 640, 480), 0u);
  stest::expect_step(d.scene, "Move Guide", [&] { EXPECT_TRUE(guide_move(d.scene, g, 200.4)); });
  // A vertical guide moves by its two x values together; its y values keep their full length.
  EXPECT_EQ(d.scene.find(g)->attr("x1"), "200");
  EXPECT_EQ(d.scene.find(g)->attr("x2"), "200");
  EXPECT_EQ(d.scene.find(g)->attr("y1"), "-100000");
  stest::expect_no_step(d.scene, [&] {
    // 199.6 rounds to 200, where the guide already stands. The comparison is made after rounding,
    // otherwise tiny drags would fill the undo history with empty steps.
    EXPECT_FALSE(guide_move(d.scene, g, 199.6));
    EXPECT_FALSE(guide_move(d.scene, d.nid("L"), 5));
  });
  std::string o;
  double c = 0;
  ASSERT_TRUE(guide_read(d.scene, g, o, c));
  EXPECT_EQ(o, "v");
  EXPECT_EQ(c, 200);
  EXPECT_FALSE(guide_read(d.scene, d.nid("L"), o, c));
  // Adding a half and rounding down would give -2 here.
  stest::expect_step(d.scene, "Move Guide", [&] { EXPECT_TRUE(guide_move(d.scene, g, -2.5)); });
  EXPECT_EQ(d.scene.find(g)->attr("x1"), "-3");  // halves away from zero
}

TEST(Guides, MakeFromSelection) {
  struct Row {
    const char* element;
    const char* guides;  // orientation and coordinate of each guide made
  };
  // A box gives four guides, a straight line one. The rectangle's own rotation is ignored, but
  // transforms of its ancestors count: 100 + 2 * (10 - 5) = 110. A centred stroke of 4 widens the
  // circle by 2 to 38 and 62, an outside stroke by the full 4 to 36 and 64, and an inside or
  // absent stroke by nothing. Ends 0.005 apart still make a vertical line.
  const Row rows[] = {
      {"<rect id='s' x='10' y='20' width='30' height='40' transform='rotate(30)'/>", "v10 v40 h20 h60"},
      {"<line id='s' x1='5' y1='0' x2='5.005' y2='90'/>", "v5"},
      {"<line id='s' x1='0' y1='8' x2='90' y2='8'/>", "h8"},
      {"<circle id='s' cx='50' cy='50' r='10' stroke='red' stroke-width='4'/>", "v38 v62 h38 h62"},
      {"<circle id='s' cx='50' cy='50' r='10' stroke='red' stroke-width='4' data-vxm-stroke-align='inside'/>",
       "v40 v60 h40 h60"},
      {"<circle id='s' cx='50' cy='50' r='10' stroke='red' stroke-width='4' data-vxm-stroke-align='outside'/>",
       "v36 v64 h36 h64"},
      {"<circle id='s' cx='50' cy='50' r='10' stroke='none' stroke-width='4'/>", "v40 v60 h40 h60"},
      {"<g transform='translate(100,0) scale(2)'><ellipse id='s' cx='10' cy='10' rx='5' ry='2'/></g>",
       "v110 v130 h16 h24"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.element);
    Doc d(std::string("<svg><g id='L'><title>L</title>") + row.element + "</g></svg>");
    int32_t made = 0;
    stest::expect_step(d.scene, "Make Guides", [&] { made = guides_from_selection(d.scene, {d.nid("s"), 4242}, nullptr, 640, 480); });
    // Counts the elements converted, not the guides made: the rectangle yields four guides and
    // still counts as one. The unknown id 4242 is passed over.
    EXPECT_EQ(made, 1);
    // The source element is consumed, in the same step that adds its guides.
    EXPECT_EQ(d.el("s"), nullptr);
    std::string got;
    for (const Node& g : find_guides_layer(d.scene)->children) {
      // The layer's title is a child too and has to be skipped.
      if (!g.is_element() || g.name != "line") continue;
      const std::string& o = g.attr("data-vxm-guide");
      got += (got.empty() ? "" : " ") + o + g.attr(o == "v" ? "x1" : "y1");
    }
    EXPECT_EQ(got, row.guides);
  }
  Doc d("<svg><line id='diag' x1='0' y1='0' x2='10' y2='10'/><text id='t'>x</text></svg>");
  // A slanted line has no single coordinate to offer, and text is not converted. With nothing to
  // make, the elements stay where they are.
  stest::expect_no_step(d.scene, [&] { EXPECT_EQ(guides_from_selection(d.scene, {d.nid("diag"), d.nid("t")}, nullptr, 640, 480), 0); });
  EXPECT_NE(d.el("diag"), nullptr);
}

TEST(Guides, ClearRemovesGuidesWhereverTheyAre) {
  Doc d("<svg><g id='L'><title>L</title><line id='moved' data-vxm-guide='h'/><rect/></g>"
        "<g id='vxm_guides_layer'><title>Guides</title><line data-vxm-guide='v'/></g></svg>");
  // Guides are recognised by their own attribute, so one that was moved into an ordinary layer
  // goes as well. The guides layer itself stays, with its title.
  const std::string after = stest::expect_step(d.scene, "Clear Guides", [&] { EXPECT_TRUE(guide_clear(d.scene)); });
  EXPECT_EQ(after, "<svg><g id='L'><title>L</title><rect/></g><g id='vxm_guides_layer'><title>Guides</title></g></svg>");
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(guide_clear(d.scene)); });
}

TEST(Guides, GuidesLayerIsTheFirstRootGroupWithTheIdOrANonEmptyMarker) {
  Doc d("<svg><g id='empty' data-vxm-guides-layer=''><title>E</title></g>"
        "<rect id='vxm_guides_layer'/>"
        "<g id='marked' data-vxm-guides-layer='yes'><g id='vxm_guides_layer'/></g>"
        "<g id='late' data-vxm-guides-layer='1'/></svg>");
  const struct {
    const char* id;
    bool layer;
  } cases[] = {{"empty", false}, {"marked", true}, {"late", true}};
  // The node test judges one element by itself, so "late" passes too, although the scene's layer
  // is the earlier "marked".
  for (const auto& c : cases) EXPECT_EQ(is_guides_layer_node(*d.el(c.id)), c.layer) << c.id;
  // The id alone makes any element pass; only a root g is the scene's layer.
  Doc byId("<svg><rect id='vxm_guides_layer'/></svg>");
  EXPECT_TRUE(is_guides_layer_node(*byId.el("vxm_guides_layer")));
  EXPECT_EQ(find_guides_layer(byId.scene), nullptr);
  EXPECT_EQ(find_guides_layer(d.scene), d.el("marked"));
  // An empty marker is an ordinary layer: crop marks may go into it.
  Doc crop("<svg><g id='A' data-vxm-guides-layer=''><title>A</title></g>"
           "<g id='G' data-vxm-guides-layer='1'><title>Guides</title></g></svg>");
  int n = 0;
  ASSERT_TRUE(crop_marks_make(crop.scene, Rect{0, 0, 10, 10}, guides_crop_counter_ids(n)).ok);
  // Just the title: G is the topmost layer, but marks never go into the guides layer.
  EXPECT_EQ(crop.el("G")->children.size(), 1u);
  EXPECT_EQ(crop.el("A")->children.size(), 2u);
}

TEST(CropMarks, MakeReplaceRelease) {
  Doc d("<svg><g id='A'><title>A</title></g><g id='B'><title>B</title></g>"
        "<g id='vxm_guides_layer'><title>Guides</title></g></svg>");
  int n = 0;
  CropMarksResult r;
  // Two lines at each corner, 18 units long and starting 3 units outside the rectangle: from -3 to
  // -21 on the near side, and from 100 + 3 = 103 to 121 on the far side. The gap keeps the marks
  // off the trimmed area.
  const std::string after = stest::expect_step(d.scene, "Make Crop Marks", [&] { r = crop_marks_make(d.scene, Rect{0, 0, 100, 50}, guides_crop_counter_ids(n)); });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 8);
  EXPECT_FALSE(r.replaced);
  // The group comes first, followed by its eight lines. Ids are drawn in the same order, which
  // makes the group i1 and the lines i2 to i9.
  ASSERT_EQ(r.nids.size(), 9u);
  EXPECT_EQ(r.nids[0], r.group);
  // In the upper of the two layers, under the guides layer.
  EXPECT_EQ(after,
            "<svg><g id='A'><title>A</title></g><g id='B'><title>B</title>"
            "<g id=\"i1\" data-vxm-crop-marks=\"1\">"
            "<line x1=\"-21\" y1=\"0\" x2=\"-3\" y2=\"0\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i2\"/>"
            "<line x1=\"0\" y1=\"-21\" x2=\"0\" y2=\"-3\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i3\"/>"
            "<line x1=\"103\" y1=\"0\" x2=\"121\" y2=\"0\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i4\"/>"
            "<line x1=\"100\" y1=\"-21\" x2=\"100\" y2=\"-3\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i5\"/>"
            "<line x1=\"-21\" y1=\"50\" x2=\"-3\" y2=\"50\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i6\"/>"
            "<line x1=\"0\" y1=\"53\" x2=\"0\" y2=\"71\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i7\"/>"
            "<line x1=\"103\" y1=\"50\" x2=\"121\" y2=\"50\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i8\"/>"
            "<line x1=\"100\" y1=\"53\" x2=\"100\" y2=\"71\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.3\" id=\"i9\"/>"
            "</g></g><g id='vxm_guides_layer'><title>Guides</title></g></svg>");
  // The marks filter out of a selection.
  EXPECT_EQ(outside_crop_marks(d.scene, {r.nids[3], d.nid("A"), r.group, 4242}), (std::vector<uint64_t>{d.nid("A"), 4242}));
  // A single line counts as inside because the group is among its ancestors.
  EXPECT_TRUE(in_crop_marks_group(d.scene.root(), r.nids[3]));
  EXPECT_FALSE(in_crop_marks_group(d.scene.root(), d.nid("A")));

  // Again, without ids: one set, replaced in the same step.
  const std::string first = d.text();
  CropMarksResult again;
  stest::expect_step(d.scene, "Make Crop Marks", [&] { again = crop_marks_make(d.scene, Rect{10, 10, 10, 20}, nullptr); });
  ASSERT_TRUE(again.ok);
  EXPECT_TRUE(again.replaced);
  EXPECT_EQ(d.text().find("i1"), std::string::npos);
  // The source document quotes its ids with single quotes, so this pattern can match only
  // attributes written by the edit. Without an id source crop marks get no id at all, unlike
  // guides, which get an empty one.
  EXPECT_EQ(d.text().find(" id=\""), std::string::npos);
  // Removing the old set and adding the new one is a single step, so one undo brings the first set
  // back unchanged.
  d.scene.undo();
  EXPECT_EQ(d.text(), first);
  stest::expect_step(d.scene, "Release Crop Marks", [&] { EXPECT_TRUE(crop_marks_release(d.scene)); });
  EXPECT_EQ(find_crop_marks_group(d.scene.root()), nullptr);
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(crop_marks_release(d.scene)); });
}

TEST(CropMarks, RefusalsAndPlacementWithoutLayers) {
  // The g has no title and does not count as a layer, so the marks must go directly under the
  // root.
  Doc d("<svg><g><rect/></g></svg>");
  const double inf = std::numeric_limits<double>::infinity();
  // The corners are given as x0, y0, x1, y1: the first two rectangles are reversed in x and in y,
  // the others are not finite.
  for (const Rect& bad : {Rect{5, 0, 4, 1}, Rect{0, 5, 1, 4}, Rect{0, 0, inf, 1}, Rect{std::nan(""), 0, 1, 1}})
    stest::expect_no_step(d.scene, [&] {
      const CropMarksResult r = crop_marks_make(d.scene, bad, nullptr);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.group, 0u);
      EXPECT_TRUE(r.nids.empty());
    });
  // Zero size is allowed; only reversed or non-finite corners are refused.
  const CropMarksResult r = crop_marks_make(d.scene, Rect{0, 0, 0, 0}, nullptr);
  ASSERT_TRUE(r.ok);
  // Appended last, so the marks paint above everything else.
  EXPECT_EQ(d.scene.find(r.group), &d.scene.svg_root()->children.back());
  Doc none("<notsvg/>");
  stest::expect_no_step(none.scene, [&] { EXPECT_FALSE(crop_marks_make(none.scene, Rect{0, 0, 1, 1}, nullptr).ok); });
}
