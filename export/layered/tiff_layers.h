// Layered TIFF files: one big-endian image directory whose RGBA image is the
// composite of the visible layers and whose tag 37724 holds every layer as
// Photoshop layer data; multi-image TIFF files; and the drawing's own SVG
// kept after the TIFF data between two marker lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/layered/psd.h"

namespace gfx {
struct PixmapView;
}

// Nothing when a side is below 1 (or over the PSD limit), there are no
// layers, or a bitmap is smaller than the canvas.
std::optional<std::vector<uint8_t>> layeredTIFFData(int width, int height,
                                                    const std::vector<VXMPSDLayerBitmap>& layers, double dpi);
// Pages of straight RGBA, each written as RGBA with unassociated alpha (LZW,
// the resolution in inches); nothing for no pages or an encoder failure.
std::optional<std::vector<uint8_t>> multiImageTIFFData(const std::vector<VXMLayerPicture>& images, double dpi);
// The TIFF bytes with the source trailer appended; unchanged for empty text.
std::vector<uint8_t> embedSourceSVG(std::string_view svg, std::vector<uint8_t> tiff);
// The SVG text between the markers, or nothing.
std::optional<std::string> embeddedSourceSVG(const std::vector<uint8_t>& file);

inline constexpr std::string_view kSourceBegin = "VEXMIRA-TIFF-SOURCE-SVG-BEGIN";
inline constexpr std::string_view kSourceEnd = "VEXMIRA-TIFF-SOURCE-SVG-END";
