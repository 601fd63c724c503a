#include "canvas/core/ghost_pen.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "gfx/geometry.h"

namespace {

// Clear coverage buffers kept for the next calls, on any thread.
class GhostPenCover {
 public:
  ~GhostPenCover() {
    std::lock_guard<std::mutex> hold(lock());
    if (kept().size() < 32) kept().push_back(std::move(buffer_));
  }
  std::vector<uint8_t>& get(size_t size) {
    {
      std::lock_guard<std::mutex> hold(lock());
      if (!kept().empty()) {
        buffer_ = std::move(kept().back());
        kept().pop_back();
      }
    }
    if (buffer_.size() < size) buffer_.resize(size, 0);
    return buffer_;
  }

 private:
  static std::mutex& lock() {
    static std::mutex* m = new std::mutex;  // lives for the process
    return *m;
  }
  static std::vector<std::vector<uint8_t>>& kept() {
    static auto* k = new std::vector<std::vector<uint8_t>>;
    return *k;
  }
  std::vector<uint8_t> buffer_;
};

}  // namespace

namespace {

inline uint32_t ghostPenBlend(uint32_t dst, uint32_t colour, uint32_t a) {
  if (a >= 255) return colour;
  // The four channels in lanes of 16 bits: colour * a + dst * (255 - a) +
  // 128 stays under 2^16 in each, so no lane carries into the next.
  auto spread = [](uint32_t v) {
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  };
  const uint64_t v = spread(colour) * a + spread(dst) * (255 - a) + 0x0080008000800080ull;
  uint64_t x = ((v + ((v >> 8) & 0x00FF00FF00FF00FFull)) >> 8) & 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  return uint32_t(x | (x >> 16));
}

VXMGhostPenSpan ghostPenSpan(const std::vector<svgscene::Point>& line) {
  bool finite = true;
  double ymin = 1e300, ymax = -1e300;
  for (const svgscene::Point& p : line) {
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  }
  if (!finite) return {std::nan(""), std::nan("")};
  return {ymin, ymax};
}

}  // namespace

std::vector<VXMGhostPenSpan> vxm_ghost_pen_spans(const std::vector<std::vector<svgscene::Point>>& lines) {
  std::vector<VXMGhostPenSpan> out;
  out.reserve(lines.size());
  for (const auto& line : lines) out.push_back(ghostPenSpan(line));
  return out;
}

uint32_t vxm_ghost_pen_blend(uint32_t dst, uint32_t colour, uint32_t a) { return ghostPenBlend(dst, colour, a); }

