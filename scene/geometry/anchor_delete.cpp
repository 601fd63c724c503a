// Deleting anchors, joining their neighbours or breaking the path apart.
#include <algorithm>

#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/segment_edit.h"

namespace svgscene {

using namespace segedit;

namespace {

// Removes what deletions leave behind, as if scanning from the last command
// down and starting again from the end after every removal: an M directly
// followed by a Z (both go), an M, one segment and a Z (all three go), a last
// M after a Z, and the earlier of two Ms in a row. Commands beyond two past a
// removal keep their neighbours, so the scan resumes just above it, which
// makes the whole clean-up linear.
std::vector<PathSeg> clean_up(std::vector<PathSeg> left) {
  std::vector<PathSeg> right;  // checked commands, last command at the bottom
  right.reserve(left.size());
  auto resume = [&] {
    for (int k = 0; k < 2 && !right.empty(); ++k) {
      left.push_back(std::move(right.back()));
      right.pop_back();
    }
  };
  while (!left.empty()) {
    const size_t i = left.size() - 1;
    const char c = left[i].cmd;
    if (i > 0 && c == 'Z') {
      if (left[i - 1].cmd == 'M') {
        left.resize(i - 1);
        resume();
        continue;
      }
      if (i >= 2 && left[i - 2].cmd == 'M' && is_drawing(left[i - 1].cmd)) {
        left.resize(i - 2);
        resume();
        continue;
      }
    } else if (i > 0 && c == 'M') {
      if (right.empty() && left[i - 1].cmd == 'Z') {
        left.pop_back();
        resume();
        continue;
      }
      if (left[i - 1].cmd == 'M') {
        left[i - 1] = std::move(left[i]);
        left.pop_back();
        resume();
        continue;
      }
    }
    right.push_back(std::move(left.back()));
    left.pop_back();
  }
  std::reverse(right.begin(), right.end());
  return right;
}

std::string delete_joining(std::vector<PathSeg> segs, const std::vector<int>& nums, bool* path_gone) {
  const size_t n = segs.size();
  for (int k : nums)
    if (k >= 0 && static_cast<size_t>(k) + 1 < n && segs[k + 1].cmd == 'Z') return {};  // closes a subpath
  std::vector<char> gone(n, 0);
  bool any = false;
  for (int k : nums)
    if (k >= 0 && static_cast<size_t>(k) < n && segs[k].cmd != 'Z') gone[k] = 1, any = true;
  if (!any) return {};
  const std::vector<PathSeg> original = segs;
  const std::vector<Point> starts = start_points(segs);
  // A deleted M hands the start of its subpath to the next command left,
  // which becomes a move to its own end point.
  std::vector<char> to_move(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!gone[i] || segs[i].cmd != 'M') continue;
    size_t s = i + 1;
    while (s < n && gone[s]) ++s;
    if (s < n) to_move[s] = 1;
  }
  // The command after a deleted or re-begun one keeps its shape.
  std::vector<char> pins(n, 0);
  for (size_t i = 0; i + 1 < n; ++i) pins[i + 1] = gone[i] || to_move[i];
  pin_marked(segs, starts, pins);
  std::vector<PathSeg> kept;
  kept.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (gone[i]) continue;
    if (to_move[i] && segs[i].cmd != 'M') {
      const Point e = end_of(segs[i]);
      kept.push_back({'M', {e.x, e.y}});
    } else {
      kept.push_back(std::move(segs[i]));
    }
  }
  kept = clean_up(std::move(kept));
  if (kept.size() <= 1) {
    *path_gone = true;
    return {};
  }
  return finish(kept, original);
}

struct Anchor {
  Point p;
  long cmd;  // command that ends at the anchor; -1 for the move; -2 for the implicit closing line
  bool marked = false;
};

