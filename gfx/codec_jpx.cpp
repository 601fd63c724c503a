// JPEG 2000 through OpenJPEG.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>

#include "gfx/document_codecs.h"

namespace gfx {

namespace {

// Read cursor over bytes owned by the caller. The callbacks keep pos at or below size, which their
// subtractions rely on.
struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// OpenJPEG takes -1, not 0, as the end of the stream. With 2 bytes left, a request for 4 returns 2
// and the next call returns -1.
OPJ_SIZE_T readFn(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t k = std::min<size_t>(n, s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, k);
  s->pos += k;
  return k;
}

OPJ_OFF_T skipFn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (n < 0) return -1;
  const size_t k = std::min<size_t>(static_cast<size_t>(n), s->size - s->pos);
  s->pos += k;
  return static_cast<OPJ_OFF_T>(k);
}

// Seeking exactly to size is allowed; the next read then reports the end.
OPJ_BOOL seekFn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (n < 0 || static_cast<size_t>(n) > s->size) return OPJ_FALSE;
  s->pos = static_cast<size_t>(n);
  return OPJ_TRUE;
}

void quiet(const char*, void*) {}

// Adding 0.5 before the cast rounds to nearest: 56.59 becomes 57. Out-of-range values saturate.
uint8_t clampByte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

}  // namespace

