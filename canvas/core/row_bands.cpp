#include "canvas/core/row_bands.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "canvas/core/tile_cache.h"
#include "gfx/surface.h"

namespace {

// Threads kept waiting between frames for the bands: starting and joining
// them for every frame cost more than half a millisecond, and up to two on
// busy processors. A run takes the calling thread and up to `helpers` of
// them; runs from several threads take turns.
class RowBandThreads {
 public:
  static RowBandThreads& shared() {
    static RowBandThreads threads;
    return threads;
  }

  void run(size_t count, int helpers, const std::function<void(size_t)>& job) {
    std::lock_guard<std::mutex> turn(runMutex_);
    {
      std::lock_guard<std::mutex> l(m_);
      // Started before the run is posted, they take it.
      while (int(threads_.size()) < helpers) {
        try {
          threads_.emplace_back([this, seen = gen_] { work(seen); });
        } catch (const std::system_error&) {
          break;  // fewer helpers
        }
      }
      job_ = &job;
      count_ = count;
      next_ = 0;
      ++gen_;
      want_ = std::min(helpers, int(threads_.size()));
      joined_ = 0;
    }
    wake_.notify_all();
    for (size_t i; (i = next_.fetch_add(1)) < count;) job(i);
    // No helper joins once the jobs are taken; those that did finish theirs.
    std::unique_lock<std::mutex> l(m_);
    want_ = 0;
    idle_.wait(l, [this] { return busy_ == 0; });
  }

  ~RowBandThreads() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void work(uint64_t seen) {
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      wake_.wait(l, [&] { return stop_ || (gen_ != seen && joined_ < want_); });
      if (stop_) return;
      seen = gen_;
      ++joined_;
      ++busy_;
      const std::function<void(size_t)>* job = job_;
      const size_t count = count_;
      l.unlock();
      for (size_t i; (i = next_.fetch_add(1)) < count;) (*job)(i);
      l.lock();
      if (--busy_ == 0) idle_.notify_all();
    }
  }

  std::mutex runMutex_, m_;
  std::condition_variable wake_, idle_;
  std::vector<std::thread> threads_;
  const std::function<void(size_t)>* job_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  uint64_t gen_ = 0;
  int want_ = 0, joined_ = 0, busy_ = 0;
  bool stop_ = false;
};

}  // namespace

std::vector<std::pair<int, int>> vxm_row_bands(const std::vector<std::pair<int, int>>& runs, int rowsPerBand) {
  rowsPerBand = std::max(rowsPerBand, 1);
  std::vector<std::pair<int, int>> bands;
  for (const auto& [top, bottom] : runs) {
    const int rows = bottom - top;
    if (rows <= 0) continue;
    // Of equal heights within the run, to a row.
    const int n = std::max(1, (rows + rowsPerBand / 2) / rowsPerBand);
    for (int i = 0; i < n; ++i)
      bands.emplace_back(top + int(int64_t(rows) * i / n), top + int(int64_t(rows) * (i + 1) / n));
  }
  return bands;
}

