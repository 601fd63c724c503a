// Image sources: the picture that an "image" element's href names, from a
// base64 "data:" URI or from a file (an absolute path, a "file://" URL or a
// path relative to the document's folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/image.h"
#include "gfx/picture.h"

namespace svgscene {

// Largest file read, or data URI payload decoded, for one image.
inline constexpr size_t kMaxImageSourceBytes = size_t(256) << 20;
// Deepest nesting of SVG documents used as images of each other, and most
// documents read for one outermost one.
inline constexpr int kMaxImageDocumentDepth = 3;
inline constexpr int kMaxImageDocuments = 64;

// gzip (or zlib) data inflated, up to maxBytes; empty on error or when it
// inflates to more.
std::vector<uint8_t> inflate_gzip(const uint8_t* data, size_t size, size_t maxBytes = kMaxImageSourceBytes);

// A "data:" URL read as browsers read it: the media type before the first
// ";" (lower case; "text/plain" when there is none), a "base64" parameter in
// any case and place among the others, the body percent-decoded and then,
// for base64, decoded with white space and other characters outside the
// alphabet skipped. What follows a "#" is a fragment, not data. Nullopt when
// it is no data URL, has no comma, or its body is larger than any image read.
struct DataUrl {
  std::string mediaType;
  std::vector<uint8_t> bytes;
};
std::optional<DataUrl> read_data_url(std::string_view href);

// The image the href names, decoded lazily; null when the href is empty or
// not readable, or its bytes are no image. A relative path resolves against
// baseDir only (never the working directory; without a baseDir it does not
// resolve), as written and, when no file is there, as a relative URL
// (percent-decoded, without "?query" or "#fragment"); "file://" URLs are
// read as URLs; other URL schemes are not fetched; only regular files are
// read, up to kMaxImageSourceBytes.
// PNG, JPEG, WebP, GIF and BMP pictures decode to pixels; an SVG document
// (also gzip-compressed) that is well-formed XML and not 0 wide or high
// becomes an SvgImage. A data URL's pictures are known by their bytes
// whatever media type it names, and its SVG by that type or its bytes. A
// document drawn as an image reads the files it names against its own folder
// (one held in a data URL has none, so only absolute paths and file URLs).
gfx::ImageRef decode_image_source(std::string_view href, const std::string& baseDir);

// An SVG document used as an image: its drawing recorded at its own size
// (width × height), drawn as vectors by the image drawer and rasterised at
// that size only where pixels are asked for.
class SvgImage final : public gfx::Image {
 public:
  static gfx::ImageRef Make(gfx::PictureRef picture, int width, int height);
  const gfx::PictureRef& picture() const { return picture_; }
  bool peekPixels(gfx::PixmapView* out) const override;

 private:
  SvgImage(gfx::PictureRef picture, int width, int height);
  gfx::PictureRef picture_;
  mutable gfx::ImageRef raster_;
};

}  // namespace svgscene
