// The web editor engine on the tests' editor page in an offscreen Qt WebEngine
// page:
// - one small call's round trip once the page is ready (median and 99th
//   percentile, goal under 1 ms and 5 ms);
// - 256 calls parked before readiness, answered after the document-ready step
//   (goal: all within 100 ms);
// - a 5 MB drawing sent with js_set_svgstring and read back, beside a bare
//   evaluation of the same bytes as a string literal (goal: at most twice;
//   the ratio of the means, and the median of each round's ratio).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/webeditor/web_page_port.h"
#include "engines/core/web_engine.h"
#include "engines/web/web_editor_engine.h"
#include "pdfui/vector_import/vector_importer.h"
#include "platform/core/main_queue.h"

namespace {

using web_editor_page_clock = std::chrono::steady_clock;

// Times script calls into a web editor engine whose page runs in Qt WebEngine. Each
// WebEditorPageRig ties an engine to a page through a port and starts loading a local file. Calls
// answer through callbacks, so a benchmark starts one and then pumps Qt's events and the main
// queue until the callback has set a flag or counter. The round-trip and large-drawing runs wait
// for the bridge to be ready first, while the parked run issues its calls before that on purpose.
QApplication& web_editor_page_app() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Stays ahead of the QApplication construction, since Qt WebEngine's global set-up has to
    // precede the application object.
    VXMPDFVectorImporter::prepareWebEngine();
    static int argc = 1;
    static char name[] = "web_editor_page_bench";
    static char* argv[] = {name, nullptr};
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                                                    : new QApplication(argc, argv);
  }();
  return *app;
}

// Tests the condition before the clock, so one that already holds returns true without pumping.
// The limit is in seconds and the timer in milliseconds: the default 30 becomes 30000. False means
// the time ran out.
bool web_editor_page_wait(const std::function<bool()>& done, double seconds = 30) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Drains until nothing is left, so tasks queued by other tasks also run before the next turn
    // of Qt's events.
    while (platform::MainQueue::shared().drain() > 0) {
    }
  }
  return true;
}

struct WebEditorPageRig {
  QWebEngineProfile* profile;
  std::unique_ptr<QWebEnginePage> page;
  std::shared_ptr<VXMWebPagePort> port;
  std::shared_ptr<VXMWebEditorEngine> engine = std::make_shared<VXMWebEditorEngine>();
  int loads = 0;

  explicit WebEditorPageRig(const char* query = nullptr) {
    web_editor_page_app();
    // One profile serves all rigs and belongs to the application, because Qt requires a profile to
    // outlive its pages. The rig's pointer does not own it.
    static QWebEngineProfile* shared = new QWebEngineProfile(QCoreApplication::instance());
    profile = shared;
    page = std::make_unique<QWebEnginePage>(profile);
    port = std::make_shared<VXMWebPagePort>(page.get());
    // Attached before the load starts, so the engine is in place when the page's first messages
    // arrive.
    port->attach(engine);
    // Counts finished loads, failed ones too. With the page as context object, the connection ends
    // when the page is destroyed.
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, page.get(), [this](bool) { ++loads; });
    QUrl url = QUrl::fromLocalFile(QStringLiteral(VXM_WEB_EDITOR_PAGE));
    // The folder comes from the URL without its file name: /a/b/page.html gives /a/b/. The page
    // can then read the files beside it.
    port->setReadAccessFolder(url.adjusted(QUrl::RemoveFilename).toLocalFile());
    if (query) url.setQuery(QString::fromUtf8(query));
    page->load(url);
  }
  // The engine lets go while port and page still exist, and the port goes before the page whose
  // raw pointer it was given.
  ~WebEditorPageRig() {
    engine->detachWebView();
    port.reset();
    page.reset();
  }
  bool ready() { return web_editor_page_wait([&] { return engine->bridge_ready(); }); }
};

