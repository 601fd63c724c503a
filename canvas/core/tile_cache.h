// Device-pixel tiles of the frame's base layer (background, page paper and the
// replayed document picture), so that the CPU road rasterises each pixel once
// per camera scale and sub-pixel phase: a pan by whole device pixels composes
// cached tiles and rasterises only the newly exposed ones.
//
// Tiles are keyed by the camera scale and the fractional part of its
// translation; the integer part only moves them. They are dropped with the
// document (dropAll) or, after an edit with a known dirty rectangle, only
// where the edit landed (dropWorldRect), and those reaching beyond the area
// the edit's region is known in (dropOutsideWorldRect). During a zoom gesture tiles of the
// previous key may be drawn scaled when they cover the whole drawable; the
// settle pass draws them again at the new key. Holes the old tiles leave
// (zooming out) are filled with tiles of the old key while that stays cheap.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/image.h"
#include "gfx/surface.h"

class VXMTileCache {
 public:
  static constexpr int kTileSize = 256;

  // Draws the base layer of the world into a tile canvas already set up with
  // the world-to-tile matrix; area is the tile's world rectangle.
  using DrawBase = std::function<void(gfx::Canvas*, const gfx::Rect& area)>;

  struct Stats {
    int drawn = 0;        // tiles composed into the last frame
    int rasterised = 0;   // of which were rasterised in the last frame
    bool scaled = false;  // the last frame drew tiles of another scale
  };

  // Composes the base layer for camera (a scale-and-translate matrix) into the
  // device canvas of width x height. allowScaled: a zoom gesture is running.
  // Answers false (drawing nothing) when the camera is not a finite positive
  // scale-and-translate. threads above 1 (at most kMaxTileThreads) draws the tiles
  // the frame lacks on that many threads at once: drawBase must then be safe
  // to call from several threads (a replay of a finished picture is).
  // target, when given, is the surface device draws into, with no layer
  // open on it: the tiles are then copied into its pixels on the threads.
  bool compose(gfx::Canvas* device, int width, int height, const gfx::Matrix& camera, bool allowScaled,
               const DrawBase& drawBase, int threads = 1, gfx::Surface* target = nullptr);
  static constexpr int kMaxThreads = 8;
  // Tiles drawn at once: a frame after an edit that reaches most of the view
  // (a group of shapes spread over the page) draws all its tiles afresh, 16
  // of them for a page at 1920 x 1080, each on a thread of its own.
  static constexpr int kMaxTileThreads = 16;
  // Runs job(0 … count - 1) on up to threads threads (at most kMaxThreads,
  // the calling one among them), each taking the next index until none is
  // left: the tiles' threads, for other work cut into parts.
  static void runJobs(std::size_t count, int threads, const std::function<void(std::size_t)>& job);
  // The threads work cut into parts may use: the processors this process may
  // run on (not those of the machine: more threads than that only take
  // turns), from 1 to kMaxThreads. Asked once: the library reads the count
  // of online processors from /sys on every call, a few percent of a frame.
  static int usableThreads();
  // The same up to kMaxTileThreads: the threads tiles are drawn on.
  static int tileThreads();
  // Puts the calling thread (and the threads it starts later) below the
  // priority of the caller's others: for work a frame must not wait on.
  static void lowerThisThread();

  // The device rectangle (whole tiles) compose will cover for this camera,
  // mapped back to world units: what the document picture must cover.
  static gfx::Rect tiledWorldRect(int width, int height, const gfx::Matrix& camera);

