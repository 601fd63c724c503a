// PNG through libpng: decoding (all colour types and depths, interlace, tRNS,
// embedded ICC profiles) and encoding.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>

#include "gfx/codec_png_bands.h"
#include "gfx/codec_priv.h"

namespace gfx {
namespace {

struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t pos;
};

void readFn(png_structp png, png_bytep out, size_t n) {
  Reader* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->pos + n > r->size || r->pos + n < r->pos) png_error(png, "truncated");
  std::memcpy(out, r->bytes + r->pos, n);
  r->pos += n;
}

// Largest block libpng may allocate. Its own allocations for a valid file stay
// far below: chunk buffers and inflated text or profiles are held to its 8 MB
// chunk limit, rows of the widest image take half a megabyte. Yet libpng
// 1.6.39 still gives an ancillary chunk over that limit a buffer of its
// declared size and clears it: a 300-byte file asked for 1.6 GB. Refused, the
// chunk is skipped with a warning.
constexpr png_alloc_size_t kMaxPngAllocation = png_alloc_size_t(16) << 20;

png_voidp mallocFn(png_structp, png_alloc_size_t n) {
  return n <= kMaxPngAllocation ? std::malloc(n) : nullptr;
}
void freeFn(png_structp, png_voidp p) { std::free(p); }

void errorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warningFn(png_structp, png_const_charp) {}

// Owns one read struct and its info.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Reader reader{};
  explicit PngRead(const Data& d) {
    reader = {d.bytes(), d.size(), 0};
    png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warningFn, nullptr, mallocFn,
                                   freeFn);
    if (png) info = png_create_info_struct(png);
    if (png && info) {
      png_set_read_fn(png, &reader, readFn);
      png_set_user_limits(png, kMaxCodecDimension, kMaxCodecDimension);
      // Damaged CRCs in ancillary chunks should not lose the picture.
      png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    }
  }
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  bool ok() const { return png && info; }
};

class PngCodec final : public Codec {
 public:
  explicit PngCodec(DataRef d) : Codec(std::move(d), EncodedFormat::PNG) {}

  bool readHeader() {
    PngRead r(*data_);
    if (!r.ok()) return false;
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!setSize(w, h)) return false;
    opaque_ = !(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
      xPpi_ = xppm * 0.0254;
      yPpi_ = yppm * 0.0254;
    }
    if (png_get_valid(r.png, r.info, PNG_INFO_iCCP)) {
      png_charp name = nullptr;
      int compression = 0;
      png_bytep profile = nullptr;
      png_uint_32 len = 0;
      if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &len) && profile && len)
        icc_.assign(profile, profile + len);
    }
    return true;
  }

 protected:
  // Decodes through libpng's progressive reader, which hands over every row
  // the data holds and simply stops where the data ends.
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    PngRead r(*data_);
    if (!r.ok()) return DecodeResult::Error;
    Push push{this, reinterpret_cast<uint8_t*>(dst), rowBytes};
    Push* const p = &push;  // the struct lives in memory, so a longjmp sees its fields
    png_set_progressive_read_fn(r.png, p, infoCallback, rowCallback, endCallback);
    if (!setjmp(png_jmpbuf(r.png))) {
      png_process_data(r.png, r.info, const_cast<png_bytep>(data_->bytes()), data_->size());
    }
    if (p->failed) return DecodeResult::Error;
    // The end of the file can come after image data that stopped short
    // (libpng only warns): complete means the image's last row arrived.
    if (p->done && isLastRow(p->interlaced, p->lastPass, p->lastY)) {
      finish(p->base, rowBytes, encodedHeight_);
      return DecodeResult::Success;
    }
    if (p->rows == 0) return DecodeResult::Error;
    finish(p->base, rowBytes, p->interlaced ? encodedHeight_ : p->rows);
    return DecodeResult::Incomplete;
  }

 private:
  struct Push {
    PngCodec* codec;
    uint8_t* base;
    size_t rowBytes;
    int rows = 0;  // rows of the first (or only) pass that arrived
    int lastPass = -1, lastY = -1;  // the row that arrived last
    bool interlaced = false;
    bool done = false;
    bool failed = false;
  };

  static void infoCallback(png_structp png, png_infop info) {
    Push* p = static_cast<Push*>(png_get_progressive_ptr(png));
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    if (static_cast<int>(w) != p->codec->encodedWidth_ || static_cast<int>(h) != p->codec->encodedHeight_) {
      p->failed = true;
      png_error(png, "size changed");
    }
    png_set_expand(png);  // palette to RGB, low-bit gray to 8 bits, tRNS to alpha
    if (depth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // A gAMA chunk alone (no ICC profile, no sRGB chunk) re-encodes the colour for sRGB.
    double gamma = 0;
    if (!png_get_valid(png, info, PNG_INFO_iCCP) && !png_get_valid(png, info, PNG_INFO_sRGB) &&
        png_get_gAMA(png, info, &gamma) && gamma > 0.01 && gamma < 100 && std::abs(gamma - 0.45455) > 0.01)
      png_set_gamma(png, PNG_DEFAULT_sRGB, gamma);
    p->interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) {
      p->failed = true;
      png_error(png, "unexpected row size");
    }
  }

  static void rowCallback(png_structp png, png_bytep row, png_uint_32 y, int pass) {
    Push* p = static_cast<Push*>(png_get_progressive_ptr(png));
    if (!row || static_cast<int>(y) >= p->codec->encodedHeight_) return;
    uint8_t* out = p->base + p->rowBytes * y;
    if (p->interlaced) png_progressive_combine_row(png, out, row);
    else std::memcpy(out, row, static_cast<size_t>(p->codec->encodedWidth_) * 4);
    if (pass == 0) p->rows = std::max(p->rows, static_cast<int>(y) + 1);
    p->lastPass = pass;
    p->lastY = static_cast<int>(y);
  }

  // The last row libpng hands over: of the only pass, or of the last of
  // Adam7's passes that has pixels: pass 6 (the odd rows) for images two or
  // more rows high, else pass 5 (the odd columns), else pass 0.
  bool isLastRow(bool interlaced, int pass, int y) const {
    const int h = encodedHeight_;
    if (!interlaced) return pass == 0 && y == h - 1;
    if (h >= 2) return pass == 6 && y == ((h - 1) % 2 == 1 ? h - 1 : h - 2);
    return pass == (encodedWidth_ >= 2 ? 5 : 0) && y == 0;
  }

  static void endCallback(png_structp png, png_infop) {
    static_cast<Push*>(png_get_progressive_ptr(png))->done = true;
  }

  void finish(uint8_t* base, size_t rowBytes, int rows) {
    if (!icc_.empty()) codec_detail::rgbaRowsToSRGB(icc_, base, encodedWidth_, rows, rowBytes);
    for (int y = 0; y < rows; ++y) codec_detail::rgbaRowToArgb(base + rowBytes * y, encodedWidth_, premultiply_);
  }
};

