// Raster export: pixel sizes from the resolution, transparent pictures and
// white thumbnails, the TIFF's tags, refusals, and pictures drawn in bands
// equal to one drawn whole. ImageMagick and libtiff's tools read the files
// when they are installed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export/engine/svg_export.h"
#include "export/export_test_util.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"

using exporttest::decode;
using exporttest::Rgba;

namespace {

// 300 × 200 units: a red square at (10, 10), a blue band along the bottom.
const char* kDrawing =
    "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
    "<rect x='10' y='10' width='50' height='50' fill='#ff0000'/>"
    "<rect x='0' y='180' width='300' height='20' fill='#0000ff' fill-opacity='0.5'/></svg>";

// PNG stores colours unpremultiplied, so encoding the surface and decoding it again gives pixels
// that can be compared directly with a decoded export. The surface must exist; callers that may
// get none have to check first.
Rgba unpremultiplied(const svg_export::RasterResult& r) {
  std::vector<uint8_t> png;
  gfx::encodePNG(r.surface->peekPixels(), &png);
  return decode(png);
}

}  // namespace

TEST(RasterExport, PixelSizeFollowsTheResolution) {
  struct Row {
    double dpi;
    int w, h;
  };
  // Each side is units * dpi / 72, rounded to the nearest pixel and at least 1. At 100 dpi, 300
  // units give 416.67, so 417, and 200 give 277.78, so 278. Zero and negative resolutions end at
  // the minimum of 1 by 1 and are not refused.
  for (const Row& r : {Row{72, 300, 200}, Row{144, 600, 400}, Row{100, 417, 278}, Row{0, 1, 1}, Row{-30, 1, 1},
                       Row{1, 4, 3}}) {
    SCOPED_TRACE(r.dpi);
    for (bool tiff : {false, true}) {
      std::vector<uint8_t> bytes;
      std::string error;
      const svg_export::RasterRequest req{r.dpi, true};
      ASSERT_TRUE(tiff ? svg_export::render_tiff(kDrawing, ".", req, bytes, &error)
                       : svg_export::render_png(kDrawing, ".", req, bytes, &error))
          << error;
      // decode is given only the bytes, for PNG and TIFF alike, so both formats go through the
      // same checks.
      const Rgba d = decode(bytes);
      EXPECT_EQ(d.width, r.w);
      EXPECT_EQ(d.height, r.h);
      if (r.dpi <= 0) { EXPECT_EQ(d.px(0, 0), 0u) << "a 1 × 1 transparent picture";
      }
    }
  }
}

TEST(RasterExport, TransparentWhereNothingIsPainted) {
  std::vector<uint8_t> png, tiff;
  ASSERT_TRUE(svg_export::render_png(kDrawing, ".", {72, true}, png));
  ASSERT_TRUE(svg_export::render_tiff(kDrawing, ".", {72, true}, tiff));
  for (const Rgba& d : {decode(png), decode(tiff)}) {
    // Pixels are packed as red, green, blue, alpha from the highest byte down: this is opaque red.
    EXPECT_EQ(d.px(30, 30), 0xFF0000FFu);
    EXPECT_EQ(d.px(150, 100), 0u);
    // Row 190 lies inside the band, which covers rows 180 to 199. Half opacity is 127.5 of 255,
    // hence the tolerance of 1 on alpha. A premultiplied blue would read about 128 here and not
    // 255.
    const uint8_t* band = d.at(150, 190);
    EXPECT_EQ(band[2], 255) << "the colour is stored unpremultiplied";
    EXPECT_NEAR(band[3], 128, 1);
  }
}

TEST(RasterExport, RefusesWhatNoSurfaceCanHold) {
  struct Row {
    const char* svg;
    double dpi;
    const char* error;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The limit applies to a side and not just to the area: 40000 by 10 is only 400000 pixels, far
  // fewer than the 4200 by 4200 picture drawn further down, yet it is refused. A resolution of
  // 1e300 is finite, but the size it leads to fits no surface.
  const Row rows[] = {
      {kDrawing, nan, "SkSurfaces::Raster failed"},
      {kDrawing, inf, "SkSurfaces::Raster failed"},
      {kDrawing, 1e300, "SkSurfaces::Raster failed"},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='40000' height='10'/>", 72, "SkSurfaces::Raster failed"},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='1e308' height='10'/>", 72, "no error"},
      {"<p>no drawing</p>", 72, "no <svg> root"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.svg + std::string(" at ") + std::to_string(r.dpi));
    std::vector<uint8_t> bytes{1, 2, 3};
    // Preset to the text that marks a row expected to succeed; a refused row must replace it with
    // its own message.
    std::string error = "no error";
    const bool png = svg_export::render_png(r.svg, ".", {r.dpi, true}, bytes, &error);
    if (std::string(r.error) == "no error") {
      // "1e308" reads as 1 (the exponent ends the number).
      EXPECT_TRUE(png);
      // The remaining checks are for refusals only, and this row has just exported a picture 1
      // pixel wide.
      continue;
    }
    EXPECT_FALSE(png);
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << "the buffer is left alone";
    // Emptied before each further call, so that each exporter has to write the message itself and
    // cannot pass on the previous one's.
    error.clear();
    EXPECT_FALSE(svg_export::render_tiff(r.svg, ".", {r.dpi, true}, bytes, &error));
    EXPECT_EQ(error, r.error);
    error.clear();
    // render_raster has no success flag; a null surface in the result is its sign of failure.
    EXPECT_FALSE(svg_export::render_raster(r.svg, ".", {r.dpi, true}, &error).surface);
    EXPECT_EQ(error, r.error);
  }
}

