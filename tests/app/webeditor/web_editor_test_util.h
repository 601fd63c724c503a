// The web editor's Qt tests: one offscreen application with the web engine
// prepared before it, one off-the-record profile, the tests' editor page, and
// bounded waits that run both Qt's loop and the main queue (whose clock is
// the test clock: the ready gate's watchdog moves only when a test advances it).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/webeditor/web_page_port.h"
#include "engines/core/reporting.h"
#include "engines/web/web_editor_engine.h"
#include "engines/web/web_editor_messages.h"
#include "pdfui/vector_import/vector_importer.h"
#include "platform/core/main_queue.h"
#include "tests/support/scratch_folder.h"

namespace webqt {

inline QApplication& app() {
  static QApplication* instance = [] {
    const std::string dir = vxmtest::scratchFolder("vxm-webeditor-test-");
    const std::string base = dir.empty() ? "/tmp" : dir;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      setenv(var, (base + "/" + var).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    VXMPDFVectorImporter::prepareWebEngine();
    static int argc = 1;
    static char name[] = "app_webeditor_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);  // never destroyed
  }();
  return *instance;
}

struct AppEnvironment : ::testing::Environment {
  void SetUp() override { app(); }
};
inline ::testing::Environment* const appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// The one profile of the program: off the record, nothing kept on disk.
inline QWebEngineProfile* profile() {
  static QWebEngineProfile* p = new QWebEngineProfile(QCoreApplication::instance());
  return p;
}

inline QUrl pageUrl(const char* query = nullptr) {
  QUrl url = QUrl::fromLocalFile(QStringLiteral(VXM_WEB_EDITOR_PAGE));
  if (query) url.setQuery(QString::fromUtf8(query));
  return url;
}

// Runs Qt's loop and the main queue until `done` holds or `seconds` of real
// time passed; answers whether it holds.
inline bool waitFor(const std::function<bool()>& done, double seconds = 20) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (platform::MainQueue::shared().drain() > 0) {
    }
  }
  return true;
}

inline void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  waitFor([&] { return timer.elapsed() > ms; }, ms / 1000.0 + 1);
}

// A page, its port and an engine attached to it (the page not yet loaded).
struct LivePage {
  std::unique_ptr<QWebEnginePage> page{new QWebEnginePage(profile())};
  std::shared_ptr<VXMWebPagePort> port = std::make_shared<VXMWebPagePort>(page.get());
  std::shared_ptr<VXMWebEditorEngine> engine = std::make_shared<VXMWebEditorEngine>();
  int loads_finished = 0;

  LivePage() {
    port->attach(engine);
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, page.get(), [this](bool) { ++loads_finished; });
  }
  ~LivePage() {
    engine->detachWebView();
    engine.reset();
    port.reset();
    page.reset();
    settle(50);
  }
  void load(const QUrl& url) {
    port->setReadAccessFolder(QUrl::fromLocalFile(QStringLiteral(VXM_WEB_EDITOR_PAGE)).adjusted(QUrl::RemoveFilename).toLocalFile());
    page->load(url);
  }

  // Evaluates and waits for the answer: "value <json>", "no_webview" or "error <text>".
  std::string eval(const std::string& script, double seconds = 20) {
    std::string out;
    engine->run_editor_jsx(script, [&](VXMResult<VXMJSON> r) { out = describe(r); });
    waitFor([&] { return !out.empty(); }, seconds);
    return out.empty() ? "timeout" : out;
  }

  static std::string describe(const VXMResult<VXMJSON>& r) {
    if (r.ok()) return "value " + r.value().dump();
    try {
      std::rethrow_exception(r.error());
    } catch (const VXMNoWebViewError&) {
      return "no_webview";
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  }
};

// The log file's lines while it lives.
struct LogLines {
  std::vector<std::string> lines;
  LogLines() {
    vxm_set_log_file_writer([this](std::string_view tag, std::string_view m) {
      lines.push_back("[" + std::string(tag) + "] " + std::string(m));
    });
  }
  ~LogLines() { vxm_set_log_file_writer(nullptr); }
  bool has(std::string_view part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace webqt
