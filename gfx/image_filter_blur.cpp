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

// Below this sigma the Gaussian is applied exactly; from it on, three box
// blurs approximate it (the usual approximation, within 3% of the true kernel).
constexpr double kBoxBlurSigma = 2.0;

struct BoxPass {
  int before = 0, after = 0;  // the window is [i - before, i + after]
};

struct BlurPlan {
  bool none = true;
  bool gaussian = false;
  int reach = 0;
  std::vector<uint32_t> weights;  // Gaussian, 16-bit fixed point, 2 * reach + 1 taps
  BoxPass boxes[3];
};

BlurPlan plan_blur(double sigma) {
  BlurPlan p;
  if (!(sigma > 0)) return p;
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
  int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
  if (d % 2 == 1) {
    for (BoxPass& b : p.boxes) b = {(d - 1) / 2, (d - 1) / 2};
  } else {
    // Two boxes of width d centred between pixels, left then right, and one
    // of width d + 1.
    p.boxes[0] = {d / 2, d / 2 - 1};
    p.boxes[1] = {d / 2 - 1, d / 2};
    p.boxes[2] = {d / 2, d / 2};
  }
  for (const BoxPass& b : p.boxes) p.reach += std::max(b.before, b.after);
  return p;
}

// Rounded s / d for s <= 255 * d through a fixed-point reciprocal.
struct Divider {
  uint64_t mul;
  explicit Divider(uint32_t d) : mul((uint64_t(1) << 32) / d + 1) {}
  uint32_t operator()(uint32_t s, uint32_t half) const { return static_cast<uint32_t>(((s + half) * mul) >> 32); }
};

void box_row(const uint32_t* in, uint32_t* out, int n, BoxPass b) {
  const uint32_t d = uint32_t(b.before + b.after + 1), half = d / 2;
  Divider div(d);
  uint32_t s[4] = {0, 0, 0, 0};
  auto add = [&](uint32_t p) {
    s[0] += p & 0xFF;
    s[1] += (p >> 8) & 0xFF;
    s[2] += (p >> 16) & 0xFF;
    s[3] += p >> 24;
  };
  auto sub = [&](uint32_t p) {
    s[0] -= p & 0xFF;
    s[1] -= (p >> 8) & 0xFF;
    s[2] -= (p >> 16) & 0xFF;
    s[3] -= p >> 24;
  };
  for (int k = 0; k <= std::min(b.after, n - 1); ++k) add(in[k]);
  for (int i = 0; i < n; ++i) {
    out[i] = div(s[0], half) | div(s[1], half) << 8 | div(s[2], half) << 16 | div(s[3], half) << 24;
    int enter = i + 1 + b.after, leave = i - b.before;
    if (enter < n) add(in[enter]);
    if (leave >= 0) sub(in[leave]);
  }
}

void gauss_row(const uint32_t* in, uint32_t* out, int n, const std::vector<uint32_t>& w, int r) {
  for (int i = 0; i < n; ++i) {
    uint32_t s[4] = {32768, 32768, 32768, 32768};
    int k0 = std::max(-r, -i), k1 = std::min(r, n - 1 - i);
    for (int k = k0; k <= k1; ++k) {
      uint32_t p = in[i + k], wk = w[size_t(k + r)];
      s[0] += (p & 0xFF) * wk;
      s[1] += ((p >> 8) & 0xFF) * wk;
      s[2] += ((p >> 16) & 0xFF) * wk;
      s[3] += (p >> 24) * wk;
    }
    out[i] = (s[0] >> 16) | (s[1] >> 16) << 8 | (s[2] >> 16) << 16 | (s[3] >> 16) << 24;
  }
}

// Vertical box pass: column sums slide down the image; rows y0..y1 of the
// result are written to out (row y0 first).
void box_columns(const uint32_t* in, uint32_t* out, int w, int h, BoxPass b, int y0, int y1) {
  const uint32_t d = uint32_t(b.before + b.after + 1), half = d / 2;
  Divider div(d);
  std::vector<uint32_t> s(size_t(w) * 4, 0);
  auto addRow = [&](const uint32_t* row, bool plus) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      uint32_t* c = &s[size_t(x) * 4];
      if (plus) {
        c[0] += p & 0xFF;
        c[1] += (p >> 8) & 0xFF;
        c[2] += (p >> 16) & 0xFF;
        c[3] += p >> 24;
      } else {
        c[0] -= p & 0xFF;
        c[1] -= (p >> 8) & 0xFF;
        c[2] -= (p >> 16) & 0xFF;
        c[3] -= p >> 24;
      }
    }
  };
  for (int k = std::max(0, y0 - b.before); k <= std::min(y0 + b.after, h - 1); ++k) addRow(in + size_t(k) * w, true);
  for (int y = y0; y < y1; ++y) {
    uint32_t* o = out + size_t(y - y0) * w;
    for (int x = 0; x < w; ++x) {
      const uint32_t* c = &s[size_t(x) * 4];
      o[x] = div(c[0], half) | div(c[1], half) << 8 | div(c[2], half) << 16 | div(c[3], half) << 24;
    }
    int enter = y + 1 + b.after, leave = y - b.before;
    if (enter < h) addRow(in + size_t(enter) * w, true);
    if (leave >= 0) addRow(in + size_t(leave) * w, false);
  }
}

