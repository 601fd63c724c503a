// The state of path editing on the canvas (skia_view_path_edit.cpp,
// skia_view_spine_edit.cpp and the path-edit chrome of skia_view_chrome.cpp
// and skia_view_preview_layers.cpp): the data a drag feeds the renderer, the
// draft and its grips written by touch, the grips' stamps and layer, the
// handle lines kept as pixels, the move-all outline and the kept rows of the
// last drag frame. The knobs without a trailing underscore switch a road off
// for the tests. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/core/path_edit.h"
#include "canvas/core/row_bands.h"
#include "gfx/hairline.h"
#include "gfx/image.h"
#include "gfx/path.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"

struct VXMMoveAllOutlineLayer;
namespace gfx {
class MarkStamps;
class Surface;
}  // namespace gfx
namespace svgscene {
class Scene;
struct BrushDef;
}  // namespace svgscene

struct VXMPathEditState {
  // The commands the drag's feeds read again in place since the outline of
  // generation gen was made from the fed data (feed: the last of them;
  // changes: the scene's change count it left): that outline is brought up
  // to the data by flattening only those (and the ones they start) again and
  // writing the points that changed in place (peOutlineSplice).
  // peOutlineByTouch off makes it whole, for the tests.
  struct PEOutlineTouch {
    bool valid = false;
    std::vector<int> segs;
    uint64_t gen = ~uint64_t(0), feed = 0, changes = 0;
    // The outline of generation gen was made (from the fed data when made,
    // by feed, with the scene at changes): the feeds are counted from it.
    void outlineMade(bool made, uint64_t outline, uint64_t byFeed, uint64_t at) {
      valid = made;
      segs.clear();
      gen = outline;
      feed = byFeed;
      changes = at;
    }
  } peOutlineTouch_;
  // A drag event writes the draft again only where the last one changed it
  // and where it moves anchors now, and the grips and handle lines of those
  // segments only (vxm_pe_regrip), while the drag, its path and the scene
  // are as the last event left them: the segments it wrote (where the draft
  // may differ from peRaw), and what they were written for. peDraftByTouch
  // off writes the whole draft and every grip, for the tests.
  struct PEDraftTouch {
    bool valid = false;
    std::vector<int> segs;
    uint64_t node = 0, changes = 0;
    const RawSeg* raw = nullptr;
    size_t size = 0, grips = 0, lines = 0;
    int seg = -1, num = 0;
    bool ctrl = false;
    std::vector<int> selected;
    uint64_t textStamp = 0;  // peDraftText_'s stamp after this road's write
  } peDraftTouch_;
  // One grip as drawn: where it lies in the units of the path it belongs
  // to (0 the edited path, 1 + k companion k), and its kind (0 a white
  // square, 1 a blue one, 2 a handle circle).
  struct PEGripMark {
    svgscene::Point pos;
    int32_t kind = 0, source = 0;
    bool operator==(const PEGripMark&) const = default;
  };
  // The grips that stayed put kept as a layer of the view's size: the
  // pixels stamping them gives (opaque or untouched), as runs of rows, for
  // the camera, view, scale and path matrices it was made for, with the
  // grips it was made from, the grips of the last frame and those left out
  // of it (drawn over it each frame: the ones that moved). Made again once a
  // grip it holds changes.
  struct PEGripLayer {
    std::shared_ptr<gfx::Surface> surface;
    struct Run {
      uint32_t y, x, n;
    };
    std::vector<Run> runs;
    std::vector<PEGripMark> grips, last;  // as made, as last drawn
    std::vector<char> live;
    std::vector<uint32_t> liveAt;  // the indices of the grips left out (live), in order
    // The frame marks (peFrameMarksTok_'s numbers) last is, and that the
    // layer was last found to hold (0: none).
    uint64_t lastTok = 0;
    mutable uint64_t heldTok = 0;
    std::vector<svgscene::Mat3> mats;
    gfx::Matrix M;
    double scale = 0;
    int w = 0, h = 0;
    size_t made = 0;  // grips stamped into it by the last frame
  } peGripLayer_;
  // The marks a frame draws: their number, and while they were made by
  // change from the kept frame's, those marks' number and the changed grips
  // and lines (indices of the marks, sorted); those keeping copies of the
  // last marks then write only the changed ones.
  struct PEMarksOf {
    uint64_t tok = 0, base = 0;
    const std::vector<size_t>* grips = nullptr;
    const std::vector<size_t>* lines = nullptr;
  };
  struct PEMarksKept {
    bool valid = false, handles = false, overflow = false;
    uint64_t gen = 0;
    gfx::Matrix M;
    svgscene::Mat3 abs;
    std::vector<int> selected;
    size_t grips = 0, lines = 0, outGrips = 0, outLines = 0;
    std::vector<int32_t> gripAt, lineAt;  // where each grip and line is in the marks (-1: none)
    std::vector<char> selectedSegs;
    std::vector<uint32_t> dirtyGrips, dirtyLines;  // written since the marks were kept
    // Notes grips and lines written again for the next frame's marks; past
    // 4096 of them the marks are made whole instead.
    void noteWritten(const std::vector<uint32_t>& grips, const std::vector<uint32_t>& lines) {
      dirtyGrips.insert(dirtyGrips.end(), grips.begin(), grips.end());
      dirtyLines.insert(dirtyLines.end(), lines.begin(), lines.end());
      if (dirtyGrips.size() + dirtyLines.size() > 4096) overflow = true;
    }
  } peMarksKept_;
  // A path-edit outline's segments for the hairline rasteriser, taken once
  // per path and laid in every run of rows a frame draws.
  struct EditOutlineHairline {
    gfx::HairlineStroke stroke;
    bool ok = false;
    bool set(const gfx::Path& path, double width) { return ok = stroke.setPath(path, width); }
    // Told what path shares with the one taken last (verbs at its start and end).
    bool set(const gfx::Path& path, double width, size_t head, size_t tail) {
      return ok = stroke.setPath(path, width, head, tail);
    }
  };
  // What the last frame of path editing's drag was drawn for (the surface
  // holds its pixels while serial is the frame's), and the outline, lines and
  // grips drawn.
  struct PEChromeRows {
    bool valid = false;
    uint64_t serial = 0;
    const gfx::Surface* surface = nullptr;
    gfx::Matrix M;
    int w = 0, h = 0;
    double scale = 0;
    std::string state;
    // The outline drawn: selEdgePaths_ while their generation is pathsGen
    // (they are moved here when they give way to another outline), else paths.
    std::vector<std::pair<uint32_t, gfx::Path>> paths;
    uint64_t pathsGen = ~uint64_t(0);
    uint64_t pathsOf = ~uint64_t(0);  // the generation paths were selEdgePaths_ of
    void notePaths(bool edges, uint64_t gen) {
      paths.clear();
      pathsOf = ~uint64_t(0);
      pathsGen = edges ? gen : ~uint64_t(0);
    }
    // The outline of generation gen gives way to another: the frame keeps
    // its paths (or, written over in place since, those paths with the
    // points that changed put back as they were).
    void keepPaths(std::vector<std::pair<uint32_t, gfx::Path>>&& outline, uint64_t gen) {
      paths = std::move(outline);
      pathsGen = ~uint64_t(0);
      pathsOf = gen;
    }
    void keepPathsAsWere(std::vector<std::pair<uint32_t, gfx::Path>>&& outline,
                         const std::vector<std::pair<uint32_t, gfx::Point>>& was) {
      paths = std::move(outline);
      for (const auto& [i, p] : was) paths.front().second.setPoint(i, p);
    }
    std::vector<std::pair<gfx::Point, gfx::Point>> lines;
    std::vector<PEGripMark> grips;
    std::vector<gfx::Point> centres;
    uint64_t marksTok = 0;                        // the number of those marks (peFrameMarksTok_)
    uint64_t gripLayerGen = 0, lineImageGen = 0;  // of the layers laid in it
    // What the chrome was drawn from besides the camera: a frame drawn again
    // with the same has nothing to draw.
    std::vector<int64_t> key;
    // A frame of a path moved whole (laid from its shifted layers): drawn
    // whole, and kept only for a frame drawn again with nothing changed.
    bool shifted = false;
    int quality = 0;               // the renderer's display quality then
    const void* layers = nullptr;  // the preview's layers it was drawn from
    // The pixels in a box around the move grip just before it was stamped
    // (the last mark of the frame, over everything): a frame that moves it
    // puts them back and stamps it at its new place, drawing no rows for it.
    struct GripUnder {
      bool valid = false;
      int x = 0, y = 0, w = 0, h = 0;
      std::vector<uint32_t> px;
    } moveGripUnder;
    // The frame's pixels under the chrome (w × h, the tiles, the edited
    // path, the layer above and the overlays): a frame compares its rows
    // drawn again with them to find the columns the chrome is drawn again in.
    std::vector<uint32_t> under;
  } peChromeRows_;
  // Which road is faster here and now (the processors may be busy with
  // other work): the time a row of the edited path took, in bands and in its
  // turn (nanoseconds, averaged over the last frames; 0 not measured yet),
  // for the preview layers measured; every kPEPathRoadTry frames the road
  // not taken is taken once, to measure it again.
  struct PEPathRoad {
    const void* layers = nullptr;
    double banded = 0, plain = 0;
    int sinceOther = 0;
    bool timing = false;  // this frame draws the path in its turn, timed
    double plainNs = 0;   // of this frame so far
    int plainRows = 0;
    double probeNs = 0;  // the calls of this frame asked of the probe
    int last = -1;       // the road of the frame before: 1 bands, 0 in its turn
    bool other = false;  // this frame takes the road measured slower, to measure it again
    // A frame starts: nothing timed yet.
    void frameStarts() {
      timing = false;
      plainNs = 0;
      plainRows = 0;
    }
    // Whether this frame draws the path in bands, for the preview's layers
    // of, trying the other road every tryEvery frames; a frame drawing it in
    // its turn after another that did is timed.
    bool pickBands(const void* of, int tryEvery) {
      if (layers != of) *this = PEPathRoad{}, layers = of;
      const bool bands = vxm_row_bands_pick(banded, plain, &sinceOther, tryEvery);
      other = banded > 0 && plain > 0 && bands != (banded <= plain);
      if (bands) return true;
      timing = last == 0;
      last = 0;
      return false;
    }
    // The path drawn in its turn over rows, in ns, while timing.
    void notePlain(double ns, int rows) {
      plainNs += ns;
      plainRows += rows;
    }
    // The frame drawn in its turn ends: its time a row is averaged in.
    void plainFrameEnds() {
      if (!timing) return;
      if (plainRows > 0) plain = vxm_row_bands_average(plain, plainNs / plainRows, other);
      timing = false;
    }
    void noteProbe(double ns) { probeNs = ns; }
    // The path drawn in bands over rows rows in ns (with the probe's time),
    // timed when the frame before took bands too.
    void noteBanded(int rows, double ns) {
      if (rows > 0 && last == 1) banded = vxm_row_bands_average(banded, (ns + probeNs) / rows, other);
      last = 1;
    }
  } pePathRoad_;

