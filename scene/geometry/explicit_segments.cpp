/*
 * Rewrites path segments so that each one carries its own control points, and builds arc geometry
 * and midpoint subdivision on that form. subdivide_path runs the whole chain: text is read into
 * segments, made explicit, halved one by one while the current point and subpath start are
 * tracked, then turned back into segments and text. Arcs take a detour through arc_center, which
 * split_arc needs to find the point at a given fraction of the sweep. Start points are not stored
 * in a segment, so whoever walks a list has to carry them along.
 */
#include "scene/geometry/explicit_segments.h"

#include <algorithm>
#include <cmath>

#include "scene/geometry/segment_edit.h"

namespace svgscene {

namespace {
constexpr double kPi = 3.141592653589793;
}

// Takes the point on the unrotated ellipse, turns it by phi, then moves it to the centre.
Point ArcCenter::point_at(double theta) const {
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double ex = rx * std::cos(theta), ey = ry * std::sin(theta);
  return {cx + cp * ex - sp * ey, cy + sp * ex + cp * ey};
}

// Works on a local list and moves it into out at the very end, so a rejected input leaves the
// caller's list as it was.
bool explicit_segments(const std::vector<PathSeg>& segs, std::vector<ExplicitSeg>& out) {
  std::vector<ExplicitSeg> res;
  res.reserve(segs.size());
  Point cur{0, 0}, sub{0, 0};
  bool seen_m = false, drawn = false;
  char prev = 0;
  Point prev_c2{0, 0}, prev_q{0, 0};
  for (const PathSeg& s : segs) {
    const std::vector<double>& v = s.values;
    ExplicitSeg e;
    e.letter = s.cmd;
    switch (s.cmd) {
      case 'M':
        if (v.size() < 2) return false;
        e.x = v[0], e.y = v[1];
        cur = sub = e.end();
        seen_m = true;
        drawn = false;
        break;
      case 'Z':
        e.x = sub.x, e.y = sub.y;
        cur = sub;
        drawn = false;
        break;
      case 'L':
      case 'T':
        if (!seen_m || v.size() < 2) return false;
        if (s.cmd == 'T') {
          // The missing control is the previous one mirrored through the current point: after a Q
          // with control (5, 5) ending at (10, 0), T gets (15, -5). Without a preceding quadratic
          // it falls on the current point.
          const Point c = (prev == 'Q' && drawn) ? cur * 2 - prev_q : cur;
          e.letter = 'Q';
          e.c1x = c.x, e.c1y = c.y;
        }
        e.x = v[0], e.y = v[1];
        break;
      case 'C':
        if (!seen_m || v.size() < 6) return false;
        e.c1x = v[0], e.c1y = v[1], e.c2x = v[2], e.c2y = v[3], e.x = v[4], e.y = v[5];
        break;
      case 'S': {
        if (!seen_m || v.size() < 4) return false;
        const Point c = (prev == 'C' && drawn) ? cur * 2 - prev_c2 : cur;
        e.letter = 'C';
        e.c1x = c.x, e.c1y = c.y, e.c2x = v[0], e.c2y = v[1], e.x = v[2], e.y = v[3];
        break;
      }
      case 'Q':
        if (!seen_m || v.size() < 4) return false;
        e.c1x = v[0], e.c1y = v[1], e.x = v[2], e.y = v[3];
        break;
      case 'A':
        if (!seen_m || v.size() < 7) return false;
        e.rx = v[0], e.ry = v[1], e.rotation = v[2];
        e.large_arc = v[3] != 0 ? 1 : 0;
        e.sweep = v[4] != 0 ? 1 : 0;
        e.x = v[5], e.y = v[6];
        break;
      default:
        return false;
    }
    if (e.letter != 'M' && e.letter != 'Z') {
      cur = e.end();
      drawn = true;
    }
    // Remembers the rewritten letter, not the one read, so that a T after a T, or an S after an S,
    // still finds a control to mirror.
    prev = e.letter;
    prev_c2 = {e.c2x, e.c2y};
    prev_q = {e.c1x, e.c1y};
    res.push_back(e);
  }
  out = std::move(res);
  return true;
}

ArcCenter arc_center(const ExplicitSeg& seg, double sx, double sy) {
  ArcCenter a;
  a.rotation = seg.rotation;
  a.sweep = seg.sweep != 0;
  double rx = seg.rx, ry = seg.ry;
  if (rx == 0 || ry == 0) return a;
  // Coincident ends fix no unique ellipse, so the result keeps ok false, as it does for a zero
  // radius.
  if (std::fabs(sx - seg.x) < 1e-9 && std::fabs(sy - seg.y) < 1e-9) return a;
  const double phi = seg.rotation * kPi / 180;
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double hx = (sx - seg.x) / 2, hy = (sy - seg.y) / 2;
  // Half the chord in the ellipse's own unrotated frame, with the chord's midpoint as origin; the
  // centre is solved there and rotated back at the end.
  const double x1 = cp * hx + sp * hy;
  const double y1 = -sp * hx + cp * hy;
  correct_arc_radii(x1, y1, rx, ry);
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  if (den == 0) return a;
  // When the radii barely span the chord, rounding can push the quotient slightly below zero; the
  // clamp keeps the root real and puts the centre on the chord's midpoint.
  double k = std::sqrt(std::max((rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / den, 0.0));
  // Two centres fit the same chord and radii; comparing the flags picks the side.
  if ((seg.large_arc != 0) == (seg.sweep != 0)) k = -k;
  const double cxp = k * rx * y1 / ry;
  const double cyp = -k * ry * x1 / rx;
  auto angle = [](double ux, double uy, double vx, double vy) {
    const double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    if (lu == 0 || lv == 0) return 0.0;
    const double c = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
    const double ang = std::acos(c);
    return ux * vy - uy * vx < 0 ? -ang : ang;
  };
  const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
  const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  double theta1 = angle(1, 0, ux, uy);
  double delta = angle(ux, uy, vx, vy);
  // The angle between the two radii lies within half a turn either way, so a full turn is added or
  // removed until its sign agrees with the sweep flag. From (0, 0) to (10, 0) with radii 5, the
  // sweep is +π with the flag set and -π without it.
  if (!a.sweep && delta > 0) delta -= 2 * kPi;
  else if (a.sweep && delta < 0) delta += 2 * kPi;
  a.cx = cp * cxp - sp * cyp + (sx + seg.x) / 2;
  a.cy = sp * cxp + cp * cyp + (sy + seg.y) / 2;
  a.rx = rx;
  a.ry = ry;
  a.phi = phi;
  a.theta1 = theta1;
  a.delta = delta;
  a.ok = std::isfinite(a.cx) && std::isfinite(a.cy) && std::isfinite(rx) && std::isfinite(ry) &&
         std::isfinite(theta1) && std::isfinite(delta);
  return a;
}

bool split_arc(const ExplicitSeg& seg, double& x, double& y, ExplicitSeg& first, ExplicitSeg& second, double sx,
               double sy, double t) {
  const ArcCenter c = arc_center(seg, sx, sy);
  if (!c.ok) return false;
  const Point p = c.point_at(c.theta1 + t * c.delta);
  x = p.x;
  y = p.y;
  ExplicitSeg a;
  a.letter = 'A';
  // The halves take the corrected radii, since the written ones may be too small to reach the
  // chord.
  a.rx = c.rx;
  a.ry = c.ry;
  a.rotation = seg.rotation;
  a.sweep = c.sweep ? 1 : 0;
  first = a;
  first.x = p.x, first.y = p.y;
  // The flag is decided anew for each part: a 270 degree arc cut at 0.8 gives 216 degrees, flagged
  // large, and 54 degrees, not large.
  first.large_arc = std::fabs(t * c.delta) > kPi ? 1 : 0;
  second = a;
  second.x = seg.x, second.y = seg.y;
  second.large_arc = std::fabs((1 - t) * c.delta) > kPi ? 1 : 0;
  return true;
}

std::vector<PathSeg> explicit_to_segments(const std::vector<ExplicitSeg>& segs) {
  std::vector<PathSeg> out;
  out.reserve(segs.size());
  for (const ExplicitSeg& e : segs) {
    switch (e.letter) {
      case 'M': out.push_back({'M', {e.x, e.y}}); break;
      case 'L': out.push_back({'L', {e.x, e.y}}); break;
      case 'C': out.push_back({'C', {e.c1x, e.c1y, e.c2x, e.c2y, e.x, e.y}}); break;
      case 'Q': out.push_back({'Q', {e.c1x, e.c1y, e.x, e.y}}); break;
      case 'A':
        out.push_back({'A', {e.rx, e.ry, e.rotation, e.large_arc ? 1.0 : 0.0, e.sweep ? 1.0 : 0.0, e.x, e.y}});
        break;
      default: out.push_back({'Z', {}}); break;
    }
  }
  return out;
}

std::string subdivide_path(std::string_view d) {
  std::vector<PathSeg> segs;
  if (!segedit::read_segments(d, segs)) return {};
  std::vector<ExplicitSeg> ex;
  if (!explicit_segments(segs, ex)) return {};
  std::vector<ExplicitSeg> out;
  out.reserve(ex.size() * 2 + 1);
  Point cur{0, 0}, sub{0, 0};
  bool split = false;
  auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  auto line = [](Point p) {
    ExplicitSeg e;
    e.letter = 'L';
    e.x = p.x, e.y = p.y;
    return e;
  };
  for (const ExplicitSeg& e : ex) {
    const Point p0 = cur;
    switch (e.letter) {
      case 'M':
        out.push_back(e);
        cur = sub = e.end();
        // M and Z set the current point themselves and skip the update after the switch.
        continue;
      case 'L':
        out.push_back(line(mid(p0, e.end())));
        out.push_back(e);
        split = true;
        break;
      case 'Q': {
        const Point p1{e.c1x, e.c1y}, p2 = e.end();
        // De Casteljau at one half: the midpoints of the control polygon become the new controls,
        // and m, on the curve, ends the first half. The cubic case goes one level deeper.
        const Point m01 = mid(p0, p1), m12 = mid(p1, p2), m = mid(m01, m12);
        ExplicitSeg a = e, b = e;
        a.c1x = m01.x, a.c1y = m01.y, a.x = m.x, a.y = m.y;
        b.c1x = m12.x, b.c1y = m12.y;
        out.push_back(a);
        out.push_back(b);
        split = true;
        break;
      }
      case 'C': {
        const Point p1{e.c1x, e.c1y}, p2{e.c2x, e.c2y}, p3 = e.end();
        const Point p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
        const Point p012 = mid(p01, p12), p123 = mid(p12, p23), p0123 = mid(p012, p123);
        ExplicitSeg a = e, b = e;
        a.c1x = p01.x, a.c1y = p01.y, a.c2x = p012.x, a.c2y = p012.y, a.x = p0123.x, a.y = p0123.y;
        b.c1x = p123.x, b.c1y = p123.y, b.c2x = p23.x, b.c2y = p23.y;
        out.push_back(a);
        out.push_back(b);
        split = true;
        break;
      }
      case 'A': {
        double x = 0, y = 0;
        ExplicitSeg a, b;
        if (split_arc(e, x, y, a, b, p0.x, p0.y, 0.5)) {
          out.push_back(a);
          out.push_back(b);
          split = true;
        } else if (e.rx != 0 && e.ry != 0) {
          out.push_back(e);
        } else {
          out.push_back(line(mid(p0, e.end())));
          out.push_back(line(e.end()));
          split = true;
        }
        break;
      }
      case 'Z':
        // Z draws a line back to the subpath start when a gap is left. Adding its midpoint lets Z
        // draw the second half: closing from (10, 10) to (0, 0) inserts a line to (5, 5).
        if (distance(cur, sub) > 1e-9) {
          out.push_back(line(mid(cur, sub)));
          split = true;
        }
        out.push_back(e);
        cur = sub;
        continue;
      default:
        return {};
    }
    cur = e.end();
  }
  // A path in which nothing was halved, such as one of bare moves, gives an empty string instead
  // of a rewritten copy.
  if (!split) return {};
  std::vector<PathSeg> written = explicit_to_segments(out);
  if (!segedit::all_finite(written)) return {};
  return write_segments(written);
}

}  // namespace svgscene