void gauss_columns(const uint32_t* in, uint32_t* out, int w, int h, const std::vector<uint32_t>& wt, int r, int y0,
                   int y1) {
  std::vector<uint32_t> s(size_t(w) * 4);
  for (int y = y0; y < y1; ++y) {
    std::fill(s.begin(), s.end(), 32768u);
    int k0 = std::max(-r, -y), k1 = std::min(r, h - 1 - y);
    for (int k = k0; k <= k1; ++k) {
      const uint32_t* row = in + size_t(y + k) * w;
      uint32_t wk = wt[size_t(k + r)];
      for (int x = 0; x < w; ++x) {
        uint32_t p = row[x];
        uint32_t* c = &s[size_t(x) * 4];
        c[0] += (p & 0xFF) * wk;
        c[1] += ((p >> 8) & 0xFF) * wk;
        c[2] += ((p >> 16) & 0xFF) * wk;
        c[3] += (p >> 24) * wk;
      }
    }
    uint32_t* o = out + size_t(y - y0) * w;
    for (int x = 0; x < w; ++x) {
      const uint32_t* c = &s[size_t(x) * 4];
      o[x] = (c[0] >> 16) | (c[1] >> 16) << 8 | (c[2] >> 16) << 16 | (c[3] >> 16) << 24;
    }
  }
}

// Blocked transpose of a w x h image into an h x w one.
std::vector<uint32_t> transpose(const std::vector<uint32_t>& in, int w, int h) {
  std::vector<uint32_t> out(in.size());
  constexpr int B = 32;
  for (int y0 = 0; y0 < h; y0 += B)
    for (int x0 = 0; x0 < w; x0 += B)
      for (int y = y0; y < std::min(y0 + B, h); ++y)
        for (int x = x0; x < std::min(x0 + B, w); ++x) out[size_t(x) * h + y] = in[size_t(y) * w + x];
  return out;
}

// Per-channel maximum (dilate) or minimum (erode) over [i - r, i + r] of each
// row, pixels outside the row counting as transparent: block prefix and
// suffix extremes, three comparisons a pixel whatever the radius.
void morph_rows(std::vector<uint32_t>& px, int w, int h, int r, bool dilate) {
  if (r <= 0) return;
  const int win = 2 * r + 1;
  const int n = w + 2 * r;
  std::vector<uint8_t> P(size_t(n) * 4), g(size_t(n) * 4), hh(size_t(n) * 4);
  auto ext = [dilate](uint8_t a, uint8_t b) { return dilate ? std::max(a, b) : std::min(a, b); };
  for (int y = 0; y < h; ++y) {
    uint32_t* row = &px[size_t(y) * w];
    std::fill(P.begin(), P.end(), uint8_t(0));
    std::memcpy(&P[size_t(r) * 4], row, size_t(w) * 4);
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
    for (int i = 0; i < w; ++i) {
      uint32_t o = 0;
      for (int c = 0; c < 4; ++c) {
        size_t a = size_t(i) * 4 + c, b = size_t(i + win - 1) * 4 + c;
        o |= uint32_t(ext(hh[a], g[b])) << (8 * c);
      }
      row[i] = o;
    }
  }
}

}  // namespace

int blurReach(double sigma) { return plan_blur(sigma).reach; }

