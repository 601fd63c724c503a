// The icon lookup: the first show of the toolbox with every picture read and
// drawn by the scene renderer at two device pixels a point (its 19 cells with
// no document, and every tool's cell face), against rsvg-convert drawing the
// same SVG files at the same size (one process a file, as a desktop's icon
// loader would run it); and the lookup's cached answer (the goal: under 5 µs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/tool_slots.h"
#include "app/toolbox/tools_palette.h"
#include "app/window/tool_catalogue.h"
#include "engines/core/tool.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"

namespace {

// Runs the peer with its arguments and the default limits.
platform::RunResult icons_bench_run(std::vector<std::string> argv) {
  platform::RunOptions options;
  options.argv = std::move(argv);
  return platform::run_program(options);
}

QApplication& icons_app() {
  static int argc = 1;
  static char name[] = "app_icons_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

// The pictures the toolbox's cells draw (the highlighter and frame are drawn in code).
std::set<std::string> icons_toolbox_names() {
  std::set<std::string> out;
  for (vxm_tool tool : vxm_tool_all_cases())
    if (tool != vxm_tool::tool_pdf_highlight && tool != vxm_tool::tool_rect_frame)
      out.emplace(vxm::toolbox::toolGlyphName(tool));
  out.emplace("signature");
  return out;
}

// The toolbox made, laid out and painted once at ratio 2, every picture read and drawn anew.
void BM_ToolboxFirstShow(benchmark::State& state) {
  icons_app();
  platform::UserDefaults defaults{""};
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
  VXMPaletteManager::setShared(manager);
  for (auto _ : state) {
    vxm::icons::clearCache();
    vxm::toolbox::VXMToolsPaletteRoot root(*manager);
    root.adjustSize();
    QImage target(root.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(Qt::transparent);
    root.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  VXMPaletteManager::setShared(nullptr);
}
BENCHMARK(BM_ToolboxFirstShow)->Unit(benchmark::kMillisecond);

// Every tool's cell face (47, the slots' pictures among them) from a cleared lookup.
void BM_EveryToolCellFirstDraw(benchmark::State& state) {
  icons_app();
  QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  const QPalette palette = QApplication::palette();
  for (auto _ : state) {
    vxm::icons::clearCache();
    for (vxm_tool tool : vxm_tool_all_cases()) {
      target.fill(Qt::transparent);
      QPainter p(&target);
      vxm::toolbox::paintToolCell(p, QRect(0, 0, 32, 32), palette, tool, false);
    }
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["pictures"] = double(icons_toolbox_names().size());
}
BENCHMARK(BM_EveryToolCellFirstDraw)->Unit(benchmark::kMillisecond);

// The peer: rsvg-convert drawing each of the same files at 32 pixels.
void BM_RsvgConvertToolboxPictures(benchmark::State& state) {
  icons_app();
  const std::set<std::string> names = icons_toolbox_names();
  const std::string out = (std::filesystem::temp_directory_path() / "vxm-icons-bench.png").string();
  if (!icons_bench_run({"rsvg-convert", "--version"}).ok()) {
    state.SkipWithError("rsvg-convert missing");
    return;
  }
  for (auto _ : state) {
    for (const std::string& name : names) {
      const std::string svg = vxm::icons::folder() + "/" + name + ".svg";
      benchmark::DoNotOptimize(
          icons_bench_run({"rsvg-convert", "-w", "32", "-h", "32", "-o", out, svg}).ok());
    }
  }
  std::filesystem::remove(out);
  state.counters["pictures"] = double(names.size());
}
BENCHMARK(BM_RsvgConvertToolboxPictures)->Unit(benchmark::kMillisecond);

// The scene renderer's drawing of the same files alone (read, prepared, drawn at 32 pixels).
void BM_LookupDrawsToolboxPictures(benchmark::State& state) {
  icons_app();
  const std::set<std::string> names = icons_toolbox_names();
  for (auto _ : state) {
    vxm::icons::clearCache();
    for (const std::string& name : names)
      benchmark::DoNotOptimize(vxm::icons::image(name, {16, 16}, 2, Qt::black, false).constBits());
  }
  state.counters["pictures"] = double(names.size());
}
BENCHMARK(BM_LookupDrawsToolboxPictures)->Unit(benchmark::kMillisecond);

// A cached answer: the image of a drawn picture, and a button's icon.
void BM_CachedImage(benchmark::State& state) {
  icons_app();
  vxm::icons::image("ai_tool_selection", {16, 16}, 2, Qt::black, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(vxm::icons::image("ai_tool_selection", {16, 16}, 2, Qt::black, false).constBits());
}
BENCHMARK(BM_CachedImage);

void BM_CachedIcon(benchmark::State& state) {
  icons_app();
  vxm::icons::icon("arrow.up.left.and.down.right.magnifyingglass", Qt::white);
  for (auto _ : state)
    benchmark::DoNotOptimize(vxm::icons::icon("arrow.up.left.and.down.right.magnifyingglass", Qt::white).cacheKey());
}
BENCHMARK(BM_CachedIcon);

}  // namespace
