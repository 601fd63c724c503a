// The pages sidebar on the 1,000-page vector file of bench/pdf/page_files.h,
// offscreen: the first 24 thumbnails of a freshly shown sidebar (beside
// `mutool draw -w 324` of the same pages in the same run), a scroll through
// every page (the thumbnails' bytes under their 64 MiB budget and the
// process's resident growth), a dropped page to the refreshed sidebar, the
// move with its incremental save (beside `qpdf --pages` writing the same
// order), and entering and leaving the organise-pages grid.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/pdf_model_calls.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/undo_gated_canvas_view.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/pages/organize_view.h"
#include "pdfui/pages/pages_view.h"
#include "pdfui/pdfui.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

using PagesBenchClock = std::chrono::steady_clock;
double pages_bench_ms(PagesBenchClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const std::string& pages_bench_file() { return benchpdf::vector_pages_file(1000); }

// A booted PDF document with its canvas in an editor widget and its pages
// sidebar shown 260 x 1800 beside it.
struct PagesBenchWindow {
  QApplication& application = benchwin::app();
  std::shared_ptr<benchwin::PdfBenchDocument> doc = std::make_shared<benchwin::PdfBenchDocument>();
  std::shared_ptr<VXMDocManager> ctl = VXMDocManager::create();
  std::unique_ptr<QWidget> editor = std::make_unique<QWidget>();
  VXMUndoGatedCanvasView* canvas = new VXMUndoGatedCanvasView(editor.get());
  std::unique_ptr<VXMPagesSidebarView> sidebar;

  PagesBenchWindow() {
    vxm::pdfui::registerPdfUi();
    doc->bytes = pages_bench_file();
    ctl->setStores(&benchwin::defaults(), &benchwin::prefs());
    ctl->xdoc = doc;
    editor->resize(1400, 900);
    canvas->resize(1400, 900);
    canvas->setSceneMode(true);
    editor->show();
    ctl->main_skia_view = canvas;
    ctl->bootPdf(canvas);
    benchwin::drain();
  }
  void showSidebar() {
    sidebar = std::make_unique<VXMPagesSidebarView>(ctl);
    // Tall enough that the rows it lays out at the top (two viewports) hold 24 pages.
    sidebar->resize(260, 1800);
    sidebar->show();
    QCoreApplication::processEvents();
  }
  VXMPagesPaletteView* list() const { return sidebar ? sidebar->root()->list() : nullptr; }
  // The main queue and the thumbnail renders run until the condition holds
  // (the 250 ms gathering of requests passes on the queue's clock at once).
  bool runUntil(const std::function<bool()>& done, double limitSeconds = 120) {
    const PagesBenchClock::time_point end = PagesBenchClock::now() + std::chrono::duration_cast<PagesBenchClock::duration>(
                                                                           std::chrono::duration<double>(limitSeconds));
    while (PagesBenchClock::now() < end) {
      benchwin::drain();
      QCoreApplication::processEvents();
      if (done()) return true;
      platform::MainQueue::shared().advance(0.25);
    }
    return done();
  }
  ~PagesBenchWindow() {
    sidebar.reset();
    ctl->releaseController();
    ctl.reset();
    editor.reset();
    benchwin::drain();
    platform::MainQueue::shared().advance(5);
    benchwin::drain();
  }
};

int64_t pages_bench_with_pictures(const VXMPagesVM& vm, int64_t first) {
  int64_t n = 0;
  for (const VXMPageItem& p : vm.allPages())
    if (p.index < first && p.thumbnail) ++n;
  return n;
}

// The first 24 thumbnails of a sidebar shown on the open document.
void BM_SidebarFirst24Thumbnails1000(benchmark::State& state) {
  double ours = 0, peer = 0, shown = 0, first = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<PagesBenchWindow>();
    state.ResumeTiming();
    const PagesBenchClock::time_point t = PagesBenchClock::now();
    w->showSidebar();
    if (!w->list()) return state.SkipWithError("the sidebar shows no list");
    shown += pages_bench_ms(PagesBenchClock::now() - t);
    w->runUntil([&] { return pages_bench_with_pictures(w->list()->vm(), 24) >= 1; }, 30);
    first += pages_bench_ms(PagesBenchClock::now() - t);
    if (!w->runUntil([&] { return pages_bench_with_pictures(w->list()->vm(), 24) == 24; }, 30)) {
      const std::string got = "the thumbnails did not come: " +
                              std::to_string(pages_bench_with_pictures(w->list()->vm(), 24)) + " of 24, " +
                              std::to_string(w->list()->vm().visible_page_indices().size()) + " rows in view, " +
                              std::to_string(w->list()->vm().thumbnail_renders) + " renders";
      return state.SkipWithError(got.c_str());
    }
    ours += pages_bench_ms(PagesBenchClock::now() - t);
    state.PauseTiming();
    w.reset();
    const std::string file = benchpeer::temp_file("pages1000.pdf", pages_bench_file());
    const double s =
        benchpeer::run_timed({"mutool", "draw", "-w", "324", "-o", file + "-%d.png", file, "1-24"});
    if (s < 0) return state.SkipWithError("mutool draw failed");
    peer += s * 1000;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["shown_ms"] = shown / n;
  state.counters["first_picture_ms"] = first / n;
  state.counters["ours_with_the_250ms_gathering_ms"] = ours / n + 250;
  state.counters["mutool_draw_ms"] = peer / n;
  state.counters["ratio"] = ours / peer;
}

// A scroll through every page, a viewport at a time, each step's thumbnails rendered.
void BM_SidebarFullScroll1000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<PagesBenchWindow>();
    w->showSidebar();
    VXMPagesPaletteView* list = w->list();
    if (!list) return state.SkipWithError("the sidebar shows no list");
    w->runUntil([&] { return pages_bench_with_pictures(list->vm(), 24) == 24; });
    const long before = benchpeer::self_status_kb("VmRSS:");
    int64_t peakBytes = 0;
    state.ResumeTiming();
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += list->scrollArea()->viewport()->height()) {
      bar->setValue(value);
      w->runUntil(
          [&] {
            for (int64_t i : list->vm().visible_page_indices())
              if (std::optional<VXMPageItem> p = list->vm().pageItem(i); p && !p->thumbnail) return false;
            return true;
          },
          20);
      peakBytes = std::max(peakBytes, list->vm().thumbnail_total_bytes());
    }
    state.PauseTiming();
    state.counters["resident_growth_MiB"] = double(benchpeer::self_status_kb("VmRSS:") - before) / 1024.0;
    state.counters["thumbnail_peak_MiB"] = double(peakBytes) / (1024.0 * 1024.0);
    state.counters["renders"] = double(list->vm().thumbnail_renders);
    w.reset();
    state.ResumeTiming();
  }
}

