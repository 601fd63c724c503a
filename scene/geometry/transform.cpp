/*
 * Reads transform and point lists into matrices and points, writes them back as attribute text,
 * and applies a matrix to path data. Reading has two levels: parse_transform takes what it can and
 * stops at the first thing it cannot follow, while transform_list_valid judges the whole text, and
 * the read_ functions put that check before the parse. CSS values are first turned into attribute
 * form and then go through the same parser. translate_before builds on leading_translate to merge
 * a move into a list instead of making it longer.
 */
#include "scene/geometry/transform.h"

#include <cmath>
#include <optional>

#include "scene/core/prepare.h"
#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {
constexpr double kPi = 3.141592653589793;
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

Mat3 parse_transform(std::string_view t) {
  Mat3 result;
  const size_t n = t.size();
  size_t i = 0;
  while (true) {
    while (i < n && (is_geom_space(t[i]) || t[i] == ',')) ++i;
    if (i >= n) break;
    const size_t name_start = i;
    while (i < n && is_alpha(t[i])) ++i;
    if (i == name_start) break;
    const std::string_view name = t.substr(name_start, i - name_start);
    while (i < n && is_geom_space(t[i])) ++i;
    if (i >= n || t[i] != '(') break;
    ++i;
    double v[6];
    int count = 0;
    double extra = 0;
    while (true) {
      double x = 0;
      if (!scan_number(t, i, x)) break;
      // Numbers past the sixth are still scanned, so that the cursor gets beyond them, but not
      // stored, which keeps v within bounds.
      if (count < 6) v[count] = x;
      else extra = x;
      ++count;
    }
    (void)extra;
    while (i < n && (is_geom_space(t[i]) || t[i] == ',')) ++i;
    // A unit ends the numbers early: "translate(10px)" counts as translate(10), then "px" is read
    // as a name with no "(" after it and the list stops there.
    if (i < n && t[i] == ')') ++i;

    Mat3 m;
    bool have = false;
    if (name == "matrix") {
      if (count >= 6) m = {v[0], v[1], v[2], v[3], v[4], v[5]}, have = true;
    } else if (name == "translate") {
      if (count >= 1) m = Mat3::translate(v[0], count >= 2 ? v[1] : 0), have = true;
    } else if (name == "scale") {
      if (count >= 1) m = Mat3::scale(v[0], count >= 2 ? v[1] : v[0]), have = true;
    } else if (name == "rotate") {
      // Two numbers are too few for a centre, so "rotate(30,5)" turns by 30 about the origin.
      if (count >= 3) m = Mat3::rotate_about(v[0], v[1], v[2]), have = true;
      else if (count >= 1) m = Mat3::rotate(v[0]), have = true;
    } else if (name == "skewX") {
      // The tangent goes into c, the share of y added to x: skewX(45) takes (0,10) to about
      // (10,10).
      if (count >= 1) m = {1, 0, std::tan(v[0] * kPi / 180), 1, 0, 0}, have = true;
    } else if (name == "skewY") {
      if (count >= 1) m = {1, std::tan(v[0] * kPi / 180), 0, 1, 0, 0}, have = true;
    }
    // An unknown name or too few numbers skip just that item. Multiplying on the right makes the
    // last item act first: "translate(10,0) scale(2)" takes (1,1) to (2,2) and then to (12,2).
    if (have) result = result * m;
  }
  return result;
}

std::optional<Mat3> parse_css_transform(std::string_view value) {
  const std::optional<std::string> plain = css_transform_as_attribute(value);
  if (!plain) return std::nullopt;
  return parse_transform(*plain);
}

std::vector<Point> parse_points(std::string_view t) {
  std::vector<Point> pts;
  size_t i = 0;
  while (true) {
    double x = 0, y = 0;
    if (!scan_number(t, i, x)) break;
    if (!scan_number(t, i, y)) break;
    pts.push_back({x, y});
  }
  return pts;
}

void append_transform(std::string& text, std::string_view piece) {
  if (!text.empty()) text += ' ';
  text += piece;
}

