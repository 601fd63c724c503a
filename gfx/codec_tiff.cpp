// TIFF through libtiff, read from and written to memory (no temporary files):
// decoding any page libtiff's RGBA reader handles, and encoding.
//
// libtiff is opened at the first TIFF read or written (platform/core/
// shared_library.h), never linked: a launch does not load it, nor LERC, JBIG
// and libdeflate behind it. Without the library every TIFF is one that cannot
// be read or written (tiffLibraryOpened answers the loader's message).
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/codec_priv.h"
#include "gfx/color_profile.h"
#include "platform/core/shared_library.h"

namespace gfx {
namespace {

// One list drives both the members of TiffFunctions and their lookup in tiffTable(), so the two
// can't drift apart. A libtiff call made anywhere below needs its name here first, or tiff() has
// no such member.
#define VXM_TIFF_FUNCTIONS(X)                                                                                   \
  X(TIFFClientOpenExt) X(TIFFClose) X(TIFFDefaultStripSize) X(TIFFGetField) X(TIFFGetFieldDefaulted)          \
  X(TIFFNumberOfDirectories) X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR) \
  X(TIFFOpenOptionsSetMaxSingleMemAlloc) X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFRGBAImageOK)            \
  X(TIFFReadRGBAImageOriented) X(TIFFSetDirectory) X(TIFFSetField) X(TIFFWriteDirectory) X(TIFFWriteScanline)

struct TiffFunctions {
// The pointer types come from the declarations in tiffio.h, so calls through the table are checked
// against the same signatures as direct ones, although nothing is linked.
#define VXM_TIFF_MEMBER(name) decltype(::name)* name = nullptr;
  VXM_TIFF_FUNCTIONS(VXM_TIFF_MEMBER)
#undef VXM_TIFF_MEMBER
};

// The table is a function-local static, so it is built at the first call and shared by every
// reader and writer after that. Callers ask opened() before they use tiff(), because the pointers
// in TiffFunctions start out null.
const platform::FunctionTable<TiffFunctions>& tiffTable() {
  // libtiff 4's file name since 4.5 (TIFFOpenOptions came with 4.5).
  static const platform::FunctionTable<TiffFunctions> table(
      "libtiff", "libtiff.so.6", [](const platform::SharedLibrary& library, TiffFunctions& f, std::string* error) {
#define VXM_TIFF_TAKE(name) VXM_TAKE_FUNCTION(library, f, error, name, name)
        VXM_TIFF_FUNCTIONS(VXM_TIFF_TAKE)
#undef VXM_TIFF_TAKE
        return true;
      });
  return table;
}
#undef VXM_TIFF_FUNCTIONS

// The functions, called only once a file was opened through them (TiffReader, TiffWriter::Make).
const TiffFunctions& tiff() { return tiffTable().functions(); }

// The growing output file behind a TiffWriter. The vector belongs to the caller and must outlive
// the open TIFF handle, since libtiff writes through this pointer even while closing.
struct MemStream {
  std::vector<uint8_t>* out;
  size_t pos = 0;
};

// libtiff reads back what it wrote when it links a further directory (pages).
tsize_t readProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* s = static_cast<MemStream*>(h);
  if (size < 0 || s->pos >= s->out->size()) return 0;
  const size_t n = std::min(static_cast<size_t>(size), s->out->size() - s->pos);
  std::memcpy(buf, s->out->data() + s->pos, n);
  s->pos += n;
  return static_cast<tsize_t>(n);
}

// Overwrites inside the file and grows it only past the end: with 100 bytes held and pos 90, a
// write of 20 resizes to 110, while a write of 4 at pos 4 leaves the size alone. libtiff relies on
// this to patch offsets it wrote earlier.
tsize_t writeProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* s = static_cast<MemStream*>(h);
  if (size < 0) return -1;
  size_t n = static_cast<size_t>(size);
  if (s->pos + n > s->out->size()) s->out->resize(s->pos + n);
  std::memcpy(s->out->data() + s->pos, buf, n);
  s->pos += n;
  return size;
}

