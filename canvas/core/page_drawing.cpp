/*
 * Maps world-unit page geometry through M and paints it as device-pixel rectangles, paths and
 * glyph runs. Sizes such as strip widths and dash lengths are multiples of bs applied after the
 * mapping, so they stay constant while the document zooms. Separators take two steps:
 * vxm_separator_bands derives the bands from the model's rows, then vxmDrawSpreadSeparators paints
 * those that meet the device rectangle. Both margin overloads build their outline with the same
 * two helpers, and the caller's VXMPageMarginDash is the one piece of state carried from call to
 * call.
 */
#include "canvas/core/page_drawing.h"

#include <algorithm>
#include <cmath>

#include "canvas/core/chrome.h"
#include "canvas/core/page_chrome.h"
#include "gfx/canvas.h"
#include "gfx/glyph_run.h"
#include "gfx/path_effects.h"
#include "gfx/stroke.h"

namespace {

gfx::Paint pageChromeFill(uint32_t colour) { return gfx::Paint(colour); }

gfx::Paint pageChromeStroke(uint32_t colour, double width) {
  gfx::Paint p(colour);
  p.setStroke(true);
  p.setStrokeWidth(width);
  // Without anti-aliasing the thin lines keep hard edges instead of blending over neighbouring
  // pixels.
  p.setAntiAlias(false);
  return p;
}

gfx::Rect pageChromeDeviceRect(const gfx::Matrix& M, const gfx::Rect& world) { return M.mapRect(world); }

// The path stroked with dashes (the plain path when dashing fails).
void pageChromeDrawDashed(gfx::Canvas* canvas, const gfx::Path& path, const gfx::Paint& paint,
                          const std::vector<double>& intervals) {
  gfx::Path dashed;
  gfx::StrokeRec rec = gfx::StrokeRec::Stroke(paint.strokeStyle());
  auto dash = gfx::makeDashPathEffect(intervals, 0);
  // The condition groups as (dash && filterPath), so a null effect short-circuits and dashed is
  // used only once filterPath has succeeded.
  canvas->drawPath(dash && dash->filterPath(path, &dashed, &rec) ? dashed : path, paint);
}

}  // namespace

std::vector<double> vxm_grid_line_positions(double origin, double spacing, double lo, double hi) {
  std::vector<double> out;
  // Written as a negation so that a NaN spacing is refused along with zero and negative ones.
  if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(origin) || !std::isfinite(lo) ||
      !std::isfinite(hi) || hi < lo)
    return out;
  // Lines are numbered by k from the origin. With origin 5, spacing 10, lo 0 and hi 34.5, first is
  // 0 and last is floor(30 / 10) = 3, giving 5, 15, 25 and 35; the last sits on the half-pixel
  // allowance past hi.
  const double first = std::ceil((lo - origin) / spacing);
  const double last = std::floor((hi + 0.5 - origin) / spacing);
  // The range holds last - first + 1 lines, so exactly kVXMMaxGridLines still pass; one more gives
  // an empty list, not a shortened one.
  if (!(last >= first) || last - first >= double(kVXMMaxGridLines)) return out;
  // Multiplying by k, rather than adding spacing to the previous position, keeps rounding errors
  // from building up along the range.
  for (double k = first; k <= last; k += 1) out.push_back(origin + k * spacing);
  return out;
}

std::vector<VXMDeviceBand> vxm_separator_bands(const VXMPageModel& model, const std::vector<size_t>& separators,
                                               const gfx::Matrix& M, double bs) {
  std::vector<VXMDeviceBand> out;
  if (model.spreadRects.size() < 2 || model.spreadRows.size() < 2) return out;
  for (size_t q : separators) {
    // The last row has no row below it to form a gap with, and an index past the rows is dropped
    // the same way.
    if (q + 1 >= model.spreadRows.size()) continue;
    const VXMSpreadRect& upper = model.spreadRows[q];
    const VXMSpreadRect& lower = model.spreadRows[q + 1];
    double top = M.mapPoint({upper.x, upper.y + upper.h}).y;
    double bottom = M.mapPoint({lower.x, lower.y}).y;
    // Rows that overlap give a bottom above the top; the swap turns the overlap itself into the
    // band.
    if (bottom < top) std::swap(top, bottom);
    // With bs 2, a gap from 100 to 104 is under 8 pixels, so it grows about its middle 102 to
    // 98..106.
    if (bottom - top < 4 * bs) {
      const double mid = (top + bottom) / 2;
      top = mid - 2 * bs, bottom = mid + 2 * bs;
    }
    if (std::isfinite(top) && std::isfinite(bottom)) out.push_back({top, bottom});
  }
  return out;
}

