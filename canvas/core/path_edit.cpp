#include "canvas/core/path_edit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"

namespace {

int pathEditArity(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'A': return 7;
    case 'C': return 6;
    case 'H': case 'V': return 1;
    case 'L': case 'M': case 'T': return 2;
    case 'Q': case 'S': return 4;
    case 'Z': return 0;
    default: return -1;
  }
}

bool pathEditSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// One number of path data at i (an arc flag is one digit); false when none.
bool pathEditNumber(std::string_view d, size_t& i, bool flag, double* out) {
  while (i < d.size() && pathEditSeparator(d[i])) ++i;
  if (i >= d.size()) return false;
  if (flag) {
    if (d[i] != '0' && d[i] != '1') return false;
    *out = d[i] - '0';
    ++i;
    return true;
  }
  size_t j = i;
  if (j < d.size() && (d[j] == '+' || d[j] == '-')) ++j;
  size_t digits = 0;
  while (j < d.size() && std::isdigit(static_cast<unsigned char>(d[j]))) ++j, ++digits;
  if (j < d.size() && d[j] == '.') {
    ++j;
    while (j < d.size() && std::isdigit(static_cast<unsigned char>(d[j]))) ++j, ++digits;
  }
  if (digits == 0) return false;
  if (j < d.size() && (d[j] == 'e' || d[j] == 'E')) {
    size_t k = j + 1;
    if (k < d.size() && (d[k] == '+' || d[k] == '-')) ++k;
    if (k < d.size() && std::isdigit(static_cast<unsigned char>(d[k]))) {
      while (k < d.size() && std::isdigit(static_cast<unsigned char>(d[k]))) ++k;
      j = k;
    }
  }
  const std::string text(d.substr(i, j - i));
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (!std::isfinite(v)) return false;
  *out = v;
  i = j;
  return true;
}

double pathEditNum(const RawSeg& s, size_t k) { return k < s.nums.size() ? s.nums[k] : 0; }

bool pathEditRelative(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }

// The index of the number pair holding the end point, or -1 (H, V, Z).
int pathEditEndPair(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'M': case 'L': case 'T': return 0;
    case 'C': return 4;
    case 'S': case 'Q': return 2;
    case 'A': return 5;
    default: return -1;
  }
}

// Moves the written end point of a command by (dx, dy).
void pathEditShiftEnd(RawSeg& s, double dx, double dy) {
  const char up = char(std::toupper(static_cast<unsigned char>(s.cmd)));
  if (up == 'H') {
    if (!s.nums.empty()) s.nums[0] += dx;
    return;
  }
  if (up == 'V') {
    if (!s.nums.empty()) s.nums[0] += dy;
    return;
  }
  const int p = pathEditEndPair(s.cmd);
  if (p < 0 || s.nums.size() < size_t(p) + 2) return;
  s.nums[size_t(p)] += dx;
  s.nums[size_t(p) + 1] += dy;
}

// A relative command keeps where it lies when the point it starts from moved
// by (dx, dy): every point it writes moves back by that much.
void pathEditKeepRelative(RawSeg& s, double dx, double dy) {
  if (!pathEditRelative(s.cmd) || s.cmd == 'z') return;
  switch (s.cmd) {
    case 'h':
      if (!s.nums.empty()) s.nums[0] -= dx;
      return;
    case 'v':
      if (!s.nums.empty()) s.nums[0] -= dy;
      return;
    case 'a':
      if (s.nums.size() >= 7) s.nums[5] -= dx, s.nums[6] -= dy;
      return;
    default:
      for (size_t k = 0; k + 1 < s.nums.size(); k += 2) s.nums[k] -= dx, s.nums[k + 1] -= dy;
  }
}

}  // namespace

std::vector<RawSeg> vxm_raw_segments_from_d(std::string_view d) {
  std::vector<RawSeg> out;
  size_t i = 0;
  while (true) {
    while (i < d.size() && pathEditSeparator(d[i])) ++i;
    if (i >= d.size()) break;
    char cmd = d[i];
    const int n = pathEditArity(cmd);
    if (n < 0) break;
    ++i;
    bool first = true;
    while (true) {
      RawSeg s;
      s.cmd = cmd;
      bool complete = true;
      for (int k = 0; k < n; ++k) {
        double v = 0;
        const bool flag = (cmd == 'A' || cmd == 'a') && (k == 3 || k == 4);
        if (!pathEditNumber(d, i, flag, &v)) {
          complete = false;
          break;
        }
        s.nums.push_back(v);
      }
      if (!complete) {
        if (first && n > 0) return out;  // a command without its numbers ends the data
        if (!s.nums.empty()) return out;
        break;
      }
      out.push_back(std::move(s));
      first = false;
      if (n == 0) break;
      // An implicit repetition: a number follows.
      size_t j = i;
      while (j < d.size() && pathEditSeparator(d[j])) ++j;
      if (j >= d.size() || !(std::isdigit(static_cast<unsigned char>(d[j])) || d[j] == '-' || d[j] == '+' || d[j] == '.'))
        break;
      if (cmd == 'M') cmd = 'L';
      if (cmd == 'm') cmd = 'l';
    }
  }
  return out;
}

