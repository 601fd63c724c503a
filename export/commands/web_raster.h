// What the offscreen web rasteriser is given: the artwork's size read from
// its save text, the root tag sized for the page, the page's own text, and
// the whole-number sizes of the page and of its picture. The rasteriser
// itself (a web page, so that text is set as a browser sets it) lives in the
// window's layer; everything here is plain text and numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vxm_export {

struct ArtworkSize {
  double width = 0;
  double height = 0;
};

// The first width="…" and height="…" of the text (digits and points only,
// units ignored) when both are above 0; else the third and fourth numbers of
// the first viewBox="…" when it holds exactly four and those are above 0;
// else 612 × 792.
ArtworkSize artwork_size(std::string_view svg);

// The text from its first "<svg" on, the root tag's own width and height
// replaced by the ones given (whatever stood before the root is dropped); the
// text unchanged when it has no root tag.
std::string sized_svg_markup(std::string_view svg, double width, double height);

// The page size in CSS pixels and the picture's in pixels: each the nearest
// whole number (halves away from zero), at least 1. None when a size or the
// scale is not finite or a side would pass the rasteriser's limit.
struct WebRasterSizes {
  int cssWidth = 1, cssHeight = 1;
  int pixelWidth = 1, pixelHeight = 1;
};
std::optional<WebRasterSizes> web_raster_sizes(double width, double height, double scale);

// The HTML5 page the rasteriser loads: margins off, a transparent
// background, the sized root tag as the body's only content.
std::string web_raster_page(std::string_view svg, int cssWidth, int cssHeight);

}  // namespace vxm_export
