// Raster export of drawings: SVG text to PNG data through the scene renderer
// and gfx. Plain C++; safe to call off the main thread (it builds its own
// scene from the text).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class VXMSkiaExport {
 public:
  // The largest image drawn, in pixels (as the image decoders' limit).
  static constexpr int64_t kMaxPixels = int64_t(1) << 28;

  // Prepares and reads the SVG text and draws it, scaled by ppi / 72, on a
  // transparent surface of round(width × scale) by round(height × scale)
  // pixels (at least 1 each), width and height being the root's (its viewBox
  // size when the root gives none); answers the PNG bytes. Nothing when the
  // text has no svg root or no size, the resolution is not a positive finite
  // number, the image would exceed kMaxPixels, or encoding fails.
  static std::optional<std::vector<uint8_t>> pngDataForSVG(std::string_view svg, double ppi);
};
