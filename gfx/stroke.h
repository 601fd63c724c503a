// The stroker: turns a path and a stroke style into the outline that, filled
// with the non-zero rule, covers exactly what the stroke would paint.
//
// Rows drawn again under a narrow clip match the first drawing only when
// Cairo meets the same segments (cull to the first drawing's area, bridge
// the runs far from the rows). Strokes are never cut into columns: Cairo's
// scan converter picks, per row, exact coverage or 15 samples from every
// edge along the row, so a cut would move the pixels of a frame drawn whole
// (up to 13 levels on a long shallow line).
#pragma once

#include "gfx/path.h"
#include "gfx/stroke_style.h"

namespace gfx {

// Writes the fill outline of src stroked with style into dst (fill type
// Winding; its contours never overlap, holes wind against their outer
// contour, so the even-odd rule reads it alike) and returns true. resScale is the device scale the outline will be
// drawn at (curves are flattened finely enough for it): 1 for user units
// drawn unscaled, the matrix's maxScale() when drawn through a matrix.
//
// Returns false, leaving dst empty, when no outline can be made: a hairline
// (width 0), a negative or non-finite width or miter limit, a non-finite point
// in src, a non-positive or non-finite resScale, or coordinates spread so far
// apart that the width cannot be resolved (a point at 1e300 on a path stroked
// one unit wide). An empty src gives true
// with an empty dst. A zero-length contour draws a dot with round caps and a
// square with square caps (as SVG does) and nothing with butt caps.
// src and dst may be the same path.
bool strokeToPath(const Path& src, const StrokeStyle& style, Path* dst, double resScale = 1.0);

// Writes into dst the fill region of src grown by distance (> 0: the region
// united with the stroke of its outline, width 2·distance) or shrunk by
// -distance (< 0: the region less that stroke), with the joins of style
// (join and miter limit; width and cap are not used), and returns true.
// Distances are measured from the outline the fill rule draws, so edges
// hidden inside the region (overlapping contours under the non-zero rule)
// neither grow nor cut it. Only that outline is offset, on one side, so this
// costs about half of stroking and combining. A region without area (a
// closed line) grows into the band around its contours. Contours of dst do
// not overlap (fill type Winding). distance 0 gives the region itself.
// Returns false, dst empty, as strokeToPath does, and for an inverse fill.
bool offsetPath(const Path& src, double distance, const StrokeStyle& style, Path* dst, double resScale = 1.0);

// A long stroked path of which the clip shows only a part. A segment whose
// control hull lies farther outside the device clip than the stroke reaches
// (half the width, out to the miter limit, plus a margin for anti-aliasing)
// puts no pixel inside the clip, nor do the joins at its ends; where a run of
// kept segments now starts or ends, its cap lies just as far out. So the kept
// segments, written as open runs into storage, draw the same pixels inside
// the clip as the whole path does. Closed contours are walked from a dropped
// segment, so a run keeps its join across the start point. m maps the path
// to the device, clip is in device units. Returns storage, or null when
// nothing can be dropped (paths of under 64 verbs are not looked at). A dash
// must already be applied: dashing what is left would move the dashes.
const Path* cullStrokeToClip(const Path& path, const Matrix& m, const Rect& clip, const StrokeStyle& style,
                             Path* storage);
// A long stroked path drawn again under a clip that shows a few rows of
// what was drawn with the path whole under drawnArea (that drawing's device
// clip, or the area it was culled to). In each run of consecutive segments
// whose control hulls lie together on one side of the clip, farther out than
// the stroke reaches (as cullStrokeToClip measures it), the segments are
// written as a few lines: the run's first and last segments keep the faces
// their neighbours meet (a line stays; a curve becomes the line along its end
// tangent), and one line joins them. A quad or cubic whose control hull
// reaches nearer but whose stroke does not (its ends, with their joins,
// beyond the reach, and its curve, not its controls, beyond half the width
// and the margin: a curve bent far out of its line) joins such a run too
// and, at the run's end, stays as it is, where Cairo strokes it as a curve
// under the clip too (its hull reaches the clip grown by Cairo's own reach
// of the style) and the first drawing did. Contours are neither cut nor reordered
// and every segment that can show meets the faces it met in the first
// drawing, so Cairo meets the same edges inside the clip in the same order:
// its edges of a segment follow the faces at its ends (a miter's point ends
// the outer edge), the order of overlapping edges moves coverage by a level
// (culling into other runs is not exact where a stroke overlaps itself), and
// under a clip Cairo strokes a curve that misses it as a line, which turns
// the face its neighbour meets (so even the whole path, stroked again under
// the clip, is not exact next to such a curve with miter joins). A run that
// ends in a conic, or in a curve with neither end inside drawnArea (the
// first drawing may have stroked it as a line), is left as it is. Only when
// a curve or a clearly slanted line stays, so that Cairo strokes both with
// its general stroker. m maps the path to the device, clip is in device
// units. Returns storage, or null when nothing is bridged. A dash must
// already be applied.
const Path* bridgeStrokeOutsideClip(const Path& path, const Matrix& m, const Rect& clip, const Rect& drawnArea,
                                    const StrokeStyle& style, Path* storage);
// What the raster canvas strokes of a long path drawn again in a few rows
// with bridging on: the path culled to cullArea (cullStrokeToClip), then
// bridged past the runs far from clip (bridgeStrokeOutsideClip, drawnArea
// cullArea), the same verbs and points. Returns storage, or null when the
// path is drawn as it is. Open contours of a move and drawing verbs are
// culled and bridged in one walk without writing the culled path (the
// outlines and long paths a drag draws again); anything else goes through
// the two in turn.
const Path* cullAndBridgeStroke(const Path& path, const Matrix& m, const Rect& cullArea, const Rect& clip,
                                const StrokeStyle& style, Path* storage);
// The raster canvas strokes long paths culled to its clip (on by default);
// tests and benchmarks switch it off to compare with the whole stroke.
void setStrokeCulling(bool on);
bool strokeCullingEnabled();

}  // namespace gfx
