// The PDF commands over the document model, in a controller with a shown
// canvas (offscreen), their dialogs, panels and alerts answered through the
// commands' seams; each beside its peer, measured in the same run:
// - Bates numbering of all 1,000 pages, from Apply to the resynced window,
//   beside the model's own call (a bare model) plus one resync;
// - a watermark on all 1,000 pages and the save that follows (an appended
//   revision), beside qpdf overlaying a one-page stamp and writing its file;
// - the Word export of 100 pages beside pdftotext reading them;
// - text recognition of 10 scanned pages beside the tesseract command on
//   the same pages drawn at the resolution the model reads them;
// - signing with the read-back beside pdfsig verifying the written file
//   (with and without its certificate check) plus one save of the edited
//   document (an appended revision).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDialog>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_model_calls.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "models/pdf/pdf_model.h"
#include "pdf/sign/facade.h"
#include "pdf/sign/id_store.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/recognition/docx_export_command.h"
#include "pdfui/recognition/ocr_command.h"
#include "pdfui/signing/pdf_sign_command.h"
#include "pdfui/signing/pdf_sign_view.h"
#include "pdfui/stamping/batch_ops_commands.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "tests/pdfui/scanned_pages.h"

namespace {

using CommandsClock = std::chrono::steady_clock;
double commands_ms(CommandsClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void commands_drain() { benchwin::drain(); }

// Runs the main queue until `done` holds (background work answers there).
void commands_wait(const std::function<bool()>& done) {
  while (!done()) {
    commands_drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Every alert answered by its first button, dialogs accepted as they open,
// save panels answered with `path`; `alerts` counts the alerts.
struct CommandsSeams {
  int alerts = 0;
  std::string path;
  CommandsSeams() {
    vxm::pdfui::commandAlertRunner() = [this](const vxm::pdfui::CommandAlert&) {
      ++alerts;
      return 0;
    };
    vxm::pdfui::commandDialogRunner() = [](QDialog&) { return true; };
    vxm::pdfui::commandSavePanelRunner() = [this](vxm::pdfui::CommandSavePanel&) {
      return std::optional<std::string>(path);
    };
  }
};

// The file booted in a controller with a shown canvas.
struct CommandsWindow : benchwin::PdfBenchWindow {
  explicit CommandsWindow(const std::string& bytes) : PdfBenchWindow(bytes) {
    ctl->bootPdf(canvas.get());
    benchwin::drain();
  }
  std::shared_ptr<VXMPdfModel> model() const {
    auto* calls = dynamic_cast<VXMPdfModelCalls*>(ctl->pdf_model.get());
    return calls ? calls->model() : nullptr;
  }
  // Back to the file as opened, off the clock.
  void undoAll() {
    while (model()->undo()) {
    }
    benchwin::drain();
  }
};

// Bates numbering through the command, beside the bare model's call and one resync.
void BM_BatesAllPagesCommand1000(benchmark::State& state) {
  const std::string& file = benchpdf::vector_pages_file(1000);
  CommandsSeams seams;
  CommandsWindow w(file);
  if (!w.model()) return state.SkipWithError("the boot did not finish");
  VXMPdfModelError error;
  std::shared_ptr<VXMPdfModel> bare = VXMPdfModel::initWithData(file, &error);
  double command = 0, model = 0, resync = 0;
  for (auto _ : state) {
    CommandsClock::time_point t = CommandsClock::now();
    vxm::pdfui::x_layout_bates_numbering(*w.ctl);
    command += commands_ms(CommandsClock::now() - t);
    state.PauseTiming();
    if (!w.model()->canUndo()) return state.SkipWithError("nothing was stamped");
    t = CommandsClock::now();
    w.ctl->resyncAfterModelChange(true);
    resync += commands_ms(CommandsClock::now() - t);
    w.undoAll();
    t = CommandsClock::now();
    const VXMPdfBatchResult r = bare->applyBatesFrom(1, 1000, 0, "", "", 1, 6, 5, 36, 24, 0, 10, 0, 0, 0);
    model += commands_ms(CommandsClock::now() - t);
    if (!r.ok) return state.SkipWithError("the model refused");
    bare->undo();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["command_ms"] = command / n;
  state.counters["model_ms"] = model / n;
  state.counters["resync_ms"] = resync / n;
  state.counters["ratio_to_model_plus_resync"] = command / (model + resync);
}

// A one-page stamp for qpdf's overlay: DRAFT, turned and grey.
const std::string& commands_stamp_file() {
  static const std::string file = [] {
    pdftest::Options o;
    o.content = "q 0.5 g 0.7071 0.7071 -0.7071 0.7071 306 396 cm BT /F1 60 Tf -100 0 Td (DRAFT) Tj ET Q";
    return pdftest::make_pdf(o);
  }();
  return file;
}

// The watermark on every page and the save (an appended revision written to a file).
void BM_WatermarkAllPagesAndSave1000(benchmark::State& state) {
  const std::string& file = benchpdf::vector_pages_file(1000);
  CommandsSeams seams;
  CommandsWindow w(file);
  if (!w.model()) return state.SkipWithError("the boot did not finish");
  const std::string out = benchpeer::temp_file("watermarked.pdf", "");
  for (auto _ : state) {
    vxm::pdfui::x_layout_watermark(*w.ctl);
    std::exception_ptr failure;
    std::optional<pdfm::SavedBytes> bytes = w.ctl->pdf_model->assembleSaveData(&failure);
    if (!bytes) return state.SkipWithError("the save failed");
    if (platform::write_file_atomic(out, {bytes->head(), bytes->tail()})) return state.SkipWithError("write failed");
    state.PauseTiming();
    if (w.ctl->pdf_model->lastSaveReport().find("tier=2") == std::string::npos)
      return state.SkipWithError("the save was not an appended revision");
    w.undoAll();
    state.ResumeTiming();
  }
}

void BM_QpdfOverlayOfOnePageStamp1000(benchmark::State& state) {
  const std::string in = benchpeer::temp_file("pages1000.pdf", benchpdf::vector_pages_file(1000));
  const std::string stamp = benchpeer::temp_file("stamp.pdf", commands_stamp_file());
  const std::string out = benchpeer::temp_file("overlaid.pdf", "");
  for (auto _ : state) {
    const double s = benchpeer::run_timed({"qpdf", in, "--overlay", stamp, "--repeat=1", "--", out}, nullptr, 3);
    if (s < 0) return state.SkipWithError("qpdf is missing or failed");
    state.SetIterationTime(s);
  }
}

// The Word export of 100 pages, from the panel's answer to the report.
void BM_DocxExportCommand100(benchmark::State& state) {
  CommandsSeams seams;
  seams.path = benchpeer::temp_file("export.docx", "");
  CommandsWindow w(benchpdf::vector_pages_file(100));
  if (!w.model()) return state.SkipWithError("the boot did not finish");
  for (auto _ : state) {
    const int before = seams.alerts;
    vxm::pdfui::x_export_docx(*w.ctl);
    commands_wait([&] { return seams.alerts > before; });
  }
}

void BM_PdftotextOf100Pages(benchmark::State& state) {
  const std::string in = benchpeer::temp_file("pages100.pdf", benchpdf::vector_pages_file(100));
  const std::string out = benchpeer::temp_file("pages100.txt", "");
  for (auto _ : state) {
    const double s = benchpeer::run_timed({"pdftotext", "-f", "1", "-l", "100", in, out});
    if (s < 0) return state.SkipWithError("pdftotext is missing or failed");
    state.SetIterationTime(s);
  }
}

// Ten pages, each a scanned picture of two lines of words and no text.
const std::string& commands_scanned_file() {
  static const std::string file =
      pdfuitest::scannedPagesPDF(10, {QStringLiteral("THE QUICK BROWN FOX"), QStringLiteral("JUMPS OVER THE DOG")});
  return file;
}

void BM_RecognizeTextCommand10(benchmark::State& state) {
  CommandsSeams seams;
  CommandsWindow w(commands_scanned_file());
  if (!w.model()) return state.SkipWithError("the boot did not finish");
  // "All Pages" is the second button.
  vxm::pdfui::commandAlertRunner() = [&](const vxm::pdfui::CommandAlert& a) {
    ++seams.alerts;
    return a.buttons.size() == 3 ? 1 : 0;
  };
  for (auto _ : state) {
    const int before = seams.alerts;
    vxm::pdfui::x_layout_recognize_text(*w.ctl);
    commands_wait([&] { return seams.alerts >= before + 2; });
    state.PauseTiming();
    if (!w.model()->canUndo()) return state.SkipWithError("no text was recognised");
    w.undoAll();
    state.ResumeTiming();
  }
}

void BM_TesseractOf10ScannedPages(benchmark::State& state) {
  const std::string in = benchpeer::temp_file("scanned.pdf", commands_scanned_file());
  const std::string prefix = benchpeer::temp_file("scanned-page", "");
  // The pages at 300 dpi, as the model reads them, drawn off the clock.
  if (!benchpeer::run({"pdftoppm", "-r", "300", "-gray", "-png", in, prefix}))
    return state.SkipWithError("pdftoppm is missing or failed");
  std::vector<std::string> pages;
  for (int i = 1; i <= 10; ++i) {
    const std::string p = prefix + "-" + (i < 10 ? "0" : "") + std::to_string(i) + ".png";
    if (std::filesystem::exists(p)) pages.push_back(p);
  }
  if (pages.size() != 10) return state.SkipWithError("the pages were not drawn");
  for (auto _ : state) {
    double total = 0;
    for (const std::string& p : pages) {
      const double s = benchpeer::run_timed({"tesseract", p, p + ".out", "-l", "eng"});
      if (s < 0) return state.SkipWithError("tesseract is missing or failed");
      total += s;
    }
    state.SetIterationTime(total);
  }
}

// Signing an edited 100-page document with its read-back, beside pdfsig on
// the written file plus one save of the edited document.
void BM_SignCommandAndReadBack100(benchmark::State& state) {
  CommandsSeams seams;
  seams.path = benchpeer::temp_file("signed.pdf", "");
  std::unique_ptr<pdfsig::IdStore> store = pdfsig::make_memory_id_store();
  std::exception_ptr error;
  if (!VXMPdfSigning::createSelfSignedIdentityWithName("Bench", "", "", 30, &error, *store).is_object())
    return state.SkipWithError("no digital ID");
  vxm::pdfui::signingIdStore() = [&]() -> pdfsig::IdStore& { return *store; };
  CommandsWindow w(benchpdf::vector_pages_file(100));
  if (!w.model() || w.model()->addNoteAtPageIndex(0, 50, 50, std::string("edited")) <= 0)
    return state.SkipWithError("the boot or the edit did not finish");
  commands_drain();
  const std::string saved = benchpeer::temp_file("saved.pdf", "");
  // The first read-back of a process reads the system's CA bundle (about
  // 20 ms, once); the figures are of the runs after it.
  vxm::pdfui::x_sign_document(*w.ctl);
  double command = 0, pdfsig = 0, nocert = 0, save = 0;
  for (auto _ : state) {
    CommandsClock::time_point t = CommandsClock::now();
    vxm::pdfui::x_sign_document(*w.ctl);
    command += commands_ms(CommandsClock::now() - t);
    state.PauseTiming();
    // pdfsig checks the signer's certificate too, as the read-back does;
    // with -nocert it checks the signature alone.
    const double s = benchpeer::run_timed({"pdfsig", seams.path});
    const double quick = benchpeer::run_timed({"pdfsig", "-nocert", seams.path});
    if (s < 0 || quick < 0) return state.SkipWithError("pdfsig is missing or failed");
    pdfsig += s * 1000;
    nocert += quick * 1000;
    t = CommandsClock::now();
    std::optional<pdfm::SavedBytes> bytes = w.ctl->pdf_model->assembleSaveData(&error);
    if (!bytes || platform::write_file_atomic(saved, {bytes->head(), bytes->tail()}))
      return state.SkipWithError("the save failed");
    save += commands_ms(CommandsClock::now() - t);
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["command_ms"] = command / n;
  state.counters["pdfsig_ms"] = pdfsig / n;
  state.counters["save_ms"] = save / n;
  state.counters["pdfsig_nocert_ms"] = nocert / n;
  state.counters["ratio_to_pdfsig_plus_save"] = command / (pdfsig + save);
  state.counters["ratio_to_pdfsig_nocert_plus_save"] = command / (nocert + save);
}

}  // namespace

BENCHMARK(BM_BatesAllPagesCommand1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WatermarkAllPagesAndSave1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QpdfOverlayOfOnePageStamp1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DocxExportCommand100)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PdftotextOf100Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecognizeTextCommand10)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TesseractOf10ScannedPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SignCommandAndReadBack100)->Unit(benchmark::kMillisecond)->Iterations(10);
