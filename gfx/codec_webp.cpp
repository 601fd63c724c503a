// WebP through libwebp: still images, the first frame of animations (through
// the demuxer), embedded ICC profiles; lossy and lossless encoding.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "gfx/codec_priv.h"
#include "gfx/color_profile.h"

namespace gfx {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The pixel 0xAARRGGBB lies in memory as B, G, R, A on a little-endian machine, so these modes let
// libwebp write finished words straight into dst. In libwebp's names the lower-case colour letters
// mean premultiplied.
constexpr WEBP_CSP_MODE kPremul = MODE_bgrA;
constexpr WEBP_CSP_MODE kUnpremul = MODE_BGRA;
#else
constexpr WEBP_CSP_MODE kPremul = MODE_Argb;
constexpr WEBP_CSP_MODE kUnpremul = MODE_ARGB;
#endif

// Decodes one still bitstream into w*h words at dst. Answers the rows done and
// whether the data was complete.
DecodeResult decodeStill(const uint8_t* bytes, size_t size, int w, int h, uint32_t* dst, size_t rowBytes,
                         bool premultiplied) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return DecodeResult::Error;
  config.output.colorspace = premultiplied ? kPremul : kUnpremul;
  // libwebp writes into the caller's buffer, which must hold h rows of rowBytes. WebPFreeDecBuffer
  // below leaves such external memory alone.
  config.output.is_external_memory = 1;
  config.output.width = w;
  config.output.height = h;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(dst);
  config.output.u.RGBA.stride = static_cast<int>(rowBytes);
  config.output.u.RGBA.size = rowBytes * static_cast<size_t>(h);
  // The incremental decoder is used although all bytes are given at once: on cut data it keeps the
  // rows decoded so far, and reports itself suspended instead of just failing.
  WebPIDecoder* idec = WebPIDecode(nullptr, 0, &config);
  if (!idec) return DecodeResult::Error;
  VP8StatusCode st = WebPIUpdate(idec, bytes, size);
  int lastY = 0;
  // The row count has to be read before the decoder is deleted. A suspended decode with no
  // finished row counts as an error, one with at least one row as Incomplete.
  if (st == VP8_STATUS_SUSPENDED) WebPIDecGetRGB(idec, &lastY, nullptr, nullptr, nullptr);
  WebPIDelete(idec);
  WebPFreeDecBuffer(&config.output);
  if (st == VP8_STATUS_OK) return DecodeResult::Success;
  if (st == VP8_STATUS_SUSPENDED && lastY > 0) return DecodeResult::Incomplete;
  return DecodeResult::Error;
}

class WebpCodec final : public Codec {
 public:
  explicit WebpCodec(DataRef d) : Codec(std::move(d), EncodedFormat::WebP) {}

