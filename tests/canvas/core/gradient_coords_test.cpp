// The gradient tool's arithmetic: which gradient paints an element (fill,
// then stroke, never a pattern), coordinates in user space and as fractions
// of a rotated element's box, the handles (a default focal point on the
// centre is hit as "f"), the edits (a fresh axis starts where it is first
// moved to, the radius stops at 0.001, a written focal point follows the
// centre), whether an edit changes the attributes, and percentages read as
// fractions in bounding-box units.
#include "canvas/core/gradient_coords.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/core/reader.h"
#include "scene/structure/symbols.h"

namespace {

svgscene::Document gradCoordsDoc() {
  return svgscene::parse_svg(
      R"~(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400"><defs>)~"
      R"~(<linearGradient id="lin" x1="0" y1="0" x2="100%" y2="0"/>)~"
      R"~(<radialGradient id="rad"/><radialGradient id="radf" cx="0.5" cy="0.5" r="0.5" fx="0.6" fy="0.5"/>)~"
      R"~(<linearGradient id="us" gradientUnits="userSpaceOnUse" x1="10" y1="20" x2="110" y2="20"/>)~"
      R"~(<pattern id="pat" width="4" height="4"/></defs>)~"
      R"~(<rect id="a" x="0" y="0" width="100" height="50" fill="url(#lin)"/>)~"
      R"~(<rect id="b" x="0" y="0" width="100" height="100" fill="url(#pat)" stroke="url(#rad)" transform="rotate(90)"/>)~"
      R"~(<rect id="flat" x="0" y="0" width="100" height="0" fill="url(#lin)"/></svg>)~");
}

const svgscene::Node* gradCoordsEl(const svgscene::Document& d, const char* id) {
  return svgscene::find_element_by_id(d.root, id);
}

}  // namespace

TEST(GradientCoords, GradientsSpacesAndHandles) {
  const svgscene::Document doc = gradCoordsDoc();
  VXMGradRef ref;
  ASSERT_TRUE(vxm_grad_of_element(doc.root, *gradCoordsEl(doc, "a"), &ref));
  EXPECT_EQ(ref.type, 0);
  EXPECT_EQ(ref.target, "fill");
  const VXMGradGeom lin = vxm_grad_geom(*doc.root.find(ref.def));
  EXPECT_DOUBLE_EQ(lin.x2, 1) << "100% in bounding-box units";
  ASSERT_TRUE(vxm_grad_of_element(doc.root, *gradCoordsEl(doc, "b"), &ref));
  EXPECT_EQ(ref.type, 1);
  EXPECT_EQ(ref.target, "stroke") << "a pattern fill moves on to the stroke";
  // The rotated square: fraction (1, 0) lies at local (100, 0), world (0, 100).
  const VXMGradSpace s = vxm_grad_space(*gradCoordsEl(doc, "b"), false);
  ASSERT_TRUE(s.ok);
  svgscene::Point w, back;
  ASSERT_TRUE(vxm_grad_to_world(s, {1, 0}, &w));
  EXPECT_NEAR(w.x, 0, 1e-9);
  EXPECT_NEAR(w.y, 100, 1e-9);
  ASSERT_TRUE(vxm_grad_from_world(s, w, &back));
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 0, 1e-12);
  EXPECT_FALSE(vxm_grad_space(*gradCoordsEl(doc, "flat"), false).ok) << "a box without height";
  const svgscene::Node* us = gradCoordsEl(doc, "us");
  EXPECT_TRUE(vxm_grad_user_space(*us));
  const VXMGradSpace user = vxm_grad_space(*gradCoordsEl(doc, "a"), true);
  ASSERT_TRUE(vxm_grad_to_world(user, {10, 20}, &w));
  EXPECT_EQ(w, (svgscene::Point{10, 20}));
  // A default focal point lies on the centre: the later handle, "f", wins.
  const VXMGradGeom rad = vxm_grad_geom(*gradCoordsEl(doc, "rad"));
  EXPECT_FALSE(rad.hadFocal);
  const VXMGradSpace sa = vxm_grad_space(*gradCoordsEl(doc, "a"), false);
  EXPECT_EQ(vxm_grad_hit_handle(vxm_grad_handles(rad, 1), sa, {50, 25}, 4), "f");
  EXPECT_EQ(vxm_grad_hit_handle(vxm_grad_handles(rad, 1), sa, {100, 25}, 4), "r");
  EXPECT_EQ(vxm_grad_hit_handle(vxm_grad_handles(lin, 0), sa, {2, 2}, 4), "p1");
  EXPECT_EQ(vxm_grad_hit_handle(vxm_grad_handles(lin, 0), sa, {50, 25}, 4), "");
}

TEST(GradientCoords, EditsAndDifferences) {
  const svgscene::Document doc = gradCoordsDoc();
  const VXMGradGeom lin = vxm_grad_geom(*gradCoordsEl(doc, "lin"));
  VXMGradAxis fresh{true, false, {}};
  svgscene::GradientEdit e = vxm_grad_edit_for(lin, 0, "p2", fresh, {0.2, 0.3});
  EXPECT_TRUE(fresh.haveStart);
  EXPECT_EQ(*e.x1, 0.2);
  EXPECT_EQ(*e.x2, 0.2);
  e = vxm_grad_edit_for(lin, 0, "p2", fresh, {0.9, 0.3});
  EXPECT_EQ(*e.x1, 0.2) << "the axis starts at the first move";
  EXPECT_EQ(*e.x2, 0.9);
  VXMGradAxis plain;
  e = vxm_grad_edit_for(lin, 0, "p1", plain, {0.1, 0.2});
  EXPECT_TRUE(e.x1 && !e.x2);
  const VXMGradGeom rad = vxm_grad_geom(*gradCoordsEl(doc, "rad"));
  e = vxm_grad_edit_for(rad, 1, "r", plain, {0.5, 0.5});
  EXPECT_EQ(*e.r, 0.001);
  e = vxm_grad_edit_for(rad, 1, "c", plain, {0.7, 0.5});
  EXPECT_FALSE(e.fx) << "an implicit focal point follows by itself";
  const VXMGradGeom radf = vxm_grad_geom(*gradCoordsEl(doc, "radf"));
  e = vxm_grad_edit_for(radf, 1, "c", plain, {0.7, 0.4});
  EXPECT_NEAR(*e.fx, 0.8, 1e-12);
  EXPECT_NEAR(*e.fy, 0.4, 1e-12);
  // Differences by the written text: "100%" is not "1".
  svgscene::GradientEdit same;
  same.x1 = 0;
  EXPECT_FALSE(vxm_grad_edit_differs(same, *gradCoordsEl(doc, "lin")));
  same.x2 = 1;
  EXPECT_TRUE(vxm_grad_edit_differs(same, *gradCoordsEl(doc, "lin")));
  svgscene::GradientEdit bad;
  bad.cx = NAN;
  EXPECT_FALSE(vxm_grad_edit_finite(bad));
}
