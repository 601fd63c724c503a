// The text pencil on the canvas: while a stroke is drawn, the part of the
// pencil's phrase that fits its length is drawn along it; on release a path
// is fitted through the stroke and the slice that fits it is handed to the
// document controller (onNativeTextPencilStroke), which makes the text on
// that path. With auto advance the next stroke goes on where this one
// stopped. Sizes and colours may follow the drawing speed.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/core/pdf_text_box.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/path_data.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_path.h"
#include "scene/text/text_pencil.h"

namespace {

// A string of nothing but spaces, tabs and line ends gives an empty string, so callers can test
// the result with empty() to pick a fallback colour.
std::string text_pencil_trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Zoom is used both as a factor and as a divisor, so zero, a negative value or NaN (for which z >
// 0 is false) becomes 1.
double text_pencil_zoom(double z) { return z > 0 ? z : 1; }

}  // namespace

// Measuring, the preview and the commit all take their font from here, so the widths that choose
// the slice belong to the font that is drawn and reported. An empty family or a size that is not
// positive falls back to the defaults.
svgscene::TextFont VXMSkiaView::textPencilFont() const {
  svgscene::TextFont font;
  font.familyList = textPencilFontFamily.empty() ? std::string("Helvetica") : textPencilFontFamily;
  font.size = textPencilFontSize > 0 ? textPencilFontSize : 24;
  return font;
}

// The cursor and the cached arrays index into the old text, so a real change resets them together.
// Setting the same text again keeps the place reached by auto advance.
void VXMSkiaView::setTextPencilText(const std::string& text) {
  if (text == textPencilText) return;
  textPencilText = text;
  resetTextPencilCursor();
  textTools_.pencilKey.clear();
  textTools_.pencilAdvances.clear();
  textTools_.pencilBoundaries.clear();
}

// A changed start also moves the cursor there. An unchanged one returns early and leaves the
// cursor where the last stroke put it.
void VXMSkiaView::setTextPencilStart(int64_t start) {
  start = std::max<int64_t>(start, 0);
  if (start == textPencilStart) return;
  textPencilStart = start;
  textPencilCursor = start;
}

// Measures the phrase once and reuses the result until text, family or size changes. On false the
// cached arrays must not be used, as they may be empty or belong to another key.
bool VXMSkiaView::textPencilEnsureMetrics() {
  if (textPencilText.empty()) return false;
  const svgscene::TextFont font = textPencilFont();
  char size[64];
  std::snprintf(size, sizeof size, "%.6f", font.size);
  // The separator keeps the fields apart: text "ab" with family "c" must not give the same key as
  // text "a" with family "bc".
  const std::string key = textPencilText + '\x1f' + font.familyList + '\x1f' + size;
  if (key == textTools_.pencilKey && !textTools_.pencilAdvances.empty()) return true;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine || !engine->usable()) return false;
  const svgscene::TextMeasure m = engine->measure(textPencilText, font);
  // A measurement without clusters leaves the older arrays and key in place; the key comparison in
  // the return below then rejects them.
  if (!m.clusters.empty()) {
    textTools_.pencilAdvances = svgscene::cluster_widths(m);
    textTools_.pencilBoundaries = svgscene::grapheme_offsets(m);
    textTools_.pencilKey = key;
  }
  // Boundaries are the edges of the clusters, so there is one more of them than of widths: 3
  // clusters need 4 offsets.
  return !textTools_.pencilAdvances.empty() &&
         textTools_.pencilBoundaries.size() == textTools_.pencilAdvances.size() + 1 && textTools_.pencilKey == key;
}

std::string VXMSkiaView::textPencilFillToken() const { return text_pencil_trimmed(textPencilFillHex); }

uint32_t VXMSkiaView::textPencilPreviewColor() const { return parse_hex_argb(textPencilFillToken(), 0xFF000000u); }

