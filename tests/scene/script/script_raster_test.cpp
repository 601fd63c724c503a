// Image sampling from scripts: sizes, pixels, placement matrices and region
// averages of a picture carried in the drawing, and nothing read from disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "scene/core/base64.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/script/script_dom.h"
#include "scene/trace/image_sample.h"

namespace svgscene {
namespace {

namespace fs = std::filesystem;

// 2 × 2 RGBA: red, green / blue at alpha 128, transparent.
const std::string kPng64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP4z8DwHwyBdAOQYAAAPVcFfLGro8IAAAAASUVORK5CYII=";

// Places the picture at x 10 to 30 and y 20 to 40, so each of its 2 × 2 pixels covers 10 units.
// The rect "top" lies over the upper row, "corner" over the lower right pixel, and "empty" has no
// geometry. The href is inserted without escaping, so it must hold no double quote or bare
// ampersand.
std::string drawing(const std::string& href) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)"
         R"(<image id="img" x="10" y="20" width="20" height="20" xlink:href=")" +
         href +
         R"("/><rect id="top" x="10" y="20" width="20" height="10"/><rect id="corner" x="20" y="30" width="10" height="10"/>)"
         R"(<g id="empty"/></svg>)";
}

// The members are built in declaration order and each needs the one before it: ctx is made from
// scene and dom from ctx. Reordering them would hand a constructor an object that does not exist
// yet.
struct Sampling {
  Scene scene;
  RunCtx ctx;
  ScriptDom dom;
  explicit Sampling(const std::string& href) : scene(parse_svg(drawing(href))), ctx(scene, {}, ""), dom(ctx) {
    // Cleared for each fixture, so a picture decoded under the same href by an earlier one cannot
    // answer here.
    clear_bitmap_cache();
  }
  uint64_t id(std::string_view v) const { return dom.get_element_by_id(v); }
};

using Px = std::optional<std::array<double, 4>>;

// The twelve matrix numbers are two affine transforms. The first six take document x to 0.1x - 1,
// so 10 gives 0 and 30 gives 2; the last six go back with 10x + 10 and 10y + 20.
TEST(ScriptRaster, SizePixelsAndMatrixOfADataPicture) {
  Sampling r("data:image/png;base64," + kPng64);
  const uint64_t img = r.id("img");
  // The size is counted in the picture's own pixels, not in the 20 × 20 units it is drawn at.
  EXPECT_EQ(r.dom.raster_size(img), (std::array<double, 2>{2, 2}));
  struct Case {
    double x, y;
    Px want;
  } cases[] = {
      {0, 0, std::array<double, 4>{255, 0, 0, 1}},
      {1.7, 0.2, std::array<double, 4>{0, 255, 0, 1}},
      {0.5, 1.99, std::array<double, 4>{0, 0, 255, 128 / 255.0}},
      {1, 1, std::array<double, 4>{0, 0, 0, 0}},
      {2, 0, std::nullopt},
      {-0.5, 0, std::nullopt},
      {std::nan(""), 0, std::nullopt},
      {0, INFINITY, std::nullopt},
  };
  // Coordinates round down to a pixel: (1.7, 0.2) is column 1, row 0, which is green. The range is
  // half open, so 2 is outside, and -0.5 is refused instead of becoming 0. A transparent pixel is
  // still an answer, four zeros, while nullopt means no pixel. Colour is not multiplied by alpha:
  // blue stays 255 at 128 / 255.
  for (const Case& c : cases) EXPECT_EQ(r.dom.raster_pixel(img, c.x, c.y), c.want) << c.x << "," << c.y;
  // Pixels are 10 units wide: document to pixels, then back.
  EXPECT_EQ(r.dom.raster_matrix(img),
            (std::array<double, 12>{0.1, 0, 0, 0.1, -1, -2, 10, 0, 0, 10, 10, 20}));
  // Not an image, or no element at all.
  for (uint64_t h : {r.id("top"), uint64_t(0), uint64_t(999999)}) {
    EXPECT_EQ(r.dom.raster_size(h), std::nullopt);
    EXPECT_EQ(r.dom.raster_matrix(h), std::nullopt);
  }
}

