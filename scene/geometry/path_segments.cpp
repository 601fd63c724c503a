/*
 * Turns path text into command lists and writes them back in compact form. One scanner,
 * for_each_seg, hands each command's letter and raw numbers to a callback: split_d stores them,
 * while relative_path_d writes its output straight from them. absolute_segments resolves the
 * stored list against a running current point, and write_segments prints such a list. The
 * quadratic control lookups work on segment lists too, walking back to the command a T depends on
 * and then forward again.
 */
#include "scene/geometry/path_segments.h"

#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// How many numbers a letter takes, in either case. Zero (Z) is a valid answer, so callers test for
// a negative one to find letters that are no command.
int seg_arg_count(char c) {
  switch (upper(c)) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'Q': case 'S': return 4;
    case 'A': return 7;
    case 'Z': return 0;
    default: return -1;
  }
}

bool is_sep(char c) { return is_geom_space(c) || c == ','; }

size_t skip_seps(std::string_view t, size_t i) {
  while (i < t.size() && is_sep(t[i])) ++i;
  return i;
}

// Reads the numbers of one command at i into values; false when one is missing.
bool read_values(std::string_view t, size_t& i, char cmd, double* values) {
  const int count = seg_arg_count(cmd);
  const bool arc = upper(cmd) == 'A';
  for (int k = 0; k < count; ++k) {
    i = skip_seps(t, i);
    // An arc flag is a single digit that may touch what follows: in "0110,10" the flags are 0 and
    // 1 and the end point is 10,10. The number reader would take those digits as one number.
    // Anything else in a flag's place is read as an ordinary number.
    if (arc && (k == 3 || k == 4) && i < t.size() && (t[i] == '0' || t[i] == '1')) {
      values[k] = t[i] == '1' ? 1 : 0;
      ++i;
      continue;
    }
    const size_t end = read_c_number(t, i, values[k]);
    if (end == i) return false;
    i = end;
  }
  return true;
}

// Calls fn(letter, values, count) for each command as written.
template <typename Fn>
void for_each_seg(std::string_view d, Fn&& fn) {
  // Text ends at a NUL character.
  if (size_t nul = d.find('\0'); nul != std::string_view::npos) d = d.substr(0, nul);
  // The letter that applies to numbers written without one; 0 while there is none.
  char cur = 0;
  size_t i = 0;
  const size_t n = d.size();
  // Room for the longest command, an arc. The buffer is reused for the next command, so a callback
  // must copy what it keeps.
  double values[7];
  while (true) {
    i = skip_seps(d, i);
    if (i >= n) break;
    const char c = d[i];
    if (is_letter(c)) {
      if (seg_arg_count(c) < 0) {
        // An unknown letter takes everything up to the next letter with it, so its numbers are not
        // read as more arguments of the command before.
        ++i;
        while (i < n && !is_letter(d[i])) ++i;
        continue;
      }
      ++i;
      cur = c;
      if (upper(c) == 'Z') {
        fn(c, values, 0);
        // A close takes no numbers, so none can repeat it; whatever follows is dropped until a
        // letter comes.
        cur = 0;
        continue;
      }
    } else if (cur == 0) {
      ++i;
      continue;
    }
    // Commands already passed to fn stand; the incomplete one is not passed on. A successful read
    // consumes at least one number here, since Z never gets this far, so the loop always advances.
    if (!read_values(d, i, cur, values)) break;
    fn(cur, static_cast<const double*>(values), seg_arg_count(cur));
    // Further pairs after a move are lines: "M0,0 10,0" gives an M and then an L.
    if (cur == 'M') cur = 'L';
    else if (cur == 'm') cur = 'l';
  }
}

}  // namespace

std::vector<PathSeg> split_d(std::string_view d) {
  std::vector<PathSeg> out;
  for_each_seg(d, [&](char cmd, const double* v, int count) { out.push_back({cmd, std::vector<double>(v, v + count)}); });
  return out;
}

