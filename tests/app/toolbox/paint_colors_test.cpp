// The paint colours every paint control shares: paint texts read as colours,
// the none test, the layer colours and their swatch, the pattern preview's
// cells and the preview kinds. Case tables, no widgets.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <unordered_set>

#include "app/toolbox/paint_colors.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using vxm::toolbox::colorFromHex;
using vxm::toolbox::isNoneOrTransparentPaint;
using vxm::toolbox::VXMLayerColorOption;

// Components as fractions of 255 (or 15), compared to a hundredth of a step.
struct PaintColorsWant {
  // Alpha is stated in every case too, since clear black {0, 0, 0, 0} and opaque black {0, 0, 0,
  // 1} differ in nothing else.
  double r, g, b, a;
};

// The comparison needs a tolerance because QColor rounds its components when it stores them, so a
// fraction such as 10 / 15.0 need not come back exactly. 1e-4 still lies far below one 8-bit step
// of about 0.0039, so a colour that is off by one step fails.
void paint_colors_expect(const QColor& got, PaintColorsWant want) {
  EXPECT_NEAR(got.redF(), want.r, 1e-4);
  EXPECT_NEAR(got.greenF(), want.g, 1e-4);
  EXPECT_NEAR(got.blueF(), want.b, 1e-4);
  EXPECT_NEAR(got.alphaF(), want.a, 1e-4);
}

// Builds a pattern paint with only its tile and cell size set. The ink and background keep their
// defaults, so a test that draws the pattern has to set them itself.
VXMPaintPreview paint_colors_pattern(std::string tile, double tileSize) {
  VXMPaintPreview p;
  p.type = "pattern";
  p.tile = std::move(tile);
  p.tileSize = tileSize;
  return p;
}

}  // namespace

