// VXMSkiaScripting: the host that runs a script against a drawing. The
// application installs the real host at start-up; without one installed a
// drawing engine answers a script run with the refusal result. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/vector/model_values.h"

class VXMSkiaModelCommands;

// What the host reports of one run.
struct VXMSkiaScriptResult {
  bool ok = false;                          // the script ran without error
  std::string output;                       // what it printed
  std::string value;                        // its result as text
  std::optional<std::string> errorMessage;  // why it failed, when the host knows
  bool committed = false;                   // its changes were committed as one undo step
};

// One open document as scripts list it in `app.documents`: the name its window
// shows and, for a drawing, its model (none for a PDF).
struct VXMScriptOpenDocument {
  std::string name;
  const VXMSkiaModelCommands* model = nullptr;
};

class VXMSkiaScripting {
 public:
  virtual ~VXMSkiaScripting() = default;

  // Runs the script on the model's drawing with the selection (node ids);
  // log, when given, receives what the script logs; documentName is what
  // the script reads as the document's name. None when the model has no
  // drawing.
  virtual std::optional<VXMSkiaScriptResult> runJSX(const std::string& script, VXMSkiaModelCommands& model,
                                                    const VXMStrings& selectionNids,
                                                    const std::function<void(const std::string&)>& log,
                                                    const std::string& documentName) = 0;

  // The process's host (none until one is installed); installing null removes it.
  static void install(std::shared_ptr<VXMSkiaScripting> host);
  static std::shared_ptr<VXMSkiaScripting> installed();

  // Who lists the open documents (in window order) for a run; without one a
  // run sees only its own document.
  static void setOpenDocuments(std::function<std::vector<VXMScriptOpenDocument>()> list);
  static std::vector<VXMScriptOpenDocument> openDocuments();
};

// While one exists, the installed host's runs stop at this wall time instead of the
// default (nested limits: the innermost holds). Main thread.
class VXMScriptTimeLimit {
 public:
  explicit VXMScriptTimeLimit(double seconds);
  ~VXMScriptTimeLimit();
  VXMScriptTimeLimit(const VXMScriptTimeLimit&) = delete;
  VXMScriptTimeLimit& operator=(const VXMScriptTimeLimit&) = delete;
  // The limit in force, none outside every scope.
  static std::optional<double> current();

 private:
  std::optional<double> previous_;
};
