// What the renderer draws from the definitions the paint commands write:
// the four gradient kinds and an end arrow, sampled pixel by pixel.
#include <gtest/gtest.h>

#include "scene/paint/gradients.h"
#include "scene/paint/markers.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

struct Argb {
  int a, r, g, b;
};

Argb pixel(rtest::Raster& raster, int x, int y) {
  const uint32_t p = raster.at(x, y);
  return {int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

// Draws a 100 × 100 rect filled with the gradient, red to blue.
rtest::Raster gradient_rect(GradientSpec spec) {
  stest::Doc d("<svg xmlns=\"http://www.w3.org/2000/svg\" width='100' height='100'>"
               "<rect id='e' width='100' height='100'/></svg>");
  spec.stops = {{0, "#ff0000", 1}, {1, "#0000ff", 1}};
  EXPECT_TRUE(set_gradient(d.scene, {d.nid("e")}, PaintTarget::Fill, spec, "g").ok);
  SceneRenderer renderer(&d.scene);
  return rtest::render(renderer, 100, 100);
}

// The share of blue in an opaque red-to-blue pixel, 0 to 255.
int blueness(rtest::Raster& raster, int x, int y) {
  const Argb p = pixel(raster, x, y);
  EXPECT_EQ(p.a, 255) << x << "," << y;
  EXPECT_LE(p.g, 2) << x << "," << y;
  EXPECT_NEAR(p.r + p.b, 255, 3) << x << "," << y;
  return p.b;
}

}  // namespace

TEST(Drawn, GradientKinds) {
  GradientSpec linear;
  linear.kind = int32_t(GradientKind::Linear);
  rtest::Raster l = gradient_rect(linear);
  EXPECT_LT(blueness(l, 2, 50), 10);
  EXPECT_NEAR(blueness(l, 50, 20), 128, 6);
  EXPECT_GT(blueness(l, 97, 80), 245);

  GradientSpec vertical = linear;
  vertical.angle = 90;  // counter-clockwise on screen: red at the bottom
  rtest::Raster v = gradient_rect(vertical);
  EXPECT_LT(blueness(v, 50, 97), 10);
  EXPECT_GT(blueness(v, 50, 2), 245);

  GradientSpec radial;
  radial.kind = int32_t(GradientKind::Radial);
  rtest::Raster r = gradient_rect(radial);
  EXPECT_LT(blueness(r, 50, 50), 10);
  EXPECT_NEAR(blueness(r, 75, 50), 128, 8);
  EXPECT_GT(blueness(r, 2, 2), 245);  // beyond the radius: the last stop

  GradientSpec conical;
  conical.kind = int32_t(GradientKind::Conical);
  conical.start_radius = 0.2;
  conical.end_radius = 0.4;
  rtest::Raster c = gradient_rect(conical);
  EXPECT_LT(blueness(c, 55, 50), 10);      // inside the start circle
  EXPECT_NEAR(blueness(c, 80, 50), 128, 10);  // halfway between the circles
  EXPECT_GT(blueness(c, 50, 95), 245);     // outside the end circle

  GradientSpec sweep;
  sweep.kind = int32_t(GradientKind::Sweep);
  rtest::Raster s = gradient_rect(sweep);
  // Half way round from the start ray the colour is half way; on the two
  // sides of the start ray it is at the two ends.
  EXPECT_NEAR(blueness(s, 5, 50), 128, 10);
  const int above = blueness(s, 95, 47), below = blueness(s, 95, 53);
  EXPECT_GT(std::max(above, below), 235);
  EXPECT_LT(std::min(above, below), 20);
}

TEST(Drawn, EndArrow) {
  stest::Doc d("<svg xmlns=\"http://www.w3.org/2000/svg\" width='100' height='100'>"
               "<path id='p' d='M10 50 L80 50' stroke='#000000' stroke-width='4'/></svg>");
  ASSERT_TRUE(set_marker(d.scene, {d.nid("p")}, MarkerPosition::End, MarkerSpec{0, "#ff0000", 100}).ok);
  SceneRenderer renderer(&d.scene);
  rtest::Raster out = rtest::render(renderer, 100, 100);
  // At 4 × 2.8 stroke widths the arrow spans x 64..80 with its tip at the
  // path's end, and is 11.2 wide at its base.
  const Argb body = pixel(out, 72, 50);
  EXPECT_EQ(body.a, 255);
  EXPECT_GT(body.r, 250);
  EXPECT_LT(body.g + body.b, 5);
  const Argb base_corner = pixel(out, 65, 45);  // beside the stroke, inside the arrow
  EXPECT_GT(base_corner.r, 200);
  EXPECT_EQ(pixel(out, 86, 50).a, 0);  // beyond the tip
  EXPECT_EQ(pixel(out, 72, 58).a, 0);  // beside the arrow
  const Argb stroke = pixel(out, 40, 50);
  EXPECT_EQ(stroke.a, 255);
  EXPECT_LT(stroke.r + stroke.g + stroke.b, 5);
}
