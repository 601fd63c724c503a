// The scripts palette model: the script library (list, selection, output)
// plus the run of the selected script on the active document. A run reads
// the script, asks for its declared parameters through the parameters
// dialog (when there is a document window; else the defaults), appends the
// arguments line and awaits the document's engine (its PDF engine when it
// has one, else its drawing engine); the engine's answer becomes one report
// in `output`. `busy` is true from the start of a run until its report is
// written; while it is, Run presses change nothing. Main thread only.
//
// The document controller lives in app/, which links this library, so its
// engine and the dialog are reached through hooks the application installs
// (services/scripting/ui/); without them a run reports "No active document." and
// parameters take their defaults.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/core/engine_result.h"
#include "engines/core/engine_values.h"
#include "services/scripting/script_library.h"
#include "services/scripting/script_params.h"

class VXMDocManager;
class VXMEditorEngine;

// The file's text, or none when it cannot be read or is not UTF-8.
std::optional<std::string> readScriptText(const std::filesystem::path& file);

// The Script Parameters dialog as the model reaches it. present answers false
// when the document has no window (the model then runs with the defaults at
// once); otherwise the dialog calls onRun with the entered values, or never
// when cancelled.
class VXMScriptParamsPresenter {
 public:
  virtual ~VXMScriptParamsPresenter() = default;
  virtual bool present(const std::string& title, const std::vector<VXMScriptParam>& params, VXMDocManager* doc,
                       std::function<void(std::vector<std::string>)> onRun) = 0;
};

class VXMScriptsVM : public VXMScriptLibrary {
 public:
  VXMScriptsVM(std::optional<std::filesystem::path> demo, std::optional<std::filesystem::path> user);
  // The application's model over the standard folders, created (and
  // reloaded) on first use.
  static VXMScriptsVM& shared();

  bool busy = false;
  // Called after a run changed `selection`, `output` or `busy`.
  std::function<void()> onChanged;

  // The engine that runs a document's scripts (installed by the application).
  std::function<std::shared_ptr<VXMEditorEngine>(VXMDocManager*)> engineOfDocument;
  // The parameters dialog (none: the defaults, as without a window).
  std::shared_ptr<VXMScriptParamsPresenter> paramsPresenter;

  // The palette's Run: selects the script, then asks for its parameters (if
  // it declares any) and runs it.
  void requestRun(const VXMScript& script, VXMDocManager* doc);
  // Runs the script (none: the selected one) with the entered values.
  void run(VXMDocManager* doc, const std::optional<VXMScript>& script, const std::vector<VXMScriptParam>& params,
           const std::vector<std::string>& values);
  // The source with the arguments line (when there are parameters and
  // values), run by the engine.
  static void runScriptSource(const std::string& source, const std::vector<VXMScriptParam>& params,
                              const std::vector<std::string>& values, VXMEditorEngine& engine,
                              VXMCompletion<VXMScriptResult> done);
  void presentParamsDialog(const std::string& title, const std::vector<VXMScriptParam>& params, VXMDocManager* doc,
                           std::function<void(std::vector<std::string>)> onRun);

  // The report of a finished run: the printed text, then "❌ " + the error or
  // "✓ Done.", on a line of its own after printed text. A failure that gives
  // no error and printed nothing reports "❌ The script failed.".
  static std::string report(const VXMScriptResult& result);

 private:
  void changed();
  // Alive while the model is; callbacks hold it weakly.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
