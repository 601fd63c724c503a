// Parallel tile drawing: the tiles a frame lacks replay the document (or
// outline) picture on several threads. A finished picture is immutable and
// each tile has its own surface; the scene renderer is never called there.
#include <sched.h>

#include <algorithm>
#include <thread>

#include "canvas/view/skia_view.h"

int VXMSkiaView::tileDrawThreads() const {
  if (!scene_ || !renderer_ || pixelPreview_) return 1;
  if (!(wireframe_ ? outlinePic_ : docPic_.picture)) return 1;  // drawBase would draw the scene live
  // Asked once: the library reads the count of online processors from /sys
  // on every call, which was a few percent of a frame. The processors this
  // process may run on count, not those of the machine: more threads than
  // that only take turns.
  static const int cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return int(CPU_COUNT(&set));
    return int(std::thread::hardware_concurrency());
  }();
  return std::clamp(cores, 1, VXMTileCache::kMaxThreads);
}
