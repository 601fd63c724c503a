/*
 * Holds the in-memory store and the choice between it and the Secret Service. open_key_store looks
 * for the service and falls back to memory; application_key_store returns an installed store if
 * there is one, else the one it opened itself. In the memory store, get, set, accounts and remove
 * share one mutex.
 */
#include "platform/qt/key_store.h"

#include <string.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/qt/secret_service_store.h"

namespace platform {

namespace {

// explicit_bzero is not optimized away, as a plain memset before a release could be. It must come
// before clear(), which sets the size to 0 and would leave nothing to overwrite.
void wipe(std::string& s) {
  if (!s.empty()) ::explicit_bzero(s.data(), s.size());
  s.clear();
}

class MemoryKeyStore final : public KeyStore {
 public:
  ~MemoryKeyStore() override {
    for (auto& [key, item] : items_) wipe(item.secret);
  }

  std::string_view backend() const override { return "memory"; }
  bool persistent() const override { return false; }
  std::string notice() const override {
    return "Keys are kept in memory only and are forgotten when vxm quits: no desktop keyring was found.";
  }

  KeyStoreResult get(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mu_);
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return {KeyStoreStatus::not_found, {}, {}};
    return {KeyStoreStatus::ok, it->second.secret, {}};
  }

  KeyStoreResult set(std::string_view service, std::string_view account, std::string_view label,
                     std::string_view secret) override {
    std::lock_guard lock(mu_);
    Item& item = items_[{std::string(service), std::string(account)}];
    // A new item's secret is empty and passes through; an old one is overwritten first, since the
    // assignment may move to a larger buffer and release the old bytes as they are.
    wipe(item.secret);
    item.label = label;
    item.secret = secret;
    return {KeyStoreStatus::ok, {}, {}};
  }

  KeyStoreAccounts accounts(std::string_view service) override {
    std::lock_guard lock(mu_);
    KeyStoreAccounts r{KeyStoreStatus::ok, {}, {}};
    // The map orders by service, then account, so the names come out sorted, as KeyStoreAccounts
    // promises.
    for (const auto& [key, item] : items_)
      if (key.first == service) r.accounts.push_back(key.second);
    return r;
  }

  KeyStoreResult remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mu_);
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return {KeyStoreStatus::not_found, {}, {}};
    wipe(it->second.secret);
    items_.erase(it);
    return {KeyStoreStatus::ok, {}, {}};
  }

 private:
  struct Item {
    std::string label;
    std::string secret;
  };
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Item> items_;
};

}  // namespace

std::unique_ptr<KeyStore> make_memory_key_store() { return std::make_unique<MemoryKeyStore>(); }

std::unique_ptr<KeyStore> open_key_store(std::chrono::milliseconds bound, std::string* why) {
  std::string reason;
  if (secret_service_available(bound, reason)) {
    if (why) *why = std::move(reason);
    return make_secret_service_store(bound);
  }
  if (why) *why = std::move(reason);
  return make_memory_key_store();
}

namespace {
KeyStore*& installed_application_key_store() {
  static KeyStore* keys = nullptr;
  return keys;
}
}  // namespace

KeyStore& application_key_store() {
  if (KeyStore* keys = installed_application_key_store()) return *keys;
  // Opened only when first needed with no store installed, then kept: installing null later brings
  // back this same store.
  static std::unique_ptr<KeyStore> opened = open_key_store();
  return *opened;
}

// Keeps the bare pointer: ownership stays with the caller, whose store must outlive its
// installation.
void set_application_key_store(KeyStore* keys) { installed_application_key_store() = keys; }

}  // namespace platform
