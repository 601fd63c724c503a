/*
 * Lays out and draws ruler ticks, numbers and gaps along one axis, and the guide or cross lines of
 * a ghost. The numbering runs are filtered and sorted when they are set, and layout relies on that
 * order to turn them into marks in view points. drawTicks asks for a fresh layout at each call,
 * fills the gaps, then draws each run's ticks and labels, clipped to the run when numbering runs
 * are set. Label images are kept in the model between draws and keyed by text, pixel phase and
 * direction, so a repeated label costs one image draw. The ghost keeps its own state and shares
 * just the line paint.
 */
#include "canvas/core/rulers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "gfx/canvas.h"
#include "gfx/glyph_run.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "scene/text/font_mgr.h"

namespace {

constexpr gfx::Color kTickColor = 0xFF777777;
constexpr gfx::Color kGapColor = 0x30606060;
constexpr gfx::Color kGhostColor = 0xFF00D0FF;
constexpr double kLabelSize = 9;
constexpr double kMaxLabelValue = 9007199254740992.0;  // 2^53
// Tested before a label is looked up, and passing it empties the whole cache rather than dropping
// single entries.
constexpr std::size_t kMaxLabelImages = 1024;

// The table runs 0.1, 0.2, 0.5, 1, 2, 5 and so on up to 50000, in ascending order, which the
// search for a major step depends on. Rounding to one decimal removes the error that repeated
// multiplication of 0.1 by 10 builds up.
const std::array<double, 18>& steps() {
  static const std::array<double, 18> table = [] {
    std::array<double, 18> t{};
    int i = 0;
    for (double p = 0.1; i < 18; p *= 10) {
      for (double m : {1.0, 2.0, 5.0}) t[i++] = std::round(m * p * 10) / 10;
    }
    return t;
  }();
  return table;
}

// The decimals "%g" prints for a step below 1 (0.1, 0.2 and 0.5 print one).
int decimals_of(double g) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, g, std::chars_format::general, 6);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t dot = s.find('.');
  return dot == std::string_view::npos ? 0 : static_cast<int>(s.size() - dot - 1);
}

gfx::Paint line_paint(gfx::Color c) {
  gfx::Paint p(c);
  p.setAntiAlias(false);
  p.setStroke(true);
  p.setStrokeWidth(1);
  return p;
}

// Glyph and advance of each character labels use, looked up once per
// typeface (FreeType's lookups cost more than drawing the glyph).
struct LabelGlyphs {
  gfx::TypefaceRef face;
  std::array<uint16_t, 128> glyph{};
  std::array<double, 128> advance{};
};

// One table per thread, refilled when the typeface changes, so the returned reference holds
// another face's glyphs after a call with that face. Advances are measured at the unscaled label
// size; callers that draw in device pixels scale the positions afterwards.
const LabelGlyphs& label_glyphs(const gfx::TypefaceRef& face) {
  thread_local LabelGlyphs cache;
  if (cache.face != face) {
    cache.face = face;
    for (int c = 0; c < 128; ++c) {
      cache.glyph[c] = face->charToGlyph(static_cast<uint32_t>(c));
      cache.advance[c] = face->glyphAdvance(cache.glyph[c], kLabelSize);
    }
  }
  return cache;
}

// Appends a label's glyphs to a run: horizontal labels advance along the
// baseline, vertical ones stack their characters 9 points apart.
void add_label(gfx::GlyphRun& run, const VXMRulerLabel& label, bool horizontal) {
  const LabelGlyphs& table = label_glyphs(run.typeface);
  double pen = label.x;
  for (std::size_t i = 0; i < label.text.size(); ++i) {
    // The mask also keeps the index inside the 128-entry tables whatever byte the text holds.
    const unsigned char c = static_cast<unsigned char>(label.text[i]) & 0x7F;  // labels are ASCII
    run.glyphs.push_back(table.glyph[c]);
    if (horizontal) {
      run.positions.push_back({pen, label.y});
      pen += table.advance[c];
    } else {
      run.positions.push_back({label.x, label.y + 9.0 * static_cast<double>(i)});
    }
  }
}

}  // namespace

double vxmRulerMajorStep(double zoom) {
  const double want = 50.0 / zoom;
  for (double g : steps())
    if (g >= want) return g;
  return steps().back();
}

