// Files crafted to make one step cost more than the bytes it reads: N stored
// objects each left open ("[1 2 3 4 5 6 7 8" with no "]" before its
// "endobj"), found by an exact cross-reference table; and a sound file whose
// tail past its last %%EOF is a long run of partial objects or of
// "startxref" lines. Each is timed through the open, the first page delete
// (where the model's deferred open finishes reading the file), a second page
// delete, and the save. One iteration each: the larger sizes take seconds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/save/save.h"

namespace {

// Three pages (objects 1..5), then `n` objects each holding an array left
// open; the table finds every object where it starts.
std::string open_objects_file(int n)
{
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto object = [&](int number, const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int k = 3; k <= 5; ++k)
        object(k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    for (int k = 6; k < 6 + n; ++k)
        object(k, "[1 2 3 4 5 6 7 8");
    const size_t xref = out.size();
    const size_t size = offsets.size() + 1;
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
}

// A sound three-page file followed by `bytes` of `unit` repeated.
std::string file_with_tail(size_t bytes, const std::string& unit)
{
    std::string out = open_objects_file(0);
    out.reserve(out.size() + bytes + unit.size());
    while (out.size() < bytes)
        out += unit;
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Open (deferred, as the model opens), delete a page twice, save; each step
// reported as a counter, the whole as the iteration's time.
void run_steps(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        pdfm::Doc doc;
        auto t = std::chrono::steady_clock::now();
        if (!pdfm::Doc::open_deferred(doc, file, "").ok) {
            state.SkipWithError("open failed");
            return;
        }
        state.counters["open_s"] = seconds_since(t);
        t = std::chrono::steady_clock::now();
        const bool first = pdfm::page_delete(doc, {0}).ok;
        state.counters["delete1_s"] = seconds_since(t);
        state.counters["readings"] = doc.whole_readings();
        t = std::chrono::steady_clock::now();
        const bool second = pdfm::page_delete(doc, {0}).ok;
        state.counters["delete2_s"] = seconds_since(t);
        t = std::chrono::steady_clock::now();
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        state.counters["save_s"] = seconds_since(t);
        state.counters["tier"] = saved.report.tier;
        if (!first || !second || !saved.ok) {
            state.SkipWithError("a step was refused");
            return;
        }
    }
}

void BM_OpenObjects(benchmark::State& state) { run_steps(state, open_objects_file(int(state.range(0)))); }
BENCHMARK(BM_OpenObjects)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

void BM_TailOfPartialObjects(benchmark::State& state)
{
    run_steps(state, file_with_tail(size_t(state.range(0)) << 20, "9 0 obj\n<< /A [1 2 (x\n"));
}
BENCHMARK(BM_TailOfPartialObjects)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TailOfStartxrefLines(benchmark::State& state)
{
    run_steps(state, file_with_tail(size_t(state.range(0)) << 20, "startxref\n9\n"));
}
BENCHMARK(BM_TailOfStartxrefLines)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
