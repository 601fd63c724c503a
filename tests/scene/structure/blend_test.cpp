// Blend objects: steps between keys, their paint, and the keys' places.
#include <gtest/gtest.h>

#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/structure/blend.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

namespace {

// The counter is captured by reference, so n must outlive the generator. It is raised before use,
// which makes the first id "b1".
IdGenerator counter_ids(int& n) {
  return [&n] { return "b" + std::to_string(++n); };
}

// Picks out the generated shapes by their step attribute and passes over the keys. The pointers
// refer to the group's own children, so fetch them again after a change to the scene.
std::vector<const Node*> steps_of(const Node& group) {
  std::vector<const Node*> out;
  for (const Node& c : group.children)
    if (c.is_element() && !c.attr("data-vxm-blendobj-step").empty()) out.push_back(&c);
  return out;
}

// The key's geometry on the page.
Rect world_box(const Scene& s, uint64_t nid) {
  // The path is a copy, so moving it into page coordinates leaves the scene as it was.
  PathData p = node_path(*s.find(nid));
  transform_path(p, world_transform(s, nid));
  return path_bounds(p);
}

// Carrying a key into another parent multiplies and inverts matrices, so exact equality would fail
// on rounding.
void expect_near(const Rect& a, const Rect& b) {
  EXPECT_NEAR(a.xmin, b.xmin, 1e-9);
  EXPECT_NEAR(a.ymin, b.ymin, 1e-9);
  EXPECT_NEAR(a.xmax, b.xmax, 1e-9);
  EXPECT_NEAR(a.ymax, b.ymax, 1e-9);
}

}  // namespace

TEST(Blend, RectanglesInterpolateTheirPlaceAndSize) {
  Doc d("<svg><g id='L'><rect id='a' x='0' y='0' width='10' height='10' fill='#FF0000'/><circle id='other'/>"
        "<rect id='b' x='100' y='0' width='19' height='28' fill='#0000FF' stroke='black' stroke-width='3'/></g></svg>");
  int n = 0;
  BlendResult r;
  const std::string after = stest::expect_step(d.scene, "Make Blend", [&] {
    // The ids come in as b, a, other, yet the blend runs from "a" to "b" in document order. The
    // circle has no radius and so no outline: it is no key, or there would be two spans and 16
    // steps.
    r = make_blend(d.scene, {d.nid("b"), d.nid("a"), d.nid("other")}, counter_ids(n), 8);
  });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.steps, 8);
  EXPECT_EQ(r.created, 8);
  EXPECT_EQ(r.selection, std::vector<uint64_t>{r.group});
  const Node& g = *d.scene.find(r.group);
  EXPECT_EQ(g.attr("id"), "b1");
  EXPECT_EQ(g.attr("data-vxm-blendobj"), "1");
  EXPECT_EQ(g.attr("data-vxm-blendobj-steps"), "8");
  const std::vector<const Node*> steps = steps_of(g);
  ASSERT_EQ(steps.size(), 8u);
  for (int s = 1; s <= 8; ++s) {
    // Eight steps cut the span between the keys into nine parts. At s = 3, t is 1/3: xmin is
    // 33.33, xmax 10 + 109 / 3 = 46.33 and ymax 10 + 6 = 16.
    const double t = s / 9.0;
    const Rect box = path_bounds(parse_path(steps[size_t(s - 1)]->attr("d")));
    // Generated shapes keep six significant digits.
    EXPECT_NEAR(box.xmin, 100 * t, 1e-3);
    EXPECT_NEAR(box.xmax, 10 + 109 * t, 1e-3);
    EXPECT_NEAR(box.ymax, 10 + 18 * t, 1e-3);
    // The group takes the first id, "b1", so step s gets number s + 1.
    EXPECT_EQ(steps[size_t(s - 1)]->attr("id"), "b" + std::to_string(s + 1));
  }
  // Keys and steps in order: a, the eight steps, b; the group where a was.
  EXPECT_EQ(g.children.front().attr("id"), "a");
  EXPECT_EQ(g.children.back().attr("id"), "b");
  // The key keeps its own markup, single quotes included; just the new group is written with
  // double quotes.
  EXPECT_NE(after.find("<g id='L'><g id=\"b1\" data-vxm-blendobj=\"1\" data-vxm-blendobj-steps=\"8\"><rect id='a'"),
            std::string::npos);
  // Only b is stroked: steps from t = 0.5 on copy its stroke, earlier ones
  // carry none.
  EXPECT_FALSE(steps[3]->has_attr("stroke"));
  // Index 4 is the fifth step, at t = 5/9, past the middle; index 3 is at 4/9 and still follows
  // "a".
  EXPECT_EQ(steps[4]->attr("stroke"), "black");
  EXPECT_EQ(steps[4]->attr("stroke-width"), "3");
}

