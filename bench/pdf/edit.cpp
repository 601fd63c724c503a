// Content edits against their peers, measured side by side in one run:
// tokenising and segmenting the 10,000-path page against qpdf parsing the
// same bytes; one verified edit on that page against the same qpdf parse; and
// a verified move of the 100 MB file's middle image followed by a tier-2 save
// against the core's one-object tier-2 save and `qpdf --stream-data=preserve`
// rewriting the file. Each pair alternates in one loop (the machine's load
// moves both alike) and the best time of each counts.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/pdf/page_files.h"
#include "pdf/core/doc.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"
#include "pdf/edit/segment.h"
#include "pdf/save/save.h"
#include "tests/pdf/pdf_test_tools.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

using EditClock = std::chrono::steady_clock;

double edit_ms_since(EditClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(EditClock::now() - start).count();
}

struct IgnoreAll : QPDFObjectHandle::ParserCallbacks {
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

// qpdf parsing the bytes as a content stream with an empty callback.
double qpdf_parse_ms(QPDF& q, const std::string& bytes)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&q, bytes);
    IgnoreAll callbacks;
    const auto start = EditClock::now();
    stream.parseAsContents(&callbacks);
    return edit_ms_since(start);
}

const std::string& vector_page_bytes()
{
    static const std::string page = benchpdf::vector_page(10000);
    return page;
}

void BM_SegmentVsQpdfParse(benchmark::State& state)
{
    const std::string& page = vector_page_bytes();
    QPDF q;
    q.emptyPDF();
    double best_ours = 1e300, best_qpdf = 1e300;
    size_t objects = 0, ops = 0;
    for (auto _ : state) {
        const auto start = EditClock::now();
        pdfc::ContentList list = pdfc::parse_bytes(page.data(), page.size());
        pdfc::Segmentation s = pdfc::segment(list, {});
        best_ours = std::min(best_ours, edit_ms_since(start));
        objects = s.objects.size();
        ops = list.ops.size();
        best_qpdf = std::min(best_qpdf, qpdf_parse_ms(q, page));
    }
    state.counters["ops"] = static_cast<double>(ops);
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["tokenise_segment_ms"] = best_ours;
    state.counters["qpdf_parse_ms"] = best_qpdf;
    state.counters["ours_over_qpdf"] = best_ours / best_qpdf;
}
BENCHMARK(BM_SegmentVsQpdfParse)->Unit(benchmark::kMillisecond)->Iterations(15);

// One verified edit (prepare, commit, both probes) of a path in the middle of
// the page, undone untimed after each round.
void BM_VerifiedEditVsQpdfParse(benchmark::State& state)
{
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                                                 pdftest::stream_obj("", vector_page_bytes())}),
                         "")
             .ok) {
        state.SkipWithError("the page did not open");
        return;
    }
    const pdfc::Segmentation s = pdfw::segment_page(doc, 0);
    const std::string key = s.objects[s.objects.size() / 2 + 1].key;
    QPDF q;
    q.emptyPDF();
    double best_edit = 1e300, best_qpdf = 1e300;
    for (auto _ : state) {
        const auto start = EditClock::now();
        pdfw::WbResult r = pdfw::transform_object(doc, 0, key, {1, 0, 0, 1, 5, 5});
        best_edit = std::min(best_edit, edit_ms_since(start));
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        pdfm::History& h = pdfm::Doc::history(doc);
        h.undo(doc);
        h.drop_redo();
        best_qpdf = std::min(best_qpdf, qpdf_parse_ms(q, vector_page_bytes()));
    }
    state.counters["edit_ms"] = best_edit;
    state.counters["qpdf_parse_ms"] = best_qpdf;
    state.counters["edit_over_qpdf"] = best_edit / best_qpdf;
}
BENCHMARK(BM_VerifiedEditVsQpdfParse)->Unit(benchmark::kMillisecond)->Iterations(15);

// The image of the middle page of the `mb` file, moved once (timed), then
// saved in tier 2 (timed); negative times when either fails.
struct EditAndSave {
    double edit_ms = -1;
    double save_ms = -1;
};

EditAndSave move_image_and_save(pdfm::Doc& doc)
{
    EditAndSave out;
    const int32_t row = doc.row_at(500);
    const pdfc::Segmentation s = pdfw::segment_page(doc, row);
    std::string key;
    for (const pdfc::CObj& o : s.objects)
        if (o.kind == pdfc::kind::ImageXObject)
            key = o.key;
    auto start = EditClock::now();
    const pdfw::WbResult r = pdfw::transform_object(doc, row, key, {1, 0, 0, 1, 10, -10});
    const double edit = edit_ms_since(start);
    if (!r.ok)
        return out;
    start = EditClock::now();
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    const double save = edit_ms_since(start);
    pdfm::History& h = pdfm::Doc::history(doc);
    h.undo(doc);
    h.drop_redo();
    if (!saved.ok || saved.report.tier != 2)
        return out;
    return {edit, save};
}

void BM_MoveImageAndSave100MB(benchmark::State& state)
{
    pdfm::Doc big, small;
    if (!pdfm::Doc::open(big, benchpdf::image_pages_file(100), "").ok ||
        !pdfm::Doc::open(small, benchpdf::image_pages_file(10), "").ok) {
        state.SkipWithError("the files did not open");
        return;
    }
    auto one = benchpdf::doc_with_one_annotation(benchpdf::image_pages_file(100));
    const std::string in = "/tmp/vxm_bench_edit_in_" + std::to_string(getpid()) + ".pdf";
    const std::string out = "/tmp/vxm_bench_edit_out_" + std::to_string(getpid()) + ".pdf";
    std::ofstream(in, std::ios::binary) << benchpdf::image_pages_file(100);
    double best_edit100 = 1e300, best_edit10 = 1e300, best_total = 1e300, best_one = 1e300, best_qpdf = 1e300;
    for (auto _ : state) {
        const EditAndSave e100 = move_image_and_save(big);
        const EditAndSave e10 = move_image_and_save(small);
        auto start = EditClock::now();
        const pdfm::SaveResult o = pdfm::Doc::assemble_default(*one, 0);
        const double one_ms = edit_ms_since(start);
        start = EditClock::now();
        const int rc = pdftest::run({"qpdf", "--stream-data=preserve", in, out});
        const double qpdf_ms = edit_ms_since(start);
        if (e100.edit_ms < 0 || e10.edit_ms < 0 || !o.ok || o.report.tier != 2 || rc != 0) {
            state.SkipWithError("an edit or a save failed, or qpdf failed or is not installed");
            break;
        }
        best_edit100 = std::min(best_edit100, e100.edit_ms);
        best_edit10 = std::min(best_edit10, e10.edit_ms);
        best_total = std::min(best_total, e100.edit_ms + e100.save_ms);
        best_one = std::min(best_one, one_ms);
        best_qpdf = std::min(best_qpdf, qpdf_ms);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    state.counters["edit_100mb_ms"] = best_edit100;
    state.counters["edit_10mb_ms"] = best_edit10;
    state.counters["edit_and_save_ms"] = best_total;
    state.counters["one_object_save_ms"] = best_one;
    state.counters["qpdf_ms"] = best_qpdf;
    state.counters["edit_and_save_minus_one_object_ms"] = best_total - best_one;
    state.counters["qpdf_over_edit_and_save"] = best_qpdf / best_total;
}
BENCHMARK(BM_MoveImageAndSave100MB)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
