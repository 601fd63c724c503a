// The PDF document model beside the peer readers, in one run:
//
//  - Open a 1,000-page file and show page 1: bytes to model, the first
//    projection and its scene, page 1 drawn at 2 pixels per point with its
//    baked pictures; beside `mutool draw -r 144` and `pdftoppm -r 144 -f 1
//    -l 1` of page 1 (their start-up included). Wall times and ratios.
//  - Paging through the same files one page at a time as the canvas asks:
//    main-thread time per new page (projection text, hand-over, install) and
//    background parse time, mean and 95th percentile; peak RSS after 100 and
//    after 1,000 pages, and the model's own resident memory at both (the
//    process's now less what it held before opening), beside `mutool draw`'s
//    peak over all pages. Run each paging case alone (--benchmark_filter)
//    for its peak RSS figures: the peak is the process's.
//  - Projecting one dense page (10,000 path operators; 1,000 text objects):
//    the projector's text and the scene parse, beside the page renderer
//    drawing it at 144 dpi in process and `mutool draw -r 144`.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_model.h"
#include "pdf/core/doc.h"
#include "pdf/project/layout.h"
#include "pdf/project/links.h"
#include "pdf/project/projector.h"
#include "pdf/project/svg_text.h"
#include "pdf/render/render.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace {

using ModelClock = std::chrono::steady_clock;

double model_ms_since(ModelClock::time_point t0) { return std::chrono::duration<double, std::milli>(ModelClock::now() - t0).count(); }

// Placed pictures of the projection, as the canvas resolves them.
class LinkPictures : public svgscene::PlacedGraphicProvider {
public:
    gfx::ImageRef provide(const std::string& key, double scale) override
    {
        const std::string link = key.substr(0, key.find('\x1F'));
        return pdfp::is_object_url(link) ? pdfp::resolve_object_url(link, scale) : pdfp::resolve_page_url(link, scale);
    }
};

// Page `index` of the model's scene drawn at `scale` pixels per point.
void draw_page(VXMPdfModel& model, int index, double scale)
{
    const pdfp::PageBand band = model.bands()[static_cast<size_t>(index)];
    auto surface = gfx::Surface::MakeRaster(static_cast<int>(std::ceil(band.page.width * scale)),
                                            static_cast<int>(std::ceil(band.page.height * scale)));
    gfx::Canvas* c = surface->getCanvas();
    c->clear(gfx::kColorWhite);
    c->scale(scale, scale);
    c->translate(-band.page.x, -band.page.y);
    LinkPictures pictures;
    svgscene::SceneRenderer renderer(model.masterScene().get());
    renderer.placedGraphics = &pictures;
    renderer.strokeUnit = 1 / scale;
    renderer.draw(c, svgscene::Rect{band.page.x, band.page.y, band.page.x + band.page.width,
                                    band.page.y + band.page.height});
    benchmark::DoNotOptimize(surface->getPixel(1, 1));
}

// The peak RSS (kB) of a program run by python3 (fork and wait4 from a small
// process); 0 when python3 is missing or the program fails.
long peer_peak_rss_kb(const std::vector<std::string>& args)
{
    const std::string out = benchpeer::temp_file("rss.txt", "");
    std::vector<std::string> cmd = {
        "python3", "-c",
        "import os, subprocess, sys\n"
        "p = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "_, st, ru = os.wait4(p.pid, 0)\n"
        "open(sys.argv[1], 'w').write(str(ru.ru_maxrss if os.waitstatus_to_exitcode(st) == 0 else 0))\n",
        out};
    cmd.insert(cmd.end(), args.begin(), args.end());
    if (benchpeer::run_timed(cmd) < 0)
        return 0;
    std::ifstream in(out);
    long kb = 0;
    in >> kb;
    return kb;
}

long peak_rss_kb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The resident memory (kB) of this process now: /proc/self/statm's resident
// pages; 0 where it cannot be read.
long current_rss_kb()
{
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(in >> size >> resident))
        return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

const std::string& file_of(int which)
{
    return which == 0 ? benchpdf::vector_pages_file(1000) : benchpdf::image_pages_file(100);
}

