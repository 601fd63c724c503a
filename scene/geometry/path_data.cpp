/*
 * Reads SVG path text into absolute commands and writes such commands back as text. The reader is
 * one loop that takes a letter, or repeats the previous one, scans its numbers, resolves them
 * against the current point and appends one command. Between rounds it carries the current point,
 * the start of the subpath, the last control point and the last letter, which relative, smooth and
 * closing commands depend on. Both writers share one layout and differ only in how a number is
 * printed.
 */
#include "scene/geometry/path_data.h"

#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Takes at most one comma, with blanks on either side: in "1,,2" it stops at the second comma,
// which no number can start with.
size_t skip_separators(std::string_view t, size_t i) {
  const size_t n = t.size();
  while (i < n && is_geom_space(t[i])) ++i;
  if (i < n && t[i] == ',') {
    ++i;
    while (i < n && is_geom_space(t[i])) ++i;
  }
  return i;
}

// Reads a single character, so flags may be packed against what follows: after the rotation, "0110
// 20" gives the flags 0 and 1 and the end point 10 20. On failure the cursor rests on the
// offending character.
bool scan_flag(std::string_view t, size_t& cursor, bool& out) {
  size_t i = skip_separators(t, cursor);
  cursor = i;
  if (i < t.size() && (t[i] == '0' || t[i] == '1')) {
    out = t[i] == '1';
    cursor = i + 1;
    return true;
  }
  return false;
}

int arg_count(char upper) {
  switch (upper) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    case 'Z': return 0;
    default: return -1;
  }
}

}  // namespace

PathData parse_path(std::string_view t) {
  PathData out;
  parse_path(t, out);
  return out;
}

void clear_path(PathData& path) {
  // The vector is moved out and back so that its capacity survives the reset of the other fields.
  std::vector<PathCmd> cmds = std::move(path.cmds);
  cmds.clear();
  path = PathData{};
  path.cmds = std::move(cmds);
}

PathData parse_path_head(std::string_view d, size_t bytes) {
  if (d.size() <= bytes) return parse_path(d);
  // Cut before a separator or a command letter: the number before it is
  // whole; a command its cut leaves short is dropped as an error.
  size_t cut = bytes;
  // An e is no boundary because it may belong to an exponent: cutting "1e5" there would leave a
  // whole but wrong 1. In "M 10 20 L 30 40" with 13 bytes the cut falls back to 12, and the L,
  // left without its y, is dropped.
  auto boundary = [](char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
           (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && c != 'e' && c != 'E');
  };
  while (cut > 0 && !boundary(d[cut])) --cut;
  PathData out = parse_path(d.substr(0, cut));
  // Set even when the shortened text was read without an error, since the rest of d was not looked
  // at.
  out.ok = false;
  return out;
}

