#include "gfx/hairline.h"

#include <cairo/cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/cairo_canvas.h"

namespace gfx {

namespace {

// Rows a bin of segments spans.
constexpr int kHairlineBinRows = 16;
// Clips of at most this many rows pick their segments out without bins.
constexpr int kHairlineFewRows = 96;
// Points are kept within this many pixels of the origin (segments reaching
// farther are cut there), so that 1/256 pixel fits 32 bits.
constexpr double kHairlineMaxCoord = 4194304;  // 2^22

// Cuts the segment a-b to the square of kHairlineMaxCoord (Liang-Barsky);
// false when nothing is left.
bool hairlineCut(Point& a, Point& b) {
  const double m = kHairlineMaxCoord;
  if (std::fabs(a.x) <= m && std::fabs(a.y) <= m && std::fabs(b.x) <= m && std::fabs(b.y) <= m) return true;
  if (!clipSegmentToBox(a, b, -m, -m, m, m)) return false;
  a = {std::clamp(a.x, -m, m), std::clamp(a.y, -m, m)};
  b = {std::clamp(b.x, -m, m), std::clamp(b.y, -m, m)};
  return true;
}

// v in 1/256 pixel, rounded to nearest (halves up).
int32_t hairlineFixed(double v) {
  const double t = v * 256 + 0.5;
  int64_t i = int64_t(t);
  if (double(i) > t) --i;
  return int32_t(i);
}

// The per-segment numbers of the coverage (see HairlineStroke).
struct HairlineSegMath {
  double px, py;  // start, pixels
  double dx, dy, len, ux, uy;
  double halfW;
  // The share of a pixel on one side of a line parallel to the segment at
  // distance t from its centre is the distribution of the square projected
  // across the segment: a trapezoid with outer half-width A, flat top of
  // half-width B.
  double A, B, k1, k2;
  double reach;  // past this distance nothing is covered
  bool butt0, butt1;

