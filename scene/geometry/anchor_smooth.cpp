// Smoothing selected anchors, and refitting whole paths.
#include <algorithm>
#include <cmath>

#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/explicit_segments.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/segment_edit.h"

namespace svgscene {

using namespace segedit;

namespace {

// Start and end of every command and the M of its subpath.
struct SegmentTables {
  std::vector<Point> start, end;
  std::vector<long> move;  // -1 before the first M

  // The tables are a snapshot indexed like segs, so they must be rebuilt after a command is
  // inserted. A Z stores no point, so its end is taken from the M of its subpath.
  explicit SegmentTables(const std::vector<PathSeg>& segs) : start(start_points(segs)) {
    end.resize(segs.size());
    move.resize(segs.size());
    long m = -1;
    for (size_t i = 0; i < segs.size(); ++i) {
      if (segs[i].cmd == 'M') m = static_cast<long>(i);
      move[i] = m;
      if (segs[i].cmd == 'Z') end[i] = m >= 0 ? end_of(segs[m]) : start[i];
      else end[i] = end_of(segs[i]);
    }
  }
};

// The Z closing the subpath of position p, or -1 when it is open.
long closing_z(const std::vector<PathSeg>& segs, long p) {
  for (long k = p + 1; k < static_cast<long>(segs.size()); ++k) {
    if (segs[k].cmd == 'M') return -1;
    if (segs[k].cmd == 'Z') return k;
  }
  return -1;
}

// The command at pos as a cubic from p0; `control` is an S's or T's implied
// control (has_control false when it could not be resolved).
void to_cubic_segment(std::vector<PathSeg>& segs, size_t pos, Point p0, Point control, bool has_control) {
  PathSeg& s = segs[pos];
  // Copied because s is overwritten below, while the start point comes from the caller.
  const Point e = end_of(s);
  auto quad = [&](Point k) {
    // Raises a quadratic to the same curve as a cubic. From 0 to 6 with control 3 the new controls
    // are 0 + 3 * 2/3 = 2 and 6 - 3 * 2/3 = 4.
    const Point c1 = p0 + (k - p0) * (2.0 / 3.0), c2 = e + (k - e) * (2.0 / 3.0);
    s = {'C', {c1.x, c1.y, c2.x, c2.y, e.x, e.y}};
  };
  switch (s.cmd) {
    case 'L': {
      const Point d = (e - p0) * (1.0 / 3.0);
      s = {'C', {p0.x + d.x, p0.y + d.y, e.x - d.x, e.y - d.y, e.x, e.y}};
      break;
    }
    case 'Q': quad(pair_at(s, 0)); break;
    case 'T':
      // An unresolved T or S keeps its command, and smooth_anchors then passes over the records
      // that use it.
      if (has_control) quad(control);
      break;
    case 'S':
      if (has_control) s = {'C', {control.x, control.y, s.values[0], s.values[1], e.x, e.y}};
      break;
    default: break;
  }
}

bool smoothable(char c) { return c == 'L' || c == 'C' || c == 'Q' || c == 'S' || c == 'T'; }

// One anchor to smooth: a is the segment arriving at p, o the one leaving it, and dir the unit
// tangent that both handles share.
struct SmoothRecord {
  long a, o;
  Point p, dir;
  double in_len, out_len;
};

}  // namespace

std::string smooth_anchors(std::string_view d, const std::vector<int>& anchors, std::vector<int>* select) {
  if (select) select->clear();
  if (anchors.empty()) return {};
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  const std::vector<PathSeg> original = segs;
  long n = static_cast<long>(segs.size());
  // A copy, because the indices are shifted when closing lines are inserted.
  std::vector<long> given(anchors.begin(), anchors.end());
  {
    // An implicit closing line becomes a real segment when the start anchor
    // or the last anchor of its subpath is smoothed.
    const SegmentTables t(segs);
    std::vector<char> noted(segs.size(), 0);
    bool any = false;
    for (long p : given) {
      if (p < 0 || p >= n || segs[p].cmd == 'Z' || t.move[p] < 0) continue;
      const long z = closing_z(segs, p);
      if (z < 0) continue;
      const long m = t.move[p];
      // The Z draws a line only when the last end is away from the M. That line touches just the
      // first and last anchors, so smoothing others does not require it.
      if (distance(t.end[z - 1], t.end[m]) > kEps && (p == m || p == z - 1)) noted[z] = 1, any = true;
    }
    if (any) {
      std::vector<PathSeg> with_lines;
      std::vector<long> shift(segs.size(), 0);
      long added = 0;
      with_lines.reserve(segs.size() + 8);
      for (long i = 0; i < n; ++i) {
        if (noted[i]) {
          const Point mp = t.end[t.move[i]];
          with_lines.push_back({'L', {mp.x, mp.y}});
          ++added;
        }
        // Taken after the insertion, so the Z itself moves as well. In M L L Z M with a line added
        // before the Z, indices 0 to 2 stay, 3 becomes 4 and 4 becomes 5.
        shift[i] = added;
        with_lines.push_back(std::move(segs[i]));
      }
      for (long& p : given)
        if (p >= 0 && p < n) p += shift[p];
      segs = std::move(with_lines);
      n = static_cast<long>(segs.size());
    }
  }
  // Built again because the inserted lines have moved the positions.
  const SegmentTables t(segs);
  std::vector<long> set;
  std::vector<char> in_set(segs.size(), 0);
  for (long p : given) {
    if (p < 0 || p >= n || segs[p].cmd == 'Z') continue;
    if (segs[p].cmd == 'M') {
      const long z = closing_z(segs, p);
      // When a segment returns to the M, both name one point. The closing anchor stands for it,
      // since it has an arriving segment and the M does not.
      if (z > p + 1 && distance(t.end[z - 1], t.end[p]) <= kEps) p = z - 1;
    }
    if (!in_set[p]) {
      in_set[p] = 1;
      set.push_back(p);
    }
  }
  if (set.empty()) return {};
  std::vector<SmoothRecord> records;
  for (long a : set) {
    // An anchor needs a segment on each side, so the M of an open subpath and the last command of
    // the path are passed over.
    if (a < 1 || segs[a].cmd == 'M' || a + 1 >= n) continue;
    long o = a + 1;
    if (segs[o].cmd == 'M') continue;
    if (segs[o].cmd == 'Z') {
      const long m = t.move[a];
      // At a Z the curve goes on into the first segment, provided this anchor lies on the M. With
      // a single segment, a and o would be the same command, so that case is left out.
      if (m < 0 || m + 1 >= n || a == m + 1 || distance(t.end[a], t.end[m]) > kEps) continue;
      o = m + 1;
    }
    if (segs[o].cmd == 'M' || segs[o].cmd == 'Z') continue;
    if (!smoothable(segs[a].cmd) || !smoothable(segs[o].cmd)) continue;
    const Point p = t.end[a], start = t.start[a], next = t.end[o];
    // The tangent runs parallel to the line between the neighbouring anchors, and each handle is a
    // third of the distance to its neighbour. For 0,0 then 3,4 then 6,0 the direction is 1,0 and
    // the handles land near 1.33,4 and 4.67,4.
    const double chord = distance(next, start);
    if (!(chord > kEps)) continue;
    const double in_len = distance(p, start) / 3, out_len = distance(next, p) / 3;
    if (!(in_len > kEps) || !(out_len > kEps)) continue;
    records.push_back({a, o, p, (next - start) * (1.0 / chord), in_len, out_len});
  }
  if (records.empty()) return {};
  std::vector<long> touched;
  // Neighbouring anchors share a segment, so duplicates are removed and each segment is converted
  // once. The sorting also serves the binary search below.
  for (const SmoothRecord& r : records) touched.push_back(r.a), touched.push_back(r.o);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  // Resolve the implied controls against the list before anything changes;
  // the commands after the converted ones keep their shape.
  std::vector<char> has;
  const std::vector<Point> controls = implied_controls(segs, t.start, has);
  std::vector<char> pins(segs.size(), 0);
  // Only a command that is not converted itself needs a mark, since the converted ones get
  // explicit controls.
  for (long k : touched)
    if (k + 1 < n && !std::binary_search(touched.begin(), touched.end(), k + 1)) pins[k + 1] = 1;
  pin_marked(segs, t.start, pins);
  for (auto it = touched.rbegin(); it != touched.rend(); ++it)
    if (segs[*it].cmd == 'S' || segs[*it].cmd == 'T') to_cubic_segment(segs, *it, t.start[*it], controls[*it], has[*it]);
  // L and Q need no implied control, so the point passed here is a placeholder.
  for (long k : touched)
    if (segs[k].cmd != 'C') to_cubic_segment(segs, k, t.start[k], Point{0, 0}, false);
  for (const SmoothRecord& r : records) {
    if (segs[r.a].cmd != 'C' || segs[r.o].cmd != 'C') continue;
    // Each record sets only the handle next to its anchor. A segment smoothed at both ends gets
    // one handle from each record, and otherwise its far handle is kept.
    set_pair(segs[r.a], 2, r.p - r.dir * r.in_len);
    set_pair(segs[r.o], 0, r.p + r.dir * r.out_len);
  }
  std::string out = finish(segs, original);
  // These are positions after closing lines were added and start anchors replaced by their twins.
  // Anchors that gave no record are included.
  if (!out.empty() && select)
    for (long p : set) select->push_back(static_cast<int>(p));
  return out;
}

// ---- whole paths ------------------------------------------------------------------

namespace {

// Samples of one path may not exceed this many points (before and after
// resampling); larger paths are refused rather than refitted.
constexpr size_t kMaxSmoothSamples = size_t(1) << 22;

struct SampledSubpath {
  std::vector<Point> points;
  std::vector<ExplicitSeg> segments;  // drawing segments, for carrying it unchanged
  Point start;
  bool closed = false;
};

}  // namespace

// Flattens each subpath to points, resamples them evenly and fits new cubics. A subpath that
// cannot be fitted is carried over, and the result is empty when none was refitted.
std::string smooth_path(std::string_view d) {
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  std::vector<ExplicitSeg> ex;
  if (!explicit_segments(segs, ex) || ex.empty()) return {};
  std::vector<SampledSubpath> subs;
  Point cur{0, 0}, sub_start{0, 0};
  size_t total = 0;
  // The start goes in as the first point, so points is never empty and the drawing commands append
  // only what follows.
  auto open_sub = [&](Point at) {
    subs.emplace_back();
    subs.back().start = at;
    subs.back().points.push_back(at);
  };
  for (const ExplicitSeg& e : ex) {
    if (e.letter == 'M') {
      open_sub(e.end());
      cur = sub_start = e.end();
      continue;
    }
    if (e.letter == 'Z') {
      if (!subs.empty() && !subs.back().closed) subs.back().closed = true;
      // After a Z the current point is back at the subpath's start, which is where a following
      // drawing command begins.
      cur = sub_start;
      continue;
    }
    // A drawing command after a Z starts a new subpath at the start point.
    if (subs.empty() || subs.back().closed) open_sub(cur);
    SampledSubpath& s = subs.back();
    s.segments.push_back(e);
    const Point p0 = cur;
    if (e.letter == 'A') {
      const ArcCenter c = arc_center(e, p0.x, p0.y);
      if (c.ok) {
        // Steps of at most pi/32, and at least two. An arc of 1 radian gives 1 / 0.098 = 10.2,
        // rounded up to 11.
        const int k = std::max(2, static_cast<int>(std::ceil(std::fabs(c.delta) / (3.141592653589793 / 32))));
        for (int j = 1; j <= k; ++j) s.points.push_back(c.point_at(c.theta1 + c.delta * j / k));
      } else {
        // An arc without a usable centre is sampled as a straight line to its end.
        s.points.push_back(e.end());
      }
    } else if (e.letter == 'C' || e.letter == 'Q') {
      Point ctrl[4] = {p0, {e.c1x, e.c1y}, {e.c2x, e.c2y}, e.end()};
      // A quadratic has three points, so its end takes the third slot in place of the second
      // control.
      if (e.letter == 'Q') ctrl[2] = e.end();
      const int degree = e.letter == 'C' ? 3 : 2;
      for (int j = 1; j <= 24; ++j) s.points.push_back(bezier_point(degree, ctrl, j / 24.0));
    } else {
      s.points.push_back(e.end());
    }
    cur = e.end();
    total += s.points.size();
    if (total > kMaxSmoothSamples) return {};
  }
  Rect box;
  for (SampledSubpath& s : subs) {
    // Adds the closing side as points, so that it counts in the length and is resampled like the
    // others. A start that is already reached is not repeated.
    if (s.closed && distance(s.points.back(), s.start) > 1e-9) s.points.push_back(s.start);
    for (const Point& p : s.points) box.add(p);
  }
  const double diag = std::hypot(box.width(), box.height());
  // The working scale is 0.5% of the diagonal but at least 1. A diagonal of 1000 gives h = 5 and a
  // gap of 2.5, and one of 100 gives 1 and 0.5.
  const double h = std::max(1.0, 0.005 * diag);
  if (!std::isfinite(h)) return {};
  const double gap = std::max(h / 2, 1e-6);
  // Refuse before resampling a path whose gaps would fill memory.
  size_t planned = 0;
  // Each distance counts for at most 4097 pieces plus one, which keeps the conversion to size_t in
  // range for huge distances.
  for (const SampledSubpath& s : subs)
    for (size_t k = 1; k < s.points.size(); ++k)
      planned += static_cast<size_t>(std::min(std::ceil(distance(s.points[k], s.points[k - 1]) / gap), 4097.0)) + 1;
  if (planned > kMaxSmoothSamples) return {};
  std::string out;
  bool refitted = false;
  for (const SampledSubpath& s : subs) {
    double length = 0;
    for (size_t k = 1; k < s.points.size(); ++k) length += distance(s.points[k], s.points[k - 1]);
    CurveFitResult fit;
    // A subpath without length skips the fit, so fit keeps its default state and the subpath is
    // carried over below.
    if (length > 0) fit = fit_with_corners(resample_polyline(s.points, gap, 0.02 * h), s.closed, h, 30);
    if (fit.ok && !fit.cubics.empty()) {
      out += 'M';
      // Only the first cubic's start is written, as each following C begins where the one before
      // it ended.
      append_pair3(out, fit.cubics.front().p0.x, fit.cubics.front().p0.y);
      for (const Cubic& c : fit.cubics) {
        out += 'C';
        append_pair3(out, c.c1.x, c.c1.y);
        out += ' ';
        append_pair3(out, c.c2.x, c.c2.y);
        out += ' ';
        append_pair3(out, c.p3.x, c.p3.y);
      }
      if (fit.closed) out += 'Z';
      refitted = true;
      continue;
    }
    // Carried as it was, its smooth forms spelled out.
    std::vector<ExplicitSeg> carried;
    // The stored segments hold drawing commands only, so the M and the Z are put back around them.
    ExplicitSeg m;
    m.letter = 'M';
    m.x = s.start.x, m.y = s.start.y;
    carried.push_back(m);
    carried.insert(carried.end(), s.segments.begin(), s.segments.end());
    if (s.closed) {
      ExplicitSeg z;
      z.letter = 'Z';
      carried.push_back(z);
    }
    out += write_segments(explicit_to_segments(carried));
  }
  // A path that would only be carried over counts as no change and gives an empty result.
  if (!refitted) return {};
  return out;
}

}  // namespace svgscene
