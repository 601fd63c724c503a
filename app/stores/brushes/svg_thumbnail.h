// Small pictures of SVG text for the palettes' cells, drawn by the scene
// reader and renderer into a gfx raster surface: the brush thumbnails, the
// shape library's and the document symbols'. Plain C++; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Premultiplied 32-bit pixels in the raster surface's native order (the
// layout of a premultiplied ARGB32 image), rows packed.
struct VXMThumbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // Whether any pixel has some coverage.
  bool anyInk() const;
};
using VXMThumbRef = std::shared_ptr<const VXMThumbImage>;

// The text drawn with its page (width and height, else its viewBox) fitted
// into longSide pixels on its long side, aspect kept. None for text without
// an svg root, a page that is not a positive finite size, or a surface that
// cannot be made.
VXMThumbRef vxmRenderSVGThumbnail(std::string_view svg, int longSide);
