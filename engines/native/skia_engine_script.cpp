// Script run on a drawing: the installed scripting host runs the script on
// the model with the selection; the outcome is logged, a committed run is
// followed by the sync step before the result is answered, and the host's
// report becomes the interface's result. Without a drawing, a host or a
// report the script goes to the attached web editor engine, else the answer
// is the refusal ("no webview").
#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"
#include "engines/native/skia_scripting.h"

namespace {

std::shared_ptr<VXMSkiaScripting>& installedHost() {
  static std::shared_ptr<VXMSkiaScripting> host;
  return host;
}

VXMScriptResult refusal() { return VXMScriptResult{false, "", std::string("no webview"), std::nullopt}; }

}  // namespace

void VXMSkiaScripting::install(std::shared_ptr<VXMSkiaScripting> host) { installedHost() = std::move(host); }

std::shared_ptr<VXMSkiaScripting> VXMSkiaScripting::installed() { return installedHost(); }

namespace {
std::function<std::vector<VXMScriptOpenDocument>()>& openDocumentsList() {
  static std::function<std::vector<VXMScriptOpenDocument>()> list;
  return list;
}
}  // namespace

void VXMSkiaScripting::setOpenDocuments(std::function<std::vector<VXMScriptOpenDocument>()> list) {
  openDocumentsList() = std::move(list);
}

std::vector<VXMScriptOpenDocument> VXMSkiaScripting::openDocuments() {
  return openDocumentsList() ? openDocumentsList()() : std::vector<VXMScriptOpenDocument>{};
}

namespace {
std::optional<double>& skiaScriptingTimeLimit() {
  static std::optional<double> seconds;
  return seconds;
}
}  // namespace

VXMScriptTimeLimit::VXMScriptTimeLimit(double seconds) : previous_(skiaScriptingTimeLimit()) {
  skiaScriptingTimeLimit() = seconds;
}
VXMScriptTimeLimit::~VXMScriptTimeLimit() { skiaScriptingTimeLimit() = previous_; }
std::optional<double> VXMScriptTimeLimit::current() { return skiaScriptingTimeLimit(); }

void VXMSkiaEngine::js_run_jsx_a(const std::string& script, VXMCompletion<VXMScriptResult> done) {
  road<VXMScriptResult>(std::move(done), refusal(), [this, script](VXMCompletion<VXMScriptResult> done) {
    const auto toWeb = [&](VXMCompletion<VXMScriptResult> d) {
      webOwn<VXMScriptResult>(std::move(d), refusal(),
                              [&](VXMEditorJS& web, VXMCompletion<VXMScriptResult> dd) { web.js_run_jsx_a(script, dd); });
    };
    if (!ensureMaster()) return toWeb(std::move(done));
    const std::shared_ptr<VXMSkiaScripting> host = VXMSkiaScripting::installed();
    if (!host) return toWeb(std::move(done));
    const std::optional<VXMSkiaScriptResult> report =
        host->runJSX(script, model(), selectionNids(), nullptr, documentName ? documentName() : std::string());
    if (!report) return toWeb(std::move(done));
    if (report->ok)
      vxmDebugLog("script", std::string("run ok (committed=") + (report->committed ? "yes" : "no") + ")");
    else
      vxmDebugLog("ERROR", "script run failed: " + report->errorMessage.value_or("unknown error"));
    VXMScriptResult result;
    result.ok = report->ok;
    result.output = report->output;
    if (report->errorMessage && !report->errorMessage->empty()) result.error = report->errorMessage;
    if (!report->value.empty()) result.value = report->value;
    if (!report->committed) return vxm_complete(done, std::move(result));
    // The script's step came from outside the engine's own commands.
    resyncFromMaster("commit", [done = std::move(done), result = std::move(result)](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, result);
    });
  });
}