std::optional<LeadingTranslate> leading_translate(std::string_view list, bool css) {
  size_t i = 0;
  while (i < list.size() && is_geom_space(list[i])) ++i;
  constexpr std::string_view kName = "translate";
  if (list.substr(i, kName.size()) != kName) return std::nullopt;
  i += kName.size();
  while (i < list.size() && is_geom_space(list[i])) ++i;
  // Needing "(" here also turns away longer names such as "translateX(".
  if (i >= list.size() || list[i] != '(') return std::nullopt;
  ++i;
  double v[2] = {0, 0};
  int count = 0;
  for (; count < 2; ++count) {
    // The scan runs on a copy, and i moves only once a number is accepted. For "translate(5)" the
    // second try fails, i stays at ")", and y remains 0.
    size_t at = i;
    // The first number takes no comma before it.
    if (count == 0) {
      while (at < list.size() && is_geom_space(list[at])) ++at;
      if (at < list.size() && list[at] == ',') return std::nullopt;
    }
    if (!scan_number(list, at, v[count]) || !std::isfinite(v[count])) break;
    if (css) {
      if (list.substr(at, 2) == "px") {
        at += 2;
      } else if (v[count] != 0) {
        // In CSS only a zero may go without its unit: "translate(5px, 0)" is taken, "translate(5)"
        // is not.
        return std::nullopt;
      }
    }
    i = at;
  }
  while (i < list.size() && is_geom_space(list[i])) ++i;
  if (count == 0 || i >= list.size() || list[i] != ')') return std::nullopt;
  // For "translate(5,6), scale(2)" the ")" is at 13, so rest starts at 14 and moves past the comma
  // and blank to 16, where "scale" begins.
  LeadingTranslate t{v[0], v[1], i + 1};
  while (t.rest < list.size() && is_geom_space(list[t.rest])) ++t.rest;
  if (!css && t.rest < list.size() && list[t.rest] == ',') {
    ++t.rest;
    while (t.rest < list.size() && is_geom_space(list[t.rest])) ++t.rest;
  }
  return t;
}

std::string translate_before(std::string_view list, double x, double y, std::string (*num)(double), bool css) {
  std::string_view rest = list;
  // Two translations in a row simply add up, so "translate(5,6) scale(2)" moved by (1,2) becomes
  // "translate(6,8) scale(2)". Before any other item the move must go in front, where it acts last
  // and so in the parent's space.
  if (const std::optional<LeadingTranslate> t = leading_translate(list, css)) {
    x = sum_without_noise(t->x, x);
    y = sum_without_noise(t->y, y);
    rest = list.substr(t->rest);
  }
  const char* unit = css ? "px" : "";
  std::string out = "translate(" + num(x) + unit + (css ? ", " : ",") + num(y) + unit + ")";
  if (!rest.empty()) append_transform(out, rest);
  return out;
}

std::string matrix_to_attr(const Mat3& m) {
  std::string s = "matrix(";
  append_num(s, m.a), s += ',';
  append_num(s, m.b), s += ',';
  append_num(s, m.c), s += ',';
  append_num(s, m.d), s += ',';
  append_num(s, m.e), s += ',';
  append_num(s, m.f), s += ')';
  return s;
}

std::string points_to_attr(const std::vector<Point>& points) {
  std::string s;
  for (const Point& p : points) {
    append_num(s, p.x);
    s += ',';
    append_num(s, p.y);
    s += ' ';
  }
  return s;
}

