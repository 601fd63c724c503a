// Image filters: effects on the pixels of a layer (blur, offset, colour
// transforms, compositing of several inputs, convolution, morphology,
// displacement, lighting, shader fills and per-pixel effects).
//
// A filter is an immutable node of a small graph: each node names its inputs,
// and a null input stands for the source (the layer's content). A layer whose
// paint carries a filter (Canvas::saveLayer) is evaluated at restore over
// premultiplied ARGB32 pixels in the layer's device space. Parameters are
// given in the local space of the canvas at saveLayer and are mapped into
// device pixels by that matrix; crop rectangles are local too. Under a matrix
// that turns or shears, the filter works along the device axes, as other SVG
// renderers do: lengths, offsets and noise take the length each device axis
// gets from the local axes (the matrix's rows), crops are the device boxes of
// the local ones (from the pixel of their corner, their size rounded up),
// a shader over a crop (a picture) is laid unturned from the corner of the
// crop's device box, light positions map by the whole matrix and their
// heights by the root mean square of its diagonal.
//
// Every node may carry a crop rectangle: its output is transparent outside it
// (and everywhere when the crop has no area, wherever its edge falls).
// A node may also be bounded (Bounded): its crop box is then the device box
// of its crop cut to the device box of the bound, so that under a turn or
// shear a crop is cut to a region along the device axes, as both are drawn.
// The factories answer null for arguments that cannot make a filter (negative
// or non-finite sizes, kernels of the wrong length); evaluation never throws
// and bounds its work by the pixels it is asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/blend_mode.h"
#include "gfx/color.h"
#include "gfx/color_filter.h"
#include "gfx/geometry.h"
#include "gfx/image.h"
#include "gfx/paint.h"
#include "gfx/pixel_pool.h"
#include "gfx/shader.h"

namespace gfx {

// Most cells a convolution kernel may have: every output pixel costs one
// multiply-add per cell and channel.
inline constexpr int kMaxConvolutionCells = 1024;

struct Point3 {
  double x = 0, y = 0, z = 0;
};

enum class ColorChannel : uint8_t { R, G, B, A };

// An integer pixel rectangle; left and top inside, right and bottom outside.
struct IRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  static IRect LTRB(int l, int t, int r, int b) { return {l, t, r, b}; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return !(left < right && top < bottom); }
  int64_t area() const { return isEmpty() ? 0 : int64_t(width()) * height(); }
  bool operator==(const IRect&) const = default;
  // Overlap; empty (all zero) when there is none.
  IRect intersected(const IRect& o) const;
  // Smallest rectangle covering both; an empty side is ignored.
  IRect joined(const IRect& o) const;
  IRect outset(int dx, int dy) const;
  IRect offset(int dx, int dy) const;
  bool contains(const IRect& o) const;
  // The pixels a rectangle touches (rounded out), limited to a range Cairo and
  // int arithmetic can hold.
  static IRect RoundOut(const Rect& r);
};

// A per-pixel effect written in C++ (the part of a runtime shader that a
// compiler would otherwise produce). The kernel sees the pixel centre in the
// layer's local coordinates, the input colour there (premultiplied, 0..1) and
// the uniform values, and answers a premultiplied colour.
class RuntimeEffect {
 public:
  struct Uniform {
    std::string name;
    int floats = 1;  // float 1, float2 2, float4 4
  };
  using Kernel = Color4f (*)(const float* uniforms, Point local, Color4f premulInput);

  // Null without a kernel.
  static std::shared_ptr<const RuntimeEffect> Make(std::vector<Uniform> uniforms, Kernel kernel);
  const std::vector<Uniform>& uniforms() const { return uniforms_; }
  // Offset of the uniform among the floats, or -1 when the effect does not
  // declare it with that size.
  int uniformOffset(const std::string& name, int floats) const;
  int uniformFloats() const { return total_; }
  Kernel kernel() const { return kernel_; }

 private:
  RuntimeEffect() = default;
  std::vector<Uniform> uniforms_;
  Kernel kernel_ = nullptr;
  int total_ = 0;
};
using RuntimeEffectRef = std::shared_ptr<const RuntimeEffect>;

