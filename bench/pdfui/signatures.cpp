// The signatures' figures (no peer does the same work):
// - ink lifted from a 1600 × 1200 photo (goal: under 150 ms);
// - one keystroke in the type dialog: the rows refreshed and drawn (16 ms);
// - the first show of the palette over a library of 200 items (200 ms);
// - a 1000 × 300 PNG repainted in an ink (20 ms);
// - the walk's stop list answered from its cache (50 µs);
// - a placement into a signing spot with its date, beside the model's own
//   image placement plus text insertion (within 1.5 times).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/menu_services.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/temp_folder.h"
#include "gfx/codec.h"
#include "models/pdf/pdf_controller_calls.h"
#include "tests/pdf/pdf_test_util.h"
#include "pdfui/pdfui.h"
#include "pdfui/signatures/sign_walk.h"
#include "pdfui/signatures/signature_create.h"
#include "pdfui/signatures/signature_store.h"
#include "pdfui/signatures/signatures_palette_view.h"

namespace {

namespace fs = std::filesystem;

// The slanted strokes sit at fixed pixels, from x 100 to 1370 and y 500 to 700 before the 9-pixel
// pen's width, so a photo smaller than that cuts them off.
QImage signatures_photo(int w, int h) {
  QImage photo(w, h, QImage::Format_ARGB32_Premultiplied);
  photo.fill(QColor(245, 236, 210));
  QPainter p(&photo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 40, 150), 9, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 12; ++i) p.drawLine(100 + i * 110, 700 - (i % 3) * 80, 160 + i * 110, 500 + (i % 4) * 60);
  return photo;
}

// A transparent picture with one opaque dark bar across its middle third: at 480 x 120 the bar
// fills rows 40 to 79 and columns 10 to 469.
std::string signatures_png(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
  for (int y = h / 3; y < 2 * h / 3; ++y)
    for (int x = 10; x < w - 10; ++x) px[size_t(y) * size_t(w) + size_t(x)] = 0xFF101010u;
  std::vector<uint8_t> out;
  gfx::encodePNG(gfx::PixmapView{px.data(), w, h, size_t(w) * 4}, &out);
  // Copying by range keeps the zero bytes a PNG contains; building the string from a bare pointer
  // would stop at the first one.
  return {out.begin(), out.end()};
}

void BM_SignatureInkExtraction(benchmark::State& state) {
  benchwin::app();
  const QImage photo = signatures_photo(1600, 1200);
  // The photo is painted once, before the loop, so only the extraction is timed.
  for (auto _ : state) benchmark::DoNotOptimize(extractSignatureInk(photo, true, 1.0));
}
BENCHMARK(BM_SignatureInkExtraction)->Unit(benchmark::kMillisecond);

// Qt needs its application object before any widget is made, hence the app() call ahead of the
// dialog.
void BM_SignatureTypeKeystroke(benchmark::State& state) {
  benchwin::app();
  VXMSignatureTypeDialog dialog(nullptr, false, "Ada Lovelace");
  dialog.show();
  // Sized after show(), once the dialog has its final size, and reused so that no pass pays for
  // allocating it.
  QImage frame(dialog.size(), QImage::Format_ARGB32_Premultiplied);
  bool longer = false;
  for (auto _ : state) {
    // The text must differ on each pass, because a line edit reports no change when it is set to
    // what it already holds. The first pass drops the last letter of the name given to the dialog,
    // the second puts it back.
    dialog.nameField()->setText(longer ? QStringLiteral("Ada Lovelace") : QStringLiteral("Ada Lovelac"));
    longer = !longer;
    // Draws the dialog within the call, so the pass does not depend on when a paint event arrives.
    dialog.render(&frame);
  }
}
BENCHMARK(BM_SignatureTypeKeystroke)->Unit(benchmark::kMillisecond);

// The library is written to the folder once, untimed; the passes then read it back from there.
void BM_SignaturePaletteFirstShow200(benchmark::State& state) {
  benchwin::app();
  BenchTempFolder folder("signatures-200");
  const std::string png = signatures_png(480, 120);
  auto store = std::make_unique<VXMSignatureStore>(fs::path(folder.path()));
  for (int i = 0; i < 200; ++i) {
    VXMSignatureItem it;
    it.id = VXMSignatureStore::newItemID();
    // Fills in the item's file, so it has to run before the item is appended.
    store->writePicture(it.id, "png", png, &it.file);
    it.name = "Signature " + std::to_string(i);
    store->append(it);
  }
  VXMSignatureStore::replaceShared(std::move(store));
  for (auto _ : state) {
    // Every pass is a first show: a fresh store, no thumbnail made yet.
    state.PauseTiming();
    // This store starts with nothing but the folder, so the 200 items reach the palette through
    // what the setup loop left on disk.
    auto fresh = std::make_unique<VXMSignatureStore>(fs::path(folder.path()));
    fresh->load();
    VXMSignatureStore::replaceShared(std::move(fresh));
    state.ResumeTiming();
    // Made inside the timed part, as building the palette belongs to a first show. It is destroyed
    // at the end of the pass, before the next one replaces the shared store; that destruction is
    // timed too.
    VXMSignaturesPaletteRoot palette(nullptr);
    palette.resize(250, 600);
    palette.show();
    QImage frame(palette.size(), QImage::Format_ARGB32_Premultiplied);
    palette.render(&frame);
  }
  // Drops the shared store while its folder still exists, as the folder goes out of scope only on
  // return.
  VXMSignatureStore::replaceShared(nullptr);
}
BENCHMARK(BM_SignaturePaletteFirstShow200)->Unit(benchmark::kMillisecond);