std::vector<PathSeg> absolute_segments(std::string_view d) {
  std::vector<PathSeg> segs = split_d(d);
  std::vector<PathSeg> out;
  out.reserve(segs.size());
  double cx = 0, cy = 0, sx = 0, sy = 0;
  bool seen_m = false;
  for (const PathSeg& s : segs) {
    const bool rel = s.cmd >= 'a' && s.cmd <= 'z';
    // The offset is the point where the command starts, and it applies to each pair of the
    // command, so cx and cy may change only after all of its numbers are resolved.
    const double ox = rel ? cx : 0, oy = rel ? cy : 0;
    const std::vector<double>& v = s.values;
    switch (upper(s.cmd)) {
      case 'M':
        cx = sx = v[0] + ox;
        cy = sy = v[1] + oy;
        seen_m = true;
        out.push_back({'M', {cx, cy}});
        break;
      case 'L':
      case 'T':
        cx = v[0] + ox;
        cy = v[1] + oy;
        out.push_back({upper(s.cmd), {cx, cy}});
        break;
      case 'H':
        cx = v[0] + ox;
        // The coordinate not written comes from the current point: H9 from 5,5 becomes L9,5.
        out.push_back({'L', {cx, cy}});
        break;
      case 'V':
        cy = v[0] + oy;
        out.push_back({'L', {cx, cy}});
        break;
      case 'C':
        out.push_back({'C', {v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy, v[4] + ox, v[5] + oy}});
        cx = v[4] + ox;
        cy = v[5] + oy;
        break;
      case 'Q':
      case 'S':
        out.push_back({upper(s.cmd), {v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy}});
        cx = v[2] + ox;
        cy = v[3] + oy;
        break;
      case 'A':
        // Only the end point is a position; radii, rotation and flags are the same in relative and
        // absolute form.
        out.push_back({'A', {v[0], v[1], v[2], v[3], v[4], v[5] + ox, v[6] + oy}});
        cx = v[5] + ox;
        cy = v[6] + oy;
        break;
      case 'Z':
        out.push_back({'Z', {}});
        // Without an earlier move there is no subpath start to go back to, so the current point
        // stays.
        if (seen_m) cx = sx, cy = sy;
        break;
    }
  }
  return out;
}

std::string write_segments(const std::vector<PathSeg>& segs) {
  std::string s;
  s.reserve(segs.size() * 16);
  for (const PathSeg& g : segs) {
    const std::vector<double>& v = g.values;
    // The case of the letter is dropped but the numbers are written as they are, so segments from
    // split_d must go through absolute_segments first.
    const char c = upper(g.cmd);
    const int need = seg_arg_count(c);
    if (need < 0 || static_cast<int>(v.size()) < need) continue;  // not a well-formed absolute segment
    switch (c) {
      case 'M':
      case 'L':
      case 'T':
        s += c;
        append_point5(s, v[0], v[1]);
        break;
      case 'H':  // not produced by absolute_segments; written as given
      case 'V':
        s += c;
        append_fmt5(s, v[0]);
        break;
      case 'C':
        s += 'C';
        append_point5(s, v[0], v[1]);
        s += ' ';
        append_point5(s, v[2], v[3]);
        s += ' ';
        append_point5(s, v[4], v[5]);
        break;
      case 'Q':
      case 'S':
        s += c;
        append_point5(s, v[0], v[1]);
        s += ' ';
        append_point5(s, v[2], v[3]);
        break;
      case 'A':
        s += 'A';
        append_point5(s, v[0], v[1]);
        s += ' ';
        append_num(s, v[2]);
        s += v[3] != 0 ? " 1 " : " 0 ";
        s += v[4] != 0 ? "1 " : "0 ";
        append_point5(s, v[5], v[6]);
        break;
      case 'Z':
        s += 'z';
        break;
    }
  }
  return s;
}

std::string normalize_path_d(std::string_view d) { return write_segments(absolute_segments(d)); }

