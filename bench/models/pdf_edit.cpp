// Edits of an open PDF through the model, beside their peers in one run:
//
//  - One nudge gesture on the 10,000-path page of bench/pdf/edit.cpp (scene
//    commit, plan, verified edit, merge, re-projection, scene patch) beside
//    qpdf parsing the same content; the same gesture on page 1 of a 10-page
//    and of a 1,000-page file.
//  - That gesture on the 100 MB image file plus a tier-2 save, beside
//    `qpdf --stream-data=preserve`.
//  - Deleting page 500 of a 1,000-page file with 24 resident pages: the step
//    and the proxy rebuild (main-thread time), and with a tier-2 save of the
//    100 MB file beside `qpdf in.pdf --pages . 1-499,501-z -- out.pdf`.
//  - The document information report of a 1,000-page file beside `pdffonts`
//    and `pdfinfo -f 1 -l 1000`.
// Each pair alternates in one loop and the best time of each counts.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/pdf/page_files.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/writeback/plan.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "scene/core/scene.h"
#include "tests/pdf/pdf_test_tools.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct IgnoreAll : QPDFObjectHandle::ParserCallbacks {
  void handleObject(QPDFObjectHandle) override {}
  void handleEOF() override {}
};

double qpdf_parse_ms(const std::string& bytes) {
  QPDF q;
  q.emptyPDF();
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&q, bytes);
  IgnoreAll callbacks;
  const auto start = Clock::now();
  stream.parseAsContents(&callbacks);
  return ms_since(start);
}

std::shared_ptr<VXMPdfModel> open_model(const std::string& bytes) {
  VXMPdfModelError error;
  return VXMPdfModel::initWithData(bytes, &error);
}

// Nudges the first object of page 1 by 10 points as the canvas would, and
// answers the gesture's time, or -1 when it was not written back.
double nudge_ms(VXMPdfModel& model) {
  svgscene::Scene& scene = *model.masterScene();
  const auto groups = pdfp::collect_page_groups(scene.root());
  if (groups.empty()) return -1;
  const auto objects = pdfp::collect_object_nodes(*groups[0]);
  if (objects.empty()) return -1;
  const uint64_t nid = objects[0]->nid;
  const std::string t = objects[0]->attr("transform");
  const int32_t before = model.writeBack()->stats().committed;
  const auto start = Clock::now();
  svgscene::Transaction tx = scene.begin("position");
  tx.set_attr(nid, "transform", "translate(10 0) " + t);
  scene.commit(tx);
  const double ms = ms_since(start);
  return model.writeBack()->stats().committed == before + 1 ? ms : -1;
}

std::string one_page_file(const std::string& content) {
  return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>",
                           pdftest::stream_obj("", content)});
}

