// Blur and morphology: separable passes whose cost per pixel does not depend
// on the radius (running sums for box blurs, block maxima for dilation and
// erosion), and an exact Gaussian kernel for small sigmas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/image_filter.h"
#include "gfx/image_filter_priv.h"

namespace gfx {

namespace {

// Below this sigma the Gaussian is applied exactly; from it on, box blurs
// approximate it.
constexpr double kBoxBlurSigma = 2.0;
// Up to this sigma three boxes of the width d the SVG rules give; above it
// five centred boxes of odd widths whose variances add up to sigma squared
// as nearly as such widths allow, as the reference renderings blur (their
// edges agree within a level or two: at a sigma of 6 the widths are 9, 9, 9,
// 9 and 11, where three boxes of 11 fall off too steeply).
constexpr double kThreeBoxSigma = 3.0;
constexpr int kBoxPasses = 5;

struct BoxPass {
  int before = 0, after = 0;  // the window is [i - before, i + after]
};

struct BlurPlan {
  bool none = true;
  bool gaussian = false;
  int reach = 0;
  std::vector<uint32_t> weights;  // Gaussian, 16-bit fixed point, 2 * reach + 1 taps
  BoxPass boxes[kBoxPasses];
  int passes = 0;
};

BlurPlan plan_blur(double sigma) {
  BlurPlan p;
  if (!(sigma >= kMinFilterSigma)) return p;
  sigma = std::min(sigma, kMaxFilterSigma);
  p.none = false;
  if (sigma < kBoxBlurSigma) {
    p.gaussian = true;
    p.reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> w(size_t(2 * p.reach + 1));
    double sum = 0;
    for (int k = -p.reach; k <= p.reach; ++k) sum += w[size_t(k + p.reach)] = std::exp(-k * k / (2 * sigma * sigma));
    // Integer weights summing exactly to 65536, the rounding spread from the centre.
    p.weights.resize(w.size());
    uint32_t total = 0;
    for (size_t i = 0; i < w.size(); ++i) total += p.weights[i] = static_cast<uint32_t>(w[i] / sum * 65536.0);
    p.weights[size_t(p.reach)] += 65536 - total;
    return p;
  }
  if (sigma <= kThreeBoxSigma) {
    int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
    if (d % 2 == 1) {
      for (int i = 0; i < 3; ++i) p.boxes[i] = {(d - 1) / 2, (d - 1) / 2};
    } else {
      // Two boxes of width d centred between pixels, left then right, and
      // one of width d + 1.
      p.boxes[0] = {d / 2, d / 2 - 1};
      p.boxes[1] = {d / 2 - 1, d / 2};
      p.boxes[2] = {d / 2, d / 2};
    }
    p.passes = 3;
  } else {
    const double ideal = std::sqrt(12 * sigma * sigma / kBoxPasses + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const double m = (12 * sigma * sigma - kBoxPasses * (wl * wl + 4.0 * wl + 3)) / (-4.0 * wl - 4);
    const int narrow = static_cast<int>(std::lround(m));
    for (int i = 0; i < kBoxPasses; ++i) {
      const int r = ((i < narrow ? wl : wl + 2) - 1) / 2;
      p.boxes[i] = {r, r};
    }
    p.passes = kBoxPasses;
  }
  for (int i = 0; i < p.passes; ++i) p.reach += std::max(p.boxes[i].before, p.boxes[i].after);
  return p;
}

// The passes work down columns on every byte of a row at once (each
// channel of each pixel is its own lane), which the compiler turns into
// vector code; horizontal passes run on the transposed image.

// The same with 16-bit sums, for boxes up to 256 wide (255 x 256 plus the
// rounding fits): twice the lanes a vector, and the division a multiply-high.
void box_columns16(const uint32_t* in, uint32_t* out, int w, int h, BoxPass b, int y0, int y1) {
  const size_t n = size_t(w) * 4;
  const uint32_t d = uint32_t(b.before + b.after + 1);
  const uint16_t half = static_cast<uint16_t>(d / 2);
  const uint16_t m = static_cast<uint16_t>((65536 + d / 2) / d);
  std::vector<uint16_t> s(n, half);
  const uint8_t* in8 = reinterpret_cast<const uint8_t*>(in);
  auto add = [&](int row) {
    const uint8_t* r = in8 + size_t(row) * n;
    uint16_t* sp = s.data();
    for (size_t i = 0; i < n; ++i) sp[i] = static_cast<uint16_t>(sp[i] + r[i]);
  };
  auto sub = [&](int row) {
    const uint8_t* r = in8 + size_t(row) * n;
    uint16_t* sp = s.data();
    for (size_t i = 0; i < n; ++i) sp[i] = static_cast<uint16_t>(sp[i] - r[i]);
  };
  for (int k = std::max(0, y0 - b.before); k <= std::min(y0 + b.after, h - 1); ++k) add(k);
  for (int y = y0; y < y1; ++y) {
    uint8_t* o = reinterpret_cast<uint8_t*>(out + size_t(y - y0) * w);
    const uint16_t* sp = s.data();
    for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>((uint32_t(sp[i]) * m) >> 16);
    int enter = y + 1 + b.after, leave = y - b.before;
    if (enter < h) add(enter);
    if (leave >= 0) sub(leave);
  }
}

// One box pass down the columns of a w x h image: rows y0..y1 of the result
// go to out, row y0 first.
void box_columns(const uint32_t* in, uint32_t* out, int w, int h, BoxPass b, int y0, int y1) {
  if (b.before + b.after + 1 <= 256 && b.before + b.after > 0) {
    box_columns16(in, out, w, h, b, y0, y1);
    return;
  }
  const size_t n = size_t(w) * 4;
  std::vector<uint32_t> s(n, 0);
  const uint8_t* in8 = reinterpret_cast<const uint8_t*>(in);
  const float inv = 1.f / float(b.before + b.after + 1);
  auto add = [&](int row) {
    const uint8_t* r = in8 + size_t(row) * n;
    uint32_t* sp = s.data();
    for (size_t i = 0; i < n; ++i) sp[i] += r[i];
  };
  auto sub = [&](int row) {
    const uint8_t* r = in8 + size_t(row) * n;
    uint32_t* sp = s.data();
    for (size_t i = 0; i < n; ++i) sp[i] -= r[i];
  };
  for (int k = std::max(0, y0 - b.before); k <= std::min(y0 + b.after, h - 1); ++k) add(k);
  for (int y = y0; y < y1; ++y) {
    uint8_t* o = reinterpret_cast<uint8_t*>(out + size_t(y - y0) * w);
    const uint32_t* sp = s.data();
    for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(static_cast<float>(sp[i]) * inv + 0.5f);
    int enter = y + 1 + b.after, leave = y - b.before;
    if (enter < h) add(enter);
    if (leave >= 0) sub(leave);
  }
}

// The exact Gaussian down the columns, weights in 16-bit fixed point.
void gauss_columns(const uint32_t* in, uint32_t* out, int w, int h, const std::vector<uint32_t>& wt, int r, int y0,
                   int y1) {
  const size_t n = size_t(w) * 4;
  std::vector<uint32_t> s(n);
  const uint8_t* in8 = reinterpret_cast<const uint8_t*>(in);
  for (int y = y0; y < y1; ++y) {
    std::fill(s.begin(), s.end(), 32768u);
    int k0 = std::max(-r, -y), k1 = std::min(r, h - 1 - y);
    for (int k = k0; k <= k1; ++k) {
      const uint8_t* row = in8 + size_t(y + k) * n;
      const uint32_t wk = wt[size_t(k + r)];
      uint32_t* sp = s.data();
      for (size_t i = 0; i < n; ++i) sp[i] += row[i] * wk;
    }
    uint8_t* o = reinterpret_cast<uint8_t*>(out + size_t(y - y0) * w);
    for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(s[i] >> 16);
  }
}

// The passes of one plan down the columns of px (w x h); rows y0..y1 of the
// result are kept.
PixelVector blur_columns(PixelVector px, int w, int h, const BlurPlan& p, int y0, int y1) {
  PixelVector out(size_t(w) * size_t(y1 - y0));
  if (p.none) {
    std::memcpy(out.data(), px.data() + size_t(y0) * w, out.size() * 4);
  } else if (p.gaussian) {
    gauss_columns(px.data(), out.data(), w, h, p.weights, p.reach, y0, y1);
  } else {
    PixelVector t(px.size());
    for (int i = 0; i + 1 < p.passes; ++i) {
      box_columns(px.data(), t.data(), w, h, p.boxes[i], 0, h);
      px.swap(t);
    }
    box_columns(px.data(), out.data(), w, h, p.boxes[p.passes - 1], y0, y1);
  }
  return out;
}

// Blocked transpose of the columns x0..x1 of a w x h image into an
// (x1 - x0) x h one.
PixelVector transpose(const uint32_t* in, int w, int h, int x0, int x1) {
  PixelVector out(size_t(x1 - x0) * size_t(h));
  constexpr int B = 32;
  for (int y0 = 0; y0 < h; y0 += B)
    for (int xb = x0; xb < x1; xb += B)
      for (int y = y0; y < std::min(y0 + B, h); ++y)
        for (int x = xb; x < std::min(xb + B, x1); ++x) out[size_t(x - x0) * h + y] = in[size_t(y) * w + x];
  return out;
}

PixelVector transpose(const PixelVector& in, int w, int h) { return transpose(in.data(), w, h, 0, w); }

// Per-channel maximum (dilate) or minimum (erode) over the window
// [i - rl, i + rr] of each row of a w x h image, pixels beyond the row
// counting as transparent, for the ow positions i = o0 .. o0 + ow - 1, which
// may lie beyond the row: an ow x h image. A window reaching past the row
// erodes to transparent and dilates to the extreme of the row's part of it,
// so a reach of w or more gives what w gives, and positions beyond the row
// read running extremes from its ends: O(w + ow) a row whatever the reach
// (block prefix and suffix extremes inside the row, three comparisons a
// pixel). Reaches of 0 or less keep the row.
PixelVector morph_rows(const PixelVector& px, int w, int h, int rl, int rr, bool dilate, int o0, int ow) {
  PixelVector out(size_t(ow) * size_t(h), 0u);
  if (w <= 0 || ow <= 0) return out;
  rl = std::max(rl, 0);
  rr = std::max(rr, 0);
  const int lc = std::min(rl, w), rc = std::min(rr, w);
  const int win = lc + rc + 1;
  const int n = w + lc + rc;
  // Output positions inside the row, and whether any lie beyond it.
  const int i0 = std::clamp(o0, 0, w), i1 = std::clamp(o0 + ow, 0, w);
  const bool beyond = dilate && (o0 < 0 || o0 + ow > w);
  std::vector<uint8_t> P(size_t(n) * 4), g(size_t(n) * 4), hh(size_t(n) * 4);
  std::vector<uint32_t> pre(beyond ? size_t(w) : 0), suf(beyond ? size_t(w) : 0);
  auto ext = [dilate](uint8_t a, uint8_t b) { return dilate ? std::max(a, b) : std::min(a, b); };
  auto ext4 = [&ext](uint32_t a, uint32_t b) {
    uint32_t o = 0;
    for (int c = 0; c < 32; c += 8) o |= uint32_t(ext(uint8_t(a >> c), uint8_t(b >> c))) << c;
    return o;
  };
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = &px[size_t(y) * w];
    uint32_t* dst = &out[size_t(y) * ow];
    if (i0 < i1 && lc == 0 && rc == 0) {
      std::copy(row + i0, row + i1, dst + (i0 - o0));
    } else if (i0 < i1) {
      std::fill(P.begin(), P.end(), uint8_t(0));
      std::memcpy(&P[size_t(lc) * 4], row, size_t(w) * 4);
      for (int j = 0; j < n; ++j)
        for (int c = 0; c < 4; ++c) {
          size_t k = size_t(j) * 4 + c;
          g[k] = (j % win == 0) ? P[k] : ext(g[k - 4], P[k]);
        }
      for (int j = n - 1; j >= 0; --j)
        for (int c = 0; c < 4; ++c) {
          size_t k = size_t(j) * 4 + c;
          hh[k] = ((j + 1) % win == 0 || j == n - 1) ? P[k] : ext(hh[k + 4], P[k]);
        }
      for (int i = i0; i < i1; ++i) {
        uint32_t o = 0;
        for (int c = 0; c < 4; ++c) {
          size_t a = size_t(i) * 4 + c, b = size_t(i + win - 1) * 4 + c;
          o |= uint32_t(ext(hh[a], g[b])) << (8 * c);
        }
        dst[i - o0] = o;
      }
    }
    if (!beyond) continue;
    // Dilated positions beyond the row: the window's part of the row is a
    // prefix (left of it) or a suffix (right of it).
    pre[0] = row[0];
    for (int x = 1; x < w; ++x) pre[size_t(x)] = ext4(pre[size_t(x - 1)], row[x]);
    suf[size_t(w - 1)] = row[w - 1];
    for (int x = w - 2; x >= 0; --x) suf[size_t(x)] = ext4(suf[size_t(x + 1)], row[x]);
    for (int i = o0; i < std::min(0, o0 + ow); ++i)
      if (int64_t(i) + rr >= 0) dst[i - o0] = pre[size_t(std::min<int64_t>(int64_t(i) + rr, w - 1))];
    for (int i = std::max(w, o0); i < o0 + ow; ++i)
      if (int64_t(i) - rl < w) dst[i - o0] = suf[size_t(std::max<int64_t>(int64_t(i) - rl, 0))];
  }
  return out;
}

}  // namespace

int blurReach(double sigma) { return plan_blur(sigma).reach; }

namespace {

// The passes over out and the reach of the blur around it, cut to within
// when one is given (out lies inside it).
FilterPixels blur_pixels(const FilterPixels& src, const IRect& out, double sigmaX, double sigmaY,
                         const IRect* within) {
  BlurPlan px = plan_blur(sigmaX), py = plan_blur(sigmaY);
  const IRect work = within ? out.outset(px.reach, py.reach).intersected(*within) : out.outset(px.reach, py.reach);
  const int W = work.width(), H = work.height(), OW = out.width();
  // Only rows where the source has pixels need the horizontal passes: the
  // others stay transparent.
  const int ys0 = std::max(work.top, src.bounds.top), ys1 = std::min(work.bottom, src.bounds.bottom);
  PixelVector mid;
  mid.assign(size_t(OW) * size_t(H), 0u);
  if (ys0 < ys1) {
    const int hs = ys1 - ys0;
    FilterPixels rows = copyRegion(src, IRect{work.left, ys0, work.right, ys1});
    // Horizontal passes on the transposed rows; only the wanted columns come back.
    PixelVector t = transpose(rows.pixels.data(), W, hs, 0, W);
    rows = FilterPixels();
    t = blur_columns(std::move(t), hs, W, px, out.left - work.left, out.right - work.left);
    PixelVector back = transpose(t, hs, OW);
    std::memcpy(&mid[size_t(ys0 - work.top) * OW], back.data(), back.size() * 4);
  }
  // Vertical passes; the last one writes the wanted rows only.
  FilterPixels result;
  result.bounds = out;
  result.pixels = blur_columns(std::move(mid), OW, H, py, out.top - work.top, out.top - work.top + out.height());
  return result;
}

}  // namespace

FilterPixels blurPixels(const FilterPixels& src, const IRect& out, double sigmaX, double sigmaY) {
  return blur_pixels(src, out, sigmaX, sigmaY, nullptr);
}

FilterPixels blurPixelsWithin(const FilterPixels& src, const IRect& out, double sigmaX, double sigmaY,
                              const IRect& within) {
  const IRect inner = out.intersected(within);
  if (inner.isEmpty()) return makePixels(out);
  FilterPixels r = blur_pixels(src, inner, sigmaX, sigmaY, &within);
  return inner == out ? r : copyRegion(r, out);
}

namespace {

class BlurFilter final : public ImageFilter {
 public:
  BlurFilter(double sx, double sy, TileMode tile, ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), sx_(sx), sy_(sy), tile_(tile) {}
  void sigmas(const Mapping& m, double& sx, double& sy) const {
    sx = deviceSigma(sx_, m.scaleX());
    sy = deviceSigma(sy_, m.scaleY());
  }
  IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& in) const override {
    double sx, sy;
    sigmas(m, sx, sy);
    if (tile_ != TileMode::Decal && hasCrop()) return cropBox(m);
    return in[0].outset(blurReach(sx), blurReach(sy));
  }
  IRect onInputRect(const Mapping& m, const IRect& out, size_t) const override {
    double sx, sy;
    sigmas(m, sx, sy);
    IRect r = out.outset(blurReach(sx), blurReach(sy));
    return (tile_ != TileMode::Decal && hasCrop()) ? r.intersected(cropBox(m)) : r;
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    double sx, sy;
    sigmas(m, sx, sy);
    // Inside a filter region the passes run on the region's pixels alone, as
    // on an offscreen image of the region: near its edges less is spread in.
    if (tile_ == TileMode::Decal && hasBound()) return blurPixelsWithin(*in[0], out, sx, sy, m.rect(bound()));
    if (tile_ == TileMode::Decal || !hasCrop()) return blurPixels(*in[0], out, sx, sy);
    // Other edge modes extend the input beyond the crop before blurring.
    IRect c = cropBox(m);
    IRect work = out.outset(blurReach(sx), blurReach(sy));
    FilterPixels ext = makePixels(work);
    const FilterPixels& src = *in[0];
    if (c.isEmpty()) return makePixels(out);
    for (int y = work.top; y < work.bottom; ++y)
      for (int x = work.left; x < work.right; ++x)
        ext.pixels[size_t(y - work.top) * work.width() + (x - work.left)] =
            src.at(wrapCoord(x, c.left, c.right, tile_), wrapCoord(y, c.top, c.bottom, tile_));
    return blurPixels(ext, out, sx, sy);
  }

