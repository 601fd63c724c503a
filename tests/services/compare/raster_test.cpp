// Page rasters and their difference: the pixel size rule, MAD and FRAC32
// with the red difference image, PNG coding, the scene drawn into a raster
// with and without double ink, and the placed-graphic provider's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tolvendi/text.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "services/compare/raster.h"

namespace {

// The pixel vector ends up with w * h * 4 bytes, the size that makes a raster valid. rgba must
// hold exactly four values, since it is appended whole for each pixel.
Raster rasterFilled(int32_t w, int32_t h, std::vector<uint8_t> rgba) {
  Raster r;
  r.width = w, r.height = h;
  for (int32_t i = 0; i < w * h; ++i) r.pixels.insert(r.pixels.end(), rgba.begin(), rgba.end());
  return r;
}

// Rows are stored top to bottom without padding, four bytes per pixel. The pointer goes straight
// into r.pixels, so it lasts only while that raster lives unchanged, and x and y are not
// range-checked.
const uint8_t* rasterAt(const Raster& r, int32_t x, int32_t y) { return r.pixels.data() + (size_t(y) * r.width + x) * 4; }

// The region 0, 0, 20, 20 is the whole drawing of the test below, so at px = 40 one SVG unit
// covers two pixels.
Raster rasterOfSvg(const std::string& svg, int32_t px, bool doubleInk) {
  svgscene::Scene scene(svgscene::parse_svg(svg));
  return render_scene_raster(scene, nullptr, px, px, doubleInk, 0, 0, 20, 20);
}

}  // namespace

TEST(CompareRaster, PagePixelSize) {
  struct Case {
    double w, h, scale;
    bool ok;
    int32_t pxW, pxH;
  };
  // Sides are rounded to the nearest pixel (1.25 * 2 = 2.5 gives 3) and the longer one is held to
  // 6000 with the shape kept: 612 x 792 at 8 would be 4896 x 6336, so the width becomes 612 * 6000
  // / 792 = 4636. A side that rounds to zero before that limit is refused (0.2 * 2 = 0.4), while
  // one that the limit itself squeezes away still gets one pixel, as in the 1e12 x 1 case.
  const std::vector<Case> cases = {
      {612, 792, 2, true, 1224, 1584},  {612, 792, 8, true, 4636, 6000},  {1.25, 10, 2, true, 3, 20},
      {0.1, 0.1, 2, false, 0, 0},       {0.2, 10, 2, false, 0, 0},        {0.25, 10, 2, true, 1, 20},
      {3000, 100, 2, true, 6000, 200},  {5000, 400, 2, true, 6000, 480},  {0, 100, 2, false, 0, 0},
      {100, -5, 2, false, 0, 0},        {1e12, 1, 1, true, 6000, 1},
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(vxm_page_pixel_size(c.w, c.h, c.scale, &w, &h), c.ok) << c.w << " x " << c.h << " @ " << c.scale;
    // For a refused size only the return value is checked, so the test fixes no meaning for the
    // two outputs then.
    if (c.ok) {
      EXPECT_EQ(w, c.pxW) << c.w;
      EXPECT_EQ(h, c.pxH) << c.h;
    }
  }
}

