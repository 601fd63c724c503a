// The layered-image reader over its corpus: the psd_reader and
// tiff_layer_block fuzz seeds, and a 10-layer 1200 x 900 drawing written as a
// PSD file and as a TIFF file's layer block, each read back whole. The
// reader's cursor is VXMByteCursor; compare the figures with a run of the
// reader before it (the same program at an earlier commit).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"

namespace {

namespace fs = std::filesystem;

struct ByteCursorBenchFile {
  std::vector<uint8_t> bytes;
  const char* type;
};

const std::vector<ByteCursorBenchFile>& byteCursorBenchSeeds() {
  static const std::vector<ByteCursorBenchFile> files = [] {
    std::vector<ByteCursorBenchFile> out;
    const fs::path seeds = fs::path(VXM_FIXTURES_DIR).parent_path().parent_path() / "fuzz" / "seeds";
    for (const char* folder : {"psd_reader", "tiff_layer_block"})
      for (const fs::directory_entry& e : fs::directory_iterator(seeds / folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        out.push_back({std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}),
                       std::string(folder) == "psd_reader" ? "psd" : "tif"});
      }
    return out;
  }();
  return files;
}

// Ten layers of soft bands and a hard-edged shape each, so PackBits meets
// runs and literals as in a real drawing.
std::vector<VXMPSDLayerBitmap> byteCursorBenchLayers(int w, int h) {
  std::vector<VXMPSDLayerBitmap> layers;
  for (int l = 0; l < 10; ++l) {
    VXMPSDLayerBitmap b;
    b.name = "Layer " + std::to_string(l + 1);
    b.rgba.assign(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &b.rgba[(size_t(y) * w + x) * 4];
        const bool inside = std::hypot(x - w * (0.2 + 0.06 * l), y - h * 0.5) < h * 0.3;
        p[0] = uint8_t((x * (l + 1)) / 7);
        p[1] = uint8_t(y / 4 + l * 20);
        p[2] = inside ? 200 : uint8_t(l * 25);
        p[3] = inside || (y / 64 + l) % 3 == 0 ? 255 : 0;
      }
    layers.push_back(std::move(b));
  }
  return layers;
}

const std::vector<uint8_t>& byteCursorBenchWritten(bool tiff) {
  static const std::vector<uint8_t> psd = [] {
    const int w = 1200, h = 900;
    std::vector<uint8_t> composite(size_t(w) * h * 3, 128);
    return psdFileData(w, h, byteCursorBenchLayers(w, h), composite).value_or(std::vector<uint8_t>());
  }();
  static const std::vector<uint8_t> tif =
      layeredTIFFData(1200, 900, byteCursorBenchLayers(1200, 900), 300).value_or(std::vector<uint8_t>());
  return tiff ? tif : psd;
}

void BM_LayeredSeeds(benchmark::State& state) {
  const std::vector<ByteCursorBenchFile>& files = byteCursorBenchSeeds();
  for (auto _ : state)
    for (const ByteCursorBenchFile& f : files)
      benchmark::DoNotOptimize(VXMLayeredImageParser::parseLayeredImage(f.bytes, f.type));
  state.counters["files"] = double(files.size());
}
BENCHMARK(BM_LayeredSeeds)->Unit(benchmark::kMicrosecond);

void BM_LayeredWritten(benchmark::State& state, bool tiff) {
  const std::vector<uint8_t>& file = byteCursorBenchWritten(tiff);
  for (auto _ : state) {
    const auto image = VXMLayeredImageParser::parseLayeredImage(file, tiff ? "tif" : "psd");
    if (!image || image->layers.size() != 10) state.SkipWithError("the file did not read back");
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK_CAPTURE(BM_LayeredWritten, psd, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayeredWritten, tiff, true)->Unit(benchmark::kMillisecond);

}  // namespace
