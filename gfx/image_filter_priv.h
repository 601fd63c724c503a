// Private to the image-filter files: the local-to-device mapping, pixel
// buffer helpers and the pixel operations several filters share.
#pragma once

#include <cmath>
#include <cstdint>

#include "gfx/image_filter.h"

namespace gfx {

// Largest device sigma and radius a filter works with; larger values give
// the same picture to within a pixel value on any layer the canvas makes.
inline constexpr double kMaxFilterSigma = 1024;
inline constexpr double kMaxFilterRadius = 2048;
// Below this device sigma a blur leaves every pixel as it is (a neighbour's
// weight rounds to nothing in the kernel's 16-bit fixed point), so it is
// planned as no blur; the kernel's arithmetic then never meets a sigma whose
// square underflows.
inline constexpr double kMinFilterSigma = 0.2;
// Farthest a filter reaches beyond what it was asked for, in pixels, and the
// most pixels one intermediate may cover: inputs without limits of their own
// (a flood without a crop) would otherwise be made as large as any request.
// An intermediate over the budget is worked out only near what was asked for.
inline constexpr int kMaxFilterReach = 1 << 16;
inline constexpr int64_t kMaxFilterNodePixels = int64_t(1) << 26;
// Coordinates stay well inside int arithmetic and Cairo's fixed point.
inline constexpr int kFilterCoordLimit = 1 << 22;

struct ImageFilter::Mapping {
  Matrix ctm;  // local -> device pixels
  Matrix inverse;
  bool invertible = false;

  explicit Mapping(const Matrix& m) : ctm(m) { invertible = m.invert(&inverse); }
  // The length one local unit takes along device x (y): the length of the
  // matrix's row, which under a turn or shear gathers both local axes (see
  // image_filter.h: filters work along the device axes).
  double scaleX() const { return std::hypot(ctm.a, ctm.c); }
  double scaleY() const { return std::hypot(ctm.b, ctm.d); }
  // The scale and translate offsets and noise work in: the matrix itself
  // when it is one, else those row lengths and its translation.
  Matrix aligned() const {
    if (ctm.isScaleTranslate()) return ctm;
    return Matrix{std::hypot(ctm.a, ctm.c), 0, 0, std::hypot(ctm.b, ctm.d), ctm.e, ctm.f};
  }
  Point vector(double dx, double dy) const { return aligned().mapVector({dx, dy}); }
  IRect rect(const Rect& local) const {
    // A box without area covers no pixel, also where its edge falls inside one.
    if (!(local.width() > 0) || !(local.height() > 0)) return {};
    const Rect d = ctm.mapRect(local);
    if (!std::isfinite(d.width()) || !std::isfinite(d.height())) return IRect::RoundOut(d);
    // The device box of a crop starts at the pixel of its corner and spans
    // its size rounded up: a box from 7.5 150 wide covers 7 .. 156, not
    // the half-covered column 157 a rounding out of both edges would add.
    const double x = std::floor(d.left), y = std::floor(d.top), w = std::ceil(d.width()), h = std::ceil(d.height());
    if (!(std::fabs(x) + w < kFilterCoordLimit) || !(std::fabs(y) + h < kFilterCoordLimit) || !(w > 0) || !(h > 0))
      return IRect::RoundOut(d);
    return IRect{int(x), int(y), int(x + w), int(y + h)};
  }
  Point toLocal(Point device) const { return inverse.mapPoint(device); }
};

// The device sigma of a local one under a scale: not-a-number and sigmas too
// small to draw give 0 (no blur), large ones kMaxFilterSigma.
inline double deviceSigma(double local, double scale) {
  const double s = local * scale;
  if (!(s >= kMinFilterSigma)) return 0;
  return s < kMaxFilterSigma ? s : kMaxFilterSigma;
}

// A device length as whole pixels, rounded and kept within [-limit, limit];
// not-a-number gives 0. Every filter parameter becomes an integer this way.
inline int filterPixelCount(double v, double limit) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::lround(v < -limit ? -limit : (v > limit ? limit : v)));
}

// A device shift (an offset, a shadow's) as whole pixels, cut toward zero
// as the reference renderings cut it: 26.9 pixels move by 26 and a shift half
// way between two pixels (a 5 unit offset drawn at 1.5x) by the shorter one,
// so an offset picture starts at the pixel where its source's edge lies and
// keeps the source's width. A shift within a millionth of a whole pixel is
// that pixel, so that rounding in the units' product does not lose one.
inline int filterShiftPixels(double v) {
  if (std::isnan(v)) return 0;
  const double near = std::round(v);
  return filterPixelCount(std::fabs(v - near) < 1e-6 ? near : std::trunc(v), kFilterCoordLimit);
}

// A transparent buffer covering r.
FilterPixels makePixels(const IRect& r);
// The pixels of src inside r (transparent where src has none).
FilterPixels copyRegion(const FilterPixels& src, const IRect& r);
// The largest rectangle any filter needs to think about.
IRect unboundedRect();

// Gaussian blur of src (transparent outside it) over out, device sigmas.
FilterPixels blurPixels(const FilterPixels& src, const IRect& out, double sigmaX, double sigmaY);
// The same with every pass of the blur kept inside within, as on an image of
// that size: what a pass spreads beyond it is not read by the next pass.
FilterPixels blurPixelsWithin(const FilterPixels& src, const IRect& out, double sigmaX, double sigmaY,
                              const IRect& within);
// How far a blur of these sigmas reaches, in pixels, per axis.
int blurReach(double sigma);

// v brought into [lo, hi) by the tile mode (decal leaves it as it is).
inline int wrapCoord(int v, int lo, int hi, TileMode t) {
  int n = hi - lo;
  switch (t) {
    case TileMode::Repeat: {
      int r = (v - lo) % n;
      return lo + (r < 0 ? r + n : r);
    }
    case TileMode::Mirror: {
      int r = (v - lo) % (2 * n);
      if (r < 0) r += 2 * n;
      return lo + (r < n ? r : 2 * n - 1 - r);
    }
    case TileMode::Clamp: return v < lo ? lo : v >= hi ? hi - 1 : v;
    case TileMode::Decal: return v;
  }
  return v;
}

// Premultiplied channel helpers.
inline uint32_t packARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }
inline uint32_t clamp255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint32_t>(v);
}
inline uint32_t round255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint32_t>(v + 0.5);
}

}  // namespace gfx
