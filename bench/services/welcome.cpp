// The welcome and help windows, each figure beside its goal (no other
// program builds these windows, so no peer):
// - the welcome window from present() to its first painted frame, with 20
//   recent files and 10 synced documents, the first showing (the content
//   built) and a later one (goal: under 100 ms);
// - the help page rebuilt from the live menu bar, set as rich text (goal:
//   under 30 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/recents/recent_files.h"
#include "app/shell/recent_files_host.h"
#include "app/shell/splash_window.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "models/vector/skia_model.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/tolvendi/app_info.h"
#include "services/help/help_page.h"
#include "services/welcome/welcome_actions.h"
#include "services/welcome/welcome_content.h"
#include "sync/app/quendrix_sync.h"
#include "sync/app/welcome_sync.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A first painted frame of the watched widget.
class WelcomeBenchPaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

struct WelcomeBenchRig {
  BenchTempFolder folder{"vxm-welcome-bench"};
  std::unique_ptr<VXMMainMenu> menu;
  WelcomeBenchRig() {
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      setenv(var, (folder.path() + "/" + var).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "services_welcome_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    static platform::QtMainQueueDriver driver;
    vxm_set_resource_folder(VXM_BENCH_RESOURCES);
    menu = std::make_unique<VXMMainMenu>();
    VXMMenuBuilder& builder = VXMMenuBuilder::shared();
    VXMMainMenu* m = menu.get();
    builder.mainMenu = [m] { return m->root(); };
    builder.readRenderCompareTools = [] { return false; };
    builder.installMenus();
    vxmInstallRecentFilesHost();
    vxm::welcome::installWelcomeContent();
    vxm::welcome::installSyncedDocuments();  // as the sync's installer does at launch
    VXMSplashWindow::shared().setMenuBar(menu->makeMenuBar(&VXMSplashWindow::shared()));
    // 20 PDFs of one page each; 10 of them also synced documents.
    std::vector<std::string> pdfs;
    for (int i = 0; i < 20; ++i) {
      auto doc = gfx::PdfDocument::Make();
      gfx::Canvas* c = doc->beginPage(300, 200);
      c->drawRect(gfx::Rect::XYWH(20 + i, 20, 100, 60), gfx::Paint(0xFF2040C0u));
      doc->endPage();
      doc->close();
      pdfs.push_back(folder.path() + "/recent-" + std::to_string(i) + ".pdf");
      std::ofstream(pdfs.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(doc->bytes().data()), std::streamsize(doc->bytes().size()));
    }
    syncedReady = syncDocuments(std::vector<std::string>(pdfs.begin(), pdfs.begin() + 10));
    // The recent files last: their pictures are still being made as the
    // window first shows.
    for (const std::string& path : pdfs) vsync::VXMRecentFiles::shared().recordHere(path, "open");
  }
  // The sync over the bench's own folders with the files enrolled, once it
  // lists them all with their page-1 pictures.
  bool syncDocuments(const std::vector<std::string>& files) {
    VXMQuendrixSync::Environment env;
    const fs::path base = folder.path();
    env.documentsFolder = [base] { return std::optional<fs::path>(base / "Documents"); };
    env.dataFolder = [base] { return std::optional<fs::path>(base / "data"); };
    env.cloud = [](const std::string&) { return vsync::SyncCloud{}; };
    env.containerIdentifier = "cloud.bench.welcome";
    env.powerSupplyFolder = base / "power";
    VXMQuendrixSync::resetShared(std::move(env));
    VXMQuendrixSync& sync = VXMQuendrixSync::shared();
    sync.startIfNeeded();
    // The start goes on on the main queue once its opening has ended.
    while (sync.isStarting()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!sync.sync()) return false;
    const fs::path synced = base / "Documents" / "Quirnel";
    fs::create_directories(synced);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const fs::path file = synced / ("Synced " + std::to_string(i) + ".pdf");
      fs::copy_file(files[i], file);
      sync.sync()->enrol(file);
    }
    sync.refresh();
    const auto ready = [&sync, n = files.size()] {
      const auto& docs = sync.documents();
      return docs.size() == n && std::all_of(docs.begin(), docs.end(), [](const vsync::QuendrixDocument& d) {
               return d.thumbnailURL.has_value();
             });
    };
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ready();
  }
  bool syncedReady = false;
  static WelcomeBenchRig& shared() {
    static auto* rig = new WelcomeBenchRig;
    return *rig;
  }
  // present() to the first paint of the content, in milliseconds.
  static double presentToFirstFrame() {
    VXMSplashWindow& window = VXMSplashWindow::shared();
    window.onUserClosed = nullptr;
    window.dismiss("close badge");
    QCoreApplication::processEvents();
    WelcomeBenchPaintWatch watch;
    QElapsedTimer timer;
    timer.start();
    window.present(false);
    window.content()->installEventFilter(&watch);
    while (!watch.painted && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    window.content()->removeEventFilter(&watch);
    return ms;
  }
};

void BM_WelcomeFirstPresentToFirstFrame(benchmark::State& state) {
  WelcomeBenchRig::shared();
  double ms = 0;
  for (auto _ : state) {
    // Built once per process: this is the only first showing the program has.
    static const double first = WelcomeBenchRig::presentToFirstFrame();
    ms = first;
    state.SetIterationTime(ms / 1000);
  }
  state.counters["ms"] = ms;
  state.counters["synced_documents"] = WelcomeBenchRig::shared().syncedReady ? 10 : 0;
  state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_WelcomeFirstPresentToFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WelcomePresentAgainToFirstFrame(benchmark::State& state) {
  WelcomeBenchRig::shared();
  WelcomeBenchRig::presentToFirstFrame();
  for (auto _ : state) state.SetIterationTime(WelcomeBenchRig::presentToFirstFrame() / 1000);
  state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_WelcomePresentAgainToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_HelpPageFromTheLiveMenus(benchmark::State& state) {
  WelcomeBenchRig& rig = WelcomeBenchRig::shared();
  QTextDocument document;
  for (auto _ : state) {
    vxmFillHelpDocument(document, vxmBuildHelpPage(rig.menu->root(), tolvendi::TLBundle::main()));
    benchmark::DoNotOptimize(document.characterCount());
  }
  state.counters["goal_ms"] = 30;
}
BENCHMARK(BM_HelpPageFromTheLiveMenus)->Unit(benchmark::kMillisecond);

}  // namespace
