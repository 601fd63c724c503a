// The application's end of sync, in one run:
// - the page-1 thumbnail (long side 320) of a 100-page vector PDF, from its
//   file to the synchroniser, against `mutool draw -w 320` of page 1 of the
//   same file (the goal: within 1.5x);
// - a refresh of the published state over 1,000 synced documents (the goal:
//   under 10 ms);
// - the Cloud Documents window over 2,000 documents with their pictures,
//   offscreen: shown, scrolled from the top to the end and back a screen at a
//   time, and redrawn through a burst of a hundred published changes (downloads'
//   progress, errors, the list): the main thread's longest turn, measured as
//   the largest gap between two ticks of a 1 ms timer, and the resident memory
//   the window adds (goals: under 100 ms, at most 50 MB).
// Counters: our seconds, the tool's, their ratio; the refresh's milliseconds;
// the window's longest turn (ms) and added memory (MB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/sync/sync_bench_util.h"
#include "bench/temp_folder.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/pdf_document.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

double appSideSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 100 pages of 40 vector paths each.
std::string appSidePdf() {
  auto doc = gfx::PdfDocument::Make();
  for (int p = 0; p < 100; ++p) {
    gfx::Canvas* c = doc->beginPage(612, 792);
    for (int i = 0; i < 40; ++i) {
      gfx::Path path;
      path.moveTo(30 + 13 * i, 60 + 3 * p);
      path.cubicTo(90 + 11 * i, 700, 300, 40 + 17 * i, 580 - 9 * i, 760 - 5 * p);
      path.lineTo(40 + 7 * i, 400);
      path.close();
      c->drawPath(path, gfx::Paint(0xFF000000u | uint32_t(0x010307 * (i + p))));
    }
    doc->endPage();
  }
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

std::shared_ptr<vsync::QuendrixDocumentSync> appSideSync(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "Quirnel");
  std::filesystem::create_directories(root / "data");
  vsync::QuendrixDocumentSync::Options o;
  o.appKey = "bench";
  o.storeURL = root / "data" / "Quirnel.sqlite";
  o.documentsDirectory = root / "Quirnel";
  o.deviceName = "Bench";
  return vsync::QuendrixDocumentSync::make(o);
}

void BM_PageOneThumbnailVsMutool(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-sync-thumb");
  const std::filesystem::path root(tmp.path());
  static std::shared_ptr<vsync::QuendrixDocumentSync> sync = appSideSync(root);
  const std::filesystem::path file = root / "Quirnel" / "Hundred.pdf";
  static vsync::UUID id = [&] {
    std::ofstream(file, std::ios::binary) << appSidePdf();
    return sync->enrol(file);
  }();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    VXMQuendrixSync::makeThumbnail({nullptr, file}, "Hundred.pdf", id, sync);
    ours += appSideSince(start);
    start = std::chrono::steady_clock::now();
    platform::RunOptions run;
    run.argv = {"mutool", "draw", "-w", "320", "-o", (root / "mutool.png").string(), file.string(), "1"};
    const platform::RunResult r = platform::run_program(run);
    theirs += appSideSince(start);
    if (!r.ok()) {
      state.SkipWithError("mutool draw did not run");
      return;
    }
  }
  if (!sync->document(id) || !sync->document(id)->thumbnailURL) state.SkipWithError("no thumbnail was set");
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["mutool_s"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_PageOneThumbnailVsMutool)->Unit(benchmark::kMillisecond)->Iterations(10);

