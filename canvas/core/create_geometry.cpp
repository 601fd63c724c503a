/*
 * Turns pointer positions into the shapes a drag creates. A drag's start, pointer and modifier
 * keys go through vxmCreateGeometry for boxes and radial shapes or vxmFinishLine for lines, and
 * both lean on the two snapping helpers. Positions and lengths are snapped separately, and the
 * modifiers act in a fixed order that decides the result.
 */
#include "canvas/core/create_geometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double vxmSnapWithOrigin(double v, const VXMSnapGrid& g) {
  if (!g.active()) return v;
  if (g.origin == 0) return g.step * std::round(v / g.step);
  // With step 10 and origin 3, v = 14 gives round(1.1) = 1 and so 13.
  return g.origin + g.step * std::round((v - g.origin) / g.step);
}

double vxmSnapNoOrigin(double v, const VXMSnapGrid& g) {
  if (!g.active()) return v;
  return g.step * std::round(v / g.step);
}

svgscene::Point vxmConstrain45(svgscene::Point a, svgscene::Point p) {
  const double dx = p.x - a.x, dy = p.y - a.y;
  const double len = std::hypot(dx, dy);
  // The angle is rounded in units of 45°: an offset of (10, 4) lies at about 21.8°, rounds to 0
  // and lands at (10.77, 0). A zero offset has length 0 and gives back the anchor.
  const double ang = std::round(std::atan2(dy, dx) / (kPi / 4)) * (kPi / 4);
  return {a.x + len * std::cos(ang), a.y + len * std::sin(ang)};
}

std::vector<svgscene::Point> vxmPolygonVertices(svgscene::Point c, double r, double rot, bool star) {
  std::vector<svgscene::Point> v;
  const int n = star ? 10 : 6;
  v.reserve(size_t(n));
  for (int k = 0; k < n; ++k) {
    const double a = rot + k * (star ? kPi / 5 : kPi / 3);
    // Odd vertices of a star sit on the inner radius, so the outline alternates between tip and
    // notch.
    const double rr = star && (k % 2) ? r / 2 : r;
    v.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
  }
  return v;
}

VXMCreateGeometry vxmCreateGeometry(std::string_view tool, svgscene::Point s, svgscene::Point p, bool shift, bool alt,
                                    const VXMSnapGrid& g) {
  VXMCreateGeometry out;
  const double dx = p.x - s.x, dy = p.y - s.y;
  if (tool == "polygon" || tool == "star") {
    out.polyR = vxmSnapNoOrigin(std::hypot(dx, dy), g);
    // With y down, -π/2 puts the first vertex straight above the centre.
    out.polyRot = shift ? -kPi / 2 : std::atan2(dy, dx);
    if (out.polyR > 0)
      for (svgscene::Point v : vxmPolygonVertices(s, out.polyR, out.polyRot, tool == "star")) out.box.add(v);
    return out;
  }
  if (tool == "ellipse") {
    double rx, ry, cx, cy;
    if (!alt) {
      rx = std::fabs(dx) / 2;
      ry = std::fabs(dy) / 2;
      cx = s.x + dx / 2;
      cy = s.y + dy / 2;
      if (shift) {
        // The circle takes the larger radius and its centre moves so that the start stays a corner
        // of the box: from (0, 0) to (10, -4) the radii 5 and 2 become 5, the centre (5, -5).
        const double m = std::max(rx, ry);
        rx = ry = m;
        cx = s.x + (dx < 0 ? -m : m);
        cy = s.y + (dy < 0 ? -m : m);
      }
    } else {
      cx = s.x;
      cy = s.y;
      rx = std::fabs(dx);
      ry = std::fabs(dy);
      if (shift) rx = ry = std::max(rx, ry);
    }
    rx = vxmSnapNoOrigin(rx, g);
    ry = vxmSnapNoOrigin(ry, g);
    cx = vxmSnapNoOrigin(cx, g);
    cy = vxmSnapNoOrigin(cy, g);
    out.box = {cx - rx, cy - ry, cx + rx, cy + ry};
    return out;
  }
  double w = std::fabs(dx), h = std::fabs(dy);
  double ox = std::min(s.x, p.x), oy = std::min(s.y, p.y);
  if (shift) {
    const double m = std::max(w, h);
    w = h = m;
    // The square grows from the start towards the pointer; an offset of exactly 0 counts as
    // negative, so it grows left or up.
    ox = dx > 0 ? s.x : s.x - m;
    oy = dy > 0 ? s.y : s.y - m;
  }
  if (alt) {
    // The start becomes the centre. This comes after Shift so that the squared sides are the ones
    // doubled: a width of 10 spans s.x - 10 to s.x + 10.
    ox = s.x - w;
    oy = s.y - h;
    w *= 2;
    h *= 2;
  }
  // Width and height are lengths, so the grid's origin must not shift them; the corner is a
  // position and takes it.
  w = vxmSnapNoOrigin(w, g);
  h = vxmSnapNoOrigin(h, g);
  ox = vxmSnapWithOrigin(ox, g);
  oy = vxmSnapWithOrigin(oy, g);
  out.box = {ox, oy, ox + w, oy + h};
  return out;
}

VXMLineEnds vxmFinishLine(svgscene::Point first, svgscene::Point p, bool shift, bool alt, const VXMSnapGrid& g) {
  VXMLineEnds out;
  svgscene::Point end{vxmSnapWithOrigin(p.x, g), vxmSnapWithOrigin(p.y, g)};
  // Constraining comes after snapping, so a Shift line keeps its exact angle even where its end
  // then leaves the grid.
  if (shift) end = vxmConstrain45(first, end);
  // The start mirrors the end through first: first (5, 5) and end (8, 5) give start (2, 5).
  const svgscene::Point start = alt ? first * 2 - end : first;
  out.start = start;
  out.end = end;
  out.created = std::fabs(start.x - end.x) >= 1e-4 || std::fabs(start.y - end.y) >= 1e-4;
  return out;
}
