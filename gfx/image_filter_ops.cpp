// Neighbourhood filters: matrix convolution, displacement map and the
// lighting filters (surface normals from the input's alpha).
#include <algorithm>
#include <cmath>

#include "gfx/image_filter.h"
#include "gfx/image_filter_priv.h"

namespace gfx {

namespace {

// Each filter class answers three questions. onOutputBounds gives the box its result can cover,
// onInputRect the input box that a requested output box needs, and onFilter fills a new buffer of
// that requested size pixel by pixel. A change to which pixels onFilter reads therefore has to be
// matched in onInputRect. Filter objects hold only the parameters set at construction, and
// anything that depends on the matrix is worked out again in each call from the Mapping. The Make
// functions at the end check parameters and return null for values the loops cannot take, and the
// constructors do not repeat those checks.
class ConvolutionFilter final : public ImageFilter {
 public:
  ConvolutionFilter(int kw, int kh, std::vector<float> kernel, float gain, float bias, int tx, int ty, TileMode tile,
                    bool convolveAlpha, ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop),
        kw_(kw),
        kh_(kh),
        kernel_(std::move(kernel)),
        gain_(gain),
        bias_(bias),
        tx_(tx),
        ty_(ty),
        tile_(tile),
        convolveAlpha_(convolveAlpha) {}
  IRect onOutputBounds(const Mapping&, const std::vector<IRect>& in) const override {
    // A positive bias lights transparent pixels too, however far from the input.
    if (tile_ != TileMode::Decal || bias_ > 0) return unboundedRect();
    // An input pixel spreads at most kw_ - 1 or kh_ - 1 pixels to a side, because the target cell
    // lies inside the kernel. The larger kernel side therefore covers both axes, whichever cell is
    // the target.
    return in[0].outset(std::max(kw_, kh_), std::max(kw_, kh_));
  }
  IRect onInputRect(const Mapping& m, const IRect& out, size_t) const override {
    // Output x reads columns x - tx_ to x + kw_ - 1 - tx_. With a 5 wide kernel and tx_ 1, that is
    // one column to the left and three to the right.
    IRect r{out.left - tx_, out.top - ty_, out.right + (kw_ - 1 - tx_), out.bottom + (kh_ - 1 - ty_)};
    r = r.outset(1, 1);
    // Wrapping can send a read to any pixel of the crop, however far from out, so the whole crop
    // box is asked for.
    if (tile_ != TileMode::Decal && hasCrop()) r = r.joined(cropBox(m));
    return r;
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    FilterPixels p = makePixels(out);
    IRect bounds = hasCrop() ? cropBox(m) : in[0]->bounds;
    // An empty box must stop here: wrapCoord would take a remainder by a zero width for Repeat and
    // Mirror.
    if (bounds.isEmpty()) return p;
    // Reads go through a copy of the input over what they can reach, made
    // unpremultiplied when alpha is kept.
    IRect reach = onInputRect(m, out, 0).joined(bounds);
    FilterPixels src = copyRegion(*in[0], reach);
    if (!convolveAlpha_)
      for (uint32_t& px : src.pixels) px = unpremultiply(px);
    auto fetch = [&](int x, int y) -> uint32_t {
      if (tile_ == TileMode::Decal) {
        // Decal treats everything outside the crop as transparent, even where the input has pixels
        // there.
        if (x < bounds.left || y < bounds.top || x >= bounds.right || y >= bounds.bottom) return 0;
      } else {
        // For a box from 0 to 10, x = -1 becomes 9 under Repeat, and 0 under both Mirror and
        // Clamp.
        x = wrapCoord(x, bounds.left, bounds.right, tile_);
        y = wrapCoord(y, bounds.top, bounds.bottom, tile_);
      }
      return src.at(x, y);
    };
    for (int y = out.top; y < out.bottom; ++y) {
      uint32_t* row = &p.pixels[size_t(y - out.top) * out.width()];
      for (int x = out.left; x < out.right; ++x) {
        float s[4] = {0, 0, 0, 0};  // b, g, r, a
        for (int cy = 0; cy < kh_; ++cy)
          for (int cx = 0; cx < kw_; ++cx) {
            // The kernel is laid over the picture without being turned round: cell (0, 0) weighs
            // the pixel tx_ left of and ty_ above the output pixel. With tx_ 1, cells 0, 1 and 2
            // weigh x - 1, x and x + 1.
            uint32_t px = fetch(x + cx - tx_, y + cy - ty_);
            float k = kernel_[size_t(cy) * kw_ + cx];
            s[0] += channel(px, 0) * k;
            s[1] += channel(px, 8) * k;
            s[2] += channel(px, 16) * k;
            s[3] += channel(px, 24) * k;
          }
        // Applies gain and bias, then rounds down, so 99.9 gives 99. Sums of large finite weights
        // can still overflow to infinity, which becomes 0 here, and the clamp comes before the
        // cast because casting a negative or too large double to an unsigned integer is undefined.
        auto fin = [&](float v, int hi, double bias) {
          double r = std::floor(double(v) * gain_ + bias);
          return static_cast<uint32_t>(std::clamp(std::isfinite(r) ? r : 0.0, 0.0, double(hi)));
        };
        if (convolveAlpha_) {
          // Premultiplied colour takes the bias times the alpha the sum
          // gives (before that is held to 0 to 1), and is then held to the
          // alpha kept, so a biased transparent pixel stays a valid colour.
          uint32_t a = fin(s[3], 255, bias_);
          // With bias 51, gain 1 and all sums 0, alpha is 51 and the colour bias is 51 * 51 / 255
          // = 10.2, so each colour becomes 10, which is within the alpha.
          const double cb = bias_ * ((double(s[3]) * gain_ + bias_) / 255.0);
          row[x - out.left] = packARGB(a, fin(s[2], int(a), cb), fin(s[1], int(a), cb), fin(s[0], int(a), cb));
        } else {
          // Alpha is taken from the pixel itself through the same tile mode and is not convolved.
          // The colours were summed unpremultiplied, so they may go up to 255 before premultiply
          // brings them under this alpha.
          uint32_t a = channel(fetch(x, y), 24);
          row[x - out.left] =
              premultiply(packARGB(a, fin(s[2], 255, bias_), fin(s[1], 255, bias_), fin(s[0], 255, bias_)));
        }
      }
    }
    return p;
  }