int vxm_draw_row_bands(uint32_t* pixels, size_t rowBytes, int w, int h, const std::vector<VXMRowBand>& bands,
                       int threads) {
  const size_t stride = rowBytes / sizeof(uint32_t);
  // Each band is drawn into rows of its own, a copy of the frame's from
  // kVXMRowBandMargin rows above it to as many below, and only its own rows
  // go back: the rows next to the edge of a clip can come out a level apart
  // from a drawing that goes on past them, so no band's edge lies next to
  // rows it gives the frame. Its canvas is moved up by whole rows: the
  // device coordinates of every point, and so every edge, move by those
  // rows, and the pixels with them.
  struct Scratch {
    int top = 0, bottom = 0;  // the rows copied, in the frame
    std::vector<uint32_t> px;
    bool drawn = false;
  };
  std::vector<Scratch> scratch(bands.size());
  const int helpers = std::min(std::max(threads, 1), VXMTileCache::kMaxThreads) - 1;
  const std::function<void(size_t)> job = [&](size_t i) {
    const VXMRowBand& b = bands[i];
    if (std::max(b.top, 0) >= std::min(b.bottom, h) || !b.draws) return;
    Scratch& S = scratch[i];
    S.top = std::max(b.top - kVXMRowBandMargin, 0);
    S.bottom = std::min(b.bottom + kVXMRowBandMargin, h);
    const int rows = S.bottom - S.top;
    S.px.resize(size_t(w) * size_t(rows));
    for (int y = 0; y < rows; ++y)
      std::copy_n(pixels + size_t(S.top + y) * stride, size_t(w), S.px.data() + size_t(y) * size_t(w));
    std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRasterDirect(w, rows, S.px.data(), size_t(w) * 4);
    if (!s) return;
    const gfx::Matrix up = gfx::Matrix::Translate(0, -S.top);
    // The frame's view, where strokes are culled to.
    const gfx::Rect view = gfx::Rect::LTRB(0, -S.top, w, h - S.top);
    gfx::Canvas* c = s->getCanvas();
    c->setStrokeCullArea(&view);
    c->setStrokeBridging(true);
    for (const VXMRowsDraw& d : *b.draws) {
      c->save();
      for (const VXMRowsDraw::Clip& k : d.clips) {
        c->setMatrix(up * k.matrix);
        c->clipRect(k.rect, k.op, k.antiAlias);
      }
      c->setMatrix(up * d.matrix);
      c->drawPath(d.path, d.paint);
      c->restore();
    }
    (void)s->pixels();  // drawn out to them
    S.drawn = true;
  };
  auto guarded = [&](size_t i) {
    try {
      job(i);
    } catch (const std::bad_alloc&) {
      scratch[i].drawn = false;  // no rows for it: none are given back
    }
  };
  if (helpers > 0 && bands.size() > 1)
    RowBandThreads::shared().run(bands.size(), std::min(helpers, int(bands.size()) - 1), guarded);
  else
    for (size_t i = 0; i < bands.size(); ++i) guarded(i);
  for (size_t i = 0; i < bands.size(); ++i)
    if (!scratch[i].drawn && std::max(bands[i].top, 0) < std::min(bands[i].bottom, h) && bands[i].draws) return -1;
  for (size_t i = 0; i < bands.size(); ++i) {
    const Scratch& S = scratch[i];
    if (!S.drawn) continue;
    const int top = std::max(bands[i].top, 0), bottom = std::min(bands[i].bottom, h);
    for (int y = top; y < bottom; ++y)
      std::copy_n(S.px.data() + size_t(y - S.top) * size_t(w), size_t(w), pixels + size_t(y) * stride);
  }
  return int(bands.size());
}

std::vector<uint8_t> vxm_rows_marked(const std::vector<std::pair<int, int>>& runs, int h) {
  std::vector<uint8_t> marked(size_t(std::max(h, 0)), 0);
  for (const auto& [top, bottom] : runs)
    for (int y = std::max(top, 0); y < std::min(bottom, h); ++y) marked[size_t(y)] = 1;
  return marked;
}

void vxm_merge_row_runs(std::vector<std::pair<int, int>>* runs) {
  std::vector<std::pair<int, int>>& r = *runs;
  std::sort(r.begin(), r.end());
  size_t n = 0;
  for (const std::pair<int, int>& run : r) {
    if (run.first >= run.second) continue;
    if (n > 0 && run.first <= r[n - 1].second)
      r[n - 1].second = std::max(r[n - 1].second, run.second);
    else
      r[n++] = run;
  }
  r.resize(n);
}

std::vector<std::pair<int, int>> vxm_rows_with_margin(const std::vector<std::pair<int, int>>& runs, int h) {
  std::vector<std::pair<int, int>> grown;
  for (const auto& [top, bottom] : runs) {
    const int t = std::max(top - kVXMRowBandMargin, 0), b = std::min(bottom + kVXMRowBandMargin, h);
    if (t >= b) continue;
    if (!grown.empty() && t <= grown.back().second)
      grown.back().second = std::max(grown.back().second, b);
    else
      grown.emplace_back(t, b);
  }
  return grown;
}