std::string delete_breaking(std::vector<PathSeg> segs, const std::vector<int>& nums, bool* path_gone) {
  const size_t n = segs.size();
  std::vector<char> listed(n, 0);
  for (int k : nums)
    if (k >= 0 && static_cast<size_t>(k) < n) listed[k] = 1;
  const std::vector<PathSeg> original = segs;
  const std::vector<Point> starts = start_points(segs);
  std::vector<PathSeg> out;
  out.reserve(n);
  bool changed = false;
  std::vector<Anchor> anchors;
  size_t s = 0;
  while (s < n) {
    // A range runs to the next M or through a Z.
    size_t e = s + 1;
    while (e < n && segs[e - 1].cmd != 'Z' && segs[e].cmd != 'M') ++e;
    bool has_mark = false;
    for (size_t k = s; k < e; ++k) has_mark = has_mark || listed[k];
    if (!has_mark || segs[s].cmd != 'M') {
      for (size_t k = s; k < e; ++k) out.push_back(segs[k]);
      s = e;
      continue;
    }
    const bool closed = segs[e - 1].cmd == 'Z';
    const Point m = end_of(segs[s]);
    anchors.clear();
    anchors.push_back({m, -1});
    long w = -1;
    bool coincide = false;
    if (closed) {
      w = static_cast<long>(e) - 2;
      coincide = same_point(end_of(segs[w]), m);
      for (long k = static_cast<long>(s) + 1; k <= w; ++k)
        if (!(coincide && k == w)) anchors.push_back({end_of(segs[k]), k});
      anchors[0].cmd = coincide ? w : -2;
    } else {
      for (size_t k = s + 1; k < e; ++k) anchors.push_back({end_of(segs[k]), static_cast<long>(k)});
    }
    size_t marked = 0;
    for (Anchor& a : anchors) {
      const bool hit = (&a == &anchors[0]) ? (listed[s] || (coincide && w >= 0 && listed[w]))
                                           : listed[a.cmd];
      a.marked = hit;
      marked += hit;
    }
    if (marked == 0) {
      for (size_t k = s; k < e; ++k) out.push_back(segs[k]);
      s = e;
      continue;
    }
    changed = true;
    if (marked == anchors.size()) {
      s = e;
      continue;
    }
    // Copied commands get new neighbours: resolve the smooth forms first.
    pin_smooth_range(segs, starts, s, e - 1);
    const size_t count = anchors.size();
    size_t first = 0;
    if (closed) {
      for (size_t k = 0; k < count; ++k)
        if (!anchors[k].marked && anchors[(k + count - 1) % count].marked) {
          first = k;
          break;
        }
    }
    std::vector<const Anchor*> piece;
    auto flush = [&] {
      if (piece.size() >= 2) {
        out.push_back({'M', {piece[0]->p.x, piece[0]->p.y}});
        for (size_t k = 1; k < piece.size(); ++k) {
          const Anchor& a = *piece[k];
          if (a.cmd >= 0) out.push_back(segs[a.cmd]);
          else out.push_back({'L', {m.x, m.y}});
        }
      }
      piece.clear();
    };
    const size_t steps = count;
    for (size_t k = 0; k < steps; ++k) {
      const Anchor& a = anchors[closed ? (first + k) % count : k];
      if (a.marked) {
        flush();
        continue;
      }
      piece.push_back(&a);
    }
    flush();
    s = e;
  }
  if (!changed) return {};
  if (out.size() < 2) {
    *path_gone = true;
    return {};
  }
  std::string text = finish(out, original);
  return text;
}

}  // namespace

std::string delete_anchors(std::string_view d, const std::vector<int>& anchors, bool* path_gone,
                           bool break_closed) {
  bool gone_local = false;
  if (!path_gone) path_gone = &gone_local;
  *path_gone = false;
  std::vector<PathSeg> segs;
  if (!read_segments(d, segs)) return {};
  if (segs.size() == 1) {
    *path_gone = true;
    return {};
  }
  std::vector<int> nums = anchors;
  std::sort(nums.begin(), nums.end());
  nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
  return break_closed ? delete_breaking(std::move(segs), nums, path_gone)
                      : delete_joining(std::move(segs), nums, path_gone);
}

}  // namespace svgscene
