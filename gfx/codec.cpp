/*
 * Picks a codec by the leading bytes of encoded data and wraps it in an image that decodes late.
 * MakeFromData sniffs the format and passes the data to the matching factory. Codec::decode is the
 * shared front for each format's onDecode: it counts the call, sets the alpha mode, provides
 * cleared rows and applies the EXIF orientation, so onDecode works only in the encoded
 * orientation. EncodedImage owns its codec, calls decode at the first request for pixels and
 * serves later requests from its own buffer.
 */
#include "gfx/codec.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "gfx/codec_priv.h"
#include "gfx/color_profile.h"

namespace gfx {

namespace {

// Atomic because codecs on different threads may decode at the same moment.
std::atomic<uint64_t> g_decodes{0};

// Pixels stay in the encoded data until first asked for; the decode runs once.
class EncodedImage final : public Image {
 public:
  // The Image base is built first, while codec still holds the pointer. opaque_ then reads codec_,
  // which works only because codec_ is declared before it.
  EncodedImage(std::unique_ptr<Codec> codec, bool embedInPdf = false)
      : Image(codec->width(), codec->height()), codec_(std::move(codec)), opaque_(codec_->isOpaque()),
        embedInPdf_(embedInPdf) {}

  // The lock is held across the decode, so concurrent first callers wait for one result. Nothing
  // changes pixels_ afterwards, which keeps the returned view valid without the lock for as long
  // as the image lives.
  bool peekPixels(PixmapView* out) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!decoded_) {
      // Set before the attempt, so a failed allocation or decode is remembered and later calls
      // return false without trying again.
      decoded_ = true;
      const size_t n = static_cast<size_t>(width()) * height();
      std::vector<uint32_t> px;
      try {
        px.resize(n);
      } catch (const std::bad_alloc&) {
        ok_ = false;
      }
      if (px.size() == n) {
        DecodeResult r = codec_->decode(px.data(), static_cast<size_t>(width()) * 4);
        // Incomplete counts as success: a file that was cut off still shows what was decoded.
        ok_ = r != DecodeResult::Error;
        if (ok_) pixels_ = std::move(px);
      }
    }
    if (!ok_) {
      *out = {};
      return false;
    }
    *out = {pixels_.data(), width(), height(), static_cast<size_t>(width()) * 4};
    return true;
  }
  bool isOpaque() const override { return opaque_; }
  DataRef encodedData() const override { return codec_->data(); }
  bool embedsEncodedInPdf() const override { return embedInPdf_; }

 private:
  std::unique_ptr<Codec> codec_;
  bool opaque_;
  bool embedInPdf_;
  mutable std::mutex mutex_;
  mutable bool decoded_ = false;
  mutable bool ok_ = false;
  mutable std::vector<uint32_t> pixels_;
};

}  // namespace

ImageRef Image::MakeFromEncoded(DataRef data) {
  auto codec = Codec::MakeFromData(std::move(data));
  if (!codec) return nullptr;
  return std::make_shared<EncodedImage>(std::move(codec));
}

