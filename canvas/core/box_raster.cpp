#include "canvas/core/box_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr double kBoxRasterLimit = 4194304.0;  // 2^22 pixels: the fixed point's safe range and more

struct BoxRasterFixed {
  int32_t x, y;
  bool operator==(const BoxRasterFixed&) const = default;
};

// 24.8 fixed point, nearest with ties to even (the default rounding mode).
int32_t boxRasterFixed(double v) { return int32_t(std::nearbyint(v * 256.0)); }

// To whole pixels: nearest, with halves rounded down.
int boxRasterRound(int64_t f) {
  const int64_t g = f + 127;
  return int(g >= 0 ? g / 256 : -((-g + 255) / 256));
}

}  // namespace

bool vxm_upright_stroke_rects(const svgscene::Point* pts, size_t n, double width, int w, int h,
                              std::vector<VXMPixelRect>* out) {
  if (!(width > 0) || !std::isfinite(width)) return false;
  if (n == 0) return true;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y) || std::fabs(pts[i].x) >= kBoxRasterLimit ||
        std::fabs(pts[i].y) >= kBoxRasterLimit)
      return false;
    if (i > 0 && pts[i].x != pts[i - 1].x && pts[i].y != pts[i - 1].y) return false;
  }
  // The segments in fixed point. The library's path also drops repeated
  // points and joins a segment going on in the same direction to the one
  // before; neither changes which pixels the rectangles below cover.
  struct Segment {
    BoxRasterFixed a, b;
    bool horizontal;
  };
  std::vector<Segment> segs;
  segs.reserve(n);
  BoxRasterFixed last{boxRasterFixed(pts[0].x), boxRasterFixed(pts[0].y)};
  for (size_t i = 1; i < n; ++i) {
    const BoxRasterFixed p{boxRasterFixed(pts[i].x), boxRasterFixed(pts[i].y)};
    if (p == last) continue;
    segs.push_back({last, p, last.y == p.y});
    last = p;
  }
  const int64_t half = boxRasterFixed(width / 2);
  for (size_t i = 0; i < segs.size(); ++i) {
    // A segment reaches into the join with a neighbour that turns; the
    // line's own two ends are butt.
    const bool lengthenInitial = i > 0 && segs[i].horizontal != segs[i - 1].horizontal;
    const bool lengthenFinal = i + 1 < segs.size() && segs[i].horizontal != segs[i + 1].horizontal;
    int64_t ax = segs[i].a.x, ay = segs[i].a.y, bx = segs[i].b.x, by = segs[i].b.y;
    if (segs[i].horizontal) {
      const int64_t dir = ax < bx ? 1 : -1;
      if (lengthenInitial) ax -= dir * half;
      if (lengthenFinal) bx += dir * half;
      ay -= half, by += half;
    } else {
      const int64_t dir = ay < by ? 1 : -1;
      if (lengthenInitial) ay -= dir * half;
      if (lengthenFinal) by += dir * half;
      ax -= half, bx += half;
    }
    VXMPixelRect r{boxRasterRound(std::min(ax, bx)), boxRasterRound(std::min(ay, by)),
                   boxRasterRound(std::max(ax, bx)), boxRasterRound(std::max(ay, by))};
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w), r.bottom = std::min(r.bottom, h);
    if (r.left < r.right && r.top < r.bottom) out->push_back(r);
  }
  return true;
}

bool VXMBoxCounts::reset(int w, int h) {
  if (w <= 0 || h <= 0) {
    *this = VXMBoxCounts{};
    return false;
  }
  // Whole strips: the columns past the view's width stay clear.
  const size_t size = size_t((w + kStrip - 1) / kStrip) * kStrip * size_t(h);
  const size_t rows = size_t((w + kStrip - 1) / kStrip) * size_t(h);
  if (w == w_ && h == h_ && counts_) {
    // Counts all 0 stay so.
    stale_ = stale_ || !clear_;
    // What was covered is no longer: those pixels change unless counted again.
    if (!allChanged_)
      for (size_t i = 0; i < rows; ++i) changed_[i] |= masks_[i];
  } else {
    counts_.reset();
    counts_.reset(static_cast<uint16_t*>(std::calloc(size, sizeof(uint16_t))));
    if (!counts_) throw std::bad_alloc();
    w_ = w, h_ = h;
    stale_ = false;
    changed_.assign(rows, 0);
    allChanged_ = true;
  }
  masks_.assign(rows, 0);
  clear_ = true;
  return true;
}

