// Export with Compression and Document Info, each beside its peer measured
// in the same run:
// - the Maximum Quality assembly of the 1,000-page file beside
//   `qpdf --object-streams=generate --recompress-flate`;
// - one Web measurement of a 20-page file with a 3000 x 4000 photo a page
//   (the job's exact file, its report and both page renders) beside
//   `gs -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook`, and the measurement's peak
//   memory above the job's private model, against the file's size;
// - a preset change in the window, from the pick to "Assembling the file…"
//   (main thread);
// - Document Info on the 1,000-page file: the five snapshots beside
//   `pdffonts` plus `pdfinfo`, and the decoding and rows on the main thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/app/pdf_bench_window.h"
#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "gfx/codec.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/compression/export_dialog.h"
#include "pdfui/compression/export_job.h"
#include "pdfui/compression/export_settings.h"
#include "pdfui/docinfo/docinfo_model.h"

namespace {

using vxm::pdfui::VXMPdfExportPreset;
using vxm::pdfui::VXMPdfExportSettings;
using CompressionBenchClock = std::chrono::steady_clock;
// Fractional milliseconds, so a phase shorter than one millisecond still adds to the sums.
double compression_bench_ms(CompressionBenchClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The error detail is dropped: callers test only the pointer and skip the benchmark when it is
// null.
std::shared_ptr<VXMPdfModel> compression_bench_open(const std::string& bytes) {
  VXMPdfModelError error{};
  return VXMPdfModel::initWithData(bytes, &error);
}

// 20 pages of 600 x 800 points, each with its own 3000 x 4000 photo (the
// same JPEG stored 20 times), at 360 ppi.
const std::string& compression_bench_photo_file() {
  // Built on the first call and kept, so both photo benchmarks share one file and pay for it
  // before their loops start.
  static const std::string pdf = [] {
    constexpr int w = 3000, h = 4000;
    std::vector<uint32_t> px(size_t(w) * h);
    // A fixed seed gives the same photo, and so the same file, in each run. It must not be zero:
    // the shifts and XORs below would then yield nothing but zeros.
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // Grain of 0 to 12 on every channel, so the picture is not a smooth gradient that JPEG
        // would shrink to very little.
        const uint32_t grain = uint32_t(seed % 13);
        // The sums stay below 256, so no channel carries into its neighbour. Red peaks at 30 + 199
        // + 12 = 241, green at 50 + 179 + 12 = 241 and blue at 100 + 119 + 12 = 231.
        px[size_t(y) * w + x] = 0xFF000000u | (30 + x * 200 / w + grain) << 16 | (50 + y * 180 / h + grain) << 8 |
                                (100 + (x / 9 + y / 7) % 120 + grain);
      }
    std::vector<uint8_t> jpeg;
    // The last field of the view is the row stride in bytes: 3000 pixels of 4 bytes make 12,000.
    gfx::encodeJPEG(gfx::PixmapView{px.data(), w, h, size_t(w) * 4}, &jpeg, {90, 0});
    const std::string photo(jpeg.begin(), jpeg.end());
    constexpr int pages = 20;
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree, then each page takes three numbers: page,
    // contents, image. The first page is 3 with 4 and 5, the last is 3 + 19 * 3 = 60 with 61 and
    // 62.
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i * 3) + " 0 R ";
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"};
    // The push order has to match the numbers used in the references, since an object's number is
    // taken to be its position in the list plus one.
    for (int i = 0; i < pages; ++i) {
      const int page = 3 + i * 3;
      objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents " + std::to_string(page + 1) +
                     " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
      // The matrix stretches the unit square of the image over the whole page. 600 points are 8.33
      // inches, so 3000 pixels across give 360 ppi, and 4000 over 800 points give the same.
      objs.push_back(pdftest::stream_obj("", "q 600 0 0 800 0 0 cm /Im0 Do Q"));
      // DCTDecode lets the JPEG bytes go in as they are; Width and Height must equal the w and h
      // the photo was encoded with.
      objs.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 3000 /Height 4000 /ColorSpace "
                                         "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                         photo));
    }
    return pdftest::raw_pdf(objs);
  }();
  return pdf;
}

// Everything but the preset keeps its default, so the runs differ by preset alone.
VXMPdfExportSettings compression_bench_settings(VXMPdfExportPreset preset) {
  VXMPdfExportSettings s;
  s.preset = preset;
  return s;
}

