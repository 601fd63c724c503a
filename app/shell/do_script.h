// DoScript: one script text (or the path of a script file) run against the
// front document, answered with one text: the script's value or output, "OK",
// a JSON reply, or a text that begins with "ERROR: ". A JSON object with a
// non-empty "cmd" goes to the JSON command dispatcher (json_commands.h);
// every other text runs as a JSX script through the document's engine, as
// one undo step. The outside-control bus (outside_control_bus.h) carries it.
//
// A run gets at most timeoutSeconds (30 s): the script runner's watchdog stops
// a JSX run at that limit and rolls it back whole, so the time-out text means
// nothing changed; a main-queue timer answers a run that never completes.
// The first of the answer and the time-out wins; the other is dropped.
// Main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/core/engine_values.h"

class VXMDocManager;

struct VXMDoScriptEnvironment {
  // Outside control switched on ("VXMMCPExternalControl").
  std::function<bool()> externalControl;
  // The front document's controller (its windows made and shown), null when
  // no document is open.
  std::function<std::shared_ptr<VXMDocManager>()> activeDocument;
  double timeoutSeconds = 30;
  // The home folder a leading "~" of a file path stands for (empty: $HOME).
  std::string home;
};

// A regular file's bytes (never a folder, FIFO or device), at most maxBytes;
// none with the system's reason in *reason otherwise.
std::optional<std::string> vxmReadRegularFile(const std::string& path, size_t maxBytes, std::string* reason);

// The process's environment: the settings' switch and the document
// controller's front document.
VXMDoScriptEnvironment vxmStandardDoScriptEnvironment();

// Lets every script run list the document controller's open documents
// (drawings and PDFs, in window order) as `app.documents`.
void vxmInstallOpenDocumentsForScripts();

class VXMDoScriptCommand {
 public:
  // Runs the command; done is called exactly once (at once for the answers
  // that need no run).
  static void perform(const std::string& script, const std::string& file, const VXMDoScriptEnvironment& environment,
                      std::function<void(std::string)> done);

  // The request object when the text is a JSON command, else none.
  static std::optional<nlohmann::json> jsonCommand(const std::string& text);
  // The answer of a finished JSX run.
  static std::string resultText(const VXMScriptResult& result);
  // The script text of the arguments; a failure's message (without
  // "ERROR: ") in *error.
  static std::optional<std::string> scriptText(const std::string& script, const std::string& file,
                                               const std::string& home, std::string* error);
};