void VXMBoxCounts::clearNow() {
  if (!counts_) return;
  stale_ = true;
  settle();
  std::fill(masks_.begin(), masks_.end(), 0u);
  clear_ = true;
}

void VXMBoxCounts::settle() {
  if (!stale_) return;
  std::memset(counts_.get(), 0, size_t((w_ + kStrip - 1) / kStrip) * kStrip * size_t(h_) * sizeof(uint16_t));
  stale_ = false;
}

bool VXMBoxCounts::step(const VXMPixelRect& r, uint16_t step) {
  uint16_t wrapped = 0;
  for (int s = r.left / kStrip * kStrip; s < r.right; s += kStrip) {
    const int x0 = std::max(r.left, s) - s, x1 = std::min(r.right, s + kStrip) - s;
    uint16_t* row = at(s, r.top);
    uint32_t* mask = masks_.data() + size_t(s / kStrip) * size_t(h_) + size_t(r.top);
    uint32_t* changed = changed_.data() + size_t(s / kStrip) * size_t(h_) + size_t(r.top);
#if defined(__SSE2__)
    // Eight counts at a time, only the pieces of the strip's row the
    // rectangle reaches, each stepping the lanes it covers; the row's mask
    // takes the covered lanes of the pieces stepped.
    static_assert(kStrip == 32);
    const int v0 = x0 / 8, v1 = (x1 + 7) / 8;
    const uint32_t kept = ~uint32_t(((uint64_t(1) << (v1 * 8)) - 1) & ~((uint64_t(1) << (v0 * 8)) - 1));
    __m128i steps[4], lanes[4], wrap = _mm_setzero_si128();
    for (int v = v0; v < v1; ++v) {
      const __m128i x = _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(short(v * 8)));
      lanes[v] = _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(short(x0 - 1))),
                               _mm_cmplt_epi16(x, _mm_set1_epi16(short(x1))));
      steps[v] = _mm_and_si128(lanes[v], _mm_set1_epi16(short(step)));
    }
    for (int y = r.top; y < r.bottom; ++y, row += kStrip, ++mask, ++changed) {
      uint32_t covered = 0;
      for (int v = v0; v < v1; ++v) {
        __m128i* p = reinterpret_cast<__m128i*>(row) + v;
        const __m128i c = _mm_add_epi16(_mm_loadu_si128(p), steps[v]);
        _mm_storeu_si128(p, c);
        const __m128i zero = _mm_cmpeq_epi16(c, _mm_setzero_si128());
        wrap = _mm_or_si128(wrap, _mm_and_si128(zero, lanes[v]));
        covered |= (~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0xFFu) << (v * 8);
      }
      const uint32_t now = (*mask & kept) | covered;
      *changed |= *mask ^ now;
      *mask = now;
    }
    wrapped |= uint16_t(_mm_movemask_epi8(wrap) != 0);
#else
    for (int y = r.top; y < r.bottom; ++y, row += kStrip, ++mask, ++changed) {
      for (int x = x0; x < x1; ++x) {
        row[x] = uint16_t(row[x] + step);
        wrapped |= uint16_t(row[x] == 0);
      }
      uint32_t covered = 0;
      for (int x = 0; x < kStrip; ++x) covered |= uint32_t(row[x] != 0) << x;
      *changed |= *mask ^ covered;
      *mask = covered;
    }
#endif
  }
  return wrapped != 0;
}

void VXMBoxCounts::stripPieces(const std::vector<VXMPixelRect>& rects, std::vector<uint32_t>* first,
                               std::vector<VXMPixelRect>* pieces) const {
  const int strips = (w_ + kStrip - 1) / kStrip;
  first->assign(size_t(strips) + 1, 0);
  auto cut = [&](VXMPixelRect r) {
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w_), r.bottom = std::min(r.bottom, h_);
    return r;
  };
  for (const VXMPixelRect& rect : rects) {
    const VXMPixelRect r = cut(rect);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    for (int s = r.left / kStrip; s * kStrip < r.right; ++s) ++(*first)[size_t(s) + 1];
  }
  for (int s = 0; s < strips; ++s) (*first)[size_t(s) + 1] += (*first)[size_t(s)];
  pieces->resize(first->back());
  std::vector<uint32_t> next(first->begin(), first->end() - 1);
  for (const VXMPixelRect& rect : rects) {
    const VXMPixelRect r = cut(rect);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    for (int s = r.left / kStrip; s * kStrip < r.right; ++s)
      (*pieces)[next[size_t(s)]++] = {std::max(r.left, s * kStrip), r.top, std::min(r.right, (s + 1) * kStrip),
                                      r.bottom};
  }
}

