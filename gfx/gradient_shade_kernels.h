// The per-pixel loops of the gradients, compiled once for the baseline
// processor (gradient_shade.cpp) and once more for processors with AVX2
// (gradient_shade_avx2.cpp), each in a namespace of its own
// (VXM_GRADIENT_SHADE_ISA). Both make the same operations in the same order,
// without fused multiply-adds, so both give the same pixels; the wider
// registers only take more pixels at a time. Included by those two files
// only, once each.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/shader.h"

#ifndef VXM_GRADIENT_SHADE_ISA
#error "VXM_GRADIENT_SHADE_ISA names the namespace of the loops"
#endif

namespace gfx::gradient_shade::VXM_GRADIENT_SHADE_ISA {

namespace {

// The stops as segments between neighbouring positions, each with its end
// colours: alpha in [0, 255], colour channels unpremultiplied in [0, 1].
struct Segment {
  double t0, t1, inv;
  float a0, da, r0, dr, g0, dg, b0, db;
};

class Ramp {
 public:
  Ramp(const Shader& s, float alpha) {
    const auto& cols = s.colors();
    const auto& pos = s.positions();
    const float k = std::clamp(std::isfinite(alpha) ? alpha : 0.f, 0.f, 1.f) * 255.f;
    scale_ = k;
    if (!cols.empty()) {
      front_ = cols.front();
      back_ = cols.back();
    }
    for (size_t i = 1; i < pos.size() && i < cols.size(); ++i) {
      const double t0 = pos[i - 1], t1 = pos[i];
      // A segment of no width is a hard stop: each side takes its own colour.
      if (!(t1 > t0)) continue;
      const Color4f &l = cols[i - 1], &r = cols[i];
      segs_.push_back({t0, t1, 1.0 / (t1 - t0), l.a * k, (r.a - l.a) * k, l.r, r.r - l.r, l.g, r.g - l.g, l.b,
                       r.b - l.b});
    }
    if (segs_.empty()) {  // every stop at one position: the last colour (a clamped gradient's end)
      const Color4f c = cols.empty() ? Color4f{} : cols.back();
      segs_.push_back({0, 1, 0, c.a * k, 0, c.r, 0, c.g, 0, c.b, 0});
    }
    twoStops_ = pos.size() == 2 && segs_.size() == 1 && segs_[0].t0 == 0 && segs_[0].t1 == 1;
    // Two stops are shaded from their one segment, never from the table
    // (made for every shape so filled, it took longer than many shapes'
    // pixels).
    if (twoStops_) return;
    // first_[k]: the first segment reaching k / kCells, where the search for
    // any parameter in that cell starts.
    size_t seg = 0;
    for (int c = 0; c < kCells; ++c) {
      const double t = static_cast<double>(c) / kCells;
      while (seg + 1 < segs_.size() && segs_[seg].t1 < t) ++seg;
      first_[c] = static_cast<uint32_t>(seg);
    }
    // The table: exact colours at the cells' ends. Within a segment the
    // colours are linear in t before premultiplication, which interpolating
    // between the ends follows to a small fraction of a level; a cell holding
    // a stop (a bend, or a hard stop's jump) is looked up exactly, and so are
    // the cells a segment narrower than two cells touches.
    // Entries keep 8 bits of fraction per channel (alpha and green in one
    // word's halves, red and blue in the other's), so the interpolated colour
    // is rounded once.
    for (int c = 0; c <= kCells; ++c) {
      float a, r, g, b;
      channels(static_cast<double>(c) / kCells, &a, &r, &g, &b);
      const auto fixed = [](float v) { return static_cast<uint64_t>(std::max(v, 0.f) * 256.f + 0.5f); };
      // A colour kept at most its alpha: rounding is monotonic.
      const uint64_t a16 = fixed(a);
      ag_[c] = a16 << 32 | std::min(fixed(g), a16);
      rb_[c] = std::min(fixed(r), a16) << 32 | std::min(fixed(b), a16);
    }
    for (size_t i = 0; i < pos.size(); ++i) {
      const int c = std::clamp(static_cast<int>(pos[i] * kCells), 0, kCells - 1);
      exactCell_[c] = 1;
      if (c > 0) exactCell_[c - 1] = 1;
    }
    for (size_t i = 1; i < pos.size() && i < cols.size(); ++i) {
      if (pos[i] - pos[i - 1] >= 2.0 / kCells || cols[i] == cols[i - 1]) continue;
      const int c0 = std::clamp(static_cast<int>(pos[i - 1] * kCells) - 1, 0, kCells - 1);
      const int c1 = std::clamp(static_cast<int>(pos[i] * kCells), 0, kCells - 1);
      for (int c = c0; c <= c1; ++c) exactCell_[c] = 1;
    }
  }