const char* name_of(int which) { return which == 0 ? "1,000 vector pages" : "1,000 image pages, 100 MB"; }

void BM_OpenAndShowPageOne(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(name_of(which));
    const std::string& bytes = file_of(which);
    const std::string path = benchpeer::temp_file(which == 0 ? "vectors.pdf" : "images.pdf", bytes);
    const std::string out = path + ".out";
    double ours = 0, mutool = 0, pdftoppm = 0;
    int n = 0;
    for (auto _ : state) {
        // The bytes as read from the file, handed to the model.
        state.PauseTiming();
        std::string read = bytes;
        state.ResumeTiming();
        const auto t0 = ModelClock::now();
        VXMPdfModelError error;
        std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(std::move(read), &error);
        if (!model) {
            state.SkipWithError("the file did not open");
            return;
        }
        draw_page(*model, 0, 2);
        ours += model_ms_since(t0);
        state.PauseTiming();
        model.reset();
        mutool += 1000 * benchpeer::run_timed({"mutool", "draw", "-q", "-r", "144", "-o", "/dev/null", "-F", "pnm", path, "1"});
        pdftoppm += 1000 * benchpeer::run_timed({"pdftoppm", "-q", "-r", "144", "-f", "1", "-l", "1", "-png", path, out});
        ++n;
        state.ResumeTiming();
    }
    state.counters["ours_ms"] = ours / n;
    state.counters["mutool_ms"] = mutool / n;
    state.counters["pdftoppm_ms"] = pdftoppm / n;
    state.counters["ours_over_mutool"] = mutool > 0 ? ours / mutool : 0;
    state.counters["ours_over_pdftoppm"] = pdftoppm > 0 ? ours / pdftoppm : 0;
}
BENCHMARK(BM_OpenAndShowPageOne)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

