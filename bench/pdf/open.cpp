// Opening a large PDF and reading one page's content, against qpdf's own
// open and a qpdf rewrite of the same file.

#include <benchmark/benchmark.h>

#include "pdf/core/qpdf.h"

#include <map>

#include <qpdf/QPDFWriter.hh>

#include "pdf/core/doc.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

const std::string& large_file(int pages)
{
    static std::map<int, std::string> files;
    auto it = files.find(pages);
    if (it == files.end()) {
        pdftest::Options o;
        o.pages = pages;
        std::string content;
        for (int i = 0; i < 40; ++i)
            content += "q 1 0 0 1 " + std::to_string(i) + " 0 cm 0 0 m 100 100 l 50 20 l h S Q\n";
        o.content = content + "BT /F1 12 Tf 72 720 Td (Page %d) Tj ET";
        it = files.emplace(pages, pdftest::make_pdf(o)).first;
    }
    return it->second;
}

void BM_DocOpenAndParseOnePage(benchmark::State& state)
{
    const std::string& file = large_file(static_cast<int>(state.range(0)));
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
    const std::string& file = large_file(static_cast<int>(state.range(0)));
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
    const std::string& file = large_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("bench", file.data(), file.size());
        benchmark::DoNotOptimize(q.getAllPages().size());
    }
}

void BM_QpdfRewrite(benchmark::State& state)
{
    const std::string& file = large_file(static_cast<int>(state.range(0)));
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
