// Files crafted to make one step cost more than the bytes it reads: N stored
// objects each left open ("[1 2 3 4 5 6 7 8" with no "]" before its
// "endobj"), found by an exact cross-reference table; and a sound file whose
// tail past its last %%EOF is a long run of partial objects or of
// "startxref" lines; a page tree of N pages each naming a wrong /Parent, an
// outline of N items whose last /Next leads back to the first, a name tree
// of N leaves out of order, N objects in one object stream. Each is timed
// through the open, the first page delete
// (where the model's deferred open finishes reading the file), a second page
// delete, the save and the full rebuild. One iteration each: the larger sizes take seconds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/save/save.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// Three pages (objects 1..5), then `n` objects each holding an array left
// open; the table finds every object where it starts.
std::string crafted_open_objects_file(int n)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
    for (int k = 3; k <= 5; ++k)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    for (int k = 6; k < 6 + n; ++k)
        objects.push_back("[1 2 3 4 5 6 7 8");
    return pdftest::raw_pdf(objects);
}

// A sound three-page file followed by `bytes` of `unit` repeated.
std::string crafted_file_with_tail(size_t bytes, const std::string& unit)
{
    std::string out = crafted_open_objects_file(0);
    out.reserve(out.size() + bytes + unit.size());
    while (out.size() < bytes)
        out += unit;
    return out;
}

std::string crafted_ref(size_t number) { return std::to_string(number) + " 0 R"; }

// N pages under root 2, each naming the catalog as its /Parent.
std::string crafted_wrong_parents_file(int n)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < n; ++i) {
        kids += crafted_ref(3 + size_t(i)) + " ";
        objects.push_back("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 100 100] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
    return pdftest::raw_pdf(objects);
}

// Three pages (3..5), and an outline (6) of N items (7..) whose last item's
// /Next is the first.
std::string crafted_looping_outline_file(int n)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
    for (int k = 0; k < 3; ++k)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    objects.push_back("<< /Type /Outlines /First 7 0 R /Last " + crafted_ref(6 + size_t(n)) + " /Count " +
                      std::to_string(n) + " >>");
    for (int i = 0; i < n; ++i) {
        const size_t next = 7 + size_t((i + 1) % n), prev = 7 + size_t((i + n - 1) % n);
        objects.push_back("<< /Title (Item " + std::to_string(i) + ") /Parent 6 0 R /Next " + crafted_ref(next) + " /Prev " +
                          crafted_ref(prev) + " /Dest [" + crafted_ref(3 + size_t(i % 3)) + " /Fit] >>");
    }
    return pdftest::raw_pdf(objects);
}

// Three pages, and a destination name tree (6) of N leaves (7..), each one
// name, listed in the reverse of their order.
std::string crafted_unsorted_names_file(int n)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
    for (int k = 0; k < 3; ++k)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    std::string kids;
    for (int i = 0; i < n; ++i)
        kids += crafted_ref(7 + size_t(n - 1 - i)) + " ";
    objects.push_back("<< /Kids [" + kids + "] >>");
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%07d", i);
        objects.push_back(std::string("<< /Limits [(") + name + ") (" + name + ")] /Names [(" + name + ") [" +
                          crafted_ref(3 + size_t(i % 3)) + " /Fit]] >>");
    }
    return pdftest::raw_pdf(objects);
}

