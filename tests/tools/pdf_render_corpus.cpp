// Renders chosen pages of a PDF file to PNG files, in one process, for
// scoring the page renderer against other readers
// (../shared/tools/pdfscore.py).
//
//   pdf_render_corpus [--dpi D] [--pages F-L] [--password P] FILE OUTDIR
//
// Writes OUTDIR/page-N.png (N from 1) for each page drawn; exits 0 when at
// least one page was drawn. Pages are white underneath, annotations drawn.
// Pages are drawn one after another on one thread, as the other readers
// draw them: what a file costs in processor time and memory is then the
// renderer's alone. VXM_RENDER_THREADS allows more threads (at most four),
// for a shorter wall time at some more of both: a thread beyond the first
// opens the file again, so helpers are started only while each one's share
// of the pages left takes about as long as the three openings it costs
// (opening, closing, cold caches), the opening and the first page timed on
// the first thread, and only while what they would add to the resident
// memory (each about what the first thread's document and page took) stays
// within VXM_RENDER_HELPER_MB (32). The documents' caches together keep at
// most VXM_RENDER_CACHE_MB (32) between pages. VXM_RENDER_STATS=1 prints
// each page's statistics and the caches' sizes on standard error;
// VXM_RENDER_GLYPH_MASKS=1 draws plain filled text from cached glyph masks
// (RenderOptions::glyph_masks, as thumbnails do) instead of from its
// outlines.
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
#include "pdf/fonts/font_cache.h"
#include "pdf/render/render.h"
#include "pdf/render/render_cache.h"
#include "tests/tools/page_tool.h"

namespace {

// What the process's documents may keep between pages, all threads'
// together: the render caches (forms, masks, decoded images), the decoded
// resources and the parsed page content, shared out among the documents.
// Each page is drawn once, so a drawn page's parsed content goes at once.
constexpr uint64_t kCacheMemory = uint64_t(32) << 20;
constexpr int32_t kParsedPagesKept = 0;
// What helper threads may add to the process's resident memory: each costs
// about what the first thread's document and page took (its own document,
// page surface and PNG buffers).
constexpr uint64_t kHelperMemory = uint64_t(32) << 20;
constexpr int kMostDocuments = 4;

uint64_t pdf_render_corpus_megabytes(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? uint64_t(std::max(0L, std::atol(v))) << 20 : fallback;
}

// A document's share of the cache memory: half for the render cache, a
// quarter each for decoded resources and parsed pages.
struct CacheShare {
    uint64_t render = 0, resources = 0, parsed = 0;
};

CacheShare pdf_render_corpus_share(uint64_t memory, int documents)
{
    const uint64_t each = memory / uint64_t(std::max(documents, 1));
    return {each / 2, each / 4, each / 4};
}

}  // namespace

int main(int argc, char** argv)
{
    page_tool::Args args;
    std::string bytes;
    if (const int failed = page_tool::start(argc, argv, &args, &bytes))
        return failed;
    const std::string& password = args.password;
    const long resident_at_start = page_tool::resident_kb();
    const uint64_t cache_memory = pdf_render_corpus_megabytes("VXM_RENDER_CACHE_MB", kCacheMemory);
    const uint64_t helper_memory = pdf_render_corpus_megabytes("VXM_RENDER_HELPER_MB", kHelperMemory);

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
    int threads = 1;
    if (const char* t = std::getenv("VXM_RENDER_THREADS"))
        threads = std::atoi(t);
    // At most four documents share the cache memory.
    threads = std::clamp(threads, 1, std::min(last - first + 1, kMostDocuments));
    const CacheShare share = pdf_render_corpus_share(cache_memory, threads);
    auto limit_caches = [&share](pdfm::Doc& doc) {
        doc.render_cache_budget = share.render;
        doc.resource_cache_budget = share.resources;
    };
    limit_caches(probe);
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
            limit_caches(*doc);
        }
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
            pdfm::Doc::trim_parsed_pages(*doc, share.parsed, kParsedPagesKept);
            if (!page_tool::write_page(*surface, args.outdir, page, &buffers))
                continue;
            ++drawn;
            if (print_stats) {
                std::lock_guard<std::mutex> lock(out_mutex);
                const uint64_t rc = doc->render_cache ? doc->render_cache->bytes_in_use() : 0;
                const size_t fonts = doc->font_cache ? doc->font_cache->programs.size() : 0;
                std::fprintf(stderr, "page %d: %s; resident %ld KB, render cache %llu KB, resources %llu KB, parsed pages %d (%llu KB), font programs %zu\n", page,
                             pdfi::stats_text(stats).c_str(), page_tool::resident_kb(), (unsigned long long)(rc >> 10),
                             (unsigned long long)(doc->resource_cache_bytes() >> 10), pdfm::Doc::parsed_page_count(*doc),
                             (unsigned long long)(pdfm::Doc::trim_parsed_pages(*doc, UINT64_MAX, 0).bytes_kept >> 10), fonts);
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
        // Each helper costs about what the first document and page took.
        const double each = std::max(double(page_tool::resident_kb() - resident_at_start) * 1024, double(1 << 20));
        const double affordable = std::floor(double(helper_memory) / each);
        const int helpers =
            static_cast<int>(std::clamp(std::min(worth, affordable), 0.0, static_cast<double>(threads - 1)));
        for (int t = 0; t < helpers; ++t)
            pool.emplace_back(worker, nullptr);
    };
    worker(&probe);
    for (auto& t : pool)
        t.join();
    return drawn > 0 ? 0 : 1;
}
