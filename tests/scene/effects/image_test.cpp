// Images and placed graphics, and the sources their hrefs name: data URIs,
// files relative to the document's folder, "file://" URLs, and what is
// refused (other schemes, devices, FIFOs, folders, undecodable bytes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gfx/codec.h"
#include "gfx/surface.h"
#include "scene/render/context.h"
#include "scene/render/image_source.h"
#include "scene/render/test_util.h"

using namespace svgscene;

namespace {

// A 4 x 4 PNG: red, green / blue, half-transparent yellow quadrants.
const char* kPng64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAHUlEQVR4nGP4z8DwH4QZFkAxhgCUDwQMDSCMIQAACMIgZQn9nKgAAAAASUVORK5CYII=";

std::string png_bytes() {
  auto img = decode_image_source(std::string("data:image/png;base64,") + kPng64, "");
  gfx::PixmapView pm;
  img->peekPixels(&pm);
  std::vector<uint8_t> out;
  gfx::encodePNG(pm, &out);
  return std::string(out.begin(), out.end());
}

// A folder of its own for files the tests write.
struct TempDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vxm-image-test-" + std::to_string(getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
};

std::string image_doc(const std::string& body) {
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)svg" + body +
         "</svg>";
}

class Provider : public PlacedGraphicProvider {
 public:
  std::vector<std::pair<std::string, double>> asked;
  gfx::ImageRef picture;
  gfx::ImageRef provide(const std::string& key, double scale) override {
    asked.push_back({key, scale});
    return picture;
  }
};

}  // namespace

TEST(ImageSources, Base64Readings) {
  std::string p = kPng64;
  std::string broken;
  for (size_t i = 0; i < p.size(); ++i) broken += p[i] + std::string(i % 7 == 0 ? "\n  " : "");
  std::string unpadded = p.substr(0, p.find('='));
  struct Case {
    std::string href;
    bool image;
  } cases[] = {
      {"data:image/png;base64," + p, true},
      {"data:image/png;base64," + broken, true},           // line breaks and blanks skipped
      {"data:image/png;base64," + unpadded, true},         // no padding
      {"data:image/png;base64," + p + "@@", true},         // after "=" ignored
      {"DATA:IMAGE/PNG;BASE64," + p, true},                // scheme and marker in any case
      {"data:image/png," + p, false},                      // not base64
      {"data:image/png;base64", false},                    // no comma
      {"data:image/png;base64,", false},                   // no bytes
      {"data:image/png;base64,AAAA", false},               // bytes that are no image
      {"   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href.substr(0, 40));
    gfx::ImageRef img = decode_image_source(c.href, "");
    EXPECT_EQ(img != nullptr, c.image);
    if (img) {
      EXPECT_EQ(img->width(), 4);
    }
  }
  // URL-safe characters are not in the alphabet: skipped, not rejected.
  EXPECT_TRUE(decode_image_source("data:;base64,-_" + p, ""));
  // A payload larger than any image read is not decoded at all.
  std::string huge = "data:image/png;base64," + std::string(kMaxImageSourceBytes / 3 * 4 + 70000, 'A');
  EXPECT_FALSE(decode_image_source(huge, ""));
}

TEST(ImageSources, FilesResolveAgainstTheDocumentFolderOnly) {
  TempDir dir;
  std::string abs = dir.write("pic one.png", png_bytes());
  std::filesystem::create_directories(dir.path / "sub");
  dir.write("sub/p.png", png_bytes());
  std::string base = dir.path.string();
  EXPECT_TRUE(decode_image_source(abs, ""));                                // absolute paths keep working
  EXPECT_TRUE(decode_image_source("file://" + abs, ""));                    // file URLs
  EXPECT_FALSE(decode_image_source("file://" + base + "/pic one.png", "/nowhere") == nullptr);
  EXPECT_TRUE(decode_image_source("file://" + base + "/pic%20one.png", ""));  // percent-decoded
  EXPECT_TRUE(decode_image_source("sub/p.png", base));                      // relative to the folder
  EXPECT_TRUE(decode_image_source("./sub/../sub/p.png", base));
  // Without a folder a relative name is not looked up anywhere, not even in
  // the working directory.
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  EXPECT_FALSE(decode_image_source("sub/p.png", ""));
  std::filesystem::current_path(cwd);
  // Other schemes are not fetched.
  EXPECT_FALSE(decode_image_source("https://example.com/p.png", base));
  // Folders, FIFOs and devices are never read; missing files and files that
  // are no image give nothing.
  EXPECT_FALSE(decode_image_source("sub", base));
  std::string fifo = (dir.path / "pipe.png").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(decode_image_source(fifo, ""));
  EXPECT_FALSE(decode_image_source("/dev/zero", ""));
  EXPECT_FALSE(decode_image_source("missing.png", base));
  dir.write("text.png", "not a picture");
  EXPECT_FALSE(decode_image_source("text.png", base));
}

TEST(ImageSources, SvgDocumentsAsImages) {
  TempDir dir;
  dir.write("inner.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="lime"/></svg>)svg");
  gfx::ImageRef img = decode_image_source("inner.svg", dir.path.string());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 20);
  EXPECT_EQ(img->height(), 10);
  ASSERT_TRUE(dynamic_cast<const SvgImage*>(img.get()));
  // A document that shows itself stops at the nesting bound.
  dir.write("self.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><image width="20" height="20" href="self.svg"/><rect width="5" height="5"/></svg>)svg");
  EXPECT_TRUE(decode_image_source("self.svg", dir.path.string()));
  // A data URL without base64 holds the document as written, %xx escapes
  // read.
  for (const char* href :
       {R"(data:image/svg+xml;utf8,<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"/>)",
        "data:image/svg+xml,%3Csvg%20xmlns=%22http://www.w3.org/2000/svg%22%20width=%2220%22%20height=%2210%22/%3E"}) {
    gfx::ImageRef d = decode_image_source(href, "");
    ASSERT_TRUE(d) << href;
    EXPECT_EQ(d->width(), 20);
  }
}

