/*
 * Creates the AI console's view model on first request, reuses it afterwards, and hands it a
 * callback that looks up the document's file URL when called.
 */
#include <memory>
#include <optional>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "services/ai/ai_console.h"
#include "services/ai/ai_prefs.h"

VXMAIConsoleVM& VXMDocManager::ai_console_vm() {
  if (!ai_console_vm_) {
    // Weak, because a strong capture kept by the view model, which this controller owns, would
    // keep both alive.
    std::weak_ptr<VXMDocManager> controller = weak_from_this();
    ai_console_vm_ = std::make_shared<VXMAIConsoleVM>(
        [controller]() -> std::optional<std::string> {
          const std::shared_ptr<VXMDocManager> doc = controller.lock();
          if (!doc) return std::nullopt;
          const std::shared_ptr<VXMDocumentHost> host = doc->xdoc.lock();
          return host ? host->fileURL() : std::nullopt;
        },
        userDefaults(), vxmAIKeyStore());
  }
  return *ai_console_vm_;
}