TEST(ScriptRaster, DataPicturesInEitherEncoding) {
  bool ok = true;
  const std::string png = base64_decode(kPng64, ok);
  ASSERT_TRUE(ok);
  std::string escaped;
  // The byte must be unsigned: a negative char would be widened to int and print as eight hex
  // digits. With two digits, "%", the digits and the final zero fill buf exactly.
  for (unsigned char c : png) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    escaped += buf;
  }
  // The first form has no base64 marker and is percent-encoded. The second leaves the media type
  // empty and puts a parameter after the marker, so the marker need not come last.
  for (const std::string& href : {"data:image/png," + escaped, "data:;base64;charset=utf-8," + kPng64}) {
    SCOPED_TRACE(href.substr(0, 30));
    Sampling r(href);
    EXPECT_EQ(r.dom.raster_size(r.id("img")), (std::array<double, 2>{2, 2}));
    EXPECT_EQ(r.dom.raster_pixel(r.id("img"), 1.5, 0.5), (std::array<double, 4>{0, 255, 0, 1}));
  }
}

TEST(ScriptRaster, RegionAverages) {
  Sampling r("data:image/png;base64," + kPng64);
  const uint64_t img = r.id("img");
  auto rect = [](double x, double y, double w, double h) {
    ScriptRasterRegion g;
    g.rect = std::array<double, 4>{x, y, w, h};
    return g;
  };
  // In document units this is exactly the upper left pixel, hence pure red.
  EXPECT_EQ(r.dom.raster_average(img, rect(10, 20, 10, 10)), (std::array<double, 4>{255, 0, 0, 1}));
  ScriptRasterRegion top;
  top.node = r.id("top");
  const Px row = r.dom.raster_average(img, top);
  ASSERT_TRUE(row);
  // Red and green share the row equally, (255 + 0) / 2 = 127.5; the tolerance lets a result
  // rounded to 127 or 128 pass.
  EXPECT_NEAR((*row)[0], 127.5, 0.6);
  EXPECT_NEAR((*row)[1], 127.5, 0.6);
  EXPECT_EQ((*row)[2], 0);
  EXPECT_EQ((*row)[3], 1);
  // Refused: only transparent pixels, a region off the picture, no node, an empty node.
  ScriptRasterRegion corner, none, empty;
  // The region "none" gets neither a node nor a rect, while "empty" names a group that exists but
  // covers nothing.
  corner.node = r.id("corner");
  empty.node = r.id("empty");
  EXPECT_EQ(r.dom.raster_average(img, corner), std::nullopt);
  EXPECT_EQ(r.dom.raster_average(img, rect(100, 100, 5, 5)), std::nullopt);
  EXPECT_EQ(r.dom.raster_average(img, none), std::nullopt);
  EXPECT_EQ(r.dom.raster_average(img, empty), std::nullopt);
  // Here the region is good but the source is a rect, not an image.
  EXPECT_EQ(r.dom.raster_average(r.id("top"), rect(10, 20, 10, 10)), std::nullopt);
}

TEST(ScriptRaster, PicturesOnDiskAreNeverRead) {
  // A readable picture in a folder, named every way a path can be.
  const fs::path folder = fs::temp_directory_path() / ("vxm_raster_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  bool ok = false;
  const std::string bytes = base64_decode(kPng64, ok);
  ASSERT_TRUE(ok);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(folder / "pic.png", std::ios::binary) << bytes;
  const fs::path saved = fs::current_path();
  // The relative hrefs below resolve against the working directory, which belongs to the whole
  // process and is therefore put back at the end.
  fs::current_path(folder);
  for (const std::string& href :
       {(folder / "pic.png").string(), "file://" + (folder / "pic.png").string(), std::string("pic.png"),
        std::string("./pic.png"), std::string("../") + folder.filename().string() + "/pic.png"}) {
    SCOPED_TRACE(href);
    Sampling r(href);
    // Decoding the same href directly succeeds, so the empty answers below come from the script
    // side refusing it, not from a bad path.
    ASSERT_TRUE(decode_bitmap(href, "")) << "the file itself is readable";
    const uint64_t img = r.id("img");
    EXPECT_EQ(r.dom.raster_size(img), std::nullopt);
    EXPECT_EQ(r.dom.raster_pixel(img, 0, 0), std::nullopt);
    EXPECT_EQ(r.dom.raster_matrix(img), std::nullopt);
    ScriptRasterRegion all;
    // This covers the whole image box, so a region that misses the picture cannot explain the
    // refusal.
    all.rect = std::array<double, 4>{10, 20, 20, 20};
    EXPECT_EQ(r.dom.raster_average(img, all), std::nullopt);
  }
  // Leave the folder before deleting it, since some systems refuse to remove the current
  // directory.
  fs::current_path(saved);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace svgscene
