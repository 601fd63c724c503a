// Image decoders over any bytes: a codec is made only for an image within the
// size limits; decoding premultiplied and unpremultiplied agree on the result
// and on every pixel (alpha equal, colour the same up to rounding, no colour
// above its alpha), an image whose header proves it opaque decodes opaque,
// and every page of a TIFF decodes alike. JPEG bytes also go through the
// sample decoder the PDF filters use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "gfx/codec.h"

using namespace gfx;

namespace {

// Images larger than this are checked from their header only, so that one
// input never holds much memory.
constexpr int64_t kMaxDecodedPixels = int64_t(1) << 22;
constexpr int kMaxTiffPages = 8;

uint32_t channel(uint32_t px, int shift) { return (px >> shift) & 0xFF; }

void check_codec(Codec& codec) {
  const int w = codec.width(), h = codec.height();
  FUZZ_CHECK(w > 0 && h > 0 && w <= kMaxCodecDimension && h <= kMaxCodecDimension);
  FUZZ_CHECK(int64_t(w) * h <= kMaxCodecPixels);
  FUZZ_CHECK(codec.orientation() >= 1 && codec.orientation() <= 8);
  if (int64_t(w) * h > kMaxDecodedPixels) return;

  const size_t n = size_t(w) * h;
  std::vector<uint32_t> premul(n), unpremul(n);
  const DecodeResult a = codec.decode(premul.data(), size_t(w) * 4, AlphaType::Premultiplied);
  const DecodeResult b = codec.decode(unpremul.data(), size_t(w) * 4, AlphaType::Unpremultiplied);
  FUZZ_CHECK_MSG(a == b, "the two alpha modes disagree on the result");
  if (a == DecodeResult::Error) return;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = premul[i], u = unpremul[i];
    const uint32_t alpha = p >> 24;
    FUZZ_CHECK_MSG(alpha == u >> 24, "pixel " + std::to_string(i) + ": the alpha modes disagree on alpha");
    for (int shift : {16, 8, 0}) {
      FUZZ_CHECK_MSG(channel(p, shift) <= alpha, "pixel " + std::to_string(i) + ": colour above its alpha");
      // The unpremultiplied colour scaled by alpha, within the rounding of
      // the two conversions.
      const int want = int((channel(u, shift) * alpha + 127) / 255);
      FUZZ_CHECK_MSG(std::abs(want - int(channel(p, shift))) <= 2,
                     "pixel " + std::to_string(i) + ": the alpha modes disagree on colour");
    }
    if (codec.isOpaque() && a == DecodeResult::Success)
      FUZZ_CHECK_MSG(alpha == 255, "an image said to be opaque has transparent pixels");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataRef bytes = Data::MakeWithCopy(data, size);
  const EncodedFormat format = Codec::SniffFormat(data, size);
  std::unique_ptr<Codec> codec = Codec::MakeFromData(bytes);
  if (codec) {
    FUZZ_CHECK(codec->format() == format);
    check_codec(*codec);
  }
  if (format == EncodedFormat::TIFF) {
    const int pages = Codec::TiffPageCount(bytes);
    FUZZ_CHECK(pages >= 0);
    for (int page = 1; page < std::min(pages, kMaxTiffPages); ++page)
      if (std::unique_ptr<Codec> c = Codec::MakeTiffPage(bytes, page)) check_codec(*c);
    FUZZ_CHECK(Codec::MakeTiffPage(bytes, std::max(pages, 0)) == nullptr);
  }
  // The sample decoder allocates the whole image: only sizes the codec
  // accepted and that are small enough here.
  if (format == EncodedFormat::JPEG && codec && int64_t(codec->width()) * codec->height() <= kMaxDecodedPixels) {
    JpegSamples samples;
    if (decodeJPEGSamples(data, size, &samples)) {
      FUZZ_CHECK(samples.width > 0 && samples.height > 0);
      FUZZ_CHECK(samples.components == 1 || samples.components == 3 || samples.components == 4);
      FUZZ_CHECK(samples.bytes.size() == size_t(samples.width) * samples.height * samples.components);
    }
  }
  return 0;
}
