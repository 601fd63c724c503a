// What the offscreen web rasteriser is handed: sizes read from the save
// text, the sized root tag, the page text and the whole-number sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export/commands/web_raster.h"

namespace {

TEST(WebRaster, ArtworkSizeReadsTheRootAsWritten) {
  const struct {
    const char* svg;
    double width, height;
  } cases[] = {
      {"<svg width=\"200pt\" height=\"100.5\">", 200, 100.5},
      {"<svg width=\"100\" height=\"0\" viewBox=\"0 0 50 60\">", 50, 60},
      {"<svg width=\"100\" height=\"0\" viewBox=\"0,0,50\">", 612, 792},
      {"<svg viewBox=\"0, 0 ,50,60\">", 50, 60},
      {"<svg viewBox=\"0 0 50 -60\">", 612, 792},
      {"<svg width='30' height='40'>", 612, 792},
      {"<svg width=\"-3\" height=\"4\" viewBox=\"1 2 3 4\">", 3, 4},
      {"<svg width=\"1.2.3\" height=\"4\">", 612, 792},
      {"", 612, 792},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.svg);
    const vxm_export::ArtworkSize size = vxm_export::artwork_size(c.svg);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

TEST(WebRaster, TheRootTagTakesThePageSize) {
  const struct {
    const char* svg;
    double width, height;
    const char* sized;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<!-- c --><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\"><g/></svg>",
       300, 150.5, "<svg width=\"300\" height=\"150.5\" xmlns=\"http://www.w3.org/2000/svg\"  ><g/></svg>"},
      {"<svg width=\"1\" width=\"2\" viewBox=\"0 0 5 5\">x", 7, 8, "<svg width=\"7\" height=\"8\"   viewBox=\"0 0 5 5\">x"},
      {"no root", 1, 1, "no root"},
      {"<svg never closed", 1, 1, "<svg never closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.svg);
    EXPECT_EQ(vxm_export::sized_svg_markup(c.svg, c.width, c.height), c.sized);
  }
  const std::string page = vxm_export::web_raster_page("<?xml version=\"1.0\"?><svg width=\"3\"/>", 4, 5);
  EXPECT_EQ(page,
            "<!doctype html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;padding:0;background:"
            "transparent}svg{display:block}</style></head><body><svg width=\"4\" height=\"5\" /></body></html>");
}

TEST(WebRaster, SizesAreWholeAndAtLeastOne) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    double width, height, scale;
    std::optional<vxm_export::WebRasterSizes> sizes;
  } cases[] = {
      {0.4, 10, 2, vxm_export::WebRasterSizes{1, 10, 2, 20}},
      {2.5, 0, 1.5, vxm_export::WebRasterSizes{3, 1, 5, 2}},
      {100, 50, 0, vxm_export::WebRasterSizes{100, 50, 1, 1}},
      {inf, 10, 1, std::nullopt},
      {10, nan, 1, std::nullopt},
      {10, 10, nan, std::nullopt},
      {40000, 10, 1, std::nullopt},
      {20000, 10, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " @ " << c.scale);
    const auto sizes = vxm_export::web_raster_sizes(c.width, c.height, c.scale);
    ASSERT_EQ(sizes.has_value(), c.sizes.has_value());
    if (!sizes) continue;
    EXPECT_EQ(sizes->cssWidth, c.sizes->cssWidth);
    EXPECT_EQ(sizes->cssHeight, c.sizes->cssHeight);
    EXPECT_EQ(sizes->pixelWidth, c.sizes->pixelWidth);
    EXPECT_EQ(sizes->pixelHeight, c.sizes->pixelHeight);
  }
}

}  // namespace
