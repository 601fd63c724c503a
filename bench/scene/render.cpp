// Drawing a large generated drawing: 10,000 shapes in groups, with gradient
// fills, clip paths, opacity and strokes; a full draw and the redraw of the
// region a one-attribute edit made dirty.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/renderer.h"

using namespace svgscene;

namespace {

constexpr int kSize = 1000;

std::string big_drawing() {
  std::mt19937 rng(11);
  auto n = [&](int range) { return std::to_string(int(rng() % (range * 10)) / 10.0); };
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000" width="1000" height="1000"><defs>)";
  for (int g = 0; g < 20; ++g)
    s += "<linearGradient id=\"lg" + std::to_string(g) + "\" gradientTransform=\"rotate(" + n(90) +
         ")\"><stop offset=\"0\" stop-color=\"#" + std::to_string(100000 + g * 37) +
         "\"/><stop offset=\"1\" stop-color=\"navy\" stop-opacity=\"0.6\"/></linearGradient>"
         "<radialGradient id=\"rg" + std::to_string(g) + "\" fx=\"0.3\"><stop offset=\"0\" stop-color=\"gold\"/>"
         "<stop offset=\"1\" stop-color=\"#" + std::to_string(200000 + g * 41) + "\"/></radialGradient>";
  for (int c = 0; c < 10; ++c)
    s += "<clipPath id=\"c" + std::to_string(c) + "\"><circle cx=\"" + n(1000) + "\" cy=\"" + n(1000) +
         "\" r=\"" + std::to_string(60 + c * 10) + "\"/></clipPath>";
  s += "</defs>";
  int id = 0;
  for (int g = 0; g < 100; ++g) {
    std::string attrs = " transform=\"translate(" + n(20) + " " + n(20) + ")\"";
    if (g % 7 == 0) attrs += " opacity=\"0.8\"";
    if (g % 5 == 0) attrs += " clip-path=\"url(#c" + std::to_string(g % 10) + ")\"";
    s += "<g id=\"g" + std::to_string(g) + "\"" + attrs + ">";
    for (int i = 0; i < 100; ++i, ++id) {
      std::string fill = i % 3 == 0   ? "url(#lg" + std::to_string(i % 20) + ")"
                         : i % 3 == 1 ? "url(#rg" + std::to_string(i % 20) + ")"
                                      : "#" + std::to_string(300000 + i * 7);
      std::string common = " id=\"s" + std::to_string(id) + "\" fill=\"" + fill + "\"" +
                           (i % 4 == 0 ? " stroke=\"black\" stroke-width=\"1.5\"" : "");
      switch (i % 4) {
        case 0:
          s += "<rect" + common + " x=\"" + n(960) + "\" y=\"" + n(960) + "\" width=\"" + n(40) + "\" height=\"" +
               n(40) + "\" rx=\"3\"/>";
          break;
        case 1:
          s += "<circle" + common + " cx=\"" + n(1000) + "\" cy=\"" + n(1000) + "\" r=\"" + n(20) + "\"/>";
          break;
        case 2: {
          std::string x = n(960), y = n(960);
          s += "<path" + common + " d=\"M" + x + " " + y + " c 10 -20 30 -20 40 0 s 10 30 -20 30 z\"/>";
          break;
        }
        default:
          s += "<polygon" + common + " points=\"" + n(1000) + "," + n(1000) + " " + n(1000) + "," + n(1000) + " " +
               n(1000) + "," + n(1000) + "\" fill-rule=\"evenodd\"/>";
      }
    }
    s += "</g>";
  }
  s += "</svg>";
  return s;
}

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
