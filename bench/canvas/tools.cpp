// The canvas tools on the 10,000-shape drawing (offscreen), at 1920 x 1080 and
// 3840 x 2160 device pixels: the cursor choice and press hit test of a mouse
// move (also over 1,000 texts), dragging 1,000 selected objects (ghost and
// live frames, the drag's start, snapping per event, commit and undo, the
// ghost commit's frame), dragging, committing, nudging and undoing the whole
// drawing (its 100 groups; also held arrow keys, and the first drag and the
// first nudge after a fresh Select All), a marquee over the whole drawing, resize and rotate
// ghosts of 1,000 objects, live resizes of one and of 1,000 shapes, Select
// All of 10,000 nids, and the pen and spray previews. BM_PanDrag is the canvas's pan frame, the
// yardstick measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/canvas/canvas_bench.h"
#include "bench/scene/big_drawing.h"
#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/core/scene.h"

namespace {

QApplication& toolsApp() {
  static int argc = 1;
  static char name[] = "canvas_tools_bench";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: destroyed at exit, after the input
  // devices the mouse events made, it would crash.
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

// The big drawing, optionally with 1,000 point texts in a layer of their own.
std::string toolsDrawing(bool texts) {
  std::string s = big_drawing();
  if (!texts) return s;
  std::string t = "<g id=\"texts\">";
  for (int i = 0; i < 1000; ++i)
    t += "<text x=\"" + std::to_string((i * 37) % 960) + "\" y=\"" + std::to_string(20 + (i * 53) % 960) +
         "\" font-size=\"12\">Label " + std::to_string(i) + "</text>";
  t += "</g>";
  s.insert(s.rfind("</svg>"), t);
  return s;
}

struct ToolsCanvas {
  std::shared_ptr<VXMSkiaModel> model = std::make_shared<VXMSkiaModel>();
  std::unique_ptr<VXMSkiaView> view;
  double clock = 0;
  ToolsCanvas(int w, int h, bool texts = false) {
    toolsApp();
    static const std::string plain = toolsDrawing(false), withTexts = toolsDrawing(true);
    model->loadMasterSVG(texts ? withTexts : plain);
    model->masterSeedUnmarkedNids();
    view = std::make_unique<VXMSkiaView>();
    view->resize(w, h);
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->show();
    view->bindMasterScene();
    platform::MainQueue::shared().drain();
    settle();
    view->renderNow();
  }
  void settle() {
    auto now = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    while (view->camera().inZoomGesture(now())) {
    }
  }
  // The view point of a world point.
  QPointF at(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return {d.x / view->backingScale(), d.y / view->backingScale()};
  }
  void mouse(QEvent::Type type, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const bool press = type == QEvent::MouseButtonPress, release = type == QEvent::MouseButtonRelease;
    if (press) clock += 1000;
    QMouseEvent e(type, p, p, press || release ? Qt::LeftButton : Qt::NoButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), mods);
    e.setTimestamp(quint64(clock));
    QCoreApplication::sendEvent(view.get(), &e);
  }
  void hover(QPointF p) {
    QMouseEvent e(QEvent::MouseMove, p, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &e);
  }
  // The leaves of the drawing's groups: every tenth, or all.
  std::vector<std::string> shapeNids(size_t count) const {
    std::vector<std::string> out;
    std::vector<const svgscene::Node*> stack{&view->scene()->root()};
    std::vector<std::string> all;
    while (!stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      // The drawing's shapes are "s" and their number; the ids the model
      // seeds ("svg_…") also start with "s" and mark the clip paths' circles.
      const std::string& id = n->attr("id");
      if (n->is_element() && n->name != "g" && n->name != "svg" && id.size() > 1 && id[0] == 's' &&
          std::isdigit(static_cast<unsigned char>(id[1])))
        all.push_back(n->attr("data-vxm-nid"));
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
    const size_t step = count >= all.size() ? 1 : all.size() / count;
    for (size_t i = 0; i < all.size() && out.size() < count; i += step) out.push_back(all[i]);
    return out;
  }
  void selectShapes(size_t count) { view->applySelectionNids(shapeNids(count)); }
  // What Select All takes on the drawing: its 100 top-level groups (10,000
  // shapes), as the menu's select-all asks the model for them.
  size_t selectAll() {
    view->applySelectionNids(model->masterSelectAllNids(std::nullopt));
    return view->selection().size();
  }
  // The centre grip of the selection's cage: a press there drags the
  // selection as it is (a press on a shape of a group takes the group).
  QPointF onCageCentre() const {
    const svgscene::Rect b = view->selectionCageBoxWorld();
    return at((b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2);
  }
};

#define TOOLS_FPS state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate)

void BM_ToolsPanDrag(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.view->zoomInStep();
  c.view->zoomInStep();
  c.settle();
  c.view->renderNow();
  vxmCanvasBenchPanFrames(state, *c.view);
}

// One mouse move with the selection tool: the cursor for the point, then the
// hit test a press there would make.
void BM_CursorAndPressHit(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
  c.selectShapes(1);
  int i = 0;
  for (auto _ : state) {
    const QPointF p = c.at(50 + (i * 7) % 900, 50 + (i * 13) % 900);
    ++i;
    c.hover(p);
    benchmark::DoNotOptimize(c.view->selectPressWouldGrabAtWorld(c.view->worldFromView({p.x(), p.y()})));
  }
}

// The press on 1,000 selected objects and the first move past the threshold:
// smart-guide and point candidates and, live, the move pictures.
void BM_MoveDragStart(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(1000);
  for (auto _ : state) {
    const QPointF p = c.onCageCentre();
    c.mouse(QEvent::MouseButtonPress, p);
    if (c.view->origTransforms.size() != 1000) return state.SkipWithError("the press does not drag the selection");
    c.view->holdLiveArmed = state.range(2) != 0;
    c.mouse(QEvent::MouseMove, p + QPointF(5, 3));
    if (state.range(2)) c.view->ensureMovePreviewPictures();
    state.PauseTiming();
    c.view->pendingMove = c.view->dragMoved = false;  // drop the drag without a commit
    c.mouse(QEvent::MouseButtonRelease, p + QPointF(5, 3));
    c.view->renderNow();
    state.ResumeTiming();
  }
}

// Frames while dragging 1,000 selected objects: the ghost (0; 2: without
// its layers drawn for the commit meanwhile; 3: its outlines stroked every
// frame rather than laid from their own layers), or live (1).
void BM_MoveFrame(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(1000);
  c.view->ghostMove().settleFromGhost = state.range(2) != 2 && state.range(2) != 3;
  c.view->ghostMove().ghostMoveLayerKept = state.range(2) != 3;
  const QPointF p = c.onCageCentre();
  c.mouse(QEvent::MouseButtonPress, p);
  if (c.view->origTransforms.size() != 1000) return state.SkipWithError("the press does not drag the selection");
  c.view->holdLiveArmed = state.range(2) == 1;
  c.mouse(QEvent::MouseMove, p + QPointF(6, 4));
  // The drag's first frame (the ghost's layers are drawn on it).
  const auto first = std::chrono::steady_clock::now();
  c.view->renderNow();
  state.counters["first_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
  int i = 0;
  for (auto _ : state) {
    const double d = (i++ % 40) * 2.0;
    c.mouse(QEvent::MouseMove, p + QPointF(6 + d, 4 + d / 2));
    c.view->renderNow();
  }
  TOOLS_FPS;
  // What the ghost's layers keep (0 when it is stroked each frame).
  state.counters["ghost_layer_mb"] = double(c.view->ghostMoveLayerBytes()) / 1e6;
  c.view->pendingMove = c.view->dragMoved = false;
  c.mouse(QEvent::MouseButtonRelease, p);
}

// The snapping of one drag event (smart guides and points), candidates ready.
void BM_MoveSnapEvent(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(1000);
  c.view->smartGuides = c.view->snapToPoint = true;
  const QPointF p = c.onCageCentre();
  c.mouse(QEvent::MouseButtonPress, p);
  if (c.view->origTransforms.size() != 1000) return state.SkipWithError("the press does not drag the selection");
  c.mouse(QEvent::MouseMove, p + QPointF(6, 4));
  int i = 0;
  for (auto _ : state) {
    c.view->ghostDelta = {double(i % 50), double((i * 3) % 50)};
    ++i;
    c.view->sgApplySnap();
    c.view->spApplySnap();
  }
  c.view->pendingMove = c.view->dragMoved = false;
  c.mouse(QEvent::MouseButtonRelease, p);
}

// The commit of a move of the selection by (10, 5), or its undo (third
// argument 1): to the first frame after it.
void timeMoveCommitOrUndo(benchmark::State& state, ToolsCanvas& c) {
  const bool undo = state.range(2) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.view->captureOrigTransforms();
    c.view->ghostDelta = {10, 5};
    if (undo) {
      c.view->commitMove();
      platform::MainQueue::shared().drain();
      c.view->renderNow();
    }
    state.ResumeTiming();
    if (undo)
      c.model->undo();
    else
      c.view->commitMove();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    state.PauseTiming();
    if (!undo) c.model->undo();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    state.ResumeTiming();
  }
}

// The commit of a drag of 1,000 objects, and its undo.
void BM_MoveCommitAndUndo(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(1000);
  timeMoveCommitOrUndo(state, c);
}

// One timed drag start of the 100 selected groups: the press on the cage's
// centre, the first move and its frame; the drag is then dropped without a
// commit, untimed. False (with the benchmark skipped) when the press does not
// take the selection.
bool moveAllDragStartOnce(ToolsCanvas& c, benchmark::State& state) {
  const QPointF p = c.onCageCentre();
  c.mouse(QEvent::MouseButtonPress, p);
  if (c.view->origTransforms.size() != 100) {
    state.SkipWithError("the press does not drag the selection");
    return false;
  }
  c.mouse(QEvent::MouseMove, p + QPointF(5, 3));
  c.view->renderNow();
  state.PauseTiming();
  c.view->pendingMove = c.view->dragMoved = false;  // drop the drag without a commit
  c.mouse(QEvent::MouseButtonRelease, p + QPointF(5, 3));
  c.view->renderNow();
  state.ResumeTiming();
  return true;
}

// The whole drawing selected (its 100 groups of 100 shapes): the press on
// the cage's centre, the first move past the threshold and the drag's first
// frame (the ghost, its layers started for the commit), with smart guides and
// point snapping on as the application sets them.
void BM_MoveAllDragStart(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  if (c.selectAll() != 100) return state.SkipWithError("select all does not take the 100 groups");
  c.view->smartGuides = c.view->snapToPoint = true;
  c.view->renderNow();
  for (auto _ : state)
    if (!moveAllDragStartOnce(c, state)) return;
}

// The commit of a drag of the whole drawing (100 groups), or its undo
// (third argument 1): to the first frame after it.
void BM_MoveAllCommitAndUndo(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  if (c.selectAll() != 100) return state.SkipWithError("select all does not take the 100 groups");
  c.view->renderNow();
  timeMoveCommitOrUndo(state, c);
}

// An arrow-key nudge of the whole drawing (100 groups) through the model's
// command, as the engine sends it, or its undo (third argument 1): to the
// first frame after it. The selection is first left still for a second,
// frames drawn as the window draws them, as before a key pressed after
// Select All (the move's layers are drawn ahead meanwhile). Third argument
// 2: the nudge pressed right after Select All's frame, each time a fresh
// Select All (nothing drawn ahead has had time to start). shown_again:
// the undos that showed the state before the nudge again from its kept
// picture and tiles; from_layers: the nudges whose frame was laid from the
// move's layers.
void nudgeAllAfterSelectAll(benchmark::State& state, ToolsCanvas& c);

void BM_NudgeAllAndUndo(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  if (state.range(2) == 2) return nudgeAllAfterSelectAll(state, c);
  if (c.selectAll() != 100) return state.SkipWithError("select all does not take the 100 groups");
  c.view->renderNow();
  const auto still = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < still) {
    QCoreApplication::processEvents();
    platform::MainQueue::shared().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  // The work drawn ahead runs on idle processors only: on a busy machine it
  // may take longer.
  const auto most = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (c.view->ghostLayersRunning() && std::chrono::steady_clock::now() < most)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  c.view->renderNow();
  const VXMStrings nids = c.model->masterSelectAllNids(std::nullopt);
  const bool undo = state.range(2) != 0;
  double modelMs = 0, modelCpuMs = 0;
  auto threadCpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = threadCpuMs();
    if (undo) {
      state.PauseTiming();
      c.model->masterNudgeSelection(nids, 1, 0);
      platform::MainQueue::shared().drain();
      c.view->renderNow();
      state.ResumeTiming();
      c.model->undo();
    } else {
      c.model->masterNudgeSelection(nids, 1, 0);
    }
    if (!undo) {
      modelMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      modelCpuMs += threadCpuMs() - startCpu;
    }
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    if (!undo) {
      state.PauseTiming();
      c.model->undo();
      platform::MainQueue::shared().drain();
      c.view->renderNow();
      state.ResumeTiming();
    }
  }
  state.counters["shown_again"] = double(c.view->generationsShownAgain());
  state.counters["from_layers"] = double(c.view->translationsFromLayers());
  // The model's command alone (the nudge's share of the time; 0 for the undo).
  state.counters["model_ms"] = modelMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  // The same on the main thread's clock (what it spent, not what it waited).
  state.counters["model_cpu_ms"] = modelCpuMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The nudge of BM_NudgeAllAndUndo's third argument 2: the drawing is left
// still with nothing selected (what an undo left to draw later is drawn and
// in), then Select All and its frame, untimed, and the nudge to its frame.
void nudgeAllAfterSelectAll(benchmark::State& state, ToolsCanvas& c) {
  double modelMs = 0, selectMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.view->deselectAllSelection();
    c.view->renderNow();
    const auto still = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < still) {
      QCoreApplication::processEvents();
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    c.view->renderNow();
    const auto selected = std::chrono::steady_clock::now();
    if (c.selectAll() != 100) return state.SkipWithError("select all does not take the 100 groups");
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    selectMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - selected).count();
    const VXMStrings nids = c.model->masterSelectAllNids(std::nullopt);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    c.model->masterNudgeSelection(nids, 1, 0);
    modelMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    state.PauseTiming();
    c.model->undo();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    state.ResumeTiming();
  }
  state.counters["from_layers"] = double(c.view->translationsFromLayers());
  state.counters["model_ms"] = modelMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  // Select All and its frame (untimed).
  state.counters["select_frame_ms"] = selectMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// Arrow keys held over the whole drawing (100 groups): ten nudges at the
// keyboard's repeat of 30 a second, each one undo step. Whatever keys fell
// due while a frame was drawn are nudged before the next frame, as the
// event loop hands them over, then the main queue runs and a frame is drawn.
// Timed until the frame that shows the last nudge; lag_ms: from that key's
// time to its frame; frames: the frames drawn for the ten.
void BM_NudgeAllHeld(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  if (c.selectAll() != 100) return state.SkipWithError("select all does not take the 100 groups");
  c.view->renderNow();
  const VXMStrings nids = c.model->masterSelectAllNids(std::nullopt);
  constexpr int kKeys = 10;
  constexpr double kRepeat = 1.0 / 30;
  double lag = 0, frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int sent = 0;
    while (sent < kKeys) {
      // Waits for the next key when none is due.
      while (since() < sent * kRepeat) std::this_thread::sleep_for(std::chrono::microseconds(200));
      while (sent < kKeys && since() >= sent * kRepeat) {
        c.model->masterNudgeSelection(nids, 1, 0);
        ++sent;
      }
      platform::MainQueue::shared().drain();
      c.view->renderNow();
      ++frames;
    }
    lag += since() - (kKeys - 1) * kRepeat;
    state.PauseTiming();
    for (int i = 0; i < kKeys; ++i) c.model->undo();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    state.ResumeTiming();
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["lag_ms"] = lag * 1000 / n;
  state.counters["frames"] = frames / n;
}

// The first drag after a fresh Select All, with no still moment for the view
// to prepare ahead: the press on the cage's centre, the first move past the
// threshold and the drag's first frame (the ghost's layers for the commit
// and the snapping candidates made then), smart guides and point snapping on.
void BM_MoveAllFirstDragStart(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.view->smartGuides = c.view->snapToPoint = true;
  for (auto _ : state) {
    state.PauseTiming();
    c.view->deselectAllSelection();
    c.view->renderNow();
    if (c.selectAll() != 100) return state.SkipWithError("select all does not take the 100 groups");
    c.view->renderNow();
    state.ResumeTiming();
    if (!moveAllDragStartOnce(c, state)) return;
  }
}

// The same after the whole selection was left still for a second under the
// selection tool, frames drawn as the window draws them (what was drawn
// ahead of a drag is then ready): the press on the cage's centre, the first
// move and the drag's first frame. ghost_built_ahead: the drags whose first
// frame drew no ghost layers of its own.
void BM_MoveAllDragStartAfterStill(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.view->smartGuides = c.view->snapToPoint = true;
  int ahead = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.view->deselectAllSelection();
    c.view->renderNow();
    if (c.selectAll() != 100) return state.SkipWithError("select all does not take the 100 groups");
    c.view->renderNow();
    const auto still = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < still) {
      QCoreApplication::processEvents();
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const uint64_t builds = c.view->ghostMove().ghostMoveLayerBuilds_;
    state.ResumeTiming();
    if (!moveAllDragStartOnce(c, state)) return;
    state.PauseTiming();
    ahead += c.view->ghostMove().ghostMoveLayerBuilds_ == builds ? 1 : 0;
    state.ResumeTiming();
  }
  state.counters["ghost_built_ahead"] = ahead;
}

// The release of a live move of 1,000 objects: until the frame it shows (the
// last live frame, while the tiles are drawn again off the main thread), or
// until the tiles replaced it (settled); with the tiles drawn before the
// frame as the road without it (from live frame off).
void BM_LiveMoveCommit(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(1000);
  const bool settled = state.range(2) != 0;
  c.view->ghostMove().settleFromLiveFrame = state.range(3) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QPointF p = c.onCageCentre();
    c.mouse(QEvent::MouseButtonPress, p);
    if (c.view->origTransforms.size() != 1000) return state.SkipWithError("the press does not drag the selection");
    c.view->holdLiveArmed = true;
    c.mouse(QEvent::MouseMove, p + QPointF(6, 4));
    c.mouse(QEvent::MouseMove, p + QPointF(10, 5));
    c.view->renderNow();
    state.ResumeTiming();
    c.mouse(QEvent::MouseButtonRelease, p + QPointF(10, 5));
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    while (settled && c.view->tiles().pendingWork()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      platform::MainQueue::shared().drain();
    }
    if (settled) c.view->renderNow();
    state.PauseTiming();
    c.model->undo();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    state.ResumeTiming();
  }
}