  // Tests: false draws the path-edit chrome over every row of the frame (the
  // frame drawn whole), leaving the kept rows alone for the next frame.
  bool peChromeRowsKept = true;
  // Rows of the view the last frame drew the path-edit chrome in through the
  // kept rows (-1: it did not take them), for tests.
  int peChromeRowsDrawn_ = -1;
  // The pixels of those rows the chrome was drawn again in (the columns
  // where what lies under it or the chrome changed), for tests.
  int64_t peChromePixelsDrawn_ = -1;
  // And the rectangles they were drawn in (one for each run of columns of a run of rows).
  int peChromeRectsDrawn_ = -1;
  // Of those rows, the ones what lies under the chrome was drawn again in
  // (the edited path's changed rows; the others take the pixels kept under
  // the last frame's chrome), for tests.
  int peUnderRowsDrawn_ = -1;
  // Tests: a gap of fewer columns than this between two places the chrome is
  // drawn again in is drawn again too (0: the columns themselves).
  int peChromeColumnGap = 32;
  // Whether the last frame drawn through the kept rows put the move grip back
  // from the pixels kept under it instead of drawing its rows, for tests.
  bool peMoveGripPutBack_ = false;
  // The edited path of a frame drawn through the kept rows is drawn in bands
  // of rows on the tile threads (pePathInBands): the rows a band takes (0:
  // the rows shared out over the processors this process may use, none on
  // one; below 0 never), for tests; and the bands the last frame that tried
  // the kept rows drew it in (0: none, or drawn in its turn in each run).
  int pePathBandRows = 0;
  int pePathBandsDrawn_ = 0;
  bool peEdgeFedByDrag_ = false;
  uint64_t peEdgeFeeds_ = 0;                   // feeds so far
  uint64_t peEdgeFeedChanges_ = ~uint64_t(0);  // the scene's change count the last feed left
  // The renderer's path of the edited path as the last feed wrote it, a verb
  // a command (command i's points from peFedPathAt_[i]; peFedPathFeed_: that
  // feed's count, while it is so), held over the event's edit, which drops it
  // from the renderer (peHoldFedPath): a feed that reads the data again in
  // place writes only the touched commands' points into it and hands it back
  // (peFeedRendererPath; else it is built whole).
  gfx::Path peFedPath_;
  std::vector<uint32_t> peFedPathAt_;
  bool peFedPathHeld_ = false, peFedPathIndexed_ = false;
  uint64_t peFedPathFeed_ = ~uint64_t(0);
  int64_t peFedPathsInPlace_ = 0;  // renderer paths written in place so far, for tests
  bool peOutlineByTouch = true;
  int64_t peOutlineSpliced_ = 0;  // outlines written in place so far, for tests
  svgscene::PathData peEdgeGeometry_;
  svgscene::Rect peEdgeGeometryBox_;  // its box (svgscene::path_bounds)
  std::string peEdgeGeometryD_;
  uint64_t peEdgeGeometryNid_ = 0;
  std::shared_ptr<svgscene::FlattenMemo> peOutlineMemo_;
  uint64_t peOutlineMemoNid_ = 0;
  // The text the last preview wrote for the edited path, by command: a drag
  // event writes again only the commands it changed.
  VXMRawTextMemo peDraftText_;
  VXMPathBoundsMemo peDraftBounds_;  // the box of the draft fed to the renderer
  VXMGripLayout peGripLayout_;       // of the draft, while peDraftTouch_ holds
  std::vector<int> peTouchScratch_;
  std::vector<uint32_t> peGripsChanged_, peLinesChanged_;  // the grips and lines the last event wrote again
  bool peDraftByTouch = true;
  // Segments and grips the last drag event wrote again (all: -1), for tests.
  int64_t peDraftSegsWritten_ = -1, peGripsWritten_ = -1;
  bool peOutlineMemoKept = true;
  // Draws the handle lines and grips one by one, as many calls (the road the
  // level-by-level drawing is compared with in tests and benchmarks).
  bool peMarksOneByOne = false;
  // Draws the path-edit chrome the plain way (the road the stamps, the kept
  // handle lines and the kept move-all outline are compared with in tests):
  // grips and handle lines level by level as paths, the outline read and
  // flattened each frame.
  bool peMarksByLevels = false;
  // The grips' stamps (white square, blue square, handle circle) for the
  // backing scale they were made at; the marks the last frame took from them.
  std::shared_ptr<gfx::MarkStamps> peStamps_;
  double peStampsScale_ = 0;
  size_t peStampedMarks_ = 0;
  // Tests: every grip is stamped onto the frame in its turn, as before the layer.
  bool peGripLayerKept = true;
  // The frame (serial) whose marks the layer of that generation was found
  // to hold when its changed rows were found: its rows lay it unasked.
  mutable uint64_t peHoldsSerial_ = ~uint64_t(0), peHoldsGen_ = 0;
  bool peFrameMarksFresh_ = false;
  std::vector<std::pair<gfx::Point, gfx::Point>> peFrameLines_;
  std::vector<PEGripMark> peFrameGrips_;
  // Each set of marks written into peFrameLines_ and peFrameGrips_ takes a
  // number (peMarksCount_); made by change, the number of the kept marks
  // they were made from (0: made afresh). Kept marks swapped out leave their
  // own marks there, which the changes of that frame (from peFrameSpareFrom_
  // to peFrameSpareTo_) turn into the kept ones.
  uint64_t peMarksCount_ = 0, peFrameMarksTok_ = 0, peFrameMarksBase_ = 0;
  uint64_t peFrameSpareFrom_ = 0, peFrameSpareTo_ = 0;
  bool peMarksByChange = true;
  // Raised whenever the grips and lines are written whole (or let go).
  uint64_t peGripsGen_ = 0;
  // The marks the by-change road found changed this frame, read by
  // peChromeChangedRows while peFrameChangesKnown_.
  bool peFrameChangesKnown_ = false;
  std::vector<size_t> peFrameChangedGrips_, peFrameChangedLines_;
  int64_t peMarksByChangeFrames_ = 0;  // frames whose marks took that road, for tests
  // Grips the grip layer leaves to stamp while rows are drawn under a clip
  // (stamped after them, unclipped: a grip lies in rows drawn again).
  std::vector<std::pair<gfx::Point, int>> peDeferredStamps_;
  bool peDeferredOpen_ = false;
  // While set, the grip layer leaves the move grip (the last grip) out of the
  // deferred stamps, and notes that it did (peMoveGripHeldBack_): the rows
  // road stamps it last, once it has kept the pixels under it.
  bool peMoveGripApart_ = false, peMoveGripHeldBack_ = false;
  // Raised each time the grip layer or the line image is made again (or let go).
  uint64_t peGripLayerGen_ = 0, peLineImageGen_ = 0;
  // The move grip's place (the middle of the path's box), for the text it
  // was found for, and for the scene, node, stamp epoch and node stamp it was
  // last asked for (a frame asks again with neither changed: no text is
  // compared then; a drag's fed data gives it without a copy of the text).
  mutable std::string peMoveGripD_;
  mutable svgscene::Point peMoveGripAt_;
  mutable bool peMoveGripFound_ = false;
  mutable const svgscene::Scene* peMoveGripScene_ = nullptr;
  mutable uint64_t peMoveGripNid_ = 0, peMoveGripEpoch_ = 0, peMoveGripStamp_ = 0;
  gfx::ImageRef peLineImage_;
  // Its pixels, and the runs of each row where they are set, laid over the
  // frame one by one; peLineLayerByRuns off lays the image whole, for the tests.
  std::shared_ptr<gfx::Surface> peLineLayer_;
  std::vector<PEGripLayer::Run> peLineRuns_;
  bool peLineLayerByRuns = true;
  gfx::Rect peLineImageArea_, peLineImageView_;
  gfx::Matrix peLineImageM_;
  double peLineImageScale_ = 0;
  std::vector<std::array<double, 4>> peLineImageKeys_;
  // The last frame's lines, and their places sorted (with their indices):
  // a frame that moves a few lines moves only those in the sorted list. The
  // places of the lines the image does not hold (sorted), for the image of
  // that generation: a frame that moves a few lines moves only those there.
  std::vector<std::array<double, 4>> peLineRest_;
  bool peLineRestValid_ = false;
  uint64_t peLineRestImage_ = 0;
  std::vector<std::pair<gfx::Point, gfx::Point>> peLineSegsPrev_;
  uint64_t peLineSegsPrevTok_ = 0;  // the frame marks they are (0: other lines)
  // The sorted places are brought up to date only when they are read: the
  // lines moved since (indices; their entries still hold an older place).
  std::vector<std::pair<std::array<double, 4>, size_t>> peLineKeyed_;
  std::vector<size_t> peLineKeyedStale_;
  // Frames whose handle lines were found moved from the changes their marks
  // were made by (not by comparing them all), for tests.
  int64_t peLinesByChangeFrames_ = 0;
  // Kept frames whose stroked handle lines were taken from the lines the
  // image lacked and those that changed (not from every line), for tests.
  int64_t peStrokedByChangeFrames_ = 0;
  size_t peLinesResorted_ = 0;  // lines moved in the sorted list by the last frame (all: sorted afresh)
  size_t peKeptLines_ = 0;
  // The move-all outline in world units, for the path, scene state,
  // tolerance and path matrix it was made for.
  std::vector<std::vector<svgscene::Point>> peOutlineWorld_;
  uint64_t peOutlineNode_ = 0, peOutlineChanges_ = ~uint64_t(0);
  double peOutlineTol_ = 0;
  svgscene::Mat3 peOutlineAbs_;
  std::shared_ptr<VXMMoveAllOutlineLayer> peMoveAllLayer_;
  // Tests: off strokes the move-all outline every frame; whether the last
  // frame laid it from the layer.
  bool peMoveAllLayerKept = true;
  bool peMoveAllLaid_ = false;
  // Rows the move-all outline stroked between pixels was drawn again in by
  // the last frame (in edgeRows_; the height when drawn whole, -1: not so).
  int peMoveAllRowsDrawn_ = -1;
  // The move-all outline's, for the frame that strokes it.
  EditOutlineHairline peMoveAllHairline_;
  // The frame's rows kept while they are drawn again (the last frame's
  // pixels, put back outside the columns the chrome is drawn again in).
  std::vector<uint32_t> peChromeRowsHeld_;
  // Set while the kept rows' chrome is drawn under a clip to some rows.
  bool peChromeRowsDrawing_ = false;
  // The brush definition of the spine edited in the session.
  std::shared_ptr<svgscene::BrushDef> peSpineBrush_;

