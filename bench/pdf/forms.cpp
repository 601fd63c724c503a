// Form reading and filling: the reader on a generated 10,000-field form
// beside qpdf's form helper listing the same fields' full names, types,
// values and widgets; one text fill (a form read plus the field's widgets);
// the tier-2 save after it beside the core's one-object tier-2 save of the
// same file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "bench/pdf/page_files.h"
#include "pdf/core/doc.h"
#include "pdf/forms/fill.h"
#include "pdf/forms/form.h"
#include "pdf/forms/text_fill.h"
#include "pdf/save/save.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

using FormsClock = std::chrono::steady_clock;

// Measures reading a form, filling one text field and saving the result, with qpdf's form helper
// and a one-annotation save as yardsticks. Both benchmarks draw on one generated file held as a
// static string, wrap their steps in their own clock readings and keep the lowest time seen. The
// results are the named counters; the time the benchmark library reports per iteration also covers
// opening the files. In the second benchmark the order matters: the plain read comes before the
// fill, and the fill before the save of the same document.
double forms_ms_since(FormsClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(FormsClock::now() - start).count();
}

// The two multiply to 10,000 fields. Both must stay above 50, because the fill benchmark addresses
// the field p50.f50 by name.
constexpr int kPages = 100;
constexpr int kFieldsPerPage = 100;

