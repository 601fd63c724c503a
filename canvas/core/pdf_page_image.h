// One page of a PDF file drawn on white with poppler: the canvas's only PDF
// page rasteriser, used for placed PDF files and for the comparison image.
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
