#include "canvas/core/ghost_pen.h"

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

uint32_t vxm_ghost_pen_blend(uint32_t dst, uint32_t colour, uint32_t a) {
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

void vxm_ghost_pen(const std::vector<std::vector<svgscene::Point>>& lines, double width, uint32_t colour,
                   uint32_t* pixels, size_t stride, int w, int top, int bottom) {
  top = std::max(top, 0);
  if (!pixels || w <= 0 || bottom <= top || !(width > 0) || !std::isfinite(width)) return;
  const int rows = bottom - top;
  // Coverage (0-255) of each pixel of the rows, and the columns each row
  // touched. The coverage comes from the kept ones, clear (each pixel is
  // cleared as it is laid), so a frame neither allocates nor clears a
  // view's worth of it.
  GhostPenCover held;
  std::vector<uint8_t>& coverage = held.get(size_t(w) * size_t(rows));
  uint8_t* const cover = coverage.data();
  std::vector<int> first(size_t(rows), w), last(size_t(rows), -1);
  const double reach = width / 2 + 0.5;  // no pixel centre farther than this is touched
  const double reach2 = reach * reach;
  auto plot = [&](int x, int y, const svgscene::Point& p, double ux, double uy, double len2) {
    const double cx = x + 0.5 - p.x, cy = y + 0.5 - p.y;
    const double t = std::clamp(cx * ux + cy * uy, 0.0, len2);  // along the segment, times its length
    const double ex = cx - t / len2 * ux, ey = cy - t / len2 * uy;
    const double d2 = ex * ex + ey * ey;
    if (!(d2 < reach2)) return;
    const double c = reach - std::sqrt(d2);
    const uint8_t v = c >= 1 ? 255 : uint8_t(c * 255 + 0.5);
    const size_t row = size_t(y - top);
    uint8_t& cell = cover[row * size_t(w) + size_t(x)];
    if (v <= cell) return;
    cell = v;
    first[row] = std::min(first[row], x);
    last[row] = std::max(last[row], x);
  };
  for (const auto& line : lines) {
    bool finite = true;
    double ymin = 1e300, ymax = -1e300;
    for (const svgscene::Point& p : line) {
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
      ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
    if (!finite || ymax < top - reach - 1 || ymin > bottom + reach + 1) continue;
    for (size_t i = 1; i < line.size(); ++i) {
      svgscene::Point p = line[i - 1], q = line[i];
      if (p == q) continue;  // its neighbours' ends cover the join
      // Only the part that can touch the rows and the columns, so that
      // segments far off the view cost nothing.
      const svgscene::Point P = p;
      const double ux = q.x - p.x, uy = q.y - p.y, len2 = ux * ux + uy * uy;
      if (!(len2 > 0) || !std::isfinite(len2)) continue;
      if (!gfx::clipSegmentToBox(p, q, -reach - 1, top - reach - 1, w + reach + 1, bottom + reach + 1)) continue;
      // Along the longer axis: in each column (row) the pixels whose
      // centres lie within reach across the line.
      if (std::fabs(ux) >= std::fabs(uy)) {
        const double slope = uy / ux, across = reach * std::sqrt(1 + slope * slope);
        const double lo = std::min(p.x, q.x), hi = std::max(p.x, q.x);
        const int x0 = std::max(0, int(std::floor(lo - reach))), x1 = std::min(w - 1, int(std::floor(hi + reach)));
        for (int x = x0; x <= x1; ++x) {
          const double cy = p.y + (std::clamp(x + 0.5, lo, hi) - p.x) * slope;
          const int y0 = std::max(top, int(std::ceil(cy - across - 0.5))),
                    y1 = std::min(bottom - 1, int(std::floor(cy + across - 0.5)));
          for (int y = y0; y <= y1; ++y) plot(x, y, P, ux, uy, len2);
        }
      } else {
        const double slope = ux / uy, across = reach * std::sqrt(1 + slope * slope);
        const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
        const int y0 = std::max(top, int(std::floor(lo - reach))),
                  y1 = std::min(bottom - 1, int(std::floor(hi + reach)));
        for (int y = y0; y <= y1; ++y) {
          const double cx = p.x + (std::clamp(y + 0.5, lo, hi) - p.y) * slope;
          const int x0 = std::max(0, int(std::ceil(cx - across - 0.5))),
                    x1 = std::min(w - 1, int(std::floor(cx + across - 0.5)));
          for (int x = x0; x <= x1; ++x) plot(x, y, P, ux, uy, len2);
        }
      }
    }
  }
  for (int r = 0; r < rows; ++r) {
    uint32_t* row = pixels + size_t(top + r) * stride;
    uint8_t* c = cover + size_t(r) * size_t(w);
    const int end = last[size_t(r)] + 1;
    for (int x = first[size_t(r)]; x < end;) {
      // Untouched pixels eight at a time.
      uint64_t eight = 0;
      if (x + 8 <= end) {
        std::memcpy(&eight, c + x, 8);
        if (eight == 0) {
          x += 8;
          continue;
        }
      }
      if (c[x]) {
        row[x] = vxm_ghost_pen_blend(row[x], colour, c[x]);
        c[x] = 0;
      }
      ++x;
    }
  }
}
