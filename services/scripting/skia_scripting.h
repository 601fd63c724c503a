// The scripting bridge: runs a JSX script on a drawing's scene for the
// native engine. It finds the runner scripts among the application's
// resources, registers the script dialog handler once, converts the
// caller's selection, layer and log into the runner's arguments and answers
// the run as the engine's report (output, value and error as "" / none when
// they are not valid UTF-8). Class methods only; main thread.
//
// VXMSkiaScriptingHost is the engine's scripting host over the bridge; the
// application installs it at start-up with vxmInstallScriptingHost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/native/skia_scripting.h"
#include "models/vector/model_values.h"
#include "services/scripting/jsx_runner.h"

class VXMSkiaModel;

using VXMScriptLog = std::function<void(const std::string&)>;

class VXMSkiaScriptingBridge {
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
                                        const svgscene::JsxLimits& limits = {},
                                        const svgscene::JsxDocument& document = {});
  // None for a null scene.
  static std::optional<VXMSkiaScriptResult> runJSX(const std::string& source, void* onSceneOpaquePtr,
                                                   const std::optional<std::vector<uint64_t>>& selectionNodeIds,
                                                   const std::optional<std::string>& currentLayer,
                                                   const VXMScriptLog& log, const svgscene::JsxLimits& limits = {},
                                                   const svgscene::JsxDocument& document = {});
  // None without a model or a loaded drawing.
  static std::optional<VXMSkiaScriptResult> runJSXOnMasterOfModel(const std::string& source, VXMSkiaModel* model,
                                                                  const VXMStrings& selectionNids,
                                                                  const VXMScriptLog& log,
                                                                  const svgscene::JsxLimits& limits = {},
                                                                  const svgscene::JsxDocument& document = {});
};

// The drawing engine's host: runs on the model's drawing (a VXMSkiaModel)
// with the default limits; none for any other model or without a drawing.
class VXMSkiaScriptingHost final : public VXMSkiaScripting {
 public:
  std::optional<VXMSkiaScriptResult> runJSX(const std::string& script, VXMSkiaModelCommands& model,
                                            const VXMStrings& selectionNids,
                                            const std::function<void(const std::string&)>& log,
                                            const std::string& documentName) override;
};

// Installs a VXMSkiaScriptingHost as the process's scripting host.
void vxmInstallScriptingHost();