namespace {

void pathEditAppendSeg(std::string& out, const RawSeg& s) {
  // Written into a buffer and appended once a command (or when it fills).
  char buf[256];
  size_t n = 0;
  if (!out.empty()) buf[n++] = ' ';
  buf[n++] = s.cmd;
  const bool arc = s.cmd == 'A' || s.cmd == 'a';
  for (size_t k = 0; k < s.nums.size(); ++k) {
    if (n + 1 + svgscene::kNumTextRoom > sizeof buf) {
      out.append(buf, n);
      n = 0;
    }
    buf[n++] = ' ';
    if (arc && (k == 3 || k == 4))
      buf[n++] = s.nums[k] != 0 ? '1' : '0';
    else
      n += svgscene::write_num(buf + n, s.nums[k]);
  }
  out.append(buf, n);
}

uint64_t pathEditNextTextStamp() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

std::string vxm_raw_segments_to_d(const std::vector<RawSeg>& segs) {
  std::string out;
  for (const RawSeg& s : segs) pathEditAppendSeg(out, s);
  return out;
}

std::string vxm_raw_segments_to_d(const std::vector<RawSeg>& segs, VXMRawTextMemo* memo) {
  if (!memo) return vxm_raw_segments_to_d(segs);
  const size_t n = segs.size();
  const size_t held = memo->segs.size() == memo->starts.size() ? std::min(n, memo->segs.size()) : 0;
  std::string out;
  out.reserve(memo->text.size() + 64);
  std::vector<size_t> starts(n);
  std::vector<size_t> changed;
  for (size_t i = 0; i < n;) {
    // A command's text is its letter and numbers, after one space from the one before.
    size_t j = i;
    while (j < held && segs[j] == memo->segs[j]) ++j;
    if (j > i) {
      // Commands i to j - 1 as they stand: one span of the memo's text.
      const size_t from = memo->starts[i];
      const size_t to = j < memo->starts.size() ? memo->starts[j] - 1 : memo->text.size();
      if (!out.empty()) out.push_back(' ');
      const size_t at = out.size();
      out.append(memo->text, from, to - from);
      for (size_t k = i; k < j; ++k) starts[k] = memo->starts[k] - from + at;
      i = j;
      continue;
    }
    starts[i] = out.size() + (out.empty() ? 0 : 1);
    pathEditAppendSeg(out, segs[i]);
    changed.push_back(i++);
  }
  if (memo->segs.size() == n && held == n)
    for (size_t i : changed) memo->segs[i] = segs[i];
  else
    memo->segs = segs;
  memo->text = out;
  memo->starts = std::move(starts);
  memo->rewritten = changed.size();
  memo->stamp = pathEditNextTextStamp();
  return out;
}

namespace {
constexpr size_t kPathEditTouchedInPlace = 64;
}  // namespace

std::string vxm_raw_segments_to_d(const std::vector<RawSeg>& segs, const std::vector<int>& touched,
                                  VXMRawTextMemo* memo) {
  const size_t n = segs.size();
  if (!memo || n == 0 || memo->segs.size() != n || memo->starts.size() != n) return vxm_raw_segments_to_d(segs, memo);
  std::vector<int> at(touched);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  if (!at.empty() && (at.front() < 0 || size_t(at.back()) >= n)) return vxm_raw_segments_to_d(segs, memo);
  // Each replacement moves the text after it, so many touched commands (a
  // drag of every anchor) are written in one pass instead.
  if (at.size() > kPathEditTouchedInPlace) return vxm_raw_segments_to_d(segs, memo);
  std::string& text = memo->text;
  std::vector<size_t>& starts = memo->starts;
  std::string piece;
  // delta: how far the text of the commands after the last one replaced moved.
  std::ptrdiff_t delta = 0;
  size_t shifted = 0;  // starts[0, shifted) are where the text now is
  size_t rewritten = 0;
  for (int t : at) {
    const size_t i = size_t(t);
    if (segs[i] == memo->segs[i]) continue;
    if (delta != 0)
      for (size_t k = shifted; k <= i; ++k) starts[k] = size_t(std::ptrdiff_t(starts[k]) + delta);
    shifted = i + 1;
    const size_t from = starts[i];
    const size_t to = i + 1 < n ? size_t(std::ptrdiff_t(starts[i + 1]) + delta) - 1 : text.size();
    piece.clear();
    pathEditAppendSeg(piece, segs[i]);
    text.replace(from, to - from, piece);
    delta += std::ptrdiff_t(piece.size()) - std::ptrdiff_t(to - from);
    memo->segs[i] = segs[i];
    ++rewritten;
  }
  if (delta != 0)
    for (size_t k = shifted; k < n; ++k) starts[k] = size_t(std::ptrdiff_t(starts[k]) + delta);
  memo->rewritten = rewritten;
  memo->stamp = pathEditNextTextStamp();
  return text;
}

namespace {

// The memo's entry for command c starting at cur, in a subpath starting at
// start: worked out again unless it holds them.
void pathEditBoundsEntry(VXMPathBoundsMemo::Entry& e, bool comparable, const svgscene::PathCmd& c,
                         svgscene::Point cur, svgscene::Point start, svgscene::PathData& part, size_t& recomputed) {
  using svgscene::PathCmd;
  using svgscene::PathOp;
  if (comparable && e.cmd == c && e.from == cur && (c.op != PathOp::Z || e.start == start)) return;
  e.cmd = c, e.from = cur, e.start = start;
  e.box = {};
  if (c.op == PathOp::M) {
    e.box.add_point(c.x, c.y);
  } else if (c.op == PathOp::Z ? !(cur == start) && svgscene::segment_bounds(cur, PathCmd{PathOp::L, start.x, start.y}, &e.box)
                                : svgscene::segment_bounds(cur, c, &e.box)) {
    // A line, quadratic or cubic, bounded as the data of a move and it.
  } else if (c.op != PathOp::Z || !(cur == start)) {
    part.cmds[0] = PathCmd{};
    part.cmds[0].x = cur.x, part.cmds[0].y = cur.y;
    part.cmds[1] = c;
    if (c.op == PathOp::Z) part.cmds[1] = PathCmd{PathOp::L, start.x, start.y};
    e.box = svgscene::path_bounds(part);
  }
  ++recomputed;
}

}  // namespace

svgscene::Rect vxm_path_bounds(const svgscene::PathData& path, const std::vector<int>& touched,
                               VXMPathBoundsMemo* memo) {
  using svgscene::PathOp;
  const std::vector<svgscene::PathCmd>& cmds = path.cmds;
  const size_t n = cmds.size();
  if (n == 0 || cmds.front().op != PathOp::M || memo->entries.size() != n) return vxm_path_bounds(path, memo);
  std::vector<int> at(touched);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  if (!at.empty() && (at.front() < 0 || size_t(at.back()) >= n)) return vxm_path_bounds(path, memo);
  std::vector<VXMPathBoundsMemo::Entry>& E = memo->entries;
  memo->recomputed = 0;
  svgscene::PathData part;
  part.cmds.resize(2);
  // With the tree kept and the touched commands' letters as they were, only
  // the compared commands are visited: each box that changed is written
  // into the tree and the unions above it again, and the root is the box.
  std::vector<svgscene::Rect>& T = memo->tree;
  const size_t m = memo->leaves;
  bool treeHolds = memo->treeValid && m >= n && T.size() == 2 * m && memo->lastM.size() == n;
  for (size_t k = 0; treeHolds && k < at.size(); ++k) treeHolds = E[size_t(at[k])].cmd.op == cmds[size_t(at[k])].op;
  if (treeHolds) {
    std::vector<uint32_t> visit;
    visit.reserve(2 * at.size() + memo->zs.size());
    for (int t : at) {
      visit.push_back(uint32_t(t));
      if (size_t(t) + 1 < n) visit.push_back(uint32_t(t) + 1);
    }
    const size_t mid = visit.size();
    visit.insert(visit.end(), memo->zs.begin(), memo->zs.end());
    std::inplace_merge(visit.begin(), visit.begin() + std::ptrdiff_t(mid), visit.end());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
    for (uint32_t i : visit) {
      const int32_t mi = memo->lastM[i];
      const svgscene::Point start = mi >= 0 ? svgscene::Point{cmds[size_t(mi)].x, cmds[size_t(mi)].y} : svgscene::Point{0, 0};
      svgscene::Point cur{0, 0};
      if (i > 0) {
        const svgscene::PathCmd& b = cmds[i - 1];
        cur = b.op == PathOp::M ? svgscene::Point{b.x, b.y} : b.op == PathOp::Z ? start : svgscene::cmd_end_point(b);
      }
      const svgscene::Rect was = E[i].box;
      pathEditBoundsEntry(E[i], true, cmds[i], cur, start, part, memo->recomputed);
      if (E[i].box == was) continue;
      size_t k = m + i;
      T[k] = E[i].box;
      for (k >>= 1; k >= 1; k >>= 1) {
        svgscene::Rect u = T[2 * k];
        u.add_rect(T[2 * k + 1]);
        T[k] = u;
      }
    }
    return T[1];
  }
  svgscene::Point start{0, 0};  // of the subpath, after the command before
  svgscene::Rect box;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    const svgscene::PathCmd& c = cmds[i];
    while (next < at.size() && size_t(at[next]) + 1 < i) ++next;
    const bool near = next < at.size() && size_t(at[next]) <= i;  // i or the one before touched
    if (near || c.op == PathOp::Z || (i > 0 && cmds[i - 1].op == PathOp::Z)) {
      svgscene::Point cur{0, 0};
      if (i > 0) {
        const svgscene::PathCmd& b = cmds[i - 1];
        cur = b.op == PathOp::M ? svgscene::Point{b.x, b.y} : b.op == PathOp::Z ? start : svgscene::cmd_end_point(b);
      }
      pathEditBoundsEntry(E[i], true, c, cur, start, part, memo->recomputed);
    }
    box.add_rect(E[i].box);
    if (c.op == PathOp::M) start = {c.x, c.y};
  }
  // The tree for the next call: the boxes, their unions, the subpaths' starts
  // and the commands always compared.
  size_t leaves = 1;
  while (leaves < n) leaves <<= 1;
  memo->leaves = leaves;
  T.assign(2 * leaves, svgscene::Rect{});
  for (size_t i = 0; i < n; ++i) T[leaves + i] = E[i].box;
  for (size_t k = leaves - 1; k >= 1; --k) {
    svgscene::Rect u = T[2 * k];
    u.add_rect(T[2 * k + 1]);
    T[k] = u;
  }
  memo->lastM.resize(n);
  memo->zs.clear();
  int32_t lastM = -1;
  for (size_t i = 0; i < n; ++i) {
    memo->lastM[i] = lastM;
    if (cmds[i].op == PathOp::Z || (i > 0 && cmds[i - 1].op == PathOp::Z)) memo->zs.push_back(uint32_t(i));
    if (cmds[i].op == PathOp::M) lastM = int32_t(i);
  }
  memo->treeValid = true;
  return box;
}