void writeFn(png_structp png, png_bytep bytes, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + n);
}
void flushFn(png_structp) {}

}  // namespace

namespace codec_detail {
std::unique_ptr<Codec> makePngCodec(DataRef data) {
  auto c = std::make_unique<PngCodec>(std::move(data));
  if (!c->readHeader()) return nullptr;
  return c;
}
}  // namespace codec_detail

namespace codec_detail {
bool encodePngRoad(const PixmapView& src, std::vector<uint8_t>* out, const PngEncodeOptions& options,
                   int bandThreads) {
  if (!out) return false;
  out->clear();
  if (src.isEmpty() || src.rowBytes < static_cast<size_t>(src.width) * 4) return false;
  const bool opaque = codec_detail::pixmapIsOpaque(src);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warningFn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(static_cast<size_t>(src.width) * 4);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    out->clear();
    return false;
  }
  png_set_write_fn(png, out, writeFn, flushFn);
  const int level = options.zlibLevel < 0 ? 0 : options.zlibLevel > 9 ? 9 : options.zlibLevel;
  png_set_compression_level(png, level);
  if (!options.filterRows) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(src.width), static_cast<png_uint_32>(src.height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options.pixelsPerInch > 0) {
    auto ppm = static_cast<png_uint_32>(std::lround(options.pixelsPerInch / 0.0254));
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  // The rows in libpng's own form, one at a time into the bands' buffer or
  // into libpng.
  const auto convert = [&](int y, uint8_t* d) {
    const uint32_t* s = src.row(y);
    if (opaque) {  // nothing to unpremultiply
      for (int x = 0; x < src.width; ++x, d += 3) {
        d[0] = uint8_t(s[x] >> 16);
        d[1] = uint8_t(s[x] >> 8);
        d[2] = uint8_t(s[x]);
      }
    } else {
      for (int x = 0; x < src.width; ++x, d += 4) codec_detail::unpremulToRGBA(s[x], d);
    }
  };
  if (bandThreads >= 0) {  // the chunks before the image data are written: the rest is the bands'
    png_destroy_write_struct(&png, &info);
    PngBandEncoder bands(src.width, src.height, opaque ? 3 : 4, level, options.filterRows, bandThreads);
    for (int y = 0; y < src.height; ++y) {
      convert(y, bands.beginRow());
      bands.endRow();
    }
    if (!bands.finish(out)) {
      out->clear();
      return false;
    }
    return true;
  }
  for (int y = 0; y < src.height; ++y) {
    convert(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace codec_detail

bool encodePNG(const PixmapView& src, std::vector<uint8_t>* out, const PngEncodeOptions& options) {
  const int channels = !src.isEmpty() && codec_detail::pixmapIsOpaque(src) ? 3 : 4;
  return codec_detail::encodePngRoad(src, out, options,
                                     codec_detail::pngBandsPay(src.width, src.height, channels) ? 0 : -1);
}

struct PngRowWriter::Impl {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t>* out = nullptr;
  std::vector<uint8_t> row;
  int width = 0, height = 0, written = 0;
  bool failed = false;
  // Large pictures: the image data goes through the bands (libpng wrote the
  // chunks before it).
  std::unique_ptr<codec_detail::PngBandEncoder> bands;
  ~Impl() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

std::unique_ptr<PngRowWriter> PngRowWriter::Make(int width, int height, std::vector<uint8_t>* out,
                                                 const PngEncodeOptions& options) {
  if (!out || width <= 0 || height <= 0) return nullptr;
  out->clear();
  std::unique_ptr<PngRowWriter> w(new PngRowWriter());
  w->impl_ = std::make_unique<Impl>();
  Impl& m = *w->impl_;
  m.out = out;
  m.width = width;
  m.height = height;
  m.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warningFn);
  if (!m.png) return nullptr;
  m.info = png_create_info_struct(m.png);
  if (!m.info) return nullptr;
  m.row.resize(static_cast<size_t>(width) * 4);
  if (setjmp(png_jmpbuf(m.png))) {
    out->clear();
    return nullptr;
  }
  png_set_write_fn(m.png, out, writeFn, flushFn);
  png_set_compression_level(m.png, options.zlibLevel < 0 ? 0 : options.zlibLevel > 9 ? 9 : options.zlibLevel);
  if (!options.filterRows) png_set_filter(m.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(m.png, m.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options.pixelsPerInch > 0 && std::isfinite(options.pixelsPerInch)) {
    auto ppm = static_cast<png_uint_32>(std::lround(std::min(options.pixelsPerInch / 0.0254, 2e9)));
    png_set_pHYs(m.png, m.info, ppm, ppm, PNG_RESOLUTION_METER);
  }
  png_write_info(m.png, m.info);
  if (codec_detail::pngBandsPay(width, height, 4)) {
    const int level = options.zlibLevel < 0 ? 0 : options.zlibLevel > 9 ? 9 : options.zlibLevel;
    m.bands = std::make_unique<codec_detail::PngBandEncoder>(width, height, 4, level, options.filterRows);
  }
  return w;
}

PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::writeRows(const PixmapView& rows) {
  Impl& m = *impl_;
  if (m.failed || rows.isEmpty() || rows.width != m.width || rows.height > m.height - m.written ||
      rows.rowBytes < static_cast<size_t>(rows.width) * 4) {
    m.failed = true;
    return false;
  }
  if (setjmp(png_jmpbuf(m.png))) {
    m.failed = true;
    return false;
  }
  for (int y = 0; y < rows.height; ++y) {
    const uint32_t* s = rows.row(y);
    uint8_t* d = m.bands ? m.bands->beginRow() : m.row.data();
    for (int x = 0; x < rows.width; ++x) codec_detail::unpremulToRGBA(s[x], d + 4 * x);
    if (m.bands) m.bands->endRow();
    else png_write_row(m.png, m.row.data());
  }
  m.written += rows.height;
  return true;
}

bool PngRowWriter::writeRGBARows(const uint8_t* rgba, size_t rowBytes, int rows) {
  Impl& m = *impl_;
  if (m.failed || !rgba || rows < 0 || rows > m.height - m.written || rowBytes < static_cast<size_t>(m.width) * 4) {
    m.failed = true;
    return false;
  }
  if (setjmp(png_jmpbuf(m.png))) {
    m.failed = true;
    return false;
  }
  for (int y = 0; y < rows; ++y) {
    const uint8_t* r = rgba + rowBytes * static_cast<size_t>(y);
    if (m.bands) {
      std::memcpy(m.bands->beginRow(), r, static_cast<size_t>(m.width) * 4);
      m.bands->endRow();
    } else {
      png_write_row(m.png, const_cast<uint8_t*>(r));
    }
  }
  m.written += rows;
  return true;
}

bool PngRowWriter::finish() {
  Impl& m = *impl_;
  if (m.failed || m.written != m.height) {
    m.failed = true;
    return false;
  }
  if (m.bands) {
    m.failed = true;  // nothing more may be written
    return m.bands->finish(m.out);
  }
  if (setjmp(png_jmpbuf(m.png))) {
    m.failed = true;
    return false;
  }
  png_write_end(m.png, m.info);
  m.failed = true;  // nothing more may be written
  return true;
}

}  // namespace gfx
