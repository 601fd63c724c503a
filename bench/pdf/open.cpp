// Opening a large PDF and reading one page's content, against qpdf's own
// open and a qpdf rewrite of the same file.

#include <benchmark/benchmark.h>

#include "pdf/core/qpdf.h"


#include <qpdf/QPDFWriter.hh>

#include "pdf/core/doc.h"
#include "bench/pdf/page_files.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

void BM_DocOpenAndParseOnePage(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pdfm::Doc d;
        pdfm::OpenResult r = pdfm::Doc::open(d, file, "");
        std::string err;
        bool ok = r.ok && pdfm::parse_page(d, static_cast<int32_t>(d.rows.size() / 2), err);
        if (!ok)
            state.SkipWithError("open or parse failed");
        benchmark::DoNotOptimize(d.rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}

void BM_DocParseOnePage(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    pdfm::Doc d;
    pdfm::Doc::open(d, file, "");
    int32_t row = 0;
    for (auto _ : state) {
        d.rows[static_cast<size_t>(row)].content.reset();
        std::string err;
        if (!pdfm::parse_page(d, row, err))
            state.SkipWithError("parse failed");
        row = (row + 1) % static_cast<int32_t>(d.rows.size());
    }
}

void BM_QpdfOpenAllPages(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("bench", file.data(), file.size());
        benchmark::DoNotOptimize(q.getAllPages().size());
    }
}

void BM_QpdfRewrite(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("bench", file.data(), file.size());
        QPDFWriter w(q);
        w.setOutputMemory();
        w.write();
        benchmark::DoNotOptimize(w.getBufferSharedPointer()->getSize());
    }
}

} // namespace

BENCHMARK(BM_DocOpenAndParseOnePage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocParseOnePage)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QpdfOpenAllPages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfRewrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