// The component count of a baseline or progressive JPEG's frame; 0 when the
// markers cannot be read.
static int jpegFrameComponents(const uint8_t* b, size_t n) {
  size_t i = 2;
  while (i + 4 <= n) {
    if (b[i] != 0xFF) return 0;
    const uint8_t marker = b[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // The length counts its own two bytes but not the marker, so a segment of length 67 moves i on
    // by 69.
    const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
    // Marker, length, precision, height and width fill the first nine bytes of a frame header,
    // which puts the component count at i + 9.
    if (marker >= 0xC0 && marker <= 0xC2) return i + 9 < n ? b[i + 9] : 0;
    if (marker == 0xD9 || marker == 0xDA || length < 2) return 0;
    i += 2 + length;
  }
  return 0;
}

ImageRef Image::MakeFromEncodedForPdf(DataRef data) {
  auto codec = Codec::MakeFromData(data);
  if (!codec) return nullptr;
  const int components = codec->format() == EncodedFormat::JPEG ? jpegFrameComponents(data->bytes(), data->size()) : 0;
  // Embedded bytes bypass decode(), so they qualify only when it would have no rotation or profile
  // conversion to add. Other formats have components 0 and fail the last test, as do
  // four-component JPEGs.
  const bool embed = codec->orientation() == 1 && codec->iccProfile().empty() && (components == 1 || components == 3);
  return std::make_shared<EncodedImage>(std::move(codec), embed);
}

uint64_t codecDecodeCount() { return g_decodes.load(); }

int Codec::TiffPageCount(const DataRef& data) {
  if (!data || SniffFormat(data->bytes(), data->size()) != EncodedFormat::TIFF) return 0;
  return codec_detail::tiffPageCount(data);
}

std::unique_ptr<Codec> Codec::MakeTiffPage(DataRef data, int page) {
  if (!data || page < 0 || SniffFormat(data->bytes(), data->size()) != EncodedFormat::TIFF) return nullptr;
  return codec_detail::makeTiffCodec(std::move(data), page);
}

EncodedFormat Codec::SniffFormat(const uint8_t* b, size_t n) {
  if (!b) return EncodedFormat::Unknown;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return EncodedFormat::PNG;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return EncodedFormat::JPEG;
  if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return EncodedFormat::WebP;
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return EncodedFormat::GIF;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return EncodedFormat::BMP;
  if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                 (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
    return EncodedFormat::TIFF;
  if (codec_detail::looksLikeHeif(b, n)) return EncodedFormat::HEIF;
  return EncodedFormat::Unknown;
}

std::unique_ptr<Codec> Codec::MakeFromData(DataRef data) {
  if (!data || data->empty()) return nullptr;
  switch (SniffFormat(data->bytes(), data->size())) {
    case EncodedFormat::PNG: return codec_detail::makePngCodec(std::move(data));
    case EncodedFormat::JPEG: return codec_detail::makeJpegCodec(std::move(data));
    case EncodedFormat::WebP: return codec_detail::makeWebpCodec(std::move(data));
    case EncodedFormat::GIF: return codec_detail::makeGifCodec(std::move(data));
    case EncodedFormat::BMP: return codec_detail::makeBmpCodec(std::move(data));
    case EncodedFormat::TIFF: return codec_detail::makeTiffCodec(std::move(data), 0);
    case EncodedFormat::HEIF: return codec_detail::makeHeifCodec(std::move(data));
    case EncodedFormat::Unknown: break;
  }
  return nullptr;
}

bool Codec::setSize(int64_t w, int64_t h) {
  // The side limits are tested first, so the product cannot overflow. At width 65535 a height of
  // 4096 passes (268431360 pixels) and 4097 does not. A refusal leaves the stored size as it was.
  if (w <= 0 || h <= 0 || w > kMaxCodecDimension || h > kMaxCodecDimension || w * h > kMaxCodecPixels) return false;
  encodedWidth_ = static_cast<int>(w);
  encodedHeight_ = static_cast<int>(h);
  return true;
}

DecodeResult Codec::decode(uint32_t* dst, size_t rowBytes, AlphaType alpha) {
  ++g_decodes;
  // Must be set before onDecode runs, since the format code reads it there.
  premultiply_ = alpha == AlphaType::Premultiplied;
  if (!dst || rowBytes < static_cast<size_t>(width()) * 4) return DecodeResult::Error;
  // Upright images decode straight into dst. Only the pixels of each row are cleared; padding up
  // to rowBytes is left alone.
  if (orientation_ <= 1 || orientation_ > 8) {
    for (int y = 0; y < encodedHeight_; ++y)
      std::memset(reinterpret_cast<uint8_t*>(dst) + rowBytes * y, 0, static_cast<size_t>(encodedWidth_) * 4);
    return onDecode(dst, rowBytes);
  }
  const int w = encodedWidth_, h = encodedHeight_;
  std::vector<uint32_t> tmp;
  try {
    tmp.assign(static_cast<size_t>(w) * h, 0);
  } catch (const std::bad_alloc&) {
    return DecodeResult::Error;
  }
  // Decoding goes to a scratch buffer in the encoded orientation, so on Error dst has not been
  // touched.
  DecodeResult r = onDecode(tmp.data(), static_cast<size_t>(w) * 4);
  if (r == DecodeResult::Error) return r;
  const int ow = width(), oh = height();
  for (int y = 0; y < oh; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + rowBytes * y);
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;
      // Finds the stored pixel for each displayed one. With orientation 6 and a stored 4 by 2
      // image, the display is 2 by 4 and its top left pixel comes from sx 0, sy 1, the stored
      // bottom left, at tmp[4].
      switch (orientation_) {
        case 2: sx = w - 1 - x; sy = y; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sx = x; sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      row[x] = tmp[static_cast<size_t>(sy) * w + sx];
    }
  }
  return r;
}

namespace codec_detail {

// Converts the rows in place. On false they are unchanged: the profile was empty, unreadable or
// not RGB, or no transform could be made.
bool rgbaRowsToSRGB(const std::vector<uint8_t>& icc, uint8_t* rows, int width, int height, size_t rowBytes) {
  if (icc.empty()) return false;
  ColorProfileRef p = ColorProfile::MakeFromICC(icc.data(), icc.size());
  if (!p || p->model() != ColorModel::RGB) return false;
  auto t = ColorTransform::Make(*p, PixelLayout::RGBA8, *ColorProfile::SRGB(), PixelLayout::RGBA8);
  if (!t) return false;
  for (int y = 0; y < height; ++y) t->apply(rows + rowBytes * y, rows + rowBytes * y, static_cast<size_t>(width));
  return true;
}

}  // namespace codec_detail

}  // namespace gfx
