// A scanned page: a letter page held as one 5100 x 6600 1-bit CCITT Group 4
// image (tests/fixtures/pdf/render/scan-600dpi-g4.pdf), drawn at 72 dpi by
// our renderer and by `mutool draw` in the same loop, each in a process of
// its own so that CPU (user and system) and peak memory are the process's
// alone. Counters: CPU ms and peak RSS MB of each, and the ratios (ours over
// mutool; the goal is at most 2 for both). A second case draws the page
// three times in one process, as scrolling back does: the decoded image is
// reused, so the later draws cost little. A third draws a 100-page scan (the
// same data in 100 image objects, so nothing is shared between pages) page
// after page in one process: the peak stays within the render cache's budget
// instead of growing with every page.

#include <benchmark/benchmark.h>

#include <cctype>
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
#include "pdf/core/qpdf.h"
#include "pdf/render/render.h"
#include "tests/pdf/pdf_test_util.h"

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

// The fixture as a document of `pages` pages, each with an image object of
// its own holding the fixture's scan.
std::string scan_document(int pages)
{
    const std::string one = read_file(kFixture);
    if (pages <= 1)
        return one;
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, one, "").ok)
        return {};
    QPDFObjectHandle page = doc.rows[0].page;
    QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Scan");
    std::shared_ptr<Buffer> raw = image.getRawStreamData();
    const std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    const std::string dict = image.getDict().unparse();
    std::string kids;
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    for (int i = 0; i < pages; ++i) {
        const int n = 3 + 3 * i;
        kids += std::to_string(n) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                       " 0 R /Resources << /XObject << /Scan " + std::to_string(n + 2) + " 0 R >> >> >>");
        objs.push_back(pdftest::stream_obj("", "q 612 0 0 792 0 0 cm /Scan Do Q"));
        // The dictionary without its length (stream_obj writes it).
        std::string entries = dict.substr(2, dict.size() - 4);
        const size_t at = entries.find("/Length");
        if (at != std::string::npos) {
            size_t end = at + 7;
            while (end < entries.size() && (entries[end] == ' ' || std::isdigit(static_cast<unsigned char>(entries[end]))))
                ++end;
            entries.erase(at, end - at);
        }
        objs.push_back(pdftest::stream_obj(entries, data));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return pdftest::raw_pdf(objs);
}

// Draws the scan at kDpi, as the corpus program does: `draws` times the
// first page of the fixture, or every page of a scan of -draws pages; false
// when it cannot.
bool draw_scan(int draws)
{
    const std::string pdf = scan_document(draws < 0 ? -draws : 1);
    pdfm::Doc doc;
    if (pdf.empty() || !pdfm::Doc::open(doc, pdf, "").ok)
        return false;
    const double scale = kDpi / 72;
    const int pages = draws < 0 ? -draws : 1;
    for (int i = 0; i < std::abs(draws); ++i) {
        auto surface = gfx::Surface::MakeRaster(static_cast<int>(std::ceil(612 * scale)),
                                                static_cast<int>(std::ceil(792 * scale)));
        surface->getCanvas()->clear(gfx::kColorWhite);
        pdfi::RenderOptions options;
        options.scale = static_cast<float>(scale);
        options.image_level_scale = scale;
        pdfi::RenderStats stats;
        pdfi::render_page(doc, i % pages, surface->getCanvas(), options, &stats);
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
    const std::string file =
        draws < 0 ? benchpeer::temp_file("scan-pages.pdf", scan_document(-draws)) : std::string(kFixture);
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
        if (draws < 0)
            pages = "1-" + std::to_string(-draws);
        const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-r", dpi, "-o", "/dev/null", "-F", "pnm",
                                                 file, pages};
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

// Argument: draws of the page, or minus the pages of a many-page scan.
BENCHMARK(BM_ScannedPageBesideMutool)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScannedPageBesideMutool)->Arg(-100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