TEST(CompareRaster, DifferenceMetricAndImage) {
  const Raster white = Raster::white(4, 2);
  RasterDiff d = diff_rasters(white, white, true);
  EXPECT_EQ(d.mad, 0);
  EXPECT_EQ(d.frac32, 0);
  EXPECT_FALSE(d.sizeMismatch);
  // Where nothing differs the difference image is opaque white, so any colour in it marks a
  // change.
  EXPECT_EQ(d.diff.pixels, white.pixels);

  // Largest channel differences of 10, 32, 33 and 85 in four pixels.
  Raster other = white;
  const int deltas[4] = {10, 32, 33, 85};
  // Only green is lowered, in the first row. The other channels still count in the mean, which is
  // why MAD below divides by 3 * 8 and not by 8: 160 / 24 = 6.67.
  for (int i = 0; i < 4; ++i) other.pixels[size_t(i) * 4 + 1] = uint8_t(255 - deltas[i]);
  d = diff_rasters(white, other, true);
  EXPECT_DOUBLE_EQ(d.mad, (10 + 32 + 33 + 85) / (3.0 * 8));
  // The threshold is strict: 32 does not count, 33 and 85 do, so two pixels of eight.
  EXPECT_DOUBLE_EQ(d.frac32, 2.0 / 8);
  const std::vector<uint8_t> p10(rasterAt(d.diff, 0, 0), rasterAt(d.diff, 0, 0) + 4);
  const std::vector<uint8_t> p85(rasterAt(d.diff, 3, 0), rasterAt(d.diff, 3, 0) + 4);
  // Green and blue fall by three times the largest channel difference: 255 - 3 * 10 = 225. At 85
  // the product is exactly 255, so from there on the pixel is pure red.
  EXPECT_EQ(p10, (std::vector<uint8_t>{255, 225, 225, 255}));
  EXPECT_EQ(p85, (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_TRUE(diff_rasters(white, other, false).diff.pixels.empty());

  // Alpha never counts.
  d = diff_rasters(rasterFilled(2, 2, {10, 20, 30, 255}), rasterFilled(2, 2, {10, 20, 30, 0}), false);
  EXPECT_EQ(d.mad, 0);
  EXPECT_EQ(d.frac32, 0);

  // 100 x 100 black against 100 x 120 black: the extra rows meet white.
  d = diff_rasters(rasterFilled(100, 100, {0, 0, 0, 255}), rasterFilled(100, 120, {0, 0, 0, 255}), true);
  EXPECT_EQ(d.width, 100);
  EXPECT_EQ(d.height, 120);
  EXPECT_TRUE(d.sizeMismatch);
  // The rasters are compared over 120 rows. The 20 rows that only one side has differ by 255 in
  // each channel, which gives 42.5 over the whole area.
  EXPECT_DOUBLE_EQ(d.mad, 255.0 * 20 / 120);
  EXPECT_DOUBLE_EQ(d.frac32, 20.0 / 120);
  // Row 110 lies in the part only the taller raster covers and is fully red. Row 50 is black on
  // both sides and so stays white.
  EXPECT_EQ(rasterAt(d.diff, 5, 110)[1], 0);
  EXPECT_EQ(rasterAt(d.diff, 5, 50)[1], 255);

  // An invalid side: all zero, no image.
  d = diff_rasters(white, Raster{}, true);
  EXPECT_EQ(d.width, 0);
  EXPECT_TRUE(d.diff.pixels.empty());
  Raster torn = white;
  // One byte short, width and height no longer match the buffer. The comparison must refuse such a
  // raster instead of reading past its end.
  torn.pixels.pop_back();
  EXPECT_EQ(diff_rasters(torn, white, true).height, 0);
}

TEST(CompareRaster, PngRoundTrip) {
  EXPECT_TRUE(encode_raster_png(Raster{}).empty());
  Raster r = rasterFilled(3, 2, {200, 100, 50, 255});
  // Pixel 1 becomes 7, 100, 50 at alpha 128. A coder that went through 8-bit premultiplied colour
  // would store red as 7 * 128 / 255, about 4, and read it back as 8, so the exact comparison
  // below would fail.
  r.pixels[4] = 7, r.pixels[7] = 128;  // one translucent pixel keeps its straight colour
  const std::string png = encode_raster_png(r);
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const Raster back = decode_raster(png);
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, r.pixels);
  EXPECT_FALSE(decode_raster("not a png").valid());
}

TEST(CompareRaster, SceneRasterAndDoubleInk) {
  // A "Text" path and live text, half transparent, darken when inked twice;
  // another path and an image do not.
  Raster half = rasterFilled(2, 2, {0, 0, 0, 128});
  const std::string image = tolvendi::to_base64(encode_raster_png(half));
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
      "<path data-pdf-kind='Text' d='M0 0h5v5h-5z' fill='#000' fill-opacity='0.5'/>"
      "<path d='M5 0h5v5h-5z' fill='#000' fill-opacity='0.5'/>"
      "<image x='10' y='0' width='5' height='5' href='data:image/png;base64," + image + "'/>"
      "<text x='0' y='18' font-size='14' font-family='sans-serif' fill='#000' fill-opacity='0.5'>HH</text></svg>";
  // At two pixels per unit the "Text" path covers columns 0 to 9, the plain path 10 to 19 and the
  // image 20 to 29, all in rows 0 to 9. The samples at x = 4, 14 and 24 each fall well inside one
  // of them, away from blended edges.
  const Raster once = rasterOfSvg(svg, 40, false), twice = rasterOfSvg(svg, 40, true);
  ASSERT_TRUE(once.valid());
  ASSERT_EQ(once.width, 40);
  EXPECT_EQ(rasterAt(once, 4, 4)[3], 255);  // drawn over opaque white
  EXPECT_NEAR(rasterAt(once, 4, 4)[0], 128, 2);
  // Half-transparent black halves what lies below it: 255 to about 128 with one pass, then to
  // about 64 with the second.
  EXPECT_NEAR(rasterAt(twice, 4, 4)[0], 64, 2);
  EXPECT_EQ(rasterAt(twice, 14, 4)[0], rasterAt(once, 14, 4)[0]);  // the plain path
  EXPECT_EQ(rasterAt(twice, 24, 4)[0], rasterAt(once, 24, 4)[0]);  // the image
  EXPECT_NEAR(rasterAt(once, 24, 4)[0], 127, 2);
  // The glyphs: darker somewhere, never lighter.
  int darker = 0;
  // The shapes end at row 9 and the text baseline is at 18 units, row 36, so these rows hold ink
  // from the glyphs alone.
  for (int32_t y = 20; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      EXPECT_LE(rasterAt(twice, x, y)[0], rasterAt(once, x, y)[0]);
      // The margin of 8 levels keeps rounding from counting as darker. Asking for only a few such
      // pixels leaves the test independent of the sans-serif font installed.
      darker += rasterAt(twice, x, y)[0] + 8 < rasterAt(once, x, y)[0];
    }
  EXPECT_GT(darker, 10);

  svgscene::Scene scene(svgscene::parse_svg(svg));
  // A target without pixels, or a region without width, gives an invalid raster instead of a
  // division by zero.
  EXPECT_FALSE(render_scene_raster(scene, nullptr, 0, 10, false, 0, 0, 20, 20).valid());
  EXPECT_FALSE(render_scene_raster(scene, nullptr, 10, 10, false, 0, 0, 0, 20).valid());
}

TEST(CompareRaster, ProxyProvidesOnlyPdfLinks) {
  vxm_ours::PdfProxyPlacedGraphics proxy;
  // The pdfpage and pdfobj links have an accepted scheme, but no document that they could name is
  // opened in this test, so they too must end in null.
  for (const char* ref : {"", "file:///etc/hostname", "/etc/hostname", "pdfpage://999999/0", "pdfobj://999999/1_0",
                          "pdfpage://", "http://example.com/a.png"})
    EXPECT_EQ(proxy.provide(ref, 2), nullptr) << ref;
}
