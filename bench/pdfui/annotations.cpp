// The annotation palettes over the document model, in a controller with a
// shown canvas (offscreen); each figure beside its peer or its budget:
// - the annotations palette's background read of a file with 10,000
//   annotations (the model's text and its decoding) beside `qpdf --json
//   --json-key=pages` reading the same file (ratio; the goal is at most 2),
//   the main-thread apply of the records (goal under 50 ms) and one scroll
//   frame of the list drawn (goal under 16 ms);
// - a restyle round trip on a page of 500 drawing markups: the restyle and
//   the markups read again and decoded (goal under 16 ms);
// - a note's popup from the request to its first paint (goal under 50 ms);
// - decoding a 5-minute 48 kHz stereo WAV to 16-bit samples (goal under 1 s).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <chrono>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/pdf/peer_tools.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/annotations/annotations_view.h"
#include "pdfui/annotations/edit_palette_model.h"
#include "pdfui/annotations/note_commands.h"
#include "pdfui/annotations/note_popup.h"
#include "pdfui/annotations/record_sound_dialog.h"
#include "tests/pdf/pdf_test_util.h"
#include "tests/pdfui/annotations/wav_file.h"

namespace {

using AnnotsClock = std::chrono::steady_clock;
double annots_ms(AnnotsClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `pages` pages of `each` annotations: notes and squares taking turns.
std::string annots_file(int pages, int each, bool squaresOnly) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const int first = 3;
  const int perPage = 1 + each;
  for (int p = 0; p < pages; ++p) {
    const int page = first + p * perPage;
    kids += std::to_string(page) + " 0 R ";
    std::string annots;
    for (int a = 0; a < each; ++a) annots += std::to_string(page + 1 + a) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    for (int a = 0; a < each; ++a) {
      const int x = 20 + (a % 20) * 28, y = 40 + (a / 20) * 30;
      const std::string rect = "/Rect [" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 20) +
                               " " + std::to_string(y + 20) + "]";
      if (squaresOnly || a % 2)
        objs.push_back("<< /Type /Annot /Subtype /Square " + rect + " /C [1 0 0] /BS << /W 1 >> >>");
      else
        objs.push_back("<< /Type /Annot /Subtype /Text " + rect + " /Contents (Note " + std::to_string(a) +
                       " on page " + std::to_string(p + 1) + ") /T (Reviewer) /M (D:20250304140507Z) >>");
    }
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdftest::raw_pdf(objs);
}

struct AnnotsWindow : benchwin::PdfBenchWindow {
  explicit AnnotsWindow(const std::string& bytes) : PdfBenchWindow(bytes) {
    ctl->bootPdf(canvas.get());
    benchwin::drain();
  }
};

void BM_AnnotationsRead10000(benchmark::State& state) {
  const std::string bytes = annots_file(100, 100, false);
  const std::string path = benchpeer::temp_file("annots10000.pdf", bytes);
  AnnotsWindow w(bytes);
  vxm::pdfui::VXMAnnotationsVM& vm = vxm::pdfui::annotationsVM(*w.ctl);
  vxm::pdfui::VXMAnnotationListView list;
  list.resize(250, 600);
  list.setModel(&vm);
  list.show();
  double read = 0, qpdf = 0, apply = 0, layout = 0, frame = 0;
  int frames = 0, n = 0;
  for (auto _ : state) {
    // The palette's fetch: the text read and decoded on its queue, then the
    // records applied on the main thread.
    const auto t0 = AnnotsClock::now();
    auto records = vxm::pdfui::decodeAnnotationsJSON(w.ctl->pdf_model->annotationsJSON());
    const auto t1 = AnnotsClock::now();
    vm.applyRecords(std::move(records));
    const auto t2 = AnnotsClock::now();
    list.refresh();  // the list lays its items out (heights only: rows are drawn as they show)
    const auto t3 = AnnotsClock::now();
    read += annots_ms(t1 - t0);
    apply += annots_ms(t2 - t1);
    layout += annots_ms(t3 - t2);
    state.PauseTiming();
    qpdf += 1000 * benchpeer::run_timed({"qpdf", "--json", "--json-key=pages", path});
    QScrollBar* bar = list.verticalScrollBar();
    for (int step = 0; step < 20; ++step) {
      const auto f0 = AnnotsClock::now();
      bar->setValue((bar->maximum() / 20) * step);
      benchmark::DoNotOptimize(list.viewport()->grab());
      frame += annots_ms(AnnotsClock::now() - f0);
      ++frames;
    }
    state.ResumeTiming();
    ++n;
  }
  state.counters["rows"] = double(vm.byId().size());
  state.counters["read_ms"] = read / n;
  state.counters["qpdf_json_pages_ms"] = qpdf / n;
  state.counters["ratio_to_qpdf"] = read / qpdf;
  state.counters["apply_ms"] = apply / n;
  state.counters["list_layout_ms"] = layout / n;
  state.counters["scroll_frame_ms"] = frame / frames;
}

void BM_RestyleRoundTrip500(benchmark::State& state) {
  AnnotsWindow w(annots_file(1, 500, true));
  VXMPdfControllerCalls& model = *w.ctl->pdf_model;
  std::vector<vxm::pdfui::VXMMarkupRow> rows = vxm::pdfui::decodeMarkupsJSON(model.markupsJSONForPageIndex(0));
  if (rows.size() != 500) state.SkipWithError("the page does not hold 500 markups");
  double width = 1;
  size_t at = 0;
  for (auto _ : state) {
    width = width == 1 ? 2 : 1;
    std::string refusal;
    model.restyleMarkupOnPageIndex(0, rows[at++ % rows.size()].objNum, std::nullopt, std::nullopt, width,
                                   std::nullopt, std::nullopt, &refusal);
    rows = vxm::pdfui::decodeMarkupsJSON(model.markupsJSONForPageIndex(0));
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["markups"] = double(rows.size());
}

void BM_NotePopupFirstPaint(benchmark::State& state) {
  AnnotsWindow w(annots_file(1, 20, false));
  double ms = 0;
  int n = 0;
  for (auto _ : state) {
    const auto t0 = AnnotsClock::now();
    vxm::pdfui::openPdfNotePopup(*w.ctl, 0, 4, std::nullopt, true);
    const auto& open = vxm::pdfui::VXMPdfNotePopup::openPopups();
    if (!open.empty() && open.front()->panel()) open.front()->panel()->repaint();
    ms += annots_ms(AnnotsClock::now() - t0);
    ++n;
    state.PauseTiming();
    for (const auto& p : std::vector(open)) p->dismiss();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["first_paint_ms"] = ms / n;
}

void BM_DecodeWav5MinStereo(benchmark::State& state) {
  const int rate = 48000, channels = 2, seconds = 300;
  std::vector<int16_t> pcm(size_t(rate) * channels * seconds);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i * 131) & 0xFFFF);
  const std::string path = benchpeer::temp_file("five_minutes.wav", annotstest::wavFile(rate, channels, pcm));
  benchwin::app();
  size_t samples = 0;
  for (auto _ : state) {
    const std::optional<vxm::pdfui::VXMPdfSoundCapture> c = vxm::pdfui::decodeAudioFileToPCM(path);
    if (!c) {
      state.SkipWithError("the WAV did not decode");
      break;
    }
    samples = c->pcm.size() / 2;
  }
  state.counters["samples"] = double(samples);
}

}  // namespace

BENCHMARK(BM_AnnotationsRead10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestyleRoundTrip500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotePopupFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DecodeWav5MinStereo)->Unit(benchmark::kMillisecond)->Iterations(2);
