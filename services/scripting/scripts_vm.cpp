/*
 * Takes a script from the Run press to its report. requestRun reads the file for parameters and
 * may open the dialog; run then finds the engine, reads the file again, sets busy and posts the
 * work to the main queue, and the engine's completion writes the report and clears busy. Callbacks
 * that can arrive late test a weak reference to life_ before they touch the model.
 */
#include "services/scripting/scripts_vm.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <fstream>
#include <iterator>

#include "engines/core/editor_engine.h"
#include "engines/core/reporting.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"

namespace {

// Rethrowing is how the message is got out of an exception_ptr. A null pointer, or an exception
// not derived from std::exception, ends at the fixed text.
std::string describe(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

std::optional<std::string> readScriptText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion to QString is what makes Qt decode, so the error flag means nothing before it.
  // The decoded text is dropped and the original bytes are returned.
  QString ignored = decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (decode.hasError()) return std::nullopt;
  return bytes;
}

VXMScriptsVM::VXMScriptsVM(std::optional<std::filesystem::path> demo, std::optional<std::filesystem::path> user)
    : VXMScriptLibrary(std::move(demo), std::move(user)) {}

VXMScriptsVM& VXMScriptsVM::shared() {
  // Created once and never deleted, so no destructor runs at exit. The temporary library serves
  // only to supply the two folders.
  static VXMScriptsVM* model = [] {
    const VXMScriptLibrary standard = VXMScriptLibrary::standard(vxm_resource_folder());
    auto* m = new VXMScriptsVM(standard.demoScriptsFolder(), standard.userScriptsFolder());
    m->reload();
    return m;
  }();
  return *model;
}

void VXMScriptsVM::changed() {
  if (onChanged) onChanged();
}

void VXMScriptsVM::presentParamsDialog(const std::string& title, const std::vector<VXMScriptParam>& params,
                                       VXMDocManager* doc, std::function<void(std::vector<std::string>)> onRun) {
  // onRun is passed as a copy because it is still needed below when present answers false.
  if (paramsPresenter && paramsPresenter->present(title, params, doc, onRun)) return;
  std::vector<std::string> defaults;
  defaults.reserve(params.size());
  for (const VXMScriptParam& p : params) defaults.push_back(p.defaultValue);
  onRun(std::move(defaults));
}

void VXMScriptsVM::requestRun(const VXMScript& script, VXMDocManager* doc) {
  if (busy) return;
  selection = script.url;
  changed();
  std::optional<std::string> source;
  if (doc) source = readScriptText(script.url);
  std::vector<VXMScriptParam> params;
  if (source) params = parseScriptParams(*source);
  // A missing document or an unreadable file also lands here with no parameters; run then reports
  // the reason.
  if (params.empty()) return run(doc, script, {}, {});
  std::weak_ptr<int> alive = life_;
  // busy is still false while the dialog is open, so a cancelled dialog leaves nothing to undo.
  // run tests busy again, since another run may have started meanwhile.
  presentParamsDialog(script.displayName(), params, doc,
                      [this, alive, doc, script, params](std::vector<std::string> values) {
                        if (alive.expired()) return;
                        run(doc, script, params, values);
                      });
}

void VXMScriptsVM::run(VXMDocManager* doc, const std::optional<VXMScript>& given,
                       const std::vector<VXMScriptParam>& params, const std::vector<std::string>& values) {
  if (busy) return;
  const std::optional<VXMScript> script = given ? given : selectedScript();
  if (!script) return;
  std::shared_ptr<VXMEditorEngine> engine;
  if (doc && engineOfDocument) engine = engineOfDocument(doc);
  if (!engine) {
    output = "No active document.";
    return changed();
  }
  // Read anew, so edits saved while the dialog was open are what runs.
  const std::optional<std::string> source = readScriptText(script->url);
  if (!source) {
    output = "Could not read " + script->url.filename().string() + ".";
    return changed();
  }
  // Set before posting, so that a second press is refused even before the queued work begins.
  busy = true;
  output = "Running " + script->displayName() + "\u2026";
  vxmDebugLog("script", "run \"" + script->displayName() + "\"");
  changed();
  std::weak_ptr<int> alive = life_;
  // The captured engine pointer keeps the engine alive until the queued work has run, even if the
  // document lets go of it.
  platform::MainQueue::shared().post([this, alive, engine, source = *source, params, values] {
    if (alive.expired()) return;
    runScriptSource(source, params, values, *engine, [this, alive](VXMResult<VXMScriptResult> r) {
      if (alive.expired()) return;
      output = r.ok() ? report(r.value()) : "\u274c " + describe(r.error());
      // Cleared before changed(), so that listeners see the finished state and may start the next
      // run.
      busy = false;
      changed();
    });
  });
}

void VXMScriptsVM::runScriptSource(const std::string& source, const std::vector<VXMScriptParam>& params,
                                   const std::vector<std::string>& values, VXMEditorEngine& engine,
                                   VXMCompletion<VXMScriptResult> done) {
  const std::string text = !params.empty() && !values.empty() ? applyArguments(source, params, values) : source;
  engine.js_run_jsx_a(text, std::move(done));
}

// An error wins over ok, and an empty error counts as none. Output "a" with error "x" gives "a",
// then "❌ x" on the next line; a failure with output "a" and no error gives just "a".
std::string VXMScriptsVM::report(const VXMScriptResult& result) {
  const std::string separator = result.output.empty() ? "" : "\n";
  std::string text;
  if (result.error && !result.error->empty())
    text = result.output + separator + "\u274c " + *result.error;
  else if (result.ok)
    text = result.output + separator + "\u2713 Done.";
  else
    text = result.output;
  if (!text.empty()) return text;
  // Only a success may say it is done.
  return result.ok ? "\u2713 Done." : "\u274c The script failed.";
}
