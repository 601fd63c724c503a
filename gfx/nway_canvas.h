// A canvas that forwards every call to several canvases (in the order added).
#pragma once

#include <vector>

#include "gfx/canvas.h"

namespace gfx {

// Targets can differ in their own matrix, clip and save depth, because only calls are passed on
// and no state is copied to a target when it joins. Add targets before the first save, matrix or
// clip change they must share.
class NWayCanvas : public Canvas {
 public:
  NWayCanvas(int width, int height);
  ~NWayCanvas() override;

  // The canvases are not owned and must outlive their use here.
  void addCanvas(Canvas* canvas);
  void removeCanvas(Canvas* canvas);
  void removeAll();
  // This refers to the live list, so adding or removing a canvas while iterating over it can
  // invalidate the iterators.
  const std::vector<Canvas*>& canvases() const { return list_; }

 protected:
  void onSave() override;
  void onSaveLayer(const SaveLayerRec& rec) override;
  void onRestore() override;
  // Relative and absolute matrix changes are forwarded separately: a concat builds on a target's
  // matrix, while a set replaces it.
  void didConcat(const Matrix& m) override;
  void didSetMatrix(const Matrix& m) override;
  void onClipRect(const Rect& r, ClipOp op, bool aa) override;
  void onClipPath(const Path& p, ClipOp op, bool aa) override;
  void onDrawPaint(const Paint& paint) override;
  void onDrawRect(const Rect& r, const Paint& paint) override;
  void onDrawOval(const Rect& r, const Paint& paint) override;
  void onDrawRoundRect(const Rect& r, double rx, double ry, const Paint& paint) override;
  void onDrawPath(const Path& path, const Paint& paint) override;
  void onDrawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                       const Paint* paint, SrcRectConstraint constraint) override;
  void onDrawPicture(const PictureRef& picture, const Matrix* matrix, const Paint* paint) override;
  void onDrawGlyphRun(const GlyphRun& run, const Paint& paint) override;
  void onDrawPatch(const Point cubics[12], const Color colors[4], const Paint& paint) override;
  void onDrawAnnotation(const Rect& rect, const std::string& key) override;

 private:
  // Borrowed pointers in call order, never null or this canvas, possibly with duplicates.
  std::vector<Canvas*> list_;
};

}  // namespace gfx