  // Drops every tile, the kept generation too.
  void dropAll();
  // Drops the shown tiles only.
  void dropShown();
  // Keeps the tiles of the last frame (and the key) as the other generation,
  // for token (0 keeps none), in place of the one kept before.
  void keepGeneration(uint64_t token);
  // When the kept generation is that of token (not 0): shows its tiles and
  // keeps the shown ones as the other generation for shownToken (0: none).
  bool swapGeneration(uint64_t token, uint64_t shownToken);
  uint64_t keptToken() const { return kept_.token; }
  std::size_t keptTileCount() const { return kept_.tiles.size(); }
  // Raised by every change of the shown tiles but drawing the ones a frame
  // lacks: drops, mends, a new key, a swap.
  uint64_t changeCount() const { return changes_; }
  // Drops the tiles of the current key that touch a world rectangle.
  void dropWorldRect(const gfx::Rect& world);
  // Redraws, in the cached tiles of the current key, the device pixels a world
  // rectangle covers: in each such tile, that rectangle (grown by `slack`
  // device pixels) takes the pixels of the tile drawn afresh and the rest of
  // it is kept. The tile is drawn unclipped (culled to the rectangle) and only
  // the rectangle's pixels are copied over: a clip inside the tile would change
  // the anti-aliasing of the edges where it runs by a level or two.
  // Answers how many tiles were mended. threads: as for compose.
  int mendWorldRect(const gfx::Rect& world, double slack, const DrawBase& drawBase, int threads = 1);
  // The same for the union of many world rectangles (the boxes of many
  // edited elements): each cached tile they touch takes, in those of them it
  // meets, the pixels of the tile drawn afresh, or, where they cover more than dropShare
  // of it, dropped to be drawn afresh. Answers how many tiles were mended.
  int mendWorldRects(const std::vector<gfx::Rect>& world, double slack, const DrawBase& drawBase, int threads,
                     double dropShare);
  // A tile's pixels as its drawing left them part way (where the document's
  // calls below an edited element end), kept to take its drawing up there
  // at the next such edit: token tells what the calls before at were.
  struct Under {
    uint64_t token = 0;
    uint32_t at = 0;
    gfx::ImageRef image;
  };
  // One tile drawn through a DrawBaseUnder: what was kept of it (null:
  // nothing), the surface it is drawn on, and what to keep of it (no image:
  // nothing); resumed: the drawing was taken up from `from`.
  struct UnderDraw {
    const Under* from = nullptr;
    gfx::Surface* surface = nullptr;
    Under keep;
    bool resumed = false;
  };
  // Draws the base layer as DrawBase does, with what was kept of the tile.
  using DrawBaseUnder = std::function<void(gfx::Canvas*, const gfx::Rect& area, UnderDraw&)>;
  // As mendWorldRects, but the tiles the rectangles cover for more than
  // dropShare are drawn afresh at once through drawUnder (threads as for
  // compose), each keeping what drawUnder keeps of it, instead of dropped.
  int mendWorldRectsUnder(const std::vector<gfx::Rect>& world, double slack, const DrawBase& drawBase,
                          const DrawBaseUnder& drawUnder, int threads, double dropShare);
  // Forgets what was kept of the tiles part way.
  void dropUnders() { unders_.clear(); }
  std::size_t underCount() const { return unders_.size(); }
  // Tiles whose drawing was taken up from what was kept of them, since the cache was made.
  uint64_t resumedTotal() const { return resumedTotal_; }

  // The tiles the world rectangles touch drawn again off the caller's
  // thread, for a frame that shows something else meanwhile: they leave the
  // cache at once and are drawn afresh (so exactly as a fresh frame draws
  // them) on a thread of the cache's own, with up to threads threads under
  // it. drawBase runs there while the caller goes on, so it must only read
  // what it holds itself (copies, finished pictures). done is called on that
  // thread once every tile is drawn (not when cancelled); installFinished,
  // on the caller's thread, then puts them in. Every other call that
  // changes or composes the cache first cancels the work (joining its
  // threads): those tiles are then missing, and compose draws them as any
  // missing tile. Answers how many tiles are to be drawn (none: no work
  // started, done is never called). unwaited: a cancel does not wait for
  // the tile being drawn to end (a tile of a path of a million segments
  // takes a good part of a frame): the work's threads end on their own,
  // holding what they read, and drawBase must then hold nothing the caller
  // may free (done is still never called once cancelled).
  int redrawWorldRectsLater(const std::vector<gfx::Rect>& world, double slack, DrawBase drawBase, int threads,
                            std::function<void()> done, bool unwaited = false);
  // Work of redrawWorldRectsLater under way (or held) or finished but not
  // installed.
  bool pendingWork() const { return later_ != nullptr; }
  // While held, redrawWorldRectsLater takes its tiles out and sets its work
  // up but starts drawing only when the hold ends (other work the caller
  // waits for comes first); ending the hold starts work set up meanwhile.
  void holdLater(bool hold);
  // Once the work is finished: its tiles go into the cache (as this frame's
  // tiles) and it is over. Answers how many went in; 0 while it runs.
  int installFinished();
  // Stops the work and waits for its threads (not for those of unwaited
  // work, but at the cache's end); its tiles stay missing.
  void cancelPending();
  // On a thread drawing a tile of redrawWorldRectsLater's work: whether that
  // work was cancelled since (a drawBase that waits on something can stop
  // waiting). False on any other thread.
  static bool laterCancelled();

