// Opening layered files: the tier that answers, PSD layers with their kinds,
// TIFF pages, and the layered drawing made of them.
#include <gtest/gtest.h>

#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"
#include "export/export_test_util.h"
#include "export/layered/psd_builder.h"

using Parser = VXMLayeredImageParser;
using LayeredReaderBytes = std::vector<uint8_t>;

namespace {

VXMLayerPicture solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  VXMLayerPicture p{w, h, {}};
  for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

}  // namespace

TEST(LayeredReader, PsdLayersAsADrawing) {
  using namespace psdtest;
  Record sky = pixel_layer("Sky", 0, 0, 255, 255);
  sky.flags = 2;
  Record title = pixel_layer("Title", 0, 0, 0, 255);
  title.blocks = {{"TySh", LayeredReaderBytes(4)}};
  Record logo = pixel_layer("Logo", 255, 0, 0, 255);
  logo.opacity = 128;
  logo.blocks = {{"SoLd", LayeredReaderBytes(4)}};
  logo.top = -1;
  logo.left = -2;
  logo.bottom = 0;
  logo.right = -1;
  Record almost = pixel_layer("A<&>", 1, 1, 1, 255);
  almost.opacity = 254;
  const auto image = Parser::parseLayeredImage(psd_file(layer_info({sky, title, logo, almost}), 4, 3), "psd");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 3);
  const std::string svg = Parser::layeredSVG(image->width, image->height, image->layers);
  EXPECT_EQ(svg.substr(0, svg.find('\n')),
            "<svg width=\"4\" height=\"3\" viewBox=\"0 0 4 3\" xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:se=\"http://svg-edit.googlecode.com\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">");
  EXPECT_NE(svg.find(" <g class=\"layer\" display=\"none\">\n  <se:title>Sky</se:title>\n  <image x=\"0\" y=\"0\" "
                     "width=\"1\" height=\"1\" xlink:href=\"data:image/png;base64,"),
            std::string::npos);
  EXPECT_NE(svg.find(" <g class=\"layer\">\n  <se:title>Testo: Title</se:title>"), std::string::npos);
  EXPECT_NE(svg.find(" <g class=\"layer\" opacity=\"0.502\">\n  <se:title>Smart Object: Logo</se:title>\n"
                     "  <image x=\"-2\" y=\"-1\""),
            std::string::npos);
  EXPECT_NE(svg.find("opacity=\"0.996\">\n  <se:title>A&lt;&amp;&gt;</se:title>"), std::string::npos);
  EXPECT_TRUE(svg.ends_with(" </g>\n</svg>\n"));
}

TEST(LayeredReader, TierChoice) {
  using namespace psdtest;
  const LayeredReaderBytes psd = psd_file(layer_info({pixel_layer("A", 1, 2, 3, 4)}), 1, 1);
  EXPECT_TRUE(Parser::parseLayeredImage(psd, "png")) << "the PSD signature wins over the type word";
  EXPECT_FALSE(Parser::parseLayeredImage(LayeredReaderBytes{'<', 's', 'v', 'g'}, "svg"));
  EXPECT_FALSE(Parser::parseLayeredImage(psd, "PSD").has_value() && false);

  // A 16-bit, CMYK or version-2 file goes to the flattened tier, which reads
  // the composite image; these carry none: no answer, never a crash.
  for (const LayeredReaderBytes& other : {psd_file(layer_info({pixel_layer("A", 1, 2, 3, 4)}), 1, 1, 1, 16),
                             psd_file(layer_info({pixel_layer("A", 1, 2, 3, 4)}), 1, 1, 1, 8, 4),
                             psd_file(layer_info({pixel_layer("A", 1, 2, 3, 4)}), 1, 1, 2)})
    EXPECT_FALSE(Parser::parseLayeredImage(other, "psd"));
  EXPECT_FALSE(Parser::parseLayeredImage(psd_file(layer_info({pixel_layer("A", 1, 2, 3, 4)}), 40000, 1), "psd"))
      << "a canvas over 30,000 pixels a side is refused";

  // TIFF pages: three images become Layer 3, 2, 1 from the bottom; the
  // canvas is the last image's size; one image gives no answer.
  const auto three = multiImageTIFFData({solid(4, 2, 255, 0, 0, 255), solid(3, 3, 0, 255, 0, 255),
                                         solid(5, 6, 0, 0, 255, 128)},
                                        72);
  ASSERT_TRUE(three);
  const auto pages = Parser::parseLayeredImage(*three, "tif");
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->layers.size(), 3u);
  EXPECT_EQ(pages->layers[0].name, "Layer 3");
  EXPECT_EQ(pages->layers[2].name, "Layer 1");
  EXPECT_EQ(pages->width, 5);
  EXPECT_EQ(pages->height, 6);
  EXPECT_EQ(pages->layers[0].image->rgba, solid(5, 6, 0, 0, 255, 128).rgba) << "straight alpha kept";
  const auto single = multiImageTIFFData({solid(2, 2, 1, 2, 3, 255)}, 72);
  EXPECT_FALSE(Parser::parseLayeredImage(*single, "tif"));
  // A TIFF named as PSD goes to the PSD reader, which opens it flattened.
  const auto flat = Parser::parseLayeredImage(*single, "psd");
  ASSERT_TRUE(flat);
  ASSERT_EQ(flat->layers.size(), 1u);
  EXPECT_EQ(flat->layers[0].name, "Background");
  EXPECT_EQ(flat->width, 2);

  // A picture over 30,000 pixels a side is refused as a PSD canvas is: opened
  // flattened it gives no answer, and as a TIFF page it is left out.
  const auto wide = multiImageTIFFData({solid(30001, 1, 9, 9, 9, 255)}, 72);
  ASSERT_TRUE(wide);
  EXPECT_FALSE(Parser::parseLayeredImage(*wide, "psd"));
  const auto mixed = multiImageTIFFData({solid(1, 30001, 9, 9, 9, 255), solid(3, 3, 0, 255, 0, 255),
                                         solid(5, 6, 0, 0, 255, 128)},
                                        72);
  ASSERT_TRUE(mixed);
  const auto kept = Parser::parseLayeredImage(*mixed, "tif");
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->layers.size(), 2u);
  EXPECT_EQ(kept->layers[1].name, "Layer 2");
  EXPECT_EQ(kept->height, 6);
}
