// Image codecs: decoding PNG, JPEG, WebP, GIF, BMP, TIFF and HEIC/HEIF (its
// primary image) from bytes (header first, pixels on demand) and encoding PNG,
// JPEG, TIFF and WebP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/data.h"
#include "gfx/image.h"

namespace gfx {

enum class EncodedFormat { Unknown, PNG, JPEG, WebP, GIF, BMP, TIFF, HEIF };

// Sizes a decoder accepts; anything larger is refused from its header, before
// any pixel memory is allocated.
inline constexpr int kMaxCodecDimension = 65535;
inline constexpr int64_t kMaxCodecPixels = int64_t(1) << 28;  // 1 GiB of ARGB32

enum class AlphaType {
  Premultiplied,    // the gfx pixel format
  Unpremultiplied,  // colour as stored, for re-encoding without loss
};

enum class DecodeResult {
  Success,
  Incomplete,  // the data ended early: what was there is decoded, the rest is transparent
  Error,       // nothing usable (the destination may hold partial rows)
};

// One encoded image. Made from its header alone; decode() produces the pixels.
// A codec is used by one thread at a time.
class Codec {
 public:
  virtual ~Codec() = default;

  // Reads the header. Null when no decoder recognises the bytes, the header is
  // damaged, or the image is larger than the limits above.
  static std::unique_ptr<Codec> MakeFromData(DataRef data);
  static EncodedFormat SniffFormat(const uint8_t* bytes, size_t size);
  // TIFF files hold pages (directories): the count (0 when the bytes are not a
  // readable TIFF) and a codec for one page. MakeFromData gives page 0.
  static int TiffPageCount(const DataRef& data);
  static std::unique_ptr<Codec> MakeTiffPage(DataRef data, int page);

  EncodedFormat format() const { return format_; }
  // Size as displayed: JPEG EXIF orientations 5 to 8 swap the encoded sides.
  int width() const { return orientation_ >= 5 ? encodedHeight_ : encodedWidth_; }
  int height() const { return orientation_ >= 5 ? encodedWidth_ : encodedHeight_; }
  // True when the header proves every pixel opaque.
  bool isOpaque() const { return opaque_; }
  // EXIF orientation 1 to 8 (1 is upright); decode() applies it.
  int orientation() const { return orientation_; }
  // The embedded ICC profile, when the header has one (decode() converts to sRGB).
  const std::vector<uint8_t>& iccProfile() const { return icc_; }
  // Resolution stored in the file (PNG pHYs, JPEG JFIF density or else EXIF
  // resolution, BMP, TIFF), 0 when none.
  double xPixelsPerInch() const { return xPpi_; }
  double yPixelsPerInch() const { return yPpi_; }
  const DataRef& data() const { return data_; }

  // Decodes into ARGB32 rows of width() pixels, height() of them (native
  // 0xAARRGGBB words, premultiplied unless asked otherwise).
  DecodeResult decode(uint32_t* dst, size_t rowBytes, AlphaType alpha = AlphaType::Premultiplied);

 protected:
  Codec(DataRef data, EncodedFormat format) : data_(std::move(data)), format_(format) {}
  // Decodes in the encoded orientation, premultiplied when premultiply_ is
  // set. dst is cleared to transparent first.
  virtual DecodeResult onDecode(uint32_t* dst, size_t rowBytes) = 0;
  bool setSize(int64_t w, int64_t h);  // false when out of limits

