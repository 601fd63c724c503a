// The shared signature library replaced, for a scope, by one over a folder
// holding the given items (their pictures already written there); the
// library of the environment comes back at the end.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "pdfui/signatures/signature_store.h"

namespace pdfuitest {

struct SignatureLibraryScope {
  SignatureLibraryScope(const std::filesystem::path& folder, std::vector<VXMSignatureItem> items) {
    auto store = std::make_unique<VXMSignatureStore>(folder);
    for (VXMSignatureItem& item : items) {
      if (item.id.empty()) item.id = VXMSignatureStore::newItemID();
      store->append(std::move(item));
    }
    VXMSignatureStore::replaceShared(std::move(store));
  }
  ~SignatureLibraryScope() { VXMSignatureStore::replaceShared(nullptr); }
  VXMSignatureStore& store() const { return VXMSignatureStore::shared(); }
};

}  // namespace pdfuitest
