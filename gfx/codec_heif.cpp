// HEIC and HEIF through libheif: the primary image (its rotation and mirror
// applied by the decoder), alpha, embedded ICC profiles. Only the first
// (primary) image is read; the size limits are the other codecs'.
//
// libheif is loaded at the first HEIF image a program meets, not linked:
// with it come the video codecs it decodes through (x265, aom, libde265,
// dav1d), about 1.8 MB mapped and resident in every process from start-up,
// most of which (a page renderer, the tests) never see a HEIF file. Without
// the library a HEIF image is one no codec reads.
#include <dlfcn.h>
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "gfx/codec_priv.h"

namespace gfx {
namespace {

// The libheif functions the codec calls, looked up once.
#define VXM_HEIF_FUNCTIONS(X)                                                                          \
  X(heif_context_alloc) X(heif_context_free) X(heif_context_read_from_memory_without_copy)            \
  X(heif_context_get_primary_image_handle) X(heif_image_handle_get_width) X(heif_image_handle_get_height) \
  X(heif_image_handle_has_alpha_channel) X(heif_image_handle_get_raw_color_profile_size)               \
  X(heif_image_handle_get_raw_color_profile) X(heif_image_handle_release) X(heif_decode_image)          \
  X(heif_image_get_width) X(heif_image_get_height) X(heif_image_get_plane_readonly) X(heif_image_release)

struct CodecHeifApi {
  bool ok = false;
#define VXM_HEIF_FIELD(name) decltype(&::name) name = nullptr;
  VXM_HEIF_FUNCTIONS(VXM_HEIF_FIELD)
#undef VXM_HEIF_FIELD
};

const CodecHeifApi& codec_heif_api() {
  static const CodecHeifApi api = [] {
    CodecHeifApi a;
    void* lib = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);  // kept for the process's life
    if (!lib) return a;
    bool all = true;
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      all = all && fn;
    };
#define VXM_HEIF_FIND(name) find(a.name, #name);
    VXM_HEIF_FUNCTIONS(VXM_HEIF_FIND)
#undef VXM_HEIF_FIND
    a.ok = all;
    return a;
  }();
  return api;
}
#undef VXM_HEIF_FUNCTIONS

struct HeifContextFree {
  void operator()(heif_context* c) const { codec_heif_api().heif_context_free(c); }
};
struct HeifHandleFree {
  void operator()(heif_image_handle* h) const { codec_heif_api().heif_image_handle_release(h); }
};
struct HeifImageFree {
  void operator()(heif_image* i) const { codec_heif_api().heif_image_release(i); }
};

class HeifCodec final : public Codec {
 public:
  explicit HeifCodec(DataRef d) : Codec(std::move(d), EncodedFormat::HEIF) {}

  bool readHeader() {
    const CodecHeifApi& api = codec_heif_api();
    context_.reset(api.heif_context_alloc());
    if (!context_) return false;
    // The bytes stay alive in data_ for the codec's life.
    if (api.heif_context_read_from_memory_without_copy(context_.get(), data_->bytes(), data_->size(), nullptr).code !=
        heif_error_Ok)
      return false;
    heif_image_handle* handle = nullptr;
    if (api.heif_context_get_primary_image_handle(context_.get(), &handle).code != heif_error_Ok || !handle) return false;
    handle_.reset(handle);
    if (!setSize(api.heif_image_handle_get_width(handle), api.heif_image_handle_get_height(handle))) return false;
    opaque_ = !api.heif_image_handle_has_alpha_channel(handle);
    const size_t iccSize = api.heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0 && iccSize < (size_t(16) << 20)) {
      icc_.resize(iccSize);
      if (api.heif_image_handle_get_raw_color_profile(handle, icc_.data()).code != heif_error_Ok) icc_.clear();
    }
    return true;
  }

 protected:
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    const CodecHeifApi& api = codec_heif_api();
    heif_image* decoded = nullptr;
    if (api.heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
            heif_error_Ok ||
        !decoded)
      return DecodeResult::Error;
    std::unique_ptr<heif_image, HeifImageFree> image(decoded);
    const int w = api.heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = api.heif_image_get_height(decoded, heif_channel_interleaved);
    if (w != encodedWidth_ || h != encodedHeight_) return DecodeResult::Error;
    int stride = 0;
    const uint8_t* plane = api.heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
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
  if (!codec_heif_api().ok) return nullptr;
  auto codec = std::make_unique<HeifCodec>(std::move(data));
  if (!codec->readHeader()) return nullptr;
  return codec;
}

}  // namespace codec_detail

}  // namespace gfx