// The application's sync, without a cloud, over the folders in `root`, once
// its start (which goes on on the main queue after its opening) has ended.
VXMQuendrixSync& appSideStarted(const std::filesystem::path& root) {
  VXMQuendrixSync::Environment env;
  env.documentsFolder = [root] { return std::optional<std::filesystem::path>(root / "Documents"); };
  env.dataFolder = [root] { return std::optional<std::filesystem::path>(root / "data"); };
  VXMQuendrixSync::resetShared(env);
  VXMQuendrixSync& app = VXMQuendrixSync::shared();
  app.startIfNeeded();
  while (app.isStarting()) {
    platform::MainQueue::shared().drain();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return app;
}

void BM_RefreshOf1000SyncedDocuments(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-sync-refresh");
  const std::filesystem::path root(tmp.path());
  // Made once: the benchmark library runs this function more than once.
  static bool made = [&] {
    VXMQuendrixSync& app = appSideStarted(root);
    std::shared_ptr<vsync::QuendrixDocumentSync> sync = app.sync();
    if (!sync) return false;
    sync->onWork([&] {
          for (int i = 0; i < 1000; ++i) {
            const std::string name = "Doc " + std::to_string(i) + ".pdf";
            std::ofstream(root / "Documents" / "Quirnel" / name, std::ios::binary) << "%PDF-1.4\n" << i;
            vsync::QuendrixDocumentStore::DocumentRow r;
            r.docID = vsync::UUID::random();
            r.relativePath = name;
            r.name = name;
            r.contentType = "com.adobe.pdf";
            r.byteSize = 12;
            r.modifiedAt = cloud::Date{1.7e9 + i};
            r.remoteDeviceID = i % 3 ? "device-" + std::to_string(i % 7) : "";
            r.remoteDeviceName = i % 3 ? "Computer " + std::to_string(i % 7) : "";
            r.enrolled = true;
            sync->store().upsert(r);
          }
        })
        .get();
    VXMQuendrixSync::shared().refresh();  // the first one starts the thumbnails' attempts
    return true;
  }();
  VXMQuendrixSync& app = VXMQuendrixSync::shared();
  if (!made || !app.sync()) {
    state.SkipWithError("sync did not start");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    app.refresh();
    total += appSideSince(start);
  }
  if (app.documents().size() != 1000)
    state.SkipWithError(("listed " + std::to_string(app.documents().size()) + " of 1000 documents").c_str());
  state.counters["refresh_ms"] = total / double(state.iterations()) * 1000;
}
BENCHMARK(BM_RefreshOf1000SyncedDocuments)->Unit(benchmark::kMillisecond);

void BM_CloudDocumentsWindowOf2000Documents(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "sync_app_side_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  static BenchTempFolder tmp("vxm-bench-sync-window");
  const std::filesystem::path root(tmp.path());
  VXMQuendrixSync& app = appSideStarted(root);
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = app.sync();
  if (!sync) {
    state.SkipWithError("sync did not start");
    return;
  }
  // Page-1 pictures as the synchroniser keeps them (320 pixels long).
  QImage picture(320, 240, QImage::Format_ARGB32);
  picture.fill(0xff3366aa);
  std::vector<vsync::UUID> ids;
  sync->onWork([&] {
        for (int i = 0; i < 2000; ++i) {
          vsync::QuendrixDocumentStore::DocumentRow r;
          r.docID = vsync::UUID::random();
          r.relativePath = "Document " + std::to_string(i) + ".pdf";
          r.name = "Document " + std::to_string(i);
          r.contentType = "com.adobe.pdf";
          r.byteSize = 100000 + i;
          r.modifiedAt = cloud::Date{1.7e9 - i};
          r.remoteDeviceID = i % 3 ? "device-" + std::to_string(i % 7) : "";
          r.remoteDeviceName = i % 3 ? "Computer " + std::to_string(i % 7) : "";
          r.bytesState = i % 2 ? vsync::QuendrixDocumentStore::BytesState::cloudOnly
                               : vsync::QuendrixDocumentStore::BytesState::local;
          r.enrolled = true;
          sync->store().upsert(r);
          std::filesystem::create_directories(sync->thumbnailPath(r.docID).parent_path());
          picture.save(QString::fromStdString(sync->thumbnailPath(r.docID).string()), "PNG");
          ids.push_back(r.docID);
        }
      })
      .get();
  app.refresh();
  // The main thread's longest turn: the largest gap between two ticks.
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  // (As the event loop turns: the rows a redraw let go are deleted too.)
  auto turn = [](int times) {
    for (int i = 0; i < times; ++i) {
      platform::MainQueue::shared().drain();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  const double before = syncbench::residentMB();
  double peak = before;
  for (auto _ : state) {
    clock.start();
    last = 0;
    longest = 0;
    tick.start();
    VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
    window.show();
    turn(50);
    QScrollBar* bar = window.findChild<QScrollArea*>()->verticalScrollBar();
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
      bar->setValue(v);
      turn(2);
      peak = std::max(peak, syncbench::residentMB());
    }
    for (int v = bar->maximum(); v >= 0; v -= 20 * bar->pageStep()) {
      bar->setValue(v);
      turn(2);
    }
    for (int i = 0; i < 100; ++i) {
      const vsync::UUID& id = ids[std::size_t(i * 7) % ids.size()];
      if (i % 3 == 0) app.handleChange(vsync::QuendrixDocumentChange::downloadProgress(id, (i % 10) / 10.0));
      else if (i % 3 == 1) app.handleChange(vsync::QuendrixDocumentChange::downloadFailed(id, "No space left on device"));
      else app.refresh();
      turn(1);
    }
    turn(50);
    peak = std::max(peak, syncbench::residentMB());
    tick.stop();
    window.hide();
  }
  state.counters["longest_turn_ms"] = double(longest) / 1e6;
  state.counters["window_added_mb"] = peak - before;
}
BENCHMARK(BM_CloudDocumentsWindowOf2000Documents)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
