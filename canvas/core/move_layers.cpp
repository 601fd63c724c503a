#include "canvas/core/move_layers.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "gfx/picture.h"
#include "gfx/surface.h"

namespace {

constexpr int64_t kMoveLayerTile = VXMTileCache::kTileSize;

// Whether every pixel of a surface is clear.
bool moveLayerTileClear(gfx::Surface& s) {
  const uint32_t* p = s.pixels();
  const std::size_t stride = s.rowBytes() / 4;
  for (int y = 0; y < s.height(); ++y) {
    const uint32_t* row = p + std::size_t(y) * stride;
    if (std::any_of(row, row + s.width(), [](uint32_t v) { return v != 0; })) return false;
  }
  return true;
}

// Raises a thread of the work to the default policy at the caller's nice
// value, where the system allows (leaving the idle policy or a raised nice
// value may need a raised limit; the work then finishes on the caller's
// threads). Answers whether it runs as the caller's threads do now.
bool moveLayersRaise(int tid) {
  sched_param normal{};
  const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
  const bool policy = sched_setscheduler(tid, SCHED_OTHER, &normal) == 0;
  const bool niced = setpriority(PRIO_PROCESS, id_t(tid), nice) == 0;
  return policy && niced;
}

}  // namespace

bool VXMMoveLayers::start(const Options& options, VXMTileCache::DrawBase under, std::vector<Layer> layers) {
  cancel();
  const gfx::Matrix& m = options.camera;
  gfx::Matrix inverse;
  if (options.width < 1 || options.height < 1 || !m.isScaleTranslate() || !(m.a > 0) || !std::isfinite(m.a) ||
      !std::isfinite(m.e) || !std::isfinite(m.f) || !m.invert(&inverse))
    return false;
  auto w = std::make_unique<Work>();
  w->options = options;
  w->options.margin = std::max(0, options.margin);
  w->inverse = inverse;
  w->under = std::move(under);
  w->layers.push_back({});  // under's place
  for (Layer& l : layers)
    if (l.pic) w->layers.push_back(std::move(l));
  // The tiles each layer is drawn in: the view's, the moving ones' grown by
  // the margin.
  const int64_t T = kMoveLayerTile;
  w->tiles.resize(w->layers.size());
  for (std::size_t i = 0; i < w->layers.size(); ++i) {
    const int64_t g = w->layers[i].moves ? w->options.margin : 0;
    const int64_t x0 = int64_t(std::floor(double(-g) / T)), y0 = int64_t(std::floor(double(-g) / T));
    const int64_t x1 = int64_t(std::ceil(double(options.width + g) / T));
    const int64_t y1 = int64_t(std::ceil(double(options.height + g) / T));
    for (int64_t ty = y0; ty < y1; ++ty)
      for (int64_t tx = x0; tx < x1; ++tx) w->tiles[i].push_back({tx, ty, nullptr});
  }
  // The tiles over the view first, every layer's, then the moving layers'
  // reach beyond it: what a frame at a small offset needs comes first.
  const int64_t vx = int64_t(std::ceil(double(options.width) / T)), vy = int64_t(std::ceil(double(options.height) / T));
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < w->layers.size(); ++i)
      for (std::size_t k = 0; k < w->tiles[i].size(); ++k) {
        const Tile& t = w->tiles[i][k];
        const bool over = t.tx >= 0 && t.ty >= 0 && t.tx < vx && t.ty < vy;
        if (over == (pass == 0)) w->jobs.push_back({i, k});
      }
  Work* W = w.get();
  try {
    W->thread = std::thread([W] { run(W); });
  } catch (const std::system_error&) {
    return false;
  }
  work_ = std::move(w);
  return true;
}

void VXMMoveLayers::drawJob(Work* W, std::size_t j) {
  if (W->options.tileHook) W->options.tileHook();
  const auto [i, k] = W->jobs[j];
  Tile& tile = W->tiles[i][k];
  const int64_t T = kMoveLayerTile;
  auto surface = gfx::Surface::MakeRaster(int(T), int(T));
  if (!surface) {
    W->failed.store(true);
    return;
  }
  gfx::Canvas* c = surface->getCanvas();
  c->setMatrix(gfx::Matrix::Translate(-double(tile.tx * T), -double(tile.ty * T)) * W->options.camera);
  const gfx::Rect area =
      W->inverse.mapRect(gfx::Rect::XYWH(double(tile.tx * T), double(tile.ty * T), double(T), double(T)));
  if (i == 0) {
    W->under(c, area);
  } else {
    // What opaque fills drawn later hide (over the whole tile, or block by
    // block) is passed over: the same pixels (the tile is the clip).
    W->layers[i].pic->playbackCovered(c, area);
    if (moveLayerTileClear(*surface)) return;
    if (W->kept.fetch_add(T * T) + T * T > int64_t(W->options.budgetPixels)) {
      W->failed.store(true);
      return;
    }
  }
  tile.image = surface->makeImageSnapshot();
  if (!tile.image) W->failed.store(true);
}