// A page dropped before page 2 until the sidebar lists the new order; then
// the move and its incremental save beside qpdf writing the same order.
void BM_SidebarDropAndSave1000(benchmark::State& state) {
  double drop = 0, moveSave = 0, peer = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<PagesBenchWindow>();
    w->showSidebar();
    VXMPagesPaletteView* list = w->list();
    if (!list) return state.SkipWithError("the sidebar shows no list");
    w->runUntil([&] { return list->vm().totalPageCount() == 1000; });
    const std::string last = list->vm().allPages().back().id;
    list->hoverGap(list->gapRect(1)->center());
    std::unique_ptr<QMimeData> data(list->makeDragData(999));
    state.ResumeTiming();
    PagesBenchClock::time_point t = PagesBenchClock::now();
    list->performDrop(data.get());
    w->runUntil([&] { return list->vm().allPages()[1].id == last; });
    drop += pages_bench_ms(PagesBenchClock::now() - t);
    state.PauseTiming();
    if (list->vm().allPages()[1].id != last) return state.SkipWithError("the page did not move");
    w.reset();
    // The model's move and tier-2 save from the file's bytes.
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(pages_bench_file(), &error);
    if (!model) return state.SkipWithError(error.description.c_str());
    state.ResumeTiming();
    t = PagesBenchClock::now();
    model->pageMoveFromIndex(999, 1);
    std::optional<pdfm::SavedBytes> saved = model->assembleDataWithError(&error);
    moveSave += pages_bench_ms(PagesBenchClock::now() - t);
    state.PauseTiming();
    if (!saved) return state.SkipWithError(error.description.c_str());
    const std::string file = benchpeer::temp_file("pages1000.pdf", pages_bench_file());
    const double s = benchpeer::run_timed({"qpdf", file, "--pages", file, "1,1000,2-999", "--", file + "-moved.pdf"});
    if (s < 0) return state.SkipWithError("qpdf --pages failed");
    peer += s * 1000;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["drop_to_sidebar_ms"] = drop / n;
  state.counters["move_and_save_ms"] = moveSave / n;
  state.counters["qpdf_pages_ms"] = peer / n;
  state.counters["ratio"] = moveSave / peer;
}

// The organise-pages grid entered and left through the overlay.
void BM_OrganizeEnterLeave1000(benchmark::State& state) {
  PagesBenchWindow w;
  double enter = 0, leave = 0;
  for (auto _ : state) {
    VXMOrganizeOverlay overlay(w.editor.get(), w.ctl);
    PagesBenchClock::time_point t = PagesBenchClock::now();
    overlay.show();
    benchwin::drain();
    enter += pages_bench_ms(PagesBenchClock::now() - t);
    if (!overlay.shown()) return state.SkipWithError("the grid did not open");
    t = PagesBenchClock::now();
    overlay.hide();
    benchwin::drain();
    leave += pages_bench_ms(PagesBenchClock::now() - t);
  }
  const double n = double(state.iterations());
  state.counters["enter_ms"] = enter / n;
  state.counters["leave_ms"] = leave / n;
}

}  // namespace

BENCHMARK(BM_SidebarFirst24Thumbnails1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SidebarFullScroll1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SidebarDropAndSave1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrganizeEnterLeave1000)->Unit(benchmark::kMillisecond)->Iterations(5);
