// Closing, opening, reorienting and joining subpaths.
#include <algorithm>

#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/segment_edit.h"

namespace svgscene {

using namespace segedit;

// Finds the M that governs pos, then scans forward for the Z that ends the subpath; meeting
// another M or the end of the list first means it is open. A position on a Z is refused. The
// result is built in a local and copied to out only on success, so a failed call leaves the
// caller's info as it was, which reorient_target relies on while it tries several positions.
bool closed_subpath_info(const std::vector<PathSeg>& segs, int pos, ClosedSubpathInfo& out) {
  const long n = static_cast<long>(segs.size());
  if (pos < 0 || pos >= n || segs[pos].cmd == 'Z') return false;
  const long m = move_before(segs, pos);
  if (m < 0) return false;
  long z = -1;
  for (long k = m + 1; k < n; ++k) {
    if (segs[k].cmd == 'M') return false;
    if (segs[k].cmd == 'Z') {
      z = k;
      break;
    }
  }
  // The scan starts at the M and not at pos, so pos > z catches a command drawn after a Z without
  // an M of its own. An M followed directly by Z has no segments and is refused too.
  if (z < 0 || pos > z || z - m - 1 <= 0) return false;
  ClosedSubpathInfo info;
  info.start = static_cast<int>(m);
  info.z = static_cast<int>(z);
  info.end = static_cast<int>(z + 1);
  info.segments = static_cast<int>(z - m - 1);
  // When the last drawn segment ends on the start point, both positions are one anchor. M 0,0 L
  // 10,0 L 10,10 L 0,0 Z has 3 segments that coincide, so 3 anchors; without the last L it has 2
  // segments and still 3 anchors. A single segment that returns to its start is not merged and
  // keeps two anchors.
  info.coincide = info.segments > 1 && same_point(end_of(segs[z - 1]), end_of(segs[m]));
  info.anchor_count = info.coincide ? info.segments : info.segments + 1;
  out = info;
  return true;
}

// Expects info to come from closed_subpath_info on the same list. Ordinal k lies k positions after
// the M, and the Z and positions outside the subpath give -1.
int anchor_ordinal(const std::vector<PathSeg>&, const ClosedSubpathInfo& info, int pos) {
  if (pos < info.start || pos >= info.end || pos == info.z) return -1;
  if (pos == info.start || (info.coincide && pos == info.z - 1)) return 0;
  const int k = pos - info.start;
  return k < info.anchor_count ? k : -1;
}

namespace {

// The closed subpath of info rewritten to start at ordinal k (>= 1), closed
// by its Z; S and T resolved so every segment keeps its shape.
std::vector<PathSeg> reoriented(std::vector<PathSeg> segs, const ClosedSubpathInfo& info, int k) {
  const std::vector<Point> starts = start_points(segs);
  // An S or T takes its first control point from the command before it, and the rotation changes
  // which command that is, so they are resolved while the list is still in its old order.
  pin_smooth_range(segs, starts, static_cast<size_t>(info.start), static_cast<size_t>(info.z));
  const Point m = end_of(segs[info.start]);
  std::vector<PathSeg> sub;
  sub.reserve(static_cast<size_t>(info.segments) + 3);
  const Point a = end_of(segs[info.start + k]);
  sub.push_back({'M', {a.x, a.y}});
  // Appends the segment that ends at the given anchor. Anchor 0 without a coinciding last segment
  // is reached only by the line the Z draws, so that line is written out as an L.
  auto segment_into = [&](int ordinal) {
    if (ordinal == 0) {
      if (info.coincide) sub.push_back(segs[info.z - 1]);
      else sub.push_back({'L', {m.x, m.y}});
    } else {
      sub.push_back(segs[info.start + ordinal]);
    }
  };
  // Goes round from the anchor after k to the one before it. With anchors A0 to A3 joined by lines
  // and k = 2, this gives M A2, L A3, L A0, L A1, and the Z draws the line back to A2.
  for (int o = k + 1; o < info.anchor_count; ++o) segment_into(o);
  for (int o = 0; o < k; ++o) segment_into(o);
  // The new Z draws a straight segment into the anchor by itself, but any other segment has to be
  // written or its shape would be lost.
  if (segs[info.start + k].cmd != 'L') sub.push_back(segs[info.start + k]);
  sub.push_back({'Z', {}});
  std::vector<PathSeg> out;
  out.reserve(segs.size() + 2);
  for (int i = 0; i < info.start; ++i) out.push_back(std::move(segs[i]));
  for (PathSeg& s : sub) out.push_back(std::move(s));
  for (size_t i = static_cast<size_t>(info.end); i < segs.size(); ++i) out.push_back(std::move(segs[i]));
  return out;
}

// Removes the Z at z; drawing commands after it (without an M) keep their
// start through a move in its place.
void remove_close(std::vector<PathSeg>& segs, size_t z) {
  // A Z takes the pen back to the subpath's start. In M 1,1 L 5,1 Z L 9,9 the last line starts at
  // 1,1; erasing the Z would make it start at 5,1, so an M 1,1 replaces it.
  if (z + 1 < segs.size() && is_drawing(segs[z + 1].cmd)) {
    const long m = move_before(segs, static_cast<long>(z));
    const Point p = m >= 0 ? end_of(segs[m]) : Point{0, 0};
    segs[z] = {'M', {p.x, p.y}};
    return;
  }
  segs.erase(segs.begin() + static_cast<long>(z));
}

}  // namespace

// Closes the subpath of the anchor when no Z follows before the next M, else opens it at that
// anchor. Each refusal returns an empty string and leaves select at -1.
std::string toggle_subpath_closed(std::string_view d, int anchor, int* select) {
  if (select) *select = -1;
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  const long n = static_cast<long>(segs.size());
  const long i = anchor;
  if (i < 0 || i >= n || segs[i].cmd == 'Z') return {};
  const std::vector<PathSeg> original = segs;
  const long m = move_before(segs, i);
  long stop = n, z = -1;
  for (long k = i + 1; k < n; ++k) {
    if (segs[k].cmd == 'M') {
      stop = k;
      break;
    }
    if (segs[k].cmd == 'Z') {
      z = k;
      break;
    }
  }
  if (z < 0) {
    if (m < 0) return {};
    const Point p = end_of(segs[m]);
    // The closing edge is written as an L to the start point before the Z, so it becomes a segment
    // with a position of its own.
    segs.insert(segs.begin() + stop, {PathSeg{'L', {p.x, p.y}}, PathSeg{'Z', {}}});
    std::string out = finish(segs, original);
    if (!out.empty() && select) *select = static_cast<int>(stop == n ? stop : stop + 1);
    return out;
  }
  // An anchor that is the M is already where the subpath starts, so removing the Z is enough. The
  // same holds for ordinal 0, the last segment's end lying on the start.
  if (i != m) {
    ClosedSubpathInfo info;
    if (!closed_subpath_info(segs, static_cast<int>(i), info) || info.z != z) return {};
    const int k = anchor_ordinal(segs, info, static_cast<int>(i));
    if (k < 0) return {};
    if (k > 0) {
      segs = reoriented(std::move(segs), info, k);
      // The old index of the Z may no longer hold: rotation can add a segment for the line the Z
      // drew and can leave out a straight one into the new start.
      z = info.start;  // the reoriented subpath ends at its own Z
      while (segs[z].cmd != 'Z') ++z;
    }
  }
  // What the Z drew goes with it. M A, L B, L C, Z opened at B was rotated to M B, L C, L A, Z, so
  // the line from A to B disappears.
  remove_close(segs, static_cast<size_t>(z));
  std::string out = finish(segs, original);
  if (!out.empty() && select) *select = 0;
  return out;
}

// The first selected position that lies in a closed subpath decides which subpath is meant. One
// selected position outside it gives -1; otherwise the lowest ordinal above 0 wins, and -1 is
// returned when there is none.
int reorient_target(std::string_view d, const std::vector<int>& selected) {
  if (selected.empty()) return -1;
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return -1;
  ClosedSubpathInfo info;
  bool found = false;
  for (int p : selected)
    if (closed_subpath_info(segs, p, info)) {
      found = true;
      break;
    }
  if (!found) return -1;
  int best = -1;
  for (int p : selected) {
    if (p < info.start || p >= info.end) return -1;
    const int k = anchor_ordinal(segs, info, p);
    if (k > 0 && (best < 0 || k < best)) best = k;
  }
  return best < 0 ? -1 : info.start + best;
}

std::string reorient_subpath(std::string_view d, int pos, int* select) {
  if (select) *select = -1;
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  ClosedSubpathInfo info;
  if (!closed_subpath_info(segs, pos, info)) return {};
  const int k = anchor_ordinal(segs, info, pos);
  // Ordinal 0 is already the start, so there is nothing to rotate.
  if (k < 1) return {};
  const std::vector<PathSeg> original = segs;
  std::string out = finish(reoriented(std::move(segs), info, k), original);
  // The commands before the subpath are not touched, so its new M keeps the old M's index.
  if (!out.empty() && select) *select = info.start;
  return out;
}

// ---- joining ------------------------------------------------------------------

std::vector<PathPiece> pieces_of(const std::vector<PathSeg>& in, int first, int last) {
  // Both first and last are included. They are clamped to the list, and an empty range gives no
  // pieces.
  std::vector<PathPiece> out;
  const long n = static_cast<long>(in.size());
  if (first < 0) first = 0;
  if (last >= n) last = static_cast<int>(n - 1);
  if (first > last) return out;
  std::vector<PathSeg> segs(in.begin() + first, in.begin() + last + 1);
  bool smooth_forms = false;
  for (const PathSeg& s : segs) smooth_forms = smooth_forms || s.cmd == 'S' || s.cmd == 'T';
  if (smooth_forms) {
    // Resolve S and T against the commands before them in the full list.
    std::vector<PathSeg> whole = in;
    pin_smooth_range(whole, start_points(whole), static_cast<size_t>(first), static_cast<size_t>(last));
    segs.assign(whole.begin() + first, whole.begin() + last + 1);
  }
  out.reserve(segs.size());
  for (const PathSeg& s : segs) {
    PathPiece p;
    const Point e = end_of(s);
    p.x = e.x;
    p.y = e.y;
    switch (s.cmd) {
      case 'M': p.kind = kSegMove; break;
      case 'C':
        p.kind = kSegCubic;
        p.c1x = s.values[0], p.c1y = s.values[1], p.c2x = s.values[2], p.c2y = s.values[3];
        break;
      case 'Q':
        p.kind = kSegQuad;
        p.c1x = s.values[0], p.c1y = s.values[1];
        break;
      case 'A':
        p.kind = kSegArc;
        p.rx = s.values[0], p.ry = s.values[1], p.rotation = s.values[2];
        p.large_arc = s.values[3] != 0, p.sweep = s.values[4] != 0;
        break;
      // A Z yields no piece; callers pass the closing to write_pieces as a flag instead.
      case 'Z': continue;
      // An S or T reaching this case would turn into a straight line, which is why they are
      // resolved above.
      default: p.kind = kSegLine; break;
    }
    out.push_back(p);
  }
  return out;
}

// Any start_at other than first gives the run backwards. M 0,0 L 5,0 L 5,5 becomes M 5,5 L 5,0 L
// 0,0.
std::vector<PathPiece> pieces_from(const std::vector<PathSeg>& segs, int first, int last, int start_at) {
  std::vector<PathPiece> fwd = pieces_of(segs, first, last);
  if (start_at == first || fwd.empty()) return fwd;
  std::vector<PathPiece> rev;
  rev.reserve(fwd.size());
  PathPiece head;
  head.kind = kSegMove;
  head.x = fwd.back().x;
  head.y = fwd.back().y;
  rev.push_back(head);
  // Piece k runs from the end of piece k - 1 to its own end, so backwards it ends at the point of
  // piece k - 1.
  for (size_t k = fwd.size() - 1; k >= 1; --k) {
    PathPiece p = fwd[k];
    p.x = fwd[k - 1].x;
    p.y = fwd[k - 1].y;
    if (p.kind == kSegCubic) {
      std::swap(p.c1x, p.c2x);
      std::swap(p.c1y, p.c2y);
    } else if (p.kind == kSegArc) {
      // Walked the other way, the same arc turns in the opposite direction, while its radii,
      // rotation and size flag stay.
      p.sweep = !p.sweep;
    } else if (p.kind == kSegMove) {
      p.kind = kSegLine;
    }
    rev.push_back(p);
  }
  return rev;
}

void write_pieces(std::vector<PathSeg>& target, const std::vector<PathPiece>& pieces, bool with_move, bool close) {
  for (size_t k = 0; k < pieces.size(); ++k) {
    const PathPiece& p = pieces[k];
    // The first piece only gives the starting point. Without with_move it is dropped, so target
    // must already end there.
    if (k == 0) {
      if (with_move) target.push_back({'M', {p.x, p.y}});
      continue;
    }
    switch (p.kind) {
      case kSegQuad: target.push_back({'Q', {p.c1x, p.c1y, p.x, p.y}}); break;
      case kSegCubic: target.push_back({'C', {p.c1x, p.c1y, p.c2x, p.c2y, p.x, p.y}}); break;
      case kSegArc:
        target.push_back({'A', {p.rx, p.ry, p.rotation, p.large_arc ? 1.0 : 0.0, p.sweep ? 1.0 : 0.0, p.x, p.y}});
        break;
      default: target.push_back({'L', {p.x, p.y}}); break;
    }
  }
  if (close) target.push_back({'Z', {}});
}

// Joins two open ends. Ends of the same subpath close it with a Z; ends of two subpaths merge them
// into one, written after all the others.
std::string join_endpoints(std::string_view d, int b, int c) {
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  const int n = static_cast<int>(segs.size());
  if (b < 0 || b >= n || c < 0 || c >= n || b == c) return {};
  struct Entry {
    int start, last;
    bool closed;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < n; ++i) {
    const char k = segs[i].cmd;
    if (k == 'M') entries.push_back({i, i, false});
    else if (entries.empty()) continue;
    else if (k == 'Z') entries.back().closed = true;
    else entries.back().last = i;
  }
  auto entry_of = [&](int p) -> long {
    for (size_t k = 0; k < entries.size(); ++k)
      if (entries[k].start <= p && p <= entries[k].last) return static_cast<long>(k);
    return -1;
  };
  const long g = entry_of(b), h = entry_of(c);
  if (g < 0 || h < 0) return {};
  // Each end must be the first or last position of an open subpath that has at least one segment.
  for (const auto& [e, p] : {std::pair{entries[g], b}, std::pair{entries[h], c}}) {
    if (e.closed || e.start == e.last) return {};
    if (p != e.start && p != e.last) return {};
  }
  const std::vector<PathSeg> original = segs;
  // Done before any run is reversed or moved behind another. Two different valid positions mean at
  // least two segments, so size() - 1 cannot wrap.
  pin_smooth_range(segs, start_points(segs), 0, segs.size() - 1);
  std::vector<PathSeg> out;
  out.reserve(segs.size() + 2);
  for (size_t k = 0; k < entries.size(); ++k) {
    if (g != h && (static_cast<long>(k) == g || static_cast<long>(k) == h)) continue;
    const Entry& e = entries[k];
    write_pieces(out, pieces_of(segs, e.start, e.last), true, e.closed || static_cast<long>(k) == g);
  }
  if (g != h) {
    const Entry& eg = entries[g];
    const Entry& eh = entries[h];
    // The first run is turned so that it ends at b, the second so that it starts at c. For M 0,0 L
    // 10,0 M 20,0 L 30,0 with b = 1 and c = 3, the result is M 0,0 L 10,0 L 30,0 L 20,0.
    const std::vector<PathPiece> first = pieces_from(segs, eg.start, eg.last, b == eg.start ? eg.last : eg.start);
    const std::vector<PathPiece> second = pieces_from(segs, eh.start, eh.last, c == eh.last ? eh.last : eh.start);
    write_pieces(out, first, true, false);
    const Point tail = end_of(segs[b]), head = end_of(segs[c]);
    // Ends that match within the tolerance of 0.5 get no connecting line; the second run then
    // starts from b's point.
    if (!same_point(head, tail, 0.5)) out.push_back({'L', {head.x, head.y}});
    write_pieces(out, second, false, false);
  }
  return finish(out, original);
}

}  // namespace svgscene