TEST(PaintColors, ColorFromHexReadsEveryPaintText) {
  // One 8-bit step. The text "12345" is the value 0x012345, whose bytes 0x01, 0x23 and 0x45 give
  // 1, 35 and 69 steps.
  const double f = 1.0 / 255;
  struct Case {
    const char* text;
    PaintColorsWant want;
  } const cases[] = {
      {"#ABC", {10 / 15.0, 11 / 15.0, 12 / 15.0, 1}},
      {"abc", {10 / 15.0, 11 / 15.0, 12 / 15.0, 1}},
      {"#FF000080", {1, 0, 0, 1}},  // the alpha digits are ignored: opaque red
      {"#12", {0, 0, 18 * f, 1}},
      {"12345", {1 * f, 35 * f, 69 * f, 1}},  // 0x012345 laid out as RRGGBB
      {"#GG0000", {0, 0, 0, 1}},              // no digits read
      {"  #00FF00\t", {0, 1, 0, 1}},
      {"#ff7f00", {1, 127 * f, 0, 1}},
      {"0x00ff00", {0, 0, 1, 1}},  // 8 characters: RRGGBBAA of the value 0x00ff00
      {"NONE", {0, 0, 0, 0}},
      {"#none", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"#", {0, 0, 0, 0}},
      {"Mixed", {0.85, 0.85, 0.85, 1}},
      {"transparent", {0, 0, 0, 1}},  // callers test isNoneOrTransparentPaint first
      {"FFFFFFFFFFFFFFFF", {1, 1, 1, 1}},
      {"FFFFFFFFFFFFFFFFFFFF", {1, 1, 1, 1}},  // too long for 64 bits: all ones
      {"url(#grad)", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Texts that give no digits split two ways: "", "#", "none" and "#none" come back fully clear,
    // while "#GG0000", "url(#grad)" and "transparent" come back as opaque black.
    paint_colors_expect(colorFromHex(c.text), c.want);
  }
}

TEST(PaintColors, NoneOrTransparentIsTheWordAlone) {
  struct Case {
    const char* text;
    bool want;
  } const cases[] = {
      {"none", true},   {"NONE", true},       {" Transparent ", true}, {"\ttransparent", true},
      {"#00000000", false}, {"", false},      {"nonex", false},        {"#none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Blanks around the word and its case don't matter, but the whole text must match. "#none" and
    // "" are false here although colorFromHex gives both a clear colour, so the two functions
    // can't stand in for each other.
    EXPECT_EQ(isNoneOrTransparentPaint(c.text), c.want);
  }
}

TEST(PaintColors, LayerColoursAndTheirNames) {
  const std::vector<VXMLayerColorOption>& all = VXMLayerColorOption::all();
  // An assertion that ends the test, because front(), back() and all[7] below would read outside a
  // shorter list.
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all.front(), (VXMLayerColorOption{"Light Blue", "#4F80FF"}));
  EXPECT_EQ(all[7], (VXMLayerColorOption{"Dark Blue", "#1E40AF"}));
  EXPECT_EQ(all.back(), (VXMLayerColorOption{"Black", "#000000"}));
  // The set drops equal options, so matching sizes prove that no option is listed twice. This
  // relies on the hash and the equality of the option type agreeing with each other.
  std::unordered_set<VXMLayerColorOption> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size());
  // Differs from the listed red, "#E03B3B", in its last digit alone, which shows that the hex text
  // takes part in the equality and not just the name.
  EXPECT_FALSE(distinct.count(VXMLayerColorOption{"Red", "#E03B3C"}));

  struct Case {
    const char* hex;
    const char* name;
  } const cases[] = {
      {"#e03b3b", "Red"},   {"#E03B3B", "Red"},   {"#E03B3B ", "Custom"}, {"4f80ff", "Custom"},
      {"#4f80ff", "Light Blue"}, {"#777777", "Gray"}, {"", "Custom"},     {"#000", "Custom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // The lookup ignores case and nothing else: a trailing blank, a missing "#" or the short form
    // gives "Custom". So "#000" is not found as "Black", which is listed as "#000000".
    EXPECT_EQ(VXMLayerColorOption::nameForHex(c.hex), c.name);
  }
}

TEST(PaintColors, TheLayerSwatchIsItsColourInARoundedSquare) {
  // Pixmaps need the application object, so it has to exist before the swatch is made.
  ctltest::app();
  for (qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    // The 13 is in points. At a ratio of 2 the pixmap holds 26 pixels a side and still reports 13
    // by 13 points.
    const QPixmap swatch = vxm::toolbox::layerColorSwatchImage("#E03B3B", 13, dpr);
    EXPECT_EQ(swatch.deviceIndependentSize(), QSizeF(13, 13));
    const QImage image = swatch.toImage();
    // Counted in pixels of the image, so it follows the ratio: 6 at 1.0 and 13 at 2.0.
    const int mid = image.width() / 2;
    EXPECT_EQ(image.pixelColor(mid, mid), QColor(0xE0, 0x3B, 0x3B));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the rounded corner leaves the corner clear";
    // The outline darkens the edge a little.
    const QColor edge = image.pixelColor(mid, int(0.5 * dpr));
    EXPECT_LT(edge.red(), 0xE0);
  }
}

TEST(PaintColors, PatternPreviewCellsAndKinds) {
  struct Case {
    VXMPaintPreview paint;
    double side;
    vxm::toolbox::VXMPatternPreviewSpec want;
  } const cases[] = {
      {paint_colors_pattern("dots", 0), 26, {"dots", 4}},
      {paint_colors_pattern("dots", 40), 26, {"dots", 13}},
      {paint_colors_pattern("grid", 6), 26, {"grid", 6}},
      {paint_colors_pattern("image", 8), 26, {"checker", 8}},
      {paint_colors_pattern("unknown", 8), 26, {"checker", 8}},
      {paint_colors_pattern("dots", 40), 4, {"dots", 4}},  // never below 4
      {paint_colors_pattern("dots", NAN), 26, {"dots", 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paint.tile + " " + std::to_string(c.paint.tileSize));
    // The cell is the tile size held between 4 and half the side: 40 in a side of 26 gives 13, and
    // 0 gives 4. When the side is 4 its half is only 2, and the lower limit wins. NaN also ends at
    // 4.
    EXPECT_EQ(vxm::toolbox::patternPreviewSpec(c.paint, c.side), c.want);
  }

  using K = vxm::toolbox::VXMPaintPreviewKind;
  // The type is matched with its exact case, and a gradient of an unrecognised type counts as
  // linear, as "Radial" shows.
  auto gradient = [](std::string type) {
    VXMPaintPreview p;
    p.type = "gradient";
    p.gradient = VXMGradientPayload{std::move(type), {}, {}, {}, {}};
    return p;
  };
  struct KindCase {
    VXMPaintPreview paint;
    K want;
  } const kinds[] = {
      {paint_colors_pattern("dots", 4), K::pattern}, {gradient("linear"), K::linear},
      {gradient("radial"), K::radial},              {gradient("radialGradient"), K::radial},
      {gradient("conical"), K::conical},            {gradient("sweep"), K::sweep},
      {gradient("Radial"), K::linear},              {VXMPaintPreview{}, K::none},
  };
  for (const KindCase& c : kinds) EXPECT_EQ(vxm::toolbox::paintPreviewKind(c.paint), c.want) << c.paint.type;
}

TEST(PaintColors, PreviewsDrawTheirPaintAndNothingElse) {
  // A pattern of 4-point cells: red ink on a background that paints nothing
  // (white), and a linear gradient from red to blue across.
  QImage image(26, 26, QImage::Format_ARGB32);
  // A tile size of 0 gives the smallest cell, 4 points, and "image" is drawn as a checker. Pixel
  // (1, 1) is then in the first cell and (5, 1) in its neighbour of the other colour.
  VXMPaintPreview pattern = paint_colors_pattern("image", 0);
  pattern.color = "#ff0000";
  pattern.background = "transparent";
  // A QImage made from a size starts with undefined pixels, so it is filled before anything is
  // drawn.
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter p(&image);
    vxm::toolbox::paintPaintPreview(p, QRectF(0, 0, 26, 26), pattern);
  }
  EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(5, 1), QColor(255, 255, 255));

  VXMPaintPreview linear;
  linear.type = "gradient";
  // The stops are listed backwards on purpose, blue at 1 before red at 0.
  linear.gradient = VXMGradientPayload{"linear", {{1, "#0000ff", {}}, {0, "#ff0000", {}}}, {}, {}, {}};
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    vxm::toolbox::paintPaintPreview(p, QRectF(0, 0, 26, 26), linear);
  }
  // The first pixel's centre lies at 0.5 / 26 of the way across, so its red is about 250 and not
  // 255. The limit of 240 leaves room for that.
  EXPECT_GT(image.pixelColor(0, 13).red(), 240) << "stops sorted by offset: red first";
  EXPECT_GT(image.pixelColor(25, 13).blue(), 240);

  // Clears the gradient away, as its opaque pixels would otherwise still be there for the alpha
  // check below.
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    vxm::toolbox::paintPaintPreview(p, QRectF(0, 0, 26, 26), VXMPaintPreview{});
  }
  EXPECT_EQ(image.pixelColor(13, 13).alpha(), 0);
}
