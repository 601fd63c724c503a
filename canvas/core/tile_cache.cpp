#include "canvas/core/tile_cache.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "gfx/path.h"
#include "gfx/surface.h"
#include "scene/core/thread_crew.h"

namespace {

bool usable(const gfx::Matrix& m) {
  return m.isScaleTranslate() && m.a > 0 && m.a == m.d && std::isfinite(m.a) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}

// Whole-tile range [lo, hi) covering device pixels [0, extent) for integer offset off.
std::pair<int64_t, int64_t> tileRange(int extent, double off) {
  const int64_t T = VXMTileCache::kTileSize;
  const int64_t lo = int64_t(std::floor((0 - off) / double(T)));
  const int64_t hi = int64_t(std::floor((extent - 1 - off) / double(T))) + 1;
  return {lo, hi};
}

void tileCacheRunJobs(std::size_t count, int threads, const std::function<void(std::size_t)>& job,
                      int most = VXMTileCache::kMaxTileThreads);

}  // namespace

gfx::Rect VXMTileCache::tiledWorldRect(int width, int height, const gfx::Matrix& m) {
  if (!usable(m) || width < 1 || height < 1) return {};
  const double ix = std::floor(m.e), iy = std::floor(m.f), fx = m.e - ix, fy = m.f - iy;
  const auto [x0, x1] = tileRange(width, ix);
  const auto [y0, y1] = tileRange(height, iy);
  const double T = kTileSize;
  return gfx::Rect::LTRB((x0 * T - fx) / m.a, (y0 * T - fy) / m.a, (x1 * T - fx) / m.a, (y1 * T - fy) / m.a);
}

