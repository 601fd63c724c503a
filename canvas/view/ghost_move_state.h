// The move ghost's state on the canvas (skia_view_ghost.cpp,
// skia_view_commit_settle.cpp, skia_view_move_commit.cpp): the layer the
// ghost is laid from, the move layers drawn ahead off the main thread and
// what they were keyed for, a translation shown from them before its patch,
// the frame a commit settles from, and the ghost's outlines. The knobs
// without a trailing underscore switch a road off for the tests. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "canvas/core/chrome.h"
#include "gfx/image.h"
#include "gfx/path.h"
#include "scene/geometry/geom.h"

struct VXMGhostMoveLayer;
struct VXMGhostMoveNext;
class QTimer;

class VXMMoveLayers;
class VXMLaidLayers;

struct VXMGhostMoveState {
  // The scene's content tokens the layers stand for, each with the offset
  // (document units) of the moving layers at which they show it: the state
  // they were drawn for at (0, 0), then each state a translation of their
  // selection shown from them reached (at most kGhostLayersStates).
  struct GhostLayersState {
    uint64_t state = 0;
    double dx = 0, dy = 0;
  };
  // The chrome of the state the translations started from, moved: the box
  // layer's generation (or the outline's, for its paths) and the cage, with
  // the offset in document units since.
  struct TranslationChrome {
    bool valid = false;
    uint64_t edgeGen = 0;
    bool cage = false;
    svgscene::Rect cageBox;
    double dx = 0, dy = 0;
  } translationChrome_;
  // The same outlines as lines, one list a colour, with the rows each line
  // spans: a band of the ghost's layers strokes only the lines that reach it.
  struct GhostEdgeLines {
    std::vector<VXMPolyline> lines;
    std::vector<std::pair<double, double>> rows;  // least and greatest y of each line
  };
  // The selection's world box and ink box for the drag's events, measured
  // once while the selection, the picture's epoch and the scene stay.
  struct MoveDragBoxes {
    std::vector<uint64_t> sel;
    uint64_t epoch = 0, changes = 0;
    bool valid = false;
    svgscene::Rect box, ink;
  };

