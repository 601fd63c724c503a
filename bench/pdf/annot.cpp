// Annotation authoring: the page inventory against a plain qpdf walk, many
// adds and undos on one page, the covering test, a huge stored highlight,
// and a tier-2 save of a 100 MB file after one annotation of each kind,
// against the core's one-object save and the qpdf command line.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/pdf/page_files.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/sounds.h"
#include "pdf/annot/stamps.h"
#include "pdf/annot/text_markups.h"
#include "pdf/core/doc.h"
#include "pdf/save/save.h"
#include "tests/pdf/pdf_test_tools.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

using AnnotClock = std::chrono::steady_clock;

double annot_ms_since(AnnotClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(AnnotClock::now() - start).count();
}

// 1,000 pages with ten stored annotations each (10,000 in all): a note with
// its popup, a sound with its samples, a stamp and a square with
// appearances, an ink stroke, a line, a text box with a small appearance, a
// highlight, an underline and a strike-out.
const std::string& annotated_file()
{
    static const std::string file = [] {
        const int pages = 1000;
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
        std::string kids;
        const std::string quad = "/QuadPoints [72 700 300 700 72 688 300 688]";
        for (int i = 0; i < pages; ++i) {
            const int page = static_cast<int>(objs.size()) + 1;
            const int first = page + 2;
            auto ref = [&](int k) { return std::to_string(first + k) + " 0 R"; };
            kids += std::to_string(page) + " 0 R ";
            std::string annots;
            for (int k = 0; k < 10; ++k)
                annots += ref(k) + " ";
            objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                           std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> /Annots [" +
                           annots + "] >>");
            objs.push_back(pdftest::stream_obj("", "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET"));
            // Annotations first + 0..9, then their objects first + 10..14.
            objs.push_back("<< /Type /Annot /Subtype /Text /Rect [20 760 40 780] /C [1 1 0] /T (Reviewer) "
                           "/Contents (A note) /M (D:20240101) /Popup " + ref(10) + " >>");
            objs.push_back("<< /Type /Annot /Subtype /Sound /Rect [50 760 70 780] /T (Reviewer) /M (D:20240101) "
                           "/Sound " + ref(11) + " >>");
            objs.push_back("<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [80 740 230 778] /T (Reviewer) "
                           "/Contents (APPROVED) /M (D:20240101) /AP << /N " + ref(12) + " >> >>");
            objs.push_back("<< /Type /Annot /Subtype /Square /Rect [100 500 200 560] /C [1 0 0] /BS << /W 2 >> "
                           "/AP << /N " + ref(13) + " >> >>");
            objs.push_back("<< /Type /Annot /Subtype /Ink /Rect [300 500 400 560] /C [0 0 1] "
                           "/InkList [[300 500 350 560 400 500]] >>");
            objs.push_back("<< /Type /Annot /Subtype /Line /Rect [100 400 200 460] /C [0 1 0] /L [100 400 200 460] >>");
            objs.push_back("<< /Type /Annot /Subtype /FreeText /Rect [72 300 272 340] /Contents (A text box) "
                           "/DA (0 0 0 rg /Helv 12 Tf) /AP << /N " + ref(14) + " >> >>");
            objs.push_back("<< /Type /Annot /Subtype /Highlight /Rect [71 687 301 701] /C [1 1 0] " + quad + " >>");
            objs.push_back("<< /Type /Annot /Subtype /Underline /Rect [71 687 301 701] /C [1 0 0] " + quad + " >>");
            objs.push_back("<< /Type /Annot /Subtype /StrikeOut /Rect [71 687 301 701] /C [0 0 1] " + quad + " >>");
            objs.push_back("<< /Type /Annot /Subtype /Popup /Rect [20 640 220 760] /Parent " + ref(0) + " >>");
            objs.push_back(pdftest::stream_obj("/Type /Sound /R 8000 /C 1 /B 8 /E /Signed", std::string(64, '\x10')));
            objs.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 150 38]",
                                               "0 0.6 0 RG 2 w 2 2 146 34 re S"));
            objs.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [100 500 200 560]",
                                               "1 0 0 RG 2 w 101 501 98 58 re S"));
            objs.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font "
                                               "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                                               "BT /F1 12 Tf 2 Tr 0 0 1 RG 4 14 Td (A text box) Tj ET"));
        }
        objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
        return pdftest::raw_pdf(objs);
    }();
    return file;
}