// 100 pages of 100 text fields each, every field its own widget, grouped
// under one parent per page ("p12.f34").
const std::string& form_file()
{
    // Built on the first call and kept until the program ends, so references to it stay valid and
    // both benchmarks share the same bytes.
    static const std::string file = [] {
        // An object's number is its index here plus one: 1 catalog, 2 page tree, 3 font, 4 form
        // dictionary. The blank ones are filled in after the loop, when the lists of pages and
        // parents are complete.
        std::vector<std::string> objs = {"", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", ""};
        std::string kids, parents;
        for (int p = 0; p < kPages; ++p) {
            // Numbers are worked out from the size before anything is pushed, so the pushes below
            // must stay in the order page, parent, fields. For p = 0 the size is 4, which gives
            // page 5, parent 6 and fields 7 to 106; the next page is then 107.
            const int page = static_cast<int>(objs.size()) + 1;
            const int parent = page + 1;
            kids += std::to_string(page) + " 0 R ";
            parents += std::to_string(parent) + " 0 R ";
            std::string annots, fields;
            for (int f = 0; f < kFieldsPerPage; ++f) {
                annots += std::to_string(parent + 1 + f) + " 0 R ";
            }
            objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
            // The same list serves as the page's /Annots and the parent's /Kids, since each field
            // dictionary is also its own widget.
            objs.push_back("<< /T (p" + std::to_string(p) + ") /Kids [" + annots + "] >>");
            for (int f = 0; f < kFieldsPerPage; ++f) {
                // Five columns and twenty rows to a page. Field 99 lands at x = 20 + 4 * 115 = 480
                // and y = 760 - 19 * 36 = 76; its box ends at x = 590, so the grid stays inside
                // the 612 by 792 page.
                const int x = 20 + (f % 5) * 115, y = 760 - (f / 5) * 36;
                objs.push_back("<< /FT /Tx /T (f" + std::to_string(f) + ") /Parent " + std::to_string(parent) +
                               " 0 R /V (value " + std::to_string(f) + ") /Type /Annot /Subtype /Widget /P " +
                               std::to_string(page) + " 0 R /Rect [" + std::to_string(x) + " " + std::to_string(y) +
                               " " + std::to_string(x + 110) + " " + std::to_string(y + 20) + "] >>");
            }
        }
        objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>";
        objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
        // /Fields names the page parents alone; the fields are reached through their /Kids. This
        // /DA is the default for fields that carry none, as here, and its size 0 means automatic
        // sizing.
        objs[3] = "<< /Fields [" + parents + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>";
        return pdftest::raw_pdf(objs);
    }();
    return file;
}

std::unique_ptr<pdfm::Doc> forms_open(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    if (!pdfm::Doc::open(*doc, bytes, "").ok)
        return nullptr;
    return doc;
}

// What qpdf's helper lists of every field: full name, type, value, widgets.
size_t qpdf_listing(QPDF& q)
{
    QPDFAcroFormDocumentHelper forms(q);
    // The string lengths are summed and handed to DoNotOptimize so that building the strings can't
    // be dropped as unused work.
    size_t n = 0, bytes = 0;
    for (QPDFFormFieldObjectHelper& field : forms.getFormFields()) {
        bytes += field.getFullyQualifiedName().size() + field.getFieldType().size() + field.getValueAsString().size();
        n += forms.getAnnotationsForField(field).size();
    }
    benchmark::DoNotOptimize(bytes);
    return n;
}

void BM_ReadFormVsQpdfHelper(benchmark::State& state)
{
    auto doc = forms_open(form_file());
    if (!doc) {
        state.SkipWithError("the form could not be opened");
        return;
    }
    const std::string& bytes = form_file();
    double best_read = 1e300, best_qpdf = 1e300;
    size_t fields = 0, widgets = 0;
    for (auto _ : state) {
        auto start = FormsClock::now();
        pdfform::Form form = pdfform::read(*doc);
        best_read = std::min(best_read, forms_ms_since(start));
        fields = form.fields.size();
        // The helper reads a freshly opened file: its own caches start empty
        // as ours do on every read.
        QPDF q;
        // Opening stays outside the timed part, but qpdf parses an object when it is first asked
        // for, so the listing still pays for parsing the fields it visits.
        q.processMemoryFile("form", bytes.data(), bytes.size());
        start = FormsClock::now();
        widgets = qpdf_listing(q);
        best_qpdf = std::min(best_qpdf, forms_ms_since(start));
    }
    state.counters["fields"] = static_cast<double>(fields);
    state.counters["qpdf_widgets"] = static_cast<double>(widgets);
    state.counters["read_ms"] = best_read;
    state.counters["qpdf_helper_ms"] = best_qpdf;
    state.counters["read_over_qpdf"] = best_read / best_qpdf;
}
BENCHMARK(BM_ReadFormVsQpdfHelper)->Unit(benchmark::kMillisecond)->Iterations(7);

// One text fill against one form read; then the tier-2 save after it beside
// the one-object tier-2 save of the same file.
void BM_TextFillAndTier2Save(benchmark::State& state)
{
    const std::string& bytes = form_file();
    double best_fill = 1e300, best_read = 1e300, best_save = 1e300, best_one = 1e300;
    for (auto _ : state) {
        // Both documents are made anew each round, because the fill changes its document and a
        // second round would start from an already filled field.
        auto filled = forms_open(bytes);
        auto one = benchpdf::doc_with_one_annotation(bytes);
        if (!filled || !one) {
            state.SkipWithError("the form could not be opened");
            break;
        }
        auto start = FormsClock::now();
        benchmark::DoNotOptimize(pdfform::read(*filled).fields.size());
        best_read = std::min(best_read, forms_ms_since(start));
        start = FormsClock::now();
        pdfform::FillResult r = pdfform::set_text(*filled, "p50.f50", "A new value");
        best_fill = std::min(best_fill, forms_ms_since(start));
        if (!r.ok) {
            state.SkipWithError(r.refusal.c_str());
            break;
        }
        start = FormsClock::now();
        pdfm::SaveResult a = pdfm::Doc::assemble_default(*filled, 0);
        // Held in a local until both saves have proved to be tier 2, so that a failed save or one
        // of another tier doesn't enter the best times.
        const double save = forms_ms_since(start);
        start = FormsClock::now();
        pdfm::SaveResult b = pdfm::Doc::assemble_default(*one, 0);
        const double one_ms = forms_ms_since(start);
        if (!a.ok || !b.ok || a.report.tier != 2 || b.report.tier != 2) {
            state.SkipWithError("a save failed or was not tier 2");
            break;
        }
        best_save = std::min(best_save, save);
        best_one = std::min(best_one, one_ms);
    }
    state.counters["read_ms"] = best_read;
    state.counters["fill_ms"] = best_fill;
    state.counters["fill_over_read"] = best_fill / best_read;
    state.counters["save_ms"] = best_save;
    state.counters["one_object_save_ms"] = best_one;
    state.counters["save_over_one_object"] = best_save / best_one;
}
BENCHMARK(BM_TextFillAndTier2Save)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

