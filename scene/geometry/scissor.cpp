/*
 * Picks the sampled point of a path nearest to a position and cuts the path text at a given
 * segment and parameter. Both jobs turn "d" into explicit segments through read_explicit, and a
 * segment's position in that list links them: the segment and t of a pick are what split_path_at
 * takes as n and t, so both must come from the same text. The cut computes two halves of one
 * segment, then reassembles the path around them, with an open subpath falling into two texts and
 * a closed one turning into a single open run. All output goes through segment_to_text, which
 * decides number by number between zoom grid and exact.
 */
#include "scene/geometry/scissor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/geometry/numfmt.h"
#include "scene/geometry/segment_edit.h"

namespace svgscene {

namespace {

Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }

// Samples a segment from p0 at parameter t; false for an arc with no centre.
bool sample(const ExplicitSeg& e, Point p0, double t, Point& out) {
  switch (e.letter) {
    case 'L':
    // A Z is sampled as a straight line to its stored end, so the pick relies on that end holding
    // the start point of the subpath.
    case 'Z': out = lerp(p0, e.end(), t); return true;
    case 'Q': {
      // Repeated interpolation: from (0,0) with control (10,20) and end (20,0), t = 0.5 gives a =
      // (5,10), b = (15,10) and the curve point (10,10).
      const Point a = lerp(p0, {e.c1x, e.c1y}, t), b = lerp({e.c1x, e.c1y}, e.end(), t);
      out = lerp(a, b, t);
      return true;
    }
    case 'C': {
      const double mt = 1 - t;
      // The four weights sum to 1 for every t; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
      const double b0 = mt * mt * mt, b1 = 3 * mt * mt * t, b2 = 3 * mt * t * t, b3 = t * t * t;
      out = {b0 * p0.x + b1 * e.c1x + b2 * e.c2x + b3 * e.x, b0 * p0.y + b1 * e.c1y + b2 * e.c2y + b3 * e.y};
      return true;
    }
    default: return false;
  }
}

bool read_explicit(std::string_view d, std::vector<ExplicitSeg>& ex) {
  std::vector<PathSeg> segs;
  if (!segedit::read_segments(d, segs)) return false;
  return explicit_segments(segs, ex) && !ex.empty();
}

void append_pt(std::string& s, double x, double y, bool grid, double zoom) {
  if (grid) {
    append_zoom_grid(s, x, zoom);
    s += ',';
    append_zoom_grid(s, y, zoom);
  } else {
    append_num(s, x);
    s += ',';
    append_num(s, y);
  }
}

}  // namespace

std::string segment_to_text(const ExplicitSeg& e, double zoom, unsigned grid) {
  std::string s;
  struct Pair {
    double x, y;
    bool on_grid;
  };
  auto write = [&](char letter, std::initializer_list<Pair> pairs) {
    s += letter;
    for (const Pair& p : pairs) {
      // begin() is a pointer to the first pair, so comparing addresses puts a space between pairs
      // but none after the letter.
      if (&p != pairs.begin()) s += ' ';
      append_pt(s, p.x, p.y, p.on_grid, zoom);
    }
  };
  const bool g1 = grid & kGridC1, g2 = grid & kGridC2, ge = grid & kGridEnd;
  switch (e.letter) {
    case 'M':
    case 'L': write(e.letter, {{e.x, e.y, ge}}); break;
    case 'C': write('C', {{e.c1x, e.c1y, g1}, {e.c2x, e.c2y, g2}, {e.x, e.y, ge}}); break;
    case 'Q': write('Q', {{e.c1x, e.c1y, g1}, {e.x, e.y, ge}}); break;
    case 'A':
      // The radii stay exact whatever the mask says, because rounding them would change the
      // ellipse; for an arc only kGridEnd has an effect.
      write('A', {{e.rx, e.ry, false}});
      s += ' ';
      append_num(s, e.rotation);
      s += e.large_arc ? " 1," : " 0,";
      s += e.sweep ? "1 " : "0 ";
      append_pt(s, e.x, e.y, ge, zoom);
      break;
    // Every letter not handled above is written as Z, so callers must pass explicit segments only,
    // with no H, V, S or T.
    default: s += 'Z'; break;
  }
  return s;
}

bool read_pick_segments(std::string_view d, std::vector<ExplicitSeg>& ex) {
  ex.clear();
  return read_explicit(d, ex);
}

PathPick nearest_path_point(std::string_view d, double px, double py) {
  std::vector<ExplicitSeg> ex;
  if (!read_explicit(d, ex)) return {};
  return nearest_path_point(ex, px, py);
}

