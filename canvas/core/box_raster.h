// Upright hairline boxes laid into device pixels without the raster library.
//
// The boxes standing in for a large selection are polylines whose segments
// all run along an axis, stroked one opaque colour wide with butt caps and
// miter joins and no anti-aliasing. The raster library strokes such a line
// as one rectangle per segment: the segment's ends in its 24.8 fixed point
// (nearest, ties to even), each end lengthened by half the width where the
// line turns there (not at its two open ends), grown by half the width
// across, and every side rounded to whole pixels (nearest, halves down); a
// pixel is set when any rectangle holds it. Before that, the path drops
// repeated points (except a first one that makes a dot) and joins a segment
// that goes on in the same direction to the one before. `vxm_upright_stroke_rects`
// follows those steps, so its pixels are the library's exactly.
//
// `VXMBoxCounts` keeps, per pixel of a view, how many rectangles of the
// boxes it holds cover it, so a box that leaves is taken out by counting its
// rectangles down (the other boxes' pixels stay as they are), and with them
// a mask of the covered pixels, which is what a fill reads.
//
// Two small helpers of the view's kept pixel layers sit here too: the runs
// of set pixels of a surface, and laying premultiplied pixels over a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/geometry/geom.h"

// Calls f(y, x, end) for each run [x, end) of non-zero pixels of row y of
// the w x h pixels at px (stride pixels a row), row by row; f returns false
// to stop, and so does this.
template <class F>
bool vxm_for_each_set_run(const uint32_t* px, size_t stride, int w, int h, F&& f) {
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = px + size_t(y) * stride;
    for (int x = 0; x < w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < w && row[end]) ++end;
      if (!f(y, x, end)) return false;
      x = end;
    }
  }
  return true;
}

// Lays n premultiplied pixels s over d: each channel of s plus d's times one
// less s's alpha, the product rounded by adding half (0x80, as laying an
// image rounds) or 127 (0x7F, as a stroke of one opaque colour blends its
// coverage), at most 255: min(255, s + (t + (t >> 8)) >> 8) with
// t = d * (255 - alpha) + half. A fully opaque pixel of s gives s (t >> 8 is
// then 0). Four pixels at a time in 16-bit lanes where SSE2 is there (t stays
// under 2^16), the rest two channels at a time in the lanes of a word.
inline void vxm_lay_over(const uint32_t* s, uint32_t* d, size_t n, uint32_t half) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), round16 = _mm_set1_epi16(short(half));
  auto lanes = [&](__m128i sv, __m128i dv) {
    // Each pixel's alpha in its four lanes (the channels are B, G, R, A).
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(dv, _mm_sub_epi16(full, a)), round16);
    return _mm_add_epi16(sv, _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8));
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i lo = lanes(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = lanes(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  const uint32_t round = half | half << 16;
  auto scaled = [round](uint32_t x, uint32_t k) {
    const uint32_t t = (x & 0x00FF00FFu) * k + round;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  auto saturated = [](uint32_t x) { return (x | (0x01000100u - ((x >> 8) & 0x00010001u))) & 0x00FF00FFu; };
  for (; i < n; ++i) {
    const uint32_t a = s[i] >> 24;
    if (a == 255) {
      d[i] = s[i];
      continue;
    }
    const uint32_t k = 255 - a;
    d[i] = saturated((s[i] & 0x00FF00FFu) + scaled(d[i], k)) |
           saturated(((s[i] >> 8) & 0x00FF00FFu) + scaled(d[i] >> 8, k)) << 8;
  }
}

// A rectangle of whole device pixels [left, right) x [top, bottom).
struct VXMPixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const VXMPixelRect&) const = default;
};

