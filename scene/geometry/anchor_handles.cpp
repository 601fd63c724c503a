// Adding anchors, switching segment kinds, corners and handles.
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/segment_edit.h"

#include <cmath>

namespace svgscene {

using namespace segedit;

namespace {

Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Halves a line or cubic starting at s; the halves replace it in `out`.
void halve(const PathSeg& seg, Point s, PathSeg& first, PathSeg& second) {
  // The second half of a line is the line itself, since only its start changes and a start is not
  // stored in the command.
  if (seg.cmd == 'L') {
    const Point e = end_of(seg);
    first = {'L', {(s.x + e.x) / 2, (s.y + e.y) / 2}};
    second = seg;
    return;
  }
  // De Casteljau's construction at t = 0.5, for a C with three pairs. With x values 0, 0, 8, 8 the
  // halves get 0, 2, 4 and 6, 8, 8, and they join at 4.
  const Point p1 = pair_at(seg, 0), p2 = pair_at(seg, 2), p3 = pair_at(seg, 4);
  const Point p01 = mid(s, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
  const Point p012 = mid(p01, p12), p123 = mid(p12, p23), p0123 = mid(p012, p123);
  first = {'C', {p01.x, p01.y, p012.x, p012.y, p0123.x, p0123.y}};
  second = {'C', {p123.x, p123.y, p23.x, p23.y, p3.x, p3.y}};
}

bool differs(Point a, Point b) { return !same_point(a, b); }

}  // namespace

std::string add_midpoint_anchors(std::string_view d, const std::vector<int>& segments) {
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  const std::vector<PathSeg> original = segs;
  const size_t n = segs.size();
  // A number listed twice halves the first half again, as repeated single
  // insertions would.
  std::vector<uint32_t> times(n, 0);
  size_t extra = 0;
  for (int s : segments)
    if (s > 0 && static_cast<size_t>(s) < n && (segs[s].cmd == 'L' || segs[s].cmd == 'C')) ++times[s], ++extra;
  if (extra == 0) return {};
  const std::vector<Point> starts = start_points(segs);
  std::vector<char> pins(n, 0);
  // Halving a C moves its last control closer to the end, which would change an S that mirrors it.
  // The command after is therefore marked, while a halved L has no control to mirror.
  for (size_t i = 1; i + 1 < n; ++i) pins[i + 1] = times[i] && segs[i].cmd == 'C';
  pin_marked(segs, starts, pins);
  std::vector<PathSeg> out;
  out.reserve(n + extra);
  std::vector<PathSeg> halves;
  for (size_t i = 0; i < n; ++i) {
    if (!times[i]) {
      out.push_back(std::move(segs[i]));
      continue;
    }
    halves.assign(1, segs[i]);
    // The front piece is split each time because it is the one that begins at starts[i]. A line
    // from 0 to 8 listed twice ends at 4, 8 after one pass and at 2, 4, 8 after two.
    for (uint32_t k = 0; k < times[i]; ++k) {
      PathSeg a, b;
      halve(halves.front(), starts[i], a, b);
      halves.front() = std::move(b);
      halves.insert(halves.begin(), std::move(a));
    }
    for (PathSeg& h : halves) out.push_back(std::move(h));
  }
  return finish(out, original);
}

// Mode 0 toggles. The segments are converted into a side list first, so that pinning still sees
// the old commands and a call that changes nothing can return empty.
std::string set_segment_kind(std::string_view d, const std::vector<int>& segments, int mode) {
  if (mode != 0 && mode != kSegLine && mode != kSegCubic) return {};
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  const std::vector<PathSeg> original = segs;
  const size_t n = segs.size();
  auto usable = [&](int s) { return s > 0 && static_cast<size_t>(s) < n && (segs[s].cmd == 'L' || segs[s].cmd == 'C'); };
  std::vector<char> listed(n, 0);
  // Walking backwards lets the last usable entry pick the target kind for the whole list in mode
  // 0. If that entry is a C, the listed segments all become lines.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (!usable(*it)) continue;
    if (mode == 0) mode = segs[*it].cmd == 'C' ? kSegLine : kSegCubic;
    listed[*it] = 1;
  }
  const std::vector<Point> starts = start_points(segs);
  std::vector<PathSeg> converted(n);
  std::vector<char> changes(n, 0);
  bool any = false;
  for (size_t i = 1; i < n; ++i) {
    if (!listed[i]) continue;
    const Point s = starts[i], e = end_of(segs[i]);
    if (mode == kSegLine) {
      converted[i] = {'L', {e.x, e.y}};
    } else {
      // Controls at one and two thirds trace the same straight line at even speed, so 0 to 9 gets
      // 3 and 6. A listed C is straightened the same way when the target is cubic.
      const Point third = (e - s) * (1.0 / 3.0);
      converted[i] = {'C', {s.x + third.x, s.y + third.y, e.x - third.x, e.y - third.y, e.x, e.y}};
    }
    // Commands that already have the target form do not count as changes, so they neither get
    // rewritten nor mark the command after them.
    changes[i] = !(converted[i] == segs[i]);
    any = any || changes[i];
  }
  if (!any) return {};
  std::vector<char> pins(n, 0);
  for (size_t i = 1; i + 1 < n; ++i) pins[i + 1] = changes[i];
  pin_marked(segs, starts, pins);
  for (size_t i = 1; i < n; ++i)
    if (changes[i]) segs[i] = std::move(converted[i]);
  return finish(segs, original);
}

namespace {

// The command that leaves anchor i: i + 1, or for a closing anchor the first
// segment of its subpath; -1 when there is none.
long outgoing_of(const std::vector<PathSeg>& segs, long i) {
  const long j = i + 1;
  if (j >= static_cast<long>(segs.size()) || segs[j].cmd == 'M') return -1;
  if (segs[j].cmd == 'Z') return closing_target(segs, i);
  return j;
}

// Reads the text for an edit at an anchor; false when the anchor is out of
// range or names a Z.
bool read_at_anchor(std::string_view d, int anchor, std::vector<PathSeg>& segs) {
  // The parse has to come first, because the range test reads the size of the list it fills.
  return read_segments(d, segs) && anchor >= 0 && static_cast<size_t>(anchor) < segs.size() &&
         segs[anchor].cmd != 'Z';
}

}  // namespace

// Pulls the handles on both sides of the anchor onto it. Only C commands are touched, and the
// result is empty when no handle was away from the anchor.
std::string make_corner(std::string_view d, int anchor) {
  std::vector<PathSeg> segs;
  if (!read_at_anchor(d, anchor, segs)) return {};
  const long i = anchor;
  const std::vector<PathSeg> original = segs;
  const Point a = end_of(segs[i]);
  bool moved = false;
  if (segs[i].cmd == 'C' && differs(pair_at(segs[i], 2), a)) {
    set_pair(segs[i], 2, a);
    moved = true;
  }
  const long j = outgoing_of(segs, i);
  if (j >= 0 && segs[j].cmd == 'C' && differs(pair_at(segs[j], 0), a)) {
    set_pair(segs[j], 0, a);
    moved = true;
  }
  return moved ? finish(segs, original) : std::string();
}

// Places two opposite handles of equal length. At anchor 10,10 with vx 3 and vy 0, the incoming
// handle lands on 7,10 and the outgoing one on 13,10.
std::string set_anchor_handles(std::string_view d, int anchor, double vx, double vy) {
  if (vx == 0 && vy == 0) return {};
  std::vector<PathSeg> segs;
  if (!read_at_anchor(d, anchor, segs)) return {};
  const long i = anchor;
  const std::vector<PathSeg> original = segs;
  const Point a = end_of(segs[i]);
  bool set = false;
  if (i > 0 && (segs[i].cmd == 'L' || segs[i].cmd == 'C')) {
    if (segs[i].cmd == 'L') {
      const Point s = start_points(segs)[i];
      // A line has no handles, so it first becomes a C with each control on its nearer end. The
      // far handle stays retracted, and only the one at this anchor is then moved.
      segs[i] = {'C', {s.x, s.y, a.x, a.y, a.x, a.y}};
    }
    set_pair(segs[i], 2, {a.x - vx, a.y - vy});
    set = true;
  }
  const long j = outgoing_of(segs, i);
  if (j >= 0) {
    if (segs[j].cmd == 'L') {
      const Point e = end_of(segs[j]);
      segs[j] = {'C', {a.x, a.y, e.x, e.y, e.x, e.y}};
    }
    if (segs[j].cmd == 'C') {
      set_pair(segs[j], 0, {a.x + vx, a.y + vy});
      set = true;
    }
  }
  return set ? finish(segs, original) : std::string();
}

// With which 1 the first control goes onto the start, with 2 the second goes onto the end. Other
// values, and segments that are not C, give an empty result.
std::string retract_handle(std::string_view d, int segment, int which, bool* collapsed) {
  if (collapsed) *collapsed = false;
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  const long i = segment;
  if (i <= 0 || i >= static_cast<long>(segs.size()) || (which != 1 && which != 2) || segs[i].cmd != 'C') return {};
  const std::vector<PathSeg> original = segs;
  const std::vector<Point> starts = start_points(segs);
  const Point s = starts[i], e = end_of(segs[i]);
  // Edited as a copy, so the old command stays in segs for the comparison and for pin_smooth.
  PathSeg edited = segs[i];
  set_pair(edited, which == 1 ? 0 : 2, which == 1 ? s : e);
  bool folded = false;
  // With both handles on their ends the curve is a straight line and becomes an L. Testing this
  // before the equality check also folds a C whose handles were both retracted already.
  if (same_point(pair_at(edited, 0), s) && same_point(pair_at(edited, 2), e)) {
    edited = {'L', {e.x, e.y}};
    folded = true;
  }
  if (edited == segs[i]) return {};
  // The segment after keeps its own handle when it only mirrored this one.
  pin_smooth(segs, starts, static_cast<size_t>(i) + 1);
  segs[i] = std::move(edited);
  std::string out = finish(segs, original);
  // Reported only when there is a text to go with it.
  if (collapsed) *collapsed = folded && !out.empty();
  return out;
}

}  // namespace svgscene
