#include "canvas/core/box_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  if (w == w_ && h == h_ && !counts_.empty()) {
    std::fill(counts_.begin(), counts_.end(), uint16_t(0));
  } else {
    w_ = w, h_ = h;
    counts_.assign(size_t(w) * size_t(h), 0);
  }
  runs_.assign(size_t(h), {});
  dirty_.assign(size_t(h), 0);
  return true;
}

bool VXMBoxCounts::add(const std::vector<VXMPixelRect>& rects) {
  const size_t stride = size_t(w_);
  auto cut = [&](VXMPixelRect r) {
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w_), r.bottom = std::min(r.bottom, h_);
    return r;
  };
  size_t done = 0;
  bool full = false;
  for (; done < rects.size() && !full; ++done) {
    const VXMPixelRect r = cut(rects[done]);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    for (int y = r.top; y < r.bottom && !full; ++y) {
      const uint16_t* row = counts_.data() + size_t(y) * stride;
      full = std::any_of(row + r.left, row + r.right, [](uint16_t c) { return c == 0xFFFF; });
    }
    if (full) break;
    for (int y = r.top; y < r.bottom; ++y) {
      uint16_t* row = counts_.data() + size_t(y) * stride;
      for (int x = r.left; x < r.right; ++x) ++row[x];
      dirty_[size_t(y)] = 1;
    }
  }
  if (!full) return true;
  // Take back what was counted: nothing changes.
  remove({rects.begin(), rects.begin() + ptrdiff_t(done)});
  return false;
}

void VXMBoxCounts::remove(const std::vector<VXMPixelRect>& rects) {
  const size_t stride = size_t(w_);
  for (VXMPixelRect r : rects) {
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w_), r.bottom = std::min(r.bottom, h_);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      uint16_t* row = counts_.data() + size_t(y) * stride;
      for (int x = r.left; x < r.right; ++x) --row[x];
      dirty_[size_t(y)] = 1;
    }
  }
}

void VXMBoxCounts::refreshRuns() {
  for (int y = 0; y < h_; ++y) {
    if (!dirty_[size_t(y)]) continue;
    dirty_[size_t(y)] = 0;
    const uint16_t* row = counts_.data() + size_t(y) * size_t(w_);
    std::vector<std::pair<int, int>>& runs = runs_[size_t(y)];
    runs.clear();
    int x = 0;
    while (x < w_) {
      // Four clear pixels at a time.
      while (x + 4 <= w_) {
        uint64_t four;
        std::memcpy(&four, row + x, sizeof four);
        if (four) break;
        x += 4;
      }
      while (x < w_ && !row[x]) ++x;
      if (x >= w_) break;
      const int start = x;
      while (x < w_ && row[x]) ++x;
      runs.push_back({start, x});
    }
  }
}

void VXMBoxCounts::fill(uint32_t* pixels, size_t stride, uint32_t colour, const VXMPixelRect& clip) const {
  const int left = std::max(clip.left, 0), right = std::min(clip.right, w_);
  const int top = std::max(clip.top, 0), bottom = std::min(clip.bottom, h_);
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = pixels + size_t(y) * stride;
    for (const auto& [a, b] : runs_[size_t(y)]) {
      const int x0 = std::max(a, left), x1 = std::min(b, right);
      if (x0 < x1) std::fill(row + x0, row + x1, colour);
    }
  }
}