std::string relative_path_d(std::string_view d) {
  std::string s;
  s.reserve(d.size());
  // The current point is followed as a reader of the text will see it (the
  // sum of the rounded relative numbers), so rounding never accumulates
  // along a long path of absolute commands.
  double cx = 0, cy = 0, sx = 0, sy = 0;
  bool seen_m = false;
  // Writes one relative point rounded to five decimals; answers it as written.
  auto point = [&](double x, double y, double& wx, double& wy) {
    const double rx = round_fmt5(x), ry = round_fmt5(y);
    append_num(s, rx);
    s += ',';
    append_num(s, ry);
    wx = rx;
    wy = ry;
  };
  for_each_seg(d, [&](char cmd, const double* v, int) {
    const bool rel = cmd >= 'a' && cmd <= 'z';
    // Relative numbers are written as given, apart from rounding. For absolute ones the difference
    // to the written position absorbs earlier rounding: x at 0.333333, 0.666667 and 1 gives steps
    // 0.33333, 0.33334 and 0.33333, which add up to 1.
    const double ox = rel ? 0 : cx, oy = rel ? 0 : cy;  // subtracted from absolute numbers
    double x = 0, y = 0, cx1 = 0, cy1 = 0;
    switch (upper(cmd)) {
      case 'M':
        s += 'm';
        point(v[0] - ox, v[1] - oy, x, y);
        cx += x, cy += y;
        sx = cx, sy = cy;
        seen_m = true;
        break;
      case 'L':
      case 'T':
        s += upper(cmd) == 'L' ? 'l' : 't';
        point(v[0] - ox, v[1] - oy, x, y);
        cx += x, cy += y;
        break;
      case 'H':
        s += 'l';
        point(v[0] - ox, 0, x, y);
        cx += x;
        break;
      case 'V':
        s += 'l';
        point(0, v[0] - oy, x, y);
        cy += y;
        break;
      case 'C':
        s += 'c';
        // The rounded control points land in cx1 and cy1 and are not used further; only the end
        // point moves the current point.
        point(v[0] - ox, v[1] - oy, cx1, cy1);
        s += ' ';
        point(v[2] - ox, v[3] - oy, cx1, cy1);
        s += ' ';
        point(v[4] - ox, v[5] - oy, x, y);
        cx += x, cy += y;
        break;
      case 'Q':
      case 'S':
        s += upper(cmd) == 'Q' ? 'q' : 's';
        point(v[0] - ox, v[1] - oy, cx1, cy1);
        s += ' ';
        point(v[2] - ox, v[3] - oy, x, y);
        cx += x, cy += y;
        break;
      case 'A':
        s += 'a';
        append_point5(s, v[0], v[1]);
        s += ' ';
        append_num(s, v[2]);
        s += v[3] != 0 ? " 1 " : " 0 ";
        s += v[4] != 0 ? "1 " : "0 ";
        point(v[5] - ox, v[6] - oy, x, y);
        cx += x, cy += y;
        break;
      case 'Z':
        s += 'z';
        if (seen_m) cx = sx, cy = sy;
        break;
    }
  });
  return s;
}

bool quad_control_at(const std::vector<PathSeg>& segs, long pos, const std::vector<Point>& starts, Point& out) {
  if (pos < 0 || static_cast<size_t>(pos) >= segs.size()) return false;
  // A Q with fewer than two numbers counts as no Q: it gets no answer itself, and a T after it
  // starts a run of its own.
  auto is_q = [&](long k) { return segs[k].cmd == 'Q' && segs[k].values.size() >= 2; };
  auto is_t = [&](long k) { return segs[k].cmd == 'T'; };
  if (!is_q(pos) && !is_t(pos)) return false;
  // Walk back through the run of T commands to the command that anchors it.
  long j = pos;
  while (is_t(j) && j > 0 && (is_q(j - 1) || is_t(j - 1))) --j;
  Point ctrl;
  if (is_q(j)) {
    ctrl = {segs[j].values[0], segs[j].values[1]};
  } else {
    if (static_cast<size_t>(j) >= starts.size()) return false;
    ctrl = starts[j];
  }
  // Reflects forward, one T at a time. With a Q control of 5,10 and a T starting at 10,0 the
  // result is 15,-10; a second T starting at 20,0 then gets 25,10. A Q at pos skips this loop and
  // needs no start points.
  for (long k = j + 1; k <= pos; ++k) {
    if (static_cast<size_t>(k) >= starts.size()) return false;
    ctrl = {2 * starts[k].x - ctrl.x, 2 * starts[k].y - ctrl.y};
  }
  // Written only on success; the false returns leave out untouched.
  out = ctrl;
  return true;
}

bool quad_control_point(const std::vector<PathSeg>& segs, long index, const std::vector<double>& cur_x,
                        const std::vector<double>& cur_y, Point& out) {
  if (index < 0 || static_cast<size_t>(index) >= segs.size()) return false;
  auto start_of = [&](long k, Point& p) {
    if (static_cast<size_t>(k) >= cur_x.size() || static_cast<size_t>(k) >= cur_y.size()) return false;
    p = {cur_x[k], cur_y[k]};
    return true;
  };
  // Back through the run of T segments to the one that anchors it.
  long j = index;
  while (segs[j].cmd == 'T' && j > 0 && (segs[j - 1].cmd == 'T' || segs[j - 1].cmd == 'Q')) --j;
  Point ctrl;
  if (segs[j].cmd == 'Q') {
    // The walk back stops at a Q whatever its number count, so a run resting on a short Q fails
    // here, where quad_control_at would fall back to the start of the first T.
    if (segs[j].values.size() < 2) return false;
    ctrl = {segs[j].values[0], segs[j].values[1]};
  } else if (segs[j].cmd == 'T') {
    if (!start_of(j, ctrl)) return false;
  } else {
    // Reached only when index itself names another letter, because the walk moves only onto a T or
    // a Q.
    return false;
  }
  for (long k = j + 1; k <= index; ++k) {
    Point cur;
    if (!start_of(k, cur)) return false;
    ctrl = {2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y};
  }
  out = ctrl;
  return true;
}

}  // namespace svgscene