void vxmDrawSpreadSeparators(gfx::Canvas* canvas, const std::vector<VXMDeviceBand>& bands, const gfx::Rect& device,
                             double bs) {
  for (const VXMDeviceBand& b : bands) {
    if (b.top >= device.bottom || b.bottom <= device.top) continue;
    // The fill goes first because the two darker edge lines lie inside the band and would be
    // covered by it.
    canvas->drawRect(gfx::Rect::LTRB(device.left, b.top, device.right, b.bottom), pageChromeFill(0xFFE6E6E6));
    canvas->drawRect(gfx::Rect::LTRB(device.left, b.top, device.right, b.top + bs), pageChromeFill(0xFFC8C8C8));
    canvas->drawRect(gfx::Rect::LTRB(device.left, b.bottom - bs, device.right, b.bottom), pageChromeFill(0xFFC8C8C8));
  }
}

void vxmDrawTransparencyChecker(gfx::Canvas* canvas, const gfx::Matrix& M, double bs, const gfx::Rect& device) {
  // A cell under one pixel, or a NaN one, draws nothing, which also bounds how many cells the
  // loops add.
  const double cell = 8 * bs;
  if (!(cell >= 1) || device.isEmpty() || !device.isFinite() || !std::isfinite(M.e) || !std::isfinite(M.f)) return;
  // Start at or left of (above) the area, on the pattern's phase.
  const double x0 = std::fmod(M.e, 2 * cell), y0 = std::fmod(M.f, 2 * cell);
  // Stepping back by whole pairs of cells keeps row and column parity tied to M, so colours do not
  // flip while scrolling. With cell 8, M.e 20 and device.left 0, x0 is 4 and the start is 4 - 16 =
  // -12.
  const double startX = x0 + std::floor((device.left - x0) / (2 * cell)) * 2 * cell;
  const double startY = y0 + std::floor((device.top - y0) / (2 * cell)) * 2 * cell;
  gfx::Path cells;
  int row = 0;
  for (double y = startY; y < device.bottom; y += cell, ++row) {
    int col = 0;
    for (double x = startX; x < device.right; x += cell, ++col)
      if ((row + col) % 2 == 0) cells.addRect(gfx::Rect::XYWH(x, y, cell, cell));
  }
  // The odd cells are left unpainted, so what is already on the canvas shows through them.
  canvas->drawPath(cells, pageChromeFill(0xFFCCCCCC));
}

void vxmDrawPageShadows(gfx::Canvas* canvas, const std::vector<gfx::Rect>& pages, const gfx::Matrix& M, double bs) {
  for (const gfx::Rect& page : pages) {
    const gfx::Rect r = pageChromeDeviceRect(M, page);
    if (r.isEmpty() || !r.isFinite()) continue;
    // This strip and the one below both cover the bottom right corner square; the colour is
    // opaque, so the overlap does not show.
    canvas->drawRect(gfx::Rect::LTRB(r.right, r.top + 2 * bs, r.right + 2 * bs, r.bottom + 2 * bs),
                     pageChromeFill(0xFFD4D4D4));
    canvas->drawRect(gfx::Rect::LTRB(r.left + 2 * bs, r.bottom, r.right + 2 * bs, r.bottom + 2 * bs),
                     pageChromeFill(0xFFD4D4D4));
  }
}

