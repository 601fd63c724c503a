/*
 * Asks HostPlacedGraphics::provide for images by link and scale, and checks the size, the centre
 * colour, or that nothing comes back. File links read a PDF written into a temporary directory;
 * pdfobj and pdfpage links go to callbacks registered first, whose captures record what they were
 * asked. The scale a source receives is the requested one times scaleFactor, so the tests set
 * scaleFactor before asking.
 */
#include "canvas/core/placed_graphics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "gfx/pdf_document.h"
#include "pdf/project/links.h"

namespace {

// A two-page 600 x 800 PDF: page 1 red, page 2 blue.
std::string twoPagePdf() {
  auto doc = gfx::PdfDocument::Make();
  for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
    doc->beginPage(600, 800)->drawRect(gfx::Rect::WH(600, 800), gfx::Paint(colour));
    doc->endPage();
  }
  // The bytes are copied out after close(), so the string holds the finished document.
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

struct TempDir {
  std::string path;
  TempDir() {
    // A writable array, because mkdtemp puts the generated name over the X's in place.
    char tmpl[] = "/tmp/vxm_placed_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

uint32_t placed_graphics_centre(const gfx::ImageRef& img) {
  gfx::PixmapView pm;
  // 0 stands for no image or no readable pixels; it equals none of the opaque colours expected, so
  // such a case fails its comparison.
  if (!img || !img->peekPixels(&pm)) return 0;
  return pm.row(img->height() / 2)[img->width() / 2];
}

TEST(PlacedGraphics, PdfFilesPagesAndSizes) {
  TempDir dir;
  const std::string file = dir.path + "/two.pdf";
  std::ofstream(file, std::ios::binary) << twoPagePdf();
  HostPlacedGraphics placed;
  placed.scaleFactor = 1;
  // Page 1 is 600 x 800. Scales 8 and 20 both stop at a height of 4096, a factor of 5.12 and so a
  // width of 3072; 0.1 is raised to a quarter, 150 x 200; 0 counts as 1. Page numbers 0 and 3,
  // outside the document, give page 1.
  struct Case {
    std::string ref;
    double scale;
    int w, h;
    uint32_t colour;
  };
  const Case cases[] = {
      {file, 8, 3072, 4096, 0xFFFF0000},         {file, 20, 3072, 4096, 0xFFFF0000},
      {file + "#page=2", 1, 600, 800, 0xFF0000FF}, {file + "#page=3", 1, 600, 800, 0xFFFF0000},
      {file + "#page=0", 0.1, 150, 200, 0xFFFF0000}, {"file://" + file + "#page=2", 0, 600, 800, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    gfx::ImageRef img = placed.provide(c.ref, c.scale);
    ASSERT_TRUE(img) << c.ref;
    EXPECT_EQ(img->width(), c.w) << c.ref;
    EXPECT_EQ(img->height(), c.h) << c.ref;
    EXPECT_EQ(placed_graphics_centre(img), c.colour) << c.ref;
  }
  // The display's scale factor multiplies the requested scale.
  placed.scaleFactor = 2;
  gfx::ImageRef twice = placed.provide(file, 1);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->width(), 1200);
}

TEST(PlacedGraphics, OnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = dir.path + "/pipe", empty = dir.path + "/empty.png";
  // Opening a pipe that has no writer normally blocks, so a provider that simply opened the path
  // would hang here instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(empty).flush();
  HostPlacedGraphics placed;
  for (const std::string& ref : {fifo, dir.path, std::string("/dev/zero"), empty, std::string("images/a.png"),
                                 std::string("pdfpage://1/0"), std::string("pdfobj://x"), std::string(""),
                                 dir.path + "/missing.png", std::string("http://example.com/a.png")})
    EXPECT_FALSE(placed.provide(ref, 1)) << ref;
}

// The number returned by each registration is the first part of the link; the rest reaches the
// source as its key or page, without the zoom suffix. 1.5 at scale factor 2 arrives as 3.0, and 1
// as 2.0.
TEST(PlacedGraphics, PdfObjectsAndPagesComeFromTheirModelsSources) {
  std::vector<std::pair<std::string, double>> asked;
  auto picture = [](int w) { return gfx::Image::MakeRaster(w, 1, std::vector<uint32_t>(size_t(w), 0xFF00FF00)); };
  const int objects = pdfp::register_object_source([&](const std::string& key, double scale) {
    asked.emplace_back(key, scale);
    return picture(3);
  });
  const int pages = pdfp::register_page_source([&](int32_t page, double scale) {
    asked.emplace_back("page " + std::to_string(page), scale);
    return picture(5);
  });
  HostPlacedGraphics placed;
  placed.scaleFactor = 2;
  // The renderer's keys end in a unit separator and the zoom level.
  gfx::ImageRef obj = placed.provide("pdfobj://" + std::to_string(objects) + "/p0/3\x1f" "2", 1.5);
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->width(), 3);
  gfx::ImageRef page = placed.provide("pdfpage://" + std::to_string(pages) + "/4", 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width(), 5);
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, double>>{{"p0/3", 3.0}, {"page 4", 2.0}}));
  // The callbacks capture locals of this test by reference, so they are taken out before it ends;
  // the old number then finds nothing.
  pdfp::unregister_object_source(objects);
  pdfp::unregister_page_source(pages);
  EXPECT_FALSE(placed.provide("pdfobj://" + std::to_string(objects) + "/p0/3", 1));
}

TEST(PlacedGraphics, TheRenderersZoomSuffixIsNotPartOfTheName) {
  TempDir dir;
  const std::string file = dir.path + "/two.pdf";
  std::ofstream(file, std::ios::binary) << twoPagePdf();
  HostPlacedGraphics placed;
  placed.scaleFactor = 1;
  // The scene renderer asks with its key: the link, "\x1F" and a zoom level.
  gfx::ImageRef img = placed.provide(file + "\x1F" + "3", 1);
  ASSERT_TRUE(img);
  EXPECT_EQ(placed_graphics_centre(img), 0xFFFF0000u);
  // The suffix follows the page fragment here, so it has to be cut off before the page number is
  // read.
  img = placed.provide(file + "#page=2\x1F" + "0", 1);
  ASSERT_TRUE(img);
  EXPECT_EQ(placed_graphics_centre(img), 0xFF0000FFu);
}

TEST(PlacedGraphics, PageLinksGoToTheRegisteredBaker) {
  HostPlacedGraphics placed;
  placed.scaleFactor = 2;
  EXPECT_FALSE(placed.provide("pdfpage://readonly/1/0", 1));
  std::string asked;
  double askedScale = 0;
  placed.setPdfPageBaker([&](const std::string& ref, double scale) -> gfx::ImageRef {
    asked = ref;
    askedScale = scale;
    return nullptr;
  });
  EXPECT_FALSE(placed.provide("pdfpage://readonly/1/0\x1F" "2", 1.5));
  // Unlike a registered source, the baker gets the whole link, suffix included. The literal is
  // split because "\x1F2" would be read as one hex escape.
  EXPECT_EQ(asked, "pdfpage://readonly/1/0\x1F" "2");
  EXPECT_DOUBLE_EQ(askedScale, 3);
  // Cleared so that the next check can tell that a pdfobj link does not reach the baker.
  asked.clear();
  EXPECT_FALSE(placed.provide("pdfobj://x", 1));
  EXPECT_TRUE(asked.empty());
  placed.setPdfPageBaker({});
  EXPECT_FALSE(placed.provide("pdfpage://readonly/1/0", 1));
}

}  // namespace
