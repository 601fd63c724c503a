#pragma once
// The picture of a visible signature, prepared from a file the user chose: the
// first page of a PDF file drawn on a transparent background, or an image
// decoded and brought down to at most 1200 pixels a side; its samples then
// leave premultiplied alpha for the picture's RGB and alpha planes.

#include <filesystem>
#include <string>

#include "pdf/sign/appearance.h"

namespace gfx {
struct PixmapView;
}

namespace pdfsig {

// The longer side of a prepared picture, in pixels; a PDF page is drawn at
// most this many times its size in points.
inline constexpr int kPictureLongestSide = 1200;
inline constexpr double kPicturePdfMaxScale = 4;

// False with the user's message in `error` when the file gives no picture.
bool prepare_picture(const std::filesystem::path& file, Picture& out, std::string& error);

// Premultiplied pixels, top row first, as a picture: a transparent pixel is
// white, a partly transparent one has its colour divided by its alpha
// (rounded); the alpha plane is dropped when every pixel is opaque.
Picture picture_from_pixels(const gfx::PixmapView& pixels);

}  // namespace pdfsig
