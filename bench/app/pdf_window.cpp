// A PDF document in its window, offscreen at 1920 x 1080, on the 1,000-page
// vector file of bench/pdf/page_files.h: the model's open alone, then the PDF
// boot on top of it split by part (the open report, the substituted fonts,
// the signatures, the engine with its first layout push; the canvas binding
// and the rest by difference from the whole boot), and the resync after one
// annotation (its re-projection aside: the note step runs outside the clock);
// the layout snapshot's decoding (beside the JSON tree's), and from the
// bytes to the first frame showing page 1 (and the same with the model's open
// reading the whole file at once, as before the deferred reading), beside
// mutool drawing page 1 at the size it shows.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/pdf_model_calls.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/undo_gated_canvas_view.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/values/layout_snapshot.h"
#include "models/pdf/pdf_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

using PdfWindowClock = std::chrono::steady_clock;
double pdf_window_ms(PdfWindowClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const std::string& pdf_window_file() { return benchpdf::vector_pages_file(1000); }

// The same file behind one newline: qpdf reads it alike, but the model's open
// reads every object at once (the header is not at byte 0), as every open did
// before the deferred reading.
const std::string& pdf_window_file_read_whole() {
  static const std::string file = "\n" + pdf_window_file();
  return file;
}

using PdfBenchWindow = benchwin::PdfBenchWindow;
void pdf_window_drain() { benchwin::drain(); }

// The model's open of the file's bytes: the peer the boot is measured on top of.
void BM_PdfModelOpen1000(benchmark::State& state) {
  // The model opened last goes while the clock is stopped: its release is
  // no part of opening.
  std::shared_ptr<VXMPdfModel> model;
  for (auto _ : state) {
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
    VXMPdfModelError error;
    model = VXMPdfModel::initWithData(pdf_window_file(), &error);
    if (!model) state.SkipWithError(error.description.c_str());
    benchmark::DoNotOptimize(model);
  }
  model.reset();
}

// The whole boot (open included) and the parts of it that read the model.
void BM_PdfBootOnTopOfOpen1000(benchmark::State& state) {
  // A deferred open's report finishes reading the file; the boot posts that
  // report for later, so its time is counted apart and left out of the split.
  double open = 0, whole = 0, report = 0, deferredReport = 0, fonts = 0, signatures = 0, engine = 0;
  for (auto _ : state) {
    VXMPdfModelError error;
    PdfWindowClock::time_point t = PdfWindowClock::now();
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(pdf_window_file(), &error);
    open += pdf_window_ms(PdfWindowClock::now() - t);
    if (!model) return state.SkipWithError(error.description.c_str());
    const bool deferred = model->openReadingDeferred();
    t = PdfWindowClock::now();
    benchmark::DoNotOptimize(model->openReportJSON());
    (deferred ? deferredReport : report) += pdf_window_ms(PdfWindowClock::now() - t);
    t = PdfWindowClock::now();
    benchmark::DoNotOptimize(model->substitutedFontsJSON());
    fonts += pdf_window_ms(PdfWindowClock::now() - t);
    t = PdfWindowClock::now();
    benchmark::DoNotOptimize(model->documentSignaturesJSON());
    signatures += pdf_window_ms(PdfWindowClock::now() - t);
    t = PdfWindowClock::now();
    std::shared_ptr<VXMPdfEngine> e = VXMPdfEngine::create(model, {});
    e->push_layout_snapshot();
    engine += pdf_window_ms(PdfWindowClock::now() - t);

    PdfBenchWindow w(pdf_window_file());
    t = PdfWindowClock::now();
    w.ctl->bootPdf(w.canvas.get());
    whole += pdf_window_ms(PdfWindowClock::now() - t);
    if (!w.ctl->current_pdf_engine) return state.SkipWithError("the boot did not finish");
  }
  const double n = double(state.iterations());
  state.counters["model_open_ms"] = open / n;
  state.counters["boot_whole_ms"] = whole / n;
  state.counters["boot_over_open_ms"] = (whole - open) / n;
  state.counters["open_report_ms"] = report / n;
  state.counters["deferred_open_report_ms"] = deferredReport / n;
  state.counters["substituted_fonts_ms"] = fonts / n;
  state.counters["signatures_ms"] = signatures / n;
  state.counters["engine_and_layout_ms"] = engine / n;
  state.counters["binding_and_rest_ms"] = (whole - open - report - fonts - signatures - engine) / n;
}

// The resync after one annotation added through the model (the note's own
// step, with its re-projection, runs before the clock starts).
void BM_PdfResyncAfterAnnotation1000(benchmark::State& state) {
  PdfBenchWindow w(pdf_window_file());
  w.ctl->bootPdf(w.canvas.get());
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(w.ctl->pdf_model.get());
  if (!calls) return state.SkipWithError("the boot did not finish");
  if (calls->model()->addNoteAtPageIndex(0, 50, 50, std::string("bench")) <= 0)
    return state.SkipWithError("the note was refused");
  pdf_window_drain();
  for (auto _ : state) w.ctl->resyncAfterModelChange(true);
}

// Decoding the model's layout snapshot of the 1,000 pages, as the boot's
// first layout push does, and beside it the same text through the JSON tree.
const std::string& pdf_window_snapshot_text() {
  static const std::string text = [] {
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(pdf_window_file(), &error);
    return model ? model->layoutSnapshotJSONWithCurrentPage(0) : std::string();
  }();
  return text;
}
void BM_LayoutSnapshotDecode1000(benchmark::State& state) {
  const std::string& text = pdf_window_snapshot_text();
  for (auto _ : state) {
    std::optional<VXMLayoutSnapshot> s = VXMLayoutSnapshot::fromJSONText(text);
    if (!s) return state.SkipWithError("the snapshot did not decode");
    benchmark::DoNotOptimize(s);
  }
}
void BM_LayoutSnapshotDecodeThroughTheTree1000(benchmark::State& state) {
  const std::string& text = pdf_window_snapshot_text();
  for (auto _ : state) {
    std::optional<VXMLayoutSnapshot> s = VXMLayoutSnapshot::fromJSON(nlohmann::json::parse(text));
    if (!s) return state.SkipWithError("the snapshot did not decode");
    benchmark::DoNotOptimize(s);
  }
}

// From the file's bytes to the first frame showing page 1 at 1920 x 1080:
// the model's open, the boot, fitting the page and the canvas's frame. The
// counter gives page 1's height on screen in pixels, the size mutool draws below.
int pdf_window_page_pixels = 1000;
// From the bytes to the first frame; `reading_deferred` tells that the
// model's open still had not read the file's other objects by then, and
// `pages_from_bytes` that it read the page rows from the bytes.
void pdf_window_open_to_first_frame(benchmark::State& state, const std::string& bytes) {
  bool deferred = true;
  bool from_bytes = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<PdfBenchWindow>(bytes);
    state.ResumeTiming();
    w->ctl->bootPdf(w->canvas.get());
    w->canvas->fitPage();
    pdf_window_drain();
    w->canvas->renderNow();
    state.PauseTiming();
    if (!w->ctl->current_pdf_engine) return state.SkipWithError("the boot did not finish");
    pdf_window_page_pixels = int(std::lround(792 * w->canvas->cameraMatrix().d));
    auto* calls = dynamic_cast<VXMPdfModelCalls*>(w->ctl->pdf_model.get());
    deferred = deferred && calls && calls->model() && calls->model()->openReadingDeferred();
    if (calls && calls->model())
      calls->model()->vxm_withDoc([&](pdfm::Doc& d) { from_bytes = from_bytes && d.pages_read_from_bytes(); });
    // The window and its model go while the clock is stopped.
    w.reset();
    state.ResumeTiming();
  }
  state.counters["page_height_px"] = pdf_window_page_pixels;
  state.counters["reading_deferred"] = deferred ? 1 : 0;
  state.counters["pages_from_bytes"] = from_bytes ? 1 : 0;
}

