/*
 * Runs script source on a scene through svgscene::run_jsx and hands back results whose text is
 * valid UTF-8. A call on the host gathers the time limit and the open documents, the bridge
 * resolves the model to its master scene and its selection to node ids, and runJSX sets up assets
 * and the dialog handler before runOnScene executes the script. The setup flags are shared by the
 * whole process and guarded by one mutex. A null model or scene yields none, which is distinct
 * from a script that ran and failed.
 */
#include "services/scripting/skia_scripting.h"

#include <QString>
#include <QStringDecoder>

#include <filesystem>
#include <mutex>

#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace {

// The mutex guards the other three fields. It is not recursive, so code that holds it must not
// call a bridge method that locks it again.
struct BridgeState {
  std::mutex mutex;
  bool assetRootSet = false;
  bool handlerRegistered = false;
  svgscene::DialogHandler pending;
};

BridgeState& bridge() {
  static BridgeState s;
  return s;
}

bool utf8(const std::string& s) {
  auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString ignored = decode(QByteArrayView(s.data(), qsizetype(s.size())));
  return !decode.hasError();
}

// Invalid text is dropped whole, not repaired: a single bad byte turns the entire string into an
// empty one.
std::string clean(const std::string& s) { return utf8(s) ? s : std::string(); }

}  // namespace

void VXMSkiaScriptingBridge::setAssetRootWithIllustratorDir(const std::optional<std::string>& dir,
                                                      const std::optional<std::string>& shimPath) {
  svgscene::set_asset_root(dir.value_or(""), shimPath.value_or(""));
  std::lock_guard<std::mutex> lock(bridge().mutex);
  // Once this is set, ensureBundleAssets leaves the root alone, so a root chosen before the first
  // run takes precedence over the resource folder's.
  bridge().assetRootSet = true;
}

// Only stores the handler; the next ensureBundleAssets passes it on. Resetting the flag is what
// lets a later handler replace one already registered.
void VXMSkiaScriptingBridge::installDialogHandler(svgscene::DialogHandler handler) {
  std::lock_guard<std::mutex> lock(bridge().mutex);
  bridge().pending = std::move(handler);
  bridge().handlerRegistered = false;
}

void VXMSkiaScriptingBridge::ensureBundleAssets() {
  {
    // The block ends the lock before setAssetRootWithIllustratorDir is called below, which takes
    // the same mutex and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(bridge().mutex);
    if (!bridge().handlerRegistered && bridge().pending) {
      svgscene::set_dialog_handler(bridge().pending);
      bridge().handlerRegistered = true;
    }
    if (bridge().assetRootSet) return;
  }
  const std::string& res = vxm_resource_folder();
  if (res.empty()) return;
  std::filesystem::path shim = std::filesystem::path(res) / "scripting_dom.js";
  std::error_code ec;
  // A missing file leaves assetRootSet false, so the next run looks again. With the error code, a
  // file system error counts as missing instead of throwing.
  if (!std::filesystem::exists(shim, ec)) return;
  std::string folder = (std::filesystem::path(res) / "plimbard" / "jsadd" / "illustrator").string() + "/";
  setAssetRootWithIllustratorDir(folder, shim.string());
}

// Does no asset setup of its own; runJSX does that before coming here.
VXMSkiaScriptResult VXMSkiaScriptingBridge::runOnScene(svgscene::Scene& scene, const std::string& source,
                                                 const std::optional<std::vector<uint64_t>>& selectionNodeIds,
                                                 const std::optional<std::string>& currentLayer,
                                                 const VXMScriptLog& log, const svgscene::JsxLimits& limits,
                                                 const svgscene::JsxDocument& document) {
  std::function<void(const std::string&)> lines;
  // Each logged line is cleaned by itself, so a bad one empties only that line, while a bad byte
  // in r.output empties the whole output. Without a log the callback stays empty.
  if (log) lines = [log](const std::string& line) { log(clean(line)); };
  svgscene::JsxResult r = svgscene::run_jsx(source, scene, lines, selectionNodeIds.value_or(std::vector<uint64_t>{}),
                                            currentLayer.value_or(""), limits, document);
  VXMSkiaScriptResult out;
  out.ok = r.ok;
  out.output = clean(r.output);
  out.value = clean(r.value);
  // Presence follows the raw error, so a failure whose message is not UTF-8 still has an
  // errorMessage, though an empty one.
  if (!r.error.empty()) out.errorMessage = clean(r.error);
  out.committed = r.committed;
  return out;
}

std::optional<VXMSkiaScriptResult> VXMSkiaScriptingBridge::runJSX(
    const std::string& source, void* onSceneOpaquePtr, const std::optional<std::vector<uint64_t>>& selectionNodeIds,
    const std::optional<std::string>& currentLayer, const VXMScriptLog& log, const svgscene::JsxLimits& limits,
    const svgscene::JsxDocument& document) {
  if (!onSceneOpaquePtr) return std::nullopt;
  ensureBundleAssets();
  // The pointer must really be a svgscene::Scene; the cast checks nothing.
  return runOnScene(*static_cast<svgscene::Scene*>(onSceneOpaquePtr), source, selectionNodeIds, currentLayer, log,
                    limits, document);
}

std::optional<VXMSkiaScriptResult> VXMSkiaScriptingBridge::runJSXOnMasterOfModel(const std::string& source,
                                                                           VXMSkiaModel* model,
                                                                           const VXMStrings& selectionNids,
                                                                           const VXMScriptLog& log,
                                                                           const svgscene::JsxLimits& limits,
                                                                           const svgscene::JsxDocument& document) {
  if (!model) return std::nullopt;
  void* scene = model->masterSceneOpaquePtr();
  if (!scene) return std::nullopt;
  std::optional<std::vector<uint64_t>> ids;
  // An empty selection stays none here and reaches the engine as an empty id list.
  if (!selectionNids.empty()) ids = model->masterNodeIdsForNids(selectionNids);
  return runJSX(source, scene, ids, model->masterCurrentLayerName(), log, limits, document);
}

std::optional<VXMSkiaScriptResult> VXMSkiaScriptingHost::runJSX(const std::string& script,
                                                                VXMSkiaModelCommands& model,
                                                                const VXMStrings& selectionNids,
                                                                const std::function<void(const std::string&)>& log,
                                                                const std::string& documentName) {
  svgscene::JsxLimits limits;
  if (const std::optional<double> seconds = VXMScriptTimeLimit::current()) limits.seconds = *seconds;
  svgscene::JsxDocument document{documentName, {}, 0};
  const std::vector<VXMScriptOpenDocument> open = VXMSkiaScripting::openDocuments();
  for (size_t i = 0; i < open.size(); ++i) {
    // Taken before the push, so it is the index this document is about to get: as the second of
    // three it gets 1. Its entry uses documentName rather than the listed name.
    if (open[i].model == &model) document.self = document.open.size();
    document.open.push_back(open[i].model == &model ? documentName : open[i].name);
  }
  // A list without this run's document is not the window's list.
  if (document.self >= document.open.size() || open[document.self].model != &model) document.open.clear();
  // A model of another class makes the cast null, and the call then returns none.
  return VXMSkiaScriptingBridge::runJSXOnMasterOfModel(script, dynamic_cast<VXMSkiaModel*>(&model), selectionNids,
                                                       log, limits, document);
}


// One host can serve runs on different models, because runJSX takes the model as an argument and
// collects the limit and open documents on each call.
void vxmInstallScriptingHost() { VXMSkiaScripting::install(std::make_shared<VXMSkiaScriptingHost>()); }