void vxm_ghost_pen_lay(const uint32_t* cover, uint32_t colour, uint32_t* dst, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // colour * a + dst * (255 - a) + 128 stays under 2^16 in each 16-bit lane;
  // the exact quotient by 255, rounded, is (t + (t >> 8)) >> 8 as above.
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
  const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
  auto lanes = [&](__m128i av, __m128i dv) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(av, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i t =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(dv, _mm_sub_epi16(full, a))), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i lo = lanes(_mm_unpacklo_epi8(av, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = lanes(_mm_unpackhi_epi8(av, zero), _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) dst[i] = ghostPenBlend(dst[i], colour, cover[i] >> 24);
}

void vxm_ghost_pen(const std::vector<std::vector<svgscene::Point>>& lines, double width, uint32_t colour,
                   uint32_t* pixels, size_t stride, int w, int top, int bottom) {
  vxm_ghost_pen(lines, width, colour, pixels, stride, w, top, bottom, VXMGhostPenTrace{});
}

void vxm_ghost_pen(const std::vector<std::vector<svgscene::Point>>& lines, double width, uint32_t colour,
                   uint32_t* pixels, size_t stride, int w, int top, int bottom, const VXMGhostPenTrace& trace) {
  top = std::max(top, 0);
  if (!pixels || w <= 0 || bottom <= top || !(width > 0) || !std::isfinite(width)) return;
  const int rows = bottom - top;
  const size_t words = (size_t(w) + 63) / 64;
  if (trace.bits && trace.words < words) return;
  // Coverage (0-255) of each pixel of the rows, and a bit for each pixel
  // covered at all. Both come from the kept buffers, clear (each pixel and
  // word is cleared as it is laid), so a frame neither allocates nor clears
  // a view's worth of them.
  const size_t coverBytes = (size_t(w) * size_t(rows) + 7) / 8 * 8;
  GhostPenCover held;
  std::vector<uint8_t>& buffer = held.get(coverBytes + words * size_t(rows) * sizeof(uint64_t));
  uint8_t* const cover = buffer.data();
  uint64_t* const fresh = reinterpret_cast<uint64_t*>(buffer.data() + coverBytes);
  const double reach = width / 2 + 0.5;  // no pixel centre farther than this is touched
  const double reach2 = reach * reach;
  // The pixel (x, y) against the segment from p along (ux, uy), of length
  // len (squared len2): its centre's distance to the segment is the distance
  // across the line where its foot falls on the segment, else the distance
  // to the nearer end.
  // The pixel (x, y) at distance d (under reach) from the nearest segment.
  auto lay = [&](int x, int y, double d) {
    const double c = reach - d;
    const uint8_t v = c >= 1 ? 255 : uint8_t(c * 255 + 0.5);
    const size_t row = size_t(y - top);
    uint8_t& cell = cover[row * size_t(w) + size_t(x)];
    if (v <= cell) return;
    cell = v;
    fresh[row * words + size_t(x) / 64] |= uint64_t(1) << (x % 64);
  };
  auto plot = [&](int x, int y, const svgscene::Point& p, double ux, double uy, double len2, double inv) {
    const double cx = x + 0.5 - p.x, cy = y + 0.5 - p.y;
    const double t = cx * ux + cy * uy;  // along the segment, times its length
    double d;
    if (t > 0 && t < len2) {
      d = std::fabs(cx * uy - cy * ux) * inv;
      if (!(d < reach)) return;
    } else {
      const double ex = t > 0 ? cx - ux : cx, ey = t > 0 ? cy - uy : cy;
      const double d2 = ex * ex + ey * ey;
      if (!(d2 < reach2)) return;
      d = std::sqrt(d2);
    }
    lay(x, y, d);
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<svgscene::Point>& line = lines[n];
    const VXMGhostPenSpan span = trace.spans ? trace.spans[n] : ghostPenSpan(line);
    if (!(span.bottom >= top - reach - 1 && span.top <= bottom + reach + 1)) continue;
    for (size_t i = 1; i < line.size(); ++i) {
      svgscene::Point p = line[i - 1], q = line[i];
      if (p == q) continue;  // its neighbours' ends cover the join
      // Only the part that can touch the rows and the columns, so that
      // segments far off the view cost nothing.
      const svgscene::Point P = p, Q = q;
      const double ux = q.x - p.x, uy = q.y - p.y, len2 = ux * ux + uy * uy;
      if (!(len2 > 0) || !std::isfinite(len2)) continue;
      const double inv = 1 / std::sqrt(len2);
      if (!gfx::clipSegmentToBox(p, q, -reach - 1, top - reach - 1, w + reach + 1, bottom + reach + 1)) continue;
      // Along the longer axis: in each column (row) the pixels whose
      // centres lie within reach across the line.
      // In a column (row) whose centre lies at least reach inside the whole
      // segment's ends, every pixel near enough to be touched has its foot
      // on the segment: its distance is its offset along the column from
      // the line times the line's cosine to the axis. Which columns those
      // are depends on the segment alone, not on the rows asked for.
      if (std::fabs(ux) >= std::fabs(uy)) {
        const double slope = uy / ux, across = reach * std::sqrt(1 + slope * slope);
        const double lo = std::min(p.x, q.x), hi = std::max(p.x, q.x);
        const double inLo = std::min(P.x, Q.x) + reach, inHi = std::max(P.x, Q.x) - reach, k = std::fabs(ux) * inv;
        const int x0 = std::max(0, int(std::floor(lo - reach))), x1 = std::min(w - 1, int(std::floor(hi + reach)));
        for (int x = x0; x <= x1; ++x) {
          const double cy = p.y + (std::clamp(x + 0.5, lo, hi) - p.x) * slope;
          const int y0 = std::max(top, int(std::ceil(cy - across - 0.5))),
                    y1 = std::min(bottom - 1, int(std::floor(cy + across - 0.5)));
          const double X = x + 0.5;
          if (X >= inLo && X <= inHi) {
            const double line = P.y + (X - P.x) * slope;
            for (int y = y0; y <= y1; ++y) {
              const double d = std::fabs(y + 0.5 - line) * k;
              if (d < reach) lay(x, y, d);
            }
          } else {
            for (int y = y0; y <= y1; ++y) plot(x, y, P, ux, uy, len2, inv);
          }
        }
      } else {
        const double slope = ux / uy, across = reach * std::sqrt(1 + slope * slope);
        const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
        const double inLo = std::min(P.y, Q.y) + reach, inHi = std::max(P.y, Q.y) - reach, k = std::fabs(uy) * inv;
        const int y0 = std::max(top, int(std::floor(lo - reach))),
                  y1 = std::min(bottom - 1, int(std::floor(hi + reach)));
        for (int y = y0; y <= y1; ++y) {
          const double cx = p.x + (std::clamp(y + 0.5, lo, hi) - p.y) * slope;
          const int x0 = std::max(0, int(std::ceil(cx - across - 0.5))),
                    x1 = std::min(w - 1, int(std::floor(cx + across - 0.5)));
          const double Y = y + 0.5;
          if (Y >= inLo && Y <= inHi) {
            const double line = P.x + (Y - P.y) * slope;
            for (int x = x0; x <= x1; ++x) {
              const double d = std::fabs(x + 0.5 - line) * k;
              if (d < reach) lay(x, y, d);
            }
          } else {
            for (int x = x0; x <= x1; ++x) plot(x, y, P, ux, uy, len2, inv);
          }
        }
      }
    }
  }
  // Each row's covered pixels (and, with under, the ones an earlier call
  // touched) word by word, 64 pixels at a time. The pixels lie scattered
  // over rows of the frame that are no longer in the processor's nearest
  // caches: the frame's lines (and under's) of the words a few ahead are
  // asked for early, so that their reads overlap.
  const bool restore = trace.under && trace.bits;
  auto wordAt = [&](size_t r, size_t k) {
    return fresh[r * words + k] | (restore ? trace.bits[(size_t(top) + r) * trace.words + k] : 0);
  };
  constexpr size_t kAhead = 3;
  for (size_t r = 0; r < size_t(rows); ++r) {
    uint32_t* row = pixels + (size_t(top) + r) * stride;
    const uint32_t* src = trace.under ? trace.under + (size_t(top) + r) * trace.underStride : row;
    uint8_t* c = cover + r * size_t(w);
    uint64_t* f = fresh + r * words;
    uint64_t* kept = trace.bits ? trace.bits + (size_t(top) + r) * trace.words : nullptr;
    for (size_t k = 0; k < words; ++k) {
      {
        // The word kAhead on, in this row or the next.
        size_t ar = r, ak = k + kAhead;
        if (ak >= words) ak -= words, ++ar;
        if (ar < size_t(rows) && ak < words) {
          const uint64_t ahead = wordAt(ar, ak);
          if (ahead) {
            uint32_t* arow = pixels + (size_t(top) + ar) * stride + ak * 64;
            const uint32_t* asrc =
                trace.under ? trace.under + (size_t(top) + ar) * trace.underStride + ak * 64 : arow;
            for (int g = 0; g < 4; ++g)
              if ((ahead >> (16 * g)) & 0xFFFF) {
                __builtin_prefetch(arow + 16 * g, 1);
                if (asrc != arow) __builtin_prefetch(asrc + 16 * g, 0);
              }
          }
        }
      }
      const uint64_t now = f[k];
      uint64_t all = now | (restore ? kept[k] : 0);
      if (kept) kept[k] = now;
      if (!all) continue;
      f[k] = 0;
      for (; all; all &= all - 1) {
        const size_t x = k * 64 + size_t(__builtin_ctzll(all));
        if (c[x]) {
          row[x] = ghostPenBlend(src[x], colour, c[x]);
          c[x] = 0;
        } else {
          row[x] = src[x];
        }
      }
    }
  }
}
