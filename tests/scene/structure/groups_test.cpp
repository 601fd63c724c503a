// Group and Ungroup, and the matrix text they write.
#include <gtest/gtest.h>

#include "scene/geometry/transform.h"
#include "scene/render/test_util.h"
#include "scene/structure/groups.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

// Checks how elements are gathered into a new group and how groups are dissolved again, down to
// the exact text written. Each test builds a small document, runs one edit inside a helper that is
// given the undo label the edit must carry, and compares the resulting text, ids and selection.
// Refused edits run inside the counterpart helper that expects no step. What an element got from
// its old parents (transform, opacity, inherited paint) must end up on the element itself. The
// later tests confirm this by comparing pictures before and after.
TEST(Group, GathersSelectionOnTopOfTargetLayer) {
  Doc d(stest::fixture("two_layers.svg"));
  NodeResult r;
  const std::string after = stest::expect_step(d.scene, "Group Elements", [&] {
    // The ids come in the wrong order and include one that names nothing. The unknown id is
    // skipped without failing the call, and the group's children follow document order, not
    // argument order. The emptied source group gb stays in place, because grouping moves elements
    // without tidying up behind them.
    r = group_elements(d.scene, {d.nid("c"), d.nid("r"), 999999}, d.nid("A"), "g1");
  });
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.nid, d.nid("g1"));
  // The new group replaces whatever was selected before.
  EXPECT_EQ(d.scene.selection(), std::vector<uint64_t>{r.nid});
  // The rect and the circle in document order; the circle, coming from a
  // translated group of the other layer, keeps its place on the page.
  EXPECT_EQ(after,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" width=\"200\" "
            "height=\"100\">\n"
            "  <g id=\"A\"><se:title>A</se:title>\n    \n  <g id=\"g1\"><rect id=\"r\" x=\"10\" y=\"10\" "
            "width=\"20\" height=\"20\" fill=\"red\"/><circle id=\"c\" cx=\"50\" cy=\"50\" r=\"10\" "
            "transform=\"matrix(2,0,0,2,5,5)\"/></g></g>\n"
            "  <g id=\"B\"><se:title>B</se:title>\n    <g id=\"gb\" transform=\"translate(5,5)\"></g>\n  </g>\n"
            "</svg>\n");
}

TEST(Group, Refusals) {
  Doc d(stest::fixture("two_layers.svg"));
  struct Row {
    const char* name;
    std::vector<uint64_t> nids;
    uint64_t target;
    const char* reason;
  };
  const uint64_t svg = d.scene.svg_root()->nid;
  // The fixture's root starts with a line break, so its first child is a text node: a real id that
  // is neither a groupable element nor a possible target.
  const uint64_t text_node = d.scene.svg_root()->children[0].nid;  // whitespace
  const Row rows[] = {
      {"nothing", {}, d.nid("A"), "empty selection"},
      {"missing", {424242, 0}, d.nid("A"), "empty selection"},
      {"not elements", {text_node}, d.nid("A"), "empty selection"},
      {"no target", {d.nid("r")}, 777777, "no layer"},
      {"target and its ancestors only", {d.nid("A"), svg}, d.nid("A"), "empty selection"},
      {"target holds no children", {d.nid("r")}, text_node, "no layer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A refusal must leave no undo step, report nid 0 and give the reason. Ids that are unknown,
    // not elements, or the target and its ancestors are filtered out first, so such a list counts
    // as empty.
    stest::expect_no_step(d.scene, [&] {
      const NodeResult r = group_elements(d.scene, row.nids, row.target, "g9");
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.reason, row.reason);
      EXPECT_EQ(r.nid, 0u);
    });
  }
  // The target among the selection is passed over; the rest is grouped.
  NodeResult r;
  stest::expect_step(d.scene, "Group Elements", [&] { r = group_elements(d.scene, {d.nid("A"), d.nid("r")}, d.nid("A"), "g9"); });
  EXPECT_TRUE(r.ok);
  // Only r was moved. Had the target been accepted as well, the layer would have to become a child
  // of its own descendant.
  EXPECT_EQ(d.el("g9")->children.size(), 1u);
}

