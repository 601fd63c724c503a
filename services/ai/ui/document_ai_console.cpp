/*
 * Builds the console inside the document's own plug-in slot and lets it look up the file path
 * through weak references.
 */
#include "services/ai/ui/document_ai_console.h"

#include <memory>
#include <optional>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "services/ai/ai_console.h"
#include "services/ai/ai_prefs.h"

namespace {
// The key of the console among the document's plug-in objects.
constexpr char kDocumentAIConsoleKey = 0;
}  // namespace

VXMAIConsoleVM& vxmDocumentAIConsole(VXMDocManager& doc) {
  std::shared_ptr<void>& slot = doc.pluginState(&kDocumentAIConsoleKey);
  if (!slot) {
    // The document owns the slot and the slot owns the console, so a strong pointer captured here
    // would close a cycle and neither would be freed.
    std::weak_ptr<VXMDocManager> controller = doc.weak_from_this();
    slot = std::make_shared<VXMAIConsoleVM>(
        [controller]() -> std::optional<std::string> {
          const std::shared_ptr<VXMDocManager> doc = controller.lock();
          if (!doc) return std::nullopt;
          const std::shared_ptr<VXMDocumentHost> host = doc->xdoc.lock();
          return host ? host->fileURL() : std::nullopt;
        },
        doc.userDefaults(), vxmAIKeyStoreOnUse());
  }
  return *static_cast<VXMAIConsoleVM*>(slot.get());
}
