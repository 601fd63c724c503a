// The layers of a move drawn off the main thread while its ghost is dragged,
// so that its commit can show the moved state at once: the paper with what
// lies below the moving content, then, in paint order, pictures that stay
// and pictures that move. Each is rasterised for one camera in tiles of the
// view's device pixels on a thread of its own (with the tile threads under
// it, on processors that would idle); clear tiles of the upper layers are not
// kept. compose lays them with the moving ones shifted by whole device
// pixels. Plain C++; the drawing reads only what it is handed (finished
// pictures, copies).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "canvas/core/tile_cache.h"
#include "gfx/canvas.h"
#include "gfx/image.h"

class VXMMoveLayers {
 public:
  struct Layer {
    gfx::PictureRef pic;
    bool moves = false;
  };
  struct Options {
    int width = 0, height = 0;  // the view's device pixels
    gfx::Matrix camera;         // world to device
    // Device pixels the moving layers reach beyond each side of the view:
    // offsets up to that are composed.
    int margin = 0;
    // Pixels the upper layers' kept tiles may hold; past it the work fails.
    double budgetPixels = 0;
    int threads = 1;
    // The drawing threads run only where the processors would idle (else
    // below the caller's priority, as the tile cache's later work does).
    bool idle = true;
    std::function<void()> tileHook;  // tests: called on the drawing threads before each tile
  };
  // Starts drawing: under (the lowest layer, opaque: paper and what lies
  // below) over the view, then each layer in order. False when nothing was
  // started (no thread, or an empty view).
  bool start(const Options& options, VXMTileCache::DrawBase under, std::vector<Layer> layers);
  // Every tile drawn (the work is over and can be composed).
  bool finished() const { return work_ && work_->finished.load(); }
  // The work ran past its budget, or could not make a surface.
  bool failed() const { return work_ && work_->failed.load(); }
  bool running() const { return work_ && !work_->finished.load() && !work_->failed.load(); }
  // Stops the work and waits for its threads.
  void cancel();
  // Whether compose covers the view with the moving layers at device offset
  // (dx, dy): finished, and the offset within the margin.
  bool covers(double dx, double dy) const;
  // Lays the layers over canvas (device pixels, identity matrix): the
  // moving ones shifted by (dx, dy), rounded to whole pixels, and with
  // duplicate also in place first (copies moved, originals kept). False,
  // drawing nothing, unless covers(dx, dy).
  bool compose(gfx::Canvas* canvas, double dx, double dy, bool duplicate) const;
  // Tiles kept once finished (tests, memory).
  std::size_t keptTiles() const;

  VXMMoveLayers() = default;
  VXMMoveLayers(const VXMMoveLayers&) = delete;
  VXMMoveLayers& operator=(const VXMMoveLayers&) = delete;
  ~VXMMoveLayers() { cancel(); }

 private:
  struct Tile {
    int64_t tx = 0, ty = 0;
    gfx::ImageRef image;  // null: clear (or not drawn)
  };
  struct Work {
    Options options;
    VXMTileCache::DrawBase under;
    std::vector<Layer> layers;                  // index 0 is under's place
    std::vector<std::vector<Tile>> tiles;       // per layer
    std::atomic<bool> cancelled{false}, finished{false}, failed{false};
    std::atomic<int64_t> kept{0};  // pixels of the upper layers' kept tiles
    std::thread thread;
  };
  static void run(Work* w);
  std::unique_ptr<Work> work_;
};
