// Image filters through Canvas::saveLayer: on raster surfaces (content from
// outside the visible area, the layer's matrix, alpha and blend mode), in
// recordings, on PDF pages, and layers too large for their pixels.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/image_filter.h"
#include "gfx/pdf_document.h"
#include "gfx/picture.h"
#include "gfx/surface.h"

using namespace gfx;

extern char** environ;

namespace {

Paint filterPaint(ImageFilterRef f) {
  Paint p;
  p.setImageFilter(std::move(f));
  return p;
}

int alphaAt(Surface& s, int x, int y) { return int(s.getPixel(x, y) >> 24); }

}  // namespace

TEST(FilterLayer, ReadsWhatLiesOutsideTheVisibleArea) {
  // A shape left of the surface, moved into view by the filter.
  auto s = Surface::MakeRaster(40, 40);
  Canvas* c = s->getCanvas();
  Paint f = filterPaint(ImageFilter::MakeOffset(30, 0, nullptr));
  c->saveLayer(nullptr, &f);
  c->drawRect(Rect::LTRB(-20, 10, -2, 20), Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(15, 15), 0xFF0000FFu);
  EXPECT_EQ(s->getPixel(29, 15), 0u);
  // A blur of a shape just outside the clip bleeds into it.
  c->clear(0);
  c->save();
  c->clipRect(Rect::LTRB(0, 0, 20, 40));
  Paint blur = filterPaint(ImageFilter::MakeBlur(3, 3, TileMode::Decal, nullptr));
  c->saveLayer(nullptr, &blur);
  c->drawRect(Rect::LTRB(22, 0, 40, 40), Paint(kColorBlue));
  c->restore();
  c->restore();
  EXPECT_GT(alphaAt(*s, 19, 20), 20);
  EXPECT_EQ(alphaAt(*s, 25, 20), 0);  // the clip still bounds what is drawn
}

TEST(FilterLayer, MatrixAlphaAndBlendMode) {
  // Under a scale of 2 an offset of 5 moves 10 device pixels.
  auto s = Surface::MakeRaster(40, 40);
  Canvas* c = s->getCanvas();
  c->scale(2, 2);
  Paint f = filterPaint(ImageFilter::MakeOffset(5, 0, nullptr));
  f.setAlphaf(0.5);
  c->saveLayer(nullptr, &f);
  c->drawRect(Rect::LTRB(0, 0, 4, 4), Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(12, 4), 0x80000080u);
  EXPECT_EQ(s->getPixel(4, 4), 0u);
  // The layer's blend mode composites the filtered result.
  c->resetMatrix();
  c->clear(kColorRed);
  Paint g = filterPaint(ImageFilter::MakeOffset(0, 0, nullptr));
  g.setBlendMode(BlendMode::DstOut);
  c->saveLayer(nullptr, &g);
  c->drawRect(Rect::LTRB(0, 0, 20, 40), Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(10, 10), 0u);
  EXPECT_EQ(s->getPixel(30, 10), 0xFFFF0000u);
  // A layer filter meets a layer colour filter after filtering.
  c->clear(0);
  float toRed[20] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  Paint h = filterPaint(ImageFilter::MakeOffset(10, 0, nullptr));
  h.setColorFilter(ColorFilter::MakeMatrix(toRed));
  c->saveLayer(nullptr, &h);
  c->drawRect(Rect::LTRB(0, 0, 10, 10), Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(15, 5), 0xFFFF0000u);
}

TEST(FilterLayer, RecordedLayersReplayAlike) {
  auto draw = [](Canvas* c) {
    Paint f = filterPaint(ImageFilter::MakeDropShadow(3, 4, 2, 2, 0x80000000u, nullptr));
    c->saveLayer(nullptr, &f);
    c->drawCircle({20, 20}, 10, Paint(kColorGreen));
    c->restore();
  };
  auto direct = Surface::MakeRaster(48, 48);
  draw(direct->getCanvas());
  PictureRecorder rec;
  draw(rec.beginRecording(Rect::WH(48, 48)));
  auto replayed = Surface::MakeRaster(48, 48);
  replayed->getCanvas()->drawPicture(rec.finishRecordingAsPicture());
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(direct->getPixel(x, y), replayed->getPixel(x, y)) << x << "," << y;
}

TEST(FilterLayer, TooLargeForItsPixelsDrawsAtLowerResolution) {
  // The filter brings two shapes 20,000 pixels apart into view: the layer it
  // reads would be 400 megapixels, so it is drawn at about a seventh of the
  // resolution, still showing both shapes where they land.
  auto s = Surface::MakeRaster(64, 64);
  Canvas* c = s->getCanvas();
  Paint f = filterPaint(ImageFilter::MakeMerge({ImageFilter::MakeOffset(-1e4, -1e4, nullptr),
                                                ImageFilter::MakeOffset(1e4, 1e4, nullptr)}));
  c->saveLayer(nullptr, &f);
  c->drawRect(Rect::LTRB(1e4, 1e4, 1e4 + 32, 1e4 + 64), Paint(kColorBlue));
  c->drawRect(Rect::LTRB(-1e4 + 32, -1e4, -1e4 + 64, -1e4 + 64), Paint(kColorRed));
  c->restore();
  EXPECT_EQ(s->getPixel(16, 32), 0xFF0000FFu);
  EXPECT_EQ(s->getPixel(48, 32), 0xFFFF0000u);
}

TEST(FilterLayer, PdfPagesRasteriseTheFilteredLayer) {
  std::vector<uint8_t> bytes;
  auto doc = PdfDocument::Make([&](const uint8_t* d, size_t n) {
    bytes.insert(bytes.end(), d, d + n);
    return true;
  });
  Canvas* c = doc->beginPage(100, 100);
  Paint f = filterPaint(ImageFilter::MakeOffset(50, 0, nullptr));
  c->saveLayer(nullptr, &f);
  c->drawRect(Rect::LTRB(0, 0, 40, 40), Paint(kColorBlue));
  c->restore();
  ASSERT_TRUE(doc->close());
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("/Subtype /Image"), std::string::npos);
  // Drawn by an independent renderer when one is installed.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vxm-filter-pdf-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string pdf = (dir / "page.pdf").string(), png = (dir / "page").string();
  FILE* out = std::fopen(pdf.c_str(), "wb");
  ASSERT_TRUE(out);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  const char* argv[] = {"pdftoppm", "-png", "-r", "72", "-singlefile", pdf.c_str(), png.c_str(), nullptr};
  pid_t pid;
  int status = 0;
  if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "pdftoppm not available";
  }
  auto codec = Codec::MakeFromData(Data::MakeFromFileName(png + ".png"));
  ASSERT_TRUE(codec);
  std::vector<uint32_t> px(size_t(codec->width()) * codec->height());
  ASSERT_NE(codec->decode(px.data(), size_t(codec->width()) * 4), DecodeResult::Error);
  auto at = [&](int x, int y) { return px[size_t(y) * codec->width() + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(70, 20), 0x0000FFu);  // moved by the filter
  EXPECT_EQ(at(20, 20), 0xFFFFFFu);  // not where it was drawn
  std::filesystem::remove_all(dir);
}