bool VXMTileCache::compose(gfx::Canvas* device, int width, int height, const gfx::Matrix& m, bool allowScaled,
                           const DrawBase& drawBase, int threads, gfx::Surface* target) {
  cancelPending();
  stats_ = {};
  if (!device || !usable(m) || width < 1 || height < 1) return false;
  ++frame_;
  // The phase is kept to 2^-20 pixel, so that float noise in a pan by whole
  // pixels does not count as a new phase.
  auto phase = [](double v, double* whole) {
    double q = std::round((v - std::floor(v)) * 1048576.0) / 1048576.0;
    *whole = std::floor(v);
    if (q >= 1) q -= 1, *whole += 1;
    return q;
  };
  double ix = 0, iy = 0;
  const double px = phase(m.e, &ix), py = phase(m.f, &iy);
  const Key key{m.a, px, py};
  const auto [x0, x1] = tileRange(width, ix);
  const auto [y0, y1] = tileRange(height, iy);
  const int64_t T = kTileSize;

  if (haveKey_ && !(key == key_)) {
    if (allowScaled) {
      // Old grid g = old.scale * w + old.phase; new device = m.a * w + m.e.
      const double k = m.a / key_.scale;
      const gfx::Matrix oldToDevice{k, 0, 0, k, m.e - k * key_.phaseX, m.f - k * key_.phaseY};
      // The holes are filled at the old scale too, unless that would take far
      // more tiles than a frame at the new scale (a long zoom out).
      gfx::Matrix inv;
      bool covered = oldToDevice.invert(&inv);
      if (covered) {
        const gfx::Rect need = inv.mapRect(gfx::Rect::WH(width, height));
        const int64_t gx0 = int64_t(std::floor(need.left / T)), gy0 = int64_t(std::floor(need.top / T));
        const int64_t gx1 = int64_t(std::ceil(need.right / T)), gy1 = int64_t(std::ceil(need.bottom / T));
        const int64_t wanted = (gx1 - gx0) * (gy1 - gy0), budget = 2 * (x1 - x0) * (y1 - y0);
        covered = wanted <= budget;
        std::vector<std::pair<int64_t, int64_t>> holes;
        for (int64_t ty = gy0; covered && ty < gy1; ++ty)
          for (int64_t tx = gx0; covered && tx < gx1; ++tx)
            if (!tiles_.count({tx, ty})) holes.push_back({tx, ty});
        covered = covered && rasterise(holes, drawBase, threads);
      }
      if (covered) {
        device->save();
        device->concat(oldToDevice);
        gfx::SamplingOptions linear;
        linear.filter = gfx::FilterMode::Linear;
        for (auto& [pos, tile] : tiles_) {
          const gfx::Rect dst = gfx::Rect::XYWH(double(pos.first * T), double(pos.second * T), double(T), double(T));
          if (!device->quickReject(dst)) {
            device->drawImageRect(tile.image, dst, linear);
            tile.used = frame_;
            ++stats_.drawn;
          }
        }
        device->restore();
        stats_.scaled = true;
        return true;
      }
    }
    tiles_.clear();
    unders_.clear();
    ++changes_;
  }
  key_ = key;
  haveKey_ = true;

  gfx::Paint copy;
  copy.setBlendMode(gfx::BlendMode::Src);
  std::vector<std::pair<int64_t, int64_t>> missing;
  for (int64_t ty = y0; ty < y1; ++ty)
    for (int64_t tx = x0; tx < x1; ++tx)
      if (!tiles_.count({tx, ty})) missing.push_back({tx, ty});
  rasterise(missing, drawBase, threads);
  if (target && threads > 1 && target->getCanvas() == device && device->isClipRect()) {
    // The tiles' pixels copied into the frame's, each tile's rows inside
    // the clip on a tile thread: the same pixels as drawing them (a copy at
    // a whole-pixel offset), without one thread copying the whole frame.
    const gfx::Rect clip = device->getDeviceClipBounds();
    const int cx0 = std::max(0, int(clip.left)), cy0 = std::max(0, int(clip.top));
    const int cx1 = std::min(target->width(), int(clip.right)), cy1 = std::min(target->height(), int(clip.bottom));
    uint32_t* to = target->pixels();
    const std::size_t toStride = target->rowBytes() / 4;
    std::vector<std::pair<const Tile*, Pos>> shown;
    for (int64_t ty = y0; ty < y1; ++ty)
      for (int64_t tx = x0; tx < x1; ++tx)
        if (auto it = tiles_.find({tx, ty}); it != tiles_.end()) {
          it->second.used = frame_;
          shown.push_back({&it->second, {tx, ty}});
        }
    stats_.drawn = int(shown.size());
    tileCacheRunJobs(to && cx0 < cx1 && cy0 < cy1 ? shown.size() : 0, threads, [&](std::size_t k) {
      gfx::PixmapView from;
      if (!shown[k].first->image || !shown[k].first->image->peekPixels(&from)) return;
      const int left = int(double(shown[k].second.first * T) + ix);
      const int top = int(double(shown[k].second.second * T) + iy);
      const int a = std::max(cx0, left), b = std::min(cx1, left + std::min<int>(int(T), from.width));
      const int bottom = std::min(cy1, top + std::min<int>(int(T), from.height));
      for (int y = std::max(cy0, top); a < b && y < bottom; ++y)
        std::copy(from.row(y - top) + (a - left), from.row(y - top) + (b - left), to + std::size_t(y) * toStride + a);
    });
    evict(std::max<std::size_t>(std::size_t(stats_.drawn) * 3, 64));
    return true;
  }
  device->save();
  device->resetMatrix();
  for (int64_t ty = y0; ty < y1; ++ty) {
    for (int64_t tx = x0; tx < x1; ++tx) {
      auto it = tiles_.find({tx, ty});
      if (it == tiles_.end()) continue;
      Tile& tile = it->second;
      tile.used = frame_;
      device->drawImage(tile.image, double(tx * T) + ix, double(ty * T) + iy, {}, &copy);
      ++stats_.drawn;
    }
  }
  device->restore();
  evict(std::max<std::size_t>(std::size_t(stats_.drawn) * 3, 64));
  return true;
}

