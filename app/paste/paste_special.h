// Artwork from other applications on the pasteboard: SVG source, a PDF, or a
// raster image normalised to 8-bit sRGB PNG. The document controller reads it
// (readPasteboardArtwork) and places it (pasteArtwork, app/paste/paste_special.cpp).
#pragma once

#include <string>

struct VXMPastedArtwork {
  enum class Kind { pdf, svg, image };
  Kind kind = Kind::svg;
  // The PDF bytes as found (not validated), the SVG text, or the PNG bytes.
  std::string data;
  bool operator==(const VXMPastedArtwork&) const = default;
};

// The pasteboard types read, each followed by the MIME type other applications offer.
inline constexpr const char* kVXMSVGDataPasteboardTypes[] = {"public.svg-image", "CorePasteboardFlavorType 0x73766720",
                                                             "image/svg+xml"};
inline constexpr const char* kVXMPDFPasteboardTypes[] = {"com.adobe.pdf", "Apple PDF pasteboard type",
                                                         "application/pdf"};
inline constexpr const char* kVXMRasterPasteboardTypes[] = {"public.png", "image/png", "public.tiff", "image/tiff"};