void vxmDrawGrid(gfx::Canvas* canvas, const gfx::Rect& document, const VXMGridOptions& grid, const gfx::Matrix& M,
                 double bs, const gfx::Rect& device) {
  const double step = grid.step > 0 && std::isfinite(grid.step) ? grid.step : 10;
  // The horizontal scale stands for both axes, so the grid relies on M scaling x and y alike.
  const double s = M.a * step;
  if (!(s >= 2) || s > 1e6) return;
  gfx::Rect r = pageChromeDeviceRect(M, document);
  if (r.isEmpty() || !r.isFinite()) return;
  const double margin = grid.originMargin && grid.margin > 0 && std::isfinite(grid.margin) ? grid.margin : 0;
  // The origin comes from the document's corner, not from the visible part, so lines keep their
  // place whichever tile is being drawn.
  const gfx::Point origin = M.mapPoint({document.left + margin, document.top + margin});
  // Saved before intersect narrows r: the clip needs the whole document, while the lines span just
  // the visible part. The clip also cuts a line that the half-pixel allowance puts past the
  // document's edge.
  const gfx::Rect docDevice = r;
  if (!r.intersect(device)) return;
  canvas->save();
  canvas->clipRect(docDevice, false);
  auto lines = [&](double spacing, bool vertical, const gfx::Paint& paint) {
    gfx::Path path;
    if (vertical) {
      for (double x : vxm_grid_line_positions(origin.x, spacing, r.left, r.right)) {
        path.moveTo({x, r.top});
        path.lineTo({x, r.bottom});
      }
    } else {
      for (double y : vxm_grid_line_positions(origin.y, spacing, r.top, r.bottom)) {
        path.moveTo({r.left, y});
        path.lineTo({r.right, y});
      }
    }
    canvas->drawPath(path, paint);
  };
  // The accent's own alpha is cleared so that each paint can set its own.
  const uint32_t accent = kVXMChromeAccent & 0x00FFFFFF;
  const gfx::Paint minor = pageChromeStroke(0x26000000u | accent, bs);  // 38/255
  const gfx::Paint major = pageChromeStroke(0x59000000u | accent, bs);  // 89/255
  // Minor lines go first so the major ones land on top where they coincide. Each axis drops its
  // minor lines when they would be under 2 pixels apart: with s 40, 4 subdivisions give 10 pixels
  // and are drawn, 25 give 1.6 and are not.
  if (grid.subdivX > 1 && s / grid.subdivX >= 2) lines(s / grid.subdivX, true, minor);
  if (grid.subdivY >= 2 && s / grid.subdivY >= 2) lines(s / grid.subdivY, false, minor);
  lines(s, true, major);
  lines(s, false, major);
  canvas->restore();
}

void vxmDrawPageBorders(gfx::Canvas* canvas, const std::vector<gfx::Rect>& pages, const gfx::Matrix& M, double bs) {
  const gfx::Paint paint = pageChromeStroke(0xFF000000, bs);
  for (const gfx::Rect& page : pages) {
    const gfx::Rect r = pageChromeDeviceRect(M, page);
    // Unlike the shadows, an empty rectangle is still passed on; only a non-finite one is skipped.
    if (r.isFinite()) canvas->drawRect(r, paint);
  }
}

namespace {

// The margin's rectangle and its column lines (strictly inside it) in device pixels.
bool pageMarginDevice(const gfx::Rect& margin, const std::vector<double>& columnsX, const gfx::Matrix& M,
                      gfx::Rect* r, std::vector<double>* columns) {
  *r = pageChromeDeviceRect(M, margin);
  // On false the columns are not filled in, so both callers return without drawing.
  if (!r->isFinite() || r->isEmpty()) return false;
  columns->clear();
  for (double x : columnsX)
    if (x > margin.left && x < margin.right) columns->push_back(M.mapPoint({x, margin.top}).x);
  return true;
}

// Outline and columns share one path, so a single dash pass and a single draw cover them.
gfx::Path pageMarginPath(const gfx::Rect& r, const std::vector<double>& columns) {
  gfx::Path path;
  path.addRect(r);
  for (double dx : columns) {
    path.moveTo({dx, r.top});
    path.lineTo({dx, r.bottom});
  }
  return path;
}

}  // namespace