PathPick nearest_path_point(const std::vector<ExplicitSeg>& ex, double px, double py) {
  PathPick pick;
  if (ex.empty() || !std::isfinite(px) || !std::isfinite(py)) return pick;
  const Point target{px, py};
  // Doubles as the mark for "no sample yet": the box test below is skipped until a real distance
  // has replaced it.
  double best = 1e300;
  Point cur{0, 0}, sub{0, 0};
  bool seen_m = false;
  for (size_t i = 0; i < ex.size(); ++i) {
    const ExplicitSeg& e = ex[i];
    if (e.letter == 'M') {
      cur = sub = e.end();
      seen_m = true;
      continue;
    }
    // Without an M before it, a Z has no subpath start to draw a line to.
    if (e.letter == 'Z' && !seen_m) continue;
    // A line or Bezier segment lies inside the box of its points: one whose
    // box is farther than the best sample so far cannot give a nearer one
    // (a hair of slack keeps rounding from changing the answer).
    if (best < 1e300 && (e.letter == 'L' || e.letter == 'Z' || e.letter == 'Q' || e.letter == 'C')) {
      // Arcs are left out of this test since they can bulge beyond the box of their end points.
      double x0 = std::min(cur.x, e.x), x1 = std::max(cur.x, e.x);
      double y0 = std::min(cur.y, e.y), y1 = std::max(cur.y, e.y);
      if (e.letter == 'Q' || e.letter == 'C') {
        x0 = std::min(x0, e.c1x), x1 = std::max(x1, e.c1x), y0 = std::min(y0, e.c1y), y1 = std::max(y1, e.c1y);
      }
      if (e.letter == 'C') {
        x0 = std::min(x0, e.c2x), x1 = std::max(x1, e.c2x), y0 = std::min(y0, e.c2y), y1 = std::max(y1, e.c2y);
      }
      // Each term is the gap to the box on one axis, 0 when inside. For a box 0..10 on both axes
      // and the point (13,14), the gaps are 3 and 4, the distance is 5, and the segment is skipped
      // once best is 4.9.
      const double dx = std::max({x0 - px, 0.0, px - x1}), dy = std::max({y0 - py, 0.0, py - y1});
      if (std::hypot(dx, dy) > best * (1 + 1e-9) + 1e-12) {
        // A skipped segment must still move the current point, or the next one would be sampled
        // from the wrong start.
        cur = e.letter == 'Z' ? sub : e.end();
        continue;
      }
    }
    ArcCenter arc;
    if (e.letter == 'A') arc = arc_center(e, cur.x, cur.y);
    // Running k from 1 to 35 leaves out t = 0 and t = 1, so a cut made at the pick falls inside
    // the segment rather than on an anchor.
    for (int k = 1; k <= 35; ++k) {
      const double t = k / 36.0;
      Point p;
      if (e.letter == 'A') {
        // An arc without a centre gives no samples, yet the current point still advances past it
        // below.
        if (!arc.ok) break;
        p = arc.point_at(arc.theta1 + t * arc.delta);
      } else if (!sample(e, cur, t, p)) {
        break;
      }
      const double dist = distance(p, target);
      // Strictly less keeps the first of equal distances, and a distance that is NaN is never
      // taken.
      if (dist < best) {
        best = dist;
        pick.found = true;
        pick.segment = static_cast<int>(i);
        pick.t = t;
        pick.x = p.x;
        pick.y = p.y;
      }
    }
    cur = e.letter == 'Z' ? sub : e.end();
  }
  return pick;
}