svgscene::Rect vxm_path_bounds(const svgscene::PathData& path, VXMPathBoundsMemo* memo) {
  using svgscene::PathCmd;
  using svgscene::PathOp;
  const std::vector<PathCmd>& cmds = path.cmds;
  if (cmds.empty() || cmds.front().op != PathOp::M) {
    memo->treeValid = false;
    memo->entries.clear();
    memo->recomputed = cmds.size();
    return svgscene::path_bounds(path);
  }
  // Every command's start is a point the whole box holds (an M, or the exact
  // end of the command before), so the union of each command's box bounded
  // from an M at its start is the whole box.
  std::vector<VXMPathBoundsMemo::Entry>& E = memo->entries;
  memo->treeValid = false;
  const bool comparable = E.size() == cmds.size();
  if (!comparable) E.assign(cmds.size(), {});
  memo->recomputed = 0;
  svgscene::PathData part;
  part.cmds.resize(2);
  svgscene::Point cur{0, 0}, start{0, 0};
  svgscene::Rect box;
  for (size_t i = 0; i < cmds.size(); ++i) {
    const PathCmd& c = cmds[i];
    VXMPathBoundsMemo::Entry& e = E[i];
    pathEditBoundsEntry(e, comparable, c, cur, start, part, memo->recomputed);
    box.add_rect(e.box);
    switch (c.op) {
      case PathOp::M: cur = start = {c.x, c.y}; break;
      case PathOp::Z: cur = start; break;
      default: cur = svgscene::cmd_end_point(c); break;
    }
  }
  return box;
}

