// Pages of a PDF file drawn with poppler, the platform's independent renderer:
// on white for the canvas's placed PDF files and comparison image, on a
// transparent background for the picture of a visible signature.
#pragma once

#include <string>

#include "gfx/image.h"

// The longer side of a drawn page, in pixels.
constexpr int kVXMMaxPdfPageSide = 4096;

// What a page index outside the document gives.
enum class VXMPdfPageOutside { FirstPage, Nothing };

// Page pageIndex (from 0) of the PDF in bytes, its media box drawn at scale
// (1 when not positive or not finite, then clamped to 0.25 … 8), each side
// rounded to whole pixels and both scaled down so that the longer side is at
// most kVXMMaxPdfPageSide. Null for bytes poppler cannot open, a locked or empty
// document, a page outside it (unless outside is FirstPage) or a zero side.
gfx::ImageRef vxmDrawPdfPage(const std::string& bytes, int pageIndex, double scale, VXMPdfPageOutside outside);

// What drawing a page's crop box came to.
enum class VXMPdfCropBoxStatus {
  Drawn,
  Unreadable,   // poppler cannot open the bytes, the document is locked, or it has no such page
  NoPageSize,   // the crop box is smaller than 1 x 1
  NotDrawn,     // the raster could not be made
};

struct VXMPdfCropBoxImage {
  VXMPdfCropBoxStatus status = VXMPdfCropBoxStatus::Unreadable;
  double boxWidth = 0, boxHeight = 0;  // the crop box in points
  gfx::ImageRef image;                 // Drawn: premultiplied pixels
};

// Page pageIndex's crop box, as stored (the page's /Rotate not applied), drawn
// on a transparent background to fill exactly a raster of
// max(width x scale, 1) by max(height x scale, 1) pixels (fractions dropped),
// where scale is longestSide over the box's longer side, at most maxScale.
VXMPdfCropBoxImage vxmDrawPdfCropBox(const std::string& bytes, int pageIndex, double longestSide, double maxScale);