 private:
  int kw_, kh_;
  // Weights row by row, kw_ to a row. The factory makes sure there are exactly kw_ * kh_ of them,
  // which keeps the index in onFilter in range.
  std::vector<float> kernel_;
  // The bias is added to sums on the 0 to 255 scale, so 255 is a full channel.
  float gain_, bias_;
  int tx_, ty_;
  TileMode tile_;
  bool convolveAlpha_;
};

class DisplacementFilter final : public ImageFilter {
 public:
  DisplacementFilter(ColorChannel xc, ColorChannel yc, double scale, ImageFilterRef displacement, ImageFilterRef color,
                     const Rect* crop)
      : ImageFilter({std::move(displacement), std::move(color)}, crop), xc_(xc), yc_(yc), scale_(scale) {}
  // The bounds methods and onFilter all take their scales from here, so the area asked for matches
  // the shifts made. A negative scale is allowed and reverses the direction, hence the fabs in the
  // bounds.
  void scales(const Mapping& m, double& sx, double& sy) const {
    // Not-a-number (an infinite scale times zero) displaces nothing.
    sx = std::clamp(scale_ * m.scaleX(), -kMaxFilterRadius, kMaxFilterRadius);
    sy = std::clamp(scale_ * m.scaleY(), -kMaxFilterRadius, kMaxFilterRadius);
    if (std::isnan(sx)) sx = 0;
    if (std::isnan(sy)) sy = 0;
  }
  IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& in) const override {
    double sx, sy;
    scales(m, sx, sy);
    // A channel value moves a read by at most half the scale either way, and the extra pixel
    // covers the 0.5 that onFilter adds. Only the colour input counts, since the map supplies
    // shifts and no visible pixels.
    return in[1].outset(int(std::ceil(std::fabs(sx) / 2)) + 1, int(std::ceil(std::fabs(sy) / 2)) + 1);
  }
  IRect onInputRect(const Mapping& m, const IRect& out, size_t i) const override {
    // Input 0 is the map, read at the output pixel itself. Input 1 is the colour, read at the
    // shifted place.
    if (i == 0) return out;
    double sx, sy;
    scales(m, sx, sy);
    return out.outset(int(std::ceil(std::fabs(sx) / 2)) + 1, int(std::ceil(std::fabs(sy) / 2)) + 1);
  }
  static uint32_t pick(uint32_t unpremul, ColorChannel c) {
    switch (c) {
      case ColorChannel::R: return channel(unpremul, 16);
      case ColorChannel::G: return channel(unpremul, 8);
      case ColorChannel::B: return channel(unpremul, 0);
      case ColorChannel::A: return channel(unpremul, 24);
    }
    return 0;
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    double sx, sy;
    scales(m, sx, sy);
    FilterPixels p = makePixels(out);
    const FilterPixels& disp = *in[0];
    const FilterPixels& color = *in[1];
    // Folds the centring of the channel value (minus one half) and a half pixel into one constant.
    // With sx 20 it is -9.5: channel 255 gives 10.5 and reads 10 pixels to the right, 128 gives
    // about 0.54 and reads in place, and 0 gives -9.5 and reads 9 to the left.
    const double adjX = 0.5 - sx * 0.5, adjY = 0.5 - sy * 0.5;
    for (int y = out.top; y < out.bottom; ++y) {
      uint32_t* row = &p.pixels[size_t(y - out.top) * out.width()];
      for (int x = out.left; x < out.right; ++x) {
        // The map's channels are used unpremultiplied, so a half transparent map colour shifts as
        // far as the same colour drawn opaque, apart from rounding.
        uint32_t d = unpremultiply(disp.at(x, y));
        double dx = sx * pick(d, xc_) / 255.0 + adjX, dy = sy * pick(d, yc_) / 255.0 + adjY;
        row[x - out.left] = color.at(x + static_cast<int>(std::trunc(dx)), y + static_cast<int>(std::trunc(dy)));
      }
    }
    return p;
  }

