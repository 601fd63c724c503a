// The JSX runner: one script run against one scene in a fresh QJSEngine,
// with the scene object model of scene/script/, the runner scripts among the
// application's resources and one transaction ("Run script") for the whole
// run. Plain types only: callers need no Qt header.
//
// A run is bounded: a watchdog stops it at its time limit (time spent in a
// host dialog does not count) or when the process's resident memory has
// grown by more than its budget; a stopped run is rolled back whole and
// leaves no history entry. A run refuses to start while the scene has an
// open transaction (a script dialog turns the event loop, so a second run
// could otherwise nest).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

class Scene;

struct DialogRequest {
  int32_t kind = 0;  // 0 alert, 1 confirm, 2 prompt
  std::string message;
  std::string defaultText;
};

struct DialogResponse {
  bool ok = false;
  bool hasText = false;
  std::string text;
};

using DialogHandler = std::function<DialogResponse(const DialogRequest&)>;

struct JsxResult {
  bool ok = false;
  std::string value;
  std::string output;
  std::string error;
  bool committed = false;
  int32_t changes = 0;
  std::string label = "Run script";
};

struct JsxLimits {
  double seconds = 30;                         // wall time, dialogs excluded
  uint64_t memoryBytes = uint64_t(1) << 30;    // growth of resident memory
};

// What a run knows of the document beyond its scene: the name scripts read
// as `app.activeDocument.name` (its file's name, "Untitled" for one never
// saved).
struct JsxDocument {
  std::string name;
  // Every open document's name in window order (`app.documents`) and where
  // this run's document stands among them; empty: only this one.
  std::vector<std::string> open;
  size_t self = 0;
};

// Texts of the runner's own refusals.
inline constexpr std::string_view kJsxAlreadyRunning = "a script is already running";
inline constexpr std::string_view kJsxMemoryStop = "script stopped: memory limit reached.";

// Replaces the folder of the runner scripts (ending in "/") and the shim's path.
void set_asset_root(std::string illustrator_folder, std::string shim_path);
// Replaces the handler of script alerts, confirmations and prompts (empty: none).
void set_dialog_handler(DialogHandler handler);

// Runs one script; never throws. Call on the thread that owns the scene.
JsxResult run_jsx(std::string_view source, Scene& scene, std::function<void(const std::string&)> log,
                  std::vector<uint64_t> selection, std::string_view current_layer, const JsxLimits& limits = {},
                  const JsxDocument& document = {});

}  // namespace svgscene
