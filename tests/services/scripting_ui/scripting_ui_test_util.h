// What the scripting windows' tests share: the offscreen application (the
// document controller's, with private XDG folders), a private Scripts folder
// beside the shipped demo scripts, an engine that answers runs from the test,
// a pump for the main queue and the event loop, and an alert answerer that
// records each alert and presses a button by its title.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engines/core/engine_defaults.h"
#include "platform/core/main_queue.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/ui/script_console_window.h"
#include "tests/app/controller/controller_test_util.h"

namespace scriptui {

namespace fs = std::filesystem;

inline const fs::path kResources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources");
inline const fs::path kDemo = kResources / "plimbard/jsadd/illustrator/demo";

inline void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the main queue and the event loop until the condition holds (20 s at most).
inline bool pump(const std::function<bool()>& until) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!until()) {
    if (std::chrono::steady_clock::now() > end) return false;
    platform::MainQueue::shared().drain();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void settle() {
  for (int i = 0; i < 4; ++i) {
    ctltest::drain();
    QApplication::processEvents();
  }
}

// A folder of its own under /tmp with an empty Scripts folder.
struct Folder {
  fs::path path;
  Folder() {
    ctltest::app();
    // The application's own settings folder exists, as after a first launch.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      if (const char* dir = std::getenv(var)) fs::create_directories(fs::path(dir) / "vxm");
    char tmpl[] = "/tmp/vxm-scriptui-XXXXXX";
    path = mkdtemp(tmpl);
    fs::create_directories(path / "Scripts");
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path scripts() const { return path / "Scripts"; }
};

// An engine whose runs answer `result` and record the source they were given.
struct AnsweringEngine : VXMEngineDefaults {
  VXMScriptResult result{true, "", std::nullopt, std::nullopt};
  std::vector<std::string> sources;
  void js_run_jsx_a(const std::string& source, VXMCompletion<VXMScriptResult> done) override {
    sources.push_back(source);
    done(VXMResult<VXMScriptResult>(result));
  }
};

// Records every alert (text, informative text, button titles in order) and
// presses the button whose title is next in `presses` (none: the first).
struct Alerts {
  struct Seen {
    std::string text, informative;
    std::vector<std::string> buttons;
  };
  std::vector<Seen> seen;
  std::vector<std::string> presses;
  Alerts() {
    vxm::scripting::setScriptConsoleAlertAnswer([this](QMessageBox& box) -> QAbstractButton* {
      Seen s{box.text().toStdString(), box.informativeText().toStdString(), {}};
      for (QAbstractButton* b : box.buttons()) s.buttons.push_back(b->text().toStdString());
      seen.push_back(s);
      const std::string want = presses.empty() ? std::string() : presses.front();
      if (!presses.empty()) presses.erase(presses.begin());
      for (QAbstractButton* b : box.buttons())
        if (b->text().toStdString() == want) return b;
      return box.buttons().isEmpty() ? nullptr : box.buttons().front();
    });
  }
  ~Alerts() { vxm::scripting::setScriptConsoleAlertAnswer({}); }
};

}  // namespace scriptui