void VXMMoveLayers::take(Work* W, bool slow) {
  const int tid = int(gettid());
  if (slow) {
    // A thread of the work ahead of need: known while it takes jobs, so
    // that hurry can raise it; one that starts after hurry raises itself.
    std::lock_guard<std::mutex> lock(W->threadsMutex);
    W->tids.push_back(tid);
    if (W->hurried) moveLayersRaise(tid);
  }
  // Once it is done it is forgotten (its id may go to another thread).
  struct Leave {
    Work* W;
    int tid;
    bool slow;
    ~Leave() {
      if (!slow) return;
      std::lock_guard<std::mutex> lock(W->threadsMutex);
      W->tids.erase(std::remove(W->tids.begin(), W->tids.end(), tid), W->tids.end());
    }
  } leave{W, tid, slow};
  for (std::size_t j; (j = W->next.fetch_add(1)) < W->jobs.size();) {
    if (W->cancelled.load() || W->failed.load()) return;
    if (!W->only.load() || neededAt(*W, j, W->onlyX, W->onlyY)) drawJob(W, j);
    // Counting the last job over finishes the work, on whichever thread
    // drew it: nothing more is stored after the count.
    const std::size_t counted = W->done.fetch_add(1) + 1;
    if (W->options.overHook) W->options.overHook(counted, W->jobs.size());
  }
}

void VXMMoveLayers::run(Work* W) {
  // Work ahead of need, while the user drags: it runs only on processors
  // the other threads leave idle (the threads it starts inherit this), so
  // the drag's frames never wait on it; else below the caller's priority.
  sched_param idle{};
  if (!W->options.idle || pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) != 0)
    VXMTileCache::lowerThisThread();
  // As many threads as a frame's tiles take: the layers of a whole drawing
  // at 3840 x 2160 are a third of a second of drawing, which eight threads
  // did not finish within the model's command after a Select All.
  const std::size_t n = std::size_t(std::clamp(W->options.threads, 1, VXMTileCache::kMaxTileThreads));
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < n; ++k) {
    try {
      workers.emplace_back([W] { take(W, true); });
    } catch (const std::system_error&) {
      break;  // fewer threads: this one does the rest
    }
  }
  take(W, true);
  for (std::thread& t : workers) t.join();
  // Cancelled work frees what it drew at once: nothing will compose it
  // (but a compose ahead already reading the tiles: they go with the work).
  if (W->cancelled.load() && !W->ahead.load())
    for (auto& layer : W->tiles)
      for (Tile& t : layer) t.image.reset();
  W->ended.store(true);
}

bool VXMMoveLayers::neededAt(const Work& W, std::size_t j, double rx, double ry) {
  const auto [i, k] = W.jobs[j];
  if (!W.layers[i].moves) return true;
  const Tile& t = W.tiles[i][k];
  const double T = double(kMoveLayerTile);
  const gfx::Rect at = gfx::Rect::XYWH(double(t.tx) * T + rx, double(t.ty) * T + ry, T, T);
  return at.intersects(gfx::Rect::WH(W.options.width, W.options.height));
}

bool VXMMoveLayers::hasten(double dx, double dy) {
  if (!work_ || !reaches(dx, dy)) return false;
  Work* W = work_.get();
  if (W->failed.load()) return false;
  if (over(*W)) return covers(dx, dy);
  std::size_t raised = 0;
  {
    std::lock_guard<std::mutex> lock(W->threadsMutex);
    if (W->hurried) return true;
    W->hurried = true;
    // From now on only the tiles a frame at this offset shows are drawn.
    W->onlyX = std::round(dx), W->onlyY = std::round(dy);
    W->only.store(true);
    for (int tid : W->tids) raised += moveLayersRaise(tid);
  }
  // Helpers at the caller's priority in place of the threads that could
  // not be raised (they would take turns with raised ones).
  const std::size_t n = std::size_t(std::clamp(W->options.threads, 1, VXMTileCache::kMaxTileThreads));
  for (std::size_t k = raised; k < n && W->next.load() < W->jobs.size(); ++k) {
    try {
      ++W->helpersLive;
      W->helpers.emplace_back([W] {
        take(W, false);
        --W->helpersLive;
      });
    } catch (const std::system_error&) {
      --W->helpersLive;
      break;
    }
  }
  return true;
}