namespace {

// A command as the reader gives it, for commands that stand alone.
bool pathEditReadCommand(const RawSeg& s, svgscene::PathCmd& c) {
  const std::vector<double>& v = s.nums;
  size_t want = 0;
  // The reader adds the origin of absolute commands (0) to each point, as
  // here: -0 reads back as 0.
  switch (s.cmd) {
    case 'M': c.op = svgscene::PathOp::M, want = 2; break;
    case 'L': c.op = svgscene::PathOp::L, want = 2; break;
    case 'C': c.op = svgscene::PathOp::C, want = 6; break;
    case 'Q': c.op = svgscene::PathOp::Q, want = 4; break;
    case 'A': c.op = svgscene::PathOp::A, want = 7; break;
    case 'Z': c.op = svgscene::PathOp::Z, want = 0; break;
    default: return false;
  }
  if (v.size() != want) return false;
  for (double n : v)
    if (!std::isfinite(n)) return false;
  if (s.cmd == 'A') {
    c.rx = v[0], c.ry = v[1], c.rotation = v[2];
    c.large_arc = v[3] != 0, c.sweep = v[4] != 0;
    c.x = v[5] + 0.0, c.y = v[6] + 0.0;
  } else if (want >= 2) {
    c.x = v[0] + 0.0, c.y = v[1] + 0.0;
    if (want >= 4) c.x2 = v[2] + 0.0, c.y2 = v[3] + 0.0;
    if (want >= 6) c.x3 = v[4] + 0.0, c.y3 = v[5] + 0.0;
  }
  return true;
}

}  // namespace

bool vxm_raw_segments_read_directly(const std::vector<RawSeg>& segs, svgscene::PathData* out) {
  std::vector<svgscene::PathCmd> cmds(segs.size());
  for (size_t i = 0; i < segs.size(); ++i)
    if (!pathEditReadCommand(segs[i], cmds[i])) return false;
  out->cmds = std::move(cmds);
  out->ok = true;
  out->error_offset = 0;
  return true;
}

bool vxm_raw_segments_read_directly_at(const std::vector<RawSeg>& segs, const std::vector<int>& touched,
                                       svgscene::PathData* out) {
  if (out->cmds.size() != segs.size() || !out->ok) return false;
  for (int i : touched) {
    if (i < 0 || size_t(i) >= segs.size()) return false;
    svgscene::PathCmd c;
    if (!pathEditReadCommand(segs[size_t(i)], c)) return false;
    out->cmds[size_t(i)] = c;
  }
  return true;
}