 private:
  double sx_, sy_;
  TileMode tile_;
};

class MorphologyFilter final : public ImageFilter {
 public:
  MorphologyFilter(double rx, double ry, bool dilate, ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), rx_(rx), ry_(ry), dilate_(dilate) {}
  // The kernel is 2 x radius device pixels wide, the radius taken up to a
  // whole pixel: a window of 2R pixels reaching R before the pixel and R - 1
  // after it, as the reference renderings place it (a radius of 1.5 erodes
  // two columns from a left edge and one from a right one).
  void radii(const Mapping& m, int& rx, int& ry) const {
    rx = filterPixelCount(std::ceil(rx_ * m.scaleX() - 1e-6), kMaxFilterRadius);
    ry = filterPixelCount(std::ceil(ry_ * m.scaleY() - 1e-6), kMaxFilterRadius);
  }
  IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& in) const override {
    int rx, ry;
    radii(m, rx, ry);
    return dilate_ ? in[0].outset(rx, ry) : in[0];
  }
  IRect onInputRect(const Mapping& m, const IRect& out, size_t) const override {
    int rx, ry;
    radii(m, rx, ry);
    return out.outset(rx, ry);
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    int rx, ry;
    radii(m, rx, ry);
    rx = std::max(rx, 0);
    ry = std::max(ry, 0);
    // Only the input's own pixels can differ from transparent, so the passes
    // work over them and what is asked for, not over the radius around it.
    const FilterPixels& src = *in[0];
    const IRect s = src.bounds.intersected(out.outset(rx, ry));
    if (s.isEmpty()) return makePixels(out);
    FilterPixels rows = copyRegion(src, s);
    const int sw = s.width(), sh = s.height(), ow = out.width(), oh = out.height();
    // Rows of the input, giving the wanted columns; rows outside it stay
    // transparent, so the vertical pass reads them as beyond its lines.
    PixelVector across = morph_rows(rows.pixels, sw, sh, rx, rx - 1, dilate_, out.left - s.left, ow);
    rows = FilterPixels();
    PixelVector down = morph_rows(transpose(across, ow, sh), sh, ow, ry, ry - 1, dilate_, out.top - s.top, oh);
    FilterPixels result;
    result.bounds = out;
    result.pixels = transpose(down, oh, ow);
    return result;
  }

 private:
  double rx_, ry_;
  bool dilate_;
};

bool finite_nonnegative(double a, double b) { return std::isfinite(a) && std::isfinite(b) && a >= 0 && b >= 0; }

}  // namespace

ImageFilterRef ImageFilter::MakeBlur(double sigmaX, double sigmaY, TileMode tile, ImageFilterRef input,
                                     const Rect* crop) {
  if (!finite_nonnegative(sigmaX, sigmaY)) return nullptr;
  return std::make_shared<BlurFilter>(sigmaX, sigmaY, tile, std::move(input), crop);
}

ImageFilterRef ImageFilter::MakeDilate(double radiusX, double radiusY, ImageFilterRef input, const Rect* crop) {
  if (!finite_nonnegative(radiusX, radiusY)) return nullptr;
  return std::make_shared<MorphologyFilter>(radiusX, radiusY, true, std::move(input), crop);
}

ImageFilterRef ImageFilter::MakeErode(double radiusX, double radiusY, ImageFilterRef input, const Rect* crop) {
  if (!finite_nonnegative(radiusX, radiusY)) return nullptr;
  return std::make_shared<MorphologyFilter>(radiusX, radiusY, false, std::move(input), crop);
}

}  // namespace gfx