void BM_NudgeGesture(benchmark::State& state) {
  const std::string page = benchpdf::vector_page(10000);
  auto dense = open_model(one_page_file(page));
  auto ten = open_model(benchpdf::vector_pages_file(10));
  auto thousand = open_model(benchpdf::vector_pages_file(1000));
  if (!dense || !ten || !thousand) {
    state.SkipWithError("the files did not open");
    return;
  }
  double best_dense = 1e300, best_qpdf = 1e300, best10 = 1e300, best1000 = 1e300;
  for (auto _ : state) {
    const double d = nudge_ms(*dense), a = nudge_ms(*ten), b = nudge_ms(*thousand);
    if (d < 0 || a < 0 || b < 0) {
      state.SkipWithError("a nudge was not written back");
      return;
    }
    best_dense = std::min(best_dense, d);
    best10 = std::min(best10, a);
    best1000 = std::min(best1000, b);
    best_qpdf = std::min(best_qpdf, qpdf_parse_ms(page));
    for (auto* m : {dense.get(), ten.get(), thousand.get()}) m->undo();
  }
  state.counters["dense_nudge_ms"] = best_dense;
  state.counters["qpdf_parse_ms"] = best_qpdf;
  state.counters["dense_over_qpdf_parse"] = best_dense / best_qpdf;
  state.counters["nudge_10_pages_ms"] = best10;
  state.counters["nudge_1000_pages_ms"] = best1000;
  state.counters["1000_over_10"] = best1000 / best10;
}
BENCHMARK(BM_NudgeGesture)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_NudgeAndSave100MB(benchmark::State& state) {
  const std::string& bytes = benchpdf::image_pages_file(100);
  auto model = open_model(bytes);
  if (!model) {
    state.SkipWithError("the file did not open");
    return;
  }
  const std::string in = "/tmp/vxm_bench_pdf_edit_in_" + std::to_string(getpid()) + ".pdf";
  const std::string out = "/tmp/vxm_bench_pdf_edit_out_" + std::to_string(getpid()) + ".pdf";
  std::ofstream(in, std::ios::binary) << bytes;
  double best = 1e300, best_qpdf = 1e300;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double nudge = nudge_ms(*model);
    VXMPdfModelError error;
    const std::optional<pdfm::SavedBytes> saved = model->assembleDataWithError(&error);
    const double total = ms_since(start);
    model->undo();
    const auto q = Clock::now();
    const int rc = pdftest::run({"qpdf", "--stream-data=preserve", in, out});
    const double qpdf_ms = ms_since(q);
    if (nudge < 0 || !saved || saved->size() <= bytes.size() || rc != 0) {
      state.SkipWithError("the gesture or the save failed, or qpdf is not installed");
      break;
    }
    best = std::min(best, total);
    best_qpdf = std::min(best_qpdf, qpdf_ms);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  state.counters["nudge_and_save_ms"] = best;
  state.counters["qpdf_preserve_ms"] = best_qpdf;
  state.counters["qpdf_over_ours"] = best_qpdf / best;
}
BENCHMARK(BM_NudgeAndSave100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeletePage500(benchmark::State& state) {
  auto model = open_model(benchpdf::vector_pages_file(1000));
  auto big = open_model(benchpdf::image_pages_file(100));
  if (!model || !big) {
    state.SkipWithError("the files did not open");
    return;
  }
  // 24 resident pages around page 500.
  std::vector<int32_t> resident;
  for (int32_t p = 488; p < 512; ++p) resident.push_back(p);
  model->vxm_materializePages(resident);
  const std::string in = "/tmp/vxm_bench_pdf_del_in_" + std::to_string(getpid()) + ".pdf";
  const std::string out = "/tmp/vxm_bench_pdf_del_out_" + std::to_string(getpid()) + ".pdf";
  std::ofstream(in, std::ios::binary) << benchpdf::image_pages_file(100);
  double best = 1e300, best_save = 1e300, best_qpdf = 1e300;
  for (auto _ : state) {
    auto start = Clock::now();
    const bool ok = model->pageDeleteAtIndexes({499});
    const double ms = ms_since(start);
    model->undo();
    model->vxm_materializePages(resident);
    start = Clock::now();
    const bool ok_big = big->pageDeleteAtIndexes({499});
    VXMPdfModelError error;
    const std::optional<pdfm::SavedBytes> saved = big->assembleDataWithError(&error);
    const double save_ms = ms_since(start);
    big->undo();
    start = Clock::now();
    const int rc = pdftest::run({"qpdf", in, "--pages", ".", "1-499,501-z", "--", out});
    const double qpdf_ms = ms_since(start);
    if (!ok || !ok_big || !saved || saved->empty() || rc != 0) {
      state.SkipWithError("a delete or a save failed, or qpdf is not installed");
      break;
    }
    best = std::min(best, ms);
    best_save = std::min(best_save, save_ms);
    best_qpdf = std::min(best_qpdf, qpdf_ms);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  state.counters["delete_and_rebuild_ms"] = best;
  state.counters["delete_and_save_100mb_ms"] = best_save;
  state.counters["qpdf_pages_ms"] = best_qpdf;
  state.counters["qpdf_over_ours"] = best_qpdf / best_save;
}
BENCHMARK(BM_DeletePage500)->Unit(benchmark::kMillisecond)->Iterations(5);

// The document information report of a 1,000-page file beside `pdffonts`
// (which, like the report's font inventory, reads every page's resources)
// and `pdfinfo -f 1 -l 1000` (every page's boxes); the peers' times include
// their start-up.
void BM_DocumentInfo(benchmark::State& state) {
  const std::string& bytes = benchpdf::vector_pages_file(1000);
  auto model = open_model(bytes);
  if (!model) {
    state.SkipWithError("the file did not open");
    return;
  }
  const std::string in = "/tmp/vxm_bench_pdf_info_" + std::to_string(getpid()) + ".pdf";
  std::ofstream(in, std::ios::binary) << bytes;
  double best = 1e300, best_fonts = 1e300, best_info = 1e300;
  for (auto _ : state) {
    auto start = Clock::now();
    const std::string json = model->documentInfoJSON();
    const double ms = ms_since(start);
    start = Clock::now();
    const int fonts_rc = pdftest::run({"pdffonts", in});
    const double fonts_ms = ms_since(start);
    start = Clock::now();
    const int info_rc = pdftest::run({"pdfinfo", "-f", "1", "-l", "1000", in});
    const double info_ms = ms_since(start);
    if (json.find("\"pageCount\":1000,") == std::string::npos || fonts_rc != 0 || info_rc != 0) {
      state.SkipWithError("the report is wrong, or pdffonts or pdfinfo is not installed");
      break;
    }
    best = std::min(best, ms);
    best_fonts = std::min(best_fonts, fonts_ms);
    best_info = std::min(best_info, info_ms);
  }
  std::remove(in.c_str());
  state.counters["document_info_ms"] = best;
  state.counters["pdffonts_ms"] = best_fonts;
  state.counters["pdfinfo_pages_ms"] = best_info;
  state.counters["pdffonts_over_ours"] = best_fonts / best;
}
BENCHMARK(BM_DocumentInfo)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

