// Shaders: where a paint's colours come from (solid, gradients, images, pictures, meshes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/image.h"

namespace gfx {

class Picture;
using PictureRef = std::shared_ptr<const Picture>;
class Shader;
using ShaderRef = std::shared_ptr<const Shader>;

// What a shader does outside its natural area (past the gradient's ends, the image's edges).
enum class TileMode : uint8_t { Clamp, Repeat, Mirror, Decal };

enum class FilterMode : uint8_t { Nearest, Linear };
enum class MipmapMode : uint8_t { None, Nearest, Linear };

struct SamplingOptions {
  FilterMode filter = FilterMode::Nearest;
  MipmapMode mipmap = MipmapMode::None;
  bool cubic = false;  // bicubic resampling (overrides filter and mipmap)

  constexpr SamplingOptions() = default;
  constexpr explicit SamplingOptions(FilterMode f, MipmapMode m = MipmapMode::None) : filter(f), mipmap(m) {}
  static constexpr SamplingOptions Cubic() { SamplingOptions s; s.cubic = true; return s; }
  bool operator==(const SamplingOptions&) const = default;
};

// One Coons patch: 12 cubic control points clockwise from the top-left corner
// (top edge 0..3, right edge 3..6, bottom edge 6..9, left edge 9..11 and back to 0)
// and the colours of the corners 0, 3, 6 and 9.
struct CoonsPatch {
  std::array<Point, 12> cubics;
  std::array<Color4f, 4> colors;
};

// How many times a picture shader's tile has been rendered to pixels in this
// process (for tests and statistics).
uint64_t pictureTileRasterCount();
// How many pixels the rasters of filtered layers have held in all in this
// process (for tests and statistics).
uint64_t filterLayerPixelCount();

class Shader {
 public:
  enum class Kind { Color, Linear, Radial, TwoPointConical, Sweep, Image, Picture, Mesh, Noise };

  // Gradient stops: colours with positions in [0, 1]. positions may be empty
  // (evenly spaced). Returns null for no colours; one colour gives a solid shader.
  // Positions are clamped to [0, 1] and made non-decreasing; stops are added at 0
  // and 1 when the first/last position is inside.
  static ShaderRef MakeColor(Color4f color);
  static ShaderRef MakeLinearGradient(Point p0, Point p1, const std::vector<Color4f>& colors,
                                      const std::vector<float>& positions, TileMode mode,
                                      const Matrix* localMatrix = nullptr);
  static ShaderRef MakeRadialGradient(Point center, double radius, const std::vector<Color4f>& colors,
                                      const std::vector<float>& positions, TileMode mode,
                                      const Matrix* localMatrix = nullptr);
  // From circle (start, startRadius) at t = 0 to circle (end, endRadius) at t = 1.
  static ShaderRef MakeTwoPointConical(Point start, double startRadius, Point end, double endRadius,
                                       const std::vector<Color4f>& colors, const std::vector<float>& positions,
                                       TileMode mode, const Matrix* localMatrix = nullptr);
  // Angles in degrees clockwise (y-down) from the +x axis; t runs from startDeg to endDeg.
  static ShaderRef MakeSweepGradient(Point center, double startDeg, double endDeg,
                                     const std::vector<Color4f>& colors, const std::vector<float>& positions,
                                     TileMode mode, const Matrix* localMatrix = nullptr);
  static ShaderRef MakeImage(ImageRef image, TileMode tx, TileMode ty, SamplingOptions sampling,
                             const Matrix* localMatrix = nullptr);
  // A recording replayed as a tiled pattern. tile defaults to the picture's cull rect.
  static ShaderRef MakePicture(PictureRef picture, TileMode tx, TileMode ty, FilterMode filter,
                               const Matrix* localMatrix = nullptr, const Rect* tile = nullptr);
  // Coons patch meshes; colours interpolate across each patch, nothing outside them.
  static ShaderRef MakeCoonsMesh(std::vector<CoonsPatch> patches, const Matrix* localMatrix = nullptr);
  // The rectangle stitched noise tiles, in the shader's own coordinates.
  struct NoiseTile {
    double x = 0, y = 0, width = 0, height = 0;
  };
  // Perlin noise as SVG's feTurbulence computes it, four independent channels
  // (unpremultiplied RGBA). With a tile the noise is stitched as the
  // reference algorithm stitches it in the pixels it fills: the tile's box
  // in those pixels holds a whole number of lattice cells (the frequency is
  // adjusted to the nearer count), and the lattice wraps at the box's far
  // edges, counted from its corner. Null for negative or non-finite
  // frequencies; octaves below 0 count as 0 and the seed is truncated.
  static ShaderRef MakeFractalNoise(double baseFrequencyX, double baseFrequencyY, int numOctaves, double seed,
                                    const NoiseTile* tile = nullptr);
  static ShaderRef MakeTurbulence(double baseFrequencyX, double baseFrequencyY, int numOctaves, double seed,
                                  const NoiseTile* tile = nullptr);

