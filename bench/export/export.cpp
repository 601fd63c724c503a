// The export engine on the 10,000-shape drawing of bench/scene/big_drawing.h,
// peers in the same run (wall time less their start-up on a trivial file):
// - Png|Tiff/vxm/{72,300}: the PNG and TIFF exports beside Png/rsvg and
//   Png/inkscape at the same pixel size (goal: no slower than rsvg-convert);
// - Pdf/vxm beside Pdf/rsvg (rsvg-convert -f pdf) and Pdf/inkscape;
// - Huge/{png,tiff}: 20,000 × 20,000 pixels drawn in bands, with the peak
//   RSS growth beyond the encoded bytes (counter growth_mb; goal: under
//   512 MB), beside Huge/rsvg's time and peak RSS;
// - Layered/{psd,tiff}: a 10-layer drawing at 300 dpi written and read back;
// - Text/strip and Text/split: the guides cut and the layer splitter on the
//   50 MB drawing and on its first half (equal throughput: linear).
// inkscape comes from the bench-only package list; its benchmarks are skipped
// when it is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "export/commands/guides.h"
#include "export/engine/svg_export.h"
#include "export/layered/layer_pieces.h"
#include "export/layered/tiff_layers.h"
#include "pdf/peer_tools.h"
#include "scene/big_drawing.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string& drawing() {
  static const std::string s = big_drawing();
  return s;
}

const std::string& drawing_file() {
  static const std::string path = benchpeer::temp_file("big.svg", drawing());
  return path;
}

// Median wall time of a peer on a trivial drawing: its start-up.
double startup(const std::vector<std::string>& argsBefore, const std::vector<std::string>& argsAfter) {
  static const std::string trivial =
      benchpeer::temp_file("trivial.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
  std::vector<double> t;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> args = argsBefore;
    args.push_back(trivial);
    args.insert(args.end(), argsAfter.begin(), argsAfter.end());
    t.push_back(benchpeer::run_timed(args));
  }
  std::sort(t.begin(), t.end());
  return t[1];
}

// Resident set size now and its peak (kB), from /proc/self/status.
long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Raster(benchmark::State& state, bool tiff, double dpi) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    const bool ok = tiff ? svg_export::render_tiff(drawing(), ".", {dpi, true}, out)
                         : svg_export::render_png(drawing(), ".", {dpi, true}, out);
    if (!ok) state.SkipWithError("export failed");
    bytes = out.size();
  }
  state.counters["MB"] = double(bytes) / 1e6;
}

// A peer drawing the big drawing at dpi; args are before the input (and after for inkscape's output).
void BM_Peer(benchmark::State& state, const std::string& peer, const std::string& kind, double dpi) {
  const int px = int(std::lround(1000 * dpi / 72));
  const std::string out = benchpeer::temp_file("peer-out." + kind, "");
  std::vector<std::string> before, after;
  if (peer == "rsvg-convert") {
    before = {"rsvg-convert", "-f", kind, "-o", out};
    if (kind == "png") before.insert(before.end(), {"-w", std::to_string(px), "-h", std::to_string(px)});
  } else {
    before = {"inkscape", "--export-type=" + kind, "--export-filename=" + out};
    if (kind == "png") before.push_back("--export-width=" + std::to_string(px));
  }
  const double start = startup(before, after);
  if (start < 0) {
    state.SkipWithError((peer + " is not installed").c_str());
    return;
  }
  for (auto _ : state) {
    std::vector<std::string> args = before;
    args.push_back(drawing_file());
    const double t = benchpeer::run_timed(args);
    if (t < 0) state.SkipWithError((peer + " failed").c_str());
    state.SetIterationTime(std::max(0.0, t - start));
  }
  state.counters["startup_ms"] = start * 1000;
}

void BM_Pdf(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> out;
    if (!svg_export::render_pdf(drawing(), ".", false, true, out)) state.SkipWithError("export failed");
  }
}

constexpr double kHugeDpi = 20000.0 / 1000 * 72;

void BM_Huge(benchmark::State& state, bool tiff) {
  for (auto _ : state) {
    const long before = status_kb("VmRSS:");
    reset_peak();
    std::vector<uint8_t> out;
    const bool ok = tiff ? svg_export::render_tiff(drawing(), ".", {kHugeDpi, true}, out)
                         : svg_export::render_png(drawing(), ".", {kHugeDpi, true}, out);
    if (!ok) state.SkipWithError("export failed");
    const long peak = status_kb("VmHWM:");
    state.counters["growth_mb"] = (double(peak - before) * 1024 - double(out.capacity())) / 1e6;
    state.counters["encoded_mb"] = double(out.size()) / 1e6;
  }
}

