// JPEG through libjpeg-turbo: decoding (gray, YCbCr, CMYK and Adobe's inverted
// CMYK, embedded ICC profiles, EXIF orientation) and encoding.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>

#include "gfx/codec_priv.h"
#include "gfx/color_profile.h"

namespace gfx {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Names the byte order that makes a 32-bit pixel read as 0xAARRGGBB: on a little-endian machine
// 0xFF112233 lies in memory as 33 22 11 FF, which is B, G, R, A.
constexpr J_COLOR_SPACE kNativeARGB = JCS_EXT_BGRA;
constexpr J_COLOR_SPACE kNativeXRGB = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kNativeARGB = JCS_EXT_ARGB;
constexpr J_COLOR_SPACE kNativeXRGB = JCS_EXT_XRGB;
#endif

// pub has to stay the first member: libjpeg knows just the address of pub, and errorExit casts
// that address back to ErrorMgr to reach jump.
struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg expects error_exit not to return, and its default ends the process. The jump lands in
// the setjmp of the function that owns the struct, so setjmp has to run before the first libjpeg
// call that can fail.
void errorExit(j_common_ptr c) { longjmp(reinterpret_cast<ErrorMgr*>(c->err)->jump, 1); }
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

void setErrors(jpeg_error_mgr* e) {
  jpeg_std_error(e);
  e->error_exit = errorExit;
  e->emit_message = emitMessage;
  e->output_message = outputMessage;
}

// Reads two bytes in the order the TIFF header declares: 01 12 is 0x0112 big-endian and 0x1201
// little-endian.
uint16_t rd16(const uint8_t* p, bool le) { return le ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]); }
uint32_t rd32(const uint8_t* p, bool le) {
  return le ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
            : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The orientation tag (0x0112) of IFD0 in an EXIF APP1 segment, or 1.
int exifOrientation(const uint8_t* p, size_t n) {
  // 14 bytes are the 6-byte signature plus the 8-byte TIFF header, so the reads up to the IFD
  // offset need no further check.
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
  // TIFF offsets count from the byte after the signature, so p and n are rebased before any offset
  // is used.
  p += 6;
  n -= 6;
  bool le;
  if (p[0] == 'I' && p[1] == 'I') le = true;
  else if (p[0] == 'M' && p[1] == 'M') le = false;
  else return 1;
  if (rd16(p + 2, le) != 42) return 1;
  uint32_t ifd = rd32(p + 4, le);
  // The first test keeps n - ifd from wrapping below zero in the second.
  if (ifd > n || n - ifd < 2) return 1;
  uint16_t count = rd16(p + ifd, le);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each after the 2-byte count: with the IFD at 8, entry 0 starts at 10
    // and entry 1 at 22. A count larger than the data ends the loop at the first entry that does
    // not fit.
    size_t at = ifd + 2 + size_t(i) * 12;
    if (at + 12 > n) break;
    // Type 3 is a 16-bit SHORT, small enough to sit in the entry itself, at byte 8.
    if (rd16(p + at, le) == 0x0112 && rd16(p + at + 2, le) == 3) {
      int v = rd16(p + at + 8, le);
      return v >= 1 && v <= 8 ? v : 1;
    }
  }
  return 1;
}

// XResolution (0x011A) and YResolution (0x011B) of IFD0 in an EXIF APP1
// segment, in pixels per inch by ResolutionUnit (0x0128: 2 inch, the
// default, or 3 centimetre); false when either is missing or not positive,
// or the unit is none (1).
bool exifResolution(const uint8_t* p, size_t n, double* x, double* y) {
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return false;
  p += 6;
  n -= 6;
  bool le;
  if (p[0] == 'I' && p[1] == 'I') le = true;
  else if (p[0] == 'M' && p[1] == 'M') le = false;
  else return false;
  if (rd16(p + 2, le) != 42) return false;
  const uint32_t ifd = rd32(p + 4, le);
  if (ifd > n || n - ifd < 2) return false;
  const uint16_t count = rd16(p + ifd, le);
  double rx = 0, ry = 0;
  int unit = 2;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = ifd + 2 + size_t(i) * 12;
    if (at + 12 > n) break;
    const uint16_t tag = rd16(p + at, le), type = rd16(p + at + 2, le);
    // Type 5 is a RATIONAL, two 32-bit numbers. Its 8 bytes do not fit the entry's 4-byte value
    // field, so the field holds an offset to them.
    if ((tag == 0x011A || tag == 0x011B) && type == 5) {
      const uint32_t off = rd32(p + at + 8, le);
      // A bad offset drops this one tag; the other entries are still read.
      if (off > n || n - off < 8) continue;
      // A zero denominator yields 0, which the positivity test after the loop turns into a
      // failure.
      const uint32_t num = rd32(p + off, le), den = rd32(p + off + 4, le);
      (tag == 0x011A ? rx : ry) = den ? double(num) / den : 0;
    } else if (tag == 0x0128 && type == 3) {
      unit = rd16(p + at + 8, le);
    }
  }
  // x and y are written after this test alone, so a false return leaves the caller's values as
  // they were.
  if (!(rx > 0) || !(ry > 0) || (unit != 2 && unit != 3)) return false;
  const double k = unit == 3 ? 2.54 : 1;
  *x = rx * k;
  *y = ry * k;
  return true;
}