void BM_SignatureRecolour1000x300(benchmark::State& state) {
  const std::string png = signatures_png(1000, 300);
  const VXMInkColor blue = *signatureInkColor(VXMSignatureInk::blue);
  // The input is the encoded PNG rather than pixels, so a pass covers the whole way from file
  // bytes to result. The ink's colour is looked up beforehand.
  for (auto _ : state) benchmark::DoNotOptimize(recolourSignaturePNG(png, blue));
}
BENCHMARK(BM_SignatureRecolour1000x300)->Unit(benchmark::kMillisecond);

// One 612 x 792 page with two labels, each followed by a rule one point below its baseline: 165
// points long for the signature, 100 for the date. The objects refer to each other by their place
// in the list (2 is the page tree, 5 the font), so inserting or reordering one means renumbering
// the references.
std::string signatures_spots_pdf() {
  const std::string content =
      "BT /F1 10 Tf 72 600 Td (Signature of) Tj ET\n0.5 w 135 599 m 300 599 l S\n"
      "BT /F1 10 Tf 330 600 Td (Date) Tj ET\n0.5 w 355 599 m 455 599 l S\n";
  return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                           " /Resources << /Font << /F1 5 0 R >> >> >>",
                           pdftest::stream_obj("", content),
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// The user interface is registered before the document boots, and the drain lets work queued by
// the boot finish before a benchmark starts its clock.
struct SignaturesWindow : benchwin::PdfBenchWindow {
  SignaturesWindow() : PdfBenchWindow(signatures_spots_pdf()) {
    vxm::pdfui::registerPdfUi();
    ctl->bootPdf(canvas.get());
    benchwin::drain();
  }
};

void BM_SignatureStopsCached(benchmark::State& state) {
  SignaturesWindow w;
  // This first call does the search and leaves its answer in the cache, so the loop meets only
  // cached calls. No return is needed after the error: a state skipped before its loop runs no
  // passes.
  if (VXMSignWalk::stopsForDocument(w.ctl.get()).empty()) state.SkipWithError("no stops found");
  for (auto _ : state) benchmark::DoNotOptimize(VXMSignWalk::stopsForDocument(w.ctl.get()));
}
BENCHMARK(BM_SignatureStopsCached)->Unit(benchmark::kMicrosecond);

void BM_SignatureSpotPlacement(benchmark::State& state) {
  SignaturesWindow w;
  BenchTempFolder folder("signatures-place");
  const std::string png = signatures_png(480, 120);
  // The menu service takes a path and the model takes bytes, so the same PNG is kept in both
  // forms. The stream below has its own block so that it is closed, and its bytes written out,
  // before the path is used.
  const fs::path file = fs::path(folder.path()) / "sig.png";
  { std::ofstream(file, std::ios::binary) << png; }
  const std::vector<VXMSignWalk::Stop> stops = VXMSignWalk::stopsForDocument(w.ctl.get());
  // The loop reads the date box's corner without checking again, so a stop that lacks one ends the
  // benchmark here.
  if (stops.empty() || !stops[0].dateBox) return state.SkipWithError("no spot with a Date box");
  const VXMSignWalk::Stop stop = stops[0];
  double ours = 0, model = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    // Both halves of a pass edit the same open document, which therefore gathers pictures and
    // dates as the passes go on.
    auto t0 = std::chrono::steady_clock::now();
    vxm_menu_services::placeSignatureInSpot()(*w.ctl, file.string(), stop.page, stop.dateBox, stop.pageRect);
    auto t1 = std::chrono::steady_clock::now();
    w.ctl->pdf_model->placeImageData(png, stop.page, stop.pageRect);
    std::string refusal, character;
    // The date is placed at the lower left corner of the stop's date box, so that the model's
    // half, like the service's, covers a picture and a date.
    w.ctl->pdf_model->insertTextOnPageIndex(stop.page, stop.dateBox->left, stop.dateBox->bottom, "3/4/25", 9,
                                            &refusal, &character);
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
    model += std::chrono::duration<double, std::milli>(t2 - t1).count();
    ++runs;
    // Only the service's half becomes the reported time, given in seconds, while the sums above
    // are in milliseconds. The model's half shows up in the counters alone.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // Averages per pass; a ratio of 1.5 means, for example, 30 ms for the service against 20 ms for
  // the model.
  if (runs) {
    state.counters["spot_ms"] = ours / double(runs);
    state.counters["model_ms"] = model / double(runs);
    state.counters["ratio"] = model > 0 ? ours / model : 0;
  }
}
// Manual time makes the benchmark use the figure set in the loop. The fixed count limits how far
// the shared document can grow.
BENCHMARK(BM_SignatureSpotPlacement)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