bool VXMMoveLayers::finish() {
  if (!work_) return false;
  Work* W = work_.get();
  if (W->hurried) {
    take(W, false);  // this thread too
    for (std::thread& t : W->helpers) t.join();
    W->helpers.clear();
  }
  // The tiles still drawn by the work's own threads.
  while (W->done.load() < W->jobs.size() && !W->failed.load() && !W->cancelled.load())
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  return over(*W) && (!W->only.load() || reaches(W->onlyX, W->onlyY));
}

bool VXMMoveLayers::hurry(double dx, double dy) { return hasten(dx, dy) && finish() && covers(dx, dy); }

void VXMMoveLayers::cancel() {
  reap();
  if (!work_) return;
  Work* W = work_.get();
  W->cancelled.store(true);
  {
    // Its threads finish the tiles they hold at the caller's priority: on
    // processors kept busy by others, idle ones might wait long for them.
    std::lock_guard<std::mutex> lock(W->threadsMutex);
    W->hurried = true;
    for (int tid : W->tids) moveLayersRaise(tid);
  }
  cancelled_.push_back(std::move(work_));
}

void VXMMoveLayers::reap() {
  for (auto it = cancelled_.begin(); it != cancelled_.end();) {
    if (!(*it)->ended.load() || (*it)->helpersLive.load() > 0) {
      ++it;
      continue;
    }
    joinAll(**it);
    it = cancelled_.erase(it);
  }
}

void VXMMoveLayers::joinAll(Work& w) {
  if (w.thread.joinable()) w.thread.join();
  for (std::thread& t : w.helpers)
    if (t.joinable()) t.join();
}

std::size_t VXMMoveLayers::cancelledRunning() {
  reap();
  return cancelled_.size();
}

void VXMMoveLayers::awaitCancelled() {
  for (auto& w : cancelled_) joinAll(*w);
  cancelled_.clear();
}

VXMMoveLayers::~VXMMoveLayers() {
  cancel();
  awaitCancelled();
}

bool VXMMoveLayers::reaches(double dx, double dy) const { return work_ && reachesAt(*work_, dx, dy); }

bool VXMMoveLayers::reachesAt(const Work& W, double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const double rx = std::round(dx), ry = std::round(dy), T = double(kMoveLayerTile);
  // Hurried, the work drew only what that offset shows.
  if (W.only.load() && (rx != W.onlyX || ry != W.onlyY)) return false;
  for (std::size_t i = 0; i < W.layers.size(); ++i) {
    if (!W.layers[i].moves || W.tiles[i].empty()) continue;
    const Tile &first = W.tiles[i].front(), &last = W.tiles[i].back();
    if (double(first.tx) * T + rx > 0 || double(first.ty) * T + ry > 0 ||
        double(last.tx + 1) * T + rx < W.options.width || double(last.ty + 1) * T + ry < W.options.height)
      return false;
  }
  return true;
}

bool VXMMoveLayers::compose(gfx::Canvas* canvas, double dx, double dy, bool duplicate) const {
  if (!canvas || !covers(dx, dy)) return false;
  const std::shared_ptr<const VXMLaidLayers> laid = laidOf(*work_, dx, dy, duplicate);
  if (!laid) return false;
  canvas->save();
  canvas->resetMatrix();
  laid->layRows(canvas, 0, laid->height_);
  canvas->restore();
  return true;
}

std::shared_ptr<const VXMLaidLayers> VXMMoveLayers::laidAt(double dx, double dy, bool duplicate) const {
  if (!work_) return nullptr;
  return laidOf(*work_, dx, dy, duplicate);
}

std::shared_ptr<const VXMLaidLayers> VXMMoveLayers::laidOf(const Work& W, double dx, double dy, bool duplicate) {
  if (!over(W) || !reachesAt(W, dx, dy)) return nullptr;
  auto laid = std::make_shared<VXMLaidLayers>();
  laid->width_ = W.options.width, laid->height_ = W.options.height;
  laid->rx_ = std::round(dx), laid->ry_ = std::round(dy);
  laid->duplicate_ = duplicate;
  laid->moves_.reserve(W.layers.size());
  for (const Layer& l : W.layers) laid->moves_.push_back(l.moves);
  // Every tile is in once the work is over: the copies share their images.
  laid->tiles_ = W.tiles;
  return laid;
}

