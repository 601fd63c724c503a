// Document comparison and the rendering test beside the peer tools, in the
// same run:
// - the text comparison of a 1,000-page text PDF with a copy that changes one
//   word every 10 pages and moves two pages, against pdftotext of both files
//   plus diff of their word lists (goal: at most 2x, every change found);
// - the rendering-test sweep at scale 2 (no images) of the 1,000-page vector
//   file: per page OURS, the reference and the measure (goal: the measure
//   adds at most 10 % to the two renders), with pdftoppm -r 144 and
//   mutool draw -r 144 of one page, and the peak RSS after 100 and after
//   1,000 pages (goal: within 1.25x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <time.h>

#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "services/compare/doc_compare.h"
#include "services/compare/raster.h"
#include "services/compare/render_test.h"

namespace {

constexpr int kComparePages = 1000;

std::string compareBenchWord(int page, int k) {
  static const char* const kStems[] = {"river", "stone", "market", "window", "garden", "letter", "silver", "forest",
                                       "engine", "harbor", "paper",  "signal", "copper", "meadow", "ladder", "candle"};
  const unsigned h = unsigned(page) * 2654435761u + unsigned(k) * 40503u;
  return std::string(kStems[h % 16]) + std::to_string((h >> 8) % 97);
}

// Ten lines of ten words a page; the page's number is its first word.
std::vector<std::vector<std::string>> compareBenchPages() {
  std::vector<std::vector<std::string>> pages(kComparePages);
  for (int p = 0; p < kComparePages; ++p) {
    pages[p].push_back("page" + std::to_string(p + 1));
    for (int k = 1; k < 100; ++k) pages[p].push_back(compareBenchWord(p, k));
  }
  return pages;
}

std::string compareBenchPdf(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  std::string kids;
  for (const std::vector<std::string>& words : pages) {
    const int n = int(objs.size()) + 1;
    kids += std::to_string(n) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    std::string content;
    for (size_t line = 0; line * 10 < words.size(); ++line) {
      std::string text;
      for (size_t k = line * 10; k < std::min(words.size(), line * 10 + 10); ++k) text += (text.empty() ? "" : " ") + words[k];
      content += "BT /F1 11 Tf 50 " + std::to_string(740 - 20 * int(line)) + " Td (" + text + ") Tj ET\n";
    }
    objs.push_back(pdftest::stream_obj("", content));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return pdftest::raw_pdf(objs);
}

struct CompareBenchFiles {
  std::string oldPdf, newPdf;
  int changedWords = 0;
};

const CompareBenchFiles& compareBenchFiles() {
  static const CompareBenchFiles files = [] {
    CompareBenchFiles f;
    std::vector<std::vector<std::string>> pages = compareBenchPages();
    f.oldPdf = compareBenchPdf(pages);
    for (int p = 5; p < kComparePages; p += 10) {
      pages[p][37] = "changed";
      ++f.changedWords;
    }
    // Two pages moved: 500 before 200, 800 before 100.
    for (const auto& [from, to] : {std::pair<int, int>{499, 199}, {799, 99}}) {
      std::vector<std::string> page = pages[from];
      pages.erase(pages.begin() + from);
      pages.insert(pages.begin() + to, page);
    }
    f.newPdf = compareBenchPdf(pages);
    return f;
  }();
  return files;
}

// CPU seconds of this process (every thread) and of its waited-for children.
double compareBenchCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9 + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Runs a program without a shell; its wall seconds when it exits 0 or 1 (diff
// answers 1 when the files differ), -1 otherwise.
double compareBenchRun(const std::vector<std::string>& args) { return benchpeer::run_timed(args, nullptr, 1); }

// pdftotext of both files, their words one a line, and diff of the lists.
double comparePeerSeconds() {
  const CompareBenchFiles& f = compareBenchFiles();
  const std::string a = benchpeer::temp_file("old.pdf", f.oldPdf), b = benchpeer::temp_file("new.pdf", f.newPdf);
  const auto t0 = std::chrono::steady_clock::now();
  if (compareBenchRun({"pdftotext", a, a + ".txt"}) < 0 || compareBenchRun({"pdftotext", b, b + ".txt"}) < 0) return -1;
  for (const std::string& p : {a, b}) {
    std::ifstream in(p + ".txt");
    std::ofstream out(p + ".words");
    std::string w;
    while (in >> w) out << w << '\n';
  }
  if (compareBenchRun({"diff", a + ".words", b + ".words"}) < 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CompareText1000Pages(benchmark::State& state) {
  const CompareBenchFiles& f = compareBenchFiles();
  int64_t changedPages = 0, moved = 0, removedWords = 0;
  double ours = 0, oursCpu = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = compareBenchCpuSeconds();
    VXMEngineError error;
    auto runner = VXMDocCompareRunner::open(f.oldPdf, std::nullopt, f.newPdf, std::nullopt, 2, &error);
    if (!runner) return state.SkipWithError("the comparison did not open");
    auto result = runner->compareTextWithProgress([](int64_t, int64_t) { return true; });
    if (!result) return state.SkipWithError("the comparison gave no result");
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    oursCpu = compareBenchCpuSeconds() - c0;
    changedPages = moved = removedWords = 0;
    for (const VXMDocComparePage& p : result->pages) {
      if (p.kind == 3) ++moved;
      if (p.wordsRemoved > 0) ++changedPages;
      removedWords += p.wordsRemoved;
    }
  }
  const double peerCpu0 = compareBenchCpuSeconds();
  const double peer = comparePeerSeconds();
  const double peerCpu = compareBenchCpuSeconds() - peerCpu0;
  // The goal is on time to result (the two documents are read at once);
  // the CPU seconds, summed over threads and processes, are shown beside it.
  state.counters["ours_s"] = ours;
  state.counters["peer_s"] = peer;
  state.counters["ratio"] = peer > 0 ? ours / peer : -1;
  state.counters["ours_cpu_s"] = oursCpu;
  state.counters["peer_cpu_s"] = peerCpu;
  state.counters["cpu_ratio"] = peerCpu > 0 ? oursCpu / peerCpu : -1;
  state.counters["changed_pages"] = double(changedPages);
  state.counters["expected_changes"] = f.changedWords;
  state.counters["removed_words"] = double(removedWords);
  state.counters["moved_rows"] = double(moved);
}

void BM_RenderTestSweep1000Pages(benchmark::State& state) {
  const std::string& file = benchpdf::vector_pages_file(1000);
  double oursMs = 0, refMs = 0, measureMs = 0;
  long rss100 = 0, rss1000 = 0;
  int64_t measured = 0;
  for (auto _ : state) {
    VXMEngineError error;
    auto runner = VXMRenderTestRunner::open(file, 2, &error);
    if (!runner) return state.SkipWithError("the rendering test did not open");
    benchpeer::reset_peak_rss();
    double ref = 0, whole = 0;
    for (int64_t i = 0; i < runner->pageCount(); ++i) {
      using clock = std::chrono::steady_clock;
      const auto t0 = clock::now();
      const VXMRenderTestPage page = runner->comparePageAtIndex(i, false);
      const auto t1 = clock::now();
      whole += std::chrono::duration<double, std::milli>(t1 - t0).count();
      if (!page.failureReason) ++measured;
      // The two renders alone, every 10th page, at the same size.
      if (i % 10 == 0 && page.pixelWidth > 0) {
        const auto r0 = clock::now();
        benchmark::DoNotOptimize(runner->renderReference(i, int32_t(page.pixelWidth), int32_t(page.pixelHeight)));
        const auto r1 = clock::now();
        ref += std::chrono::duration<double, std::milli>(r1 - r0).count() * 10;
      }
      if (i == 99) rss100 = benchpeer::self_status_kb("VmHWM:");
    }
    rss1000 = benchpeer::self_status_kb("VmHWM:");
    const double n = double(std::max<int64_t>(1, runner->pageCount()));
    refMs = ref / n;
    // OURS is what the page's time leaves after the reference and the measure;
    // the measure is timed on its own over one page's rasters.
    const VXMRenderTestPage first = runner->comparePageAtIndex(0, false);
    Raster a = runner->renderReference(0, int32_t(first.pixelWidth), int32_t(first.pixelHeight));
    Raster b = runner->renderReference(0, int32_t(first.pixelWidth), int32_t(first.pixelHeight));
    const auto m0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 10; ++k) benchmark::DoNotOptimize(diff_rasters(a, b, false));
    measureMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m0).count() / 10;
    oursMs = whole / n - refMs - measureMs;
  }
  const std::string path = benchpeer::temp_file("vector1000.pdf", file);
  const double pdftoppm = benchpeer::run_timed({"pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-png", path,
                                                benchpeer::temp_file("ppm-out", "")});
  const double mutool = benchpeer::run_timed(
      {"mutool", "draw", "-r", "144", "-o", benchpeer::temp_file("mu-out.png", ""), path, "1"});
  state.counters["pages_measured"] = double(measured);
  state.counters["ours_ms"] = oursMs;
  state.counters["reference_ms"] = refMs;
  state.counters["measure_ms"] = measureMs;
  state.counters["measure_share"] = (oursMs + refMs) > 0 ? measureMs / (oursMs + refMs) : -1;
  state.counters["pdftoppm_ms"] = pdftoppm * 1000;
  state.counters["mutool_ms"] = mutool * 1000;
  state.counters["rss100_kB"] = double(rss100);
  state.counters["rss1000_kB"] = double(rss1000);
  state.counters["rss_ratio"] = rss100 > 0 ? double(rss1000) / double(rss100) : -1;
}

}  // namespace

BENCHMARK(BM_CompareText1000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RenderTestSweep1000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);