gfx::ImageRef VXMTileCache::drawTile(const Key& key, int64_t tx, int64_t ty, const DrawBase& drawBase) {
  const int64_t T = kTileSize;
  const gfx::Matrix worldToGrid{key.scale, 0, 0, key.scale, key.phaseX, key.phaseY};
  gfx::Matrix gridToWorld;
  if (!worldToGrid.invert(&gridToWorld)) return nullptr;
  // The tile's image keeps the pixels it was drawn in.
  return gfx::Surface::DrawImage(kTileSize, kTileSize, [&](gfx::Canvas* c) {
    c->setMatrix(gfx::Matrix::Translate(-double(tx * T), -double(ty * T)) * worldToGrid);
    drawBase(c, gridToWorld.mapRect(gfx::Rect::XYWH(double(tx * T), double(ty * T), double(T), double(T))));
  });
}

struct VXMTileCache::MendJob {
  Pos pos;
  gfx::ImageRef old;  // null: drawn afresh
  gfx::Rect area;                // world units
  std::vector<gfx::Rect> parts;  // what is drawn again, in the tile's own pixels
};

gfx::ImageRef VXMTileCache::drawMend(const Key& key, const MendJob& job, const DrawBase& drawBase) {
  if (!job.old) return drawTile(key, job.pos.first, job.pos.second, drawBase);
  const double T = kTileSize;
  auto surface = gfx::Surface::MakeRaster(kTileSize, kTileSize);
  if (!surface) return nullptr;
  const gfx::Matrix worldToGrid{key.scale, 0, 0, key.scale, key.phaseX, key.phaseY};
  surface->getCanvas()->drawImage(job.old, 0, 0);
  // The mended parts are drawn as a fresh tile draws them, unclipped, and
  // copied over the old pixels: under a clip inside the tile, the shapes'
  // edges would be cut where it runs, and their anti-aliasing there would
  // differ from the fresh tile's by a level or two.
  auto fresh = gfx::Surface::MakeRaster(kTileSize, kTileSize);
  if (!fresh) return nullptr;
  gfx::Canvas* c = fresh->getCanvas();
  c->setMatrix(gfx::Matrix::Translate(-double(job.pos.first) * T, -double(job.pos.second) * T) * worldToGrid);
  drawBase(c, job.area);
  const uint32_t* from = fresh->pixels();
  uint32_t* to = surface->pixels();
  const std::size_t fromStride = fresh->rowBytes() / 4, toStride = surface->rowBytes() / 4;
  for (const gfx::Rect& part : job.parts) {
    const int x0 = std::clamp(int(part.left), 0, kTileSize), x1 = std::clamp(int(part.right), 0, kTileSize);
    const int y0 = std::clamp(int(part.top), 0, kTileSize), y1 = std::clamp(int(part.bottom), 0, kTileSize);
    for (int y = y0; y < y1; ++y)
      std::copy(from + std::size_t(y) * fromStride + x0, from + std::size_t(y) * fromStride + x1,
                to + std::size_t(y) * toStride + x0);
  }
  return surface->makeImageSnapshot();
}

gfx::ImageRef VXMTileCache::drawTileUnder(const Key& key, Pos pos, const DrawBaseUnder& drawUnder, UnderDraw& u) {
  const double T = kTileSize;
  const gfx::Matrix worldToGrid{key.scale, 0, 0, key.scale, key.phaseX, key.phaseY};
  gfx::Matrix gridToWorld;
  if (!worldToGrid.invert(&gridToWorld)) return nullptr;
  auto surface = gfx::Surface::MakeRaster(kTileSize, kTileSize);
  if (!surface) return nullptr;
  gfx::Canvas* c = surface->getCanvas();
  c->setMatrix(gfx::Matrix::Translate(-double(pos.first) * T, -double(pos.second) * T) * worldToGrid);
  u.surface = surface.get();
  drawUnder(c, gridToWorld.mapRect(gfx::Rect::XYWH(double(pos.first) * T, double(pos.second) * T, T, T)), u);
  u.surface = nullptr;
  return surface->makeImageSnapshot();
}