void VXMLaidLayers::layRows(gfx::Canvas* canvas, int top, int bottom) const {
  const double T = double(kMoveLayerTile);
  // Rows top to bottom of the view, drawn with top at the canvas's origin.
  const gfx::Rect rows = gfx::Rect::LTRB(0, top, width_, bottom);
  gfx::Paint copy;
  copy.setBlendMode(gfx::BlendMode::Src);
  auto lay = [&](std::size_t i, double ox, double oy) {
    for (const Tile& t : tiles_[i]) {
      if (!t.image) continue;
      const gfx::Rect at = gfx::Rect::XYWH(double(t.tx) * T + ox, double(t.ty) * T + oy, T, T);
      if (!at.intersects(rows)) continue;
      canvas->drawImage(t.image, at.left, at.top - top, {}, i == 0 ? &copy : nullptr);
    }
  };
  canvas->clipRect(rows.offset(0, -top), false);
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    if (!moves_[i]) {
      lay(i, 0, 0);
      continue;
    }
    if (duplicate_) lay(i, 0, 0);
    lay(i, rx_, ry_);
  }
}

bool VXMLaidLayers::lay(uint32_t* pixels, std::size_t stride, int threads) const {
  const int w = width_, h = height_;
  if (!pixels || stride < std::size_t(w) || w < 1 || h < 1) return false;
  // Bands of whole rows, each on a canvas of its own over the same pixels:
  // the tiles land on whole pixels, so the bands' edges change nothing. The
  // lowest layer is copied over every pixel, so what they held before is
  // not read.
  const int n = std::clamp(threads, 1, VXMTileCache::kMaxThreads);
  const int bands = n == 1 ? 1 : std::min(h, 2 * n);
  std::atomic<bool> ok{true};
  VXMTileCache::runJobs(std::size_t(bands), n, [&](std::size_t b) {
    const int top = int(int64_t(h) * int64_t(b) / bands), bottom = int(int64_t(h) * int64_t(b + 1) / bands);
    auto surface = gfx::Surface::MakeRasterDirect(w, bottom - top, pixels + std::size_t(top) * stride, stride * 4);
    if (!surface) {
      ok = false;
      return;
    }
    gfx::Canvas* c = surface->getCanvas();
    c->save();
    layRows(c, top, bottom);
    c->restore();
    surface->pixels();  // complete up to the last draw
  });
  return ok.load();
}

gfx::ImageRef VXMLaidLayers::image(int threads) const {
  std::vector<uint32_t> pixels(std::size_t(width_) * std::size_t(height_));
  if (!lay(pixels.data(), std::size_t(width_), threads)) return nullptr;
  return gfx::Image::MakeRaster(width_, height_, std::move(pixels));
}

gfx::ImageRef VXMMoveLayers::composeImage(double dx, double dy, bool duplicate, int threads) const {
  if (!work_) return nullptr;
  const Work& W = *work_;
  if (W.ahead.load() && W.aheadX == dx && W.aheadY == dy && W.aheadDuplicate == duplicate &&
      W.aheadThreads == threads) {
    while (!W.aheadDone.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    return W.aheadImage;
  }
  if (!covers(dx, dy)) return nullptr;
  return composeOf(W, dx, dy, duplicate, threads);
}

bool VXMMoveLayers::composeAhead(double dx, double dy, bool duplicate, int threads) {
  reap();
  if (!work_) return false;
  Work* W = work_.get();
  if (W->ahead.load() || W->failed.load() || !reaches(dx, dy)) return false;
  const bool finished = over(*W);
  {
    std::lock_guard<std::mutex> lock(W->threadsMutex);
    // Hurried for another offset, or not at all: the tiles it needs may never be drawn.
    if (!finished && !(W->hurried && W->only.load() && W->onlyX == std::round(dx) && W->onlyY == std::round(dy)))
      return false;
  }
  W->aheadX = dx, W->aheadY = dy;
  W->aheadDuplicate = duplicate;
  W->aheadThreads = threads;
  W->ahead.store(true);
  try {
    ++W->helpersLive;
    // A helper: finish and cancel join it, and cancelled work is reaped only after it.
    W->helpers.emplace_back([W] {
      take(W, false);  // what is left (nothing once finished)
      while (W->done.load() < W->jobs.size() && !W->failed.load() && !W->cancelled.load())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (over(*W) && !W->cancelled.load())
        W->aheadImage = composeOf(*W, W->aheadX, W->aheadY, W->aheadDuplicate, W->aheadThreads);
      W->aheadDone.store(true);
      --W->helpersLive;
    });
  } catch (const std::system_error&) {
    --W->helpersLive;
    W->ahead.store(false);
    return false;
  }
  return true;
}

gfx::ImageRef VXMMoveLayers::composeOf(const Work& W, double dx, double dy, bool duplicate, int threads) {
  const std::shared_ptr<const VXMLaidLayers> laid = laidOf(W, dx, dy, duplicate);
  return laid ? laid->image(threads) : nullptr;
}

std::size_t VXMMoveLayers::keptTiles() const {
  if (!finished()) return 0;
  std::size_t n = 0;
  for (const auto& layer : work_->tiles)
    for (const Tile& t : layer) n += t.image != nullptr;
  return n;
}