void vxm_mark_changed_columns(const uint32_t* a, size_t strideA, const uint32_t* b, size_t strideB, int w, int rows,
                              uint8_t* marks) {
  for (int y = 0; y < rows; ++y) {
    const uint32_t* ra = a + size_t(y) * strideA;
    const uint32_t* rb = b + size_t(y) * strideB;
    // The first and last column that differ, then those between them.
    int x0 = 0, x1 = w;
    while (x0 < w && ra[x0] == rb[x0]) ++x0;
    if (x0 == w) continue;
    while (x1 > x0 && ra[x1 - 1] == rb[x1 - 1]) --x1;
    for (int x = x0; x < x1; ++x) marks[x] |= uint8_t(ra[x] != rb[x]);
  }
}

void vxm_mark_columns(int left, int right, int w, uint8_t* marks) {
  left = std::max(left, 0), right = std::min(right, w);
  if (left < right) std::fill(marks + left, marks + right, uint8_t(1));
}

std::vector<std::pair<int, int>> vxm_marked_columns(const uint8_t* marks, int w, int gap) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < w;) {
    if (!marks[x]) {
      ++x;
      continue;
    }
    int end = x + 1;
    while (end < w && marks[end]) ++end;
    if (!runs.empty() && x - runs.back().second < gap)
      runs.back().second = end;
    else
      runs.emplace_back(x, end);
    x = end;
  }
  return runs;
}

bool vxm_row_bands_pick(double banded, double plain, int* sinceOther, int tryEvery) {
  if (!(banded > 0)) return true;
  if (!(plain > 0)) return false;
  const bool faster = banded <= plain;
  if (++*sinceOther < tryEvery) return faster;
  // Two frames of the other road: the first after a change of road is not
  // timed (its caches are cold).
  if (*sinceOther > tryEvery) *sinceOther = 0;
  return !faster;
}

double vxm_row_bands_average(double average, double sample, bool afresh) {
  return average > 0 && !afresh ? 0.75 * average + 0.25 * sample : sample;
}

bool vxm_note_changed_box(double l, double t, double r, double u, int h, std::vector<std::pair<int, int>>* rows,
                          std::vector<gfx::Rect>* boxes) {
  if (!std::isfinite(t) || !std::isfinite(u) || !std::isfinite(l) || !std::isfinite(r)) return false;
  if (u <= 0 || t >= h) return true;
  rows->push_back({int(std::max(t, 0.0)), int(std::min(u, double(h)))});
  if (boxes) boxes->push_back(gfx::Rect::LTRB(l, t, r, u));
  return true;
}

namespace {

// The changed rows as they are found: each segment's run, and which rows of
// the view they reach (to stop once more than half are).
struct ChangedRows {
  const std::vector<gfx::Point>& a;  // the old path's points
  const std::vector<gfx::Point>& b;  // the new one's
  const gfx::Matrix& m;
  double reach, bodyReach;
  int h;
  std::vector<std::pair<int, int>>* rows;
  std::vector<uint8_t>& hit;
  int reached = 0;

  ChangedRows(const std::vector<gfx::Point>& a, const std::vector<gfx::Point>& b, const gfx::Matrix& m, double reach,
              double bodyReach, int h, std::vector<std::pair<int, int>>* rows, std::vector<uint8_t>& hit)
      : a(a), b(b), m(m), reach(reach), bodyReach(bodyReach), h(h), rows(rows), hit(hit) {
    rows->clear();
    hit.assign(size_t(std::max(h, 0)), 0);
  }

  bool same(size_t i) const { return a[i].x == b[i].x && a[i].y == b[i].y; }
  bool over() const { return reached * 2 > h; }

