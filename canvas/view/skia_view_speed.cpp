// Parallel tile drawing: the tiles a frame lacks replay the document (or
// outline) picture on several threads. A finished picture is immutable and
// each tile has its own surface; the scene renderer is never called there.
#include <algorithm>
#include <thread>

#include "canvas/view/skia_view.h"

int VXMSkiaView::tileDrawThreads() const {
  if (!scene_ || !renderer_ || pixelPreview_) return 1;
  if (!(wireframe_ ? outlinePic_ : docPic_.picture)) return 1;  // drawBase would draw the scene live
  // Asked once: the library reads the count of online processors from /sys
  // on every call, which was a few percent of a frame.
  static const int cores = int(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, VXMTileCache::kMaxThreads);
}
