// A small picture of a file's first page or drawing, for the recent files:
// page 1 of a PDF through the PDF renderer, an SVG drawing through the scene
// renderer, a raster image through the gfx codecs. The picture fits a square
// of maxSide pixels (never enlarged past it) and comes back as pixels, ready
// to be encoded. Plain C++; any thread may call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "gfx/image.h"

namespace vsync {

struct VXMFileThumbnail {
  // The picture, or none with a reason in error ("not a PDF, SVG or image",
  // "cannot be read", "the page cannot be drawn", ...).
  static gfx::ImageRef make(const std::filesystem::path& file, int maxSide, std::string* error = nullptr);
  // The picture as PNG bytes.
  static std::optional<std::string> encodePNG(const gfx::ImageRef& image);
  // PNG bytes read back as pixels; null when they do not decode.
  static gfx::ImageRef decodePNG(const std::filesystem::path& file);
};

}  // namespace vsync
