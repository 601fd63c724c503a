// Anti-aliased strokes of polylines a few device pixels wide (the editing
// chrome's outlines of long paths), laid straight into raster pixels by a
// rasteriser of our own instead of Cairo's stroker and scan converter.
//
// A pixel's coverage is a function of the pixel and the segments alone: the
// area of the pixel a straight stroke of the width covers, taken from the
// distance of the pixel's centre to each segment, and the most any segment
// gives it (joins and crossings blend once). So rows or columns drawn apart,
// in any order and under any clip of whole pixels, come out as the pixels of
// drawing the stroke at once; and the segments are binned by the rows they
// reach, so a band of rows reads only the segments that can touch it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/color.h"
#include "gfx/path.h"

namespace gfx {

class Canvas;

// A whole-pixel rectangle [left, right) x [top, bottom).
struct HairlineArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const HairlineArea&) const = default;
};

// The coverage model, for one straight segment of width w: a pixel whose
// centre lies d from the segment (across it beside the segment, from the
// nearer end past it) is covered F(d + w/2) - F(d - w/2), where F is the
// share of the pixel's square on one side of a line parallel to the
// segment: the exact area a band of the width along the segment covers
// (an upright line through the middle of a column fills it; one along a
// pixel edge covers each side half; a 45-degree line through a centre
// covers it 0.91). Past an end the distance is measured from the end point,
// so joins (and closed contours) are round; the two ends of an open contour
// are butt, cut across by the same share along the segment. Points are
// rounded to 1/256 pixel first (as Cairo's fixed point does), so that a
// stroke moved by whole pixels gives the same pixels moved.
class HairlineStroke {
 public:
  // Takes the polylines of path (moves, lines and closes), width units wide.
  // The points are in the units of the canvas it is laid through, which must
  // map them to the device by a whole-pixel translation. A contour that
  // stays on one point draws nothing (as butt caps do). False, with nothing
  // kept, for a path with curves, an inverse fill, or a width that is not
  // finite and positive; a path with a point that is not a finite number is
  // taken and draws nothing (as a canvas drops it).
  // A path taken at the width of the one before that starts and ends with
  // the same verbs and points keeps the segments those give and takes only
  // the ones between afresh (a drag changing a few curves of a long
  // outline): the segments, and so the pixels, are the ones taking the
  // whole path gives.
  bool setPath(const Path& path, double width);
  // The same, for a caller that compared path with the one taken last and
  // found that they share their first `head` and last `tail` verbs and the
  // points of those: these are not compared again (counts past what the two
  // paths can share are cut to it).
  bool setPath(const Path& path, double width, size_t head, size_t tail);
  double width() const { return width_; }
  size_t segmentCount() const { return segs_.size(); }
  // How many segments the last setPath kept from the path before; for tests.
  size_t segmentsKept() const { return kept_; }

  // Lays the stroke in colour (unpremultiplied ARGB) over premultiplied
  // ARGB32 pixels: pixels[(y - target.top) * stride + (x - target.left)] is
  // device pixel (x, y) of the target area; the path's point p lands at
  // device p + (tx, ty); only the pixels inside clip (cut to target) change.
  // Each pixel takes the colour at its coverage a (0-255) the way the raster
  // library blends one colour: the colour times a, then laid over the pixel
  // (each product rounded as (t + 127 + carry) >> 8), so the stroke laid
  // onto clear pixels and those laid over others later (source over, the
  // same rounding) are the pixels of laying it there.
  void draw(Color colour, uint32_t* pixels, size_t stride, const HairlineArea& target, int tx, int ty,
            const HairlineArea& clip);

  // How many segments the last draw read (a segment counts once for each
  // band of rows it was read for); for tests.
  size_t segmentsRead() const { return visits_; }

 private:
  struct Seg {
    int32_t x0, y0, x1, y1;  // 1/256 pixel
    uint8_t ends;            // 1: butt start, 2: butt end
  };
  // A run of consecutive segments and the box of their points (1/256
  // pixel): a few rows pick their segments out block by block.
  struct Block {
    uint32_t first, end;
    int32_t x0, y0, x1, y1;
  };
  void bin(const HairlineArea& window);
  void forget();
  void makeBlocks(size_t from, size_t to);
  bool takeInPlace(const Path& path, size_t h, size_t t);
  bool take(const Path& path, double width, const size_t* shared);

  std::vector<Seg> segs_;
  double width_ = 0;
  bool finite_ = true;
  // The path the segments were taken from (its verbs and points, and before
  // each verb how many segments and points came before it), while they
  // describe it; the segments of the path before, while a path is taken.
  bool taken_ = false;
  std::vector<Verb> verbs_;
  std::vector<Point> pts_;
  std::vector<uint32_t> segAt_, ptAt_, spareSegAt_, sparePtAt_;
  std::vector<Seg> spareSegs_;
  std::vector<Block> blocks_, spareBlocks_;
  size_t kept_ = 0;
  // Segments by bands of kBinRows rows of the window (path units), their
  // indices from binStart_[b] to binStart_[b + 1].
  HairlineArea window_;
  bool binned_ = false;
  std::vector<uint32_t> binStart_, binSegs_, binAt_, picked_;
  // The segments a clip picked out, by bands of kBinRows rows of the clip.
  std::vector<uint32_t> pickStart_, pickSegs_, pickAt_;
  std::vector<uint8_t> cover_;
  size_t visits_ = 0;
};

// Lays stroke in colour through canvas when the canvas draws straight into
// the pixels of a raster surface (no layer open), under a translation by
// whole pixels and a clip of one rectangle of whole pixels; false, nothing
// drawn, otherwise (the caller strokes the path itself).
bool drawHairline(Canvas* canvas, HairlineStroke& stroke, Color colour);

// One pixel of the stroke: premultiplied colour pm at coverage a over dst.
uint32_t hairlineBlend(uint32_t dst, uint32_t pm, unsigned a);

}  // namespace gfx