TEST(RasterExport, TiffEncoderFailureWords) {
  std::vector<uint8_t> bytes;
  std::string message;
  // The numbers are width, height and bytes per row: 2 pixels of 4 bytes make 8, and two such rows
  // fill the 16 bytes of px below.
  EXPECT_FALSE(svg_export::encode_tiff(nullptr, 2, 2, 8, bytes, &message, 72));
  EXPECT_EQ(message, "bad raster");
  const uint8_t px[16] = {};
  EXPECT_FALSE(svg_export::encode_tiff(px, 0, 2, 8, bytes, &message, 72));
  EXPECT_EQ(message, "bad raster");
  // The same pixels and row size with a width of 2 succeed, so the refusal just above was due to
  // the zero width alone.
  EXPECT_TRUE(svg_export::encode_tiff(px, 2, 2, 8, bytes, &message, 72));
}

TEST(RasterExport, TiffTagsAsReadByLibtiffTools) {
  std::vector<uint8_t> tiff;
  // An opaque drawing still carries its alpha channel.
  ASSERT_TRUE(svg_export::render_tiff(
      "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'><rect width='30' height='20'/></svg>", ".",
      {300, true}, tiff));
  // The temporary file lives until the end of this full statement, long enough for tiffinfo to
  // read it. Keeping only its path in a variable and running the tool in a later statement would
  // leave the tool without a file.
  const std::string info = exporttest::command_output(
      {"tiffinfo", pdftest::TempFile(exporttest::as_string(tiff), ".tif").path()});
  // Empty output is taken to mean that the tool is missing.
  if (info.empty()) GTEST_SKIP() << "tiffinfo is not installed";
  // 30 * 300 / 72 = 125, and 20 * 300 / 72 = 83.33, rounded to 83.
  EXPECT_NE(info.find("Image Width: 125 Image Length: 83"), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
  // Unassociated alpha tells readers that the colours are not multiplied by alpha, which matches
  // how the pixels are stored.
  EXPECT_NE(info.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << info;
  EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
}

TEST(RasterExport, ImageMagickReadsTheExportedPixels) {
  if (!exporttest::have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
  // The translucent gradient and the smoothed edge of the circle give many partly transparent
  // pixels, where any difference in unpremultiplying would show.
  const char* svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'>"
      "<defs><linearGradient id='g'><stop offset='0' stop-color='#f80' stop-opacity='0.2'/>"
      "<stop offset='1' stop-color='#08f'/></linearGradient></defs>"
      "<circle cx='30' cy='24' r='20' fill='url(#g)'/></svg>";
  const Rgba reference = unpremultiplied(svg_export::render_raster(svg, ".", {72, true}));
  for (const char* suffix : {".png", ".tif"}) {
    SCOPED_TRACE(suffix);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(std::string(suffix) == ".png" ? svg_export::render_png(svg, ".", {72, true}, bytes)
                                              : svg_export::render_tiff(svg, ".", {72, true}, bytes));
    const Rgba magick = exporttest::magick_decode(bytes, suffix);
    // The size is asserted first, so a wrong size is reported as such and not as a long list of
    // differing bytes.
    ASSERT_EQ(magick.width, 64);
    ASSERT_EQ(magick.height, 48);
    // No tolerance: both encoders must turn premultiplied colours into plain ones with the same
    // rounding as the reference.
    EXPECT_EQ(magick.bytes, reference.bytes);
  }
}

// The largest difference of any channel between two pictures of one size.
int max_difference(const Rgba& a, const Rgba& b) {
  // Two bytes differ by at most 255, so 256 fails every tolerance when the sizes do not match.
  if (a.bytes.size() != b.bytes.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.bytes.size(); ++i) worst = std::max(worst, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
  return worst;
}

TEST(RasterExport, BandsGiveTheWholePicture) {
  // 4200 × 4200 pixels drawn in bands of a million pixels (238 rows);
  // shapes, strokes and translucent fills cross the seams.
  const std::string solid =
      "<path d='M5 5 L200 199.7 L30 208 Z' fill='none' stroke='#0a0' stroke-width='1.3'/>"
      "<ellipse cx='105' cy='199' rx='60' ry='9' fill='#fc0' fill-opacity='0.6'/>"
      "<circle cx='150' cy='199.5' r='4.3' fill='#03f' stroke='#000' stroke-opacity='0.5'/>";
  // Gradients are sampled over the surface they land on and may differ by a
  // few levels between a band and the whole picture.
  const std::string sampled =
      "<defs><radialGradient id='r'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue' "
      "stop-opacity='0.3'/></radialGradient></defs>"
      "<rect x='20' y='180' width='150' height='25' fill='url(#r)'/>";
  // The largest channel difference allowed from the whole picture: 0 for plain fills and strokes,
  // 4 for the gradient.
  struct Row {
    std::string body;
    int tolerance;
  };
  for (const Row& row : {Row{solid, 0}, Row{sampled, 4}}) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='420' height='420' viewBox='0 0 210 210'>" + row.body +
        "</svg>";
    // 420 units at 720 dpi are 420 * 720 / 72 = 4200 pixels, and the viewBox of 210 doubles the
    // scale again, so one unit of the shapes covers 20 pixels.
    const svg_export::RasterResult whole = svg_export::render_raster(svg, ".", {720, true});
    // Must come before the next line, which reads the surface's pixels without a check of its own.
    ASSERT_TRUE(whole.surface);
    const Rgba reference = unpremultiplied(whole);
    // The third field sets the band size. The picture has 17,640,000 pixels, well above 1 << 20,
    // so it cannot be drawn in one piece.
    const svg_export::RasterRequest bands{720, true, int64_t(1) << 20};
    std::vector<uint8_t> png, tiff;
    ASSERT_TRUE(svg_export::render_png(svg, ".", bands, png));
    ASSERT_TRUE(svg_export::render_tiff(svg, ".", bands, tiff));
    const Rgba a = decode(png), b = decode(tiff);
    ASSERT_EQ(a.width, 4200);
    ASSERT_EQ(a.height, 4200);
    EXPECT_LE(max_difference(a, reference), row.tolerance) << "PNG drawn in bands";
    EXPECT_LE(max_difference(b, reference), row.tolerance) << "TIFF drawn in bands";
  }
}

TEST(RasterExport, Thumbnails) {
  const svgscene::Document doc = svgscene::parse_svg(
      "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>"
      "<rect x='0' y='0' width='200' height='200' fill='#00ff00'/>"
      "<rect x='50' y='50' width='100' height='100' fill='#ff0000'/></svg>");
  struct Row {
    svg_export::PageRect page;
    int longSide, w, h;
  };
  // The long side is kept between 16 and 512: asking for 8 gives 16 by 8, and 2000 gives 512 by
  // 256. The short side follows the page's shape but never falls below 1, so a 1 by 1000 page at
  // 100 would be 0.1 wide and becomes 1.
  for (const Row& r : {Row{{0, 0, 100, 50}, 8, 16, 8}, Row{{0, 0, 100, 50}, 2000, 512, 256},
                       Row{{0, 0, 100, 50}, 256, 256, 128}, Row{{0, 0, 1, 1000}, 100, 1, 100}}) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(svg_export::render_thumbnail_png(doc, r.page, r.longSide, ".", png));
    const Rgba d = decode(png);
    EXPECT_EQ(d.width, r.w);
    EXPECT_EQ(d.height, r.h);
  }
  std::vector<uint8_t> png;
  // This page is exactly the red square at one pixel per unit, so any green would come from
  // outside the page.
  ASSERT_TRUE(svg_export::render_thumbnail_png(doc, {50, 50, 100, 100}, 100, ".", png));
  const Rgba d = decode(png);
  // Steps of 9 run from 0 to 99, so the outermost rows and columns on all four sides are sampled,
  // where a shift by one pixel would show.
  for (int y = 0; y < 100; y += 9)
    for (int x = 0; x < 100; x += 9) ASSERT_EQ(d.px(x, y), 0xFF0000FFu) << "only the page's part: " << x << "," << y;
  // The page reaches from 190 to 230 but the drawing ends at 200. Pixel (30, 30) is the point
  // (220, 220), beyond the drawing, and must be opaque white, where the PNG and TIFF exports stay
  // transparent.
  ASSERT_TRUE(svg_export::render_thumbnail_png(doc, {190, 190, 40, 40}, 40, ".", png));
  EXPECT_EQ(decode(png).px(30, 30), 0xFFFFFFFFu) << "white where the drawing paints nothing";

  std::string error;
  // A buffer with known content shows that a refused thumbnail writes nothing into it.
  std::vector<uint8_t> untouched{9};
  EXPECT_FALSE(svg_export::render_thumbnail_png(doc, {0, 0, 0, 10}, 100, ".", untouched, &error));
  EXPECT_EQ(error, "the page has a non-positive size");
  EXPECT_EQ(untouched, std::vector<uint8_t>{9});
}
