// The imports beside their peers, measured in the same run:
// - "word/document.xml" read out of a 50 MB Word package (a 40 MB stored
//   picture and a 10 MB deflated document part) beside `unzip -p`;
// - page 2 of the three-page fixture imported as vectors by pdf.js in the
//   offscreen converter page, warm (the page kept between conversions) and
//   cold (a new page each time), beside `pdftocairo -svg` of the same page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "bench/app/pdf_bench_window.h"
#include "bench/pdf/peer_tools.h"
#include "pdfui/imports/zip_reader.h"
#include "pdfui/vector_import/vector_importer.h"
#include "platform/qt/qt_main_queue.h"
#include "tests/pdfui/imports/zip_builder.h"

namespace {

namespace fs = std::filesystem;

// ---- the Word package ------------------------------------------------------------------------------

const std::string& imports_package() {
  static const std::string path = [] {
    std::mt19937 random(7);
    std::string picture(40u << 20, '\0');
    for (char& c : picture) c = char(random());
    std::string document = "<?xml version=\"1.0\"?><w:document><w:body>";
    for (int i = 0; document.size() < (10u << 20); ++i)
      document += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " of the long report.</w:t></w:r></w:p>";
    document += "</w:body></w:document>";
    const ziptest::Archive a = ziptest::build({{"word/media/image1.bin", picture, false},
                                               {"word/document.xml", document, true}});
    return benchpeer::temp_file("report-50mb.docx", a.bytes);
  }();
  return path;
}

void BM_ImportsZipDocumentPart(benchmark::State& state) {
  const fs::path package = imports_package();
  for (auto _ : state) {
    const std::map<std::string, std::string> parts = VXMZipReader::readEntries(package, {"word/document.xml"});
    if (parts.empty()) return state.SkipWithError("the part was not read");
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(BM_ImportsZipDocumentPart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportsZipDocumentPartUnzip(benchmark::State& state) {
  const std::string package = imports_package();
  for (auto _ : state) {
    const double s = benchpeer::run_timed({"unzip", "-p", package, "word/document.xml"});
    if (s < 0) return state.SkipWithError("unzip is missing or failed");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_ImportsZipDocumentPartUnzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// ---- the vector import -----------------------------------------------------------------------------

const fs::path& imports_fixture() {
  static const fs::path p = fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/three-pages.pdf";
  return p;
}

std::string imports_slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The web engine's settings are made before any benchmark makes the application.
const bool imports_engine_prepared = (VXMPDFVectorImporter::prepareWebEngine(), true);

// The application and the importer with its converter page in a folder of its own.
VXMPDFVectorImporter::Importer& imports_importer() {
  static VXMPDFVectorImporter::Importer* importer = [] {
    benchwin::app();
    const fs::path folder = fs::path(benchpeer::temp_file("imports-plimbard-marker", "")).parent_path() /
                            "imports-plimbard";
    fs::create_directories(folder);
    std::error_code ec;
    fs::copy_file(fs::path(VXM_FIXTURES_DIR).parent_path().parent_path() / "resources/plimbard/pdfconvert.html",
                  folder / "pdfconvert.html", fs::copy_options::overwrite_existing, ec);
    VXMPDFVectorImporter::Importer& shared = VXMPDFVectorImporter::Importer::shared();
    shared.resourceFolder = [folder] { return std::optional<fs::path>(folder); };
    return &shared;
  }();
  return *importer;
}

// One conversion of page 2, the event loop run until it answers.
bool imports_convert(VXMPDFVectorImporter::Importer& importer, const std::string& pdf) {
  std::optional<bool> answer;
  importer.convertPage(pdf, 2, [&](std::optional<VXMPDFVectorImporter::Outcome> out) { answer = out.has_value(); });
  while (!answer) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return *answer;
}

// The vector benchmarks run the main queue on the Qt loop (real time limits).
void BM_ImportsVectorPageWarm(benchmark::State& state) {
  VXMPDFVectorImporter::Importer& importer = imports_importer();
  platform::QtMainQueueDriver driver;
  const std::string pdf = imports_slurp(imports_fixture());
  if (!imports_convert(importer, pdf)) return state.SkipWithError("the converter did not convert (pdf.js missing?)");
  for (auto _ : state)
    if (!imports_convert(importer, pdf)) return state.SkipWithError("a conversion failed");
}
BENCHMARK(BM_ImportsVectorPageWarm)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ImportsVectorPageCold(benchmark::State& state) {
  VXMPDFVectorImporter::Importer& importer = imports_importer();
  platform::QtMainQueueDriver driver;
  const std::string pdf = imports_slurp(imports_fixture());
  for (auto _ : state) {
    state.PauseTiming();
    importer.tearDown();
    state.ResumeTiming();
    if (!imports_convert(importer, pdf)) return state.SkipWithError("the converter did not convert (pdf.js missing?)");
  }
}
BENCHMARK(BM_ImportsVectorPageCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportsVectorPagePdftocairo(benchmark::State& state) {
  const std::string out = benchpeer::temp_file("page2.svg", "");
  for (auto _ : state) {
    const double s =
        benchpeer::run_timed({"pdftocairo", "-svg", "-f", "2", "-l", "2", imports_fixture().string(), out});
    if (s < 0) return state.SkipWithError("pdftocairo is missing or failed");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_ImportsVectorPagePdftocairo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