// The offset type is unsigned, so it is cast back to signed to let a relative seek go backwards. A
// target before the start is refused with -1 and leaves pos as it was.
toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<MemStream*>(h);
  int64_t base = whence == SEEK_CUR ? int64_t(s->pos) : whence == SEEK_END ? int64_t(s->out->size()) : 0;
  int64_t to = base + static_cast<int64_t>(off);
  if (to < 0) return static_cast<toff_t>(-1);
  s->pos = static_cast<size_t>(to);
  // Seeking past the end fills the gap with zero bytes at once, so pos never exceeds the size
  // after a seek and sizeProc counts the gap.
  if (s->pos > s->out->size()) s->out->resize(s->pos);
  return static_cast<toff_t>(s->pos);
}

// Nothing to close: the bytes belong to the caller in both directions, so the reader and the
// writer share this procedure.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<toff_t>(static_cast<MemStream*>(h)->out->size()); }
// Answering 0 says that no mapping is available, which makes libtiff go through the read
// procedure.
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}

// Returning 1 marks the message as handled, so libtiff does not pass it on to its global handlers.
// Failures reach this code through return values alone.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Read-only stream over the encoded bytes.
struct ReadStream {
  const uint8_t* bytes;
  size_t size;
  size_t pos = 0;
};

// A short count, or 0 at or past the end, is how a cut file shows itself to libtiff; rsSeek may
// leave pos beyond size, so the test comes before the subtraction.
tsize_t rsRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<ReadStream*>(h);
  if (n <= 0 || s->pos >= s->size) return 0;
  size_t take = std::min(static_cast<size_t>(n), s->size - s->pos);
  std::memcpy(buf, s->bytes + s->pos, take);
  s->pos += take;
  return static_cast<tsize_t>(take);
}
tsize_t rsWrite(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t rsSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<ReadStream*>(h);
  uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  uint64_t to = base + off;
  // A backward seek relies on unsigned wraparound: base 100 with an offset of -20 gives 80. This
  // test refuses the case where the step is larger than base, which would otherwise wrap to a huge
  // position.
  if (whence != SEEK_SET && static_cast<int64_t>(off) < 0 && uint64_t(-static_cast<int64_t>(off)) > base)
    return static_cast<toff_t>(-1);
  s->pos = static_cast<size_t>(std::min<uint64_t>(to, SIZE_MAX));
  return static_cast<toff_t>(s->pos);
}
toff_t rsSize(thandle_t h) { return static_cast<toff_t>(static_cast<ReadStream*>(h)->size); }

// One open TIFF over the bytes, closed with the object.
struct TiffReader {
  // The handle keeps the address of this member, so a TiffReader must stay where it was built for
  // as long as tif is open.
  ReadStream stream;
  TIFF* tif = nullptr;
  explicit TiffReader(const Data& d) : stream{d.bytes(), d.size()} {
    // Without the library tif stays null, the same state as a file libtiff refuses, so users of
    // the class test tif alone.
    if (!tiffTable().opened(nullptr)) return;
    TIFFOpenOptions* opts = tiff().TIFFOpenOptionsAlloc();
    tiff().TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
    tiff().TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
    // Caps any single allocation by libtiff at 1 GiB, so a small file that declares enormous
    // strips or tags fails to read instead of claiming that memory.
    tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(1) << 30);
    // "m": never memory-map (the client procs already read from memory).
    tif = tiff().TIFFClientOpenExt("memory", "rm", &stream, rsRead, rsWrite, rsSeek, closeProc, rsSize, mapProc,
                                   unmapProc, opts);
    tiff().TIFFOpenOptionsFree(opts);
  }
  ~TiffReader() {
    if (tif) tiff().TIFFClose(tif);
  }
};

// Converts a stored resolution to pixels per inch: 100 per centimetre becomes 254. Zero stands for
// unknown and covers NaN, infinity, values not above zero and files without an absolute unit. The
// negated comparison is what catches NaN.
double toPpi(float v, uint16_t unit) {
  if (!(v > 0) || !std::isfinite(v)) return 0;
  return unit == RESUNIT_CENTIMETER ? v * 2.54 : unit == RESUNIT_INCH ? v : 0;
}