void BM_HugeRsvg(benchmark::State& state) {
  const std::string out = benchpeer::temp_file("huge.png", "");
  for (auto _ : state) {
    long rss = 0;
    const double t = benchpeer::run_timed(
        {"rsvg-convert", "-w", "20000", "-h", "20000", "-o", out, drawing_file()}, &rss);
    if (t < 0) state.SkipWithError("rsvg-convert failed or is not installed");
    state.SetIterationTime(std::max(0.0, t));
    state.counters["peak_rss_mb"] = double(rss) / 1024;
  }
}

// Ten layers of the big drawing's groups, ten groups each.
const std::string& ten_layers() {
  static const std::string s = [] {
    const std::string& d = drawing();
    const size_t defsEnd = d.find("</defs>") + 7;
    std::string out = d.substr(0, defsEnd);
    size_t p = defsEnd;
    for (int layer = 0; layer < 10; ++layer) {
      out += "<g class=\"layer\"><title>Layer " + std::to_string(layer + 1) + "</title>";
      for (int g = 0; g < 10; ++g) {
        const size_t end = d.find("</g>", p) + 4;
        out += d.substr(p, end - p);
        p = end;
      }
      out += "</g>";
    }
    return out + "</svg>";
  }();
  return s;
}

void BM_Layered(benchmark::State& state, bool tiff) {
  for (auto _ : state) {
    const long before = status_kb("VmRSS:");
    reset_peak();
    const auto bitmaps = layerBitmaps(ten_layers(), 2, 300);
    if (!bitmaps || bitmaps->bitmaps.size() != 10) {
      state.SkipWithError("the layers did not render");
      return;
    }
    const auto file = tiff ? layeredTIFFData(bitmaps->width, bitmaps->height, bitmaps->bitmaps, 300)
                           : psdFileData(bitmaps->width, bitmaps->height, bitmaps->bitmaps, bitmaps->composite);
    const auto read = file ? VXMLayeredImageParser::parseLayeredImage(*file, tiff ? "tif" : "psd") : std::nullopt;
    if (!read || read->layers.size() != 10) state.SkipWithError("the file did not read back");
    state.counters["peak_rss_growth_mb"] = double(status_kb("VmHWM:") - before) / 1024;
    state.counters["file_mb"] = file ? double(file->size()) / 1e6 : 0;
  }
}

// The 50 MB drawing, or (Arg 25) its first half cut after a layer: the same
// throughput at both sizes shows the pass is linear.
const std::string& text_drawing(int64_t mb) {
  static const std::string half = [] {
    const std::string& whole = fifty_mb_drawing();
    const size_t cut = whole.rfind("</g>\n<g id=\"layer", whole.size() / 2);
    return whole.substr(0, cut + 5) + "</svg>\n";
  }();
  return mb >= 50 ? fifty_mb_drawing() : half;
}

void BM_Strip(benchmark::State& state) {
  const std::string& text = text_drawing(state.range(0));
  const std::string withGuides = text.substr(0, text.size() - 7) + "<g id=\"vxm_guides_layer\"><line/></g></svg>\n";
  for (auto _ : state) benchmark::DoNotOptimize(vxm_export::strip_guides_layer(withGuides));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(withGuides.size()));
}

void BM_Split(benchmark::State& state) {
  const std::string& text = text_drawing(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(VXMLayerSVGSplitter::layerPieces(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Raster, png72, false, 72)->Name("Png/vxm/72")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Peer, rsvg72, "rsvg-convert", "png", 72)
    ->Name("Png/rsvg/72")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Peer, ink72, "inkscape", "png", 72)
    ->Name("Png/inkscape/72")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Raster, tiff72, true, 72)->Name("Tiff/vxm/72")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Raster, png300, false, 300)->Name("Png/vxm/300")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Peer, rsvg300, "rsvg-convert", "png", 300)
    ->Name("Png/rsvg/300")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Peer, ink300, "inkscape", "png", 300)
    ->Name("Png/inkscape/300")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Raster, tiff300, true, 300)->Name("Tiff/vxm/300")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Pdf)->Name("Pdf/vxm")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Peer, rsvgpdf, "rsvg-convert", "pdf", 72)
    ->Name("Pdf/rsvg")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Peer, inkpdf, "inkscape", "pdf", 72)
    ->Name("Pdf/inkscape")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, png, false)->Name("Huge/png")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, tiff, true)->Name("Huge/tiff")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HugeRsvg)->Name("Huge/rsvg")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Layered, psd, false)->Name("Layered/psd")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Layered, tiff, true)->Name("Layered/tiff")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Strip)->Name("Text/strip")->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Split)->Name("Text/split")->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);