// maxPixels is tested against the full image area, before reduce shrinks it. reduce is a number of
// halvings: 1 gives half the width and height.
bool decodeJPX(const uint8_t* data, size_t size, JpxSamples* out, int64_t maxPixels, int reduce) {
  if (!data || size < 12 || !out) return false;
  static const uint8_t jp2Sig[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
  // Without the JP2 signature box the data is taken as a bare codestream.
  const OPJ_CODEC_FORMAT format = std::memcmp(data, jp2Sig, 8) == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
  opj_codec_t* codec = opj_create_decompress(format);
  if (!codec) return false;
  opj_set_info_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_error_handler(codec, quiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_TRUE);
  // Has to outlive the stream, which keeps its address; the null free function leaves ownership
  // here.
  Source src{data, size, 0};
  opj_stream_set_user_data(stream, &src, nullptr);
  opj_stream_set_user_data_length(stream, size);
  opj_stream_set_read_function(stream, readFn);
  opj_stream_set_skip_function(stream, skipFn);
  opj_stream_set_seek_function(stream, seekFn);
  opj_image_t* image = nullptr;
  bool ok = false;
  if (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && image) {
    const int64_t w = static_cast<int64_t>(image->x1) - image->x0, h = static_cast<int64_t>(image->y1) - image->y0;
    if (w > 0 && h > 0 && w * h <= maxPixels && image->numcomps >= 1 && image->numcomps <= 8) {
      if (reduce > 0) {
        // The library takes a factor equal to a component's number of
        // resolutions and then crashes in the decode: keep at least one.
        OPJ_UINT32 resolutions = 0;
        // Finds the smallest resolution count over the components, since one factor applies to all
        // of them.
        if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec)) {
          const opj_tile_info_v2_t& tile = info->m_default_tile_info;
          for (OPJ_UINT32 c = 0; c < info->nbcomps && tile.tccp_info; ++c)
            resolutions = c == 0 ? tile.tccp_info[c].numresolutions
                                 : std::min(resolutions, tile.tccp_info[c].numresolutions);
          opj_destroy_cstr_info(&info);
        }
        // With 6 resolutions a reduce of 3 stays 3; with 2 it drops to 1; with an unknown count it
        // is 0 and the image decodes at full size.
        const OPJ_UINT32 factor = std::min<OPJ_UINT32>(static_cast<OPJ_UINT32>(std::min(reduce, 5)),
                                                       resolutions > 0 ? resolutions - 1 : 0);
        if (factor > 0) opj_set_decoded_resolution_factor(codec, factor);
      }
      ok = opj_decode(codec, stream, image) != 0;
      opj_end_decompress(codec, stream);
      // A damaged tail still leaves the decoded part usable.
      if (!ok && image->comps[0].data) ok = true;
    }
  }
  if (ok) {
    const int n = static_cast<int>(image->numcomps);
    // The output size comes from the first component, whose w and h reflect the reduction.
    const opj_image_comp_t& c0 = image->comps[0];
    const int w = static_cast<int>(c0.w), h = static_cast<int>(c0.h);
    // A partial decode was accepted on the first component's data alone, so the others are checked
    // before being indexed.
    for (int c = 0; c < n; ++c)
      if (!image->comps[c].data) ok = false;
    if (ok && w > 0 && h > 0) {
      int colors = n;
      bool alpha = false;
      // Two components mean gray and alpha, five CMYK and alpha. Four count as RGB and alpha
      // unless the space is CMYK and the last one is not marked as opacity.
      if (n == 2 || n == 4 || n == 5) {
        // A trailing component marked (or shaped) as opacity.
        if (image->comps[n - 1].alpha || n == 2 || (n == 4 && image->color_space != OPJ_CLRSPC_CMYK) || n == 5) {
          alpha = true;
          colors = n - 1;
        }
      }
      out->width = w;
      out->height = h;
      out->components = colors;
      out->hasAlpha = alpha;
      out->space = colors == 1 ? JpxColorSpace::Gray : colors == 3 ? JpxColorSpace::RGB
                   : colors == 4                    ? JpxColorSpace::CMYK
                                                    : JpxColorSpace::Unknown;
      // Alpha stays interleaved after the colours, so a pixel takes n bytes, not colors.
      const int stride = n;
      out->bytes.assign(static_cast<size_t>(w) * h * stride, 0);
      for (int c = 0; c < n; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        const int prec = static_cast<int>(comp.prec);
        // Maps the component's full range to 0..255: at 12 bits the factor is 255/4095, and 2048
        // becomes 128.
        const double scale = prec > 0 && prec != 8 ? 255.0 / ((1 << std::min(prec, 30)) - 1) : 1.0;
        // Shifts signed samples to start at zero: at 8 bits, -128 becomes 0.
        const int offset = comp.sgnd ? 1 << (std::max(prec, 1) - 1) : 0;
        const int cw = static_cast<int>(comp.w), ch = static_cast<int>(comp.h);
        if (cw <= 0 || ch <= 0) continue;
        for (int y = 0; y < h; ++y) {
          // Nearest-sample lookup stretches subsampled components to the output size: with w 8 and
          // cw 4, x 5 reads column 2. The 64-bit product avoids overflow.
          const int sy = std::min(ch - 1, static_cast<int>(static_cast<int64_t>(y) * ch / h));
          for (int x = 0; x < w; ++x) {
            const int sx = std::min(cw - 1, static_cast<int>(static_cast<int64_t>(x) * cw / w));
            const double v = (comp.data[static_cast<size_t>(sy) * cw + sx] + offset) * scale;
            out->bytes[(static_cast<size_t>(y) * w + x) * stride + c] = clampByte(v);
          }
        }
      }
      // Runs after upsampling and scaling to bytes, so chroma is centred on 128. Y 128, Cb 128, Cr
      // 228 gives 255, 57, 128.
      if (image->color_space == OPJ_CLRSPC_SYCC && colors == 3) {
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
          uint8_t* p = &out->bytes[i * stride];
          const double Y = p[0], cb = p[1] - 128.0, cr = p[2] - 128.0;
          p[0] = clampByte(Y + 1.402 * cr);
          p[1] = clampByte(Y - 0.344136 * cb - 0.714136 * cr);
          p[2] = clampByte(Y + 1.772 * cb);
        }
      }
    } else {
      ok = false;
    }
  }
  // The header read can leave an image even when a later step failed, so it is released whatever
  // ok says.
  if (image) opj_image_destroy(image);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  return ok;
}

}  // namespace gfx