void transform_path(PathData& path, const Mat3& m) {
  // The comparison is exact. Moving an arc changes only its end point, so its radii, rotation and
  // flags stay as they are.
  if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
    const double dx = m.e, dy = m.f;
    for (PathCmd& c : path.cmds) {
      switch (c.op) {
        case PathOp::M:
        case PathOp::L:
        case PathOp::A:
          c.x += dx, c.y += dy;
          break;
        case PathOp::Q:
          c.x += dx, c.y += dy, c.x2 += dx, c.y2 += dy;
          break;
        case PathOp::C:
          c.x += dx, c.y += dy, c.x2 += dx, c.y2 += dy, c.x3 += dx, c.y3 += dy;
          break;
        case PathOp::Z:
          break;
      }
    }
    return;
  }
  std::vector<PathCmd> out;
  size_t arcs = 0;
  for (const PathCmd& c : path.cmds) arcs += c.op == PathOp::A;
  out.reserve(path.cmds.size() + 3 * arcs);  // an arc becomes at most four cubics
  // Both are kept in the coordinates before m, because an arc is turned into cubics first and only
  // the cubics are mapped.
  Point cur{0, 0}, start{0, 0};
  std::vector<CubicSeg> segs;
  for (const PathCmd& c : path.cmds) {
    PathCmd n;
    n.op = c.op;
    switch (c.op) {
      case PathOp::M:
      case PathOp::L: {
        const Point p = m.apply(c.x, c.y);
        n.x = p.x, n.y = p.y;
        cur = {c.x, c.y};
        if (c.op == PathOp::M) start = cur;
        out.push_back(n);
        break;
      }
      case PathOp::Q: {
        const Point p = m.apply(c.x, c.y), q = m.apply(c.x2, c.y2);
        n.x = p.x, n.y = p.y, n.x2 = q.x, n.y2 = q.y;
        cur = {c.x2, c.y2};
        out.push_back(n);
        break;
      }
      case PathOp::C: {
        const Point p = m.apply(c.x, c.y), q = m.apply(c.x2, c.y2), r = m.apply(c.x3, c.y3);
        n.x = p.x, n.y = p.y, n.x2 = q.x, n.y2 = q.y, n.x3 = r.x, n.y3 = r.y;
        cur = {c.x3, c.y3};
        out.push_back(n);
        break;
      }
      case PathOp::A: {
        segs.clear();
        arc_to_cubics(cur, c.large_arc, c.sweep, {c.x, c.y}, segs, c.rx, c.ry, c.rotation);
        // An arc that yields no cubics becomes a line to its end, so the path stays joined to the
        // next command.
        if (segs.empty()) {
          const Point p = m.apply(c.x, c.y);
          n.op = PathOp::L;
          n.x = p.x, n.y = p.y;
          out.push_back(n);
        }
        for (const CubicSeg& s : segs) {
          const Point p = m.apply(s.p1), q = m.apply(s.p2), r = m.apply(s.p3);
          PathCmd k;
          k.op = PathOp::C;
          k.x = p.x, k.y = p.y, k.x2 = q.x, k.y2 = q.y, k.x3 = r.x, k.y3 = r.y;
          out.push_back(k);
        }
        cur = {c.x, c.y};
        break;
      }
      case PathOp::Z:
        // Closing returns the pen to the subpath's start, from where an arc right after Z would
        // begin.
        cur = start;
        out.push_back(n);
        break;
    }
  }
  path.cmds = std::move(out);
}

bool transform_list_valid(std::string_view t) {
  const size_t n = t.size();
  size_t i = 0;
  auto blanks = [&] {
    while (i < n && is_geom_space(t[i])) ++i;
  };
  blanks();
  while (i < n) {
    const size_t start = i;
    while (i < n && ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z'))) ++i;
    const std::string_view name = t.substr(start, i - start);
    blanks();
    if (i >= n || t[i] != '(') return false;
    ++i;
    blanks();
    if (i < n && t[i] == ',') return false;
    int count = 0;
    size_t end = i;  // just after the last number
    for (double x; scan_number(t, i, x); end = i) ++count;
    // A failed scan may have moved i past a comma, so the text between the last number and i is
    // searched: "scale(2,)" is refused.
    if (t.substr(end, i - end).find(',') != std::string_view::npos) return false;
    blanks();
    if (i >= n || t[i] != ')') return false;
    ++i;
    const bool counted = name == "matrix"                          ? count == 6
                         : name == "translate" || name == "scale" ? count == 1 || count == 2
                         : name == "rotate"                        ? count == 1 || count == 3
                         : name == "skewX" || name == "skewY"      ? count == 1
                                                                   : false;
    if (!counted) return false;
    blanks();
    // One comma may follow an item, but another item must come after it. A second comma fails in
    // the next round, where no name and "(" are found.
    if (i < n && t[i] == ',') {
      ++i;
      blanks();
      if (i >= n) return false;
    }
  }
  return true;
}

Mat3 read_transform_list(std::string_view text) { return transform_list_valid(text) ? parse_transform(text) : Mat3{}; }

std::optional<Mat3> read_transform_attribute(std::string_view tv) {
  // Looks for a digit or point directly followed by a lower-case letter or "%", as in "20px". The
  // letter e is left out because "1e3" is a plain number. The first hit decides; if the CSS
  // reading fails, the text must still pass as a plain list.
  for (size_t i = 1; i < tv.size(); ++i)
    if (((tv[i - 1] >= '0' && tv[i - 1] <= '9') || tv[i - 1] == '.') &&
        ((tv[i] >= 'a' && tv[i] <= 'z' && tv[i] != 'e') || tv[i] == '%')) {
      if (std::optional<Mat3> m = parse_css_transform(tv)) return m;
      break;
    }
  if (!transform_list_valid(tv)) return std::nullopt;
  return parse_transform(tv);
}

}  // namespace svgscene
