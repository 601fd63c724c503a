#include "canvas/core/move_layers.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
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

}  // namespace

bool VXMMoveLayers::start(const Options& options, VXMTileCache::DrawBase under, std::vector<Layer> layers) {
  cancel();
  const gfx::Matrix& m = options.camera;
  if (options.width < 1 || options.height < 1 || !m.isScaleTranslate() || !(m.a > 0) || !std::isfinite(m.a) ||
      !std::isfinite(m.e) || !std::isfinite(m.f))
    return false;
  auto w = std::make_unique<Work>();
  w->options = options;
  w->options.margin = std::max(0, options.margin);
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
  Work* W = w.get();
  try {
    W->thread = std::thread([W] { run(W); });
  } catch (const std::system_error&) {
    return false;
  }
  work_ = std::move(w);
  return true;
}

void VXMMoveLayers::run(Work* W) {
  // Work ahead of need, while the user drags: it runs only on processors
  // the other threads leave idle (the threads it starts inherit this), so
  // the drag's frames never wait on it; else below the caller's priority.
  sched_param idle{};
  if (!W->options.idle || pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) != 0)
    VXMTileCache::lowerThisThread();
  std::vector<std::pair<std::size_t, std::size_t>> jobs;  // (layer, tile)
  for (std::size_t i = 0; i < W->tiles.size(); ++i)
    for (std::size_t k = 0; k < W->tiles[i].size(); ++k) jobs.push_back({i, k});
  const gfx::Matrix& M = W->options.camera;
  gfx::Matrix inv;
  if (!M.invert(&inv)) {
    W->failed.store(true);
    return;
  }
  const int64_t T = kMoveLayerTile;
  VXMTileCache::runJobs(jobs.size(), W->options.threads, [&](std::size_t j) {
    if (W->cancelled.load() || W->failed.load()) return;
    if (W->options.tileHook) W->options.tileHook();
    const auto [i, k] = jobs[j];
    Tile& tile = W->tiles[i][k];
    auto surface = gfx::Surface::MakeRaster(int(T), int(T));
    if (!surface) {
      W->failed.store(true);
      return;
    }
    gfx::Canvas* c = surface->getCanvas();
    c->setMatrix(gfx::Matrix::Translate(-double(tile.tx * T), -double(tile.ty * T)) * M);
    const gfx::Rect area = inv.mapRect(gfx::Rect::XYWH(double(tile.tx * T), double(tile.ty * T), double(T), double(T)));
    if (i == 0) {
      W->under(c, area);
    } else {
      W->layers[i].pic->playback(c, area);
      if (moveLayerTileClear(*surface)) return;
      if (W->kept.fetch_add(T * T) + T * T > int64_t(W->options.budgetPixels)) {
        W->failed.store(true);
        return;
      }
    }
    tile.image = surface->makeImageSnapshot();
    if (!tile.image) W->failed.store(true);
  });
  if (!W->cancelled.load() && !W->failed.load()) W->finished.store(true);
}

void VXMMoveLayers::cancel() {
  if (!work_) return;
  work_->cancelled.store(true);
  if (work_->thread.joinable()) work_->thread.join();
  work_.reset();
}

bool VXMMoveLayers::covers(double dx, double dy) const {
  if (!finished() || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  const Work& W = *work_;
  const double rx = std::round(dx), ry = std::round(dy), T = double(kMoveLayerTile);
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
  const Work& W = *work_;
  const double rx = std::round(dx), ry = std::round(dy), T = double(kMoveLayerTile);
  const gfx::Rect view = gfx::Rect::WH(W.options.width, W.options.height);
  gfx::Paint copy;
  copy.setBlendMode(gfx::BlendMode::Src);
  auto lay = [&](std::size_t i, double ox, double oy) {
    for (const Tile& t : W.tiles[i]) {
      if (!t.image) continue;
      const gfx::Rect at = gfx::Rect::XYWH(double(t.tx) * T + ox, double(t.ty) * T + oy, T, T);
      if (!at.intersects(view)) continue;
      canvas->drawImage(t.image, at.left, at.top, {}, i == 0 ? &copy : nullptr);
    }
  };
  canvas->save();
  canvas->resetMatrix();
  canvas->clipRect(view, false);
  for (std::size_t i = 0; i < W.layers.size(); ++i) {
    if (!W.layers[i].moves) {
      lay(i, 0, 0);
      continue;
    }
    if (duplicate) lay(i, 0, 0);
    lay(i, rx, ry);
  }
  canvas->restore();
  return true;
}

std::size_t VXMMoveLayers::keptTiles() const {
  if (!finished()) return 0;
  std::size_t n = 0;
  for (const auto& layer : work_->tiles)
    for (const Tile& t : layer) n += t.image != nullptr;
  return n;
}
