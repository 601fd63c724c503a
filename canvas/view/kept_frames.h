// The frames the canvas keeps from one drag frame to the next
// (skia_view_marquee_frame.cpp, skia_view_spray_frame.cpp,
// skia_view_ghost_frame.cpp, the kept rows of skia_view_chrome.cpp): what
// each was drawn for, the pixels under its chrome, and the counts the tests
// read. A frame drawn again over a kept one draws only what changed.
// Main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/core/box_raster.h"
#include "canvas/core/ghost_pen.h"
#include "gfx/path.h"

namespace gfx {
class Surface;
}

struct VXMKeptFrames {
  // Chrome stroked over the frame kept as rows of it: the pixels under it
  // and with it, and the paths they were stroked from (skia_view_chrome.cpp).
  struct KeptRows {
    std::vector<uint32_t> under, over;
    std::vector<std::pair<uint32_t, gfx::Path>> paths;
    int w = 0, h = 0;
    bool valid = false;
  };
  // The frame of a marquee under its chrome (the tiles composed with the
  // overlays), what it was composed for, and where the last frame's cage
  // and marquee reach (skia_view_marquee_frame.cpp).
  // What a frame kept for the next one was drawn for (the marquee's, the
  // ghost's and the spray's kept frames): the camera, the surface and its
  // size, the tiles, the scene, the picture, the quality and the overlays.
  // serial is the frame's, set by each road when it notes the frame.
  struct KeptFrameFor {
    gfx::Matrix M;
    int w = 0, h = 0;
    double scale = 0;
    const gfx::Surface* surface = nullptr;
    uint64_t tileChanges = 0, sceneChanges = 0, epoch = 0, serial = 0;
    int64_t quality = 0;
    std::string state;
    bool sameAs(const KeptFrameFor& o) const;
  };
  struct KeptMarquee : KeptFrameFor {
    // w x h pixels, rows one after another (left unset until copied).
    std::unique_ptr<uint32_t[]> under;
    size_t underSize = 0;
    std::vector<VXMPixelRect> footprint;
    bool layerShown = false, valid = false;
  } keptMarquee_;
  // The frame of a transform ghost under the ghost (the tiles composed with
  // the overlays and the chrome), what it was drawn for, the pixels the
  // last frame's pen touched and where its pivot marker reached
  // (skia_view_ghost_frame.cpp).
  struct KeptGhost : KeptFrameFor {
    // w x h pixels, rows one after another.
    std::unique_ptr<uint32_t[]> under;
    size_t underSize = 0;
    std::vector<uint64_t> touched;  // the pen's pixels (VXMGhostPenTrace), h rows of words
    size_t words = 0;
    std::vector<VXMPixelRect> footprint;
    std::string tool;
    std::vector<uint64_t> selection;
    bool bboxHidden = false, valid = false;
    void drop() { valid = false; }
    // Notes the pixels a mark reaching r around (x, y) of the view covers
    // (one off any frame drops the kept frame).
    void noteMark(double x, double y, double r) {
      if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) {
        valid = false;
        return;
      }
      const VXMPixelRect b{int(std::clamp(std::floor(x - r), 0.0, double(w))),
                           int(std::clamp(std::floor(y - r), 0.0, double(h))),
                           int(std::clamp(std::ceil(x + r), 0.0, double(w))),
                           int(std::clamp(std::ceil(y + r), 0.0, double(h)))};
      if (b.left < b.right && b.top < b.bottom) footprint.push_back(b);
    }
  } keptGhost_;
  // The last frame of a spray stroke (skia_view_spray_frame.cpp): what it
  // was drawn for, the dots it holds (of its points, every stride-th one
  // below next), and the pixels under the ring drawn over them.
  struct KeptSpray : KeptFrameFor {
    double radius = 0;
    std::vector<uint64_t> selection;
    size_t stride = 0, next = 0, points = 0;
    VXMPixelRect ring;
    std::vector<uint32_t> underRing;
    // The pixels under the dots (under: kept as the dots are drawn), in
    // blocks of kBlock x kBlock pixels: each block's slot in underDots (-1:
    // none), bw x bh of them, and the blocks kept in order.
    static constexpr int kBlock = 8;
    std::vector<int32_t> blockSlot;
    std::vector<uint32_t> blocksKept, underDots;
    int bw = 0, bh = 0;
    // noted: a whole frame of the road was noted; valid: the frames after it
    // may be drawn over it.
    bool noted = false, valid = false, under = false;
    // A new stroke, or none: the frame holds none of its dots.
    void drop() { valid = noted = under = false; }
    // Keeps the pixels of ring (within the frame) from the frame's rows
    // (px, stride pixels a row), for the next frame to draw its dots under it.
    void keepUnderRing(const uint32_t* px, size_t stride, VXMPixelRect at) {
      ring = at;
      const size_t rw = size_t(ring.right - ring.left);
      underRing.resize(rw * size_t(ring.bottom - ring.top));
      for (int y = ring.top; y < ring.bottom; ++y)
        std::copy_n(px + size_t(y) * stride + size_t(ring.left), rw, underRing.data() + size_t(y - ring.top) * rw);
    }
  } keptSpray_;

  // Tests: path editing's outline and the transform ghost are stroked whole
  // every frame rather than in the rows where they or what lies under them changed.
  bool keptRowsWhole = false;
  // Rows of the view the outline was stroked in by the last frame of path
  // editing (all of them when stroked whole), for tests.
  int edgeRowsDrawn_ = 0;
  // Rows the transform ghost was stroked in by the last frame, for tests.
  int ghostRowsDrawn_ = 0;
  // Walks of the tree that looked for page-layout text frames, for tests.
  size_t textFrameWalks_ = 0;
  // Tests: false draws every frame of a marquee whole rather than over the
  // last one (drawKeptMarqueeFrame).
  bool marqueeFrameKept = true;
  // Frames a marquee drew over the last one rather than whole, for tests.
  int marqueeFramesKept_ = 0;
  // Tests: false draws every frame of a spray stroke whole rather than over
  // the last one (drawKeptSprayFrame).
  bool sprayFrameKept = true;
  // Frames of a spray stroke drawn over the last one rather than whole, for tests.
  int sprayFramesKept_ = 0;
  // The threads the spray's dots of a frame drawn whole are drawn on in
  // bands of rows (0: the processors this process may use, up to the tile
  // threads' limit; 1: on the frame's canvas, for tests).
  int sprayDotThreads = 0;
  // Tests: false draws every frame of a transform ghost whole rather than
  // over the last one (drawKeptGhostFrame).
  bool ghostFrameKept = true;
  // Frames a transform ghost drew over the last one rather than whole, for tests.
  int ghostFramesKept_ = 0;
  KeptRows edgeRows_, ghostRows_;
  bool edgeRowsMoveAll_ = false;  // edgeRows_ holds the move-all outline's rows
  // The outline's kept rows are for the move-all outline (or the
  // selection's) stroked with the hairline (or not): rows kept for another
  // are not drawn over.
  void edgeRowsFor(bool moveAll, bool hairline) {
    if (edgeRowsMoveAll_ != moveAll || edgeRowsHairline_ != hairline) edgeRows_.valid = false;
    edgeRowsMoveAll_ = moveAll;
    edgeRowsHairline_ = hairline;
  }
  // The frame's outline was drawn by another road: the next draws all its rows.
  void dropEdgeRows() { edgeRows_.valid = false; }
  void dropGhostRows() { ghostRows_.valid = false; }
  // The ghost was laid over all rows of the view: the rows kept for it go.
  void ghostLaidWhole(int rows) {
    if (!ghostRows_.under.empty()) ghostRows_ = KeptRows{};
    ghostRowsDrawn_ = rows;
  }
  // The rows kept for path editing's outline (edges) and for the transform
  // ghost (ghost) go once those are not drawn.
  void releaseRows(bool edges, bool ghost) {
    if (edges && !edgeRows_.under.empty()) edgeRows_ = KeptRows{};
    if (ghost && !ghostRows_.under.empty()) ghostRows_ = KeptRows{};
  }
  // The pen's trace into the kept ghost frame's touched pixels, over the
  // pixels under the ghost (keptGhostUnder_).
  VXMGhostPenTrace ghostPenTrace() {
    return VXMGhostPenTrace{keptGhost_.touched.data(), keptGhost_.words, keptGhostUnder_, size_t(keptGhost_.w)};
  }
  void noteTextFrameWalk() { ++textFrameWalks_; }
  void noteBaselineDrawn() { baselinesDrawn_ = true; }
  // Set while a frame of the road draws its ghost: the pen's pixels and the
  // pivot marker's reach are noted; with under, a kept frame lays the ghost
  // over those pixels.
  bool keptGhostNoting_ = false;
  const uint32_t* keptGhostUnder_ = nullptr;
  // Set while a frame of the road draws its chrome: footprints are noted,
  // and (laid) the box layer's pixels are already set.
  bool keptMarqueeNoting_ = false, keptMarqueeLaid_ = false;
  bool keptMarqueeUnknown_ = false;  // something else was drawn over the frame
  bool baselinesDrawn_ = false;      // drawTextBaselines drew a line
  // Set while a frame of the road draws its ring: the pixels under it are kept.
  bool keptSprayNoting_ = false;
  // The last spray dots drawn: stride and the next sampled index.
  size_t sprayDotsStride_ = 0, sprayDotsNext_ = 0;
  void noteSprayDots(size_t stride, size_t next) { sprayDotsStride_ = stride, sprayDotsNext_ = next; }
  bool edgeRowsHairline_ = true;  // edgeRows_ was laid with outlineHairline so
  // Frames drawn onto the surface: a frame that finds the one it follows
  // (serial one less) drawn by path editing's drag knows what the surface holds.
  uint64_t frameSerial_ = 0;
};