  // A segment from its start through its own points (the last its end), in
  // both paths; conic tells a conic from a quad.
  void add(size_t first, size_t count, size_t start, bool conic = false, double endsReach = -1) {
    if (endsReach < 0) endsReach = reach;
    double top = 1e300, bottom = -1e300;
    for (const std::vector<gfx::Point>* pts : {&a, &b}) {
      const gfx::Point p0 = m.mapPoint((*pts)[start]), pn = m.mapPoint((*pts)[first + count - 1]);
      top = std::min({top, p0.y - endsReach, pn.y - endsReach});
      bottom = std::max({bottom, p0.y + endsReach, pn.y + endsReach});
      // The curve between: the extremes of y(t) inside the segment.
      double lo = std::min(p0.y, pn.y), hi = std::max(p0.y, pn.y);
      auto at = [&](double y) { lo = std::min(lo, y), hi = std::max(hi, y); };
      if (count == 3) {
        const double y0 = p0.y, y1 = m.mapPoint((*pts)[first]).y, y2 = m.mapPoint((*pts)[first + 1]).y, y3 = pn.y;
        // y'(t)/3 = qa t^2 + qb t + qc.
        const double qa = -y0 + 3 * y1 - 3 * y2 + y3, qb = 2 * (y0 - 2 * y1 + y2), qc = y1 - y0;
        auto cubicAt = [&](double t) {
          const double u = 1 - t;
          return u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
        };
        double roots[2];
        int nroots = 0;
        if (std::fabs(qa) < 1e-12) {
          if (std::fabs(qb) > 1e-12) roots[nroots++] = -qc / qb;
        } else {
          const double disc = qb * qb - 4 * qa * qc;
          if (disc >= 0) {
            const double sq = std::sqrt(disc);
            roots[nroots++] = (-qb + sq) / (2 * qa);
            roots[nroots++] = (-qb - sq) / (2 * qa);
          }
        }
        for (int r = 0; r < nroots; ++r)
          if (roots[r] > 0 && roots[r] < 1) at(cubicAt(roots[r]));
      } else if (count == 2 && !conic) {
        const double y0 = p0.y, y1 = m.mapPoint((*pts)[first]).y, y2 = pn.y;
        const double den = y0 - 2 * y1 + y2;
        if (std::fabs(den) > 1e-12) {
          const double t = (y0 - y1) / den;
          if (t > 0 && t < 1) at((1 - t) * (1 - t) * y0 + 2 * (1 - t) * t * y1 + t * t * y2);
        }
      } else {
        for (size_t i = first; i < first + count; ++i) at(m.mapPoint((*pts)[i]).y);
      }
      top = std::min(top, lo - bodyReach);
      bottom = std::max(bottom, hi + bodyReach);
    }
    if (!(top <= bottom)) return;
    const double t = std::floor(top), u = std::ceil(bottom);
    if (u <= 0 || t >= h) return;
    const int from = int(std::max(t, 0.0)), to = int(std::min(u, double(h)));
    rows->push_back({from, to});
    for (int y = from; y < to; ++y) reached += hit[size_t(y)] == 0, hit[size_t(y)] = 1;
  }

  // A neighbour (take 1) of a changed segment: its outer edge that turns
  // is, for a line, the whole line between the miters at its ends; for a
  // curve, its last flattened piece, from its curve to the moved miter point
  // next to the changed segment (whose end is taken with its reach): its
  // curve with bodyReach.
  void take(size_t first, size_t count, size_t start, bool conic, uint8_t how) {
    add(first, count, start, conic, how == 1 && count > 1 ? bodyReach : reach);
  }

  // A segment draws nothing when all its points are its start, before and after.
  bool empty(size_t first, size_t count, size_t start) const {
    for (size_t i = first; i < first + count; ++i)
      if (!(a[i] == a[start]) || !(b[i] == b[start])) return false;
    return true;
  }
};

}  // namespace

