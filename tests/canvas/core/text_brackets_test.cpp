// The type-on-a-path brackets without a widget: tips 15 points off the path
// on the text's side (the other side when flipped, twice as far at ratio 2),
// the hit (6·s reach, the middle bracket winning ties), the offsets a drag
// gives (the end clears past the text's end, a set end follows the start,
// the middle bracket flips across the path unless told not to) and the
// attribute values.
#include "canvas/core/text_brackets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/text/text_path.h"

namespace {

// A 300-long straight path along y = 100; text of 120 starting at 40.
svgscene::TextPathBrackets textBracketsFixture(bool flip = false) {
  svgscene::TextPathBrackets b;
  b.ok = true;
  b.length = 300;
  b.contentLength = 120;
  b.startOffset = 40;
  b.flip = flip;
  b.halfVisible = 60;
  const double a = flip ? M_PI : 0;
  b.startX = 40, b.startY = 100, b.startAngle = a;
  b.midX = 100, b.midY = 100, b.midAngle = a;
  b.endX = 160, b.endY = 100, b.endAngle = a;
  return b;
}

}  // namespace

TEST(TextBrackets, TipsStandOnTheTextsSideAtEachRatio) {
  const VXMBracketGeom g = vxm_bracket_device_geom(textBracketsFixture(), svgscene::Mat3(), 1);
  EXPECT_NEAR(g.root[1].x, 100, 1e-9);
  EXPECT_NEAR(g.tip[1].x, 100, 1e-9);
  EXPECT_NEAR(g.tip[1].y, 85, 1e-9);  // above the path, where upright text stands
  const VXMBracketGeom f = vxm_bracket_device_geom(textBracketsFixture(true), svgscene::Mat3(), 1);
  EXPECT_NEAR(f.tip[0].y, 115, 1e-9);
  // Camera zoom 3 at ratio 2: the root scales, the tip stays 15 points (30 px) off.
  const VXMBracketGeom z = vxm_bracket_device_geom(textBracketsFixture(), svgscene::Mat3::scale(6, 6), 2);
  EXPECT_NEAR(z.root[2].x, 960, 1e-9);
  EXPECT_NEAR(z.root[2].y - z.tip[2].y, 30, 1e-9);
}

TEST(TextBrackets, HitReachAndTies) {
  const VXMBracketGeom g = vxm_bracket_device_geom(textBracketsFixture(), svgscene::Mat3(), 1);
  struct Case {
    double x, y;
    int32_t hit;
  } cases[] = {
      {100, 90, 1},     // on the middle bracket's line
      {40, 103.9, 0},   // within the 4 behind the root
      {45.9, 92, 0},    // 5.9 to the side
      {46.1, 92, -1},   // 6.1: missed
      {160, 84.5, 2},   // just past the tip
      {100, 130, -1},   // far below
  };
  for (const Case& c : cases) EXPECT_EQ(vxm_bracket_hit(g, {c.x, c.y}, 1), c.hit) << c.x << "," << c.y;
  // Equal distances: the middle beats the start, the start beats the end.
  VXMBracketGeom close = g;
  close.root[0] = {90, 100}, close.tip[0] = {90, 85};
  close.root[2] = {110, 100}, close.tip[2] = {110, 85};
  EXPECT_EQ(vxm_bracket_hit(close, {95, 90}, 1), 1);
  EXPECT_EQ(vxm_bracket_hit(close, {105, 90}, 2), 1);  // ratio 2 reach is 12
  close.root[1] = close.tip[1] = {0, 0};               // no middle bracket
  EXPECT_EQ(vxm_bracket_hit(close, {100, 90}, 2), 0);  // 10 from both, within 12
  EXPECT_EQ(vxm_bracket_hit(close, {100, 90}, 1), -1);
}