namespace {

// The geometry of one command from the current point and its subpath's
// start, which it moves on.
VXMSegGeom pathEditStep(const RawSeg& s, svgscene::Point& cur, svgscene::Point& start) {
  const bool rel = pathEditRelative(s.cmd);
  const svgscene::Point o = rel ? cur : svgscene::Point{0, 0};
  auto pt = [&](size_t k) { return svgscene::Point{o.x + pathEditNum(s, k), o.y + pathEditNum(s, k + 1)}; };
  VXMSegGeom g;
  g.start = cur;
  switch (std::toupper(static_cast<unsigned char>(s.cmd))) {
    case 'M':
      g.end = pt(0);
      start = g.end;
      break;
    case 'L': case 'T': g.end = pt(0); break;
    case 'H': g.end = {(rel ? cur.x : 0) + pathEditNum(s, 0), cur.y}; break;
    case 'V': g.end = {cur.x, (rel ? cur.y : 0) + pathEditNum(s, 0)}; break;
    case 'C':
      g.c1 = pt(0), g.c2 = pt(2), g.end = pt(4);
      g.cubic = true;
      break;
    case 'S': case 'Q': g.end = pt(2); break;
    case 'A': g.end = pt(5); break;
    case 'Z': g.end = start; break;
    default: g.end = cur;
  }
  cur = g.end;
  return g;
}

// Segment i's entry of vxm_raw_seg_geometry, walked up to it without
// keeping the others.
VXMSegGeom pathEditGeomAt(const std::vector<RawSeg>& segs, size_t i) {
  svgscene::Point cur{0, 0}, start{0, 0};
  // A segment that is no Z, after one that ends on its own numbers (an
  // absolute command holding its end point), starts there: no walk.
  if (i < segs.size() && segs[i].cmd != 'Z' && segs[i].cmd != 'z') {
    if (i == 0) return pathEditStep(segs[i], cur, start);
    const RawSeg& p = segs[i - 1];
    const int e = pathEditRelative(p.cmd) ? -1 : pathEditEndPair(p.cmd);
    if (e >= 0 && p.nums.size() >= size_t(e) + 2) {
      cur = {0.0 + p.nums[size_t(e)], 0.0 + p.nums[size_t(e) + 1]};
      return pathEditStep(segs[i], cur, start);
    }
  }
  VXMSegGeom g;
  for (size_t k = 0; k <= i && k < segs.size(); ++k) g = pathEditStep(segs[k], cur, start);
  return g;
}

}  // namespace

std::vector<VXMSegGeom> vxm_raw_seg_geometry(const std::vector<RawSeg>& segs) {
  std::vector<VXMSegGeom> out(segs.size());
  svgscene::Point cur{0, 0}, start{0, 0};
  for (size_t i = 0; i < segs.size(); ++i) out[i] = pathEditStep(segs[i], cur, start);
  return out;
}

bool vxm_pe_closing_anchor(const std::vector<RawSeg>& segs, int z, int* lastSeg, int* moveSeg) {
  if (z <= 0 || z >= int(segs.size()) || (segs[size_t(z)].cmd != 'Z' && segs[size_t(z)].cmd != 'z')) return false;
  int m = z - 1;
  while (m >= 0 && segs[size_t(m)].cmd != 'M' && segs[size_t(m)].cmd != 'm') --m;
  if (m < 0 || z - 1 <= m) return false;
  // The ends of the subpath's M and of the segment before the Z, in one walk.
  svgscene::Point cur{0, 0}, start{0, 0}, a, b;
  for (int k = 0; k < z; ++k) {
    const svgscene::Point end = pathEditStep(segs[size_t(k)], cur, start).end;
    if (k == m) b = end;
    a = end;
  }
  if (std::fabs(a.x - b.x) > 1e-6 || std::fabs(a.y - b.y) > 1e-6) return false;
  if (lastSeg) *lastSeg = z - 1;
  if (moveSeg) *moveSeg = m;
  return true;
}

void vxm_pe_build_grips(const std::vector<RawSeg>& segs, std::vector<PEGrip>* grips, std::vector<PELine>* lines) {
  grips->clear();
  lines->clear();
  const std::vector<VXMSegGeom> g = vxm_raw_seg_geometry(segs);
  // The Ms whose anchor the closing anchor of their subpath stands for (as
  // vxm_pe_closing_anchor tells, from the geometry worked out once).
  std::vector<bool> hidden(segs.size(), false);
  int m = -1;
  for (int z = 0; z < int(segs.size()); ++z) {
    const char c = segs[size_t(z)].cmd;
    if (c == 'M' || c == 'm') m = z;
    if ((c != 'Z' && c != 'z') || m < 0 || z - 1 <= m) continue;
    const svgscene::Point a = g[size_t(z - 1)].end, b = g[size_t(m)].end;
    if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) hidden[size_t(m)] = true;
  }
  for (size_t i = 0; i < segs.size(); ++i) {
    const char c = segs[i].cmd;
    if (c == 'Z' || c == 'z') continue;
    if (!hidden[i]) grips->push_back({false, int(i), 0, g[i].end});
    if (g[i].cubic) {
      grips->push_back({true, int(i), 1, g[i].c1});
      grips->push_back({true, int(i), 2, g[i].c2});
      lines->push_back({g[i].c1, g[i].start});
      lines->push_back({g[i].c2, g[i].end});
    }
  }
}

