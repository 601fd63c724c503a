// Image files turned into what the drawing's placing and tracing commands hand
// the engine: data URIs and sizes, read with the gfx codecs. Only regular
// files are read (a FIFO or a device is refused at once, never waited on).
// Plain C++; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/data.h"
#include "gfx/geometry.h"

// The first image's pixel width and height; none unless both are above 0.
std::optional<std::pair<int, int>> vxmImagePixelSize(const gfx::DataRef& data);

// The image, oriented upright and no larger than maxPixelSize on its longer
// side, as a PNG data URI when it has alpha, else as a JPEG (quality 90).
std::optional<std::string> vxmThumbnailDataURI(const gfx::DataRef& data, int maxPixelSize);

// What placing a raster file hands the engine: PNG, GIF and JPEG files (by
// the lower-cased extension) embedded byte for byte, other images re-encoded
// at full size (else at 256 pixels); the size is 0.32 points per pixel. The
// original reference repeats the reference; preview is always false.
struct VXMPlacedImageData {
  std::string href;
  double width = 0, height = 0;
  std::string origHref;
  bool preview = false;
};
std::optional<VXMPlacedImageData> vxmPlacedImageData(const std::string& path);

// The image to trace: its size in points (pixels at the stored resolution,
// 72 per inch when none), the longer side brought down to 4096 (both sides
// scaled, whole numbers taken down), drawn into an RGBA bitmap of that size
// and encoded as a PNG data URI. Also the bitmap's pixel size.
struct VXMTraceImage {
  std::string dataURI;
  int width = 0, height = 0;
};
std::optional<VXMTraceImage> vxmTraceImageData(const std::string& path);
// The normalised size alone.
std::pair<int, int> vxmTraceImageSize(double width, double height);

// A raster file made ready to go onto a PDF page: PNG or JPEG bytes (`kind`
// "png" or "jpg"), their pixel size, and the resolution the file states (72
// per inch where it states none).
struct VXMPlaceableRaster {
  std::string data;
  std::string kind;
  double pixelWidth = 0, pixelHeight = 0;
  double dpiX = 72, dpiY = 72;
};
// By the lower-cased extension: a PNG or JPEG file keeps its bytes; one whose
// orientation is not upright is drawn upright and encoded again (JPEG at
// quality 92 for a JPEG file, else PNG); any other image becomes a PNG of its
// first picture. None when the pixel size cannot be read or the encoding
// fails.
std::optional<VXMPlaceableRaster> vxmPreparePlaceableRaster(const std::string& bytes, const std::string& extension);

// Where content of the given pixel (or point) size and resolution goes on a
// page: its natural size in points (72 per inch), shrunk to fit the page, or
// its margin box when the page's entry has one, never enlarged, and centred
// there. Page-local coordinates (world minus the page's "x" and "y"). None
// when the page is not in the list, has no positive size, or the size or
// resolution is not positive.
std::optional<gfx::Rect> vxmPlacementRect(int64_t page, const std::vector<std::map<std::string, double>>& chrome,
                                          double width, double height, double dpiX, double dpiY);

// A number as the placing commands' log lines write sizes and rectangles:
// the shortest form ("%g"), with at least one fractional digit ("612.0").
std::string vxmPlaceLogNumber(double value);
// "(x, y, w, h)" in that form.
std::string vxmPlaceLogRect(const gfx::Rect& rect);