// Collects uniform values for one use of an effect.
class RuntimeShaderBuilder {
 public:
  explicit RuntimeShaderBuilder(RuntimeEffectRef effect);
  // Writes the uniform when the effect declares it with n floats; false otherwise.
  bool setUniform(const std::string& name, const float* values, int n);
  const RuntimeEffectRef& effect() const { return effect_; }
  const std::vector<float>& values() const { return values_; }

 private:
  RuntimeEffectRef effect_;
  std::vector<float> values_;
};

// Pixels produced by a filter: premultiplied ARGB32, tightly packed rows,
// covering bounds in device pixels.
using PixelVector = std::vector<uint32_t, PixelAllocator<uint32_t>>;

struct FilterPixels {
  PixelVector pixels;
  IRect bounds;
  uint32_t at(int x, int y) const {
    if (x < bounds.left || y < bounds.top || x >= bounds.right || y >= bounds.bottom) return 0;
    return pixels[size_t(y - bounds.top) * size_t(bounds.width()) + size_t(x - bounds.left)];
  }
};

class ImageFilter {
 public:
  virtual ~ImageFilter();

  // Gaussian blur with per-axis sigma. Decal treats pixels outside the input
  // as transparent; the other modes extend the input at the crop (or, without
  // a crop, at the input's edges).
  static ImageFilterRef MakeBlur(double sigmaX, double sigmaY, TileMode tile, ImageFilterRef input,
                                 const Rect* crop = nullptr);
  static ImageFilterRef MakeOffset(double dx, double dy, ImageFilterRef input, const Rect* crop = nullptr);
  static ImageFilterRef MakeColorFilter(ColorFilterRef filter, ImageFilterRef input, const Rect* crop = nullptr);
  // k1·fg·bg + k2·fg + k3·bg + k4 per premultiplied channel, clamped; with
  // enforcePMColor the colour channels are clamped to alpha.
  static ImageFilterRef MakeArithmetic(float k1, float k2, float k3, float k4, bool enforcePMColor,
                                       ImageFilterRef background, ImageFilterRef foreground,
                                       const Rect* crop = nullptr);
  // The foreground blended onto the background with mode.
  static ImageFilterRef MakeBlend(BlendMode mode, ImageFilterRef background, ImageFilterRef foreground,
                                  const Rect* crop = nullptr);
  // The inputs composited source-over in order.
  static ImageFilterRef MakeMerge(std::vector<ImageFilterRef> inputs, const Rect* crop = nullptr);
  // The part of the input inside src repeated to fill dst (bounded: the
  // device boxes of both cut to the bound's).
  static ImageFilterRef MakeTile(const Rect& src, const Rect& dst, ImageFilterRef input);
  // kernel holds width·height weights, row by row (at most
  // kMaxConvolutionCells); target is the kernel cell over the output pixel;
  // bias is in 0..255 units of the result.
  static ImageFilterRef MakeMatrixConvolution(int kernelWidth, int kernelHeight, std::vector<float> kernel, float gain,
                                              float bias, int targetX, int targetY, TileMode tile, bool convolveAlpha,
                                              ImageFilterRef input, const Rect* crop = nullptr);
  // The input's alpha blurred, offset and tinted with color, under the input.
  static ImageFilterRef MakeDropShadow(double dx, double dy, double sigmaX, double sigmaY, Color color,
                                       ImageFilterRef input, const Rect* crop = nullptr);
  static ImageFilterRef MakeDilate(double radiusX, double radiusY, ImageFilterRef input, const Rect* crop = nullptr);
  static ImageFilterRef MakeErode(double radiusX, double radiusY, ImageFilterRef input, const Rect* crop = nullptr);
  // Moves each pixel of color by scale·(channel − 0.5) of the displacement,
  // read unpremultiplied.
  static ImageFilterRef MakeDisplacementMap(ColorChannel xChannel, ColorChannel yChannel, double scale,
                                            ImageFilterRef displacement, ImageFilterRef color,
                                            const Rect* crop = nullptr);
  // Lighting of the surface whose height is the input's alpha times surfaceScale.
  static ImageFilterRef MakeDistantLitDiffuse(const Point3& direction, Color lightColor, double surfaceScale,
                                              double kd, ImageFilterRef input, const Rect* crop = nullptr);
  static ImageFilterRef MakePointLitDiffuse(const Point3& location, Color lightColor, double surfaceScale, double kd,
                                            ImageFilterRef input, const Rect* crop = nullptr);
  static ImageFilterRef MakeSpotLitDiffuse(const Point3& location, const Point3& target, double falloffExponent,
                                           double cutoffAngleDeg, Color lightColor, double surfaceScale, double kd,
                                           ImageFilterRef input, const Rect* crop = nullptr);
  static ImageFilterRef MakeDistantLitSpecular(const Point3& direction, Color lightColor, double surfaceScale,
                                               double ks, double shininess, ImageFilterRef input,
                                               const Rect* crop = nullptr);
  static ImageFilterRef MakePointLitSpecular(const Point3& location, Color lightColor, double surfaceScale, double ks,
                                             double shininess, ImageFilterRef input, const Rect* crop = nullptr);
  static ImageFilterRef MakeSpotLitSpecular(const Point3& location, const Point3& target, double falloffExponent,
                                            double cutoffAngleDeg, Color lightColor, double surfaceScale, double ks,
                                            double shininess, ImageFilterRef input, const Rect* crop = nullptr);
  // The shader painted over the crop (everywhere without one). The source is
  // not used.
  static ImageFilterRef MakeShader(ShaderRef shader, bool dither, const Rect* crop = nullptr);
  // The effect run on every pixel of the input.
  static ImageFilterRef MakeRuntimeShader(const RuntimeShaderBuilder& builder, ImageFilterRef input);
  // The filter with its output kept inside bound, which also cuts its crop
  // (see above); a node that others already hold is not changed but made
  // the input of a crop to bound.
  static ImageFilterRef Bounded(ImageFilterRef filter, const Rect& bound);

