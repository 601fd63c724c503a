// The imports beside their peers, measured in the same run:
// - "word/document.xml" read out of a 50 MB Word package (a 40 MB stored
//   picture and a 10 MB deflated document part) beside `unzip -p`;
// - two 12-megapixel JPEGs made one PDF of two pages beside ImageMagick's
//   `convert a.jpg b.jpg out.pdf`;
// - an SVG drawing of 2,000 shapes as its PDF beside `rsvg-convert -f pdf`;
// - a 100-page Word document (our reader, Qt's layout, QPdfWriter) beside
//   `soffice --headless --convert-to pdf` of it;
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
#include "gfx/codec.h"
#include "pdfui/imports/image_svg.h"
#include "pdfui/imports/office_import.h"
#include "pdfui/imports/zip_reader.h"
#include "pdfui/vector_import/vector_importer.h"
#include "platform/qt/qt_main_queue.h"
#include "tests/pdfui/imports/zip_builder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string imports_slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the Word package ------------------------------------------------------------------------------

const std::string& imports_package() {
  static const std::string path = [] {
    // The fixed seed makes the package the same in each run.
    std::mt19937 random(7);
    // 40u << 20 is 41,943,040 bytes. Random bytes hardly compress, much like the data of a real
    // picture.
    std::string picture(40u << 20, '\0');
    for (char& c : picture) c = char(random());
    std::string document = "<?xml version=\"1.0\"?><w:document><w:body>";
    // The size, not a count, ends the loop: it stops at the first paragraph that reaches
    // 10,485,760 bytes, so the part overshoots by less than one paragraph.
    for (int i = 0; document.size() < (10u << 20); ++i)
      document += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " of the long report.</w:t></w:r></w:p>";
    document += "</w:body></w:document>";
    // The flag tells whether an entry is deflated. The picture comes first, so the wanted part
    // lies behind 40 MB of data that does not need to be read.
    const ziptest::Archive a = ziptest::build({{"word/media/image1.bin", picture, false},
                                               {"word/document.xml", document, true}});
    return benchpeer::temp_file("report-50mb.docx", a.bytes);
  }();
  return path;
}