TEST(Blend, PaintOfSteps) {
  struct Row {
    const char* a;
    const char* b;
    int steps;
    const char* want;  // attributes of the first step after "d" and "id"
  };
  // One step lies at t = 0.5, while the first of three lies at 0.25. Colours mix by channel: 255
  // and 0 give 127.5, rounded to 80 in hex. A gradient reference cannot be mixed, so it switches
  // from the first key's paint to the second's at 0.5. A missing fill counts as black and a
  // missing opacity as 1, so 0.5 and 1 give 0.75. Rows ending in "/>" also prove that no further
  // attribute follows.
  const Row rows[] = {
      {"fill='#FF0000'", "fill='#0000FF'", 1, "data-vxm-blendobj-step=\"1\" fill=\"#800080\""},
      {"fill='url(#g)'", "fill='blue'", 1, "data-vxm-blendobj-step=\"1\" fill=\"blue\""},
      {"fill='url(#g)'", "fill='blue'", 3, "data-vxm-blendobj-step=\"1\" fill=\"url(#g)\""},
      {"", "style='fill: #FFFFFF'", 1, "data-vxm-blendobj-step=\"1\" fill=\"#808080\""},
      {"", "stroke='red' stroke-width='4' stroke-linecap='round' stroke-linejoin='bevel'", 1,
       "data-vxm-blendobj-step=\"1\" fill=\"#000000\" stroke=\"red\" stroke-width=\"4\" stroke-linecap=\"round\" "
       "stroke-linejoin=\"bevel\""},
      {"", "stroke='red' stroke-width='4'", 3, "data-vxm-blendobj-step=\"1\" fill=\"#000000\"/>"},
      {"stroke='#000000' stroke-width='1' opacity='0.5'", "stroke='#FFFFFF' stroke-width='3' fill-opacity='0'", 1,
       "data-vxm-blendobj-step=\"1\" fill=\"#000000\" fill-opacity=\"0.5\" stroke=\"#808080\" stroke-width=\"2\" "
       "opacity=\"0.75\""},
      {"fill-rule='evenodd'", "fill-rule='nonzero' style='opacity:bad'", 3,
       "data-vxm-blendobj-step=\"1\" fill=\"#000000\" fill-rule=\"evenodd\"/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b);
    Doc d(std::string("<svg><rect id='a' width='10' height='10' ") + row.a + "/><rect id='b' x='20' width='10' height='10' " +
          row.b + "/></svg>");
    // Without an id generator the blend still succeeds.
    const BlendResult r = make_blend(d.scene, {d.nid("a"), d.nid("b")}, nullptr, row.steps);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(d.text().find(row.want), std::string::npos) << d.text();
  }
}

// A rect and a circle have different path commands that cannot be paired, so the steps become
// closed polygons with an equal number of samples from both outlines.
TEST(Blend, DifferentStructuresMorphPolygons) {
  Doc d("<svg><rect id='a' width='10' height='10'/><circle id='b' cx='50' cy='5' r='5'/></svg>");
  const BlendResult r = make_blend(d.scene, {d.nid("a"), d.nid("b")}, nullptr, 2);
  ASSERT_TRUE(r.ok);
  for (const Node* step : steps_of(*d.scene.find(r.group))) {
    const PathData p = parse_path(step->attr("d"));
    ASSERT_FALSE(p.cmds.empty());
    EXPECT_EQ(p.cmds.back().op, PathOp::Z);
    // The closing Z is a command but not a point, hence one less.
    const size_t points = p.cmds.size() - 1;
    EXPECT_GE(points, kMinBlendSamples);
    EXPECT_LE(points, kMaxBlendSamples);
  }
  // Resampling: a closed square of side 4 in 8 points, one every 2 units.
  const std::vector<Point> q = resample_polyline({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true}, 8);
  ASSERT_EQ(q.size(), 8u);
  EXPECT_EQ(q[1], (Point{2, 0}));
  // Point 5 lies 10 units along the outline: 4 on the first side, 4 on the second and 2 back along
  // the third, which gives (2, 4).
  EXPECT_EQ(q[5], (Point{2, 4}));
  // The requested number of points comes back even when there is no length to divide: an empty
  // line gives the origin, and a line of equal points repeats that point.
  EXPECT_EQ(resample_polyline({{}, false}, 3), std::vector<Point>(3, Point{0, 0}));
  EXPECT_EQ(resample_polyline({{{1, 1}, {1, 1}}, false}, 2), std::vector<Point>(2, Point{1, 1}));
}

TEST(Blend, StepCountsAndRefusals) {
  Doc d("<svg><g id='gr' data-vxm-blendobj='1' data-vxm-blendobj-steps='x9'><rect width='1' height='1'/></g>"
        "<rect id='a' width='5' height='5'/><rect id='b' x='9' width='5' height='5'/><text id='t'>x</text></svg>");
  // The stored count "x9" is not a number, so the default of 8 is reported. For an element that is
  // no blend group the answer is -1.
  EXPECT_EQ(blend_steps_of(*d.el("gr")), 8);
  EXPECT_EQ(blend_steps_of(*d.el("a")), -1);
  EXPECT_TRUE(has_two_blendables(d.scene, {d.nid("a"), d.nid("b")}));
  // Text has no path to blend, so just one usable key is left.
  EXPECT_FALSE(has_two_blendables(d.scene, {d.nid("a"), d.nid("t")}));
  // The group is found although another element comes before it in the list.
  EXPECT_EQ(first_blend_group(d.scene, {d.nid("a"), d.nid("gr")}), d.nid("gr"));
  stest::expect_no_step(d.scene, [&] {
    EXPECT_FALSE(make_blend(d.scene, {d.nid("a"), d.nid("t")}, nullptr, 4).ok);
    EXPECT_FALSE(release_blend(d.scene, {d.nid("a")}).ok);
    EXPECT_FALSE(set_blend_steps(d.scene, {d.nid("a")}, nullptr, 4).ok);
  });
  struct Row {
    int asked, used;
  };
  // Counts are held between 1 and 256: 0 becomes 1 and 1000 becomes 256. The result, the shapes
  // made and the stored attribute must agree on the number used.
  for (const Row& row : {Row{0, 1}, Row{1, 1}, Row{2, 2}, Row{1000, 256}}) {
    Doc e("<svg><rect id='a' width='5' height='5'/><rect id='b' x='9' width='5' height='5'/></svg>");
    const BlendResult r = make_blend(e.scene, {e.nid("a"), e.nid("b")}, nullptr, row.asked);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.steps, row.used);
    EXPECT_EQ(r.created, row.used);
    EXPECT_EQ(blend_steps_of(*e.scene.find(r.group)), row.used);
  }
}