// Owns one decompressor and its error state. cinfo.err points into the same object, so a JpegRead
// must not be copied or moved.
struct JpegRead {
  jpeg_decompress_struct cinfo{};
  ErrorMgr err{};
  JpegRead() {
    setErrors(&err.pub);
    cinfo.err = &err.pub;
  }
  // Runs on each return, also the one after a longjmp, because the users declare their JpegRead
  // before calling setjmp. The zeroed cinfo makes it harmless when creation did not get far.
  ~JpegRead() { jpeg_destroy_decompress(&cinfo); }
};

class JpegCodec final : public Codec {
 public:
  explicit JpegCodec(DataRef d) : Codec(std::move(d), EncodedFormat::JPEG) {}

  // Parses the header with a decompressor of its own and keeps just the facts found; onDecode
  // starts again from the first byte.
  bool readHeader() {
    JpegRead r;
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    jpeg_mem_src(&r.cinfo, data_->bytes(), static_cast<unsigned long>(data_->size()));
    // Markers are discarded unless asked for before jpeg_read_header. APP1 carries EXIF, APP2 the
    // ICC chunks; 0xFFFF covers the longest segment a 16-bit length can state.
    jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&r.cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!setSize(r.cinfo.image_width, r.cinfo.image_height)) return false;
    opaque_ = true;
    // Density unit 0 gives a pixel aspect ratio, not a resolution, so it is passed over. Unit 2 is
    // dots per centimetre: 118 becomes 299.72 per inch.
    if (r.cinfo.saw_JFIF_marker && r.cinfo.X_density && r.cinfo.Y_density && r.cinfo.density_unit) {
      const double k = r.cinfo.density_unit == 2 ? 2.54 : 1;
      xPpi_ = r.cinfo.X_density * k;
      yPpi_ = r.cinfo.Y_density * k;
    }
    // Without a JFIF density, the one EXIF gives.
    for (jpeg_saved_marker_ptr m = r.cinfo.marker_list; m && xPpi_ == 0; m = m->next)
      if (m->marker == JPEG_APP0 + 1) exifResolution(m->data, m->data_length, &xPpi_, &yPpi_);
    // A file can hold several APP1 segments, XMP among them. Those without a usable orientation
    // return 1 and the search goes on.
    for (jpeg_saved_marker_ptr m = r.cinfo.marker_list; m; m = m->next) {
      if (m->marker == JPEG_APP0 + 1) {
        int o = exifOrientation(m->data, m->data_length);
        if (o != 1) {
          orientation_ = o;
          break;
        }
      }
    }
    // The library joins the APP2 chunks into one malloc'd block that the caller must free, hence
    // the copy into icc_ and std::free.
    JOCTET* icc = nullptr;
    unsigned int iccLen = 0;
    if (jpeg_read_icc_profile(&r.cinfo, &icc, &iccLen) && icc) {
      icc_.assign(icc, icc + iccLen);
      std::free(icc);
    }
    return true;
  }

 protected:
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    JpegRead r;
    uint8_t* base = reinterpret_cast<uint8_t*>(dst);
    // Whatever changes after setjmp lives on the heap, so a longjmp sees it.
    struct State {
      // Rows fully written to dst. After a fatal error this count decides between Incomplete, with
      // some picture to show, and Error.
      int rows = 0;
      std::vector<uint8_t> cmykRow;
      std::unique_ptr<ColorTransform> transform;
    };
    // The pointer is set before setjmp and not changed later, so it is still valid after a jump,
    // and the row buffer and transform are freed on return.
    const std::unique_ptr<State> st = std::make_unique<State>();
    if (setjmp(r.err.jump)) return st->rows > 0 ? DecodeResult::Incomplete : DecodeResult::Error;
    auto& cmykRow = st->cmykRow;
    auto& transform = st->transform;
    jpeg_create_decompress(&r.cinfo);
    jpeg_mem_src(&r.cinfo, data_->bytes(), static_cast<unsigned long>(data_->size()));
    if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) return DecodeResult::Error;
    // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so four-ink images are
    // read as CMYK and converted row by row below.
    const bool cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
    // Adobe's files store ink inverted, 255 meaning no ink.
    const bool inverted = cmyk && r.cinfo.saw_Adobe_marker;
    r.cinfo.out_color_space = cmyk ? JCS_CMYK : kNativeARGB;
    r.cinfo.dct_method = JDCT_ISLOW;
    if (!icc_.empty()) {
      ColorProfileRef p = ColorProfile::MakeFromICC(icc_.data(), icc_.size());
      if (p) {
        // The input layout must match what jpeg_read_scanlines will deliver. If transform stays
        // null, RGB rows are kept as decoded and CMYK rows use the plain formula below.
        PixelLayout in = cmyk ? (inverted ? PixelLayout::CMYK8Inverted : PixelLayout::CMYK8) : PixelLayout::BGRA8;
        transform = ColorTransform::Make(*p, in, *ColorProfile::SRGB(), PixelLayout::BGRA8);
      }
    }
    jpeg_start_decompress(&r.cinfo);
    // The rows below are encodedWidth_ pixels wide, so a size differing from the one readHeader
    // recorded is refused before anything is written.
    if (static_cast<int>(r.cinfo.output_width) != encodedWidth_ ||
        static_cast<int>(r.cinfo.output_height) != encodedHeight_)
      return DecodeResult::Error;
    if (cmyk) cmykRow.resize(static_cast<size_t>(encodedWidth_) * 4);
    const int w = encodedWidth_;
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
      // Computed before the read, since jpeg_read_scanlines advances output_scanline.
      uint8_t* out = base + rowBytes * r.cinfo.output_scanline;
      JSAMPROW row = cmyk ? cmykRow.data() : out;
      // Leaving early makes jpeg_finish_decompress raise an error for the missing rows, which
      // returns through the setjmp above.
      if (jpeg_read_scanlines(&r.cinfo, &row, 1) != 1) break;
      if (cmyk) {
        if (transform) {
          transform->apply(cmykRow.data(), out, static_cast<size_t>(w));
          uint32_t* o = reinterpret_cast<uint32_t*>(out);
          // CMYK input has no alpha, so every pixel is made opaque here.
          for (int x = 0; x < w; ++x) o[x] |= 0xFF000000u;
        } else {
          const uint8_t* c = cmykRow.data();
          uint32_t* o = reinterpret_cast<uint32_t*>(out);
          for (int x = 0; x < w; ++x, c += 4) {
            uint32_t C = c[0], M = c[1], Y = c[2], K = c[3];
            // From here on the values are light rather than ink. Uninverted C 0, M 255, Y 255, K 0
            // become 255, 0, 0, 255, and the products give 0xFFFF0000, pure red.
            if (!inverted) C = 255 - C, M = 255 - M, Y = 255 - Y, K = 255 - K;
            o[x] = 0xFF000000u | ((C * K + 127) / 255) << 16 | ((M * K + 127) / 255) << 8 | ((Y * K + 127) / 255);
          }
        }
      } else if (transform) {
        // Converts in place: source and destination are the same row.
        transform->apply(out, out, static_cast<size_t>(w));
      }
      // Counted after conversion, so a row still in progress is not included.
      st->rows++;
    }
    const bool complete = r.cinfo.err->num_warnings == 0;
    jpeg_finish_decompress(&r.cinfo);
    return complete ? DecodeResult::Success : DecodeResult::Incomplete;
  }
};

}  // namespace