bool VXMBoxCounts::stepInStrips(const std::vector<VXMPixelRect>& rects, uint16_t by) {
  // Strip by strip: the counts a strip's pieces reach lie together (a
  // strip's rows are a few hundred kilobytes), where rectangle by rectangle
  // the steps wander over the whole view's counts.
  std::vector<uint32_t> first;
  std::vector<VXMPixelRect> pieces;
  stripPieces(rects, &first, &pieces);
  // Counting down, a count that comes to 0 is simply no longer covered.
  for (size_t i = 0; i < pieces.size(); ++i)
    if (step(pieces[i], by) && by == 1) {
      // Counted past 65,535: these pieces counted back leave every count as it was.
      for (size_t j = 0; j <= i; ++j) step(pieces[j], uint16_t(-by));
      return false;
    }
  return true;
}

bool VXMBoxCounts::add(const std::vector<VXMPixelRect>& rects) {
  if (clear_ && rects.size() >= kSweptAdd) return addToClear(rects);
  settle();
  clear_ = false;
  if (rects.size() >= kSweptAdd) return stepInStrips(rects, 1);
  for (size_t i = 0; i < rects.size(); ++i) {
    VXMPixelRect r = rects[i];
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w_), r.bottom = std::min(r.bottom, h_);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    // A count that passes 65,535 wraps to 0; counting this rectangle and
    // those before it down again (wrapping back) leaves every count as it was.
    if (step(r, 1)) {
      remove({rects.begin(), rects.begin() + ptrdiff_t(i) + 1});
      return false;
    }
  }
  return true;
}

bool VXMBoxCounts::addToClear(const std::vector<VXMPixelRect>& rects) {
  // Every count is 0: strip by strip, each rectangle's piece in the strip
  // marks one more at its top row and one less below its bottom, and a
  // sweep down the strip's rows sums them into the counts. Each count is
  // written once, however many rectangles reach it.
  const int strips = (w_ + kStrip - 1) / kStrip;
  std::vector<uint32_t> first;
  std::vector<VXMPixelRect> pieces;
  stripPieces(rects, &first, &pieces);
  // A strip reached by at most 65,535 pieces holds no count above that, so
  // its sums are taken in 16 bits; a strip reached by more falls back to
  // stepping (the counts then stay as they were when one would pass it).
  for (int s = 0; s < strips; ++s)
    if (first[size_t(s) + 1] - first[size_t(s)] > 0xFFFF) {
      clear_ = false;
      return add(rects);
    }
  std::vector<uint16_t> delta(size_t(h_ + 1) * kStrip);
  bool any = false;
  for (int s = 0; s < strips; ++s) {
    if (first[size_t(s)] == first[size_t(s) + 1]) {
      if (stale_) std::fill_n(at(s * kStrip, 0), size_t(h_) * kStrip, uint16_t(0));
      continue;
    }
    for (uint32_t i = first[size_t(s)]; i < first[size_t(s) + 1]; ++i) {
      const VXMPixelRect& p = pieces[i];
      uint16_t* top = delta.data() + size_t(p.top) * kStrip;
      uint16_t* bottom = delta.data() + size_t(p.bottom) * kStrip;
      for (int x = p.left - s * kStrip; x < p.right - s * kStrip; ++x) ++top[x], --bottom[x];
    }
    uint16_t* row = at(s * kStrip, 0);
    uint16_t* d = delta.data();
    uint32_t* mask = masks_.data() + size_t(s) * size_t(h_);
    // Every mask was 0 (the counts all were): what is covered now changed.
    uint32_t* changed = changed_.data() + size_t(s) * size_t(h_);
    // The marks are taken as they are read: the next strip finds them 0.
#if defined(__SSE2__)
    static_assert(kStrip == 32);
    __m128i run[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < h_; ++y, row += kStrip, d += kStrip) {
      for (int v = 0; v < 4; ++v) {
        __m128i* dv = reinterpret_cast<__m128i*>(d) + v;
        run[v] = _mm_add_epi16(run[v], _mm_loadu_si128(dv));
        _mm_storeu_si128(dv, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row) + v, run[v]);
      }
      const __m128i lo = _mm_packs_epi16(_mm_cmpeq_epi16(run[0], zero), _mm_cmpeq_epi16(run[1], zero));
      const __m128i hi = _mm_packs_epi16(_mm_cmpeq_epi16(run[2], zero), _mm_cmpeq_epi16(run[3], zero));
      mask[y] = ~(uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16);
      changed[y] |= mask[y];
    }
#else
    uint16_t run[kStrip] = {};
    for (int y = 0; y < h_; ++y, row += kStrip, d += kStrip) {
      uint32_t covered = 0;
      for (int x = 0; x < kStrip; ++x) {
        run[x] = uint16_t(run[x] + d[x]);
        d[x] = 0;
        row[x] = run[x];
        covered |= uint32_t(run[x] != 0) << x;
      }
      mask[y] = covered;
      changed[y] |= covered;
    }
#endif
    std::fill_n(delta.data() + size_t(h_) * kStrip, kStrip, uint16_t(0));
    any = true;
  }
  stale_ = false;
  if (any) clear_ = false;
  return true;
}

