// One path of 1.5 million segments (huge_path_drawing, about 23 MB) on the
// canvas widget offscreen at 1920 x 1080: each gesture timed from its first
// event to the frame drawn after it, as a user waits for it. A click on the
// path (press and release; outline_ms: until the frame that shows its
// outline, drawn off the main thread meanwhile), a marquee over a corner of
// it (press, one move, the frame, release), a move of the selected path by a
// drag (press, moves, release: the commit and its frame) and the move's
// undo. The goal is 100 ms each, whatever the path holds: the cost must
// follow the screen. Real time (other threads draw tiles meanwhile); the
// main thread's share is the CPU column. first_frame_ms: the first frame of
// the drawing, measured once. BM_HugePathPanFrame is the pan frame of the
// same view, the yardstick of the same run; BM_HugePathOutlineParts times
// the parts of outlining the path once, Cairo's stroke of it the peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <memory>
#include <string>

#include "bench/canvas/canvas_bench.h"
#include "bench/scene/big_drawing.h"
#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"

namespace {

double hugePathMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct HugePathCanvas {
  std::shared_ptr<VXMSkiaModel> model = std::make_shared<VXMSkiaModel>();
  std::unique_ptr<VXMSkiaView> view;
  double clock = 0;
  double firstFrameMs = 0;
  HugePathCanvas(int w, int h) {
    vxmCanvasBenchApp();
    static const std::string drawing = huge_path_drawing();
    model->loadMasterSVG(drawing);
    model->masterSeedUnmarkedNids();
    view = std::make_unique<VXMSkiaView>();
    view->resize(w, h);
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->show();
    view->bindMasterScene();
    platform::MainQueue::shared().drain();
    const auto t0 = std::chrono::steady_clock::now();
    view->renderNow();
    firstFrameMs = hugePathMs(t0);
  }
  QPointF at(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return {d.x / view->backingScale(), d.y / view->backingScale()};
  }
  void mouse(QEvent::Type type, QPointF p) {
    const bool press = type == QEvent::MouseButtonPress, release = type == QEvent::MouseButtonRelease;
    if (press) clock += 1000;  // never a double click
    QMouseEvent e(type, p, p, press || release ? Qt::LeftButton : Qt::NoButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    e.setTimestamp(quint64(clock));
    QCoreApplication::sendEvent(view.get(), &e);
  }
  void frame() {
    platform::MainQueue::shared().drain();
    view->renderNow();
  }
  // A click on the path where it starts (its first point).
  void clickPath() {
    mouse(QEvent::MouseButtonPress, at(500, 500));
    mouse(QEvent::MouseButtonRelease, at(500, 500));
    frame();
  }
  void deselect() {
    view->deselectAllSelection();
    frame();
  }
};

#define HUGE_PATH_FIRST state.counters["first_frame_ms"] = c.firstFrameMs

void BM_HugePathPanFrame(benchmark::State& state) {
  HugePathCanvas c(int(state.range(0)), int(state.range(1)));
  HUGE_PATH_FIRST;
  vxmCanvasBenchPanFrames(state, *c.view);
}

// outline_ms: from the press to the frame that shows the path's outline
// (drawn off the main thread meanwhile).
void BM_HugePathClick(benchmark::State& state) {
  HugePathCanvas c(int(state.range(0)), int(state.range(1)));
  HUGE_PATH_FIRST;
  double outline = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    c.clickPath();
    state.PauseTiming();
    if (c.view->selection().size() != 1) return state.SkipWithError("the click does not take the path");
    c.view->waitHugeOutlines();
    c.frame();
    outline += hugePathMs(t0);
    c.deselect();
    state.ResumeTiming();
  }
  state.counters["outline_ms"] = outline / double(state.iterations());
}

// From the page's empty corner over a quarter of the walk.
void BM_HugePathMarquee(benchmark::State& state) {
  HugePathCanvas c(int(state.range(0)), int(state.range(1)));
  HUGE_PATH_FIRST;
  for (auto _ : state) {
    c.mouse(QEvent::MouseButtonPress, c.at(2, 2));
    c.mouse(QEvent::MouseMove, c.at(300, 300));
    c.frame();
    c.mouse(QEvent::MouseButtonRelease, c.at(300, 300));
    c.frame();
    state.PauseTiming();
    if (c.view->selection().size() != 1) return state.SkipWithError("the marquee does not take the path");
    c.deselect();
    state.ResumeTiming();
  }
}

// The selected path dragged by its first point 40 view points right and 20
// down: the press, two moves, the release (the commit and the frame it
// draws) and the frame after it. release_ms is the commit until its frame
// is presented; settle_ms what the main thread takes up after that frame
// (the moved path recorded for the tiles, which are then drawn off the main
// thread); commit_frame_ms the next frame drawn after that.
void BM_HugePathMove(benchmark::State& state) {
  HugePathCanvas c(int(state.range(0)), int(state.range(1)));
  HUGE_PATH_FIRST;
  c.clickPath();
  if (c.view->selection().size() != 1) return state.SkipWithError("the click does not take the path");
  const QPointF p = c.at(500, 500);
  double dragMs = 0, releaseMs = 0, settleMs = 0, frameMs = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    c.mouse(QEvent::MouseButtonPress, p);
    c.mouse(QEvent::MouseMove, p + QPointF(20, 10));
    c.frame();
    c.mouse(QEvent::MouseMove, p + QPointF(40, 20));
    dragMs += hugePathMs(t);
    t = std::chrono::steady_clock::now();
    c.mouse(QEvent::MouseButtonRelease, p + QPointF(40, 20));
    releaseMs += hugePathMs(t);
    t = std::chrono::steady_clock::now();
    platform::MainQueue::shared().drain();
    settleMs += hugePathMs(t);
    t = std::chrono::steady_clock::now();
    c.frame();
    frameMs += hugePathMs(t);
    state.PauseTiming();
    if (!c.model->undo()) return state.SkipWithError("the drag made no step");
    c.frame();
    state.ResumeTiming();
  }
  // The drag's press, moves and frame; the release (the commit and its
  // frame); the work after that frame; the frame after it.
  state.counters["drag_ms"] = dragMs / double(state.iterations());
  state.counters["release_ms"] = releaseMs / double(state.iterations());
  state.counters["settle_ms"] = settleMs / double(state.iterations());
  state.counters["commit_frame_ms"] = frameMs / double(state.iterations());
}