namespace {

// Whether lowerThisThread lowered the calling thread.
thread_local bool tileCacheLowered = false;
// Whether the calling thread runs a job of the crew's run: work it cuts
// into parts again starts threads of its own (the crew runs one job at a
// time, and its caller holds it meanwhile).
thread_local bool tileCacheInCrew = false;

// The threads the tiles are drawn on when the caller's are at the usual
// priority: parked between frames, so that a frame neither starts threads
// nor warms their allocator caches and pixel pools afresh.
svgscene::ThreadCrew& tileCacheCrew() {
  static svgscene::ThreadCrew crew(std::size_t(VXMTileCache::tileThreads()) - 1);
  return crew;
}

// Runs job(0 … count - 1) on up to threads threads (at most most, this one
// among them): each takes the next index until none is left.
void tileCacheRunJobs(std::size_t count, int threads, const std::function<void(std::size_t)>& job, int most) {
  const std::size_t n = std::min<std::size_t>(std::size_t(std::clamp(threads, 1, most)), count);
  if (n <= 1) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
  };
  if (!tileCacheLowered && !tileCacheInCrew && VXMTileCache::tileThreads() > 1) {
    const std::function<void(std::size_t)> lane = [&](std::size_t) {
      struct InCrew {
        InCrew() { tileCacheInCrew = true; }
        ~InCrew() { tileCacheInCrew = false; }
      } inCrew;
      work();
    };
    if (tileCacheCrew().run(n, lane)) return;
  }
  std::vector<std::thread> workers;
  workers.reserve(n - 1);
  for (std::size_t k = 1; k < n; ++k) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one does the rest
    }
  }
  work();
  for (std::thread& t : workers) t.join();
}

}  // namespace

void VXMTileCache::runJobs(std::size_t count, int threads, const std::function<void(std::size_t)>& job) {
  tileCacheRunJobs(count, threads, job, kMaxThreads);
}

namespace {

// The processor time of the calling thread, in seconds.
double tileCacheThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

std::vector<std::size_t> VXMTileCache::slowestFirst(const std::vector<Pos>& pos) {
  if (!(costKey_ == key_)) {
    cost_.clear();
    costKey_ = key_;
  }
  // A tile never drawn at this key may be the slowest of all.
  std::vector<double> cost(pos.size(), INFINITY);
  for (std::size_t i = 0; i < pos.size(); ++i)
    if (auto it = cost_.find(pos[i]); it != cost_.end()) cost[i] = it->second;
  std::vector<std::size_t> order(pos.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
  return order;
}

std::vector<std::size_t> VXMTileCache::slowestFirst(const std::vector<MendJob>& jobs) {
  std::vector<Pos> pos(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) pos[i] = jobs[i].pos;
  return slowestFirst(pos);
}

bool VXMTileCache::rasterise(const std::vector<std::pair<int64_t, int64_t>>& want, const DrawBase& drawBase,
                             int threads) {
  std::vector<gfx::ImageRef> images(want.size());
  std::vector<double> took(want.size(), 0);
  // The tiles that took longest when last drawn go first: the frame waits
  // for the thread that finishes last, and a slow tile taken last keeps
  // one thread busy while the others have nothing left to draw.
  const std::vector<std::size_t> order = slowestFirst(want);
  // The map is filled afterwards, on this thread.
  tileCacheRunJobs(want.size(), threads, [&](std::size_t k) {
    const std::size_t i = order[k];
    const double start = tileCacheThreadSeconds();
    images[i] = drawTile(key_, want[i].first, want[i].second, drawBase);
    took[i] = tileCacheThreadSeconds() - start;
  });
  bool all = true;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (!images[i]) {
      all = false;
      continue;
    }
    tiles_[want[i]] = {std::move(images[i]), frame_};
    cost_[want[i]] = took[i];
    ++stats_.rasterised;
  }
  return all;
}

void VXMTileCache::evict(std::size_t keep) {
  // The times of tiles long gone go too.
  if (cost_.size() > 4 * keep)
    for (auto it = cost_.begin(); it != cost_.end();) it = tiles_.count(it->first) ? std::next(it) : cost_.erase(it);
  if (tiles_.size() <= keep) return;
  std::vector<uint64_t> ages;
  ages.reserve(tiles_.size());
  for (auto& [pos, tile] : tiles_) ages.push_back(tile.used);
  std::nth_element(ages.begin(), ages.end() - long(keep), ages.end());
  const uint64_t cutoff = *(ages.end() - long(keep));
  for (auto it = tiles_.begin(); it != tiles_.end() && tiles_.size() > keep;)
    it = it->second.used < cutoff ? tiles_.erase(it) : std::next(it);
  for (auto it = unders_.begin(); it != unders_.end();) it = tiles_.count(it->first) ? std::next(it) : unders_.erase(it);
}

void VXMTileCache::dropAll() {
  dropShown();
  kept_ = Generation();
}

void VXMTileCache::dropShown() {
  cancelPending();
  tiles_.clear();
  unders_.clear();
  haveKey_ = false;
  ++changes_;
}

void VXMTileCache::keepGeneration(uint64_t token) {
  cancelPending();
  kept_ = Generation();
  if (token == 0) return;
  kept_.token = token;
  kept_.key = key_;
  kept_.haveKey = haveKey_;
  // The tiles of the last frame only: at most one view's worth.
  for (const auto& [pos, tile] : tiles_)
    if (tile.used == frame_) kept_.tiles.emplace(pos, tile);
}

bool VXMTileCache::swapGeneration(uint64_t token, uint64_t shownToken) {
  cancelPending();
  if (token == 0 || kept_.token != token) return false;
  Generation back = std::move(kept_);
  keepGeneration(shownToken);
  tiles_ = std::move(back.tiles);
  unders_.clear();
  key_ = back.key;
  haveKey_ = back.haveKey;
  // They are this frame's tiles for eviction.
  for (auto& [pos, tile] : tiles_) tile.used = frame_;
  ++changes_;
  return true;
}

void VXMTileCache::dropWorldRect(const gfx::Rect& world) {
  cancelPending();
  if (!haveKey_ || world.isEmpty()) return;
  if (!world.isFinite()) return dropShown();
  ++changes_;
  const double T = kTileSize;
  // Two device pixels of slack for anti-aliasing and rounding.
  const gfx::Rect g = gfx::Matrix{key_.scale, 0, 0, key_.scale, key_.phaseX, key_.phaseY}.mapRect(world).outset(2, 2);
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const gfx::Rect t = gfx::Rect::XYWH(it->first.first * T, it->first.second * T, T, T);
    it = t.intersects(g) ? tiles_.erase(it) : std::next(it);
  }
}

