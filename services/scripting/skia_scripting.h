// The scripting bridge: runs a JSX script on a drawing's scene for the
// native engine. It finds the runner scripts among the application's
// resources, registers the script dialog handler once, converts the
// caller's selection, layer and log into the runner's arguments and answers
// the run as a result value. Class methods only; main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/vector/model_values.h"
#include "services/scripting/jsx_runner.h"

class VXMSkiaModel;

struct VXMSkiaScriptResult {
  bool ok = false;
  std::string output;                       // "" when none (or not valid UTF-8)
  std::string value;                        // "" when none (or not valid UTF-8)
  std::optional<std::string> errorMessage;  // none when the run reported no error
  bool committed = false;
  int64_t changes = 0;
  std::string label = "Run script";
};

using VXMScriptLog = std::function<void(const std::string&)>;

class VXMSkiaScripting {
 public:
  static void setAssetRootWithIllustratorDir(const std::optional<std::string>& dir,
                                             const std::optional<std::string>& shimPath);
  // Registers the dialog handler (when one was installed with
  // installDialogHandler) and, unless set already, the asset root from the
  // resource folder ("scripting_dom.js" and "plimbard/jsadd/illustrator/").
  static void ensureBundleAssets();
  // The application's modal-alert handler, registered with the runner by the
  // next ensureBundleAssets.
  static void installDialogHandler(svgscene::DialogHandler handler);

  static VXMSkiaScriptResult runOnScene(svgscene::Scene& scene, const std::string& source,
                                        const std::optional<std::vector<uint64_t>>& selectionNodeIds,
                                        const std::optional<std::string>& currentLayer, const VXMScriptLog& log,
                                        const svgscene::JsxLimits& limits = {});
  // None for a null scene.
  static std::optional<VXMSkiaScriptResult> runJSX(const std::string& source, void* onSceneOpaquePtr,
                                                   const std::optional<std::vector<uint64_t>>& selectionNodeIds,
                                                   const std::optional<std::string>& currentLayer,
                                                   const VXMScriptLog& log, const svgscene::JsxLimits& limits = {});
  // None without a model or a loaded drawing.
  static std::optional<VXMSkiaScriptResult> runJSXOnMasterOfModel(const std::string& source, VXMSkiaModel* model,
                                                                  const VXMStrings& selectionNids,
                                                                  const VXMScriptLog& log,
                                                                  const svgscene::JsxLimits& limits = {});
};