TEST(Ungroup, TransformsAndOpacityArePushedDown) {
  struct Row {
    const char* group;
    const char* child;
    const char* want;  // the child after ungrouping
  };
  // The group's transform goes in front of the child's: translate(10,20) times scale(2) gives
  // offsets 10 and 20, while the reverse order would give 20 and 40. An identity matrix adds no
  // transform attribute. Opacities multiply, 0.5 * 0.5 = 0.25, and 0.3333 is written as 0.33. The
  // text " 0.5px" reads as 0.5, and an unreadable opacity counts as 1, so "none" on the group
  // leaves the child's 0.7 alone.
  const Row rows[] = {
      {"<g id='h' transform='translate(10,20)'>", "<rect id='k' transform='scale(2)'/>",
       "<rect id='k' transform='matrix(2,0,0,2,1e+01,2e+01)'/>"},
      {"<g id='h'>", "<rect id='k' transform='scale(2)'/>", "<rect id='k' transform='scale(2)'/>"},
      {"<g id='h' transform='matrix(1 0 0 1 0 0)'>", "<rect id='k'/>", "<rect id='k'/>"},
      {"<g id='h' opacity='0.5'>", "<rect id='k' opacity='0.5'/>", "<rect id='k' opacity='0.25'/>"},
      {"<g id='h' opacity='0.3333'>", "<rect id='k'/>", "<rect id='k' opacity='0.33'/>"},
      {"<g id='h' opacity=' 0.5px'>", "<rect id='k' opacity='half'/>", "<rect id='k' opacity='0.5'/>"},
      {"<g id='h' opacity='1'>", "<rect id='k' opacity='0.7'/>", "<rect id='k' opacity='0.7'/>"},
      {"<g id='h' opacity='none'>", "<rect id='k' opacity='0.7'/>", "<rect id='k' opacity='0.7'/>"},
      {"<g id='h' opacity=''>", "<rect id='k'/>", "<rect id='k'/>"},
      {"<a id='h' href='#x' transform='translate(1,0)'>", "<rect id='k'/>",
       "<rect id='k' transform='matrix(1,0,0,1,1,0)'/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.group);
    // A link dissolves just like a g, so the closing tag has to match the row.
    const std::string close = std::string(row.group).starts_with("<a") ? "</a>" : "</g>";
    Doc d(std::string("<svg>") + row.group + "<title>t</title>" + row.child + close + "<path id='p'/></svg>");
    NodeListResult r;
    const std::string after = stest::expect_step(d.scene, "Ungroup Elements", [&] {
      // p is not a group, yet it belongs to the selection and must survive the call. It is passed
      // first but stands after h, so the expected result k, p shows that the answer is in document
      // order.
      r = ungroup_elements(d.scene, {d.nid("p"), d.nid("h")});
    });
    ASSERT_TRUE(r.ok) << r.reason;
    // The group's title describes the group alone and disappears with it.
    EXPECT_EQ(after, std::string("<svg>") + row.want + "<path id='p'/></svg>");
    EXPECT_EQ(r.nids, (std::vector<uint64_t>{d.nid("k"), d.nid("p")}));
    EXPECT_EQ(d.scene.selection(), r.nids);
  }
}

TEST(Ungroup, ExponentFormReadsBackAndDrawsLikePlainNumbers) {
  Mat3 m = parse_transform("matrix(2,0,0,2,1e+01,2e+01)");
  EXPECT_EQ(m, (Mat3{2, 0, 0, 2, 10, 20}));
  // Among these values the exponent form appears when a number has more integer digits than
  // significant ones: 10 has one significant digit and becomes 1e+01, -150 has two and becomes
  // -1.5e+02. Negative zero loses its sign.
  EXPECT_EQ(matrix_string(Mat3{2, 0, 0, 2, 10, 20}), "matrix(2,0,0,2,1e+01,2e+01)");
  EXPECT_EQ(matrix_string(Mat3{}), "matrix(1,0,0,1,0,0)");
  EXPECT_EQ(matrix_string(Mat3{-0.0, 0.5, 1.0 / 3, 1, 100, -150}), "matrix(0,0.5,0.3333333333333333,1,1e+02,-1.5e+02)");
  const char* plain =
      "<svg width='60' height='60'><rect x='2' y='2' width='10' height='8' fill='blue' opacity='0.5' "
      "stroke='black' stroke-width='2' transform='matrix(2,0,0,2,10,20)'/></svg>";
  const char* exponent =
      "<svg width='60' height='60'><rect x='2e+00' y='2' width='1e+01' height='8' fill='blue' opacity='5e-01' "
      "stroke='black' stroke-width='2e+00' transform='matrix(2,0,0,2,1e+01,2e+01)'/></svg>";
  rtest::Raster a = rtest::render_svg(plain, 60, 60), b = rtest::render_svg(exponent, 60, 60);
  int drawn = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) drawn += a.at(x, y) != 0;
  EXPECT_EQ(stest::differing(a, b, 60, 60, 0), 0);
  // Two blank rasters would also be equal, so something must have been painted. With its stroke
  // the rectangle is 12 by 10 units, doubled to 24 by 20, or about 480 pixels.
  EXPECT_GT(drawn, 300);
}