// Three pages (1..5 as above) and N small dictionaries in one object stream,
// found by a cross-reference stream.
std::string crafted_object_stream_file(int n)
{
    std::string out = "%PDF-1.7\n";
    std::vector<std::string> plain{"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
    for (int k = 0; k < 3; ++k)
        plain.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    std::vector<size_t> offsets;
    for (size_t i = 0; i < plain.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + plain[i] + "\nendobj\n";
    }
    const size_t first = plain.size() + 1, stm = first + size_t(n), xref_number = stm + 1;
    std::string header, body;
    for (int i = 0; i < n; ++i) {
        header += std::to_string(first + size_t(i)) + " " + std::to_string(body.size()) + " ";
        body += "<< /I " + std::to_string(i) + " >> ";
    }
    const size_t stm_at = out.size();
    out += std::to_string(stm) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(n) + " /First " +
           std::to_string(header.size()) + " /Length " + std::to_string(header.size() + body.size()) +
           " >>\nstream\n" + header + body + "\nendstream\nendobj\n";
    const size_t xref_at = out.size();
    std::string rows;
    auto row = [&rows](int type, uint32_t a, uint32_t b) {
        const char r[9] = {char(type), char(a >> 24), char(a >> 16), char(a >> 8), char(a),
                           char(b >> 24), char(b >> 16), char(b >> 8), char(b)};
        rows.append(r, 9);
    };
    row(0, 0, 65535);
    for (size_t at : offsets)
        row(1, uint32_t(at), 0);
    for (int i = 0; i < n; ++i)
        row(2, uint32_t(stm), uint32_t(i));
    row(1, uint32_t(stm_at), 0);
    row(1, uint32_t(xref_at), 0);
    out += std::to_string(xref_number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xref_number + 1) +
           " /W [1 4 4] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return out;
}

double crafted_seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Open (deferred, as the model opens), delete a page twice, save; each step
// reported as a counter, the whole as the iteration's time.
void crafted_steps(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        pdfm::Doc doc;
        auto t = std::chrono::steady_clock::now();
        if (!pdfm::Doc::open_deferred(doc, file, "").ok) {
            state.SkipWithError("open failed");
            return;
        }
        state.counters["open_s"] = crafted_seconds_since(t);
        t = std::chrono::steady_clock::now();
        const bool first = pdfm::page_delete(doc, {0}).ok;
        state.counters["delete1_s"] = crafted_seconds_since(t);
        state.counters["readings"] = doc.whole_readings();
        t = std::chrono::steady_clock::now();
        const bool second = pdfm::page_delete(doc, {0}).ok;
        state.counters["delete2_s"] = crafted_seconds_since(t);
        t = std::chrono::steady_clock::now();
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        state.counters["save_s"] = crafted_seconds_since(t);
        state.counters["tier"] = saved.report.tier;
        t = std::chrono::steady_clock::now();
        const pdfm::SaveResult rebuilt = pdfm::Doc::assemble_default(doc, 2);
        state.counters["rebuild_s"] = crafted_seconds_since(t);
        if (!first || !second || !saved.ok || !rebuilt.ok) {
            state.SkipWithError("a step was refused");
            return;
        }
    }
}

void BM_OpenObjects(benchmark::State& state) { crafted_steps(state, crafted_open_objects_file(int(state.range(0)))); }
BENCHMARK(BM_OpenObjects)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

void BM_TailOfPartialObjects(benchmark::State& state)
{
    crafted_steps(state, crafted_file_with_tail(size_t(state.range(0)) << 20, "9 0 obj\n<< /A [1 2 (x\n"));
}
BENCHMARK(BM_TailOfPartialObjects)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TailOfStartxrefLines(benchmark::State& state)
{
    crafted_steps(state, crafted_file_with_tail(size_t(state.range(0)) << 20, "startxref\n9\n"));
}
BENCHMARK(BM_TailOfStartxrefLines)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WrongParents(benchmark::State& state) { crafted_steps(state, crafted_wrong_parents_file(int(state.range(0)))); }
BENCHMARK(BM_WrongParents)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoopingOutline(benchmark::State& state) { crafted_steps(state, crafted_looping_outline_file(int(state.range(0)))); }
BENCHMARK(BM_LoopingOutline)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UnsortedNameTree(benchmark::State& state) { crafted_steps(state, crafted_unsorted_names_file(int(state.range(0)))); }
BENCHMARK(BM_UnsortedNameTree)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OneObjectStream(benchmark::State& state) { crafted_steps(state, crafted_object_stream_file(int(state.range(0)))); }
BENCHMARK(BM_OneObjectStream)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(100000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

} // namespace
