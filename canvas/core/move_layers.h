// The layers of a move drawn off the main thread while its ghost is dragged,
// so that its commit can show the moved state at once: the paper with what
// lies below the moving content, then, in paint order, pictures that stay
// and pictures that move. Each is rasterised for one camera in tiles of the
// view's device pixels on a thread of its own (with the tile threads under
// it, on processors that would idle); clear tiles of the upper layers are not
// kept. compose lays them with the moving ones shifted by whole device
// pixels. hurry finishes them at the caller's priority when they are wanted
// before they are done. Cancelling does not wait: a cancelled work ends on
// its own after the tiles it is drawing (the destructor waits for it). Plain
// C++; the drawing reads only what it is handed (finished pictures, copies).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "canvas/core/tile_cache.h"
#include "gfx/canvas.h"
#include "gfx/image.h"

// A move's layers composed at one offset, held apart from the work that drew
// them (VXMMoveLayers::laidAt): its finished tiles shared, no pixel copied,
// so that a frame can be laid from them whatever becomes of the work
// afterwards (cancelled, started again, destroyed). Immutable; may be laid
// on any thread.
class VXMLaidLayers {
 public:
  struct Tile {
    int64_t tx = 0, ty = 0;
    gfx::ImageRef image;  // null: clear (or not drawn)
  };
  int width() const { return width_; }
  int height() const { return height_; }
  // Writes every pixel of a raster of the view's size (stride: pixels from
  // one row to the next) with the frame, in bands of rows on up to threads
  // threads: the pixels VXMMoveLayers::composeImage makes at that offset.
  // False when a band's canvas could not be made.
  bool lay(uint32_t* pixels, std::size_t stride, int threads) const;
  // The same laid into an image of its own (null when that fails).
  gfx::ImageRef image(int threads) const;

 private:
  friend class VXMMoveLayers;
  // Lays view rows [top, bottom) into canvas (device pixels, the row top at
  // its origin), clipped to them.
  void layRows(gfx::Canvas* canvas, int top, int bottom) const;
  int width_ = 0, height_ = 0;
  double rx_ = 0, ry_ = 0;  // the moving layers' offset, whole pixels
  bool duplicate_ = false;
  // In paint order, the lowest (opaque, over every pixel of the view) first.
  std::vector<bool> moves_;
  std::vector<std::vector<Tile>> tiles_;
};

