// The PDF page rasteriser and the raster fallback drawing: pixel sizes from
// the caps and the floor, rotation, page clamping, boxes, the pixel cap, the
// PNG itself, and the fallback drawing's exact text.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <vector>

#include "app/paste/color_mode_vote.h"
#include "app/paste/page_raster.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "pdf/pdf_test_util.h"

namespace {

// The PNG of a data URI, decoded (unpremultiplied ARGB words).
struct Decoded {
  // Pixels lie row by row from the top left. at() does not check its arguments, so a caller has to
  // know the size before it asks for a pixel.
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Turns the URI back into pixels and gives an empty optional at the first step that fails: the
// prefix, the base64, the PNG format or the decoding. A test that gets a value therefore knows
// that all of these held.
std::optional<Decoded> decode(const std::string& uri) {
  const std::string prefix = "data:image/png;base64,";
  // With a start position of 0, rfind can match only at the beginning, which makes this a "starts
  // with" test.
  if (uri.rfind(prefix, 0) != 0) return std::nullopt;
  const QByteArray encoded = QByteArray::fromStdString(uri.substr(prefix.size()));
  // By default Qt skips characters that are not base64; this option makes them a failure.
  const auto decodedBytes = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decodedBytes) return std::nullopt;
  const std::string bytes = decodedBytes.decoded.toStdString();
  if (QByteArray::fromStdString(bytes).toBase64() != encoded) return std::nullopt;  // standard, no line breaks
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  if (!codec || codec->format() != gfx::EncodedFormat::PNG) return std::nullopt;
  Decoded d;
  d.width = codec->width();
  d.height = codec->height();
  // The buffer must have its full size before the codec writes into it, at four bytes a pixel and
  // with no gap between rows.
  d.pixels.resize(size_t(d.width) * size_t(d.height));
  if (codec->decode(d.pixels.data(), size_t(d.width) * 4, gfx::AlphaType::Unpremultiplied) == gfx::DecodeResult::Error)
    return std::nullopt;
  return d;
}

// w and h are the page's size in points after cropping and turning; pw and ph are the size of the
// PNG in pixels.
TEST(PageRaster, SizesFromTheCapsTheFloorRotationAndBoxes) {
  struct Case {
    const char* what;
    pdftest::Options pdf;
    int64_t page;
    double w, h;
    int pw, ph;
  };
  auto opts = [](double w, double h, int rotate = 0, std::string crop = {}, int pages = 1) {
    pdftest::Options o;
    o.width = w;
    o.height = h;
    o.rotate = rotate;
    o.crop = std::move(crop);
    o.pages = pages;
    o.content = "";
    return o;
  };
  // At 300 ppi a point is 300/72 pixels, rounded to the nearest: A4 gives 2480.33 and 3507.88, so
  // 2480 × 3508. A 4000 pt edge would need 16,667 pixels, so the scale drops to 8192/4000 = 2.048
  // and the short edge becomes 204.8, so 205. For 20,000 pt that cap would mean less than one
  // pixel per point, and there the floor of one wins over the cap. A crop box of zero width is
  // ignored.
  const Case cases[] = {
      {"letter at 300 ppi", opts(612, 792), 1, 612, 792, 2550, 3300},
      {"turned 90", opts(612, 792, 90), 1, 792, 612, 3300, 2550},
      {"turned -90 is 270", opts(612, 792, -90), 1, 792, 612, 3300, 2550},
      {"A4", opts(595.28, 841.89), 1, 595.28, 841.89, 2480, 3508},
      {"20,000 x 100 at scale 1", opts(20000, 100), 1, 20000, 100, 20000, 100},
      {"8192 cap on the long edge", opts(4000, 100), 1, 4000, 100, 8192, 205},
      {"crop box in use", opts(612, 792, 0, "[100 100 400 500]"), 1, 300, 400, 1250, 1667},
      {"empty crop box: the media box", opts(612, 792, 0, "[100 100 100 500]"), 1, 612, 792, 2550, 3300},
      {"page 5 of 3 is page 3", opts(612, 792, 0, {}, 3), 5, 612, 792, 2550, 3300},
      {"page 0 is page 1", opts(612, 792, 0, {}, 3), 0, 612, 792, 2550, 3300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<VXMPageRaster> r = vxmRasterizePDFPage(pdftest::make_pdf(c.pdf), c.page);
    // An ASSERT leaves the whole test, not just this row, because the lines below dereference the
    // result.
    ASSERT_TRUE(r.has_value());
    // The size in points is not rounded to the pixel grid: A4 stays 595.28 although its picture is
    // 2480 pixels wide.
    EXPECT_NEAR(r->width, c.w, 1e-9);
    EXPECT_NEAR(r->height, c.h, 1e-9);
    const std::optional<Decoded> png = decode(r->dataURI);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, c.pw);
    EXPECT_EQ(png->height, c.ph);
  }
}

TEST(PageRaster, TheRightPageIsDrawnAndUnpaintedAreasStayTransparent) {
  // Page i fills a square at a place of its own: page 3 paints (300..400, 100..200) in page space.
  pdftest::Options o;
  o.pages = 3;
  o.width = 72;
  o.height = 72;
  // The %d takes a value for each page. The checks below find page 3's square at x = 20 pt, so it
  // is 2 there and 0 on page 1.
  o.content = "1 0 0 rg %d0 0 10 10 re f";
  const std::optional<VXMPageRaster> r = vxmRasterizePDFPage(pdftest::make_pdf(o), 3);
  ASSERT_TRUE(r.has_value());
  const std::optional<Decoded> png = decode(r->dataURI);
  ASSERT_TRUE(png.has_value());
  // This has to hold before the pixel checks, as their coordinates assume 300 pixels across.
  ASSERT_EQ(png->width, 300);  // 72 pt at 300/72
  // The square of page 3 spans x 20..30 pt, y 0..10 pt from the bottom: pixels 83..125, 258..300.
  EXPECT_EQ(png->at(104, 290), 0xFFFF0000u) << "page 3's red square";
  // Pixel 20 is 4.8 pt from the left, inside page 1's square, which spans 0 to 10 pt. The top byte
  // of the word is alpha, so 0 means nothing was painted.
  EXPECT_EQ(png->at(20, 290) >> 24, 0u) << "page 1's square is not drawn";
  EXPECT_EQ(png->at(150, 100) >> 24, 0u) << "unpainted: transparent";
}

TEST(PageRaster, NothingForBytesThatAreNoPictureOrTooLarge) {
  pdftest::Options huge;
  huge.width = 20000;
  huge.height = 20000;  // 4 × 10^8 pixels at the floor of one per point: past the codecs' cap
  huge.content = "";
  // A page over the pixel cap is refused. It is not scaled below one pixel per point to make it
  // fit.
  EXPECT_FALSE(vxmRasterizePDFPage(pdftest::make_pdf(huge), 1).has_value());
  EXPECT_FALSE(vxmRasterizePDFPage("not a pdf", 1).has_value());
  EXPECT_FALSE(vxmRasterizePDFPage("", 1).has_value());
  // A well-formed document with an empty page tree: it opens, but clamping the page number finds
  // no page to land on.
  const std::string noPages =
      pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  EXPECT_FALSE(vxmRasterizePDFPage(noPages, 1).has_value());
  EXPECT_FALSE(vxmRasterFallbackSVG(noPages, 1).has_value());
}

TEST(PageRaster, NumberTextAsThePdfImportWritesIt) {
  // The value is rounded to hundredths first, and if that leaves a whole number it is written
  // without decimals: 99.999 gives "100" and 0.004 gives "0". Otherwise both decimals stay, as in
  // "-12.50". At 1e9 even whole numbers get the two decimals, while 999999999 does not.
  const std::pair<double, const char*> cases[] = {
      {612.0, "612"}, {595.2756, "595.28"}, {841.8898, "841.89"}, {0.004, "0"},        {-12.5, "-12.50"},
      {99.999, "100"}, {1e9, "1000000000.00"}, {999999999.0, "999999999"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(pdfImportNumberText(value), text) << value;
}

TEST(PageRaster, FallbackDrawingTextAndColourMode) {
  pdftest::Options rgb;
  rgb.width = 595.2756;
  rgb.height = 72;
  rgb.content = "";
  // The content is empty, so the rgb in the expected text comes from this resource alone.
  rgb.extra_resources = "/ColorSpace << /CS0 /DeviceRGB >>";
  const std::string pdf = pdftest::make_pdf(rgb);
  const std::optional<std::string> svg = vxmRasterFallbackSVG(pdf, 1);
  ASSERT_TRUE(svg.has_value());
  // The page is drawn a second time to get the expected link, so the comparison needs the
  // rasteriser to give identical bytes for identical input.
  const std::optional<VXMPageRaster> raster = vxmRasterizePDFPage(pdf, 1);
  ASSERT_TRUE(raster.has_value());
  const std::string expected =
      "<svg width=\"595.28\" height=\"72\" viewBox=\"0 0 595.28 72\" data-vxm-color-mode=\"rgb\" "
      "xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
      " <g class=\"layer\">\n"
      "  <se:title>Layer 1</se:title>\n"
      "  <image x=\"0\" y=\"0\" width=\"595.28\" height=\"72\" xlink:href=\"" +
      raster->dataURI +
      "\"/>\n"
      " </g>\n"
      "</svg>\n";
  EXPECT_EQ(*svg, expected);

  // CMYK wins when a page names both spaces. A page without a vote is written as cmyk, so the
  // drawing's attribute alone cannot tell an undecided page from a CMYK one.
  struct Mode {
    const char* resources;
    std::optional<VXMColorMode> mode;
    const char* written;
  } const modes[] = {
      {"/ColorSpace << /CS0 /DeviceRGB >>", VXMColorMode::rgb, "rgb"},
      {"/ColorSpace << /CS0 /DeviceRGB /CS1 /DeviceCMYK >>", VXMColorMode::cmyk, "cmyk"},
      {"", std::nullopt, "cmyk"},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.resources);
    pdftest::Options o;
    o.content = "";
    o.extra_resources = m.resources;
    const std::string bytes = pdftest::make_pdf(o);
    EXPECT_EQ(detectPDFPageColorMode(bytes, 1), m.mode);
    const std::optional<std::string> text = vxmRasterFallbackSVG(bytes, 1);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find(std::string("data-vxm-color-mode=\"") + m.written + "\""), std::string::npos);
  }
}

}  // namespace
