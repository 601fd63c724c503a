/*
 * Turns image bytes into the data URIs that an image element stores. Bytes are first copied into
 * gfx data and measured; without a pixel size there is no result. Formats the document can hold
 * directly are wrapped unchanged, and the rest go through a re-encoder. makeLinkPayload then adds
 * a smaller preview where the quality asks for one, while imageDataURI reads a file itself and
 * returns one full-size URI. No state is kept between calls.
 */
#include "app/controller/links/link_payload.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/controller/placed_image_data.h"
#include "gfx/data.h"
#include "scene/core/base64.h"

namespace {

// The copy lets the data outlive the view it was made from.
gfx::DataRef link_payload_data(std::string_view bytes) { return gfx::Data::MakeWithCopy(bytes.data(), bytes.size()); }

// The media type of a format kept byte for byte; "" for the others.
std::string link_payload_kept_type(const std::string& extension) {
  if (extension == "png") return "image/png";
  if (extension == "gif") return "image/gif";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  return {};
}

std::string link_payload_lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// Image files larger than this are not read (placing's bound).
constexpr std::uintmax_t kLinkPayloadMaxFileBytes = 512ull * 1024 * 1024;

}  // namespace

std::string vxmBase64DataURI(const std::string& mediaType, std::string_view bytes) {
  return "data:" + mediaType + ";base64," + svgscene::base64_encode(bytes);
}

std::optional<std::string> downscaleImage(std::string_view bytes, int maxSide) {
  if (bytes.empty()) return std::nullopt;
  return vxmThumbnailDataURI(link_payload_data(bytes), maxSide);
}

std::optional<VXMLinkPayload> makeLinkPayload(std::string_view bytes, const std::string& extension,
                                              const std::string& quality) {
  if (bytes.empty()) return std::nullopt;
  const gfx::DataRef data = link_payload_data(bytes);
  const std::optional<std::pair<int, int>> size = vxmImagePixelSize(data);
  if (!size) return std::nullopt;
  const int longer = std::max(size->first, size->second);
  std::string full;
  if (const std::string type = link_payload_kept_type(extension); !type.empty()) {
    full = vxmBase64DataURI(type, bytes);
  } else {
    // The limit is the image's own longer side, so this re-encodes without shrinking.
    std::optional<std::string> encoded = vxmThumbnailDataURI(data, longer);
    if (!encoded) return std::nullopt;
    full = std::move(*encoded);
  }
  // The answer when no smaller preview is wanted, needed or obtainable. `full` is copied into it,
  // which leaves the original free to be moved into the last return.
  VXMLinkPayload same{full, full, false};
  int limit = 0;
  if (quality == "high")
    limit = 512;
  else if (quality == "fast")
    limit = 256;
  else
    return same;
  // At "high", 512x300 fits and is stored once; 2000x1000 gets a preview of at most 512 on its
  // longer side, with the full copy in `orig`.
  if (longer <= limit) return same;
  std::optional<std::string> preview = vxmThumbnailDataURI(data, limit);
  if (!preview) return same;
  return VXMLinkPayload{std::move(*preview), std::move(full), true};
}

std::optional<std::string> imageDataURI(const std::string& path) {
  std::error_code ec;
  // On an error file_size returns the largest uintmax_t, which exceeds the bound, so a failed
  // query is refused too.
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kLinkPayloadMaxFileBytes)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || !vxmImagePixelSize(link_payload_data(bytes))) return std::nullopt;
  const std::string ext = link_payload_lower_extension(path);
  if (const std::string type = link_payload_kept_type(ext); !type.empty()) return vxmBase64DataURI(type, bytes);
  const std::optional<VXMPlaceableRaster> raster = vxmPreparePlaceableRaster(bytes, ext);
  // The result is labelled image/png below, so a raster of another kind must not pass.
  if (!raster || raster->kind != "png") return std::nullopt;
  return vxmBase64DataURI("image/png", raster->data);
}
