// Small marks drawn by the thousand (editing grips): each kind of mark is
// rasterised once for every sub-pixel placement that gives Cairo different
// fixed-point coordinates, and then copied into the target's pixels. The
// result is the pixels drawing each mark's parts with drawPath gives.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/paint.h"

namespace gfx {

class Canvas;

// One part of a mark: a rectangle or an oval, given by its edges' offsets
// from the mark's centre, drawn with a paint (fill or stroke).
struct MarkPart {
  bool oval = false;
  Rect box;
  Paint paint;
};

class MarkStamps {
 public:
  MarkStamps();
  ~MarkStamps();
  MarkStamps(const MarkStamps&) = delete;
  MarkStamps& operator=(const MarkStamps&) = delete;

  // Adds a kind of mark, its parts drawn in order; answers its index, or -1
  // when a part cannot be stamped: a paint that is not an opaque colour
  // drawn source-over without anti-aliasing, or a box that is not finite.
  int addKind(std::vector<MarkPart> parts);

  struct Mark {
    Point c;   // the centre, in device pixels
    int kind;  // an index addKind answered
  };
  // Draws the marks in order. False, with nothing drawn, when the canvas does
  // not draw straight into raster pixels under the identity matrix and no clip
  // but the target's edges, when a kind is unknown, or when a centre is not
  // finite or lies beyond 1e6 (the caller then draws the marks itself). A mark
  // whose centre sits on a fixed-point rounding boundary of its coordinates
  // is drawn through the canvas in its turn.
  bool draw(Canvas* canvas, const std::vector<Mark>& marks);

  // The stamps kept, and how many the last draw had to rasterise.
  size_t stampCount() const;
  size_t stampsMadeLastDraw() const;
  // At most this many stamps are kept; beyond it the cache starts afresh.
  static constexpr size_t kMaxStamps = 1 << 15;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
