// Renders chosen pages of a PDF file to PNG files, in one process on all
// cores, for scoring the page renderer against other readers
// (../shared/tools/pdfscore.py).
//
//   pdf_render_corpus [--dpi D] [--pages F-L] [--password P] FILE OUTDIR
//
// Writes OUTDIR/page-N.png (N from 1) for each page drawn; exits 0 when at
// least one page was drawn. Pages are white underneath, annotations drawn.
// VXM_RENDER_THREADS sets the number of threads (all cores by default);
// VXM_RENDER_STATS=1 prints each page's statistics on standard error.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/codec.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"

namespace {

// Pages larger than this many pixels are drawn at a lower resolution.
constexpr double kMaxPagePixels = 200e6;
// Parsed page content kept between pages, as the document model keeps it.
constexpr uint64_t kParsedPagesBudget = uint64_t(96) << 20;
constexpr int32_t kParsedPagesKept = 6;
constexpr int kTrimEvery = 16;

int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s [--dpi D] [--pages F-L] [--password P] FILE OUTDIR\n", self);
    return 2;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    double dpi = 150;
    int first = 1, last = -1;
    std::string password, file, outdir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dpi" && i + 1 < argc) {
            dpi = std::atof(argv[++i]);
        } else if (a == "--pages" && i + 1 < argc) {
            const std::string r = argv[++i];
            const size_t dash = r.find('-');
            first = std::atoi(r.substr(0, dash).c_str());
            last = dash == std::string::npos ? first : std::atoi(r.substr(dash + 1).c_str());
        } else if (a == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else if (file.empty()) {
            file = a;
        } else if (outdir.empty()) {
            outdir = a;
        } else {
            return usage(argv[0]);
        }
    }
    if (file.empty() || outdir.empty() || !(dpi > 0) || dpi > 10000)
        return usage(argv[0]);
    std::error_code made;
    std::filesystem::create_directories(outdir, made);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The first document tells the page count; each thread opens its own.
    pdfm::Doc probe;
    pdfm::OpenResult opened = pdfm::Doc::open(probe, bytes, password);
    if (!opened.ok) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], file.c_str(), opened.message.c_str());
        return 1;
    }
    const int count = static_cast<int>(probe.page_order.size());
    first = std::max(first, 1);
    if (last < 0 || last > count)
        last = count;
    if (first > last) {
        std::fprintf(stderr, "%s: no pages in range\n", argv[0]);
        return 1;
    }
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    if (const char* t = std::getenv("VXM_RENDER_THREADS"))
        threads = std::atoi(t);
    threads = std::clamp(threads, 1, last - first + 1);
    const bool print_stats = std::getenv("VXM_RENDER_STATS") != nullptr;

    std::atomic<int> next{first};
    std::atomic<int> drawn{0};
    std::mutex out_mutex;
    auto worker = [&](pdfm::Doc* doc) {
        std::unique_ptr<pdfm::Doc> own;
        if (!doc) {
            own = std::make_unique<pdfm::Doc>();
            if (!pdfm::Doc::open(*own, bytes, password).ok)
                return;
            doc = own.get();
        }
        int rendered = 0;
        for (int page = next++; page <= last; page = next++) {
            const int index = page - 1;
            const int row = doc->page_order[static_cast<size_t>(index)];
            double w = 0, h = 0;
            if (!pdfi::page_display_size(*doc, row, &w, &h))
                continue;
            double scale = dpi / 72.0;
            if (w * h * scale * scale > kMaxPagePixels)
                scale = std::sqrt(kMaxPagePixels / (w * h));
            const int W = std::max(1, static_cast<int>(std::ceil(w * scale - 0.01)));
            const int H = std::max(1, static_cast<int>(std::ceil(h * scale - 0.01)));
            auto surface = gfx::Surface::MakeRaster(W, H);
            if (!surface)
                continue;
            surface->getCanvas()->clear(gfx::kColorWhite);
            pdfi::RenderOptions options;
            options.scale = static_cast<float>(scale);
            options.image_level_scale = scale;
            options.draw_annotations = true;
            pdfi::RenderStats stats;
            pdfi::render_page(*doc, index, surface->getCanvas(), options, &stats);
            // As the document model does: parsed pages beyond the budget go
            // (checked every few pages; the check sizes every parsed page).
            if (++rendered % kTrimEvery == 0)
                pdfm::Doc::trim_parsed_pages(*doc, kParsedPagesBudget, kParsedPagesKept);
            std::vector<uint8_t> png;
            gfx::PngEncodeOptions enc;
            enc.zlibLevel = 1;
            if (!gfx::encodePNG(surface->peekPixels(), &png, enc))
                continue;
            if (write_file(outdir + "/page-" + std::to_string(page) + ".png", png))
                ++drawn;
            if (print_stats) {
                std::lock_guard<std::mutex> lock(out_mutex);
                std::fprintf(stderr, "page %d: %s\n", page, pdfi::stats_text(stats).c_str());
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker, nullptr);
    worker(&probe);
    for (auto& t : pool)
        t.join();
    return drawn > 0 ? 0 : 1;
}
