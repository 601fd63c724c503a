// Parallel tile drawing: the tiles a frame lacks replay the document (or
// outline) picture on several threads. A finished picture is immutable and
// each tile has its own surface; the scene renderer is never called there.
#include "canvas/view/skia_view.h"

int VXMSkiaView::tileDrawThreads() const {
  if (!scene_ || !renderer_ || display_.pixelPreview_) return 1;
  if (!(display_.wireframe_ ? outline_.outlinePic_ : docPic_.picture)) return 1;  // drawBase would draw the scene live
  return VXMTileCache::tileThreads();
}