gfx::Rect VXMTileCache::mendClipWorldRect(const gfx::Rect& world, double slack) const {
  if (!haveKey_ || world.isEmpty() || !world.isFinite()) return gfx::Rect();
  const gfx::Matrix worldToGrid{key_.scale, 0, 0, key_.scale, key_.phaseX, key_.phaseY};
  gfx::Matrix gridToWorld;
  if (!worldToGrid.invert(&gridToWorld)) return gfx::Rect();
  const gfx::Rect g = worldToGrid.mapRect(world).outset(slack, slack);
  return gridToWorld.mapRect(
      gfx::Rect::LTRB(std::floor(g.left), std::floor(g.top), std::ceil(g.right), std::ceil(g.bottom)));
}

int VXMTileCache::mendWorldRect(const gfx::Rect& world, double slack, const DrawBase& drawBase, int threads) {
  cancelPending();
  if (!haveKey_ || world.isEmpty()) return 0;
  if (!world.isFinite()) {
    dropShown();
    return 0;
  }
  ++changes_;
  const double T = kTileSize;
  const gfx::Matrix worldToGrid{key_.scale, 0, 0, key_.scale, key_.phaseX, key_.phaseY};
  gfx::Matrix gridToWorld;
  if (!worldToGrid.invert(&gridToWorld)) return 0;
  const gfx::Rect clip = mendClipWorldRect(world, slack);
  const gfx::Rect g = worldToGrid.mapRect(clip);
  std::vector<std::map<std::pair<int64_t, int64_t>, Tile>::iterator> touched;
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    const gfx::Rect t = gfx::Rect::XYWH(double(it->first.first) * T, double(it->first.second) * T, T, T);
    if (t.intersects(g)) touched.push_back(it);
  }
  // Each tile is drawn again on a surface of its own (on the tile threads);
  // the map is changed afterwards, on this thread.
  std::vector<gfx::ImageRef> images(touched.size());
  tileCacheRunJobs(touched.size(), threads, [&](std::size_t i) {
    const int64_t tx = touched[i]->first.first, ty = touched[i]->first.second;
    const gfx::ImageRef& old = touched[i]->second.image;
    if (!old) return;
    const gfx::Rect t = gfx::Rect::XYWH(double(tx) * T, double(ty) * T, T, T);
    // The clip's whole pixels on the grid, within the tile.
    gfx::Rect part = gfx::Rect::LTRB(std::round(g.left), std::round(g.top), std::round(g.right), std::round(g.bottom));
    gfx::Rect area = clip;
    if (!part.intersect(t) || !area.intersect(gridToWorld.mapRect(t))) {
      images[i] = old;
      return;
    }
    images[i] = drawMend(key_, MendJob{touched[i]->first, old, area, {part.offset(-t.left, -t.top)}}, drawBase);
  });
  int mended = 0;
  for (std::size_t i = 0; i < touched.size(); ++i) {
    if (!images[i]) {
      tiles_.erase(touched[i]);
      continue;
    }
    touched[i]->second.image = std::move(images[i]);
    ++mended;
  }
  mendedTotal_ += uint64_t(mended);
  return mended;
}