TEST(TextBrackets, DragOffsets) {
  const svgscene::TextPathBrackets b = textBracketsFixture();
  auto drag = [](int32_t kind, double end = -1) {
    VXMBracketDrag d;
    d.kind = kind;
    d.origStart = 40;
    d.origEnd = end;
    return d;
  };
  // The end bracket: inside the text, before its start, at and past its end.
  EXPECT_NEAR(vxm_bracket_drag_offsets(drag(2), b, 120, {120, 100}, {120, 100}, 0, false).end, 120, 1e-9);
  EXPECT_NEAR(vxm_bracket_drag_offsets(drag(2), b, 10, {10, 100}, {10, 100}, 0, false).end, 40, 1e-9);
  EXPECT_EQ(vxm_bracket_drag_offsets(drag(2, 120), b, 160, {160, 100}, {160, 100}, 0, false).end, -1);
  EXPECT_EQ(vxm_bracket_drag_offsets(drag(2, 120), b, 250, {250, 100}, {250, 100}, 0, false).end, -1);
  const VXMBracketOffsets endOnly = vxm_bracket_drag_offsets(drag(2), b, 120, {120, 90}, {120, 100}, 0, false);
  EXPECT_EQ(endOnly.start, 40);
  EXPECT_FALSE(endOnly.flip);

  // The start bracket to the path's beginning: 0; a set end moves with it.
  EXPECT_EQ(vxm_bracket_drag_offsets(drag(0), b, 0, {0, 100}, {0, 100}, 0, false).start, 0);
  svgscene::TextPathBrackets shifted = b;
  shifted.anchorShift = 1e-13;  // the glyphs' rounding
  EXPECT_EQ(vxm_bracket_drag_offsets(drag(0), shifted, 0, {0, 100}, {0, 100}, 0, false).start, 0);
  EXPECT_NEAR(vxm_bracket_drag_offsets(drag(0), shifted, 0.01, {0, 100}, {0, 100}, 0, false).start, 0.01, 1e-9);
  const VXMBracketOffsets slid = vxm_bracket_drag_offsets(drag(0, 130), b, 70, {70, 95}, {70, 100}, 0, false);
  EXPECT_NEAR(slid.start, 70, 1e-9);
  EXPECT_NEAR(slid.end, 160, 1e-9);
  // Held within -contentLength .. L.
  EXPECT_EQ(vxm_bracket_drag_offsets(drag(0), b, 300, {400, 100}, {300, 100}, 0, false).start, 300);

  // The middle bracket: its point is the text's middle; below the path it flips.
  const VXMBracketOffsets above = vxm_bracket_drag_offsets(drag(1), b, 150, {150, 90}, {150, 100}, 0, false);
  EXPECT_FALSE(above.flip);
  EXPECT_NEAR(above.start, 90, 1e-9);
  const VXMBracketOffsets below = vxm_bracket_drag_offsets(drag(1), b, 150, {150, 110}, {150, 100}, 0, false);
  EXPECT_TRUE(below.flip);
  EXPECT_NEAR(below.start, 300 - 150 - 60, 1e-9);
  EXPECT_FALSE(vxm_bracket_drag_offsets(drag(1), b, 150, {150, 110}, {150, 100}, 0, true).flip);
  // On the path itself the flip stays as it was.
  EXPECT_FALSE(vxm_bracket_drag_offsets(drag(1), b, 150, {150, 100}, {150, 100}, 0, false).flip);

  // A flipped text measures from the path's other end.
  VXMBracketDrag flipped = drag(0);
  flipped.origFlip = true;
  const VXMBracketOffsets f =
      vxm_bracket_drag_offsets(flipped, textBracketsFixture(true), 200, {200, 100}, {200, 100}, M_PI, false);
  EXPECT_TRUE(f.flip);
  EXPECT_NEAR(f.start, 100, 1e-9);
}

TEST(TextBrackets, AttributeValues) {
  EXPECT_FALSE(vxm_bracket_start_attr(0));
  EXPECT_EQ(vxm_bracket_start_attr(12.345).value_or(""), "12.35");
  EXPECT_EQ(vxm_bracket_start_attr(-3.001).value_or(""), "-3");
  EXPECT_EQ(vxm_bracket_end_attr(99.994, 300).value_or(""), "99.99");
  EXPECT_FALSE(vxm_bracket_end_attr(-1, 300));
  EXPECT_FALSE(vxm_bracket_end_attr(300, 300));
  EXPECT_EQ(vxm_bracket_end_attr(0, 300).value_or(""), "0");
  EXPECT_EQ(vxm_bracket_end_attr(500, 0).value_or(""), "5e+02");  // no length known: kept, shortest form
}
