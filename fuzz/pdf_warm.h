// The process-wide caches that drawing and reading a page fill, filled once
// before the first input of the whole-document targets (header only).
//
// libFuzzer runs an input a second time, and then searches the heap for a
// leak, whenever the input ends with more allocations than frees: an input
// that is the first to draw a glyph of an installed face, to look a glyph
// name up in one, or to convert a colour the display cache does not hold yet
// leaves such entries behind and costs two or three runs. Filled at the
// start, those caches stay the same size for most inputs (the colour cache
// is full, and evicts one entry for each it takes), so only an input that
// leaves memory behind of its own is run again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/pdf_build.h"
#include "fuzz/pdf_page_picture.h"
#include "pdf/colour/display_converter.h"
#include "pdf/core/doc.h"
#include "pdf/text/extract.h"
#include "pdf/text/glyph_names.h"

namespace vxmfuzz {

// A page that shows every code of each standard font and of a few common
// fonts that stand in for installed ones, through its encoding's glyph
// names (and one named in its differences), filled and stroked in grey, RGB and CMYK; and a Type 3 font.
inline std::string warm_fonts_pdf() {
  static const char* const kFonts[] = {
      "Helvetica",   "Helvetica-Bold",   "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
      "Times-Bold",  "Times-Italic",     "Times-BoldItalic",  "Courier",               "Courier-Bold",
      "Courier-Oblique", "Courier-BoldOblique", "Symbol",      "ZapfDingbats",          "Arial",
      "Arial-BoldMT", "TimesNewRomanPSMT", "CourierNewPSMT",  "Verdana",               "Calibri",
      "Georgia",     "Tahoma",           "SymbolMT",          "Wingdings",             "Cambria"};
  std::string every_code;
  for (int c = 0; c < 256; ++c) {
    static const char kHex[] = "0123456789ABCDEF";
    every_code += kHex[c >> 4];
    every_code += kHex[c & 15];
  }
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
  std::string fonts, content = "0.5 g 0.1 0.2 0.3 RG ";
  const size_t count = sizeof kFonts / sizeof kFonts[0];
  for (size_t i = 0; i < count; ++i) {
    const std::string name = kFonts[i];
    const bool symbolic = name == "Symbol" || name == "ZapfDingbats";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + name +
                      (symbolic ? std::string(" /Encoding << /Differences [65 /A /alpha] >>")
                                : std::string(" /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >>")) +
                      " >>");
    fonts += "/F" + std::to_string(i) + " " + std::to_string(objects.size()) + " 0 R ";
    content += "BT /F" + std::to_string(i) + " 9 Tf " + std::to_string(i % 3) + " Tr 2 " +
               std::to_string(10 + 12 * i) + " Td <" + every_code + "> Tj ET ";
    if (i % 3 == 1) content += "0.1 0.2 0.3 0.4 k ";
  }
  objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
  const std::string glyph = std::to_string(objects.size());
  objects.push_back(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a " + glyph + " 0 R >> /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding >> "
      "/FirstChar 97 /LastChar 97 /Widths [1000] >>");
  fonts += "/T3 " + std::to_string(objects.size()) + " 0 R ";
  content += "BT /T3 9 Tf 2 2 Td (aaa) Tj ET";
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 260] /Resources << /Font << " + fonts +
               ">> >> /Contents 4 0 R >>";
  objects[3] = stream_object("", content);
  return pdf_file(objects);
}

// Fills the caches once a process (later calls do nothing).
inline void warm_process_caches() {
  static const bool warmed = [] {
    pdfm::Doc doc;
    if (pdfm::Doc::open(doc, warm_fonts_pdf(), "").ok && !doc.page_order.empty()) {
      const int32_t row = doc.page_order.front();
      (void)small_page_picture(doc, row);
      (void)vxm_pdftext::text_of_pages(doc, {row}, {}, nullptr);
    }
    // The glyph name tables, read on the first name outside the standard list.
    (void)pdft::text_for_glyph_name("vxm.warm");
    // The display colours' cache, full.
    colr::DisplayConverter& converter = colr::renderer_converter();
    for (size_t i = 0; i <= colr::kColorCacheEntries; ++i) {
      colr::ColorSpec spec;
      spec.kind = colr::ColorKind::DeviceRGB;
      spec.components = {static_cast<double>(i) / 8192.0, 0.5, 0.25};
      (void)converter.to_display_rgb(spec, 0);
    }
    return true;
  }();
  (void)warmed;
}

}  // namespace vxmfuzz
