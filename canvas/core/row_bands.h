// Path draws laid again into runs of rows of a frame's pixels, the runs cut
// into bands of rows drawn on several threads at once. Each band draws
// through a raster canvas of its own over a copy of its rows and a margin
// of rows either side, across the whole width, with strokes culled to the
// whole view and bridged past the runs far from the band, and gives the
// frame back its own rows only: each of them meets the edges it meets in a
// drawing of the whole view, away from the edge of the band's canvas, so a
// band's rows are the pixels of drawing the path whole, and bands touch no
// pixel outside their own rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/canvas.h"

// One drawPath as a canvas was asked for it: the path, the paint, the matrix
// then, and the rectangle clips holding at it (each under its own matrix),
// in the order they were asked.
struct VXMRowsDraw {
  struct Clip {
    gfx::Rect rect;
    gfx::ClipOp op = gfx::ClipOp::Intersect;
    bool antiAlias = false;
    gfx::Matrix matrix;
  };
  gfx::Path path;
  gfx::Paint paint;
  gfx::Matrix matrix;
  std::vector<Clip> clips;
};

// Notes a change that reaches the device pixels [l, r) x [t, u): the rows
// [t, u) cut to the view's h rows in *rows and, with boxes, the box in
// *boxes (nothing when it lies above or below the view). False, with
// nothing noted, when a bound is not finite.
bool vxm_note_changed_box(double l, double t, double r, double u, int h, std::vector<std::pair<int, int>>* rows,
                          std::vector<gfx::Rect>* boxes);

// Runs of rows [top, bottom) in any order sorted, the empty ones dropped
// and those that overlap or touch merged.
void vxm_merge_row_runs(std::vector<std::pair<int, int>>* runs);

// Cuts the runs of rows [top, bottom) (sorted, apart, within 0 … h) into
// bands of about rowsPerBand rows (at least 1), each inside one run.
std::vector<std::pair<int, int>> vxm_row_bands(const std::vector<std::pair<int, int>>& runs, int rowsPerBand);

// The rows drawn above and below each band and not given back.
constexpr int kVXMRowBandMargin = 2;

// Runs of rows [top, bottom) (sorted, apart) as one flag per row of a view
// h rows high, and grown by kVXMRowBandMargin rows each way (cut to the
// view) with the runs that then meet merged: a caller draws the grown runs
// and puts back the rows it did not mean to change.
std::vector<uint8_t> vxm_rows_marked(const std::vector<std::pair<int, int>>& runs, int h);
std::vector<std::pair<int, int>> vxm_rows_with_margin(const std::vector<std::pair<int, int>>& runs, int h);

// The rows of a view h rows high (runs [top, bottom), sorted and apart)
// that the segments changed from path was to path now can paint in: their
// ends, old and new, mapped by m and grown by reach (joins, caps and miters
// lie there), and the curve between them grown by bodyReach (half the width
// and a margin: the stroke's faces and the fans at its sharp turns; a
// line's body is its ends, a quad's or cubic's the box of its curve, a
// conic's its control points). With neighbours (miter joins), the segments
// next to a changed one in its contour (past any that draw nothing, and
// round the start of a closed one) too: the miter point that ends a
// neighbour's outer edge moves with the changed segment, and that edge with
// it (along all its length); a neighbour curve only its curve, its last
// flattened piece being what turns. Once more than half the rows are
// reached the rest is not looked at (the caller draws the whole frame),
// and the runs are left as found. False when the paths do not have the same
// commands.
bool vxm_preview_changed_rows(const gfx::Path& was, const gfx::Path& now, const gfx::Matrix& m, double reach,
                              double bodyReach, int h, std::vector<std::pair<int, int>>* rows, bool neighbours);

// The same rows when the paths differ at most in the points of the verbs
// listed in touched (pointAt: where each verb's points begin, one more for
// the end): only the segments those points start, end or close, and their
// neighbours, are looked at. False when they cannot be compared so (another
// count of verbs or points, conic weights, a listed verb of another kind or
// out of range, pointAt not the verbs' points).
bool vxm_preview_changed_rows_at(const gfx::Path& was, const gfx::Path& now, const std::vector<uint32_t>& pointAt,
                                 const std::vector<int>& touched, const gfx::Matrix& m, double reach,
                                 double bodyReach, int h, std::vector<std::pair<int, int>>* rows, bool neighbours);

// A band of rows [top, bottom) and the draws laid into it, in their order.
struct VXMRowBand {
  int top = 0, bottom = 0;
  const std::vector<VXMRowsDraw>* draws = nullptr;
};

// Draws each band's draws into its rows of premultiplied ARGB32 pixels
// w × h (rowBytes from one row to the next), on up to threads threads (the
// calling one among them, the others kept waiting from call to call, at most
// the tile threads' limit). Answers the bands drawn, or -1, drawing nothing,
// when a band's canvas or rows cannot be made.
int vxm_draw_row_bands(uint32_t* pixels, size_t rowBytes, int w, int h, const std::vector<VXMRowBand>& bands,
                       int threads);

// The columns of a run of rows a frame draws its chrome again in. marks
// holds one byte per column of a view w wide (non-zero: the column is drawn
// again); vxm_mark_changed_columns marks the columns where two images of
// the run's rows differ (stride in pixels, rows rows), vxm_mark_columns the
// columns [left, right) (cut to the view). vxm_marked_columns answers the
// marked columns as runs [left, right), sorted and apart, a gap of fewer
// than gap unmarked columns between two runs taken into them.
void vxm_mark_changed_columns(const uint32_t* a, size_t strideA, const uint32_t* b, size_t strideB, int w, int rows,
                              uint8_t* marks);
void vxm_mark_columns(int left, int right, int w, uint8_t* marks);
std::vector<std::pair<int, int>> vxm_marked_columns(const uint8_t* marks, int w, int gap);

// Whether the next frame draws in bands, from the time a row took in bands
// and in its turn (averaged; 0: not measured yet): bands until they are
// measured, then in its turn until that is, then the faster, but from every
// tryEvery-th frame (counted in *sinceOther) two frames of the other, to
// measure it again as the processors' load changes. The caller times a
// frame only when the frame before took the same road.
bool vxm_row_bands_pick(double banded, double plain, int* sinceOther, int tryEvery);
// The average kept of a road's time: the last frames' weighing most (0: none
// yet); afresh (a road measured again while the other is taken, its last
// figure long past) the sample alone.
double vxm_row_bands_average(double average, double sample, bool afresh);