namespace {

// Where a command of a path whose commands all stand alone ends (the
// geometry's end of it), a Z at its subpath's M.
svgscene::Point pathEditDirectEnd(const VXMGripLayout& L, const std::vector<RawSeg>& segs, size_t i) {
  const RawSeg& s = segs[i];
  auto at = [&](size_t k) { return svgscene::Point{0.0 + s.nums[k], 0.0 + s.nums[k + 1]}; };
  switch (s.cmd) {
    case 'C': return at(4);
    case 'S': case 'Q': return at(2);
    case 'A': return at(5);
    case 'Z': return L.moveOf[i] >= 0 ? pathEditDirectEnd(L, segs, size_t(L.moveOf[i])) : svgscene::Point{0, 0};
    default: return at(0);
  }
}

size_t pathEditDirectCount(char c) {
  switch (c) {
    case 'M': case 'L': case 'T': return 2;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    case 'Z': return 0;
    default: return size_t(-1);
  }
}

}  // namespace

VXMGripLayout vxm_pe_grip_layout(const std::vector<RawSeg>& segs) {
  VXMGripLayout L;
  const size_t n = segs.size();
  for (const RawSeg& s : segs)
    if (s.nums.size() != pathEditDirectCount(s.cmd)) return L;
  L.cmds.resize(n);
  L.grip.assign(n, 0), L.line.assign(n, 0), L.moveOf.assign(n, -1), L.hidden.assign(n, 0);
  int m = -1;
  for (size_t z = 0; z < n; ++z) {
    L.cmds[z] = segs[z].cmd;
    if (segs[z].cmd == 'M') m = int(z);
    if (segs[z].cmd != 'Z') continue;
    L.moveOf[z] = m;
    if (m < 0) continue;
    if (z + 1 < n) L.afterZ.push_back({uint32_t(m), uint32_t(z + 1)});
    if (int(z) - 1 <= m) continue;
    L.closings.push_back({uint32_t(z - 1), uint32_t(m)});
    const svgscene::Point a = pathEditDirectEnd(L, segs, z - 1), b = pathEditDirectEnd(L, segs, size_t(m));
    if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) L.hidden[size_t(m)] = 1;
  }
  std::sort(L.afterZ.begin(), L.afterZ.end());
  for (size_t i = 0; i < n; ++i) {
    L.grip[i] = uint32_t(L.grips), L.line[i] = uint32_t(L.lines);
    if (segs[i].cmd == 'Z') continue;
    if (!L.hidden[i]) ++L.grips;
    if (segs[i].cmd == 'C') L.grips += 2, L.lines += 2;
  }
  L.direct = true;
  return L;
}

