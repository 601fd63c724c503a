// A scanned page: a letter page held as one 5100 x 6600 1-bit CCITT Group 4
// image (tests/fixtures/pdf/render/scan-600dpi-g4.pdf), drawn at 72 dpi by
// our renderer and by `mutool draw` in the same loop, each in a process of
// its own so that CPU (user and system) and peak memory are the process's
// alone. Counters: CPU ms and peak RSS MB of each, and the ratios (ours over
// mutool; the goal is at most 2 for both). A second case draws the page
// three times in one process, as scrolling back does: the decoded image is
// reused, so the later draws cost little.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/pdf/peer_tools.h"
#include "gfx/color.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"

namespace {

constexpr double kDpi = 72;
const char* const kFixture = VXM_FIXTURES_DIR "/pdf/render/scan-600dpi-g4.pdf";
// Set in the environment of the process this program starts to draw the page.
const char* const kDrawEnv = "VXM_BENCH_SCAN_DRAWS";

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens the file and draws page 1 `draws` times at kDpi, as the corpus
// program does; false when it cannot.
bool draw_scan(int draws)
{
    const std::string pdf = read_file(kFixture);
    pdfm::Doc doc;
    if (pdf.empty() || !pdfm::Doc::open(doc, pdf, "").ok)
        return false;
    const double scale = kDpi / 72;
    for (int i = 0; i < draws; ++i) {
        auto surface = gfx::Surface::MakeRaster(static_cast<int>(std::ceil(612 * scale)),
                                                static_cast<int>(std::ceil(792 * scale)));
        surface->getCanvas()->clear(gfx::kColorWhite);
        pdfi::RenderOptions options;
        options.scale = static_cast<float>(scale);
        options.image_level_scale = scale;
        pdfi::RenderStats stats;
        pdfi::render_page(doc, 0, surface->getCanvas(), options, &stats);
        if (stats.images_drawn != 1)
            return false;
        benchmark::DoNotOptimize(surface->getPixel(100, 100));
    }
    return true;
}

// The drawing process: this program started again with kDrawEnv set draws
// and exits before the benchmark library starts.
const bool kDrawer = [] {
    if (const char* draws = std::getenv(kDrawEnv))
        std::_Exit(draw_scan(std::atoi(draws)) ? 0 : 1);
    return false;
}();

struct Run {
    double cpu = 0;
    long rss_kb = 0;
    bool ok = true;
};

Run run_child(const std::vector<std::string>& args)
{
    Run r;
    const double c0 = benchpeer::children_cpu_seconds();
    r.ok = benchpeer::run_timed(args, &r.rss_kb) >= 0;
    r.cpu = benchpeer::children_cpu_seconds() - c0;
    return r;
}

void BM_ScannedPageBesideMutool(benchmark::State& state)
{
    const int draws = static_cast<int>(state.range(0));
    (void)kDrawer;
    double ours = 0, peer = 0;
    long ours_rss = 0, peer_rss = 0;
    const std::string dpi = std::to_string(static_cast<int>(kDpi));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        setenv(kDrawEnv, std::to_string(draws).c_str(), 1);
        Run o = run_child({self});
        unsetenv(kDrawEnv);
        if (!o.ok) {
            state.SkipWithError("our renderer did not draw the scanned page");
            return;
        }
        std::string pages = "1";
        for (int i = 1; i < draws; ++i)
            pages += ",1";  // the page again, in the same process
        const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-r", dpi, "-o", "/dev/null", "-F", "pnm",
                                                 kFixture, pages};
        Run p = run_child(mutool);
        if (!p.ok) {
            state.SkipWithError("mutool did not draw the scanned page");
            return;
        }
        ours += o.cpu;
        peer += p.cpu;
        ours_rss = std::max(ours_rss, o.rss_kb);
        peer_rss = std::max(peer_rss, p.rss_kb);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_cpu_ms"] = ours * 1000 / n;
    state.counters["mutool_cpu_ms"] = peer * 1000 / n;
    state.counters["cpu_ratio"] = peer > 0 ? ours / peer : 0;
    state.counters["ours_rss_mb"] = static_cast<double>(ours_rss) / 1024;
    state.counters["mutool_rss_mb"] = static_cast<double>(peer_rss) / 1024;
    state.counters["rss_ratio"] = peer_rss > 0 ? static_cast<double>(ours_rss) / static_cast<double>(peer_rss) : 0;
}

BENCHMARK(BM_ScannedPageBesideMutool)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
