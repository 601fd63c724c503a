#include <benchmark/benchmark.h>

#include "gfx/path.h"

// Builds and walks a path of many curves: the cost every path consumer pays.
static void BM_PathBuildAndIterate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    gfx::Path p;
    p.moveTo(0, 0);
    for (int i = 0; i < n; ++i) p.cubicTo(i, 1, i + 0.5, -1, i + 1, 0);
    p.close();
    gfx::Path::Iter it(p);
    gfx::Verb v;
    gfx::Point pts[4];
    double sum = 0;
    while (it.next(&v, pts)) sum += pts[0].x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PathBuildAndIterate)->Arg(1000);
