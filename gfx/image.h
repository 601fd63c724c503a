// Images: immutable pixel sources that draw onto a canvas or feed an image shader.
// Pixels are premultiplied ARGB32 in native byte order (0xAARRGGBB as a uint32_t).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/data.h"

namespace gfx {

// A read-only view of decoded pixels.
struct PixmapView {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;  // bytes from one row to the next

  const uint32_t* row(int y) const {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + rowBytes * y);
  }
  bool isEmpty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

class Image;
using ImageRef = std::shared_ptr<const Image>;

// An image knows its size without decoding; an encoded image decodes on first
// pixel access and keeps the result. Thread use follows the rest of gfx: one
// thread at a time per image.
class Image {
 public:
  virtual ~Image() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  // Decoded pixels, decoding on first use. Returns false (and an empty view) when
  // the data cannot be decoded; drawers then draw nothing.
  virtual bool peekPixels(PixmapView* out) const = 0;
  // True when every pixel is opaque (known without decoding only for some sources).
  virtual bool isOpaque() const { return false; }
  // A stable id for caches that key on image identity.
  uint64_t uniqueId() const { return id_; }

  // The encoded bytes the image decodes from; null for raster images.
  virtual DataRef encodedData() const { return nullptr; }
  // True when a PDF canvas embeds encodedData() itself (a JPEG as DCT) in
  // place of the decoded pixels.
  virtual bool embedsEncodedInPdf() const { return false; }

  // Wraps premultiplied pixels (row-major, width*height words).
  static ImageRef MakeRaster(int width, int height, std::vector<uint32_t> premultipliedPixels);
  // An image of encoded bytes (PNG, JPEG, WebP, GIF, BMP, TIFF) that reads only the
  // header now and decodes on first peekPixels. Null when no decoder accepts
  // the header; data that fails later makes peekPixels answer false.
  static ImageRef MakeFromEncoded(DataRef data);
  // MakeFromEncoded, and for an upright gray or RGB JPEG without a colour
  // profile a PDF canvas writes the JPEG bytes as they are (its pixels
  // elsewhere are the decoded ones).
  static ImageRef MakeFromEncodedForPdf(DataRef data);

 protected:
  Image(int width, int height);

 private:
  int width_;
  int height_;
  uint64_t id_;
};

}  // namespace gfx
