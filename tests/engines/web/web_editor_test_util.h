// A recording web-view port, a recording host and the log lines, for the web
// editor engine's tests on the test clock.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/reporting.h"
#include "engines/web/web_editor_engine.h"
#include "engines/web/web_editor_messages.h"
#include "platform/core/main_queue.h"

namespace webeditortest {

// Answers each evaluation in a later main-queue turn with what `answer`
// gives (null by default), as a web view does.
class FakeWebView : public VXMWebViewPort {
 public:
  std::vector<std::string> scripts;  // evaluated, in order
  std::vector<std::string> loads;    // "reload" or "file <url> <folder>"
  std::string page_url = "qrc:/editor/index.html";
  bool loading = false;
  bool detached = false;
  std::function<std::pair<VXMJSON, std::exception_ptr>(const std::string&)> answer;

  void evaluate(const std::string& script, EvalDone done) override {
    scripts.push_back(script);
    auto reply = answer ? answer(script) : std::make_pair(VXMJSON(), std::exception_ptr());
    platform::MainQueue::shared().post([done = std::move(done), reply] { done(reply.first, reply.second); });
  }
  void reload() override { loads.push_back("reload"); }
  void loadFile(const std::string& url, const std::string& folder) override {
    loads.push_back("file " + url + " " + folder);
  }
  std::string url() const override { return page_url; }
  bool isLoading() const override { return loading; }
  void stopLoading() override { loading = false; }
  void detach() override { detached = true; }

  // The scripts that are not the readiness probe.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& s : scripts)
      if (s != kVXMWebReadinessScript) out.push_back(s);
    return out;
  }
};

// Runs every main-queue turn that is due.
inline void drain() {
  while (platform::MainQueue::shared().drain() > 0) {
  }
}
// Moves the test clock and runs what became due.
inline void advance(double seconds) {
  platform::MainQueue::shared().advance(seconds);
  drain();
}

// The log file's lines while it lives, "[tag] message".
class LogLines {
 public:
  std::vector<std::string> lines;
  LogLines() {
    vxm_set_log_file_writer([this](std::string_view tag, std::string_view message) {
      lines.push_back("[" + std::string(tag) + "] " + std::string(message));
    });
  }
  ~LogLines() { vxm_set_log_file_writer(nullptr); }
  bool has(std::string_view text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

inline bool isNoWebView(const std::exception_ptr& e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const VXMNoWebViewError&) {
    return true;
  } catch (...) {
    return false;
  }
}

inline std::string messageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
}

// An engine on a fake web view, shared-owned as its creator holds it.
struct Rig {
  // Outcomes recorded by record(); they outlive the turns drained at the end.
  std::vector<std::string> out, other;
  std::shared_ptr<FakeWebView> web = std::make_shared<FakeWebView>();
  std::shared_ptr<VXMWebEditorEngine> engine = std::make_shared<VXMWebEditorEngine>();
  Rig() { engine->wk_view = web; }
  ~Rig() {
    engine.reset();
    drain();
    platform::MainQueue::shared().advance(1000);  // let every armed watchdog go
    drain();
  }

  // Evaluates and records the outcome: "value <json>" or "error <text>".
  std::function<void(VXMResult<VXMJSON>)> record(std::vector<std::string>& into) {
    return [&into](VXMResult<VXMJSON> r) {
      into.push_back(r.ok() ? "value " + r.value().dump() : (isNoWebView(r.error()) ? "no_webview" : "error " + messageOf(r.error())));
    };
  }
};

}  // namespace webeditortest
