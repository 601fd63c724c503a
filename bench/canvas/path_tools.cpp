// The path editing and transform tools on the 10,000-shape drawing with a
// 10,000-command path over it (offscreen, 1920 x 1080 device pixels): frames
// of anchor, handle and move-all drags on that path (draft, preview and
// frame; move-all with every anchor dragged and by the move grip), an anchor
// marquee over its 10,000 anchors, the scissor hover of a mouse move,
// measure and pivot snapping per event, the transform ghost of
// 1,000 objects and the point-set preview of 1,000 anchors, and a gradient
// drag on a gradient 500 shapes share. BM_PanDrag is the canvas's pan frame,
// the yardstick measured in the same run (frame_ms: the frame alone, from the
// view's own frame timings). A gesture that does not start as
// meant skips its benchmark with an error rather than time something else.
// On a 100-page PDF bound through its model: frames while scrolling, and the
// time from scrolling a page into view until it is projected and drawn,
// beside pdftoppm drawing that page at the scale it is shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/canvas/canvas_bench.h"
#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "bench/scene/big_drawing.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_model.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

QApplication& pathToolsApp() {
  static int argc = 1;
  static char name[] = "canvas_path_tools_bench";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process (see tools.cpp).
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

// A serpentine of 100 rows, 10 units apart, of 100 curves each (10,000
// commands after the M), handles 5 units off the anchors.
std::string longPathD() {
  std::string d = "M0,5";
  char buf[160];
  double x = 0;
  for (int row = 0; row < 100; ++row) {
    const double y = 5 + row * 10;
    const double dir = row % 2 ? -10 : 10;
    for (int i = 0; i < 100; ++i) {
      if (i == 0 && row > 0) {
        std::snprintf(buf, sizeof buf, "L%g,%g", x, y);
      } else {
        const double nx = x + dir;
        std::snprintf(buf, sizeof buf, "C%g,%g %g,%g %g,%g", x + dir * 0.3, y - 4, nx - dir * 0.3, y + 4, nx, y);
        x = nx;
      }
      d += buf;
    }
  }
  return d;
}

// The big drawing with the long path and 500 rects sharing one gradient, each in a layer of its own.
std::string pathToolsDrawing() {
  std::string s = big_drawing();
  std::string extra = "<g id=\"edit\"><path id=\"long\" fill=\"none\" stroke=\"#036\" d=\"" + longPathD() +
                      "\"/></g><defs><linearGradient id=\"shared\"><stop offset=\"0\" stop-color=\"#f80\"/>"
                      "<stop offset=\"1\" stop-color=\"#08f\"/></linearGradient></defs><g id=\"gradients\">";
  for (int i = 0; i < 500; ++i)
    extra += "<rect id=\"gr" + std::to_string(i) + "\" x=\"" + std::to_string((i % 25) * 40) + "\" y=\"" +
             std::to_string((i / 25) * 50) + "\" width=\"30\" height=\"30\" fill=\"url(#shared)\"/>";
  extra += "</g>";
  s.insert(s.rfind("</svg>"), extra);
  return s;
}

struct PathToolsCanvas {
  std::shared_ptr<VXMSkiaModel> model = std::make_shared<VXMSkiaModel>();
  std::unique_ptr<VXMSkiaView> view;
  double clock = 0;
  explicit PathToolsCanvas(bool zoomed) {
    pathToolsApp();
    static const std::string drawing = pathToolsDrawing();
    model->loadMasterSVG(drawing);
    model->masterSeedUnmarkedNids();
    view = std::make_unique<VXMSkiaView>();
    view->resize(1920, 1080);
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->show();
    view->bindMasterScene();
    platform::MainQueue::shared().drain();
    if (zoomed) {
      view->zoomInStep();
      view->zoomInStep();
    }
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
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  QPointF at(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return {d.x / view->backingScale(), d.y / view->backingScale()};
  }
  // The world point in the middle of the view.
  gfx::Point middle() const {
    return view->worldFromView({view->width() / 2.0, view->height() / 2.0});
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
  // Opens the long path with direct selection.
  void editLongPath() {
    view->setActiveTool("directselect");
    view->enterPathEditNode(el("long")->nid);
  }
  // The world point of an anchor or handle grip of the long path (no transform).
  gfx::Point gripWorld(const PEGrip& g) const {
    const svgscene::Point p = view->peAbs.apply(g.pos);
    return {p.x, p.y};
  }
  // The first anchor grip of a segment, and of a handle of it.
  const PEGrip* grip(int seg, bool ctrl) const {
    for (const PEGrip& g : view->peGrips)
      if (g.seg == seg && g.ctrl == ctrl) return &g;
    return nullptr;
  }
  // The anchor nearest the middle of the view (rows are 10 units apart, anchors 10 along a row).
  int middleAnchorSeg() const {
    const gfx::Point m = middle();
    int best = -1;
    double bestD = 1e300;
    for (const PEGrip& g : view->peGrips) {
      if (g.ctrl) continue;
      const gfx::Point w = gripWorld(g);
      const double d = (w.x - m.x) * (w.x - m.x) + (w.y - m.y) * (w.y - m.y);
      if (d < bestD) bestD = d, best = g.seg;
    }
    return best;
  }
};

// The frames an iteration drew, from the view's own frame timings (read
// with the clock paused): frame_ms is the mean of each iteration's first
// frame (the one the mouse move drew), repeat_ms of the frames after it.
// The frame alone, beside the iteration, against the pan frame.
struct PathToolsFrameTimes {
  uint32_t seen = 0;
  double first = 0, rest = 0;
  size_t firsts = 0, rests = 0;
  PathToolsFrameTimes() {
    vxm_perf_set_enabled(true);
    vxm_perf_clear();
  }
  ~PathToolsFrameTimes() { vxm_perf_set_enabled(false); }
  void take(benchmark::State& state) {
    state.PauseTiming();
    VXMPerfEvent events[64];
    bool firstSeen = false;
    for (size_t n; (n = vxm_perf_copy_since(events, 64, seen)) > 0;)
      for (size_t k = 0; k < n; ++k) {
        seen = events[k].seq;
        if (std::string(events[k].name) != "FRAME") continue;
        (firstSeen ? rest : first) += events[k].ms;
        ++(firstSeen ? rests : firsts);
        firstSeen = true;
      }
    state.ResumeTiming();
  }
  void report(benchmark::State& state) const {
    state.counters["frame_ms"] = firsts ? first / double(firsts) : 0;
    state.counters["repeat_ms"] = rests ? rest / double(rests) : 0;
  }
};

#define PATH_TOOLS_FPS \
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate)

// A back-and-forth wobble of a few view points for drag frames.
QPointF pathToolsWobble(int i) {
  const double d = (i / 20) % 2 ? 1.5 : -1.5;
  return {d * (i % 20), d * 0.5 * (i % 20)};
}

// The canvas's pan frames (vxmCanvasBenchPanFrames), with the frame timed alone too.
void BM_PathToolsPanDrag(benchmark::State& state) {
  PathToolsCanvas c(true);
  int i = 0;
  PathToolsFrameTimes times;
  for (auto _ : state) {
    const double d = (i++ / 40) % 2 ? 6 : -6;
    c.view->panByViewDelta({d, d / 2});
    c.view->renderNow();
    times.take(state);
  }
  times.report(state);
  PATH_TOOLS_FPS;
}

// Frames of a drag on the long path: 0 an anchor, 1 a handle of a selected
// anchor, 2 the move-all of every anchor. Each frame is the mouse move (draft
// and preview) and the drawn frame.
void BM_PathDragFrame(benchmark::State& state) {
  PathToolsCanvas c(true);
  c.editLongPath();
  if (!c.view->pathEdit) return state.SkipWithError("no path edit session");
  const int seg = c.middleAnchorSeg();
  c.view->peAnchorPressSelect(seg, false);
  c.view->renderNow();
  QPointF p;
  if (state.range(0) == 0) {
    p = c.at(c.gripWorld(*c.grip(seg, false)).x, c.gripWorld(*c.grip(seg, false)).y);
  } else if (state.range(0) == 1) {
    const PEGrip* h = c.grip(seg, true);
    if (!h) h = c.grip(seg + 1, true);
    if (!h) return state.SkipWithError("no handle shown");
    p = c.at(c.gripWorld(*h).x, c.gripWorld(*h).y);
  } else {
    c.view->peSelectAllAnchorsOfNode(c.el("long")->nid, true);
    c.view->renderNow();
    const PEGrip* g = c.grip(seg, false);
    p = c.at(c.gripWorld(*g).x, c.gripWorld(*g).y);
  }
  c.mouse(QEvent::MouseButtonPress, p);
  c.mouse(QEvent::MouseMove, p + QPointF(6, 4));
  const bool want = state.range(0) == 1;
  if (!c.view->peDragging || c.view->peDragCtrl != want)
    return state.SkipWithError("the press did not start the meant drag");
  c.view->renderNow();
  int i = 0;
  double chromeRows = 0, chromePixels = 0, chromeRects = 0, underRows = 0;
  const int64_t spliced = c.view->pathEditState().peOutlineSpliced_;
  PathToolsFrameTimes times;
  for (auto _ : state) {
    c.mouse(QEvent::MouseMove, p + QPointF(6, 4) + pathToolsWobble(i++));
    chromeRows += c.view->pathEditState().peChromeRowsDrawn_;
    underRows += c.view->pathEditState().peUnderRowsDrawn_;
    chromePixels += double(c.view->pathEditState().peChromePixelsDrawn_);
    chromeRects += c.view->pathEditState().peChromeRectsDrawn_;
    c.view->renderNow();
    times.take(state);
  }
  times.report(state);
  state.counters["anchors_dragged"] = double(c.view->peSelectedPointTotal());
  // Rows the moved frame was drawn again in over the last frame (all when drawn whole, -1: not on that road).
  state.counters["chrome_rows"] = i ? chromeRows / i : 0;
  // Pixels of those rows the chrome was drawn again in (-1: not on that road).
  state.counters["chrome_pixels"] = i ? chromePixels / i : 0;
  state.counters["chrome_rects"] = i ? chromeRects / i : 0;
  // Frames whose outline was written in place over the last one's.
  state.counters["outline_in_place"] = i ? double(c.view->pathEditState().peOutlineSpliced_ - spliced) / i : 0;
  // Of those rows, the ones what lies under the chrome was drawn again in (-1: not on that road).
  state.counters["under_rows"] = i ? underRows / i : 0;
  PATH_TOOLS_FPS;
}

// Frames of a move-all drag on the long path by its move grip: the outline
// moves, the path stays until the release. Each iteration is the mouse move,
// its frame and the frame drawn again. Arg 0 moves by whole view points (as
// a mouse does at ratio 1), 1 by the other drags' wobble of 1.5 points.
void BM_MoveGripDragFrame(benchmark::State& state) {
  PathToolsCanvas c(true);
  c.editLongPath();
  if (!c.view->pathEdit) return state.SkipWithError("no path edit session");
  svgscene::Point grip;
  if (!c.view->peMoveGripLocal(&grip)) return state.SkipWithError("no move grip");
  const svgscene::Point w = c.view->peAbs.apply(grip);
  const QPointF p = c.at(w.x, w.y);
  c.mouse(QEvent::MouseButtonPress, p);
  c.mouse(QEvent::MouseMove, p + QPointF(6, 4));
  if (!c.view->peMoveAll) return state.SkipWithError("the press did not take the move grip");
  c.view->renderNow();
  int i = 0;
  PathToolsFrameTimes times;
  for (auto _ : state) {
    const QPointF by = pathToolsWobble(i++);
    const QPointF whole(std::round(by.x()), std::round(by.y()));
    c.mouse(QEvent::MouseMove, p + QPointF(6, 4) + (state.range(0) == 0 ? whole : by));
    c.view->renderNow();
    c.view->renderNow();
    times.take(state);
  }
  times.report(state);
  PATH_TOOLS_FPS;
}

// A marquee over the long path's 10,000 anchors (the whole drawing in view):
// each frame moves its corner, selects the anchors inside and draws.
void BM_AnchorMarquee(benchmark::State& state) {
  PathToolsCanvas c(false);
  c.editLongPath();
  if (!c.view->pathEdit) return state.SkipWithError("no path edit session");
  const QPointF a = c.at(-20, -20);
  c.mouse(QEvent::MouseButtonPress, a);
  c.mouse(QEvent::MouseMove, c.at(500, 500));
  c.view->renderNow();
  int i = 0;
  for (auto _ : state) {
    const double e = 980 + (i++ % 40);
    c.mouse(QEvent::MouseMove, c.at(e, e));
    c.view->renderNow();
  }
  state.counters["anchors_selected"] = double(c.view->peSelected.size());
  PATH_TOOLS_FPS;
}

// The scissor's hover pick of a mouse move over the whole drawing.
void BM_ScissorHover(benchmark::State& state) {
  PathToolsCanvas c(false);
  c.view->setActiveTool("scissor");
  int i = 0, hits = 0;
  for (auto _ : state) {
    c.hover(c.at(10 + (i * 7) % 980, 10 + (i * 13) % 980));
    ++i;
    hits += c.view->scissorHoverValid;
  }
  state.counters["hit_share"] = i ? double(hits) / i : 0;
}

// Snapping per event: 0 the measure tool's drag over the drawing's vertices,
// 1 placing the pivot (Option drag) of 1,000 selected objects.
void BM_PointSnapEvent(benchmark::State& state) {
  PathToolsCanvas c(false);
  std::vector<std::string> nids;
  for (int i = 0; i < 10000 && nids.size() < 1000; i += 10)
    nids.push_back(c.el(("s" + std::to_string(i)).c_str())->attr("data-vxm-nid"));
  int i = 0;
  gfx::Point out;
  if (state.range(0) == 0) {
    c.view->setActiveTool("measure");
    c.view->measureSnapWorld({500, 500}, &out);  // the vertices are gathered once per scene state
    for (auto _ : state) {
      benchmark::DoNotOptimize(c.view->measureSnapWorld({double(10 + (i * 7) % 980), double(10 + (i * 13) % 980)}, &out));
      ++i;
    }
  } else {
    c.view->applySelectionNids(nids);
    c.view->setActiveTool("xrotate");
    for (auto _ : state) {
      benchmark::DoNotOptimize(c.view->pivotSnapWorld({double(10 + (i * 7) % 980), double(10 + (i * 13) % 980)}, &out));
      ++i;
    }
  }
}

// Frames of a rotate drag: 0 the ghost of 1,000 selected objects, 1 the
// preview of 1,000 selected anchors of the long path.
void BM_XformFrame(benchmark::State& state) {
  PathToolsCanvas c(false);
  if (state.range(0) == 0) {
    std::vector<std::string> nids;
    for (int i = 0; i < 10000 && nids.size() < 1000; i += 10)
      nids.push_back(c.el(("s" + std::to_string(i)).c_str())->attr("data-vxm-nid"));
    c.view->applySelectionNids(nids);
  } else {
    c.editLongPath();
    c.view->peSelected.clear();
    for (const PEGrip& g : c.view->peGrips)
      if (!g.ctrl && g.seg < 1000) c.view->peSelected.push_back(g.seg);
  }
  c.view->setActiveTool("xrotate");
  if (state.range(0) == 1 && !c.view->xformPointsAvailable()) return state.SkipWithError("no anchors to turn");
  const QPointF p = c.at(900, 900);
  c.mouse(QEvent::MouseButtonPress, p);
  c.mouse(QEvent::MouseMove, p + QPointF(-10, 10));
  if (state.range(0) == 0 && !c.view->gestureGhost) return state.SkipWithError("no transform ghost");
  if (state.range(0) == 1 && !c.view->previewOpen()) return state.SkipWithError("no point-set preview");
  c.view->renderNow();
  int i = 0;
  // Of the point-set frames the moves draw: the rows drawn again and the
  // bands the edited path was drawn in on the tile threads, on average.
  double rows = 0, bands = 0;
  for (auto _ : state) {
    c.mouse(QEvent::MouseMove, p + QPointF(-10, 10) + pathToolsWobble(i++));  // draws the frame
    rows += c.view->pathEditState().peChromeRowsDrawn_;
    bands += c.view->pathEditState().pePathBandsDrawn_;
    c.view->renderNow();
  }
  if (state.range(0) == 1 && state.iterations() > 0) {
    state.counters["rows"] = rows / double(state.iterations());
    state.counters["bands"] = bands / double(state.iterations());
  }
  PATH_TOOLS_FPS;
}

// Frames of a gradient tool drag on the end handle of a gradient 500 rects share.
void BM_GradientDrag(benchmark::State& state) {
  PathToolsCanvas c(false);
  c.view->applySelectionNids({c.el("gr0")->attr("data-vxm-nid")});
  c.view->setActiveTool("gradienttool");
  // The axis of the shared gradient runs along the first rect's top edge: its end at (30, 0).
  const QPointF p = c.at(30, 0);
  c.mouse(QEvent::MouseButtonPress, p);
  c.mouse(QEvent::MouseMove, p + QPointF(-3, 3));
  if (!c.view->gradientTool().gradActive || c.view->gradientTool().gradKey != "p2" || !c.view->previewOpen())
    return state.SkipWithError("the press did not take the gradient's end");
  c.view->renderNow();
  int i = 0;
  for (auto _ : state) {
    c.mouse(QEvent::MouseMove, p + QPointF(-3, 3) + pathToolsWobble(i++));
    c.view->renderNow();
  }
  PATH_TOOLS_FPS;
}

// ---- A 100-page PDF ------------------------------------------------------------

void pathToolsDrain() {
  for (int i = 0; i < 200 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

struct PathToolsPdf {
  std::shared_ptr<VXMPdfModel> model;
  std::unique_ptr<VXMSkiaView> view;
  PathToolsPdf() {
    pathToolsApp();
    VXMPdfModelError error;
    model = VXMPdfModel::initWithData(benchpdf::vector_pages_file(100), &error);
    if (!model) return;
    view = std::make_unique<VXMSkiaView>();
    view->resize(1920, 1080);
    view->setSceneMode(true);
    view->setProxyMasterModel(model);
    // One page high in the view, as a reader scrolls it, before the first
    // frame (which would project every page the whole document shows).
    view->bindMasterScene();
    onePageHigh();
    view->show();
    onePageHigh();  // the shown view's drawable
    pathToolsDrain();
    view->renderNow();
    pathToolsDrain();
  }
  void onePageHigh() {
    const VXMCamera& cam = view->camera();
    view->setZoom(cam.drawableH / model->bands()[0].page.height / cam.fitPixelsPerUnit(), {0, 0});
    auto now = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    while (view->camera().inZoomGesture(now())) {
    }
    scrollToPage(0);
  }
  // Device pixels per PDF point as shown.
  double scale() const { return view->cameraMatrix().d; }
  // Scrolls so that the top of the page at position k is in the middle of the view.
  void scrollToPage(size_t k) {
    const pdfp::PageBand& b = model->bands()[k];
    const gfx::Point top = view->cameraMatrix().mapPoint({b.page.x + b.page.width / 2, b.page.y});
    const double bs = view->backingScale();
    view->panByViewDelta({0, (view->height() / 2.0) - top.y / bs});
  }
};

// Frames while scrolling down the document and back, 12 view points a frame.
void BM_PdfScrollFrame(benchmark::State& state) {
  PathToolsPdf p;
  if (!p.model) return state.SkipWithError("the PDF model did not open");
  int i = 0;
  for (auto _ : state) {
    p.view->panByViewDelta({0, (i++ / 400) % 2 ? 12.0 : -12.0});
    pathToolsDrain();
    p.view->renderNow();
  }
  state.counters["px_per_pt"] = p.scale();
  PATH_TOOLS_FPS;
}

// From scrolling an unprojected page into view until it is projected and a
// frame is drawn with it (every iteration a page not shown before).
void BM_PdfNewPageShown(benchmark::State& state) {
  PathToolsPdf p;
  if (!p.model) return state.SkipWithError("the PDF model did not open");
  int projected = 0;
  for (const pdfp::PageBand& b : p.model->bands()) projected += p.model->pageProjected(b.page_id);
  state.counters["projected_at_start"] = projected;
  size_t k = 10;
  for (auto _ : state) {
    const int id = p.model->bands()[k].page_id;
    if (p.model->pageProjected(id)) {
      state.SkipWithError("the page was projected before it was shown");
      break;
    }
    p.scrollToPage(k);
    const auto t0 = std::chrono::steady_clock::now();
    p.view->renderNow();
    while (!p.model->pageProjected(id) &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
      pathToolsDrain();
      platform::MainQueue::shared().advance(0.02);
      p.view->renderNow();
    }
    if (!p.model->pageProjected(id)) {
      state.SkipWithError("the page was not projected within 5 s");
      break;
    }
    p.view->renderNow();
    k += 8;
    if (k >= p.model->bands().size()) break;
  }
  state.counters["px_per_pt"] = p.scale();
}

// pdftoppm drawing page 50 of the same file at the scale the canvas shows it.
void BM_PdftoppmPageAtTheShownScale(benchmark::State& state) {
  double scale = 0;
  {
    PathToolsPdf p;
    if (!p.model) return state.SkipWithError("the PDF model did not open");
    scale = p.scale();
  }
  const std::string path = benchpeer::temp_file("pages100.pdf", benchpdf::vector_pages_file(100));
  const std::string out = benchpeer::temp_file("page50", "");
  const std::string dpi = std::to_string(72 * scale);
  for (auto _ : state) {
    const double s = benchpeer::run_timed({"pdftoppm", "-q", "-r", dpi, "-f", "50", "-l", "50", "-png", path, out});
    if (s < 0) return state.SkipWithError("pdftoppm is missing or failed");
    state.SetIterationTime(s);
  }
  state.counters["px_per_pt"] = scale;
}

}  // namespace

BENCHMARK(BM_PathToolsPanDrag)->Name("BM_PanDrag")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PathDragFrame)->ArgName("anchor0_handle1_all2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveGripDragFrame)
    ->ArgName("whole0_wobble1")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AnchorMarquee)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScissorHover)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PointSnapEvent)->ArgName("measure0_pivot1")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XformFrame)->ArgName("objects0_points1")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GradientDrag)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfNewPageShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_PdftoppmPageAtTheShownScale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
#undef PATH_TOOLS_FPS