class VXMMoveLayers {
  using Tile = VXMLaidLayers::Tile;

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
    // tests: called on the drawing threads after each job is counted over,
    // with the count and the number of jobs
    std::function<void(std::size_t over, std::size_t of)> overHook;
  };
  // Starts drawing: under (the lowest layer, opaque: paper and what lies
  // below) over the view, then each layer in order. False when nothing was
  // started (no thread, or an empty view).
  bool start(const Options& options, VXMTileCache::DrawBase under, std::vector<Layer> layers);
  // Every tile drawn (the work is over and can be composed).
  bool finished() const { return work_ && over(*work_); }
  // The work ran past its budget, or could not make a surface.
  bool failed() const { return work_ && work_->failed.load(); }
  bool running() const { return work_ && !over(*work_) && !work_->failed.load(); }
  // Tiles drawn so far, and of how many (0 of 0 without work).
  std::size_t tilesDone() const { return work_ ? work_->done.load() : 0; }
  std::size_t tilesTotal() const { return work_ ? work_->jobs.size() : 0; }
  // Finishes the work now for a frame at device offset (dx, dy), on the
  // calling thread and as many more at its priority, with the threads
  // already drawing raised to it where the system allows: tiles of the
  // moving layers that such a frame does not show are passed over, and the
  // work then covers that offset only. Answers covers(dx, dy); false at
  // once when the layers do not reach that far.
  bool hurry(double dx, double dy);
  // hurry in two steps, so that the caller can do other work meanwhile:
  // hasten raises the work's threads (and starts helpers) for the offset
  // (false, changing nothing, where hurry would fail at once); finish then
  // draws what is left on the calling thread too and waits, answering
  // whether the work covers that offset.
  bool hasten(double dx, double dy);
  bool finish();
  // Hurried for one offset: the work covers no other.
  bool hurried() const { return work_ && work_->only.load(); }
  // Stops the work without waiting: its threads, raised as hurry raises
  // them, end after the tiles they are drawing and free what they drew.
  void cancel();
  // Waits until the threads of cancelled work have ended (tests, closing).
  void awaitCancelled();
  // Cancelled work whose threads have not ended yet.
  std::size_t cancelledRunning();
  // Whether the moving layers reach over the view at device offset (dx, dy)
  // (the work need not be finished).
  bool reaches(double dx, double dy) const;
  // Whether compose covers the view at (dx, dy): finished, and reaches.
  bool covers(double dx, double dy) const { return finished() && reaches(dx, dy); }
  // Lays the layers over canvas (device pixels, identity matrix): the
  // moving ones shifted by (dx, dy), rounded to whole pixels, and with
  // duplicate also in place first (copies moved, originals kept). False,
  // drawing nothing, unless covers(dx, dy).
  bool compose(gfx::Canvas* canvas, double dx, double dy, bool duplicate) const;
  // The same laid into an image of the view, in bands of rows on up to
  // threads threads (the same pixels); null unless covers(dx, dy). After
  // composeAhead with the same offset and duplicate it waits for that image
  // instead.
  gfx::ImageRef composeImage(double dx, double dy, bool duplicate, int threads) const;
  // What compose lays at (dx, dy), to be laid later (VXMLaidLayers::lay); null unless
  // covers(dx, dy).
  std::shared_ptr<const VXMLaidLayers> laidAt(double dx, double dy, bool duplicate) const;
  // Starts composeImage(dx, dy, duplicate, threads) on a thread of its own
  // at the caller's priority, once every tile is drawn (drawing what is left
  // meanwhile, when hurried for that offset), so that the caller can do
  // other work meanwhile. False, starting nothing, unless the work is
  // finished and covers (dx, dy) or is hurried for it.
  bool composeAhead(double dx, double dy, bool duplicate, int threads);
  // Tiles kept once finished (tests, memory).
  std::size_t keptTiles() const;

  VXMMoveLayers() = default;
  VXMMoveLayers(const VXMMoveLayers&) = delete;
  VXMMoveLayers& operator=(const VXMMoveLayers&) = delete;
  ~VXMMoveLayers();

 private:
  struct Work {
    Options options;
    gfx::Matrix inverse;  // device to world
    VXMTileCache::DrawBase under;
    std::vector<Layer> layers;                  // index 0 is under's place
    std::vector<std::vector<Tile>> tiles;       // per layer
    std::vector<std::pair<std::size_t, std::size_t>> jobs;  // (layer, tile), drawn in this order
    std::atomic<std::size_t> next{0};  // the next job to take
    // Jobs over (drawn, or clear): the work is finished the moment the last
    // one is counted (a job that fails sets failed before it is counted).
    std::atomic<std::size_t> done{0};
    std::atomic<bool> cancelled{false}, failed{false};
    std::atomic<bool> ended{false};  // every thread of run has returned
    std::atomic<int64_t> kept{0};    // pixels of the upper layers' kept tiles
    std::mutex threadsMutex;
    std::vector<int> tids;  // the threads run started (to raise them)
    bool hurried = false;   // under threadsMutex
    std::vector<std::thread> helpers;  // started by hasten (the owner's thread only)
    std::atomic<int> helpersLive{0};
    // Hurried for one offset (set under threadsMutex before only).
    std::atomic<bool> only{false};
    double onlyX = 0, onlyY = 0;
    // composeAhead's frame (set before its thread starts), and the image
    // once aheadDone (null when it could not be composed).
    std::atomic<bool> ahead{false};  // its tiles are read until aheadDone
    bool aheadDuplicate = false;
    double aheadX = 0, aheadY = 0;
    int aheadThreads = 1;
    gfx::ImageRef aheadImage;
    std::atomic<bool> aheadDone{false};
    std::thread thread;
  };
  // Every job counted over, none failed.
  static bool over(const Work& w) { return w.done.load() == w.jobs.size() && !w.failed.load(); }
  static void run(Work* w);
  // Takes jobs until none is left; slow: a thread of run, below the caller.
  static void take(Work* w, bool slow);
  static void drawJob(Work* w, std::size_t j);
  // Whether a frame at whole device offset (rx, ry) shows job j's tile.
  static bool neededAt(const Work& w, std::size_t j, double rx, double ry);
  static bool reachesAt(const Work& w, double dx, double dy);
  // The work's tiles as laid at (dx, dy): null unless it is over and reaches that far.
  static std::shared_ptr<const VXMLaidLayers> laidOf(const Work& w, double dx, double dy, bool duplicate);
  static gfx::ImageRef composeOf(const Work& w, double dx, double dy, bool duplicate, int threads);
  void reap();
  static void joinAll(Work& w);
  std::unique_ptr<Work> work_;
  std::vector<std::unique_ptr<Work>> cancelled_;
};