 private:
  ColorChannel xc_, yc_;
  double scale_;
};

enum class LightKind { Distant, Point, Spot };

// The spot factories fill this by position, so the order of the fields matters: falloff and
// cutoffDeg are both doubles and would swap without a compile error.
struct Light {
  LightKind kind = LightKind::Distant;
  Point3 position;  // direction for distant lights
  Point3 target;
  // Read only for spots. A cutoff of 180 has cosine -1 and so sets no limit of its own, leaving
  // just the test that the pixel is in front of the spot.
  double falloff = 1, cutoffDeg = 180;
  Color color = kColorWhite;
};

// A vector without length, or with a not-a-number length, gives zero instead of dividing by it.
// Its dot products are then 0, so a light lying exactly on a surface point adds nothing there.
inline Point3 normalize(Point3 v) {
  double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(l > 0)) return {0, 0, 0};
  return {v.x / l, v.y / l, v.z / l};
}
inline double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

class LightingFilter final : public ImageFilter {
 public:
  LightingFilter(const Light& light, bool specular, double surfaceScale, double k, double shininess,
                 ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop),
        light_(light),
        specular_(specular),
        surfaceScale_(surfaceScale),
        k_(k),
        shininess_(std::clamp(shininess, 1.0, 128.0)) {}
  // A lit surface is opaque wherever it is lit, also where the input is empty.
  IRect onOutputBounds(const Mapping&, const std::vector<IRect>& in) const override {
    return hasCrop() ? unboundedRect() : in[0];
  }
  // The normal at a pixel needs the alpha of its eight neighbours.
  IRect onInputRect(const Mapping&, const IRect& out, size_t) const override { return out.outset(1, 1); }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    FilterPixels p = makePixels(out);
    // The surface ends at the crop (or the input's edges): normals there use
    // one-sided differences.
    IRect area = hasCrop() ? cropBox(m) : in[0]->bounds;
    if (area.isEmpty()) return p;
    const FilterPixels& src = *in[0];
    // Alpha 255 stands surfaceScale_ high, and alpha 0 lies at height 0.
    const double ss = surfaceScale_ / 255.0;
    // Works on a copy, because the stored light stays in local units and is mapped again for each
    // call. A distant light keeps its direction unmapped.
    Light L = light_;
    if (L.kind != LightKind::Distant) {
      // Heights scale by the root mean square of the matrix's diagonal, as
      // other renderers scale them: under an uneven scale as under a turn or
      // shear, so that the light does not jump as a turn nears zero.
      const Matrix& t = m.ctm;
      // A scale of 1 by 7 gives sqrt((1 + 49) / 2) = 5, and an even scale of 2 gives 2.
      const double zs = std::sqrt((t.a * t.a + t.d * t.d) / 2);
      Point pos = m.ctm.mapPoint({L.position.x, L.position.y});
      L.position = {pos.x, pos.y, L.position.z * zs};
      Point tgt = m.ctm.mapPoint({L.target.x, L.target.y});
      L.target = {tgt.x, tgt.y, L.target.z * zs};
    }
    const Point3 dir = normalize(L.position);
    const Point3 spotDir = normalize({L.target.x - L.position.x, L.target.y - L.position.y, L.target.z - L.position.z});
    // The spot's focus is any exponent of 0 or more (0 lights its whole
    // cone evenly); a negative one is in error and takes the initial 1.
    const double spotExp = L.falloff < 0 ? 1.0 : L.falloff;
    // Comparing cosines saves an arc cosine for every pixel. The sign of the cutoff angle is
    // ignored.
    const double cosOuter = std::cos(std::fabs(L.cutoffDeg) * M_PI / 180);
    const double lr = ColorGetR(L.color), lg = ColorGetG(L.color), lb = ColorGetB(L.color);
    auto alpha = [&](int x, int y) { return int(channel(src.at(x, y), 24)); };
    for (int y = out.top; y < out.bottom; ++y) {
      uint32_t* row = &p.pixels[size_t(y - out.top) * out.width()];
      // Neighbours are held inside the area. On its first row y0 is y itself, so the difference
      // there spans one row instead of two.
      int y0 = std::max(y - 1, area.top), y1 = std::min(y + 1, area.bottom - 1);
      for (int x = out.left; x < out.right; ++x) {
        int x0 = std::max(x - 1, area.left), x1 = std::min(x + 1, area.right - 1);
        // Sobel on the rows (columns) that exist, weights 1, 2, 1, scaled by
        // the number of weights and the span of the difference.
        double nx = 0, ny = 0, wx = 0, wy = 0;
        for (int yy = y0; yy <= y1; ++yy) {
          double w = yy == y ? 2 : 1;
          nx += w * (alpha(x1, yy) - alpha(x0, yy));
          wx += w;
        }
        for (int xx = x0; xx <= x1; ++xx) {
          double w = xx == x ? 2 : 1;
          ny += w * (alpha(xx, y1) - alpha(xx, y0));
          wy += w;
        }
        // Dividing by weights and span makes edges agree with the inside. For alpha rising by 10 a
        // column, the inside sums 4 * 20 = 80 over 4, a left edge 4 * 10 = 40 over 2 and a corner
        // 3 * 10 = 30 over 1.5, each giving 20. An area one pixel wide has no span and counts as
        // flat.
        nx = x1 > x0 ? nx / (wx * (x1 - x0) / 2) : 0;
        ny = y1 > y0 ? ny / (wy * (y1 - y0) / 2) : 0;
        // The normal leans away from rising alpha, and a flat surface gives (0, 0, 1), facing the
        // viewer.
        Point3 N = normalize({-ss * nx, -ss * ny, 1});
        double a = alpha(x, y);
        // Near lights are seen from the pixel's own raised point, so the direction changes across
        // the picture. A distant light has one direction for every pixel.
        Point3 toLight = L.kind == LightKind::Distant
                             ? dir
                             : normalize({L.position.x - x, L.position.y - y, L.position.z - ss * a});
        double cr = lr, cg = lg, cb = lb;
        if (L.kind == LightKind::Spot) {
          // A spot lights nothing behind it, whatever its cone and exponent.
          double cosAngle = -dot(toLight, spotDir), scale = 0;
          if (cosAngle > 0 && cosAngle >= cosOuter) scale = std::pow(cosAngle, spotExp);
          cr *= scale;
          cg *= scale;
          cb *= scale;
        }
        double f;
        if (specular_) {
          // The viewer is taken to look straight down the z axis, so adding 1 to z gives the
          // direction halfway between light and eye.
          Point3 H = normalize({toLight.x, toLight.y, toLight.z + 1});
          double nh = dot(N, H);
          // The test keeps highlights off surfaces turned away, where an even exponent would
          // otherwise make a negative cosine positive.
          f = k_ * (nh > 0 ? std::pow(nh, shininess_) : 0);
        } else {
          // This is negative where the surface faces away from the light, and round255 turns that
          // into black.
          f = k_ * dot(N, toLight);
        }
        uint32_t r = round255(cr * f), g = round255(cg * f), b = round255(cb * f);
        // A highlight takes its strongest channel as alpha, so 200, 100, 50 gets alpha 200 and
        // stays a valid premultiplied colour. Diffuse light is opaque even where it is black.
        uint32_t al = specular_ ? std::max({r, g, b}) : 255u;
        row[x - out.left] = packARGB(al, r, g, b);
      }
    }
    return p;
  }

 private:
  Light light_;
  bool specular_;
  double surfaceScale_, k_, shininess_;
};

