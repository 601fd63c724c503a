// The offscreen web rasteriser draws the artwork at the picture's pixel size,
// transparent where nothing is drawn, and refuses a size it cannot hold
// before any page is made.
#include <QElapsedTimer>

#include "../pdfui_test_util.h"
#include "export/commands/web_raster.h"
#include "pdfui/export/web_rasteriser.h"
#include "pdfui/vector_import/vector_importer.h"

namespace {

// Draws small SVG texts through svg_to_bitmap and checks the size, colour and transparency of the
// pixels, then the refusal of widths that are not a number or far too large. The engine is
// prepared in this constant's initialiser, so that it happens during static initialisation, before
// a test body runs.
const bool webRasteriserEnginePrepared = (VXMPDFVectorImporter::prepareWebEngine(), true);

struct WebRasterAnswer {
  bool done = false;
  std::optional<VXMLayerPicture> picture;
  std::string error;
};

WebRasterAnswer web_raster_test_run(const std::string& svg, double width, double height, double scale) {
  WebRasterAnswer answer;
  vxm::pdfui::svg_to_bitmap(svg, width, height, scale,
                            [&](std::optional<VXMLayerPicture> picture, const std::string& error) {
                              answer.done = true;
                              answer.picture = std::move(picture);
                              answer.error = error;
                            });
  // An answer given inside the call itself would fail here, so callers may rely on the callback
  // coming after svg_to_bitmap returns.
  EXPECT_FALSE(answer.done) << "answers in a later turn";
  EXPECT_TRUE(pdfuitest::waitFor([&] { return answer.done; }, 60));
  return answer;
}

uint32_t web_raster_test_pixel(const VXMLayerPicture& p, int x, int y) {
  // Rows follow each other without padding, four bytes a pixel: (5, 10) in a picture 40 wide
  // starts at byte (10 * 40 + 5) * 4 = 1620.
  const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
  return uint32_t(px[0]) << 24 | uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
}

TEST(WebRasteriser, DrawsTheArtworkAtThePictureSize) {
  ASSERT_TRUE(webRasteriserEnginePrepared);
  const std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
      "height=\"10\" viewBox=\"0 0 20 10\"><rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";
  const vxm_export::ArtworkSize size = vxm_export::artwork_size(svg);
  const WebRasterAnswer answer = web_raster_test_run(svg, size.width, size.height, 2);
  ASSERT_TRUE(answer.picture) << answer.error;
  EXPECT_EQ(answer.picture->width, 40);
  EXPECT_EQ(answer.picture->height, 20);
  EXPECT_EQ(web_raster_test_pixel(*answer.picture, 5, 10), 0xff0000ffu) << "the rectangle";
  // At scale 2 the rectangle's 10 units cover columns 0 to 19, so column 35 lies outside it. Only
  // alpha is compared.
  EXPECT_EQ(web_raster_test_pixel(*answer.picture, 35, 10) & 0xff, 0u) << "transparent beside it";

  // 0.4 * 2 would be less than one pixel; the width is raised to 1 before scaling.
  const WebRasterAnswer thin = web_raster_test_run(svg, 0.4, 10, 2);
  ASSERT_TRUE(thin.picture) << thin.error;
  EXPECT_EQ(thin.picture->width, 2) << "one CSS pixel at scale 2";
}

TEST(WebRasteriser, RefusesWhatNoBitmapHolds) {
  for (const double width : {std::nan(""), 1e9}) {
    const WebRasterAnswer answer = web_raster_test_run("<svg/>", width, 10, 1);
    EXPECT_FALSE(answer.picture);
    EXPECT_EQ(answer.error, "Could not allocate the bitmap.");
  }
}

}  // namespace