void parse_path(std::string_view t, PathData& out) {
  clear_path(out);
  out.cmds.reserve(t.size() / 16 + 1);  // typical command texts are 15 to 30 bytes
  Point cur{0, 0}, start{0, 0}, ctrl{0, 0};
  char prev = 0;
  const size_t n = t.size();
  size_t i = 0;
  // A command is appended only after all its numbers are read, so an error leaves just the
  // complete ones in out.
  auto fail = [&](size_t at) {
    out.ok = false;
    out.error_offset = at;
  };
  while (true) {
    const size_t before = i;
    i = skip_separators(t, i);
    if (i >= n) break;
    char letter;
    size_t num_pos;  // where number scanning starts
    const char c = t[i];
    if (is_ascii_letter(c) && c != 'e' && c != 'E') {
      letter = c;
      ++i;
      num_pos = i;
      if (arg_count(static_cast<char>(letter & ~0x20)) < 0) return fail(i);
    } else {
      if (prev == 0) return fail(i);
      // Z takes no numbers, so repeating it would consume nothing and the loop would append closes
      // without end.
      if (prev == 'Z' || prev == 'z') return fail(i);
      // Further pairs after a move are lines, in the same case: "m 5 5 10 0" gives M 5 5 and L 15
      // 5.
      letter = prev == 'M' ? 'L' : prev == 'm' ? 'l' : prev;
      num_pos = before;  // the scanner skips the separators itself
    }
    const bool rel = letter >= 'a';
    const char up = static_cast<char>(rel ? letter - 32 : letter);
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
    bool flags[2] = {false, false};
    size_t cursor = num_pos;
    if (up == 'A') {
      // Arcs fill slots 0 to 2 and 5 to 6 of v; the two flags between them need their own scanner
      // and go into flags.
      for (int k = 0; k < 3; ++k)
        if (!scan_number(t, cursor, v[k])) return fail(cursor);
      for (int k = 0; k < 2; ++k)
        if (!scan_flag(t, cursor, flags[k])) return fail(cursor);
      for (int k = 5; k < 7; ++k)
        if (!scan_number(t, cursor, v[k])) return fail(cursor);
    } else {
      const int count = arg_count(up);
      for (int k = 0; k < count; ++k)
        if (!scan_number(t, cursor, v[k])) return fail(cursor);
    }
    i = cursor;
    // Taken once per command, so all points of a relative curve are measured from where it starts,
    // not from each other. A leading m is measured from 0,0 and so acts as M.
    const double ox = rel ? cur.x : 0, oy = rel ? cur.y : 0;
    PathCmd cmd;
    switch (up) {
      case 'M':
        cmd.op = PathOp::M;
        cmd.x = v[0] + ox;
        cmd.y = v[1] + oy;
        cur = start = ctrl = {cmd.x, cmd.y};
        break;
      case 'L':
        cmd.op = PathOp::L;
        cmd.x = v[0] + ox;
        cmd.y = v[1] + oy;
        cur = ctrl = {cmd.x, cmd.y};
        break;
      case 'H':
        cmd.op = PathOp::L;
        cmd.x = v[0] + ox;
        cmd.y = cur.y;
        cur = ctrl = {cmd.x, cmd.y};
        break;
      case 'V':
        cmd.op = PathOp::L;
        cmd.x = cur.x;
        cmd.y = v[0] + oy;
        cur = ctrl = {cmd.x, cmd.y};
        break;
      case 'C':
        cmd.op = PathOp::C;
        cmd.x = v[0] + ox, cmd.y = v[1] + oy;
        cmd.x2 = v[2] + ox, cmd.y2 = v[3] + oy;
        cmd.x3 = v[4] + ox, cmd.y3 = v[5] + oy;
        ctrl = {cmd.x2, cmd.y2};
        cur = {cmd.x3, cmd.y3};
        break;
      case 'S': {
        cmd.op = PathOp::C;
        // The control point is mirrored only after another cubic, as ctrl may otherwise hold a
        // quadratic's control. With the current point at 10,0 and ctrl at 10,10 the new control is
        // 10,-10; without a cubic before, it is the current point.
        const bool reflect = prev == 'C' || prev == 'c' || prev == 'S' || prev == 's';
        const Point c1 = reflect ? Point{2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y} : cur;
        cmd.x = c1.x, cmd.y = c1.y;
        cmd.x2 = v[0] + ox, cmd.y2 = v[1] + oy;
        cmd.x3 = v[2] + ox, cmd.y3 = v[3] + oy;
        ctrl = {cmd.x2, cmd.y2};
        cur = {cmd.x3, cmd.y3};
        break;
      }
      case 'Q':
        cmd.op = PathOp::Q;
        cmd.x = v[0] + ox, cmd.y = v[1] + oy;
        cmd.x2 = v[2] + ox, cmd.y2 = v[3] + oy;
        ctrl = {cmd.x, cmd.y};
        cur = {cmd.x2, cmd.y2};
        break;
      case 'T': {
        cmd.op = PathOp::Q;
        const bool reflect = prev == 'Q' || prev == 'q' || prev == 'T' || prev == 't';
        const Point c1 = reflect ? Point{2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y} : cur;
        cmd.x = c1.x, cmd.y = c1.y;
        cmd.x2 = v[0] + ox, cmd.y2 = v[1] + oy;
        // The derived control is kept so that a run of T commands goes on mirroring: after "M 0 0
        // Q 5 10 10 0", T 20 0 gets the control 15,-10 and a following T 30 0 gets 25,10.
        ctrl = c1;
        cur = {cmd.x2, cmd.y2};
        break;
      }
      case 'A':
        cmd.op = PathOp::A;
        // Radii and rotation are stored as read, with neither the relative offset nor a range
        // check applied.
        cmd.rx = v[0], cmd.ry = v[1], cmd.rotation = v[2];
        cmd.large_arc = flags[0], cmd.sweep = flags[1];
        cmd.x = v[5] + ox, cmd.y = v[6] + oy;
        cur = ctrl = {cmd.x, cmd.y};
        break;
      case 'Z':
        cmd.op = PathOp::Z;
        // The start is left as it is, so drawing that follows a close without a new move begins at
        // the same point, and so does a relative offset.
        cur = ctrl = start;
        break;
    }
    out.cmds.push_back(cmd);
    prev = letter;
  }
}

namespace {

// The number writer is a template argument, so each version calls its own directly; it must append
// to the string without clearing it.
template <void (*Append)(std::string&, double)>
std::string write_d(const PathData& path) {
  std::string s;
  s.reserve(path.cmds.size() * 24);
  auto num = [&](double v) {
    s += ' ';
    Append(s, v);
  };
  for (const PathCmd& c : path.cmds) {
    if (!s.empty()) s += ' ';
    switch (c.op) {
      case PathOp::M:
        s += 'M', num(c.x), num(c.y);
        break;
      case PathOp::L:
        s += 'L', num(c.x), num(c.y);
        break;
      case PathOp::Q:
        s += 'Q', num(c.x), num(c.y), num(c.x2), num(c.y2);
        break;
      case PathOp::C:
        s += 'C', num(c.x), num(c.y), num(c.x2), num(c.y2), num(c.x3), num(c.y3);
        break;
      case PathOp::A:
        s += 'A', num(c.rx), num(c.ry), num(c.rotation);
        s += c.large_arc ? " 1" : " 0";
        s += c.sweep ? " 1" : " 0";
        num(c.x), num(c.y);
        break;
      case PathOp::Z:
        s += 'Z';
        break;
    }
  }
  return s;
}

}  // namespace

std::string path_to_d(const PathData& path) { return write_d<append_g6>(path); }

std::string path_to_d_exact(const PathData& path) { return write_d<append_num>(path); }

PathCmd point_command(PathOp op, Point p) {
  PathCmd c;
  c.op = op;
  c.x = p.x;
  c.y = p.y;
  return c;
}

}  // namespace svgscene