bool vxm_pe_regrip(const VXMGripLayout& L, const std::vector<RawSeg>& segs, const std::vector<int>& touched,
                   std::vector<PEGrip>* grips, std::vector<PELine>* lines, std::vector<uint32_t>* changedGrips,
                   std::vector<uint32_t>* changedLines) {
  const size_t n = segs.size();
  if (!L.direct || n != L.cmds.size() || grips->size() != L.grips || lines->size() != L.lines) return false;
  // The segments whose grips or lines may lie elsewhere: each touched one,
  // the next (its start), and after an M the segments after its Zs.
  std::vector<uint32_t> at;
  at.reserve(touched.size() * 2 + 2);
  for (int t : touched) {
    if (t < 0 || size_t(t) >= n) return false;
    const RawSeg& s = segs[size_t(t)];
    if (s.cmd != L.cmds[size_t(t)] || s.nums.size() != pathEditDirectCount(s.cmd)) return false;
    at.push_back(uint32_t(t));
    if (size_t(t) + 1 < n) at.push_back(uint32_t(t) + 1);
    if (s.cmd == 'M') {
      const auto range = std::equal_range(L.afterZ.begin(), L.afterZ.end(), std::pair<uint32_t, uint32_t>{uint32_t(t), 0},
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto it = range.first; it != range.second; ++it) at.push_back(it->second);
    }
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  // A closing anchor that met or left its subpath's start shows or hides the
  // start's grip: the grips lie otherwise.
  for (const auto& [last, m] : L.closings) {
    if (!std::binary_search(at.begin(), at.end(), last) && !std::binary_search(at.begin(), at.end(), m)) continue;
    const svgscene::Point a = pathEditDirectEnd(L, segs, last), b = pathEditDirectEnd(L, segs, m);
    if ((std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) != (L.hidden[m] != 0)) return false;
  }
  for (uint32_t i : at) {
    const RawSeg& s = segs[i];
    if (s.cmd == 'Z') continue;
    const svgscene::Point end = pathEditDirectEnd(L, segs, i);
    size_t g = L.grip[i];
    if (!L.hidden[i]) {
      (*grips)[g] = {false, int(i), 0, end};
      if (changedGrips) changedGrips->push_back(uint32_t(g));
      ++g;
    }
    if (s.cmd != 'C') continue;
    const svgscene::Point c1{0.0 + s.nums[0], 0.0 + s.nums[1]}, c2{0.0 + s.nums[2], 0.0 + s.nums[3]};
    const svgscene::Point start = i == 0 ? svgscene::Point{0, 0} : pathEditDirectEnd(L, segs, i - 1);
    (*grips)[g] = {true, int(i), 1, c1};
    (*grips)[g + 1] = {true, int(i), 2, c2};
    (*lines)[L.line[i]] = {c1, start};
    (*lines)[L.line[i] + 1] = {c2, end};
    if (changedGrips) changedGrips->push_back(uint32_t(g)), changedGrips->push_back(uint32_t(g + 1));
    if (changedLines) changedLines->push_back(L.line[i]), changedLines->push_back(L.line[i] + 1);
  }
  return true;
}

void vxm_pe_move_anchor(std::vector<RawSeg>& segs, int seg, double dx, double dy, std::vector<int>* touched) {
  if (seg < 0 || seg >= int(segs.size())) return;
  RawSeg& s = segs[size_t(seg)];
  const char up = char(std::toupper(static_cast<unsigned char>(s.cmd)));
  if (up == 'Z') return;
  // Every segment this may write: the anchor's, the next, and for a closing
  // anchor its subpath's M, the one after it and the one after the Z.
  auto touch = [&](int i) {
    if (touched && i >= 0 && i < int(segs.size())) touched->push_back(i);
  };
  touch(seg);
  touch(seg + 1);
  // Whether this is the closing anchor of its subpath, before anything moves.
  int closeLast = -1, closeMove = -1;
  const bool closing = seg + 1 < int(segs.size()) && vxm_pe_closing_anchor(segs, seg + 1, &closeLast, &closeMove) &&
                       closeLast == seg;
  pathEditShiftEnd(s, dx, dy);
  if (up == 'C' && s.nums.size() >= 4) s.nums[2] += dx, s.nums[3] += dy;
  if (seg + 1 >= int(segs.size())) return;
  RawSeg& next = segs[size_t(seg) + 1];
  const char nup = char(std::toupper(static_cast<unsigned char>(next.cmd)));
  // A relative next command would move along with the anchor: it is held.
  pathEditKeepRelative(next, dx, dy);
  if (nup == 'C' && next.nums.size() >= 2) {
    next.nums[0] += dx;
    next.nums[1] += dy;
  } else if (nup == 'Z') {
    if (!closing) return;
    const int m = closeMove;
    touch(m);
    touch(m + 1);
    touch(seg + 2);
    RawSeg& mv = segs[size_t(m)];
    pathEditShiftEnd(mv, dx, dy);
    if (m + 1 < int(segs.size()) && m + 1 != seg) {
      RawSeg& after = segs[size_t(m) + 1];
      pathEditKeepRelative(after, dx, dy);
      if ((after.cmd == 'C' || after.cmd == 'c') && after.nums.size() >= 2) after.nums[0] += dx, after.nums[1] += dy;
    }
    // A relative command after the Z starts from the moved subpath start.
    if (seg + 2 < int(segs.size())) pathEditKeepRelative(segs[size_t(seg) + 2], dx, dy);
  }
}

bool vxm_pe_move_control(std::vector<RawSeg>& segs, int seg, int num, double dx, double dy, std::vector<int>* touched) {
  if (seg < 0 || seg >= int(segs.size()) || (num != 1 && num != 2)) return false;
  RawSeg& s = segs[size_t(seg)];
  if ((s.cmd != 'C' && s.cmd != 'c') || s.nums.size() < 6) return false;
  if (touched) touched->push_back(seg);
  const size_t k = num == 1 ? 0 : 2;
  s.nums[k] += dx;
  s.nums[k + 1] += dy;
  return true;
}

bool vxm_pe_set_control(std::vector<RawSeg>& segs, int seg, int num, svgscene::Point p, std::vector<int>* touched) {
  if (seg < 0 || seg >= int(segs.size())) return false;
  const VXMSegGeom g = pathEditGeomAt(segs, size_t(seg));
  if (!g.cubic) return false;
  const svgscene::Point now = num == 1 ? g.c1 : g.c2;
  return vxm_pe_move_control(segs, seg, num, p.x - now.x, p.y - now.y, touched);
}

bool vxm_pe_handle_anchor(const std::vector<RawSeg>& segs, int seg, int num, svgscene::Point* anchor,
                          svgscene::Point* handle) {
  if (seg < 0 || seg >= int(segs.size())) return false;
  const VXMSegGeom g = pathEditGeomAt(segs, size_t(seg));
  if (!g.cubic) return false;
  if (num == 2) {
    *anchor = g.end;
    *handle = g.c2;
    return true;
  }
  if (seg == 0) return false;
  *anchor = g.start;
  *handle = g.c1;
  return true;
}

void vxm_pe_opposite_handle(const std::vector<RawSeg>& segs, int seg, int num, int* oseg, int* onum) {
  *oseg = -1;
  *onum = 0;
  if (num == 2 && seg + 1 < int(segs.size())) *oseg = seg + 1, *onum = 1;
  if (num == 1 && seg - 1 >= 0) *oseg = seg - 1, *onum = 2;
}

bool vxm_pe_symmetric_handles(const std::vector<RawSeg>& segs, int seg, int num) {
  int oseg = -1, onum = 0;
  vxm_pe_opposite_handle(segs, seg, num, &oseg, &onum);
  if (oseg < 0) return false;
  const std::vector<VXMSegGeom> g = vxm_raw_seg_geometry(segs);
  if (!g[size_t(seg)].cubic || !g[size_t(oseg)].cubic) return false;
  svgscene::Point a, h, a2, h2;
  if (!vxm_pe_handle_anchor(segs, seg, num, &a, &h) || !vxm_pe_handle_anchor(segs, oseg, onum, &a2, &h2)) return false;
  const double l1 = std::hypot(h.x - a.x, h.y - a.y), l2 = std::hypot(h2.x - a2.x, h2.y - a2.y);
  if (!(std::fabs(l1 - l2) < 5)) return false;
  const double d1 = std::round(std::atan2(h.y - a.y, h.x - a.x) * 180 / M_PI);
  const double d2 = std::round(std::atan2(h2.y - a2.y, h2.x - a2.x) * 180 / M_PI);
  return std::fabs(d1 - d2) == 180;
}

double vxm_pe_grid(double v, double step, double origin) {
  if (!(step > 0) || !std::isfinite(step)) return v;
  return origin + step * std::round((v - origin) / step);
}

svgscene::Point vxm_pe_constrain45(svgscene::Point base, svgscene::Point p) {
  const double dx = p.x - base.x, dy = p.y - base.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return p;
  const double step = 0.7853981633974483;
  const double a = std::round(std::atan2(dy, dx) / step) * step;
  return {base.x + len * std::cos(a), base.y + len * std::sin(a)};
}

std::vector<int> vxm_paint_levels(const std::vector<svgscene::Rect>& boxes) {
  // A grid of 16-unit cells holds the boxes met so far. A box over more than
  // 256 cells, or a crowded cell, is answered by the highest level there
  // (or anywhere), which keeps the order and costs a little batching only.
  constexpr double kCell = 16;
  constexpr size_t kCrowd = 32;
  constexpr int64_t kMaxCells = 256;
  struct Cell {
    std::vector<size_t> items;
    int top = -1;
  };
  std::unordered_map<uint64_t, Cell> cells;
  auto key = [](int64_t x, int64_t y) { return (uint64_t(uint32_t(int32_t(x))) << 32) | uint32_t(int32_t(y)); };
  std::vector<int> level(boxes.size(), 0);
  int top = -1;              // highest level so far
  int barrier = -1;          // highest level of a box that cannot be placed
  std::vector<size_t> wide;  // boxes over too many cells
  for (size_t i = 0; i < boxes.size(); ++i) {
    const svgscene::Rect& b = boxes[i];
    const bool usable = std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
                        std::isfinite(b.ymax) && b.xmin <= b.xmax && b.ymin <= b.ymax &&
                        std::fabs(b.xmin) < 1e9 && std::fabs(b.xmax) < 1e9 && std::fabs(b.ymin) < 1e9 &&
                        std::fabs(b.ymax) < 1e9;
    auto overlaps = [&](size_t j) {
      const svgscene::Rect& o = boxes[j];
      return o.xmin < b.xmax && b.xmin < o.xmax && o.ymin < b.ymax && b.ymin < o.ymax;
    };
    const int64_t x0 = usable ? int64_t(std::floor(b.xmin / kCell)) : 0, x1 = usable ? int64_t(std::floor(b.xmax / kCell)) : 0;
    const int64_t y0 = usable ? int64_t(std::floor(b.ymin / kCell)) : 0, y1 = usable ? int64_t(std::floor(b.ymax / kCell)) : 0;
    const bool isWide = !usable || (x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells;
    int below = barrier;
    if (isWide) {
      below = top;
    } else {
      for (size_t j : wide)
        if (overlaps(j)) below = std::max(below, level[j]);
      for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y) {
          const auto it = cells.find(key(x, y));
          if (it == cells.end() || it->second.top <= below) continue;
          if (it->second.items.size() > kCrowd) {
            below = std::max(below, it->second.top);
            continue;
          }
          for (size_t j : it->second.items)
            if (overlaps(j)) below = std::max(below, level[j]);
        }
    }
    level[i] = below + 1;
    top = std::max(top, level[i]);
    if (isWide) {
      if (usable)
        wide.push_back(i);
      else
        barrier = level[i];
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y) {
        Cell& c = cells[key(x, y)];
        c.items.push_back(i);
        c.top = std::max(c.top, level[i]);
      }
  }
  return level;
}