void BM_PageThroughAllPages(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(name_of(which));
    const std::string& bytes = file_of(which);
    const std::string path = benchpeer::temp_file(which == 0 ? "vectors.pdf" : "images.pdf", bytes);
    std::vector<double> main_ms, parse_ms;
    long rss100 = 0, rss_all = 0, now_before = 0, now100 = 0, now_all = 0;
    for (auto _ : state) {
        VXMPdfModelError error;
        now_before = current_rss_kb();
        std::string read = bytes;
        std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(std::move(read), &error);
        if (!model) {
            state.SkipWithError("the file did not open");
            return;
        }
        vxm_perf_set_enabled(true);
        for (int i = 1; i < model->pageCount(); ++i) {
            const pdfp::PageBand band = model->bands()[static_cast<size_t>(i)];
            vxm_perf_clear();
            double main = 0;
            auto t0 = ModelClock::now();
            model->requestPagesProjectedInWorldX(band.page.x, band.page.y, band.page.width, band.page.height, false);
            main += model_ms_since(t0);
            while (!model->applyPendingPageProjection()) {
                t0 = ModelClock::now();
                const size_t ran = platform::MainQueue::shared().drain();
                main += model_ms_since(t0);
                if (ran == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    platform::MainQueue::shared().advance(0.0002);  // no timer driver: the wait passes on the queue's clock
                }
                t0 = ModelClock::now();
            }
            main += model_ms_since(t0);  // the install
            main_ms.push_back(main);
            VXMPerfEvent events[64];
            const size_t got = vxm_perf_copy_since(events, 64, 0);
            for (size_t k = 0; k < got; ++k)
                if (std::string(events[k].name) == "parse proxy svg" && !events[k].main_thread)
                    parse_ms.push_back(events[k].ms);
            if (i == 100) {
                rss100 = peak_rss_kb();
                now100 = current_rss_kb();
            }
        }
        vxm_perf_set_enabled(false);
        rss_all = peak_rss_kb();
        now_all = current_rss_kb();
    }
    // mutool's own peak: measured by a small python parent (a child spawned
    // from this process would report this process's memory as its peak).
    long mutool_rss = peer_peak_rss_kb({"mutool", "draw", "-q", "-r", "72", "-o", "/dev/null", "-F", "pnm", path});
    state.counters["main_mean_ms"] = mean(main_ms);
    state.counters["main_p95_ms"] = percentile(main_ms, 0.95);
    state.counters["parse_mean_ms"] = mean(parse_ms);
    state.counters["parse_p95_ms"] = percentile(parse_ms, 0.95);
    state.counters["rss_100_MB"] = static_cast<double>(rss100) / 1024;
    state.counters["rss_all_MB"] = static_cast<double>(rss_all) / 1024;
    state.counters["rss_growth"] = rss100 > 0 ? static_cast<double>(rss_all) / static_cast<double>(rss100) : 0;
    // The model's own resident memory (the process's now, less what it held
    // before the model opened: this program's own copy of the file among
    // it; the model's copy counts), after the first 100 pages and after all
    // of them. rss_* are the process's peaks, the making of the files
    // included.
    state.counters["model_100_MB"] = static_cast<double>(now100 - now_before) / 1024;
    state.counters["model_all_MB"] = static_cast<double>(now_all - now_before) / 1024;
    state.counters["model_growth"] =
        now100 > now_before ? static_cast<double>(now_all - now_before) / static_cast<double>(now100 - now_before) : 0;
    state.counters["mutool_rss_MB"] = static_cast<double>(mutool_rss) / 1024;
}
BENCHMARK(BM_PageThroughAllPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One page: 10,000 path operators (benchpdf::vector_page), or 1,000 text
// objects of a word each.
std::string dense_page(int which)
{
    std::string content, resources = "<< >>";
    if (which == 0) {
        content = benchpdf::vector_page(1112);
    } else {
        for (int i = 0; i < 1000; ++i)
            content += "BT /F1 9 Tf " + std::to_string(20 + (i % 20) * 28) + " " + std::to_string(20 + (i / 20) * 15) +
                       " Td (word" + std::to_string(i % 10) + ") Tj ET\n";
        resources = "<< /Font << /F1 5 0 R >> >>";
    }
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " + resources + " >>",
        pdftest::stream_obj("", content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    return pdftest::raw_pdf(objs);
}

void BM_ProjectDensePage(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(which == 0 ? "10,000 path operators" : "1,000 text objects");
    const std::string pdf = dense_page(which);
    const std::string path = benchpeer::temp_file(which == 0 ? "dense-paths.pdf" : "dense-text.pdf", pdf);
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, pdf, "").ok) {
        state.SkipWithError("the page did not open");
        return;
    }
    const std::vector<pdfp::PageBand> layout = pdfp::layout_pages(doc, 0, 0);
    double project = 0, parse = 0, render = 0, mutool = 0;
    int n = 0;
    for (auto _ : state) {
        doc.rows[0].content.reset();  // parsed again, as a page met for the first time
        auto t0 = ModelClock::now();
        pdfp::Projector projector(doc, 1, 0, 0);
        std::string text, defs;
        projector.page_text(layout[0], true, text, defs);
        std::string svg;
        pdfp::wrap_svg(layout, defs, text, svg);
        project += model_ms_since(t0);
        t0 = ModelClock::now();
        svgscene::Scene scene(svgscene::parse_svg(svg));
        benchmark::DoNotOptimize(scene.svg_root());
        parse += model_ms_since(t0);
        state.PauseTiming();
        doc.rows[0].content.reset();
        t0 = ModelClock::now();
        auto surface = gfx::Surface::MakeRaster(1224, 1584);
        surface->getCanvas()->clear(gfx::kColorWhite);
        pdfi::RenderOptions options;
        options.scale = 2;
        pdfi::render_page(doc, 0, surface->getCanvas(), options);
        render += model_ms_since(t0);
        mutool += 1000 * benchpeer::run_timed({"mutool", "draw", "-q", "-r", "144", "-o", "/dev/null", "-F", "pnm", path});
        ++n;
        state.ResumeTiming();
    }
    state.counters["project_ms"] = project / n;
    state.counters["parse_ms"] = parse / n;
    state.counters["render_ms"] = render / n;
    state.counters["mutool_ms"] = mutool / n;
    state.counters["projection_over_render"] = render > 0 ? (project + parse) / render : 0;
}
BENCHMARK(BM_ProjectDensePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
