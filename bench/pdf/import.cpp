// Inserting every page of a large file into a document, against qpdf
// copying the same pages into another document in memory.

#include <benchmark/benchmark.h>

#include "pdf/core/qpdf.h"


#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf/core/doc.h"
#include "pdf/import/import.h"
#include "bench/pdf/page_files.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// Times the insertion of all pages of a generated source file into a small three-page target, once
// as plain import, once with pages that need scaling, and once with qpdf's page helper. The
// benchmark argument is the source's page count, and both sides work from the same in-memory
// bytes. Each iteration starts from a newly opened target, since an insertion changes it.
const std::string& target_file() {
    static const std::string file = [] {
        pdftest::Options o;
        o.pages = 3;
        return pdftest::make_pdf(o);
    }();
    return file;
}

void BM_DocImportAllPages(benchmark::State& state) {
    const std::string& src = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Opening the target is kept out of the time. The import takes the source as raw bytes, so
        // reading the source is part of what is measured.
        state.PauseTiming();
        pdfm::Doc d;
        pdfm::Doc::open(d, target_file(), "");
        state.ResumeTiming();
        pdfm::ImportResult r = pdfm::import(d, src, "", {}, 1, false);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(d.page_order.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(src.size()));
}

void BM_DocImportAllPagesFitted(benchmark::State& state) {
    const std::string& src = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        pdfm::Doc d;
        pdfm::Doc::open(d, target_file(), "");
        // Changes the open document's row only; the shared target bytes stay as they are for the
        // other benchmarks.
        d.rows[0].width = 500;  // make every inserted page need scaling
        state.ResumeTiming();
        pdfm::ImportResult r = pdfm::import(d, src, "", {}, 1, true);
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
}

void BM_QpdfCopyAllPages(benchmark::State& state) {
    const std::string& src = benchpdf::vector_pages_file(static_cast<int>(state.range(0)));
    const std::string& dst_file = target_file();
    for (auto _ : state) {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processMemoryFile("source", src.data(), src.size());
        QPDF out;
        out.setSuppressWarnings(true);
        // Opening source and target both count here, while the import benchmarks pause the clock
        // for the target.
        out.processMemoryFile("target", dst_file.data(), dst_file.size());
        QPDFPageDocumentHelper pages(out);
        // With false each page is appended, and qpdf copies a page that belongs to another QPDF.
        // For 100 source pages the result has 103.
        for (auto& p : QPDFPageDocumentHelper(in).getAllPages()) pages.addPage(p, false);
        benchmark::DoNotOptimize(out.getAllPages().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(src.size()));
}

BENCHMARK(BM_DocImportAllPages)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocImportAllPagesFitted)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfCopyAllPages)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
