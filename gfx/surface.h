// Raster surfaces: premultiplied ARGB32 pixels in native byte order (the layout
// Cairo and QImage's premultiplied ARGB32 share), with a canvas that draws into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "gfx/canvas.h"
#include "gfx/image.h"

namespace gfx {

class CairoCanvas;

class Surface {
 public:
  // A transparent surface of the given size; null when the size is not positive
  // or the pixels cannot be allocated.
  static std::unique_ptr<Surface> MakeRaster(int width, int height);
  // Draws into caller-owned pixels (rowBytes a multiple of 4, at least width*4),
  // which must outlive the surface. Null on bad arguments.
  static std::unique_ptr<Surface> MakeRasterDirect(int width, int height, uint32_t* pixels, size_t rowBytes);
  ~Surface();

  int width() const { return width_; }
  int height() const { return height_; }
  Canvas* getCanvas();

  // The pixels, complete up to the last draw (layers still open are not in them).
  // Valid while the surface lives.
  uint32_t* pixels();
  size_t rowBytes() const;
  PixmapView peekPixels();
  // Copies the rectangle (x, y, w, h), clipped to the surface, into dst; pixels of
  // dst outside the surface are left alone. False when nothing overlaps.
  bool readPixels(uint32_t* dst, size_t dstRowBytes, int x, int y, int w, int h);
  uint32_t getPixel(int x, int y);
  // A copy of the current pixels as an image.
  ImageRef makeImageSnapshot();
  // What draw(canvas) draws into a transparent raster of the given size, as an
  // image holding those very pixels: the same pixels as MakeRaster, the draw
  // and makeImageSnapshot give, without the snapshot's second buffer and
  // copy. Null when MakeRaster would be.
  static ImageRef DrawImage(int width, int height, const std::function<void(Canvas*)>& draw);

 private:
  Surface() = default;
  int width_ = 0, height_ = 0;

 public:
  struct Impl;  // private to the implementation

 private:
  std::unique_ptr<Impl> impl_;
};

// The pixels of what draw(canvas) draws inside the device rectangle (x, y,
// w, h): a transparent raster of that size whose canvas has (x, y) at its
// origin. Null when the raster cannot be made.
template <class Draw>
ImageRef drawnImage(int x, int y, int w, int h, Draw&& draw) {
  return Surface::DrawImage(w, h, [&](Canvas* c) {
    c->clear(Color(0));
    c->translate(-x, -y);
    draw(c);
  });
}

}  // namespace gfx