  // The same shader with localMatrix applied before (inside) its own.
  ShaderRef makeWithLocalMatrix(const Matrix& m) const;

  Kind kind() const { return kind_; }
  const Matrix& localMatrix() const { return local_; }
  bool isOpaque() const;

  // Gradient data (Linear, Radial, TwoPointConical, Sweep). Solid: colors[0].
  const std::vector<Color4f>& colors() const { return colors_; }
  const std::vector<float>& positions() const { return positions_; }
  TileMode tileX() const { return tx_; }
  TileMode tileY() const { return ty_; }
  // Linear: p0, p1. Radial: p0, r0. Conical: p0, r0, p1, r1. Sweep: p0, angles t0, t1 (degrees).
  Point p0() const { return p0_; }
  Point p1() const { return p1_; }
  double r0() const { return r0_; }
  double r1() const { return r1_; }
  double t0() const { return t0_; }
  double t1() const { return t1_; }
  // Image and picture shaders.
  const ImageRef& image() const { return image_; }
  SamplingOptions sampling() const { return sampling_; }
  const PictureRef& picture() const { return picture_; }
  const Rect& tile() const { return tile_; }
  const std::vector<CoonsPatch>& patches() const { return patches_; }
  // Noise shaders.
  struct NoiseInfo {
    bool fractal = false;
    double frequencyX = 0, frequencyY = 0;
    int octaves = 1;
    int seed = 0;
    NoiseTile tile;  // no area: no stitching
  };
  const NoiseInfo& noise() const { return noise_; }

  // Colour of a gradient at t (already tiled into [0, 1]), unpremultiplied,
  // interpolated between stops in unpremultiplied space.
  Color4f gradientColorAt(float t) const;
  // The mean colour of the stops over [0, 1] (what a degenerate repeating gradient shows).
  Color4f averageColor() const;

 private:
  explicit Shader(Kind k) : kind_(k) {}
  static ShaderRef MakeNoise(bool fractal, double fx, double fy, int octaves, double seed, const NoiseTile* tile);
  static ShaderRef MakeGradient(Kind k, const std::vector<Color4f>& colors, const std::vector<float>& positions,
                                TileMode mode, const Matrix* localMatrix, std::shared_ptr<Shader>* out);

  Kind kind_;
  Matrix local_;
  std::vector<Color4f> colors_;
  std::vector<float> positions_;
  TileMode tx_ = TileMode::Clamp, ty_ = TileMode::Clamp;
  Point p0_, p1_;
  double r0_ = 0, r1_ = 0, t0_ = 0, t1_ = 360;
  ImageRef image_;
  SamplingOptions sampling_;
  PictureRef picture_;
  Rect tile_;
  std::vector<CoonsPatch> patches_;
  NoiseInfo noise_;
};

}  // namespace gfx
