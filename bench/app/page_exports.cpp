// The export commands' rendering beside the peers, in one run:
//
//  - 100 pages at 150 dpi as JPEG (quality 0.85) and as PNG as the commands
//    make them (the model's PNG; for JPEG the renderer's pixels encoded), a
//    page at a time and each file written in order; beside
//    `pdftoppm -jpeg -r 150` and `mutool draw -r 150` of the same file. Peak resident growth is reported for 10 and 100 pages.
//  - Export PNG of a 10,000-shape drawing at 150 dpi: the guides cut and the
//    facade's PNG, beside `pngDataForSVG` alone.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <string>

#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "export/commands/guides.h"
#include "export/commands/ordered_pages.h"
#include "export/commands/page_export.h"
#include "export/engine/skia_export.h"
#include "gfx/image.h"
#include "models/pdf/pdf_model.h"

namespace {

namespace page_exports_peer = benchpeer;

void page_exports_run(benchmark::State& state, bool jpeg) {
  const int pages = int(state.range(0));
  VXMPdfModelError error;
  std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(benchpdf::vector_pages_file(pages), &error);
  if (!model) return state.SkipWithError("the file did not open");
  const std::string out = page_exports_peer::temp_file("page_exports_probe", "");
  page_exports_peer::reset_peak_rss();
  const long before = page_exports_peer::self_status_kb("VmHWM:");
  // The Export commands draw a page at a time, as this does.
  const int threads = 1;
  const auto make = [&](size_t page) -> std::optional<std::string> {
    if (!jpeg) return model->pageExportPNG(int64_t(page), 150);
    const gfx::ImageRef raster = model->pageExportRaster(int64_t(page), 150);
    gfx::PixmapView pixels;
    if (!raster || !raster->peekPixels(&pixels)) return std::nullopt;
    const auto bytes = vxm_export::jpegDataFromPixels(pixels, 150, 0.85);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  };
  bool failed = false;
  double written = 0;
  const auto take = [&](size_t, std::optional<std::string>&& bytes) {
    if (!bytes) return !(failed = true);
    written += double(bytes->size());
    std::ofstream(out + (jpeg ? ".jpg" : ".png"), std::ios::binary) << *bytes;
    return true;
  };
  for (auto _ : state) {
    vxm_export::makePagesInOrder<std::optional<std::string>>(size_t(pages), threads, make, take);
    if (failed) return state.SkipWithError("a page did not render");
  }
  state.counters["peak_growth_MB"] = double(page_exports_peer::self_status_kb("VmHWM:") - before) / 1024.0;
  state.counters["file_KB"] = written / double(state.iterations()) / double(pages) / 1024.0;  // a page's, on average
  state.SetLabel(std::string(jpeg ? "JPEG" : "PNG") + ", " + std::to_string(pages) + " pages at 150 dpi");
}

void BM_PageExportJpeg(benchmark::State& state) { page_exports_run(state, true); }
BENCHMARK(BM_PageExportJpeg)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PageExportPng(benchmark::State& state) { page_exports_run(state, false); }
BENCHMARK(BM_PageExportPng)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PageExportPeer(benchmark::State& state) {
  const std::string in = page_exports_peer::temp_file("page_exports100.pdf", benchpdf::vector_pages_file(100));
  const bool pdftoppm = state.range(0) == 0;
  for (auto _ : state) {
    const double s = pdftoppm ? page_exports_peer::run_timed({"pdftoppm", "-jpeg", "-r", "150", in, in + "-p"})
                              : page_exports_peer::run_timed({"mutool", "draw", "-q", "-r", "150", "-o", in + "-%d.png", in});
    if (s < 0) return state.SkipWithError("the peer is not installed");
    state.SetIterationTime(s);
  }
  state.SetLabel(pdftoppm ? "pdftoppm -jpeg -r 150 (100 pages)" : "mutool draw -r 150 (100 pages)");
}
BENCHMARK(BM_PageExportPeer)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// 10,000 small shapes on a letter page.
const std::string& page_exports_drawing() {
  static const std::string svg = [] {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"612\" height=\"792\" viewBox=\"0 0 612 792\">";
    for (int i = 0; i < 10000; ++i)
      s += "<rect x=\"" + std::to_string(i % 100 * 6) + "\" y=\"" + std::to_string(i / 100 * 7) +
           "\" width=\"5\" height=\"6\" fill=\"#" + (i % 2 ? std::string("d02020") : std::string("2040c0")) + "\"/>";
    return s + "</svg>";
  }();
  return svg;
}

void BM_ArtworkExportPng(benchmark::State& state) {
  const bool road = state.range(0) == 1;
  for (auto _ : state) {
    if (road) benchmark::DoNotOptimize(VXMSkiaExport::pngDataForSVG(vxm_export::strip_guides_layer(page_exports_drawing()), 150));
    else benchmark::DoNotOptimize(VXMSkiaExport::pngDataForSVG(page_exports_drawing(), 150));
  }
  state.SetLabel(road ? "Export PNG road (guides cut, then the PNG)" : "pngDataForSVG alone");
}
BENCHMARK(BM_ArtworkExportPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
