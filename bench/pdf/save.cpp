// Saving a large file after a one-object change: the incremental append
// (tier 2) and the full rebuild (tier 3), against the qpdf command line
// rewriting the same file.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "pdf/core/doc.h"
#include "pdf/save/save.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// A file of about `mb` megabytes: 1,000 pages, each with a small content
// stream and its own uncompressed image.
const std::string& large_file(int mb) {
    static std::map<int, std::string> files;
    auto it = files.find(mb);
    if (it != files.end()) return it->second;
    const int pages = 1000;
    const size_t image_bytes = static_cast<size_t>(mb) * 1000 * 1000 / pages;
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    std::string image(image_bytes, '\0');
    // Noise, so that no writer can shrink the samples by compressing them.
    uint64_t x = 88172645463325252ull;
    for (char& c : image) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 32);
    }
    for (int i = 0; i < pages; ++i) {
        int page = static_cast<int>(objs.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                       std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im0 " +
                       std::to_string(page + 2) + " 0 R >> >> >>");
        objs.push_back(pdftest::stream_obj("", "q 500 0 0 500 50 150 cm /Im0 Do Q BT /F1 12 Tf 72 72 Td (Page " +
                                                   std::to_string(i) + ") Tj ET"));
        size_t side = 1;
        while ((side + 1) * (side + 1) * 3 <= image_bytes) ++side;
        objs.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Image /Width " + std::to_string(side) +
                                               " /Height " + std::to_string(side) +
                                               " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                           image.substr(0, side * side * 3)));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return files.emplace(mb, pdftest::raw_pdf(objs)).first->second;
}

// An open document with one annotation added to its middle page.
std::unique_ptr<pdfm::Doc> edited_doc(int mb) {
    auto doc = std::make_unique<pdfm::Doc>();
    if (!pdfm::Doc::open(*doc, large_file(mb), "").ok) return nullptr;
    int32_t m = pdfm::Doc::mint_object(*doc, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>", "", false);
    pdfm::Step step;
    step.label = "Add Square";
    pdfm::Change show;
    show.kind = pdfm::show_minted;
    show.minted_index = m;
    pdfm::Change attach;
    attach.kind = pdfm::page_annotation;
    attach.annot_page = static_cast<int32_t>(doc->rows.size() / 2);
    attach.annot_minted = m;
    step.changes = {show, attach};
    pdfm::Doc::history(*doc).commit(*doc, std::move(step));
    return doc;
}

void save_bench(benchmark::State& state, int mode) {
    const int mb = static_cast<int>(state.range(0));
    auto doc = edited_doc(mb);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    pdfm::SaveOptions options;
    size_t out = 0;
    for (auto _ : state) {
        pdfm::SaveResult r = pdfm::Doc::assemble(*doc, mode, options);
        if (!r.ok || r.report.tier != (mode == 2 ? 3 : 2)) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        out = r.bytes.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(large_file(mb).size()));
    state.counters["output_MB"] = static_cast<double>(out) / 1e6;
}

void BM_SaveTier2OneObjectChange(benchmark::State& state) { save_bench(state, 1); }
BENCHMARK(BM_SaveTier2OneObjectChange)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveTier3OneObjectChange(benchmark::State& state) { save_bench(state, 2); }
BENCHMARK(BM_SaveTier3OneObjectChange)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// `qpdf in.pdf out.pdf` on the same file, run as a separate process.
void BM_QpdfCommandLineRewrite(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    const std::string in = "/tmp/vxm_bench_save_in_" + std::to_string(getpid()) + ".pdf";
    const std::string out = "/tmp/vxm_bench_save_out_" + std::to_string(getpid()) + ".pdf";
    {
        std::ofstream f(in, std::ios::binary);
        f << large_file(mb);
    }
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("qpdf", "qpdf", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("qpdf failed or is not installed");
            break;
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(large_file(mb).size()));
}
BENCHMARK(BM_QpdfCommandLineRewrite)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