// Rounds away the error of multiplying step by index, so 0.2 * 3 reads 0.6. Whole multiples of
// 1000 are shortened, 2000 to 2K, while 0 and 1000 stay in full. Answers nothing for a value that
// is not finite or is too large.
std::optional<std::string> vxmRulerLabel(double v, double g) {
  if (!std::isfinite(v) || !std::isfinite(g)) return std::nullopt;
  double value;
  if (g >= 1) {
    value = std::round(v);
  } else {
    const double k = std::pow(10.0, decimals_of(g));
    value = std::round(v * k) / k;
  }
  // Tested after rounding because v * k can overflow; the bound also keeps the cast to long long
  // below in range.
  if (!std::isfinite(value) || std::fabs(value) > kMaxLabelValue) return std::nullopt;
  if (value == 0) value = 0;  // minus zero
  const bool whole = value == std::floor(value);
  if (whole) {
    const long long n = static_cast<long long>(value);
    if (n != 0 && n != 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "K";
    return std::to_string(n);
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// Made on the first call and kept for the life of the process, a null result included; drawTicks
// then draws ticks without labels.
gfx::TypefaceRef vxmRulerTypeface() {
  static const gfx::TypefaceRef face = []() -> gfx::TypefaceRef {
    auto mgr = vxmfont::WebKitCompatFontMgr::MakeDefault();
    if (!mgr) return nullptr;
    gfx::FontStyle style;
    style.weight = 600;
    return mgr->legacyMakeTypeface("sans-serif", style);
  }();
  return face;
}

// Drops runs that are empty, reversed or not finite, and numbers a run from its start when it
// gives no zero. Comparing after the sort means the same runs in another order usually count as no
// change, and false tells the caller so.
bool VXMRulerModel::setNumberingRuns(const std::vector<VXMRulerRunInput>& input) {
  std::vector<VXMRulerRun> runs;
  for (const VXMRulerRunInput& r : input) {
    const double zero = r.zero.value_or(r.from);
    if (!std::isfinite(r.from) || !std::isfinite(r.to) || !std::isfinite(zero)) continue;
    if (!(r.from < r.to)) continue;
    runs.push_back({r.from, r.to, zero});
  }
  std::stable_sort(runs.begin(), runs.end(),
                   [](const VXMRulerRun& a, const VXMRulerRun& b) { return a.from < b.from; });
  if (runs == runs_) return false;
  runs_ = std::move(runs);
  return true;
}

// Maps document values to view points as base + value * zoom, cut to 0 … length. Without runs the
// whole length is one run numbered from base; an unusable zoom, base or length gives an empty
// frame.
VXMRulerFrame VXMRulerModel::layout(double length) const {
  VXMRulerFrame frame;
  if (!std::isfinite(zoom) || !(zoom > 0) || !std::isfinite(length) || !(length > 0) || !std::isfinite(base))
    return frame;
  if (runs_.empty()) {
    frame.runs.push_back(layoutRun(base, 0, length));
    return frame;
  }
  // Gaps lie between neighbours in the sorted list, so the space before the first run and after
  // the last gets none. Runs that touch or overlap give b <= a and no gap.
  for (std::size_t i = 0; i + 1 < runs_.size(); ++i) {
    const double a = std::max(base + runs_[i].to * zoom, 0.0);
    const double b = std::min(base + runs_[i + 1].from * zoom, length);
    if (b > a) frame.gaps.push_back({a, b});
  }
  for (const VXMRulerRun& run : runs_) {
    const double lo = std::max(base + run.from * zoom, 0.0);
    const double hi = std::min(base + run.to * zoom, length);
    if (hi > lo) frame.runs.push_back(layoutRun(base + run.zero * zoom, lo, hi));
  }
  return frame;
}

VXMRulerRunMarks VXMRulerModel::layoutRun(double origin, double lo, double hi) const {
  VXMRulerRunMarks marks;
  marks.lo = lo;
  marks.hi = hi;
  marks.origin = origin;
  const double z = zoom;
  if (!(z > 0) || !std::isfinite(z) || !std::isfinite(origin) || !std::isfinite(lo) || !std::isfinite(hi))
    return marks;
  const double g = vxmRulerMajorStep(z);
  const double h = g * z;
  marks.step = g;

  // Starts one major early so that the minors and the label of a major lying before lo still reach
  // into the run. With origin 0, lo 0 and zoom 1 the step is 50 and u starts at -1, the major at
  // -50.
  double u = std::floor((lo - origin) / z / g) - 1;
  // Far from the origin the positions lose precision and may stop advancing;
  // a run never needs more majors than its length allows.
  const double maxMajors = std::ceil((hi - lo + 120) / h) + 4;
  for (double count = 0; count <= maxMajors; ++count, u += 1) {
    const double v = g * u;
    const double w = origin + v * z;
    // Written as a negation so that a NaN position ends the loop too.
    if (!(w <= hi + 60)) break;
    if (w >= lo - 60) {
      // Majors up to 60 points outside the run are kept for their labels. The half point is the
      // centre of a one-point tick, which drawTicks takes off again to get the rectangle's edge.
      marks.majors.push_back(static_cast<double>(static_cast<float>(w)) + 0.5);
      marks.majorValues.push_back(v);
      if (std::optional<std::string> label = vxmRulerLabel(v, g)) {
        if (horizontal) {
          marks.labels.push_back({std::move(*label), w + 2, 8});
        } else {
          marks.labels.push_back({std::move(*label), 1, w + 9});
        }
      }
    }
    for (int i = 1; i <= 9; ++i) {
      const double m = w + i * h / 10;
      if (m < lo - 1 || m > hi + 1) continue;
      // The second number is where the tick starts across the ruler; it runs from there to the
      // full thickness, so odd tenths, starting at 12, are shorter than even ones.
      marks.minors.push_back({static_cast<double>(static_cast<float>(m)) + 0.5, (i % 2) ? 12.0 : 10.0});
    }
  }
  return marks;
}

// Draws a label from a cached image, rendered once for each text, phase and direction. The face
// must not be null and s must be positive and finite, which drawTicks checks. A new scale or face
// empties the cache, since neither is part of the key.
void VXMRulerModel::drawLabel(gfx::Canvas* canvas, const VXMRulerLabel& label, const gfx::TypefaceRef& face,
                              double s) const {
  if (labelScale_ != s || labelFace_ != face || labelImages_.size() > kMaxLabelImages) {
    labelImages_.clear();
    labelScale_ = s;
    labelFace_ = face;
  }
  // The label's origin in device pixels: a whole pixel and a quarter-pixel phase.
  const double X = label.x * s, Y = label.y * s;
  double fx = std::floor(X), fy = std::floor(Y);
  int px = static_cast<int>(std::lround((X - fx) * 4)), py = static_cast<int>(std::lround((Y - fy) * 4));
  // A fraction that rounds up to four quarters moves to the next pixel: 10.9 gives 3.6, rounded to
  // 4, so pixel 11 at phase 0.
  if (px == 4) fx += 1, px = 0;
  if (py == 4) fy += 1, py = 0;
  std::string key = label.text;
  key.push_back(static_cast<char>('0' + px));
  key.push_back(static_cast<char>('0' + py));
  key.push_back(horizontal ? 'h' : 'v');
  auto it = labelImages_.find(key);
  if (it == labelImages_.end()) {
    // The label drawn once, in device pixels, at its phase.
    gfx::GlyphRun run;
    run.typeface = face;
    run.size = kLabelSize;
    // Laid out in points with the phase divided by s, then scaled, so the origin lands px / 4 of a
    // device pixel in. The size is scaled after that, matching the positions to the glyphs.
    add_label(run, VXMRulerLabel{label.text, px / 4.0 / s, py / 4.0 / s}, horizontal);
    for (gfx::Point& p : run.positions) p = {p.x * s, p.y * s};
    run.size = kLabelSize * s;
    const gfx::Rect b = gfx::glyphRunPath(run).bounds();
    LabelImage entry;
    if (!b.isEmpty() && b.isFinite()) {
      // The spare pixel on each side leaves room for antialiased edges.
      entry.left = std::floor(b.left) - 1;
      entry.top = std::floor(b.top) - 1;
      const int w = static_cast<int>(std::ceil(b.right) - entry.left) + 1;
      const int h = static_cast<int>(std::ceil(b.bottom) - entry.top) + 1;
      if (auto surface = gfx::Surface::MakeRaster(w, h)) {
        gfx::Canvas* c = surface->getCanvas();
        c->clear(0);
        c->translate(-entry.left, -entry.top);
        gfx::Paint text(kTickColor);
        text.setAntiAlias(true);
        c->drawGlyphRun(run, text);
        entry.image = surface->makeImageSnapshot();
      }
    }
    // Stored even without an image, so a label with no outline or no surface is not tried again
    // until the cache is emptied.
    it = labelImages_.emplace(std::move(key), std::move(entry)).first;
  }
  const LabelImage& e = it->second;
  if (!e.image) return;
  // Dividing by s puts the rectangle in points; under a canvas scaled by s, each image pixel
  // covers one device pixel.
  const gfx::Rect dst = gfx::Rect::XYWH((fx + e.left) / s, (fy + e.top) / s, e.image->width() / s, e.image->height() / s);
  canvas->drawImageRect(e.image, dst, gfx::SamplingOptions());
}

void VXMRulerModel::drawTicks(gfx::Canvas* canvas, double length, const gfx::TypefaceRef& face,
                              double deviceScale) const {
  if (!canvas) return;
  const VXMRulerFrame frame = layout(length);
  const double T = kVXMRulerThickness;
  const auto across = [&](double a, double b) {
    return horizontal ? gfx::Rect::LTRB(a, 0, b, T) : gfx::Rect::LTRB(0, a, T, b);
  };
  gfx::Paint gap(kGapColor);
  gap.setAntiAlias(false);
  for (const auto& [a, b] : frame.gaps) canvas->drawRect(across(a, b), gap);

  gfx::Paint fill(kTickColor);
  fill.setAntiAlias(false);
  // Marks reach past a run's ends, so with numbering runs the clip keeps them out of the gaps and
  // the neighbouring runs.
  const bool clipped = !runs_.empty();
  // Each run's ticks are one path of rectangles.
  for (const VXMRulerRunMarks& run : frame.runs) {
    if (clipped) {
      canvas->save();
      canvas->clipRect(across(run.lo, run.hi), false);
    }
    // A tick is a 1-point line centred on its position: filled as a
    // rectangle, which draws the same pixels as the butt-capped stroke and
    // costs far less.
    gfx::Path ticks;
    const auto line = [&](double along, double from, double to) {
      const double a = along - 0.5, lo = std::min(from, to), hi = std::max(from, to);
      ticks.addRect(horizontal ? gfx::Rect::LTRB(a, lo, a + 1, hi) : gfx::Rect::LTRB(lo, a, hi, a + 1));
    };
    for (double p : run.majors) line(p, 0, T);
    for (const auto& [q, inner] : run.minors) line(q, inner, T);
    canvas->drawPath(ticks, fill);
    if (face && deviceScale > 0 && std::isfinite(deviceScale)) {
      for (const VXMRulerLabel& l : run.labels) drawLabel(canvas, l, face, deviceScale);
    }
    if (clipped) canvas->restore();
  }
}

// Any kind other than "h" gives a vertical guide.
void VXMGhostModel::showGuide(const std::string& kind, gfx::Point at, gfx::Rect span) {
  active_ = true;
  cross_ = false;
  horizontal_ = kind == "h";
  point_ = at;
  span_ = span;
}

void VXMGhostModel::showCross(gfx::Point at, gfx::Rect span) {
  active_ = true;
  cross_ = true;
  horizontal_ = false;
  point_ = at;
  span_ = span;
}

// Answers whether something was showing, so a second call in a row returns false.
bool VXMGhostModel::hide() {
  if (!active_) return false;
  active_ = false;
  cross_ = false;
  return true;
}

void VXMGhostModel::draw(gfx::Canvas* canvas) const {
  if (!canvas || !active_ || !point_.isFinite() || !span_.isFinite()) return;
  const gfx::Paint p = line_paint(kGhostColor);
  if (cross_ || horizontal_) {
    // A one-point line centred on a half coordinate fills one whole row at scale 1: 10.3 becomes
    // 10.5 and covers 10 to 11.
    const double y = std::round(point_.y) + 0.5;
    canvas->drawLine({span_.left, y}, {span_.right, y}, p);
  }
  if (cross_ || !horizontal_) {
    const double x = std::round(point_.x) + 0.5;
    canvas->drawLine({x, span_.top}, {x, span_.bottom}, p);
  }
}
