// The corpus programs' page files: a page written straight to its file (one
// stored IDAT) decodes to the pixels gfx::encodePNG writes, whatever its size
// against the stored blocks; a page that is not opaque goes through
// gfx::encodePNG; a reused surface starts white whatever the last page drew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/paint.h"
#include "tests/tools/page_tool.h"

namespace {

std::vector<uint32_t> page_tool_decode(const std::string& bytes, int* w, int* h) {
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  if (!codec) return {};
  *w = codec->width();
  *h = codec->height();
  std::vector<uint32_t> px(size_t(*w) * *h);
  if (codec->decode(px.data(), size_t(*w) * 4, gfx::AlphaType::Premultiplied) != gfx::DecodeResult::Success)
    return {};
  return px;
}

std::string page_tool_read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct PageToolDir {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vxm-page-tool-" + std::to_string(getpid()));
  PageToolDir() { std::filesystem::create_directories(dir); }
  ~PageToolDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

TEST(PageToolPng, PagesWrittenStraightDecodeToTheirPixels) {
  PageToolDir tmp;
  page_tool::PageBuffers buffers;
  // Rows of 1 + 3w bytes: one short block, exactly one full block (65535 =
  // 255 rows of 257 bytes), one byte past it, several blocks.
  const struct {
    int w, h;
    bool opaque;
  } cases[] = {{1, 1, true}, {85, 255, true}, {85, 255, false}, {2, 10923, true}, {300, 701, true},
               {17, 3, false}};
  int page = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.opaque ? " opaque" : " translucent"));
    std::vector<uint32_t> px(size_t(c.w) * c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint32_t a = c.opaque || (x + y) % 3 ? 255 : 128;
        const uint32_t r = (x * 37 + y) % (a + 1), g = (y * 11) % (a + 1), b = (x ^ y) % (a + 1);
        px[size_t(y) * c.w + x] = a << 24 | r << 16 | g << 8 | b;
      }
    auto surface = gfx::Surface::MakeRasterDirect(c.w, c.h, px.data(), size_t(c.w) * 4);
    ASSERT_TRUE(surface);
    ++page;
    ASSERT_TRUE(page_tool::write_page(*surface, tmp.dir.string(), page, &buffers));
    // What the file decodes to: the pixels themselves when opaque, else
    // what gfx::encodePNG's file of them decodes to.
    std::vector<uint32_t> want = px;
    if (!c.opaque) {
      std::vector<uint8_t> png;
      gfx::PngEncodeOptions enc;
      enc.zlibLevel = 0;
      enc.filterRows = false;
      ASSERT_TRUE(gfx::encodePNG(surface->peekPixels(), &png, enc));
      int ew = 0, eh = 0;
      want = page_tool_decode(std::string(png.begin(), png.end()), &ew, &eh);
    }
    int w = 0, h = 0;
    const std::vector<uint32_t> got =
        page_tool_decode(page_tool_read(tmp.dir / ("page-" + std::to_string(page) + ".png")), &w, &h);
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    EXPECT_TRUE(got == want);
  }
  // A direct write with nothing opaque about it writes nothing and says so.
  uint32_t clear[4] = {};
  auto surface = gfx::Surface::MakeRasterDirect(2, 2, clear, 8);
  FILE* f = std::fopen((tmp.dir / "none.png").c_str(), "wb");
  ASSERT_TRUE(f);
  EXPECT_EQ(page_tool::write_opaque_png(surface->peekPixels(), f, &buffers.png), 0);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST(PageToolPng, AReusedSurfaceStartsWhite) {
  page_tool::PageBuffers buffers;
  double scale = 0;
  {
    auto big = page_tool::page_surface(100, 80, 72, &scale, &buffers);
    ASSERT_TRUE(big);
    gfx::Paint red;
    red.setColor(gfx::Color(0xFFFF0000));
    big->getCanvas()->drawRect(gfx::Rect::XYWH(0, 0, 100, 80), red);
    ASSERT_EQ(big->getPixel(50, 40), 0xFFFF0000u);
  }
  // A smaller page over the same pixels (rows now shorter), then one as large.
  for (const auto& [w, h] : {std::pair{60.0, 90.0}, std::pair{100.0, 80.0}}) {
    auto s = page_tool::page_surface(w, h, 72, &scale, &buffers);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->width(), int(w));
    ASSERT_EQ(s->height(), int(h));
    bool white = true;
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x) white = white && s->getPixel(x, y) == 0xFFFFFFFFu;
    EXPECT_TRUE(white) << w << "x" << h;
  }
}