TEST(Ungroup, EmptyGroupsGoAndSelectionKeepsOrder) {
  // e has no children and t holds only a title and bare text, so both vanish without leaving
  // anything to select. The comment node inside h is dropped too, since only elements move out.
  Doc d(
      "<svg><path id='p0'/><g id='e'></g><g id='t'><title>x</title>text</g>"
      "<g id='h'><circle id='c1'/><!-- note --><circle id='c2'/></g><path id='p'/></svg>");
  NodeListResult r;
  const std::string after = stest::expect_step(d.scene, "Ungroup Elements", [&] {
    r = ungroup_elements(d.scene, {d.nid("p"), d.nid("t"), d.nid("h"), d.nid("e"), d.nid("p0")});
  });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(after, "<svg><path id='p0'/><circle id='c1'/><circle id='c2'/><path id='p'/></svg>");
  EXPECT_EQ(r.nids, (std::vector<uint64_t>{d.nid("p0"), d.nid("c1"), d.nid("c2"), d.nid("p")}));

  Doc none("<svg><path id='p'/><rect id='q'/></svg>");
  // A selection without a group and an empty selection are separate refusals with separate
  // reasons.
  stest::expect_no_step(none.scene, [&] {
    const NodeListResult n = ungroup_elements(none.scene, {none.nid("p"), none.nid("q")});
    EXPECT_FALSE(n.ok);
    EXPECT_EQ(n.reason, "no group in selection");
    EXPECT_TRUE(n.nids.empty());
    EXPECT_EQ(ungroup_elements(none.scene, {}).reason, "empty selection");
  });
}

// Ungrouping a group that carries only a transform does not change the
// picture.
TEST(Ungroup, SamePictureAfterwards) {
  Doc d(
      "<svg width='80' height='80'><g id='h' transform='rotate(20 40 40) translate(3,4)'>"
      "<rect x='10' y='10' width='30' height='20' fill='red'/>"
      "<circle cx='50' cy='50' r='12' fill='green' stroke='navy' stroke-width='3' transform='scale(0.9)'/></g></svg>");
  // The ok check belongs inside the callback: a refused ungroup would leave the picture unchanged
  // as well and pass unnoticed.
  EXPECT_EQ(stest::picture_change(d.scene, 80, 80, 2, [&] { ASSERT_TRUE(ungroup_elements(d.scene, {d.nid("h")}).ok); }), 0);
}