  DataRef data_;
  EncodedFormat format_;
  int encodedWidth_ = 0;
  int encodedHeight_ = 0;
  bool opaque_ = false;
  int orientation_ = 1;
  std::vector<uint8_t> icc_;
  bool premultiply_ = true;
  double xPpi_ = 0, yPpi_ = 0;
};

// How many decode() calls have run in this process (for tests and statistics).
uint64_t codecDecodeCount();

// The samples of a JPEG as its frame holds them, without colour management:
// what a PDF DCT filter produces. 1 component is gray, 3 are RGB (converted from
// YCbCr), 4 are CMYK (converted from YCCK); 8 bits each.
struct JpegSamples {
  int width = 0;
  int height = 0;
  int components = 0;
  bool adobe = false;       // an Adobe marker was present: CMYK samples are then stored inverted
  bool incomplete = false;  // the data ended early; missing rows are as the decoder filled them
  std::vector<uint8_t> bytes;  // height rows of width*components bytes
};
// colorTransform: -1 follows the file (its Adobe marker, else YCbCr for 3
// components and none for 4), 0 takes the samples as stored, 1 converts
// YCbCr or YCCK. scaleDenom (1, 2, 4 or 8; others read as 1) decodes at that
// fraction of the size, each side rounded up, for less work and memory. False
// when the data is not a decodable 8-bit JPEG within the size limits.
bool decodeJPEGSamples(const uint8_t* bytes, size_t size, JpegSamples* out, int colorTransform = -1,
                       int scaleDenom = 1);

// ---- Encoding. Sources are premultiplied ARGB32; alpha is unpremultiplied
// (rounded) on the way out. Each answers false (and leaves out empty) on failure.

struct PngEncodeOptions {
  int zlibLevel = 6;        // 0..9
  double pixelsPerInch = 0; // > 0 writes a pHYs chunk
  // False writes every row unfiltered instead of letting libpng try each
  // filter on each row: several times faster, and for pages of text on white
  // (thumbnails) the files are smaller too; photographs grow.
  bool filterRows = true;
};
bool encodePNG(const PixmapView& src, std::vector<uint8_t>* out, const PngEncodeOptions& options = {});

// JPEG has no alpha: the colour is written as it stands premultiplied, that is
// as if composited over black.
struct JpegEncodeOptions {
  int quality = 90;  // 0..100
  double pixelsPerInch = 0;  // > 0 writes the density into the JFIF header
};
bool encodeJPEG(const PixmapView& src, std::vector<uint8_t>* out, const JpegEncodeOptions& options = {});

enum class TiffCompression { None, LZW, Deflate, PackBits };
struct TiffEncodeOptions {
  double xResolution = 72;  // pixels per inch
  double yResolution = 72;
  TiffCompression compression = TiffCompression::LZW;
  // RGB without an alpha sample when every pixel is opaque; RGBA (unassociated) otherwise.
  // With alwaysAlpha every image is RGBA with unassociated alpha, opaque or not.
  bool alwaysAlpha = false;
};
bool encodeTIFF(const PixmapView& src, std::vector<uint8_t>* out, const TiffEncodeOptions& options = {});
// Whether libtiff opened (it is opened at the first TIFF read or written, or
// by this call); when not, the loader's message in *error. Without it every
// TIFF decodes as an unreadable file and every encoder answers false.
bool tiffLibraryOpened(std::string* error = nullptr);

// ---- Encoders fed rows as they come, for pictures drawn in bands: only the
// encoded bytes and one band are ever in memory.

// PNG, always RGBA (8 bits, straight alpha).
class PngRowWriter {
 public:
  // Null for a size PNG cannot hold (each side 1 to 2^31 - 1) or a null out.
  static std::unique_ptr<PngRowWriter> Make(int width, int height, std::vector<uint8_t>* out,
                                            const PngEncodeOptions& options = {});
  ~PngRowWriter();
  // Appends the rows of a premultiplied ARGB32 band of the picture's width.
  // False once a write failed or more rows than the height were given.
  bool writeRows(const PixmapView& rows);
  // Appends rows of straight RGBA bytes (4 a pixel).
  bool writeRGBARows(const uint8_t* rgba, size_t rowBytes, int rows);
  // Ends the file; false unless every row was written.
  bool finish();

 private:
  PngRowWriter() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// TIFF pages (directories) one after another, each fed row by row. The
// memory stream reads back what it wrote: libtiff reads the previous
// directory when it links the next page, and a write-only stream lost every
// page after the first.
class TiffWriter {
 public:
  // Null (and out left empty) when libtiff cannot open the memory file.
  static std::unique_ptr<TiffWriter> Make(std::vector<uint8_t>* out, const TiffEncodeOptions& options = {});
  ~TiffWriter();
  // Starts a page of width × height pixels: RGBA with unassociated alpha when
  // alpha is set, RGB otherwise. False for a size TIFF cannot hold.
  bool beginPage(int width, int height, bool alpha);
  // Rows of straight RGBA bytes (4 a pixel; the alpha byte is dropped on an RGB page).
  bool writeRGBARows(const uint8_t* rgba, size_t rowBytes, int rows);
  // Rows of a premultiplied ARGB32 band, unpremultiplied on the way out.
  bool writeRows(const PixmapView& rows);
  // Ends the page; false unless all its rows were written.
  bool endPage();
  // Ends the file; false when no page was written or a write failed.
  bool finish();

 private:
  TiffWriter() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Several premultiplied pages into one TIFF file, each RGBA with unassociated alpha.
bool encodeMultiPageTIFF(const std::vector<PixmapView>& pages, std::vector<uint8_t>* out,
                         const TiffEncodeOptions& options = {});

struct WebpEncodeOptions {
  float quality = 80;  // 0..100
  bool lossless = false;
};
bool encodeWebP(const PixmapView& src, std::vector<uint8_t>* out, const WebpEncodeOptions& options = {});

}  // namespace gfx
