// Images and placed graphics, and the sources their hrefs name: data URLs
// (base64 or percent-encoded), files relative to the document's folder,
// "file://" URLs, and what is refused (other schemes, devices, FIFOs,
// folders, undecodable bytes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gfx/codec.h"
#include "gfx/surface.h"
#include "scene/core/base64.h"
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

// Every byte as "%XX": the body of a data URL without base64.
std::string percent_encode(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string jpeg_bytes() {
  std::vector<uint32_t> px(16, 0xFF2040C0u);
  auto img = gfx::Image::MakeRaster(4, 4, px);
  gfx::PixmapView pm;
  img->peekPixels(&pm);
  std::vector<uint8_t> out;
  gfx::encodeJPEG(pm, &out);
  return std::string(out.begin(), out.end());
}

TEST(ImageSources, DataUrlHeadersAndBodies) {
  struct Case {
    std::string href;
    bool read;
    std::string mediaType, bytes;
  } cases[] = {
      {"data:,a%20b", true, "text/plain", "a b"},                                 // no media type
      {"data:;charset=utf-8,x", true, "text/plain", "x"},                        // parameters only
      {"data:Image/SVG+xml;utf8,<svg/>", true, "image/svg+xml", "<svg/>"},
      {"data:image/svg+xml;charset=utf-8;BaSe64,PHN2Zy8+", true, "image/svg+xml", "<svg/>"},
      {"data:image/svg+xml;base64;charset=utf-8,PHN2Zy8+", true, "image/svg+xml", "<svg/>"},  // any order
      {"data:image/svg+xml ; base64 ,PHN2\n Zy8+", true, "image/svg+xml", "<svg/>"},  // blanks around and inside
      {"data:text/plain;base64,PHN2Zy8%2B", true, "text/plain", "<svg/>"},       // percent-decoded, then base64
      {"data:text/plain;base64x,PHN2Zy8+", true, "text/plain", "PHN2Zy8+"},      // not the base64 token
      {"data:text/plain,%zz%4", true, "text/plain", "%zz%4"},                    // broken escapes kept as they are
      {"data:text/plain,a#b", true, "text/plain", "a"},                          // a fragment is not data
      {"data:image/png;base64", false, "", ""},                                   // no comma
      {"data:image/png#,x", false, "", ""},                                       // the comma in the fragment
      {"image/png;base64,x", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    std::optional<DataUrl> url = read_data_url(c.href);
    ASSERT_EQ(url.has_value(), c.read);
    if (!url) continue;
    EXPECT_EQ(url->mediaType, c.mediaType);
    EXPECT_EQ(std::string(url->bytes.begin(), url->bytes.end()), c.bytes);
  }
}

TEST(ImageSources, DataUrlPicturesInBothEncodings) {
  const std::string svg =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="6" height="3"><rect width="6" height="3" fill="lime"/></svg>)svg";
  bool ok = true;
  const std::string gif = base64_decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", ok);
  const std::string webp = base64_decode("UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==", ok);
  ASSERT_TRUE(ok);
  struct Case {
    const char* name;
    std::string mediaType, bytes;
    int width;
  } cases[] = {
      {"png", "image/png", png_bytes(), 4},   {"jpeg", "image/jpeg", jpeg_bytes(), 4},
      {"gif", "image/gif", gif, 1},           {"webp", "image/webp", webp, 1},
      {"svg", "image/svg+xml", svg, 6},
      // Pictures are known by their bytes, whatever the header says or when it
      // says nothing; an SVG document by its bytes too.
      {"png as jpeg", "image/jpeg", png_bytes(), 4}, {"png untyped", "", png_bytes(), 4},
      {"svg untyped", "", svg, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string forms[] = {
        "data:" + c.mediaType + ";base64," + base64_encode(c.bytes),
        "data:" + c.mediaType + ";charset=utf-8," + percent_encode(c.bytes),
    };
    for (const std::string& href : forms) {
      gfx::ImageRef img = decode_image_source(href, "");
      ASSERT_TRUE(img) << href.substr(0, 40);
      EXPECT_EQ(img->width(), c.width);
    }
  }
  // SVG written out, with its own characters or escaped as editors write it.
  for (const char* href : {"data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='6' height='3'/>",
                           "data:image/svg+xml,%3Csvg%20xmlns='http://www.w3.org/2000/svg'%20width='6'%20height='3'/%3E"}) {
    gfx::ImageRef img = decode_image_source(href, "");
    ASSERT_TRUE(img) << href;
    EXPECT_TRUE(dynamic_cast<const SvgImage*>(img.get()));
    EXPECT_EQ(img->width(), 6);
  }
  // A document that is no well-formed XML is no picture: an unescaped "#"
  // cuts the URL's data short, and a file can be broken the same way.
  EXPECT_FALSE(decode_image_source("data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='6' "
                                   "height='3'><rect width='6' height='3' fill='#0f0'/></svg>", ""));
  EXPECT_FALSE(decode_image_source("data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='6' "
                                   "height='3'><rect width='6' height='3'></svg>", ""));
  TempDir dir;
  dir.write("broken.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='6' height='3'><rect width='6' height='3'/>");
  EXPECT_FALSE(decode_image_source("broken.svg", dir.path.string()));
  // Malformed ones are nothing, never a crash.
  for (const char* href : {"data:", "data:image/svg+xml,", "data:image/svg+xml;utf8,<svg", "data:image/png,%89PNG%0D%0A",
                           "data:image/gif;base64,R0lGODlh", "data:image/svg+xml;base64,%%%%", "data:;base64,="})
    EXPECT_FALSE(decode_image_source(href, "")) << href;
}

TEST(Images, DataUrlsWithoutBase64Draw) {
  // An image element and an feImage, each with an SVG written in its href.
  const std::string inner = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 2 2'><rect width='2' height='2' "
                            "fill='#00ff00'/></svg>";
  const std::string written = inner.substr(0, inner.find('#')) + "%23" + inner.substr(inner.find('#') + 1);
  auto image = rtest::render_svg(image_doc("<image width='100' height='100' href=\"data:image/svg+xml;utf8," + written + "\"/>"),
                                 100, 100);
  EXPECT_EQ(image.at(50, 50), 0xFF00FF00u);
  auto fe = rtest::render_svg(image_doc("<filter id='f' x='0' y='0' width='1' height='1'><feImage href=\"data:image/svg+xml," +
                                        percent_encode(inner) + "\"/></filter><rect width='100' height='100' filter='url(#f)'/>"),
                              100, 100);
  EXPECT_EQ(fe.at(50, 50), 0xFF00FF00u);
}

TEST(Images, SvgImagesReadTheFilesTheyName) {
  TempDir dir;
  dir.write("p.png", png_bytes());
  // A document used as an image shows the pictures it holds (its left half)
  // and those it names (its right half): beside it when it is a file, by
  // absolute path or file URL either way. One held in a data URL has no
  // folder, so a bare name there names nothing.
  const std::string held = std::string("data:image/png;base64,") + kPng64;
  for (const std::string& named : {std::string("p.png"), dir.path.string() + "/p.png", "file://" + dir.path.string() + "/p.png"}) {
    SCOPED_TRACE(named);
    const std::string inner = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='4'><image width='4' height='4' href='" +
                              held + "'/><image x='4' width='4' height='4' href='" + named + "'/></svg>";
    dir.write("outer.svg", inner);
    for (const std::string& use : {std::string("outer.svg"), "data:image/svg+xml;base64," + base64_encode(inner)}) {
      auto scene = rtest::make_scene(image_doc("<image width='80' height='40' href='" + use + "'/>"));
      SceneRenderer renderer(scene.get());
      renderer.baseDir = dir.path.string();
      auto r = rtest::render(renderer, 100, 100);
      EXPECT_EQ(r.at(5, 5), 0xFFFF0000u) << use.substr(0, 20);
      const bool resolves = use == "outer.svg" || named != "p.png";
      EXPECT_EQ(r.at(45, 5), resolves ? 0xFFFF0000u : 0u) << use.substr(0, 20);
    }
  }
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
  // A relative name that is not there as written is read as a URL too:
  // percent-decoded, without its query or fragment.
  for (const char* url : {"pic%20one.png", "pic%20one.png#frag", "sub/p.png?v=2"})
    EXPECT_TRUE(decode_image_source(url, base)) << url;
  EXPECT_TRUE(decode_image_source("file://" + base + "/pic%20one.png#frag", ""));
  dir.write("50%25.png", png_bytes());
  EXPECT_TRUE(decode_image_source("50%25.png", base));  // a name as it stands comes first
  EXPECT_FALSE(decode_image_source("pic%20one.png%00", base));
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

TEST(ImageSources, SvgDocumentsOwnSizes) {
  struct Case {
    const char* root;
    int width, height;
  } cases[] = {
      {"width='20mm' height='10mm' viewBox='0 0 2 1'", 76, 38},  // absolute units
      {"width='2in' height='1pc'", 192, 16},
      {"width='2em' height='30'", 32, 30},
      {"width='80' viewBox='0 0 40 20'", 80, 40},             // the other side from the viewBox's proportions
      {"height='10' viewBox='0 0 40 20'", 20, 10},
      {"width='50%' height='10' viewBox='0 0 40 20'", 20, 10},  // a percentage has nothing to be of
      {"viewBox='0 0 40 20'", 40, 20},
      {"width='-5' height='abc'", 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    gfx::ImageRef img = decode_image_source(
        std::string("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' ") + c.root + "/%3E", "");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), c.width);
    EXPECT_EQ(img->height(), c.height);
  }
  for (const char* root : {"width='0' height='10'", "width='10' height='0mm' viewBox='0 0 1 1'"})
    EXPECT_FALSE(decode_image_source(std::string("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' ") + root +
                                         "%3E%3Crect width='9' height='9'/%3E%3C/svg%3E",
                                     ""))
        << root;
}

TEST(Images, SizesThatAreNoLengthFollowThePicture) {
  std::string href = std::string("data:image/png;base64,") + kPng64;
  // A negative or unreadable width is as none: the picture's 4 × 4 (or its
  // proportions with the height given); zero draws nothing.
  for (const char* size : {"width='-50'", "width='abc' height='4'", "width='-1' height='-1'"}) {
    SCOPED_TRACE(size);
    auto r = rtest::render_svg(image_doc(std::string("<image x='10' y='10' ") + size + " href='" + href + "'/>"), 100, 100);
    EXPECT_EQ(r.at(11, 11), 0xFFFF0000u);
    EXPECT_EQ(r.at(15, 15), 0u);
  }
  auto wide = rtest::render_svg(image_doc("<image width='-50' height='40' href='" + href + "'/>"), 100, 100);
  EXPECT_EQ(wide.at(35, 35), 0x80808000u);
  EXPECT_EQ(wide.at(45, 35), 0u);
  auto zero = rtest::render_svg(image_doc("<image x='10' y='10' width='0' href='" + href + "'/>"), 100, 100);
  EXPECT_EQ(zero.at(11, 11), 0u);
  EXPECT_EQ(zero.result.imagesDrawn, 0);
}

TEST(Images, PicturesSizedByThemselvesHaveThatBox) {
  // A group's filter, clip path and mask take its box from the picture's own
  // size (4 × 4 at 10, 10; 8 × 8 with the height given as 8).
  std::string href = std::string("data:image/png;base64,") + kPng64;
  const std::string defs = "<filter id='f'><feOffset/></filter>"
                           "<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='.5' height='1'/></clipPath>"
                           "<mask id='m'><rect width='100' height='100' fill='white'/></mask>";
  for (const char* effect : {"filter='url(#f)'", "clip-path='url(#c)'", "mask='url(#m)'"}) {
    for (const char* size : {"", "height='8'", "width='auto' height='-2'"}) {
      SCOPED_TRACE(std::string(effect) + " " + size);
      auto r = rtest::render_svg(
          image_doc(defs + "<g " + effect + "><image x='10' y='10' " + size + " href='" + href + "'/></g>"), 100, 100);
      EXPECT_EQ(r.at(11, 11), 0xFFFF0000u);
    }
  }
  auto clipped = rtest::render_svg(image_doc(defs + "<g clip-path='url(#c)'><image x='10' y='10' height='8' href='" + href + "'/></g>"),
                                   100, 100);
  EXPECT_EQ(clipped.at(11, 11), 0xFFFF0000u);
  EXPECT_EQ(clipped.at(15, 11), 0u);  // the right half is clipped away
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
