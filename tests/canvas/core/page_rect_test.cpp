/*
 * Checks two pure functions against tables: one derives a page rectangle from the root element of
 * a parsed SVG, the other shifts a packed ARGB colour by hue, saturation and lightness. Each SVG
 * row is parsed into a scene of its own, so no row depends on another.
 */
#include "canvas/core/page_rect.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/scene.h"

namespace {

TEST(PageRect, FromTheRootElement) {
  struct Case {
    const char* svg;
    gfx::Rect page;
  };
  // Four viewBox numbers with a positive size win. With three numbers, or a width of -3, the width
  // and height attributes decide: 40 by 30. Units are dropped, so 210 mm gives 210; a percentage,
  // a non-finite number or a missing size gives 1024 by 1024.
  const Case cases[] = {
      {R"(<svg viewBox="5,6,300,200"/>)", gfx::Rect::XYWH(5, 6, 300, 200)},
      {R"(<svg viewBox=" 5 6  300 200 "/>)", gfx::Rect::XYWH(5, 6, 300, 200)},
      {R"(<svg viewBox="0 0 300" width="40" height="30"/>)", gfx::Rect::WH(40, 30)},
      {R"(<svg viewBox="0 0 -3 10" width="40" height="30"/>)", gfx::Rect::WH(40, 30)},
      {R"(<svg width=" 210 mm" height="297mm"/>)", gfx::Rect::WH(210, 297)},
      {R"(<svg width="100%" height="300"/>)", gfx::Rect::WH(1024, 1024)},
      {R"(<svg/>)", gfx::Rect::WH(1024, 1024)},
      {R"(<svg width="nan" height="inf"/>)", gfx::Rect::WH(1024, 1024)},
      {R"(<svg viewbox="0 0 50 60"/>)", gfx::Rect::WH(50, 60)},
      {R"(<g/>)", gfx::Rect::WH(1024, 1024)},
  };
  for (const Case& c : cases) {
    svgscene::Scene scene(svgscene::parse_svg(c.svg));
    EXPECT_EQ(vxmPageRectFromRoot(scene.root()), c.page) << c.svg;
  }
}

TEST(Recolor, HslShifts) {
  struct Case {
    uint32_t in;
    double h, s, l;
    uint32_t out;
  };
  // Saturation -100 leaves the lightness alone: 0x33 and 0x99 average to 0x66 in all three
  // channels.
  const Case cases[] = {
      {0x80FF0000, 360, 0, 0, 0x80FF0000},  // a full turn: unchanged, alpha kept
      {0xFF336699, 0, 0, 0, 0xFF336699},
      {0xFFFF0000, 120, 0, 0, 0xFF00FF00},
      {0xFFFF0000, -120, 0, 0, 0xFF0000FF},
      {0xFF336699, 0, -100, 0, 0xFF666666},
      {0xFF336699, 0, 0, 100, 0xFFFFFFFF},
      {0xFF336699, 0, 0, -100, 0xFF000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vxmRecolorHSL(c.in, c.h, c.s, c.l), c.out) << std::hex << c.in << " " << c.h << " " << c.s << " " << c.l;
}

}  // namespace
