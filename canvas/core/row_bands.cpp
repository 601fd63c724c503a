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