bool finite3(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

ImageFilterRef make_lighting(const Light& l, bool specular, double ss, double k, double shininess, ImageFilterRef in,
                             const Rect* crop) {
  // Infinite or not-a-number values are refused before a filter is made, as they would spread
  // through the normals and powers. The shininess range is not checked here because the
  // constructor clamps it.
  if (!finite3(l.position) || !finite3(l.target) || !std::isfinite(ss) || !std::isfinite(k) ||
      !std::isfinite(shininess) || !std::isfinite(l.falloff) || !std::isfinite(l.cutoffDeg))
    return nullptr;
  return std::make_shared<LightingFilter>(l, specular, ss, k, shininess, std::move(in), crop);
}

}  // namespace

ImageFilterRef ImageFilter::MakeMatrixConvolution(int kw, int kh, std::vector<float> kernel, float gain, float bias,
                                                  int tx, int ty, TileMode tile, bool convolveAlpha,
                                                  ImageFilterRef input, const Rect* crop) {
  // The sides are tested first and multiplied in 64 bits, since two large ints could overflow and
  // slip under the cell limit. The size test keeps every kernel index within the vector.
  if (kw < 1 || kh < 1 || int64_t(kw) * kh > kMaxConvolutionCells || kernel.size() != size_t(kw) * size_t(kh)) return nullptr;
  // The target cell must lie inside the kernel, and the filter's output bounds rely on that.
  if (tx < 0 || tx >= kw || ty < 0 || ty >= kh || !std::isfinite(gain) || !std::isfinite(bias)) return nullptr;
  for (float k : kernel)
    if (!std::isfinite(k)) return nullptr;
  return std::make_shared<ConvolutionFilter>(kw, kh, std::move(kernel), gain, bias, tx, ty, tile, convolveAlpha,
                                             std::move(input), crop);
}

