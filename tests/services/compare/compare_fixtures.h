// PDF files for the comparison and rendering-test tests, built in memory.
#pragma once

#include <string>
#include <vector>

#include "tests/pdf/pdf_test_util.h"

namespace cmpfix {

// One page of text lines (Helvetica 14 from the top left) and, when given,
// a red 2 x 2 image drawn 100 pt wide at (imageX, imageY).
struct Page {
  std::vector<std::string> lines;
  double imageX = -1, imageY = -1;
  std::string extra;  // page dictionary entries (/CropBox, /Rotate …)
  double width = 612, height = 792;
};

inline std::string pdf(const std::vector<Page>& pages) {
  // 1 catalog, 2 pages, 3 font, 4 image, then per page: page, content.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8",
                          std::string("\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00", 12))};
  std::string kids;
  for (const Page& p : pages) {
    const int n = int(objs.size()) + 1;
    kids += std::to_string(n) + " 0 R ";
    char media[96];
    std::snprintf(media, sizeof media, "[0 0 %g %g]", p.width, p.height);
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(media) + " /Contents " +
                   std::to_string(n + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> " +
                   p.extra + " >>");
    std::string content = "0.2 0.4 0.8 rg 40 40 200 60 re f\n";
    double y = p.height - 60;
    for (const std::string& line : p.lines) {
      content += "BT /F1 14 Tf 0 0 0 rg 50 " + std::to_string(int(y)) + " Td (" + line + ") Tj ET\n";
      y -= 24;
    }
    if (p.imageX >= 0)
      content += "q 100 0 0 100 " + std::to_string(int(p.imageX)) + " " + std::to_string(int(p.imageY)) +
                 " cm /Im1 Do Q\n";
    objs.push_back(pdftest::stream_obj("", content));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return pdftest::raw_pdf(objs);
}

inline Page firstPage(const std::string& animal) {
  Page p;
  p.lines = {"The quick brown " + animal + " jumps over the lazy dog", "and runs far away into the green hills"};
  return p;
}
inline Page secondPage() {
  Page p;
  p.lines = {"Second page with entirely other words", "nothing here resembles the remaining pages"};
  return p;
}
inline Page thirdPage(double imageX, double imageY) {
  Page p;
  p.lines = {"Third page shows a red picture", "placed somewhere on its lower half"};
  p.imageX = imageX, p.imageY = imageY;
  return p;
}

// Three pages, and the copy with "fox" changed to "cat", page 2 deleted and
// page 3's image moved.
inline std::string oldTriple() { return pdf({firstPage("fox"), secondPage(), thirdPage(100, 100)}); }
inline std::string newTriple() { return pdf({firstPage("cat"), thirdPage(350, 300)}); }

}  // namespace cmpfix