TEST(Images, FitSlicingOpacityAndOutlines) {
  std::string href = std::string("data:image/png;base64,") + kPng64;
  // A 100 x 50 element with a square picture: drawn 50 x 50 at (x + 25, y).
  auto meet = rtest::render_svg(image_doc("<image x='0' y='0' width='100' height='50' href='" + href + "'/>"), 100, 100);
  EXPECT_EQ(meet.at(20, 10), 0u);
  EXPECT_EQ(meet.at(30, 10), 0xFFFF0000u);
  EXPECT_EQ(meet.at(70, 10), 0xFF00A000u);
  EXPECT_EQ(meet.result.imagesDrawn, 1);
  // With "none" it is distorted to fill the box.
  auto none = rtest::render_svg(
      image_doc("<image x='0' y='0' width='100' height='50' preserveAspectRatio='none' href='" + href + "'/>"), 100, 100);
  EXPECT_EQ(none.at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(none.at(95, 5), 0xFF00A000u);
  // A slice overflows the box but shows only inside it.
  auto slice = rtest::render_svg(image_doc("<image x='0' y='0' width='100' height='50' preserveAspectRatio='xMidYMid slice' "
                                     "href='" + href + "'/>"),
                                 100, 100);
  EXPECT_EQ(slice.at(10, 10), 0xFFFF0000u);  // the top 25 rows of the picture are cut off
  EXPECT_EQ(slice.at(10, 45), 0xFF0000FFu);
  EXPECT_EQ(slice.at(10, 55), 0u);
  // Opacity 0.5 goes into the paint: no layer is counted.
  auto half = rtest::render_svg(image_doc("<image width='100' height='100' opacity='0.5' href='" + href + "'/>"), 100, 100);
  EXPECT_EQ(half.at(10, 10), 0x80800000u);
  EXPECT_EQ(half.result.layersSaved, 0);
  // Width and height absent follow the picture's size; one given, its proportions.
  auto autoSize = rtest::render_svg(image_doc("<image x='10' y='10' href='" + href + "'/>"), 100, 100);
  EXPECT_EQ(autoSize.at(11, 11), 0xFFFF0000u);
  EXPECT_EQ(autoSize.at(15, 15), 0u);
  auto autoH = rtest::render_svg(image_doc("<image width='40' href='" + href + "'/>"), 100, 100);
  EXPECT_EQ(autoH.at(35, 35), 0x80808000u);
  EXPECT_EQ(autoH.at(35, 45), 0u);
  // Outline mode: a grey box crossed by its diagonals.
  auto scene = rtest::make_scene(image_doc("<image x='10' y='10' width='80' height='80' href='" + href + "'/>"));
  SceneRenderer renderer(scene.get());
  renderer.wireframe = true;
  auto outline = rtest::render(renderer, 100, 100);
  EXPECT_EQ(outline.at(30, 60), 0x80404040u);  // mid grey at half alpha
  EXPECT_NE(outline.at(30, 30), 0x80404040u);  // on a diagonal
  EXPECT_EQ(outline.result.imagesDrawn, 1);
}

TEST(Images, SamplingFollowsScaleQualityAndImageRendering) {
  std::string href = std::string("data:image/png;base64,") + kPng64;
  // Magnified 16 times: interpolated across the quadrants' border...
  auto smooth = rtest::render_svg(image_doc("<image width='64' height='64' href='" + href + "'/>"), 64, 64);
  uint32_t mid = smooth.at(31, 10);
  EXPECT_NE(mid, 0xFFFF0000u);
  EXPECT_NE(mid, 0xFF00A000u);
  // ...unless the element asks for its pixels.
  auto crisp = rtest::render_svg(
      image_doc("<image width='64' height='64' image-rendering='optimizeSpeed' href='" + href + "'/>"), 64, 64);
  EXPECT_EQ(crisp.at(31, 10), 0xFFFF0000u);
  EXPECT_EQ(crisp.at(32, 10), 0xFF00A000u);
}

TEST(Images, CacheUnresolvedAndPlacedGraphics) {
  auto scene = rtest::make_scene(image_doc(R"svg(<image id="a" width="10" height="10" href="missing.png"/>
      <image id="p" width="10" height="10" data-idml-link="L" data-idml-pdf-page="3"/>
      <image id="both" width="10" height="10" href="nothing.png" data-idml-link="L"/>)svg"));
  SceneRenderer renderer(scene.get());
  renderer.baseDir = "/nonexistent";
  Provider provider;
  renderer.placedGraphics = &provider;
  auto first = rtest::render(renderer, 20, 20);
  // A failing href and an element with both attributes are ordinary images.
  EXPECT_EQ(first.result.unsupported.at("image-unresolved"), 2);
  EXPECT_EQ(first.result.placedGraphicsMissing, 1);
  ASSERT_EQ(provider.asked.size(), 1u);
  EXPECT_EQ(provider.asked[0].first, std::string("L#page=3\x1F") + "0");
  // The failed decode is cached: the provider is not asked again at the same zoom.
  rtest::render(renderer, 20, 20);
  EXPECT_EQ(provider.asked.size(), 1u);
  // Each doubling or halving of the zoom asks anew.
  for (auto [unit, level] : {std::pair{0.25, 2}, std::pair{1 / 0.3, -2}, std::pair{1e-9, 16}, std::pair{1e9, -16}})
    EXPECT_EQ(zoom_level(unit), level) << unit;
  provider.picture = gfx::Image::MakeRaster(2, 2, std::vector<uint32_t>(4, 0xFF0000FFu));
  renderer.strokeUnit = 0.25;
  auto zoomed = rtest::render(renderer, 20, 20);
  EXPECT_EQ(provider.asked.back().first, std::string("L#page=3\x1F") + "2");
  EXPECT_EQ(provider.asked.back().second, 4);
  EXPECT_EQ(zoomed.result.placedGraphicsDrawn, 1);
}
