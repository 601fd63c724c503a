// The PDF model's facades beside what they stand on, in one run:
//
//  - History flags and a cached hover answer on the main thread while another
//    thread holds the document lock (microseconds a call; never waits).
//  - Undo and redo of a one-page content step on a 10-page and a 1,000-page
//    file (the cost should not grow with the page count).
//  - Save after one note on the 100 MB file: `assembleDataWithError` beside
//    the core's assembly called directly (`pdfm::Doc::assemble_shared`, what
//    the model calls, and `pdfm::Doc::assemble`, which also joins the bytes
//    into one buffer), the model's save written to a file, and
//    `qpdf --stream-data=preserve` (which writes one).
//  - Thumbnails (long side 256) of every page of a 100-page text file, per
//    page, with the share of the time the document lock was held, beside
//    `mutool draw -w 256` and `pdftoppm -scale-to 256`.
//  - `pageExportPNG` of a letter page at 20,000 pixels on its long side:
//    time and peak resident growth beyond the PNG, beside `mutool draw -r`
//    of the same page (time and peak resident size).
//  - The first pointer snapshot of a page with 2,000 annotations.
//  - `annotationsJSON` of a 10,000-annotation file beside the plain
//    inventory walk.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "models/pdf/pdf_model.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/links.h"
#include "pdf/core/doc.h"
#include "pdf/edit/object_tools.h"
#include "pdf/save/save.h"

namespace {

using namespace benchpdf;
namespace peer = benchpeer;

std::shared_ptr<VXMPdfModel> facades_open_model(const std::string& bytes) {
  VXMPdfModelError error;
  return VXMPdfModel::initWithData(bytes, &error);
}

// `pages` pages of text.
std::string text_pages_file(int pages) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const int n = int(objs.size()) + 1;
    kids += std::to_string(n) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    std::string text = "BT /F1 10 Tf 72 740 Td 12 TL";
    for (int line = 0; line < 55; ++line) text += " (Line " + std::to_string(line) + " of page " + std::to_string(i) + " with some words on it) '";
    objs.push_back(pdftest::stream_obj("", text + " ET"));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdftest::raw_pdf(objs);
}

// `pages` pages, each with `perPage` small square annotations.
std::string annotated_pages_file(int pages, int perPage) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(objs.size() + 1) + " 0 R ";
    std::string annots;
    for (int a = 0; a < perPage; ++a) {
      const int x = 10 + (a % 50) * 11, y = 10 + (a / 50) * 15;
      annots += "<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(x + 9) + " " + std::to_string(y + 9) + "] /C [1 0 0] >> ";
    }
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdftest::raw_pdf(objs);
}