// Builds running distance and speed per captured point, with both arrays the same length.
// Distances stay in the units of the points, while speeds are multiplied by zoom. Without a speed
// option or two timed points the default profile comes back.
svgscene::TextPencilSpeed VXMSkiaView::textPencilSpeedProfileForZoom(double zoom) const {
  svgscene::TextPencilSpeed p;
  const size_t n = std::min(pencilPts.size(), pencilTimes.size());
  if (!(textPencilSizeBySpeed || textPencilColorBySpeed) || n < 2) return p;
  const double z = text_pencil_zoom(zoom);
  p.distances.assign(1, 0);
  p.speeds.assign(1, 0);
  double last = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double len = std::hypot(pencilPts[i + 1].x - pencilPts[i].x, pencilPts[i + 1].y - pencilPts[i].y);
    const double dt = pencilTimes[i + 1] - pencilTimes[i];
    // Two points with the same or a backward time repeat the last speed instead of dividing by
    // zero. With zoom 2, a step of 10 in a time of 0.1 gives 2 * 10 / 0.1 = 200.
    if (dt > 0) last = z * len / dt;
    p.distances.push_back(p.distances.back() + len);
    p.speeds.push_back(last);
  }
  // Entry 0 was only a placeholder, so the first point takes the speed of the first segment. The
  // check for n < 2 above guarantees that entry 1 exists.
  p.speeds[0] = p.speeds[1];
  p.sizeBySpeed = textPencilSizeBySpeed;
  p.speedRef = textPencilSpeedRef > 0 ? textPencilSpeedRef : 400;
  p.minScale = textPencilSpeedMinScale > 0 ? textPencilSpeedMinScale : 0.6;
  // The upper scale never falls below the lower one: a minimum of 0.6 with a maximum of 0.5 gives
  // 0.6 for both.
  p.maxScale = textPencilSpeedMaxScale >= p.minScale ? textPencilSpeedMaxScale : p.minScale;
  p.colorBySpeed = textPencilColorBySpeed;
  if (p.colorBySpeed) {
    p.slowColor = text_pencil_trimmed(textPencilSlowColorHex);
    if (p.slowColor.empty()) p.slowColor = textPencilFillToken();
    if (p.slowColor.empty()) p.slowColor = "#000000";
    p.fastColor = text_pencil_trimmed(textPencilFastColorHex);
    if (p.fastColor.empty()) p.fastColor = "#FF3B30";
  }
  return p;
}

// Chooses the part of the phrase for a stroke of this length, for both preview and commit. It does
// not move the cursor; only a completed commit does. The negated test also turns away a NaN
// length.
bool VXMSkiaView::textPencilSliceForLength(double length, double zoom, svgscene::TextPencilSlice* out) {
  if (!(length > 0) || !out || !textPencilEnsureMetrics()) return false;
  svgscene::TextPencilOptions o;
  o.perWord = textPencilPerWord;
  o.spread = textPencilNaturalSpacing;
  const int64_t start = std::max<int64_t>(textPencilStart, 0);
  // Clamped before the cast, since a larger 64-bit value would wrap round to a small index.
  o.startIndex = uint32_t(std::min<int64_t>(start, UINT32_MAX));
  o.speed = textPencilSpeedProfileForZoom(zoom);
  // With auto advance the slice begins at the cursor; without it each stroke begins again at the
  // fixed start.
  const int64_t first = textPencilAutoAdvance ? std::max<int64_t>(textPencilCursor, 0) : start;
  *out = svgscene::text_pencil_slice(textPencilText, textTools_.pencilAdvances, textTools_.pencilBoundaries,
                                     uint32_t(std::min<int64_t>(first, UINT32_MAX)), o, length);
  return out->count > 0 && !out->text.empty();
}

// Sums the straight segments between raw points. The commit measures the fitted path instead, so
// the slice on release can differ slightly from the last preview.
double VXMSkiaView::textPencilCaptureLength() const {
  double len = 0;
  for (size_t i = 1; i < pencilPts.size(); ++i)
    len += std::hypot(pencilPts[i].x - pencilPts[i - 1].x, pencilPts[i].y - pencilPts[i - 1].y);
  return len;
}