void vxmDrawPageMargin(gfx::Canvas* canvas, const gfx::Rect& margin, const std::vector<double>& columnsX,
                       const gfx::Matrix& M, double bs) {
  gfx::Rect r;
  std::vector<double> columns;
  if (!pageMarginDevice(margin, columnsX, M, &r, &columns)) return;
  pageChromeDrawDashed(canvas, pageMarginPath(r, columns), pageChromeStroke(0xFF000000, bs), {bs, 3 * bs});
}

void vxmDrawPageMargin(gfx::Canvas* canvas, const gfx::Rect& margin, const std::vector<double>& columnsX,
                       const gfx::Matrix& M, double bs, const gfx::Rect& device, VXMPageMarginDash* kept) {
  // The kept dashes are culled against device in device pixels, which matches what is drawn only
  // under an identity matrix.
  if (!kept || !canvas->getTotalMatrix().isIdentity()) return vxmDrawPageMargin(canvas, margin, columnsX, M, bs);
  gfx::Rect r;
  std::vector<double> columns;
  if (!pageMarginDevice(margin, columnsX, M, &r, &columns)) return;
  const gfx::Paint paint = pageChromeStroke(0xFF000000, bs);
  const bool culled = gfx::strokeCullingEnabled();
  VXMPageMarginDash& K = *kept;
  // The key holds every input that shapes the path, compared exactly, so a pan that moves the
  // margin's rectangle rebuilds it. Anything new that affects the dashes must be added here and
  // stored below.
  if (!(K.valid && K.rect == r && K.columns == columns && K.bs == bs && K.device == device && K.culled == culled)) {
    const gfx::Path path = pageMarginPath(r, columns);
    gfx::Path dashed;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(paint.strokeStyle());
    auto dash = gfx::makeDashPathEffect({bs, 3 * bs}, 0);
    K.path = dash && dash->filterPath(path, &dashed, &rec) ? std::move(dashed) : path;
    gfx::Path shown;
    // When culling is off or returns false, K.path keeps the full set of dashes.
    if (culled && gfx::cullStrokeToClip(K.path, gfx::Matrix(), device, paint.strokeStyle(), &shown))
      K.path = std::move(shown);
    // The columns can be moved away now because the path has already been built from them.
    K.rect = r, K.columns = std::move(columns), K.bs = bs, K.device = device, K.culled = culled;
    K.valid = true;
  }
  canvas->drawPath(K.path, paint);
}

void vxmDrawPageLabel(gfx::Canvas* canvas, const gfx::Rect& page, const std::string& text,
                      const gfx::TypefaceRef& face, const gfx::Matrix& M, double bs, const gfx::Rect& device) {
  if (!face || text.empty()) return;
  const gfx::Rect r = pageChromeDeviceRect(M, page);
  if (!r.isFinite() || r.width() < 48 * bs) return;
  const double size = 11 * bs;
  // The metric is negative above the baseline; negating it gives a height to add downwards.
  const double ascent = -face->metrics(size).ascent;
  const double baseline = r.bottom + 6 * bs + ascent;
  // The horizontal test uses the page's extent because the text has not been measured yet.
  if (baseline < device.top || baseline - ascent > device.bottom || r.right < device.left || r.left > device.right)
    return;
  gfx::GlyphRun run;
  run.typeface = face;
  run.size = size;
  const std::vector<uint16_t> glyphs = face->textToGlyphs(text);
  std::vector<double> advances(glyphs.size());
  face->glyphAdvances(glyphs.data(), int(glyphs.size()), size, advances.data());
  double width = 0;
  for (double a : advances) width += a;
  // For a page from 100 to 300 and advances totalling 60, the pen starts at 200 - 30 = 170.
  double pen = (r.left + r.right) / 2 - width / 2;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    run.glyphs.push_back(glyphs[i]);
    run.positions.push_back({pen, baseline});
    pen += advances[i];
  }
  gfx::Paint paint(0xFF6E6E6E);
  paint.setAntiAlias(true);
  canvas->drawGlyphRun(run, paint);
}
