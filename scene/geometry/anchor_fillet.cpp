// Corner fillets on selected anchors and rounded polygon corners.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/segment_edit.h"

namespace svgscene {

using namespace segedit;

namespace {

// One planned fillet.
struct CornerCut {
  int corner = 0;        // the corner's command
  // Position in the unedited command list. It stays valid because the in-place edits keep the
  // list's size and all insertions are merged in one pass.
  int insert_at = 0;     // where the new commands go
  int move_start = -1;   // an M to move to t2, or -1
  // Set when the rounded corner is the subpath's M and the closing side is the line implied by Z.
  // No drawn segment ends at that corner, so the merge adds an L to t1 before the Q.
  bool start_corner = false;
  Point t1, t2, control;
  bool curved = false;
  Point in_shift, out_shift;  // curve rule: t1 - corner, t2 - corner
};

double len(Point v) { return vec_length(v); }
// Equal points give a zero vector instead of a division by zero.
Point unit_towards(Point from, Point to) {
  const Point v = to - from;
  const double l = len(v);
  return l > 0 ? v * (1.0 / l) : Point{0, 0};
}

// The cut points of a corner P between neighbours A0 and A2; false when a
// side has no length.
bool cut_lines(Point a0, Point p, Point a2, double radius, CornerCut& cut) {
  const double l0 = len(a0 - p), l2 = len(a2 - p);
  if (l0 < kEps || l2 < kEps) return false;
  // At most half of either side is used, so fillets at both ends of one side can meet but not
  // overlap. Sides of 10 and 30 with radius 8 give min(5, 15, 8) = 5.
  const double c = std::min({l0 / 2, l2 / 2, radius});
  cut.t1 = p + unit_towards(p, a0) * c;
  cut.t2 = p + unit_towards(p, a2) * c;
  cut.control = p;
  return true;
}

// Handles a corner between two straight sides. The outgoing side is the next L, the line implied
// by Z, or, when this L already ends on the M, the first L of the subpath. In that last case the M
// has to move as well, so its index goes into move_start.
bool line_rule(const std::vector<PathSeg>& segs, const std::vector<Point>& starts, int p, double radius,
               CornerCut& cut) {
  const int n = static_cast<int>(segs.size());
  if (segs[p].cmd != 'L' || p < 1 || segs[p - 1].cmd == 'Z' || p + 1 >= n) return false;
  const Point a0 = starts[p], pt = end_of(segs[p]);
  Point a2;
  cut.move_start = -1;
  if (segs[p + 1].cmd == 'L') {
    a2 = end_of(segs[p + 1]);
  } else if (segs[p + 1].cmd == 'Z') {
    const long m = move_before(segs, p);
    if (m < 0) return false;
    const Point mp = end_of(segs[m]);
    if (len(pt - mp) > kEps) {
      a2 = mp;
    } else {
      if (m + 1 >= n || segs[m + 1].cmd != 'L') return false;
      a2 = end_of(segs[m + 1]);
      cut.move_start = static_cast<int>(m);
    }
  } else {
    return false;
  }
  if (!cut_lines(a0, pt, a2, radius, cut)) return false;
  cut.corner = p;
  cut.insert_at = p + 1;
  return true;
}

// Handles a corner where at least one side is a C or Q. It writes to cut only after its last test,
// so the caller can try line_rule on the same cut when this returns false.
bool curve_rule(const std::vector<PathSeg>& segs, const std::vector<Point>& starts, int p, double radius,
                CornerCut& cut) {
  const int n = static_cast<int>(segs.size());
  if (p + 1 >= n) return false;
  const PathSeg& cur = segs[p];
  const PathSeg& next = segs[p + 1];
  auto simple = [](char c) { return c == 'L' || c == 'C' || c == 'Q'; };
  if (!simple(cur.cmd) || !simple(next.cmd) || (cur.cmd == 'L' && next.cmd == 'L')) return false;
  const Point pt = end_of(cur), a0 = starts[p], a2 = end_of(next);
  // The cut runs along the tangent at the corner, which points at the nearest control. When that
  // control sits on the corner it gives no direction, so the far end of the segment is used
  // instead.
  Point in_ref = cur.cmd == 'Q' ? pair_at(cur, 0) : cur.cmd == 'C' ? pair_at(cur, 2) : a0;
  if (len(in_ref - pt) < kEps) in_ref = a0;
  Point out_ref = next.cmd == 'L' ? a2 : pair_at(next, 0);
  if (len(out_ref - pt) < kEps) out_ref = a2;
  if (len(in_ref - pt) < kEps || len(out_ref - pt) < kEps || len(a0 - pt) < kEps || len(a2 - pt) < kEps)
    return false;
  const double c = std::min({len(a0 - pt) / 2, len(a2 - pt) / 2, radius});
  if (!(c > kEps)) return false;
  cut.t1 = pt + unit_towards(pt, in_ref) * c;
  cut.t2 = pt + unit_towards(pt, out_ref) * c;
  cut.control = pt;
  cut.curved = true;
  // A segment whose end moves to a cut point has its nearest control moved by the same amount,
  // which keeps the handle's length and direction.
  cut.in_shift = cut.t1 - pt;
  cut.out_shift = cut.t2 - pt;
  cut.corner = p;
  cut.insert_at = p + 1;
  return true;
}

void shift_pair(PathSeg& s, size_t k, Point by) { set_pair(s, k, pair_at(s, k) + by); }

}  // namespace

// Plans all cuts against the unedited commands, then edits, then merges the insertions. An empty
// result means that nothing was cut or the input was refused, and select then stays empty.
std::string fillet_anchors(std::string_view d, const std::vector<int>& anchors, std::vector<int>* select,
                           double radius) {
  if (select) select->clear();
  // Written as a negation so that NaN is refused along with zero and negative radii.
  if (!(radius > 0)) return {};
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  const int n = static_cast<int>(segs.size());
  const std::vector<PathSeg> original = segs;
  const std::vector<Point> starts = start_points(segs);
  std::vector<char> visited(segs.size(), 0);
  std::vector<CornerCut> plans;
  for (int p : anchors) {
    if (p < 0 || p >= n || visited[p]) continue;
    visited[p] = 1;
    CornerCut cut;
    if (segs[p].cmd == 'M') {
      int z = -1;
      for (int k = p + 1; k < n && segs[k].cmd != 'M'; ++k)
        if (segs[k].cmd == 'Z') {
          z = k;
          break;
        }
      if (z < 0) continue;
      // The last command before the Z. The subpath needs at least one segment between its M and
      // that Z to have a corner at the start.
      const int w = z - 1;
      if (!(p < w)) continue;
      const Point mp = end_of(segs[p]);
      if (len(end_of(segs[w]) - mp) < kEps) {
        // Drawn closed by a segment back to the start: round its twin anchor.
        if (segs[w].cmd == 'L' && !visited[w]) {
          // Marking the twin keeps the corner from being cut twice when the list names both the M
          // and the closing anchor.
          visited[w] = 1;
          if (line_rule(segs, starts, w, radius, cut)) plans.push_back(cut);
        }
      } else if (segs[p + 1].cmd == 'L' && cut_lines(end_of(segs[w]), mp, end_of(segs[p + 1]), radius, cut)) {
        cut.corner = p;
        cut.start_corner = true;
        // The new commands go just before the Z. For M0,0 L10,0 L10,10 Z with radius 2, the M
        // moves to 2,0 and L1.41,1.41 Q0,0 2,0 is added ahead of the Z.
        cut.insert_at = z;
        plans.push_back(cut);
      }
      continue;
    }
    if (p <= 0) continue;
    if (curve_rule(segs, starts, p, radius, cut) || line_rule(segs, starts, p, radius, cut)) plans.push_back(cut);
  }
  if (plans.empty()) return {};
  // Highest insertion first, start corners first among equals: what is
  // applied later lands before what was inserted at the same place.
  std::stable_sort(plans.begin(), plans.end(), [](const CornerCut& a, const CornerCut& b) {
    if (a.insert_at != b.insert_at) return a.insert_at > b.insert_at;
    return a.start_corner && !b.start_corner;
  });
  // In-place edits first (none of them moves a position), then one merge.
  std::vector<char> pins(segs.size(), 0);
  // Shifting the control of a Q would also bend a T after it, which mirrors that control, so the
  // command after is marked. A C needs no mark here, because only its first control moves and an S
  // mirrors the second.
  for (const CornerCut& c : plans)
    if (c.curved && segs[c.corner + 1].cmd == 'Q' && static_cast<size_t>(c.corner) + 2 < segs.size())
      pins[c.corner + 2] = 1;
  // Has to run before the loop below, while segs still holds the controls that starts was computed
  // with.
  pin_marked(segs, starts, pins);
  for (const CornerCut& c : plans) {
    if (c.start_corner) {
      segs[c.corner] = {'M', {c.t2.x, c.t2.y}};
    } else if (c.curved) {
      PathSeg& cur = segs[c.corner];
      if (cur.cmd == 'Q') shift_pair(cur, 0, c.in_shift);
      else if (cur.cmd == 'C') shift_pair(cur, 2, c.in_shift);
      set_end(cur, c.t1);
      PathSeg& next = segs[c.corner + 1];
      // Shifts add up, so a Q between two cut corners has its single control moved once for each
      // of them.
      if (next.cmd == 'Q' || next.cmd == 'C') shift_pair(next, 0, c.out_shift);
    } else {
      // With radius 2, the corner at 10,0 in M0,0 L10,0 L10,10 becomes L8,0 here, and the merge
      // adds Q10,0 10,2 after it.
      segs[c.corner] = {'L', {c.t1.x, c.t1.y}};
      if (c.move_start >= 0) segs[c.move_start] = {'M', {c.t2.x, c.t2.y}};
    }
  }
  // Insertions per position, in their final order (reverse of application).
  std::vector<std::vector<const CornerCut*>> at(segs.size() + 1);
  // Inserting at the front reverses the sorted order, so a start corner comes out last at its
  // position, directly before the Z.
  for (const CornerCut& c : plans) at[c.insert_at].insert(at[c.insert_at].begin(), &c);
  std::vector<PathSeg> out;
  out.reserve(segs.size() + 2 * plans.size());
  std::vector<int> where(segs.size(), 0);  // output index of each original command
  std::vector<int> added;
  for (int i = 0; i <= n; ++i) {
    for (const CornerCut* c : at[i]) {
      if (c->start_corner) {
        added.push_back(static_cast<int>(out.size()));
        out.push_back({'L', {c->t1.x, c->t1.y}});
      } else {
        // Corner 3 is stored as -4 and read back as -1 - (-4) = 3. The offset by one keeps corner
        // 0 distinct from output index 0.
        added.push_back(-1 - c->corner);  // the corner, resolved below
      }
      added.push_back(static_cast<int>(out.size()));
      out.push_back({'Q', {c->control.x, c->control.y, c->t2.x, c->t2.y}});
    }
    if (i < n) {
      where[i] = static_cast<int>(out.size());
      out.push_back(std::move(segs[i]));
    }
  }
  std::string text = finish(out, original);
  if (text.empty() || !select) return text;
  // Valid listed anchors are selected at their new index even when they were not cut. The loop
  // after this adds both ends of each fillet, and duplicates are removed last.
  for (int p : anchors)
    if (p >= 0 && p < n) select->push_back(where[p]);
  for (int a : added) select->push_back(a >= 0 ? a : where[-1 - a]);
  std::sort(select->begin(), select->end());
  select->erase(std::unique(select->begin(), select->end()), select->end());
  return text;
}

// ---- polygon corners ------------------------------------------------------------

namespace {

void append_fixed3(std::string& out, double v) {
  // The largest double has 309 digits before the point, so sign, point and three decimals still
  // fit. to_chars writes no terminator, hence the length taken from r.ptr.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

void append_pair_fixed3(std::string& out, Point p) {
  append_fixed3(out, p.x);
  out += ',';
  append_fixed3(out, p.y);
}

void append_exact_polyline(std::string& out, const std::vector<Point>& pts, bool closed) {
  for (size_t i = 0; i < pts.size(); ++i) {
    out += i == 0 ? 'M' : 'L';
    append_num(out, pts[i].x);
    out += ',';
    append_num(out, pts[i].y);
  }
  if (closed) out += 'Z';
}

// Writes one subpath; true when it was rounded.
bool write_polygon(std::string& out, std::vector<Point>& pts, bool closed, double radius) {
  if (pts.empty()) return false;
  if (closed && pts.size() > 2) {
    // Works on a copy, since pts must still hold the repeated end point if the ring turns out too
    // small and is written unrounded.
    std::vector<Point> ring = pts;
    const Point f = ring.front(), l = ring.back();
    if (std::fabs(l.x - f.x) < 1e-9 && std::fabs(l.y - f.y) < 1e-9) ring.pop_back();
    if (ring.size() > 2) {
      const size_t m = ring.size();
      for (size_t i = 0; i < m; ++i) {
        const Point p = ring[i], a = ring[(i + m - 1) % m], b = ring[(i + 1) % m];
        double la = len(a - p), lb = len(b - p);
        // A repeated point gives a side of length 0. Its difference vector is zero too, so with a
        // divisor of 1 the cut on that side falls on the point itself.
        if (la == 0) la = 1;
        if (lb == 0) lb = 1;
        const double c = std::min({lb / 2, la / 2, radius});
        // For the square 0,0 10,0 10,10 0,10 with radius 2, the first corner gives M0,2 Q0,0 2,0.
        // The straight sides come from the L that opens the next corner, and the last one from Z.
        out += i == 0 ? 'M' : 'L';
        append_pair_fixed3(out, p + (a - p) * (c / la));
        out += 'Q';
        append_pair_fixed3(out, p);
        out += ' ';
        append_pair_fixed3(out, p + (b - p) * (c / lb));
      }
      out += 'Z';
      return true;
    }
  }
  // Open polylines, and closed ones too small to round, stay as they are.
  append_exact_polyline(out, pts, closed);
  return false;
}

}  // namespace

std::string round_polygon_corners(std::string_view d, double radius) {
  if (!(radius > 0)) return {};
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  for (const PathSeg& s : segs)
    if (s.cmd != 'M' && s.cmd != 'L' && s.cmd != 'Z') return {};
  std::string out;
  std::vector<Point> pts;
  bool closed = false, rounded = false;
  auto flush = [&] {
    // write_polygon must stay the left operand. On the right it would be skipped once rounded is
    // true, and later subpaths would be lost.
    rounded = write_polygon(out, pts, closed, radius) || rounded;
    pts.clear();
    closed = false;
  };
  for (const PathSeg& s : segs) {
    if (s.cmd == 'M') {
      flush();
      pts.push_back(end_of(s));
    } else if (s.cmd == 'L') {
      pts.push_back(end_of(s));
    } else {
      closed = true;
    }
  }
  flush();
  // Without a rounded subpath the result is empty, even though out may hold copied polylines.
  if (!rounded) return {};
  return out;
}

}  // namespace svgscene
