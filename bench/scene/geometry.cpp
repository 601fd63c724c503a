// Path data on large paths: reading, writing, transforming, rewriting and
// measuring a generated drawing path of about 4 MB.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/move.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/path_segments.h"
#include "scene/geometry/path_tokens.h"
#include "scene/geometry/transform.h"

using namespace svgscene;

namespace {

// A path of n commands mixing absolute and relative lines, curves and arcs.
const std::string& big_d() {
  // Built on the first call and kept for the rest of the run, so the benchmarks that take this
  // path share one string. The seed is fixed, which gives repeated runs of a build the same text.
  static const std::string d = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-500, 500);
    auto n = [&] { return fmt_g6(u(rng)); };
    std::string s = "M 0 0";
    for (int i = 0; i < 100000; ++i) {
      // Each kind of step comes up 12,500 times. The absolute steps keep the relative ones from
      // drifting: after L the pen is within 500 of the origin on each axis, after c within 1000,
      // and S brings it back within 500. The two l segments after an arc can reach 1500 before Z M
      // starts a new subpath.
      switch (i % 8) {
        case 0: s += " L " + n() + " " + n(); break;
        case 1: s += " c" + n() + "," + n() + " " + n() + "," + n() + " " + n() + "," + n(); break;
        case 2: s += " S " + n() + " " + n() + " " + n() + " " + n(); break;
        // S takes its first control point by reflecting the last one of the c just before it, so
        // it must stay right after case 1.
        case 3: s += " q" + n() + " " + n() + " " + n() + " " + n(); break;
        case 4: s += " h" + n() + " v" + n(); break;
        case 5: s += " A 30 20 15 0 1 " + n() + " " + n(); break;
        case 6: s += " l" + n() + " " + n() + " " + n() + " " + n(); break;
        // Four numbers after one l are two line segments, the second with its command letter
        // implied.
        case 7: s += " Z M " + n() + " " + n(); break;
      }
    }
    return s;
  }();
  return d;
}

void BM_ParsePath(benchmark::State& st) {
  const std::string& d = big_d();
  // The text is fetched before the loop, so building it on first use is not timed.
  for (auto _ : st) benchmark::DoNotOptimize(parse_path(d));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.size()));
}
BENCHMARK(BM_ParsePath)->Unit(benchmark::kMillisecond);

void BM_PathToD(benchmark::State& st) {
  const PathData p = parse_path(big_d());
  size_t bytes = 0;
  for (auto _ : st) {
    std::string s = path_to_d(p);
    // p does not change, so the length of the last output stands for every iteration. The rate is
    // in bytes written, not bytes read.
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(bytes));
  st.counters["cmds"] = double(p.cmds.size());
}
BENCHMARK(BM_PathToD)->Unit(benchmark::kMillisecond);

void BM_TransformPathTranslate(benchmark::State& st) {
  // One path is moved again and again without a copy, so the offsets add up: after 100 iterations
  // it lies 100, 200 from where it began.
  PathData p = parse_path(big_d());
  for (auto _ : st) {
    transform_path(p, Mat3::translate(1, 2));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TransformPathTranslate)->Unit(benchmark::kMillisecond);

void BM_TransformPathRotate(benchmark::State& st) {
  const PathData src = parse_path(big_d());
  const Mat3 m = Mat3::rotate_about(30, 10, 10);
  for (auto _ : st) {
    // Each iteration rotates a fresh copy, so the copying is part of the time, unlike in the
    // translate benchmark.
    PathData p = src;
    transform_path(p, m);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_TransformPathRotate)->Unit(benchmark::kMillisecond);

void BM_TranslateD(benchmark::State& st) {
  const std::string& d = big_d();
  // The input is path text, so any reading of it falls inside the timed loop.
  for (auto _ : st) benchmark::DoNotOptimize(translate_d(d, 3.5, -2.25));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.size()));
}
BENCHMARK(BM_TranslateD)->Unit(benchmark::kMillisecond);

void BM_RelativePathD(benchmark::State& st) {
  const std::string& d = big_d();
  for (auto _ : st) benchmark::DoNotOptimize(relative_path_d(d));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.size()));
}
BENCHMARK(BM_RelativePathD)->Unit(benchmark::kMillisecond);

void BM_PathBounds(benchmark::State& st) {
  // Parsed ahead of the loop, leaving only the bounds to be timed.
  const PathData p = parse_path(big_d());
  for (auto _ : st) benchmark::DoNotOptimize(path_bounds(p));
}
BENCHMARK(BM_PathBounds)->Unit(benchmark::kMillisecond);

void BM_FlattenPath(benchmark::State& st) {
  const PathData p = parse_path(big_d());
  for (auto _ : st) benchmark::DoNotOptimize(flatten_path(p, 0.25));
}
BENCHMARK(BM_FlattenPath)->Unit(benchmark::kMillisecond);

void BM_FmtNum(benchmark::State& st) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1000, 1000);
  // The numbers are drawn beforehand to keep the generator out of the timing. One iteration
  // formats all 4096, so the time per number is the reported time divided by 4096.
  std::vector<double> v(4096);
  for (double& x : v) x = u(rng);
  for (auto _ : st)
    for (double x : v) benchmark::DoNotOptimize(fmt_num(x));
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_FmtNum);

// Nudging every element of a drawing of 20 layers x 1000 shapes (rects,
// circles, paths, polygons), committed as one step, then undone.
void BM_MoveAllAndUndo(benchmark::State& st) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  for (int layer = 0; layer < 20; ++layer) {
    svg += "<g id=\"layer" + std::to_string(layer) + "\" transform=\"translate(5,5)\">";
    for (int i = 0; i < 1000; ++i) {
      // 97 and 89 share no factor and their product exceeds 1000, so no two shapes in a layer get
      // the same pair.
      const std::string a = std::to_string(i % 97), b = std::to_string(i % 89);
      switch (i % 4) {
        case 0: svg += "<rect x=\"" + a + "\" y=\"" + b + "\" width=\"10\" height=\"5\"/>"; break;
        case 1: svg += "<circle cx=\"" + a + "\" cy=\"" + b + "\" r=\"3\"/>"; break;
        case 2: svg += "<path d=\"M" + a + " " + b + " l10 0 c1 2 3 4 5 6 z\"/>"; break;
        case 3: svg += "<polygon points=\"" + a + "," + b + " 10,0 10,10\"/>"; break;
      }
    }
    svg += "</g>";
  }
  svg += "</svg>";
  Scene scene(parse_svg(svg));
  std::vector<uint64_t> layers;
  // Relies on the svg element being the root's first child, with the 20 groups directly under it.
  for (const Node& l : scene.root().children[0].children) layers.push_back(l.nid);
  for (auto _ : st) {
    Transaction tx = scene.begin("Move", false);
    // All 20 moves go into one transaction, so a single undo takes them back and the next
    // iteration starts from the same positions.
    for (uint64_t nid : layers) benchmark::DoNotOptimize(translate_node(scene.root(), tx, nid, 1.5, -2));
    scene.commit(tx);
    scene.undo();
  }
  // 20 x 1000 shapes, groups not counted; change it together with the loop bounds above.
  st.counters["elements"] = 20000;
}
BENCHMARK(BM_MoveAllAndUndo)->Unit(benchmark::kMillisecond);

}  // namespace