bool VXMTileCache::mendJobs(const std::vector<gfx::Rect>& world, double slack, double dropShare, bool afresh,
                            std::vector<MendJob>* jobs) {
  const double T = kTileSize;
  const gfx::Matrix worldToGrid{key_.scale, 0, 0, key_.scale, key_.phaseX, key_.phaseY};
  gfx::Matrix gridToWorld;
  if (!worldToGrid.invert(&gridToWorld)) return false;
  // Each rectangle on the grid, grown by slack and rounded out to whole pixels.
  std::vector<gfx::Rect> grid;
  grid.reserve(world.size());
  for (const gfx::Rect& w : world) {
    if (w.isEmpty()) continue;
    if (!w.isFinite()) {
      dropShown();
      return false;
    }
    const gfx::Rect g = worldToGrid.mapRect(w).outset(slack, slack);
    grid.push_back(gfx::Rect::LTRB(std::floor(g.left), std::floor(g.top), std::ceil(g.right), std::ceil(g.bottom)));
  }
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const gfx::Rect t = gfx::Rect::XYWH(double(it->first.first) * T, double(it->first.second) * T, T, T);
    MendJob job{it->first, it->second.image, gfx::Rect(), {}};
    double covered = 0;
    bool any = false;
    for (const gfx::Rect& g : grid) {
      gfx::Rect part = g;
      if (!part.intersect(t)) continue;
      covered += part.width() * part.height();
      const gfx::Rect w = gridToWorld.mapRect(part);
      job.parts.push_back(part.offset(-t.left, -t.top));
      if (any)
        job.area.join(w);
      else
        job.area = w;
      any = true;
    }
    if (!any) {
      ++it;
      continue;
    }
    if (covered > dropShare * T * T) {
      if (!afresh) {
        it = tiles_.erase(it);
        continue;
      }
      job.old.reset();
    }
    if (job.old || afresh) jobs->push_back(std::move(job));
    ++it;
  }
  return true;
}

int VXMTileCache::mendWorldRects(const std::vector<gfx::Rect>& world, double slack, const DrawBase& drawBase,
                                 int threads, double dropShare) {
  cancelPending();
  if (!haveKey_ || world.empty()) return 0;
  ++changes_;
  std::vector<MendJob> jobs;
  if (!mendJobs(world, slack, dropShare, false, &jobs)) return 0;
  // As mendWorldRect: each tile on a surface of its own, the map changed
  // afterwards; the tiles slowest to draw whole first, as in rasterise.
  const std::vector<std::size_t> order = slowestFirst(jobs);
  std::vector<gfx::ImageRef> images(jobs.size());
  tileCacheRunJobs(jobs.size(), threads, [&](std::size_t k) {
    const std::size_t i = order[k];
    images[i] = drawMend(key_, jobs[i], drawBase);
  });
  return installMended(jobs, images);
}