// What a plain qpdf walk reads of a page's annotations: /Subtype, /Rect,
// /C, /T, /Contents and /M of every entry, and the decoded appearance of
// every text box. Answers a checksum so that nothing is optimised away.
size_t qpdf_walk(QPDFObjectHandle page)
{
    size_t sum = 0;
    QPDFObjectHandle annots = page.getKey("/Annots");
    const int n = annots.isArray() ? annots.getArrayNItems() : 0;
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle a = annots.getArrayItem(i);
        if (!a.isDictionary())
            continue;
        QPDFObjectHandle subtype = a.getKey("/Subtype");
        if (subtype.isName())
            sum += subtype.getName().size();
        for (const char* key : {"/Rect", "/C"}) {
            QPDFObjectHandle arr = a.getKey(key);
            const int m = arr.isArray() ? arr.getArrayNItems() : 0;
            for (int k = 0; k < m; ++k)
                if (arr.getArrayItem(k).isNumber())
                    sum += static_cast<size_t>(arr.getArrayItem(k).getNumericValue());
        }
        for (const char* key : {"/T", "/Contents", "/M"}) {
            QPDFObjectHandle s = a.getKey(key);
            if (s.isString())
                sum += s.getUTF8Value().size();
        }
        if (subtype.isName() && subtype.getName() == "/FreeText") {
            QPDFObjectHandle ap = a.getKey("/AP");
            QPDFObjectHandle nrm = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
            if (nrm.isStream())
                sum += nrm.getStreamData(qpdf_dl_all)->getSize();
        }
    }
    return sum;
}

std::unique_ptr<pdfm::Doc> annot_open(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    if (!pdfm::Doc::open(*doc, bytes, "").ok)
        return nullptr;
    return doc;
}

