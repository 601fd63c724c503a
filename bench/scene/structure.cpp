// Structural commands over large selections and the hit index, on a
// generated drawing of four layers, one of them tens of thousands of
// siblings. Each command is timed with its commit, undo and redo; an
// untimed undo restores the drawing for the next round.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/structure/arrange.h"
#include "scene/structure/groups.h"
#include "scene/structure/hit_index.h"
#include "scene/structure/layers.h"

using namespace svgscene;

namespace {

// `total` elements: 70% as siblings of the first layer, the rest in groups
// of ten in three more layers.
std::string structure_drawing(int total) {
  // The seed is fixed, so a given total yields the same drawing on every run. The lambdas share
  // this one sequence: adding or moving a draw shifts the numbers of the shapes after it.
  std::mt19937 rng(3);
  auto num = [&] { return std::to_string(int(rng() % 20000) / 10.0); };  // a place on the page
  auto small = [&] { return std::to_string(1 + int(rng() % 300) / 10.0); };  // a size
  // Parses the coordinate back and adds 0 to 39.9, which keeps a path's points within 40 units of
  // its start: 100 with a draw of 123 becomes 112.3.
  auto near = [&](const std::string& at) { return std::to_string(std::stod(at) + int(rng() % 400) / 10.0); };
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">\n";
  const int big = total * 7 / 10;
  s += "<g id=\"L0\"><title>Big</title>\n";
  for (int i = 0; i < big; ++i) {
    // Every element has an id, as after loading (ids are seeded then).
    const std::string x = num(), y = num();
    s += i % 2 ? "<rect id=\"r" : "<path id=\"p";
    s += std::to_string(i) + "\"";
    if (i % 2)
      s += " x=\"" + x + "\" y=\"" + y + "\" width=\"" + small() + "\" height=\"" + small() +
           "\" fill=\"#3a7\" stroke=\"#000\" stroke-width=\"0.5\"/>\n";
    else
      s += " d=\"M" + x + " " + y + " L" + near(x) + " " + near(y) + " C" + near(x) + " " + near(y) + " " +
           near(x) + " " + near(y) + " " + near(x) + " " + near(y) + " Z\" fill=\"#a37\"/>\n";
  }
  s += "</g>\n";
  // For a total of 100000, big is 70000 and each other layer gets 10000 elements. A group with its
  // ten circles counts as 11, so the loop below makes 909 groups, 9999 elements; the division
  // drops the rest.
  const int per_layer = (total - big) / 3;
  for (int l = 1; l <= 3; ++l) {
    s += "<g id=\"L" + std::to_string(l) + "\"><title>Layer " + std::to_string(l) + "</title>\n";
    for (int g = 0; g < per_layer / 11; ++g) {
      s += "<g id=\"g" + std::to_string(l) + "_" + std::to_string(g) + "\" transform=\"translate(" + num() + "," + num() + ")\">";
      for (int e = 0; e < 10; ++e)
        s += "<circle id=\"c" + std::to_string(l) + "_" + std::to_string(g) + "_" + std::to_string(e) + "\" cx=\"" + std::to_string(rng() % 200) + "\" cy=\"" + std::to_string(rng() % 200) + "\" r=\"" +
             std::to_string(1 + rng() % 20) + "\"/>";
      s += "</g>\n";
    }
    s += "</g>\n";
  }
  return s + "</svg>\n";
}

// The selection is kept as node ids, not pointers, so it can be used again after commands and
// undos have changed the tree.
struct StructureFixture {
  Scene scene;
  uint64_t big = 0;
  std::vector<uint64_t> spread;  // every seventh child element of the big layer
  explicit StructureFixture(int total, size_t selected) : scene(parse_svg(structure_drawing(total))) {
    const Node& root = *scene.svg_root();
    for (const Node& c : root.children)
      if (c.is_element() && c.attr("id") == "L0") big = c.nid;
    const Node& layer = *scene.find(big);
    // The test counts positions in the child list, not elements: 1, 8, 15 and so on, where an
    // element stands there. The walk also stops at the end of the list, so spread can hold fewer
    // ids than asked; with selected 0 it stays empty.
    for (size_t i = 0; i < layer.children.size() && spread.size() < selected; ++i)
      if (layer.children[i].is_element() && i % 7 == 1)
        spread.push_back(layer.children[i].nid);
  }
};

// Keeps one fixture between calls and rebuilds it only when the pair of arguments changes. A
// rebuild destroys the previous scene, so a reference from an earlier call must not be kept.
// Benchmarks with the same pair share the drawing, and edits left in it carry over to the next
// one.
StructureFixture& structure_fixture(int total, size_t selected) {
  static std::unique_ptr<StructureFixture> f;
  static std::pair<int, size_t> made{0, 0};
  if (!f || made != std::make_pair(total, selected)) {
    f = std::make_unique<StructureFixture>(total, selected);
    made = {total, selected};
  }
  return *f;
}

// Times the command with its undo and redo; restores the drawing untimed.
// A first untimed round lets the big child list grow its buffer once (a
// list read from a file has no spare room: the first insertion copies it).
template <typename Command>
void structure_timed_step(benchmark::State& state, Scene& scene, Command&& command) {
  command();
  scene.undo();
  for (auto _ : state) {
    // The command must record exactly one undo step. Then command, undo, redo and the untimed undo
    // leave the drawing and the undo position where the round began.
    command();
    scene.undo();
    scene.redo();
    state.PauseTiming();
    scene.undo();
    state.ResumeTiming();
  }
}

void BM_Group(benchmark::State& state) {
  StructureFixture& f = structure_fixture(int(state.range(0)), size_t(state.range(1)));
  structure_timed_step(state, f.scene, [&] { benchmark::DoNotOptimize(group_elements(f.scene, f.spread, f.big, "bench")); });
}

void BM_BringToFront(benchmark::State& state) {
  StructureFixture& f = structure_fixture(int(state.range(0)), size_t(state.range(1)));
  structure_timed_step(state, f.scene, [&] { benchmark::DoNotOptimize(move_to_top(f.scene, f.spread)); });
}

void BM_AlignLeft(benchmark::State& state) {
  StructureFixture& f = structure_fixture(int(state.range(0)), size_t(state.range(1)));
  structure_timed_step(state, f.scene, [&] { benchmark::DoNotOptimize(align_units(f.scene, f.spread, 0, 0, Rect{})); });
}

void BM_Ungroup(benchmark::State& state) {
  StructureFixture& f = structure_fixture(int(state.range(0)), size_t(state.range(1)));
  // Grouped once, before the timing. The id is reused in every round, which relies on undo
  // bringing the group back under the same id.
  const NodeResult g = group_elements(f.scene, f.spread, f.big, "bench");
  structure_timed_step(state, f.scene, [&] { benchmark::DoNotOptimize(ungroup_elements(f.scene, {g.nid})); });
  // The helper returns with the ungrouping undone, so this reverts the step before it. Without it
  // the shared fixture would keep the group.
  f.scene.undo();  // the grouping
}

void BM_DuplicateLayer(benchmark::State& state) {
  StructureFixture& f = structure_fixture(int(state.range(0)), size_t(state.range(1)));
  const uint64_t layer = list_layers(f.scene)[1].nid;
  const std::vector<std::string> ids(layer_element_count(f.scene, layer), "x");
  state.counters["elements"] = double(ids.size());
  structure_timed_step(state, f.scene, [&] { benchmark::DoNotOptimize(layer_duplicate(f.scene, layer, "copy", ids)); });
}

// ---- hit index ------------------------------------------------------------

void BM_HitIndexBuild(benchmark::State& state) {
  StructureFixture& f = structure_fixture(100000, 0);
  for (auto _ : state) {
    HitIndex index(&f.scene);
    index.build();
    benchmark::DoNotOptimize(index.entries().size());
  }
}

void BM_HitTest(benchmark::State& state) {
  StructureFixture& f = structure_fixture(100000, 0);
  HitIndex index(&f.scene);
  index.build();
  std::mt19937 rng(9);
  HitQuery q;
  const bool all = state.range(0) != 0;
  for (auto _ : state) {
    // Whole-number points from 0 to 1999 on both axes, the extent of the page. The two draws are
    // part of the timed loop.
    const Point p{double(rng() % 2000), double(rng() % 2000)};
    if (all)
      benchmark::DoNotOptimize(index.hit_test_all(p, q));
    else
      benchmark::DoNotOptimize(index.hit_test(p, q));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_HitIndexRefreshAfterMove(benchmark::State& state) {
  StructureFixture& f = structure_fixture(100000, 1);
  HitIndex index(&f.scene);
  // The index has to be registered to hear of the commits below, and removed before it goes out of
  // scope, since the scene belongs to the static fixture and outlives it.
  f.scene.add_observer(&index);
  index.build();
  const uint64_t shape = f.spread.front();
  int x = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Transaction tx = f.scene.begin("move");
    // x runs from 1 to 499, then 0, then 1 again, so no round repeats the value of the one before.
    // The commit falls in the pause; only refresh work left to the query is timed.
    tx.set_attr(shape, "x", std::to_string(++x % 500));
    f.scene.commit(tx);
    state.ResumeTiming();
    benchmark::DoNotOptimize(index.hit_test({1, 1}, HitQuery{}));
  }
  state.counters["builds"] = double(index.build_count());
  f.scene.remove_observer(&index);
}

}  // namespace

// Each pair is total and selected, a tenth of the elements. The fixed count of five spares the
// trial runs the library makes to find one. The fixture is rebuilt when the size changes, outside
// the timed loop.
#define SIZES ->Args({100000, 10000})->Args({200000, 20000})->Unit(benchmark::kMillisecond)->Iterations(5)
BENCHMARK(BM_Group) SIZES;
BENCHMARK(BM_BringToFront) SIZES;
BENCHMARK(BM_AlignLeft) SIZES;
BENCHMARK(BM_Ungroup) SIZES;
BENCHMARK(BM_DuplicateLayer)->Args({100000, 0})->Args({200000, 0})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HitIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HitTest)->Arg(0)->Arg(1);
BENCHMARK(BM_HitIndexRefreshAfterMove)->Unit(benchmark::kMicrosecond);
#undef SIZES
