// The document text for saving, exporting and printing: the model's save
// copy first; the last known text only when there is no drawing even after
// recovery (it is then the text the document was opened or last saved with);
// otherwise a refusal that leaves the file on disk untouched. A failed save
// copy of a drawing that exists refuses too: handing on the older text would
// lose every later edit while the document counts as saved.
#include <future>

#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr const char* kSaveRefusal =
    "The document could not be serialized, so nothing was written — the file on disk is unchanged.";

std::string flag_text(bool b) { return b ? "true" : "false"; }

}  // namespace

void VXMSkiaEngine::js_get_svg_string_a(VXMCompletion<VXMOptString> done) {
  road<VXMOptString>(std::move(done), std::nullopt, [this](VXMCompletion<VXMOptString> done) {
    if (!model().hasMaster()) recoverMasterIfMissing();
    const bool master = model().hasMaster();
    if (master) {
      if (std::optional<std::string> text = model().serializeMasterForSave()) return vxm_complete(done, std::move(text));
    }
    tolvendi::ALog.generic_log("VXMSkiaEngine.get_svg_string: no master model, using webview bytes",
                               tolvendi::tlog_level::warning);
    std::optional<std::string> known;
    if (!master && lastKnownDocumentSVG) known = lastKnownDocumentSVG();
    if (known && !known->empty()) {
      reportErrorRemotely("native save fell back to the last known document bytes (hasMaster=" +
                              flag_text(model().hasMaster()) + ", " + std::to_string(vxm_character_count(*known)) +
                              " chars)", std::nullopt,
                          std::string("VXMSkiaEngine.js_get_svg_string_a"), std::nullopt, "native-save");
      return vxm_complete(done, std::move(known));
    }
    reportErrorRemotely("native save failed (serializeMasterForSave nil, no webview fallback; hasMaster=" +
                            flag_text(model().hasMaster()) + ")", std::nullopt,
                        std::string("VXMSkiaEngine.js_get_svg_string_a"), std::nullopt, "native-save");
    webOwn<VXMOptString>(std::move(done), std::nullopt, [](VXMEditorJS& web, VXMCompletion<VXMOptString> d) {
      web.js_get_svg_string_a(std::move(d));
    });
  });
}

int64_t VXMSkiaEngine::contentRevision() const {
  return model_ ? static_cast<int64_t>(model_->masterContentRevision()) : 0;
}

void VXMSkiaEngine::js_get_svg_string_now(const VXMSaveTextCompletion& completion) {
  // The steps read the scene, which only the main thread may touch: a caller
  // on another thread (the save thread) has them run there and waits.
  auto steps = [this]() -> std::pair<VXMOptString, std::exception_ptr> {
    if (!model().hasMaster()) recoverMasterIfMissing();
    const bool master = model().hasMaster();
    if (master) {
      if (std::optional<std::string> text = model().serializeMasterForSave()) return {std::move(text), nullptr};
    }
    std::optional<std::string> known;
    if (!master && lastKnownDocumentSVG) known = lastKnownDocumentSVG();
    if (known && !known->empty()) {
      reportErrorRemotely("native save fell back to the last known document bytes (block path; hasMaster=" +
                              flag_text(model().hasMaster()) + ", " + std::to_string(vxm_character_count(*known)) +
                              " chars)", std::nullopt,
                          std::string("VXMSkiaEngine.js_get_svg_string_block"), std::nullopt, "native-save");
      return {std::move(known), nullptr};
    }
    reportErrorRemotely("native save failed (block path: no master bytes, no webview fallback; hasMaster=" +
                            flag_text(model().hasMaster()) + ")", std::nullopt,
                        std::string("VXMSkiaEngine.js_get_svg_string_block"), std::nullopt, "native-save");
    return {std::nullopt, std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(kSaveRefusal))};
  };

  std::pair<VXMOptString, std::exception_ptr> result;
  if (platform::MainQueue::is_main_thread()) {
    result = steps();
  } else {
    std::promise<std::pair<VXMOptString, std::exception_ptr>> promise;
    std::future<std::pair<VXMOptString, std::exception_ptr>> future = promise.get_future();
    platform::MainQueue::shared().post([&promise, &steps]() {
      try {
        promise.set_value(steps());
      } catch (...) {
        promise.set_value({std::nullopt, std::current_exception()});
      }
    });
    result = future.get();
  }
  if (completion) completion(std::move(result.first), std::move(result.second));
}