  // The colour at u = t * 65536 (t in [0, 1]): interpolated between the
  // table's entries with 8 bits of fraction, two channels at once; exact in
  // marked cells.
  inline uint32_t at(int32_t u, double t) const {
    const int32_t c = std::min(u >> 8, kCells - 1);
    if (exactCell_[c]) return exact(t);
    const uint64_t f = static_cast<uint64_t>(u - (c << 8)), g = 256 - f;
    constexpr uint64_t kHalf = uint64_t(1) << 15 | uint64_t(1) << 47;
    const uint64_t ag = (ag_[c] * g + ag_[c + 1] * f + kHalf) >> 16;
    const uint64_t rb = (rb_[c] * g + rb_[c + 1] * f + kHalf) >> 16;
    return static_cast<uint32_t>((ag >> 32) << 24 | (rb >> 32) << 16 | (ag & 0xFF) << 8 | (rb & 0xFF));
  }

  // The segment when the gradient is two stops, at 0 and 1.
  const Segment* onlySegment() const { return twoStops_ ? &segs_[0] : nullptr; }

  // The exact colour at t in [0, 1], premultiplied ARGB32. Stop colours lie in
  // [0, 1] and f in [0, 1], so each channel stays within its end colours' range
  // but for rounding; the integer minimum keeps colour at most alpha.
  uint32_t exact(double t) const {
    float a, r, g, b;
    channels(t, &a, &r, &g, &b);
    const uint32_t a8 = static_cast<uint32_t>(static_cast<int>(std::max(a + 0.5f, 0.f)));
    const auto channel = [a8](float v) {
      return std::min(static_cast<uint32_t>(static_cast<int>(std::max(v + 0.5f, 0.f))), a8);
    };
    return a8 << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
  }

 private:
  // The premultiplied channels at t in [0, 1], in [0, 255].
  void channels(double t, float* a, float* r, float* g, float* b) const {
    // At and past the ends, the end stops' own colours: a hard stop at 0 or 1
    // shows its outer colour over the padded area.
    if (!(t > 0) || t >= 1) {
      const Color4f& c = t >= 1 ? back_ : front_;
      *a = c.a * scale_;
      *r = *a * c.r;
      *g = *a * c.g;
      *b = *a * c.b;
      return;
    }
    const int cell = std::min(static_cast<int>(t * kCells), kCells - 1);
    size_t i = first_[cell];
    while (t > segs_[i].t1 && i + 1 < segs_.size()) ++i;
    const Segment& s = segs_[i];
    const float f = static_cast<float>(std::min(std::max((t - s.t0) * s.inv, 0.0), 1.0));
    *a = s.a0 + f * s.da;
    *r = *a * (s.r0 + f * s.dr);
    *g = *a * (s.g0 + f * s.dg);
    *b = *a * (s.b0 + f * s.db);
  }

