// What transform commits write: four-decimal numbers ("-0" kept), the prepend
// rule, the world delta under a parent transform, geometry signatures, the
// partners that move with an object and the links of copies.
#include "canvas/core/transform_text.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

TEST(TransformText, FourDecimalNumbersAndPrepend) {
  // The pair 0.00004 and -0.00004 both round to zero at four decimals, yet only the negative one
  // keeps its sign. 0.12345 rounds up to "0.1235", trailing zeros go, and 1e6 is written out
  // instead of in exponent form.
  struct Case {
    double v;
    const char* text;
  } cases[] = {{12.5, "12.5"}, {3, "3"},         {0.00004, "0"},   {-0.00004, "-0"},
               {-2.25, "-2.25"}, {1e6, "1000000"}, {0.12345, "0.1235"}, {100, "100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vxm_fmt_num4(c.v), c.text);
  }
  // An empty old value must not leave a trailing space. Otherwise the new transform goes in front,
  // because SVG applies the leftmost one last, that is, in the parent's coordinates.
  EXPECT_EQ(vxmPrependTransform("translate(1,2)", ""), "translate(1,2)");
  EXPECT_EQ(vxmPrependTransform("translate(1,2)", "rotate(30)"), "translate(1,2) rotate(30)");
}

TEST(TransformText, LocalDeltaUnderAParent) {
  // A delta is a direction, so the parent's shift of (7, 9) plays no part. Only the scale is
  // undone: 10 / 2 = 5 and 4 / 2 = 2.
  const svgscene::Point a = vxmLocalDelta({2, 0, 0, 2, 7, 9}, 10, 4);
  EXPECT_DOUBLE_EQ(a.x, 5);
  EXPECT_DOUBLE_EQ(a.y, 2);
  // This matrix sends (x, y) to (-y, x), so the local delta that gives (10, 0) in the world is (0,
  // -10).
  const svgscene::Point r = vxmLocalDelta({0, 1, -1, 0, 0, 0}, 10, 0);  // a quarter turn
  EXPECT_NEAR(r.x, 0, 1e-12);
  EXPECT_NEAR(r.y, -10, 1e-12);
  const svgscene::Point s = vxmLocalDelta({0, 0, 0, 0, 0, 0}, 3, 4);  // singular: unchanged
  EXPECT_EQ(s, (svgscene::Point{3, 4}));
}

TEST(TransformText, GeometrySignature) {
  svgscene::Scene scene(svgscene::parse_svg(
      R"x(<svg xmlns="http://www.w3.org/2000/svg"><path id="p" d="M10,20 L30.5,40" transform="translate(-.5 +2)"/>)x"
      R"x(<rect id="r" x="1" y="" width="2e1" height="3"/></svg>)x"));
  const svgscene::Node* p = svgscene::find_element_by_id(scene, "p");
  const svgscene::Node* r = svgscene::find_element_by_id(scene, "r");
  ASSERT_TRUE(p && r);
  // Letters are split one by one and numbers take three decimals, so "-.5" and ".5" spellings
  // compare by value: "-.5 +2" becomes "-0.500 2.000".
  EXPECT_EQ(vxm_geometry_signature(*p),
            "transform=t r a n s l a t e -0.500 2.000 |d=M 10.000 20.000 L 30.500 40.000 |");
  // The empty y leaves no entry, and 2e1 is read as the number 20.
  EXPECT_EQ(vxm_geometry_signature(*r), "x=1.000 |width=20.000 |height=3.000 |");
}

TEST(TransformText, PartnersAndCopiedLinks) {
  svgscene::Scene scene(svgscene::parse_svg(
      R"x(<svg xmlns="http://www.w3.org/2000/svg">)x"
      R"x(<rect id="f" data-vxm-area-text="#t"/><text id="t" data-vxm-area-shape="#f">x</text>)x"
      R"x(<rect id="f2"/><text id="t2" data-vxm-area-shape="#f2">y</text>)x"
      R"x(<rect id="f3" data-vxm-area-text="other"/><text id="t3" data-vxm-area-shape="#f3">z</text>)x"
      R"x(<text id="t4" data-vxm-area-shape="#t">w</text>)x"
      R"x(<path id="curve" d="M0 0L9 9"/><text id="tp"><textPath href="#curve">on</textPath></text>)x"
      R"x(<text id="tq"><textPath href="">a</textPath><textPath href="#curve">b</textPath></text></svg>)x"));
  // The result is dereferenced unchecked below, so each id asked for has to exist in the markup
  // above.
  auto el = [&](const char* id) { return svgscene::find_element_by_id(scene, id); };
  const svgscene::Node& root = scene.root();
  EXPECT_EQ(vxm_area_partner(root, *el("t")), el("f")->nid);
  EXPECT_EQ(vxm_area_partner(root, *el("f")), el("t")->nid);
  EXPECT_EQ(vxm_area_partner(root, *el("t2")), el("f2")->nid);  // no back reference is accepted
  EXPECT_EQ(vxm_area_partner(root, *el("f2")), 0u);             // the frame names nothing
  EXPECT_EQ(vxm_area_partner(root, *el("t3")), 0u);             // the frame names another text
  EXPECT_EQ(vxm_area_partner(root, *el("t4")), 0u);             // names a text, not a rect
  EXPECT_EQ(vxm_textpath_partner(root, *el("tp")), el("curve")->nid);
  // The first textPath has an empty href, and the search does not go on to the second, which does
  // name the curve.
  EXPECT_EQ(vxm_textpath_partner(root, *el("tq")), 0u);  // only the first textPath counts

  // A copy by value, so the remapping leaves the scene's own text alone.
  svgscene::Node copy = *el("t");
  copy.put_attr("data-vxm-thread-next", "#gone");
  // The map holds bare ids while the attributes carry "#": "#f" becomes "#vxm_9". "#gone" has no
  // entry, and its thread link is removed.
  vxm_remap_clone_links(copy, {{"f", "vxm_9"}});
  EXPECT_EQ(copy.attr("data-vxm-area-shape"), "#vxm_9");
  EXPECT_FALSE(copy.has_attr("data-vxm-thread-next"));
}

TEST(TransformText, OutermostListedNodes) {
  svgscene::Scene scene(svgscene::parse_svg(
      R"x(<svg xmlns="http://www.w3.org/2000/svg"><g id="top"><rect id="a"/>)x"
      R"x(<g id="inner"><rect id="b"/><rect id="c"/></g><rect id="d"/></g></svg>)x"));
  auto nid = [&](const char* id) { return svgscene::find_element_by_id(scene, id)->nid; };
  const svgscene::Node& top = *svgscene::find_element_by_id(scene, "top");
  // The inner group stands for its children; order is the document's, not the list's.
  EXPECT_EQ(vxmOutermostNids(top, {nid("c"), nid("inner"), nid("b"), nid("d"), nid("a")}),
            (std::vector<uint64_t>{nid("a"), nid("inner"), nid("d")}));
  // With no listed ancestor, a nested node stands for itself.
  EXPECT_EQ(vxmOutermostNids(top, {nid("c")}), std::vector<uint64_t>{nid("c")});
  EXPECT_TRUE(vxmOutermostNids(top, {}).empty());
}

}  // namespace
