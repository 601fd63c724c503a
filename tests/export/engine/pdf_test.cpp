// Vector PDF export: page boxes, the Info dictionary, viewBox fit and page
// rectangles, progress, refusals; every file passes qpdf's check and mutool
// draws what the renderer draws.
#include <gtest/gtest.h>

#include <utility>

#include "export/engine/svg_export.h"
#include "export/export_test_util.h"
#include "scene/core/reader.h"

namespace {

// Turns the file's bytes into a string so that the tests can look for dictionary entries with find
// and hand the same text to qpdf and mutool.
std::string pdf_text(const std::vector<uint8_t>& b) { return exporttest::as_string(b); }

// The colour mutool draws at (x, y) of a page at 72 dpi, as 0xRRGGBB; -1 when mutool is missing.
long pixel(const std::vector<uint8_t>& pdf, int page, int x, int y) {
  // Pages count from 1. At 72 dpi one pixel covers one point, so x and y can be read as page
  // coordinates from the top left.
  const pdftest::Picture pic = pdftest::render_page("mutool", pdf_text(pdf), 72, page);
  // A point right of or below the picture also gives -1, which equals no packed colour, so a wrong
  // page size fails the colour checks. Only the upper bounds are tested here; x and y must not be
  // negative.
  if (pic.rgb.empty() || x >= pic.width || y >= pic.height) return -1;
  // Three bytes per pixel with no padding between rows. On a page 500 wide, (250, 60) starts at
  // byte (60 * 500 + 250) * 3 = 90750.
  const unsigned char* p = pic.rgb.data() + (size_t(y) * pic.width + x) * 3;
  return long(p[0]) << 16 | long(p[1]) << 8 | p[2];
}

}  // namespace

