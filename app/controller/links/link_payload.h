// A linked file's bytes as an image element stores them (a link payload):
// `orig`, the document's own full copy (PNG, GIF and JPEG bytes as they are,
// other images re-encoded at full size, as placing does), and `href`, what
// the element shows: the same copy, or a preview no larger than the quality's
// limit (512 pixels "high", 256 "fast") when the image is larger, with
// `preview` set. Bytes that do not decode as an image give no payload, so a
// file that is not an image never enters a document.
//
// Also imageDataURI(path), an image file as one full-size data URI (the
// pattern tiles made from a picture use it). Plain C++ over the placing
// commands' one reader and one re-encoder (placed_image_data.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct VXMLinkPayload {
  std::string href;
  std::string orig;
  bool preview = false;
  bool operator==(const VXMLinkPayload&) const = default;
};

// extension: the file name's extension in lower case; quality: "high" or "fast"
// (any other word gives no preview).
std::optional<VXMLinkPayload> makeLinkPayload(std::string_view bytes, const std::string& extension,
                                              const std::string& quality);

// A copy no larger than maxSide on its longer side: PNG when it has alpha,
// else JPEG at quality 90; none when the bytes are not an image.
std::optional<std::string> downscaleImage(std::string_view bytes, int maxSide);

// The image file as a data URI: PNG, GIF and JPEG bytes as they are ("png",
// "gif", "jpg", "jpeg" by the lower-cased extension), any other image as PNG
// of its first picture; none when the file cannot be read or is no image.
std::optional<std::string> imageDataURI(const std::string& path);

// "data:<mediaType>;base64," and the bytes in standard base64.
std::string vxmBase64DataURI(const std::string& mediaType, std::string_view bytes);