void VXMBoxCounts::remove(const std::vector<VXMPixelRect>& rects) {
  settle();
  clear_ = false;
  if (rects.size() >= kSweptAdd) {
    stepInStrips(rects, uint16_t(0xFFFF));
    return;
  }
  for (VXMPixelRect r : rects) {
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w_), r.bottom = std::min(r.bottom, h_);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    step(r, uint16_t(0xFFFF));
  }
}

std::vector<std::pair<int, int>> VXMBoxCounts::runs(int y) const {
  std::vector<std::pair<int, int>> out;
  if (y < 0 || y >= h_) return out;
  for (int s = 0; s < w_; s += kStrip) {
    // The columns past the view's width are clear; a run reaching a strip's
    // left edge goes on from the one before.
    uint64_t bits = masks_[size_t(s / kStrip) * size_t(h_) + size_t(y)];
    while (bits) {
      const int start = __builtin_ctzll(bits);
      const int end = start + __builtin_ctzll(~(bits >> start));  // bit 32 at most: the bits are those of 32 counts
      bits &= ~((uint64_t(1) << end) - 1);
      if (!out.empty() && out.back().second == s + start)
        out.back().second = s + end;
      else
        out.push_back({s + start, s + end});
    }
  }
  return out;
}

void VXMBoxCounts::fill(uint32_t* pixels, size_t stride, uint32_t colour, const VXMPixelRect& clip, int dx,
                        int dy) const {
  // The counts' pixels that land inside the clip and the view.
  const int left = std::max({clip.left - dx, 0, -dx}), right = std::min({clip.right - dx, w_, w_ - dx});
  const int top = std::max({clip.top - dy, 0, -dy}), bottom = std::min({clip.bottom - dy, h_, h_ - dy});
  if (left >= right || top >= bottom) return;
  static_assert(kStrip == 32);
  // Bands of rows whose masks of a strip share a cache line, and whose
  // pixels stay in the cache while the band's strips are filled.
  constexpr int kBand = 16;
  const int s0 = left / kStrip, s1 = (right + kStrip - 1) / kStrip;
  for (int y0 = top; y0 < bottom; y0 += kBand) {
    const int y1 = std::min(y0 + kBand, bottom);
    for (int s = s0; s < s1; ++s) {
      const int x = s * kStrip;
      // The strip's columns inside the clip (those past the view's width are clear).
      uint32_t inside = ~0u;
      if (x < left) inside &= ~0u << (left - x);
      if (right - x < kStrip) inside &= (1u << (right - x)) - 1;
      const uint32_t* mask = masks_.data() + size_t(s) * size_t(h_);
      for (int y = y0; y < y1; ++y) {
        const uint32_t set = mask[y] & inside;
        if (!set) continue;
        // Indexed from the row's start: x + dx may lie left of it, the set bits never do.
        uint32_t* row = pixels + size_t(y + dy) * stride;
        const std::ptrdiff_t at = std::ptrdiff_t(x) + dx;
        if (set == ~0u) {
          for (int i = 0; i < kStrip; ++i) row[at + i] = colour;
          continue;
        }
        for (uint64_t bits = set; bits;) {
          const int start = __builtin_ctzll(bits);
          const int end = start + __builtin_ctzll(~(bits >> start));
          for (int i = start; i < end; ++i) row[at + i] = colour;
          bits &= ~((uint64_t(1) << end) - 1);
        }
      }
    }
  }
}

