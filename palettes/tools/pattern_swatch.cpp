/*
 * Paints a pattern's picture from the plan that patternSwatchPlan computes for the area. A
 * built-in fill is drawn ink by ink in each repeated cell, scaled from the preset's tile. A
 * classic kind is gathered into one path that is filled or stroked once. The cell painter adds a
 * checkerboard, rounded clip and outline around the same swatch, and the widget paints it over its
 * whole rectangle.
 */
#include "palettes/tools/pattern_swatch.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <variant>

#include "palettes/gradient/gradient_stop_bar.h"
#include "palettes/patterns/pattern_fills.h"
#include "palettes/tools/pattern_swatch_plan.h"

namespace vxm::palettes {

namespace {

// Close carries no point, so the point index moves on only for the other verbs. Each of those
// takes exactly one point and anything but Move becomes a line, so the path must consist of moves,
// lines and closes.
QPainterPath pattern_swatch_path(const gfx::Path& path) {
  QPainterPath out;
  size_t pt = 0;
  for (gfx::Verb v : path.verbs()) {
    if (v == gfx::Verb::Close) {
      out.closeSubpath();
      continue;
    }
    const gfx::Point p = path.points()[pt++];
    if (v == gfx::Verb::Move)
      out.moveTo(p.x, p.y);
    else
      out.lineTo(p.x, p.y);
  }
  return out;
}

// The tone picks the colour and the kind picks the shape. Coordinates and line widths are in the
// preset's tile units; the caller's scale brings them to the cell.
void pattern_swatch_ink(QPainter& p, const VXMPatternFills::Ink& ink, const VXMPatternSwatchStyle& style) {
  namespace pf = VXMPatternFills;
  QColor colour = style.color;
  if (const auto* shade = std::get_if<pf::Shade>(&ink.tone)) {
    // NaN is tested first because clamp would let it through. The shade multiplies the colour's
    // own alpha: 0.8 with a shade of 0.5 gives 0.4.
    const double a = std::isnan(shade->opacity) ? 0 : std::clamp(shade->opacity, 0.0, 1.0);
    colour.setAlphaF(float(colour.alphaF() * a));
  } else if (std::holds_alternative<pf::PaperTone>(ink.tone)) {
    colour = style.paper;
  }
  if (const auto* r = std::get_if<pf::Rect>(&ink.kind)) {
    p.fillRect(QRectF(r->x, r->y, r->w, r->h), colour);
  } else if (const auto* c = std::get_if<pf::Circle>(&ink.kind)) {
    QPainterPath e;
    e.addEllipse(QRectF(c->cx - c->r, c->cy - c->r, 2 * c->r, 2 * c->r));
    p.fillPath(e, colour);
  } else if (const auto* s = std::get_if<pf::Stroke>(&ink.kind)) {
    p.strokePath(pattern_swatch_path(pf::previewPath(s->d)), QPen(colour, s->width));
  } else if (const auto* f = std::get_if<pf::FillStroke>(&ink.kind)) {
    const QPainterPath path = pattern_swatch_path(pf::previewPath(f->d));
    p.fillPath(path, colour);
    p.strokePath(path, QPen(colour, f->width));
  }
}

}  // namespace

void paintPatternSwatch(QPainter& p, const QRectF& area, const VXMPatternSwatchStyle& style) {
  p.save();
  // The plan's coordinates start at (0, 0), so the origin moves to the area's corner. Cells and
  // diagonals may reach past the area, and the caller's clip or the widget's edge cuts them.
  p.translate(area.topLeft());
  p.setRenderHint(QPainter::Antialiasing);
  const double w = area.width(), h = area.height();
  p.fillRect(QRectF(0, 0, w, h), style.background);
  const VXMSwatchPlan plan = patternSwatchPlan(style.type, w, h, style.tile);
  if (plan.preset) {
    for (const gfx::Point& cell : plan.cells) {
      p.save();
      // Set before the translate and scale, so the rectangle is in area units. Intersecting keeps
      // a clip the caller has set, such as the rounded one in paintPatternCell.
      p.setClipRect(QRectF(cell.x, cell.y, plan.cell, plan.cell), Qt::IntersectClip);
      p.translate(cell.x, cell.y);
      p.scale(plan.scale, plan.scale);
      for (const VXMPatternFills::Ink& ink : plan.preset->ink) pattern_swatch_ink(p, ink, style);
      p.restore();
    }
  } else {
    QPainterPath path;
    // Grid bars overlap where they cross; the default odd-even rule would leave those crossings as
    // holes.
    path.setFillRule(Qt::WindingFill);
    for (const VXMSwatchShape& s : plan.shapes) {
      switch (s.kind) {
        case VXMSwatchShape::Kind::rect: path.addRect(s.x, s.y, s.w, s.h); break;
        case VXMSwatchShape::Kind::ellipse: path.addEllipse(s.x, s.y, s.w, s.h); break;
        case VXMSwatchShape::Kind::segment:
          path.moveTo(s.x, s.y);
          path.lineTo(s.x + s.w, s.y + s.h);
          break;
      }
    }
    if (plan.stroked)
      p.strokePath(path, QPen(style.color, plan.lineWidth));
    else
      p.fillPath(path, style.color);
  }
  p.restore();
}

void paintPatternCell(QPainter& p, const QRectF& box, const VXMPatternSwatchStyle& style, bool selected,
                      const QPalette& palette) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath round;
  round.addRoundedRect(box, 3, 3);
  p.setClipPath(round, Qt::IntersectClip);
  paintAlphaChecker(p, box);
  paintPatternSwatch(p, box, style);
  // The outline is centred on the box's edge, so the rounded clip would cut away its outer half.
  p.setClipping(false);
  QColor separator = palette.color(QPalette::WindowText);
  separator.setAlphaF(0.18f);
  QPen pen(selected ? palette.color(QPalette::Highlight) : separator, selected ? 2 : 1, Qt::SolidLine, Qt::FlatCap,
           Qt::MiterJoin);
  p.strokePath(round, pen);
  p.restore();
}

VXMPatternSwatch::VXMPatternSwatch(QWidget* parent) : QWidget(parent) {}

void VXMPatternSwatch::setStyle(const VXMPatternSwatchStyle& style) {
  style_ = style;
  update();
}

void VXMPatternSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintPatternSwatch(p, QRectF(rect()), style_);
}

}  // namespace vxm::palettes
