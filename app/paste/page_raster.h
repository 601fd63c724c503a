// A PDF page as a picture: the page rasterised into an sRGB PNG data URI with
// its displayed size in points, and the one-layer drawing holding that picture
// that the PDF import opens when it cannot rebuild a page as vector elements.
// Plain computation on the calling thread; every failure answers nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/appkit_utils.h"

struct VXMPageRaster {
  std::string dataURI;   // "data:image/png;base64,..."
  double width = 0;      // displayed size in points (crop box, else media box; turned by /Rotate)
  double height = 0;
  int pixelWidth = 0, pixelHeight = 0;
};

// Page `page` (1-based; clamped to the document's pages) at about 300 pixels
// per inch, at most 40 million pixels and 8192 on the long edge, never below
// one pixel per point; unpainted areas transparent. None when the bytes do not
// open, there are no pages, the box is empty or not finite, or the picture
// would pass the codecs' pixel cap.
std::optional<VXMPageRaster> vxmRasterizePDFPage(const std::string& pdf, int64_t page);

// The drawing of one W × H page in "Layer 1" holding the page's picture, with
// the page's colour mode (detectPDFPageColorMode: "rgb" only when the page
// votes RGB); none when the page cannot be rasterised.
std::optional<std::string> vxmRasterFallbackSVG(const std::string& pdf, int64_t page);

// A number as the PDF import writes it: nearest hundredth; whole and below
// 10^9 in magnitude as an integer ("612"), otherwise "%.2f" ("595.28").
std::string pdfImportNumberText(double value);
