// Open Recent, offscreen: rebuilding the submenu of 20 recent files whose
// pictures are drawn already (the goal: under 5 ms). Counter: the rebuild's
// milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/menus/recent_files_menu.h"
#include "app/recents/recent_files.h"
#include "bench/temp_folder.h"
#include "platform/core/main_queue.h"

namespace {

// Built on the first call and never deleted. The argument count and array are static because
// QApplication keeps referring to them for its whole life. An application that is already running
// is reused, since Qt allows one per process, and a platform already set in the environment wins
// over offscreen.
QApplication& recentMenuApp() {
  static int argc = 1;
  static char name[] = "app_recent_menu_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

void BM_OpenRecentRebuildOf20(benchmark::State& state) {
  recentMenuApp();
  // Static, like the flag below: the library may call this function several times while it settles
  // the iteration count, and the files and list are made on the first call only.
  static BenchTempFolder tmp("vxm-bench-recent-menu");
  const std::filesystem::path root(tmp.path());
  // The shared store lives under this folder (set before its first use).
  static bool made = [&] {
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    vsync::VXMRecentFiles& store = vsync::VXMRecentFiles::shared();
    for (int i = 0; i < 20; ++i) {
      // The 20 paths all differ, though names repeat across folders: 0 and 10 both give "plan
      // 0.pdf", in "Folder 0" and "Folder 1".
      const auto file = root / ("Folder " + std::to_string(i % 3)) / ("plan " + std::to_string(i % 10) + ".pdf");
      std::filesystem::create_directories(file.parent_path());
      // The temporary stream closes at the end of this statement, so the file is complete on disk
      // before it is recorded.
      std::ofstream(file, std::ios::binary)
          << "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj "
             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
      store.recordHere(file.string(), "open");
    }
    // The deadline keeps a picture that never finishes from hanging the run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (store.picturesInFlight() > 0 && std::chrono::steady_clock::now() < until) {
      platform::MainQueue::shared().advance(0.1);
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return store.items().size() == 20;
  }();
  if (!made) {
    state.SkipWithError("the list was not made");
    return;
  }
  QMenu menu;
  VXMRecentFilesMenu::shared().rebuildMenu(&menu);  // draws the pictures once
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    VXMRecentFilesMenu::shared().rebuildMenu(&menu);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // No event loop runs here, so objects left to deleteLater would pile up from pass to pass.
    // This falls outside the counter's total but inside the library's own time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Seconds to mean milliseconds: 0.5 s over 200 passes gives 2.5.
  state.counters["rebuild_ms"] = total / double(state.iterations()) * 1000;
}
BENCHMARK(BM_OpenRecentRebuildOf20)->Unit(benchmark::kMicrosecond);

}  // namespace
