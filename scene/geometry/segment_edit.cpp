/*
 * Supplies the steps an anchor edit is built from: read the text into absolute segments, work out
 * where each command starts, replace S and T by explicit curves where a neighbour will change, and
 * write the result. The start points come from start_points and are passed in by the caller, so
 * they must belong to the same list, position for position. Pinning keeps the number of commands
 * and their end points, so those start points stay valid after it. The implied controls of a range
 * are all resolved before any command in it is rewritten.
 */
#include "scene/geometry/segment_edit.h"

#include <cmath>

namespace svgscene::segedit {

bool all_finite(const std::vector<PathSeg>& segs) {
  for (const PathSeg& s : segs)
    for (double v : s.values)
      if (!std::isfinite(v)) return false;
  return true;
}

bool read_segments(std::string_view d, std::vector<PathSeg>& out) {
  // The list in out is replaced even when the answer is false, so callers must not use it then.
  out = absolute_segments(d);
  return !out.empty() && all_finite(out);
}

Point end_of(const PathSeg& s) {
  const size_t n = s.values.size();
  if (n < 2) return {0, 0};
  // The end point is the last pair: indices 4 and 5 for a C. A Z carries no numbers, which is why
  // start_points handles it separately.
  return {s.values[n - 2], s.values[n - 1]};
}

void set_end(PathSeg& s, Point p) {
  const size_t n = s.values.size();
  if (n < 2) return;
  s.values[n - 2] = p.x;
  s.values[n - 1] = p.y;
}

std::vector<Point> start_points(const std::vector<PathSeg>& segs) {
  std::vector<Point> out(segs.size());
  Point cur{0, 0}, sub{0, 0};
  bool seen_m = false;
  for (size_t i = 0; i < segs.size(); ++i) {
    out[i] = cur;
    const PathSeg& s = segs[i];
    if (s.cmd == 'Z') {
      // For M 5 5, L 9 5, Z, L 0 0 the starts are (0,0), (5,5), (9,5), (5,5). A Z with no M before
      // it leaves the current point alone.
      if (seen_m) cur = sub;
    } else {
      cur = end_of(s);
      if (s.cmd == 'M') {
        sub = cur;
        seen_m = true;
      }
    }
  }
  return out;
}

long move_before(const std::vector<PathSeg>& segs, long i) {
  // An index past the end is pulled back to the last command; on an empty list it becomes -1, the
  // loop does not run and the answer is -1.
  if (i >= static_cast<long>(segs.size())) i = static_cast<long>(segs.size()) - 1;
  for (; i >= 0; --i)
    if (segs[i].cmd == 'M') return i;
  return -1;
}

// Whether a Z really follows anchor i is not tested here; the caller has to know that.
long closing_target(const std::vector<PathSeg>& segs, long i) {
  if (i < 0 || i >= static_cast<long>(segs.size())) return -1;
  long m = i;
  while (m > 0 && segs[m].cmd != 'M') --m;
  if (segs[m].cmd != 'M') return -1;
  const long first = m + 1;
  if (first >= static_cast<long>(segs.size()) || !is_drawing(segs[first].cmd)) return -1;
  // When the anchor ends the subpath's first segment, that segment would be its own successor, so
  // there is no separate outgoing one.
  if (i == first) return -1;
  if (!same_point(end_of(segs[i]), end_of(segs[m]))) return -1;
  return first;
}

namespace {

// Mirrors p through about: (7,4) about (10,0) gives (13,-4).
Point reflect(Point about, Point p) { return {2 * about.x - p.x, 2 * about.y - p.y}; }

// First control of an S at k from the command before it as written.
Point s_control(const std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t k) {
  if (k > 0) {
    const PathSeg& prev = segs[k - 1];
    // The second control of a C is its middle pair, at index 2; an S stores only that control and
    // its end, so there it is at index 0.
    if (prev.cmd == 'C' && prev.values.size() >= 6) return reflect(starts[k], pair_at(prev, 2));
    if (prev.cmd == 'S' && prev.values.size() >= 4) return reflect(starts[k], pair_at(prev, 0));
  }
  // After any other command the control coincides with the start point, as SVG defines it.
  return starts[k];
}

}  // namespace

bool implied_control(const std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t k, Point& out) {
  if (k >= segs.size() || k >= starts.size()) return false;
  if (segs[k].cmd == 'S') {
    out = s_control(segs, starts, k);
    return true;
  }
  if (segs[k].cmd != 'T') return false;
  return quad_control_at(segs, static_cast<long>(k), starts, out);
}

void pin_smooth(std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t k) {
  if (k >= segs.size()) return;
  pin_smooth_range(segs, starts, k, k);
}

namespace {

// Resolves the implied controls of positions from..to into ctrl/has, indexed
// from `from`.
void resolve_range(const std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t from, size_t to,
                   std::vector<Point>& ctrl, std::vector<char>& has) {
  // Needs from <= to < segs.size() and a start point for each position; with from above to, the
  // unsigned size would wrap.
  ctrl.assign(to - from + 1, Point{0, 0});
  has.assign(to - from + 1, 0);
  for (size_t k = from; k <= to; ++k) {
    const size_t r = k - from;
    if (segs[k].cmd == 'S') {
      ctrl[r] = s_control(segs, starts, k);
      has[r] = 1;
    } else if (segs[k].cmd == 'T') {
      // A T after a T reuses the control just found, so a long run costs one step each. After a Q
      // with control (5,10) ending at (10,0), a T gets (15,-10); if it ends at (20,0), the next T
      // gets (25,10).
      if (k > from && has[r - 1] && segs[k - 1].cmd == 'T') {
        ctrl[r] = reflect(starts[k], ctrl[r - 1]);
        has[r] = 1;
      } else if (k > 0 && segs[k - 1].cmd == 'Q' && segs[k - 1].values.size() >= 4) {
        ctrl[r] = reflect(starts[k], pair_at(segs[k - 1], 0));
        has[r] = 1;
      } else {
        // Reached by a T at the start of the range that follows another T, whose control depends
        // on commands before from, and by a T after some other letter.
        has[r] = quad_control_at(segs, static_cast<long>(k), starts, ctrl[r]) ? 1 : 0;
      }
    }
  }
}

}  // namespace

std::vector<Point> implied_controls(const std::vector<PathSeg>& segs, const std::vector<Point>& starts,
                                    std::vector<char>& has) {
  std::vector<Point> ctrl;
  has.clear();
  // The guard is needed because size() - 1 wraps round on an empty list.
  if (!segs.empty()) resolve_range(segs, starts, 0, segs.size() - 1, ctrl, has);
  return ctrl;
}

void pin_smooth_range(std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t from, size_t to) {
  if (segs.empty() || from > to || from >= segs.size()) return;
  if (to >= segs.size()) to = segs.size() - 1;
  // Resolve every implied control against the list as it stands, then write.
  std::vector<Point> ctrl;
  std::vector<char> has;
  resolve_range(segs, starts, from, to, ctrl, has);
  for (size_t k = from; k <= to; ++k) {
    const size_t r = k - from;
    if (!has[r]) continue;
    PathSeg& s = segs[k];
    if (s.cmd == 'S' && s.values.size() >= 4) {
      // The implied control goes in front and the stored numbers keep their order, so the curve
      // and its end point are unchanged. The order of these writes does not matter, as ctrl is
      // already complete.
      s = PathSeg{'C', {ctrl[r].x, ctrl[r].y, s.values[0], s.values[1], s.values[2], s.values[3]}};
    } else if (s.cmd == 'T' && s.values.size() >= 2) {
      s = PathSeg{'Q', {ctrl[r].x, ctrl[r].y, s.values[0], s.values[1]}};
    }
  }
}

void pin_marked(std::vector<PathSeg>& segs, const std::vector<Point>& starts, const std::vector<char>& marks) {
  std::vector<char> has;
  // Unmarked positions are resolved too, because a marked T can take its control from an unmarked
  // T before it.
  const std::vector<Point> ctrl = implied_controls(segs, starts, has);
  for (size_t k = 0; k < segs.size() && k < marks.size(); ++k) {
    if (!marks[k] || !has[k]) continue;
    PathSeg& s = segs[k];
    if (s.cmd == 'S' && s.values.size() >= 4) {
      s = PathSeg{'C', {ctrl[k].x, ctrl[k].y, s.values[0], s.values[1], s.values[2], s.values[3]}};
    } else if (s.cmd == 'T' && s.values.size() >= 2) {
      s = PathSeg{'Q', {ctrl[k].x, ctrl[k].y, s.values[0], s.values[1]}};
    }
  }
}

// The empty answer covers three cases the caller cannot tell apart: an empty list, a number that
// is not finite, and no visible change.
std::string finish(const std::vector<PathSeg>& edited, const std::vector<PathSeg>& original) {
  if (edited.empty() || !all_finite(edited)) return {};
  // Lists of different lengths never write the same text; otherwise only
  // the commands whose numbers differ need writing to compare.
  bool changed = edited.size() != original.size();
  for (size_t i = 0; !changed && i < edited.size(); ++i)
    if (!(edited[i] == original[i]))
      changed = write_segments({edited[i]}) != write_segments({original[i]});
  return changed ? write_segments(edited) : std::string();
}

}  // namespace svgscene::segedit
