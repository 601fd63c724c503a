// Blend modes: how a source colour combines with the destination.
#pragma once

#include <cstdint>

namespace gfx {

enum class BlendMode : uint8_t {
  // Porter-Duff
  Clear, Src, Dst, SrcOver, DstOver, SrcIn, DstIn, SrcOut, DstOut, SrcATop, DstATop, Xor,
  Plus,      // sum, clamped
  Modulate,  // product of premultiplied components, alpha included
  Screen,
  // Separable
  Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight, Difference, Exclusion, Multiply,
  // Non-separable
  Hue, Saturation, Color, Luminosity,
};

constexpr int kBlendModeCount = static_cast<int>(BlendMode::Luminosity) + 1;

// A short lower-case name ("src-over", "color-dodge"), for logs and test names.
const char* blendModeName(BlendMode mode);

// True when a fully transparent source leaves the destination unchanged (so a
// draw with it can be skipped).
bool transparentSourceLeavesDst(BlendMode mode);

// Blends one premultiplied source pixel onto one premultiplied destination pixel,
// both 0xAARRGGBB, with the mode's exact formula. Used where the backend has no
// operator of its own and as the reference in tests.
uint32_t blendPixel(BlendMode mode, uint32_t src, uint32_t dst);

// Blends a row: dst[i] = lerp(dst[i], blend(src[i], dst[i]), coverage[i] / 255).
// coverage may be null (full coverage).
void blendRow(BlendMode mode, const uint32_t* src, const uint8_t* coverage, uint32_t* dst, int count);

}  // namespace gfx
