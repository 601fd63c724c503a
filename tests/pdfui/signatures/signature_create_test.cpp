// The drawing's export and the ink lifted from photos, on generated input.
#include <gtest/gtest.h>

#include <QPainter>

#include "pdfui/signatures/signature_create.h"
#include "signature_fixtures.h"

namespace {

TEST(SignatureDrawing, ExportIsCroppedAndUpright) {
  ctltest::app();
  // A dot: 2.75 points plus 4.125 a side, at scale 3.
  const std::optional<std::string> dot = renderStrokesPNG({{QPointF(50, 50)}}, 3);
  ASSERT_TRUE(dot);
  const std::optional<VXMSignatureRGBA> d = sigtest::rgba(*dot);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 25);
  EXPECT_EQ(d->height, 25);
  EXPECT_GT(d->bytes[(12 * 25 + 12) * 4 + 3], 200) << "ink at the centre";
  EXPECT_EQ(d->bytes[3], 0) << "transparent margin";
  EXPECT_FALSE(renderStrokesPNG({}, 3));
  // A short stroke near the top and a long one lower: the top one stays at the top.
  const std::optional<std::string> two =
      renderStrokesPNG({{QPointF(10, 10), QPointF(12, 10)}, {QPointF(10, 100), QPointF(200, 100), QPointF(210, 120)}}, 1);
  const std::optional<VXMSignatureRGBA> t = sigtest::rgba(*two);
  ASSERT_TRUE(t);
  const auto alpha = [&](int x, int y) { return t->bytes[(size_t(y) * size_t(t->width) + size_t(x)) * 4 + 3]; };
  EXPECT_GT(alpha(6, 4), 100) << "the short stroke is in the top-left corner";
  EXPECT_EQ(alpha(t->width - 6, 4), 0);
}

// A w × h photo: `paper` everywhere, and a band of `ink` across the middle.
QImage create_photo(int w, int h, QColor paper, QColor ink, int specks = 0) {
  QImage photo(w, h, QImage::Format_ARGB32_Premultiplied);
  photo.fill(paper);
  QPainter p(&photo);
  p.fillRect(w / 10, h / 2 - 4, w * 8 / 10, 8, ink);
  for (int i = 0; i < specks; ++i) p.fillRect(5 + i * 7, 3, 1, 1, ink);
  return photo;
}

TEST(SignaturePhoto, ExtractionCases) {
  ctltest::app();
  // One grey level: nothing to separate.
  QImage flat(40, 40, QImage::Format_ARGB32_Premultiplied);
  flat.fill(QColor(200, 200, 200));
  const VXMInkExtraction none = extractSignatureInk(flat, true, 1.0);
  EXPECT_FALSE(none.image);
  EXPECT_EQ(signatureInkLedger(none), "No ink could be separated from the paper at this setting.");

  // Blue on cream keeps a blue without the cream; the paper goes; two specks are dust.
  const VXMInkExtraction blue = extractSignatureInk(create_photo(300, 200, QColor(245, 236, 210), QColor(20, 40, 150), 2), true, 1.0);
  ASSERT_TRUE(blue.image);
  EXPECT_EQ(blue.blobsRemoved, 2);
  EXPECT_EQ(blue.pixelsRemoved, 2);
  EXPECT_EQ(blue.image->width(), 240 + 12) << "the band plus a 6-pixel margin";
  const QColor mid = blue.image->pixelColor(blue.image->width() / 2, blue.image->height() / 2);
  EXPECT_EQ(mid.alpha(), 127) << "two grey levels: the cut is the ink's own luma, half way up the ramp";
  EXPECT_GT(mid.blue(), mid.red() + 80) << "blue ink stays blue";
  EXPECT_EQ(blue.image->pixelColor(0, 0).alpha(), 0);
  EXPECT_NE(signatureInkLedger(blue).find("Despeckled: 2 stray blobs (2 px)"), std::string::npos)
      << signatureInkLedger(blue);

  // A transparent PNG of black strokes: the transparent parts read as paper.
  QImage clear(100, 60, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  QPainter(&clear).fillRect(10, 25, 80, 10, Qt::black);
  const VXMInkExtraction strokes = extractSignatureInk(clear, true, 1.0);
  ASSERT_TRUE(strokes.image);
  EXPECT_NEAR(strokes.keptFraction, 800.0 / 6000.0, 1e-9);
  EXPECT_EQ(signatureInkLedger(strokes), "Ink kept: 13.3% of the photo.");

  // A single blob removed is singular; a larger photo raises the dust size.
  const VXMInkExtraction one = extractSignatureInk(create_photo(300, 200, Qt::white, Qt::black, 1), true, 1.0);
  EXPECT_NE(signatureInkLedger(one).find("1 stray blob (1 px)"), std::string::npos) << signatureInkLedger(one);
  const VXMInkExtraction corners = extractSignatureInk(create_photo(300, 200, Qt::white, Qt::black), false, 1.0);
  EXPECT_EQ(corners.blobsRemoved, 0) << "no dust removal when not asked";
}

}  // namespace