TEST(Ungroup, TheGroupsInheritedPaintGoesToTheChildren) {
  // What the group passed down (paint, stroke, font, visibility, attribute
  // or style) the children now set themselves, unless they set it already.
  Doc d("<svg><g id='h' fill='red' stroke='blue' style='stroke-width: 3; font-size:20px' visibility='hidden' "
        "filter='url(#f)' stroke-linecap='inherit'><rect id='a'/><rect id='b' fill='green' style='stroke:none'/>"
        "</g></svg>");
  stest::expect_step(d.scene, "Ungroup Elements", [&] { ASSERT_TRUE(ungroup_elements(d.scene, {d.nid("h")}).ok); });
  EXPECT_EQ(d.attr("a", "fill"), "red");
  EXPECT_EQ(d.attr("a", "stroke"), "blue");
  // The value comes from the group's style but is written to the child as a plain attribute,
  // without the space after the colon.
  EXPECT_EQ(d.attr("a", "stroke-width"), "3");
  EXPECT_EQ(d.attr("a", "font-size"), "20px");
  EXPECT_EQ(d.attr("a", "visibility"), "hidden");
  EXPECT_FALSE(d.el("a")->has_attr("filter"));          // not inherited: not carried
  EXPECT_FALSE(d.el("a")->has_attr("stroke-linecap"));  // "inherit" passes nothing down
  EXPECT_EQ(d.attr("b", "fill"), "green");
  EXPECT_FALSE(d.el("b")->has_attr("stroke"));  // set in its style
}

TEST(Group, ElementsFromOtherParentsKeepTheirLook) {
  Doc d("<svg><g id='A' fill='navy'><title>A</title><rect id='own'/></g>"
        "<g id='B' transform='translate(5 7)' fill='orange' font-family='Serif'><circle id='c' r='3' "
        "transform='scale(2)'/><rect id='s' fill='green'/></g></svg>");
  NodeResult r;
  stest::expect_step(d.scene, "Group Elements", [&] {
    r = group_elements(d.scene, {d.nid("own"), d.nid("c"), d.nid("s")}, d.nid("A"), "g1");
  });
  ASSERT_TRUE(r.ok);
  // Its new parent g1 sits inside A, so it still inherits navy from there.
  EXPECT_FALSE(d.el("own")->has_attr("fill"));  // same parent: nothing to keep
  // translate(5 7) times scale(2) keeps the offsets 5 and 7; multiplied the other way round they
  // would be 10 and 14.
  EXPECT_EQ(d.attr("c", "transform"), "matrix(2,0,0,2,5,7)");
  // Without this attribute the circle would turn navy, the fill it would inherit from A.
  EXPECT_EQ(d.attr("c", "fill"), "orange");
  EXPECT_EQ(d.attr("c", "font-family"), "Serif");
  EXPECT_EQ(d.attr("s", "fill"), "green");
  EXPECT_EQ(d.attr("s", "transform"), "matrix(1,0,0,1,5,7)");
}

TEST(Group, UngroupAndGroupOfAPaintedTransformedGroupKeepThePicture) {
  Doc d("<svg width='90' height='70'><g id='L'><title>L</title>"
        "<g id='h' transform='rotate(15 45 35) translate(4,-3)' fill='#cc3311' stroke='#113399' stroke-width='3' "
        "opacity='0.6'><rect id='a' x='10' y='10' width='30' height='20'/>"
        "<circle id='b' cx='60' cy='40' r='12' fill='#22aa44' transform='scale(0.95)'/></g></g>"
        "<g id='M' transform='translate(-2 3)' stroke='#000'><rect id='m' x='50' y='5' width='20' height='10'/></g>"
        "</svg>");
  // Group opacity blends the children as one image, whereas ungrouping applies 0.6 to each child.
  // The two agree here because the rectangle and the circle do not overlap; with overlapping
  // shapes the lower one would show through.
  EXPECT_EQ(stest::picture_change(d.scene, 90, 70, 2, [&] { ASSERT_TRUE(ungroup_elements(d.scene, {d.nid("h")}).ok); }),
            0);
  // Gathering elements of two layers into a group of the first one.
  EXPECT_EQ(stest::picture_change(d.scene, 90, 70, 2, [&] {
              // The new group goes on top of L, so a now paints after b. That is invisible only
              // because the two do not overlap. m has to bring along M's offset and its black
              // stroke.
              ASSERT_TRUE(group_elements(d.scene, {d.nid("a"), d.nid("m")}, d.nid("L"), "g").ok);
            }),
            0);
}