  // The draft is no longer what the last drag event wrote: the next writes it whole.
  void dropDraftTouch() { peDraftTouch_.valid = false; }
  // The grips and handle lines were written whole.
  void noteGripsWrittenWhole() { ++peGripsGen_; }
  // The path data of the draft, its text kept by command for the next.
  std::string draftD(const std::vector<RawSeg>& draft) { return vxm_raw_segments_to_d(draft, &peDraftText_); }
  // The outline made from the fed data was brought up to it in place, as
  // generation gen.
  void noteOutlineSpliced(uint64_t gen) {
    peOutlineTouch_.segs.clear();
    peOutlineTouch_.gen = gen;
    ++peOutlineSpliced_;
  }
  // The chrome path editing keeps goes once path editing (editing) or its
  // move-all drag (moveAll) is over.
  void releaseChrome(bool editing, bool moveAll) {
    if (!editing && peGripLayer_.surface) peGripLayer_ = PEGripLayer{};
    if (!editing && peOutlineMemo_) peOutlineMemo_.reset();
    if (!moveAll && peMoveAllLayer_) peMoveAllLayer_.reset();
    if (!moveAll && peMoveAllHairline_.ok) peMoveAllHairline_ = EditOutlineHairline{};
  }
  // The edited path was drawn in bands by the last frame (0: none).
  void noteBandsDrawn(int bands) { pePathBandsDrawn_ = bands; }
  // Whether the last frame laid the move-all outline from its layer.
  void noteMoveAllLaid(bool laid) { peMoveAllLaid_ = laid; }
  // The move-all outline's layer, made again (or let go: null).
  void keepMoveAllLayer(std::shared_ptr<VXMMoveAllOutlineLayer> layer) { peMoveAllLayer_ = std::move(layer); }
};