// Holds no libtiff state between calls: readHeader() and onDecode() each open their own TiffReader
// over data_ and select page_ again, because a fresh handle starts at the first directory.
class TiffCodec final : public Codec {
 public:
  TiffCodec(DataRef d, int page) : Codec(std::move(d), EncodedFormat::TIFF), page_(page) {}

  bool readHeader() {
    TiffReader r(*data_);
    if (!r.tif || !tiff().TIFFSetDirectory(r.tif, static_cast<tdir_t>(page_))) return false;
    uint32_t w = 0, h = 0;
    if (!tiff().TIFFGetField(r.tif, TIFFTAG_IMAGEWIDTH, &w) || !tiff().TIFFGetField(r.tif, TIFFTAG_IMAGELENGTH, &h))
      return false;
    if (!setSize(w, h)) return false;
    char emsg[1024];
    // Asks in advance whether the RGBA reader can handle this page's layout, so an unsupported one
    // is refused here and not at decode time. The message buffer is required by the call; its text
    // is dropped.
    if (!tiff().TIFFRGBAImageOK(r.tif, emsg)) return false;
    uint16_t extra = 0;
    uint16_t* types = nullptr;
    tiff().TIFFGetFieldDefaulted(r.tif, TIFFTAG_EXTRASAMPLES, &extra, &types);
    // Any extra sample counts as possible alpha, whatever its declared type, so opaque_ is true
    // only for pages with none.
    opaque_ = extra == 0;
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    tiff().TIFFGetFieldDefaulted(r.tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (tiff().TIFFGetField(r.tif, TIFFTAG_XRESOLUTION, &xr)) xPpi_ = toPpi(xr, unit);
    if (tiff().TIFFGetField(r.tif, TIFFTAG_YRESOLUTION, &yr)) yPpi_ = toPpi(yr, unit);
    uint32_t iccLen = 0;
    void* icc = nullptr;
    // The profile bytes belong to the handle, so they are copied into icc_ before r closes at the
    // end of this function.
    if (tiff().TIFFGetField(r.tif, TIFFTAG_ICCPROFILE, &iccLen, &icc) && icc && iccLen)
      icc_.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLen);
    return true;
  }