bool vxm_preview_changed_rows(const gfx::Path& was, const gfx::Path& now, const gfx::Matrix& m, double reach,
                              double bodyReach, int h, std::vector<std::pair<int, int>>* rows, bool neighbours) {
  if (was.verbs() != now.verbs() || was.points().size() != now.points().size() ||
      was.conicWeights() != now.conicWeights())
    return false;
  thread_local std::vector<uint8_t> hit;
  ChangedRows R(was.points(), now.points(), m, reach, bodyReach, h, rows, hit);
  const size_t points = now.points().size();
  // Each contour's drawing segments (its closing line last), and whether
  // they changed.
  struct Seg {
    size_t first, count, start;
    bool changed, conic;
  };
  // Kept from call to call: a long path's are many.
  thread_local std::vector<Seg> segs;
  thread_local std::vector<uint8_t> take;  // 2: changed; 1: a neighbour
  segs.clear();
  auto flush = [&](bool closed) {
    const size_t n = segs.size();
    take.assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
      if (!segs[k].changed) continue;
      take[k] = 2;
      if (!neighbours) continue;
      for (const int dir : {-1, 1}) {
        size_t j = k;
        for (size_t steps = 0; steps + 1 < n; ++steps) {
          if (!closed && ((dir < 0 && j == 0) || (dir > 0 && j + 1 == n))) break;
          j = (j + n + size_t(dir)) % n;
          take[j] = std::max(take[j], uint8_t(1));
          if (!R.empty(segs[j].first, segs[j].count, segs[j].start)) break;
        }
      }
    }
    for (size_t k = 0; k < n && !R.over(); ++k)
      if (take[k]) R.take(segs[k].first, segs[k].count, segs[k].start, segs[k].conic, take[k]);
    segs.clear();
  };
  size_t pi = 0, contour = 0;
  for (gfx::Verb v : now.verbs()) {
    if (R.over()) return true;
    const size_t n = size_t(gfx::pointsForVerb(v));
    if (pi + n > points) return false;
    if (v == gfx::Verb::Move) {
      flush(false);
      contour = pi;
      if (!R.same(pi)) R.add(pi, 1, pi);  // a dot or cap of a lone point
    } else if (v == gfx::Verb::Close) {
      if (pi > 0) segs.push_back({contour, 1, pi - 1, !R.same(pi - 1) || !R.same(contour), false});
      flush(true);
    } else if (pi > 0) {
      bool changed = !R.same(pi - 1);
      for (size_t i = pi; i < pi + n && !changed; ++i) changed = !R.same(i);
      segs.push_back({pi, n, pi - 1, changed, v == gfx::Verb::Conic});
    }
    pi += n;
  }
  flush(false);
  if (R.over()) return true;
  vxm_merge_row_runs(R.rows);
  return true;
}