  HairlineSegMath(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t ends, double width) {
    px = x0 / 256.0, py = y0 / 256.0;
    dx = (int64_t(x1) - x0) / 256.0, dy = (int64_t(y1) - y0) / 256.0;
    len = std::sqrt(dx * dx + dy * dy);
    ux = dx / len, uy = dy / len;
    const double hi = std::max(std::fabs(ux), std::fabs(uy)) / 2;
    double lo = std::min(std::fabs(ux), std::fabs(uy)) / 2;
    if (lo < 1e-9) lo = 0;
    A = hi + lo, B = hi - lo;
    k1 = lo > 0 ? 1 / (8 * hi * lo) : 0;
    k2 = 1 / (2 * hi);
    halfW = width / 2;
    reach = halfW + A;
    butt0 = (ends & 1) != 0, butt1 = (ends & 2) != 0;
  }
  double share(double t) const {
    if (t <= -A) return 0;
    if (t >= A) return 1;
    if (t < -B) {
      const double e = t + A;
      return e * e * k1;
    }
    if (t > B) {
      const double e = A - t;
      return 1 - e * e * k1;
    }
    return 0.5 + t * k2;
  }
  // The coverage (0-255) of the pixel whose centre is (cx, cy) from the start.
  unsigned coverage(double cx, double cy) const {
    const double s = cx * ux + cy * uy, t = cy * ux - cx * uy;
    double d;
    if (s < 0 && !butt0) {
      d = std::sqrt(cx * cx + cy * cy);
    } else if (s > len && !butt1) {
      const double ex = cx - dx, ey = cy - dy;
      d = std::sqrt(ex * ex + ey * ey);
    } else {
      d = std::fabs(t);
    }
    if (!(d < reach)) return 0;
    double g = 1;
    if (butt0) g = share(s);
    if (butt1) g = butt0 ? g + share(len - s) - 1 : share(len - s);
    if (!(g > 0)) return 0;
    const double c = (share(d + halfW) - share(d - halfW)) * g;
    return c >= 1 ? 255u : unsigned(c * 255 + 0.5);
  }
};

unsigned hairlineMul(unsigned x, unsigned k) {
  const unsigned t = x * k + 0x7F;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

uint32_t hairlineBlend(uint32_t dst, uint32_t pm, unsigned a) {
  if (a == 0) return dst;
  uint32_t s = pm;
  if (a < 255)
    s = hairlineMul(pm >> 24, a) << 24 | hairlineMul((pm >> 16) & 0xFF, a) << 16 |
        hairlineMul((pm >> 8) & 0xFF, a) << 8 | hairlineMul(pm & 0xFF, a);
  const unsigned k = 255 - (s >> 24);
  if (k == 0) return s;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned v = ((s >> shift) & 0xFF) + hairlineMul((dst >> shift) & 0xFF, k);
    out |= uint32_t(std::min(v, 255u)) << shift;
  }
  return out;
}

namespace {

// Segments a block of the few-rows pick holds.
constexpr size_t kHairlineBlock = 64;

// Whether the turn from segment a to b is too sharp for a miter of the
// default limit (4): the raster library bevels it, and both segments end
// there cut across, not rounded. The miter is 1 / sin(half the inner angle)
// widths long: past 4 when the inner angle's cosine (minus the turn's)
// exceeds 1 - 2 / 16.
template <class S>
bool hairlineSharp(const S& a, const S& b) {
  const double ax = double(a.x1) - a.x0, ay = double(a.y1) - a.y0, bx = double(b.x1) - b.x0, by = double(b.y1) - b.y0;
  const double dot = ax * bx + ay * by;
  constexpr double k = 1 - 2.0 / 16;
  return dot < 0 && dot * dot > k * k * (ax * ax + ay * ay) * (bx * bx + by * by);
}

// How many of n elements from the start (or, at the end, backwards from
// aEnd and bEnd) agree byte for byte: compared in blocks first. Bytes that
// agree are values that agree; values that agree in other bytes (a zero of
// the other sign) only count as changed, and are taken afresh.
constexpr size_t kHairlineCompareBlock = 256;
template <class T>
size_t hairlineSameHead(const T* a, const T* b, size_t n) {
  size_t i = 0;
  while (i + kHairlineCompareBlock <= n && std::memcmp(a + i, b + i, kHairlineCompareBlock * sizeof(T)) == 0)
    i += kHairlineCompareBlock;
  while (i < n && std::memcmp(a + i, b + i, sizeof(T)) == 0) ++i;
  return i;
}
template <class T>
size_t hairlineSameTail(const T* aEnd, const T* bEnd, size_t n) {
  size_t i = 0;
  while (i + kHairlineCompareBlock <= n &&
         std::memcmp(aEnd - i - kHairlineCompareBlock, bEnd - i - kHairlineCompareBlock,
                     kHairlineCompareBlock * sizeof(T)) == 0)
    i += kHairlineCompareBlock;
  while (i < n && std::memcmp(aEnd - i - 1, bEnd - i - 1, sizeof(T)) == 0) ++i;
  return i;
}
static_assert(sizeof(Point) == 2 * sizeof(double) && sizeof(Verb) == 1);

// kept's elements [head, size - tail) become now's [head, size - tail).
template <class T>
void hairlineSplice(std::vector<T>& kept, const std::vector<T>& now, size_t head, size_t tail) {
  const size_t a = kept.size() - tail - head, b = now.size() - tail - head;
  if (a > b)
    kept.erase(kept.begin() + ptrdiff_t(head + b), kept.begin() + ptrdiff_t(head + a));
  else if (b > a)
    kept.insert(kept.begin() + ptrdiff_t(head + a), b - a, T{});
  std::copy(now.begin() + ptrdiff_t(head), now.begin() + ptrdiff_t(head + b), kept.begin() + ptrdiff_t(head));
}

}  // namespace

void HairlineStroke::forget() {
  segs_.clear();
  blocks_.clear();
  verbs_.clear();
  pts_.clear();
  segAt_.clear();
  ptAt_.clear();
  taken_ = false;
  binned_ = false;
  kept_ = 0;
}

void HairlineStroke::makeBlocks(size_t from, size_t to) {
  for (size_t b = from; b < to; b += kHairlineBlock) {
    const size_t e = std::min(to, b + kHairlineBlock);
    Block k{uint32_t(b), uint32_t(e), INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = b; i < e; ++i) {
      const Seg& sg = segs_[i];
      k.x0 = std::min({k.x0, sg.x0, sg.x1}), k.y0 = std::min({k.y0, sg.y0, sg.y1});
      k.x1 = std::max({k.x1, sg.x0, sg.x1}), k.y1 = std::max({k.y1, sg.y0, sg.y1});
    }
    blocks_.push_back(k);
  }
}

// The path of the last one with only the points of a run of lines moved
// (the verbs, and so every count, the same): the segments of those lines and
// of the verb after them are taken again where they are, and the butt ends
// and bevels of the contour about them given again, when each of those verbs
// still gives as many segments. Everything else stays where it is, so a drag
// of one anchor of a long outline costs the compare and the few lines it
// moved. False, with nothing changed, when the path is not such a one.
bool HairlineStroke::takeInPlace(const Path& path, size_t h, size_t t) {
  const std::vector<Verb>& verbs = path.verbs();
  const std::vector<Point>& pts = path.points();
  const size_t n = verbs.size();
  if (n != verbs_.size() || pts.size() != pts_.size() || h == 0 || h + t > n) return false;
  const size_t mid = n - t;  // the first verb of the tail
  for (size_t v = h; v < mid; ++v)
    if (verbs[v] != Verb::Line || verbs_[v] != Verb::Line) return false;
  for (size_t i = ptAt_[h]; i < ptAt_[mid]; ++i)
    if (!pts[i].isFinite()) return false;
  // The verb after the run takes a segment from its last point too.
  const size_t end = mid < n && (verbs[mid] == Verb::Line || verbs[mid] == Verb::Close) ? mid + 1 : mid;
  if (end == h) {
    kept_ = segs_.size();
    return true;
  }
  // The contour about them: from the move before (its point is the start a
  // close goes back to) to the next move, close or the end.
  size_t m = h;
  while (m > 0 && verbs[m - 1] != Verb::Move && verbs[m - 1] != Verb::Close) --m;
  if (m == 0) return false;  // lines before any move
  size_t mv = m - 1;
  while (verbs[mv] != Verb::Move) {
    if (mv == 0) return false;
    --mv;
  }
  const Point start = pts[ptAt_[mv]];
  size_t e = mid;
  while (e < n && verbs[e] != Verb::Move && verbs[e] != Verb::Close) ++e;
  const bool closed = e < n && verbs[e] == Verb::Close;
  const size_t c0 = segAt_[m], c1 = closed ? segAt_[e + 1] : segAt_[e];
  // The segments again, each where the last path had it (or none).
  const size_t s0 = segAt_[h], s1 = segAt_[end];
  std::vector<Seg>& fresh = spareSegs_;
  fresh.clear();
  for (size_t v = h; v < end; ++v) {
    Point a = verbs[v - 1] == Verb::Close ? start : pts[ptAt_[v] - 1];
    Point b = verbs[v] == Verb::Close ? start : pts[ptAt_[v]];
    size_t made = 0;
    if (hairlineCut(a, b)) {
      const Seg sg{hairlineFixed(a.x), hairlineFixed(a.y), hairlineFixed(b.x), hairlineFixed(b.y), 0};
      if (sg.x0 != sg.x1 || sg.y0 != sg.y1) fresh.push_back(sg), made = 1;
    }
    if (made != segAt_[v + 1] - segAt_[v]) return false;
  }
  std::copy(fresh.begin(), fresh.end(), segs_.begin() + ptrdiff_t(s0));
  std::copy(pts.begin() + ptrdiff_t(ptAt_[h]), pts.begin() + ptrdiff_t(ptAt_[mid]),
            pts_.begin() + ptrdiff_t(ptAt_[h]));
  // A segment's ends as taking the whole contour gives them: butt at the
  // ends of an open contour, and cut across where a turn is too sharp
  // (across the start of a closed one too).
  const bool wrap = closed && c1 - c0 > 1 && hairlineSharp(segs_[c1 - 1], segs_[c0]);
  auto ends = [&](size_t i) {
    const bool first = i > c0 ? hairlineSharp(segs_[i - 1], segs_[i]) : !closed || wrap;
    const bool last = i + 1 < c1 ? hairlineSharp(segs_[i], segs_[i + 1]) : !closed || wrap;
    segs_[i].ends = uint8_t((first ? 1 : 0) | (last ? 2 : 0));
  };
  for (size_t i = std::max(s0, c0 + 1) - 1; i < std::min(s1 + 1, c1); ++i) ends(i);
  if (closed && c1 > c0) ends(c0), ends(c1 - 1);
  // The boxes of the blocks they lie in.
  auto b = std::upper_bound(blocks_.begin(), blocks_.end(), uint32_t(s0),
                            [](uint32_t s, const Block& k) { return s < k.end; });
  for (; b != blocks_.end() && b->first < s1; ++b) {
    Block k{b->first, b->end, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = k.first; i < k.end; ++i) {
      const Seg& sg = segs_[i];
      k.x0 = std::min({k.x0, sg.x0, sg.x1}), k.y0 = std::min({k.y0, sg.y0, sg.y1});
      k.x1 = std::max({k.x1, sg.x0, sg.x1}), k.y1 = std::max({k.y1, sg.y0, sg.y1});
    }
    *b = k;
  }
  kept_ = segs_.size() - (s1 - s0);
  return true;
}

bool HairlineStroke::setPath(const Path& path, double width) { return take(path, width, nullptr); }

bool HairlineStroke::setPath(const Path& path, double width, size_t head, size_t tail) {
  const size_t shared[2] = {head, tail};
  return take(path, width, shared);
}

bool HairlineStroke::take(const Path& path, double width, const size_t* shared) {
  binned_ = false;
  kept_ = 0;
  finite_ = true;
  if (!(width > 0) || !std::isfinite(width) || path.isInverseFillType()) {
    forget();
    width_ = 0;
    return false;
  }
  const std::vector<Verb>& verbs = path.verbs();
  const std::vector<Point>& pts = path.points();
  const size_t na = verbs_.size(), nb = verbs.size(), pa = pts_.size(), pb = pts.size();
  // The verbs [0, h) and the last t, with their points, are the last path's.
  const bool was = taken_ && width == width_;
  size_t h = 0, t = 0;
  if (was) {
    const size_t n = std::min(na, nb), np = std::min(pa, pb);
    // What the caller found shared: those verbs, and the points before and after them.
    const size_t sh = shared ? std::min(shared[0], n) : 0;
    const size_t hv = shared ? sh : hairlineSameHead(verbs.data(), verbs_.data(), n);
    const size_t hp = shared ? std::min(size_t(ptAt_[sh]), np) : hairlineSameHead(pts.data(), pts_.data(), np);
    // The most verbs whose points all lie before hp.
    h = size_t(std::upper_bound(ptAt_.begin(), ptAt_.begin() + ptrdiff_t(hv + 1), uint32_t(hp)) - ptAt_.begin()) - 1;
    const size_t st = shared ? std::min(shared[1], n - h) : 0;
    const size_t tv = shared ? st : hairlineSameTail(verbs.data() + nb, verbs_.data() + na, n - h);
    const size_t tp = shared ? std::min(pa - ptAt_[na - st], np - ptAt_[h])
                             : hairlineSameTail(pts.data() + pb, pts_.data() + pa, np - ptAt_[h]);
    // The most verbs at the end whose points all lie in the last tp.
    size_t lo = 0, hi = tv;
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (pa - ptAt_[na - mid] <= tp)
        lo = mid;
      else
        hi = mid - 1;
    }
    t = lo;
  }
  if (was && takeInPlace(path, h, t)) return true;
  const size_t pHead = was ? ptAt_[h] : 0, pTail = was ? pa - ptAt_[na - t] : 0;
  for (size_t v = h; v + t < nb; ++v)
    if (verbs[v] != Verb::Move && verbs[v] != Verb::Line && verbs[v] != Verb::Close) {
      forget();
      width_ = 0;
      return false;
    }
  width_ = width;
  for (size_t i = pHead; i + pTail < pb; ++i)
    if (!pts[i].isFinite()) {
      forget();
      finite_ = false;
      return true;
    }
  // The last path's segments are read from the spares meanwhile.
  spareSegs_.swap(segs_);
  spareSegAt_.swap(segAt_);
  sparePtAt_.swap(ptAt_);
  spareBlocks_.swap(blocks_);
  const std::vector<Seg>& old = spareSegs_;
  const std::vector<uint32_t>& oldSegAt = spareSegAt_;
  const std::vector<uint32_t>& oldPtAt = sparePtAt_;
  const size_t S = was ? oldSegAt[h] : 0;
  segs_.clear();
  segs_.reserve(std::max(pb, old.size()));
  segs_.insert(segs_.end(), old.begin(), old.begin() + ptrdiff_t(S));
  segAt_.resize(nb + 1);
  ptAt_.resize(nb + 1);
  if (h > 0) {
    std::copy_n(oldSegAt.begin(), h, segAt_.begin());
    std::copy_n(oldPtAt.begin(), h, ptAt_.begin());
  }
  // The state of the walk before verb h: the contour open then (the verbs
  // after its move or close are lines), its first segment, its start and
  // the point the walk is at.
  size_t k = pHead;
  size_t first = S;  // the open contour's first segment
  bool open = false;
  Point start, at;
  if (h > 0) {
    size_t m = h;
    while (m > 0 && verbs[m - 1] == Verb::Line) --m;
    open = h > m;
    first = oldSegAt[m];
    size_t j = m;
    while (j > 0 && verbs[j - 1] != Verb::Move) --j;
    if (j > 0) start = pts[oldPtAt[j - 1]];
    at = verbs[h - 1] == Verb::Close ? start : pts[k - 1];
    // What the segments after gave its last segment and its first (a join,
    // the contour's end) is given again.
    if (open && S > first) {
      segs_[S - 1].ends &= uint8_t(~2u);
      segs_[first].ends &= uint8_t(~1u);
    }
  }
  auto finish = [&](bool closed) {
    if (open && first < segs_.size()) {
      if (!closed) {
        segs_[first].ends |= 1;
        segs_.back().ends |= 2;
      } else if (segs_.size() - first > 1 && hairlineSharp(segs_.back(), segs_[first])) {
        segs_.back().ends |= 2, segs_[first].ends |= 1;
      }
    }
    open = false;
  };
  auto line = [&](Point to) {
    if (!open) first = segs_.size(), open = true;
    Point a = at, b = to;
    at = to;
    if (!hairlineCut(a, b)) return;
    Seg s{hairlineFixed(a.x), hairlineFixed(a.y), hairlineFixed(b.x), hairlineFixed(b.y), 0};
    if (s.x0 == s.x1 && s.y0 == s.y1) return;
    if (segs_.size() > first && hairlineSharp(segs_.back(), s)) segs_.back().ends |= 2, s.ends |= 1;
    segs_.push_back(s);
  };
  // The tail's verbs from tailFrom on are the last path's from na - t on.
  const size_t tailFrom = nb - t;
  size_t keptFrom = SIZE_MAX, keptFromOld = 0;  // segments kept to the end: from here (the last path's from there)
  size_t kept = S;
  size_t v = h;
  while (v < nb) {
    segAt_[v] = uint32_t(segs_.size());
    ptAt_[v] = uint32_t(k);
    const Verb vb = verbs[v];
    // In the tail a move starts contours that are the last path's; lines
    // after a line of the tail give its segments (their joins with the
    // segment before and the contour's ends are taken again).
    if (t > 0 && v >= tailFrom && (vb == Verb::Move || (vb == Verb::Line && open && v > tailFrom))) {
      const size_t ov = v - tailFrom + (na - t);
      size_t e = nb;
      if (vb == Verb::Move)
        finish(false);
      else
        for (e = v; e < nb && verbs[e] == Verb::Line;) ++e;
      const size_t oe = ov + (e - v);
      const size_t from = oldSegAt[ov], to = oldSegAt[oe];
      const size_t at0 = segs_.size();
      segs_.insert(segs_.end(), old.begin() + ptrdiff_t(from), old.begin() + ptrdiff_t(to));
      for (size_t u = v; u < e; ++u) {
        segAt_[u] = uint32_t(at0 + oldSegAt[ov + (u - v)] - from);
        ptAt_[u] = uint32_t(k + oldPtAt[ov + (u - v)] - oldPtAt[ov]);
      }
      k += oldPtAt[oe] - oldPtAt[ov];
      kept += to - from;
      if (e == nb && to == old.size()) keptFrom = at0, keptFromOld = from;
      if (vb == Verb::Line && to > from) {
        Seg& c0 = segs_[at0];
        c0.ends &= uint8_t(~1u);
        if (at0 > first && hairlineSharp(segs_[at0 - 1], c0)) segs_[at0 - 1].ends |= 2, c0.ends |= 1;
        segs_.back().ends &= uint8_t(~2u);
      }
      if (vb == Verb::Line) at = pts[k - 1];
      v = e;
      continue;
    }
    if (vb == Verb::Move) {
      finish(false);
      start = at = pts[k++];
    } else if (vb == Verb::Line) {
      line(pts[k++]);
    } else {
      if (open) line(start);
      finish(true);
      at = start;
    }
    ++v;
  }
  segAt_[nb] = uint32_t(segs_.size());
  ptAt_[nb] = uint32_t(k);
  finish(false);
  // The blocks over the head and the tail kept stay (the tail's moved along).
  blocks_.clear();
  size_t bi = 0;
  if (was)
    while (bi < spareBlocks_.size() && spareBlocks_[bi].end <= S) blocks_.push_back(spareBlocks_[bi++]);
  const size_t headEnd = blocks_.empty() ? 0 : blocks_.back().end;
  size_t tailBlock = spareBlocks_.size(), tailStart = segs_.size();
  if (was && keptFrom != SIZE_MAX) {
    tailBlock = bi;
    while (tailBlock < spareBlocks_.size() && spareBlocks_[tailBlock].first < keptFromOld) ++tailBlock;
    if (tailBlock < spareBlocks_.size()) tailStart = spareBlocks_[tailBlock].first - keptFromOld + keptFrom;
  }
  makeBlocks(headEnd, tailStart);
  for (size_t b = tailBlock; was && b < spareBlocks_.size(); ++b) {
    Block k2 = spareBlocks_[b];
    k2.first = uint32_t(k2.first - keptFromOld + keptFrom);
    k2.end = uint32_t(k2.end - keptFromOld + keptFrom);
    blocks_.push_back(k2);
  }
  if (was) {
    hairlineSplice(verbs_, verbs, h, t);
    hairlineSplice(pts_, pts, pHead, pTail);
  } else {
    verbs_ = verbs;
    pts_ = pts;
  }
  taken_ = true;
  kept_ = was ? kept : 0;
  return true;
}

void HairlineStroke::bin(const HairlineArea& window) {
  window_ = window;
  binned_ = true;
  const int bins = window.empty() ? 0 : (window.bottom - window.top + kHairlineBinRows - 1) / kHairlineBinRows;
  binStart_.assign(size_t(bins) + 1, 0);
  binSegs_.clear();
  if (bins == 0) return;
  // Rows a segment can reach: half the width and the anti-aliasing.
  const double reach = width_ / 2 + 1;
  auto span = [&](const Seg& s, int* b0, int* b1) {
    const double y0 = std::min(s.y0, s.y1) / 256.0 - reach, y1 = std::max(s.y0, s.y1) / 256.0 + reach;
    const double x0 = std::min(s.x0, s.x1) / 256.0 - reach, x1 = std::max(s.x0, s.x1) / 256.0 + reach;
    if (y1 <= window.top || y0 >= window.bottom || x1 <= window.left || x0 >= window.right) return false;
    const double top = std::max(std::floor(y0), double(window.top));
    const double bottom = std::min(std::floor(y1), double(window.bottom - 1));
    *b0 = (int(top) - window.top) / kHairlineBinRows;
    *b1 = (int(bottom) - window.top) / kHairlineBinRows;
    return true;
  };
  int b0 = 0, b1 = 0;
  for (const Seg& s : segs_)
    if (span(s, &b0, &b1))
      for (int b = b0; b <= b1; ++b) ++binStart_[size_t(b) + 1];
  for (int b = 0; b < bins; ++b) binStart_[size_t(b) + 1] += binStart_[size_t(b)];
  binSegs_.resize(binStart_[size_t(bins)]);
  binAt_.assign(binStart_.begin(), binStart_.end() - 1);
  for (size_t i = 0; i < segs_.size(); ++i)
    if (span(segs_[i], &b0, &b1))
      for (int b = b0; b <= b1; ++b) binSegs_[binAt_[size_t(b)]++] = uint32_t(i);
}

void HairlineStroke::draw(Color colour, uint32_t* pixels, size_t stride, const HairlineArea& target, int tx, int ty,
                          const HairlineArea& clip) {
  visits_ = 0;
  if (!pixels || !finite_ || segs_.empty() || width_ <= 0) return;
  // The clip, and the target, in the path's units.
  const HairlineArea c{std::max(clip.left, target.left) - tx, std::max(clip.top, target.top) - ty,
                       std::min(clip.right, target.right) - tx, std::min(clip.bottom, target.bottom) - ty};
  if (c.empty()) return;
  const HairlineArea window{target.left - tx, target.top - ty, target.right - tx, target.bottom - ty};
  const uint32_t pm = premultiply(colour);
  const int cw = c.right - c.left;
  int first[kHairlineBinRows], last[kHairlineBinRows];
  // Lays the segments segment(k), k < count, in rows [rowTop, rowBottom)
  // (at most kHairlineBinRows) of the clip.
  auto layRows = [&](int rowTop, int rowBottom, size_t count, auto&& segment) {
    for (int r = 0; r < kHairlineBinRows; ++r) first[r] = cw, last[r] = -1;
    for (size_t k = 0; k < count; ++k) {
      const Seg* sp = segment(k);
      if (!sp) continue;
      const Seg& sg = *sp;
      ++visits_;
      const HairlineSegMath m(sg.x0, sg.y0, sg.x1, sg.y1, sg.ends, width_);
      const double R = m.reach;
      const double ylo = std::min(m.py, m.py + m.dy) - R, yhi = std::max(m.py, m.py + m.dy) + R;
      const int y0 = int(std::max(std::floor(ylo - 0.5), double(rowTop)));
      const int y1 = int(std::min(std::ceil(yhi - 0.5), double(rowBottom - 1)));
      const double xmin = std::min(0.0, m.dx) - R, xmax = std::max(0.0, m.dx) + R;
      for (int y = y0; y <= y1; ++y) {
        const double cy = double(int64_t(y) * 256 + 128 - sg.y0) / 256;
        double lo = xmin, hi = xmax;
        if (std::fabs(m.uy) > 1e-12) {
          const double a = (m.ux * cy - R) / m.uy, e = (m.ux * cy + R) / m.uy;
          lo = std::max(lo, std::min(a, e));
          hi = std::min(hi, std::max(a, e));
        } else if (!(std::fabs(cy) < R)) {
          continue;
        }
        if (!(lo < hi)) continue;
        const double fx0 = std::floor(m.px + lo - 0.5), fx1 = std::ceil(m.px + hi - 0.5);
        const int x0 = int(std::max(fx0, double(c.left))), x1 = int(std::min(fx1, double(c.right - 1)));
        if (x0 > x1) continue;
        uint8_t* row = cover_.data() + size_t(y - rowTop) * size_t(cw);
        const int r = y - rowTop;
        for (int x = x0; x <= x1; ++x) {
          const double cx = double(int64_t(x) * 256 + 128 - sg.x0) / 256;
          const unsigned a = m.coverage(cx, cy);
          uint8_t& cell = row[x - c.left];
          if (a > cell) {
            cell = uint8_t(a);
            first[r] = std::min(first[r], x - c.left);
            last[r] = std::max(last[r], x - c.left);
          }
        }
      }
    }
    for (int y = rowTop; y < rowBottom; ++y) {
      const int r = y - rowTop;
      if (last[r] < 0) continue;
      uint8_t* row = cover_.data() + size_t(r) * size_t(cw);
      uint32_t* out = pixels + size_t(y + ty - target.top) * stride + size_t(c.left + tx - target.left);
      for (int x = first[r]; x <= last[r]; ++x)
        if (row[x]) {
          out[x] = hairlineBlend(out[x], pm, row[x]);
          row[x] = 0;
        }
    }
  };
  cover_.assign(size_t(cw) * kHairlineBinRows, 0);
  // A few rows (a run of a frame drawn in the rows it changed), or rows well
  // inside the window while its bins would have to be made again (a drag's
  // changed rows, over a path it changed): the segments that reach them are
  // picked out in one walk, without bins of the window, and sorted into the
  // clip's own bands of rows.
  const int clipRows = c.bottom - c.top;
  const bool binsHeld = binned_ && window_ == window;
  if (clipRows <= kHairlineFewRows || (!binsHeld && clipRows * 2 <= window.bottom - window.top)) {
    const double reach = width_ / 2 + 1;
    const int64_t top = int64_t(std::floor((c.top - reach) * 256)), bottom = int64_t(std::ceil((c.bottom + reach) * 256));
    const int64_t left = int64_t(std::floor((c.left - reach) * 256)), right = int64_t(std::ceil((c.right + reach) * 256));
    picked_.clear();
    for (const Block& b : blocks_) {
      if (b.y1 <= top || b.y0 >= bottom || b.x1 <= left || b.x0 >= right) continue;
      for (uint32_t i = b.first; i < b.end; ++i) {
        const Seg& sg = segs_[i];
        if (std::max(sg.y0, sg.y1) <= top || std::min(sg.y0, sg.y1) >= bottom || std::max(sg.x0, sg.x1) <= left ||
            std::min(sg.x0, sg.x1) >= right)
          continue;
        picked_.push_back(i);
      }
    }
    const int bands = (clipRows + kHairlineBinRows - 1) / kHairlineBinRows;
    if (bands == 1) {
      layRows(c.top, c.bottom, picked_.size(), [&](size_t k) { return &segs_[picked_[k]]; });
      return;
    }
    // The bands of rows each segment can reach (as bin reckons them), in
    // the order they were picked.
    std::vector<uint32_t>& start = pickStart_;
    std::vector<uint32_t>& at = pickAt_;
    std::vector<uint32_t>& sorted = pickSegs_;
    start.assign(size_t(bands) + 1, 0);
    auto span = [&](const Seg& sg, int* b0, int* b1) {
      const double y0 = std::min(sg.y0, sg.y1) / 256.0 - reach, y1 = std::max(sg.y0, sg.y1) / 256.0 + reach;
      const double t = std::max(std::floor(y0), double(c.top)), b = std::min(std::floor(y1), double(c.bottom - 1));
      if (!(t <= b)) return false;
      *b0 = (int(t) - c.top) / kHairlineBinRows;
      *b1 = (int(b) - c.top) / kHairlineBinRows;
      return true;
    };
    int b0 = 0, b1 = 0;
    for (uint32_t i : picked_)
      if (span(segs_[i], &b0, &b1))
        for (int b = b0; b <= b1; ++b) ++start[size_t(b) + 1];
    for (int b = 0; b < bands; ++b) start[size_t(b) + 1] += start[size_t(b)];
    sorted.resize(start[size_t(bands)]);
    at.assign(start.begin(), start.end() - 1);
    for (uint32_t i : picked_)
      if (span(segs_[i], &b0, &b1))
        for (int b = b0; b <= b1; ++b) sorted[at[size_t(b)]++] = i;
    for (int b = 0; b < bands; ++b) {
      const uint32_t from = start[size_t(b)];
      layRows(c.top + b * kHairlineBinRows, std::min(c.bottom, c.top + (b + 1) * kHairlineBinRows),
              start[size_t(b) + 1] - from, [&](size_t k) { return &segs_[sorted[from + k]]; });
    }
    return;
  }
  if (!binned_ || !(window_ == window)) bin(window);
  const int b0 = (c.top - window.top) / kHairlineBinRows, b1 = (c.bottom - 1 - window.top) / kHairlineBinRows;
  for (int b = b0; b <= b1; ++b) {
    const uint32_t from = binStart_[size_t(b)];
    layRows(std::max(c.top, window.top + b * kHairlineBinRows), std::min(c.bottom, window.top + (b + 1) * kHairlineBinRows),
            binStart_[size_t(b) + 1] - from, [&](size_t k) { return &segs_[binSegs_[from + k]]; });
  }
}

bool drawHairline(Canvas* canvas, HairlineStroke& stroke, Color colour) {
  auto* cc = dynamic_cast<CairoCanvas*>(canvas);
  if (!cc) return false;
  const Matrix& m = canvas->getTotalMatrix();
  if (!(m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && std::fabs(m.e) < 1e6 && std::fabs(m.f) < 1e6 &&
        m.e == std::floor(m.e) && m.f == std::floor(m.f)))
    return false;
  // The clip, as one rectangle of whole pixels (or none: nothing shows).
  std::vector<cairo_rectangle_t> rects;
  cairo_surface_t* target = cc->straightImageTarget(&rects);
  if (!target) return false;
  const bool listed = rects.size() <= 1;
  HairlineArea clip;
  bool whole = listed;
  if (listed && rects.size() == 1) {
    const cairo_rectangle_t& r = rects[0];
    whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
            r.height == std::floor(r.height) && std::fabs(r.x) < 1e9 && std::fabs(r.y) < 1e9 && r.width < 1e9 &&
            r.height < 1e9;
    if (whole) clip = {int(r.x), int(r.y), int(r.x + r.width), int(r.y + r.height)};
  }
  if (!whole) return false;
  if (clip.empty() || canvas->isClipEmpty()) return true;
  const HairlineArea area{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
  cairo_surface_flush(target);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target));
  if (!px) return false;
  stroke.draw(colour, px, size_t(cairo_image_surface_get_stride(target)) / 4, area, int(m.e), int(m.f), clip);
  cairo_surface_mark_dirty(target);
  return true;
}

}  // namespace gfx
