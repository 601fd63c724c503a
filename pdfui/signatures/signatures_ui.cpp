/*
 * Fills the signature library and sign walk hooks of vxm_menu_services with lambdas over the
 * shared VXMSignatureStore and VXMSignWalk, and registers the builder of the "Signatures" palette
 * body. The hooks speak in paths, counts and bytes, and look the item up in the store anew for
 * each call. The registered lambdas capture nothing; the only state made here belongs to a watch
 * and lives in the token its caller gets back.
 */
#include "pdfui/signatures/signatures_ui.h"

#include <memory>
#include <optional>
#include <string>

#include "app/controller/menu_services.h"
#include "app/palettes/palette_window_manager.h"
#include "pdfui/signatures/sign_walk.h"
#include "pdfui/signatures/signature_store.h"
#include "pdfui/signatures/signatures_palette_view.h"
#include "platform/core/main_queue.h"

namespace vxm::pdfui {

void registerSignaturesUi() {
  vxm_menu_services::SignatureLibrary& library = vxm_menu_services::signatureLibrary();
  library.isLibraryFile = [](const std::string& path) { return VXMSignatureStore::shared().item(path).has_value(); };
  // Empty both for a path the library does not hold and for an item the store gave no picture for.
  library.renderedBytes = [](const std::string& path) -> std::optional<std::string> {
    VXMSignatureStore& store = VXMSignatureStore::shared();
    const std::optional<VXMSignatureItem> item = store.item(path);
    return item ? store.renderedImageData(*item) : std::nullopt;
  };
  library.markLastUsed = [](const std::string& path) {
    VXMSignatureStore& store = VXMSignatureStore::shared();
    if (const std::optional<VXMSignatureItem> item = store.item(path)) store.markLastUsed(*item);
  };
  library.count = [] { return VXMSignatureStore::shared().items().size(); };
  library.newestFile = []() -> std::optional<std::string> {
    VXMSignatureStore& store = VXMSignatureStore::shared();
    const std::vector<VXMSignatureItem>& items = store.items();
    if (items.empty()) return std::nullopt;
    // The comparison is strict, so the first of equals wins: with addedAt 5, 9, 9 the second item
    // is chosen.
    const VXMSignatureItem* newest = &items.front();
    for (const VXMSignatureItem& it : items)
      if (it.addedAt > newest->addedAt) newest = &it;
    const std::optional<std::filesystem::path> file = store.fileURL(*newest);
    return file ? std::optional<std::string>(file->string()) : std::nullopt;
  };
  // The controller hears a change in a later main-queue turn, never inside it.
  library.watch = [](std::function<void()> onChange) -> std::shared_ptr<void> {
    // The posted turn holds the callback weakly, and the returned token is its owner. A token
    // dropped between the store's change and the later turn therefore silences the call that is
    // already queued.
    auto heard = std::make_shared<std::function<void()>>(std::move(onChange));
    std::weak_ptr<std::function<void()>> weak = heard;
    std::shared_ptr<void> token = VXMSignatureStore::shared().watch([weak] {
      platform::MainQueue::shared().post([weak] {
        if (auto h = weak.lock()) (*h)();
      });
    });
    return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(token, heard);
  };

  vxm_menu_services::SignWalk& walk = vxm_menu_services::signWalk();
  walk.start = [](const std::shared_ptr<VXMDocManager>& doc) { VXMSignWalk::shared().start(doc); };
  walk.choiceMade = [](bool placed) { VXMSignWalk::shared().choiceMade(placed); };
  walk.choiceCancelled = [] { VXMSignWalk::shared().choiceCancelled(); };
  walk.stopCount = [](VXMDocManager& doc) { return VXMSignWalk::stopsForDocument(&doc).size(); };

  using vxm::palettes::PaletteWindowManager;
  PaletteWindowManager::registerBody("Signatures", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMSignaturesPaletteRoot(&manager);
  });
}

}  // namespace vxm::pdfui
