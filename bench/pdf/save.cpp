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
#include "bench/pdf/page_files.h"

namespace {

using benchpdf::image_pages_file;

// An open document with one annotation added to its middle page.
std::unique_ptr<pdfm::Doc> edited_doc(int mb) { return benchpdf::doc_with_one_annotation(image_pages_file(mb)); }

// Times assembling one edited document again and again; opening and editing it happen before the
// loop. Mode 1 must come back as tier 2 and mode 2 as tier 3.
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
        // The tier is checked as well as success, so a time is not reported for the other kind of
        // save.
        if (!r.ok || r.report.tier != (mode == 2 ? 3 : 2)) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        out = r.bytes.size();
    }
    // The rate is based on the input size, not the output, so it can be compared between both
    // tiers and qpdf.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image_pages_file(mb).size()));
    state.counters["output_MB"] = static_cast<double>(out) / 1e6;
}

void BM_SaveTier2OneObjectChange(benchmark::State& state) { save_bench(state, 1); }
BENCHMARK(BM_SaveTier2OneObjectChange)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveTier3OneObjectChange(benchmark::State& state) { save_bench(state, 2); }
BENCHMARK(BM_SaveTier3OneObjectChange)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// `qpdf in.pdf out.pdf` on the same file, run as a separate process.
void BM_QpdfCommandLineRewrite(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    // The process id keeps the files of two runs at the same time apart.
    const std::string in = "/tmp/vxm_bench_save_in_" + std::to_string(getpid()) + ".pdf";
    const std::string out = "/tmp/vxm_bench_save_out_" + std::to_string(getpid()) + ".pdf";
    {
        // The inner block closes the stream, which flushes the whole file to disk before qpdf
        // reads it.
        std::ofstream f(in, std::ios::binary);
        f << image_pages_file(mb);
    }
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("qpdf", "qpdf", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
            // Reached when execlp fails, for example when qpdf is not found. _exit leaves without
            // running the exit handlers or flushing the buffers copied from the parent; the parent
            // sees status 127 and reports the error.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("qpdf failed or is not installed");
            // Leaves the loop rather than the function, so both temporary files are still removed.
            break;
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image_pages_file(mb).size()));
}
BENCHMARK(BM_QpdfCommandLineRewrite)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