  static constexpr int kCells = 256;
  float scale_ = 0;
  bool twoStops_ = false;
  Color4f front_{}, back_{};
  std::vector<Segment> segs_;
  std::array<uint32_t, kCells> first_{};
  std::array<uint64_t, kCells + 1> ag_{}, rb_{};
  std::array<uint8_t, kCells> exactCell_{};
};

// Brings parameters into [0, 1] by the tile mode, in place; a parameter
// where the gradient shows nothing (outside a decal gradient, not a number)
// becomes NaN. Written without branches so that the loops vectorise.
void tileParams(double* t, int n, TileMode m) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  switch (m) {
    case TileMode::Clamp:
      for (int i = 0; i < n; ++i) t[i] = t[i] != t[i] ? kNaN : t[i] < 0 ? 0.0 : t[i] > 1 ? 1.0 : t[i];
      return;
    case TileMode::Decal:
      for (int i = 0; i < n; ++i) t[i] = t[i] >= 0 && t[i] <= 1 ? t[i] : kNaN;
      return;
    case TileMode::Repeat:
      for (int i = 0; i < n; ++i) t[i] = std::isfinite(t[i]) ? t[i] - std::floor(t[i]) : kNaN;
      return;
    case TileMode::Mirror:
      for (int i = 0; i < n; ++i) {
        if (!std::isfinite(t[i])) {
          t[i] = kNaN;
          continue;
        }
        const double u = t[i] - 2 * std::floor(t[i] / 2);
        t[i] = u <= 1 ? u : 2 - u;
      }
      return;
  }
}

// Shades the area in runs of up to kRun pixels: param(px0, py, n, t) writes
// the parameters of n pixels from the centre (px0, py) on, NaN where the
// gradient has none; they are tiled and looked up in turn. Without a
// coverage mask every pixel is shaded; with one, each row from its first to
// its last covered pixel, and the pixels outside that are transparent.
template <class Param>
void shadeArea(const Ramp& ramp, TileMode mode, int x0, int y0, int w, int h, uint32_t* pixels, size_t stride,
               const uint8_t* coverage, size_t coverageStride, const Param& param) {
  constexpr int kRun = 128;
  double t[kRun];
  int32_t u[kRun];
  for (int y = 0; y < h; ++y) {
    uint32_t* row = pixels + static_cast<size_t>(y) * stride;
    const uint8_t* cov = coverage ? coverage + static_cast<size_t>(y) * coverageStride : nullptr;
    int xa = 0, xb = w;
    if (cov) {
      // Eight mask bytes at a time: most of a shape's box is outside it.
      uint64_t word;
      while (xa + 8 <= w && (std::memcpy(&word, cov + xa, 8), word == 0)) xa += 8;
      while (xa < w && !cov[xa]) ++xa;
      while (xb - 8 >= xa && (std::memcpy(&word, cov + xb - 8, 8), word == 0)) xb -= 8;
      while (xb > xa && !cov[xb - 1]) --xb;
      std::fill(row, row + xa, 0u);
      std::fill(row + xb, row + w, 0u);
    }
    const double py = y0 + y + 0.5;
    for (int x = xa; x < xb;) {
      int n = std::min(kRun, xb - x);
      if (cov) {
        // Sixteen pixels without coverage are made transparent, not shaded;
        // a run ends before them.
        auto clear16 = [&](int at) {
          uint64_t a, b;
          if (at + 16 > xb) return false;
          std::memcpy(&a, cov + at, 8);
          std::memcpy(&b, cov + at + 8, 8);
          return (a | b) == 0;
        };
        if (clear16(x)) {
          std::fill(row + x, row + x + 16, 0u);
          x += 16;
          continue;
        }
        for (int k = 16; k < n; k += 16)
          if (clear16(x + k)) {
            n = k;
            break;
          }
      }
      param(x0 + x + 0.5, py, n, t);
      tileParams(t, n, mode);
      // Shorter holes in the coverage are shaded too: the composite leaves
      // them out.
      if (const Segment* one = ramp.onlySegment()) {
        // One segment from 0 to 1 (two stops, the usual case): the exact
        // colour, in a loop the vectoriser takes four pixels at a time.
        const Segment sg = *one;
        for (int i = 0; i < n; ++i) {
          const bool ok = t[i] == t[i];
          const float f = static_cast<float>(ok ? t[i] : 0.0);
          const float a = sg.a0 + f * sg.da;
          const float r = a * (sg.r0 + f * sg.dr), g = a * (sg.g0 + f * sg.dg), b = a * (sg.b0 + f * sg.db);
          const int32_t a8 = static_cast<int32_t>(std::max(a + 0.5f, 0.f));
          const int32_t r8 = std::min(static_cast<int32_t>(std::max(r + 0.5f, 0.f)), a8);
          const int32_t g8 = std::min(static_cast<int32_t>(std::max(g + 0.5f, 0.f)), a8);
          const int32_t b8 = std::min(static_cast<int32_t>(std::max(b + 0.5f, 0.f)), a8);
          const uint32_t px = static_cast<uint32_t>(a8) << 24 | static_cast<uint32_t>(r8) << 16 |
                              static_cast<uint32_t>(g8) << 8 | static_cast<uint32_t>(b8);
          row[x + i] = ok ? px : 0u;
        }
        x += n;
        continue;
      }
      for (int i = 0; i < n; ++i) u[i] = static_cast<int32_t>(t[i] == t[i] ? t[i] * 65536.0 + 0.5 : -1.0);
      for (int i = 0; i < n; ++i) row[x + i] = u[i] >= 0 ? ramp.at(u[i], t[i]) : 0;
      x += n;
    }
  }
}

}  // namespace

