/*
 * Repeats each canvas hook on a list of targets by calling the matching public method on them in
 * list order. Nothing is recorded, so a target sees only the calls made while it is in the list.
 * State changes and draws share that list, so a target added between a save and its restore
 * receives the restore without the save.
 */
#include "gfx/nway_canvas.h"

#include <algorithm>

namespace gfx {

// Negative sizes become 0, so (-5, 10) gives the base canvas a 0 by 10 area.
NWayCanvas::NWayCanvas(int width, int height) : Canvas(Rect::WH(std::max(width, 0), std::max(height, 0))) {}
NWayCanvas::~NWayCanvas() = default;

// The forwarding loops dereference entries unchecked, so null must stay out, and an entry for this
// canvas would send its calls back here. A canvas added twice gets each call twice.
void NWayCanvas::addCanvas(Canvas* canvas) {
  if (canvas && canvas != this) list_.push_back(canvas);
}
// Erases all entries equal to the pointer, undoing repeated adds at once; saves already forwarded
// are not restored.
void NWayCanvas::removeCanvas(Canvas* canvas) { std::erase(list_, canvas); }
void NWayCanvas::removeAll() { list_.clear(); }

void NWayCanvas::onSave() { for (Canvas* c : list_) c->save(); }
void NWayCanvas::onSaveLayer(const SaveLayerRec& rec) { for (Canvas* c : list_) c->saveLayer(rec); }
void NWayCanvas::onRestore() { for (Canvas* c : list_) c->restore(); }
// Passes on the matrix being concatenated, not the total, so each target combines it with its own
// current matrix.
void NWayCanvas::didConcat(const Matrix& m) { for (Canvas* c : list_) c->concat(m); }
void NWayCanvas::didSetMatrix(const Matrix& m) { for (Canvas* c : list_) c->setMatrix(m); }
void NWayCanvas::onClipRect(const Rect& r, ClipOp op, bool aa) { for (Canvas* c : list_) c->clipRect(r, op, aa); }
void NWayCanvas::onClipPath(const Path& p, ClipOp op, bool aa) { for (Canvas* c : list_) c->clipPath(p, op, aa); }
void NWayCanvas::onDrawPaint(const Paint& paint) { for (Canvas* c : list_) c->drawPaint(paint); }
void NWayCanvas::onDrawRect(const Rect& r, const Paint& paint) { for (Canvas* c : list_) c->drawRect(r, paint); }
void NWayCanvas::onDrawOval(const Rect& r, const Paint& paint) { for (Canvas* c : list_) c->drawOval(r, paint); }
void NWayCanvas::onDrawRoundRect(const Rect& r, double rx, double ry, const Paint& paint) {
  for (Canvas* c : list_) c->drawRoundRect(r, rx, ry, paint);
}
void NWayCanvas::onDrawPath(const Path& path, const Paint& paint) { for (Canvas* c : list_) c->drawPath(path, paint); }
void NWayCanvas::onDrawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                                 const Paint* paint, SrcRectConstraint constraint) {
  for (Canvas* c : list_) c->drawImageRect(image, src, dst, sampling, paint, constraint);
}
void NWayCanvas::onDrawPicture(const PictureRef& picture, const Matrix* matrix, const Paint* paint) {
  for (Canvas* c : list_) c->drawPicture(picture, matrix, paint);
}
void NWayCanvas::onDrawGlyphRun(const GlyphRun& run, const Paint& paint) {
  for (Canvas* c : list_) c->drawGlyphRun(run, paint);
}
void NWayCanvas::onDrawPatch(const Point cubics[12], const Color colors[4], const Paint& paint) {
  for (Canvas* c : list_) c->drawPatch(cubics, colors, paint);
}
void NWayCanvas::onDrawAnnotation(const Rect& rect, const std::string& key) {
  for (Canvas* c : list_) c->drawAnnotation(rect, key);
}

}  // namespace gfx
