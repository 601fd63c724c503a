/*
 * Turns a text's start, middle and end brackets into device-pixel segments, tests a pointer
 * against them, and converts a drag position back into start, end and flip values. The geometry
 * and the hit test share the index order start, middle, end, which is also the order of the
 * bracket kinds. The drag result stays numeric; the last two functions turn its offsets into
 * attribute text.
 */
#include "canvas/core/text_brackets.h"

#include <algorithm>
#include <cmath>

#include "scene/geometry/numfmt.h"
#include "scene/text/text_path.h"

namespace {

double text_brackets_segment_distance(svgscene::Point p, svgscene::Point a, svgscene::Point b) {
  const svgscene::Point ab = b - a;
  const double len2 = ab.x * ab.x + ab.y * ab.y;
  // Clamping t to 0..1 measures to the segment, not its infinite line; a zero-length segment falls
  // back to its point a.
  double t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + ab.x * t), p.y - (a.y + ab.y * t));
}

std::string text_brackets_hundredths(double v) { return svgscene::fmt_g(std::round(v * 100) / 100); }

}  // namespace

VXMBracketGeom vxm_bracket_device_geom(const svgscene::TextPathBrackets& b, const svgscene::Mat3& toDevice, double s) {
  VXMBracketGeom g;
  const double xs[3] = {b.startX, b.midX, b.endX}, ys[3] = {b.startY, b.midY, b.endY};
  const double angles[3] = {b.startAngle, b.midAngle, b.endAngle};
  for (int i = 0; i < 3; ++i) {
    const svgscene::Point root = toDevice.apply(xs[i], ys[i]);
    // The normal on the text's side: the device image of one unit across the path.
    const svgscene::Point d =
        toDevice.apply(xs[i] + std::sin(angles[i]), ys[i] - std::cos(angles[i])) - root;
    const double len = std::hypot(d.x, d.y);
    // A matrix that collapses the normal gives no direction to scale, so the tip then goes
    // straight up.
    const svgscene::Point dir = len > 1e-6 ? d * (1 / len) : svgscene::Point{0, -1};
    g.root[i] = root;
    g.tip[i] = root + dir * (15 * s);
  }
  return g;
}

int32_t vxm_bracket_hit(const VXMBracketGeom& g, svgscene::Point device, double s) {
  int32_t hit = -1;
  double best = 6 * s;
  for (int32_t i = 0; i < 3; ++i) {
    const svgscene::Point d = g.tip[i] - g.root[i];
    const double len = std::hypot(d.x, d.y);
    if (!(len > 1e-6)) continue;
    const svgscene::Point back = g.root[i] - d * (4 * s / len);
    const double dist = text_brackets_segment_distance(device, back, g.tip[i]);
    // The strict comparison keeps the earlier of equals, except that the middle takes a tie from
    // the start.
    if (dist < best || (i == kVXMBracketMiddle && dist == best)) {
      hit = i;
      best = dist;
    }
  }
  return hit;
}

VXMBracketOffsets vxm_bracket_drag_offsets(const VXMBracketDrag& drag, const svgscene::TextPathBrackets& b,
                                           double dist, svgscene::Point p, svgscene::Point q, double theta,
                                           bool noFlip) {
  // Starts from the values at the press, so repeated moves don't accumulate.
  VXMBracketOffsets o{drag.origStart, drag.origEnd, drag.origFlip};
  const double L = b.length;
  const double textStart = b.startOffset + b.anchorShift;
  if (drag.kind == kVXMBracketEnd) {
    const double e = std::max(b.flip ? L - dist : dist, textStart);
    // With the text starting at 10 and 50 long, a drag to 40 sets the end to 40; from 60 on
    // nothing is cut, so the end is dropped.
    o.end = e >= textStart + b.contentLength - 1e-6 ? -1 : e;
    return o;
  }
  if (drag.kind == kVXMBracketMiddle && !noFlip) {
    // Which side of the path's direction the pointer is on.
    const double side = std::cos(theta) * (p.y - q.y) - (p.x - q.x) * std::sin(theta);
    if (std::fabs(side) > 1e-9) o.flip = side > 0;
  }
  // A flipped text measures from the path's other end: length 200 and distance 50 give 150.
  double g = (o.flip ? L - dist : dist) - (drag.kind == kVXMBracketMiddle ? b.halfVisible : 0) - b.anchorShift;
  g = std::max(g, -b.contentLength);
  if (L > 0) g = std::min(g, L);
  // What rounds to no offset is none: the path's start with left alignment
  // leaves no startOffset behind, however the glyph positions rounded.
  if (std::round(g * 100) == 0) g = 0;
  // A set end moves with the text, keeping its span.
  o.end = drag.origEnd >= 0 ? drag.origEnd + (g - drag.origStart) : -1;
  o.start = g;
  return o;
}

std::optional<std::string> vxm_bracket_start_attr(double start) {
  if (start == 0) return std::nullopt;
  return text_brackets_hundredths(start);
}

std::optional<std::string> vxm_bracket_end_attr(double end, double pathLength) {
  // The negated test also rejects NaN; a path length of 0 turns the upper limit off.
  if (!(end >= 0) || (pathLength > 0 && end >= pathLength)) return std::nullopt;
  return text_brackets_hundredths(end);
}
