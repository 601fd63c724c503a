#include "scene/geometry/gfx_bridge.h"

namespace svgscene {

gfx::Path to_skpath(const PathData& path, gfx::FillType fill) {
  gfx::Path p;
  p.setFillType(fill);
  for (const PathCmd& c : path.cmds) {
    switch (c.op) {
      case PathOp::M:
        p.moveTo(c.x, c.y);
        break;
      case PathOp::L:
        p.lineTo(c.x, c.y);
        break;
      case PathOp::Q:
        p.quadTo(c.x, c.y, c.x2, c.y2);
        break;
      case PathOp::C:
        p.cubicTo(c.x, c.y, c.x2, c.y2, c.x3, c.y3);
        break;
      case PathOp::A:
        p.arcTo(c.rx, c.ry, c.rotation, c.large_arc, c.sweep, {c.x, c.y});
        break;
      case PathOp::Z:
        p.close();
        break;
    }
  }
  return p;
}

gfx::Matrix to_skmatrix(const Mat3& m) { return gfx::Matrix{m.a, m.b, m.c, m.d, m.e, m.f}; }

}  // namespace svgscene