  VXMTileCache();
  VXMTileCache(const VXMTileCache&) = delete;
  VXMTileCache& operator=(const VXMTileCache&) = delete;
  ~VXMTileCache();
  // The clip mendWorldRect draws under: the world rectangle on the grid of
  // the current key, grown by slack and rounded out to whole pixels, in world
  // units again (what a fresh tile must redraw the same way).
  gfx::Rect mendClipWorldRect(const gfx::Rect& world, double slack) const;
  // Drops the tiles of the current key that reach outside a world rectangle
  // (all of them when it is empty).
  void dropOutsideWorldRect(const gfx::Rect& world);
  bool needsSettle() const { return stats_.scaled; }
  const Stats& lastStats() const { return stats_; }
  std::size_t tileCount() const { return tiles_.size(); }
  // Tiles mended in place (mendWorldRect) since the cache was made.
  uint64_t mendedTotal() const { return mendedTotal_; }

 private:
  struct Key {
    double scale = 0, phaseX = 0, phaseY = 0;
    bool operator==(const Key&) const = default;
  };
  struct Tile {
    gfx::ImageRef image;
    uint64_t used = 0;
  };
  using Pos = std::pair<int64_t, int64_t>;
  struct MendJob;  // a tile to draw again
  struct Later;    // the work of redrawWorldRectsLater
  void evict(std::size_t keep);
  // Draws tile (tx, ty) of key; null when no surface could be made. Touches
  // no member: the worker threads call it.
  static gfx::ImageRef drawTile(const Key& key, int64_t tx, int64_t ty, const DrawBase& drawBase);
  static gfx::ImageRef drawMend(const Key& key, const MendJob& job, const DrawBase& drawBase);
  static gfx::ImageRef drawTileUnder(const Key& key, Pos pos, const DrawBaseUnder& drawUnder, UnderDraw& u);
  // The tiles the union of world rectangles touches, each to be mended, or
  // (more than dropShare of it covered) dropped, or with afresh, drawn
  // afresh; false when nothing can be mended (every tile was dropped for a
  // rectangle that is not finite).
  bool mendJobs(const std::vector<gfx::Rect>& world, double slack, double dropShare, bool afresh,
                std::vector<MendJob>* jobs);
  // Draws and keeps the tiles at want, on up to threads threads, the
  // slowest first; answers whether every one could be drawn.
  bool rasterise(const std::vector<std::pair<int64_t, int64_t>>& want, const DrawBase& drawBase, int threads);
  // The order to draw the tiles at pos in: by the processor time their
  // last drawing whole at the current key took, the longest first, and
  // those not drawn at it yet before them all (in the order given).
  std::vector<std::size_t> slowestFirst(const std::vector<Pos>& pos);
  std::vector<std::size_t> slowestFirst(const std::vector<MendJob>& jobs);  // by their tiles
  // Puts the mended tiles in (a job without an image leaves its tile out to
  // be drawn afresh); how many were mended.
  int installMended(const std::vector<MendJob>& jobs, std::vector<gfx::ImageRef>& images);

  Key key_;
  bool haveKey_ = false;
  std::map<std::pair<int64_t, int64_t>, Tile> tiles_;
  struct Generation {
    uint64_t token = 0;
    Key key;
    bool haveKey = false;
    std::map<std::pair<int64_t, int64_t>, Tile> tiles;
  };
  Generation kept_;
  // Of the tiles drawn whole at costKey_: the processor time (seconds) the
  // last drawing of each took, kept when the tile is dropped.
  std::map<Pos, double> cost_;
  Key costKey_;
  std::shared_ptr<Later> later_;
  std::vector<std::shared_ptr<Later>> unwaited_;  // cancelled unwaited work still drawing
  bool holdLater_ = false;
  uint64_t changes_ = 0;
  uint64_t frame_ = 0;
  uint64_t mendedTotal_ = 0;
  // Of tiles of the current key: what was kept of their drawing part way.
  std::map<Pos, Under> unders_;
  uint64_t resumedTotal_ = 0;
  Stats stats_;
};
