// Drawing a large generated drawing: 10,000 shapes in groups, with gradient
// fills, clip paths, opacity and strokes; a full draw and the redraw of the
// region a one-attribute edit made dirty.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/scene/big_drawing.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/renderer.h"

using namespace svgscene;

namespace {

constexpr int kSize = 1000;

struct Drawing {
  Scene scene{parse_svg(big_drawing())};
  SceneRenderer renderer{&scene};
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(kSize, kSize);
  Drawing() { scene.add_observer(&renderer); }
  ~Drawing() { scene.remove_observer(&renderer); }
};

void BM_FullDrawColdCaches(benchmark::State& state) {
  Drawing d;
  for (auto _ : state) {
    d.renderer.pathCache->clear();
    d.renderer.localBoundsCache->clear();
    d.surface->getCanvas()->clear(0xFFFFFFFFu);
    DrawResult r = d.renderer.draw(d.surface->getCanvas(), Rect{0, 0, kSize, kSize});
    benchmark::DoNotOptimize(r.shapesDrawn);
  }
}
BENCHMARK(BM_FullDrawColdCaches)->Unit(benchmark::kMillisecond);

void BM_FullDrawWarmCaches(benchmark::State& state) {
  Drawing d;
  d.renderer.draw(d.surface->getCanvas(), Rect{0, 0, kSize, kSize});
  for (auto _ : state) {
    d.surface->getCanvas()->clear(0xFFFFFFFFu);
    DrawResult r = d.renderer.draw(d.surface->getCanvas(), Rect{0, 0, kSize, kSize});
    benchmark::DoNotOptimize(r.shapesDrawn);
  }
}
BENCHMARK(BM_FullDrawWarmCaches)->Unit(benchmark::kMillisecond);

// One attribute edit (a shape's fill, then its position) and the redraw of
// the dirty region only, as the canvas does over its cached picture.
void BM_IncrementalRedrawAfterEdit(benchmark::State& state) {
  Drawing d;
  d.renderer.draw(d.surface->getCanvas(), Rect{0, 0, kSize, kSize});
  d.renderer.take_dirty();
  uint64_t nid = find_by_id(d.scene.root(), "s4242")->nid;
  int k = 0;
  for (auto _ : state) {
    {
      Transaction tx = d.scene.begin("Edit");
      tx.set_attr(nid, "cx", std::to_string(400 + (k++ % 20)));
      d.scene.commit(tx);
    }
    Rect dirty = d.renderer.take_dirty();
    gfx::Canvas* c = d.surface->getCanvas();
    c->save();
    c->clipRect(gfx::Rect::LTRB(dirty.xmin - 1, dirty.ymin - 1, dirty.xmax + 1, dirty.ymax + 1));
    c->clear(0xFFFFFFFFu);
    DrawResult r = d.renderer.draw(c, Rect{dirty.xmin - 1, dirty.ymin - 1, dirty.xmax + 1, dirty.ymax + 1});
    c->restore();
    benchmark::DoNotOptimize(r.shapesDrawn);
  }
}
BENCHMARK(BM_IncrementalRedrawAfterEdit)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A zoomed-in view showing a sixteenth of the drawing: culling skips the rest.
void BM_ZoomedViewDraw(benchmark::State& state) {
  Drawing d;
  d.renderer.draw(d.surface->getCanvas(), Rect{0, 0, kSize, kSize});
  for (auto _ : state) {
    gfx::Canvas* c = d.surface->getCanvas();
    c->clear(0xFFFFFFFFu);
    c->save();
    c->scale(4, 4);
    DrawResult r = d.renderer.draw(c, Rect{0, 0, kSize / 4.0, kSize / 4.0});
    c->restore();
    benchmark::DoNotOptimize(r.culled);
  }
}
BENCHMARK(BM_ZoomedViewDraw)->Unit(benchmark::kMillisecond);

}  // namespace
