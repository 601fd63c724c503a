// HEIC and HEIF through libheif: the primary image (its rotation and mirror
// applied by the decoder), alpha, embedded ICC profiles. Only the first
// (primary) image is read; the size limits are the other codecs'.
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gfx/codec_priv.h"

namespace gfx {
namespace {

struct HeifContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};

class HeifCodec final : public Codec {
 public:
  explicit HeifCodec(DataRef d) : Codec(std::move(d), EncodedFormat::HEIF) {}

  bool readHeader() {
    context_.reset(heif_context_alloc());
    if (!context_) return false;
    // The bytes stay alive in data_ for the codec's life.
    if (heif_context_read_from_memory_without_copy(context_.get(), data_->bytes(), data_->size(), nullptr).code !=
        heif_error_Ok)
      return false;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context_.get(), &handle).code != heif_error_Ok || !handle) return false;
    handle_.reset(handle);
    if (!setSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle))) return false;
    opaque_ = !heif_image_handle_has_alpha_channel(handle);
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0 && iccSize < (size_t(16) << 20)) {
      icc_.resize(iccSize);
      if (heif_image_handle_get_raw_color_profile(handle, icc_.data()).code != heif_error_Ok) icc_.clear();
    }
    return true;
  }

 protected:
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    heif_image* decoded = nullptr;
    if (heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
            heif_error_Ok ||
        !decoded)
      return DecodeResult::Error;
    std::unique_ptr<heif_image, HeifImageFree> image(decoded);
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    if (w != encodedWidth_ || h != encodedHeight_) return DecodeResult::Error;
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || stride < w * 4) return DecodeResult::Error;
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
      std::memcpy(row.data(), plane + size_t(stride) * size_t(y), row.size());
      if (!icc_.empty()) codec_detail::rgbaRowsToSRGB(icc_, row.data(), w, 1, row.size());
      uint8_t* out = reinterpret_cast<uint8_t*>(dst) + rowBytes * size_t(y);
      std::memcpy(out, row.data(), row.size());
      codec_detail::rgbaRowToArgb(out, w, premultiply_);
    }
    return DecodeResult::Success;
  }

 private:
  std::unique_ptr<heif_context, HeifContextFree> context_;
  std::unique_ptr<heif_image_handle, HeifHandleFree> handle_;
};

}  // namespace

namespace codec_detail {

bool looksLikeHeif(const uint8_t* bytes, size_t size) {
  if (!bytes || size < 12 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
  static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
  for (const char* brand : brands)
    if (std::memcmp(bytes + 8, brand, 4) == 0) return true;
  return false;
}

std::unique_ptr<Codec> makeHeifCodec(DataRef data) {
  auto codec = std::make_unique<HeifCodec>(std::move(data));
  if (!codec->readHeader()) return nullptr;
  return codec;
}

}  // namespace codec_detail

}  // namespace gfx
