// Paint: how a drawing operation colours what it covers.
#pragma once

#include <memory>

#include "gfx/blend_mode.h"
#include "gfx/color.h"
#include "gfx/color_filter.h"
#include "gfx/shader.h"
#include "gfx/stroke_style.h"

namespace gfx {

// Image filters are applied to layers; they are defined with the filter work and
// carried here so callers can already pass them along.
class ImageFilter;
using ImageFilterRef = std::shared_ptr<const ImageFilter>;

enum class PaintStyle : uint8_t { Fill, Stroke, StrokeAndFill };

class Paint {
 public:
  Paint() = default;
  explicit Paint(Color c) { setColor(c); }
  explicit Paint(Color4f c) { setColor4f(c); }

  // Colour (unpremultiplied). With a shader, only the colour's alpha is used: it
  // scales the shader's output.
  void setColor(Color c) { color_ = Color4f::FromColor(c); }
  void setColor4f(Color4f c) { color_ = c.pinned(); }
  Color color() const { return color_.toColor(); }
  const Color4f& color4f() const { return color_; }
  void setAlpha(unsigned a) { color_.a = std::min(a, 255u) / 255.f; }
  void setAlphaf(double a) { color_.a = a > 0 ? (a < 1 ? static_cast<float>(a) : 1.f) : 0.f; }
  unsigned alpha() const { return static_cast<unsigned>(std::lround(color_.a * 255.f)); }
  float alphaf() const { return color_.a; }
  void setARGB(unsigned a, unsigned r, unsigned g, unsigned b) { setColor(ColorSetARGB(a, r, g, b)); }

  void setStyle(PaintStyle s) { style_ = s; }
  PaintStyle style() const { return style_; }
  void setStroke(bool stroke) { style_ = stroke ? PaintStyle::Stroke : PaintStyle::Fill; }

  void setStrokeStyle(const StrokeStyle& s) { stroke_ = s; }
  const StrokeStyle& strokeStyle() const { return stroke_; }
  void setStrokeWidth(double w) { stroke_.width = w; }
  double strokeWidth() const { return stroke_.width; }
  void setStrokeCap(StrokeCap c) { stroke_.cap = c; }
  StrokeCap strokeCap() const { return stroke_.cap; }
  void setStrokeJoin(StrokeJoin j) { stroke_.join = j; }
  StrokeJoin strokeJoin() const { return stroke_.join; }
  void setStrokeMiter(double m) { stroke_.miterLimit = m; }
  double strokeMiter() const { return stroke_.miterLimit; }

  void setAntiAlias(bool aa) { antiAlias_ = aa; }
  bool isAntiAlias() const { return antiAlias_; }

  void setBlendMode(BlendMode m) { blend_ = m; }
  BlendMode blendMode() const { return blend_; }

  void setShader(ShaderRef s) { shader_ = std::move(s); }
  const ShaderRef& shader() const { return shader_; }
  void setColorFilter(ColorFilterRef f) { colorFilter_ = std::move(f); }
  const ColorFilterRef& colorFilter() const { return colorFilter_; }
  void setImageFilter(ImageFilterRef f) { imageFilter_ = std::move(f); }
  const ImageFilterRef& imageFilter() const { return imageFilter_; }

  // True when drawing with this paint can change nothing (transparent source
  // with a blend mode that leaves the destination alone for it).
  bool nothingToDraw() const;

 private:
  Color4f color_{0, 0, 0, 1};
  PaintStyle style_ = PaintStyle::Fill;
  StrokeStyle stroke_;
  bool antiAlias_ = false;
  BlendMode blend_ = BlendMode::SrcOver;
  ShaderRef shader_;
  ColorFilterRef colorFilter_;
  ImageFilterRef imageFilter_;
};

}  // namespace gfx
