// The welcome window's synced documents (services/welcome/welcome_content.h)
// from the shared sync: the "Synced Documents" section follows it and shows
// its devices section, and a card opens its document through it (downloaded
// first when it is not on this computer). Installed with the sync at launch
// (vxmInstallQuendrixSync). Main thread.
#pragma once

#include "services/welcome/welcome_content.h"
#include "sync/synchroniser/document_values.h"

namespace vxm::welcome {

// The document as the welcome window's actions take it.
SyncedDocument syncedDocument(const vsync::QuendrixDocument& document);

// Sets the welcome window's SyncedDocumentsSource to the shared sync.
void installSyncedDocuments();

}  // namespace vxm::welcome