// The slice is chosen by the unmapped stroke length, in the units of the font size, but the text
// is laid on a path of mapped points. Font size and letter spacing therefore have to be scaled
// here.
void VXMSkiaView::drawTextPencilPreview(gfx::Canvas* canvas, const gfx::Matrix& M, double) {
  if (pencilPts.size() < 2) return;
  const double z = M.a != 0 ? std::fabs(M.a) : 1;
  svgscene::TextPencilSlice slice;
  if (!textPencilSliceForLength(textPencilCaptureLength(), z, &slice)) return;
  svgscene::PathData path;
  for (size_t i = 0; i < pencilPts.size(); ++i) {
    const gfx::Point d = M.mapPoint(pencilPts[i]);
    path.cmds.push_back(svgscene::point_command(i ? svgscene::PathOp::L : svgscene::PathOp::M, {d.x, d.y}));
  }
  const svgscene::TextPathGeom geom = svgscene::TextPathGeom::from_path_data(path, 0.05);
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!(geom.length > 0) || !engine) return;
  const uint32_t colour = textPencilPreviewColor();
  svgscene::TextChunk chunk;
  for (const svgscene::vxm_text_run& r : slice.runs) {
    if (r.text.empty()) continue;
    svgscene::TextRun run;
    run.text = r.text;
    run.font = textPencilFont();
    // Size 24 at zoom 2 with a run scale of 1.5 is drawn at 24 * 2 * 1.5 = 72. A run scale that is
    // not positive counts as 1.
    run.font.size *= z * (r.scale > 0 ? r.scale : 1);
    run.font.letterSpacing = z * slice.letterSpacing;
    run.hasFill = true;
    run.fill = gfx::Paint(r.fill.empty() ? colour : parse_hex_argb(text_pencil_trimmed(r.fill), colour));
    run.fill.setAntiAlias(true);
    chunk.runs.push_back(std::move(run));
  }
  if (chunk.runs.empty()) return;
  engine->layout_on_path(canvas, chunk, geom, svgscene::TextPathOpts(), nullptr, nullptr, false);
}

// Each step can give up without a callback, and the cursor moves only at the very end, so a stroke
// that yields no path or no text uses up none of the phrase.
void VXMSkiaView::textPencilCommitStrokeWithZoom(double zoom) {
  if (pencilPts.size() < 2 || !onNativeTextPencilStroke) return;
  const double z = text_pencil_zoom(zoom);
  // A stroke drawn mostly leftwards lays the text left to right all the same.
  const gfx::Point first = pencilPts.front(), last = pencilPts.back();
  // From (100, 0) to (20, 30) the stroke goes 80 left and 30 down and is reversed; from (20, 0) to
  // (10, 50) it is mostly vertical and stays.
  if (last.x < first.x && std::fabs(last.x - first.x) > std::fabs(last.y - first.y)) {
    std::reverse(pencilPts.begin(), pencilPts.end());
    if (pencilTimes.size() == pencilPts.size()) {
      // The times are mirrored as well as reversed, so they still rise and each interval stays
      // with its segment: 0, 1, 3 becomes 0, 2, 3. Falling times would make each dt negative and
      // leave the speed profile at zero.
      const double T = pencilTimes.back();
      std::vector<double> times;
      times.reserve(pencilTimes.size());
      for (auto it = pencilTimes.rbegin(); it != pencilTimes.rend(); ++it) times.push_back(T - *it);
      pencilTimes = std::move(times);
    }
  }
  std::vector<svgscene::Point> pts;
  pts.reserve(pencilPts.size());
  for (const gfx::Point& p : pencilPts) pts.push_back({p.x, p.y});
  // Dividing by zoom keeps the fitting value constant on screen: at zoom 2 it is 1.25 in the
  // stroke's units.
  const std::string d = svgscene::fitted_path_d(pts, 2.5 / z);
  if (d.empty()) return;
  const svgscene::TextPathGeom geom = svgscene::TextPathGeom::from_path_data(svgscene::parse_path(d), 0.05);
  if (!(geom.length > 0)) return;
  svgscene::TextPencilSlice slice;
  if (!textPencilSliceForLength(geom.length, z, &slice) || slice.text.empty()) return;
  std::vector<std::string> texts, fills;
  std::vector<double> scales;
  for (const svgscene::vxm_text_run& r : slice.runs) {
    // An empty run is skipped before any of the three lists grows, so texts, scales and fills keep
    // matching indexes.
    if (r.text.empty()) continue;
    texts.push_back(r.text);
    scales.push_back(r.scale);
    fills.push_back(r.fill);
  }
  const svgscene::TextFont font = textPencilFont();
  onNativeTextPencilStroke(d, slice.text, texts, scales, fills, font.familyList, textPencilFillToken(), font.size,
                           slice.letterSpacing);
  // Written after the callback, so with auto advance this value replaces any cursor set during it.
  if (textPencilAutoAdvance) textPencilCursor = slice.next;
}
