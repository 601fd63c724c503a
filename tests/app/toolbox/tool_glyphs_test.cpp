// The drawn toolbox glyphs: the highlighter and rectangle frame geometry on
// the frames their rules name, the dark-window inversion of coloured
// pictures, the accessibility tag, and the cells that draw them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include "app/toolbox/tool_glyphs.h"
#include "app/toolbox/tool_slots.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using vxm::toolbox::VXMHighlighterPart;

std::vector<QPointF> glyphs_points(const QPainterPath& path) {
  std::vector<QPointF> out;
  for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return out;
}

void glyphs_expect_near(QPointF got, QPointF want) {
  EXPECT_NEAR(got.x(), want.x(), 1e-9);
  EXPECT_NEAR(got.y(), want.y(), 1e-9);
}

QPalette glyphs_palette(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
  palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
  return palette;
}

// The tool's cell face drawn on a transparent 32-point image.
QImage glyphs_cell(vxm_tool tool, bool dark) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  vxm::toolbox::paintToolCell(p, QRect(0, 0, 32, 32), glyphs_palette(dark), tool, false);
  return image;
}

}  // namespace

TEST(ToolGlyphs, TheHighlighterIsCentredOnASixteenthOfTheShorterSide) {
  // 32 x 16: one unit per point, the design square from x 8 to 24.
  const auto barrel = glyphs_points(vxm::toolbox::highlighterShapePath(VXMHighlighterPart::barrel, {0, 0, 32, 16}));
  ASSERT_EQ(barrel.size(), 5u);  // four corners and the close
  glyphs_expect_near(barrel[0], {18.209184264349037, 2.3956051937252427});
  glyphs_expect_near(barrel[3], {9.6258615300851322, 10.124063697170056});

  // The nib caps the barrel's lower-left end: they share an edge.
  const auto nib = glyphs_points(vxm::toolbox::highlighterShapePath(VXMHighlighterPart::nib, {0, 0, 32, 16}));
  ASSERT_EQ(nib.size(), 5u);
  glyphs_expect_near(nib[1], barrel[2]);
  glyphs_expect_near(nib[2], barrel[3]);

  // 16 x 16 at an offset: design units are points; the swipe runs along the bottom.
  const QRectF swipe =
      vxm::toolbox::highlighterShapePath(VXMHighlighterPart::swipe, {10, 20, 16, 16}).boundingRect();
  EXPECT_NEAR(swipe.left(), 11.1, 1e-9);
  EXPECT_NEAR(swipe.right(), 24.9, 1e-9);
  EXPECT_NEAR(swipe.top(), 33.9, 1e-9);
  EXPECT_NEAR(swipe.bottom(), 35.8, 1e-9);

  // 64 x 32: two units a point, the square from x 16 to 48.
  const auto big = glyphs_points(vxm::toolbox::highlighterShapePath(VXMHighlighterPart::barrel, {0, 0, 64, 32}));
  glyphs_expect_near(big[1], {16 + 2 * 12.818793629148583, 2 * 5.293870013087081});
}

TEST(ToolGlyphs, TheRectangleFrameIsInsetOnePointWithBothDiagonals) {
  const auto points = glyphs_points(vxm::toolbox::rectFrameGlyphPath({0, 0, 16, 16}));
  // The rectangle (five elements), then two open lines.
  ASSERT_EQ(points.size(), 9u);
  EXPECT_EQ(vxm::toolbox::rectFrameGlyphPath({0, 0, 16, 16}).boundingRect(), QRectF(1, 1, 14, 14));
  const std::vector<QPointF> lines(points.begin() + 5, points.end());
  EXPECT_EQ(lines, (std::vector<QPointF>{{1, 1}, {15, 15}, {15, 1}, {1, 15}}));
}