int VXMTileCache::mendWorldRectsUnder(const std::vector<gfx::Rect>& world, double slack, const DrawBase& drawBase,
                                      const DrawBaseUnder& drawUnder, int threads, double dropShare) {
  cancelPending();
  if (!haveKey_ || world.empty()) return 0;
  ++changes_;
  std::vector<MendJob> jobs;
  if (!mendJobs(world, slack, dropShare, true, &jobs)) return 0;
  const std::vector<std::size_t> order = slowestFirst(jobs);
  std::vector<gfx::ImageRef> images(jobs.size());
  std::vector<UnderDraw> unders(jobs.size());
  std::vector<double> seconds(jobs.size(), -1);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto it = unders_.find(jobs[i].pos);
    if (it != unders_.end()) unders[i].from = &it->second;
  }
  tileCacheRunJobs(jobs.size(), threads, [&](std::size_t k) {
    const std::size_t i = order[k];
    if (jobs[i].old) {
      images[i] = drawMend(key_, jobs[i], drawBase);
      return;
    }
    const double t0 = tileCacheThreadSeconds();
    images[i] = drawTileUnder(key_, jobs[i].pos, drawUnder, unders[i]);
    seconds[i] = tileCacheThreadSeconds() - t0;
  });
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].old) continue;
    if (unders[i].keep.image && images[i])
      unders_[jobs[i].pos] = std::move(unders[i].keep);
    else
      unders_.erase(jobs[i].pos);
    if (unders[i].resumed) ++resumedTotal_;
    // The time of a whole drawing orders the next frame's tiles; one taken
    // up part way says nothing of it.
    if (seconds[i] >= 0 && !unders[i].resumed && costKey_ == key_) cost_[jobs[i].pos] = seconds[i];
  }
  return installMended(jobs, images);
}

int VXMTileCache::installMended(const std::vector<MendJob>& jobs, std::vector<gfx::ImageRef>& images) {
  int mended = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!images[i]) {
      tiles_.erase(jobs[i].pos);
      continue;
    }
    tiles_[jobs[i].pos].image = std::move(images[i]);
    ++mended;
  }
  mendedTotal_ += uint64_t(mended);
  return mended;
}

namespace {

int tileCacheProcessors() {
  static const int cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0 ? int(CPU_COUNT(&set))
                                                                               : int(std::thread::hardware_concurrency());
  }();
  return cores;
}

}  // namespace

int VXMTileCache::usableThreads() { return std::clamp(tileCacheProcessors(), 1, kMaxThreads); }

int VXMTileCache::tileThreads() { return std::clamp(tileCacheProcessors(), 1, kMaxTileThreads); }

void VXMTileCache::lowerThisThread() {
  // The threads it starts inherit this.
  constexpr int kLaterNice = 5;
  setpriority(PRIO_PROCESS, id_t(gettid()), getpriority(PRIO_PROCESS, id_t(gettid())) + kLaterNice);
  tileCacheLowered = true;
}

namespace {

// The cancel flag of the work whose tile this thread draws, while it does.
thread_local const std::atomic<bool>* tileCacheLaterCancelled = nullptr;

}  // namespace

bool VXMTileCache::laterCancelled() { return tileCacheLaterCancelled && tileCacheLaterCancelled->load(); }

struct VXMTileCache::Later {
  Key key;
  std::vector<MendJob> jobs;
  std::vector<gfx::ImageRef> images;
  std::atomic<bool> cancelled{false}, finished{false}, ended{false};
  bool unwaited = false;
  std::function<void()> body;  // held: what the thread will run
  std::thread thread;
};

