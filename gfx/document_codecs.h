// Decoders for image codecs of documents that have no file format of their
// own here: JPEG 2000 (codestreams and JP2 files) and JBIG2 embedded streams.
// Sizes are checked against the caller's limits before pixel memory is
// allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

enum class JpxColorSpace { Unknown, Gray, RGB, CMYK };

struct JpxSamples {
  int width = 0;
  int height = 0;
  // Colour components (the alpha component, when present, is not counted).
  int components = 0;
  bool hasAlpha = false;
  // The colour space the file declares (sYCC is converted to RGB).
  JpxColorSpace space = JpxColorSpace::Unknown;
  // Rows of width*(components + hasAlpha) bytes, every component scaled to 8
  // bits and brought to the full image size.
  std::vector<uint8_t> bytes;
};
// False when the data is not a decodable JPEG 2000 image, or its pixel count
// exceeds maxPixels. `reduce` discards that many resolution levels (each
// halves the size) when the file has them.
bool decodeJPX(const uint8_t* data, size_t size, JpxSamples* out, int64_t maxPixels, int reduce = 0);

struct Jbig2Bitmap {
  int width = 0;
  int height = 0;
  size_t stride = 0;
  std::vector<uint8_t> bits;  // rows of packed bits, most significant first; 1 is black
};
// Decodes the first page of an embedded JBIG2 stream (with its global
// segments, when given). False when no page decodes or the decoder would
// need more than maxBytes of memory.
bool decodeJBIG2(const uint8_t* data, size_t size, const uint8_t* globals, size_t globalsSize, Jbig2Bitmap* out,
                 size_t maxBytes);

}  // namespace gfx