// Holds the model's document lock on another thread for the object's life.
class LockHolder {
 public:
  explicit LockHolder(VXMPdfModel& model) {
    thread_ = std::thread([this, &model] {
      model.vxm_withDocLocked([this] {
        std::unique_lock<std::mutex> lock(m_);
        holding_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return release_; });
      });
    });
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return holding_; });
  }
  ~LockHolder() {
    {
      std::lock_guard<std::mutex> lock(m_);
      release_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool holding_ = false, release_ = false;
  std::thread thread_;
};

void BM_MainThreadReadsWhileLocked(benchmark::State& state) {
  auto model = facades_open_model(annotated_pages_file(2, 20));
  model->addNoteAtPageIndex(0, 300, 300, "n");
  const pdfp::PageBand band = model->bands()[0];
  model->hoverSnapshotAtWorldX(band.page.x + 15, band.page.y + 780);  // cache the page snapshot
  LockHolder holder(*model);
  for (auto _ : state) {
    benchmark::DoNotOptimize(model->canUndo());
    benchmark::DoNotOptimize(model->undoLabel());
    benchmark::DoNotOptimize(model->hoverSnapshotAtWorldX(band.page.x + 15, band.page.y + 780));
  }
  state.counters["busy"] = model->documentBusy();
}
BENCHMARK(BM_MainThreadReadsWhileLocked)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoOneContentPage(benchmark::State& state) {
  auto model = facades_open_model(vector_pages_file(int(state.range(0))));
  std::vector<pdfw::ObjectRecord> listed;
  const int32_t row = model->vxm_pageIdForPageIndex(0);
  model->vxm_withDoc([&](pdfm::Doc& doc) { listed = pdfw::list_objects(doc, row); });
  std::string refusal;
  if (listed.empty() || !model->deleteObjectWithOid(listed[0].oid, 0, &refusal)) {
    state.SkipWithError("no content step");
    return;
  }
  for (auto _ : state) {
    model->undo();
    model->redo();
  }
}
BENCHMARK(BM_UndoRedoOneContentPage)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SaveAfterOneNote(benchmark::State& state) {
  const std::string& bytes = image_pages_file(100);
  auto model = facades_open_model(bytes);
  model->addNoteAtPageIndex(500, 20, 20, "n");
  VXMPdfModelError error;
  for (auto _ : state) benchmark::DoNotOptimize(model->assembleDataWithError(&error));
}
BENCHMARK(BM_SaveAfterOneNote)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same save written to a file, as qpdf below writes one (the pieces in
// turn, without syncing the disk, as qpdf does not either).
void BM_SaveAfterOneNoteToFile(benchmark::State& state) {
  const std::string& bytes = image_pages_file(100);
  auto model = facades_open_model(bytes);
  model->addNoteAtPageIndex(500, 20, 20, "n");
  const std::string out = peer::temp_file("facades_saved.pdf", "");
  VXMPdfModelError error;
  for (auto _ : state) {
    const std::optional<pdfm::SavedBytes> saved = model->assembleDataWithError(&error);
    if (!saved) return state.SkipWithError("the save failed");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(saved->head().data(), static_cast<std::streamsize>(saved->head().size()));
    file.write(saved->tail().data(), static_cast<std::streamsize>(saved->tail().size()));
    file.close();
    if (!file) return state.SkipWithError("the file could not be written");
  }
}
BENCHMARK(BM_SaveAfterOneNoteToFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveAfterOneNoteDirect(benchmark::State& state) {
  std::unique_ptr<pdfm::Doc> doc = doc_with_one_annotation(image_pages_file(100));
  for (auto _ : state) benchmark::DoNotOptimize(pdfm::Doc::assemble_shared(*doc, 1, pdfm::SaveOptions()));
}
BENCHMARK(BM_SaveAfterOneNoteDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveAfterOneNoteDirectOneBuffer(benchmark::State& state) {
  std::unique_ptr<pdfm::Doc> doc = doc_with_one_annotation(image_pages_file(100));
  for (auto _ : state) benchmark::DoNotOptimize(pdfm::Doc::assemble(*doc, 1, pdfm::SaveOptions()));
}
BENCHMARK(BM_SaveAfterOneNoteDirectOneBuffer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveQpdfPreserve(benchmark::State& state) {
  const std::string in = peer::temp_file("facades_100mb.pdf", image_pages_file(100));
  for (auto _ : state)
    state.SetIterationTime(peer::run_timed({"qpdf", "--stream-data=preserve", in, in + ".out.pdf"}));
}
BENCHMARK(BM_SaveQpdfPreserve)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThumbnailsPerPage(benchmark::State& state) {
  auto model = facades_open_model(text_pages_file(100));
  for (auto _ : state)
    for (int64_t page = 0; page < 100; ++page) benchmark::DoNotOptimize(model->pageThumbnailPNG(page, 256));
  state.counters["ms_per_page"] = benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
  // The lock is held while a page is recorded; the rest (drawing, PNG)
  // runs without it. Timed once more, apart.
  double recording = 0, whole = 0;
  for (int64_t page = 0; page < 100; ++page) {
    const auto t0 = std::chrono::steady_clock::now();
    model->vxm_withDocLocked([&] {
      int w = 0, h = 0;
      benchmark::DoNotOptimize(model->vxm_recordPageLocked(page, 0, 256, 512, &w, &h));
    });
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(model->pageThumbnailPNG(page, 256));
    const auto t2 = std::chrono::steady_clock::now();
    recording += std::chrono::duration<double>(t1 - t0).count();
    whole += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["lock_share"] = whole > 0 ? recording / whole : 0;
}
BENCHMARK(BM_ThumbnailsPerPage)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same thumbnails as images (what the engine hands the window), no PNG.
void BM_ThumbnailImagesPerPage(benchmark::State& state) {
  auto model = facades_open_model(text_pages_file(100));
  for (auto _ : state)
    for (int64_t page = 0; page < 100; ++page) benchmark::DoNotOptimize(model->copyPageThumbnailImage(page, 256));
  state.counters["ms_per_page"] = benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThumbnailImagesPerPage)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ThumbnailsPeer(benchmark::State& state) {
  const std::string in = peer::temp_file("facades_text100.pdf", text_pages_file(100));
  const bool mutool = state.range(0) == 0;
  for (auto _ : state) {
    const double s = mutool ? peer::run_timed({"mutool", "draw", "-q", "-w", "256", "-o", in + "-%d.png", in})
                            : peer::run_timed({"pdftoppm", "-png", "-scale-to", "256", in, in + "-p"});
    state.SetIterationTime(s);
  }
  state.SetLabel(mutool ? "mutool draw -w 256 (100 pages)" : "pdftoppm -scale-to 256 (100 pages)");
}
BENCHMARK(BM_ThumbnailsPeer)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A letter page drawn 20,000 pixels high (1818 dpi).
constexpr double kExportDpi = 20000.0 / 11.0;

void BM_ExportPNG20000(benchmark::State& state) {
  auto model = facades_open_model(text_pages_file(1));
  size_t bytes = 0;
  long growth = 0;
  for (auto _ : state) {
    const long before = peer::self_status_kb("VmRSS:");
    peer::reset_peak_rss();
    std::optional<std::string> png = model->pageExportPNG(0, kExportDpi);
    growth = peer::self_status_kb("VmHWM:") - before;
    bytes = png ? png->size() : 0;
    if (!png) state.SkipWithError("no PNG");
  }
  state.counters["png_mb"] = double(bytes) / 1048576;
  state.counters["peak_growth_beyond_png_mb"] = double(growth) / 1024 - double(bytes) / 1048576;
}
BENCHMARK(BM_ExportPNG20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportPNG20000Peer(benchmark::State& state) {
  const std::string in = peer::temp_file("facades_export1.pdf", text_pages_file(1));
  long rss = 0;
  for (auto _ : state)
    state.SetIterationTime(peer::run_timed(
        {"mutool", "draw", "-q", "-r", std::to_string(kExportDpi), "-o", in + ".png", in, "1"}, &rss));
  state.counters["peak_rss_mb"] = double(rss) / 1024;
  state.SetLabel("mutool draw -r 1818 (page 1)");
}
BENCHMARK(BM_ExportPNG20000Peer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The first pointer snapshot of a freshly opened page (0), and its two
// readings alone: the annotation rows (1) and the links (2). Each iteration
// opens a model untimed; the models are released after the loop, so that no
// release is timed either.
void BM_FirstPointerSnapshot(benchmark::State& state) {
  const std::string bytes = annotated_pages_file(1, 2000);
  std::vector<std::shared_ptr<VXMPdfModel>> models;
  for (auto _ : state) {
    state.PauseTiming();
    models.push_back(facades_open_model(bytes));
    state.ResumeTiming();
    VXMPdfModel& model = *models.back();
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(model.vxm_pointerPageAtIndex(0, true));
      continue;
    }
    model.vxm_withDoc([&](pdfm::Doc& doc) {
      if (state.range(0) == 1)
        benchmark::DoNotOptimize(pdfm::page_annotations(doc, doc.row_at(0)).size());
      else
        benchmark::DoNotOptimize(pdfl::page_links(doc, doc.row_at(0)).size());
    });
  }
}
BENCHMARK(BM_FirstPointerSnapshot)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnnotationsJSON(benchmark::State& state) {
  auto model = facades_open_model(annotated_pages_file(100, 100));
  for (auto _ : state) benchmark::DoNotOptimize(model->annotationsJSON());
}
BENCHMARK(BM_AnnotationsJSON)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InventoryWalk(benchmark::State& state) {
  auto model = facades_open_model(annotated_pages_file(100, 100));
  for (auto _ : state)
    model->vxm_withDoc([](pdfm::Doc& doc) {
      size_t n = 0;
      for (int32_t i = 0; i < doc.live_page_count(); ++i) n += pdfm::page_annotations(doc, doc.row_at(i)).size();
      benchmark::DoNotOptimize(n);
    });
}
BENCHMARK(BM_InventoryWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