  bool readHeader() {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data_->bytes(), data_->size(), &f) != VP8_STATUS_OK) return false;
    // For an animation the size below is that of the canvas, not of the first frame, which may be
    // smaller and placed at an offset.
    animated_ = f.has_animation;
    if (!setSize(f.width, f.height)) return false;
    // A lossless bitstream's alpha flag (and the extended header's) is only a
    // hint: its pixels carry their own alpha whatever it says. Only a lossy
    // image without an alpha plane is opaque for certain.
    opaque_ = !f.has_alpha && !animated_ && f.format == 1;
    WebPData wd{data_->bytes(), data_->size()};
    // The partial demuxer also accepts cut files. A missing profile, or a demuxer that cannot be
    // made, leaves icc_ empty and does not fail the header.
    if (WebPDemuxer* demux = WebPDemuxPartial(&wd, nullptr)) {
      WebPChunkIterator ci;
      if (WebPDemuxGetChunk(demux, "ICCP", 1, &ci)) {
        icc_.assign(ci.chunk.bytes, ci.chunk.bytes + ci.chunk.size);
        WebPDemuxReleaseChunkIterator(&ci);
      }
      WebPDemuxDelete(demux);
    }
    return true;
  }

 protected:
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    // A profile applies to unpremultiplied colour, so with one present libwebp is asked for that
    // form and premultiplication comes afterwards. With no profile and premultiplied output
    // wanted, libwebp does it all and the second pass is skipped.
    const bool convert = !icc_.empty() || !premultiply_;
    DecodeResult r;
    if (!animated_) {
      r = decodeStill(data_->bytes(), data_->size(), encodedWidth_, encodedHeight_, dst, rowBytes, !convert);
    } else {
      r = decodeFirstFrame(dst, rowBytes, !convert);
    }
    if (r != DecodeResult::Error && convert) {
      ColorProfileRef p = ColorProfile::MakeFromICC(icc_.data(), icc_.size());
      std::unique_ptr<ColorTransform> t;
      if (p && !icc_.empty()) t = ColorTransform::Make(*p, PixelLayout::BGRA8, *ColorProfile::SRGB(), PixelLayout::BGRA8);
      // Only a missing transform together with unpremultiplied output leaves nothing to do. If
      // premultiplied output is wanted, the loop must run even when the profile proved unusable,
      // because the pixels were decoded unpremultiplied.
      if (!t && !premultiply_) return r;
      for (int y = 0; y < encodedHeight_; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + rowBytes * y);
        if (t) t->apply(row, row, static_cast<size_t>(encodedWidth_));
        // Follows the transform of the same row. For alpha 128, a channel of 200 becomes 100; with
        // premultiply_ off the loop condition ends it at once.
        for (int x = 0; premultiply_ && x < encodedWidth_; ++x) {
          uint32_t v = row[x];
          row[x] = codec_detail::premul(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
      }
    }
    return r;
  }

 private:
  DecodeResult decodeFirstFrame(uint32_t* dst, size_t rowBytes, bool premultiplied) {
    WebPData wd{data_->bytes(), data_->size()};
    WebPDemuxState state;
    WebPDemuxer* demux = WebPDemuxPartial(&wd, &state);
    if (!demux) return DecodeResult::Error;
    WebPIterator it;
    DecodeResult r = DecodeResult::Error;
    // Frame numbers start at 1 in the demuxer; 0 would ask for the last frame.
    if (WebPDemuxGetFrame(demux, 1, &it)) {
      const int fw = it.width, fh = it.height, fx = it.x_offset, fy = it.y_offset;
      // The frame's own size is checked before it determines an allocation, since setSize() saw
      // the canvas size alone.
      if (fw > 0 && fh > 0 && fw <= kMaxCodecDimension && fh <= kMaxCodecDimension) {
        std::vector<uint32_t> frame(static_cast<size_t>(fw) * fh, 0);
        // Decoded into a separate buffer because the frame may reach past the canvas. The copy
        // below clips it: on a canvas 100 wide, a frame 60 wide at offset 50 delivers its first 50
        // columns.
        r = decodeStill(it.fragment.bytes, it.fragment.size, fw, fh, frame.data(), static_cast<size_t>(fw) * 4,
                        premultiplied);
        if (r != DecodeResult::Error) {
          // The first frame lands on a transparent canvas at its offset.
          for (int y = 0; y < fh && fy + y < encodedHeight_; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + rowBytes * (fy + y));
            for (int x = 0; x < fw && fx + x < encodedWidth_; ++x) row[fx + x] = frame[static_cast<size_t>(y) * fw + x];
          }
          // A frame whose data is cut in the file is reported as Incomplete even if the decoder
          // was satisfied with what it got.
          if (!it.complete) r = DecodeResult::Incomplete;
        }
      }
      // The iterator is released before the demuxer it came from is deleted, on every path where a
      // frame was found.
      WebPDemuxReleaseIterator(&it);
    }
    WebPDemuxDelete(demux);
    return r;
  }

  bool animated_ = false;
};

}  // namespace

namespace codec_detail {
std::unique_ptr<Codec> makeWebpCodec(DataRef data) {
  auto c = std::make_unique<WebpCodec>(std::move(data));
  if (!c->readHeader()) return nullptr;
  return c;
}
}  // namespace codec_detail

bool encodeWebP(const PixmapView& src, std::vector<uint8_t>* out, const WebpEncodeOptions& options) {
  if (!out) return false;
  out->clear();
  // WEBP_MAX_DIMENSION is a limit of the format itself, so larger images are refused before the
  // copy is allocated.
  if (src.isEmpty() || src.rowBytes < static_cast<size_t>(src.width) * 4 || src.width > WEBP_MAX_DIMENSION ||
      src.height > WEBP_MAX_DIMENSION)
    return false;
  std::vector<uint8_t> bgra(static_cast<size_t>(src.width) * src.height * 4);
  uint8_t* d = bgra.data();
  for (int y = 0; y < src.height; ++y) {
    const uint32_t* s = src.row(y);
    for (int x = 0; x < src.width; ++x, d += 4) {
      uint8_t rgba[4];
      codec_detail::unpremulToRGBA(s[x], rgba);
      // The encoder takes unpremultiplied bytes in B, G, R, A order, so red and blue trade places
      // here. Rows are packed without padding, which is why the stride is width * 4 and not
      // src.rowBytes.
      d[0] = rgba[2];
      d[1] = rgba[1];
      d[2] = rgba[0];
      d[3] = rgba[3];
    }
  }
  uint8_t* encoded = nullptr;
  const int stride = src.width * 4;
  // Quality matters to the lossy path alone and is held to 0..100: -5 becomes 0 and 140 becomes
  // 100.
  size_t n = options.lossless
                 ? WebPEncodeLosslessBGRA(bgra.data(), src.width, src.height, stride, &encoded)
                 : WebPEncodeBGRA(bgra.data(), src.width, src.height, stride,
                                  options.quality < 0 ? 0.f : options.quality > 100 ? 100.f : options.quality, &encoded);
  if (n == 0 || !encoded) {
    WebPFree(encoded);
    return false;
  }
  // The encoded buffer was allocated by libwebp, so it is copied out and then returned through
  // WebPFree, as on the failure path.
  out->assign(encoded, encoded + n);
  WebPFree(encoded);
  return true;
}

}  // namespace gfx