 protected:
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    TiffReader r(*data_);
    if (!r.tif || !tiff().TIFFSetDirectory(r.tif, static_cast<tdir_t>(page_))) return DecodeResult::Error;
    const int w = encodedWidth_, h = encodedHeight_;
    std::vector<uint32_t> raster;
    try {
      // The raster takes four bytes a pixel on top of dst, and its size comes from the file, so
      // running out of memory is answered as a decode error. The zero fill makes pixels libtiff
      // never reaches transparent.
      raster.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
      return DecodeResult::Error;
    }
    // libtiff answers R, G, B, A bytes (associated alpha), rows from the top.
    // Associated alpha stored in the file comes as it is: a colour above its
    // alpha is not valid premultiplied colour and is held to the alpha.
    const int ok = tiff().TIFFReadRGBAImageOriented(r.tif, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                    raster.data(), ORIENTATION_TOPLEFT, 0);
    // The loop runs even when ok is 0: the last argument of the read asks libtiff to carry on
    // after errors, so whatever was decoded is still delivered and the result is Incomplete.
    for (int y = 0; y < h; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + rowBytes * y);
      const uint32_t* s = raster.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const uint32_t v = s[x];
        const uint32_t a = TIFFGetA(v);
        // Example of the limit: alpha 100 with red 180 gives red 100. The division in
        // unpremulToRGBA then yields 255 at most.
        const uint32_t rr = std::min<uint32_t>(TIFFGetR(v), a), g = std::min<uint32_t>(TIFFGetG(v), a),
                       b = std::min<uint32_t>(TIFFGetB(v), a);
        uint32_t px = a << 24 | rr << 16 | g << 8 | b;
        // Opaque pixels are the same in both forms and skip the division. Otherwise alpha 128 with
        // red 64 becomes red (64 * 255 + 64) / 128 = 128.
        if (!premultiply_ && a != 255) {
          uint8_t rgba[4];
          codec_detail::unpremulToRGBA(px, rgba);
          px = a << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
        }
        row[x] = px;
      }
    }
    // Runs last because convertRows works on the finished ARGB words in dst, in whichever alpha
    // form premultiply_ chose.
    if (!icc_.empty()) convertRows(dst, rowBytes);
    return ok ? DecodeResult::Success : DecodeResult::Incomplete;
  }

  // Applies an embedded RGB profile: rows go through it unpremultiplied.
  void convertRows(uint32_t* dst, size_t rowBytes) {
    ColorProfileRef p = ColorProfile::MakeFromICC(icc_.data(), icc_.size());
    // Without a usable RGB profile the pixels stay as decoded, and the image still counts as read.
    if (!p || p->model() != ColorModel::RGB) return;
    auto t = ColorTransform::Make(*p, PixelLayout::RGBA8, *ColorProfile::SRGB(), PixelLayout::RGBA8);
    if (!t) return;
    const int w = encodedWidth_;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * 4);
    for (int y = 0; y < encodedHeight_; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + rowBytes * y);
      for (int x = 0; x < w; ++x) {
        const uint32_t v = row[x];
        if (premultiply_) {
          codec_detail::unpremulToRGBA(v, &rgba[x * 4]);
        } else {
          rgba[x * 4] = uint8_t(v >> 16), rgba[x * 4 + 1] = uint8_t(v >> 8), rgba[x * 4 + 2] = uint8_t(v);
          rgba[x * 4 + 3] = uint8_t(v >> 24);
        }
      }
      t->apply(rgba.data(), rgba.data(), static_cast<size_t>(w));
      // Packs the transformed bytes back into words inside the same buffer, restoring the alpha
      // form the row had before the copy over it.
      codec_detail::rgbaRowToArgb(rgba.data(), w, premultiply_);
      std::memcpy(row, rgba.data(), static_cast<size_t>(w) * 4);
    }
  }

 private:
  int page_;
};

}  // namespace

namespace codec_detail {
// Answers null unless the header of the page was read, so a codec handed out has its size and
// format checked already.
std::unique_ptr<Codec> makeTiffCodec(DataRef data, int page) {
  auto c = std::make_unique<TiffCodec>(std::move(data), page);
  if (!c->readHeader()) return nullptr;
  return c;
}

int tiffPageCount(const DataRef& data) {
  TiffReader r(*data);
  if (!r.tif) return 0;
  // libtiff counts a directory only when the offset of the next one can be
  // read; the last directory of a cut file can lack it and still be whole.
  // Such a page is counted when it opens.
  const tdir_t counted = tiff().TIFFNumberOfDirectories(r.tif);
  // Directory indexes start at 0, so index counted is the one just after those counted: with 2
  // counted, index 2 is tried and, if it opens, the answer is 3. The limit keeps the sum within
  // int.
  const bool oneMore = counted < tdir_t(INT32_MAX) && tiff().TIFFSetDirectory(r.tif, counted);
  return static_cast<int>(counted) + (oneMore ? 1 : 0);
}
}  // namespace codec_detail

bool tiffLibraryOpened(std::string* error) { return tiffTable().opened(error); }

// The state of one output file. A page goes through beginPage, rows until written equals height,
// then endPage; failed is sticky and blocks everything after it. The TIFF handle points at stream,
// which is why this lives on the heap and does not move with the writer.
struct TiffWriter::Impl {
  TIFF* tif = nullptr;
  MemStream stream{nullptr, 0};
  TiffEncodeOptions options;
  std::vector<uint8_t> row;
  int width = 0, height = 0, written = 0, spp = 0;
  bool open = false, failed = false;
  int pages = 0;
  // Covers a writer dropped without finish(). Closing can still write to the caller's vector, so
  // that vector must be alive here; finish() nulls tif to prevent a second close.
  ~Impl() {
    if (tif) tiff().TIFFClose(tif);
  }
};

