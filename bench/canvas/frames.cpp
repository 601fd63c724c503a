// Frames of the canvas widget (offscreen) on the 10,000-shape drawing, at
// 1920 x 1080 and 3840 x 2160 device pixels: a pan drag, zoom steps inside a
// gesture and settled, the first frame, and the frames after an edit of one
// shape (and after its undo) and of a whole group. BM_RsvgConvert draws the same file with rsvg-convert at the same size
// for scale (its start-up measured on a tiny file and taken off).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/canvas/canvas_bench.h"
#include "bench/scene/big_drawing.h"
#include "bench/temp_folder.h"
#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/core/scene.h"

namespace {

const std::string& drawing() {
  static const std::string text = big_drawing();
  return text;
}

struct Canvas {
  std::shared_ptr<VXMSkiaModel> model = std::make_shared<VXMSkiaModel>();
  std::unique_ptr<VXMSkiaView> view;
  explicit Canvas(int w, int h) {
    vxmCanvasBenchApp();
    model->loadMasterSVG(drawing());
    view = std::make_unique<VXMSkiaView>();
    view->resize(w, h);  // device pixels at ratio 1
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->show();
    view->bindMasterScene();
    platform::MainQueue::shared().drain();
  }
  void settle() {
    auto now = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    while (view->camera().inZoomGesture(now())) {
    }
  }
};

void BM_FirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Canvas c(int(state.range(0)), int(state.range(1)));
    c.view->bindMasterScene();  // drops every cache
    c.settle();
    state.ResumeTiming();
    c.view->renderNow();
  }
}

void BM_PanDrag(benchmark::State& state) {
  Canvas c(int(state.range(0)), int(state.range(1)));
  c.view->zoomInStep();
  c.view->zoomInStep();
  c.settle();
  c.view->renderNow();
  vxmCanvasBenchPanFrames(state, *c.view);
}

void BM_ZoomStepInGesture(benchmark::State& state) {
  Canvas c(int(state.range(0)), int(state.range(1)));
  c.view->zoomInStep();
  c.settle();
  c.view->renderNow();
  int i = 0;
  for (auto _ : state) {
    c.view->zoomAroundView(c.view->camera().viewCentrePoint(), i++ % 2 ? 1 / 1.02 : 1.02);
    c.view->renderNow();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ZoomStepSettled(benchmark::State& state) {
  Canvas c(int(state.range(0)), int(state.range(1)));
  int i = 0;
  for (auto _ : state) {
    c.view->zoomAroundView(c.view->camera().viewCentrePoint(), i++ % 2 ? 0.8 : 1.25);
    state.PauseTiming();
    c.settle();
    state.ResumeTiming();
    c.view->renderNow();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The groups of the drawing: those of more than 50 children that hold no
// group (the model may wrap the drawing in a layer group of its own).
std::vector<const svgscene::Node*> shapeGroups(const svgscene::Node& n) {
  std::vector<const svgscene::Node*> out;
  for (const auto& c : n.children) {
    if (!c.is_element()) continue;
    bool leaves = c.name == "g" && c.children.size() > 50;
    for (const auto& k : c.children) leaves = leaves && k.name != "g";
    if (leaves)
      out.push_back(&c);
    else
      for (const svgscene::Node* g : shapeGroups(c)) out.push_back(g);
  }
  return out;
}

// The frame after an edit of one attribute of the element pick chooses, two
// values taking turns: from the commit's notice to the presented frame.
template <class Pick>
void frameAfterEdit(benchmark::State& state, Pick pick, const char* attr, const char* a, const char* b) {
  Canvas c(int(state.range(0)), int(state.range(1)));
  c.view->renderNow();
  svgscene::Scene* scene = c.view->scene();
  const std::vector<const svgscene::Node*> groups = shapeGroups(*scene->svg_root());
  const svgscene::Node* target = groups.size() > 41 ? pick(groups) : nullptr;
  if (!target) {
    state.SkipWithError("the drawing lacks its groups");
    return;
  }
  const uint64_t nid = target->nid;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tx = scene->begin("Edit");
    tx.set_attr(nid, attr, std::string(i++ % 2 ? a : b));
    scene->commit(tx);
    state.ResumeTiming();
    platform::MainQueue::shared().drain();  // masterSceneMutated patches the picture and queues the render
    platform::MainQueue::shared().drain();  // the render
  }
}

// The frame after the undo of a one-shape edit (the fill of child 42 of
// the first group): from the undo to the presented frame.
void BM_FrameAfterUndo(benchmark::State& state) {
  Canvas c(int(state.range(0)), int(state.range(1)));
  c.view->renderNow();
  svgscene::Scene* scene = c.view->scene();
  const std::vector<const svgscene::Node*> groups = shapeGroups(*scene->svg_root());
  if (groups.empty() || groups[0]->children.size() < 43) {
    state.SkipWithError("the drawing lacks its groups");
    return;
  }
  const uint64_t nid = groups[0]->children[42].nid;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tx = scene->begin("Edit");
    tx.set_attr(nid, "fill", std::string(i++ % 2 ? "#ff0000" : "#00ff00"));
    scene->commit(tx);
    platform::MainQueue::shared().drain();
    platform::MainQueue::shared().drain();
    state.ResumeTiming();
    scene->undo();
    platform::MainQueue::shared().drain();  // masterSceneMutated
    platform::MainQueue::shared().drain();  // the render
  }
}

// The fill of one shape (child 42 of the first group).
void BM_FrameAfterEdit(benchmark::State& state) {
  frameAfterEdit(
      state, [](const auto& groups) { return &groups[0]->children[42]; }, "fill", "#ff0000", "#00ff00");
}

// The opacity of a whole group, whose shapes are spread over the page.
void BM_FrameAfterGroupEdit(benchmark::State& state) {
  frameAfterEdit(state, [](const auto& groups) { return groups[41]; }, "opacity", "0.5", "0.9");
}

void BM_RsvgConvert(benchmark::State& state) {
  const BenchTempFolder folder("vxm-canvas-bench");  // removed when the benchmark returns
  if (folder.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string& dir = folder.path();
  const std::string big = dir + "/vxm_canvas_bench_big.svg", tiny = dir + "/vxm_canvas_bench_tiny.svg";
  std::ofstream(big) << drawing();
  std::ofstream(tiny) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)";
  auto run = [&](const std::string& file, int w, int h) {
    const std::string cmd = "rsvg-convert -w " + std::to_string(w) + " -h " + std::to_string(h) + " " + file +
                            " -o " + dir + "/vxm_canvas_bench_out.png";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const int w = int(state.range(0)), h = int(state.range(1)), side = std::min(w, h);
  for (auto _ : state) {
    const double startup = run(tiny, 1, 1), full = run(big, side, side);
    if (startup < 0 || full < 0) {
      state.SkipWithError("rsvg-convert is missing");
      break;
    }
    state.SetIterationTime(std::max(full - startup, 1e-6));
  }
}

}  // namespace

// The CPU figures count every thread: tiles are drawn on the tile threads too.
#define SIZES ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FirstFrame) SIZES->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_PanDrag) SIZES->MinTime(2);
BENCHMARK(BM_ZoomStepInGesture) SIZES;
BENCHMARK(BM_ZoomStepSettled) SIZES->Iterations(6);
BENCHMARK(BM_FrameAfterEdit) SIZES->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameAfterUndo) SIZES->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameAfterGroupEdit) SIZES->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_RsvgConvert) SIZES->UseManualTime()->Iterations(3);
#undef SIZES
