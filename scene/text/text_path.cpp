#include "scene/text/text_path.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "gfx/canvas.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/lengths.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/text/run_layout.h"
#include "scene/text/text_layout.h"

namespace svgscene {

namespace {

constexpr double kDefaultTolerance = 0.05;
constexpr double kMeasureResScale = 64;
// The nearest-point search samples at most this many steps along the path.
constexpr double kMaxNearestSamples = 4000;
constexpr int kMaxNearestIterations = 60;

struct ContourPick {
  const gfx::ContourMeasure* contour;
  double local;
};

bool is_trim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(std::string_view s) {
  while (!s.empty() && is_trim(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_trim(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Arc length of a cubic between parameters a and b: Gauss–Legendre
// quadrature over halves until two estimates agree.
double cubic_speed(const TextPathGeom::Curve& c, double t) {
  const double u = 1 - t;
  const double dx = 3 * (u * u * (c.x[1] - c.x[0]) + 2 * u * t * (c.x[2] - c.x[1]) + t * t * (c.x[3] - c.x[2]));
  const double dy = 3 * (u * u * (c.y[1] - c.y[0]) + 2 * u * t * (c.y[2] - c.y[1]) + t * t * (c.y[3] - c.y[2]));
  return std::hypot(dx, dy);
}

double gauss_arc(const TextPathGeom::Curve& c, double a, double b) {
  static constexpr double kX[] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
  static constexpr double kW[] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
  const double h = (b - a) / 2, m = (a + b) / 2;
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += kW[i] * (cubic_speed(c, m - h * kX[i]) + cubic_speed(c, m + h * kX[i]));
  return sum * h;
}

double cubic_arc(const TextPathGeom::Curve& c, double a, double b, int depth = 0) {
  const double whole = gauss_arc(c, a, b), m = (a + b) / 2;
  const double halves = gauss_arc(c, a, m) + gauss_arc(c, m, b);
  if (depth >= 12 || std::abs(whole - halves) <= 1e-9 * std::max(1.0, halves)) return halves;
  return cubic_arc(c, a, m, depth + 1) + cubic_arc(c, m, b, depth + 1);
}

// The parameter at which a cubic's arc length reaches `arc`, found by the
// ITP method and given once the bracket is within accuracy / length (in
// parameter) of it: the middle of that bracket. This places glyphs where
// the renderers the suite is drawn by place them, which stop there too.
double cubic_inverse_arc(const TextPathGeom::Curve& c, double arc, double accuracy) {
  if (arc <= 0) return 0;
  const double total = c.length;
  if (arc >= total) return 1;
  const double epsilon = accuracy / total;
  double a = 0, b = 1, ya = -arc, yb = total - arc;
  const int n0 = 1;
  const double k1 = 0.2;
  const int half = std::max(0, static_cast<int>(std::ceil(std::log2((b - a) / epsilon)) - 1));
  double scaled = epsilon * std::ldexp(1.0, std::min(n0 + half, 60));
  for (int i = 0; i < 200 && b - a > 2 * epsilon; ++i) {
    const double mid = 0.5 * (a + b);
    const double r = scaled - 0.5 * (b - a);
    const double xf = (yb * a - ya * b) / (yb - ya);
    const double sigma = mid - xf;
    const double delta = k1 * (b - a) * (b - a);
    const double xt = delta <= std::abs(mid - xf) ? xf + std::copysign(delta, sigma) : mid;
    const double x = std::abs(xt - mid) <= r ? xt : mid - std::copysign(r, sigma);
    const double y = cubic_arc(c, 0, x) - arc;
    if (y > 0) {
      b = x;
      yb = y;
    } else if (y < 0) {
      a = x;
      ya = y;
    } else {
      return x;
    }
    scaled *= 0.5;
  }
  return 0.5 * (a + b);
}

// The path as cubics, or none when it holds arcs (those are measured as
// contours).
std::vector<TextPathGeom::Curve> path_curves(const PathData& path) {
  std::vector<TextPathGeom::Curve> out;
  double cx = 0, cy = 0, mx = 0, my = 0, sum = 0;
  auto add = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    TextPathGeom::Curve c;
    c.x[0] = cx, c.y[0] = cy, c.x[1] = x1, c.y[1] = y1, c.x[2] = x2, c.y[2] = y2, c.x[3] = x3, c.y[3] = y3;
    c.length = cubic_arc(c, 0, 1);
    c.start = sum;
    if (!std::isfinite(c.length)) return false;
    sum += c.length;
    out.push_back(c);
    cx = x3;
    cy = y3;
    return true;
  };
  // A line keeps its controls at its ends, and is measured exactly.
  auto line = [&](double x, double y) {
    if (!add(cx, cy, x, y, x, y)) return false;
    out.back().line = true;
    out.back().length = std::hypot(x - out.back().x[0], y - out.back().y[0]);
    sum = out.back().start + out.back().length;
    return true;
  };
  for (const PathCmd& c : path.cmds) {
    bool ok = true;
    switch (c.op) {
      case PathOp::M:
        cx = mx = c.x;
        cy = my = c.y;
        break;
      case PathOp::L: ok = line(c.x, c.y); break;
      case PathOp::Q:
        ok = add(cx + 2.0 / 3 * (c.x - cx), cy + 2.0 / 3 * (c.y - cy), c.x2 + 2.0 / 3 * (c.x - c.x2),
                 c.y2 + 2.0 / 3 * (c.y - c.y2), c.x2, c.y2);
        break;
      case PathOp::C: ok = add(c.x, c.y, c.x2, c.y2, c.x3, c.y3); break;
      case PathOp::Z:
        ok = line(mx, my);
        break;
      case PathOp::A: return {};
    }
    if (!ok) return {};
  }
  return out;
}

}  // namespace

TextPathGeom TextPathGeom::from_path_data(const PathData& path, double tolerance) {
  TextPathGeom g;
  if (!(tolerance > 0)) tolerance = kDefaultTolerance;
  auto measures = std::make_shared<TextPathMeasures>();
  double sum = 0;
  gfx::ContourMeasureIter iter(to_skpath(path, gfx::FillType::Winding), false, kMeasureResScale);
  while (auto cm = iter.next()) {
    const double len = cm->length();
    if (!(len > 0) || !std::isfinite(len)) continue;
    measures->contours.push_back({cm, sum});
    sum += len;
  }
  if (!measures->contours.empty() && sum > 0 && std::isfinite(sum)) {
    g.length = sum;
    g.measures = std::move(measures);
    g.curves = path_curves(path);
    for (const Curve& c : g.curves) g.curvesLength += c.length;
    if (!(g.curvesLength > 0) || !std::isfinite(g.curvesLength)) {
      g.curves.clear();
      g.curvesLength = 0;
    }
    return g;
  }
  double running = 0;
  for (const auto& line : flatten_path(path, tolerance)) {
    if (line.size() < 2) continue;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
      const double len = std::hypot(dx, dy);
      if (!(len > 0) || !std::isfinite(len)) continue;
      g.segments.push_back({line[i].x, line[i].y, dx, dy, len, running});
      running += len;
    }
  }
  g.length = running;
  if (!std::isfinite(running)) {
    g.segments.clear();
    g.length = 0;
  }
  return g;
}

void TextPathGeom::approximate(double within) {
  if (curves.empty() || !(within > 0)) return;
  accuracy = within;
  length = curvesLength;
}

bool TextPathGeom::point_at(double distance, double& x, double& y, double& angle) const {
  if (!(length > 0) || !std::isfinite(distance) || distance < 0 || distance > length) return false;
  // The first curve the distance falls on, and the parameter its arc length
  // reaches it at; the tangent is the curve's derivative there.
  if (accuracy > 0)
    for (const Curve& c : curves) {
      if (distance < c.start || distance > c.start + c.length) continue;
      if (c.line) {
        const double t = c.length > 0 ? (distance - c.start) / c.length : 0;
        x = c.x[0] + t * (c.x[3] - c.x[0]);
        y = c.y[0] + t * (c.y[3] - c.y[0]);
        angle = std::atan2(c.y[3] - c.y[0], c.x[3] - c.x[0]);
        return true;
      }
      const double t = std::clamp(cubic_inverse_arc(c, distance - c.start, accuracy), 0.0, 1.0), u = 1 - t;
      x = u * u * u * c.x[0] + 3 * u * u * t * c.x[1] + 3 * u * t * t * c.x[2] + t * t * t * c.x[3];
      y = u * u * u * c.y[0] + 3 * u * u * t * c.y[1] + 3 * u * t * t * c.y[2] + t * t * t * c.y[3];
      const double dx = u * u * (c.x[1] - c.x[0]) + 2 * u * t * (c.x[2] - c.x[1]) + t * t * (c.x[3] - c.x[2]);
      const double dy = u * u * (c.y[1] - c.y[0]) + 2 * u * t * (c.y[2] - c.y[1]) + t * t * (c.y[3] - c.y[2]);
      angle = std::atan2(dy, dx);
      return true;
    }
  return exact_point_at(distance, x, y, angle);
}

bool TextPathGeom::exact_point_at(double distance, double& x, double& y, double& angle) const {
  if (!(length > 0) || !std::isfinite(distance) || distance < 0 || distance > length) return false;
  if (measures) {
    const auto& list = measures->contours;
    if (list.empty()) return false;
    size_t k = list.size();
    while (k > 0 && list[k - 1].second > distance) --k;
    const ContourPick pick = k == 0 ? ContourPick{list.front().first.get(), 0.0}
                                    : ContourPick{list[k - 1].first.get(),
                                                  std::min(distance - list[k - 1].second, list[k - 1].first->length())};
    gfx::Point pos, tan;
    if (!pick.contour->getPosTan(pick.local, &pos, &tan)) return false;
    x = pos.x;
    y = pos.y;
    angle = std::atan2(static_cast<float>(tan.y), static_cast<float>(tan.x));
    return true;
  }
  if (segments.empty()) return false;
  auto it = std::upper_bound(segments.begin(), segments.end(), distance,
                             [](double d, const Segment& s) { return d < s.start; });
  const Segment& s = it == segments.begin() ? segments.front() : *std::prev(it);
  const double t = std::clamp((distance - s.start) / s.length, 0.0, 1.0);
  x = s.x0 + t * s.dx;
  y = s.y0 + t * s.dy;
  angle = std::atan2(s.dy, s.dx);
  return true;
}

bool TextPathGeom::nearest_distance(double px, double py, double& distance, double& x, double& y,
                                    double& angle) const {
  if (!std::isfinite(px) || !std::isfinite(py) || !(length > 0)) return false;
  const double n = std::min(std::max(std::ceil(length), 64.0), kMaxNearestSamples);
  const double step = length / n;
  auto dist_at = [&](double u) {
    double qx, qy, qa;
    u = std::clamp(u, 0.0, length);
    if (!exact_point_at(u, qx, qy, qa)) return HUGE_VAL;
    return std::hypot(qx - px, qy - py);
  };
  double best = 0, bestDist = HUGE_VAL;
  for (int k = 0; k <= static_cast<int>(n); ++k) {
    const double u = std::clamp(k * step, 0.0, length);
    const double d = dist_at(u);
    if (d < bestDist) {
      bestDist = d;
      best = u;
    }
  }
  if (!std::isfinite(bestDist)) return false;
  double lo = std::max(best - step, 0.0), hi = std::min(best + step, length);
  for (int i = 0; i < kMaxNearestIterations && hi - lo > 0.0001; ++i) {
    const double u1 = std::clamp(lo + (hi - lo) / 3, 0.0, length), u2 = std::clamp(hi - (hi - lo) / 3, 0.0, length);
    if (dist_at(u1) <= dist_at(u2)) hi = u2;
    else lo = u1;
  }
  distance = (lo + hi) / 2;
  return exact_point_at(distance, x, y, angle);
}

TextPathGeom text_path_geom(const Node& pathElement) {
  PathData d = node_path(pathElement);
  if (d.cmds.empty()) return {};
  const Mat3 m = node_transform(pathElement);
  if (!m.is_identity()) transform_path(d, m);
  return TextPathGeom::from_path_data(d, kDefaultTolerance);
}

double parse_text_path_length(std::string_view value, double reference, bool& found, double fontSize) {
  found = false;
  const std::string t = trimmed(value);
  if (t.empty()) return 0;
  double v = 0;
  const size_t end = read_c_number(t, 0, v);
  if (end == 0 || !std::isfinite(v)) return 0;
  found = true;
  std::string unit;
  for (size_t i = end; i < t.size(); ++i)
    if (!is_geom_space(t[i]) && t[i] != '\v') unit.push_back(t[i]);
  if (unit == "%") return v * reference * 0.01;
  double len;  // the units of every other length; an unknown one reads as the number
  LengthBasis basis;
  if (fontSize > 0 && std::isfinite(fontSize)) basis.fontSize = fontSize;
  return read_length(t.substr(0, end) + unit, LengthAxis::X, basis, len) ? len : v;
}

double text_path_length_scale(const Node& pathElement, double realLength) {
  const std::string t = trimmed(pathElement.attr("pathLength"));
  double authored = 0;
  if (t.empty() || read_c_number(t, 0, authored) != t.size()) return 1;
  if (authored == 0 && realLength > 0) return std::numeric_limits<double>::infinity();
  if (!(authored > 0) || !std::isfinite(authored) || !(realLength > 0)) return 1;
  return realLength / authored;
}

TextPathOpts text_path_opts(const Node& tp, int32_t anchor, double pathLength, double fontSize,
                            double lengthScale) {
  TextPathOpts o;
  o.anchor = anchor;
  bool found = false;
  const std::string offset = trimmed(tp.attr("startOffset"));
  double v = parse_text_path_length(offset, pathLength, found, fontSize);
  if (found) o.startOffset = (!offset.empty() && offset.back() == '%') || v == 0 ? v : v * lengthScale;
  v = parse_text_path_length(tp.attr("data-vxm-tp-end"), pathLength, found, fontSize);
  if (found && v >= 0) o.endOffset = v;
  const std::string a = lowered(trimmed(tp.attr("data-vxm-tp-align")));
  const std::string d = lowered(trimmed(tp.attr("dominant-baseline")));
  // The baselines the path options give drop the text as the span styles
  // would; hanging, middle and the others are left to those styles.
  if (a == "ascender" || d == "text-before-edge") o.baseline = 1;
  else if (a == "descender" || d == "text-after-edge" || d == "ideographic") o.baseline = 2;
  else if (a == "center" || d == "central") o.baseline = 3;
  if (lowered(trimmed(tp.attr("side"))) == "right") o.flip = true;
  else o.flip = trimmed(tp.attr("data-vxm-tp-flip")) == "1";
  if (trimmed(tp.attr("spacing")) == "auto") o.autoSpacing = true;
  return o;
}

std::pair<double, double> text_path_baseline_offset(int32_t baseline, double ascent, double descent) {
  double off = 0;
  if (baseline == 3) off = -(ascent + descent) / 2;
  else if (baseline == 2) off = -descent;
  else if (baseline == 1) off = -ascent;
  return {off, -descent};
}

namespace {

// Spacing auto: the distance along the path of each position of the line
// (from the line's start at origin), such that the line through the glyphs'
// middles, `middle` above the path, runs as far as the line does. That
// line's length grows by middle times the turn of the path's tangent, in
// steps of a sixteenth of the em; a step keeps between a quarter and four
// times its length along the path, so a sharp corner neither stops nor
// throws the text.
std::function<double(double)> auto_spacing(const TextPathGeom& geom, const TextPathOpts& opts, double origin,
                                           double lineLength, double middle, double size) {
  if (!(lineLength > 0) || !std::isfinite(middle) || !std::isfinite(origin)) return nullptr;
  const double step = std::max({size / 16, 0.01, lineLength / 20000});
  auto angle_at = [&](double A, double& angle) {
    const double B = opts.flip ? geom.length - A : A;
    double x, y;
    return B >= 0 && B <= geom.length && geom.point_at(B, x, y, angle);
  };
  auto along = std::make_shared<std::vector<double>>(1, origin);  // path distance at each step
  auto line = std::make_shared<std::vector<double>>(1, 0.0);      // line length at each step
  double A = origin, s = 0, before = 0;
  bool haveBefore = angle_at(A, before);
  while (s < lineLength && along->size() < 40000) {
    double after = 0, ds = step;
    const bool haveAfter = angle_at(A + step, after);
    if (haveBefore && haveAfter) {
      double turn = after - before;
      while (turn > M_PI) turn -= 2 * M_PI;
      while (turn < -M_PI) turn += 2 * M_PI;
      ds = std::clamp(step + middle * turn, step / 4, step * 4);
    }
    A += step;
    s += ds;
    along->push_back(A);
    line->push_back(s);
    before = after;
    haveBefore = haveAfter;
  }
  return [along, line](double u) {
    if (u <= 0) return along->front() + u;
    if (u >= line->back()) return along->back() + (u - line->back());
    const size_t k = static_cast<size_t>(std::upper_bound(line->begin(), line->end(), u) - line->begin());
    const double s0 = (*line)[k - 1], s1 = (*line)[k];
    return (*along)[k - 1] + ((*along)[k] - (*along)[k - 1]) * (u - s0) / (s1 - s0);
  };
}

}  // namespace

int TextEngine::layout_on_path(gfx::Canvas* canvas, const TextChunk& chunk, const TextPathGeom& geom,
                               const TextPathOpts& opts, std::vector<TextPathGlyph>* glyphsOut,
                               std::vector<TextPathOutline>* outlinesOut, bool paintTwice) {
  if (glyphsOut) glyphsOut->clear();
  if (outlinesOut) outlinesOut->clear();
  if (!usable() || !(geom.length > 0)) return 0;
  struct Record {
    int32_t run;
    double x;
    std::shared_ptr<const gfx::Path> em;  // the glyph's outline in em units, null without one
    double size, shift;
    double scaleX = 1;  // a fitted textLength's stretch
    double gap = 0;     // letter and word spacing after the glyph
    // Standing upright in a vertical line: x is where the glyph's em box
    // starts down the line, its origin lead further on and y across it;
    // the glyph turns back a quarter about its origin.
    bool upright = false;
    double lead = 0, y = 0;
    double rotate = 0;  // degrees the glyph turns about its origin, on top of the tangent
    // Of a font with colour glyphs: the glyph, filled as the straight line
    // fills it (its colour content turned to the path, not bent).
    gfx::TypefaceRef colourFont{};
    uint32_t glyph = 0;
  };
  std::vector<Record> records;
  std::vector<std::vector<DecorationRect>> decorations(chunk.runs.size());
  double pen = 0, E = 0, middle = 0;  // middle: the em box's middle above the path
  bool haveE = false;
  const std::vector<std::string> texts = chunk_texts(chunk);
  std::vector<LaidRun> lines = layout_chunk(*this, chunk, texts, 0, true);
  for (size_t ri = 0; ri < lines.size(); ++ri) {
    LaidRun& laid = lines[ri];
    pen = std::max(pen, laid.end);
    if (!laid.visible) continue;
    if (!haveE) {
      const gfx::FontMetrics m = laid.font.metrics();
      E = text_path_baseline_offset(opts.baseline, m.ascent, m.descent).first;
      middle = -((m.ascent + m.descent) / 2 + E);
      haveE = true;
    }
    if (canvas || outlinesOut) decorations[ri] = decoration_rects(chunk.runs[ri], laid);
    const bool upright = chunk.runs[ri].upright;
    for (const LaidGlyph& g : laid.glyphs) {
      const gfx::Font& font = laid.collected[g.run].font;
      Record rec{static_cast<int32_t>(ri), g.x, nullptr, font.size, laid.shift, laid.scaleX};
      rec.rotate = std::isfinite(laid.rotate) ? laid.rotate : 0;
      rec.gap = std::isfinite(g.gap) ? g.gap : 0;
      if (upright) {
        rec.upright = true;
        // As the straight line sets it, the origin this far down the em.
        rec.lead = upright_lead(font);
        rec.x = g.x - rec.lead;
        rec.y = g.y;
      }
      if (font.typeface) rec.em = font.typeface->glyphOutline(g.glyph);
      if (has_colour_glyphs(font.typeface.get())) {
        rec.colourFont = font.typeface;
        rec.glyph = g.glyph;
      }
      if (rec.em && rec.em->isEmpty()) rec.em = nullptr;
      records.push_back(std::move(rec));
    }
  }
  if (records.empty()) return 0;
  // Runs shaped as one text may interleave (bidi): the glyphs go in line order.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.x < b.x; });
  const double T = pen;
  const double shift = chunk.anchor == 1 ? T / 2 : chunk.anchor == 2 ? T : 0;
  const std::function<double(double)> along_path =
      opts.autoSpacing ? auto_spacing(geom, opts, opts.startOffset - shift, T,
                                      records.front().upright ? 0 : middle,  // upright: centred on the path
                                      records.front().size)
                       : nullptr;
  int painted = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    Record& m = records[i];
    // A glyph reaches to the next one, or to the end of its run where the
    // next run starts further on (a dx, an absolute x).
    double x1 = i + 1 < records.size() ? records[i + 1].x : T;
    if (i + 1 < records.size() && records[i + 1].run != m.run)
      x1 = std::min(x1, std::max(m.x, lines[static_cast<size_t>(m.run)].end));
    // The glyph's middle is that of its own advance: the spacing after it
    // is no part of it.
    const double u = m.x + std::max(0.0, x1 - m.x - m.gap) / 2;
    const double A = along_path ? along_path(u) : opts.startOffset - shift + u;
    const double B = opts.flip ? geom.length - A : A;
    // The record tells the glyph's slot on the line, spacing included: its
    // distance and point are those of the slot's middle.
    const double slot = m.x + (x1 - m.x) / 2;
    const double As = along_path ? along_path(slot) : opts.startOffset - shift + slot;
    TextPathGlyph rec;
    rec.run = m.run;
    rec.x0 = m.x;
    rec.x1 = x1;
    rec.distance = opts.flip ? geom.length - As : As;
    double px = 0, py = 0, angle = 0;
    const bool pastEnd = opts.endOffset >= 0 && A > opts.endOffset + 1e-9;
    if (!pastEnd && geom.point_at(B, px, py, angle)) {
      if (opts.flip) angle += M_PI;
      rec.placed = true;
      rec.x = px;
      rec.y = py;
      rec.angle = angle;
      double sx, sy, sa;
      if (slot != u && geom.point_at(rec.distance, sx, sy, sa)) {
        rec.x = sx;
        rec.y = sy;
        rec.angle = opts.flip ? sa + M_PI : sa;
      }
      if (canvas || outlinesOut) {
        // The glyph at its line position (x, −shift), its middle moved onto
        // the path point and turned to the tangent.
        const gfx::Matrix along = gfx::Matrix::Translate(px, py) * gfx::Matrix::RotateDeg(angle * 180 / M_PI) *
                                  gfx::Matrix::Translate(-u, m.upright ? 0 : E);
        const gfx::Matrix atOrigin = gfx::Matrix::Translate(m.x + m.lead, m.y - m.shift) *
                                     gfx::Matrix::RotateDeg(m.rotate);
        const gfx::Matrix onLine = atOrigin * gfx::Matrix::Scale(m.size * m.scaleX, m.size);
        gfx::Path placed;
        if (m.em) placed = m.em->transformed(along * onLine);
        if (canvas) {
          const size_t idx = static_cast<size_t>(m.run) < chunk.runs.size() ? static_cast<size_t>(m.run) : 0;
          const TextRun& run = chunk.runs[idx];
          // A glyph of a colour font (which may have no outline) is painted
          // as the straight line paints it, turned to the path.
          auto paint_colour = [&](bool filling) {
            gfx::GlyphRun one;
            one.typeface = m.colourFont;
            one.size = m.size;
            one.scaleX = m.scaleX;
            one.glyphs.assign(1, m.glyph);
            one.positions.assign(1, gfx::Point{0, 0});
            canvas->save();
            canvas->concat(along * atOrigin);
            draw_blob(*canvas, {one}, in_turned_space(filling ? run.fill : run.stroke, along * atOrigin), {0, 0},
                      filling, run);
            canvas->restore();
          };
          bool any = false;
          for (int pass = 0; pass < (paintTwice ? 2 : 1); ++pass)
            for (int part = 0; part < 2; ++part) {
              const bool stroking = (part == 0) == run.strokeFirst;
              if (!stroking && run.hasFill && (m.colourFont || m.em)) {
                if (m.colourFont) paint_colour(true);
                else canvas->drawPath(placed, run.fill);
                any = true;
              }
              if (stroking && run.hasStroke && (m.colourFont || m.em)) {
                if (m.colourFont) paint_colour(false);
                else stroke_text_path(*canvas, placed, run.stroke, run.dashIntervals, run.dashPhase);
                any = true;
              }
            }
          if (any) {
            ++painted;
            rec.painted = true;
          }
        }
        if (outlinesOut && m.em) {
          PathData d = path_data_from_skpath(placed);
          if (!d.cmds.empty()) outlinesOut->push_back({0, m.run, std::move(d), {}, {}});
        }
      }
      const std::vector<DecorationRect>& lines = decorations[static_cast<size_t>(m.run)];
      if (!lines.empty()) {
        // The glyph's piece of each decoration line, turned with the glyph.
        const gfx::Matrix along = gfx::Matrix::Translate(px, py) * gfx::Matrix::RotateDeg(angle * 180 / M_PI) *
                                  gfx::Matrix::Translate(-u, E);
        for (DecorationRect piece : lines) {
          piece.rect = gfx::Rect::LTRB(std::max(piece.rect.left, m.x), piece.rect.top, std::min(piece.rect.right, x1),
                                       piece.rect.bottom);
          if (!(piece.rect.right > piece.rect.left)) continue;
          if (canvas) {
            canvas->save();
            canvas->concat(along);
            draw_decoration(*canvas, chunk.runs[static_cast<size_t>(m.run)], piece, {0, 0}, along);
            canvas->restore();
          }
          if (outlinesOut) {
            gfx::Path rect;
            rect.addRect(piece.rect);
            PathData d = path_data_from_skpath(rect, along);
            if (!d.cmds.empty()) outlinesOut->push_back({0, m.run, std::move(d), {}, {}});
          }
        }
      }
    }
    if (glyphsOut) glyphsOut->push_back(rec);
  }
  return painted;
}

TextPathBrackets text_path_brackets(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                    const TextPathOpts& opts) {
  TextPathBrackets b;
  if (!engine.usable() || !(geom.length > 0)) return b;
  std::vector<TextPathGlyph> glyphs;
  engine.layout_on_path(nullptr, chunk, geom, opts, &glyphs, nullptr, false);
  if (glyphs.empty()) return b;
  const double L = geom.length, C = glyphs.back().x1;
  const TextPathGlyph& F = glyphs.front();
  b.ok = true;
  b.length = L;
  b.contentLength = C;
  b.startOffset = opts.startOffset;
  b.flip = opts.flip;
  b.endOffset = opts.endOffset;
  const double S = (opts.flip ? L - F.distance : F.distance) - (F.x0 + (F.x1 - F.x0) / 2);
  b.anchorShift = S - opts.startOffset;
  const double H = (opts.endOffset >= 0 && opts.endOffset < C + S) ? opts.endOffset : C + S;
  b.halfVisible = (H - S) / 2;
  auto point = [&](double d, double& dist, double& x, double& y, double& a) {
    dist = std::clamp(opts.flip ? L - d : d, 0.0, L);
    double px, py, pa;
    if (geom.exact_point_at(dist, px, py, pa)) {
      x = px;
      y = py;
      a = opts.flip ? pa + M_PI : pa;
    }
  };
  point(S, b.startDistance, b.startX, b.startY, b.startAngle);
  point(S + (H - S) / 2, b.midDistance, b.midX, b.midY, b.midAngle);
  point(H, b.endDistance, b.endX, b.endY, b.endAngle);
  return b;
}

std::vector<TextPathOutline> text_path_outlines(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                                const TextPathOpts& opts) {
  std::vector<TextPathOutline> out;
  if (!engine.usable() || !(geom.length > 0)) return out;
  engine.layout_on_path(nullptr, chunk, geom, opts, nullptr, &out, false);
  return out;
}

}  // namespace svgscene
