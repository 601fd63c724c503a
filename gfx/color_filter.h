// Colour filters: per-pixel colour transforms applied to a paint's colour or a layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gfx/blend_mode.h"
#include "gfx/color.h"

namespace gfx {

class ColorFilter;
using ColorFilterRef = std::shared_ptr<const ColorFilter>;

class ColorFilter {
 public:
  enum class Kind { Matrix, Table, SRGBToLinear, LinearToSRGB, Compose, Blend };

  // 4x5 row-major matrix on unpremultiplied RGBA in [0, 1]:
  // R' = m[0]R + m[1]G + m[2]B + m[3]A + m[4], and so on per row; results clamped.
  static ColorFilterRef MakeMatrix(const float m[20]);
  // Per-channel lookup tables on unpremultiplied 8-bit channels; a null table
  // leaves that channel unchanged.
  static ColorFilterRef MakeTableARGB(const uint8_t a[256], const uint8_t r[256], const uint8_t g[256],
                                      const uint8_t b[256]);
  static ColorFilterRef MakeSRGBToLinearGamma();
  static ColorFilterRef MakeLinearToSRGBGamma();
  // outer(inner(c)). Either may be null (then the other is returned).
  static ColorFilterRef MakeCompose(ColorFilterRef outer, ColorFilterRef inner);
  // Blends color (as source) onto each pixel (as destination) with mode.
  static ColorFilterRef MakeBlend(Color color, BlendMode mode);

  // Matrix builders for MakeMatrix.
  static std::array<float, 20> IdentityMatrix();
  // Scales each channel.
  static std::array<float, 20> ScaleMatrix(float r, float g, float b, float a);
  // Saturation as SVG's feColorMatrix "saturate" (0 grey, 1 unchanged).
  static std::array<float, 20> SaturationMatrix(float s);

  Kind kind() const { return kind_; }
  const std::array<float, 20>& matrix() const { return matrix_; }

  // Filters one unpremultiplied colour.
  Color4f filterColor4f(Color4f c) const;
  // Filters premultiplied 0xAARRGGBB pixels in place.
  void filterPixels(uint32_t* pixels, int count) const;
  // True when transparent black stays transparent black (a layer's untouched
  // area then needs no work).
  bool keepsTransparent() const;

 private:
  explicit ColorFilter(Kind k) : kind_(k) {}
  Color4f apply(Color4f c) const;

  Kind kind_;
  std::array<float, 20> matrix_{};
  std::array<std::array<uint8_t, 256>, 4> tables_{};  // A, R, G, B
  ColorFilterRef outer_, inner_;
  Color blendColor_ = 0;
  BlendMode blendMode_ = BlendMode::SrcOver;
};

}  // namespace gfx