void BM_MaximumQualityAssembly1000(benchmark::State& state) {
  const std::string& bytes = benchpdf::vector_pages_file(1000);
  const std::string file = benchpeer::temp_file("compression1000.pdf", bytes);
  const nlohmann::json options = compression_bench_settings(VXMPdfExportPreset::maximumQuality).saveOptions();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // Opening the model and running qpdf are kept off the library's clock. The model is new in
    // each iteration, so no assembly can profit from what an earlier one left in it.
    state.PauseTiming();
    const std::shared_ptr<VXMPdfModel> model = compression_bench_open(bytes);
    if (!model) return state.SkipWithError("the file does not open");
    state.ResumeTiming();
    const CompressionBenchClock::time_point t = CompressionBenchClock::now();
    VXMPdfModelError error{};
    const std::optional<pdfm::SavedBytes> out = model->assembleDataFullWithOptions(options, &error);
    ours += compression_bench_ms(CompressionBenchClock::now() - t);
    if (!out) return state.SkipWithError("the assembly failed");
    state.PauseTiming();
    // The peer's time comes back in seconds, negative on failure, and is summed in milliseconds:
    // 0.5 adds 500.
    const double s = benchpeer::run_timed(
        {"qpdf", "--object-streams=generate", "--recompress-flate", file, file + ".qpdf.pdf"}, nullptr, 3);
    if (s < 0) return state.SkipWithError("qpdf failed");
    peer += s * 1000;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["qpdf_ms"] = peer / n;
  // The iteration count cancels out, so the sums give the same ratio as the means; below 1 the
  // assembly here took less time than qpdf.
  state.counters["ratio"] = ours / peer;
}