// Make and Release keep every key where it is on the page; Blend Options
// regenerates from the keys as they are now.
TEST(Blend, KeysKeepTheirPlaces) {
  Doc d("<svg><g id='A' transform='translate(10,5)'><rect id='a' x='0' y='0' width='10' height='10' transform='rotate(30)'/></g>"
        "<g id='B' transform='scale(2)'><circle id='b' cx='40' cy='10' r='5'/></g></svg>");
  // Measured before the blend, since "b" will change parent and receive a new transform.
  const Rect ra = world_box(d.scene, d.nid("a")), rb = world_box(d.scene, d.nid("b"));
  int n = 0;
  BlendResult made;
  stest::expect_step(d.scene, "Make Blend", [&] { made = make_blend(d.scene, {d.nid("b"), d.nid("a")}, counter_ids(n), 3); });
  ASSERT_TRUE(made.ok);
  expect_near(world_box(d.scene, d.nid("a")), ra);
  expect_near(world_box(d.scene, d.nid("b")), rb);
  // The group stands where "a" was, inside the parent moved by (10, 5). To stay in place, "b"
  // takes the inverse of that move times its old parent's scale(2), which gives the offsets -10
  // and -5.
  EXPECT_EQ(d.attr("b", "transform"), "matrix(2,0,0,2,-10,-5)");

  // Options after an edit of a key: three steps again, not six.
  {
    // The key is edited in a step of its own, so the regeneration below starts from a circle that
    // the existing steps do not match.
    Transaction tx = d.scene.begin("edit");
    tx.set_attr(d.nid("b"), "r", std::string("9"));
    d.scene.commit(tx);
  }
  BlendResult opt;
  // The selection holds a key as well as the group; the key is passed over and the group supplies
  // the blend.
  stest::expect_step(d.scene, "Blend Options", [&] { opt = set_blend_steps(d.scene, {d.nid("a"), made.group}, counter_ids(n), 3); });
  ASSERT_TRUE(opt.ok);
  EXPECT_EQ(steps_of(*d.scene.find(made.group)).size(), 3u);
  const Rect last = path_bounds(parse_path(steps_of(*d.scene.find(made.group)).back()->attr("d")));
  EXPECT_GT(last.width(), 12);  // follows the larger circle

  BlendResult rel;
  stest::expect_step(d.scene, "Release Blend", [&] { rel = release_blend(d.scene, {made.group}); });
  ASSERT_TRUE(rel.ok);
  // Release selects the keys in document order, and the count of 2 covers the keys, not the steps
  // that were dropped.
  EXPECT_EQ(rel.selection, (std::vector<uint64_t>{d.nid("a"), d.nid("b")}));
  EXPECT_EQ(rel.created, 2);
  EXPECT_EQ(d.scene.find(made.group), nullptr);
  // Just "a" is compared with its first box, because the radius of "b" was changed on purpose.
  expect_near(world_box(d.scene, d.nid("a")), ra);
  EXPECT_EQ(d.scene.selection(), rel.selection);
}
