// The kept rows of the frame: an outline redrawn every frame (path
// editing's, the transform ghost's) strokes again only the rows where it or
// what lies under it changed, over the rows kept from the last frame.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "canvas/core/chrome.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/surface.h"

// Path editing redraws its outline every frame while the path changes under
// a drag, the transform ghost while nothing changes between frames. The
// frame is kept as rows of pixels under the outline and with it:
// a row where neither the outline nor what lies under it changed is the kept
// row with the outline; the others are stroked again across the whole width
// of the view, culled to the view as the whole outline is, which gives the
// pixels stroking it whole gives (see drawPreviewBandMended).
bool VXMSkiaView::drawKeptRows(gfx::Canvas* canvas, KeptRows& K,
                               const std::vector<std::pair<uint32_t, gfx::Path>>& paths, double reach, bool whole,
                               const std::function<void(gfx::Canvas*)>& stroke, int* drawn) {
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (!surface || canvas != surface->getCanvas() || surface->width() != w || surface->height() != h ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h))) {
    K.valid = false;
    return false;
  }
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t), width = size_t(w);
  auto row = [&](std::vector<uint32_t>& kept, int y) { return kept.data() + size_t(y) * width; };
  auto frameRow = [&](int y) { return px + size_t(y) * stride; };
  std::vector<std::pair<int, int>> rows;
  whole = whole || !K.valid || K.w != w || K.h != h || !vxm_chrome_changed_rows(K.paths, paths, reach, h, &rows);
  std::vector<char> dirty;
  int count = 0;
  if (!whole) {
    dirty.assign(size_t(h), 0);
    for (const auto& r : rows) std::fill(dirty.begin() + r.first, dirty.begin() + r.second, 1);
    for (int y = 0; y < h; ++y) {
      if (!dirty[size_t(y)] && !std::equal(frameRow(y), frameRow(y) + width, row(K.under, y))) dirty[size_t(y)] = 1;
      count += dirty[size_t(y)];
    }
    whole = count * 2 > h;
  }
  if (whole) {
    K.under.resize(width * size_t(h));
    K.over.resize(width * size_t(h));
    for (int y = 0; y < h; ++y) std::copy_n(frameRow(y), width, row(K.under, y));
    stroke(canvas);
    for (int y = 0; y < h; ++y) std::copy_n(frameRow(y), width, row(K.over, y));
    K.paths = paths;
    K.w = w, K.h = h;
    K.valid = true;
    *drawn = h;
    return true;
  }
  const gfx::Rect viewClip = canvas->getDeviceClipBounds();
  for (int y = 0; y < h;) {
    if (!dirty[size_t(y)]) {
      std::copy_n(row(K.over, y), width, frameRow(y));
      ++y;
      continue;
    }
    int end = y;
    while (end < h && dirty[size_t(end)]) ++end;
    for (int r = y; r < end; ++r) std::copy_n(frameRow(r), width, row(K.under, r));
    canvas->save();
    canvas->clipRect(gfx::Rect::LTRB(0, y, w, end));
    canvas->setStrokeCullArea(&viewClip);
    canvas->setStrokeBridging(true);
    stroke(canvas);
    canvas->setStrokeCullArea(nullptr);
    canvas->setStrokeBridging(false);
    canvas->restore();
    for (int r = y; r < end; ++r) std::copy_n(frameRow(r), width, row(K.over, r));
    y = end;
  }
  if (!rows.empty()) K.paths = paths;
  *drawn = count;
  return true;
}

bool VXMSkiaView::drawKeptEdgeRows(gfx::Canvas* canvas, const std::vector<std::pair<uint32_t, gfx::Path>>& paths,
                                   double reach, const std::function<void(gfx::Canvas*)>& stroke) {
  return drawKeptRows(canvas, keptFrames_.edgeRows_, paths, reach, keptFrames_.keptRowsWhole, stroke,
                      &keptFrames_.edgeRowsDrawn_);
}

bool VXMSkiaView::drawKeptGhostRows(gfx::Canvas* canvas, const std::vector<std::pair<uint32_t, gfx::Path>>& paths,
                                    double reach, const std::function<void(gfx::Canvas*)>& stroke) {
  return drawKeptRows(canvas, keptFrames_.ghostRows_, paths, reach, keptFrames_.keptRowsWhole, stroke,
                      &keptFrames_.ghostRowsDrawn_);
}