TEST(ToolGlyphs, ADarkWindowInvertsAPictureKeepingItsAlpha) {
  ctltest::app();
  QImage picture(2, 1, QImage::Format_ARGB32);
  picture.setPixelColor(0, 0, QColor(0, 0, 0, 255));
  picture.setPixelColor(1, 0, QColor(0, 0, 0, 128));  // half-covered edge of a glyph
  EXPECT_EQ(vxm::toolbox::darkGlyph(picture, false), picture);
  const QImage dark = vxm::toolbox::darkGlyph(picture, true);
  EXPECT_EQ(dark.pixelColor(0, 0), QColor(255, 255, 255, 255));
  EXPECT_EQ(dark.pixelColor(1, 0), QColor(255, 255, 255, 128));
  // A premultiplied picture (as painters make them) gives the same colours.
  const QImage premultiplied =
      vxm::toolbox::darkGlyph(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied), true);
  EXPECT_EQ(premultiplied.pixelColor(1, 0).red(), 255);

  EXPECT_TRUE(vxm::toolbox::windowIsDark(glyphs_palette(true)));
  EXPECT_FALSE(vxm::toolbox::windowIsDark(glyphs_palette(false)));
}

TEST(ToolGlyphs, TheAccessibilityTagSetsAllThreeOrNothing) {
  ctltest::app();
  struct Case {
    const char* id;
    const char* label;
    const char* value;
    const char* wantId;
    const char* wantLabel;
    const char* wantValue;
  } const cases[] = {
      {"", "", "12 pt", "before", "before", "before"},  // nothing at all, the value dropped
      {"vxm.size", "", "", "vxm.size", "vxm.size", ""},
      {"vxm.size", "Size", "12 pt", "vxm.size", "Size", "12 pt"},
      {"", "Size", "3", "", "Size", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "|" + c.label);
    QWidget w;
    w.setObjectName("before");
    w.setAccessibleName("before");
    w.setAccessibleDescription("before");
    vxm::toolbox::vxmA11yTag(w, c.id, c.label, c.value);
    EXPECT_EQ(w.objectName(), c.wantId);
    EXPECT_EQ(w.accessibleName(), c.wantLabel);
    EXPECT_EQ(w.accessibleDescription(), c.wantValue);
  }
}

TEST(ToolGlyphs, CellsDrawTheHighlighterTheFrameAndInvertedPictures) {
  ctltest::app();
  // The glyph's 16-point frame sits at (8, 8) in the cell.
  const QImage highlight = glyphs_cell(vxm_tool::tool_pdf_highlight, false);
  EXPECT_GT(highlight.pixelColor(8 + 8, 8 + 14).alpha(), 200) << "the swipe of ink";
  EXPECT_EQ(highlight.pixelColor(8 + 8, 8 + 1).alpha(), 0) << "above the barrel";

  const QImage frame = glyphs_cell(vxm_tool::tool_rect_frame, false);
  EXPECT_GT(frame.pixelColor(8 + 8, 8 + 8).alpha(), 100) << "where the diagonals cross";
  EXPECT_GT(frame.pixelColor(8 + 8, 8 + 1).alpha(), 100) << "the top edge";
  EXPECT_EQ(frame.pixelColor(8 + 8, 8 + 4).alpha(), 0) << "between the edge and the crossing";

  // A drawing tool's picture is dark on a light window and light on a dark one.
  auto darkest = [](const QImage& image) {
    int lightness = 256;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).alpha() == 255) lightness = std::min(lightness, image.pixelColor(x, y).lightness());
    return lightness;
  };
  auto lightest = [](const QImage& image) {
    int lightness = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).alpha() == 255) lightness = std::max(lightness, image.pixelColor(x, y).lightness());
    return lightness;
  };
  EXPECT_TRUE(vxm::toolbox::toolHasColourPicture(vxm_tool::tool_selection));
  EXPECT_LT(darkest(glyphs_cell(vxm_tool::tool_selection, false)), 60);
  EXPECT_GT(lightest(glyphs_cell(vxm_tool::tool_selection, true)), 200);
  for (vxm_tool t : {vxm_tool::tool_rect_frame, vxm_tool::tool_text_pencil, vxm_tool::tool_text_paragraph_skia,
                     vxm_tool::tool_pdf_pencil})
    EXPECT_FALSE(vxm::toolbox::toolHasColourPicture(t));
  EXPECT_TRUE(vxm::toolbox::toolHasColourPicture(vxm_tool::tool_hand));
}