// shadeGradient past its checks (a shaded kind, stops, a non-empty area).
bool shade(const Shader& s, float alpha, const Matrix& toDevice, int x0, int y0, int w, int h, uint32_t* pixels,
           size_t stride, const uint8_t* coverage, size_t coverageStride) {
  // A device point p maps to the shader's space as L^-1 (p - T), T being the
  // matrix's translation: p - T is the same for a canvas shifted by whole
  // pixels (a tile) wherever the shifted translation is exact, and L^-1 is
  // the same for every shift.
  const double det = toDevice.a * toDevice.d - toDevice.b * toDevice.c;
  const Matrix m{toDevice.d / det, -toDevice.b / det, -toDevice.c / det, toDevice.a / det, 0, 0};
  const double ox = toDevice.e, oy = toDevice.f;
  if (!m.isFinite() || !std::isfinite(ox) || !std::isfinite(oy)) return false;
  const Ramp ramp(s, alpha);
  const TileMode mode = s.tileX();
  switch (s.kind()) {
    case Shader::Kind::Linear: {
      // t = (p - p0) . d / |d|^2 for the shader-space point p of the pixel,
      // folded into one affine function of the device point.
      const Point p0 = s.p0(), d = s.p1() - s.p0();
      const double len2 = d.x * d.x + d.y * d.y;
      const double kx = (m.a * d.x + m.b * d.y) / len2, ky = (m.c * d.x + m.d * d.y) / len2;
      const double k0 = -(p0.x * d.x + p0.y * d.y) / len2;
      shadeArea(ramp, mode, x0, y0, w, h, pixels, stride, coverage, coverageStride,
                [&](double px0, double py, int n, double* t) {
                  const double row = ky * (py - oy) + k0;
                  for (int i = 0; i < n; ++i) t[i] = kx * ((px0 + i) - ox) + row;
                });
      return true;
    }
    case Shader::Kind::Radial: {
      const Point c = s.p0();
      const double inv = 1 / s.r0();
      shadeArea(ramp, mode, x0, y0, w, h, pixels, stride, coverage, coverageStride,
                [&](double px0, double py, int n, double* t) {
                  const double rx = m.c * (py - oy) - c.x, ry = m.d * (py - oy) - c.y;
                  for (int i = 0; i < n; ++i) {
                    const double x = m.a * ((px0 + i) - ox) + rx, y = m.b * ((px0 + i) - ox) + ry;
                    t[i] = std::sqrt(x * x + y * y) * inv;
                  }
                });
      return true;
    }
    default: break;
  }
  // Two circles: the largest t whose circle, of radius r0 + t (r1 - r0) >= 0,
  // passes through the point; a decal gradient takes the first root in [0, 1].
  const Point c1 = s.p0();
  const double r1 = s.r0(), cdx = s.p1().x - c1.x, cdy = s.p1().y - c1.y, dr = s.r1() - s.r0();
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  // The circles touch from inside: the equation is linear in t.
  const bool linear = std::fabs(a) <= 1e-12 * (cdx * cdx + cdy * cdy + dr * dr);
  const double inva = linear ? 0 : 1 / a;
  const bool decal = mode == TileMode::Decal;
  auto conical = [&](auto linear, auto decal) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    auto ok = [&](double t) { return decal ? t >= 0 && t <= 1 : t * dr >= -r1; };
    shadeArea(ramp, mode, x0, y0, w, h, pixels, stride, coverage, coverageStride,
              [&](double px0, double py, int n, double* t) {
                const double rx = m.c * (py - oy) - c1.x, ry = m.d * (py - oy) - c1.y;
                for (int i = 0; i < n; ++i) {
                  const double x = m.a * ((px0 + i) - ox) + rx, y = m.b * ((px0 + i) - ox) + ry;
                  const double b = x * cdx + y * cdy + r1 * dr, c = x * x + y * y - r1 * r1;
                  if constexpr (linear) {
                    const double u = c / (2 * b);
                    t[i] = b != 0 && ok(u) ? u : kNaN;
                  } else {
                    const double discr = b * b - a * c;
                    const double sq = std::sqrt(discr >= 0 ? discr : 0.0);
                    const double ta = (b + sq) * inva, tb = (b - sq) * inva;
                    const bool oka = ok(ta), okb = ok(tb);
                    t[i] = discr >= 0 && (oka || okb) ? (oka ? ta : tb) : kNaN;
                  }
                }
              });
  };
  using Yes = std::true_type;
  using No = std::false_type;
  if (linear) decal ? conical(Yes{}, Yes{}) : conical(Yes{}, No{});
  else decal ? conical(No{}, Yes{}) : conical(No{}, No{});
  return true;
}

}  // namespace gfx::gradient_shade::VXM_GRADIENT_SHADE_ISA