  // The transform ghost's own pen (false: Cairo's stroke, for tests), the
  // threads it draws its bands of rows on (0: the processors this process
  // may use, up to the tile threads' limit), and the bands its last stroke
  // was cut into (0: not the pen).
  bool ghostPen = true;
  int ghostBandThreads = 0;
  int ghostBands_ = 0;
  std::shared_ptr<VXMGhostMoveLayer> ghostMoveLayer_;
  bool ghostMoveLayerRefused_ = false;  // for this outline set: past the cap
  bool ghostMoveLayerAhead_ = false;    // drawn ahead of a drag (prepareGhostMoveAhead)
  // Tests: off strokes the move ghost every frame at its exact offset;
  // fresh strokes it each frame at the rounded offset onto the frame through
  // a surface over the layers' region moved alike (what the layers must
  // show); the layers' cap in bytes (0: 4 bytes a view pixel).
  bool ghostMoveLayerKept = true;
  bool ghostMoveLayerFresh = false;
  size_t ghostMoveLayerCap = 0;
  // Rows of the bands the layers are laid in (0: the region whole).
  int ghostMoveLayerBandRows = 128;
  // The last ghost frame: 0 stroked the outlines, 1 laid them from the
  // layers, 2 drew the layers first; how many times layers were drawn; the
  // bytes they keep.
  int ghostMoveLaid_ = 0;
  uint64_t ghostMoveLayerBuilds_ = 0;
  // The pictures of the unselected content are cut from the recording of the
  // whole document where it still says what the document is (else, or with
  // this off, they are recorded); how many of the last drag's were cut.
  bool moveRestFromDocPicture = true;
  // The commit of a live move (skia_view_commit_settle.cpp): the last live
  // frame stands while the tiles the commit touched are drawn again off the
  // main thread, and the tiles replace it once they are all drawn. With this
  // off they are drawn before the next frame. settlingFromLiveFrame: that
  // frame stands now. settleTileHook (tests): called on the drawing threads
  // before each tile.
  bool settleFromLiveFrame = true;
  std::function<void()> settleTileHook;
  // The commit of a ghost move takes the same road: while the ghost of a
  // selection whose ink covers over a quarter of the view is dragged, its
  // layers (what lies below, the moving content, what lies between and
  // above) are drawn off the main thread, and the release composes them
  // with the moving ones at the final offset as the frame that stands. With
  // this off, or when they are not done by the release, the tiles are drawn
  // before the next frame. ghostLayerTileHook (tests): called on the drawing
  // threads before each of their tiles.
  bool settleFromGhost = true;
  std::function<void()> ghostLayerTileHook;
  bool ghostLayersIdle = true;  // off (tests): below the frames' priority instead of on idle processors
  // Tests: the threads the layers are drawn on (0: as many as a frame's tiles).
  int ghostLayerThreads = 0;
  // The layers are also drawn ahead of a drag, for a selection left still
  // for a moment under the selection tool (so that a short drag finds them).
  bool ghostLayersAhead = true;
  uint64_t generationsShownAgain_ = 0;
  uint64_t translationsFromLayers_ = 0;
  QTimer* ghostAheadTimer_ = nullptr;
  bool ghostAheadArmed_ = false;  // the view was still: the next frame may start them
  // The layers were started once a new selection's first still frame was
  // presented: the ghost's outlines still wait for the view to be still.
  bool ghostLayersEarly_ = false;
  std::vector<uint64_t> ghostFrameSel_;  // the selection a still frame had last
  bool ghostEarlyPosted_ = false;        // startGhostLayersEarly is posted
  // The state the wait is for.
  std::vector<uint64_t> ghostAheadSel_;
  uint64_t ghostAheadChanges_ = 0;
  gfx::Matrix ghostAheadCamera_;
  int ghostAheadW_ = 0, ghostAheadH_ = 0;
  bool ghostCommitPending_ = false;
  double ghostCommitDx_ = 0, ghostCommitDy_ = 0;  // the commit's device offset
  std::unique_ptr<VXMMoveLayers> ghostLayers_;
  bool ghostLayersKeyed_ = false;  // the key below was tried (work started or declined)
  std::vector<uint64_t> ghostLayersSel_;
  uint64_t ghostLayersChanges_ = 0;
  gfx::Matrix ghostLayersCamera_;
  int ghostLayersW_ = 0, ghostLayersH_ = 0;
  std::vector<GhostLayersState> ghostLayersStates_;
  bool translationPending_ = false;     // shown from the layers, not patched in yet
  bool translationPosted_ = false;      // finishTranslationEdit is posted
  uint64_t translationAfter_ = 0;       // the content token shown
  bool settleFromTranslation_ = false;  // settleLaid_ (or settleFrame_) is such a frame
  bool hugeCommitHeld_ = false;         // the pending translation is a huge move's commit
  // This frame shows the selection's chrome so (set per frame).
  bool translationChromeFrame_ = false;
  // The frame that stands meanwhile: an image of it, or the move's layers it
  // is laid from each frame (a translation shown from them: the layers'
  // tiles shared, rather than laid once more into an image of the view and
  // that copied into each frame).
  gfx::ImageRef settleFrame_;
  std::shared_ptr<const VXMLaidLayers> settleLaid_;
  gfx::Matrix settleCamera_;
  bool settleLater_ = false;  // the next edit is the kept frame's commit
  // The move ghost's outlines (drawable pixels, unmoved), made once per drag and camera.
  std::vector<std::pair<uint32_t, gfx::Path>> ghostEdgePaths_;
  std::vector<GhostEdgeLines> ghostEdgeLines_;
  // Declared after the outlines it reads: gone (its thread joined) before them.
  std::shared_ptr<VXMGhostMoveNext> ghostMoveNext_;
  std::vector<uint64_t> ghostEdgesSel_;
  uint64_t ghostEdgesEpoch_ = 0, ghostEdgesChanges_ = 0;
  gfx::Matrix ghostEdgesCamera_;
  bool ghostEdgesValid_ = false;
  svgscene::Rect ghostEdgesBox_;  // the selection's world box, for the centre mark
  MoveDragBoxes moveDragBoxes_;

  void noteGenerationShownAgain() { ++generationsShownAgain_; }
  // The move layer goes (with whether it was drawn ahead of a drag).
  void dropLayer() {
    ghostMoveLayer_.reset();
    ghostMoveLayerAhead_ = false;
  }
  // A layer drawn ahead is the drag's now: it goes when the drag ends.
  void layerIsTheDrags() { ghostMoveLayerAhead_ = false; }
  void dropTranslationChrome() { translationChrome_.valid = false; }
  // The outlines are measured again (what read them is done with).
  void forgetEdges() {
    ghostEdgePaths_.clear();
    ghostEdgeLines_.clear();
  }
  // The outlines measured for the selection sel at the picture's epoch, the
  // scene's changes and the camera M, with the selection's world box; the
  // layer laid from the last ones goes.
  void keepEdges(std::vector<std::pair<uint32_t, gfx::Path>> paths, std::vector<GhostEdgeLines> lines,
                 const std::vector<uint64_t>& sel, uint64_t epoch, uint64_t changes, const gfx::Matrix& M,
                 const svgscene::Rect& box) {
    ghostEdgePaths_ = std::move(paths);
    ghostEdgeLines_ = std::move(lines);
    ghostEdgesSel_ = sel;
    ghostEdgesEpoch_ = epoch;
    ghostEdgesChanges_ = changes;
    ghostEdgesCamera_ = M;
    ghostEdgesBox_ = box;
    ghostEdgesValid_ = true;
    dropLayer();
    ghostMoveLayerRefused_ = false;
  }
  // Whether the next edit was the kept frame's commit (it is no longer).
  bool takeSettleLater() { return std::exchange(settleLater_, false); }
  // Whether a translation was shown from the layers and not patched in (the
  // edit takes it along).
  bool takeTranslationPending() { return std::exchange(translationPending_, false); }
};
