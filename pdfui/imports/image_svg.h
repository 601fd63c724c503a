// Raster images and SVG files as PDF bytes for the open route: each picture
// (a TIFF's every page, a layered file's visible layers) becomes an image
// element of an SVG document, stacked downwards 16 points apart, with one
// page rectangle per picture; the export engine makes one PDF page per
// rectangle. Plain C++ (the gfx codecs and the layered readers); any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/engine/skia_export.h"

struct VXMImageSVG {
  std::string elements;  // element lines
  std::vector<VXMPageRect> pages;
  double bottom() const;
};

// The elements and pages of one file's bytes, its first picture's top at
// `top` (points); none when the file gives no picture.
std::optional<VXMImageSVG> vxmImageSVGOfFile(const std::string& bytes, const std::string& lowerExtension, double top);
// The SVG document holding the elements, as large as the pages reach.
std::string vxmImageSVGDocument(const VXMImageSVG& images);
// PDF bytes of an image's or SVG file's bytes ("svg": the text as a drawing),
// or none.
std::optional<std::string> vxmPDFDataForImportedFile(const std::string& bytes, const std::string& lowerExtension);
// PDF bytes of collected elements and pages, or none.
std::optional<std::string> vxmPDFDataForImageSVG(const VXMImageSVG& images);

// Numbers of this SVG: whole and below 10^9 in magnitude as integers, else
// four decimals; opacities with three (never in the host's locale).
std::string vxmImageSVGNumber(double value);
std::string vxmImageSVGOpacity(double value);
