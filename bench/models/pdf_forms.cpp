// The PDF model's forms, signing spots and the engine's text controls, with
// their peers in the same run:
//
//  - `formFieldsJSON` of a generated 2,000-field form on a freshly opened
//    model (the form read included) beside `qpdf --json --json-key=acroform`
//    on the same file (goal: within 2x of qpdf's wall time; its CPU is
//    reported too);
//  - the hover frame (`formFieldRectInWorldAtWorldX`) after its first call
//    (goal: under 20 us);
//  - the signing spots of a 5,000-word page, detected from the page's glyph
//    table (goal: under 20 ms), and with the table built too;
//  - a hostile page of 12,500, 25,000 and 50,000 "Signature" labels beside
//    rules: detection including the overlap removal, whose grid keeps the time
//    about linear (the counters give the time per label);
//  - the engine's `text_attr_available` and its reason for page text, after
//    the family's first lookup (goal: under 10 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/pdf/peer_tools.h"
#include "engines/pdf/pdf_engine.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/signature_spots.h"
#include "pdf/core/doc.h"
#include "pdf/text/glyph_table.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

namespace peer = benchpeer;
using FormsClock = std::chrono::steady_clock;

// 20 letter pages of 100 text fields each.
const std::string& forms_file() {
  static const std::string file = [] {
    const int pages = 20, perPage = 100;
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>", "", ""};
    std::string kids, fields;
    for (int p = 0; p < pages; ++p) {
      const int pageNum = int(objs.size()) + 1;
      kids += std::to_string(pageNum) + " 0 R ";
      std::string annots;
      objs.push_back("");  // the page, below
      for (int f = 0; f < perPage; ++f) {
        const int n = int(objs.size()) + 1;
        const double x = 40 + (f % 4) * 140, y = 760 - (f / 4) * 29;
        char rect[96];
        std::snprintf(rect, sizeof rect, "[%.0f %.0f %.0f %.0f]", x, y - 20, x + 130, y);
        objs.push_back("<< /FT /Tx /T (field_" + std::to_string(p) + "_" + std::to_string(f) +
                       ") /V (value " + std::to_string(f) + ") /DA (/Helv 10 Tf 0 g) /Type /Annot /Subtype /Widget"
                       " /P " + std::to_string(pageNum) + " 0 R /Rect " + rect + " >>");
        annots += std::to_string(n) + " 0 R ";
        fields += std::to_string(n) + " 0 R ";
      }
      objs[size_t(pageNum - 1)] =
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    objs[2] = "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>";
    return pdftest::raw_pdf(objs);
  }();
  return file;
}

std::shared_ptr<VXMPdfModel> forms_open(const std::string& bytes) {
  VXMPdfModelError error;
  return VXMPdfModel::initWithData(bytes, &error);
}

void BM_FormFieldsJSON2000(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<VXMPdfModel> model = forms_open(forms_file());
    state.ResumeTiming();
    const std::optional<std::string> json = model->formFieldsJSON();
    if (!json) return state.SkipWithError("no form");
    bytes = json->size();
  }
  state.counters["json_bytes"] = double(bytes);
}

void BM_QpdfJsonAcroform2000(benchmark::State& state) {
  const std::string path = peer::temp_file("forms.pdf", forms_file());
  const double cpu0 = peer::children_cpu_seconds();
  for (auto _ : state) {
    const double s = peer::run_timed({"qpdf", "--json", "--json-key=acroform", path});
    if (s < 0) return state.SkipWithError("qpdf is missing or failed");
    state.SetIterationTime(s);
  }
  state.counters["cpu_ms"] = (peer::children_cpu_seconds() - cpu0) * 1000 / double(state.iterations());
}

void BM_FormHoverFrameAfterFirst(benchmark::State& state) {
  std::shared_ptr<VXMPdfModel> model = forms_open(forms_file());
  std::optional<VXMPdfFormField> f = model->formFieldNamed("field_0_50");
  if (!f) return state.SkipWithError("no field");
  const double x = f->rect.x + 5, y = f->rect.y + 5;
  benchmark::DoNotOptimize(model->formFieldRectInWorldAtWorldX(x, y));  // the first call builds the snapshot
  for (auto _ : state) benchmark::DoNotOptimize(model->formFieldRectInWorldAtWorldX(x, y));
}

