// Renders chosen pages of a PDF file to PNG files, in one process on all
// cores, for scoring the page renderer against other readers
// (../shared/tools/pdfscore.py).
//
//   pdf_render_corpus [--dpi D] [--pages F-L] [--password P] FILE OUTDIR
//
// Writes OUTDIR/page-N.png (N from 1) for each page drawn; exits 0 when at
// least one page was drawn. Pages are white underneath, annotations drawn.
// VXM_RENDER_THREADS sets the most threads (all cores by default); a thread
// beyond the first opens the file again, so helpers are started only while
// each one's share of the pages left takes about as long as the three
// openings it costs (opening, closing, cold caches), the opening and the
// first page timed on the first thread. VXM_RENDER_STATS=1 prints each
// page's statistics on standard error; VXM_RENDER_GLYPH_MASKS=1 draws plain
// filled text from cached glyph masks (RenderOptions::glyph_masks, as
// thumbnails do) instead of from its outlines.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "tests/tools/page_tool.h"

namespace {

// Parsed page content kept between pages, as the document model keeps it.
constexpr uint64_t kParsedPagesBudget = uint64_t(96) << 20;
constexpr int32_t kParsedPagesKept = 6;
constexpr int kTrimEvery = 16;

}  // namespace

int main(int argc, char** argv)
{
    page_tool::Args args;
    std::string bytes;
    if (const int failed = page_tool::start(argc, argv, &args, &bytes))
        return failed;
    const std::string& password = args.password;

    // The first document tells the page count; each thread opens its own.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point opening = Clock::now();
    pdfm::Doc probe;
    pdfm::OpenResult opened = pdfm::Doc::open(probe, bytes, password);
    const double open_seconds = std::chrono::duration<double>(Clock::now() - opening).count();
    if (!opened.ok) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], args.file.c_str(), opened.message.c_str());
        return 1;
    }
    if (!page_tool::fit_pages(&args, static_cast<int>(probe.page_order.size()), argv[0]))
        return 1;
    const int first = args.first, last = args.last;
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    if (const char* t = std::getenv("VXM_RENDER_THREADS"))
        threads = std::atoi(t);
    threads = std::clamp(threads, 1, last - first + 1);
    const bool print_stats = std::getenv("VXM_RENDER_STATS") != nullptr;
    // Plain filled text from cached glyph masks, as thumbnails draw it (it
    // changes pixels, so pages are drawn from outlines unless asked).
    const bool glyph_masks = std::getenv("VXM_RENDER_GLYPH_MASKS") != nullptr;

    std::atomic<int> next{first};
    std::atomic<int> drawn{0};
    std::mutex out_mutex;
    std::vector<std::thread> pool;
    std::function<void(double)> start_helpers;
    auto worker = [&](pdfm::Doc* doc) {
        const bool lead = doc != nullptr;
        std::unique_ptr<pdfm::Doc> own;
        if (!doc) {
            own = std::make_unique<pdfm::Doc>();
            if (!pdfm::Doc::open(*own, bytes, password).ok)
                return;
            doc = own.get();
        }
        int rendered = 0;
        page_tool::PageBuffers buffers;
        Clock::time_point began;
        bool timing = false;
        for (int page = next++; page <= last; page = next++) {
            if (lead && timing) {
                // The first page drawn (or given up): the helpers worth starting.
                start_helpers(std::chrono::duration<double>(Clock::now() - began).count());
                timing = false;
            } else if (lead && !timing && began == Clock::time_point()) {
                began = Clock::now();
                timing = true;
            }
            const int index = page - 1;
            const int row = doc->page_order[static_cast<size_t>(index)];
            double w = 0, h = 0;
            if (!pdfi::page_display_size(*doc, row, &w, &h))
                continue;
            double scale = 1;
            std::unique_ptr<gfx::Surface> surface = page_tool::page_surface(w, h, args.dpi, &scale, &buffers);
            if (!surface)
                continue;
            pdfi::RenderOptions options;
            options.scale = static_cast<float>(scale);
            options.image_level_scale = scale;
            options.draw_annotations = true;
            options.glyph_masks = glyph_masks;
            pdfi::RenderStats stats;
            pdfi::render_page(*doc, index, surface->getCanvas(), options, &stats);
            // As the document model does: parsed pages beyond the budget go
            // (checked every few pages; the check sizes every parsed page).
            if (++rendered % kTrimEvery == 0)
                pdfm::Doc::trim_parsed_pages(*doc, kParsedPagesBudget, kParsedPagesKept);
            if (!page_tool::write_page(*surface, args.outdir, page, &buffers))
                continue;
            ++drawn;
            if (print_stats) {
                std::lock_guard<std::mutex> lock(out_mutex);
                std::fprintf(stderr, "page %d: %s\n", page, pdfi::stats_text(stats).c_str());
            }
        }
    };
    start_helpers = [&](double page_seconds) {
        const int left = last - next.load() + 1;
        if (left <= 0)
            return;
        // n threads share the pages left; a helper costs its opening,
        // closing and cold caches (about three openings), and is worth it
        // while its share of the pages takes at least that long.
        const double pages_per_cost = page_seconds / std::max(3 * open_seconds, 1e-6);
        const double worth = std::floor(left * pages_per_cost) - 1;
        const int helpers = static_cast<int>(std::clamp(worth, 0.0, static_cast<double>(threads - 1)));
        for (int t = 0; t < helpers; ++t)
            pool.emplace_back(worker, nullptr);
    };
    worker(&probe);
    for (auto& t : pool)
        t.join();
    return drawn > 0 ? 0 : 1;
}
