// The Swatches palette's work, figures alone (no peer program does it):
// - "library": a 2,000-swatch library with 500 tombs decoded, normalised and
//   seeded with the defaults, then encoded again, as a load does; goal under
//   30 ms.
// - "grid": the large grid of 2,000 swatches painted whole into an image;
//   goal under 16 ms.
// - "click": on the 10,000-shape drawing of bench/scene/big_drawing.h, a
//   swatch applied to one selected shape through the swatches model (the
//   apply and the usage refresh it starts), beside the bare engine apply and
//   usage calls in the same run; goal under 1 ms added.
// - "ase": a 20,000-colour swatch exchange file parsed and its library file
//   encoded, as an import does; goal under 200 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/values/swatches/ase_reader.h"
#include "app/values/swatches/spot_library.h"
#include "app/values/swatches/swatches_vm.h"
#include "app/window/panel_view_models.h"
#include "bench/palettes/big_drawing_window.h"
#include "engines/core/engine_defaults.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/swatches/swatches_palette.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

std::vector<VXMSwatch> swatches_bench_library(int n) {
  std::vector<VXMSwatch> out;
  for (int i = 0; i < n; ++i) {
    VXMSwatch s;
    s.id = "S" + std::to_string(i);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06X", (i * 2654435761u) & 0xFFFFFF);
    s.hex = hex;
    s.name = i % 3 ? "Colour " + std::to_string(i) : hex;  // a third with generated names
    if (i % 2) s.c = i % 100, s.m = (i * 7) % 100, s.y = (i * 13) % 100, s.k = (i * 3) % 100;
    out.push_back(std::move(s));
  }
  return out;
}

void BM_SwatchesLibraryLoad(benchmark::State& state) {
  const std::string text = *VXMSwatch::encodeLibrary(swatches_bench_library(2000));
  std::set<std::string> tombSet;
  for (int i = 0; i < 500; ++i) tombSet.insert("#" + std::to_string(100000 + i));
  const std::string tombs = VXMSwatch::encodeTombs(tombSet);
  for (auto _ : state) {
    const std::set<std::string> t = VXMSwatch::decodeTombs(tombs);
    const std::vector<VXMSwatch> library = *VXMSwatch::decodeLibrary(text);
    const std::vector<VXMSwatch> seeded = VXMSwatchesVM::seedDefaultSwatches(library, t);
    benchmark::DoNotOptimize(VXMSwatch::encodeLibrary(seeded));
  }
  state.SetLabel("goal < 30 ms");
}
BENCHMARK(BM_SwatchesLibraryLoad)->Unit(benchmark::kMillisecond);

// An engine that answers a fixed library.
class SwatchesBenchEngine : public VXMEngineDefaults {
 public:
  std::string library;
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override { vxm_complete(done, library); }
};

void BM_SwatchesLargeGridPaint(benchmark::State& state) {
  benchwin::app();
  auto engine = std::make_shared<SwatchesBenchEngine>();
  engine->library = *VXMSwatch::encodeLibrary(swatches_bench_library(2000));
  VXMSwatchesVM vm;
  vm.observe([] {});
  vm.setJs(engine);
  vm.reload(true);
  palettebench::drain();
  platform::UserDefaults defaults{""};
  SVGInfoPanelVM info;
  vxm::palettes::VXMSwatchesPaletteView palette(vm, info, defaults);
  palette.setViewMode(vxm::palettes::VXMSwatchesViewMode::large);
  vxm::palettes::VXMSwatchCollection* grid = palette.collection();
  grid->resize(250, grid->heightForWidth(250));
  QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    grid->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.SetLabel("2,000 cells, goal < 16 ms");
}
BENCHMARK(BM_SwatchesLargeGridPaint)->Unit(benchmark::kMillisecond);

