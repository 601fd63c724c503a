/*
 * Translates path commands and matrices into the drawing layer's types and turns drawing-layer
 * paths back into commands. Arcs go out as arcs but never come back as arcs: the return trip
 * writes just M, L, Q, C and Z, with conics split into quadratics. A path with arcs therefore does
 * not survive a round trip command for command.
 */
#include "scene/geometry/gfx_bridge.h"

namespace svgscene {

gfx::Path to_skpath(const PathData& path, gfx::FillType fill) {
  gfx::Path p;
  p.setFillType(fill);
  // Room made once: an arc becomes at most four curves of two points.
  size_t verbs = 0, points = 0;
  for (const PathCmd& c : path.cmds) {
    const bool arc = c.op == PathOp::A;
    verbs += arc ? 4 : 1;
    // These are upper bounds for the reserve. For M, L, A, Z they come to 1 + 1 + 4 + 1 = 7 verbs
    // and 1 + 1 + 8 + 0 = 10 points.
    points += arc ? 8 : c.op == PathOp::C ? 3 : c.op == PathOp::Q ? 2 : c.op == PathOp::Z ? 0 : 1;
  }
  p.reserve(verbs, points);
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

PathData from_skpath(const gfx::Path& path, const gfx::Matrix& m, bool closing_lines) {
  PathData out;
  size_t closes = 0;
  // With closing lines each close may give two commands, an L and its Z, so closes are counted a
  // second time.
  if (closing_lines)
    for (gfx::Verb v : path.verbs()) closes += v == gfx::Verb::Close;
  out.cmds.reserve(static_cast<size_t>(path.countVerbs()) + closes);
  // A command of op through the given points, mapped: (x, y), (x2, y2), (x3, y3).
  auto command = [&](PathOp op, const gfx::Point* p, int count) {
    PathCmd c;
    c.op = op;
    // The rows follow the order in which points are filled, so count may be at most 3. A count of
    // 0, as for Z, leaves the coordinates at 0.
    double* fields[3][2] = {{&c.x, &c.y}, {&c.x2, &c.y2}, {&c.x3, &c.y3}};
    for (int k = 0; k < count; ++k) {
      const gfx::Point q = m.mapPoint(p[k]);
      *fields[k][0] = q.x;
      *fields[k][1] = q.y;
    }
    out.cmds.push_back(c);
  };
  gfx::Path::Iter it(path, false, 0.25, closing_lines);
  gfx::Verb verb;
  gfx::Point pts[4];
  double w = 1;
  std::vector<gfx::Point> quads;
  while (it.next(&verb, pts, &w)) {
    switch (verb) {
      // A move's own point is pts[0]. For the drawing verbs pts[0] is the segment's start, which
      // the previous command already ended on, so they begin at pts + 1.
      case gfx::Verb::Move: command(PathOp::M, pts, 1); break;
      case gfx::Verb::Line: command(PathOp::L, pts + 1, 1); break;
      case gfx::Verb::Quad: command(PathOp::Q, pts + 1, 2); break;
      case gfx::Verb::Cubic: command(PathOp::C, pts + 1, 3); break;
      case gfx::Verb::Conic:
        // An affine map keeps a conic a conic of the same weight.
        quads.clear();
        gfx::Path::conicToQuadsPow2(pts[0], pts[1], pts[2], w, 3, &quads);
        // The list is read from index 0 as pairs of control point and end point.
        for (size_t q = 0; q + 1 < quads.size(); q += 2) command(PathOp::Q, &quads[q], 2);
        break;
      case gfx::Verb::Close: command(PathOp::Z, pts, 0); break;
    }
  }
  return out;
}

PathData from_skpath(const gfx::Path& path) { return from_skpath(path, gfx::Matrix(), true); }

}  // namespace svgscene