TEST(PdfExport, PageBoxAndInfo) {
  std::vector<uint8_t> pdf;
  std::string error;
  ASSERT_TRUE(svg_export::render_pdf("<svg xmlns='http://www.w3.org/2000/svg' width='595' height='842'>"
                                     "<rect width='10' height='10'/></svg>",
                                     ".", false, true, pdf, &error))
      << error;
  const std::string text = pdf_text(pdf);
  // Width and height without units become points one to one.
  EXPECT_NE(text.find("/MediaBox [ 0 0 595 842 ]"), std::string::npos);
  // The creator, the application's plain name, as a literal string.
  EXPECT_NE(text.find(std::string("/Creator (") + svg_export::kPdfCreator + ")"), std::string::npos) << text;
  // A date would change from run to run and break the byte comparison at the end of this test.
  for (const char* absent : {"/CreationDate", "/ModDate", "/Title", "/Author"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_EQ(pdftest::qpdf_check(text), 0);
  std::vector<uint8_t> again;
  ASSERT_TRUE(svg_export::render_pdf("<svg xmlns='http://www.w3.org/2000/svg' width='595' height='842'>"
                                     "<rect width='10' height='10'/></svg>",
                                     ".", false, true, again));
  EXPECT_EQ(again, pdf) << "the same drawing gives the same bytes";
}

// Without a width and height the page takes the viewBox's size, 1000 by 500. With both, the
// drawing is scaled evenly and centred: min(500 / 1000, 500 / 500) = 0.5 makes it 250 high,
// leaving (500 - 250) / 2 = 125 points above and below.
TEST(PdfExport, ViewBoxFitOnThePage) {
  const std::string body = "<rect x='0' y='0' width='1000' height='500' fill='#ff0000'/></svg>";
  std::vector<uint8_t> pdf;
  ASSERT_TRUE(svg_export::render_pdf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 500'>" + body, ".",
                                     false, true, pdf));
  EXPECT_NE(pdf_text(pdf).find("/MediaBox [ 0 0 1000 500 ]"), std::string::npos);
  ASSERT_TRUE(svg_export::render_pdf(
      "<svg xmlns='http://www.w3.org/2000/svg' width='500' height='500' viewBox='0 0 1000 500'>" + body, ".", false,
      true, pdf));
  EXPECT_NE(pdf_text(pdf).find("/MediaBox [ 0 0 500 500 ]"), std::string::npos);
  // The skip leaves the test here, so the page box checks above still count on a machine without
  // mutool.
  if (pixel(pdf, 1, 0, 0) < 0) GTEST_SKIP() << "mutool is not installed";
  EXPECT_EQ(pixel(pdf, 1, 250, 60), 0xFFFFFF) << "125 points of empty space above";
  EXPECT_EQ(pixel(pdf, 1, 250, 250), 0xFF0000);
  EXPECT_EQ(pixel(pdf, 1, 250, 440), 0xFFFFFF) << "and below";
  // The red area covers rows 125 to 374. This point lies 5 rows below its top edge and 2 columns
  // from the left, so it would be white if the drawing were narrower than the page.
  EXPECT_EQ(pixel(pdf, 1, 2, 130), 0xFF0000) << "scale 0.5 fills the width";
}

TEST(PdfExport, PageRectanglesWithProgress) {
  const svgscene::Document doc = svgscene::parse_svg(
      "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
      "<rect x='0' y='0' width='100' height='100' fill='#ff0000'/>"
      "<rect x='100' y='0' width='100' height='100' fill='#0000ff'/>"
      "<rect x='-50' y='-50' width='400' height='20' fill='#00ff00'/></svg>");
  std::vector<std::pair<int, int>> calls;
  // The lambda captures nothing and reaches the vector through ctx, so the type in the cast must
  // match the pointer passed along with it below.
  auto record = [](int page, int count, void* ctx) {
    static_cast<std::vector<std::pair<int, int>>*>(ctx)->push_back({page, count});
  };
  std::vector<uint8_t> pdf;
  // Rectangles are x, y, width, height in drawing units: the left half, the right half, and the
  // lower half across the full width. The third therefore gives a 200 by 50 page.
  ASSERT_TRUE(svg_export::render_pdf_pages(doc, {{0, 0, 100, 100}, {100, 0, 100, 100}, {0, 50, 200, 50}}, ".", pdf,
                                           record, &calls));
  // One call for each page, in order, with the page counted from 1 and the total unchanged.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  const std::string text = pdf_text(pdf);
  EXPECT_EQ(pdftest::qpdf_check(text), 0);
  EXPECT_NE(text.find("/MediaBox [ 0 0 100 100 ]"), std::string::npos);
  EXPECT_NE(text.find("/MediaBox [ 0 0 200 50 ]"), std::string::npos);
  if (pixel(pdf, 1, 0, 0) < 0) GTEST_SKIP() << "mutool is not installed";
  EXPECT_EQ(pixel(pdf, 1, 50, 50), 0xFF0000) << "the left half";
  // The last column of page 1, right beside the blue half, shows that no neighbouring colour
  // reaches over the cut.
  EXPECT_EQ(pixel(pdf, 1, 99, 50), 0xFF0000);
  // Column 0 of page 2 is x = 100 in the drawing, so the page's origin has been moved to its
  // rectangle.
  EXPECT_EQ(pixel(pdf, 2, 0, 50), 0x0000FF) << "the right half";
  EXPECT_EQ(pixel(pdf, 2, 50, 5), 0x0000FF) << "nothing of the green bar outside the page rectangle";
}

TEST(PdfExport, PageRefusals) {
  const svgscene::Document doc = svgscene::parse_svg("<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>");
  struct Row {
    std::vector<svg_export::PageRect> pages;
    const char* error;
  };
  // The second row starts with a valid page. As the progress count must still be 0, every
  // rectangle has to be checked before the first page is drawn.
  const Row rows[] = {
      {{}, "no pages to export"},
      {{{0, 0, 10, 10}, {0, 0, 10, 0}, {0, 0, 5, 5}}, "a page has a non-positive size"},
      {{{0, 0, -1, 10}}, "a page has a non-positive size"},
  };
  for (const Row& r : rows) {
    int calls = 0;
    // The single byte 7 is there to show that a refused export leaves the caller's buffer as it
    // was.
    std::vector<uint8_t> pdf{7};
    std::string error;
    EXPECT_FALSE(svg_export::render_pdf_pages(
        doc, r.pages, ".", pdf, [](int, int, void* c) { ++*static_cast<int*>(c); }, &calls, &error));
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(calls, 0) << "nothing is drawn";
    EXPECT_EQ(pdf, std::vector<uint8_t>{7});
  }
  std::string error;
  std::vector<uint8_t> pdf;
  EXPECT_FALSE(svg_export::render_pdf("<none/>", ".", false, true, pdf, &error));
  EXPECT_EQ(error, "no <svg> root");
}