namespace codec_detail {
std::unique_ptr<Codec> makeJpegCodec(DataRef data) {
  auto c = std::make_unique<JpegCodec>(std::move(data));
  if (!c->readHeader()) return nullptr;
  return c;
}
}  // namespace codec_detail

// Delivers the components as samples, with no ICC conversion or rotation. A negative
// colorTransform keeps the colour space libjpeg inferred, 0 says the samples are untransformed,
// and a positive value says YCbCr or YCCK.
bool decodeJPEGSamples(const uint8_t* bytes, size_t size, JpegSamples* out, int colorTransform, int scaleDenom) {
  if (!out) return false;
  *out = JpegSamples();
  if (!bytes || size < 3) return false;
  JpegRead r;
  // Fields written after setjmp live behind a pointer, so a longjmp sees them.
  JpegSamples* const o = out;
  if (setjmp(r.err.jump)) {
    if (!o->bytes.empty()) {  // failed after the frame started: keep what arrived
      // bytes is allocated for the full frame at once, so this gives the full height, not the rows
      // read: 60000 bytes at width 100 and 3 components are 200 rows. Rows not reached stay zero.
      o->height = static_cast<int>(o->bytes.size() / (size_t(o->width) * o->components));
      o->incomplete = true;
      return true;
    }
    *o = JpegSamples();
    return false;
  }
  jpeg_create_decompress(&r.cinfo);
  jpeg_mem_src(&r.cinfo, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  const int n = r.cinfo.num_components;
  if (n != 1 && n != 3 && n != 4) return false;
  if (r.cinfo.image_width == 0 || r.cinfo.image_height == 0 || r.cinfo.image_width > kMaxCodecDimension ||
      r.cinfo.image_height > kMaxCodecDimension ||
      int64_t(r.cinfo.image_width) * r.cinfo.image_height > kMaxCodecPixels)
    return false;
  // Must sit between jpeg_read_header, which fills in jpeg_color_space, and jpeg_start_decompress,
  // which picks the converter from it.
  if (n == 3 && colorTransform >= 0) r.cinfo.jpeg_color_space = colorTransform ? JCS_YCbCr : JCS_RGB;
  if (n == 4 && colorTransform >= 0) r.cinfo.jpeg_color_space = colorTransform ? JCS_YCCK : JCS_CMYK;
  r.cinfo.out_color_space = n == 1 ? JCS_GRAYSCALE : n == 3 ? JCS_RGB : JCS_CMYK;
  r.cinfo.dct_method = JDCT_ISLOW;
  // Other values are ignored and decode at full size. The scaled size rounds up, 1001 pixels at
  // 1/8 giving 126, so the code below uses output_width and output_height.
  if (scaleDenom == 2 || scaleDenom == 4 || scaleDenom == 8) {
    r.cinfo.scale_num = 1;
    r.cinfo.scale_denom = static_cast<unsigned>(scaleDenom);
  }
  jpeg_start_decompress(&r.cinfo);
  if (r.cinfo.output_components != n) return false;
  // adobe, components and width are set before bytes is filled, because the error handler divides
  // by width and components once bytes is not empty.
  o->adobe = r.cinfo.saw_Adobe_marker;
  o->components = n;
  o->width = static_cast<int>(r.cinfo.output_width);
  const size_t stride = size_t(o->width) * n;
  try {
    o->bytes.assign(stride * r.cinfo.output_height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    JSAMPROW row = o->bytes.data() + stride * r.cinfo.output_scanline;
    if (jpeg_read_scanlines(&r.cinfo, &row, 1) != 1) break;
  }
  o->height = static_cast<int>(r.cinfo.output_height);
  o->incomplete = r.cinfo.err->num_warnings != 0;
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

// Writes an opaque JPEG: the fourth byte of each pixel is skipped, not blended.
bool encodeJPEG(const PixmapView& src, std::vector<uint8_t>* out, const JpegEncodeOptions& options) {
  if (!out) return false;
  out->clear();
  if (src.isEmpty() || src.rowBytes < static_cast<size_t>(src.width) * 4) return false;
  jpeg_compress_struct cinfo{};
  ErrorMgr err{};
  setErrors(&err.pub);
  cinfo.err = &err.pub;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(src.width);
  cinfo.image_height = static_cast<JDIMENSION>(src.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = kNativeXRGB;
  // Chooses the JPEG colour space from in_color_space, so it follows that assignment; it also
  // resets quality and density, so those come after.
  jpeg_set_defaults(&cinfo);
  // Quality is clamped to 0..100. TRUE keeps the quantisation tables within the 8-bit range
  // baseline decoders need.
  jpeg_set_quality(&cinfo, options.quality < 0 ? 0 : options.quality > 100 ? 100 : options.quality, TRUE);
  if (options.pixelsPerInch > 0) {
    cinfo.density_unit = 1;
    // The header field has 16 bits, hence the cap at 65535; 299.72 is stored as 300.
    cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(std::lround(std::min(options.pixelsPerInch, 65535.0)));
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, though the compressor just reads the rows.
    JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const uint8_t*>(src.row(static_cast<int>(cinfo.next_scanline))));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // jpeg_finish_compress flushes the last bytes and sets the final buffer and size, so the copy
  // has to wait for it.
  out->assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

}  // namespace gfx