double web_editor_page_percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_WebEditorRoundTrip(benchmark::State& state) {
  WebEditorPageRig rig;
  if (!rig.ready()) return state.SkipWithError("the page did not get ready");
  std::vector<double> ms;
  for (auto _ : state) {
    bool answered = false;
    const auto t0 = web_editor_page_clock::now();
    rig.engine->run_editor_jsx("main.js_echo('a')", [&](VXMResult<VXMJSON>) { answered = true; });
    web_editor_page_wait([&] { return answered; });
    // Each sample is kept because percentiles can't be recovered from the mean the library
    // reports.
    ms.push_back(std::chrono::duration<double, std::milli>(web_editor_page_clock::now() - t0).count());
  }
  state.counters["median_ms"] = web_editor_page_percentile(ms, 0.5);
  state.counters["p99_ms"] = web_editor_page_percentile(ms, 0.99);
}
// The fixed count leaves ten samples above the 99th percentile. Real time is used because the page
// runs in another process, whose work this thread's CPU time would miss.
BENCHMARK(BM_WebEditorRoundTrip)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WebEditorParkedReplay(benchmark::State& state) {
  for (auto _ : state) {
    // Calls are parked only before readiness, so every pass needs a new engine and page.
    WebEditorPageRig rig("quiet");  // flags itself loaded, posts no document-ready
    int answered = 0;
    for (int i = 0; i < 256; ++i)
      rig.engine->run_editor_jsx("main.js_echo('" + std::to_string(i) + "')", [&](VXMResult<VXMJSON>) { ++answered; });
    // Waits for the load to finish before the clock starts, which keeps page loading out of the
    // figure.
    web_editor_page_wait([&] { return rig.loads > 0; });
    const auto t0 = web_editor_page_clock::now();
    // Called by hand in place of the message this page doesn't send; it releases the parked calls.
    rig.engine->handleDocReady();
    web_editor_page_wait([&] { return answered == 256; });
    const double seconds = std::chrono::duration<double>(web_editor_page_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    state.counters["all_answered_ms"] = seconds * 1000;
  }
}
// Manual time counts only what SetIterationTime is given, so building the rig and loading the page
// are left out.
BENCHMARK(BM_WebEditorParkedReplay)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// Adds whole rectangles until the size is reached, so the result runs slightly over. Positions
// wrap to stay on the page: shape 800 lands at x 200, y 20, and the furthest edges are 609 of 612
// and 789 of 792.
std::string web_editor_page_drawing(size_t bytes) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"612\" height=\"792\">";
  for (int i = 0; svg.size() < bytes; ++i)
    svg += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i % 600) + "\" y=\"" +
           std::to_string(i % 780) + "\" width=\"10\" height=\"10\" fill=\"#3366cc\"/>\n";
  return svg + "</svg>";
}

void BM_WebEditorLargeDrawing(benchmark::State& state) {
  WebEditorPageRig rig;
  if (!rig.ready()) return state.SkipWithError("the page did not get ready");
  const std::string svg = web_editor_page_drawing(5 << 20);
  double roadMs = 0, bareMs = 0, setMs = 0;
  int rounds = 0;
  std::vector<double> ratios;  // each round's own, against a round the machine's load stalled
  for (auto _ : state) {
    bool done = false;
    auto t0 = web_editor_page_clock::now();
    // The read-back starts inside the callback of the send, so setMs covers the send alone and
    // road covers both, one after the other.
    rig.engine->js_set_svg_string_a(svg, true, [&](VXMResult<void>) {
      setMs += std::chrono::duration<double, std::milli>(web_editor_page_clock::now() - t0).count();
      rig.engine->js_get_svg_string_a([&](VXMResult<VXMOptString> r) {
        done = true;
        // A failed call, a missing string or a different length ends the benchmark with an error.
        if (!r.ok() || !r.value() || r.value()->size() != svg.size()) state.SkipWithError("the drawing came back changed");
      });
    });
    web_editor_page_wait([&] { return done; }, 120);
    const double road = std::chrono::duration<double, std::milli>(web_editor_page_clock::now() - t0).count();
    roadMs += road;
    done = false;
    t0 = web_editor_page_clock::now();
    // Only the length comes back, so the bulk crosses once here. Quoting the drawing is part of
    // the timed span.
    rig.engine->run_editor_jsx("(" + jsQuoted(svg) + ").length", [&](VXMResult<VXMJSON>) { done = true; });
    web_editor_page_wait([&] { return done; }, 120);
    const double bare = std::chrono::duration<double, std::milli>(web_editor_page_clock::now() - t0).count();
    bareMs += bare;
    ratios.push_back(bare > 0 ? road / bare : 0);
    ++rounds;
  }
  state.counters["road_ms"] = roadMs / rounds;
  state.counters["bare_ms"] = bareMs / rounds;
  state.counters["send_ms"] = setMs / rounds;
  // The round count cancels out, so the totals give the ratio of the means.
  state.counters["ratio"] = bareMs > 0 ? roadMs / bareMs : 0;
  // One stalled round hardly moves this: ratios of 1.4, 1.5, 1.5, 1.6 and 6 still give 1.5.
  state.counters["median_ratio"] = web_editor_page_percentile(ratios, 0.5);
}
BENCHMARK(BM_WebEditorLargeDrawing)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