std::unique_ptr<TiffWriter> TiffWriter::Make(std::vector<uint8_t>* out, const TiffEncodeOptions& options) {
  if (!out) return nullptr;
  // Cleared before the library is even tried, so a failure here leaves no old bytes in out.
  out->clear();
  if (!tiffTable().opened(nullptr)) return nullptr;
  std::unique_ptr<TiffWriter> w(new TiffWriter());
  w->impl_ = std::make_unique<Impl>();
  Impl& m = *w->impl_;
  m.stream.out = out;
  m.options = options;
  TIFFOpenOptions* opts = tiff().TIFFOpenOptionsAlloc();
  tiff().TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
  tiff().TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
  // Files over 4 GB need BigTIFF ("w8"); the classic form serves everything else.
  m.tif = tiff().TIFFClientOpenExt("memory", "w", &m.stream, readProc, writeProc, seekProc, closeProc, sizeProc,
                                   mapProc, unmapProc, opts);
  tiff().TIFFOpenOptionsFree(opts);
  if (!m.tif) return nullptr;
  return w;
}

TiffWriter::~TiffWriter() = default;

bool TiffWriter::beginPage(int width, int height, bool alpha) {
  Impl& m = *impl_;
  // These refusals do not set failed: a bad size or a page already open leaves the writer usable,
  // whereas a tag libtiff rejects further down ends it.
  if (m.failed || m.open || width <= 0 || height <= 0) return false;
  uint16_t compression = COMPRESSION_NONE;
  switch (m.options.compression) {
    case TiffCompression::None: compression = COMPRESSION_NONE; break;
    case TiffCompression::LZW: compression = COMPRESSION_LZW; break;
    case TiffCompression::Deflate: compression = COMPRESSION_ADOBE_DEFLATE; break;
    case TiffCompression::PackBits: compression = COMPRESSION_PACKBITS; break;
  }
  // Zero, negative, NaN and infinite resolutions become 72, and larger values stop at 1e9 so that
  // the cast to float stays in range.
  auto res = [](double v) { return static_cast<float>(v > 0 && std::isfinite(v) ? std::min(v, 1e9) : 72); };
  TIFF* tif = m.tif;
  m.spp = alpha ? 4 : 3;
  // Each page sets all its tags anew, since TIFFWriteDirectory in endPage() starts an empty
  // directory. The chain stops at the first tag refused.
  bool ok = tiff().TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
            tiff().TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
            tiff().TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
            tiff().TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, m.spp) &&
            tiff().TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            tiff().TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            tiff().TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            tiff().TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
            tiff().TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            tiff().TIFFSetField(tif, TIFFTAG_XRESOLUTION, res(m.options.xResolution)) &&
            tiff().TIFFSetField(tif, TIFFTAG_YRESOLUTION, res(m.options.yResolution));
  if (ok && alpha) {
    // Declares the fourth sample as unassociated alpha, matching the unpremultiplied bytes that
    // writeRows() produces.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    ok = tiff().TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // The predictor tag belongs to the LZW and Deflate codecs and is known to libtiff only after the
  // compression was set, so this must follow the chain above.
  if (ok && (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE))
    ok = tiff().TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // The default strip height is worked out from the bytes in a row, so width, sample count and
  // depth must be set by now.
  if (ok) ok = tiff().TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, tiff().TIFFDefaultStripSize(tif, 0));
  if (!ok) {
    m.failed = true;
    return false;
  }
  m.width = width;
  m.height = height;
  m.written = 0;
  m.open = true;
  m.row.assign(static_cast<size_t>(width) * m.spp, 0);
  return true;
}

