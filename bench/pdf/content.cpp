// Tokenising page content: a typical page, a heavy vector page, and text
// with many strings; plus number formatting.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/pdf/page_files.h"
#include "pdf/content/pdfc.h"

namespace {

using benchpdf::vector_page;

// Each line mixes the string forms a tokeniser must tell apart: plain, with an octal escape (\051
// is a closing parenthesis), hexadecimal, and with escaped parentheses, with kerning numbers
// between them. A line is 75 bytes, so 5,000 lines make about 375 KB.
std::string text_page(int lines) {
    std::string s = "BT /F1 11 Tf 72 720 Td 13.2 TL\n";
    for (int i = 0; i < lines; ++i)
        s += "[(Line ) -250 (number\\051 ) 120 <4142434445> (with \\(nested\\) text)] TJ T*\n";
    return s + "ET\n";
}

void BM_ParseVectorPage(benchmark::State& state) {
    std::string page = vector_page(static_cast<int>(state.range(0)));
    size_t ops = 0;
    for (auto _ : state) {
        // The list is local to the loop body, so freeing it is timed along with the parse.
        pdfc::ContentList l = pdfc::parse_bytes(page.data(), page.size());
        ops = l.ops.size();
        benchmark::DoNotOptimize(l.ops.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_ParseVectorPage)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ParseTextPage(benchmark::State& state) {
    std::string page = text_page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pdfc::ContentList l = pdfc::parse_bytes(page.data(), page.size());
        benchmark::DoNotOptimize(l.ops.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseTextPage)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_JoinSpans(benchmark::State& state) {
    std::string page = vector_page(10000);
    // Parsed once before the loop, so that only the joining is timed. The byte rate below counts
    // the source page, not the joined result.
    pdfc::ContentList l = pdfc::parse_bytes(page.data(), page.size());
    for (auto _ : state) {
        std::string back = pdfc::join_spans(l);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_JoinSpans)->Unit(benchmark::kMicrosecond);

void BM_FormatNumber(benchmark::State& state) {
    const double values[] = {0, 1, 612, 0.1, 72.25, 1.0 / 3, 123456.789, -0.0001234};
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(pdfc::format_number(v));
    // The 8 is the length of values and must change with it, or the reported rate is wrong.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 8));
}
BENCHMARK(BM_FormatNumber);

}  // namespace