bool VXMBoxCounts::changed(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return false;
  return allChanged_ || (changed_[size_t(x / kStrip) * size_t(h_) + size_t(y)] >> (x % kStrip) & 1);
}

void VXMBoxCounts::clearChanged() {
  std::fill(changed_.begin(), changed_.end(), 0u);
  allChanged_ = false;
}

void VXMBoxCounts::fillChanged(uint32_t* pixels, size_t stride, uint32_t colour, const uint32_t* under,
                               size_t underStride) const {
  if (!counts_) return;
  if (allChanged_) {
    for (int y = 0; y < h_; ++y)
      std::memcpy(pixels + size_t(y) * stride, under + size_t(y) * underStride, size_t(w_) * sizeof(uint32_t));
    fill(pixels, stride, colour, {0, 0, w_, h_});
    return;
  }
  // Strip by strip in bands of rows, as fill goes.
  constexpr int kBand = 16;
  const int strips = (w_ + kStrip - 1) / kStrip;
  for (int y0 = 0; y0 < h_; y0 += kBand) {
    const int y1 = std::min(y0 + kBand, h_);
    for (int s = 0; s < strips; ++s) {
      const int x = s * kStrip;
      const uint32_t inside = w_ - x < kStrip ? (1u << (w_ - x)) - 1 : ~0u;
      const uint32_t* mask = masks_.data() + size_t(s) * size_t(h_);
      const uint32_t* changed = changed_.data() + size_t(s) * size_t(h_);
      for (int y = y0; y < y1; ++y) {
        const uint32_t bits = changed[y] & inside;
        if (!bits) continue;
        uint32_t* row = pixels + size_t(y) * stride + size_t(x);
        const uint32_t* from = under + size_t(y) * underStride + size_t(x);
        const uint32_t covered = mask[y];
        // Most changed pixels of a row are a tall side's one or two, or a
        // wide side's whole strip: pixel by pixel, or the strip at once.
        if (bits == ~0u && covered == ~0u) {
          for (int i = 0; i < kStrip; ++i) row[i] = colour;
        } else if (bits == ~0u && covered == 0) {
          std::memcpy(row, from, kStrip * sizeof(uint32_t));
        } else {
          for (uint32_t b = bits; b; b &= b - 1) {
            const int i = __builtin_ctz(b);
            row[i] = covered >> i & 1 ? colour : from[i];
          }
        }
      }
    }
  }
}

namespace {

uint64_t boxRasterHash(const svgscene::Point* pts, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (size_t i = 0; i < n; ++i)
    for (double v : {pts[i].x, pts[i].y}) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
  return h;
}

}  // namespace

void VXMLineSet::reserve(size_t lines) {
  offsets_.reserve(lines), counts_.reserve(lines), hashes_.reserve(lines);
  points_.reserve(lines * 5);
  size_t want = 16;
  while (want < lines * 2) want *= 2;
  if (want > slots_.size()) {
    slots_.assign(want, 0);
    for (size_t i = 0; i < hashes_.size(); ++i) {
      size_t at = size_t(hashes_[i]) & (slots_.size() - 1);
      while (slots_[at]) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = uint32_t(i + 1);
    }
  }
}

void VXMLineSet::grow() { reserve(std::max<size_t>(16, offsets_.size() * 2)); }

std::pair<bool, size_t> VXMLineSet::find(const svgscene::Point* pts, size_t n, uint64_t hash) const {
  for (size_t at = size_t(hash) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
    const uint32_t s = slots_[at];
    if (!s) return {false, at};
    const size_t i = s - 1;
    if (hashes_[i] == hash && counts_[i] == n &&
        std::memcmp(points_.data() + offsets_[i], pts, n * sizeof(svgscene::Point)) == 0)
      return {true, at};
  }
}

bool VXMLineSet::insert(const svgscene::Point* pts, size_t n) {
  if ((offsets_.size() + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = boxRasterHash(pts, n);
  const auto [found, at] = find(pts, n, hash);
  if (found) return false;
  slots_[at] = uint32_t(offsets_.size() + 1);
  offsets_.push_back(uint32_t(points_.size()));
  counts_.push_back(uint32_t(n));
  hashes_.push_back(hash);
  points_.insert(points_.end(), pts, pts + n);
  return true;
}

bool VXMLineSet::contains(const svgscene::Point* pts, size_t n) const {
  return !slots_.empty() && find(pts, n, boxRasterHash(pts, n)).first;
}
