/*
 * Draws an operation's picture from two fixed squares, a at the lower left and b at the upper
 * right, by filling the regions the operation keeps and then stroking outlines over them. The
 * operation string picks the branch, and an unknown one gets just the outlines of both squares.
 * Painter state is saved and restored around the drawing, so the caller's clip and hints survive.
 */
#include "palettes/tools/pathfinder_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace vxm::palettes {

namespace {

QColor pathfinder_icon_alpha(QColor c, double a) {
  // Scales the colour's existing alpha instead of replacing it: a label colour at 0.5 with a
  // factor of 0.3 ends at 0.15.
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}

}  // namespace

void VXMPathfinderIcon::paint(QPainter& p, const std::string& op, bool enabled, const QColor& primary,
                              const QColor& secondary) {
  const QColor base = enabled ? primary : secondary;
  const QColor ink = base;
  const QColor tint = pathfinder_icon_alpha(base, 0.3);
  const QColor line = enabled ? pathfinder_icon_alpha(primary, 0.75) : secondary;

  QPainterPath a, b, pair;
  // The half-unit offsets let a 1-wide stroke cover whole pixels at scale 1. The squares overlap
  // from 8.5 to 13.5 across and from 4.5 to 13.5 down.
  a.addRect(0.5, 4.5, 13, 13);
  b.addRect(8.5, 0.5, 13, 13);
  pair.addPath(a);
  pair.addPath(b);
  // Winding fill keeps the overlap solid; the default odd-even rule would leave a hole there,
  // which is what exclude switches back to on its copy.
  pair.setFillRule(Qt::WindingFill);

  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const auto inside = [&](const QPainterPath& clip, const QPainterPath& fill, const QColor& colour) {
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillPath(fill, colour);
    p.restore();
  };
  const auto outside = [&](const QPainterPath& clip, const QPainterPath& fill, const QColor& colour) {
    QPainterPath rest;
    rest.addRect(-2, -2, kSize.width() + 4, kSize.height() + 4);
    rest.addPath(clip);
    // Points in clip lie in both the big rectangle and clip, so odd-even counts them twice and
    // drops them, leaving everything around clip.
    rest.setFillRule(Qt::OddEvenFill);
    inside(rest, fill, colour);
  };
  const auto stroke = [&](const QPainterPath& shape, bool dashed) {
    QPen pen(line, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (dashed) pen.setDashPattern({2, 2});
    p.strokePath(shape, pen);
  };

  if (op == "unite") {
    p.fillPath(pair, ink);
  } else if (op == "subtract") {
    outside(b, a, ink);
    stroke(b, false);
  } else if (op == "subtract_back") {
    outside(a, b, ink);
    stroke(a, false);
  } else if (op == "intersect") {
    inside(a, b, ink);
    stroke(a, false);
    stroke(b, false);
  } else if (op == "exclude") {
    QPainterPath eo = pair;
    eo.setFillRule(Qt::OddEvenFill);
    p.fillPath(eo, ink);
    stroke(a, false);
    stroke(b, false);
  } else if (op == "divide") {
    outside(b, a, tint);
    outside(a, b, tint);
    inside(a, b, ink);
    stroke(a, false);
    stroke(b, false);
  } else if (op == "trim") {
    outside(b, a, tint);
    p.fillPath(b, ink);
  } else if (op == "merge") {
    p.fillPath(pair, tint);
    inside(a, b, ink);
    stroke(pair, false);
  } else if (op == "crop") {
    inside(b, a, ink);
    stroke(a, false);
    stroke(b, true);
  } else {
    stroke(pair, false);
  }
  p.restore();
}

}  // namespace vxm::palettes
