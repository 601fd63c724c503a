// What the PDF tool files of the canvas share: rectangle conversions, the
// width of one device pixel in world units, paints of the overlays, dashed
// strokes, and the dictionaries the controller receives. Not for other layers.
#pragma once

#include <QVariantMap>
#include <cmath>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/geometry.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/path_effects.h"
#include "models/pdf/pdf_canvas_calls.h"

inline gfx::Rect vxmRectOf(const pdfp::LayoutRect& r) { return gfx::Rect::XYWH(r.x, r.y, r.width, r.height); }
inline pdfp::LayoutRect vxmLayoutOf(const gfx::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }
inline bool vxmHasArea(const gfx::Rect& r) { return r.width() > 0 && r.height() > 0; }

// One device pixel in world units under the world-to-device matrix; the
// fallback when the scale is below 1e-9.
inline double vxmPdfPixelWorld(const gfx::Matrix& M, double fallback = 1) {
  const double s = std::sqrt(M.a * M.a + M.b * M.b);
  return s > 1e-9 && std::isfinite(s) ? 1 / s : fallback;
}

inline gfx::Paint vxmPdfFill(double r, double g, double b, double a) {
  gfx::Paint p(gfx::Color4f{float(r), float(g), float(b), float(a)});
  p.setAntiAlias(true);
  return p;
}
inline gfx::Paint vxmPdfStroke(double r, double g, double b, double a, double width) {
  gfx::Paint p = vxmPdfFill(r, g, b, a);
  p.setStroke(true);
  p.setStrokeWidth(width);
  return p;
}

// The dashes (on, off) of `path` stroked with `paint`; the path itself when it cannot be dashed.
inline gfx::Path vxmPdfDashedPath(const gfx::Path& path, const gfx::Paint& paint, double on, double off) {
  if (auto dash = gfx::makeDashPathEffect({on, off}, 0)) {
    gfx::Path dashed;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(paint.strokeStyle());
    if (dash->filterPath(path, &dashed, &rec)) return dashed;
  }
  return path;
}

// Strokes the path with dashes (on, off); solid when dashing fails.
inline void vxmPdfStrokeDashed(gfx::Canvas* c, const gfx::Path& path, const gfx::Paint& paint, double on,
                               double off) {
  c->drawPath(vxmPdfDashedPath(path, paint, on, off), paint);
}

inline QVariantMap vxmPdfRectMap(const gfx::Rect& r) {
  QVariantMap m;
  m["x"] = r.left, m["y"] = r.top, m["width"] = r.width(), m["height"] = r.height();
  return m;
}

// The dictionaries of the controller's callbacks, with the keys the model answers.
QVariantMap vxmPdfObjectMap(const VXMPdfObjectInfo& o);
QVariantMap vxmPdfLinkMap(const VXMPdfPointerLink& link);
QVariantMap vxmPdfSpotMap(const VXMPdfSignatureSpot& spot);

namespace vxmfont {
class WebKitCompatFontMgr;
}

// The typeface of the tools' labels, looked up once: "Helvetica Neue", then
// "Helvetica", then the manager's default; null when there is none.
gfx::TypefaceRef vxmPdfLabelTypeface(const vxmfont::WebKitCompatFontMgr* mgr);
// An installed family at a style (null when the system has none of that name).
gfx::TypefaceRef vxmPdfNamedTypeface(const std::string& family, int weight, bool italic);
// The advance of UTF-8 text and the text drawn with its baseline origin at
// the point (no shaping: one glyph per code point).
double vxmPdfTextWidth(const gfx::TypefaceRef& face, double size, std::string_view utf8);
void vxmPdfDrawText(gfx::Canvas* c, const gfx::TypefaceRef& face, double size, std::string_view utf8,
                    gfx::Point origin, const gfx::Paint& paint);
