#include "canvas/core/row_bands.h"

#include <algorithm>
#include <memory>

#include "canvas/core/tile_cache.h"
#include "gfx/surface.h"

std::vector<std::pair<int, int>> vxm_row_bands(const std::vector<std::pair<int, int>>& runs, int rowsPerBand) {
  rowsPerBand = std::max(rowsPerBand, 1);
  std::vector<std::pair<int, int>> bands;
  for (const auto& [top, bottom] : runs) {
    const int rows = bottom - top;
    if (rows <= 0) continue;
    // Of equal heights within the run, to a row.
    const int n = std::max(1, (rows + rowsPerBand / 2) / rowsPerBand);
    for (int i = 0; i < n; ++i)
      bands.emplace_back(top + int(int64_t(rows) * i / n), top + int(int64_t(rows) * (i + 1) / n));
  }
  return bands;
}

int vxm_draw_row_bands(uint32_t* pixels, size_t rowBytes, int w, int h, const std::vector<VXMRowBand>& bands,
                       int threads) {
  const size_t stride = rowBytes / sizeof(uint32_t);
  // Each band is drawn into rows of its own, a copy of the frame's from
  // kVXMRowBandMargin rows above it to as many below, and only its own rows
  // go back: the rows next to the edge of a clip can come out a level apart
  // from a drawing that goes on past them, so no band's edge lies next to
  // rows it gives the frame. Its canvas is moved up by whole rows: the
  // device coordinates of every point, and so every edge, move by those
  // rows, and the pixels with them.
  struct Scratch {
    int top = 0, bottom = 0;  // the rows copied, in the frame
    std::vector<uint32_t> px;
    bool drawn = false;
  };
  std::vector<Scratch> scratch(bands.size());
  VXMTileCache::runJobs(bands.size(), threads, [&](size_t i) {
    const VXMRowBand& b = bands[i];
    if (std::max(b.top, 0) >= std::min(b.bottom, h) || !b.draws) return;
    Scratch& S = scratch[i];
    S.top = std::max(b.top - kVXMRowBandMargin, 0);
    S.bottom = std::min(b.bottom + kVXMRowBandMargin, h);
    const int rows = S.bottom - S.top;
    S.px.resize(size_t(w) * size_t(rows));
    for (int y = 0; y < rows; ++y)
      std::copy_n(pixels + size_t(S.top + y) * stride, size_t(w), S.px.data() + size_t(y) * size_t(w));
    std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRasterDirect(w, rows, S.px.data(), size_t(w) * 4);
    if (!s) return;
    const gfx::Matrix up = gfx::Matrix::Translate(0, -S.top);
    // The frame's view, where strokes are culled to.
    const gfx::Rect view = gfx::Rect::LTRB(0, -S.top, w, h - S.top);
    gfx::Canvas* c = s->getCanvas();
    c->setStrokeCullArea(&view);
    c->setStrokeBridging(true);
    for (const VXMRowsDraw& d : *b.draws) {
      c->save();
      for (const VXMRowsDraw::Clip& k : d.clips) {
        c->setMatrix(up * k.matrix);
        c->clipRect(k.rect, k.op, k.antiAlias);
      }
      c->setMatrix(up * d.matrix);
      c->drawPath(d.path, d.paint);
      c->restore();
    }
    (void)s->pixels();  // drawn out to them
    S.drawn = true;
  });
  for (size_t i = 0; i < bands.size(); ++i)
    if (!scratch[i].drawn && std::max(bands[i].top, 0) < std::min(bands[i].bottom, h) && bands[i].draws) return -1;
  for (size_t i = 0; i < bands.size(); ++i) {
    const Scratch& S = scratch[i];
    if (!S.drawn) continue;
    const int top = std::max(bands[i].top, 0), bottom = std::min(bands[i].bottom, h);
    for (int y = top; y < bottom; ++y)
      std::copy_n(S.px.data() + size_t(y - S.top) * size_t(w), size_t(w), pixels + size_t(y) * stride);
  }
  return int(bands.size());
}

bool vxm_row_bands_pick(double banded, double plain, int* sinceOther, int tryEvery) {
  if (!(banded > 0)) return true;
  if (!(plain > 0)) return false;
  const bool faster = banded <= plain;
  if (++*sinceOther < tryEvery) return faster;
  // Two frames of the other road: the first after a change of road is not
  // timed (its caches are cold).
  if (*sinceOther > tryEvery) *sinceOther = 0;
  return !faster;
}

double vxm_row_bands_average(double average, double sample, bool afresh) {
  return average > 0 && !afresh ? 0.75 * average + 0.25 * sample : sample;
}