ImageFilterRef ImageFilter::MakeDisplacementMap(ColorChannel x, ColorChannel y, double scale,
                                                ImageFilterRef displacement, ImageFilterRef color, const Rect* crop) {
  if (!std::isfinite(scale)) return nullptr;
  return std::make_shared<DisplacementFilter>(x, y, scale, std::move(displacement), std::move(color), crop);
}

ImageFilterRef ImageFilter::MakeDistantLitDiffuse(const Point3& direction, Color c, double ss, double kd,
                                                  ImageFilterRef in, const Rect* crop) {
  Light l;
  // A distant light has no place, so its position field holds the direction towards the light. The
  // kind is left at its default, Distant.
  l.position = direction;
  l.color = c;
  // The 1 is a placeholder for shininess, which the diffuse branch does not read.
  return make_lighting(l, false, ss, kd, 1, std::move(in), crop);
}

ImageFilterRef ImageFilter::MakePointLitDiffuse(const Point3& location, Color c, double ss, double kd,
                                                ImageFilterRef in, const Rect* crop) {
  Light l;
  l.kind = LightKind::Point;
  l.position = location;
  l.color = c;
  return make_lighting(l, false, ss, kd, 1, std::move(in), crop);
}

ImageFilterRef ImageFilter::MakeSpotLitDiffuse(const Point3& location, const Point3& target, double falloff,
                                               double cutoff, Color c, double ss, double kd, ImageFilterRef in,
                                               const Rect* crop) {
  Light l{LightKind::Spot, location, target, falloff, cutoff, c};
  return make_lighting(l, false, ss, kd, 1, std::move(in), crop);
}

ImageFilterRef ImageFilter::MakeDistantLitSpecular(const Point3& direction, Color c, double ss, double ks,
                                                   double shininess, ImageFilterRef in, const Rect* crop) {
  Light l;
  l.position = direction;
  l.color = c;
  return make_lighting(l, true, ss, ks, shininess, std::move(in), crop);
}

ImageFilterRef ImageFilter::MakePointLitSpecular(const Point3& location, Color c, double ss, double ks,
                                                 double shininess, ImageFilterRef in, const Rect* crop) {
  Light l;
  l.kind = LightKind::Point;
  l.position = location;
  l.color = c;
  return make_lighting(l, true, ss, ks, shininess, std::move(in), crop);
}

ImageFilterRef ImageFilter::MakeSpotLitSpecular(const Point3& location, const Point3& target, double falloff,
                                                double cutoff, Color c, double ss, double ks, double shininess,
                                                ImageFilterRef in, const Rect* crop) {
  Light l{LightKind::Spot, location, target, falloff, cutoff, c};
  // True selects the specular branch, which uses ks as its strength and, unlike the diffuse calls,
  // the caller's shininess.
  return make_lighting(l, true, ss, ks, shininess, std::move(in), crop);
}

}  // namespace gfx
