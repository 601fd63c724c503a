// Perlin noise of SVG's feTurbulence (fractal noise and turbulence), shared
// by the noise shader wherever it is drawn.
#pragma once

#include <cstdint>

#include "gfx/image_filter.h"
#include "gfx/shader.h"

namespace gfx {

// Most octaves evaluated: later octaves add less than one 8-bit step.
inline constexpr int kMaxNoiseOctaves = 24;

// Fills the premultiplied pixels of out (rows of out.width()) with the noise
// shader s, evaluated for each pixel (x, y) at toShader(x, y) (the shader's
// local matrix already folded into toShader).
void shadeNoise(const Shader& s, const Matrix& toShader, const IRect& out, uint32_t* pixels);

}  // namespace gfx