FilterPixels blurPixels(const FilterPixels& src, const IRect& out, double sigmaX, double sigmaY) {
  BlurPlan px = plan_blur(sigmaX), py = plan_blur(sigmaY);
  const IRect work = out.outset(px.reach, py.reach);
  const int W = work.width(), H = work.height(), OW = out.width();
  // Horizontal passes over each row of the work area (transparent outside
  // the source); only the wanted columns go on.
  std::vector<uint32_t> mid(size_t(OW) * size_t(H));
  std::vector<uint32_t> row(static_cast<size_t>(W)), a(static_cast<size_t>(W)), b(static_cast<size_t>(W));
  const IRect sb = src.bounds;
  for (int y = work.top; y < work.bottom; ++y) {
    uint32_t* dst = &mid[size_t(y - work.top) * OW];
    if (y < sb.top || y >= sb.bottom || sb.right <= work.left || sb.left >= work.right) continue;  // stays transparent
    int x0 = std::max(sb.left, work.left), x1 = std::min(sb.right, work.right);
    std::fill(row.begin(), row.end(), 0u);
    std::memcpy(&row[size_t(x0 - work.left)], &src.pixels[size_t(y - sb.top) * sb.width() + (x0 - sb.left)],
                size_t(x1 - x0) * 4);
    const uint32_t* res = row.data();
    if (px.gaussian) {
      gauss_row(row.data(), a.data(), W, px.weights, px.reach);
      res = a.data();
    } else if (!px.none) {
      box_row(row.data(), a.data(), W, px.boxes[0]);
      box_row(a.data(), b.data(), W, px.boxes[1]);
      box_row(b.data(), row.data(), W, px.boxes[2]);
    }
    std::memcpy(dst, res + (out.left - work.left), size_t(OW) * 4);
  }
  // Vertical passes; the last one writes the wanted rows only.
  FilterPixels result;
  result.bounds = out;
  result.pixels.resize(size_t(OW) * size_t(out.height()));
  const int y0 = out.top - work.top, y1 = y0 + out.height();
  if (py.none) {
    std::memcpy(result.pixels.data(), &mid[size_t(y0) * OW], result.pixels.size() * 4);
  } else if (py.gaussian) {
    gauss_columns(mid.data(), result.pixels.data(), OW, H, py.weights, py.reach, y0, y1);
  } else {
    std::vector<uint32_t> t(mid.size());
    box_columns(mid.data(), t.data(), OW, H, py.boxes[0], 0, H);
    box_columns(t.data(), mid.data(), OW, H, py.boxes[1], 0, H);
    box_columns(mid.data(), result.pixels.data(), OW, H, py.boxes[2], y0, y1);
  }
  return result;
}

namespace {

class BlurFilter final : public ImageFilter {
 public:
  BlurFilter(double sx, double sy, TileMode tile, ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), sx_(sx), sy_(sy), tile_(tile) {}
  void sigmas(const Mapping& m, double& sx, double& sy) const {
    sx = std::min(sx_ * m.scaleX(), kMaxFilterSigma);
    sy = std::min(sy_ * m.scaleY(), kMaxFilterSigma);
  }
  IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& in) const override {
    double sx, sy;
    sigmas(m, sx, sy);
    if (tile_ != TileMode::Decal && hasCrop()) return m.rect(crop());
    return in[0].outset(blurReach(sx), blurReach(sy));
  }
  IRect onInputRect(const Mapping& m, const IRect& out, size_t) const override {
    double sx, sy;
    sigmas(m, sx, sy);
    IRect r = out.outset(blurReach(sx), blurReach(sy));
    return (tile_ != TileMode::Decal && hasCrop()) ? r.intersected(m.rect(crop())) : r;
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    double sx, sy;
    sigmas(m, sx, sy);
    if (tile_ == TileMode::Decal || !hasCrop()) return blurPixels(*in[0], out, sx, sy);
    // Other edge modes extend the input beyond the crop before blurring.
    IRect c = m.rect(crop());
    IRect work = out.outset(blurReach(sx), blurReach(sy));
    FilterPixels ext = makePixels(work);
    const FilterPixels& src = *in[0];
    if (c.isEmpty()) return makePixels(out);
    auto wrap = [this](int v, int lo, int hi) {
      int n = hi - lo;
      switch (tile_) {
        case TileMode::Repeat: {
          int r = (v - lo) % n;
          return lo + (r < 0 ? r + n : r);
        }
        case TileMode::Mirror: {
          int r = (v - lo) % (2 * n);
          if (r < 0) r += 2 * n;
          return lo + (r < n ? r : 2 * n - 1 - r);
        }
        default: return std::clamp(v, lo, hi - 1);
      }
    };
    for (int y = work.top; y < work.bottom; ++y)
      for (int x = work.left; x < work.right; ++x)
        ext.pixels[size_t(y - work.top) * work.width() + (x - work.left)] =
            src.at(wrap(x, c.left, c.right), wrap(y, c.top, c.bottom));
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
  void radii(const Mapping& m, int& rx, int& ry) const {
    rx = static_cast<int>(std::lround(std::min(rx_ * m.scaleX(), kMaxFilterRadius)));
    ry = static_cast<int>(std::lround(std::min(ry_ * m.scaleY(), kMaxFilterRadius)));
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
    IRect work = out.outset(rx, ry);
    FilterPixels buf = copyRegion(*in[0], work);
    int w = work.width(), h = work.height();
    morph_rows(buf.pixels, w, h, rx, dilate_);
    if (ry > 0) {
      std::vector<uint32_t> t = transpose(buf.pixels, w, h);
      morph_rows(t, h, w, ry, dilate_);
      buf.pixels = transpose(t, h, w);
    }
    return copyRegion(buf, out);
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