bool TiffWriter::writeRGBARows(const uint8_t* rgba, size_t rowBytes, int rows) {
  Impl& m = *impl_;
  // Comparing with the rows left, not with written + rows, avoids overflow. Any refusal here marks
  // the whole file as failed, so finish() won't hand out a file with missing rows; zero rows is
  // accepted and does nothing.
  if (m.failed || !m.open || !rgba || rows < 0 || rows > m.height - m.written ||
      rowBytes < static_cast<size_t>(m.width) * 4) {
    m.failed = true;
    return false;
  }
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = rgba + rowBytes * static_cast<size_t>(y);
    if (m.spp == 4) {
      // Rows are copied even when no byte is dropped, because libtiff may alter the scanline
      // buffer while applying the predictor, and the caller's rows are const.
      std::memcpy(m.row.data(), s, m.row.size());
    } else {
      uint8_t* d = m.row.data();
      for (int x = 0; x < m.width; ++x, d += 3, s += 4) std::memcpy(d, s, 3);
    }
    if (tiff().TIFFWriteScanline(m.tif, m.row.data(), static_cast<uint32_t>(m.written), 0) != 1) {
      m.failed = true;
      return false;
    }
    ++m.written;
  }
  return true;
}

bool TiffWriter::writeRows(const PixmapView& rows) {
  Impl& m = *impl_;
  // The width must match the open page, as one line is converted at a time to this width. Whether
  // a page is open and has room for the row is checked by writeRGBARows().
  if (rows.isEmpty() || rows.width != m.width || rows.rowBytes < static_cast<size_t>(rows.width) * 4) {
    m.failed = true;
    return false;
  }
  std::vector<uint8_t> line(static_cast<size_t>(rows.width) * 4);
  for (int y = 0; y < rows.height; ++y) {
    const uint32_t* s = rows.row(y);
    for (int x = 0; x < rows.width; ++x) codec_detail::unpremulToRGBA(s[x], line.data() + size_t(x) * 4);
    if (!writeRGBARows(line.data(), line.size(), 1)) return false;
  }
  return true;
}

bool TiffWriter::endPage() {
  Impl& m = *impl_;
  // A page is written only when complete; a short one fails the file. The directory call comes
  // last in the test, so it never runs for a page that breaks the rules.
  if (m.failed || !m.open || m.written != m.height || tiff().TIFFWriteDirectory(m.tif) != 1) {
    m.failed = true;
    return false;
  }
  m.open = false;
  ++m.pages;
  return true;
}

bool TiffWriter::finish() {
  Impl& m = *impl_;
  // Decided before the state below is overwritten: at least one page ended, none still open and
  // nothing failed.
  const bool ok = !m.failed && !m.open && m.pages > 0;
  tiff().TIFFClose(m.tif);
  m.tif = nullptr;
  m.failed = true;
  // The clear follows the close, since closing may itself write and would put bytes back into an
  // emptied vector.
  if (!ok) m.stream.out->clear();
  return ok;
}

bool encodeTIFF(const PixmapView& src, std::vector<uint8_t>* out, const TiffEncodeOptions& options) {
  if (!out) return false;
  out->clear();
  if (src.isEmpty() || src.rowBytes < static_cast<size_t>(src.width) * 4) return false;
  // An image whose pixels all have alpha 255 is stored with three samples a pixel, unless the
  // options ask for alpha regardless.
  const bool alpha = options.alwaysAlpha || !codec_detail::pixmapIsOpaque(src);
  std::unique_ptr<TiffWriter> w = TiffWriter::Make(out, options);
  if (!w) return false;
  const bool ok = w->beginPage(src.width, src.height, alpha) && w->writeRows(src) && w->endPage();
  // finish() stands first so that it runs even when a step failed; with the operands swapped, a
  // failure would skip it.
  return w->finish() && ok;
}

bool encodeMultiPageTIFF(const std::vector<PixmapView>& pages, std::vector<uint8_t>* out,
                         const TiffEncodeOptions& options) {
  if (!out) return false;
  out->clear();
  if (pages.empty()) return false;
  std::unique_ptr<TiffWriter> w = TiffWriter::Make(out, options);
  if (!w) return false;
  bool ok = true;
  for (const PixmapView& p : pages) {
    if (p.isEmpty() || p.rowBytes < static_cast<size_t>(p.width) * 4) ok = false;
    // Every page gets four samples, without the opacity scan encodeTIFF makes. The leading ok
    // keeps an empty or badly strided pixmap from reaching the writer.
    ok = ok && w->beginPage(p.width, p.height, true) && w->writeRows(p) && w->endPage();
    if (!ok) break;
  }
  return w->finish() && ok;
}

}  // namespace gfx
