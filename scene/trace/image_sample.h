// Reading the pixels of image elements (a small shared cache of decoded
// pictures, the mapping between pixels and world coordinates, averages over
// regions) and Object Mosaic, which covers an image with a grid of
// rectangles in its tiles' average colours.
//
// Sampling never throws for bad input: answers carry ok.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

class Node;
class Scene;

// Straight RGBA pixels as decoded, no colour conversion. Immutable once made.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};
using BitmapRef = std::shared_ptr<const Bitmap>;

struct BitmapSize {
  bool ok = false;
  int32_t width = 0;
  int32_t height = 0;
};

struct ColorSample {
  bool ok = false;
  int32_t r = 0, g = 0, b = 0;
  double alpha = 0;
  uint64_t samples = 0;
};

// toWorld maps pixel coordinates (pixel (i, j) covers [i, i+1) × [j, j+1))
// to world coordinates; toPixels is its inverse.
struct ImagePlacement {
  bool ok = false;
  Mat3 toWorld;
  Mat3 toPixels;
};

struct MosaicParams {
  int32_t tilesWide = 1;
  int32_t tilesHigh = 1;
  double spacingX = 0;
  double spacingY = 0;
  bool deleteRaster = false;
};

struct MosaicResult {
  bool ok = false;
  uint64_t group = 0;
  std::vector<uint64_t> nids;  // the group, then the rectangles
  int32_t tiles = 0;
  bool rasterDeleted = false;
};

// Decoded pictures kept, most recently used first out last.
inline constexpr size_t kBitmapCacheEntries = 6;

bool is_image_element(const Node& node);
// The picture an href names: a base64 "data:" URI, or a file ("file://"
// removed; a relative path joined to the base folder, "." when empty).
// Null when nothing decodes.
BitmapRef decode_bitmap(const std::string& href, const std::string& base);
// decode_bitmap of the image's href, cached by node id and href (failures
// too); thread-safe.
BitmapRef image_bitmap(const Node& node, const std::string& base);
void clear_bitmap_cache();

BitmapSize image_pixel_size(const Node& node, const std::string& base);
ColorSample bitmap_pixel(const Bitmap& bitmap, int64_t x, int64_t y);
// x, y, width, height and preserveAspectRatio placed under the world matrix.
ImagePlacement image_placement(const Scene& scene, const Node& node, const std::string& base);
// The average colour of the pixels whose centres lie inside the region
// (world coordinates), weighted by alpha, visiting at most samples² pixels
// of its box; a region thinner than that grid takes the pixel under its
// centre.
ColorSample average_image_color(const Scene& scene, const Node& node, const PathData& region, bool even_odd,
                                int32_t samples, const std::string& base);

// x, y to x + width, y + height when the size is positive and everything
// finite; else empty.
Rect image_box(const Node& node);
// An image element with an href and a box.
bool is_mosaic_target(const Scene& scene, uint64_t nid);

// "Object Mosaic": a group (just below the image, with its transform) of
// one rect per non-empty colour (row by row) over the image's box; the image
// is removed when asked. Refuses (ok false, nothing changed) for a missing
// target or box, a colour count other than tiles wide × high (each clamped
// to 1–100), tiles without size, an image without parent, or no colour.
MosaicResult object_mosaic(Scene& scene, uint64_t nid, const MosaicParams& params,
                           const std::vector<std::string>& colors, const std::function<std::string()>& make_id);

}  // namespace svgscene