void BM_PdfOpenToFirstFrame1000(benchmark::State& state) { pdf_window_open_to_first_frame(state, pdf_window_file()); }

void BM_PdfOpenToFirstFrameReadingTheWholeFile1000(benchmark::State& state) {
  pdf_window_open_to_first_frame(state, pdf_window_file_read_whole());
}

// mutool drawing page 1 of the same file at the height page 1 has on screen.
void BM_MutoolDrawPage1AtTheCanvasSize(benchmark::State& state) {
  const std::string path = benchpeer::temp_file("pages.pdf", pdf_window_file());
  const std::string out = benchpeer::temp_file("page1.png", "");
  const double cpu0 = benchpeer::children_cpu_seconds();
  for (auto _ : state) {
    const double s = benchpeer::run_timed(
        {"mutool", "draw", "-q", "-h", std::to_string(pdf_window_page_pixels), "-o", out, path, "1"});
    if (s < 0) return state.SkipWithError("mutool is missing or failed");
    state.SetIterationTime(s);
  }
  state.counters["cpu_ms"] = (benchpeer::children_cpu_seconds() - cpu0) * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_PdfOpenToFirstFrame1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PdfOpenToFirstFrameReadingTheWholeFile1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MutoolDrawPage1AtTheCanvasSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PdfModelOpen1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PdfBootOnTopOfOpen1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LayoutSnapshotDecode1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSnapshotDecodeThroughTheTree1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfResyncAfterAnnotation1000)->Unit(benchmark::kMicrosecond)->Iterations(200);