PathSplit split_path_at(std::string_view d, int n, double t, double zoom) {
  PathSplit r;
  std::vector<ExplicitSeg> ex;
  if (!read_explicit(d, ex) || !std::isfinite(t)) return r;
  const int count = static_cast<int>(ex.size());
  // Position 0 has no segment before it to supply a start point, which is read from ex[n - 1]
  // below.
  if (n <= 0 || n >= count) return r;
  int s = n;
  while (s > 0 && ex[s].letter != 'M') --s;
  if (ex[s].letter != 'M') return r;
  // The subpath being cut is the half-open range s..f, from its M up to the next M or the end of
  // the list.
  int f = s + 1;
  while (f < count && ex[f].letter != 'M') ++f;
  bool closed = false;
  for (int k = s; k < f; ++k) closed = closed || ex[k].letter == 'Z';
  const Point m = ex[s].end();
  // After a Z the pen is back at the subpath's M, so a segment that follows one starts there.
  const Point p0 = ex[n - 1].letter == 'Z' ? m : ex[n - 1].end();
  const ExplicitSeg& cut = ex[n];
  // The two halves; the cut point and the new controls go on the zoom grid.
  ExplicitSeg a = cut, b = cut;
  // The second half ends on an existing anchor, which must keep its exact numbers; only the cut
  // point is new.
  unsigned grid_a = kGridEnd, grid_b = kGridNone;
  switch (cut.letter) {
    case 'L':
    case 'Z': {
      // Half of a closing line cannot be a Z, so both halves become L. With M at (0,0) and the Z
      // starting at (10,10), t = 0.5 gives lines to (5,5) and then to (0,0).
      const Point e = cut.letter == 'Z' ? m : cut.end();
      const Point sp = lerp(p0, e, t);
      a = ExplicitSeg{};
      a.letter = 'L';
      a.x = sp.x, a.y = sp.y;
      b = ExplicitSeg{};
      b.letter = 'L';
      b.x = e.x, b.y = e.y;
      break;
    }
    case 'C': {
      const Point p1{cut.c1x, cut.c1y}, p2{cut.c2x, cut.c2y}, p3 = cut.end();
      // De Casteljau's construction: the first half gets controls g and i, the second j and w, and
      // they meet at fp. For (0,0), (0,8), (8,8), (8,0) at t = 0.5: g = (0,4), h = (4,8), w =
      // (8,4), i = (2,6), j = (6,6), fp = (4,6).
      const Point g = lerp(p0, p1, t), h = lerp(p1, p2, t), w = lerp(p2, p3, t);
      const Point i = lerp(g, h, t), j = lerp(h, w, t), fp = lerp(i, j, t);
      a.c1x = g.x, a.c1y = g.y, a.c2x = i.x, a.c2y = i.y, a.x = fp.x, a.y = fp.y;
      b.c1x = j.x, b.c1y = j.y, b.c2x = w.x, b.c2y = w.y;
      grid_a = kGridAll;
      grid_b = kGridC1 | kGridC2;
      break;
    }
    case 'Q': {
      const Point p1{cut.c1x, cut.c1y}, p2 = cut.end();
      const Point g = lerp(p0, p1, t), w = lerp(p1, p2, t), fp = lerp(g, w, t);
      a.c1x = g.x, a.c1y = g.y, a.x = fp.x, a.y = fp.y;
      b.c1x = w.x, b.c1y = w.y;
      grid_a = kGridAll;
      grid_b = kGridC1;
      break;
    }
    case 'A': {
      double x = 0, y = 0;
      // When split_arc fails, r goes back with ok false; otherwise the masks set above stand, so
      // only the cut point is rounded.
      if (!split_arc(cut, x, y, a, b, p0.x, p0.y, t)) return r;
      break;
    }
    default: return r;
  }
  // Refuse what would be written as numbers that are not finite.
  for (const ExplicitSeg* e : {&a, &b})
    for (double v : {e->x, e->y, e->c1x, e->c1y, e->c2x, e->c2y, e->rx, e->ry})
      if (!std::isfinite(v)) return r;
  // The end of the first half and the M of the second piece are both written from this point on
  // the same grid, so the pieces meet exactly.
  const Point split_point = a.end();
  std::string head, tail;
  auto copy = [&](std::string& out, int from, int to, bool skip_z) {
    for (int k = from; k < to; ++k)
      if (!(skip_z && ex[k].letter == 'Z')) out += segment_to_text(ex[k], zoom, kGridNone);
  };
  ExplicitSeg move;
  move.letter = 'M';
  move.x = split_point.x, move.y = split_point.y;
  // Cutting M 0,0 L 10,0 L 20,0 at n = 1, t = 0.5 gives M 0,0 L 5,0 and M 5,0 L 10,0 L 20,0,
  // provided 5 lies on the grid.
  if (!closed) {
    copy(head, 0, n, false);
    head += segment_to_text(a, zoom, grid_a);
    copy(head, f, count, false);
    tail += segment_to_text(move, zoom, kGridEnd);
    tail += segment_to_text(b, zoom, grid_b);
    copy(tail, n + 1, f, false);
    r.ok = true;
    r.first = std::move(head);
    r.second = std::move(tail);
    return r;
  }
  // A closed subpath is walked once round from the cut: second half, the segments after it, those
  // before it, first half. The triangle M 0,0 L 10,0 L 10,10 Z cut at n = 1, t = 0.5 becomes M 5,0
  // L 10,0 L 10,10 L 0,0 L 5,0.
  std::string opened = segment_to_text(move, zoom, kGridEnd);
  opened += segment_to_text(b, zoom, grid_b);
  Point last = b.end();
  for (int k = n + 1; k < f; ++k) {
    if (ex[k].letter == 'Z') continue;
    opened += segment_to_text(ex[k], zoom, kGridNone);
    last = ex[k].end();
  }
  // The dropped Z drew a line back to the M, which now has to be written out. It is omitted when
  // the outline already ends there, and when the Z itself was cut, as b is then that line's
  // remainder.
  if (cut.letter != 'Z' && distance(last, m) > 0.001) {
    ExplicitSeg line;
    line.letter = 'L';
    line.x = m.x, line.y = m.y;
    opened += segment_to_text(line, zoom, kGridNone);
  }
  // Starts after the M, because the pen has already arrived at that point and another M would
  // break the run.
  copy(opened, s + 1, n, true);
  opened += segment_to_text(a, zoom, grid_a);
  r.ok = true;
  r.closed = true;
  if (s > 0 || f < count) {
    copy(head, 0, s, false);
    copy(head, f, count, false);
    r.first = std::move(head);
    r.second = std::move(opened);
    r.rest = true;
  } else {
    r.first = std::move(opened);
  }
  return r;
}

}  // namespace svgscene
