#pragma once
// Where digital IDs live: one item per ID, its account the certificate's
// fingerprint, its label the ID's label and its secret a PKCS#12 of the
// certificate, its chain and the private key. The application adapts the
// desktop key store to this; tests use the memory store.

#include <memory>
#include <string>
#include <vector>

namespace pdfsig {

enum class IdStoreStatus { ok, not_found, error };

class IdStore {
public:
    virtual ~IdStore() = default;
    // The accounts of every stored ID, in the store's order.
    virtual IdStoreStatus list(std::vector<std::string>& accounts, std::string& error) = 0;
    virtual IdStoreStatus get(const std::string& account, std::string& secret, std::string& error) = 0;
    // Stores (or replaces) one ID in one write.
    virtual IdStoreStatus put(const std::string& account, const std::string& label, const std::string& secret,
                              std::string& error) = 0;
    virtual IdStoreStatus remove(const std::string& account, std::string& error) = 0;
};

// The key-store service every ID item is filed under.
inline constexpr const char* kIdService = "com.editor.quirnelpro.signing";

// Keeps IDs in this process's memory, in insertion order.
std::unique_ptr<IdStore> make_memory_id_store();

}  // namespace pdfsig
