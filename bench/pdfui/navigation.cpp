// The navigation palettes at size, each beside its peer in the same run:
// - a 50,000-bookmark outline: the background read (the model's snapshot and
//   its decode) beside `mutool show FILE outline`; the decode alone and the
//   main thread's apply (flatten, expansion,
//   selection, the page index); one scroll frame of the palette's list (rows
//   made only for the screen);
// - a 200,000-node structure tree: the decode, the main thread's apply and a
//   scroll frame;
// - on the 1,000-page file, a bookmark clicked to the frame at its
//   destination beside the page control's jump to the same page;
// - a plate toggled to the next frame beside the normal frame of that page at
//   that zoom (the page drawn anew).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_destination.h"
#include "app/controller/pdf_model_calls.h"
#include "app/window/document_pages.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/bookmarks/bookmarks_view.h"
#include "pdfui/separations/separations_model.h"
#include "pdfui/tags/tags_view.h"
#include "tests/pdfui/navigation/navigation_fixtures.h"

namespace {

using NavClock = std::chrono::steady_clock;
double nav_ms(NavClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::shared_ptr<VXMPdfModel> nav_open(const std::string& bytes) {
  VXMPdfModelError error;
  return VXMPdfModel::initWithData(bytes, &error);
}

// Draws the widget (and what it holds) into an image, as a frame on screen.
void nav_paint(QWidget& w) {
  QImage frame(w.size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::white);
  QPainter p(&frame);
  w.render(&p);
}

// One page of the list scrolled, then drawn; the worst and the mean frame.
template <class View>
void nav_scroll_frames(benchmark::State& state, View& view) {
  view.resize(250, 600);
  view.show();
  QApplication::processEvents();
  view.showModel();
  QScrollBar* bar = view.list()->verticalScrollBar();
  double worst = 0, total = 0;
  int frames = 0;
  for (auto _ : state) {
    const NavClock::time_point t = NavClock::now();
    int next = bar->value() + bar->pageStep();
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    nav_paint(*view.list());
    const double ms = nav_ms(NavClock::now() - t);
    worst = std::max(worst, ms);
    total += ms;
    ++frames;
  }
  state.counters["rows"] = double(view.shownRows().size());
  state.counters["row_widgets"] = double(view.list()->madeRowWidgets());
  state.counters["frame_ms_mean"] = total / std::max(1, frames);
  state.counters["frame_ms_worst"] = worst;
}

// ---- bookmarks ---------------------------------------------------------------------------------

void BM_BookmarksReadBesideMutool50000(benchmark::State& state) {
  const std::string& bytes = benchpdf::outline_file();
  std::shared_ptr<VXMPdfModel> model = nav_open(bytes);
  if (!model) return state.SkipWithError("the outline file did not open");
  const std::string file = benchpeer::temp_file("outline50000.pdf", bytes);
  double ours = 1e300, mutool = 1e300;
  size_t length = 0;
  for (auto _ : state) {
    // The whole background read: the snapshot and its decode.
    const NavClock::time_point t = NavClock::now();
    const std::string json = model->outlineTreeJSON();
    const std::optional<VXMBookmarkOutlineDTO> decoded = VXMBookmarksVM::decode(json);
    ours = std::min(ours, nav_ms(NavClock::now() - t));
    if (!decoded) return state.SkipWithError("the snapshot did not decode");
    length = json.size();
    const double s = benchpeer::run_timed({"mutool", "show", file, "outline"});
    if (s < 0) return state.SkipWithError("mutool is missing or failed");
    mutool = std::min(mutool, 1000 * s);
  }
  state.counters["snapshot_bytes"] = double(length);
  state.counters["read_ms"] = ours;
  state.counters["mutool_ms"] = mutool;
  state.counters["read_over_mutool"] = ours / mutool;
}
BENCHMARK(BM_BookmarksReadBesideMutool50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A snapshot decoded, as off the main thread with its read, then applied on
// the main thread: the best of each over the iterations, and the rows.
template <class VM>
void nav_decode_and_apply(benchmark::State& state, const std::string& json) {
  double decode = 1e300, apply = 1e300;
  size_t rows = 0;
  for (auto _ : state) {
    VM vm;
    NavClock::time_point t = NavClock::now();
    auto dto = VM::decode(json);
    decode = std::min(decode, nav_ms(NavClock::now() - t));
    t = NavClock::now();
    vm.applyDecoded(std::move(dto));
    apply = std::min(apply, nav_ms(NavClock::now() - t));
    rows = vm.rows.size();
  }
  state.counters["rows"] = double(rows);
  state.counters["decode_ms_off_main"] = decode;
  state.counters["main_thread_apply_ms"] = apply;
}

void BM_BookmarksDecodeAndFlatten50000(benchmark::State& state) {
  benchwin::app();
  std::shared_ptr<VXMPdfModel> model = nav_open(benchpdf::outline_file());
  if (!model) return state.SkipWithError("the outline file did not open");
  const std::string json = model->outlineTreeJSON();
  nav_decode_and_apply<VXMBookmarksVM>(state, json);
}
BENCHMARK(BM_BookmarksDecodeAndFlatten50000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BookmarksScrollFrame50000(benchmark::State& state) {
  benchwin::app();
  std::shared_ptr<VXMPdfModel> model = nav_open(benchpdf::outline_file());
  if (!model) return state.SkipWithError("the outline file did not open");
  auto vm = std::make_shared<VXMBookmarksVM>();
  vm->applySnapshot(model->outlineTreeJSON());
  vm->supported = true;
  vm->expandAll();
  vxm::pdfui::VXMBookmarksPaletteView view(vm);
  nav_scroll_frames(state, view);
}
BENCHMARK(BM_BookmarksScrollFrame50000)->Unit(benchmark::kMillisecond)->Iterations(200);

// ---- tags ------------------------------------------------------------------------------------

void BM_TagsApply200000(benchmark::State& state) {
  benchwin::app();
  std::shared_ptr<VXMPdfModel> model = nav_open(benchpdf::tagged_file());
  if (!model) return state.SkipWithError("the tagged file did not open");
  const std::string json = model->structTreeJSON();
  nav_decode_and_apply<VXMTagsVM>(state, json);
}
BENCHMARK(BM_TagsApply200000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TagsScrollFrame200000(benchmark::State& state) {
  benchwin::app();
  std::shared_ptr<VXMPdfModel> model = nav_open(benchpdf::tagged_file());
  if (!model) return state.SkipWithError("the tagged file did not open");
  auto vm = std::make_shared<VXMTagsVM>();
  vm->applySnapshot(model->structTreeJSON());
  vm->supported = true;
  vm->expandAll();
  vxm::pdfui::VXMTagsPaletteView view(vm);
  nav_scroll_frames(state, view);
}
BENCHMARK(BM_TagsScrollFrame200000)->Unit(benchmark::kMillisecond)->Iterations(200);

// ---- destinations in a window --------------------------------------------------------------

// The 1,000-page file booted in a controller with a shown canvas.
struct NavigationBenchWindow : benchwin::PdfBenchWindow {
  explicit NavigationBenchWindow(const std::string& bytes) : PdfBenchWindow(bytes) {
    ctl->bootPdf(canvas.get());
    benchwin::drain();
  }
  std::shared_ptr<VXMPdfModel> model() const {
    auto* calls = dynamic_cast<VXMPdfModelCalls*>(ctl->pdf_model.get());
    return calls ? calls->model() : nullptr;
  }
  int64_t page() const {
    auto* nav = dynamic_cast<VXMPdfPageNavigation*>(ctl->current_pdf_engine.get());
    return nav ? nav->current_page_index() : -1;
  }
  // Runs the main queue until the engine shows the page, then one frame.
  void frameAt(int64_t target) {
    while (page() != target) {
      benchwin::drain();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    benchwin::drain();
    canvas->renderNow();
  }
  void jumpOffClock(int64_t target) {
    VXMDocumentPages(ctl).goToPage(target);
    frameAt(target);
  }
};

void BM_BookmarkClickBesidePageJump1000(benchmark::State& state) {
  NavigationBenchWindow w(benchpdf::vector_pages_file(1000));
  std::shared_ptr<VXMPdfModel> model = w.model();
  if (!model) return state.SkipWithError("the boot did not finish");
  // A bookmark at page 700's top-left corner at the current zoom.
  const int64_t target = 700;
  model->bookmarkAddWithTitle("Far", -1, -1, target, 0, 0, w.canvas->zoomPercent() / 100);
  VXMBookmarksVM& vm = vxm::pdfui::bookmarksVM(*w.ctl);
  vm.applySnapshot(model->outlineTreeJSON());
  if (vm.rows.empty() || !vm.rows.front().dest) return state.SkipWithError("no bookmark");
  const VXMBookmarkRow row = vm.rows.front();
  double click = 0, jump = 0;
  for (auto _ : state) {
    w.jumpOffClock(0);
    NavClock::time_point t = NavClock::now();
    vm.select(row);
    w.frameAt(target);
    click += nav_ms(NavClock::now() - t);
    w.jumpOffClock(0);
    t = NavClock::now();
    VXMDocumentPages(w.ctl).goToPage(target);
    w.frameAt(target);
    jump += nav_ms(NavClock::now() - t);
  }
  const double n = double(state.iterations());
  state.counters["bookmark_click_ms"] = click / n;
  state.counters["page_jump_ms"] = jump / n;
  state.counters["click_over_jump"] = click / jump;
}
BENCHMARK(BM_BookmarkClickBesidePageJump1000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlateToggleBesideNormalFrame(benchmark::State& state) {
  NavigationBenchWindow w(navtest::separationsPdf());
  if (!w.model()) return state.SkipWithError("the boot did not finish");
  VXMSeparationsVM& vm = vxm::pdfui::separationsVM(*w.ctl);
  vm.reloadPlates();
  if (vm.plates.size() < 2) return state.SkipWithError("no plates");
  w.canvas->setZoomPercent(100);
  benchwin::drain();
  w.canvas->renderNow();
  double toggled = 0, normal = 0;
  double step = 1;
  for (auto _ : state) {
    // The normal page drawn anew at this zoom (a pan of one point).
    vm.setPreviewEnabled(false);
    w.canvas->renderNow();
    NavClock::time_point t = NavClock::now();
    w.canvas->panByViewDelta({step, 0});
    w.canvas->renderNow();
    normal += nav_ms(NavClock::now() - t);
    step = -step;
    vm.setPreviewEnabled(true);
    w.canvas->renderNow();
    // A plate's eye clicked, to the next frame.
    t = NavClock::now();
    vm.toggleHidden(vm.plates.back().index);
    w.canvas->renderNow();
    toggled += nav_ms(NavClock::now() - t);
  }
  const double n = double(state.iterations());
  state.counters["plate_toggle_frame_ms"] = toggled / n;
  state.counters["normal_frame_ms"] = normal / n;
  state.counters["toggle_over_normal"] = toggled / normal;
}
BENCHMARK(BM_PlateToggleBesideNormalFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
