// What the page and artwork image exports decide before any window: the
// resolutions they offer, the page range a user types, the names of the files
// written into a folder, and a page's pixels (or its PNG) encoded as TIFF or JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/image.h"

namespace vxm_export {

// The resolutions (dots per inch) the PNG and TIFF exports offer, and the
// JPEG export's; 150 is preselected in both (index 1).
inline constexpr int kImageExportResolutions[] = {72, 150, 300, 600};
inline constexpr int kJpegExportResolutions[] = {72, 150, 300};
inline constexpr int kPreselectedResolutionIndex = 1;

// The entry at the index, clamped into the list (below 0 the first, past the
// end the last); 150 for an empty list.
int resolutionAt(std::span<const int> choices, int index);

// The 0-based pages a typed range names, given the page count: pieces as
// tolvendi::splitPageList cuts them (at characters canonically ",", ";" or a
// space); each piece one number or two joined by "-" ("5-3" is 3
// to 5), a sign allowed; numbers below 1 raised to 1 and those past the count
// cut to it; repeats dropped, first appearance kept. None when a piece does not
// read (an empty part, a letter, three parts, "1 - 3") or no page is left.
std::optional<std::vector<int64_t>> parsePageRange(std::string_view text, int64_t pageCount);

// "<base>-p<page>.<extension>", page counted from 1.
std::string pageImageFileName(std::string_view base, int64_t pageNumber, std::string_view extension);

// The page's pixels (premultiplied ARGB) over opaque white as JPEG at the
// quality (0..1, clamped) with the resolution in its header; none when the
// encoder fails.
std::optional<std::vector<uint8_t>> jpegDataFromPixels(const gfx::PixmapView& page, double dpi, double quality);
// The pixels as an LZW TIFF whose size in inches is its pixels over dpi (RGB
// when every pixel is opaque, else RGBA); none when the encoder fails.
std::optional<std::vector<uint8_t>> tiffDataFromPixels(const gfx::PixmapView& page, double dpi);

// The page's PNG over opaque white as JPEG at the quality (0..1, clamped) with
// the resolution in its header; none when the PNG does not decode.
std::optional<std::vector<uint8_t>> jpegDataFromPNG(std::string_view png, double dpi, double quality);
// The PNG as an LZW TIFF whose size in inches is its pixels over dpi; none
// when the PNG does not decode.
std::optional<std::vector<uint8_t>> tiffDataFromPNG(std::string_view png, double dpi);

}  // namespace vxm_export
