/*
 * Builds shaders from checked arguments and answers questions about their colours and opacity. The
 * gradient factories first reject geometry that is not finite, then have MakeGradient tidy the
 * stops, and last turn a collapsed shape into a solid colour through degenerate(). The other
 * factories fill in the fields of their own kind. Null means that the input makes no shader, while
 * a local matrix that is not finite is merely ignored. Results are shared as pointers to const, so
 * a change of matrix is made on a copy.
 */
#include "gfx/shader.h"

#include <algorithm>
#include <cmath>

#include "gfx/picture.h"

namespace gfx {

namespace {

// About 0.00003; compared with lengths in the shader's own coordinates and, for sweeps, with
// degrees.
constexpr double kDegenerate = 1.0 / (1 << 15);

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

ShaderRef Shader::MakeColor(Color4f color) {
  // The constructor is private, so make_shared could not reach it.
  auto s = std::shared_ptr<Shader>(new Shader(Kind::Color));
  s->colors_ = {color.pinned()};
  return s;
}

// Validates stops and fills the gradient part; returns a replacement shader
// (solid) when the stops alone decide the result, or null with *out set.
ShaderRef Shader::MakeGradient(Kind k, const std::vector<Color4f>& colors, const std::vector<float>& positions,
                               TileMode mode, const Matrix* localMatrix, std::shared_ptr<Shader>* out) {
  *out = nullptr;
  if (colors.empty()) return nullptr;
  if (colors.size() == 1) return MakeColor(colors[0]);
  auto s = std::shared_ptr<Shader>(new Shader(k));
  s->tx_ = s->ty_ = mode;
  if (localMatrix && localMatrix->isFinite()) s->local_ = *localMatrix;
  // A list of the wrong length is ignored as a whole, just as an empty one is, and the stops are
  // spaced evenly.
  bool usePos = positions.size() == colors.size();
  size_t n = colors.size();
  std::vector<Color4f> c;
  std::vector<float> p;
  // Room for the two stops that may be added at 0 and 1.
  c.reserve(n + 2);
  p.reserve(n + 2);
  float prev = 0;
  for (size_t i = 0; i < n; ++i) {
    float t = usePos ? positions[i] : static_cast<float>(i) / static_cast<float>(n - 1);
    if (!std::isfinite(t)) t = prev;
    t = std::clamp(t, 0.f, 1.f);
    // Keeps the order that gradientColorAt's search relies on. Three colours at 0.2, 0.7 and 0.5
    // end as five stops at 0, 0.2, 0.7, 0.7 and 1, with the first and last colours doubled.
    if (t < prev) t = prev;
    if (i == 0 && t > 0) {  // extend the first colour down to 0
      c.push_back(colors[0].pinned());
      p.push_back(0);
    }
    c.push_back(colors[i].pinned());
    p.push_back(t);
    prev = t;
  }
  // From here on the positions run from exactly 0 to exactly 1, so the weights in averageColor add
  // up to 1.
  if (p.back() < 1) {
    c.push_back(c.back());
    p.push_back(1);
  }
  s->colors_ = std::move(c);
  s->positions_ = std::move(p);
  *out = s;
  return nullptr;
}

namespace {

// What a gradient whose geometry collapses shows: the end colour when clamped,
// the mean colour when repeated, nothing for decal.
ShaderRef degenerate(const std::shared_ptr<Shader>& g, TileMode mode) {
  switch (mode) {
    case TileMode::Clamp: return Shader::MakeColor(g->colors().back());
    case TileMode::Repeat:
    case TileMode::Mirror: return Shader::MakeColor(g->averageColor());
    case TileMode::Decal: return Shader::MakeColor(Color4f{});
  }
  return nullptr;
}

}  // namespace

ShaderRef Shader::MakeLinearGradient(Point p0, Point p1, const std::vector<Color4f>& colors,
                                     const std::vector<float>& positions, TileMode mode, const Matrix* lm) {
  if (!finite(p0) || !finite(p1)) return nullptr;
  std::shared_ptr<Shader> s;
  // s stays null when the stops settle the matter: r is then null for no colours or a solid shader
  // for one. This comes before the distance test, so a single colour wins over collapsed geometry
  // in any tile mode.
  if (auto r = MakeGradient(Kind::Linear, colors, positions, mode, lm, &s); !s) return r;
  if (Point::distance(p0, p1) < kDegenerate) return degenerate(s, mode);
  s->p0_ = p0;
  s->p1_ = p1;
  return s;
}

ShaderRef Shader::MakeRadialGradient(Point center, double radius, const std::vector<Color4f>& colors,
                                     const std::vector<float>& positions, TileMode mode, const Matrix* lm) {
  if (!finite(center) || !std::isfinite(radius) || radius < 0) return nullptr;
  std::shared_ptr<Shader> s;
  if (auto r = MakeGradient(Kind::Radial, colors, positions, mode, lm, &s); !s) return r;
  if (radius < kDegenerate) return degenerate(s, mode);
  s->p0_ = center;
  s->r0_ = radius;
  return s;
}

ShaderRef Shader::MakeTwoPointConical(Point start, double startRadius, Point end, double endRadius,
                                      const std::vector<Color4f>& colors, const std::vector<float>& positions,
                                      TileMode mode, const Matrix* lm) {
  if (!finite(start) || !finite(end) || !std::isfinite(startRadius) || !std::isfinite(endRadius) ||
      startRadius < 0 || endRadius < 0)
    return nullptr;
  std::shared_ptr<Shader> s;
  if (auto r = MakeGradient(Kind::TwoPointConical, colors, positions, mode, lm, &s); !s) return r;
  if (Point::distance(start, end) < kDegenerate && std::fabs(startRadius - endRadius) < kDegenerate)
    return degenerate(s, mode);
  // The test above has already taken equal radii, so endRadius is at least kDegenerate here and
  // the radial gradient has a real size.
  if (Point::distance(start, end) < kDegenerate && startRadius < kDegenerate) {
    s->kind_ = Kind::Radial;  // a plain radial gradient
    s->p0_ = end;
    s->r0_ = endRadius;
    return s;
  }
  s->p0_ = start;
  s->r0_ = startRadius;
  s->p1_ = end;
  s->r1_ = endRadius;
  return s;
}

ShaderRef Shader::MakeSweepGradient(Point center, double startDeg, double endDeg, const std::vector<Color4f>& colors,
                                    const std::vector<float>& positions, TileMode mode, const Matrix* lm) {
  if (!finite(center) || !std::isfinite(startDeg) || !std::isfinite(endDeg)) return nullptr;
  std::shared_ptr<Shader> s;
  if (auto r = MakeGradient(Kind::Sweep, colors, positions, mode, lm, &s); !s) return r;
  // The difference is signed, so a reversed range counts as collapsed too: 90 to 0 gives -90.
  if (endDeg - startDeg < kDegenerate) return degenerate(s, mode);
  s->p0_ = center;
  s->t0_ = startDeg;
  s->t1_ = endDeg;
  return s;
}

ShaderRef Shader::MakeImage(ImageRef image, TileMode tx, TileMode ty, SamplingOptions sampling, const Matrix* lm) {
  if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
  auto s = std::shared_ptr<Shader>(new Shader(Kind::Image));
  s->image_ = std::move(image);
  s->tx_ = tx;
  s->ty_ = ty;
  s->sampling_ = sampling;
  if (lm && lm->isFinite()) s->local_ = *lm;
  s->tile_ = Rect::WH(s->image_->width(), s->image_->height());
  return s;
}

ShaderRef Shader::MakePicture(PictureRef picture, TileMode tx, TileMode ty, FilterMode filter, const Matrix* lm,
                              const Rect* tile) {
  if (!picture) return nullptr;
  // A tile that is given is used even if empty, which yields null; the cull rect is no fallback
  // for it.
  Rect t = tile ? *tile : picture->cullRect();
  if (t.isEmpty() || !t.isFinite()) return nullptr;
  auto s = std::shared_ptr<Shader>(new Shader(Kind::Picture));
  s->picture_ = std::move(picture);
  s->tx_ = tx;
  s->ty_ = ty;
  s->sampling_ = SamplingOptions(filter);
  s->tile_ = t;
  if (lm && lm->isFinite()) s->local_ = *lm;
  return s;
}

ShaderRef Shader::MakeCoonsMesh(std::vector<CoonsPatch> patches, const Matrix* lm) {
  // One bad control point drops its whole patch; the other patches stay, and null is returned only
  // if none is left.
  std::erase_if(patches, [](const CoonsPatch& p) {
    for (const Point& q : p.cubics)
      if (!finite(q)) return true;
    return false;
  });
  if (patches.empty()) return nullptr;
  auto s = std::shared_ptr<Shader>(new Shader(Kind::Mesh));
  for (auto& p : patches)
    for (auto& c : p.colors) c = c.pinned();
  s->patches_ = std::move(patches);
  if (lm && lm->isFinite()) s->local_ = *lm;
  return s;
}

ShaderRef Shader::makeWithLocalMatrix(const Matrix& m) const {
  // Copying leaves holders of the original unaffected. The image and picture are shared with the
  // copy, while stops and patches are duplicated. If m is not finite the copy keeps the old
  // matrix.
  auto s = std::make_shared<Shader>(*this);
  if (m.isFinite()) s->local_ = s->local_ * m;
  return s;
}

ShaderRef Shader::MakeNoise(bool fractal, double fx, double fy, int octaves, double seed, const NoiseTile* tile) {
  // The seed must be finite because it is converted to int below, which is undefined for a NaN.
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx < 0 || fy < 0 || !std::isfinite(seed)) return nullptr;
  auto s = std::shared_ptr<Shader>(new Shader(Kind::Noise));
  NoiseInfo& n = s->noise_;
  n.fractal = fractal;
  n.frequencyX = fx;
  n.frequencyY = fy;
  n.octaves = std::max(octaves, 0);
  // The seed is truncated, as the reference algorithm does.
  n.seed = static_cast<int>(std::clamp(std::trunc(seed), -2147483647.0, 2147483647.0));
  // A tile that fails these tests does not fail the shader: n.tile keeps its zero size and the
  // noise is not stitched.
  if (tile && tile->width > 0 && tile->height > 0 && std::isfinite(tile->x) && std::isfinite(tile->y) &&
      std::isfinite(tile->width) && std::isfinite(tile->height))
    n.tile = *tile;
  return s;
}

ShaderRef Shader::MakeFractalNoise(double fx, double fy, int octaves, double seed, const NoiseTile* tile) {
  return MakeNoise(true, fx, fy, octaves, seed, tile);
}

ShaderRef Shader::MakeTurbulence(double fx, double fy, int octaves, double seed, const NoiseTile* tile) {
  return MakeNoise(false, fx, fy, octaves, seed, tile);
}

// True is a promise that every pixel is covered; false may just mean that it is not known, as for
// the kinds under default.
bool Shader::isOpaque() const {
  switch (kind_) {
    case Kind::Color: return colors_[0].a >= 1;
    case Kind::Linear:
    case Kind::Radial:
    case Kind::Sweep:
      if (tx_ == TileMode::Decal) return false;
      // Checking the stops is enough: alpha between two stops is interpolated, so it does not fall
      // below the lower of them.
      for (const auto& c : colors_)
        if (c.a < 1) return false;
      return kind_ != Kind::TwoPointConical;
    case Kind::Image: return image_->isOpaque() && tx_ != TileMode::Decal && ty_ != TileMode::Decal;
    default: return false;
  }
}

Color4f Shader::gradientColorAt(float t) const {
  if (colors_.empty()) return {};
  if (positions_.empty()) return colors_[0];
  // Written as a negation so that a NaN also ends here, with the first colour.
  if (!(t > positions_.front())) return colors_.front();
  if (t >= positions_.back()) return colors_.back();
  // Finds the first stop at or after t. With stops at 0, 0.5, 0.5 and 1, t = 0.5 gives i = 1 and
  // the earlier colour of the pair; anything just above gives i = 3 and starts from the later one,
  // which makes a hard edge.
  size_t i = 1;
  while (i < positions_.size() && positions_[i] < t) ++i;
  float a = positions_[i - 1], b = positions_[i];
  float f = b > a ? (t - a) / (b - a) : 1.f;
  const Color4f &c0 = colors_[i - 1], &c1 = colors_[i];
  return {c0.r + (c1.r - c0.r) * f, c0.g + (c1.g - c0.g) * f, c0.b + (c1.b - c0.b) * f, c0.a + (c1.a - c0.a) * f};
}

// Sums, for each pair of neighbouring stops, the mean of their colours times the distance between
// them, which is exact for linear interpolation. Red of 0, 0 and 1 at 0, 0.5 and 1 gives 0.5 * 0 +
// 0.5 * 0.5 = 0.25. Stops at the same position add nothing.
Color4f Shader::averageColor() const {
  if (colors_.size() < 2 || positions_.size() != colors_.size()) return colors_.empty() ? Color4f{} : colors_[0];
  Color4f sum{};
  for (size_t i = 1; i < colors_.size(); ++i) {
    float w = positions_[i] - positions_[i - 1];
    const Color4f &a = colors_[i - 1], &b = colors_[i];
    sum.r += w * (a.r + b.r) / 2;
    sum.g += w * (a.g + b.g) / 2;
    sum.b += w * (a.b + b.b) / 2;
    sum.a += w * (a.a + b.a) / 2;
  }
  return sum.pinned();
}

}  // namespace gfx
