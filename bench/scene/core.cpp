// Reading, writing and editing a large generated drawing.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "scene/big_drawing.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"

using namespace svgscene;

namespace {

void BM_Parse(benchmark::State& state) {
  const std::string& text = fifty_mb_drawing();
  for (auto _ : state) {
    Document d = parse_svg(text);
    benchmark::DoNotOptimize(d.root.children.data());
    state.PauseTiming();  // freeing the tree is not part of reading it
    { Document gone = std::move(d); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MinTime(4.0);

void BM_Serialize(benchmark::State& state) {
  const std::string& text = fifty_mb_drawing();
  Document d = parse_svg(text);
  for (auto _ : state) {
    std::string out = serialize_document(d.root);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Serialize)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PrepareWithoutStyles(benchmark::State& state) {
  const std::string& text = fifty_mb_drawing();
  for (auto _ : state) {
    PrepareResult r = prepare_svg(text);
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PrepareWithoutStyles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Making a scene from a read document: finding the largest nid and building
// the nid lookup index, once per document.
void BM_SceneFromDocument(benchmark::State& state) {
  const std::string& text = fifty_mb_drawing();
  for (auto _ : state) {
    state.PauseTiming();
    Document d = parse_svg(text);
    state.ResumeTiming();
    Scene s(std::move(d));
    benchmark::DoNotOptimize(s.next_nid());
    state.PauseTiming();
    { Scene gone = std::move(s); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SceneFromDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A drawing exported with a style sheet: 400 class rules, every shape styled
// by class (about 20 MB).
void BM_PrepareWithStyles(benchmark::State& state) {
  static const std::string text = [] {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>";
    for (int i = 0; i < 400; ++i)
      s += ".st" + std::to_string(i) + "{fill:#" + std::to_string(100000 + i) + ";stroke:none}\n";
    s += "</style>\n";
    for (int i = 0; s.size() < (20u << 20); ++i)
      s += "<path class=\"st" + std::to_string(i % 400) + "\" d=\"M" + std::to_string(i % 997) +
           " 0 L 10 10 L 20 5 Z\"/>\n";
    s += "</svg>\n";
    return s;
  }();
  for (auto _ : state) {
    PrepareResult r = prepare_svg(text);
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PrepareWithStyles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct CountingObserver : UndoObserver {
  size_t touched = 0;
  void on_change(const ChangeSet&, int, const TouchedNids& t) override { touched += t.size(); }
};

// One attribute edit with its commit and its undo, on nodes spread over the
// whole drawing; an observer listens as the canvas would.
void BM_SetAttrCommitUndo(benchmark::State& state) {
  static Scene scene(parse_svg(fifty_mb_drawing()));
  CountingObserver obs;
  scene.add_observer(&obs);
  std::mt19937_64 rng(3);
  const uint64_t max = scene.next_nid() - 1;
  for (auto _ : state) {
    uint64_t nid = 2 + rng() % (max - 1);
    Transaction t = scene.begin("Set fill");
    t.set_attr(nid, "fill", "#123456");
    scene.commit(t);
    scene.undo();
  }
  scene.remove_observer(&obs);
  scene.clear_history();
  benchmark::DoNotOptimize(obs.touched);
}
BENCHMARK(BM_SetAttrCommitUndo)->Unit(benchmark::kMicrosecond);

// The same with a text-wrap hook installed, as in the application: the wrap
// pass must not walk the drawing for an edit that cannot affect it.
void BM_SetAttrCommitUndoWithWrapHook(benchmark::State& state) {
  static Scene scene(parse_svg(fifty_mb_drawing()));
  set_wrap_reflow_hook([](Scene&, Transaction&, uint64_t) { return false; });
  std::mt19937_64 rng(3);
  const uint64_t max = scene.next_nid() - 1;
  for (auto _ : state) {
    uint64_t nid = 2 + rng() % (max - 1);
    Transaction t = scene.begin("Set fill");
    t.set_attr(nid, "fill", "#654321");
    scene.commit(t);
    scene.undo();
  }
  set_wrap_reflow_hook(nullptr);
  scene.clear_history();
}
BENCHMARK(BM_SetAttrCommitUndoWithWrapHook)->Unit(benchmark::kMicrosecond);

// Insert, remove and reorder inside a large layer, each committed and undone.
void BM_StructuralCommitUndo(benchmark::State& state) {
  static Scene scene(parse_svg(fifty_mb_drawing()));
  const Node* svg = nullptr;
  for (const Node& c : scene.root().children)
    if (c.is_element() && c.tag == kTagSvg) svg = &c;
  const uint64_t svg_nid = svg->nid;
  const uint64_t layer = svg->children[1].nid;
  const uint64_t first_group = svg->children[1].children[3].nid;
  Node rect;
  rect.kind = NodeKind::Element;
  rect.name = "rect";
  rect.tag = kTagRect;
  rect.tail = "/>";
  int i = 0;
  for (auto _ : state) {
    Transaction t = scene.begin("Edit");
    switch (i++ % 3) {
      case 0: t.insert_node(layer, 0, rect); break;
      case 1: t.remove_node(first_group); break;
      default: t.reorder_node(first_group, svg_nid, 0); break;
    }
    scene.commit(t);
    scene.undo();
  }
  scene.clear_history();
}
BENCHMARK(BM_StructuralCommitUndo)->Unit(benchmark::kMicrosecond);

void BM_FindByNid(benchmark::State& state) {
  static Scene scene(parse_svg(fifty_mb_drawing()));
  std::mt19937_64 rng(5);
  const uint64_t max = scene.next_nid() - 1;
  for (auto _ : state) benchmark::DoNotOptimize(scene.find(1 + rng() % max));
}
BENCHMARK(BM_FindByNid);

// The reading and writing figures above include the kernel's cost of
// mapping fresh pages for every tree and output, since glibc hands large
// freed blocks back to the system. A long-running editor keeps its heap;
// these variants measure reading and writing with the heap kept.
void keep_heap() {
  static bool done = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
  }();
  (void)done;
}

void BM_ParseKeptHeap(benchmark::State& state) {
  keep_heap();
  BM_Parse(state);
}
BENCHMARK(BM_ParseKeptHeap)->Unit(benchmark::kMillisecond)->MinTime(4.0);

void BM_SerializeKeptHeap(benchmark::State& state) {
  keep_heap();
  BM_Serialize(state);
}
BENCHMARK(BM_SerializeKeptHeap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