// The release of a ghost move of 1,000 objects (pressed on the cage's
// centre), after a drag long enough
// for its layers to be drawn off the main thread (layers_ms: how long that
// took from the first drag frame; at most 20 s): until the frame it shows (the layers at
// the final offset, while the tiles are drawn again off the main thread),
// until the tiles replaced it (settled), or the undo of the settled commit.
// The fourth argument 0 takes the road without the layers (the tiles drawn
// before the frame).
void BM_GhostMoveCommit(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(1000);
  const int what = int(state.range(2));
  c.view->ghostMove().settleFromGhost = state.range(3) != 0;
  double layersMs = 0, notReady = 0;
  auto settle = [&] {
    while (c.view->tiles().pendingWork()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      platform::MainQueue::shared().drain();
    }
    c.view->renderNow();
  };
  for (auto _ : state) {
    state.PauseTiming();
    const QPointF p = c.onCageCentre();
    c.mouse(QEvent::MouseButtonPress, p);
    if (c.view->origTransforms.size() != 1000) return state.SkipWithError("the press does not drag the selection");
    c.mouse(QEvent::MouseMove, p + QPointF(6, 4));
    c.mouse(QEvent::MouseMove, p + QPointF(10, 5));
    const auto t0 = std::chrono::steady_clock::now();
    c.view->renderNow();
    // They run on idle processors only: on a busy machine they may not come
    // (the release then takes the tiles' road; counted in not_ready).
    while (c.view->ghostLayersRunning() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    layersMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    notReady += c.view->ghostMove().settleFromGhost && !c.view->ghostLayersReady();
    if (what == 2) {
      c.mouse(QEvent::MouseButtonRelease, p + QPointF(10, 5));
      platform::MainQueue::shared().drain();
      c.view->renderNow();
      settle();
    }
    state.ResumeTiming();
    if (what == 2) {
      c.model->undo();
    } else {
      c.mouse(QEvent::MouseButtonRelease, p + QPointF(10, 5));
    }
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    if (what == 1) settle();
    state.PauseTiming();
    settle();
    if (what != 2) c.model->undo();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    state.ResumeTiming();
  }
  state.counters["layers_ms"] = layersMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["not_ready"] = notReady;
}

// The release of a ghost move of 1,000 objects (pressed on the cage's
// centre) after a drag of a given
// length (the third argument, in ms: a frame every 16 ms, as the user's
// mouse gives them): until the frame it shows. The fourth argument 0 takes
// the road without the layers; 1 presses right after the selection; 2
// after the selection was left still for 1 s (the layers are drawn ahead
// meanwhile). layers_done: the share of the layers' tiles drawn by the
// release; undo_ms: the undo of the settled move, to its first frame;
// release_cpu_ms: the processor time of all threads from the release to
// its frame.
void BM_GhostMoveCommitAfterDrag(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  const auto drag = std::chrono::milliseconds(state.range(2));
  c.view->ghostMove().settleFromGhost = state.range(3) != 0;
  double done = 0, undoMs = 0, releaseCpu = 0;
  // The processor time of every thread from the release to its frame: on a
  // busy machine the wall time says little of the work.
  auto processCpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  for (auto _ : state) {
    state.PauseTiming();
    c.selectShapes(1000);
    c.view->renderNow();
    const auto still = std::chrono::steady_clock::now() + std::chrono::milliseconds(state.range(3) == 2 ? 1000 : 0);
    while (std::chrono::steady_clock::now() < still) {
      QCoreApplication::processEvents();
      c.view->renderNow();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const QPointF p = c.onCageCentre();
    const auto t0 = std::chrono::steady_clock::now();
    c.mouse(QEvent::MouseButtonPress, p);
    if (c.view->origTransforms.size() != 1000) return state.SkipWithError("the press does not drag the selection");
    for (int i = 0; i == 0 || std::chrono::steady_clock::now() - t0 < drag; ++i) {
      const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
      c.mouse(QEvent::MouseMove, p + QPointF(6 + (i % 5), 4 + (i % 3)));
      c.view->renderNow();
      std::this_thread::sleep_until(std::min(next, t0 + drag));
    }
    c.mouse(QEvent::MouseMove, p + QPointF(10, 5));
    done += c.view->ghostLayersDone();
    state.ResumeTiming();
    const double cpu0 = processCpuMs();
    c.mouse(QEvent::MouseButtonRelease, p + QPointF(10, 5));
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    releaseCpu += processCpuMs() - cpu0;
    state.PauseTiming();
    while (c.view->tiles().pendingWork()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      platform::MainQueue::shared().drain();
    }
    c.view->renderNow();
    // The undo of the settled move, to its first frame.
    const auto u0 = std::chrono::steady_clock::now();
    c.model->undo();
    platform::MainQueue::shared().drain();
    c.view->renderNow();
    undoMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - u0).count();
    c.view->applySelectionNids({});
    c.view->renderNow();
    state.ResumeTiming();
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["layers_done"] = done / n;
  state.counters["undo_ms"] = undoMs / n;
  state.counters["release_cpu_ms"] = releaseCpu / n;
}

// Frames of a marquee drawn across the whole drawing (it selects as it goes,
// and lets boxes go as it shrinks). The third argument 0 counts the kept
// boxes afresh whenever one leaves rather than counting it down.
// shrink_ms is the frame where the marquee wraps back (about 1,000 boxes
// leave), grow_ms the next one (they come back), other_ms the mean of the
// others, worst_ms the slowest (the first: every box laid in); the _cpu_ms
// counters are the main thread's processor time of the same frames.
void BM_MarqueeFrame(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.view->selectionChrome().boxLayerStartsAgainOnLoss = state.range(2) == 0;
  c.mouse(QEvent::MouseButtonPress, c.at(-5, -5));
  int i = 0;
  double shrink = 0, other = 0, worst = 0, grow = 0, shrinkCpu = 0, growCpu = 0, otherCpu = 0;
  int shrinks = 0, grows = 0, others = 0;
  // The main thread's processor time too: on a busy machine the wall time
  // of one frame says little.
  auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  for (auto _ : state) {
    const int step = i++ % 10;
    const double t = 100 + step * 90;
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = cpuMs();
    c.mouse(QEvent::MouseMove, c.at(t, t));
    c.view->renderNow();
    const double cpu = cpuMs() - cpu0;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, ms);
    if (step == 0 && i > 1) {
      shrink += ms, shrinkCpu += cpu, ++shrinks;
    } else if (step == 1 && i > 10) {
      grow += ms, growCpu += cpu, ++grows;
    } else if (step > 1) {
      other += ms, otherCpu += cpu, ++others;
    }
  }
  TOOLS_FPS;
  state.counters["shrink_ms"] = shrinks ? shrink / shrinks : 0;
  state.counters["shrink_cpu_ms"] = shrinks ? shrinkCpu / shrinks : 0;
  state.counters["grow_ms"] = grows ? grow / grows : 0;
  state.counters["grow_cpu_ms"] = grows ? growCpu / grows : 0;
  state.counters["other_ms"] = others ? other / others : 0;
  state.counters["other_cpu_ms"] = others ? otherCpu / others : 0;
  state.counters["worst_ms"] = worst;
  c.mouse(QEvent::MouseButtonRelease, c.at(1005, 1005));
}

// Ghost frames of a resize of 1,000 objects by the east grip, and of their
// rotation (rings show for one object only, so the gesture is set up as a
// ring's drag would leave it).
void BM_TransformGhostFrame(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(1000);
  const bool rotate = state.range(2) != 0;
  const svgscene::Rect b = c.view->selectionCageBoxWorld();
  const QPointF grip = c.at(b.xmax, (b.ymin + b.ymax) / 2);
  if (rotate) {
    c.view->rotating = c.view->gestureGhost = true;
    c.view->rotCx = (b.xmin + b.xmax) / 2, c.view->rotCy = (b.ymin + b.ymax) / 2;
  } else {
    c.mouse(QEvent::MouseButtonPress, grip);
  }
  int i = 0;
  double first = 0;
  for (auto _ : state) {
    const double d = 10 + (i++ % 30) * 3.0;
    const auto start = std::chrono::steady_clock::now();
    // A resize step draws its frame as the move arrives (one frame an event,
    // as the user gets it); the rotation is set as a ring's drag sets it.
    if (rotate) {
      c.view->curAngle = d;
      c.view->renderNow();
    } else {
      c.mouse(QEvent::MouseMove, grip + QPointF(d, 0));
    }
    if (i == 1) first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  TOOLS_FPS;
  // The gesture's first frame (wall time): drawn whole, it keeps what lies under the ghost.
  state.counters["first_ms"] = first;
  // The share of frames drawn over the last one rather than whole.
  state.counters["kept"] =
      double(c.view->keptFrames().ghostFramesKept_) / double(std::max<int64_t>(state.iterations(), 1));
  c.view->resizing = c.view->rotating = c.view->gestureGhost = false;
  if (!rotate) c.mouse(QEvent::MouseButtonRelease, grip);
}

// Frames of a live resize (held) of one shape and of 1,000.
void BM_LiveResizeFrame(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.selectShapes(size_t(state.range(2)));
  const svgscene::Rect b = c.view->selectionCageBoxWorld();
  const QPointF grip = c.at(b.xmax, (b.ymin + b.ymax) / 2);
  c.mouse(QEvent::MouseButtonPress, grip);
  c.view->holdLiveResizeArmed = true;
  int i = 0;
  for (auto _ : state) {
    c.view->livePreviewLastT = 0;  // no throttle: every event rebuilds
    c.mouse(QEvent::MouseMove, grip + QPointF(10 + (i++ % 30) * 2.0, 0));
    c.view->renderNow();
  }
  TOOLS_FPS;
  c.mouse(QEvent::MouseButtonRelease, grip);
}

// Select All of 10,000 nids and its frame, after an empty selection.
// first_ms is the session's first (what a user meets first: nothing about
// the selection is measured or held yet), later_ms the mean of the others.
void BM_SelectAllNids(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  const std::vector<std::string> all = c.shapeNids(10000);
  double first = 0, later = 0;
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    c.view->applySelectionNids(all);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    (n++ == 0 ? first : later) += ms;
    state.PauseTiming();
    c.view->applySelectionNids({});
    state.ResumeTiming();
  }
  state.counters["first_ms"] = first;
  state.counters["later_ms"] = n > 1 ? later / (n - 1) : 0;
}

// The pen's preview with 1,000 anchors, and the spray's with 10,000 points.
void BM_PenPreviewFrame(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  c.view->setActiveTool("path");
  for (int i = 0; i < 1000; ++i) c.view->penMouseDownAtWorld({50.0 + (i % 100) * 9, 50.0 + (i / 100) * 90}, false);
  int i = 0;
  for (auto _ : state) {
    c.hover(c.at(500 + (i++ % 20), 500));
    c.view->renderNow();
  }
  TOOLS_FPS;
}

// Arg 0: the same 10,000 points drawn again each frame. Arg 1: what a held
// spray gives, a point added each frame as the emit timer adds them, from
// 8,000 points to 10,000 (then the stroke starts again at 8,000); the
// sampling stride changes on the way, as a user's stroke grows. Arg 2: the
// 10,000 points with every frame drawn whole, as the frame after a change of
// the stride, a pan or a zoom is.
void BM_SprayPreviewFrame(benchmark::State& state) {
  ToolsCanvas c(int(state.range(0)), int(state.range(1)));
  const bool growing = state.range(2) == 1;
  c.view->keptFrames().sprayFrameKept = state.range(2) != 2;
  c.view->setActiveTool("spray");
  c.mouse(QEvent::MouseButtonPress, c.at(500, 500));
  c.view->stopSprayEmitTimer();
  auto point = [](size_t i) { return gfx::Point{100.0 + double((i * 7) % 800), 100.0 + double((i * 11) % 800)}; };
  const size_t from = growing ? 8000 : 10000;
  auto fill = [&] {
    c.view->pencilPts.resize(1);
    c.view->pencilTimes.resize(1);
    for (size_t i = 1; i < from; ++i) {
      c.view->pencilPts.push_back(point(i));
      c.view->pencilTimes.push_back(double(i) / 18.0);
    }
  };
  fill();
  // The stroke's first frames are drawn whole (the second is the one the
  // frames after it are drawn over).
  c.view->renderNow();
  c.view->renderNow();
  double worst = 0;
  for (auto _ : state) {
    if (growing) {
      if (c.view->pencilPts.size() >= 10000) fill();
      const size_t i = c.view->pencilPts.size();
      c.view->sprayCursorWorld = point(i);
      c.view->pencilPts.push_back(point(i));
      c.view->pencilTimes.push_back(double(i) / 18.0);
    }
    const auto t0 = std::chrono::steady_clock::now();
    c.view->renderNow();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  TOOLS_FPS;
  // The slowest frame (ms): in a growing stroke, those whose stride changes.
  state.counters["worst_ms"] = worst;
  c.view->pencilActive = false;
  c.view->pencilPts.clear();
  c.view->pencilTimes.clear();
}

}  // namespace

#define TOOLS_SIZES ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)
#define TOOLS_SIZES3(v) ->Args({1920, 1080, v})->Args({3840, 2160, v})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ToolsPanDrag)->Name("BM_PanDrag") TOOLS_SIZES->MinTime(1);
BENCHMARK(BM_CursorAndPressHit) TOOLS_SIZES3(0) TOOLS_SIZES3(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveDragStart) TOOLS_SIZES3(0) TOOLS_SIZES3(1)->Iterations(5);
BENCHMARK(BM_MoveFrame) TOOLS_SIZES3(0) TOOLS_SIZES3(1) TOOLS_SIZES3(2) TOOLS_SIZES3(3);
BENCHMARK(BM_MoveSnapEvent) TOOLS_SIZES->Unit(benchmark::kMicrosecond);
// CPU time of every thread: the tiles are drawn on the tile threads too.
BENCHMARK(BM_MoveCommitAndUndo) TOOLS_SIZES3(0) TOOLS_SIZES3(1)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_MoveAllDragStart) TOOLS_SIZES->Iterations(3)->UseRealTime();
BENCHMARK(BM_MoveAllCommitAndUndo) TOOLS_SIZES3(0) TOOLS_SIZES3(1)->Iterations(3)->UseRealTime();
BENCHMARK(BM_NudgeAllAndUndo) TOOLS_SIZES3(0) TOOLS_SIZES3(1) TOOLS_SIZES3(2)->Iterations(5)->UseRealTime();
BENCHMARK(BM_NudgeAllHeld) TOOLS_SIZES->Iterations(2)->UseRealTime();
BENCHMARK(BM_MoveAllFirstDragStart) TOOLS_SIZES->Iterations(3)->UseRealTime();
BENCHMARK(BM_MoveAllDragStartAfterStill) TOOLS_SIZES->Iterations(3)->UseRealTime();
BENCHMARK(BM_LiveMoveCommit)
    ->Args({1920, 1080, 0, 1})->Args({1920, 1080, 1, 1})->Args({1920, 1080, 0, 0})
    ->Args({3840, 2160, 0, 1})->Args({3840, 2160, 1, 1})->Args({3840, 2160, 0, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GhostMoveCommit)
    ->Args({1920, 1080, 0, 1})->Args({1920, 1080, 1, 1})->Args({1920, 1080, 2, 1})->Args({1920, 1080, 0, 0})
    ->Args({3840, 2160, 0, 1})->Args({3840, 2160, 1, 1})->Args({3840, 2160, 2, 1})->Args({3840, 2160, 0, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GhostMoveCommitAfterDrag)
    ->ArgsProduct({{1920}, {1080}, {50, 200, 500, 1000, 1500}, {1, 2, 0}})
    ->ArgsProduct({{3840}, {2160}, {50, 200, 500, 1000, 1500}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MarqueeFrame) TOOLS_SIZES3(0) TOOLS_SIZES3(1);
// CPU time of every thread: the ghost is stroked in bands on several threads.
BENCHMARK(BM_TransformGhostFrame) TOOLS_SIZES3(0) TOOLS_SIZES3(1)->MeasureProcessCPUTime();
BENCHMARK(BM_LiveResizeFrame) TOOLS_SIZES3(1) TOOLS_SIZES3(1000);
BENCHMARK(BM_SelectAllNids) TOOLS_SIZES->Iterations(5);
BENCHMARK(BM_PenPreviewFrame) TOOLS_SIZES;
BENCHMARK(BM_SprayPreviewFrame) TOOLS_SIZES3(0) TOOLS_SIZES3(1) TOOLS_SIZES3(2);
#undef TOOLS_FPS
#undef TOOLS_SIZES
#undef TOOLS_SIZES3
