// The recent files, in one run:
// - the page-1 picture (at most 256 × 256) of a 100-page PDF against
//   `mutool draw -w 256 -h 256` of page 1 of the same file (the goal: within 1.5x);
// - refresh() of 20 entries whose files exist (the goal: under 2 ms).
// Counters: our seconds, the tool's, their ratio; the refresh's milliseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/recents/file_thumbnail.h"
#include "app/recents/recent_files.h"
#include "bench/temp_folder.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "platform/core/run_program.h"

namespace {

// Two benchmarks share this stopwatch, which gives the seconds since a start point. The first
// draws page 1 of a generated PDF and encodes it as PNG, then has mutool do the same, and reports
// averages over its rounds. The second fills a store with 20 real files and times only refresh().
// Each keeps its folder in a static, so it lasts across repeated calls of the function.
double recentsBenchSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 100 letter pages, each a grid of 30 × 20 filled cells in shifting colours.
std::string recentsBenchPdf() {
  auto doc = gfx::PdfDocument::Make();
  for (int p = 0; p < 100; ++p) {
    gfx::Canvas* c = doc->beginPage(612, 792);
    // The grid stays on the page: the last column ends at 36 + 27 * 19 + 22 = 571 of 612, the last
    // row at 40 + 24 * 29 + 18 = 754 of 792. The colour's factor reaches 147, whose product passes
    // 24 bits; the OR with 0xFF000000 keeps every cell opaque.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 20; ++x)
        c->drawRect(gfx::Rect::XYWH(36 + 27 * x, 40 + 24 * y, 22, 18),
                    gfx::Paint(0xFF000000u | uint32_t(0x030507 * (x + y + p))));
    doc->endPage();
  }
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

void BM_RecentPageOnePictureVsMutool(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-recents-thumb");
  const std::filesystem::path file = std::filesystem::path(tmp.path()) / "Hundred.pdf";
  // A static initialiser runs once per process, so the PDF is made on the first call only and
  // outside the timed part.
  static bool made = [&] {
    std::ofstream(file, std::ios::binary) << recentsBenchPdf();
    return true;
  }();
  (void)made;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    gfx::ImageRef picture = vsync::VXMFileThumbnail::make(file, 256);
    // Encoding belongs to our time because mutool also writes a PNG.
    auto png = vsync::VXMFileThumbnail::encodePNG(picture);
    ours += recentsBenchSince(start);
    if (!png) {
      state.SkipWithError("no picture");
      return;
    }
    start = std::chrono::steady_clock::now();
    platform::RunOptions run;
    run.argv = {"mutool", "draw", "-w", "256", "-h", "256", "-o",
                (std::filesystem::path(tmp.path()) / "mutool.png").string(), file.string(), "1"};
    const platform::RunResult r = platform::run_program(run);
    theirs += recentsBenchSince(start);
    if (!r.ok()) {
      state.SkipWithError("mutool draw did not run");
      return;
    }
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["mutool_s"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_RecentPageOnePictureVsMutool)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RecentRefreshOf20(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-recents-refresh");
  const std::filesystem::path root(tmp.path());
  vsync::VXMRecentFiles::Options o;
  o.storeFolder = root / "store";
  o.homeFolder = root.string();
  // This picture function returns an empty image, so no page is drawn through it.
  o.pictures = [](const std::filesystem::path&, int, std::string*) { return gfx::ImageRef(); };
  vsync::VXMRecentFiles store(o);
  for (int i = 0; i < 20; ++i) {
    // Five files go into each of four folders; number 6 becomes "Folder 2/doc 6.pdf".
    const auto file = root / ("Folder " + std::to_string(i % 4)) / ("doc " + std::to_string(i) + ".pdf");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "%PDF-1.4\n";
    store.recordHere(file.string(), "open");
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    store.refresh();
    total += recentsBenchSince(start);
  }
  // With no fixed iteration count the library may call this function several times, recording the
  // same 20 paths into the same store folder; the list must still hold exactly 20.
  if (store.items().size() != 20) state.SkipWithError("the list does not hold 20 entries");
  // Seconds over all rounds become milliseconds per refresh: 0.05 s in 100 rounds gives 0.5.
  state.counters["refresh_ms"] = total / double(state.iterations()) * 1000;
}
BENCHMARK(BM_RecentRefreshOf20)->Unit(benchmark::kMicrosecond);

}  // namespace
