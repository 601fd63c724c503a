// TIFF encoding through libtiff, written to memory (no temporary files).
#include <tiffio.h>

#include <algorithm>

#include "gfx/codec_priv.h"

namespace gfx {
namespace {

struct MemStream {
  std::vector<uint8_t>* out;
  size_t pos = 0;
};

tsize_t readProc(thandle_t, tdata_t, tsize_t) { return 0; }

tsize_t writeProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* s = static_cast<MemStream*>(h);
  if (size < 0) return -1;
  size_t n = static_cast<size_t>(size);
  if (s->pos + n > s->out->size()) s->out->resize(s->pos + n);
  std::memcpy(s->out->data() + s->pos, buf, n);
  s->pos += n;
  return size;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<MemStream*>(h);
  int64_t base = whence == SEEK_CUR ? int64_t(s->pos) : whence == SEEK_END ? int64_t(s->out->size()) : 0;
  int64_t to = base + static_cast<int64_t>(off);
  if (to < 0) return static_cast<toff_t>(-1);
  s->pos = static_cast<size_t>(to);
  if (s->pos > s->out->size()) s->out->resize(s->pos);
  return static_cast<toff_t>(s->pos);
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<toff_t>(static_cast<MemStream*>(h)->out->size()); }
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}

int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

bool encodeTIFF(const PixmapView& src, std::vector<uint8_t>* out, const TiffEncodeOptions& options) {
  if (!out) return false;
  out->clear();
  if (src.isEmpty() || src.rowBytes < static_cast<size_t>(src.width) * 4) return false;
  const bool opaque = codec_detail::pixmapIsOpaque(src);
  MemStream stream{out, 0};
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "w", &stream, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, opts);
  TIFFOpenOptionsFree(opts);
  if (!tif) return false;
  const int spp = opaque ? 3 : 4;
  uint16_t compression = COMPRESSION_NONE;
  switch (options.compression) {
    case TiffCompression::None: compression = COMPRESSION_NONE; break;
    case TiffCompression::LZW: compression = COMPRESSION_LZW; break;
    case TiffCompression::Deflate: compression = COMPRESSION_ADOBE_DEFLATE; break;
    case TiffCompression::PackBits: compression = COMPRESSION_PACKBITS; break;
  }
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(src.width)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(src.height)) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(options.xResolution > 0 ? options.xResolution : 72)) &&
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(options.yResolution > 0 ? options.yResolution : 72));
  if (ok && !opaque) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (ok && (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE))
    ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (ok) ok = TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<uint8_t> row(static_cast<size_t>(src.width) * spp);
  for (int y = 0; ok && y < src.height; ++y) {
    const uint32_t* s = src.row(y);
    uint8_t* d = row.data();
    for (int x = 0; x < src.width; ++x, d += spp) {
      uint8_t px[4];
      codec_detail::unpremulToRGBA(s[x], px);
      std::memcpy(d, px, static_cast<size_t>(spp));
    }
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  if (ok) ok = TIFFWriteDirectory(tif) == 1;
  TIFFClose(tif);
  if (!ok) out->clear();
  return ok;
}

}  // namespace gfx