palettebench::BigDrawingWindow& swatches_bench_drawing() {
  static auto* w = new palettebench::BigDrawingWindow(false);
  static bool selected = false;
  if (!selected) {
    w->canvas->applySelectionNids(w->model().masterNidsForElementIds({"s2"}));
    w->ctl->panelState().svg_swatches_vm.observe([] {});
    w->ctl->panelState().svg_swatches_vm.reload(true);
    palettebench::drain();
    selected = true;
  }
  return *w;
}

// A click's work: apply through the model (with its usage refresh) or the
// bare engine calls, then the undo, so every iteration starts alike.
void swatches_bench_click(benchmark::State& state, bool throughModel) {
  palettebench::BigDrawingWindow& w = swatches_bench_drawing();
  VXMSwatchesVM& vm = w.ctl->panelState().svg_swatches_vm;
  if (vm.swatches().size() < 20) return state.SkipWithError("no swatches");
  const VXMSwatch swatch = vm.swatches()[17];  // a process swatch of the defaults
  std::shared_ptr<VXMSkiaEngine> engine = w.ctl->current_skia_engine();
  // The first apply stores the added defaults; leave that outside the timing.
  vm.apply(swatch, SVGPanelEnumColorType::fill, 100);
  palettebench::drain();
  for (auto _ : state) {
    if (throughModel) {
      vm.apply(swatch, SVGPanelEnumColorType::fill, 100);
      palettebench::drain();
    } else {
      engine->js_swatch_apply_a("fill", swatch.id, swatch.hex, {});
      engine->js_swatch_usage_a({});
      palettebench::drain();
    }
    state.PauseTiming();
    engine->js_menu_undo_now();
    palettebench::drain();
    state.ResumeTiming();
  }
}
void BM_SwatchesClickThroughModel(benchmark::State& state) { swatches_bench_click(state, true); }
void BM_SwatchesClickBareEngine(benchmark::State& state) { swatches_bench_click(state, false); }
BENCHMARK(BM_SwatchesClickThroughModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwatchesClickBareEngine)->Unit(benchmark::kMillisecond);

void swatches_bench_u32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void BM_SwatchesAseImport(benchmark::State& state) {
  std::vector<uint8_t> file = {'A', 'S', 'E', 'F', 0, 1, 0, 0};
  swatches_bench_u32(file, 20000);
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "Colour " + std::to_string(i);
    std::vector<uint8_t> body;
    body.push_back(uint8_t((name.size() + 1) >> 8));
    body.push_back(uint8_t(name.size() + 1));
    for (char c : name) body.push_back(0), body.push_back(uint8_t(c));
    body.push_back(0), body.push_back(0);
    const bool cmyk = i % 2;
    const char* model = cmyk ? "CMYK" : "RGB ";
    body.insert(body.end(), model, model + 4);
    for (int v = 0; v < (cmyk ? 4 : 3); ++v) {
      const float f = float((i * (v + 3)) % 101) / 100.0f;
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      swatches_bench_u32(body, bits);
    }
    body.push_back(0), body.push_back(2);
    file.push_back(0), file.push_back(1);
    swatches_bench_u32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
  }
  for (auto _ : state) {
    const std::vector<VXMASEReader::Entry> entries = VXMASEReader::parse(file);
    std::vector<VXMSpotColor> colors;
    colors.reserve(entries.size());
    for (const VXMASEReader::Entry& e : entries) {
      VXMSpotColor c{"", e.name, e.hex};
      if (e.cmyk) c.c = (*e.cmyk)[0], c.m = (*e.cmyk)[1], c.y = (*e.cmyk)[2], c.k = (*e.cmyk)[3];
      colors.push_back(std::move(c));
    }
    benchmark::DoNotOptimize(VXMSpotLibraryStore::encodeLibraryFile("Big", colors));
  }
  state.SetLabel("20,000 colours, goal < 200 ms");
}
BENCHMARK(BM_SwatchesAseImport)->Unit(benchmark::kMillisecond);

}  // namespace
