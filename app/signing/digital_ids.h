// Where the application keeps digital IDs: the signing engine's ID store over
// the key store, each ID one item under pdfsig::kIdService (account: the
// certificate's fingerprint; secret: its PKCS#12). Never a plain file.
#pragma once

#include <memory>

#include "pdf/sign/id_store.h"

namespace platform {
class KeyStore;
}

// An ID store whose items live in `keys` (which must outlive it).
std::unique_ptr<pdfsig::IdStore> vxmMakeKeyStoreIdStore(platform::KeyStore& keys);

// The process's ID store, over the key store open_key_store() picks, opened on
// first use; what the signing dialogs and the MCP server hand to VXMPdfSigning.
pdfsig::IdStore& vxmDigitalIdStore();