// One page of Helvetica text and paths.
std::string spots_file(double width, double height, const std::string& content) {
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      pdftest::stream_obj("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  return pdftest::raw_pdf(objs);
}

// A page of words: `words` words in lines of twenty, every tenth line a lone
// "Signature:" label with a rule to its right (a tall page, 10 points a line).
std::string spots_words_page(int words) {
  const int lines = (words + 19) / 20 + (words + 179) / 180;
  const double height = lines * 10.0 + 40;
  std::string content = "BT /F1 6 Tf\n", rules;
  int written = 0;
  for (int l = 0; written < words; ++l) {
    const double y = height - 20 - l * 10.0;
    std::string text;
    if (l % 10 == 0) {
      text = "Signature:";
      rules += "52 " + std::to_string(y - 0.5) + " m 300 " + std::to_string(y - 0.5) + " l S\n";
    } else {
      for (int k = 0; k < 20 && written < words; ++k, ++written) text += "word" + std::to_string(written % 97) + " ";
    }
    content += "1 0 0 1 20 " + std::to_string(y) + " Tm (" + text + ") Tj\n";
  }
  content += "ET\n0.3 w\n" + rules;
  return spots_file(612, height, content);
}

// A hostile page: `labels` "Signature" labels, three a line (a label must be
// among the first three words of its line), each with a rule to its right, on
// a page as tall as they need (8 points a line).
std::string spots_labels_page(int labels) {
  const int columns = 3, rows = (labels + columns - 1) / columns;
  const double cellW = 180, cellH = 8, height = rows * cellH + 40;
  std::string content = "BT /F1 6 Tf\n", rules;
  for (int i = 0; i < labels; ++i) {
    const double x = 10 + (i % columns) * cellW, y = height - 20 - (i / columns) * cellH;
    content += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (Signature) Tj\n";
    rules += std::to_string(x + 32) + " " + std::to_string(y - 0.5) + " m " + std::to_string(x + 170) + " " +
             std::to_string(y - 0.5) + " l S\n";
  }
  content += "ET\n0.3 w\n" + rules;
  return spots_file(columns * cellW + 20, height, content);
}

struct SpotsDoc {
  pdfm::Doc doc;
  vxm_pdftext::GlyphTable table;
  explicit SpotsDoc(const std::string& bytes) {
    pdfm::Doc::open(doc, bytes, "");
    table = vxm_pdftext::build_glyph_table(doc, 0);
  }
};

void BM_SignatureSpots5000Words(benchmark::State& state) {
  SpotsDoc d(spots_words_page(5000));
  const pdfform::Form* none = nullptr;
  size_t spots = 0;
  for (auto _ : state) {
    vxm_pdfsig::PageSpots s = vxm_pdfsig::detect_signature_spots(d.doc, 0, none, &d.table);
    spots = s.spots.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["spots"] = double(spots);
  state.counters["glyphs"] = double(d.table.glyphs.size());
}

void BM_SignatureSpots5000WordsWithTable(benchmark::State& state) {
  SpotsDoc d(spots_words_page(5000));
  for (auto _ : state) {
    vxm_pdftext::GlyphTable table = vxm_pdftext::build_glyph_table(d.doc, 0);
    benchmark::DoNotOptimize(vxm_pdfsig::detect_signature_spots(d.doc, 0, nullptr, &table));
  }
}

void BM_SignatureSpotsHostileLabels(benchmark::State& state) {
  const int labels = int(state.range(0));
  SpotsDoc d(spots_labels_page(labels));
  size_t spots = 0;
  int32_t matched = 0;
  for (auto _ : state) {
    vxm_pdfsig::PageSpots s = vxm_pdfsig::detect_signature_spots(d.doc, 0, nullptr, &d.table);
    spots = s.spots.size();
    matched = s.labels_matched;
    benchmark::DoNotOptimize(s);
  }
  state.counters["labels_matched"] = double(matched);
  state.counters["spots_kept"] = double(spots);
  state.counters["us_per_label"] =
      benchmark::Counter(double(labels) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Page text in Helvetica, selected, as the character palette asks about it.
void BM_TextAttrAvailableAfterFirstLookup(benchmark::State& state) {
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      pdftest::stream_obj("", "BT /F1 12 Tf 72 700 Td (The quick brown fox jumps over the lazy dog) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  std::shared_ptr<VXMPdfModel> model = forms_open(pdftest::raw_pdf(objs));
  if (!model) return state.SkipWithError("no model");
  model->setTextSelectionPageIndex(0, VXMGlyphRange{4, 5});
  std::shared_ptr<VXMPdfEngine> engine = VXMPdfEngine::create(model, {});
  benchmark::DoNotOptimize(engine->text_attr_unavailable_reason("italic"));  // the family's first lookup
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->text_attr_available("bold"));
    benchmark::DoNotOptimize(engine->text_attr_unavailable_reason("italic"));
  }
}

}  // namespace

BENCHMARK(BM_FormFieldsJSON2000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QpdfJsonAcroform2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FormHoverFrameAfterFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignatureSpots5000Words)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignatureSpots5000WordsWithTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignatureSpotsHostileLabels)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextAttrAvailableAfterFirstLookup)->Unit(benchmark::kMicrosecond);