// Puts the pixels of the rectangles back into px (stride pixels a row) from
// under, a copy of the frame with rows of under_w pixels.
inline void vxm_put_back_rects(uint32_t* px, size_t stride, const uint32_t* under, size_t under_w,
                               const std::vector<VXMPixelRect>& rects) {
  for (const VXMPixelRect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(px + size_t(y) * stride + size_t(r.left), under + size_t(y) * under_w + size_t(r.left),
                  size_t(r.right - r.left) * sizeof(uint32_t));
}

// Appends to *out the rectangles (cut to [0, w) x [0, h), empty ones left
// out) whose pixels stroking the open polyline pts[0..n) width pixels wide
// (butt caps, miter joins, no anti-aliasing, under no transform) sets. False,
// with *out as it was, when the line is not one this covers: a segment off
// the axes, a point that is not finite or lies 2^22 pixels or more from the
// origin, a width that is not finite and positive.
bool vxm_upright_stroke_rects(const svgscene::Point* pts, size_t n, double width, int w, int h,
                              std::vector<VXMPixelRect>* out);

class VXMBoxCounts {
 public:
  // w x h pixels, none covered (false, and empty, for a size not positive).
  bool reset(int w, int h);
  // None covered, every count written now (its memory handed over by the
  // system here rather than by the first count).
  void clearNow();
  int width() const { return w_; }
  int height() const { return h_; }
  bool empty() const { return !counts_; }
  // Counts each rectangle (cut to the view) up or down. Adding fails, and
  // changes nothing, when a pixel would be covered more than 65,535 times;
  // taking away a rectangle that was not added is the caller's fault.
  bool add(const std::vector<VXMPixelRect>& rects);
  void remove(const std::vector<VXMPixelRect>& rects);
  // The runs [from, to) of covered pixels of row y, in order.
  std::vector<std::pair<int, int>> runs(int y) const;
  uint16_t count(int x, int y) const { return stale_ ? 0 : *at(x, y); }
  // Sets the covered pixels inside clip (cut to the view) to colour, in
  // pixels of the view's size (stride: pixels from one row to the next).
  // Read from the masks, a few rows at a time strip by strip: a row's runs
  // are mostly a pixel or two (the tall sides of boxes), and so are stored
  // pixel by pixel rather than copied.
  // With an offset, each covered pixel (x, y) sets pixel (x + dx, y + dy),
  // clip and the view being those of the pixels: the layer moved by whole
  // pixels.
  void fill(uint32_t* pixels, size_t stride, uint32_t colour, const VXMPixelRect& clip, int dx = 0, int dy = 0) const;
  // The pixels whose coverage changed since the last clearChanged (a
  // pixel covered and let go again in between may count as changed): kept
  // per strip's row with the masks, so a frame that holds the last one's
  // pixels sets only these. Every pixel counts as changed before the first
  // clearChanged and after a reset to another size.
  bool allChanged() const { return allChanged_; }
  bool changed(int x, int y) const;
  void clearChanged();
  void markAllChanged() { allChanged_ = true; }
  // Sets each changed pixel to colour where it is covered and to the pixel
  // of under at the same place where it is not (stride and underStride:
  // pixels from one row to the next), leaving the others alone: pixels that
  // held the layer's last fill over under then hold its fill now.
  void fillChanged(uint32_t* pixels, size_t stride, uint32_t colour, const uint32_t* under,
                   size_t underStride) const;

 private:
  // The counts are kept in strips of kStrip columns, each strip's rows one
  // after another (one cache line a row): a box's tall sides then reach
  // counts lying next to each other rather than a view's row apart.
  static constexpr int kStrip = 32;
  uint16_t* at(int x, int y) {
    return counts_.get() + (size_t(x / kStrip) * size_t(h_) + size_t(y)) * kStrip + size_t(x % kStrip);
  }
  const uint16_t* at(int x, int y) const { return const_cast<VXMBoxCounts*>(this)->at(x, y); }
  // From this many rectangles on, an add to counts all 0 sums them row by
  // row down each strip (addToClear) instead of stepping each rectangle.
  static constexpr size_t kSweptAdd = 64;
  bool addToClear(const std::vector<VXMPixelRect>& rects);
  // Each rectangle cut to the view and into its pieces in the strips, the
  // pieces of strip s at [first[s], first[s + 1]).
  void stripPieces(const std::vector<VXMPixelRect>& rects, std::vector<uint32_t>* first,
                   std::vector<VXMPixelRect>* pieces) const;
  // From this many rectangles on, an add to counts not all 0, and a
  // removal, step them strip by strip (false, with the counts as they were,
  // when one would pass 65,535: only an add can).
  bool stepInStrips(const std::vector<VXMPixelRect>& rects, uint16_t by);
  // Adds step (1, or 65,535 to count down) to r's counts (r already cut to
  // the view); true when one came to 0, as counting up past 65,535 does.
  bool step(const VXMPixelRect& r, uint16_t step);
  // Writes the 0s a reset of the same size left for later (stale_).
  void settle();
  int w_ = 0, h_ = 0;
  bool clear_ = false;  // every count 0 since the last reset
  // Counts that are 0 but whose memory still holds those before the last
  // reset: the sweep of an add to clear counts writes every one of them
  // anyway, so they are cleared only when something else comes first.
  bool stale_ = false;
  // 16 MB at 3840 x 2160, taken from the system zeroed (and so not written
  // until counted) in pages of the ordinary size: asking for large ones
  // cost a first count of a whole selection 50-70 ms on a busy machine,
  // while the system gathered them.
  struct FreeCounts {
    void operator()(uint16_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint16_t[], FreeCounts> counts_;
  // Per strip's row (strip by strip, as the counts), bit i set when its
  // count i is not 0: kept with the counts, so the covered pixels are read
  // from these (a sixteenth of the counts' bytes) rather than from the counts.
  std::vector<uint32_t> masks_;
  // Laid out as the masks: bit i set when count i came to or left 0 since
  // the last clearChanged (unless allChanged_).
  std::vector<uint32_t> changed_;
  bool allChanged_ = true;
};

// Polylines by their exact points (each once), holding copies of them: the
// boxes a layer holds, looked up by those of the next selection.
class VXMLineSet {
 public:
  void reserve(size_t lines);
  // False when the set holds those points already.
  bool insert(const svgscene::Point* pts, size_t n);
  bool contains(const svgscene::Point* pts, size_t n) const;
  size_t size() const { return offsets_.size(); }
  // Line i's points (i < size(), in the order inserted) and their count.
  const svgscene::Point* line(size_t i) const { return points_.data() + offsets_[i]; }
  size_t lineSize(size_t i) const { return counts_[i]; }

 private:
  // Whether the points are held, and their slot (else the empty slot they would take).
  std::pair<bool, size_t> find(const svgscene::Point* pts, size_t n, uint64_t hash) const;
  void grow();
  std::vector<svgscene::Point> points_;
  std::vector<uint32_t> offsets_, counts_;
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> slots_;  // line index + 1, 0 for none
};