// One measurement through the job, its result on the main queue.
bool compression_bench_measure(vxm::pdfui::VXMPdfExportJob& job, VXMPdfExportPreset preset) {
  bool done = false, ok = false;
  // The callback writes to locals of this function by reference, so the function may not return
  // before it has run. The error text is ignored; a missing measurement is what counts as failure.
  job.measure(compression_bench_settings(preset), 0,
              [&](std::optional<vxm::pdfui::VXMPdfExportMeasurement> m, std::optional<std::string>) {
                ok = m.has_value();
                done = true;
              });
  // The answer comes through the main queue, which this thread itself must drain; a plain blocking
  // wait would keep it from arriving. The short sleep avoids spinning, and a measured time can
  // include about one such pause.
  while (!done) {
    benchwin::drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ok;
}

void BM_WebMeasurement20Photos(benchmark::State& state) {
  benchwin::app();
  const std::string& bytes = compression_bench_photo_file();
  const std::string file = benchpeer::temp_file("photos20.pdf", bytes);
  double ours = 0, peer = 0, extraMiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::shared_ptr<vxm::pdfui::VXMPdfExportJob> job = vxm::pdfui::VXMPdfExportJob::create(bytes);
    // The first request opens the job's private model; the one measured finds it open.
    if (!compression_bench_measure(*job, VXMPdfExportPreset::maximumQuality))
      return state.SkipWithError("the first measurement failed");
    // The order matters: the baseline is read with the private model already open, then the peak
    // is reset, so what the first measurement used does not count towards the Web figure.
    const long before = benchpeer::self_status_kb("VmRSS:");
    benchpeer::reset_peak_rss();
    state.ResumeTiming();
    const CompressionBenchClock::time_point t = CompressionBenchClock::now();
    if (!compression_bench_measure(*job, VXMPdfExportPreset::web)) return state.SkipWithError("Web failed");
    ours += compression_bench_ms(CompressionBenchClock::now() - t);
    state.PauseTiming();
    // Read before gs starts. The values are in kB, so a peak of 300,000 over a baseline of 197,600
    // gives 102,400 / 1024 = 100 MiB.
    extraMiB += double(benchpeer::self_status_kb("VmHWM:") - before) / 1024.0;
    const double s = benchpeer::run_timed({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                           "-dPDFSETTINGS=/ebook", "-sOutputFile=" + file + ".gs.pdf", file});
    if (s < 0) return state.SkipWithError("gs failed");
    peer += s * 1000;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["gs_ebook_ms"] = peer / n;
  state.counters["ratio"] = ours / peer;
  state.counters["peak_above_model_MiB"] = extraMiB / n;
  state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
  // Mean extra memory as a multiple of the file size: 100 MiB for a 50 MiB file gives 2.
  state.counters["peak_over_file"] = extraMiB / n / (double(bytes.size()) / (1024.0 * 1024.0));
}

void BM_PresetChangeToAssembling(benchmark::State& state) {
  benchwin::app();
  const std::string& bytes = compression_bench_photo_file();
  // The export callback answers false at once and writes nothing, as only the preset change is of
  // interest.
  auto* window = vxm::pdfui::VXMPdfExportDialogController::create(
      "bench", "photos", bytes, 20, 0, [](const pdfm::SavedBytes&, const VXMPdfExportSettings&, const std::string&,
                                          std::function<void(bool)> done) { done(false); },
      [] { return false; });
  window->show();
  window->remeasure();
  double worst = 0, total = 0;
  int picks = 0;
  for (auto _ : state) {
    // Cycles through indexes 0 to 3, so two successive picks differ; the 20 iterations registered
    // below use each index five times.
    const int preset = picks++ % 4;
    const CompressionBenchClock::time_point t = CompressionBenchClock::now();
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand to imitate the pick.
    window->presetPopup()->setCurrentIndex(preset);
    Q_EMIT window->presetPopup()->activated(preset);
    const double ms = compression_bench_ms(CompressionBenchClock::now() - t);
    // Checked before the queue is drained, so the text must have been set within the pick itself.
    // That makes the time just taken the whole delay until the user sees it.
    if (window->statusLabel()->text() != QStringLiteral("Assembling the file\u2026"))
      return state.SkipWithError("the status line does not say the file is being assembled");
    total += ms;
    worst = std::max(worst, ms);
    // Lets queued work run between picks, after the time was taken, so it stays out of mean_ms and
    // worst_ms.
    benchwin::drain();
  }
  window->close();
  // The job is left to finish first, then the drain runs what it queued for the main thread,
  // before the benchmark returns.
  window->job().waitIdle();
  benchwin::drain();
  state.counters["mean_ms"] = total / double(state.iterations());
  state.counters["worst_ms"] = worst;
}

void BM_DocumentInfo1000(benchmark::State& state) {
  benchwin::app();
  const std::string& bytes = benchpdf::vector_pages_file(1000);
  const std::string file = benchpeer::temp_file("docinfo1000.pdf", bytes);
  double snapshots = 0, rows = 0, peer = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new model each time, so the snapshots are not read from one that has already answered the
    // same calls.
    const std::shared_ptr<VXMPdfModel> model = compression_bench_open(bytes);
    if (!model) return state.SkipWithError("the file does not open");
    state.ResumeTiming();
    const CompressionBenchClock::time_point t = CompressionBenchClock::now();
    const std::string info = model->documentInfoJSON();
    const std::string fonts = model->substitutedFontsJSON();
    const std::string inks = model->documentInksJSON();
    const std::string security = model->securityInfoJSON();
    const std::string forms = model->formFieldsJSON().value_or(std::string());
    // This middle time stamp splits the work: model reads before it, decoding and rows after it.
    const CompressionBenchClock::time_point read = CompressionBenchClock::now();
    // No document manager is attached; the snapshots are handed over directly, so only decoding
    // and row building are timed.
    vxm::pdfui::VXMDocumentInfoVM vm{std::weak_ptr<VXMDocManager>()};
    vm.applySnapshots(info, fonts, inks, security, forms);
    const CompressionBenchClock::time_point shown = CompressionBenchClock::now();
    if (vm.document_rows().empty()) return state.SkipWithError("no rows");
    snapshots += compression_bench_ms(read - t);
    rows += compression_bench_ms(shown - read);
    state.PauseTiming();
    // Two programs are needed to cover what the snapshots hold, so they run one after the other
    // and their times are added.
    const double a = benchpeer::run_timed({"pdffonts", file});
    const double b = benchpeer::run_timed({"pdfinfo", file});
    if (a < 0 || b < 0) return state.SkipWithError("pdffonts or pdfinfo failed");
    peer += (a + b) * 1000;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["snapshots_ms"] = snapshots / n;
  state.counters["pdffonts_plus_pdfinfo_ms"] = peer / n;
  // Decoding and rows stay out of the ratio and are reported in a counter of their own.
  state.counters["ratio"] = snapshots / peer;
  state.counters["decode_and_rows_ms"] = rows / n;
}

}  // namespace

// Fixed iteration counts replace the library's own search for one, which could repeat these slow
// bodies and their peer programs many more times.
BENCHMARK(BM_MaximumQualityAssembly1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WebMeasurement20Photos)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PresetChangeToAssembling)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DocumentInfo1000)->Unit(benchmark::kMillisecond)->Iterations(3);
