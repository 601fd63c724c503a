/*
 * Puts a platform key store behind the pdfsig::IdStore interface, so that signing code can keep
 * its digital IDs there. Each operation works under the one service name pdfsig::kIdService, and
 * its result is split into an error text, a translated status and, for reads, the data.
 */
#include "app/signing/digital_ids.h"

#include "platform/qt/key_store.h"

namespace {

pdfsig::IdStoreStatus status_of(platform::KeyStoreStatus status) {
  // There is no default label, so a compiler that checks switches can point out a new enumerator;
  // an unlisted value becomes error.
  switch (status) {
    case platform::KeyStoreStatus::ok: return pdfsig::IdStoreStatus::ok;
    case platform::KeyStoreStatus::not_found: return pdfsig::IdStoreStatus::not_found;
    case platform::KeyStoreStatus::error: break;
  }
  return pdfsig::IdStoreStatus::error;
}

class KeyStoreIdStore final : public pdfsig::IdStore {
 public:
  // Holds only a reference: the key store must outlive this object.
  explicit KeyStoreIdStore(platform::KeyStore& keys) : keys_(keys) {}

  pdfsig::IdStoreStatus list(std::vector<std::string>& accounts, std::string& error) override {
    platform::KeyStoreAccounts listed = keys_.accounts(pdfsig::kIdService);
    // On failure the caller's accounts stay as they were, while error is overwritten either way.
    if (listed.ok()) accounts = std::move(listed.accounts);
    error = std::move(listed.error);
    return status_of(listed.status);
  }
  pdfsig::IdStoreStatus get(const std::string& account, std::string& secret, std::string& error) override {
    return answer(keys_.get(pdfsig::kIdService, account), &secret, error);
  }
  pdfsig::IdStoreStatus put(const std::string& account, const std::string& label, const std::string& secret,
                            std::string& error) override {
    return answer(keys_.set(pdfsig::kIdService, account, label, secret), nullptr, error);
  }
  pdfsig::IdStoreStatus remove(const std::string& account, std::string& error) override {
    return answer(keys_.remove(pdfsig::kIdService, account), nullptr, error);
  }

 private:
  // secret is null for put and remove, which have nothing to hand back; for get it is written only
  // on success.
  static pdfsig::IdStoreStatus answer(platform::KeyStoreResult result, std::string* secret, std::string& error) {
    if (secret && result.ok()) *secret = std::move(result.secret);
    error = std::move(result.error);
    return status_of(result.status);
  }

  platform::KeyStore& keys_;
};

}  // namespace

std::unique_ptr<pdfsig::IdStore> vxmMakeKeyStoreIdStore(platform::KeyStore& keys) {
  return std::make_unique<KeyStoreIdStore>(keys);
}

pdfsig::IdStore& vxmDigitalIdStore() {
  // The order of the two statics matters: they are destroyed in reverse, so ids goes before the
  // key store it refers to.
  static std::unique_ptr<platform::KeyStore> keys = platform::open_key_store();
  static std::unique_ptr<pdfsig::IdStore> ids = vxmMakeKeyStoreIdStore(*keys);
  return *ids;
}