// The inventory of every page against the qpdf walk of the same pages,
// alternating, best of each. Argument: 1 with the decoded-resource cache, 0
// without it (every text box appearance decoded again, as the walk does).
void BM_InventoryEveryPageVsQpdfWalk(benchmark::State& state)
{
    auto doc = annot_open(annotated_file());
    doc->resource_cache_enabled = state.range(0) != 0;
    QPDF q;
    q.setSuppressWarnings(true);
    const std::string& file = annotated_file();
    q.processMemoryFile("walk", file.data(), file.size());
    std::vector<QPDFObjectHandle> pages = q.getAllPages();
    double best_inventory = 1e300, best_walk = 1e300;
    size_t rows = 0;
    for (auto _ : state) {
        auto start = AnnotClock::now();
        rows = 0;
        for (int i = 0; i < static_cast<int>(doc->page_order.size()); ++i)
            rows += pdfm::page_annotations(*doc, doc->row_at(i)).size();
        best_inventory = std::min(best_inventory, annot_ms_since(start));
        start = AnnotClock::now();
        size_t sum = 0;
        for (QPDFObjectHandle& p : pages)
            sum += qpdf_walk(p);
        benchmark::DoNotOptimize(sum);
        best_walk = std::min(best_walk, annot_ms_since(start));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["inventory_ms"] = best_inventory;
    state.counters["qpdf_walk_ms"] = best_walk;
    state.counters["inventory_over_walk"] = best_inventory / best_walk;
    state.counters["per_page_us"] = best_inventory * 1000 / static_cast<double>(pages.size());
}
BENCHMARK(BM_InventoryEveryPageVsQpdfWalk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

// The inventory of one page of a document just opened (the open itself not
// timed), beside the per-page cost of listing every page.
void BM_InventoryOnePageAfterOpen(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = annot_open(annotated_file());
        state.ResumeTiming();
        benchmark::DoNotOptimize(pdfm::page_annotations(*doc, doc->row_at(500)).size());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InventoryOnePageAfterOpen)->Unit(benchmark::kMicrosecond)->Iterations(20);

// 1,000 squares added to one page, one step each, the page listed, every
// step undone. Counters: the first and the last hundred adds, their ratio,
// the listing and the undos.
void BM_ThousandSquaresOnOnePage(benchmark::State& state)
{
    const std::string& file = benchpdf::vector_pages_file(1);
    for (auto _ : state) {
        auto doc = annot_open(file);
        std::vector<double> blocks;
        for (int block = 0; block < 10; ++block) {
            const auto start = AnnotClock::now();
            for (int i = 0; i < 100; ++i) {
                const double x = (block * 100 + i) % 500;
                pdfm::add_square(*doc, 0, {x, 100, x + 50, 150}, {1, 0, 0}, 1);
            }
            blocks.push_back(annot_ms_since(start));
        }
        auto start = AnnotClock::now();
        const size_t listed = pdfm::page_annotations(*doc, 0).size();
        const double list_ms = annot_ms_since(start);
        start = AnnotClock::now();
        while (pdfm::Doc::history(*doc).undo(*doc)) {
        }
        const double undo_ms = annot_ms_since(start);
        if (listed != 1000 || !pdfm::page_annotations(*doc, 0).empty())
            state.SkipWithError("the squares were not all listed and undone");
        state.counters["first100_ms"] = blocks.front();
        state.counters["last100_ms"] = blocks.back();
        state.counters["last_over_first"] = blocks.back() / blocks.front();
        state.counters["list_ms"] = list_ms;
        state.counters["undo_all_ms"] = undo_ms;
    }
}
BENCHMARK(BM_ThousandSquaresOnOnePage)->Unit(benchmark::kMillisecond)->Iterations(3);

// Listing a page with N session squares: linear in N.
void BM_ListSessionSquares(benchmark::State& state)
{
    auto doc = annot_open(benchpdf::vector_pages_file(1));
    for (int i = 0; i < state.range(0); ++i)
        pdfm::add_square(*doc, 0, {10, 10, 60, 60}, {1, 0, 0}, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(pdfm::page_annotations(*doc, 0).size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListSessionSquares)->Arg(250)->Arg(500)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A page with N stored highlights of four quadrilaterals each.
std::string highlights_file(int n)
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
    std::string annots;
    for (int i = 0; i < n; ++i) {
        const int y = 20 + (i % 700);
        const int x = 10 * (i / 700);
        std::string quads;
        for (int q = 0; q < 4; ++q) {
            const int qx = x + q * 2;
            quads += std::to_string(qx) + " " + std::to_string(y + 1) + " " + std::to_string(qx + 2) + " " +
                     std::to_string(y + 1) + " " + std::to_string(qx) + " " + std::to_string(y) + " " +
                     std::to_string(qx + 2) + " " + std::to_string(y) + " ";
        }
        annots += std::to_string(objs.size() + 1) + " 0 R ";
        objs.push_back("<< /Type /Annot /Subtype /Highlight /Rect [0 0 1 1] /C [1 1 0] /QuadPoints [" + quads + "] >>");
    }
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    return pdftest::raw_pdf(objs);
}

void BM_CoveringTest(benchmark::State& state)
{
    static std::map<int, std::string> files;
    const int n = static_cast<int>(state.range(0));
    if (!files.count(n))
        files[n] = highlights_file(n);
    auto doc = annot_open(files[n]);
    // A selection of two quadrilaterals that the last highlight covers.
    const int y = 20 + ((n - 1) % 700), x = 10 * ((n - 1) / 700);
    const std::vector<double> query{double(x), double(y + 1), double(x + 4), double(y + 1),
                                    double(x), double(y),     double(x + 4), double(y)};
    size_t found = 0;
    for (auto _ : state)
        found = pdfm::text_markups_covering(*doc, 0, pdfm::TextMarkupKind::highlight, query).size();
    if (found != 1)
        state.SkipWithError("the selection was not found covered");
    state.SetComplexityN(n);
}
BENCHMARK(BM_CoveringTest)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One stored highlight of N /QuadPoints numbers: listing, the covering test,
// a recolour and a tier-2 save (a fresh document each time, opened untimed).
void BM_HugeStoredHighlight(benchmark::State& state)
{
    static std::map<int, std::string> files;
    const int numbers = static_cast<int>(state.range(0));
    if (!files.count(numbers)) {
        std::string quads;
        for (int i = 0; i < numbers / 8; ++i) {
            const std::string y = std::to_string(100 + i % 600), y1 = std::to_string(101 + i % 600);
            quads += "72 " + y1 + " 80 " + y1 + " 72 " + y + " 80 " + y + " ";
        }
        files[numbers] = pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                                           "<< /Type /Annot /Subtype /Highlight /Rect [71 99 81 702] /C [1 1 0] "
                                           "/QuadPoints [" + quads + "] >>"});
    }
    double list_ms = 0, cover_ms = 0, recolour_ms = 0, save_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = annot_open(files[numbers]);
        state.ResumeTiming();
        auto start = AnnotClock::now();
        std::vector<pdfm::TextMarkupRow> rows = pdfm::read_text_markups(*doc, 0);
        list_ms += annot_ms_since(start);
        start = AnnotClock::now();
        const size_t covered =
            pdfm::text_markups_covering(*doc, 0, pdfm::TextMarkupKind::highlight, {72, 201, 80, 201, 72, 200, 80, 200}).size();
        cover_ms += annot_ms_since(start);
        start = AnnotClock::now();
        std::string why;
        const bool recoloured = pdfm::recolour_text_markup(*doc, 0, rows.at(0), {0, 1, 0}, &why);
        recolour_ms += annot_ms_since(start);
        start = AnnotClock::now();
        pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
        save_ms += annot_ms_since(start);
        if (covered != 1 || !recoloured || !saved.ok || saved.report.tier != 2)
            state.SkipWithError("the huge highlight was not listed, covered, recoloured and saved");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["list_ms"] = list_ms / n;
    state.counters["cover_ms"] = cover_ms / n;
    state.counters["recolour_ms"] = recolour_ms / n;
    state.counters["save_ms"] = save_ms / n;
    state.SetComplexityN(numbers);
}
BENCHMARK(BM_HugeStoredHighlight)->Arg(250000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)->Iterations(2);

// The 100 MB file with one annotation of every kind on its middle page.
std::unique_ptr<pdfm::Doc> every_kind_doc()
{
    auto doc = annot_open(benchpdf::image_pages_file(100));
    if (!doc)
        return nullptr;
    const int page = doc->row_at(500);
    bool ok = pdfm::add_note(*doc, page, {20, 740, 40, 760}, "Ann", "A note", "D:2024", false).ok;
    ok = ok && pdfm::add_sound(*doc, page, {50, 740, 70, 760}, "Ann", "D:2024", std::string(800, '\x10'), {1, 8, 8000, ""}).ok;
    ok = ok && pdfm::add_stamp(*doc, page, {80, 700, 230, 738}, "/Approved", "APPROVED", "Ann", "", {0.05, 0.62, 0.13}).ok;
    ok = ok && pdfm::add_square(*doc, page, {60, 600, 160, 660}, {1, 0, 0}, 2).ok;
    ok = ok && pdfm::add_circle(*doc, page, {200, 600, 300, 660}, {0, 1, 0}, 2).ok;
    ok = ok && pdfm::add_line(*doc, page, 350, 600, 450, 660, {0, 0, 1}, 2).ok;
    ok = ok && pdfm::add_ink(*doc, page, {470, 600, 500, 660, 530, 600}, {1, 0.5, 0}, 2).ok;
    for (auto kind : {pdfm::TextMarkupKind::highlight, pdfm::TextMarkupKind::underline, pdfm::TextMarkupKind::strike_out})
        ok = ok && pdfm::add_text_markup(*doc, page, kind, {72, 82, 200, 82, 72, 70, 200, 70}, {1, 1, 0}).ok;
    return ok ? std::move(doc) : nullptr;
}

// One timed tier-2 save; negative when the save fails or is not tier 2.
double timed_tier2_save(pdfm::Doc& doc)
{
    const auto start = AnnotClock::now();
    pdfm::SaveResult r = pdfm::Doc::assemble_default(doc, 0);
    const double ms = annot_ms_since(start);
    return r.ok && r.report.tier == 2 ? ms : -1;
}

// The tier-2 save of the 100 MB file after one annotation of every kind,
// beside the core's one-object tier-2 save of the same file and `qpdf
// --stream-data=preserve in.pdf out.pdf` rewriting it. The three alternate
// in one loop (the machine's load moves all of them alike) and the best time
// of each counts.
void BM_Tier2Save100MB(benchmark::State& state)
{
    auto every = every_kind_doc();
    auto one = benchpdf::doc_with_one_annotation(benchpdf::image_pages_file(100));
    if (!every || !one) {
        state.SkipWithError("the documents could not be prepared");
        return;
    }
    const std::string in = "/tmp/vxm_bench_annot_in_" + std::to_string(getpid()) + ".pdf";
    const std::string out = "/tmp/vxm_bench_annot_out_" + std::to_string(getpid()) + ".pdf";
    std::ofstream(in, std::ios::binary) << benchpdf::image_pages_file(100);
    double best_every = 1e300, best_one = 1e300, best_qpdf = 1e300;
    for (auto _ : state) {
        const double e = timed_tier2_save(*every);
        const double o = timed_tier2_save(*one);
        const auto start = AnnotClock::now();
        const int rc = pdftest::run({"qpdf", "--stream-data=preserve", in, out});
        const double q = annot_ms_since(start);
        if (e < 0 || o < 0 || rc != 0) {
            state.SkipWithError("a save failed, or qpdf failed or is not installed");
            break;
        }
        best_every = std::min(best_every, e);
        best_one = std::min(best_one, o);
        best_qpdf = std::min(best_qpdf, q);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    state.counters["every_kind_ms"] = best_every;
    state.counters["one_object_ms"] = best_one;
    state.counters["qpdf_ms"] = best_qpdf;
    state.counters["every_over_one"] = best_every / best_one;
    state.counters["qpdf_over_every"] = best_qpdf / best_every;
}
BENCHMARK(BM_Tier2Save100MB)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
