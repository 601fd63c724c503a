// A swatch chip drawn from the chip cache looks as one drawn in place, for
// each kind of mark, and a second draw of the same look is the same picture.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <cstdlib>
#include <string>

#include "palettes/swatches/swatch_chip.h"

namespace {

using vxm::palettes::VXMSwatchChipLook;

QImage swatchChipTestDraw(const VXMSwatchChipLook& look, bool inPlace) {
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::gray);
  QPainter p(&image);
  // A transform that is not a translation draws in place; this one moves
  // nothing a pixel.
  if (inPlace) p.setTransform(QTransform(1, 0, 0, 1.0000001, 0, 0));
  vxm::palettes::paintSwatchChip(p, QRectF(10, 12, look.size, look.size), look, QPalette());
  return image;
}

// The largest channel difference, and how many pixels differ by more than 8.
int swatchChipTestWorst(const QImage& a, const QImage& b, int* over8 = nullptr) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (d > 8 && over8) ++*over8;
      worst = std::max(worst, d);
    }
  return worst;
}

TEST(SwatchChip, ACopiedChipLooksAsOneDrawnInPlace) {
  int argc = 1;
  char name[] = "swatch_chip_test";
  char* argv[] = {name};
  static QGuiApplication* app = qApp ? nullptr : new QGuiApplication(argc, argv);
  (void)app;
  struct Case {
    const char* what;
    VXMSwatchChipLook look;
  } const cases[] = {
      {"plain", {"#3366CC", false, false, false, 32, std::nullopt}},
      {"none", {"none", true, false, false, 32, std::nullopt}},
      {"tint", {"#CC6633", false, true, false, 24, std::nullopt}},
      {"spot", {"#00AA55", false, false, true, 16, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage first = swatchChipTestDraw(c.look, false);
    const QImage again = swatchChipTestDraw(c.look, false);
    const QImage inPlace = swatchChipTestDraw(c.look, true);
    EXPECT_EQ(first, again);
    // The two roads rasterise a thin diagonal mark a little apart; the
    // colour, the outline and where everything lies agree.
    int over8 = 0;
    EXPECT_LE(swatchChipTestWorst(first, inPlace, &over8), 48);
    EXPECT_LE(over8, 24);
    // The colour is where the chip is, and the outline's edge is not cut.
    EXPECT_NE(first.pixel(10 + int(c.look.size / 2), 12 + int(c.look.size / 3)), QColor(Qt::gray).rgba());
    EXPECT_EQ(first.pixel(5, 5), QColor(Qt::gray).rgba());
  }
}

}  // namespace
