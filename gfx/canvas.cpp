/*
 * Checks and normalises calls, updates a stack of matrix and clip states, then hands the work to
 * virtual hooks that a backend overrides. State changes touch the top of the stack before their
 * hook runs, except restore, which calls its hook first and pops afterwards. Draw calls drop
 * non-finite geometry and mostly stop early on an empty clip, so the hooks receive sorted, finite
 * shapes. Default hooks reduce rectangles, ovals, round rectangles and glyph runs to paths, and
 * pictures to a bracketed playback on this same canvas. The tracked clip is a conservative device
 * rectangle; the exact shape of a path clip goes only to the hook.
 */
#include "gfx/canvas.h"

#include <algorithm>
#include <cmath>

#include "gfx/glyph_run.h"
#include "gfx/image_filter.h"
#include "gfx/picture.h"

namespace gfx {

namespace {

bool finitePoint(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// Non-finite device bounds become an empty rectangle, which makes the initial clip empty. The
// state pushed here is never popped, so stack_.back() is valid for the canvas's whole life.
Canvas::Canvas(const Rect& deviceBounds) : device_(deviceBounds.isFinite() ? deviceBounds.sorted() : Rect()) {
  stack_.push_back(State{Matrix(), device_.isEmpty() ? Rect() : device_, true});
}

Canvas::~Canvas() = default;

int Canvas::save() {
  int n = getSaveCount();
  stack_.push_back(stack_.back());
  onSave();
  return n;
}

int Canvas::saveLayer(const Rect* bounds, const Paint* paint) {
  SaveLayerRec rec;
  rec.bounds = bounds;
  rec.paint = paint;
  return saveLayer(rec);
}

// The order matters: the new level copies its parent, a filter may then replace the clip with the
// area it reads, and the layer bounds narrow the result last. The hook therefore sees the final
// clip.
int Canvas::saveLayer(const SaveLayerRec& recIn) {
  int n = getSaveCount();
  SaveLayerRec rec = recIn;
  // Holds the sorted copy that rec.bounds points to, so the pointer given to onSaveLayer is valid
  // only during that call. Non-finite bounds are dropped, which leaves the layer unbounded.
  Rect sorted;
  if (rec.bounds) {
    if (!rec.bounds->isFinite()) {
      rec.bounds = nullptr;
    } else {
      sorted = rec.bounds->sorted();
      rec.bounds = &sorted;
    }
  }
  stack_.push_back(stack_.back());
  if (rec.paint && rec.paint->imageFilter() && !isClipEmpty()) {
    // A filter reads beyond what it draws (blurs, offsets, tiles): the layer
    // receives everything the filter needs to draw the visible area, and its
    // content is not limited by the clip outside it.
    const ImageFilter& f = *rec.paint->imageFilter();
    const Matrix& m = stack_.back().matrix;
    Rect visible = stack_.back().clipBounds;
    Rect out = f.filterBounds(device_.outset(kFilterSourceMargin, kFilterSourceMargin), m);
    Rect need;
    // intersect trims out to the visible part in place. If the filter's output misses the visible
    // area, need stays empty and so does the layer's clip.
    if (out.intersect(visible)) need = f.inputBoundsFor(out.roundOut(), m);
    stack_.back().clipBounds = need.isEmpty() ? Rect() : need;
    stack_.back().clipIsRect = true;
  }
  if (rec.bounds) {
    // The layer's bounds limit what it can receive.
    const Matrix& m = stack_.back().matrix;
    // Under a singular matrix the bounds are ignored and do not empty the clip.
    if (m.isInvertible()) clipDeviceRect(m.mapRect(*rec.bounds), m.rectStaysRect());
  }
  onSaveLayer(rec);
  return n;
}

// A non-finite alpha counts as fully opaque. The paint is a local, so onSaveLayer must copy what
// it wants to keep from it.
int Canvas::saveLayerAlphaf(const Rect* bounds, double alpha) {
  Paint p;
  p.setAlphaf(std::isfinite(alpha) ? alpha : 1.0);
  return saveLayer(bounds, &p);
}

void Canvas::restore() {
  if (stack_.size() <= 1) return;
  // Runs while the level is still on the stack, so the hook can read the matrix and clip that were
  // in force inside it.
  onRestore();
  stack_.pop_back();
}

void Canvas::restoreToCount(int count) {
  // Without this clamp a count of 0 would loop forever, because restore() leaves the last level in
  // place. A count above the current one does nothing.
  if (count < 1) count = 1;
  while (getSaveCount() > count) restore();
}

void Canvas::translate(double dx, double dy) { concat(Matrix::Translate(dx, dy)); }
void Canvas::scale(double sx, double sy) { concat(Matrix::Scale(sx, sy)); }
void Canvas::rotate(double degrees) { concat(Matrix::RotateDeg(degrees)); }
void Canvas::rotate(double degrees, double px, double py) { concat(Matrix::RotateDeg(degrees, {px, py})); }
void Canvas::skew(double kx, double ky) { concat(Matrix{1, ky, kx, 1, 0, 0}); }

void Canvas::concat(const Matrix& m) {
  if (!m.isFinite() || m.isIdentity()) return;
  Matrix t = stack_.back().matrix * m;
  // Two finite matrices can overflow when multiplied; the old matrix then stays and the hook is
  // not told. On success didConcat gets the factor m, not the product.
  if (!t.isFinite()) return;
  stack_.back().matrix = t;
  didConcat(m);
}

void Canvas::setMatrix(const Matrix& m) {
  if (!m.isFinite()) return;
  stack_.back().matrix = m;
  didSetMatrix(m);
}

void Canvas::clipToEmpty() {
  stack_.back().clipBounds = Rect();
  stack_.back().clipIsRect = true;
}

// Narrows the clip bounds and keeps them conservative: a mapped rectangle that overflowed is
// ignored, leaving the clip wider than needed. clipIsRect is only ever cleared here, except when
// the clip becomes empty, since one inexact clip makes every later intersection inexact too.
void Canvas::clipDeviceRect(const Rect& deviceRect, bool exactRect) {
  State& s = stack_.back();
  if (!deviceRect.isFinite()) return;
  Rect b = s.clipBounds;
  if (!b.intersect(deviceRect)) {
    clipToEmpty();
    return;
  }
  s.clipBounds = b;
  if (!exactRect) s.clipIsRect = false;
}

void Canvas::clipRect(const Rect& rIn, ClipOp op, bool antiAlias) {
  const Matrix& m = getTotalMatrix();
  Rect r = rIn.sorted();
  if (!r.isFinite() || !m.isInvertible()) {
    if (op == ClipOp::Intersect) {
      clipToEmpty();
      onClipRect(Rect(), ClipOp::Intersect, antiAlias);
    }
    return;
  }
  if (op == ClipOp::Intersect) {
    Rect d = m.mapRect(r);
    // An antialiased clip counts as an exact rectangle only if its device edges lie on whole
    // pixels. Without antialiasing the edges are rounded below, so 10.4 to 20.6 becomes 10 to 21
    // and stays exact when the matrix keeps rectangles upright.
    bool pixelAligned = m.rectStaysRect() && (!antiAlias || (d.left == std::floor(d.left) && d.top == std::floor(d.top) &&
                                                              d.right == std::floor(d.right) &&
                                                              d.bottom == std::floor(d.bottom)));
    clipDeviceRect(antiAlias ? d : Rect{std::floor(d.left + 0.5), std::floor(d.top + 0.5), std::floor(d.right + 0.5), std::floor(d.bottom + 0.5)},
                   pixelAligned);
  } else {
    // Subtracting can only shrink the clip, so the old bounds still hold and just the exactness is
    // lost.
    stack_.back().clipIsRect = false;
  }
  onClipRect(r, op, antiAlias);
}

void Canvas::clipPath(const Path& p, ClipOp op, bool antiAlias) {
  const Matrix& m = getTotalMatrix();
  bool inverse = p.isInverseFillType();
  // An inverse fill swaps the meaning of the operation: Difference with an inverse path keeps the
  // inside and can shrink the bounds, while Intersect with one keeps the outside and cannot.
  bool intersectsInside = (op == ClipOp::Intersect) != inverse;
  if (!p.isFinite() || !m.isInvertible()) {
    if (op == ClipOp::Intersect) {
      clipToEmpty();
      onClipRect(Rect(), ClipOp::Intersect, antiAlias);
    }
    return;
  }
  if (intersectsInside) {
    if (p.isEmpty()) {
      clipToEmpty();
    } else {
      clipDeviceRect(m.mapRect(p.bounds()), false);
      stack_.back().clipIsRect = false;
    }
  } else {
    stack_.back().clipIsRect = false;
  }
  onClipPath(p, op, antiAlias);
}

// For a filtered layer the top level holds the area the filter reads, so the visible area has to
// come from the level below. With one level, its own bounds are returned.
Rect Canvas::parentDeviceClipBounds() const {
  if (stack_.size() < 2) return getDeviceClipBounds();
  const Rect& b = stack_[stack_.size() - 2].clipBounds;
  return b.isEmpty() ? Rect() : b.roundOut();
}

Rect Canvas::getDeviceClipBounds() const {
  const Rect& b = stack_.back().clipBounds;
  if (b.isEmpty()) return Rect();
  return b.roundOut();
}

Rect Canvas::getLocalClipBounds() const {
  Matrix inv;
  Rect b = getDeviceClipBounds();
  if (b.isEmpty() || !getTotalMatrix().invert(&inv)) return Rect();
  // The extra device pixel on each side keeps edge coverage inside the result.
  return inv.mapRect(b.outset(1, 1));
}

bool Canvas::quickReject(const Rect& localRect) const {
  if (isClipEmpty()) return true;
  if (!localRect.isFinite()) return true;
  Rect d = getTotalMatrix().mapRect(localRect.sorted());
  Rect c = stack_.back().clipBounds.outset(1, 1);
  // Edges that touch are not rejected. With a clip ending at 100, widened to 101, a rectangle
  // starting at 100.5 is kept and one starting at 101.5 is rejected. A NaN fails the comparisons
  // and so counts as rejected.
  return !(d.left <= c.right && d.right >= c.left && d.top <= c.bottom && d.bottom >= c.top);
}

void Canvas::drawPaint(const Paint& paint) {
  if (isClipEmpty()) return;
  onDrawPaint(paint);
}

void Canvas::clear(Color color) {
  Paint p(color);
  // Src replaces the pixels, so a transparent colour erases them; normal blending would leave them
  // unchanged.
  p.setBlendMode(BlendMode::Src);
  drawPaint(p);
}

void Canvas::drawRect(const Rect& r, const Paint& paint) {
  if (!r.isFinite() || isClipEmpty()) return;
  onDrawRect(r.sorted(), paint);
}

void Canvas::drawOval(const Rect& r, const Paint& paint) {
  if (!r.isFinite() || isClipEmpty()) return;
  onDrawOval(r.sorted(), paint);
}

void Canvas::drawCircle(Point c, double radius, const Paint& paint) {
  // Written this way round so that NaN is turned away along with negative radii. An infinite
  // radius is stopped by the finite check in drawOval.
  if (!(radius >= 0)) return;
  drawOval(Rect::LTRB(c.x - radius, c.y - radius, c.x + radius, c.y + radius), paint);
}

void Canvas::drawRoundRect(const Rect& r, double rx, double ry, const Paint& paint) {
  if (!r.isFinite() || !std::isfinite(rx) || !std::isfinite(ry) || isClipEmpty()) return;
  onDrawRoundRect(r.sorted(), std::max(0.0, rx), std::max(0.0, ry), paint);
}

void Canvas::drawLine(Point p0, Point p1, const Paint& paintIn) {
  if (!finitePoint(p0) || !finitePoint(p1) || isClipEmpty()) return;
  Paint paint = paintIn;
  paint.setStyle(PaintStyle::Stroke);
  Path path;
  path.moveTo(p0).lineTo(p1);
  onDrawPath(path, paint);
}

void Canvas::drawPath(const Path& path, const Paint& paint) {
  if (isClipEmpty() || !path.isFinite()) return;
  // An empty path with an inverse fill covers the whole clip, so it must still be drawn.
  if (path.isEmpty() && !path.isInverseFillType()) return;
  onDrawPath(path, paint);
}

void Canvas::drawImage(const ImageRef& image, double x, double y, SamplingOptions sampling, const Paint* paint) {
  if (!image) return;
  drawImageRect(image, Rect::WH(image->width(), image->height()),
                Rect::XYWH(x, y, image->width(), image->height()), sampling, paint, SrcRectConstraint::Fast);
}

void Canvas::drawImageRect(const ImageRef& image, const Rect& dst, SamplingOptions sampling, const Paint* paint) {
  if (!image) return;
  drawImageRect(image, Rect::WH(image->width(), image->height()), dst, sampling, paint, SrcRectConstraint::Fast);
}

void Canvas::drawImageRect(const ImageRef& image, const Rect& srcIn, const Rect& dstIn, SamplingOptions sampling,
                           const Paint* paint, SrcRectConstraint constraint) {
  if (!image || image->width() <= 0 || image->height() <= 0 || isClipEmpty()) return;
  if (!srcIn.isFinite() || !dstIn.isFinite()) return;
  Rect src = srcIn.sorted(), dst = dstIn.sorted();
  // Trim src to the image and shrink dst in proportion.
  Rect bounds = Rect::WH(image->width(), image->height());
  Rect clipped = src;
  // The empty checks also protect the divisions by src's width and height below.
  if (src.isEmpty() || dst.isEmpty() || !clipped.intersect(bounds)) return;
  if (clipped != src) {
    // For a 100 wide image, src 0 to 200 drawn to dst 0 to 50 gives sx = 0.25; src is cut to 0 to
    // 100 and dst to 0 to 25, so the visible part keeps its scale and place.
    double sx = dst.width() / src.width(), sy = dst.height() / src.height();
    dst = Rect::LTRB(dst.left + (clipped.left - src.left) * sx, dst.top + (clipped.top - src.top) * sy,
                     dst.right - (src.right - clipped.right) * sx, dst.bottom - (src.bottom - clipped.bottom) * sy);
    src = clipped;
  }
  onDrawImageRect(image, src, dst, sampling, paint, constraint);
}

void Canvas::drawPicture(const PictureRef& picture, const Matrix* matrix, const Paint* paint) {
  if (!picture || isClipEmpty()) return;
  if (matrix && !matrix->isFinite()) return;
  onDrawPicture(picture, matrix, paint);
}

void Canvas::onDrawPicture(const PictureRef& picture, const Matrix* matrix, const Paint* paint) {
  // The count taken here lets restoreToCount close the optional layer and any saves the picture
  // left open. The matrix is applied before the layer opens, so the cull rectangle is read in the
  // picture's own space.
  int n = save();
  if (matrix) concat(*matrix);
  if (paint) {
    Rect cull = picture->cullRect();
    saveLayer(&cull, paint);
  }
  picture->playback(this);
  restoreToCount(n);
}

void Canvas::drawGlyphRun(const GlyphRun& run, const Paint& paint) {
  if (run.glyphs.empty() || isClipEmpty()) return;
  onDrawGlyphRun(run, paint);
}

void Canvas::onDrawGlyphRun(const GlyphRun& run, const Paint& paint) {
  // Glyphs far outside the clip add nothing: a long line drawn into one tile
  // builds and fills only the outlines that can reach it. The margin holds
  // the largest outlines (four ems, sheared and scaled), a synthetic bold and
  // the stroke's reach; a paint with an image filter is drawn whole.
  const Rect clip = getLocalClipBounds();
  if (run.positions.size() >= 64 && !paint.imageFilter() && !clip.isEmpty() && clip.isFinite()) {
    // At size 10, with no skew and scaleX 1, the margin is 40; fake bold adds 10, and a stroke 2
    // wide with miter limit 4 adds 8, giving 58 local units.
    double margin = std::fabs(run.size) * (4 + std::fabs(run.skewX)) * std::max(1.0, std::fabs(run.scaleX));
    if (run.fakeBold) margin += std::fabs(run.size);
    if (paint.style() != PaintStyle::Fill)
      margin += std::fabs(paint.strokeStyle().width) * std::max(4.0, paint.strokeStyle().miterLimit);
    if (std::isfinite(margin)) {
      GlyphRun part;
      part.typeface = run.typeface;
      part.size = run.size;
      part.skewX = run.skewX;
      part.scaleX = run.scaleX;
      part.fakeBold = run.fakeBold;
      const size_t n = std::min(run.glyphs.size(), run.positions.size());
      for (size_t i = 0; i < n; ++i) {
        const Point q = run.positions[i];
        if (q.x >= clip.left - margin && q.x <= clip.right + margin && q.y >= clip.top - margin &&
            q.y <= clip.bottom + margin) {
          part.glyphs.push_back(run.glyphs[i]);
          part.positions.push_back(q);
        }
      }
      // A shortened run is built only if something was dropped; otherwise the original run is used
      // below.
      if (part.glyphs.size() < n) {
        if (part.glyphs.empty()) return;
        Path p = glyphRunPath(part);
        if (!p.isEmpty()) drawPath(p, paint);
        return;
      }
    }
  }
  Path p = glyphRunPath(run);
  if (!p.isEmpty()) drawPath(p, paint);
}

void Canvas::drawPatch(const Point cubics[12], const Color colors[4], const Paint& paint) {
  if (!cubics || isClipEmpty()) return;
  for (int i = 0; i < 12; ++i)
    if (!finitePoint(cubics[i])) return;
  onDrawPatch(cubics, colors, paint);
}

// There is no clip test, so a marker reaches the hook even when nothing can be drawn.
void Canvas::drawAnnotation(const Rect& rect, const std::string& key) {
  if (!rect.isFinite()) return;
  onDrawAnnotation(rect, key);
}

// This and the two hooks below let a backend implement only onDrawPath and still draw these
// shapes.
void Canvas::onDrawRect(const Rect& r, const Paint& paint) {
  Path p;
  p.addRect(r);
  onDrawPath(p, paint);
}

void Canvas::onDrawOval(const Rect& r, const Paint& paint) {
  Path p;
  p.addOval(r);
  onDrawPath(p, paint);
}

void Canvas::onDrawRoundRect(const Rect& r, double rx, double ry, const Paint& paint) {
  Path p;
  p.addRoundRect(r, rx, ry);
  onDrawPath(p, paint);
}

}  // namespace gfx