void BM_HugePathUndo(benchmark::State& state) {
  HugePathCanvas c(int(state.range(0)), int(state.range(1)));
  HUGE_PATH_FIRST;
  c.clickPath();
  if (c.view->selection().size() != 1) return state.SkipWithError("the click does not take the path");
  const QPointF p = c.at(500, 500);
  for (auto _ : state) {
    state.PauseTiming();
    c.mouse(QEvent::MouseButtonPress, p);
    c.mouse(QEvent::MouseMove, p + QPointF(40, 20));
    c.mouse(QEvent::MouseButtonRelease, p + QPointF(40, 20));
    c.frame();
    state.ResumeTiming();
    if (!c.model->undo()) return state.SkipWithError("the drag made no step");
    c.frame();
  }
}

}  // namespace

#define HUGE_PATH_SIZES ->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_HugePathPanFrame) HUGE_PATH_SIZES->MinTime(1);
BENCHMARK(BM_HugePathClick) HUGE_PATH_SIZES->Iterations(5);
BENCHMARK(BM_HugePathMarquee) HUGE_PATH_SIZES->Iterations(5);
BENCHMARK(BM_HugePathMove) HUGE_PATH_SIZES->Iterations(5);
BENCHMARK(BM_HugePathUndo) HUGE_PATH_SIZES->Iterations(5);

#include "canvas/core/huge_outlines.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/structure/hit_index.h"

namespace {

// The parts of outlining the path once, each timed alone: reading its data,
// flattening it, laying its outline (1 pixel wide, at the 0.8 scale of the
// view above) by the outline rasteriser and by Cairo's stroker (the peer),
// and indexing it for picking.
void BM_HugePathOutlineParts(benchmark::State& state) {
  static const std::string drawing = huge_path_drawing();
  const size_t a = drawing.find(" d=\"") + 4, b = drawing.find('"', a);
  const std::string_view d(drawing.data() + a, b - a);
  double parse = 0, flat = 0, ours = 0, cairo = 0, index = 0;
  const svgscene::Mat3 toDevice = svgscene::Mat3::translate(400, 40) * svgscene::Mat3::scale(0.8, 0.8);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const svgscene::PathData p = svgscene::parse_path(d);
    parse += hugePathMs(t);
    t = std::chrono::steady_clock::now();
    const auto lines = svgscene::flatten_path(p, 0.5 / 0.8, nullptr, &toDevice);
    flat += hugePathMs(t);
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(VXMHugeOutlines::coverage(lines, 1920, 1080, 1));
    ours += hugePathMs(t);
    gfx::Path path;
    for (const auto& line : lines) {
      path.moveTo(line[0].x, line[0].y);
      for (size_t i = 1; i < line.size(); ++i) path.lineTo(line[i].x, line[i].y);
    }
    auto surface = gfx::Surface::MakeRaster(1920, 1080);
    gfx::Paint paint;
    paint.setStyle(gfx::PaintStyle::Stroke);
    paint.setAntiAlias(true);
    paint.setStrokeWidth(1);
    paint.setColor(0xFF4F80FF);
    t = std::chrono::steady_clock::now();
    surface->getCanvas()->drawPath(path, paint);
    cairo += hugePathMs(t);
    svgscene::Scene scene(svgscene::parse_svg(drawing));
    t = std::chrono::steady_clock::now();
    svgscene::HitIndex hit(&scene);
    hit.build();
    index += hugePathMs(t);
  }
  const double n = double(state.iterations());
  state.counters["parse_ms"] = parse / n;
  state.counters["flatten_ms"] = flat / n;
  state.counters["outline_ms"] = ours / n;
  state.counters["cairo_stroke_ms"] = cairo / n;
  state.counters["hit_index_ms"] = index / n;
}

}  // namespace

BENCHMARK(BM_HugePathOutlineParts)->Iterations(2)->Unit(benchmark::kMillisecond);
