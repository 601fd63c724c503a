/*
 * Connects the welcome window to the shared sync by filling the callbacks of its
 * SyncedDocumentsSource. Ids cross this border as strings, so callbacks that take one parse it
 * back to a UUID before asking the sync. Each callback looks the sync up when it is called, so
 * installing them does not need a running synchroniser.
 */
#include "sync/app/welcome_sync.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"

namespace vxm::welcome {

SyncedDocument syncedDocument(const vsync::QuendrixDocument& document) {
  // The last field is true just for the local state. A document with a newer remote version
  // waiting can therefore have a path and still be false here.
  SyncedDocument shown{document.id.uuidString(), document.name, std::nullopt,
                       document.bytesState.kind == vsync::QuendrixDocumentBytesState::Kind::local};
  if (document.localURL) shown.localPath = document.localURL->string();
  return shown;
}

void installSyncedDocuments() {
  SyncedDocumentsSource& source = syncedDocumentsSource();
  source.open = [](const SyncedDocument& document, std::function<void()> completion) {
    if (std::optional<vsync::UUID> id = vsync::UUID::parse(document.id))
      VXMQuendrixSync::shared().openCloudDocument(*id, true, std::move(completion));
  };
  source.hasError = [](const std::string& id) {
    const std::optional<vsync::UUID> uuid = vsync::UUID::parse(id);
    return uuid && VXMQuendrixSync::shared().errors().count(*uuid) > 0;
  };
  source.localPathFor = [](const std::string& id) -> std::optional<std::string> {
    const std::optional<vsync::UUID> uuid = vsync::UUID::parse(id);
    const std::shared_ptr<vsync::QuendrixDocumentSync> sync = VXMQuendrixSync::currentSync();
    // An id that does not parse and a sync that is not running both read as having no local file.
    if (!uuid || !sync) return std::nullopt;
    if (std::optional<std::filesystem::path> local = sync->localURL(*uuid)) return local->string();
    return std::nullopt;
  };
  source.current = []() -> QObject* { return &VXMQuendrixSync::shared(); };
  source.onDocumentsChanged = [](QObject* sync, QObject* context, std::function<void()> changed) {
    // The cast relies on sync being the pointer that current() gave out. Qt ends the connection
    // when either sync or context is destroyed.
    return QObject::connect(static_cast<VXMQuendrixSync*>(sync), &VXMQuendrixSync::documentsChanged, context,
                            std::move(changed));
  };
  source.any = [] { return !VXMQuendrixSync::shared().documents().empty(); };
  source.makeDevicesSection = [](std::function<void(const SyncedDocument&)> open, QWidget* parent) -> QWidget* {
    return new VXMSyncedDevicesSection(
        [open = std::move(open)](const vsync::QuendrixDocument& document) { open(syncedDocument(document)); },
        parent);
  };
}

}  // namespace vxm::welcome
