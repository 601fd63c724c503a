/*
 * Rewrites path text with fewer segments by parsing it, cutting it at corners and refitting what
 * lies between. smooth_path_d drives the work: read_subpaths turns the text into subpaths, the two
 * tangent functions decide which joints are corners, and refit_run appends each run between
 * corners to the result being built. A closed subpath first gets its closing edge made explicit,
 * because the seam is then judged like any other joint. Text that does not parse is handed back as
 * it came, so no partly read path is written.
 */
#include "scene/geometry/path_smooth.h"

#include <algorithm>
#include <cmath>

#include "scene/geometry/curve_fit.h"
#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

// Two unit tangents meet smoothly when their dot product is at least this
// (the cosine of 5 degrees).
const double kSmoothLimit = std::cos(5 * 3.141592653589793 / 180);

constexpr double kDropDistance = 0.001;

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// The length is stored even when the vector is too short to have a direction. Callers recognise
// the (0, 0) result as "no direction".
Point normalized(Point v, double* length) {
  const double l = vec_length(v);
  if (length) *length = l;
  // Written as a negated comparison so that a NaN length also ends in the zero vector.
  if (!(l >= 1e-12)) return {0, 0};
  return v * (1.0 / l);
}

// A comma separates like a blank, so "1,2" gives two tokens.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ','; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads the text into subpaths; false when it is not in the expected form.
bool read_subpaths(std::string_view d, std::vector<SmoothSubpath>& out) {
  // Numbers gather in nums until the next letter or the end of the text; only then does flush know
  // how many there are and turn them into segments.
  char cmd = 0;
  bool after_close = false;
  std::vector<double> nums;
  Point cur{0, 0};
  auto arity = [](char c) { return c == 'C' ? 6 : c == 'Q' ? 4 : c == 'Z' ? 0 : 2; };
  // Applies the numbers gathered for the current command.
  auto flush = [&]() -> bool {
    if (cmd == 0 || cmd == 'Z') return nums.empty();
    const size_t k = static_cast<size_t>(arity(cmd));
    // The count must be a whole multiple of the arity, so "L 1 2 3" is refused. k is not 0 here,
    // because Z has already returned.
    if (nums.empty() || nums.size() % k != 0) return false;
    for (size_t i = 0; i < nums.size(); i += k) {
      const double* v = &nums[i];
      char c = cmd;
      // Further pairs after a move are lines: "M 0 0 10 0" starts at (0, 0) and draws to (10, 0).
      if (c == 'M' && i > 0) c = 'L';
      if (c == 'M') {
        out.push_back({{v[0], v[1]}, {}, false});
        cur = {v[0], v[1]};
        continue;
      }
      if (out.empty()) return false;
      SmoothSegment s;
      if (c == 'L') {
        s.end = {v[0], v[1]};
      } else if (c == 'C') {
        s.is_line = false;
        s.c1 = {v[0], v[1]}, s.c2 = {v[2], v[3]}, s.end = {v[4], v[5]};
      } else {
        const Point q{v[0], v[1]}, e{v[2], v[3]};
        s.is_line = false;
        // Raises the quadratic to the same curve as a cubic, with each control point two thirds of
        // the way from an end to q. From (0, 0) with q (3, 3) and end (6, 0), the controls are (2,
        // 2) and (4, 2).
        s.c1 = cur + (q - cur) * (2.0 / 3.0);
        s.c2 = e + (q - e) * (2.0 / 3.0);
        s.end = e;
      }
      out.back().segments.push_back(s);
      cur = s.end;
    }
    nums.clear();
    return true;
  };
  size_t i = 0;
  while (i < d.size()) {
    if (is_blank(d[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < d.size() && !is_blank(d[j])) ++j;
    const std::string_view tok = d.substr(i, j - i);
    i = j;
    if (tok.size() == 1 && (tok[0] == 'M' || tok[0] == 'L' || tok[0] == 'C' || tok[0] == 'Q' || tok[0] == 'Z')) {
      // The pending numbers belong to the previous command, so they must be applied before cmd
      // changes.
      if (!flush()) return false;
      cmd = tok[0];
      if (cmd != 'M' && out.empty()) return false;
      if (cmd == 'Z') {
        out.back().closed = true;
        cur = out.back().start;
        after_close = true;
      } else {
        after_close = false;
      }
      continue;
    }
    // Refuses unknown commands, a letter with anything attached such as "M5", numbers before the
    // first command and numbers right after Z.
    if (is_letter(tok[0]) || cmd == 0 || after_close) return false;
    double v = 0;
    if (read_c_number(tok, 0, v) == 0 || !std::isfinite(v)) return false;
    nums.push_back(v);
  }
  // The last command has no letter after it, so its numbers are applied here.
  return flush() && !out.empty();
}

void append_pt(std::string& s, Point p) {
  s += fmt_milli(p.x);
  s += ',';
  s += fmt_milli(p.y);
}

bool near(Point a, Point b) { return distance(a, b) < kDropDistance; }

// Samples of a run: its start, then line ends and cubic points.
std::vector<Point> run_samples(Point a, const std::vector<SmoothSegment>& run) {
  std::vector<Point> out{a};
  Point cur = a;
  for (const SmoothSegment& s : run) {
    if (s.is_line) {
      out.push_back(s.end);
    } else {
      const double poly = distance(s.c1, cur) + distance(s.c2, s.c1) + distance(s.end, s.c2);
      // The control polygon is at least as long as the curve, so this takes about one sample per
      // unit of length: 30.5 gives 30, 3 gives 8 and 500 gives 64.
      const int k = static_cast<int>(std::clamp(poly, 8.0, 64.0));
      const Point ctrl[4] = {cur, s.c1, s.c2, s.end};
      for (int j = 1; j <= k; ++j) out.push_back(bezier_point(3, ctrl, static_cast<double>(j) / k));
    }
    cur = s.end;
  }
  return out;
}

}  // namespace

Point segment_end_tangent(const SmoothSegment& seg, Point start, double* length) {
  Point v = seg.end - start;
  if (!seg.is_line) {
    v = seg.end - seg.c2;
    // A control point lying on the end gives no direction there, so the next point back is tried,
    // and finally the chord.
    if (vec_length(v) <= 1e-9) v = seg.end - seg.c1;
    if (vec_length(v) <= 1e-9) v = seg.end - start;
  }
  return normalized(v, length);
}

// Mirrors segment_end_tangent from the other side, trying c1, then c2, then the end.
Point segment_start_tangent(const SmoothSegment& seg, Point start, double* length) {
  Point v = seg.end - start;
  if (!seg.is_line) {
    v = seg.c1 - start;
    if (vec_length(v) <= 1e-9) v = seg.c2 - start;
    if (vec_length(v) <= 1e-9) v = seg.end - start;
  }
  return normalized(v, length);
}

void refit_run(Point a, const std::vector<SmoothSegment>& run, Point b, std::vector<SmoothSegment>& out,
               double tolerance) {
  if (run.empty()) return;
  if (run.size() == 1) {
    out.push_back(run.front());
    return;
  }
  const bool all_lines = std::all_of(run.begin(), run.end(), [](const SmoothSegment& s) { return s.is_line; });
  if (all_lines) {
    const Point ab = b - a;
    const double l = vec_length(ab);
    // A run that returns to its start has no line to measure against; it counts as not straight,
    // which also keeps the division below away from zero.
    bool straight = l >= 1e-9;
    for (size_t k = 0; straight && k + 1 < run.size(); ++k) {
      const Point ap = run[k].end - a;
      // The cross product over the length is the distance from the line through a and b. With b -
      // a = (10, 0), a joint at (5, 0.05) is 0.05 away.
      straight = std::fabs(ab.x * ap.y - ab.y * ap.x) / l <= tolerance;
    }
    if (straight) {
      // The start joint lies on the line by construction.
      SmoothSegment line;
      line.end = b;
      out.push_back(line);
    } else {
      out.insert(out.end(), run.begin(), run.end());
    }
    return;
  }
  const std::vector<Point> samples = run_samples(a, run);
  // The fit takes the tolerance squared, while the check below compares plain distances.
  const std::vector<Cubic> fit = fit_points(samples, tolerance * tolerance);
  // A fit is worth taking only when it has fewer cubics than the run has segments.
  if (!fit.empty() && fit.size() < run.size()) {
    std::vector<Point> fitted;
    fitted.reserve(fit.size() * 25);
    for (const Cubic& c : fit) {
      const Point ctrl[4] = {c.p0, c.c1, c.c2, c.p3};
      fitted.push_back(c.p0);
      for (int j = 1; j <= 24; ++j) fitted.push_back(bezier_point(3, ctrl, j / 24.0));
    }
    // Measured in both directions, so that a bulge in the fit counts as well as a part of the run
    // it misses.
    const double dev = std::max(polyline_distance(samples, fitted), polyline_distance(fitted, samples));
    if (dev <= tolerance) {
      for (size_t k = 0; k < fit.size(); ++k) {
        SmoothSegment s;
        s.is_line = false;
        s.c1 = fit[k].c1;
        s.c2 = fit[k].c2;
        // The last end is set to b itself, so the next run starts exactly where this one stops.
        s.end = k + 1 == fit.size() ? b : fit[k].p3;
        out.push_back(s);
      }
      return;
    }
  }
  out.insert(out.end(), run.begin(), run.end());
}

std::string smooth_path_d(std::string_view d, double tolerance) {
  if (d.empty()) return std::string(d);
  std::vector<SmoothSubpath> subs;
  if (!read_subpaths(d, subs)) return std::string(d);
  const double tol = tolerance > 0 ? tolerance : 1e-9;
  std::string out;
  for (const SmoothSubpath& sub : subs) {
    if (!out.empty()) out += ' ';
    // Drop degenerate segments; note the joint points.
    std::vector<SmoothSegment> segs;
    std::vector<Point> joints{sub.start};
    Point cur = sub.start;
    for (const SmoothSegment& s : sub.segments) {
      // A cubic that returns to its start but swings out on the way is kept. cur stays put on a
      // drop, so tiny steps add up: ends at 0.0006 and 0.0012 drop the first and keep the second.
      const bool drop = near(s.end, cur) && (s.is_line || (near(s.c1, cur) && near(s.c2, s.end)));
      if (drop) continue;
      segs.push_back(s);
      cur = s.end;
      joints.push_back(s.end);
    }
    Point written_start = sub.start;
    std::vector<SmoothSegment> result;
    if (segs.empty()) {
      // When every segment is degenerate they are all kept, so a dot does not vanish from the
      // text.
      result = sub.segments;
    } else {
      if (sub.closed) {
        if (distance(joints.back(), sub.start) > kDropDistance) {
          SmoothSegment line;
          line.end = sub.start;
          segs.push_back(line);
          joints.push_back(sub.start);
        } else {
          // A gap this small is closed by moving the last end onto the start. Either way the last
          // joint now equals the first.
          segs.back().end = sub.start;
          joints.back() = sub.start;
        }
      }
      const size_t count = segs.size();
      // Joint k lies between segment k - 1 and segment k (joint 0 of a
      // closed subpath is the seam between the last and the first).
      auto corner = [&](size_t k) {
        const size_t prev = (k + count - 1) % count;
        const Point in = segment_end_tangent(segs[prev], joints[prev]);
        const Point outd = segment_start_tangent(segs[k % count], joints[k % count]);
        // Without a direction on either side smoothness cannot be judged, so the joint counts as a
        // corner.
        if ((in.x == 0 && in.y == 0) || (outd.x == 0 && outd.y == 0)) return true;
        return dot(in, outd) < kSmoothLimit;
      };
      if (!sub.closed) {
        size_t from = 0;
        for (size_t k = 1; k <= count; ++k) {
          // The end of an open subpath closes the last run without a corner test, since no segment
          // follows it.
          if (k < count && !corner(k)) continue;
          const std::vector<SmoothSegment> run(segs.begin() + static_cast<long>(from), segs.begin() + static_cast<long>(k));
          refit_run(joints[from], run, joints[k], result, tol);
          from = k;
        }
      } else {
        size_t u = count;
        for (size_t k = 0; k < count; ++k)
          if (corner(k)) {
            u = k;
            break;
          }
        if (u == count) {
          refit_run(joints[0], segs, joints[0], result, tol);
        } else {
          // Starting at a corner keeps a smooth run from being cut at the old start. With 4
          // segments and corners at joints 1 and 3, the runs are segments 1, 2 and 3, 0, and the
          // text starts at joint 1.
          written_start = joints[u];
          size_t taken = 0, at = u;
          while (taken < count) {
            std::vector<SmoothSegment> run{segs[at % count]};
            size_t k = at + 1;
            ++taken;
            while (taken < count && !corner(k % count)) {
              run.push_back(segs[k % count]);
              ++k;
              ++taken;
            }
            refit_run(joints[at % count], run, joints[k % count], result, tol);
            at = k;
          }
        }
        // Z draws the last straight edge itself, so writing that edge too would repeat it.
        if (!result.empty() && result.back().is_line && distance(result.back().end, written_start) < kDropDistance)
          result.pop_back();
      }
    }
    out += 'M';
    append_pt(out, written_start);
    for (const SmoothSegment& s : result) {
      if (s.is_line) {
        out += " L";
        append_pt(out, s.end);
      } else {
        out += " C";
        append_pt(out, s.c1);
        out += ' ';
        append_pt(out, s.c2);
        out += ' ';
        append_pt(out, s.end);
      }
    }
    if (sub.closed) out += " Z";
  }
  return out;
}

}  // namespace svgscene