  // Device bounds the filter can draw when the source covers srcBounds, for a
  // layer whose local space maps to device space by ctm.
  Rect filterBounds(const Rect& srcBounds, const Matrix& ctm) const;
  // Device bounds of the source needed to produce dstBounds.
  Rect inputBoundsFor(const Rect& dstBounds, const Matrix& ctm) const;

  // Evaluates the filter over the wanted device pixels. source holds the
  // layer's pixels with its top-left pixel at sourceOrigin; ctm maps local
  // space to device pixels. The result covers at most wanted.
  FilterPixels apply(const PixmapView& source, int sourceOriginX, int sourceOriginY, const Matrix& ctm,
                     const IRect& wanted) const;

  // Inputs (null: the source); for the evaluation and for tests.
  const std::vector<ImageFilterRef>& inputs() const { return inputs_; }
  bool hasCrop() const { return hasCrop_; }
  const Rect& crop() const { return crop_; }
  bool hasBound() const { return hasBound_; }
  const Rect& bound() const { return bound_; }

  // Implementation hooks, in device pixels (defined in image_filter.cpp).
  struct Mapping;
  // Where the output can be non-transparent given each input's bounds.
  virtual IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& inputBounds) const;
  // What of input i is needed to produce out.
  virtual IRect onInputRect(const Mapping& m, const IRect& out, size_t i) const;
  // The device pixels the crop and the bound leave (all of them without either).
  IRect cropBox(const Mapping& m) const;
  // Produces the pixels of out from the inputs (each covering what onInputRect asked).
  virtual FilterPixels onFilter(const Mapping& m, const IRect& out,
                                const std::vector<const FilterPixels*>& inputs) const = 0;
  // For filters of one input: turns that input's pixels (covering exactly
  // out, and read by nothing else) into the result in place; false when the
  // filter cannot, and onFilter is used.
  virtual bool onFilterInPlace(const Mapping&, const IRect&, FilterPixels&) const { return false; }

 protected:
  ImageFilter(std::vector<ImageFilterRef> inputs, const Rect* crop);

 private:
  std::vector<ImageFilterRef> inputs_;
  Rect crop_;
  bool hasCrop_ = false;
  Rect bound_;
  bool hasBound_ = false;
};

}  // namespace gfx
