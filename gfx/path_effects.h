// Path effects: rewrite a path's geometry before it is filled or stroked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/path.h"
#include "gfx/stroke_style.h"

namespace gfx {

// How the filtered path is to be drawn. An effect may change it (the 2D line
// effect asks for its lines to be stroked).
struct StrokeRec {
  bool fill = true;    // filled; otherwise stroked with style (width 0: hairline)
  StrokeStyle style{};

  static StrokeRec Fill() { return {}; }
  static StrokeRec Stroke(const StrokeStyle& s) { return {false, s}; }
};

class PathEffect {
 public:
  virtual ~PathEffect() = default;
  // Writes the rewritten src to dst (which is reset first) and returns true,
  // or returns false when the effect does not apply (dst is then empty and the
  // caller draws src as it is; a path with non-finite points is refused). rec, when given, says how the result will be
  // drawn and may be updated. src and dst must be different paths.
  virtual bool filterPath(const Path& src, Path* dst, StrokeRec* rec = nullptr) const = 0;
};

using PathEffectRef = std::shared_ptr<const PathEffect>;

// Each factory answers null when its parameters make no effect.

// Dashes: intervals alternate on and off lengths (an even count, none
// negative, total positive); phase is the distance into the pattern at which
// each contour starts.
PathEffectRef makeDashPathEffect(const std::vector<double>& intervals, double phase);

// Keeps the stretch of the path between start and stop, fractions of the
// length of all its contours together; Inverted keeps everything outside it.
enum class TrimMode { Normal, Inverted };
PathEffectRef makeTrimPathEffect(double start, double stop, TrimMode mode = TrimMode::Normal);

// Rounds the corners between straight segments with the radius.
PathEffectRef makeCornerPathEffect(double radius);

// Breaks the path into segments of about segLength and moves each joint
// sideways by a pseudo-random amount up to deviation. The same seed on the
// same path always gives the same result. Refuses segLength <= 1/4096.
PathEffectRef makeDiscretePathEffect(double segLength, double deviation, uint32_t seed = 0);

// Stamps a path along each contour every advance units, starting at phase.
enum class Path1DStyle {
  Translate,  // moved to each position
  Rotate,     // moved and turned to the contour's direction
  Morph,      // bent along the contour
};
PathEffectRef makePath1DPathEffect(const Path& stamp, double advance, double phase, Path1DStyle style);

// Fills the path's interior with lines: the lattice of matrix (one row per
// unit of lattice y, ends on the unit grid of lattice x) clipped to the path.
// The result is to be stroked with width (0: hairline).
PathEffectRef makeLine2DPathEffect(double width, const Matrix& matrix);

// outer applied to the result of inner.
PathEffectRef makeComposePathEffect(PathEffectRef outer, PathEffectRef inner);
// Both effects applied to the source, results drawn together.
PathEffectRef makeSumPathEffect(PathEffectRef first, PathEffectRef second);

}  // namespace gfx
