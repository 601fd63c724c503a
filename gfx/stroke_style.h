// How a path is stroked: shared by the paint, the canvas and the stroker.
#pragma once

namespace gfx {

enum class StrokeCap { Butt, Round, Square };
// MiterClip draws a miter past the limit cut square to its bisector at
// miterLimit half-widths from the vertex, where Miter falls back to a bevel.
enum class StrokeJoin { Miter, Round, Bevel, MiterClip };

// Whether joins of j can reach miterLimit half-widths out from their vertex.
inline bool joinReachesMiter(StrokeJoin j) { return j == StrokeJoin::Miter || j == StrokeJoin::MiterClip; }

struct StrokeStyle {
  double width = 1;  // 0 is a hairline: one device pixel whatever the matrix
  StrokeCap cap = StrokeCap::Butt;
  StrokeJoin join = StrokeJoin::Miter;
  double miterLimit = 4;

  bool isHairline() const { return width == 0; }
  bool operator==(const StrokeStyle&) const = default;
};

}  // namespace gfx