void BM_ImportsZipDocumentPart(benchmark::State& state) {
  // The first call builds the package, so it is made here, ahead of the timed loop.
  const fs::path package = imports_package();
  for (auto _ : state) {
    // A part that is not found shows as an empty map, which ends the benchmark instead of timing a
    // read of nothing.
    const std::map<std::string, std::string> parts = VXMZipReader::readEntries(package, {"word/document.xml"});
    if (parts.empty()) return state.SkipWithError("the part was not read");
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(BM_ImportsZipDocumentPart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportsZipDocumentPartUnzip(benchmark::State& state) {
  const std::string package = imports_package();
  for (auto _ : state) {
    // Only the child program's run is handed to the library as the iteration's time; it includes
    // the program's start.
    const double s = benchpeer::run_timed({"unzip", "-p", package, "word/document.xml"});
    if (s < 0) return state.SkipWithError("unzip is missing or failed");
    state.SetIterationTime(s);
  }
}
// UseManualTime makes the library report the times set in the loop instead of its own clock. The
// peers of the other imports are registered the same way, with the iteration count of the
// benchmark they stand beside.
BENCHMARK(BM_ImportsZipDocumentPartUnzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// ---- pictures and drawings to PDF -------------------------------------------------------------------

const std::string& imports_jpeg(int which) {
  // Holds the path of each picture once it is made; an empty string means not yet. The index must
  // be 0 or 1.
  static std::string files[2];
  if (files[which].empty()) {
    const int w = 4000, h = 3000;
    std::vector<uint32_t> pixels(size_t(w) * h);
    // Red grows with x and green with y, up to 254 each, and the pattern in blue is what tells the
    // two pictures apart. Where the low byte of x ^ y is 200, picture 0 has 200 and picture 1 has
    // 400 & 0xFF = 144.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[size_t(y) * w + x] = 0xFF000000u | uint32_t((x * 255 / w) << 16) | uint32_t((y * 255 / h) << 8) |
                                    uint32_t(((x ^ y) & 0xFF) * (which + 1) & 0xFF);
    std::vector<uint8_t> out;
    gfx::encodeJPEG(gfx::PixmapView{pixels.data(), w, h, size_t(w) * 4}, &out);
    files[which] = benchpeer::temp_file("photo" + std::to_string(which) + ".jpg", std::string(out.begin(), out.end()));
  }
  return files[which];
}

void BM_ImportsTwoJpegsToPdf(benchmark::State& state) {
  // Both files are made and read before the loop, so the timed part works on bytes in memory.
  const std::string a = imports_slurp(imports_jpeg(0)), b = imports_slurp(imports_jpeg(1));
  for (auto _ : state) {
    std::optional<VXMImageSVG> images = vxmImageSVGOfFile(a, "jpg", 0);
    // The second picture starts 16 units below the bottom of the first, so they do not overlap in
    // the shared drawing. It is tried only if the first was read, so the one test below covers
    // both.
    std::optional<VXMImageSVG> second = images ? vxmImageSVGOfFile(b, "jpg", images->bottom() + 16) : std::nullopt;
    if (!second) return state.SkipWithError("a picture was not read");
    // The second picture's elements and pages are appended to the first, which keeps the page
    // order the same as in the convert command.
    images->elements += second->elements;
    images->pages.insert(images->pages.end(), second->pages.begin(), second->pages.end());
    const std::optional<std::string> pdf = vxmPDFDataForImageSVG(*images);
    if (!pdf) return state.SkipWithError("no PDF");
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_ImportsTwoJpegsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportsTwoJpegsToPdfConvert(benchmark::State& state) {
  // An empty file is made just to get a path in the temporary folder; convert writes over it in
  // each iteration.
  const std::string out = benchpeer::temp_file("photos.pdf", "");
  for (auto _ : state) {
    const double s = benchpeer::run_timed({"convert", imports_jpeg(0), imports_jpeg(1), out});
    if (s < 0) return state.SkipWithError("ImageMagick's convert is missing or failed");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_ImportsTwoJpegsToPdfConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

const std::string& imports_drawing() {
  static const std::string path = [] {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"0 0 800 600\">\n";
    for (int i = 0; i < 2000; ++i) {
      // The factors scatter the shapes while keeping them inside the 800 x 600 view. A circle
      // reaches at most 759 + 20 + 12 = 791 across and 559 + 20 + 12 = 591 down, a triangle 789
      // and 589.
      const int x = (i * 37) % 760, y = (i * 53) % 560;
      // Odd numbers give circles and even ones triangles, 1,000 of each, so both basic shapes and
      // path data are converted.
      svg += i % 2 ? "<circle cx=\"" + std::to_string(x + 20) + "\" cy=\"" + std::to_string(y + 20) +
                         "\" r=\"12\" fill=\"#2040c0\" stroke=\"#000\" stroke-width=\"0.5\"/>\n"
                   : "<path d=\"M" + std::to_string(x) + " " + std::to_string(y) + " l30 5 l-10 25 z\" fill=\"#d02020\"/>\n";
    }
    return benchpeer::temp_file("drawing.svg", svg + "</svg>\n");
  }();
  return path;
}

void BM_ImportsSvgToPdf(benchmark::State& state) {
  // Read once ahead of the loop, so the file access is not part of the conversion time.
  const std::string svg = imports_slurp(imports_drawing());
  for (auto _ : state) {
    const std::optional<std::string> pdf = vxmPDFDataForImportedFile(svg, "svg");
    if (!pdf) return state.SkipWithError("no PDF");
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_ImportsSvgToPdf)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ImportsSvgToPdfRsvg(benchmark::State& state) {
  const std::string out = benchpeer::temp_file("drawing.pdf", "");
  for (auto _ : state) {
    const double s = benchpeer::run_timed({"rsvg-convert", "-f", "pdf", "-o", out, imports_drawing()});
    if (s < 0) return state.SkipWithError("rsvg-convert is missing or failed");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_ImportsSvgToPdfRsvg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// ---- a long Word document ----------------------------------------------------------------------------

const std::string& imports_long_docx() {
  // Written once and shared, so our import and soffice convert the same file.
  static const std::string path = [] {
    std::string body;
    for (int page = 1; page <= 100; ++page) {
      body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter " + std::to_string(page) +
              "</w:t></w:r></w:p>";
      for (int p = 0; p < 6; ++p)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Paragraph " + std::to_string(p + 1) +
                " of the chapter, long enough to wrap over several lines of the page: the quick brown fox jumps "
                "over the lazy dog, and the figures of the quarter follow the table below.</w:t></w:r></w:p>";
      // The explicit break starts each chapter on a new page however the fonts at hand wrap the
      // text, so the length does not hang on the chapters filling their pages.
      body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    }
    const std::string document =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body>" + body + "</w:body></w:document>";
    return benchpeer::temp_file("long.docx", ziptest::docx(document));
  }();
  return path;
}

void BM_ImportsLongWordDocument(benchmark::State& state) {
  // Qt's text layout and PDF writer need a GUI application for their fonts, so it must exist
  // before the import runs.
  benchwin::app();
  for (auto _ : state) {
    try {
      const VXMOfficeImport::Report report = VXMOfficeImport::run(imports_long_docx());
      // Overwritten in each iteration, so the last run's count is reported; it shows whether the
      // document really came to about 100 pages.
      state.counters["pages"] = double(report.pageCount);
    } catch (const std::exception& e) {
      // The import reports failure by throwing; caught here, it skips this benchmark and lets the
      // others go on.
      return state.SkipWithError(e.what());
    }
  }
}
BENCHMARK(BM_ImportsLongWordDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportsLongWordDocumentSoffice(benchmark::State& state) {
  const fs::path out = fs::path(imports_long_docx()).parent_path() / "soffice-out";
  // A profile of its own keeps this run apart from an office already open on the desktop, which
  // would otherwise take over the request and spoil the timing.
  const std::string profile = "-env:UserInstallation=file://" + (out.parent_path() / "soffice-profile").string();
  for (auto _ : state) {
    const double s = benchpeer::run_timed(
        {"soffice", profile, "--headless", "--convert-to", "pdf", "--outdir", out.string(), imports_long_docx()});
    if (s < 0) return state.SkipWithError("soffice is missing or failed");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_ImportsLongWordDocumentSoffice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- the vector import -----------------------------------------------------------------------------

const fs::path& imports_fixture() {
  static const fs::path p = fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/three-pages.pdf";
  return p;
}

// The web engine's settings are made before any benchmark makes the application.
const bool imports_engine_prepared = (VXMPDFVectorImporter::prepareWebEngine(), true);

// The application and the importer with its converter page in a folder of its own.
VXMPDFVectorImporter::Importer& imports_importer() {
  static VXMPDFVectorImporter::Importer* importer = [] {
    // The application has to exist before the importer can make its converter page.
    benchwin::app();
    // The marker file serves only to find the temporary folder, its parent; the page's resources
    // go into a folder beside it.
    const fs::path folder = fs::path(benchpeer::temp_file("imports-plimbard-marker", "")).parent_path() /
                            "imports-plimbard";
    fs::create_directories(folder);
    // With an error code the copy does not throw when it fails; the benchmarks learn whether the
    // converter works from the conversions themselves.
    std::error_code ec;
    fs::copy_file(fs::path(VXM_FIXTURES_DIR).parent_path().parent_path() / "resources/plimbard/pdfconvert.html",
                  folder / "pdfconvert.html", fs::copy_options::overwrite_existing, ec);
    VXMPDFVectorImporter::Importer& shared = VXMPDFVectorImporter::Importer::shared();
    // The folder is captured by value because the shared importer keeps this function after the
    // local variable is gone.
    shared.resourceFolder = [folder] { return std::optional<fs::path>(folder); };
    return &shared;
  }();
  return *importer;
}

// One conversion of page 2, the event loop run until it answers.
bool imports_convert(VXMPDFVectorImporter::Importer& importer, const std::string& pdf) {
  // Three states in one: empty while waiting, then true or false for the outcome. The callback
  // writes to it by reference, so this function has to stay until the answer is there.
  std::optional<bool> answer;
  importer.convertPage(pdf, 2, [&](std::optional<VXMPDFVectorImporter::Outcome> out) { answer = out.has_value(); });
  while (!answer) {
    // The converter page and its callback depend on this thread's event loop, so waiting without
    // running it would get no answer. Each pass handles events for at most about 5 ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return *answer;
}

// The vector benchmarks run the main queue on the Qt loop (real time limits).
void BM_ImportsVectorPageWarm(benchmark::State& state) {
  VXMPDFVectorImporter::Importer& importer = imports_importer();
  // Stays alive for the whole benchmark, since every conversion below needs the main queue served
  // by the Qt loop.
  platform::QtMainQueueDriver driver;
  const std::string pdf = imports_slurp(imports_fixture());
  // This first conversion loads the page ahead of the clock, so the loop sees only the warm case;
  // it also ends the benchmark early if the converter does not work.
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
    // Dropping the page is off the clock, but making the new one is not: it happens inside the
    // timed conversion, and that is the difference from the warm benchmark.
    importer.tearDown();
    state.ResumeTiming();
    if (!imports_convert(importer, pdf)) return state.SkipWithError("the converter did not convert (pdf.js missing?)");
  }
}
BENCHMARK(BM_ImportsVectorPageCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first and last page are both 2, the page the importer converts. Each iteration starts a new
// process, so program start and file opening are part of the peer's time.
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
