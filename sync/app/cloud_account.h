// The cloud account the application syncs with: where the cloud database is
// (a socket folder or a host, a port, a database) and the account's name, kept
// in the user default "VXMCloudAccount" as a small JSON object, and the
// account's password, kept only in the key store (service
// "com.editor.quirnelpro.cloud", the account's name as the item's account).
// This is the one place that reads them; the Sync settings write them through
// store() and forget().
//
// An empty or unreadable default is no account: the synchroniser then gets no
// container and nothing connects. The defaults are read on the main thread
// only; the password may be read on any thread (the key store can take long
// to answer, so the start of sync and Handoff read it on a worker).
#pragma once

#include <optional>
#include <string>

#include "sync/core/sync_engine.h"

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

struct VXMCloudAccount {
  static constexpr const char* defaultsKey = "VXMCloudAccount";
  static constexpr const char* keyStoreService = "com.editor.quirnelpro.cloud";

  std::string host;  // a socket folder (absolute path) or a host name
  std::string port = "5432";
  std::string database = "postgres";
  std::string account;

  // Both a place and an account are named.
  bool configured() const { return !host.empty() && !account.empty(); }

  // The account in the defaults; none when absent, empty or unreadable.
  static std::optional<VXMCloudAccount> load(const platform::UserDefaults& defaults);
  // The cloud the synchroniser is given for the container identifier: empty
  // (no host, no account) without a configured account; the password is the
  // key store's item, none when it has no item or cannot be read.
  static vsync::SyncCloud cloud(const platform::UserDefaults& defaults, platform::KeyStore& keys,
                                const std::string& containerIdentifier);
  // The cloud of the application's standard defaults and key store.
  static vsync::SyncCloud standardCloud(const std::string& containerIdentifier);
  // cloud() in its two steps: the defaults' account without its password
  // (main thread), then the password of the cloud's account filled in from
  // the key store (any thread; nothing without an account or a readable item).
  static vsync::SyncCloud cloudWithoutPassword(const platform::UserDefaults& defaults,
                                               const std::string& containerIdentifier);
  // error (when given) receives why no password came: the key store's own
  // words, or that it holds none for the account.
  static void readPassword(vsync::SyncCloud& cloud, platform::KeyStore& keys, std::string* error = nullptr);
  // The two steps with the standard defaults and key store (opened on first use).
  static vsync::SyncCloud standardCloudWithoutPassword(const std::string& containerIdentifier);
  static void readStandardPassword(vsync::SyncCloud& cloud, std::string* error = nullptr);

  // Writes the account into the defaults and its password into the key store
  // (never into the defaults). Answers false when either write failed.
  bool store(platform::UserDefaults& defaults, platform::KeyStore& keys, const std::string& password) const;
  // store()'s key-store half, for a caller that writes it on a worker (the
  // key store can take long to answer) and the defaults on the main thread.
  bool storePassword(platform::KeyStore& keys, const std::string& password, std::string* error = nullptr) const;
  // Removes the default and the password of the account named there.
  static void forget(platform::UserDefaults& defaults, platform::KeyStore& keys);

  // The JSON text of the default, and its reading (none unless an object
  // whose fields are strings).
  std::string json() const;
  static std::optional<VXMCloudAccount> fromJSON(const std::string& text);
};
