// Opening a large PDF and reading one page's content, against qpdf's own
// open and a qpdf rewrite of the same file; the open that defers reading the
// file's other objects beside the whole open, and its later reading.

#include <benchmark/benchmark.h>

#include <memory>

#include "pdf/core/qpdf.h"


#include <qpdf/QPDFWriter.hh>

#include "pdf/core/doc.h"
#include "bench/pdf/page_files.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// Times several ways of opening a generated file of many pages: whole, deferred, the reading that
// a deferred open postpones, and whole plus the parsing of one page. Page parsing alone, a qpdf
// open and a qpdf rewrite stand beside them. The argument is the page count, and benchmarks with
// the same argument share one cached file, so their times can be compared directly. Where a
// document's teardown would blur the figure, the clock is paused around it.
void BM_DocOpenAndParseOnePage(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pdfm::Doc d;
        pdfm::OpenResult r = pdfm::Doc::open(d, file, "");
        std::string err;
        // The && keeps the parse from running on a document that didn't open. The middle row is
        // taken, so 1,000 rows give row 500.
        bool ok = r.ok && pdfm::parse_page(d, static_cast<int32_t>(d.rows.size() / 2), err);
        if (!ok)
            state.SkipWithError("open or parse failed");
        benchmark::DoNotOptimize(d.rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}

// The model's open: a sound file's other objects are left for later.
void BM_DocOpenDeferred(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pdfm::Doc d;
        // A successful open isn't enough: if nothing is left pending, the file was read whole and
        // the time would belong to the other benchmark.
        if (!pdfm::Doc::open_deferred(d, file, "").ok || !d.open_deferred_pending())
            state.SkipWithError("the open did not defer");
        benchmark::DoNotOptimize(d.rows.data());
        state.PauseTiming();
        d.close();
        state.ResumeTiming();
    }
}

// What the deferred open leaves: the reading its first answer asks for.
void BM_DocFinishDeferredOpen(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the document can be destroyed at a chosen point, inside the
        // paused stretch below.
        auto d = std::make_unique<pdfm::Doc>();
        pdfm::Doc::open_deferred(*d, file, "");
        state.ResumeTiming();
        // This call is the timed work: asking for the highest object number makes the document do
        // the reading that the open left over.
        benchmark::DoNotOptimize(d->highest_source_object());
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
}

// The whole open of the same file, for the two above.
void BM_DocOpenWhole(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pdfm::Doc d;
        if (!pdfm::Doc::open(d, file, "").ok)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(d.rows.data());
        // Closed with the clock paused, just as in the deferred benchmark, so that the two differ
        // in the open alone.
        state.PauseTiming();
        d.close();
        state.ResumeTiming();
    }
}

void BM_DocParseOnePage(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    pdfm::Doc d;
    pdfm::Doc::open(d, file, "");
    int32_t row = 0;
    for (auto _ : state) {
        // Drops the row's parsed content before each parse. Without it, once the row number has
        // wrapped from the last page to 0, the loop would meet rows that were parsed already.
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
        // qpdf loads objects on demand, so the page list is requested to make it walk the whole
        // page tree.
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
        // Output goes to memory, which keeps disk speed out of the figure. The buffer can be
        // fetched only after write() has finished.
        w.setOutputMemory();
        w.write();
        benchmark::DoNotOptimize(w.getBufferSharedPointer()->getSize());
    }
}

} // namespace

BENCHMARK(BM_DocOpenAndParseOnePage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocOpenDeferred)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocFinishDeferredOpen)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocOpenWhole)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocParseOnePage)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QpdfOpenAllPages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfRewrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