// Segments are told by their verb: a drawing verb with a point before it,
// or a close with one (its closing line, from that point back to the point
// of its contour's move, or the path's first point before any move). A
// contour's segments, for the neighbours, are the runs of them between a
// move (which ends the run before it) and a close (which ends its own).
bool vxm_preview_changed_rows_at(const gfx::Path& was, const gfx::Path& now, const std::vector<uint32_t>& pointAt,
                                 const std::vector<int>& touched, const gfx::Matrix& m, double reach,
                                 double bodyReach, int h, std::vector<std::pair<int, int>>* rows, bool neighbours) {
  const std::vector<gfx::Verb>& verbs = now.verbs();
  const size_t n = verbs.size();
  if (was.verbs().size() != n || pointAt.size() != n + 1 || was.points().size() != now.points().size() ||
      now.points().size() != pointAt[n] || !now.conicWeights().empty() || !was.conicWeights().empty())
    return false;
  // A verb's points as pointAt has them.
  auto fits = [&](size_t v) { return pointAt[v] <= pointAt[v + 1] && pointAt[v + 1] - pointAt[v] == uint32_t(gfx::pointsForVerb(verbs[v])); };
  thread_local std::vector<uint8_t> hit;
  ChangedRows R(was.points(), now.points(), m, reach, bodyReach, h, rows, hit);
  auto isSeg = [&](size_t v) { return verbs[v] != gfx::Verb::Move && pointAt[v] > 0; };
  // In a run of segments, the one before v and the one after (false at the
  // run's ends).
  auto before = [&](size_t v, size_t* p) {
    if (v == 0 || verbs[v - 1] == gfx::Verb::Move || verbs[v - 1] == gfx::Verb::Close || pointAt[v - 1] == 0)
      return false;
    *p = v - 1;
    return true;
  };
  auto after = [&](size_t v, size_t* p) {
    if (verbs[v] == gfx::Verb::Close || v + 1 == n || verbs[v + 1] == gfx::Verb::Move) return false;
    *p = v + 1;
    return true;
  };
  // The other end of the run v begins (its last) or ends (its first), the
  // last run measured kept.
  size_t runFirst = SIZE_MAX, runLast = SIZE_MAX;
  auto runOf = [&](size_t v) {
    if (runFirst != SIZE_MAX && v >= runFirst && v <= runLast) return;
    size_t f = v, l = v, p = 0;
    while (before(f, &p)) f = p;
    while (after(l, &p)) l = p;
    runFirst = f, runLast = l;
  };
  // The point of the contour's move a close at v goes back to.
  auto contourOf = [&](size_t v) -> size_t {
    while (v > 0 && verbs[v] != gfx::Verb::Move) --v;
    return verbs[v] == gfx::Verb::Move ? pointAt[v] : 0;
  };
  struct Seg {
    size_t first, count, start;
  };
  auto seg = [&](size_t v) -> Seg {
    if (verbs[v] == gfx::Verb::Close) return {contourOf(v), 1, pointAt[v] - 1};
    return {pointAt[v], pointAt[v + 1] - pointAt[v], pointAt[v] - 1};
  };
  auto changed = [&](const Seg& s) {
    if (!R.same(s.start)) return true;
    for (size_t i = s.first; i < s.first + s.count; ++i)
      if (!R.same(i)) return true;
    return false;
  };
  // The segments that hold a listed verb's points: its own, those its last
  // point starts (the closes after it and the next verb with points), and a
  // move's (or the first point's) closing lines, up to the next move.
  thread_local std::vector<uint32_t> check;
  check.clear();
  for (const int t : touched) {
    if (t < 0 || size_t(t) >= n || was.verbs()[size_t(t)] != verbs[size_t(t)] || !fits(size_t(t))) return false;
    size_t j = size_t(t);
    check.push_back(uint32_t(j));
    while (++j < n) {
      check.push_back(uint32_t(j));
      if (verbs[j] != gfx::Verb::Close) break;
    }
    if (verbs[size_t(t)] == gfx::Verb::Move || (pointAt[size_t(t)] == 0 && pointAt[size_t(t) + 1] > 0))
      for (j = size_t(t) + 1; j < n && verbs[j] != gfx::Verb::Move; ++j)
        if (verbs[j] == gfx::Verb::Close) check.push_back(uint32_t(j));
  }
  std::sort(check.begin(), check.end());
  check.erase(std::unique(check.begin(), check.end()), check.end());
  // What is drawn again: (verb, 2 changed or 1 a neighbour).
  thread_local std::vector<std::pair<uint32_t, uint8_t>> take;
  take.clear();
  for (const uint32_t v : check) {
    if (!fits(v)) return false;
    if (verbs[v] == gfx::Verb::Move) {
      if (!R.same(pointAt[v])) R.add(pointAt[v], 1, pointAt[v]);  // a dot or cap of a lone point
      continue;
    }
    if (!isSeg(v) || !changed(seg(v))) continue;
    take.push_back({v, 2});
    if (!neighbours) continue;
    for (const int dir : {-1, 1}) {
      size_t j = v, p = 0;
      while (true) {
        if (dir < 0 ? before(j, &p) : after(j, &p)) {
          j = p;
        } else {
          // Round a closed contour's start: the run ends in a close.
          runOf(j);
          if (verbs[runLast] != gfx::Verb::Close) break;
          j = dir < 0 ? runLast : runFirst;
        }
        if (j == v) break;
        if (!fits(j)) return false;
        take.push_back({uint32_t(j), 1});
        const Seg s = seg(j);
        if (!R.empty(s.first, s.count, s.start)) break;
      }
    }
  }
  std::sort(take.begin(), take.end());
  for (size_t i = 0; i < take.size() && !R.over(); ++i) {
    // The greatest of a verb's takes is its last.
    if (i + 1 < take.size() && take[i + 1].first == take[i].first) continue;
    const Seg s = seg(take[i].first);
    R.take(s.first, s.count, s.start, false, take[i].second);
  }
  if (R.over()) return true;
  vxm_merge_row_runs(R.rows);
  return true;
}