int VXMTileCache::redrawWorldRectsLater(const std::vector<gfx::Rect>& world, double slack, DrawBase drawBase,
                                        int threads, std::function<void()> done, bool unwaited) {
  cancelPending();
  if (!haveKey_ || world.empty()) return 0;
  ++changes_;
  auto later = std::make_shared<Later>();
  later->unwaited = unwaited;
  // Every touched tile afresh (a share below 0).
  if (!mendJobs(world, slack, -1, true, &later->jobs) || later->jobs.empty()) return 0;
  // The tiles leave the cache now: nothing shows them stale meanwhile.
  for (const MendJob& job : later->jobs) tiles_.erase(job.pos);
  later->key = key_;
  later->images.resize(later->jobs.size());
  Later* L = later.get();
  auto body = [L, threads, drawBase = std::move(drawBase), done = std::move(done)] {
    struct Ended {
      Later* L;
      ~Ended() { L->ended.store(true); }
    } ended{L};
    // Below the caller's threads: the frames the caller draws meanwhile come first.
    lowerThisThread();
    tileCacheRunJobs(L->jobs.size(), threads, [&](std::size_t i) {
      if (L->cancelled.load()) return;
      struct Noted {
        explicit Noted(const std::atomic<bool>* f) { tileCacheLaterCancelled = f; }
        ~Noted() { tileCacheLaterCancelled = nullptr; }
      } noted(&L->cancelled);
      L->images[i] = drawMend(L->key, L->jobs[i], drawBase);
    });
    if (L->cancelled.load()) return;
    L->finished.store(true);
    if (done) done();
  };
  const int count = int(L->jobs.size());
  if (holdLater_) {
    L->body = std::move(body);
  } else {
    try {
      L->thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
      return 0;  // no thread: the tiles are missing, compose draws them
    }
  }
  later_ = std::move(later);
  return count;
}

void VXMTileCache::holdLater(bool hold) {
  holdLater_ = hold;
  if (hold || !later_ || !later_->body) return;
  try {
    later_->thread = std::thread(std::move(later_->body));
  } catch (const std::system_error&) {
    later_.reset();  // no thread: the tiles are missing, compose draws them
  }
  if (later_) later_->body = nullptr;
}

int VXMTileCache::installFinished() {
  if (!later_ || !later_->finished.load()) return 0;
  later_->thread.join();
  std::shared_ptr<Later> L = std::move(later_);
  // Every change of the cache cancels the work first, so its key still holds.
  if (!haveKey_ || !(L->key == key_)) return 0;
  int installed = 0;
  for (std::size_t i = 0; i < L->jobs.size(); ++i) {
    if (!L->images[i]) continue;
    tiles_[L->jobs[i].pos] = {std::move(L->images[i]), frame_};
    ++installed;
  }
  mendedTotal_ += uint64_t(installed);
  return installed;
}

void VXMTileCache::cancelPending() {
  if (!later_) return;
  later_->cancelled.store(true);
  // A held body that never ran holds the work: it goes with it.
  later_->body = nullptr;
  if (later_->thread.joinable()) {
    if (later_->unwaited)
      unwaited_.push_back(later_);
    else
      later_->thread.join();
  }
  later_.reset();
  // Unwaited work that ended is joined as the cache goes on.
  for (auto it = unwaited_.begin(); it != unwaited_.end();) {
    if ((*it)->ended.load()) {
      (*it)->thread.join();
      it = unwaited_.erase(it);
    } else {
      ++it;
    }
  }
}

VXMTileCache::VXMTileCache() = default;
VXMTileCache::~VXMTileCache() {
  cancelPending();
  for (const std::shared_ptr<Later>& L : unwaited_) L->thread.join();
}

void VXMTileCache::dropOutsideWorldRect(const gfx::Rect& world) {
  cancelPending();
  if (!haveKey_) return;
  if (world.isEmpty() || !world.isFinite()) return dropShown();
  ++changes_;
  const double T = kTileSize;
  // The same two device pixels of slack, inwards.
  const gfx::Rect g = gfx::Matrix{key_.scale, 0, 0, key_.scale, key_.phaseX, key_.phaseY}.mapRect(world).outset(-2, -2);
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const gfx::Rect t = gfx::Rect::XYWH(it->first.first * T, it->first.second * T, T, T);
    it = g.contains(t) ? std::next(it) : tiles_.erase(it);
  }
}
