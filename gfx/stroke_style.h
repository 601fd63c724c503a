// How a path is stroked: shared by the paint, the canvas and the stroker.
#pragma once

namespace gfx {

enum class StrokeCap { Butt, Round, Square };
enum class StrokeJoin { Miter, Round, Bevel };

struct StrokeStyle {
  double width = 1;  // 0 is a hairline: one device pixel whatever the matrix
  StrokeCap cap = StrokeCap::Butt;
  StrokeJoin join = StrokeJoin::Miter;
  double miterLimit = 4;

  bool isHairline() const { return width == 0; }
  bool operator==(const StrokeStyle&) const = default;
};

}  // namespace gfx
